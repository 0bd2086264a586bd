// Grey frames from capture buffers and PNG files (read again as they change), barcodes found
// inside the scan crop, and the reader delivering on the main loop only for the run in
// progress; a FIFO among the pictures never opened.
#include "platform/kits/BarcodeReader.h"
#include "tests/support/FifoReaderWatch.h"
#include "tests/support/MainLoopWait.h"
#include "tests/support/QrPicture.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using kits::GreyFrame;
using kits::PixelFormat;
using kits::ScanCrop;

// Each byte holds its own offset, wrapping to 0 after 255, so the expected pixels in the table can
// be read as positions in the buffer.
std::vector<uint8_t> counting(size_t size) {
    std::vector<uint8_t> bytes(size);
    std::iota(bytes.begin(), bytes.end(), uint8_t{0});
    return bytes;
}

struct ConversionCase {
    const char* name;
    PixelFormat format;
    int width, height;
    // 0 means that the rows follow each other without padding.
    size_t bytesPerLine;
    size_t bufferSize;
    std::optional<std::vector<uint8_t>> expected;  // nullopt: refused
};

TEST(GreyFrames, FromCaptureBuffers) {
    const size_t huge = std::numeric_limits<size_t>::max();
    // Yuyv takes two bytes a pixel, the grey one first, and its pixels come in pairs: width 3
    // still uses 8 bytes a row, so the second row starts at 8 and not at 6. The last row needs no
    // padding: 4 x 2 at 12 bytes a line needs 12 + 8 = 20, and 19 is refused. With the largest
    // size_t as line length, the sum for two rows, line + 2, would wrap to 1 and seem to fit in
    // 64. The buffer of the too wide case is large enough, so only the side limit refuses it.
    const ConversionCase cases[] = {
        {"yuyv tight", PixelFormat::Yuyv, 4, 2, 0, 16, std::vector<uint8_t>{0, 2, 4, 6, 8, 10, 12, 14}},
        {"yuyv odd width keeps its pair", PixelFormat::Yuyv, 3, 2, 0, 16, std::vector<uint8_t>{0, 2, 4, 8, 10, 12}},
        {"yuyv padded rows, last row short", PixelFormat::Yuyv, 4, 2, 12, 20,
         std::vector<uint8_t>{0, 2, 4, 6, 12, 14, 16, 18}},
        {"yuyv one byte short", PixelFormat::Yuyv, 4, 2, 12, 19, std::nullopt},
        {"yuyv line shorter than its pixels", PixelFormat::Yuyv, 4, 2, 6, 64, std::nullopt},
        {"grey tight", PixelFormat::Grey, 5, 3, 0, 15,
         std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        {"grey one byte short", PixelFormat::Grey, 5, 3, 0, 14, std::nullopt},
        {"grey padded rows", PixelFormat::Grey, 5, 3, 8, 21,
         std::vector<uint8_t>{0, 1, 2, 3, 4, 8, 9, 10, 11, 12, 16, 17, 18, 19, 20}},
        {"line longer than the buffer", PixelFormat::Grey, 2, 2, huge, 64, std::nullopt},
        {"no width", PixelFormat::Grey, 0, 2, 0, 64, std::nullopt},
        {"no height", PixelFormat::Yuyv, 2, 0, 0, 64, std::nullopt},
        {"negative width", PixelFormat::Grey, -4, 2, 0, 64, std::nullopt},
        {"too wide", PixelFormat::Grey, kits::kMaxFrameSide + 1, 1, 0, size_t{kits::kMaxFrameSide} + 1,
         std::nullopt},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> buffer = counting(c.bufferSize);
        const std::optional<GreyFrame> frame =
            kits::greyFrameFrom(c.format, buffer.data(), buffer.size(), c.width, c.height, c.bytesPerLine);
        // Once both sides agree on having a value, the pixels expected below can be read without a
        // further check.
        ASSERT_EQ(frame.has_value(), c.expected.has_value());
        if (!frame) continue;
        EXPECT_EQ(frame->width, c.width);
        EXPECT_EQ(frame->height, c.height);
        EXPECT_EQ(frame->pixels, *c.expected);
    }
    // The size of 4 would be enough for 2 x 2, so it is the null pointer that is refused.
    EXPECT_FALSE(kits::greyFrameFrom(PixelFormat::Grey, nullptr, 4, 2, 2));
}

// Encodes in two passes with libpng's simplified API: the first call has no memory to write to and
// only gives the size, the second writes into a string of that size. A row stride of 0 means
// tightly packed rows, so `pixels` must hold width * height * channels bytes.
std::string pngOf(int width, int height, int format, const std::vector<uint8_t>& pixels) {
    png_image image;
    // libpng needs the structure zeroed, with only the version and the picture's description set,
    // before its first use.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = static_cast<png_uint_32>(format);
    png_alloc_size_t size = 0;
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr));
    std::string bytes(size, '\0');
    EXPECT_TRUE(png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr));
    // The second call stores the number of bytes written in `size`, so the string is cut to what
    // is really PNG data.
    bytes.resize(size);
    return bytes;
}

