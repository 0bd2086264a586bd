/*
 * Reads Set-Cookie header fields and picks the cookie that fits an address. cookieSetFor() walks
 * the headers in order, SetCookie::parse() turns a field into a cookie or rejects it, and
 * appliesTo() tests the result against the address. A broken name, value or domain rejects the
 * entire field, while an unusable path or Max-Age is ignored. Parsing works on views into the
 * field and copies text only into the cookie it returns.
 */
#include "platform/foundation/SetCookie.h"

#include "platform/foundation/Text.h"

#include <algorithm>
#include <charconv>

namespace foundation {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// Taking an unsigned char makes bytes of 0x80 and above compare as large values, so the range test
// refuses them too.
bool isTokenChar(unsigned char c) {
    if (c <= 0x20 || c >= 0x7F) return false;
    return std::string_view("()<>@,;:\\\"/[]?={}").find(static_cast<char>(c)) == std::string_view::npos;
}

bool hasControl(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

}  // namespace

std::optional<SetCookie> SetCookie::parse(std::string_view field) {
    const size_t end = field.find(';');
    const std::string_view pair = field.substr(0, end);
    // Only the first '=' splits the pair, so "a=b=c" gives the name a and the value b=c.
    const size_t equals = pair.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view name = trimmed(pair.substr(0, equals));
    std::string_view value = trimmed(pair.substr(equals + 1));
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return isTokenChar(c); }))
        return std::nullopt;
    // The size test keeps a lone double quote from counting as both ends. Blanks inside the quotes
    // stay, since trimming came before.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (hasControl(value)) return std::nullopt;

    SetCookie cookie;
    cookie.name = std::string(name);
    cookie.value = std::string(value);
    std::string_view rest = end == std::string_view::npos ? std::string_view() : field.substr(end + 1);
    while (!rest.empty()) {
        const size_t next = rest.find(';');
        const std::string_view attribute = rest.substr(0, next);
        rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
        const size_t is = attribute.find('=');
        const std::string_view key = trimmed(attribute.substr(0, is));
        const std::string_view argument = is == std::string_view::npos ? std::string_view()
                                                                       : trimmed(attribute.substr(is + 1));
        if (equalsCaseInsensitive(key, "domain")) {
            std::string_view domain = argument;
            if (!domain.empty() && domain.front() == '.') domain.remove_prefix(1);
            if (domain.empty() || hasControl(domain)) return std::nullopt;
            cookie.domain = std::string(domain);
        } else if (equalsCaseInsensitive(key, "path")) {
            // appliesTo() calls back() on the stored path, so it must not be empty. An unusable
            // path leaves an earlier one in place.
            if (!argument.empty() && argument.front() == '/' && !hasControl(argument)) cookie.path = std::string(argument);
        } else if (equalsCaseInsensitive(key, "secure")) {
            cookie.secure = true;
        } else if (equalsCaseInsensitive(key, "max-age")) {
            long long seconds = 0;
            const char* first = argument.data();
            const char* last = first + argument.size();
            const auto [stop, error] = std::from_chars(first, last, seconds);
            // The number must fill the argument: "0" expires the cookie, "3600" does not, and
            // "10x" changes nothing. A number too large for long long counts only when it is
            // negative.
            if (error == std::errc() && stop == last) cookie.expired = seconds <= 0;
            else if (error == std::errc::result_out_of_range && !argument.empty() && argument.front() == '-')
                cookie.expired = true;
        }
    }
    return cookie;
}

bool SetCookie::appliesTo(const Url& url) const {
    if (expired) return false;
    if (secure && url.scheme != "https") return false;
    if (domain && !url.hostInDomain(*domain)) return false;
    if (path) {
        const std::string& wanted = *path;
        if (url.path.compare(0, wanted.size(), wanted) != 0) return false;
        // A prefix has to end at a path segment: /reg covers /reg and /reg/x but not /register.
        // The prefix matched, so differing sizes mean url.path is the longer one and the index is
        // in range.
        if (url.path.size() != wanted.size() && wanted.back() != '/' && url.path[wanted.size()] != '/') return false;
    }
    return true;
}

std::optional<HttpCookie> cookieSetFor(const std::vector<std::pair<std::string, std::string>>& headers,
                                       const Url& url) {
    for (const auto& [name, value] : headers) {
        if (!equalsCaseInsensitive(name, "set-cookie")) continue;
        // A field that is malformed or does not apply is passed over, and the search goes on with
        // the next header.
        if (std::optional<SetCookie> cookie = SetCookie::parse(value); cookie && cookie->appliesTo(url))
            return cookie->cookie();
    }
    return std::nullopt;
}

}  // namespace foundation
