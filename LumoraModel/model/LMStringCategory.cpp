/*
 * Text helpers that read UTF-8 views and build new values from them: name checks, hex and colour
 * reading, tag and entity removal, parsing of key=value text and URL queries, chat-face
 * replacement and image-name edits. They keep no state between calls. Lengths and positions are
 * counted in bytes, code points or UTF-16 units depending on the function, so a position from one
 * must not be passed to another unconverted. The JSON wrappers at the end convert a value and hand
 * it on.
 */
#include "LumoraModel/model/LMStringCategory.h"

#include "LumoraModel/model/LMBundleFiles.h"
#include "LumoraModel/model/LMDateCategory.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Encoding.h"
#include "platform/foundation/Text.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdio>

namespace LMStringCategory {

namespace {

bool isAsciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool isHanZi(char32_t c) { return c >= 0x4E00 && c <= 0x9FA5; }

// Lets the checks below count characters instead of bytes: a Chinese character of three bytes
// counts as one. The loop ends because decodeUtf8At moves `offset` forward.
std::u32string codePoints(std::string_view text) {
    std::u32string out;
    std::size_t offset = 0;
    while (offset < text.size()) out.push_back(foundation::decodeUtf8At(text, offset));
    return out;
}

// Hexadecimal digit value; 0 for anything else (a decimal digit reads as itself).
int digitValue(char16_t unit) {
    if (unit >= '0' && unit <= '9') return unit - '0';
    if (unit >= 'a' && unit <= 'f') return unit - 'a' + 10;
    if (unit >= 'A' && unit <= 'F') return unit - 'A' + 10;
    return 0;
}

// `first` counts UTF-16 units. A text too short to hold both digits gives 255, the full colour
// value, not 0.
int colourPart(std::string_view text, std::size_t first) {
    const std::u16string units = foundation::toUtf16(text);
    if (units.size() < first + 2) return 255;
    return exchageValue(foundation::fromUtf16(units.substr(first, 2)));
}

// One entity at text[i] == '&': its decoded text and length, or nullopt.
std::optional<std::pair<std::string, std::size_t>> decodeEntity(std::string_view text, std::size_t i) {
    const std::size_t semicolon = text.find(';', i + 1);
    // Allows at most 11 characters between '&' and ';', so a stray '&' far ahead of some semicolon
    // stays plain text.
    if (semicolon == std::string_view::npos || semicolon - i > 12) return std::nullopt;
    const std::string_view name = text.substr(i + 1, semicolon - i - 1);
    const std::size_t length = semicolon - i + 1;
    if (name.size() >= 2 && name[0] == '#') {
        const bool hexadecimal = name[1] == 'x' || name[1] == 'X';
        const std::string_view digits = name.substr(hexadecimal ? 2 : 1);
        if (digits.empty()) return std::nullopt;
        unsigned long value = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, hexadecimal ? 16 : 10);
        // from_chars stops at the first character it can't use and still reports success, so
        // without the `end` test "&#12a;" would pass as 12.
        if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
        // Zero, surrogates and values past 0x10FFFF are refused, and the entity then stays in the
        // text as written.
        if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
        std::string out;
        foundation::appendUtf8(out, static_cast<char32_t>(value));
        return std::make_pair(out, length);
    }
    // "nbsp" becomes U+00A0, two bytes in UTF-8, not an ordinary space.
    static const std::pair<std::string_view, std::string_view> kNamed[] = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", "\xC2\xA0"}};
    for (const auto& [entity, decoded] : kNamed) {
        if (foundation::equalsCaseInsensitive(name, entity)) return std::make_pair(std::string(decoded), length);
    }
    return std::nullopt;
}

std::string decodeEntities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '&') {
            if (auto entity = decodeEntity(text, i)) {
                out += entity->first;
                // Skips the whole entity, so decoded text is not decoded again: "&amp;lt;" gives
                // "&lt;", not "<".
                i += entity->second;
                continue;
            }
        }
        out.push_back(text[i++]);
    }
    return out;
}

std::string formatInt(long long value) { return std::to_string(value); }

}  // namespace

std::string MD5(std::string_view text) { return foundation::md5Hex(text); }

bool onlyLetterAndNum(std::string_view text) {
    const std::u32string chars = codePoints(text);
    // Needs 6 to 16 characters starting with a letter. The length tests come first, so chars[0]
    // exists when it is read.
    if (chars.size() < 6 || chars.size() > 16 || !isAsciiLetter(chars[0])) return false;
    return std::all_of(chars.begin(), chars.end(), [](char32_t c) { return isAsciiLetter(c) || isAsciiDigit(c); });
}

