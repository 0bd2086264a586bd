// The account screens' own background work meeting the main thread: captcha loads on their
// queue while the picture is tapped again and the screen goes away, and camera frames
// arriving while the QR screen is left and shown again.
#include "tests/account-screens/AccountScreensFixture.h"

#include "account/login/LMRegisterViewController.h"
#include "account/login/LMSweepQRViewController.h"
#include "platform/ui/ImageView.h"
#include "tests/support/QrPicture.h"

namespace {

using account_screens::json;

class AccountThreadsTest : public account_screens::AccountScreensTest {};

TEST_F(AccountThreadsTest, CaptchaLoadsWhileThePictureIsTappedAndTheScreenGoes) {
    launch();
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        // Slow answers: loads are still running when the screen is dismissed.
        script({{"route", "passport/vcode.php"}, {"delay", 0.05}, {"count", 0}});
        LMViewUitily::defaultUitily().enterRegisterViewPush(false);
        driver->advance(1);
        driver->window().layoutIfNeeded();
        auto* screen = dynamic_cast<LMRegisterViewController*>(top());
        ASSERT_TRUE(screen && screen->vcodeImageView());
        for (int tap = 0; tap < 4; ++tap) screen->updateVcodeImage();
        if (round % 2 == 0) {
            ASSERT_TRUE(waitUntil([&] { return screen->httpCookie().has_value(); }));
            EXPECT_TRUE(screen->vcodeImageView()->image());
        }
        presented()->dismissViewControllerAnimated(false);
        driver->advance(1);
        settle(0.05);
        webCommand("clear");
    }
    EXPECT_GE(webRequests("passport", "vcode.php").size(), 6u);
}

TEST_F(AccountThreadsTest, FramesKeepComingWhileTheQRScreenLeavesAndReturns) {
    launch();
    logInMember("10086", "pw");
    const auto file = home().root() / "camera" / "frame.png";
    const auto frame = lumora::testing::qrFrame("http://elsewhere.example/code", 320, 480);
    ASSERT_TRUE(frame);
    ASSERT_TRUE(lumora::testing::writeGreyPng(*frame, file));
    json config = this->config();
    config["camera"] = {{"pictures", {file.string()}}};
    writeConfig(config);

    auto screen = std::make_shared<LMSweepQRViewController>();
    stack()->pushViewController(screen, false);
    driver->advance(0.1);
    auto over = std::make_shared<shell_test::CountingScreen>("over");
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        settle(0.02);
        driver->advance(2.3);  // the restarts after a read
        stack()->pushViewController(over, false);
        driver->advance(0.1);
        EXPECT_FALSE(screen->readerView()->isRunning());
        const uint64_t runs = screen->readerView()->reader().runs();
        stack()->popViewControllerAnimated(false);
        driver->advance(0.1);
        EXPECT_GT(screen->readerView()->reader().runs(), runs) << "started again on showing";
    }
    EXPECT_TRUE(webRequests("passport").empty());
}

}  // namespace
