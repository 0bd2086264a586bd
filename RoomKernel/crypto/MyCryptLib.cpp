#include "RoomKernel/crypto/MyCryptLib.h"
#include "RoomKernel/crypto/SystemRandom.h"
#include "RoomKernel/base/KernelConsole.h"

#include <cstring>
#include <vector>

namespace {

constexpr uint16_t kSmallPrimes[] = {
    3,   5,   7,   11,  13,  17,  19,  23,  29,  31,  37,  41,  43,  47,  53,  59,  61,  67,  71,  73,  79,
    83,  89,  97,  101, 103, 107, 109, 113, 127, 131, 137, 139, 149, 151, 157, 163, 167, 173, 179, 181, 191,
    193, 197, 199, 211, 223, 227, 229, 233, 239, 241, 251, 257, 263, 269, 271, 277, 281, 283, 293, 307, 311,
    313, 317, 331, 337, 347, 349, 353, 359, 367, 373, 379, 383, 389, 397, 401, 409, 419, 421, 431, 433, 439,
    443, 449, 457, 461, 463, 467, 479, 487, 491, 499, 503, 509, 521, 523, 541, 547, 557, 563, 569, 571, 577,
    587, 593, 599, 601, 607, 613, 617, 619, 631, 641, 643, 647, 653, 659, 661, 673, 677, 683, 691, 701, 709,
    719, 727, 733, 739, 743, 751, 757, 761, 769, 773, 787, 797, 809, 811, 821, 823, 827, 829, 839, 853, 857,
    859, 863, 877, 881, 883, 887, 907, 911, 919, 929, 937, 941, 947, 953, 967, 971, 977, 983, 991, 997};
static_assert(sizeof(kSmallPrimes) / sizeof(kSmallPrimes[0]) == 167, "the odd primes to 997");

inline uint32_t Rotl(uint32_t x, unsigned n) { return (x << n) | (x >> (32 - n)); }


}  // namespace

MyCryptLib::MyCryptLib() : m_index(0), m_state{}, m_seeded(false) {}

MyCryptLib::~MyCryptLib() = default;

uint32_t MyCryptLib::BNAdd(uint32_t* w, const uint32_t* u, const uint32_t* v, unsigned count) {
    uint64_t carry = 0;
    for (unsigned i = 0; i < count; ++i) {
        const uint64_t sum = uint64_t(u[i]) + v[i] + carry;
        w[i] = uint32_t(sum);
        carry = sum >> 32;
    }
    return uint32_t(carry);
}

uint32_t MyCryptLib::BNSubtract(uint32_t* w, const uint32_t* u, const uint32_t* v, unsigned count) {
    uint64_t borrow = 0;
    for (unsigned i = 0; i < count; ++i) {
        const uint64_t difference = uint64_t(u[i]) - v[i] - borrow;
        w[i] = uint32_t(difference);
        borrow = (difference >> 32) & 1;
    }
    return uint32_t(borrow);
}

void MyCryptLib::BNSetEqualdw(uint32_t* a, uint32_t value, unsigned count) {
    if (count == 0)
        return;
    a[0] = value;
    for (unsigned i = 1; i < count; ++i)
        a[i] = 0;
}

void MyCryptLib::BNSetEqual(uint32_t* a, const uint32_t* b, unsigned count) {
    for (unsigned i = 0; i < count; ++i)
        a[i] = b[i];
}

int MyCryptLib::BNCompare(const uint32_t* a, const uint32_t* b, unsigned count) {
    for (unsigned i = count; i-- > 0;) {
        if (a[i] != b[i])
            return a[i] > b[i] ? 1 : -1;
    }
    return 0;
}

bool MyCryptLib::BNIsZero(const uint32_t* a, unsigned count) { return BNSizeof(a, count) == 0; }

unsigned MyCryptLib::BNSizeof(const uint32_t* a, unsigned count) {
    while (count > 0 && a[count - 1] == 0)
        --count;
    return count;
}

