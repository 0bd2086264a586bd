/*
 * Recognises URLs addressed to the registered application id and turns them into a request or a
 * response for the delegate. registerApp has to succeed first, since handleOpenURL passes the
 * stored id on to parseURL. That method strips the "<id>://" prefix, separates the kind from the
 * query, decodes the fields and then applies the rules of the kind. shareResponseURL writes the
 * "sendresp" form that parseURL reads, so the two must change together.
 */
#include "platform/kits/WeChat.h"

#include "platform/foundation/Text.h"

#include <charconv>
#include <map>

namespace kits {

namespace {

// A whole decimal int (optional minus sign); nullopt for anything else.
std::optional<int> wholeInt(std::string_view text) {
    int value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, error] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it can't use and still reports success, so "12x"
    // would pass as 12 without the comparison of ptr. A value too large for int arrives as an
    // error.
    if (text.empty() || error != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// "a=1&b=2" into its fields; nullopt when a key or value is not valid percent-escaped text.
std::optional<std::map<std::string, std::string>> fieldsOf(std::string_view query) {
    std::map<std::string, std::string> fields;
    size_t start = 0;
    // With no '&' left, end is the size and start goes one past it, which ends the loop. An empty
    // query makes one pass and gives an empty map, not nullopt.
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string_view::npos) end = query.size();
        const std::string_view pair = query.substr(start, end - start);
        if (!pair.empty()) {
            const size_t equals = pair.find('=');
            // When there is no '=', substr(0, npos) takes the whole pair as the key and the value
            // stays empty.
            auto key = foundation::percentUnescape(pair.substr(0, equals));
            auto value = foundation::percentUnescape(equals == std::string_view::npos ? std::string_view()
                                                                                      : pair.substr(equals + 1));
            if (!key || !value) return std::nullopt;
            // A repeated key keeps its last value: "errCode=0&errCode=-2" gives -2.
            fields[*key] = *value;
        }
        start = end + 1;
    }
    return fields;
}

}  // namespace

WeChat& WeChat::shared() {
    // Created on first use and not deleted, so it can still be used while static objects are
    // destroyed at exit.
    static WeChat* const kit = new WeChat;
    return *kit;
}

bool WeChat::isValidAppId(std::string_view appId) {
    // The length is tested first, so the substr(2) below can't start beyond the end of a short id.
    if (appId.size() != 18 || appId.substr(0, 2) != "wx") return false;
    for (char c : appId.substr(2))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool WeChat::registerApp(const std::string& appId, const std::string& pageUrl) {
    // A refused id leaves an earlier registration in place.
    if (!isValidAppId(appId)) return false;
    appId_ = appId;
    pageUrl_ = pageUrl;
    return true;
}

std::optional<WeChat::Message> WeChat::parseURL(std::string_view url, std::string_view appId) {
    // An empty id would give the prefix "://" and match URLs that carry no id.
    if (appId.empty()) return std::nullopt;
    const std::string prefix = std::string(appId) + "://";
    if (url.substr(0, prefix.size()) != prefix) return std::nullopt;
    const std::string_view rest = url.substr(prefix.size());
    const size_t question = rest.find('?');
    std::string_view kind = rest.substr(0, question);
    // Lets "sendresp/?errCode=0" count as "sendresp"; one trailing slash is dropped.
    if (!kind.empty() && kind.back() == '/') kind.remove_suffix(1);
    auto fields = fieldsOf(question == std::string_view::npos ? std::string_view() : rest.substr(question + 1));
    if (!fields) return std::nullopt;
    Message message;
    if (kind == "sendresp") {
        WXBaseResp response;
        response.kind = WXBaseResp::Kind::SendMessage;
        const auto code = fields->find("errCode");
        // A share answer must carry a whole-number errCode; otherwise the URL is rejected rather
        // than read as success (0).
        if (code == fields->end()) return std::nullopt;
        const auto value = wholeInt(code->second);
        if (!value) return std::nullopt;
        response.errCode = *value;
        if (auto text = fields->find("errStr"); text != fields->end()) response.errStr = text->second;
        message.response = response;
    } else if (kind == "req") {
        WXBaseReq request;
        // The type may be absent and then stays 0, but a malformed one rejects the URL.
        if (auto type = fields->find("type"); type != fields->end()) {
            const auto value = wholeInt(type->second);
            if (!value) return std::nullopt;
            request.type = *value;
        }
        if (auto open = fields->find("openID"); open != fields->end()) request.openID = open->second;
        message.request = request;
    } else {
        WXBaseResp response;
        response.kind = WXBaseResp::Kind::Other;
        // Unknown kinds are read leniently: a missing or malformed errCode leaves the default 0.
        if (auto code = fields->find("errCode"); code != fields->end())
            if (auto value = wholeInt(code->second)) response.errCode = *value;
        message.response = response;
    }
    return message;
}

bool WeChat::handleOpenURL(const std::string& url, WXApiDelegate* delegate) const {
    auto message = parseURL(url, appId_);
    if (!message) return false;
    // A null delegate only skips the notification; the URL still counts as handled.
    if (delegate) {
        if (message->request) delegate->onReq(*message->request);
        if (message->response) delegate->onResp(*message->response);
    }
    return true;
}

std::string WeChat::shareResponseURL(const std::string& appId, int errCode, const std::string& errStr) {
    std::string url = appId + "://sendresp?errCode=" + std::to_string(errCode);
    // Escaped so that an '&' or '=' in the text can't split the field when parseURL reads it back.
    if (!errStr.empty()) url += "&errStr=" + foundation::percentEscape(errStr, foundation::PercentEscapeSet::Component);
    return url;
}

void WeChat::reset() {
    appId_.clear();
    pageUrl_.clear();
}

}  // namespace kits
