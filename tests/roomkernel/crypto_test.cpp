/*
 * Tests the big-number arithmetic, the random source, the AES code and the key agreement, mostly
 * by giving the same input to OpenSSL and comparing results. Numbers are vectors of 32-bit words,
 * least significant first, and ToBn and FromBn carry them to OpenSSL and back. The arithmetic
 * tests use fixed seeds, so a reported round can be reproduced. The KeyAgreement fixture plays the
 * server with OpenSSL: it raises 5 to a secret, derives the key from the client's public value and
 * enciphers a text that the client must be able to read.
 */
#include "RoomKernel/crypto/KeyExchange.h"
#include "RoomKernel/crypto/MyCryptLib.h"
#include "RoomKernel/crypto/Rijndael.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <climits>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Words = std::vector<uint32_t>;

// Takes two digits at a time; a lone last digit would be left out, and std::stoi throws on a pair
// that does not start with a hex digit.
std::vector<uint8_t> Hex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Lets unique_ptr release a BIGNUM with BN_free, so the numbers are freed even when an ASSERT
// leaves the test early.
struct BnDeleter {
    void operator()(BIGNUM* bn) const { BN_free(bn); }
};
using Bn = std::unique_ptr<BIGNUM, BnDeleter>;

// The words are laid out as little-endian bytes by shifting, so the result does not depend on the
// machine's byte order. {5, 6} becomes 6 * 2^32 + 5.
Bn ToBn(const Words& words) {
    std::vector<uint8_t> le(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i)
        for (int b = 0; b < 4; ++b)
            le[4 * i + b] = uint8_t(words[i] >> (8 * b));
    return Bn(BN_lebin2bn(le.data(), int(le.size()), nullptr));
}

// Pads with zero words up to `count`, so results compare word for word. A number too large for
// `count` words makes the conversion return -1 and fails the test.
Words FromBn(const BIGNUM* bn, size_t count) {
    std::vector<uint8_t> le(count * 4, 0);
    EXPECT_GE(BN_bn2lebinpad(bn, le.data(), int(le.size())), 0);
    Words words(count);
    for (size_t i = 0; i < count; ++i)
        words[i] = le[4 * i] | le[4 * i + 1] << 8 | le[4 * i + 2] << 16 | uint32_t(le[4 * i + 3]) << 24;
    return words;
}

// `significant` must not exceed `count`; the words above it stay zero, which gives numbers shorter
// than their storage.
Words RandomWords(std::mt19937& random, size_t count, size_t significant) {
    Words words(count, 0);
    for (size_t i = 0; i < significant; ++i)
        words[i] = random();
    // Mix in shapes that stress the division: all-ones and tiny top words.
    if (significant && random() % 4 == 0)
        words[significant - 1] = random() % 3 ? 0xFFFFFFFFu : 1;
    return words;
}

TEST(BigNumbers, DivisionMatchesOpenSsl) {
    std::mt19937 random(7);
    BN_CTX* ctx = BN_CTX_new();
    for (int round = 0; round < 5000; ++round) {
        const size_t uCount = 1 + random() % 8, vCount = 1 + random() % 8;
        Words u = RandomWords(random, uCount, 1 + random() % uCount);
        Words v = RandomWords(random, vCount, 1 + random() % vCount);
        // A random divisor can come out as zero, which BNDivide refuses, so it is made 1 here. The
        // refusal has its own check after the loop.
        if (MyCryptLib::BNIsZero(v.data(), unsigned(vCount)))
            v[0] = 1;
        // The quotient is never longer than the dividend and the remainder never longer than the
        // divisor, so these sizes hold every result.
        Words q(uCount), r(vCount);
        ASSERT_EQ(MyCryptLib::BNDivide(q.data(), r.data(), u.data(), unsigned(uCount), v.data(), unsigned(vCount)), 0);
        Bn bq(BN_new()), br(BN_new());
        // The temporary numbers from ToBn live until the end of the full expression, long enough
        // for the call that uses their raw pointers.
        ASSERT_TRUE(BN_div(bq.get(), br.get(), ToBn(u).get(), ToBn(v).get(), ctx));
        ASSERT_EQ(q, FromBn(bq.get(), uCount)) << "round " << round;
        ASSERT_EQ(r, FromBn(br.get(), vCount)) << "round " << round;
    }
    Words zero(2, 0), any = {5, 6}, q(2), r(2);
    EXPECT_EQ(MyCryptLib::BNDivide(q.data(), r.data(), any.data(), 2, zero.data(), 2), -1);
    BN_CTX_free(ctx);
}

