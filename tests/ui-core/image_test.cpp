/*
 * Checks how pictures are decoded from files and memory, how raw pixels, caps and scale behave,
 * and how pictures are found by name in the resource folder. The decoding tests read small sample
 * files and compare single pixels, written as 0xAARRGGBB. Input that cannot be decoded must give a
 * null image. The named lookups share two pieces of process-wide state, the resource directory and
 * the image cache, so their fixture swaps the directory and clears the cache around each test.
 */
#include "platform/foundation/Log.h"
#include "platform/ui/Image.h"
#include "platform/ui/Resources.h"

#include "UiTestSupport.h"
#include "tests/support/FifoReaderWatch.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace ui;
using namespace uitest;

namespace {

// A file that cannot be opened gives an empty vector, not an error, because the iterators of an
// unopened stream are at the end at once.
std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The half-transparent green pixel shows that colours come back unpremultiplied: with alpha 128 a
// premultiplied green would read about 128, not 255. A still picture has one frame and no delays.
TEST(ImageDecodeTest, PngKeepsItsAlpha) {
    ImagePtr image = Image::fromFile(dataPath("rgba.png"));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (Size{2, 2}));
    EXPECT_EQ(image->pixel(0, 0), 0xFFFF0000u);
    EXPECT_NEAR(alphaOf(image->pixel(1, 0)), 128, 1);
    EXPECT_EQ(greenOf(image->pixel(1, 0)), 255);  // unpremultiplied again
    EXPECT_EQ(image->pixel(0, 1), 0xFF0000FFu);
    EXPECT_EQ(image->pixel(1, 1), 0u);
    EXPECT_EQ(image->pixel(2, 0), 0u);  // outside
    EXPECT_TRUE(image->frameDelays().empty());
    EXPECT_EQ(image->frames().size(), 1u);
}

// JPEG is lossy, so colours are compared within 3 steps. In the grey picture red and blue must
// match exactly, as both come from the same single channel.
TEST(ImageDecodeTest, JpegColourAndGrey) {
    ImagePtr photo = Image::fromFile(dataPath("photo.jpg"));
    ASSERT_TRUE(photo);
    const uint32_t p = photo->pixel(8, 8);
    EXPECT_NEAR(redOf(p), 200, 3);
    EXPECT_NEAR(greenOf(p), 100, 3);
    EXPECT_NEAR(blueOf(p), 50, 3);
    EXPECT_EQ(alphaOf(p), 255);
    ImagePtr grey = Image::fromFile(dataPath("gray.jpg"));
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->size(), (Size{16, 8}));
    EXPECT_NEAR(redOf(grey->pixel(3, 3)), 120, 3);
    EXPECT_EQ(redOf(grey->pixel(3, 3)), blueOf(grey->pixel(3, 3)));
}

