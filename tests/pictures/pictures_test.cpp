// The committed bundle pictures match the picture table, and the writer makes files the
// image decoder reads back as drawn (GIF frames, delays and transparency included).
#include "resources/images/generator/PictureWriter.h"
#include "tests/ui-core/UiTestSupport.h"

#include "platform/ui/Image.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <set>

namespace {

using pictures::Frame;
using pictures::Picture;
using ui::Color;

std::filesystem::path imagesDir() { return std::filesystem::path(uitest::sourceDir()) / "resources" / "images"; }

ui::ImagePtr decode(const std::vector<uint8_t>& bytes) { return ui::Image::fromData(bytes.data(), bytes.size()); }

// Largest difference of any channel at any pixel (alpha 0 pixels compare as equal).
int largestDifference(const ui::Image& a, const ui::Image& b) {
    // The walk follows the size of a, so b must be at least as large.
    int worst = 0;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x) {
            const uint32_t p = a.pixel(x, y), q = b.pixel(x, y);
            // The colour under a fully transparent pixel is invisible and may differ between
            // encoders.
            if (uitest::alphaOf(p) == 0 && uitest::alphaOf(q) == 0) continue;
            // Alpha is compared like the colours. The casts to int let a difference go below zero
            // before abs; unsigned values would wrap around.
            for (int shift : {0, 8, 16, 24})
                worst = std::max(worst, std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF)));
        }
    return worst;
}

// Checks both directions: each table entry is encoded again in memory and compared with its
// committed file, then the folder is searched for files the table does not name.
TEST(PictureTable, CommittedFilesMatchTheTable) {
    std::set<std::string> names;
    for (const auto& picture : pictures::pictureTable()) {
        SCOPED_TRACE(picture.file);
        // insert reports false in second when the name is already in the set. The same set serves
        // the search for stray files below.
        EXPECT_TRUE(names.insert(picture.file).second) << "listed twice";
        auto committed = ui::Image::fromFile((imagesDir() / picture.file).string());
        // A missing file ends the whole test here, so later entries and stray files are not looked
        // at in that run.
        ASSERT_TRUE(committed) << "missing: run picture_generator";
        EXPECT_EQ(committed->pixelWidth(), picture.width);
        EXPECT_EQ(committed->pixelHeight(), picture.height);
        auto fresh = decode(pictures::encode(picture));
        ASSERT_TRUE(fresh);
        EXPECT_EQ(committed->frames().size(), fresh->frames().size());
        // Both sides are decoded from encoded pictures, so a lossy format is not measured against
        // the unencoded drawing. A channel may be off by 2 of 255.
        EXPECT_LE(largestDifference(*committed, *fresh), 2) << "out of date: run picture_generator";
        // Nothing blank.
        bool drawn = false;
        // One pixel that is not fully transparent is enough and stops both loops. A JPEG passes
        // however it was drawn, since it is opaque everywhere.
        for (int y = 0; y < fresh->pixelHeight() && !drawn; ++y)
            for (int x = 0; x < fresh->pixelWidth() && !drawn; ++x) drawn = uitest::alphaOf(fresh->pixel(x, y)) > 0;
        EXPECT_TRUE(drawn);
    }
    // No stray file that the table no longer makes.
    for (const auto& entry : std::filesystem::directory_iterator(imagesDir())) {
        // Subfolders, such as the generator's own, are skipped and not descended into.
        if (!entry.is_regular_file()) continue;
        EXPECT_TRUE(names.count(entry.path().filename().string())) << entry.path() << " is not in the table";
    }
}

TEST(PictureTable, EveryChatFaceHasAPicture) {
    std::ifstream in(std::filesystem::path(uitest::sourceDir()) / "resources" / "LMChatFaceList.json");
    // An absent or malformed list makes parse throw, which fails the test.
    const auto list = nlohmann::json::parse(in);
    ASSERT_TRUE(list.is_object());
    // An empty list would let the loop below pass without checking a single face.
    ASSERT_FALSE(list.empty());
    for (const auto& [name, text] : list.items()) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(ui::Image::named(name)) << "no picture for a listed face";
    }
    EXPECT_TRUE(ui::Image::named("IM_default_chatFace"));
    // Faces are told apart by their looks, not only by name.
    auto first = ui::Image::named("face01"), second = ui::Image::named("face02");
    ASSERT_TRUE(first && second);
    // It takes only one channel of one pixel differing by more than 40.
    EXPECT_GT(largestDifference(*first, *second), 40);
}