bool onlyLetterAndNumAndHanZi(std::string_view text) {
    const std::u32string chars = codePoints(text);
    if (chars.empty() || chars.size() > 20) return false;
    return std::all_of(chars.begin(), chars.end(),
                       [](char32_t c) { return isAsciiLetter(c) || isAsciiDigit(c) || isHanZi(c); });
}

bool onlyHanZi(std::string_view text) {
    const std::u32string chars = codePoints(text);
    // True for exactly one Han character; a longer run of them is refused.
    return chars.size() == 1 && isHanZi(chars[0]);
}

// True when the text holds no ASCII digit, and so also for an empty text. Testing bytes is enough
// because the bytes of a multi-byte UTF-8 character are all above the ASCII range.
bool isExistChar(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) { return isAsciiDigit(static_cast<unsigned char>(c)); });
}

// Reads hexadecimal from the right: "1F" is 15 + 1 * 16 = 31. A character that is no hex digit
// counts as 0 but keeps its place, so "1G" is 16. Results stop at INT_MAX.
int exchageValue(std::string_view text) {
    const std::u16string units = foundation::toUtf16(text);
    long long sum = 0;
    double weight = 1;
    for (auto it = units.rbegin(); it != units.rend(); ++it) {
        const int digit = digitValue(*it);
        // On a very long text `weight` grows to infinity, and 0 times infinity is NaN, which must
        // not reach the integer conversion below. Skipping zero digits prevents that.
        if (digit != 0) {
            const double next = static_cast<double>(sum) + digit * weight;
            // The limit is applied while the value is still a double, since converting one too
            // large for the integer type is undefined.
            sum = next >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<long long>(next);
        }
        weight *= 16;
    }
    return static_cast<int>(sum);
}

// The digits are read in the order blue, green, red: "FF8000" gives red 0, green 128 and blue 255.
// A leading '#' is not skipped and would shift all three.
int getRGBr(std::string_view text) { return colourPart(text, 4); }
int getRGBg(std::string_view text) { return colourPart(text, 2); }
int getRGBb(std::string_view text) { return colourPart(text, 0); }

std::string hexUpper(unsigned value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%X", value);
    return buffer;
}

std::string replaceAllString(std::string_view text, std::string_view target, std::string_view replacement) {
    return foundation::replaceAll(text, target, replacement, true);
}

// Finds tags in the unchanged `text` and removes them from `result`, so `position` stays right
// while `result` shrinks. Each pass removes all copies of one tag: "<b>a</b> &lt; 2" becomes "a <
// 2". Entities are decoded last, otherwise a decoded '<' could be taken for the start of a tag.
std::string flattenHTML(std::string_view text) {
    std::string result(text);
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t open = text.find('<', position);
        if (open == std::string_view::npos) break;
        const std::size_t close = text.find('>', open);
        if (close == std::string_view::npos) break;  // no tag ends: keep the rest
        // Keeps a lone '<' in the text: in "a < b <i>" the search from '>' backwards finds "<i>",
        // not "< b <i>".
        const std::size_t start = text.rfind('<', close);  // the innermost '<' before '>'
        const std::string tag = std::string(text.substr(start, close - start)) + ">";
        result = foundation::replaceAll(result, tag, "", true);
        position = close + 1;
    }
    return decodeEntities(result);
}

// A line without '=' continues the value before it: "a=1\nx\nb=2" gives a = "1\nx" and b = "2".
// Such lines ahead of the first key are dropped, and a repeated key keeps its last value. Only the
// first '=' splits, so a value may contain more.
foundation::Json keyValues(std::string_view text) {
    foundation::Json values = foundation::Json::object();
    std::optional<std::string> currentKey;
    auto takeLine = [&](std::string_view line) {
        const std::size_t equals = line.find('=');
        if (equals != std::string_view::npos) {
            currentKey = std::string(line.substr(0, equals));
            values[*currentKey] = std::string(line.substr(equals + 1));
        } else if (currentKey) {
            values[*currentKey] = values[*currentKey].get<std::string>() + "\n" + std::string(line);
        }
    };
    std::size_t start = 0;
    for (std::size_t newline; (newline = text.find('\n', start)) != std::string_view::npos; start = newline + 1)
        takeLine(text.substr(start, newline - start));
    if (start < text.size()) takeLine(text.substr(start));  // a final "\n" ends the reply, it adds no line
    return values;
}

