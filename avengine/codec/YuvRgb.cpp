#include "avengine/codec/YuvRgb.h"

#include <atomic>
#include <mutex>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

struct Tables {
    int32_t rv[256], bu[256], gu[256], gv[256], luma[256];
    uint8_t clamp[1024];
};

Tables g_tables;
std::once_flag g_once;

void Build()
{
    for (int x = 0; x < 256; ++x) {
        g_tables.rv[x] = (x - 128) * 104597;
        g_tables.bu[x] = (x - 128) * 132201;
        g_tables.gu[x] = (x - 128) * 25675;
        g_tables.gv[x] = (x - 128) * 53279;
        // Half a unit of rounding, so Y = 235 reaches 255 (white) and Y = 16 stays 0.
        g_tables.luma[x] = (x - 16) * 76309 + 32768;
    }
    for (int i = 0; i < 1024; ++i)
        g_tables.clamp[i] = static_cast<uint8_t>(i < 384 ? 0 : i < 640 ? i - 384 : 255);
}

// Every sum of a luma and a chroma entry lies within -18.2 and +35.1 million (luma 0
// plus blue of U 0, luma 255 plus blue of U 255), so the index (107 to 918) stays
// inside the 1024-byte clamp table.
inline uint8_t Clamp(int32_t v) { return g_tables.clamp[(v >> 16) + 384]; }

inline void Pixel(uint8_t* out, int32_t l, int32_t r, int32_t g, int32_t b)
{
    out[0] = Clamp(l + r);
    out[1] = Clamp(l - g);
    out[2] = Clamp(l + b);
}

// One picture row by the tables, pixel pairs from the even column `from` on, and the
// last column of an odd width.
void RowByTables(const uint8_t* y, const uint8_t* u, const uint8_t* v, int from, int width, uint8_t* out)
{
    const Tables& t = g_tables;
    out += 3 * static_cast<ptrdiff_t>(from);
    const int pairs = width / 2;
    for (int k = from / 2; k < pairs; ++k) {
        const int cu = u[k];
        const int cv = v[k];
        const int32_t r = t.rv[cv];
        const int32_t g = t.gu[cu] + t.gv[cv];
        const int32_t b = t.bu[cu];
        Pixel(out, t.luma[y[2 * k]], r, g, b);
        Pixel(out + 3, t.luma[y[2 * k + 1]], r, g, b);
        out += 6;
    }
    if (width & 1) {  // the last column of an odd width shares its chroma with nobody
        const int cu = u[pairs];
        const int cv = v[pairs];
        Pixel(out, t.luma[y[width - 1]], t.rv[cv], t.gu[cu] + t.gv[cv], t.bu[cu]);
    }
}

#if defined(__x86_64__) || defined(__i386__)
#define AVS_YUV_X86 1

// The vector rows compute what the tables hold: luma (y - 16) x 76309 + 32768 plus the
// chroma term, shifted right by 16 (arithmetic) and saturated to a byte, which is what
// the clamp table does for every sum that can occur; the SSE4.1 and AVX-512 rows in
// 32-bit lanes, the AVX2 rows in 16-bit words. Each returns how many leading pixels of
// the row it did; the tables do the rest.
constexpr int32_t kLumaFactor = 76309;
constexpr int32_t kLumaBias = 32768 - 16 * 76309;
constexpr int32_t kRv = 104597;
constexpr int32_t kBu = 132201;
constexpr int32_t kGu = 25675;
constexpr int32_t kGv = 53279;

// Interleaves 16 R, 16 G and 16 B bytes into 48 bytes of RGB24.
__attribute__((target("ssse3"), always_inline)) inline void StoreRgb48(uint8_t* out, __m128i r, __m128i g, __m128i b)
{
    const __m128i r0 = _mm_setr_epi8(0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1, 5);
    const __m128i g0 = _mm_setr_epi8(-1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1);
    const __m128i b0 = _mm_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1);
    const __m128i r1 = _mm_setr_epi8(-1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10, -1);
    const __m128i g1 = _mm_setr_epi8(5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10);
    const __m128i b1 = _mm_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1);
    const __m128i r2 = _mm_setr_epi8(-1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1, -1);
    const __m128i g2 = _mm_setr_epi8(-1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1);
    const __m128i b2 = _mm_setr_epi8(10, -1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15);
    const __m128i o0 = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(r, r0), _mm_shuffle_epi8(g, g0)), _mm_shuffle_epi8(b, b0));
    const __m128i o1 = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(r, r1), _mm_shuffle_epi8(g, g1)), _mm_shuffle_epi8(b, b1));
    const __m128i o2 = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(r, r2), _mm_shuffle_epi8(g, g2)), _mm_shuffle_epi8(b, b2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), o0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), o1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), o2);
}

