// Recognising downloaded image bytes: complete PNG, JPEG and GIF files only.
#include "LumoraModel/model/LMImageData.h"

#include "tests/model-items-user/ItemsTestSupport.h"

#include <gtest/gtest.h>

using model_test::testImage;

namespace {

// Checks that image bytes are accepted only when they form a whole PNG, JPEG or GIF file, and that
// format and size are then reported. Real sample files supply the accepted cases, every shorter
// prefix of them must be refused, and the remaining bad inputs are mostly made by patching a valid
// PNG.
TEST(ImageData, RecognisesCompleteFilesWithTheirSize) {
    struct Case {
        const char* file;
        LMImageInfo::Format format;
    };
    for (const Case c : {Case{"small.png", LMImageInfo::Format::Png}, Case{"small.jpg", LMImageInfo::Format::Jpeg},
                         Case{"progressive.jpg", LMImageInfo::Format::Jpeg},
                         Case{"small.gif", LMImageInfo::Format::Gif}}) {
        SCOPED_TRACE(c.file);
        const std::string bytes = testImage(c.file);
        ASSERT_FALSE(bytes.empty());
        const auto info = LMImageData::imageInfo(bytes);
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->format, c.format);
        EXPECT_EQ(info->width, 5u);
        EXPECT_EQ(info->height, 3u);
        // Bytes after the end of the image do not matter.
        EXPECT_TRUE(LMImageData::imageInfo(bytes + "trailing").has_value());
    }
}

TEST(ImageData, EveryTruncatedFileIsNoImage) {
    for (const char* file : {"small.png", "small.jpg", "progressive.jpg", "small.gif"}) {
        SCOPED_TRACE(file);
        const std::string bytes = testImage(file);
        // The loop stops one byte short of the full size, so it covers the empty input up to a
        // file lacking just its last byte.
        for (std::size_t length = 0; length < bytes.size(); ++length)
            ASSERT_FALSE(LMImageData::imageInfo(bytes.substr(0, length)).has_value()) << "length " << length;
    }
}

TEST(ImageData, OtherBodiesAreNoImage) {
    const std::string png = testImage("small.png");
    // Width and height follow the 8-byte signature and the 4-byte length and 4-byte type of the
    // first chunk, so they start at offsets 16 and 20. Both are stored high byte first: a width of
    // 300 is written as 0, 0, 1, 44. The chunk's checksum is left as it was, and the accepted copy
    // at the end shows that the size cases are refused for their size.
    auto withSize = [&png](uint32_t width, uint32_t height) {
        std::string copy = png;
        for (int i = 0; i < 4; ++i) {
            copy[16 + i] = static_cast<char>(width >> (24 - 8 * i));
            copy[20 + i] = static_cast<char>(height >> (24 - 8 * i));
        }
        return copy;
    };
    std::string noData = png;
    // The new type name has the same four letters' length, so the chunk boundaries stay valid and
    // only the image data is missing.
    noData.replace(noData.find("IDAT"), 4, "tEXt");
    std::string hugeChunk = png;
    // Offset 33 is 8 signature bytes plus the 25 bytes of the IHDR chunk (4 length, 4 type, 13
    // data, 4 checksum). Setting the top length byte makes the chunk claim about two billion
    // bytes.
    hugeChunk[33] = '\x7f';  // the length of the chunk after IHDR

    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"error page", "<html><body>404 Not Found</body></html>"},
        {"json", "{\"error\":1}"},
        {"signature only", std::string("\x89PNG\r\n\x1a\n", 8)},
        {"gif header only", "GIF89a"},
        {"jpeg start only", "\xFF\xD8\xFF\xD9"},
        {"png without image data", noData},
        {"png chunk past the end", hugeChunk},
        {"zero width", withSize(0, 3)},
        {"wider than the limit", withSize(LMImageData::kMaxSide + 1, 1)},
        {"too many pixels", withSize(LMImageData::kMaxSide, LMImageData::kMaxSide)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(LMImageData::imageInfo(c.bytes).has_value());
    }
    // A side of exactly kMaxSide is allowed, so the square of that side in the table fails on its
    // pixel total rather than on either side.
    EXPECT_TRUE(LMImageData::imageInfo(withSize(LMImageData::kMaxSide, 2)).has_value());
}

}  // namespace
