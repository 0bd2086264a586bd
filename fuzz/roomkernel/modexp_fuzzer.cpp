// The fixed-size exponentiation against the general path: the first byte chooses the word
// count (1 to 4) and whether the modulus is made odd, then the modulus, base, second base
// and exponent words follow (missing bytes read as zero).
#include "RoomKernel/crypto/MyCryptLib.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const unsigned count = 1 + data[0] % 4;
    const bool odd = data[0] & 0x80;
    uint32_t words[16] = {};
    std::memcpy(words, data + 1, size - 1 < sizeof(words) ? size - 1 : sizeof(words));
    uint32_t m[4], x[4], x2[4], e[4];
    for (unsigned i = 0; i < count; ++i) {
        m[i] = words[i];
        x[i] = words[4 + i];
        x2[i] = words[8 + i];
        e[i] = words[12 + i];
    }
    if (odd)
        m[0] |= 1;

    uint32_t fixed[4] = {}, general[4] = {};
    const int a = MyCryptLib::BNModExp(fixed, x, e, m, count);
    const int b = MyCryptLib::BNModExpGeneral(general, x, e, m, count);
    if (a != b || (a == 0 && std::memcmp(fixed, general, count * 4) != 0))
        __builtin_trap();

    uint32_t y1[4] = {}, y2[4] = {}, second[4] = {};
    const int pair = MyCryptLib::BNModExp128Pair(y1, x, y2, x2, e, m, count);
    const int single = MyCryptLib::BNModExp128(second, x2, e, m, count);
    if (pair != single)
        __builtin_trap();
    if (pair == 0 && (std::memcmp(y1, general, count * 4) != 0 || std::memcmp(y2, second, count * 4) != 0))
        __builtin_trap();
    return 0;
}