__attribute__((target("sse4.1"))) int RowSse41(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, uint8_t* out)
{
    const __m128i luma = _mm_set1_epi32(kLumaFactor);
    const __m128i bias = _mm_set1_epi32(kLumaBias);
    const __m128i half = _mm_set1_epi32(128);
    const __m128i rv = _mm_set1_epi32(kRv);
    const __m128i bu = _mm_set1_epi32(kBu);
    const __m128i gu = _mm_set1_epi32(kGu);
    const __m128i gv = _mm_set1_epi32(kGv);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m128i y8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x));
        const __m128i u8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + x / 2));
        const __m128i v8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + x / 2));
        // Chroma terms of the pairs 0-3 and 4-7.
        const __m128i u0 = _mm_sub_epi32(_mm_cvtepu8_epi32(u8), half);
        const __m128i u1 = _mm_sub_epi32(_mm_cvtepu8_epi32(_mm_srli_si128(u8, 4)), half);
        const __m128i v0 = _mm_sub_epi32(_mm_cvtepu8_epi32(v8), half);
        const __m128i v1 = _mm_sub_epi32(_mm_cvtepu8_epi32(_mm_srli_si128(v8, 4)), half);
        const __m128i cr[2] = {_mm_mullo_epi32(v0, rv), _mm_mullo_epi32(v1, rv)};
        const __m128i cg[2] = {_mm_add_epi32(_mm_mullo_epi32(u0, gu), _mm_mullo_epi32(v0, gv)),
                               _mm_add_epi32(_mm_mullo_epi32(u1, gu), _mm_mullo_epi32(v1, gv))};
        const __m128i cb[2] = {_mm_mullo_epi32(u0, bu), _mm_mullo_epi32(u1, bu)};
        __m128i r16[2], g16[2], b16[2];
        for (int half8 = 0; half8 < 2; ++half8) {
            const __m128i ya = _mm_cvtepu8_epi32(half8 ? _mm_srli_si128(y8, 8) : y8);
            const __m128i yb = _mm_cvtepu8_epi32(half8 ? _mm_srli_si128(y8, 12) : _mm_srli_si128(y8, 4));
            const __m128i la = _mm_add_epi32(_mm_mullo_epi32(ya, luma), bias);
            const __m128i lb = _mm_add_epi32(_mm_mullo_epi32(yb, luma), bias);
            // Pixels 0-3 of this half take pairs 0,0,1,1 and pixels 4-7 pairs 2,2,3,3.
            const __m128i ra = _mm_srai_epi32(_mm_add_epi32(la, _mm_shuffle_epi32(cr[half8], 0x50)), 16);
            const __m128i rb = _mm_srai_epi32(_mm_add_epi32(lb, _mm_shuffle_epi32(cr[half8], 0xFA)), 16);
            const __m128i ga = _mm_srai_epi32(_mm_sub_epi32(la, _mm_shuffle_epi32(cg[half8], 0x50)), 16);
            const __m128i gb = _mm_srai_epi32(_mm_sub_epi32(lb, _mm_shuffle_epi32(cg[half8], 0xFA)), 16);
            const __m128i ba = _mm_srai_epi32(_mm_add_epi32(la, _mm_shuffle_epi32(cb[half8], 0x50)), 16);
            const __m128i bb = _mm_srai_epi32(_mm_add_epi32(lb, _mm_shuffle_epi32(cb[half8], 0xFA)), 16);
            r16[half8] = _mm_packs_epi32(ra, rb);
            g16[half8] = _mm_packs_epi32(ga, gb);
            b16[half8] = _mm_packs_epi32(ba, bb);
        }
        StoreRgb48(out + 3 * x, _mm_packus_epi16(r16[0], r16[1]), _mm_packus_epi16(g16[0], g16[1]),
                   _mm_packus_epi16(b16[0], b16[1]));
    }
    return x;
}