TEST(PictureWriter, AnimatedPicturesKeepFramesDelaysAndTransparency) {
    // Returns a painter that holds its own copy of the colour, so it stays valid after this call,
    // when the frame is drawn.
    auto square = [](Color color) {
        return [color](ui::Canvas& canvas) {
            canvas.setFillColor(color);
            canvas.fillRect(ui::Rect(2, 2, 6, 6));
        };
    };
    // GIF stores delays in hundredths of a second. These are 10, 25 and 50 of them, so they can
    // come back exactly.
    const Picture blink = pictures::animated(
        "blink.gif", 10, 10,
        {Frame{0.1, square(Color::redColor())}, Frame{0.25, square(Color::greenColor())}, Frame{0.5, square(Color::blueColor())}});
    auto image = decode(pictures::encode(blink));
    ASSERT_TRUE(image);
    const auto frames = image->frames();
    // The counts are asserted because the lines below index both lists up to 2.
    ASSERT_EQ(frames.size(), 3u);
    ASSERT_EQ(image->frameDelays().size(), 3u);
    EXPECT_DOUBLE_EQ(image->frameDelays()[0], 0.1);
    EXPECT_DOUBLE_EQ(image->frameDelays()[1], 0.25);
    EXPECT_DOUBLE_EQ(image->frameDelays()[2], 0.5);
    // Pixels read as alpha, red, green, blue from the highest byte down. Pixel (5, 5) lies inside
    // the square, which covers 2 to 7 both ways.
    const uint32_t expected[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i]->pixel(5, 5), expected[i]);
        EXPECT_EQ(uitest::alphaOf(frames[i]->pixel(0, 0)), 0);  // outside the square
    }
}

TEST(PictureWriter, JpegPicturesAreOpaqueOverWhite) {
    // Left half red, right half transparent: a JPEG has no alpha, so the right half
    // comes out white.
    const Picture picture = pictures::still("half.jpg", 16, 8, [](ui::Canvas& canvas) {
        canvas.setFillColor(Color::redColor());
        canvas.fillRect(ui::Rect(0, 0, 8, 8));
    });
    const auto bytes = pictures::encode(picture);
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(bytes[0], 0xFF);  // JPEG start of image
    EXPECT_EQ(bytes[1], 0xD8);
    auto image = decode(bytes);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 16);
    // Both samples keep well away from the seam at x = 8, where JPEG compression can blend the
    // halves. The limits below are loose for the same reason.
    const uint32_t red = image->pixel(2, 4);
    const uint32_t white = image->pixel(13, 4);
    EXPECT_GT(uitest::redOf(red), 230);
    // White has full red too, so only the low green tells this half from the other.
    EXPECT_LT(uitest::greenOf(red), 30);
    EXPECT_GT(uitest::greenOf(white), 230);
    EXPECT_EQ(uitest::alphaOf(white), 255);
}

TEST(PictureWriter, ManyColoursFallBackToACube) {
    // 300 distinct greys and reds do not fit one GIF palette: they land on the nearest
    // cube colour instead of failing.
    auto ramp = [](ui::Canvas& canvas) {
        for (int x = 0; x < 300; ++x) {
            // Red wraps after 255 while green rises by one every second column, so no two of the
            // 300 columns share a colour. A GIF palette holds 256.
            canvas.setFillColor(Color::rgb255(x % 256, x / 2 % 256, 0));
            canvas.fillRect(ui::Rect(x, 0, 1, 4));
        }
    };
    // Two frames, because a GIF of one frame is refused (see BrokenEntriesWriteNothing).
    const Picture picture = pictures::animated("ramp.gif", 300, 4, {Frame{0.1, ramp}, Frame{0.1, ramp}});
    auto image = decode(pictures::encode(picture));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->frames().size(), 2u);
    const uint32_t p = image->pixel(255, 1);  // red 255, green 127
    EXPECT_EQ(uitest::redOf(p), 255);
    // Red 255 has to survive exactly, while green may land anywhere from 101 to 153.
    EXPECT_NEAR(uitest::greenOf(p), 127, 26);
}

TEST(PictureWriter, BrokenEntriesWriteNothing) {
    const auto paint = [](ui::Canvas& canvas) { canvas.fillRect(ui::Rect(0, 0, 1, 1)); };
    // Each case breaks a different rule, and encode answers each with empty bytes.
    const struct {
        const char* why;
        Picture picture;
    } cases[] = {
        {"no frames", Picture{"a.png", 4, 4, {}}},
        {"no width", pictures::still("a.png", 0, 4, paint)},
        {"a GIF of one frame", pictures::animated("a.gif", 4, 4, {Frame{0.1, paint}})},
        {"a PNG of two frames", Picture{"a.png", 4, 4, {Frame{0, paint}, Frame{0, paint}}}},
        {"another format", pictures::still("a.bmp", 4, 4, paint)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_TRUE(pictures::encode(c.picture).empty());
    }
    const auto folder = std::filesystem::temp_directory_path() / "lumora-pictures-test";
    // The broken entry comes first, which shows that writing goes on after a failure. The result
    // lists the file names that failed.
    const auto failed = pictures::writeAll({cases[0].picture, pictures::still("ok.png", 2, 2, paint)}, folder);
    EXPECT_EQ(failed, std::vector<std::string>{"a.png"});
    EXPECT_TRUE(ui::Image::fromFile((folder / "ok.png").string()));
    // Comes last, since the check above still reads a file from the folder.
    std::filesystem::remove_all(folder);
}

}  // namespace
