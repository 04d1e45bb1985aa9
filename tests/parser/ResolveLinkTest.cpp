// Addresses: the URL standard's answer, how it differs from QUrl, and the
// folding that makes one directory one address.

#include "parser/THtmlParser.h"
#include "parser/TLinkResolver.h"
#include "parser/TUrlParser.h"

#include <QString>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

struct TUrlCase {
    std::string Input, Base, Expected; // Expected "": no address
};

// Checked against node's URL class.
TEST(ParserUrlParser, StandardAnswers) {
    const std::vector<TUrlCase> cases = {
        {"Next.html", "http://h/Docs/Guide.html", "http://h/Docs/Next.html"},
        {"cover.jpg", "http://h/blog/post", "http://h/blog/cover.jpg"},
        {"?page=2", "http://h/d/p.html", "http://h/d/p.html?page=2"},
        {"long-\nname.html", "http://h/d/p.html", "http://h/d/long-name.html"},
        {"a//b.html", "http://h/d/p.html", "http://h/d/a//b.html"},
        {"HtTP://WwW.Example.cOm:80/a/%7e/../b", "http://h/", "http://www.example.com/a/b"},
        {" \x01x y\t.html ", "http://h/d/p.html", "http://h/d/x%20y.html"},
        {"../../../x", "http://h/d/p.html", "http://h/x"},
        {"./a/%2e%2E/b/.", "http://h/d/p.html", "http://h/d/b/"},
        {"p\xC3\xBCth.html?q=\xC3\xBC#fr\xC3\xBC", "http://h/d/p.html",
         "http://h/d/p%C3%BCth.html?q=%C3%BC#fr%C3%BC"},
        {"//user:p@ss:w@HOST:443/x", "https://h/", "https://user:p%40ss%3Aw@host/x"},
        {"http://0x7f.1/", "http://h/", "http://127.0.0.1/"},
        {"http://999999999/", "http://h/", "http://59.154.201.255/"},
        {"http://[::1]:8080/a", "http://h/", "http://[::1]:8080/a"},
        {"http://[2001:db8:0:0:1:0:0:1]/", "http://h/", "http://[2001:db8::1:0:0:1]/"},
        {"http://b\xC3\xBC"
         "cher.example/",
         "http://h/", "http://xn--bcher-kva.example/"},
        {"http://%41.com/", "http://h/", "http://a.com/"},
        {"http://h:/x", "http://h/", "http://h/x"},
        {"a\"<>`{}|b.html?x'\"y=1#f\"`", "http://h/d/p.html",
         "http://h/d/a%22%3C%3E%60%7B%7D|b.html?x%27%22y=1#f%22%60"},
        {"#frag", "http://h/d/p.html?q=1#old", "http://h/d/p.html?q=1#frag"},
        {"", "http://h/d/p.html?q=1#old", "http://h/d/p.html?q=1"},
        {"http://exa mple/", "http://h/", ""},
        {"http://h:99999/", "http://h/", ""},
        {"http://1.2.3.4.5/", "http://h/", ""},
        {"mailto:x@y", "http://h/", ""}, // a scheme the crawl does not follow
        {"x.html", "not an address", ""},
    };
    for (const TUrlCase& c : cases)
        EXPECT_EQ(TUrlParser::Resolve(c.Input, c.Base), c.Expected)
            << "base \"" << c.Base << "\", input \"" << c.Input << "\"";
}

// Where QUrl::resolved (RFC 3986) and the standard part: the crawl asks
// for what a browser asks for.
TEST(ParserUrlParser, WhereQUrlDiffers) {
    struct TDiffCase {
        std::string Input, Base, Standard, RfcAnswer;
    };
    const std::vector<TDiffCase> cases = {
        {"\\\\other\\a\\b.html", "http://h/d/p.html", "http://other/a/b.html",
         "http://h/d/%5C%5Cother%5Ca%5Cb.html"},
        {"http:x", "http://h/d/p.html", "http://h/d/x", "http:x"},
        {"http:x", "https://h/d/p.html", "http://x/", "http:x"},
        {"long-\tname.html", "http://h/d/p.html", "http://h/d/long-name.html",
         "http://h/d/long-%09name.html"},
        {"a b'.html?q='", "http://h/d/p.html", "http://h/d/a%20b'.html?q=%27",
         "http://h/d/a%20b'.html?q='"},
    };
    for (const TDiffCase& c : cases) {
        SCOPED_TRACE(c.Input);
        EXPECT_EQ(TUrlParser::Resolve(c.Input, c.Base), c.Standard);
        const QUrl rfc =
            QUrl(QString::fromStdString(c.Base)).resolved(QUrl(QString::fromStdString(c.Input)));
        EXPECT_EQ(rfc.toString(QUrl::FullyEncoded).toStdString(), c.RfcAnswer);
    }
}