// The AVX2 kernel works in 16-bit words, 16 pixels a register, with no 32-bit product per
// pixel. A channel's sum is 76309 y + X, X its chroma term with the luma bias; as 76309 =
// 65536 + 10773, the sum shifted right by 16 is y + hi + Xh, plus one where lo + Xl
// carries out of 16 bits (hi and lo: the words of the product 10773 y; Xh and Xl, 0 to
// 65535: those of X). That carry is lo > 65535 - Xl unsigned, or as words compared signed,
// (lo ^ 0x8000) > 32767 - Xl. Even and odd pixels go in separate registers, so either
// lines up word for word with its chroma sample; a channel packed to bytes then holds, in
// each 128-bit lane, the lane's even pixels and then its odd ones.
constexpr int EvenOddAt(int pixel)
{
    const int lane = pixel / 16, inLane = pixel % 16;
    return 16 * lane + (inLane % 2 ? 8 : 0) + inLane / 2;
}

// pshufb indices gathering 16 interleaved output bytes (chunk 0-2 of a lane's 48) from
// one channel's packed bytes, repeated for the second lane; -1 (zero) where another
// channel goes.
struct ChunkShuffles {
    int8_t at[3][3][32];  // [chunk][channel][byte]
};

constexpr ChunkShuffles MakeChunkShuffles()
{
    ChunkShuffles s{};
    for (int chunk = 0; chunk < 3; ++chunk)
        for (int channel = 0; channel < 3; ++channel)
            for (int b = 0; b < 32; ++b) {
                const int o = 16 * chunk + b % 16;
                s.at[chunk][channel][b] = static_cast<int8_t>(o % 3 == channel ? EvenOddAt(o / 3) : -1);
            }
    return s;
}

constexpr ChunkShuffles kChunkShuffles = MakeChunkShuffles();

// The 16-bit words lo and hi as one 32-bit lane (the second factor of _mm256_madd_epi16).
constexpr int32_t WordPair(int lo, int hi)
{
    return static_cast<int32_t>((static_cast<uint32_t>(hi) << 16) | (static_cast<uint32_t>(lo) & 0xFFFFu));
}

constexpr int32_t kLumaLow = kLumaFactor - 65536;

// One channel's X of 16 samples as words: Xh, and the bound 32767 - Xl.
struct ChromaWords {
    __m256i high, bound;
};

// The words of X from its 32-bit values: samples 0-3 and 4-7 of each lane.
__attribute__((target("avx2"), always_inline)) inline ChromaWords SplitWords(__m256i first, __m256i second)
{
    const __m256i lowThenHigh =
        _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15, 0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
    const __m256i a = _mm256_shuffle_epi8(first, lowThenHigh);
    const __m256i b = _mm256_shuffle_epi8(second, lowThenHigh);
    return {_mm256_unpackhi_epi64(a, b), _mm256_sub_epi16(_mm256_set1_epi16(32767), _mm256_unpacklo_epi64(a, b))};
}

struct Chroma256 {
    ChromaWords r, g, b;
};

// Inverse of an odd number modulo 65536 (Newton's iteration doubles the correct bits).
constexpr uint32_t InverseModulo65536(uint32_t odd)
{
    uint32_t x = odd;
    for (int i = 0; i < 4; ++i)
        x *= 2 - odd * x;
    return x & 0xFFFFu;
}

// X = F c + K of one 8-bit sample c, in words with no 32-bit lanes. With F = 65536 Fh + Fl
// (Fl odd), K = 65536 Kh + Kl and the offset a for which Fl a = Kl + 65536 j, the product
// Fl (c + a) = Fl c + Kl + 65536 j: its low word is Xl, and Xh is Fh c + Kh - j plus its
// high word.
struct OneSampleTerm {
    int factorHigh, factorLow, offset, highBias;
};

constexpr OneSampleTerm MakeOneSampleTerm(int32_t factor, int32_t bias)
{
    const int factorLow = factor & 0xFFFF;
    const int biasLow = bias & 0xFFFF;
    const int offset = static_cast<int>((static_cast<uint32_t>(biasLow) * InverseModulo65536(static_cast<uint32_t>(factorLow))) & 0xFFFFu);
    const int64_t carried = (static_cast<int64_t>(factorLow) * offset - biasLow) / 65536;
    return {factor >> 16, factorLow, offset, static_cast<int>((bias >> 16) - carried)};
}

