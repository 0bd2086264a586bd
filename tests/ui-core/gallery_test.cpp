#include "platform/ui/HeadlessHost.h"

#include "Gallery.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

using namespace ui;
using namespace uitest;

namespace {

class GalleryTest : public ::testing::Test {
protected:
    void SetUp() override { virtualMainLoop(); }
};

TEST_F(GalleryTest, RendersByteIdenticallyAndWritesAPng) {
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        auto first = gallery::make();
        HeadlessHost host(first.window, scale);
        const std::vector<uint8_t> a = host.render()->pngData();
        const std::vector<uint8_t> again = host.render()->pngData();
        auto second = gallery::make();  // a fresh tree draws the same
        const std::vector<uint8_t> b = HeadlessHost(second.window, scale).render()->pngData();
        ASSERT_FALSE(a.empty());
        EXPECT_EQ(a, again);
        EXPECT_EQ(a, b);

        std::filesystem::create_directories(outputDir());
        const std::string path = outputDir() + (scale == 1 ? "/gallery.png" : "/gallery@2x.png");
        ASSERT_TRUE(host.writePNG(path));
        ImagePtr written = Image::fromFile(path);
        ASSERT_TRUE(written);
        EXPECT_EQ(written->pixelWidth(), static_cast<int>(320 * scale));
        std::printf("gallery written to %s\n", path.c_str());
    }
}

TEST_F(GalleryTest, WhatTheGalleryShows) {
    auto g = gallery::make();
    ImagePtr shot = HeadlessHost(g.window).render();
    auto at = [&](int x, int y) { return shot->pixel(x, y); };
    // Group alpha: where the two squares overlap it is the blue square at half strength,
    // not the red one showing through.
    const uint32_t overlap = at(55, 110), blueOnly = at(95, 110), redOnly = at(15, 110);
    EXPECT_EQ(overlap, blueOnly);
    EXPECT_NE(overlap, redOnly);
    EXPECT_GT(redOf(redOnly), blueOf(redOnly));
    // Rounded clipping: the pink child is cut off at the rounded corner.
    const uint32_t corner = at(221, 85), inside = at(235, 100);
    EXPECT_GT(blueOf(corner), greenOf(inside) / 2);  // the background gradient shows
    EXPECT_EQ(inside, 0xFFFA7896u);
    // Shadow: darker just under the card than further away.
    EXPECT_LT(redOf(at(80, 264)), redOf(at(80, 275)));
    EXPECT_EQ(at(80, 220), 0xFFFFFFFFu);
    // Nine-slice: the bubble's border stays 2 points at its corners and edges.
    EXPECT_EQ(at(240, 180), at(240, 181));
    EXPECT_EQ(at(240, 182), 0xFFFFFFFFu);
    // Pattern strip: two colours in 4-point checks.
    EXPECT_NE(at(12, 282), at(16, 282));
    EXPECT_EQ(at(12, 282), at(20, 282));
    // Text is there: dark ink in the title line.
    int ink = 0;
    for (int x = 10; x < 300; ++x)
        for (int y = 10; y < 34; ++y)
            if (redOf(at(x, y)) < 100) ++ink;
    EXPECT_GT(ink, 200);
    // The button.
    EXPECT_EQ(at(65, 405), 0xFF2882E6u);
}

}  // namespace