TEST(BigNumbers, MultiplicationAndModularExponentiationMatchOpenSsl) {
    std::mt19937 random(11);
    BN_CTX* ctx = BN_CTX_new();
    for (int round = 0; round < 3000; ++round) {
        const size_t count = 1 + random() % 6;
        Words m = RandomWords(random, count, count);
        // Sets one of the top eight bits of the highest word, so the modulus is never zero and
        // fills all its words.
        m[count - 1] |= 0x80000000u >> (random() % 8);
        Words x = RandomWords(random, count, count), e = RandomWords(random, count, 1 + random() % count);
        // Reduces x in place: BNModulo has to work with the same buffer as input and output.
        MyCryptLib::BNModulo(x.data(), x.data(), unsigned(count), m.data(), unsigned(count));
        // The exponent 0 is refused by BNModExp, so it is replaced here and tested on its own
        // below.
        if (MyCryptLib::BNIsZero(e.data(), unsigned(count)))
            e[0] = 3;
        // A product of two numbers of `count` words needs up to twice as many words.
        Words product(2 * count), y(count);
        MyCryptLib::BNMultTmp(product.data(), x.data(), e.data(), unsigned(count));
        Bn bp(BN_new());
        BN_mul(bp.get(), ToBn(x).get(), ToBn(e).get(), ctx);
        ASSERT_EQ(product, FromBn(bp.get(), 2 * count));
        ASSERT_EQ(MyCryptLib::BNModExp(y.data(), x.data(), e.data(), m.data(), unsigned(count)), 0);
        Bn by(BN_new());
        ASSERT_TRUE(BN_mod_exp(by.get(), ToBn(x).get(), ToBn(e).get(), ToBn(m).get(), ctx));
        ASSERT_EQ(y, FromBn(by.get(), count)) << "round " << round;
        ASSERT_EQ(MyCryptLib::BNModdw(x.data(), 997, unsigned(count)), BN_mod_word(ToBn(x).get(), 997));
    }
    // Exponent 1 returns x as it is; exponent 0 fails and writes nothing.
    Words m = {7, 0}, x = {100, 0}, one = {1, 0}, zero = {0, 0}, y = {42, 42};
    EXPECT_EQ(MyCryptLib::BNModExp(y.data(), x.data(), one.data(), m.data(), 2), 0);
    // 100 mod 7 would be 2, but y must hold 100: with exponent 1 the base comes back without
    // reduction.
    EXPECT_EQ(y, x);
    y = {42, 42};
    EXPECT_EQ(MyCryptLib::BNModExp(y.data(), x.data(), zero.data(), m.data(), 2), -1);
    EXPECT_EQ(y, (Words{42, 42}));
    BN_CTX_free(ctx);
}

// A random odd modulus above 1 of `bits` bits, spread over `count` words.
Words RandomOddModulus(std::mt19937& random, size_t count, unsigned bits) {
    Words m(count, 0);
    // Fills only the words that the width needs: 33 bits take (33 + 31) / 32 = 2 words.
    for (unsigned i = 0; i < (bits + 31) / 32; ++i)
        m[i] = random();
    // Clears the bits above the width; for 33 bits only the lowest bit of the second word is kept.
    // A multiple of 32 must skip this, since the mask would be (1 << 0) - 1 = 0 and wipe the whole
    // top word.
    if (bits % 32)
        m[(bits - 1) / 32] &= (1u << (bits % 32)) - 1;
    // Sets the highest bit so that the number has exactly the asked width, then the lowest bit so
    // that it is odd.
    m[(bits - 1) / 32] |= 1u << ((bits - 1) % 32);
    m[0] |= 1;
    if (bits == 1)
        m[0] = 3;
    return m;
}