template <int32_t kFactor, int32_t kBias>
__attribute__((target("avx2"), always_inline)) inline ChromaWords OneSampleWords(__m256i c)
{
    constexpr OneSampleTerm t = MakeOneSampleTerm(kFactor, kBias);
    static_assert(t.factorLow % 2 == 1 && t.offset + 255 <= 0xFFFF && t.factorHigh >= 1 && t.factorHigh <= 2 &&
                  t.highBias >= -32768 && t.highBias <= 32767);
    const __m256i shifted = _mm256_add_epi16(c, _mm256_set1_epi16(static_cast<int16_t>(t.offset)));
    const __m256i factor = _mm256_set1_epi16(static_cast<int16_t>(t.factorLow));
    const __m256i high = _mm256_add_epi16(t.factorHigh == 2 ? _mm256_add_epi16(c, c) : c, _mm256_mulhi_epu16(shifted, factor));
    return {_mm256_add_epi16(high, _mm256_set1_epi16(static_cast<int16_t>(t.highBias))),
            _mm256_sub_epi16(_mm256_set1_epi16(32767), _mm256_mullo_epi16(shifted, factor))};
}

// The chroma terms of 16 samples (32 pixels). Red and blue are terms of one sample;
// green, of two, goes through 32-bit lanes w = u + 65536 v and _mm256_madd_epi16, with
// 25675 u + 53279 v = w + 25674 u - 12257 v.
__attribute__((target("avx2"), always_inline)) inline Chroma256 LoadChroma256(const uint8_t* u, const uint8_t* v)
{
    const __m256i u16 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u)));
    const __m256i v16 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v)));
    const __m256i gFactors = _mm256_set1_epi32(WordPair(-(kGu - 1), 65536 - kGv));
    const __m256i gBias = _mm256_set1_epi32(kLumaBias + 128 * (kGu + kGv));
    __m256i g[2];
    const __m256i w[2] = {_mm256_unpacklo_epi16(u16, v16), _mm256_unpackhi_epi16(u16, v16)};
    for (int i = 0; i < 2; ++i)
        g[i] = _mm256_add_epi32(_mm256_sub_epi32(gBias, w[i]), _mm256_madd_epi16(w[i], gFactors));
    return {OneSampleWords<kRv, kLumaBias - 128 * kRv>(v16), SplitWords(g[0], g[1]), OneSampleWords<kBu, kLumaBias - 128 * kBu>(u16)};
}

// One channel of 16 pixels (words y + hi, lo ^ 0x8000) as saturated words.
__attribute__((target("avx2"), always_inline)) inline __m256i Channel256(__m256i yHigh, __m256i yLow, const ChromaWords& c)
{
    return _mm256_sub_epi16(_mm256_add_epi16(yHigh, c.high), _mm256_cmpgt_epi16(yLow, c.bound));
}

// 32 pixels of one row.
__attribute__((target("avx2"), always_inline)) inline void Luma256(const uint8_t* y, const Chroma256& c, uint8_t* out)
{
    const __m256i ys = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y));
    const __m256i factor = _mm256_set1_epi16(static_cast<int16_t>(kLumaLow));
    const __m256i signBit = _mm256_set1_epi16(static_cast<int16_t>(0x8000));
    const __m256i parity[2] = {_mm256_and_si256(ys, _mm256_set1_epi16(0xFF)), _mm256_srli_epi16(ys, 8)};
    __m256i r[2], g[2], b[2];
    for (int i = 0; i < 2; ++i) {
        const __m256i yHigh = _mm256_add_epi16(parity[i], _mm256_mulhi_epu16(parity[i], factor));
        const __m256i yLow = _mm256_xor_si256(_mm256_mullo_epi16(parity[i], factor), signBit);
        r[i] = Channel256(yHigh, yLow, c.r);
        g[i] = Channel256(yHigh, yLow, c.g);
        b[i] = Channel256(yHigh, yLow, c.b);
    }
    const __m256i ch[3] = {_mm256_packus_epi16(r[0], r[1]), _mm256_packus_epi16(g[0], g[1]), _mm256_packus_epi16(b[0], b[1])};
    // Chunk c of each 128-bit lane: 16 of the 48 bytes of that lane's 16 pixels.
    __m256i o[3];
    for (int chunk = 0; chunk < 3; ++chunk) {
        const auto* at = kChunkShuffles.at[chunk];
        o[chunk] = _mm256_or_si256(
            _mm256_or_si256(_mm256_shuffle_epi8(ch[0], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at[0]))),
                            _mm256_shuffle_epi8(ch[1], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at[1])))),
            _mm256_shuffle_epi8(ch[2], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at[2]))));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(o[0], o[1], 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm256_permute2x128_si256(o[2], o[0], 0x30));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 64), _mm256_permute2x128_si256(o[1], o[2], 0x31));
}

