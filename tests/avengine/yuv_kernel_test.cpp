// The vector conversion kernels against the tables: the same bytes for every colour,
// every size (odd ones and the tails behind the last full vector) and every stride,
// without touching a byte outside the picture, named or forced on the decoder's entry.
#include "avengine/codec/YuvRgb.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

struct Kernel {
    AvsYuvKernel kernel;
    const char* name;
};

const Kernel kVectorKernels[] = {
    {AvsYuvKernel::kSse41, "sse4.1"}, {AvsYuvKernel::kAvx2, "avx2"}, {AvsYuvKernel::kAvx512, "avx512"}};

std::vector<Kernel> AvailableVectorKernels()
{
    std::vector<Kernel> found;
    for (const Kernel& k : kVectorKernels)
        if (AvsYuvKernelAvailable(k.kernel))
            found.push_back(k);
    return found;
}

// Planes sized exactly to their last byte, so a read past a row end of the last row
// runs off the allocation (and the address sanitizer reports it).
struct Picture {
    int width, height;
    int yStride, cStride;
    std::vector<uint8_t> y, u, v;

    Picture(int w, int h, int yPad, int cPad) : width(w), height(h), yStride(w + yPad), cStride((w + 1) / 2 + cPad)
    {
        const int cw = (w + 1) / 2;
        const int ch = (h + 1) / 2;
        y.resize(static_cast<size_t>(yStride) * static_cast<size_t>(h - 1) + static_cast<size_t>(w));
        u.resize(static_cast<size_t>(cStride) * static_cast<size_t>(ch - 1) + static_cast<size_t>(cw));
        v.resize(u.size());
    }
    AvsYuvPlanes Planes() const { return {y.data(), u.data(), v.data(), yStride, cStride, cStride}; }
    size_t RgbBytes() const { return static_cast<size_t>(width) * static_cast<size_t>(height) * 3; }
};

// Forces a kernel on the decoder's entry for the scope, then gives the fastest back.
class ForcedKernel {
public:
    explicit ForcedKernel(AvsYuvKernel kernel) : accepted_(AvsForceYuvKernel(kernel)) {}
    ~ForcedKernel() { AvsForceYuvKernel(AvsBestYuvKernel()); }
    ForcedKernel(const ForcedKernel&) = delete;
    ForcedKernel& operator=(const ForcedKernel&) = delete;
    bool Accepted() const { return accepted_; }

private:
    bool accepted_;
};

// The kernel named to AvsI420ToRgb24With, or forced on AvsI420ToRgb24, the decoder's entry.
enum class Entry { kNamed, kForced };

// Converts with the kernel into a buffer with guard bytes behind the picture: by naming the
// kernel, or through the decoder's entry with the kernel forced.
std::vector<uint8_t> Convert(AvsYuvKernel kernel, const Picture& p, bool* ok, Entry entry = Entry::kNamed)
{
    constexpr size_t kGuard = 64;
    std::vector<uint8_t> out(p.RgbBytes() + kGuard, 0xA5);
    if (entry == Entry::kForced) {
        const ForcedKernel forced(kernel);
        *ok = forced.Accepted() && AvsI420ToRgb24(p.Planes(), p.width, p.height, out.data(), p.RgbBytes());
    } else {
        *ok = AvsI420ToRgb24With(kernel, p.Planes(), p.width, p.height, out.data(), p.RgbBytes());
    }
    for (size_t i = p.RgbBytes(); i < out.size(); ++i)
        if (out[i] != 0xA5) {
            *ok = false;
            ADD_FAILURE() << "wrote past the picture at byte " << i;
            break;
        }
    out.resize(p.RgbBytes());
    return out;
}

// First differing byte as "x,y channel"; empty when equal.
std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width)
{
    if (a == b)  // one memcmp; the search below only for a report
        return "";
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) {
            const size_t pixel = i / 3;
            return std::to_string(pixel % static_cast<size_t>(width)) + "," + std::to_string(pixel / static_cast<size_t>(width)) +
                   " channel " + std::to_string(i % 3) + ": " + std::to_string(a[i]) + " instead of " + std::to_string(b[i]);
        }
    return a.size() == b.size() ? "" : "sizes differ";
}