// Without a '?' the result is an empty object. Parts lacking '=' are skipped and values stay
// percent-encoded: "p?a=1&b&c=x=y" gives a = "1" and c = "x=y".
foundation::Json getURLParameters(std::string_view text) {
    foundation::Json parameters = foundation::Json::object();
    const std::size_t question = text.find('?');
    if (question == std::string_view::npos) return parameters;
    const std::string_view query = text.substr(question + 1);
    auto takePart = [&](std::string_view part) {
        const std::size_t equals = part.find('=');
        if (equals != std::string_view::npos)
            parameters[std::string(part.substr(0, equals))] = std::string(part.substr(equals + 1));
    };
    std::size_t start = 0;
    for (std::size_t amp; (amp = query.find('&', start)) != std::string_view::npos; start = amp + 1)
        takePart(query.substr(start, amp - start));
    // The last part has no '&' after it, so the loop leaves it for this call.
    takePart(query.substr(start));
    return parameters;
}

// Adds `offset` to each location in the "location:name" entries after '|', which are separated by
// ';'. With offset 3 and `hex` set, "|A:x.gif;1F:y.gif" becomes "|D:x.gif;22:y.gif" (10 + 3 = 13,
// 31 + 3 = 34). A text without entries comes back unchanged.
std::string backwardControlImageLocation(std::string_view text, int offset, bool hex) {
    std::string result(text);
    const std::size_t bar = result.find('|');
    if (bar == std::string::npos || bar + 1 == result.size()) return result;
    // The part ahead of the bar can hold a colon too, as in the string chatFaceStringControl
    // builds, so the search starts after it.
    std::size_t start = bar + 1;
    while (true) {
        const std::size_t colon = result.find(':', start);
        if (colon == std::string::npos) break;
        const std::string_view location = std::string_view(result).substr(start, colon - start);
        const std::string shifted =
            hex ? hexUpper(static_cast<unsigned>(static_cast<long long>(exchageValue(location)) + offset))
                : formatInt(static_cast<long long>(foundation::intValue(location)) + offset);
        // `location` is a view into `result`, so `shifted` has to be complete before this replaces
        // the characters.
        result.replace(start, colon - start, shifted);
        // Continues from the new length, which may differ from the old: "F" plus 3 becomes "12".
        const std::size_t semicolon = result.find(';', start + shifted.size());
        if (semicolon == std::string::npos || semicolon + 1 == result.size()) break;
        start = semicolon + 1;
    }
    return result;
}

std::optional<std::string> deleteChatFaceString(std::string_view text) {
    const auto faces = LMBundleFiles::chatFacesForReplacement();
    if (faces->empty()) return std::nullopt;
    std::string result(text);
    // Codes are replaced in list order, so a code that contains another one must come before it,
    // or it no longer matches.
    for (const auto& face : *faces) result = foundation::replaceAll(result, face.code, kPicturePlaceholder);
    return result;
}

// Returns nullopt both when the face list is empty and when the text has no face. Entries follow
// the face list, not the text: with codes "/aa" and "/bb", "x/bb/aa" first records /aa at 4, then
// /bb at 1, which moves /aa to 2. The entries are then 2 for /aa and 1 for /bb.
std::optional<std::string> chatFaceStringControl(std::string_view text) {
    const auto faces = LMBundleFiles::chatFacesForReplacement();
    if (faces->empty()) return std::nullopt;
    // Positions are those of the placeholders in the finished text: a later replacement
    // before an earlier one moves it left by the code's length less the placeholder.
    std::string working(text);
    // Holds pointers to names inside the face list, so `faces` must stay held until the control
    // string is built.
    std::vector<std::pair<std::size_t, const std::string*>> images;
    for (const auto& face : *faces) {
        // The placeholder takes one UTF-16 unit, so each replacement shortens the text by the
        // code's length less 1.
        const std::size_t shrink = foundation::utf16Length(face.code) - 1;
        for (std::size_t found; (found = working.find(face.code)) != std::string::npos;) {
            const std::size_t position = foundation::utf16OffsetOfByte(working, found);
            working.replace(found, face.code.size(), 1, kPicturePlaceholder[0]);
            for (auto& image : images)
                if (image.first > position) image.first -= shrink;
            images.emplace_back(position, &face.imageName);
        }
    }
    if (images.empty()) return std::nullopt;
    std::string control = "ff:,B,0,0";
    for (std::size_t i = 0; i < images.size(); ++i) {
        control += i == 0 ? "|" : ";";
        // Locations are written in hexadecimal, so backwardControlImageLocation needs `hex` set to
        // shift them.
        control.append(hexUpper(static_cast<unsigned>(images[i].first))).append(":").append(*images[i].second).append(".gif");
    }
    return control;
}