// For pictures no longer in the cache, which the wide kernels read faster (measured: by
// a fifth to a third) with their planes asked for ahead, over the row ends: 1 KB ahead
// of column x in the luma rows, 512 bytes in the chroma rows. A prefetch never faults,
// not even past a plane's end; its address is computed as a number, not as a pointer
// past the plane.
inline void Prefetch(const uint8_t* row, int ahead)
{
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(row) + static_cast<uintptr_t>(ahead)), _MM_HINT_T0);
}

inline void PrefetchAhead(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, int x)
{
    Prefetch(y0, x + 1024);
    if (y1)
        Prefetch(y1, x + 1024);
    Prefetch(u, x / 2 + 512);
    Prefetch(v, x / 2 + 512);
}

// Pixels x to x + 31 of the row pair (or the one row, y1 null).
__attribute__((target("avx2"), always_inline)) inline void BlockAvx2(const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                                                                     const uint8_t* v, int x, uint8_t* out0, uint8_t* out1)
{
    PrefetchAhead(y0, y1, u, v, x);
    const Chroma256 c = LoadChroma256(u + x / 2, v + x / 2);
    Luma256(y0 + x, c, out0 + 3 * x);
    if (y1)
        Luma256(y1 + x, c, out1 + 3 * x);
}

// 32 pixels a step over both rows; a tail of two or more pixels by one more step over the
// last 32 from an even column, which writes again, alike, pixels done already. Rows
// narrower than 32 by the SSE4.1 row.
__attribute__((target("avx2"))) int RowsAvx2(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
                                             int width, uint8_t* out0, uint8_t* out1)
{
    if (width < 32) {
        const int done = RowSse41(y0, u, v, width, out0);
        if (y1)
            RowSse41(y1, u, v, width, out1);
        return done;
    }
    int x = 0;
    for (; x + 32 <= width; x += 32)
        BlockAvx2(y0, y1, u, v, x, out0, out1);
    if (width - x >= 2) {
        x = (width - 32) & ~1;
        BlockAvx2(y0, y1, u, v, x, out0, out1);
        x += 32;
    }
    return x;
}

// The AVX-512 kernel takes four pixels per 32-bit lane: lane i holds pixels 4i..4i+3 of
// the block, and pixels 4i and 4i+1 share chroma sample 2i, 4i+2 and 4i+3 sample 2i+1.
// Split into four groups by byte (g0 = pixels 4i, ... g3 = pixels 4i+3) and the chroma
// into its even and odd samples, every group lines up with its chroma lane for lane with
// no shuffling. A channel's four 32-bit sums go to bytes by taking their upper halves
// (the shift right by 16) as 16-bit words, two groups per register, and packing those
// with unsigned saturation. Within each 128-bit lane the packed bytes then hold the
// lane's 16 pixels in the order 0,1,4,5,8,9,12,13, 2,3,6,7,10,11,14,15; the interleave
// into RGB24 reads them from there.
constexpr int PackedAt(int pixel)
{
    const int lane = pixel / 16, inLane = pixel % 16, quad = inLane / 4, part = inLane % 4;
    return 16 * lane + (part < 2 ? 2 * quad + part : 8 + 2 * quad + part - 2);
}

// vpermt2b / vpermb indices interleaving 64 pixels' packed R, G and B bytes into the
// three 64-byte registers of RGB24: R and G come from the two-table permute, B is
// merged over the bytes the mask marks.
struct Interleave64 {
    uint8_t rg[3][64];
    uint8_t b[3][64];
    uint64_t bMask[3];
};

constexpr Interleave64 MakeInterleave64()
{
    Interleave64 s{};
    for (int reg = 0; reg < 3; ++reg)
        for (int b = 0; b < 64; ++b) {
            const int o = 64 * reg + b;
            const int at = PackedAt(o / 3);
            s.rg[reg][b] = static_cast<uint8_t>(o % 3 == 1 ? 64 + at : at);
            s.b[reg][b] = static_cast<uint8_t>(at);
            if (o % 3 == 2)
                s.bMask[reg] |= uint64_t{1} << b;
        }
    return s;
}

constexpr Interleave64 kInterleave64 = MakeInterleave64();