TEST(YuvKernels, EveryColourComesOutAsTheTablesMakeIt)
{
    const auto kernels = AvailableVectorKernels();
    if (kernels.empty())
        GTEST_SKIP() << "this processor has no vector kernel";
    // 4096 x 4096: each chroma sample is one (U, V) pair, 64 of them in a row hold the
    // same pair, and their 4 x 64 luma samples run through every Y value.
    Picture p(4096, 4096, 0, 0);
    for (int cy = 0; cy < 2048; ++cy)
        for (int cx = 0; cx < 2048; ++cx) {
            const uint32_t c = static_cast<uint32_t>(cy) * 2048u + static_cast<uint32_t>(cx);
            const uint32_t pair = c / 64;
            const size_t at = static_cast<size_t>(cy) * 2048u + static_cast<size_t>(cx);
            p.u[at] = static_cast<uint8_t>(pair & 0xFF);
            p.v[at] = static_cast<uint8_t>(pair >> 8);
            const uint8_t first = static_cast<uint8_t>(4 * (c % 64));
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    p.y[static_cast<size_t>(2 * cy + dy) * 4096u + static_cast<size_t>(2 * cx + dx)] =
                        static_cast<uint8_t>(first + 2 * dy + dx);
        }
    bool ok = false;
    const auto reference = Convert(AvsYuvKernel::kTable, p, &ok);
    ASSERT_TRUE(ok);
    for (const Kernel& k : kernels) {
        const auto out = Convert(k.kernel, p, &ok);
        ASSERT_TRUE(ok) << k.name;
        EXPECT_EQ(FirstDifference(out, reference, p.width), "") << k.name;
    }
}

TEST(YuvKernels, RandomPlanesOfOddAndEvenSizesAndStrides)
{
    const auto kernels = AvailableVectorKernels();
    if (kernels.empty())
        GTEST_SKIP() << "this processor has no vector kernel";
    std::mt19937 random(20240611);
    std::vector<std::pair<int, int>> sizes;
    for (int w = 1; w <= 140; ++w)  // no full vector, one, several, and every tail length
        sizes.push_back({w, 1 + w % 5});
    for (auto s : {std::pair{352, 288}, {176, 144}, {641, 479}, {33, 17}, {17, 2}, {2, 33}})
        sizes.push_back(s);
    for (const auto& [w, h] : sizes) {
        for (int pad : {0, 7, 32}) {
            Picture p(w, h, pad, pad / 2);
            for (auto* plane : {&p.y, &p.u, &p.v})
                for (auto& b : *plane)
                    b = static_cast<uint8_t>(random());
            bool ok = false;
            const auto reference = Convert(AvsYuvKernel::kTable, p, &ok);
            ASSERT_TRUE(ok);
            for (const Kernel& k : kernels)
                for (const Entry entry : {Entry::kNamed, Entry::kForced}) {
                    const char* how = entry == Entry::kForced ? " forced on the decoder's entry" : "";
                    const auto out = Convert(k.kernel, p, &ok, entry);
                    ASSERT_TRUE(ok) << k.name << how << " " << w << "x" << h;
                    ASSERT_EQ(FirstDifference(out, reference, w), "")
                        << k.name << how << " " << w << "x" << h << " padding " << pad;
                }
            // What the decoder calls unforced: the best kernel of this processor.
            std::vector<uint8_t> best(p.RgbBytes());
            ASSERT_TRUE(AvsI420ToRgb24(p.Planes(), w, h, best.data(), best.size()));
            ASSERT_EQ(FirstDifference(best, reference, w), "") << w << "x" << h;
        }
    }
}

TEST(YuvKernels, AKernelTheProcessorLacksIsNotForced)
{
    Picture p(33, 5, 0, 0);
    for (auto* plane : {&p.y, &p.u, &p.v})
        for (size_t i = 0; i < plane->size(); ++i)
            (*plane)[i] = static_cast<uint8_t>(i * 37);
    bool ok = false;
    const auto reference = Convert(AvsYuvKernel::kTable, p, &ok);
    ASSERT_TRUE(ok);
    std::vector<AvsYuvKernel> refused{static_cast<AvsYuvKernel>(99)};  // no kernel at all
    for (const Kernel& k : kVectorKernels)
        if (!AvsYuvKernelAvailable(k.kernel))
            refused.push_back(k.kernel);
    for (const AvsYuvKernel kernel : refused) {
        const ForcedKernel forced(kernel);
        EXPECT_FALSE(forced.Accepted()) << static_cast<int>(kernel);
        // The decoder's entry still converts, with the kernel it had.
        std::vector<uint8_t> out(p.RgbBytes());
        ASSERT_TRUE(AvsI420ToRgb24(p.Planes(), p.width, p.height, out.data(), out.size())) << static_cast<int>(kernel);
        EXPECT_EQ(FirstDifference(out, reference, p.width), "") << static_cast<int>(kernel);
    }
}

}  // namespace
