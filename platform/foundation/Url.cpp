/*
 * Splits a URL text into parts with libcurl's parser and compares the results by origin, domain
 * and path. Url::parse refuses texts that browsers and libcurl would read differently, then
 * lower-cases scheme and host and fills in the scheme's default port. The comparisons rely on that
 * form: they match strings exactly, so a Url filled by other means needs the same lower case and
 * port.
 */
#include "platform/foundation/Url.h"

#include <curl/curl.h>

#include <charconv>
#include <memory>

namespace foundation {

namespace {

// Lets the unique_ptr in Url::parse release the handle on each early return.
struct UrlHandleDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

// Changes A to Z only, whatever the locale, and leaves the bytes of non-ASCII letters alone.
std::string lowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The part, or nullopt when the URL has none.
std::optional<std::string> part(CURLU* handle, CURLUPart which, unsigned flags = 0) {
    char* value = nullptr;
    if (curl_url_get(handle, which, &value, flags) != CURLUE_OK || value == nullptr) return std::nullopt;
    // The text belongs to libcurl's allocator, so it is copied and then released with curl_free.
    std::string text(value);
    curl_free(value);
    return text;
}

// A port text as a number; 0 for anything else (the parser admits 0-65535 only).
int portNumber(const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number: "80a" stops before the end and gives 0.
    return (error == std::errc() && end == text.data() + text.size() && value >= 0 && value <= 65535) ? value : 0;
}

// Web pages read a backslash before the query of a web address (http, https, ws, wss, ftp,
// file) as '/': "http://a.example\@b.example/" is a page of a.example to them, while libcurl
// reads user "a.example\" at b.example.
bool hasWebPageSlash(std::string_view text) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string scheme = lowerAscii(std::string(text.substr(0, colon)));
    if (scheme != "http" && scheme != "https" && scheme != "ws" && scheme != "wss" && scheme != "ftp" &&
        scheme != "file")
        return false;
    // A backslash after the first '?' or '#' is part of the query or fragment and does not matter
    // here.
    return text.substr(0, text.find_first_of("?#")).find('\\') != std::string_view::npos;
}

}  // namespace

std::optional<Url> Url::parse(std::string_view text) {
    // A NUL has to be refused before c_str() below, where it would silently cut the text short.
    if (text.empty() || text.find('\0') != std::string_view::npos || hasWebPageSlash(text)) return std::nullopt;
    std::unique_ptr<CURLU, UrlHandleDeleter> handle(curl_url());
    if (!handle) return std::nullopt;
    const std::string input(text);
    // The flag admits schemes that libcurl itself cannot transfer.
    if (curl_url_set(handle.get(), CURLUPART_URL, input.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return std::nullopt;
    }
    Url url;
    std::optional<std::string> scheme = part(handle.get(), CURLUPART_SCHEME);
    std::optional<std::string> host = part(handle.get(), CURLUPART_HOST);
    if (!scheme || !host) return std::nullopt;
    url.scheme = lowerAscii(std::move(*scheme));
    url.host = lowerAscii(std::move(*host));
    url.user = part(handle.get(), CURLUPART_USER).value_or("");
    url.password = part(handle.get(), CURLUPART_PASSWORD).value_or("");
    url.path = part(handle.get(), CURLUPART_PATH).value_or("/");
    url.query = part(handle.get(), CURLUPART_QUERY);
    url.fragment = part(handle.get(), CURLUPART_FRAGMENT);
    if (std::optional<std::string> written = part(handle.get(), CURLUPART_PORT)) {
        url.explicitPort = true;
        url.port = portNumber(*written);
    } else if (std::optional<std::string> known = part(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT)) {
        url.port = portNumber(*known);
    }
    return url;
}

std::string Url::origin() const {
    std::string text = scheme + "://" + host;
    if (port != 0) text += ":" + std::to_string(port);
    return text;
}

bool Url::sameOrigin(const Url& other) const {
    return scheme == other.scheme && host == other.host && port == other.port;
}

bool Url::sameOrigin(std::string_view a, std::string_view b) {
    const std::optional<Url> first = parse(a);
    const std::optional<Url> second = parse(b);
    // A text that does not parse has no origin, so two identical unparsable texts are not the same
    // origin.
    return first && second && first->sameOrigin(*second);
}

namespace {

// A leading bracket marks an IPv6 literal; otherwise digits and dots alone count as an address.
bool isIpAddress(std::string_view host) {
    if (!host.empty() && host.front() == '[') return true;
    return !host.empty() && host.find_first_not_of("0123456789.") == std::string_view::npos;
}

bool hasDotSegment(std::string_view path) {
    size_t start = 0;
    // With <= the empty segment after a final '/' is visited as well, and start = end + 1 then
    // passes the size and ends the loop.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        // the segment with every "%2e" read as '.'
        const std::string raw = lowerAscii(std::string(path.substr(start, end - start)));
        std::string segment;
        for (size_t i = 0; i < raw.size(); ++i) {
            // raw is already in lower case, so "%2E" matches too. Near the end compare looks at
            // fewer than three characters and simply does not match.
            if (raw.compare(i, 3, "%2e") == 0) {
                segment += '.';
                i += 2;
            } else {
                segment += raw[i];
            }
        }
        if (segment == "." || segment == "..") return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

bool Url::hostInDomain(std::string_view domain) const {
    std::string wanted = lowerAscii(std::string(domain));
    if (!wanted.empty() && wanted.front() == '.') wanted.erase(0, 1);
    if (wanted.empty()) return false;
    if (host == wanted) return true;
    if (isIpAddress(host)) return false;
    return host.size() > wanted.size() && host.compare(host.size() - wanted.size(), wanted.size(), wanted) == 0 &&
           host[host.size() - wanted.size() - 1] == '.';
}

bool Url::isWithin(const Url& root) const {
    // Dot segments are refused in both paths, because the comparison below is plain text:
    // "/app/../x" begins with "/app/" but leads out of it.
    if (!sameOrigin(root) || hasDotSegment(path) || hasDotSegment(root.path)) return false;
    if (root.path.empty()) return true;
    if (path.compare(0, root.path.size(), root.path) != 0) return false;
    // The match must end at a segment border. The root "/app" holds "/app" and "/app/x" but not
    // "/apple".
    return path.size() == root.path.size() || root.path.back() == '/' || path[root.path.size()] == '/';
}

}  // namespace foundation
