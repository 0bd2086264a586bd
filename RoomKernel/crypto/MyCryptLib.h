// Multi-precision unsigned arithmetic on arrays of 32-bit words (word 0 least significant),
// probable primes, a Mersenne Twister random source seeded through a SHA-1 chain, and SHA-1.
// The base of the chat room's key agreement; each object has its own generator state and
// is not locked.
#pragma once

#include <cstddef>
#include <cstdint>

class MyCryptLib {
public:
    static constexpr unsigned kStateWords = 624;
    static constexpr unsigned kStateBytes = kStateWords * 4;  // 2496

    MyCryptLib();
    virtual ~MyCryptLib();
    MyCryptLib(const MyCryptLib&) = delete;
    MyCryptLib& operator=(const MyCryptLib&) = delete;

    // Arithmetic; counts are word counts, results go to caller arrays.
    static uint32_t BNAdd(uint32_t* w, const uint32_t* u, const uint32_t* v, unsigned count);
    static uint32_t BNSubtract(uint32_t* w, const uint32_t* u, const uint32_t* v, unsigned count);
    static void BNSetEqualdw(uint32_t* a, uint32_t value, unsigned count);
    static void BNSetEqual(uint32_t* a, const uint32_t* b, unsigned count);
    static int BNCompare(const uint32_t* a, const uint32_t* b, unsigned count);
    static bool BNIsZero(const uint32_t* a, unsigned count);
    // Significant words (0 for zero).
    static unsigned BNSizeof(const uint32_t* a, unsigned count);
    static unsigned BNBitLength(const uint32_t* a, unsigned count);
    // w (2 * count words) = u * v.
    static void BNMultTmp(uint32_t* w, const uint32_t* u, const uint32_t* v, unsigned count);
    // w (2 * count words) = x * x.
    static void BNSquare(uint32_t* w, const uint32_t* x, unsigned count);
    // Divides the two-word u (u[1] < d) by d; returns the quotient word, stores the remainder.
    static uint32_t BNDivideHelper(uint32_t* q, uint32_t* r, const uint32_t u[2], uint32_t d);
    // q (uCount words) = u / v, r (vCount words) = u mod v; -1 for a zero divisor.
    static int BNDivide(uint32_t* q, uint32_t* r, const uint32_t* u, unsigned uCount, const uint32_t* v,
                        unsigned vCount);
    static int BNModulo(uint32_t* r, const uint32_t* u, unsigned uCount, const uint32_t* v, unsigned vCount);
    static int BNModMult(uint32_t* a, const uint32_t* x, const uint32_t* y, const uint32_t* m, unsigned count);
    static uint32_t BNModdw(const uint32_t* a, uint32_t d, unsigned count);
    // y = x^e mod m; exponent 1 gives x unreduced. -1 when e is 0 (y untouched), or when m is 0
    // and e is not 1. Odd moduli of up to 4 words take BNModExp128, every other case
    // BNModExpGeneral; both give the same result on every input.
    static int BNModExp(uint32_t* y, const uint32_t* x, const uint32_t* e, const uint32_t* m, unsigned count);
    // Left-to-right binary exponentiation over BNModMult (any size, any modulus).
    static int BNModExpGeneral(uint32_t* y, const uint32_t* x, const uint32_t* e, const uint32_t* m,
                               unsigned count);
    // Fixed-size path for odd moduli above 1 of up to 4 words: Montgomery multiplication on two
    // 64-bit limbs, nothing allocated, the same sequence of operations and memory accesses for
    // every exponent of `count` words (exponents 0 and 1 excepted, as above).
    // kNotFixedSize when count is 0 or above 4, or m is even or 1.
    static constexpr int kNotFixedSize = -2;
    static int BNModExp128(uint32_t* y, const uint32_t* x, const uint32_t* e, const uint32_t* m, unsigned count);
    // y1 = x1^e mod m and y2 = x2^e mod m in one interleaved pass of the fixed path; the same
    // results and refusals as two BNModExp128 calls.
    static int BNModExp128Pair(uint32_t* y1, const uint32_t* x1, uint32_t* y2, const uint32_t* x2, const uint32_t* e,
                               const uint32_t* m, unsigned count);

    // 1 when a is a probable prime (trial division by the odd primes to 997, then `rounds`
    // Miller-Rabin rounds with random bases), else 0.
    int BNIsPrime(const uint32_t* a, unsigned count, unsigned rounds);
    // Draws count words, sets the top and lowest bits and steps by 2 to a probable prime;
    // returns its bit length, or -1 when stepping carries out of the top. Seed bytes (fewer
    // than 2496) reseed the generator first.
    int BNMakePrime(uint32_t* a, unsigned count, const uint8_t* seed, unsigned seedLength);
    // A random number of random size (1 to count significant words); returns that size.
    unsigned BNMakeRandom(uint32_t* a, unsigned count);

    // MT19937 output. An unseeded object seeds itself from the operating system first.
    uint32_t MTRandom();
    // Fills the generator state from a SHA-1 chain over 20 bytes of seed material: each
    // digest is the next 20 state bytes and the next input.
    void MTSeed(const uint8_t material[20]);

    struct SHA1_STATETYPE {
        uint8_t block[64];
        uint32_t chain[5];
        uint32_t lengthLow;   // message length in bytes, low word
        uint32_t lengthHigh;
    };
    static void SHA1_Init(SHA1_STATETYPE* state);
    static void SHA1_Update(SHA1_STATETYPE* state, const void* data, size_t length);
    static void SHA1_Finish(SHA1_STATETYPE* state, uint8_t digest[20]);
    static void SHA1_Transform(SHA1_STATETYPE* state);

private:
    void MTRegenerate();

    uint32_t m_index;
    uint32_t m_state[kStateWords];
    bool m_seeded;
};