// Operands of every shape: zero, one, x >= m, m - 1, all ones, random widths.
Words RandomOperand(std::mt19937& random, size_t count, const Words& m) {
    // Five of the 16 draws give a special shape; the other eleven give a random number of random
    // width.
    switch (random() % 16) {
    case 0: return Words(count, 0);
    case 1: {
        Words one(count, 0);
        one[0] = 1;
        return one;
    }
    case 2: {
        Words below = m;
        // An odd number has a low word of at least 1, so the subtraction needs no borrow from the
        // next word.
        below[0] -= 1;  // m is odd
        return below;
    }
    case 3: return m;
    case 4: return Words(count, 0xFFFFFFFFu);
    default: return RandomWords(random, count, 1 + random() % count);
    }
}

TEST(BigNumbers, FixedSizeExponentiationMatchesOpenSslAndTheGeneralPath) {
    std::mt19937 random(128);
    BN_CTX* ctx = BN_CTX_new();
    Bn expected(BN_new());
    for (size_t count = 1; count <= 4; ++count) {
        for (int round = 0; round < 100000; ++round) {
            // Mostly full-width moduli (the key agreement's), then every shorter width.
            const unsigned bits = round % 4 ? unsigned(32 * count) : 2 + random() % unsigned(32 * count - 1);
            // In one round out of four the width is drawn from 2 to 32 * count bits, so the upper
            // words of the modulus may be zero.
            const Words m = RandomOddModulus(random, count, bits);
            const Words x = RandomOperand(random, count, m);
            Words e = RandomOperand(random, count, m);
            if (MyCryptLib::BNIsZero(e.data(), unsigned(count)))
                e[0] = 2;
            // The fill pattern exposes a result word that the call leaves unwritten.
            Words y(count, 0xA5A5A5A5u);
            ASSERT_EQ(MyCryptLib::BNModExp128(y.data(), x.data(), e.data(), m.data(), unsigned(count)), 0);
            // Exponent 1 needs its own branch: OpenSSL would reduce x, while the function under
            // test returns it as it is, even for x >= m. BNSizeof makes sure that no higher word
            // of the exponent is in use.
            const bool one = MyCryptLib::BNSizeof(e.data(), unsigned(count)) == 1 && e[0] == 1;
            if (one) {
                ASSERT_EQ(y, x) << "exponent 1 leaves x unreduced";
            } else {
                ASSERT_TRUE(BN_mod_exp(expected.get(), ToBn(x).get(), ToBn(e).get(), ToBn(m).get(), ctx));
                ASSERT_EQ(y, FromBn(expected.get(), count)) << count << " words, round " << round;
            }
            // The general path is compared in every 20th round, exponent 1 included, so both paths
            // must agree on leaving x unreduced.
            if (round % 20 == 0) {
                Words general(count);
                ASSERT_EQ(MyCryptLib::BNModExpGeneral(general.data(), x.data(), e.data(), m.data(), unsigned(count)), 0);
                ASSERT_EQ(y, general) << count << " words, round " << round;
            }
            if (round % 10 == 0) {
                // Two bases, one exponent: as two single calls.
                const Words x2 = RandomOperand(random, count, m);
                // y1 is checked against the single result from above and y2 against a fresh single
                // call, so neither base may disturb the other.
                Words y1(count), y2(count), single(count);
                ASSERT_EQ(MyCryptLib::BNModExp128Pair(y1.data(), x.data(), y2.data(), x2.data(), e.data(), m.data(),
                                                      unsigned(count)),
                          0);
                ASSERT_EQ(MyCryptLib::BNModExp128(single.data(), x2.data(), e.data(), m.data(), unsigned(count)), 0);
                ASSERT_EQ(y1, y);
                ASSERT_EQ(y2, single) << count << " words, round " << round;
            }
        }
    }
    BN_CTX_free(ctx);
}

