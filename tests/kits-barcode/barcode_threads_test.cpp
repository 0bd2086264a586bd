// Frames keep arriving on the reader's thread while the main thread stops and restarts the
// reader and moves its crop: every read reaches the delegate during its own run only.
#include "platform/kits/BarcodeReader.h"
#include "tests/support/MainLoopWait.h"
#include "tests/support/QrPicture.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

namespace {

// Stops and restarts a barcode reader in forty rounds while its source supplies a picture of one
// QR code. The delegate checks in both callbacks that a run is on, testing its own flag, which the
// loop sets after start and clears after stop, together with the reader's state. Its fields have
// no lock, so the callbacks must come from the main loop that the test pumps.
class RunCheckingDelegate : public kits::BarcodeReaderDelegate {
public:
    void barcodeReaderDidShowFrame(kits::BarcodeReader& reader, const std::shared_ptr<const kits::GreyFrame>&) override {
        EXPECT_TRUE(running && reader.isRunning());
        ++shown;
    }
    void barcodeReaderDidReadSymbols(kits::BarcodeReader& reader, const std::vector<std::string>& symbols,
                                     const std::shared_ptr<const kits::GreyFrame>&) override {
        EXPECT_TRUE(running && reader.isRunning());
        EXPECT_EQ(symbols, std::vector<std::string>{"again and again"});
        ++reads;
    }
    bool running = false;
    int shown = 0;
    int reads = 0;
};

TEST(BarcodeReaderThreads, StopsAndRestartsWhileFramesArrive) {
    foundation::RunLoop::main().bindToCurrentThread();
    foundation::RunLoop::main().useVirtualClock(true);
    lumora::testing::TestHome home;
    const auto frame = lumora::testing::qrFrame("again and again", 160, 160);
    ASSERT_TRUE(frame);
    ASSERT_TRUE(lumora::testing::writeGreyPng(*frame, home.root() / "code.png"));

    RunCheckingDelegate delegate;
    kits::BarcodeReader reader(std::make_unique<kits::ImageFileFrameSource>(
        std::vector<std::filesystem::path>{home.root() / "code.png"}));
    reader.setFrameInterval(0);
    reader.setDelegate(&delegate);
    for (int round = 0; round < 40; ++round) {
        ASSERT_TRUE(reader.start());
        delegate.running = true;
        const int readsBefore = delegate.reads;
        reader.setScanCrop({0.01 * (round % 5), 0, 1, 1});
        // Rounds 0, 4, 8 and so on to 36 wait for a fresh read; the others pump once and stop with
        // a frame possibly still under way.
        if (round % 4 == 0)
            ASSERT_TRUE(lumora::testing::runMainLoopUntil([&] { return delegate.reads > readsBefore; }));
        else
            foundation::RunLoop::main().runUntilIdle();
        reader.stop();
        delegate.running = false;
        // Pumping with the flag down brings out a delivery left over from the ended run, which
        // would fail the delegate's check.
        foundation::RunLoop::main().runUntilIdle();
    }
    // Ten of the forty rounds wait for a read, hence the floor of ten.
    EXPECT_GE(delegate.reads, 10);
    EXPECT_GT(delegate.shown, 0);
    // The total must come to two runs a round, although start is called once in each.
    EXPECT_EQ(reader.runs(), 80u);
}

}  // namespace
