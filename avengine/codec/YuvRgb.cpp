#include "avengine/codec/YuvRgb.h"

#include <mutex>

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

// Every sum of a luma and a chroma entry lies within -14.5 and +32 million, so the
// index stays inside the 1024-byte clamp table.
inline uint8_t Clamp(int32_t v) { return g_tables.clamp[(v >> 16) + 384]; }

inline void Pixel(uint8_t* out, int32_t l, int32_t r, int32_t g, int32_t b)
{
    out[0] = Clamp(l + r);
    out[1] = Clamp(l - g);
    out[2] = Clamp(l + b);
}

}  // namespace

void AvsBuildYuvTables() { std::call_once(g_once, Build); }

bool AvsI420ToRgb24(const AvsYuvPlanes& in, int width, int height, uint8_t* rgb, size_t rgbCapacity)
{
    if (width <= 0 || height <= 0 || !rgb || !in.y || !in.u || !in.v)
        return false;
    const size_t stride = static_cast<size_t>(width) * 3;
    if (rgbCapacity < stride * static_cast<size_t>(height))
        return false;
    AvsBuildYuvTables();
    const Tables& t = g_tables;
    for (int row = 0; row < height; ++row) {
        const uint8_t* y = in.y + static_cast<ptrdiff_t>(row) * in.yStride;
        const uint8_t* u = in.u + static_cast<ptrdiff_t>(row / 2) * in.uStride;
        const uint8_t* v = in.v + static_cast<ptrdiff_t>(row / 2) * in.vStride;
        uint8_t* out = rgb + stride * static_cast<size_t>(height - 1 - row);
        const int pairs = width / 2;
        for (int k = 0; k < pairs; ++k) {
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
    return true;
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