unsigned MyCryptLib::BNBitLength(const uint32_t* a, unsigned count) {
    const unsigned words = BNSizeof(a, count);
    if (words == 0)
        return 0;
    return (words - 1) * 32 + (32 - unsigned(__builtin_clz(a[words - 1])));
}

void MyCryptLib::BNMultTmp(uint32_t* w, const uint32_t* u, const uint32_t* v, unsigned count) {
    std::vector<uint32_t> product(2 * size_t(count), 0);
    for (unsigned i = 0; i < count; ++i) {
        uint64_t carry = 0;
        for (unsigned j = 0; j < count; ++j) {
            const uint64_t t = uint64_t(u[i]) * v[j] + product[i + j] + carry;
            product[i + j] = uint32_t(t);
            carry = t >> 32;
        }
        product[i + count] = uint32_t(carry);
    }
    std::memcpy(w, product.data(), product.size() * 4);
}

void MyCryptLib::BNSquare(uint32_t* w, const uint32_t* x, unsigned count) { BNMultTmp(w, x, x, count); }

uint32_t MyCryptLib::BNDivideHelper(uint32_t* q, uint32_t* r, const uint32_t u[2], uint32_t d) {
    const uint64_t dividend = uint64_t(u[1]) << 32 | u[0];
    const uint64_t quotient = dividend / d;
    *q = uint32_t(quotient);
    *r = uint32_t(dividend % d);
    return *q;
}

int MyCryptLib::BNDivide(uint32_t* q, uint32_t* r, const uint32_t* u, unsigned uCount, const uint32_t* v,
                         unsigned vCount) {
    const unsigned n = BNSizeof(v, vCount);
    if (n == 0)
        return -1;
    const unsigned m = BNSizeof(u, uCount);
    std::vector<uint32_t> quotient(uCount > 0 ? uCount : 1, 0);
    std::vector<uint32_t> remainder(vCount, 0);
    if (m < n) {
        for (unsigned i = 0; i < m; ++i)
            remainder[i] = u[i];
    } else if (n == 1) {
        uint64_t rest = 0;
        for (unsigned i = m; i-- > 0;) {
            const uint64_t current = rest << 32 | u[i];
            quotient[i] = uint32_t(current / v[0]);
            rest = current % v[0];
        }
        remainder[0] = uint32_t(rest);
    } else {
        // Knuth's algorithm D on normalised operands.
        const unsigned shift = unsigned(__builtin_clz(v[n - 1]));
        std::vector<uint32_t> vn(n), un(m + 1);
        for (unsigned i = n - 1; i > 0; --i)
            vn[i] = (v[i] << shift) | (shift ? uint32_t(uint64_t(v[i - 1]) >> (32 - shift)) : 0);
        vn[0] = v[0] << shift;
        un[m] = shift ? uint32_t(uint64_t(u[m - 1]) >> (32 - shift)) : 0;
        for (unsigned i = m - 1; i > 0; --i)
            un[i] = (u[i] << shift) | (shift ? uint32_t(uint64_t(u[i - 1]) >> (32 - shift)) : 0);
        un[0] = u[0] << shift;
        const uint64_t base = uint64_t(1) << 32;
        for (unsigned j = m - n + 1; j-- > 0;) {
            const uint64_t top = uint64_t(un[j + n]) << 32 | un[j + n - 1];
            uint64_t qhat = top / vn[n - 1];
            uint64_t rhat = top % vn[n - 1];
            while (qhat >= base || qhat * vn[n - 2] > ((rhat << 32) | un[j + n - 2])) {
                --qhat;
                rhat += vn[n - 1];
                if (rhat >= base)
                    break;
            }
            int64_t borrow = 0;
            uint64_t carry = 0;
            for (unsigned i = 0; i < n; ++i) {
                const uint64_t product = qhat * vn[i] + carry;
                carry = product >> 32;
                const int64_t t = int64_t(un[i + j]) - borrow - int64_t(product & 0xFFFFFFFFu);
                un[i + j] = uint32_t(t);
                borrow = t < 0 ? 1 : 0;
            }
            const int64_t t = int64_t(un[j + n]) - borrow - int64_t(carry);
            un[j + n] = uint32_t(t);
            if (t < 0) {
                --qhat;
                uint64_t add = 0;
                for (unsigned i = 0; i < n; ++i) {
                    const uint64_t sum = uint64_t(un[i + j]) + vn[i] + add;
                    un[i + j] = uint32_t(sum);
                    add = sum >> 32;
                }
                un[j + n] = uint32_t(uint64_t(un[j + n]) + add);
            }
            quotient[j] = uint32_t(qhat);
        }
        for (unsigned i = 0; i < n; ++i)
            remainder[i] = (un[i] >> shift) | (shift ? uint32_t(uint64_t(un[i + 1]) << (32 - shift)) : 0);
    }
    if (q) {
        for (unsigned i = 0; i < uCount; ++i)
            q[i] = quotient[i];
    }
    if (r) {
        for (unsigned i = 0; i < vCount; ++i)
            r[i] = remainder[i];
    }
    return 0;
}