std::string exchangeRMBToU(std::string_view text) {
    // Integer division drops the remainder: 99 gives 9.
    const long long tenths = foundation::longLongValue(text) / 10;
    return formatInt(std::clamp<long long>(tenths, INT_MIN, INT_MAX));
}

// Puts `size` in front of the file extension: "a/b.jpg" with "_s" gives "a/b_s.jpg". Only the last
// path component is searched for a dot, so one in a folder name doesn't count.
std::optional<std::string> photoStringBySizeString(std::string_view text, std::string_view size) {
    std::string_view path = text;
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = last.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == last.size()) return std::nullopt;
    std::string suffix(1, '.');
    suffix.append(last.substr(dot + 1));
    // `path` lost its trailing slashes but `text` did not, so "a/b.jpg/" ends here with nullopt.
    if (text.size() < suffix.size() || text.substr(text.size() - suffix.size()) != suffix) return std::nullopt;
    std::string result(text.substr(0, text.size() - suffix.size()));
    result.append(size).append(suffix);
    return result;
}

std::string getImageName(std::string_view text) {
    const std::size_t dot = text.find('.');
    return std::string(dot == std::string_view::npos ? text : text.substr(0, dot));
}

// Splits at the first dot, as getImageName does: "a.b.png" gives the name "a" and the type
// "b.png". Without a dot the type is "png".
std::string getImageType(std::string_view text) {
    const std::size_t dot = text.find('.');
    return dot == std::string_view::npos ? std::string("png") : std::string(text.substr(dot + 1));
}

std::string getHttpUrl(std::string_view text) {
    const std::size_t found = text.find("http://");
    if (found == std::string_view::npos || found == 0) return std::string(text);
    return std::string(text.substr(found));
}

std::optional<std::string> getSpecifyIntergerAfterString(std::string_view text, std::string_view marker) {
    if (marker.empty()) return std::nullopt;
    const std::size_t found = text.find(marker);
    if (found == std::string_view::npos) return std::nullopt;
    const std::string_view rest = text.substr(found + marker.size());
    // isExistChar is true when no digit is present, so a rest without digits, or an empty one,
    // gives nullopt. Otherwise the whole rest is returned, including what follows the digits.
    if (isExistChar(rest)) return std::nullopt;
    return std::string(rest);
}

int countContainString(std::string_view text, std::string_view part) {
    // An empty `part` would match at the same place forever, as the search moves on by its length.
    // Matches don't overlap: "aaa" holds "aa" once.
    if (text.empty() || part.empty()) return 0;
    int count = 0;
    for (std::size_t found = text.find(part); found != std::string_view::npos; found = text.find(part, found + part.size()))
        ++count;
    return count;
}

int countContainStringList(std::string_view text, const std::vector<std::string>& parts) {
    int count = 0;
    // Parts are counted independently, so "ab" with the parts "a" and "ab" gives 2.
    for (const auto& part : parts) count += countContainString(text, part);
    return count;
}

int compareDescending(std::string_view text, std::string_view other) {
    const std::u16string a = foundation::toUtf16(text), b = foundation::toUtf16(other);
    const int order = a.compare(b);
    // The sign is reversed for descending order: "a" against "b" gives 1. Comparison is by UTF-16
    // unit, not by language rules.
    return order < 0 ? 1 : (order > 0 ? -1 : 0);
}

int calculationAgeFromBrithdayString(std::string_view text) {
    const int year = foundation::intValue(LMDateCategory::datYearString(std::chrono::system_clock::now()));
    // Subtracts years only, so the age goes up at New Year and not on the birthday.
    return year - foundation::intValue(text);
}

std::optional<std::string> GB2312AndURLEncode(std::string_view text) {
    return foundation::percentEscapeGb18030(text, foundation::PercentEscapeSet::UrlText);
}

}  // namespace LMStringCategory

namespace LMNSNULLCategory {

int intValue(const foundation::Json& value) { return foundation::json::intValue(value); }
long long longLongValue(const foundation::Json& value) { return foundation::json::longLongValue(value); }
bool boolValue(const foundation::Json& value) { return foundation::json::boolValue(value); }

std::string currentAppLocatiString(const foundation::Json& value) {
    // JSON null gives an empty string here and doesn't reach the text conversion.
    if (value.is_null()) return {};
    return LMStringCategory::currentAppLocatiString(foundation::json::stringValue(value));
}

std::string currentAppLocatiStringEXT(const foundation::Json& value) {
    if (value.is_null()) return {};
    return LMStringCategory::currentAppLocatiStringEXT(foundation::json::stringValue(value));
}

}  // namespace LMNSNULLCategory
