/*
 * Converts between UTF-8 bytes and code points for text layout and key input. The splitting and
 * layout functions both decode first and encode again, so malformed input comes out of them as
 * well-formed UTF-8.
 */
#include "platform/ui/internal/Utf8.h"

namespace ui::internal {

namespace {
constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kPicturePlaceholder = 0x0002;
constexpr char32_t kWordJoiner = 0x2060;
}  // namespace

std::vector<char32_t> decodeUtf8(std::string_view text) {
    std::vector<char32_t> out;
    // A code point takes at least one byte, so the byte count is enough room.
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        auto byte = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        char32_t cp = 0;
        if (byte < 0x80) {
            length = 1;
            cp = byte;
        } else if ((byte & 0xE0) == 0xC0) {
            length = 2;
            cp = byte & 0x1F;
        } else if ((byte & 0xF0) == 0xE0) {
            length = 3;
            cp = byte & 0x0F;
        } else if ((byte & 0xF8) == 0xF0) {
            length = 4;
            cp = byte & 0x07;
        }
        // A stray continuation byte leaves length at 0, and a sequence cut off by the end of the
        // text fails here before any byte past the end is read.
        bool ok = length > 0 && i + length <= text.size();
        for (size_t k = 1; ok && k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) ok = false;
            // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
            cp = (cp << 6) | (next & 0x3F);
        }
        if (ok) {
            // Indexed by length, the smallest value that needs that many bytes. C0 80 decodes to
            // 0, below 0x80, and is refused as overlong; surrogates and values above 0x10FFFF are
            // refused too.
            static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
            if (cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) ok = false;
        }
        if (!ok) {
            out.push_back(kReplacement);
            // Only one byte is skipped, so decoding resumes at the very next one: a lone E2 82
            // gives two replacement characters.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += length;
    }
    return out;
}

// The value is not checked here; callers pass a valid code point.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::vector<std::string> splitCodePoints(std::string_view text) {
    std::vector<std::string> out;
    for (char32_t cp : decodeUtf8(text)) {
        std::string one;
        appendUtf8(one, cp);
        out.push_back(std::move(one));
    }
    return out;
}

std::string layoutText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // The placeholder grows from one byte to three (E2 81 A0), so byte offsets in the result can
    // differ from those in the source, while the number of code points stays the same.
    for (char32_t cp : decodeUtf8(text)) appendUtf8(out, cp == kPicturePlaceholder ? kWordJoiner : cp);
    return out;
}

}  // namespace ui::internal