int MyCryptLib::BNModulo(uint32_t* r, const uint32_t* u, unsigned uCount, const uint32_t* v, unsigned vCount) {
    return BNDivide(nullptr, r, u, uCount, v, vCount);
}

int MyCryptLib::BNModMult(uint32_t* a, const uint32_t* x, const uint32_t* y, const uint32_t* m, unsigned count) {
    std::vector<uint32_t> product(2 * size_t(count));
    BNMultTmp(product.data(), x, y, count);
    return BNModulo(a, product.data(), 2 * count, m, count);
}

uint32_t MyCryptLib::BNModdw(const uint32_t* a, uint32_t d, unsigned count) {
    if (d == 0)
        return 0;
    uint64_t rest = 0;
    for (unsigned i = count; i-- > 0;)
        rest = ((rest << 32) | a[i]) % d;
    return uint32_t(rest);
}

int MyCryptLib::BNModExp(uint32_t* y, const uint32_t* x, const uint32_t* e, const uint32_t* m, unsigned count) {
    const int fixed = BNModExp128(y, x, e, m, count);
    if (fixed != kNotFixedSize)
        return fixed;
    return BNModExpGeneral(y, x, e, m, count);
}

int MyCryptLib::BNModExpGeneral(uint32_t* y, const uint32_t* x, const uint32_t* e, const uint32_t* m,
                                unsigned count) {
    const unsigned bits = BNBitLength(e, count);
    if (bits == 0)
        return -1;
    std::vector<uint32_t> result(x, x + count);
    for (unsigned bit = bits - 1; bit-- > 0;) {
        if (BNModMult(result.data(), result.data(), result.data(), m, count) != 0)
            return -1;
        if ((e[bit / 32] >> (bit % 32)) & 1) {
            if (BNModMult(result.data(), result.data(), x, m, count) != 0)
                return -1;
        }
    }
    std::memcpy(y, result.data(), size_t(count) * 4);
    return 0;
}

