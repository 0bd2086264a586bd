#include "avengine/codec/YuvRgb.h"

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

// The vector rows compute what the tables hold, in 32-bit lanes: luma (y - 16) x 76309
// + 32768 plus the chroma term, shifted right by 16 (arithmetic) and saturated to a
// byte, which is what the clamp table does for every sum that can occur. Each does the
// leading multiple of 16 pixels and returns how many it did; the tables do the rest.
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

// Sixteen 32-bit results in two registers (pixels 0-7, 8-15) to 16 saturated bytes.
__attribute__((target("avx2"), always_inline)) inline __m128i PackBytes(__m256i lo, __m256i hi)
{
    // packs works within 128-bit lanes: 0-3, 8-11 | 4-7, 12-15; the permute restores order.
    const __m256i words = _mm256_permute4x64_epi64(_mm256_packs_epi32(lo, hi), 0xD8);
    return _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
}

__attribute__((target("avx2"))) int RowAvx2(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, uint8_t* out)
{
    const __m256i luma = _mm256_set1_epi32(kLumaFactor);
    const __m256i bias = _mm256_set1_epi32(kLumaBias);
    const __m256i half = _mm256_set1_epi32(128);
    const __m256i rv = _mm256_set1_epi32(kRv);
    const __m256i bu = _mm256_set1_epi32(kBu);
    const __m256i gu = _mm256_set1_epi32(kGu);
    const __m256i gv = _mm256_set1_epi32(kGv);
    const __m256i firstPairs = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    const __m256i lastPairs = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m128i y8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x));
        const __m256i cu = _mm256_sub_epi32(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + x / 2))), half);
        const __m256i cv = _mm256_sub_epi32(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + x / 2))), half);
        const __m256i cr = _mm256_mullo_epi32(cv, rv);
        const __m256i cg = _mm256_add_epi32(_mm256_mullo_epi32(cu, gu), _mm256_mullo_epi32(cv, gv));
        const __m256i cb = _mm256_mullo_epi32(cu, bu);
        const __m256i l0 = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_cvtepu8_epi32(y8), luma), bias);
        const __m256i l1 = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_cvtepu8_epi32(_mm_srli_si128(y8, 8)), luma), bias);
        const __m256i r0 = _mm256_srai_epi32(_mm256_add_epi32(l0, _mm256_permutevar8x32_epi32(cr, firstPairs)), 16);
        const __m256i r1 = _mm256_srai_epi32(_mm256_add_epi32(l1, _mm256_permutevar8x32_epi32(cr, lastPairs)), 16);
        const __m256i g0 = _mm256_srai_epi32(_mm256_sub_epi32(l0, _mm256_permutevar8x32_epi32(cg, firstPairs)), 16);
        const __m256i g1 = _mm256_srai_epi32(_mm256_sub_epi32(l1, _mm256_permutevar8x32_epi32(cg, lastPairs)), 16);
        const __m256i b0 = _mm256_srai_epi32(_mm256_add_epi32(l0, _mm256_permutevar8x32_epi32(cb, firstPairs)), 16);
        const __m256i b1 = _mm256_srai_epi32(_mm256_add_epi32(l1, _mm256_permutevar8x32_epi32(cb, lastPairs)), 16);
        StoreRgb48(out + 3 * x, PackBytes(r0, r1), PackBytes(g0, g1), PackBytes(b0, b1));
    }
    return x;
}
#endif

using RowKernel = int (*)(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, uint8_t* out);

RowKernel RowOf(AvsYuvKernel kernel)
{
#ifdef AVS_YUV_X86
    if (kernel == AvsYuvKernel::kAvx2)
        return &RowAvx2;
    if (kernel == AvsYuvKernel::kSse41)
        return &RowSse41;
#endif
    (void)kernel;
    return nullptr;
}

AvsYuvKernel BestKernel()
{
#ifdef AVS_YUV_X86
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return AvsYuvKernel::kAvx2;
    if (__builtin_cpu_supports("sse4.1"))
        return AvsYuvKernel::kSse41;
#endif
    return AvsYuvKernel::kTable;
}

}  // namespace

void AvsBuildYuvTables() { std::call_once(g_once, Build); }

bool AvsYuvKernelAvailable(AvsYuvKernel kernel)
{
#ifdef AVS_YUV_X86
    __builtin_cpu_init();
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
    const RowKernel fast = RowOf(kernel);
    for (int row = 0; row < height; ++row) {
        const uint8_t* y = in.y + static_cast<ptrdiff_t>(row) * in.yStride;
        const uint8_t* u = in.u + static_cast<ptrdiff_t>(row / 2) * in.uStride;
        const uint8_t* v = in.v + static_cast<ptrdiff_t>(row / 2) * in.vStride;
        uint8_t* out = rgb + stride * static_cast<size_t>(height - 1 - row);
        const int done = fast ? fast(y, u, v, width, out) : 0;
        RowByTables(y, u, v, done, width, out);
    }
    return true;
}

bool AvsI420ToRgb24(const AvsYuvPlanes& in, int width, int height, uint8_t* rgb, size_t rgbCapacity)
{
    static const AvsYuvKernel best = BestKernel();
    return AvsI420ToRgb24With(best, in, width, height, rgb, rgbCapacity);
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