TEST(GreyFrames, FromPngFiles) {
    const std::string grey = pngOf(3, 2, PNG_FORMAT_GRAY, {0, 100, 255, 7, 8, 9});
    auto frame = kits::greyFrameFromPng(grey);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, 3);
    EXPECT_EQ(frame->height, 2);
    EXPECT_EQ(frame->pixels, (std::vector<uint8_t>{0, 100, 255, 7, 8, 9}));

    // Colour comes in as its luminance; transparency as white paper.
    auto colour = kits::greyFrameFromPng(pngOf(2, 1, PNG_FORMAT_RGB, {255, 255, 255, 0, 0, 0}));
    ASSERT_TRUE(colour);
    EXPECT_EQ(colour->pixels, (std::vector<uint8_t>{255, 0}));
    // The pixels are pairs of grey and alpha: {0, 0} is black but fully transparent and becomes
    // 255, while {0, 255} is opaque black and stays 0.
    auto seeThrough = kits::greyFrameFromPng(pngOf(2, 1, PNG_FORMAT_GA, {0, 0, 0, 255}));
    ASSERT_TRUE(seeThrough);
    EXPECT_EQ(seeThrough->pixels, (std::vector<uint8_t>{255, 0}));

    EXPECT_FALSE(kits::greyFrameFromPng(""));
    EXPECT_FALSE(kits::greyFrameFromPng("not a picture"));
    // The first half has a good signature and header, so the refusal has to come from the missing
    // picture data.
    EXPECT_FALSE(kits::greyFrameFromPng(grey.substr(0, grey.size() / 2)));
}

TEST(GreyFrames, PictureFilesInTurnLeavingOutUnreadableOnes) {
    lumora::testing::TestHome home;
    const auto dark = home.root() / "dark.png", light = home.root() / "light.png";
    ASSERT_TRUE(lumora::testing::writeGreyPng(GreyFrame{2, 1, {0, 0}}, dark));
    ASSERT_TRUE(lumora::testing::writeGreyPng(GreyFrame{2, 1, {200, 200}}, light));
    lumora::testing::writeFile(home.root() / "broken.png", "PNG?");

    // Two readable pictures with two bad entries between them. The source opens, and the turns go
    // dark, light, dark: a bad entry is passed over and does not use up a frame.
    kits::ImageFileFrameSource source({dark, home.root() / "missing.png", home.root() / "broken.png", light});
    ASSERT_TRUE(source.open());
    std::vector<uint8_t> seen;
    for (int i = 0; i < 5; ++i) seen.push_back(source.nextFrame(0)->pixels[0]);
    EXPECT_EQ(seen, (std::vector<uint8_t>{0, 200, 0, 200, 0}));
    source.close();
    EXPECT_FALSE(source.nextFrame(0));

    // With no readable picture at all open() fails, and asking for a frame afterwards gives none.
    kits::ImageFileFrameSource none({home.root() / "missing.png", home.root() / "broken.png"});
    EXPECT_FALSE(none.open());
    EXPECT_FALSE(none.nextFrame(0));
}