int MyCryptLib::BNIsPrime(const uint32_t* a, unsigned count, unsigned rounds) {
    const unsigned words = BNSizeof(a, count);
    if (words == 0 || (a[0] & 1) == 0)
        return 0;
    if (words == 1 && a[0] <= 997) {
        for (uint16_t prime : kSmallPrimes) {
            if (a[0] == prime)
                return 1;
        }
        return 0;
    }
    for (uint16_t prime : kSmallPrimes) {
        if (BNModdw(a, prime, count) == 0)
            return 0;
    }
    // a - 1 = 2^s * d with d odd.
    std::vector<uint32_t> one(count, 0), minusOne(count), d(count), x(count), base(count, 0);
    one[0] = 1;
    BNSubtract(minusOne.data(), a, one.data(), count);
    d = minusOne;
    unsigned s = 0;
    while ((d[0] & 1) == 0) {
        for (unsigned i = 0; i < count; ++i)
            d[i] = (d[i] >> 1) | (i + 1 < count ? d[i + 1] << 31 : 0);
        ++s;
    }
    for (unsigned round = 0; round < rounds; ++round) {
        uint32_t b;
        if (words == 1) {
            // From 2 to a - 1: mask to the smallest covering width and reject.
            const uint32_t limit = a[0] - 1;
            const uint32_t mask = 0xFFFFFFFFu >> __builtin_clz(limit);
            do {
                b = MTRandom() & mask;
            } while (b < 2 || b > limit);
        } else {
            do {
                b = MTRandom();
            } while (b < 2);
        }
        BNSetEqualdw(base.data(), b, count);
        BNModExp(x.data(), base.data(), d.data(), a, count);
        BNModulo(x.data(), x.data(), count, a, count);
        if (BNCompare(x.data(), one.data(), count) == 0 || BNCompare(x.data(), minusOne.data(), count) == 0)
            continue;
        bool witness = true;
        for (unsigned i = 1; i < s && witness; ++i) {
            BNModMult(x.data(), x.data(), x.data(), a, count);
            if (BNCompare(x.data(), minusOne.data(), count) == 0)
                witness = false;
        }
        if (witness)
            return 0;
    }
    return 1;
}

int MyCryptLib::BNMakePrime(uint32_t* a, unsigned count, const uint8_t* seed, unsigned seedLength) {
    if (count == 0)
        return -1;
    if (seed && seedLength > 0 && seedLength < kStateBytes) {
        SHA1_STATETYPE sha;
        SHA1_Init(&sha);
        SHA1_Update(&sha, seed, seedLength);
        uint8_t material[20];
        SHA1_Finish(&sha, material);
        MTSeed(material);
        std::memcpy(m_state, seed, seedLength);
    }
    for (unsigned i = 0; i < count; ++i)
        a[i] = MTRandom();
    a[count - 1] |= 0x80000000u;
    a[0] |= 1;
    std::vector<uint32_t> two(count, 0);
    two[0] = 2;
    while (!BNIsPrime(a, count, 10)) {
        if (BNAdd(a, a, two.data(), count) != 0)
            return -1;
    }
    return int(BNBitLength(a, count));
}

unsigned MyCryptLib::BNMakeRandom(uint32_t* a, unsigned count) {
    if (count == 0)
        return 0;
    auto draw32 = [this] {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= (MTRandom() & 0xFF) << (8 * i);
        return value;
    };
    unsigned words = 1;
    if (count >= 2) {
        const uint32_t limit = count - 1;
        const uint32_t mask = 0xFFFFFFFFu >> __builtin_clz(limit);
        uint32_t pick;
        do {
            pick = draw32() & mask;
        } while (pick > limit);
        words = pick + 1;
    }
    for (unsigned i = 0; i < count; ++i)
        a[i] = i < words ? MTRandom() : 0;
    uint32_t clear;
    do {
        clear = draw32() & 0x7F;
    } while (clear > 64);
    if (clear >= 1 && clear <= 31)
        a[words - 1] &= 0xFFFFFFFFu >> clear;
    return words;
}

void MyCryptLib::MTSeed(const uint8_t material[20]) {
    uint8_t bytes[kStateBytes];
    uint8_t input[20];
    std::memcpy(input, material, 20);
    for (unsigned offset = 0; offset < kStateBytes; offset += 20) {
        SHA1_STATETYPE sha;
        SHA1_Init(&sha);
        SHA1_Update(&sha, input, 20);
        SHA1_Finish(&sha, input);
        const unsigned take = kStateBytes - offset < 20 ? kStateBytes - offset : 20;
        std::memcpy(bytes + offset, input, take);
    }
    for (unsigned i = 0; i < kStateWords; ++i) {
        m_state[i] = uint32_t(bytes[4 * i]) | uint32_t(bytes[4 * i + 1]) << 8 | uint32_t(bytes[4 * i + 2]) << 16 |
                     uint32_t(bytes[4 * i + 3]) << 24;
    }
    m_seeded = true;
    m_index = kStateWords;  // regenerate before the first output
}