#define AVS_TARGET_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// GCC 12's AVX-512 intrinsics start from a self-initialised "undefined" vector, which its
// own flow analysis then reports as maybe uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// Bytes 0 .. n-1 of 64 (n at most 64).
inline uint64_t FirstBytes(int n) { return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1; }

AVS_TARGET_AVX512 inline __m512i PackChannel512(__m512i s0, __m512i s1, __m512i s2, __m512i s3)
{
    // a | (b & c): the upper half of s0 shifted down, beside the upper half of s1.
    const __m512i upper = _mm512_set1_epi32(static_cast<int32_t>(0xFFFF0000u));
    const __m512i w01 = _mm512_ternarylogic_epi32(_mm512_srli_epi32(s0, 16), s1, upper, 0xF8);
    const __m512i w23 = _mm512_ternarylogic_epi32(_mm512_srli_epi32(s2, 16), s3, upper, 0xF8);
    return _mm512_packus_epi16(w01, w23);
}

// The chroma terms of 64 pixels (32 samples, even and odd), each with the luma bias in it,
// so that a channel's sum is y x 76309 plus the term.
struct Chroma512 {
    __m512i re, ro, ge, go, be, bo;  // green: the term to subtract
};

// `count` (1-64) pixels' worth of chroma; fewer than 64 by masked loads, which read
// nothing past the row.
template <bool kPart>
AVS_TARGET_AVX512 inline Chroma512 LoadChroma512(const uint8_t* u, const uint8_t* v, int count)
{
    __m512i us, vs;  // 32-bit lane i: sample 2i in its low byte, 2i + 1 in the next
    if (kPart) {
        const __mmask64 samples = FirstBytes((count + 1) / 2);
        us = _mm512_cvtepu16_epi32(_mm512_castsi512_si256(_mm512_maskz_loadu_epi8(samples, u)));
        vs = _mm512_cvtepu16_epi32(_mm512_castsi512_si256(_mm512_maskz_loadu_epi8(samples, v)));
    } else {
        us = _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(u)));
        vs = _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v)));
    }
    const __m512i byte = _mm512_set1_epi32(0xFF);
    const __m512i rv = _mm512_set1_epi32(kRv);
    const __m512i bu = _mm512_set1_epi32(kBu);
    const __m512i gu = _mm512_set1_epi32(kGu);
    const __m512i gv = _mm512_set1_epi32(kGv);
    const __m512i rBias = _mm512_set1_epi32(kLumaBias - 128 * kRv);
    const __m512i bBias = _mm512_set1_epi32(kLumaBias - 128 * kBu);
    const __m512i gBias = _mm512_set1_epi32(-kLumaBias - 128 * (kGu + kGv));
    const __m512i ue = _mm512_and_si512(us, byte), uo = _mm512_srli_epi32(us, 8);
    const __m512i ve = _mm512_and_si512(vs, byte), vo = _mm512_srli_epi32(vs, 8);
    Chroma512 c;
    c.re = _mm512_add_epi32(_mm512_mullo_epi32(ve, rv), rBias);
    c.ro = _mm512_add_epi32(_mm512_mullo_epi32(vo, rv), rBias);
    c.be = _mm512_add_epi32(_mm512_mullo_epi32(ue, bu), bBias);
    c.bo = _mm512_add_epi32(_mm512_mullo_epi32(uo, bu), bBias);
    c.ge = _mm512_add_epi32(_mm512_add_epi32(_mm512_mullo_epi32(ue, gu), _mm512_mullo_epi32(ve, gv)), gBias);
    c.go = _mm512_add_epi32(_mm512_add_epi32(_mm512_mullo_epi32(uo, gu), _mm512_mullo_epi32(vo, gv)), gBias);
    return c;
}