TEST(BigNumbers, FixedSizeExponentiationLeavesOtherModuliToTheGeneralPath) {
    // x and e hold only two words, so for the row with five words the call must refuse by the
    // count before it reads the operands.
    const Words x = {12345, 0}, e = {77, 0};
    const struct {
        Words m;
        unsigned count;
    } others[] = {
        {{10, 0}, 2},                   // even
        {{0, 0}, 2},                    // zero
        {{1, 0}, 2},                    // one
        {{7, 0, 0, 0, 1}, 5},           // wider than 128 bits
        {{7}, 0},
    };
    for (const auto& c : others) {
        // Five words, enough for the widest row of the table.
        Words y(5, 0), y2(5, 0);
        EXPECT_EQ(MyCryptLib::BNModExp128(y.data(), x.data(), e.data(), c.m.data(), c.count),
                  MyCryptLib::kNotFixedSize)
            << c.m[0] << " over " << c.count << " words";
        EXPECT_EQ(MyCryptLib::BNModExp128Pair(y.data(), x.data(), y2.data(), x.data(), e.data(), c.m.data(), c.count),
                  MyCryptLib::kNotFixedSize);
    }
    // The dispatching entry gives the general path's answers for them.
    Words y(2), general(2);
    for (const Words& m : {Words{10, 0}, Words{1, 0}}) {
        ASSERT_EQ(MyCryptLib::BNModExp(y.data(), x.data(), e.data(), m.data(), 2), 0);
        ASSERT_EQ(MyCryptLib::BNModExpGeneral(general.data(), x.data(), e.data(), m.data(), 2), 0);
        EXPECT_EQ(y, general);
    }
    const Words zero = {0, 0};
    // A zero modulus is an error through the dispatching entry, while the fixed-size functions
    // above only report that it is not theirs.
    EXPECT_EQ(MyCryptLib::BNModExp(y.data(), x.data(), e.data(), zero.data(), 2), -1);
    const Words odd = {7, 0}, noExponent = {0, 0};
    y = {42, 42};
    // With an odd modulus the fixed-size path is responsible, so exponent 0 gives the error -1
    // rather than kNotFixedSize, and y keeps its old words.
    EXPECT_EQ(MyCryptLib::BNModExp128(y.data(), x.data(), noExponent.data(), odd.data(), 2), -1);
    EXPECT_EQ(y, (Words{42, 42}));
}