void MyCryptLib::MTRegenerate() {
    constexpr uint32_t kUpper = 0x80000000u, kLower = 0x7FFFFFFFu, kMatrix = 0x9908B0DFu;
    for (unsigned i = 0; i < kStateWords; ++i) {
        const uint32_t y = (m_state[i] & kUpper) | (m_state[(i + 1) % kStateWords] & kLower);
        m_state[i] = m_state[(i + 397) % kStateWords] ^ (y >> 1) ^ ((y & 1) ? kMatrix : 0);
    }
    m_index = 0;
}

uint32_t MyCryptLib::MTRandom() {
    if (!m_seeded) {
        uint8_t material[20] = {};
        if (!SystemRandom(material, sizeof(material)))
            KernelConsole("MyCryptLib: the system gave no random bytes");
        MTSeed(material);
    }
    if (m_index >= kStateWords)
        MTRegenerate();
    uint32_t y = m_state[m_index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

void MyCryptLib::SHA1_Init(SHA1_STATETYPE* state) {
    std::memset(state, 0, sizeof(*state));
    state->chain[0] = 0x67452301;
    state->chain[1] = 0xEFCDAB89;
    state->chain[2] = 0x98BADCFE;
    state->chain[3] = 0x10325476;
    state->chain[4] = 0xC3D2E1F0;
}

void MyCryptLib::SHA1_Transform(SHA1_STATETYPE* state) {
    uint32_t w[80];
    for (int i = 0; i < 16; ++i) {
        w[i] = uint32_t(state->block[4 * i]) << 24 | uint32_t(state->block[4 * i + 1]) << 16 |
               uint32_t(state->block[4 * i + 2]) << 8 | state->block[4 * i + 3];
    }
    for (int i = 16; i < 80; ++i)
        w[i] = Rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = state->chain[0], b = state->chain[1], c = state->chain[2], d = state->chain[3], e = state->chain[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const uint32_t t = Rotl(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = Rotl(b, 30);
        b = a;
        a = t;
    }
    state->chain[0] += a;
    state->chain[1] += b;
    state->chain[2] += c;
    state->chain[3] += d;
    state->chain[4] += e;
}

void MyCryptLib::SHA1_Update(SHA1_STATETYPE* state, const void* data, size_t length) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    while (length > 0) {
        const unsigned used = state->lengthLow % 64;
        size_t take = 64 - used;
        if (take > length)
            take = length;
        std::memcpy(state->block + used, bytes, take);
        const uint32_t before = state->lengthLow;
        state->lengthLow += uint32_t(take);
        if (state->lengthLow < before)
            ++state->lengthHigh;
        bytes += take;
        length -= take;
        if (state->lengthLow % 64 == 0)
            SHA1_Transform(state);
    }
}

void MyCryptLib::SHA1_Finish(SHA1_STATETYPE* state, uint8_t digest[20]) {
    const uint64_t bits = (uint64_t(state->lengthHigh) << 32 | state->lengthLow) * 8;
    const uint8_t pad = 0x80;
    SHA1_Update(state, &pad, 1);
    const uint8_t zero = 0;
    while (state->lengthLow % 64 != 56)
        SHA1_Update(state, &zero, 1);
    uint8_t length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = uint8_t(bits >> (56 - 8 * i));
    SHA1_Update(state, length, 8);
    for (int i = 0; i < 5; ++i) {
        digest[4 * i] = uint8_t(state->chain[i] >> 24);
        digest[4 * i + 1] = uint8_t(state->chain[i] >> 16);
        digest[4 * i + 2] = uint8_t(state->chain[i] >> 8);
        digest[4 * i + 3] = uint8_t(state->chain[i]);
    }
    SHA1_Init(state);
}
