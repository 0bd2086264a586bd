/*
 * Grows one URL string pair by pair. The add methods differ only in how they make the value's
 * bytes; all end in addEscaped, which gets the joining character from separator. The two static
 * functions for whole URLs use the wider UrlText set and leave existing %XX escapes alone.
 * isEscapedUrlText repeats the rules of escapeUrlText without building a string, so the two must
 * change together.
 */
#include "LumoraModel/services/LMQueryBuilder.h"

#include "platform/foundation/Encoding.h"
#include "platform/foundation/Text.h"

namespace {

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

}  // namespace

LMQueryBuilder::LMQueryBuilder(std::string base) : url_(std::move(base)) {}

// "a.php" gets "?", "a.php?x=1" gets "&" and "a.php?" gets nothing. back() is only reached once a
// "?" was found, so the string is not empty there.
void LMQueryBuilder::separator() {
    const size_t question = url_.find('?');
    if (question == std::string::npos) {
        url_.push_back('?');
    } else if (url_.back() != '?' && url_.back() != '&') {
        url_.push_back('&');
    }
}

LMQueryBuilder& LMQueryBuilder::add(std::string_view key, std::string_view value) {
    return addEscaped(key, escapeComponent(value));
}

LMQueryBuilder& LMQueryBuilder::add(std::string_view key, int64_t value) {
    return addEscaped(key, std::to_string(value));
}

LMQueryBuilder& LMQueryBuilder::addGb18030(std::string_view key, std::string_view value) {
    // Converted first and escaped afterwards, so the escapes stand for GB18030 bytes: "中" becomes
    // "%D6%D0", not the UTF-8 form "%E4%B8%AD".
    const foundation::ConversionResult bytes =
        foundation::encodeText(value, foundation::TextEncoding::Gb18030, foundation::ConversionMode::Lossy);
    return addEscaped(key, escapeComponent(bytes.text));
}

LMQueryBuilder& LMQueryBuilder::addEscaped(std::string_view key, std::string_view escapedValue) {
    separator();
    url_ += escapeComponent(key);
    url_.push_back('=');
    url_.append(escapedValue);
    return *this;
}

std::string LMQueryBuilder::escapeComponent(std::string_view text) {
    return foundation::percentEscape(text, foundation::PercentEscapeSet::Component);
}

bool LMQueryBuilder::isEscapedUrlText(std::string_view url) {
    // A text percentEscape keeps holds no '%' either: the common case is one pass.
    if (foundation::percentEscapeKeeps(url, foundation::PercentEscapeSet::UrlText)) return true;
    size_t plain = 0;  // start of the text not yet looked at
    for (size_t at = url.find('%'); at != std::string_view::npos; at = url.find('%', plain)) {
        // Two hexadecimal digits must follow the "%": "a%20b" passes, while "a%2" and "a%zz" fail
        // because escapeUrlText would change them.
        if (at + 2 >= url.size() || !isHexDigit(url[at + 1]) || !isHexDigit(url[at + 2])) return false;
        if (!foundation::percentEscapeKeeps(url.substr(plain, at - plain), foundation::PercentEscapeSet::UrlText))
            return false;
        plain = at + 3;
    }
    return foundation::percentEscapeKeeps(url.substr(plain), foundation::PercentEscapeSet::UrlText);
}

// Escapes the text between valid %XX escapes and copies the escapes as they are: "a b%20c%"
// becomes "a%20b%20c%25". A second pass changes nothing, so a text escaped earlier can go through
// again.
std::string LMQueryBuilder::escapeUrlText(std::string_view url) {
    // Without a '%' there is no escape to keep: one pass over the whole text.
    if (url.find('%') == std::string_view::npos)
        return foundation::percentEscape(url, foundation::PercentEscapeSet::UrlText);
    std::string out;
    out.reserve(url.size());
    size_t plain = 0;  // start of the text not yet escaped
    for (size_t i = 0; i < url.size(); ++i) {
        if (url[i] == '%' && i + 2 < url.size() && isHexDigit(url[i + 1]) && isHexDigit(url[i + 2])) {
            out += foundation::percentEscape(url.substr(plain, i - plain), foundation::PercentEscapeSet::UrlText);
            out.append(url.substr(i, 3));
            // Together with the loop's own step this passes the whole escape; plain then starts
            // right behind it.
            i += 2;
            plain = i + 1;
        }
    }
    out += foundation::percentEscape(url.substr(plain), foundation::PercentEscapeSet::UrlText);
    return out;
}