// 64 pixels of one row (the last `count`, 1-63, with masked loads and stores, so that
// nothing past the row is read or written).
template <bool kPart>
AVS_TARGET_AVX512 inline void Luma512(const uint8_t* y, const Chroma512& c, uint8_t* out, int count)
{
    const __m512i byte = _mm512_set1_epi32(0xFF);
    const __m512i luma = _mm512_set1_epi32(kLumaFactor);
    const __m512i ys = kPart ? _mm512_maskz_loadu_epi8(FirstBytes(count), y) : _mm512_loadu_si512(y);
    const __m512i l0 = _mm512_mullo_epi32(_mm512_and_si512(ys, byte), luma);
    const __m512i l1 = _mm512_mullo_epi32(_mm512_and_si512(_mm512_srli_epi32(ys, 8), byte), luma);
    const __m512i l2 = _mm512_mullo_epi32(_mm512_and_si512(_mm512_srli_epi32(ys, 16), byte), luma);
    const __m512i l3 = _mm512_mullo_epi32(_mm512_srli_epi32(ys, 24), luma);
    const __m512i r = PackChannel512(_mm512_add_epi32(l0, c.re), _mm512_add_epi32(l1, c.re), _mm512_add_epi32(l2, c.ro),
                                     _mm512_add_epi32(l3, c.ro));
    const __m512i g = PackChannel512(_mm512_sub_epi32(l0, c.ge), _mm512_sub_epi32(l1, c.ge), _mm512_sub_epi32(l2, c.go),
                                     _mm512_sub_epi32(l3, c.go));
    const __m512i b = PackChannel512(_mm512_add_epi32(l0, c.be), _mm512_add_epi32(l1, c.be), _mm512_add_epi32(l2, c.bo),
                                     _mm512_add_epi32(l3, c.bo));
    for (int reg = 0; reg < 3; ++reg) {
        const __m512i rg = _mm512_permutex2var_epi8(r, _mm512_loadu_si512(kInterleave64.rg[reg]), g);
        const __m512i rgb = _mm512_mask_permutexvar_epi8(rg, kInterleave64.bMask[reg], _mm512_loadu_si512(kInterleave64.b[reg]), b);
        if (kPart)
            _mm512_mask_storeu_epi8(out + 64 * reg, FirstBytes(3 * count - 64 * reg > 0 ? 3 * count - 64 * reg : 0), rgb);
        else
            _mm512_storeu_si512(out + 64 * reg, rgb);
    }
}

// Whole rows: the pair sharing a chroma row, or one row alone (y1 null).
AVS_TARGET_AVX512 int RowsAvx512(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, int width,
                                 uint8_t* out0, uint8_t* out1)
{
    int x = 0;
    for (; x + 64 <= width; x += 64) {
        PrefetchAhead(y0, y1, u, v, x);
        const Chroma512 c = LoadChroma512<false>(u + x / 2, v + x / 2, 64);
        Luma512<false>(y0 + x, c, out0 + 3 * x, 64);
        if (y1)
            Luma512<false>(y1 + x, c, out1 + 3 * x, 64);
    }
    if (x < width) {
        const Chroma512 c = LoadChroma512<true>(u + x / 2, v + x / 2, width - x);
        Luma512<true>(y0 + x, c, out0 + 3 * x, width - x);
        if (y1)
            Luma512<true>(y1 + x, c, out1 + 3 * x, width - x);
    }
    return width;
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

using RowKernel = int (*)(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, uint8_t* out);
// Two rows sharing a chroma row (or one, y1 null); returns the leading pixels done in each.
using RowsKernel = int (*)(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, int width,
                           uint8_t* out0, uint8_t* out1);

template <RowKernel kRow>
int RowsOneByOne(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, int width, uint8_t* out0,
                 uint8_t* out1)
{
    const int done = kRow(y0, u, v, width, out0);
    if (y1)
        kRow(y1, u, v, width, out1);  // the same count: it depends on the width alone
    return done;
}

RowsKernel RowsOf(AvsYuvKernel kernel)
{
#ifdef AVS_YUV_X86
    if (kernel == AvsYuvKernel::kAvx512)
        return &RowsAvx512;
    if (kernel == AvsYuvKernel::kAvx2)
        return &RowsAvx2;
    if (kernel == AvsYuvKernel::kSse41)
        return &RowsOneByOne<&RowSse41>;
#endif
    (void)kernel;
    return nullptr;
}

AvsYuvKernel BestKernel()
{
#ifdef AVS_YUV_X86
    if (AvsYuvKernelAvailable(AvsYuvKernel::kAvx512))
        return AvsYuvKernel::kAvx512;
    if (AvsYuvKernelAvailable(AvsYuvKernel::kAvx2))
        return AvsYuvKernel::kAvx2;
    if (AvsYuvKernelAvailable(AvsYuvKernel::kSse41))
        return AvsYuvKernel::kSse41;
#endif
    return AvsYuvKernel::kTable;
}

// The kernel AvsI420ToRgb24 takes.
std::atomic<AvsYuvKernel>& KernelInUse()
{
    static std::atomic<AvsYuvKernel> kernel{AvsBestYuvKernel()};
    return kernel;
}

}  // namespace

