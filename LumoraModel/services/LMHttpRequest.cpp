/*
 * Holds what a web request asked, turns it into a transport request, and interprets the answer
 * stored on it as success, error text or decoded text. The constructors fix the question,
 * wireRequest copies it out for sending, and the reading methods make sense once the response has
 * been filled in. Text decoding runs from the Content-Type value through charsetOf to an encoding,
 * with UTF-8 when no charset is named.
 */
#include "LumoraModel/services/LMHttpRequest.h"

#include "LumoraModel/services/LMWebClientManager.h"

#include <cctype>
#include <functional>

namespace {

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trimSpaces(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

// Members initialise in declaration order, and this list relies on it: url is compared with the
// name already moved into reply_ before url itself is moved, and the hash comes last because url()
// reads reply_, urlIsName_ and url_.
LMHttpRequest::LMHttpRequest(std::string name, std::string url, std::string method, std::optional<Fields> fields,
                             std::optional<foundation::HttpCookie> cookie, std::optional<std::string> body,
                             std::string contentType)
    : reply_{std::move(name), this, {}},
      urlIsName_(url == reply_.name),
      url_(urlIsName_ ? std::string() : std::move(url)),
      method_(std::move(method)),
      fields_(std::move(fields)),
      cookie_(std::move(cookie)),
      body_(std::move(body)),
      contentType_(std::move(contentType)),
      urlHash_(std::hash<std::string>{}(this->url())) {}

// Hashes the name because it is also the URL here, so requests from either constructor get equal
// hashes for equal URLs.
LMHttpRequest::LMHttpRequest(UrlIsName, LMWebRequest&& asked, std::string method)
    : reply_{std::move(asked.url), this, {}},
      urlIsName_(true),
      method_(std::move(method)),
      fields_(std::move(asked.fields)),
      cookie_(std::move(asked.cookie)),
      body_(std::move(asked.body)),
      contentType_(std::move(asked.contentType)),
      urlHash_(std::hash<std::string>{}(reply_.name)) {}

std::shared_ptr<const LMHttpRequest> LMHttpRequest::of(const foundation::Notification& notification) {
    const auto* request = notification.info<std::shared_ptr<const LMHttpRequest>>();
    return request != nullptr ? *request : nullptr;
}

bool LMHttpRequest::isEqualTo(const LMHttpRequest& other) const {
    // A shared empty field set lets a missing dictionary compare equal to an empty one without
    // copying either.
    static const Fields none;
    const Fields& mine = fields_ ? *fields_ : none;
    const Fields& theirs = other.fields_ ? *other.fields_ : none;
    // The hash rejects most different URLs cheaply; the full text is still compared because two
    // URLs can share a hash. Cookie and content type play no part.
    return urlHash_ == other.urlHash_ && url() == other.url() && method_ == other.method_ && mine == theirs &&
           body_ == other.body_;
}

bool LMHttpRequest::failed() const {
    return !response_.completed() || response_.status < 200 || response_.status > 299;
}

std::string LMHttpRequest::errorText() const {
    if (!response_.completed()) return response_.errorText;
    if (failed()) return "HTTP " + std::to_string(response_.status);
    return {};
}

std::optional<std::string> LMHttpRequest::responseString() const {
    return decodeText(response_.header("Content-Type"), response_.body);
}

std::optional<std::string> LMHttpRequest::responseString(foundation::TextEncoding encoding) const {
    foundation::ConversionResult text = foundation::decodeText(response_.body, encoding);
    if (!text.ok()) return std::nullopt;
    return std::move(text.text);
}

std::optional<std::string> LMHttpRequest::charsetOf(std::string_view contentType) {
    // type/subtype *( ";" name "=" value ), value a token or a quoted string.
    size_t at = contentType.find(';');
    while (at != std::string_view::npos) {
        std::string_view rest = contentType.substr(at + 1);
        const size_t next = rest.find(';');
        std::string_view parameter = trimSpaces(rest.substr(0, next));
        const size_t equals = parameter.find('=');
        // Parameter names match in any letter case: `text/xml; Charset="GB18030"` gives GB18030,
        // with the quotes stripped and the value's own case kept.
        if (equals != std::string_view::npos && lowerAscii(trimSpaces(parameter.substr(0, equals))) == "charset") {
            std::string_view value = trimSpaces(parameter.substr(equals + 1));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
            return std::string(value);
        }
        // next counts from the start of rest, which is at + 1 in the whole value. In "a/b; x=1;
        // charset=utf-8", at is 3 and next is 4, so the search goes on from the semicolon at 8.
        at = next == std::string_view::npos ? std::string_view::npos : at + 1 + next;
    }
    return std::nullopt;
}

std::optional<std::string> LMHttpRequest::decodeText(const std::optional<std::string>& contentType,
                                                     std::string_view body) {
    foundation::TextEncoding encoding = foundation::TextEncoding::Utf8;
    if (contentType) {
        if (const std::optional<std::string> charset = charsetOf(*contentType)) {
            const std::optional<foundation::TextEncoding> named = foundation::encodingFromName(*charset);
            // A named but unknown charset fails instead of falling back to UTF-8, which could
            // yield wrong text.
            if (!named) return std::nullopt;
            encoding = *named;
        }
    }
    foundation::ConversionResult text = foundation::decodeText(body, encoding);
    if (!text.ok()) return std::nullopt;
    return std::move(text.text);
}

foundation::HttpRequest LMHttpRequest::wireRequest(double timeout) const {
    foundation::HttpRequest request;
    request.url = url();
    request.method = method_;
    if (fields_) request.formFields = *fields_;
    request.body = body_;
    // An empty content type leaves the transport request's own default in place.
    if (!contentType_.empty()) request.contentType = contentType_;
    request.cookie = cookie_;
    request.timeout = timeout;
    return request;
}
