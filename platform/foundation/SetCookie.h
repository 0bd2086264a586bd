// Reading the cookies an HTTP answer sets ("Set-Cookie" header fields).
//
//   auto cookie = foundation::SetCookie::parse("sid=ab12; Path=/; Domain=pass.example.com");
//   cookie->name == "sid"; cookie->value == "ab12"; cookie->domain == "pass.example.com";
//   foundation::cookieSetFor(response.headers, *Url::parse("http://pass.example.com/reg"));
//
// The name is a token and may not be empty; the value is what follows the first '=' up to
// ';', without surrounding blanks and one pair of double quotes, and holds no control
// characters. A field that breaks these rules sets nothing.
#pragma once

#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Url.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace foundation {

struct SetCookie {
    std::string name;
    std::string value;
    std::optional<std::string> domain;  // without a leading '.'
    std::optional<std::string> path;
    bool secure = false;
    bool expired = false;  // Max-Age of 0 or less: the field removes the cookie

    static std::optional<SetCookie> parse(std::string_view field);

    // Whether the cookie is one a client keeps for that address: not expired, its domain
    // (when given) the address's host or a domain above it, its path (when given) the
    // address's path or above it, and not secure over plain http.
    bool appliesTo(const Url& url) const;
    HttpCookie cookie() const { return {name, value}; }
};

// The first cookie the header fields set that applies to `url`; nullopt when none does.
std::optional<HttpCookie> cookieSetFor(const std::vector<std::pair<std::string, std::string>>& headers,
                                       const Url& url);

}  // namespace foundation