void AvsBuildYuvTables() { std::call_once(g_once, Build); }

bool AvsYuvKernelAvailable(AvsYuvKernel kernel)
{
#ifdef AVS_YUV_X86
    __builtin_cpu_init();
    if (kernel == AvsYuvKernel::kAvx512)
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vbmi");
    if (kernel == AvsYuvKernel::kAvx2)
        return __builtin_cpu_supports("avx2");
    if (kernel == AvsYuvKernel::kSse41)
        return __builtin_cpu_supports("sse4.1");
#endif
    return kernel == AvsYuvKernel::kTable;
}

bool AvsI420ToRgb24With(AvsYuvKernel kernel, const AvsYuvPlanes& in, int width, int height, uint8_t* rgb, size_t rgbCapacity)
{
    if (width <= 0 || height <= 0 || !rgb || !in.y || !in.u || !in.v || !AvsYuvKernelAvailable(kernel))
        return false;
    const size_t stride = static_cast<size_t>(width) * 3;
    if (rgbCapacity < stride * static_cast<size_t>(height))
        return false;
    AvsBuildYuvTables();
    const RowsKernel fast = RowsOf(kernel);
    for (int row = 0; row < height; row += 2) {
        const bool pair = row + 1 < height;
        const uint8_t* y0 = in.y + static_cast<ptrdiff_t>(row) * in.yStride;
        const uint8_t* y1 = pair ? y0 + in.yStride : nullptr;
        const uint8_t* u = in.u + static_cast<ptrdiff_t>(row / 2) * in.uStride;
        const uint8_t* v = in.v + static_cast<ptrdiff_t>(row / 2) * in.vStride;
        uint8_t* out0 = rgb + stride * static_cast<size_t>(height - 1 - row);
        uint8_t* out1 = pair ? out0 - stride : nullptr;
        const int done = fast ? fast(y0, y1, u, v, width, out0, out1) : 0;
        if (done < width) {
            RowByTables(y0, u, v, done, width, out0);
            if (pair)
                RowByTables(y1, u, v, done, width, out1);
        }
    }
    return true;
}

AvsYuvKernel AvsBestYuvKernel()
{
    static const AvsYuvKernel best = BestKernel();
    return best;
}

bool AvsForceYuvKernel(AvsYuvKernel kernel)
{
    if (!AvsYuvKernelAvailable(kernel))
        return false;
    KernelInUse().store(kernel, std::memory_order_relaxed);
    return true;
}

bool AvsI420ToRgb24(const AvsYuvPlanes& in, int width, int height, uint8_t* rgb, size_t rgbCapacity)
{
    return AvsI420ToRgb24With(KernelInUse().load(std::memory_order_relaxed), in, width, height, rgb, rgbCapacity);
}

bool AvsRgb24ToI420(const uint8_t* rgb, size_t rgbSize, int width, int height, uint8_t* i420, size_t i420Capacity)
{
    if (width <= 0 || height <= 0 || width % 2 || height % 2 || !rgb || !i420)
        return false;
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (rgbSize < pixels * 3 || i420Capacity < pixels + pixels / 2)
        return false;
    uint8_t* yPlane = i420;
    uint8_t* uPlane = i420 + pixels;
    uint8_t* vPlane = uPlane + pixels / 4;
    const size_t stride = static_cast<size_t>(width) * 3;
    auto px = [&](int row, int col) { return rgb + stride * static_cast<size_t>(height - 1 - row) + 3 * static_cast<size_t>(col); };
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) {
            const uint8_t* p = px(row, col);
            yPlane[static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(col)] =
                static_cast<uint8_t>(((66 * p[0] + 129 * p[1] + 25 * p[2]) >> 8) + 16);
        }
    for (int row = 0; row < height; row += 2)
        for (int col = 0; col < width; col += 2) {
            int sr = 0, sg = 0, sb = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const uint8_t* p = px(row + dy, col + dx);
                    sr += p[0];
                    sg += p[1];
                    sb += p[2];
                }
            const size_t at = static_cast<size_t>(row / 2) * static_cast<size_t>(width / 2) + static_cast<size_t>(col / 2);
            uPlane[at] = static_cast<uint8_t>(((112 * sb - 74 * sg - 38 * sr) >> 10) + 128);
            vPlane[at] = static_cast<uint8_t>(((112 * sr - 94 * sg - 18 * sb) >> 10) + 128);
        }
    return true;
}
