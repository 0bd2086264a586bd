// Modular exponentiation for odd moduli of up to 128 bits: Montgomery arithmetic on two
// 64-bit limbs (R = 2^128), a fixed 4-bit window over every bit of the exponent's words and
// table entries chosen by masking, so neither the operations nor the memory accesses depend
// on the exponent's value.
#include "RoomKernel/crypto/MyCryptLib.h"

namespace {

using u64 = uint64_t;
using u128 = unsigned __int128;

struct Mont {
    u64 m0, m1;
    u64 inverse;  // -m^-1 mod 2^64
};

struct Limbs {
    u64 lo, hi;
};

// -m0^-1 mod 2^64 by Newton's iteration; an odd m0 is its own inverse modulo 8.
u64 NegativeInverse(u64 m0) {
    u64 x = m0;
    for (int i = 0; i < 5; ++i)  // 3, 6, 12, 24, 48, 96 correct bits
        x *= 2 - m0 * x;
    return 0 - x;
}

// All ones when a == b, else 0, without a branch.
inline u64 EqualMask(u64 a, u64 b) {
    const u64 d = a ^ b;
    return ((d | (0 - d)) >> 63) - 1;
}

// (t2:t1:t0) - m when that is not negative, else (t1:t0); t < 2m.
inline Limbs ReduceOnce(u64 t0, u64 t1, u64 t2, const Mont& m) {
    u128 d = u128(t0) - m.m0;
    const u64 s0 = u64(d);
    u64 borrow = u64(d >> 64) & 1;
    d = u128(t1) - m.m1 - borrow;
    const u64 s1 = u64(d);
    borrow = u64(d >> 64) & 1;
    borrow = u64((u128(t2) - borrow) >> 64) & 1;  // 1 when t < m
    const u64 keep = 0 - borrow;
    return {(t0 & keep) | (s0 & ~keep), (t1 & keep) | (s1 & ~keep)};
}

// a * b * R^-1 mod m, for a < 2^128 and b < m (or both below m); the result is below m.
inline Limbs MontMul(const Limbs& a, const Limbs& b, const Mont& m) {
    u64 t0 = 0, t1 = 0, t2 = 0;
    const u64 ai[2] = {a.lo, a.hi};
    for (u64 x : ai) {
        u128 p = u128(x) * b.lo + t0;
        t0 = u64(p);
        p = u128(x) * b.hi + t1 + u64(p >> 64);
        t1 = u64(p);
        p = u128(t2) + u64(p >> 64);
        t2 = u64(p);
        const u64 t3 = u64(p >> 64);
        const u64 q = t0 * m.inverse;
        p = u128(q) * m.m0 + t0;  // the low word becomes 0
        p = u128(q) * m.m1 + t1 + u64(p >> 64);
        t0 = u64(p);
        p = u128(t2) + u64(p >> 64);
        t1 = u64(p);
        t2 = t3 + u64(p >> 64);
    }
    return ReduceOnce(t0, t1, t2, m);
}

// a * a * R^-1 mod m for a < m: the square's three products, then the reduction.
inline Limbs MontSqr(const Limbs& a, const Mont& m) {
    const u128 p00 = u128(a.lo) * a.lo, p01 = u128(a.lo) * a.hi, p11 = u128(a.hi) * a.hi;
    const u64 t0 = u64(p00);
    u128 s = u128(u64(p00 >> 64)) + (u64(p01) << 1);
    u64 t1 = u64(s);
    s = u128(u64(p11)) + ((u64(p01 >> 64) << 1) | (u64(p01) >> 63)) + u64(s >> 64);
    u64 t2 = u64(s);
    u64 t3 = u64(p11 >> 64) + (u64(p01 >> 64) >> 63) + u64(s >> 64);
    u64 q = t0 * m.inverse;
    s = u128(q) * m.m0 + t0;  // the low word becomes 0
    s = u128(q) * m.m1 + t1 + u64(s >> 64);
    t1 = u64(s);
    s = u128(t2) + u64(s >> 64);
    t2 = u64(s);
    s = u128(t3) + u64(s >> 64);
    t3 = u64(s);
    u64 t4 = u64(s >> 64);
    q = t1 * m.inverse;
    s = u128(q) * m.m0 + t1;
    s = u128(q) * m.m1 + t2 + u64(s >> 64);
    t2 = u64(s);
    s = u128(t3) + u64(s >> 64);
    t3 = u64(s);
    t4 += u64(s >> 64);
    return ReduceOnce(t2, t3, t4, m);
}

// 2a mod m for a < m.
inline Limbs Double(const Limbs& a, const Mont& m) {
    const u64 carry = a.hi >> 63;
    return ReduceOnce(a.lo << 1, (a.hi << 1) | (a.lo >> 63), carry, m);
}

Limbs Load(const uint32_t* words, unsigned count) {
    uint32_t w[4] = {};
    for (unsigned i = 0; i < count; ++i)
        w[i] = words[i];
    return {u64(w[1]) << 32 | w[0], u64(w[3]) << 32 | w[2]};
}

void Store(const Limbs& value, uint32_t* words, unsigned count) {
    const uint32_t all[4] = {uint32_t(value.lo), uint32_t(value.lo >> 32), uint32_t(value.hi),
                             uint32_t(value.hi >> 32)};
    for (unsigned i = 0; i < count; ++i)
        words[i] = all[i];
}

// What the fixed path needs of the arguments: kNotFixedSize, -1 (exponent 0), 1 (exponent 1)
// or 0 (go on).
int Classify(const uint32_t* e, const uint32_t* m, unsigned count) {
    if (count == 0 || count > 4 || (m[0] & 1) == 0)
        return MyCryptLib::kNotFixedSize;
    const Limbs modulus = Load(m, count);
    if (modulus.lo == 1 && modulus.hi == 0)
        return MyCryptLib::kNotFixedSize;
    uint32_t upper = 0;
    for (unsigned i = 1; i < count; ++i)
        upper |= e[i];
    if (upper == 0 && e[0] <= 1)
        return e[0] == 0 ? -1 : 1;
    return 0;
}

// x[i]^e mod m for N bases and one exponent; the N chains interleave, so a second base costs
// far less than a second call.
template <int N>
void Power(const uint32_t* const* x, const uint32_t* e, const uint32_t* m, unsigned count, Limbs* out) {
    const Limbs modulus = Load(m, count);
    const Mont mont{modulus.lo, modulus.hi, NegativeInverse(modulus.lo)};
    // R mod m: from 2^(k-1) < m, where k is the modulus's bit length, double up to 2^128.
    const unsigned k = modulus.hi ? 128 - unsigned(__builtin_clzll(modulus.hi))
                                  : 64 - unsigned(__builtin_clzll(modulus.lo));
    Limbs one = k - 1 >= 64 ? Limbs{0, u64(1) << (k - 65)} : Limbs{u64(1) << (k - 1), 0};
    for (unsigned i = k - 1; i < 128; ++i)
        one = Double(one, mont);
    // R^2 mod m is the Montgomery form of 2^128: square that of 2 seven times.
    Limbs r2 = Double(one, mont);
    for (int i = 0; i < 7; ++i)
        r2 = MontSqr(r2, mont);

    Limbs table[N][16];
    for (int n = 0; n < N; ++n) {
        table[n][0] = one;
        table[n][1] = MontMul(Load(x[n], count), r2, mont);
    }
    for (int i = 2; i < 16; ++i)
        for (int n = 0; n < N; ++n)
            table[n][i] = MontMul(table[n][i - 1], table[n][1], mont);
    auto select = [&table](int n, u64 nibble) {
        Limbs chosen{0, 0};
        for (u64 j = 0; j < 16; ++j) {
            const u64 mask = EqualMask(j, nibble);
            chosen.lo |= table[n][j].lo & mask;
            chosen.hi |= table[n][j].hi & mask;
        }
        return chosen;
    };
    auto nibble = [e](unsigned index) { return u64(e[index / 8] >> (4 * (index % 8))) & 15; };

    const unsigned windows = count * 8;
    Limbs acc[N];
    for (int n = 0; n < N; ++n)
        acc[n] = select(n, nibble(windows - 1));
    for (unsigned w = windows - 1; w-- > 0;) {
        for (int s = 0; s < 4; ++s)
            for (int n = 0; n < N; ++n)
                acc[n] = MontSqr(acc[n], mont);
        const u64 bits = nibble(w);
        for (int n = 0; n < N; ++n)
            acc[n] = MontMul(acc[n], select(n, bits), mont);
    }
    for (int n = 0; n < N; ++n)
        out[n] = MontMul(acc[n], Limbs{1, 0}, mont);
}

}  // namespace

int MyCryptLib::BNModExp128(uint32_t* y, const uint32_t* x, const uint32_t* e, const uint32_t* m, unsigned count) {
    const int kind = Classify(e, m, count);
    if (kind == 1) {
        for (unsigned i = 0; i < count; ++i)
            y[i] = x[i];
        return 0;
    }
    if (kind != 0)
        return kind;
    Limbs result;
    Power<1>(&x, e, m, count, &result);
    Store(result, y, count);
    return 0;
}

int MyCryptLib::BNModExp128Pair(uint32_t* y1, const uint32_t* x1, uint32_t* y2, const uint32_t* x2,
                                const uint32_t* e, const uint32_t* m, unsigned count) {
    const int kind = Classify(e, m, count);
    if (kind == 1) {
        for (unsigned i = 0; i < count; ++i) {
            y1[i] = x1[i];
            y2[i] = x2[i];
        }
        return 0;
    }
    if (kind != 0)
        return kind;
    const uint32_t* bases[2] = {x1, x2};
    Limbs results[2];
    Power<2>(bases, e, m, count, results);
    Store(results[0], y1, count);
    Store(results[1], y2, count);
    return 0;
}