const std::string Base = "http://host/d1/d2/page.html";

const std::vector<TUrlCase> Cases = {
    // Relative links: a directory is one address however written.
    {"x.html", Base, "http://host/d1/d2/x.html"},
    {"/img/a.gif", Base, "http://host/img/a.gif"},
    {"sub/", Base, "http://host/d1/d2/sub"},
    {"sub", Base, "http://host/d1/d2/sub"},
    {"sub/index.html", Base, "http://host/d1/d2/sub"},
    {"index.htm", Base, "http://host/d1/d2"},
    {"INDEX.HTML", Base, "http://host/d1/d2/INDEX.HTML"},
    {"/", Base, "http://host"},
    {"sub/?x=1", Base, "http://host/d1/d2/sub/?x=1"},
    {"?id=3", Base, "http://host/d1/d2/page.html?id=3"},
    {" \tx.html  ", Base, "http://host/d1/d2/x.html"},
    {"long-\r\nname.html", Base, "http://host/d1/d2/long-name.html"},
    {"a//b.html", Base, "http://host/d1/d2/a//b.html"},
    {"http:x", Base, "http://host/d1/d2/x"},
    // Rejected: other schemes in any case, relative fragments, blanks.
    {"p.html#top", Base, ""},
    {"JavaScript:go()", Base, ""},
    {" java\nscript:go()", Base, ""},
    {"MailTo:me@host", Base, ""},
    {"ftp://host/f", Base, ""},
    {"c++.x-y:z", Base, ""},
    {"   ", Base, ""},
    {"", "", ""},
    {"a/b:c", Base, "http://host/d1/d2/a/b:c"},
    {"1abc:x", Base, "http://host/d1/d2/1abc:x"},
    // Absolute links lose one trailing "/"; scheme and host are lower-cased.
    {"http://other/a//", Base, "http://other/a/"},
    {"http://other/", Base, "http://other"},
    {"http://other/p.html#x", Base, "http://other/p.html#x"},
    {"http://other/d/?q=/", Base, "http://other/d/?q=/"},
    {"HTTP://Other/A/", Base, "http://other/A"},
    {"HtTP://WwW.Example.cOm:80/%7e", Base, "http://www.example.com/%7e"},
    {"https://other/./a/", Base, "https://other/a"},
    {" http://other/a", Base, "http://other/a"},
    {"//other/dir/", Base, "http://other/dir"},
    {"\\\\other\\a.html", Base, "http://other/a.html"},
    {"//cdn/x.js", "HTTPS://Host/d/p.html", "https://cdn/x.js"},
    {"http://u:p@other/", Base, "http://u:p@other"},
    // Dot segments never climb above the host.
    {"./a/./b/", Base, "http://host/d1/d2/a/b"},
    {"a/../b.html", Base, "http://host/d1/d2/b.html"},
    {"..", Base, "http://host/d1"},
    {"a/b/../../../c/", Base, "http://host/d1/c"},
    {"../../../../x.html", Base, "http://host/x.html"},
    {".../x", Base, "http://host/d1/d2/.../x"},
    // Bases: the last segment is a document, dot or not; paths keep their case.
    {"x.html", "http://host", "http://host/x.html"},
    {"x.html", "http://host/dir", "http://host/x.html"},
    {"Next.html", "http://h/Docs/Guide.html", "http://h/Docs/Next.html"},
    {"x.html", "http://host:8080/d/p.html", "http://host:8080/d/x.html"},
    {"x.html", "http://host/d/cgi?x=1", "http://host/d/x.html"},
    {"x.html", "  http://host/d/  ", "http://host/d/x.html"},
    {"../x.html", "HTTPS://Host/A/b/p.html", "https://host/A/x.html"},
    {"x.html", "host/d/p.html", ""},
    {"http://o/x", "host/d/p.html", "http://o/x"},
};

TEST(ParserResolveLink, Table) {
    for (const TUrlCase& c : Cases)
        EXPECT_EQ(THtmlParser::ResolveLink(c.Base, c.Input), c.Expected)
            << "base \"" << c.Base << "\", link \"" << c.Input << "\"";
}

// A page's links go through one resolver, one after the other: nothing of
// one link may stay for the next.
TEST(ParserResolveLink, OneResolverForEveryLinkOfAPage) {
    TLinkResolver resolver(Base);
    std::string address;
    for (const TUrlCase& c : Cases) {
        if (c.Base != Base)
            continue;
        EXPECT_EQ(resolver.Resolve(c.Input, address), !c.Expected.empty()) << c.Input;
        EXPECT_EQ(address, c.Expected) << c.Input;
    }
}

} // namespace