TEST(BigNumbers, PrimesAndRandomNumbers) {
    MyCryptLib lib;
    // Multi-word values have the low word first: {0x00040003, 0x1} is 2^32 + 262147. The answer
    // expected for 2 is 0, so a 1 stands for an odd prime.
    const struct {
        Words value;
        int prime;
    } cases[] = {
        {{997}, 1}, {{999}, 0}, {{2}, 0}, {{3}, 1}, {{1}, 0}, {{1009}, 1}, {{1011}, 0},
        {{0xFFFFFFFB}, 1},                 // 2^32 - 5
        {{0xFFFFFFFF, 0xFFFFFFFF}, 0},     // 2^64 - 1
        {{0xFFFFFFC5, 0xFFFFFFFF}, 1},     // 2^64 - 59
        {{1022117}, 0},                    // 1009 x 1013: no factor below 1000
        {{0x00040003, 0x1}, 0},            // 65537 x 65539
    };
    for (const auto& c : cases)
        EXPECT_EQ(lib.BNIsPrime(c.value.data(), unsigned(c.value.size()), 10), c.prime) << c.value[0];

    BN_CTX* ctx = BN_CTX_new();
    for (int i = 0; i < 20; ++i) {
        Words prime(4);
        // The return value is the size in bits, 4 * 32 = 128. The two checks below match it: the
        // top bit is set, so the prime has its full width, and the lowest bit makes it odd.
        ASSERT_EQ(lib.BNMakePrime(prime.data(), 4, nullptr, 0), 128);
        EXPECT_TRUE(prime[3] & 0x80000000u);
        EXPECT_TRUE(prime[0] & 1);
        EXPECT_EQ(BN_check_prime(ToBn(prime).get(), ctx, nullptr), 1);
    }
    BN_CTX_free(ctx);

    // Indexed by the word count, so entry 0 stays unused.
    std::vector<int> sizes(5, 0);
    for (int i = 0; i < 2000; ++i) {
        // The filler shows whether BNMakeRandom clears the words above the size it returns, as the
        // loop below requires.
        Words value(4, 0xDEADBEEF);
        const unsigned words = lib.BNMakeRandom(value.data(), 4);
        ASSERT_GE(words, 1u);
        ASSERT_LE(words, 4u);
        for (unsigned w = words; w < 4; ++w)
            ASSERT_EQ(value[w], 0u);
        ++sizes[words];
    }
    // 2000 draws over four sizes give about 500 each. The bound of 300 lies far below the normal
    // spread, so the operating system's randomness does not make the test fail by chance.
    for (int words = 1; words <= 4; ++words)
        EXPECT_GT(sizes[words], 300) << "sizes are drawn uniformly";
}

TEST(RandomSource, Sha1MatchesFips180Vectors) {
    const struct {
        std::string input;
        const char* digest;
    } cases[] = {
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    // The empty input makes no SHA1_Update call at all, so Finish must also work straight after
    // Init.
    for (const auto& c : cases) {
        MyCryptLib::SHA1_STATETYPE state;
        // SHA-1 works on 64-byte blocks, so with pieces of 37 bytes the second piece fills the
        // first block after 27 bytes and leaves 10 for the next one.
        MyCryptLib::SHA1_Init(&state);
        // Fed in uneven pieces to cross block boundaries.
        for (size_t offset = 0; offset < c.input.size(); offset += 37)
            MyCryptLib::SHA1_Update(&state, c.input.data() + offset, std::min<size_t>(37, c.input.size() - offset));
        uint8_t digest[20];
        MyCryptLib::SHA1_Finish(&state, digest);
        EXPECT_EQ(std::vector<uint8_t>(digest, digest + 20), Hex(c.digest)) << c.input.substr(0, 10);
    }
}

TEST(RandomSource, TwisterSeededThroughTheSha1ChainMatchesStdMt19937) {
    // Twenty different bytes from 1 to 19 * 13 + 1 = 248, so a seed routine that mixes up their
    // order gives another sequence.
    uint8_t material[20];
    for (int i = 0; i < 20; ++i)
        material[i] = uint8_t(i * 13 + 1);
    // Reference: the chain digest_{k+1} = SHA1(digest_k) from the material, cut to 2496 bytes.
    std::vector<uint8_t> state;
    std::vector<uint8_t> input(material, material + 20);
    // The material itself does not enter the state; the first 20 bytes are already its digest. 125
    // digests give 2500 bytes, and the last four are cut off below.
    while (state.size() < MyCryptLib::kStateBytes) {
        uint8_t digest[20];
        SHA1(input.data(), input.size(), digest);
        input.assign(digest, digest + 20);
        state.insert(state.end(), digest, digest + 20);
    }
    state.resize(MyCryptLib::kStateBytes);
    // std::mt19937 can take a whole state only through its stream operator, so the words are
    // written out as decimal text.
    std::ostringstream text;
    for (unsigned i = 0; i < MyCryptLib::kStateWords; ++i)
        text << (state[4 * i] | state[4 * i + 1] << 8 | state[4 * i + 2] << 16 | uint32_t(state[4 * i + 3]) << 24)
             << ' ';
    // In libstdc++ the number after the words is the read position. At 624 all words count as
    // used, so the first draw works out a new block, which MTSeed must match.
    text << MyCryptLib::kStateWords;
    std::mt19937 reference;
    std::istringstream(text.str()) >> reference;

    MyCryptLib lib;
    lib.MTSeed(material);
    // 2000 draws go past three full blocks of 624, so the step that renews the state is tested
    // several times.
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(lib.MTRandom(), reference()) << i;

    MyCryptLib a, b;  // seeded from the operating system: not alike
    EXPECT_NE(a.MTRandom(), b.MTRandom());
}

// The key must have the length that `cipher` expects. Since padding is off, ECB and CBC data must
// also be whole 16-byte blocks.
std::vector<uint8_t> OpenSslAes(const std::vector<uint8_t>& key, const std::vector<uint8_t>& data, bool encrypt,
                                const EVP_CIPHER* cipher, const uint8_t* iv = nullptr) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(ctx, cipher, nullptr, key.data(), iv, encrypt ? 1 : 0);
    // With padding on, OpenSSL would add another block to data that already ends on a block
    // border, and the lengths would no longer match.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    std::vector<uint8_t> out(data.size() + 32);
    int length = 0, tail = 0;
    EVP_CipherUpdate(ctx, out.data(), &length, data.data(), int(data.size()));
    EVP_CipherFinal_ex(ctx, out.data() + length, &tail);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(size_t(length + tail));
    return out;
}

