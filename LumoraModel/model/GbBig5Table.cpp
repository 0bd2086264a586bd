/*
 * Converts text between GB2312 and Big5 through one table of 16-bit codes. Each conversion loop
 * measures the character at its position, turns a convertible pair into a table index and writes
 * the two bytes found there; whatever else it meets is copied as it stands. The string and
 * in-place forms are thin wrappers over these loops. The table is constant and no other state is
 * kept, so calls do not affect one another.
 */
#include "LumoraModel/model/GbBig5Table.h"

#include <cstring>

namespace {

// The Big5 part comes first, at indexes 0 to 14757; the GB2312 part follows, so its lookups add
// kBig5CharCount.
constexpr uint16_t kTable[kBig5CharCount + kGb2312CharCount] = {
#include "LumoraModel/model/GbBig5Table.inc"
};
static_assert(sizeof(kTable) / sizeof(kTable[0]) == 22936);

bool inRange(unsigned char byte, unsigned low, unsigned high) { return byte >= low && byte <= high; }

bool isGb2312Pair(unsigned char lead, unsigned char trail) {
    return inRange(lead, 0xA1, 0xF7) && inRange(trail, 0xA1, 0xFE);
}

// Position in a grid of 94 codes per lead byte: B0A1 gives 15 * 94 + 0 = 1410, and F7FE gives 86 *
// 94 + 93 = 8177, the last. Callers check isGb2312Pair first, since a smaller byte would wrap
// around.
unsigned gbIndex(unsigned char lead, unsigned char trail) { return (lead - 0xA1u) * 94u + (trail - 0xA1u); }

// Bytes of the one GB18030 character starting at `i` (1 for a byte that starts none).
std::size_t gbCharacterLength(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    if (byte(i) < 0x80 || !inRange(byte(i), 0x81, 0xFE) || i + 1 >= text.size()) return 1;
    const unsigned char second = byte(i + 1);
    if (inRange(second, 0x40, 0x7E) || inRange(second, 0x80, 0xFE)) return 2;
    // A digit as second byte can only mean a four-byte sequence; if that is incomplete, the lead
    // byte is passed over alone and reading resumes at the digit.
    if (inRange(second, 0x30, 0x39) && i + 3 < text.size() && inRange(byte(i + 2), 0x81, 0xFE) &&
        inRange(byte(i + 3), 0x30, 0x39))
        return 4;
    return 1;
}

// Bytes of the one Big5 character starting at `i`.
std::size_t big5CharacterLength(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    if (!inRange(byte(i), 0x81, 0xFE) || i + 1 >= text.size()) return 1;
    const unsigned char second = byte(i + 1);
    return inRange(second, 0x40, 0x7E) || inRange(second, 0xA1, 0xFE) ? 2 : 1;
}

void appendCode(std::string& out, uint16_t code) {
    out.push_back(static_cast<char>(code >> 8));
    out.push_back(static_cast<char>(code & 0xFF));
}

}  // namespace

int IsBig5Char(const unsigned char* bytes, std::size_t length) {
    if (bytes == nullptr || length < 2) return 0;
    return bytes[0] >= 0xA1 && (inRange(bytes[1], 0x40, 0x7E) || inRange(bytes[1], 0xA1, 0xFE)) ? 1 : 0;
}

unsigned Big5CharIndex(const unsigned char* bytes, std::size_t length) {
    if (bytes == nullptr || length < 2) return ~0u;
    // Each lead byte has 157 places, 63 for 40-7E and then 94 for A1-FE: A4A1 gives 3 * 157 + 63 +
    // 0 = 534. A lead below A1 wraps to a huge number outside the table.
    const unsigned base = (bytes[0] - 0xA1u) * 157u;
    if (inRange(bytes[1], 0x40, 0x7E)) return base + (bytes[1] - 0x40u);
    if (inRange(bytes[1], 0xA1, 0xFE)) return base + 63u + (bytes[1] - 0xA1u);
    return ~0u;
}

uint16_t Big5CodeOfGb(uint16_t gbCode) {
    const auto lead = static_cast<unsigned char>(gbCode >> 8), trail = static_cast<unsigned char>(gbCode);
    if (!isGb2312Pair(lead, trail)) return kGbBig5NoCounterpart;
    return kTable[kBig5CharCount + gbIndex(lead, trail)];
}

uint16_t GbCodeOfBig5(uint16_t big5Code) {
    const unsigned char bytes[2] = {static_cast<unsigned char>(big5Code >> 8), static_cast<unsigned char>(big5Code)};
    if (!IsBig5Char(bytes, 2)) return kGbBig5NoCounterpart;
    const unsigned index = Big5CharIndex(bytes, 2);
    // IsBig5Char lets a lead byte of FF through, and its indexes start at 94 * 157 = 14758, one
    // past the Big5 part; without this check the lookup would read the GB2312 part.
    return index < kBig5CharCount ? kTable[index] : kGbBig5NoCounterpart;
}

int ConvertGBToBig5(std::string_view source, std::string& destination) {
    destination.reserve(destination.size() + source.size());
    std::size_t i = 0;
    while (i < source.size()) {
        const std::size_t length = gbCharacterLength(source, i);
        if (length == 2 && isGb2312Pair(static_cast<unsigned char>(source[i]), static_cast<unsigned char>(source[i + 1]))) {
            appendCode(destination, kTable[kBig5CharCount + gbIndex(static_cast<unsigned char>(source[i]),
                                                                   static_cast<unsigned char>(source[i + 1]))]);
        } else {
            destination.append(source.substr(i, length));
        }
        i += length;
    }
    return 1;
}

int ConvertBig5ToGB(std::string_view source, std::string& destination) {
    destination.reserve(destination.size() + source.size());
    std::size_t i = 0;
    while (i < source.size()) {
        const std::size_t length = big5CharacterLength(source, i);
        const auto* bytes = reinterpret_cast<const unsigned char*>(source.data() + i);
        if (length == 2 && IsBig5Char(bytes, 2) && Big5CharIndex(bytes, 2) < kBig5CharCount) {
            appendCode(destination, kTable[Big5CharIndex(bytes, 2)]);
        } else {
            destination.append(source.substr(i, length));
        }
        i += length;
    }
    return 1;
}

std::string GBToBig5(std::string_view text) {
    std::string out;
    ConvertGBToBig5(text, out);
    return out;
}

std::string Big5ToGB(std::string_view text) {
    std::string out;
    ConvertBig5ToGB(text, out);
    return out;
}

char* GBToBig5(char* text) {
    if (text == nullptr) return nullptr;
    // The explicit string_view picks the copying overload; a char* would call this function again.
    // The result has the input's length, so it fits and the ending NUL stays where it is.
    const std::string converted = GBToBig5(std::string_view(text, std::strlen(text)));
    std::memcpy(text, converted.data(), converted.size());
    return text;
}

char* Big5ToGB(char* text) {
    if (text == nullptr) return nullptr;
    const std::string converted = Big5ToGB(std::string_view(text, std::strlen(text)));
    std::memcpy(text, converted.data(), converted.size());
    return text;
}
