#pragma once
// A user name and password inside an address ("http://user:password@host/")
// never goes further than where the address enters the crawl: the typed one
// becomes the login for its own server, and any other (a redirect's target,
// a link on a page) is dropped.

#include "http/TRequest.h"

#include <QString>

#include <string>

class TAddressLogin {
public:
    // Takes the login out of a typed address that has a scheme and returns
    // it for that address's server. A password may hold '/', '?', '#' or '@'
    // as typed, unencoded: when the address would otherwise have no valid
    // port, the login runs to the last '@' before the host's path.
    static TRequest::TLogin Take(QString& address);

    // The address without its "user:password@" (or "user@"), as a browser
    // reads an absolute address: the login is what comes before the last '@'
    // before the first '/', '\', '?' or '#' after "//".
    static void Strip(std::string& address);
};