// The picture camera reads its file at every turn, as a camera sees what is before it now:
// a code written into the picture after the source opened is in the next frame; a file
// caught half written, or gone, keeps the last good picture.
TEST(GreyFrames, APictureFileGivesItsNewContentFromTheNextFrame) {
    lumora::testing::TestHome home;
    const auto file = home.root() / "camera.png";
    const std::string text = "qrlogin.php?code=later";
    const auto code = lumora::testing::qrFrame(text, 160, 160);
    ASSERT_TRUE(code);
    const GreyFrame blank{160, 160, std::vector<uint8_t>(160 * 160, 255)};
    const std::string blankPng = pngOf(160, 160, PNG_FORMAT_GRAY, blank.pixels);
    const std::string codePng = pngOf(160, 160, PNG_FORMAT_GRAY, code->pixels);
    // It differs from the other two in size as well as in pixels, so no frame can be taken for the
    // wrong picture.
    const std::string otherPng = pngOf(2, 1, PNG_FORMAT_GRAY, {10, 20});
    lumora::testing::writeFile(file, blankPng);

    // Which of the pictures a frame is.
    const auto pictureOf = [&](const std::optional<GreyFrame>& frame) -> std::string {
        // A missing frame gets a name of its own, so a failure prints what came and not just that
        // the frames differ.
        if (!frame) return "none";
        if (frame->pixels == blank.pixels) return "blank";
        if (frame->pixels == code->pixels) return "code";
        if (frame->pixels == std::vector<uint8_t>{10, 20}) return "other";
        return "something else";
    };
    kits::ImageFileFrameSource source({file});
    ASSERT_TRUE(source.open());
    EXPECT_EQ(pictureOf(source.nextFrame(0)), "blank");

    struct Step {
        const char* name;
        std::optional<std::string> bytes;  // nullopt: the file removed
        const char* expected;              // the next frames' picture
    };
    // The order matters. The bad contents follow a good code picture, so "code" there means the
    // last good picture was kept. The half-written bytes are of the other picture, so using any
    // part of them would show. "Written whole" then proves that the source had not given up on the
    // file.
    const Step steps[] = {
        {"a code written into it", codePng, "code"},
        {"half written", otherPng.substr(0, otherPng.size() / 2), "code"},
        {"emptied", std::string(), "code"},
        {"not a picture", std::string("PNG?"), "code"},
        {"removed", std::nullopt, "code"},
        {"written whole", otherPng, "other"},
        {"the code again", codePng, "code"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.bytes) {
            lumora::testing::writeFile(file, *step.bytes);
        } else {
            std::filesystem::remove(file);
        }
        // Asked twice, because a kept picture has to last for more than one frame.
        EXPECT_EQ(pictureOf(source.nextFrame(0)), step.expected);
        EXPECT_EQ(pictureOf(source.nextFrame(0)), step.expected);
    }
    // The last step left the code in place; this shows that the frame is not only equal but can
    // still be read. value() throws if there is no frame, so the test would fail there.
    EXPECT_EQ(kits::scanBarcodes(source.nextFrame(0).value()), std::vector<std::string>{text});

    // A file that gave no picture yet is passed over until it gives one.
    const auto later = home.root() / "later.png";
    // The second file does not exist yet, and the first alone is enough for open() to succeed.
    kits::ImageFileFrameSource two({file, later});
    ASSERT_TRUE(two.open());
    EXPECT_EQ(pictureOf(two.nextFrame(0)), "code");
    EXPECT_EQ(pictureOf(two.nextFrame(0)), "code");
    lumora::testing::writeFile(later, otherPng);
    std::vector<std::string> seen;
    for (int i = 0; i < 3; ++i) seen.push_back(pictureOf(two.nextFrame(0)));
    // The two frames before were both the first file's, with the second passed over each time. Its
    // turn comes next, so the new picture is first, and from then on the two alternate.
    EXPECT_EQ(seen, (std::vector<std::string>{"other", "code", "other"}));
}