TEST(ImageDecodeTest, GifFramesAreComposedWithTheirDelays) {
    ImagePtr gif = Image::fromFile(dataPath("anim.gif"));
    ASSERT_TRUE(gif);
    auto frames = gif->frames();
    ASSERT_EQ(frames.size(), 3u);
    ASSERT_EQ(gif->frameDelays().size(), 3u);
    EXPECT_DOUBLE_EQ(gif->frameDelays()[0], 0.10);
    EXPECT_DOUBLE_EQ(gif->frameDelays()[1], 0.25);
    EXPECT_DOUBLE_EQ(gif->frameDelays()[2], 0.10);  // a zero delay plays at 0.1 s
    // The sum of the delays as played, 0.10 + 0.25 + 0.10, so the replaced zero delay counts too.
    EXPECT_DOUBLE_EQ(gif->duration(), 0.45);
    // The first frame is the image object itself, not another picture with the same pixels.
    EXPECT_EQ(frames[0].get(), gif.get());
    // The second frame covers only the lower-right quarter; the rest shows frame one.
    EXPECT_EQ(frames[1]->pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(frames[1]->pixel(3, 3), 0xFF00FF00u);
    EXPECT_EQ(frames[2]->pixel(0, 0), 0xFF0000FFu);
}

// An interlaced GIF of 8 rows stores them in the order 0, 4, 2, 6, 1, 3, 5, 7. Comparing each row
// with the plain file shows that the decoder puts them back in place.
TEST(ImageDecodeTest, InterlacedGifRowsLandInPlace) {
    ImagePtr interlaced = Image::fromFile(dataPath("interlaced.gif"));
    ImagePtr plain = Image::fromFile(dataPath("plain.gif"));
    ASSERT_TRUE(interlaced && plain);
    for (int y = 0; y < 8; ++y) EXPECT_EQ(interlaced->pixel(4, y), plain->pixel(4, y)) << "row " << y;
    // The sample must fade from top to bottom; with equal rows the loop above would pass even if
    // rows were misplaced.
    EXPECT_GT(redOf(plain->pixel(0, 0)), redOf(plain->pixel(0, 7)));
}

TEST(ImageDecodeTest, BrokenInputGivesNoImage) {
    const std::vector<uint8_t> png = readBytes(dataPath("rgba.png"));
    const std::vector<uint8_t> jpeg = readBytes(dataPath("photo.jpg"));
    const std::vector<uint8_t> gif = readBytes(dataPath("anim.gif"));
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // The cuts fall at different stages. Half a PNG still has its header and part of its data,
    // while 13 bytes of GIF are just the 6-byte signature and the 7-byte screen descriptor, with
    // no frame. None of them may yield a partial picture.
    const Case cases[] = {
        {"empty", {}},
        {"text", {'h', 'e', 'l', 'l', 'o'}},
        {"png cut short", {png.begin(), png.begin() + static_cast<long>(png.size() / 2)}},
        {"jpeg cut short", {jpeg.begin(), jpeg.begin() + 20}},
        {"gif header only", {gif.begin(), gif.begin() + 13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Image::fromData(c.bytes.data(), c.bytes.size()));
    }
    // A null pointer is refused even when the length beside it is not zero.
    EXPECT_FALSE(Image::fromData(nullptr, 10));
    EXPECT_FALSE(Image::fromFile(dataPath("missing.png")));
}

// A picture's path holding something else: no image, a console line naming its kind, and
// a FIFO is never opened (its open would wait for a writer that never comes).
TEST(ImageDecodeTest, WhatIsNotARegularFileGivesNoImageWithoutBeingOpened) {
    lumora::testing::TestHome home;
    // Both names end in .png, so only the kind of file, not the extension, can be the reason for
    // refusing them.
    const std::filesystem::path fifo = home.root() / "picture.png", folder = home.root() / "folder.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(folder);
    // Set up before the first load, so that any opening of the FIFO for reading during the loop
    // would be counted.
    lumora::testing::FifoReaderWatch readers(fifo);
    const struct {
        std::filesystem::path path;
        const char* kind;
    } cases[] = {{fifo, "(a FIFO)"}, {folder, "(a folder)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // A new capture for each case, so the second case cannot pass on a line logged by the
        // first.
        lumora::testing::LogCapture log;
        EXPECT_FALSE(Image::fromFile(c.path.string()));
        EXPECT_TRUE(log.contains(c.path.string() + " is not a regular file " + c.kind)) << log.all();
    }
    EXPECT_EQ(readers.readersSeen(), 0);
}

TEST(ImageDecodeTest, GifFrameOutsideThePictureIsSkipped) {
    // 4 x 4 picture; the second frame starts at x = 34 and is disposed to the background.
    const std::vector<uint8_t> gif = readBytes(sourceDir() + "/fuzz/ui-core/corpus/ui_image_fuzzer/gif-frame-outside-picture");
    // Catches a missing corpus file, which readBytes would hand over as an empty vector.
    ASSERT_FALSE(gif.empty());
    ImagePtr image = Image::fromData(gif.data(), gif.size());
    ASSERT_TRUE(image);
    // The stray frame neither fails the decoding nor widens the picture to reach x = 34.
    EXPECT_EQ(image->size(), (Size{4, 4}));
}

TEST(ImageDecodeTest, HugeDimensionsAreRefusedBeforeAllocating) {
    // A GIF screen descriptor of 65535 x 65535 with nothing after it.
    std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x3B};
    // At 4 bytes a pixel this screen would need about 17 GB, and its 4,294,836,225 pixels do not
    // fit a signed 32-bit count.
    EXPECT_FALSE(Image::fromData(gif.data(), gif.size()));
}

TEST(ImageTest, Rgb24RowsBottomUpShowUpright) {
    // Two rows: bottom row red (first in memory), top row blue.
    const uint8_t pixels[] = {255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255};
    // The last argument says that the first row in memory is the bottom one. Rows are 2 x 3 = 6
    // bytes with no padding, so the red first row lands at y = 1 and the blue one at y = 0.
    ImagePtr upright = Image::fromRGB24(pixels, 2, 2, true);
    ASSERT_TRUE(upright);
    EXPECT_EQ(upright->pixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(upright->pixel(1, 1), 0xFFFF0000u);
    ImagePtr topDown = Image::fromRGB24(pixels, 2, 2, false);
    EXPECT_EQ(topDown->pixel(0, 0), 0xFFFF0000u);
    // A zero width and missing pixels both give null.
    EXPECT_FALSE(Image::fromRGB24(pixels, 0, 2, true));
    EXPECT_FALSE(Image::fromRGB24(nullptr, 2, 2, true));
}

TEST(ImageTest, StretchableCapsFollowTheLeftAndTopCaps) {
    ImagePtr image = Image::fromRGB24(std::vector<uint8_t>(30 * 20 * 3, 128).data(), 30, 20, true);
    struct Case {
        int left, top;
        EdgeInsets caps;
    };
    // Caps are listed as top, left, bottom, right. One pixel between the caps is left to stretch:
    // for a left cap of 10 in 30 columns the right cap is 30 - 10 - 1 = 19, and for a top cap of
    // 15 in 20 rows the bottom cap is 20 - 15 - 1 = 4. A cap of 0 gives 0 on both sides of that
    // axis, not 0 and 29.
    const Case cases[] = {
        {10, 15, {15, 10, 4, 19}},
        {10, 0, {0, 10, 0, 19}},
        {0, 0, {0, 0, 0, 0}},
        {-50, 15, {15, 0, 4, 0}},  // a negative cap stretches that axis whole
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << "," << c.top);
        EXPECT_EQ(image->stretchable(c.left, c.top)->capInsets(), c.caps);
    }
    // The calls above returned other images; the one they were called on keeps no caps.
    EXPECT_FALSE(image->isStretchable());
    EXPECT_TRUE(image->stretchable(10, 0)->isStretchable());
}

TEST(ImageTest, ScaleChangesThePointSize) {
    ImagePtr image = Image::fromRGB24(std::vector<uint8_t>(40 * 20 * 3, 0).data(), 40, 20, true);
    ImagePtr doubled = image->withScale(2);
    // The size in points is pixels divided by scale, 40 / 2 by 20 / 2, while the pixel count stays
    // as it was.
    EXPECT_EQ(doubled->size(), (Size{20, 10}));
    EXPECT_EQ(doubled->pixelWidth(), 40);
}

TEST(ImageTest, PngDataRoundTrips) {
    ImagePtr image = Image::fromFile(dataPath("rgba.png"));
    std::vector<uint8_t> bytes = image->pngData();
    ImagePtr again = Image::fromData(bytes.data(), bytes.size());
    ASSERT_TRUE(again);
    // Exact equality also covers the half-transparent and the fully transparent pixel, so encoding
    // must lose neither alpha nor colour.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(again->pixel(x, y), image->pixel(x, y));
}

class NamedImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        dir_ = std::filesystem::temp_directory_path() / ("ui-images-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_ / "images");
        // Copying fails if the target exists, so each test relies on TearDown having removed the
        // folder of the one before.
        std::filesystem::copy_file(dataPath("rgba.png"), dir_ / "dot.png");
        std::filesystem::copy_file(dataPath("photo.jpg"), dir_ / "images" / "photo.jpg");
        std::filesystem::copy_file(dataPath("rgba.png"), dir_ / "retina@2x.png");
        previous_ = resourceDirectory();
        setResourceDirectory(dir_.string());
        // Without this, a picture cached under the same name by an earlier test would be returned
        // instead of the file in this folder.
        Image::clearNamedCache();
    }
    void TearDown() override {
        // The old directory comes back before the folder is deleted, and the cache is emptied so
        // that no later test is given a picture from here.
        setResourceDirectory(previous_);
        Image::clearNamedCache();
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
    std::string previous_;
};

TEST_F(NamedImageTest, FindsBundleImagesAndCachesThem) {
    ImagePtr dot = Image::named("dot");
    ASSERT_TRUE(dot);
    EXPECT_EQ(Image::named("dot"), dot);  // the same object from the cache
    EXPECT_TRUE(Image::named("dot.png"));
    EXPECT_TRUE(Image::named("photo.jpg"));  // from the images folder
    // The cache outlives the file.
    std::filesystem::remove(dir_ / "dot.png");
    EXPECT_EQ(Image::named("dot"), dot);
}

TEST_F(NamedImageTest, DoubleScaleFilesAreUsedAtScaleTwo) {
    ImagePtr retina = Image::named("retina");
    ASSERT_TRUE(retina);
    EXPECT_DOUBLE_EQ(retina->scale(), 2);
    // The file has 2 x 2 pixels, which at scale 2 make 1 x 1 points.
    EXPECT_EQ(retina->size(), (Size{1, 1}));
}

// A picture the bundle lacks is told on the console once per file name, whichever lookup
// asks for it; a picture that is there, or there only at "@2x" for a named lookup, is not.
TEST_F(NamedImageTest, MissingBundlePicturesAreToldOncePerName) {
    // The names told are remembered by the process: each run of the test asks for new ones.
    static int run = 0;
    // The counter makes the names differ when the test is repeated in one process: absent1 in the
    // first run, absent2 in the second.
    const std::string absent = "absent" + std::to_string(++run);
    const std::string sharp = "sharp" + std::to_string(run);
    std::filesystem::copy_file(dataPath("rgba.png"), dir_ / (sharp + "@2x.png"));
    std::vector<std::string> lines;
    // The sink writes to a local vector, so it has to be replaced before the function ends. The
    // checks up to that point are EXPECTs, which do not return early and skip the restoring.
    const auto previous = foundation::setLogSink([&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_FALSE(Image::named(absent));
    EXPECT_FALSE(Image::named(absent + ".png"));
    EXPECT_FALSE(Image::fromBundleFile(absent + ".png"));
    EXPECT_FALSE(Image::fromBundleFile(absent + ".jpg"));
    EXPECT_TRUE(Image::named(sharp));
    EXPECT_TRUE(Image::fromBundleFile("dot.png"));
    EXPECT_TRUE(Image::fromBundleFile("photo.jpg"));  // from the images folder
    EXPECT_FALSE(Image::fromBundleFile(sharp + ".png")) << "a file read by its name has no @2x stand-in";
    EXPECT_FALSE(Image::named(""));
    EXPECT_FALSE(Image::fromBundleFile(""));
    foundation::setLogSink(previous);
    // Three lines come from the lookups. The bare name and the one with .png share a single line,
    // .jpg is another file name and gets its own, and the sharp name is told only for the lookup
    // by file. The empty names add nothing.
    EXPECT_EQ(lines, (std::vector<std::string>{"ui: no bundle picture " + absent + ".png",
                                               "ui: no bundle picture " + absent + ".jpg",
                                               "ui: no bundle picture " + sharp + ".png"}));
}

TEST_F(NamedImageTest, MissingOrUnsafeNamesGiveNothing) {
    EXPECT_FALSE(Image::named(""));
    EXPECT_FALSE(Image::named("absent"));
    EXPECT_FALSE(Image::named("../images/photo.jpg"));
    // This file does exist in the fixture and is found as "photo.jpg", so it is the folder in the
    // name that gets it refused.
    EXPECT_FALSE(Image::named("images/photo.jpg"));
}

}  // namespace