TEST(Aes, Fips197VectorsAndOpenSsl) {
    const std::vector<uint8_t> plain = Hex("00112233445566778899aabbccddeeff");
    // The keys have 16, 24 and 32 bytes, so all three AES key lengths are checked in both
    // directions.
    const struct {
        const char* key;
        const char* cipher;
    } vectors[] = {
        {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (const auto& v : vectors) {
        const std::vector<uint8_t> key = Hex(v.key), cipherText = Hex(v.cipher);
        CRijndael aes;
        aes.MakeKey(key.data(), nullptr, int(key.size()), 16);
        std::vector<uint8_t> out(16);
        aes.DecryptBlock(cipherText.data(), out.data());
        EXPECT_EQ(out, plain) << v.key;
        aes.EncryptBlock(plain.data(), out.data());
        EXPECT_EQ(out, cipherText) << v.key;
    }

    std::mt19937 random(3);
    for (int round = 0; round < 200; ++round) {
        // One to eight blocks, so the chained modes also have to carry their state from block to
        // block.
        std::vector<uint8_t> key(16), iv(16), data(16 * (1 + random() % 8));
        for (auto* bytes : {&key, &iv, &data})
            for (auto& b : *bytes)
                b = uint8_t(random());
        CRijndael aes;
        aes.MakeKey(key.data(), iv.data(), 16, 16);
        // Only deciphering is tested here: OpenSSL makes the cipher text and CRijndael has to give
        // back the data.
        const std::vector<uint8_t> ecb = OpenSslAes(key, data, true, EVP_aes_128_ecb());
        std::vector<uint8_t> out(data.size());
        aes.Decrypt(ecb.data(), out.data(), int(ecb.size()), CRijndael::ECB);
        ASSERT_EQ(out, data);
        const std::vector<uint8_t> cbc = OpenSslAes(key, data, true, EVP_aes_128_cbc(), iv.data());
        aes.Decrypt(cbc.data(), out.data(), int(cbc.size()), CRijndael::CBC);
        ASSERT_EQ(out, data);
        // Deciphering CBC moves the chain value on to the last cipher block. Without the reset the
        // CFB pass would not start from the iv, and its first block would come out wrong.
        aes.ResetChain();
        const std::vector<uint8_t> cfb = OpenSslAes(key, data, true, EVP_aes_128_cfb128(), iv.data());
        aes.Decrypt(cfb.data(), out.data(), int(cfb.size()), CRijndael::CFB);
        ASSERT_EQ(out, data);
    }
}

TEST(Aes, RefusalsLeaveTheOutputAlone) {
    const std::vector<uint8_t> key(16, 1), data(32, 2);
    std::vector<uint8_t> out(32, 0xEE);
    CRijndael unkeyed;
    unkeyed.Decrypt(data.data(), out.data(), 32);
    EXPECT_EQ(out, std::vector<uint8_t>(32, 0xEE)) << "before MakeKey";
    CRijndael badKey;
    // 20 bytes is none of the Rijndael key lengths 16, 24 and 32 tested above, so the object must
    // stay without a key.
    badKey.MakeKey(key.data(), nullptr, 20, 16);
    EXPECT_FALSE(badKey.IsKeySet());
    CRijndael aes;
    aes.MakeKey(key.data(), nullptr, 16, 16);
    aes.Decrypt(data.data(), out.data(), 20);
    EXPECT_EQ(out, std::vector<uint8_t>(32, 0xEE)) << "20 bytes is not whole blocks";

    // Wider blocks of the general cipher go there and back.
    for (int block : {24, 32}) {
        const std::vector<uint8_t> wideKey(32, 9);
        CRijndael wide;
        // AES fixes the block at 16 bytes, so OpenSSL offers no reference for these sizes. The
        // round trip alone would also pass for a cipher that changes nothing, hence the check that
        // the enciphered block differs.
        wide.MakeKey(wideKey.data(), nullptr, 32, block);
        std::vector<uint8_t> in(block), enciphered(block), back(block);
        for (int i = 0; i < block; ++i)
            in[i] = uint8_t(i);
        wide.DefEncryptBlock(in.data(), enciphered.data());
        EXPECT_NE(enciphered, in);
        wide.DefDecryptBlock(enciphered.data(), back.data());
        EXPECT_EQ(back, in) << block;
    }
}

// Each test gets a fresh exchange with its own modulus, which the server side shares, as both ends
// of the agreement must.
class KeyAgreement : public ::testing::Test {
protected:
    void SetUp() override {
        ctx = BN_CTX_new();
        unsigned* words = nullptr;
        unsigned count = 0;
        // MakeModulus hands out a buffer of its own. The words are copied and the buffer goes back
        // through FreeBuffer, the release used for every buffer that CKeyExchange returns.
        ASSERT_EQ(exchange.MakeModulus(&words, &count), 0);
        ASSERT_EQ(count, 4u);
        modulus.assign(words, words + 4);
        CKeyExchange::FreeBuffer(words);
    }
    void TearDown() override { BN_CTX_free(ctx); }

    // The server's side: a secret s, B = 5^s mod m.
    Words ServerValue(Bn* secret) {
        // The secret goes back to the caller, who needs it later to work out the key from the
        // client's public value.
        secret->reset(BN_new());
        Bn m = ToBn(modulus);
        BN_rand_range(secret->get(), m.get());
        Bn b(BN_new()), five(BN_new());
        BN_set_word(five.get(), 5);
        BN_mod_exp(b.get(), five.get(), secret->get(), m.get(), ctx);
        return FromBn(b.get(), 4);
    }

    CKeyExchange exchange;
    Words modulus;
    BN_CTX* ctx = nullptr;
};

TEST_F(KeyAgreement, BothSidesDeriveTheSameKey) {
    EXPECT_EQ(BN_check_prime(ToBn(modulus).get(), ctx, nullptr), 1);
    Bn secret;
    const Words b = ServerValue(&secret);
    std::vector<std::vector<uint8_t>> publicValues;
    // Both agreements use the same modulus and the same server value, so a difference between the
    // two public values can only come from the client's exponent.
    for (int agreement = 0; agreement < 2; ++agreement) {
        unsigned char* a = nullptr;
        // `length` goes in as a count of 32-bit words and comes back as a count of bytes: 4 in, 16
        // out.
        int length = 4;
        ASSERT_EQ(exchange.ComputeKey(b.data(), &a, &length), 0);
        ASSERT_EQ(length, 16);
        publicValues.emplace_back(a, a + 16);
        // The server's key: K = A^s mod m, as 16 little-endian bytes.
        Bn k(BN_new());
        Bn aBn(BN_lebin2bn(a, 16, nullptr));
        BN_mod_exp(k.get(), aBn.get(), secret.get(), ToBn(modulus).get(), ctx);
        std::vector<uint8_t> key(16);
        BN_bn2lebinpad(k.get(), key.data(), 16);
        CKeyExchange::FreeBuffer(a);

        const std::string text = "a chat line, enciphered by the server";
        std::vector<uint8_t> plain(text.begin(), text.end());
        // Filled up with zeros to whole blocks: the 37 characters become (37 + 15) / 16 * 16 = 48
        // bytes.
        plain.resize((plain.size() + 15) / 16 * 16, 0);
        const std::vector<uint8_t> cipherText = OpenSslAes(key, plain, true, EVP_aes_128_ecb());
        int cipherLength = int(cipherText.size());
        unsigned char* deciphered = exchange.Decrypt(cipherText.data(), &cipherLength);
        ASSERT_NE(deciphered, nullptr);
        // Only the length of the text is compared, since the zero padding is still part of the
        // deciphered data.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(deciphered), text.size()), text);
        CKeyExchange::FreeBuffer(deciphered);
    }
    EXPECT_NE(publicValues[0], publicValues[1]) << "a new exponent for each agreement";
}

TEST_F(KeyAgreement, RefusesValuesOutsideTheGroupAndPadsShortData) {
    Words mMinus1 = modulus;
    mMinus1[0] -= 1;
    // Only a recognisable non-null address; it is never dereferenced and shows that the next call
    // leaves the pointer alone.
    unsigned char* out = reinterpret_cast<unsigned char*>(this);
    int length = 4;
    // A missing server value is not an error: the call returns 0 but changes neither the pointer
    // nor the length, so a 0 alone does not mean that there is a key.
    EXPECT_EQ(exchange.ComputeKey(nullptr, &out, &length), 0);
    EXPECT_EQ(out, reinterpret_cast<unsigned char*>(this));
    EXPECT_EQ(length, 4);
    // These values would give the key away: powers of 0 and 1 stay 0 and 1, powers of m - 1 are
    // only 1 or m - 1, and m is the same as 0. None of them may leave a key behind.
    for (const Words& bad : {Words{0, 0, 0, 0}, Words{1, 0, 0, 0}, mMinus1, modulus})
        EXPECT_EQ(exchange.ComputeKey(bad.data(), &out, &length), -1);
    EXPECT_FALSE(exchange.HasKey());

    Bn secret;
    const Words b = ServerValue(&secret);
    unsigned char* a = nullptr;
    ASSERT_EQ(exchange.ComputeKey(b.data(), &a, &length), 0);
    CKeyExchange::FreeBuffer(a);
    std::vector<uint8_t> twenty(20, 7);
    int twentyLength = 20;
    unsigned char* plain = exchange.Decrypt(twenty.data(), &twentyLength);
    ASSERT_NE(plain, nullptr);
    // Data that is not whole blocks is rounded up, (20 + 15) / 16 * 16 = 32, and the new length
    // comes back through the same variable.
    EXPECT_EQ(twentyLength, 32);
    CKeyExchange::FreeBuffer(plain);
    // Rounding a huge length up to whole blocks would overflow: refused.
    for (int huge : {INT_MAX, INT_MAX - 14, -1}) {
        // INT_MAX - 14 is the smallest length for which adding 15 overflows an int. The buffer
        // holds only 20 bytes, so the refusal has to come before any data is read, and the length
        // must stay as it was passed.
        int hugeLength = huge;
        EXPECT_EQ(exchange.Decrypt(twenty.data(), &hugeLength), nullptr) << huge;
        EXPECT_EQ(hugeLength, huge);
    }
}

}  // namespace