TEST(BarcodeScanner, FindsCodesInsideTheCropOnly) {
    // The text mixes ASCII with Chinese characters and has to come back byte for byte in UTF-8.
    const std::string text = "http://127.0.0.1:8080/passport/qrlogin.php?code=二维码&x=1";
    const auto frame = lumora::testing::qrFrame(text, 320, 480);
    ASSERT_TRUE(frame);
    const double nan = std::nan("");
    struct Case {
        const char* name;
        ScanCrop crop;
        bool found;
    };
    // A crop is left, top, width and height as fractions of the frame. The login window, 250 x 335
    // at (35, 35) of a 320 x 460 screen, becomes x 35 to 285 and about y 37 to 386 in this 320 x
    // 480 frame. A crop from -0.5 with size 2 reaches 1.5 and is cut to the whole frame. Crops
    // that are empty, not a number or fully outside give no result, not an error.
    const Case cases[] = {
        {"whole frame", {}, true},
        {"the login screen's window", {35.0 / 320, 35.0 / 460, 250.0 / 320, 335.0 / 460}, true},
        {"beyond the edges is cut to the frame", {-0.5, -0.5, 2, 2}, true},
        {"left strip without the code", {0, 0, 0.1, 1}, false},
        {"bottom strip without the code", {0, 0.85, 1, 0.15}, false},
        {"half of the code", {0, 0, 0.5, 1}, false},
        {"no width", {0.2, 0.2, 0, 0.5}, false},
        {"not a number", {nan, 0, 1, 1}, false},
        {"outside the frame", {1.2, 0, 0.5, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> found = kits::scanBarcodes(*frame, c.crop);
        if (c.found) {
            EXPECT_EQ(found, std::vector<std::string>{text});
        } else {
            EXPECT_TRUE(found.empty());
        }
    }

    GreyFrame wrongSize = *frame;
    // One pixel fewer than 320 * 480 = 153600: a frame whose size does not match its pixels gives
    // nothing and must not be read past its end.
    wrongSize.pixels.pop_back();
    EXPECT_TRUE(kits::scanBarcodes(wrongSize).empty());
    EXPECT_TRUE(kits::scanBarcodes(GreyFrame{}).empty());
    EXPECT_TRUE(kits::scanBarcodes(GreyFrame{1, 1, {0}}).empty());
}

// Notes what the reader delivers. It has no lock, as the deliveries come on the main loop, which
// the test's own thread runs.
class RecordingReaderDelegate : public kits::BarcodeReaderDelegate {
public:
    void barcodeReaderDidShowFrame(kits::BarcodeReader&, const std::shared_ptr<const GreyFrame>& frame) override {
        ++shown;
        // Sharing ownership keeps the frame alive for checks after the callback has returned.
        lastShown = frame;
    }
    void barcodeReaderDidReadSymbols(kits::BarcodeReader&, const std::vector<std::string>& symbols,
                                     const std::shared_ptr<const GreyFrame>& frame) override {
        // One element for each delivery, so the tests can tell the first read from later ones.
        reads.push_back(symbols);
        EXPECT_TRUE(frame);
    }
    int shown = 0;
    std::shared_ptr<const GreyFrame> lastShown;
    std::vector<std::vector<std::string>> reads;
};

class BarcodeReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test thread becomes the main loop's thread, so deliveries wait until the test runs
        // the loop. The tests below use this to decide when anything can arrive.
        foundation::RunLoop::main().bindToCurrentThread();
        foundation::RunLoop::main().useVirtualClock(true);
        const auto frame = lumora::testing::qrFrame("read me", 160, 160);
        ASSERT_TRUE(frame);
        ASSERT_TRUE(lumora::testing::writeGreyPng(*frame, code));
    }
    // Runs what is still queued while the delegate exists, so that nothing is left on the shared
    // main loop for the next test.
    void TearDown() override { foundation::RunLoop::main().runUntilIdle(); }
    std::unique_ptr<kits::BarcodeReader> reader(const std::filesystem::path& file) {
        return reader(std::vector<std::filesystem::path>{file});
    }
    std::unique_ptr<kits::BarcodeReader> reader(std::vector<std::filesystem::path> files) {
        auto made =
            std::make_unique<kits::BarcodeReader>(std::make_unique<kits::ImageFileFrameSource>(std::move(files)));
        // A short interval, so that tests which wait for several frames end quickly.
        made->setFrameInterval(0.005);
        // The reader is given a plain pointer. The readers are locals of the tests and the
        // delegate is a member, so the reader is gone first.
        made->setDelegate(&delegate);
        return made;
    }

    // Must stay ahead of `code`, whose path is made from it; members are initialised in the order
    // of their declaration.
    lumora::testing::TestHome home;
    std::filesystem::path code = home.root() / "code.png";
    RecordingReaderDelegate delegate;
};

