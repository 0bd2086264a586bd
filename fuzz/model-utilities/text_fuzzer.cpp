// Texts from servers and kernels: HTML flattening, key=value replies, URL parameters,
// control strings, hexadecimal colours and the GB2312/Big5 converters. The first byte picks
// the operation; the rest is the text.
#include "LumoraModel/model/GbBig5Table.h"
#include "LumoraModel/model/LMStringCategory.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace S = LMStringCategory;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static bool quiet = (foundation::setLogSink([](std::string_view) {}), true);
    (void)quiet;
    if (size == 0) return 0;
    const uint8_t selector = bytes[0];
    const std::string text(reinterpret_cast<const char*>(bytes + 1), size - 1);
    const bool valid = foundation::isValidUtf8(text);
    switch (selector % 6) {
    case 0: {
        const std::string flat = S::flattenHTML(text);
        if (valid && !foundation::isValidUtf8(flat)) __builtin_trap();
        break;
    }
    case 1:
        if (valid) {
            (void)S::keyValues(text);
            (void)S::getURLParameters(text);
        }
        break;
    case 2: {
        const int offset = static_cast<int8_t>(selector) * 37;
        const std::string shifted = S::backwardControlImageLocation(text, offset, (selector & 0x40) != 0);
        if (text.find('|') == std::string::npos && shifted != text) __builtin_trap();
        break;
    }
    case 3:
        (void)S::exchageValue(text);
        (void)S::getRGBr(text);
        (void)S::getRGBg(text);
        (void)S::getRGBb(text);
        break;
    case 4: {
        // Byte converters keep the length and never read past the text.
        if (GBToBig5(text).size() != text.size() || Big5ToGB(text).size() != text.size()) __builtin_trap();
        std::string copy = text;
        Big5ToGB(GBToBig5(copy.data()));
        break;
    }
    case 5:
        if (valid) {
            // One character for one character.
            const std::string traditional = S::gbToBig5(text);
            const std::string simplified = S::big5ToGb(text);
            if (foundation::utf16Length(traditional) != foundation::utf16Length(text) ||
                foundation::utf16Length(simplified) != foundation::utf16Length(text))
                __builtin_trap();
        }
        break;
    }
    return 0;
}
