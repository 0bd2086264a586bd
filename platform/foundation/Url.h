// Reading absolute URLs (libcurl's URL parser underneath).
//
//   auto url = foundation::Url::parse("HTTP://User:pw@Pass.Example.COM/qr?c=1");
//   url->scheme == "http"; url->host == "pass.example.com"; url->port == 80;
//   foundation::Url::sameOrigin(a, b);   // scheme, host and port all equal
//   url->hostInDomain("example.com");    // "example.com" or a name under it
//   url->isWithin(*Url::parse("http://pass.example.com/qr/"));  // same origin, under /qr/
//
// Schemes are lower-cased and any scheme is accepted ("enterchatroom://123" reads too);
// hosts are lower-cased (ASCII letters) and numeric IPv4 forms written out ("2130706433"
// reads as "127.0.0.1"). The port is the one written, else the scheme's
// default (http 80, https 443, ftp 21, ...), else 0 for a scheme without one. User,
// password, path, query and fragment are kept as written, percent escapes included.
// Relative references, texts without a scheme, spaces, a second '@' in the authority,
// embedded NUL bytes, a backslash before the query of a web address (http, https, ws, wss,
// ftp, file: web pages read it as '/', so their host or path may be another than the one
// read here) and anything else the parser refuses give nullopt.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace foundation {

struct Url {
    std::string scheme;
    std::string user;
    std::string password;
    std::string host;  // an IPv6 address keeps its brackets: "[::1]"
    int port = 0;
    bool explicitPort = false;
    std::string path;  // "/" for "http://host"
    std::optional<std::string> query;     // without the '?'
    std::optional<std::string> fragment;  // without the '#'

    static std::optional<Url> parse(std::string_view text);

    // "scheme://host:port" ("scheme://host" when the port is 0).
    std::string origin() const;
    bool sameOrigin(const Url& other) const;
    // False when either text is not a URL.
    static bool sameOrigin(std::string_view a, std::string_view b);

    // The host is `domain` or a name under it ("a.b.example" is in "b.example", never in
    // "ample"); case is ignored and a leading '.' of the domain too. An IP address is in
    // no domain but itself; an empty domain holds nothing.
    bool hostInDomain(std::string_view domain) const;
    // Same origin as `root`, and the path is root's path or lies under it: a root path
    // "/main/" holds "/main/" and "/main/a"; "/main" holds "/main" and "/main/a", never
    // "/mainx". A path with a dot segment, also percent-escaped ("/main/%2e%2e/x"), is
    // under nothing.
    bool isWithin(const Url& root) const;
};

}  // namespace foundation