TEST_F(BarcodeReaderTest, DeliversReadsAndFramesOnTheMainLoop) {
    auto reading = reader(code);
    reading->setZoom(1.5);
    EXPECT_EQ(reading->zoom(), 1.5);
    ASSERT_TRUE(reading->start());
    EXPECT_TRUE(reading->isRunning());
    // Symbols and frames come through separate callbacks, so the loop runs until both have
    // arrived.
    ASSERT_TRUE(lumora::testing::runMainLoopUntil([&] { return !delegate.reads.empty() && delegate.shown > 0; }));
    EXPECT_EQ(delegate.reads.front(), std::vector<std::string>{"read me"});
    // The zoom of 1.5 does not change the size of the frame handed out.
    EXPECT_EQ(delegate.lastShown->width, 160);
    reading->stop();
    EXPECT_FALSE(reading->isRunning());
}

TEST_F(BarcodeReaderTest, NothingOfAStoppedRunArrives) {
    auto reading = reader(code);
    ASSERT_TRUE(reading->start());
    // The first frame's read is posted before the second frame is taken.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Sleeps and does not run the main loop, so what the reader posts stays queued. The deadline
    // uses the steady clock because the main loop is on a virtual one.
    while (reading->framesTaken() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(reading->framesTaken(), 2u);
    reading->stop();
    // The first frame's read is queued by now, and running the loop after stop() must discard it.
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(delegate.reads.empty());
    EXPECT_EQ(delegate.shown, 0);

    // A new run delivers again.
    ASSERT_TRUE(reading->start());
    ASSERT_TRUE(lumora::testing::runMainLoopUntil([&] { return !delegate.reads.empty(); }));
    // The reader goes on running; only the delegate is taken away.
    reading->setDelegate(nullptr);
    const size_t before = delegate.reads.size();
    // The condition is never met, so the loop runs for the whole 0.05, ten times the frame
    // interval, which leaves time for a wrong delivery to show.
    lumora::testing::runMainLoopUntil([] { return false; }, 0.05);
    EXPECT_EQ(delegate.reads.size(), before) << "a cleared delegate hears nothing";
}

// The scanner is opened first, then pointed at the code: a code written into its picture
// while it runs is read.
TEST_F(BarcodeReaderTest, ACodeWrittenIntoThePictureWhileItRunsIsRead) {
    const auto file = home.root() / "camera.png";
    ASSERT_TRUE(lumora::testing::writeGreyPng(GreyFrame{160, 160, std::vector<uint8_t>(160 * 160, 255)}, file));
    auto reading = reader(file);
    ASSERT_TRUE(reading->start());
    // Two frames taken from the white picture show that the reader was already running before the
    // code appears.
    ASSERT_TRUE(lumora::testing::runMainLoopUntil([&] { return delegate.shown > 0 && reading->framesTaken() >= 2; }));
    // Delivers whatever is queued, so the check that follows covers every read posted so far.
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(delegate.reads.empty());

    // Overwrites the file in place. The reader may catch it half written, and then keeps the last
    // good picture until a later turn.
    std::filesystem::copy_file(code, file, std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(lumora::testing::runMainLoopUntil([&] { return !delegate.reads.empty(); }))
        << "the new picture was never read; frames taken: " << reading->framesTaken();
    EXPECT_EQ(delegate.reads.front(), std::vector<std::string>{"read me"});
    reading->stop();
}

// A FIFO among the pictures (or a picture replaced by one while the scanner shows) is never
// opened: opening it would wait for a writer, on the main loop in start(), and in the
// reader's thread that stop() joins. The scanner starts and stops, and reads the other
// picture's code. (Were it opened, the watch would see it and let the open go.)
TEST_F(BarcodeReaderTest, AFifoAmongThePicturesIsNeverOpened) {
    struct Case {
        const char* name;
        bool fromTheStart;  // else it replaces a picture while the scanner runs
    };
    const Case cases[] = {
        {"a FIFO among the pictures", true},
        {"a picture replaced by a FIFO while the scanner runs", false},
    };
    const GreyFrame blank{160, 160, std::vector<uint8_t>(160 * 160, 255)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a folder of its own, so the names can be the same without the first FIFO
        // getting in the way.
        const auto folder = home.root() / (c.fromTheStart ? "fifo-first" : "fifo-later");
        std::filesystem::create_directories(folder);
        const auto fifo = folder / "fifo", camera = folder / "camera.png";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
        // The picture is another name of the FIFO, so that the watch never opens the picture.
        if (c.fromTheStart) {
            // A hard link: camera.png is then the FIFO itself under a second name, and opening
            // either name would open it.
            ASSERT_EQ(::link(fifo.c_str(), camera.c_str()), 0) << std::strerror(errno);
        } else {
            ASSERT_TRUE(lumora::testing::writeGreyPng(blank, camera));
        }
        // Must exist before start(), as the refusal may be logged while the source opens.
        lumora::testing::LogCapture log;
        // The test looks for this exact text, so a change of the log message's wording has to be
        // made here too.
        const std::string refused = camera.string() + " is not a regular file (a FIFO)";
        lumora::testing::FifoReaderWatch watch(fifo);
        auto reading = reader(std::vector<std::filesystem::path>{camera, code});  // stops before the watch ends

        ASSERT_TRUE(reading->start());
        if (!c.fromTheStart) {
            // Lets the reader get past its start, so that the FIFO is met by the running thread
            // and not in start().
            ASSERT_TRUE(lumora::testing::runMainLoopUntil([&] { return reading->framesTaken() >= 2; }));
            const auto replacing = folder / "camera.png.new";
            ASSERT_EQ(::link(fifo.c_str(), replacing.c_str()), 0) << std::strerror(errno);
            // A rename replaces the picture in one step, so the reader finds either the old
            // picture or the FIFO, never a missing file.
            std::filesystem::rename(replacing, camera);
            // Its next turn finds the FIFO.
            lumora::testing::runMainLoopUntil([&] { return log.contains(refused) || watch.readersSeen() > 0; });
        }
        EXPECT_TRUE(log.contains(refused)) << log.all();
        // In the second case the code may have been read before the swap, so only a further read
        // shows that the reader is still going.
        const size_t readsBefore = delegate.reads.size();
        ASSERT_TRUE(lumora::testing::runMainLoopUntil([&] { return delegate.reads.size() > readsBefore; }))
            << "frames taken: " << reading->framesTaken();
        EXPECT_EQ(delegate.reads.back(), std::vector<std::string>{"read me"});
        reading->stop();
        EXPECT_FALSE(reading->isRunning());
        // Checked after stop(), when the reader's thread has ended and can open nothing more.
        EXPECT_EQ(watch.readersSeen(), 0) << "someone opened the FIFO";
    }
}

TEST_F(BarcodeReaderTest, ASourceThatDoesNotOpenDoesNotStart) {
    auto reading = reader(home.root() / "missing.png");
    EXPECT_FALSE(reading->start());
    EXPECT_FALSE(reading->isRunning());
    // A reader without a source can be made; it just does not start.
    kits::BarcodeReader empty(nullptr);
    EXPECT_FALSE(empty.start());
}

}  // namespace
