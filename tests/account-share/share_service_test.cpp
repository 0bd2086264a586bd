// The share screen of the launched application against the simulated service: binding
// Twitter through its authorisation screen and Facebook through its session, Facebook's
// three roads, the tweet with its picture, the second Send while a post runs, and the
// background post finishing after the screen is gone.
#include "tests/app-shell/ShellTestSupport.h"

#include "account/tools/LMShareViewController.h"
#include "account/login/TwitterAuthorizationViewController.h"
#include "screenbase/LMNavigationController.h"
#include "platform/ui/AlertView.h"
#include "tests/app-widgets/WidgetTestSupport.h"
#include "tests/support/ServicesFixture.h"

#include <memory>
#include <string>

namespace {

using namespace shell_test;
using nlohmann::json;

// Launches the whole application against the simulated service and drives the share screen from
// binding to the closed screen. A test presents the screen with its type, text and picture, waits
// until it is bound, presses Send and then compares the tip with the requests the service
// recorded, read through posts(). Two clocks are in play: driver->advance moves the application's
// own delays, such as the 3.0 s before authorisation and before closing, while waitUntil waits in
// real time for service answers. Answers other than the normal one are queued before the step that
// uses them.
class ShareServiceTest : public lumora::testing::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        // A fatal failure in the base set-up only returns from that function, so without this
        // check the application would launch with no service behind it.
        if (HasFatalFailure()) return;
        CleanProcess::reset();
        app = std::make_unique<LMAppDelegate>();
        ui::Application::sharedApplication().setDelegate(app.get());
        ui::Application::sharedApplication().launch();
        driver = std::make_unique<ui::TestDriver>(app->window());
        driver->settle();
        driver->advance(4);  // past the splash
        shell_test::putAwayLaunchLoginPrompt(*driver);
        auto& account = LMOMGWebClientManager::defaultWebClient();
        // The web client is shared by the whole process, so each test starts with both native
        // Facebook roads off and no session, which leaves the graph road; tests switch on what
        // they need.
        account.facebook().setShareDialogAvailable(false);
        account.facebook().setShareSheetAvailable(false);
        account.facebook().closeAndClearTokenInformation();
    }
    void TearDown() override {
        // Delayed work gets time to run out while the application still exists. The driver is null
        // when SetUp stopped early, because TearDown runs even then.
        if (driver) driver->advance(5);
        driver.reset();
        // The delegate was handed over as a raw pointer, so it is detached and the run loop
        // drained before the application object is destroyed.
        ui::Application::sharedApplication().setDelegate(nullptr);
        foundation::RunLoop::main().runUntilIdle();
        app.reset();
        CleanProcess::reset();
        ServicesTest::TearDown();
    }
    std::shared_ptr<LMShareViewController> present(int type, const std::string& text, ui::ImagePtr image = nullptr) {
        auto screen = std::make_shared<LMShareViewController>();
        screen->setShareType(type);
        screen->setShareText(text);
        screen->setShareImage(std::move(image));
        driver->topViewController()->presentViewController(std::make_shared<LMNavigationController>(screen), false);
        driver->advance(0.5);
        // The caller shares ownership of the screen, so a test about its lifetime has to drop this
        // reference before it can see the screen go.
        return screen;
    }
    std::string tip() { return driver->textInViewWithTag(LMBaseViewController::kTipTag); }
    // Waits for the tip in real time.
    std::string awaitTip() {
        // The wait's result is not needed: after 5 s without a tip the return value is "", and the
        // caller's comparison fails. A tip left from an earlier step would be returned at once.
        waitUntil([&] { return !tip().empty(); }, 5);
        return tip();
    }
    json posts(const std::string& path) { return webRequests("outsideLogin", path); }
    bool awaitBound(LMShareViewController& screen) {
        return waitUntil([&] { return screen.isBand(); }, 5);
    }
    // Lets the authorisation screen come up 3.0 s after the editor and answer.
    bool bindTwitter(LMShareViewController& screen) {
        // Counted from the editor's appearance, 3.1 s is just past the 3.0 s delay; the next 0.5 s
        // lets the authorisation screen come up.
        driver->advance(3.1);
        driver->advance(0.5);
        const bool bound = awaitBound(screen);
        driver->advance(1);
        return bound;
    }
    static ui::ImagePtr picture() { return ui::Image::named("BG_balance.png"); }

    std::unique_ptr<LMAppDelegate> app;
    std::unique_ptr<ui::TestDriver> driver;
};

TEST_F(ShareServiceTest, TwitterUnboundAuthorisesThenPostsThePictureWithoutAReplyId) {
    auto screen = present(LMShareViewController::kTwitter, "分享一张图 ok", picture());
    EXPECT_EQ(screen->bangdingLabel()->text(), "未绑定");
    widget_test::expectSnapshotWithContent(*driver, "account-share-unbound");
    EXPECT_TRUE(driver->findByText("未绑定"));
    // present() has already used 0.5 s, so this makes 2.9 s, just short of the delay, and the 0.2
    // s below brings it to 3.1 s.
    driver->advance(2.4);
    EXPECT_TRUE(posts("twitter/authorize").empty()) << "the authorisation waits 3.0 s";
    driver->advance(0.2);
    driver->advance(0.5);
    ASSERT_TRUE(awaitBound(*screen));
    driver->advance(1);
    EXPECT_EQ(screen->bangdingLabel()->text(), "已绑定");
    // The editor is put back into editing after the authorisation screen, because the strip with
    // the binding label is its input accessory view and shows together with the keyboard.
    ASSERT_TRUE(driver->tap(*screen->inputTextView()));
    driver->advance(0.5);
    widget_test::expectSnapshotWithContent(*driver, "account-share-bound");
    EXPECT_TRUE(driver->findByText("已绑定"));
    EXPECT_EQ(posts("twitter/authorize").size(), 1u);
    EXPECT_TRUE(LMOMGWebClientManager::defaultWebClient().loadAccessToken().has_value()) << "kept in the token store";

    screen->sendButtonClick();
    // The flag is set within the click itself, before any answer can arrive, and is cleared by the
    // time the tip shows.
    EXPECT_TRUE(screen->isloadHttp());
    EXPECT_EQ(awaitTip(), "分享成功");
    EXPECT_FALSE(screen->isloadHttp());
    // With a picture the tweet goes to update_with_media; the tests without one find theirs under
    // statuses/update.
    const json records = posts("twitter/statuses/update_with_media");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["shareText"], "分享一张图 ok");
    EXPECT_EQ(records[0]["imageSize"], picture()->pngData().size());
    EXPECT_TRUE(records[0]["tokenKnown"].get<bool>());
    // Each field is a name and value pair, so field[0] is the name.
    for (const auto& field : records[0]["shareFields"]) EXPECT_NE(field[0], "in_reply_to_status_id");

    // The test's own reference must go first, or the weak pointer could never expire and the
    // closing could not be seen.
    std::weak_ptr<LMShareViewController> gone = screen;
    screen.reset();
    driver->advance(2.9);
    EXPECT_FALSE(gone.expired()) << "still shown before 3.0 s";
    driver->advance(0.2);
    driver->advance(1);
    EXPECT_TRUE(gone.expired()) << "closed 3.0 s after the post";
}

TEST_F(ShareServiceTest, ARefusedTwitterAuthorisationLeavesItUnboundAndSendAsksAgain) {
    webCommand("outsideLoginNext", {{"service", "twitter"}, {"outcome", "cancel"}});
    auto screen = present(LMShareViewController::kTwitter, "text");
    driver->advance(3.1);
    // The request is awaited first; otherwise the loop below could find no waiting text simply
    // because the authorisation screen had not come up yet.
    ASSERT_TRUE(waitUntil([&] { return posts("twitter/authorize").size() == 1; }, 5));
    // The service has answered; its refusal closes the authorisation screen once handled.
    ASSERT_TRUE(waitUntil([&] {
        driver->advance(0.1);
        return !driver->findByText(TwitterAuthorizationViewController::kWaitingText);
    }, 5)) << "the refused authorisation closes";
    driver->advance(1);
    EXPECT_EQ(screen->bangdingLabel()->text(), "未绑定");
    EXPECT_FALSE(screen->isBand());
    screen->sendButtonClick();
    EXPECT_EQ(tip(), "请先绑定");
    // Only 1.0 s passes after Send, well under the 3.0 s of the first authorisation, so a binding
    // here means that Send did not wait.
    driver->advance(0.5);
    driver->advance(0.5);
    ASSERT_TRUE(awaitBound(*screen)) << "Send opened the authorisation again at once";
    EXPECT_EQ(posts("twitter/authorize").size(), 2u);
}

TEST_F(ShareServiceTest, FacebookTakesTheFirstRoadThatCanBeShown) {
    const struct {
        const char* what;
        bool dialog, sheet;
        bool withPicture;
        std::string path;
        size_t imageSize;
    } cases[] = {
        {"native dialog", true, true, true, "facebook/dialog/share", 0},
        {"system sheet", false, true, true, "facebook/sheet/share", picture()->pngData().size()},
        {"graph with the picture", false, false, true, "facebook/graph/me/photos", picture()->pngData().size()},
        {"graph with icon2.png", false, false, false, "facebook/graph/me/photos",
         ui::Image::named("icon2.png")->pngData().size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto& facebook = LMOMGWebClientManager::defaultWebClient().facebook();
        // The session left by the previous round is cleared so that each round has to bind again.
        facebook.closeAndClearTokenInformation();
        facebook.setShareDialogAvailable(c.dialog);
        facebook.setShareSheetAvailable(c.sheet);
        // Records pile up over the rounds, and the last two rows share a path: the third row takes
        // its count from 0 to 1, the fourth from 1 to 2.
        const size_t before = posts(c.path).size();
        auto screen = present(LMShareViewController::kFacebook, "脸书 text", c.withPicture ? picture() : nullptr);
        ASSERT_TRUE(awaitBound(*screen)) << "the session opens at once";
        EXPECT_EQ(screen->bangdingLabel()->text(), "已绑定");
        screen->sendButtonClick();
        EXPECT_EQ(awaitTip(), "分享成功");
        const json records = posts(c.path);
        ASSERT_EQ(records.size(), before + 1);
        EXPECT_EQ(records.back()["shareText"], "脸书 text");
        EXPECT_EQ(records.back()["imageSize"], c.imageSize);
        // This passes the 3.0 s closing delay and also clears the tip, which the next round's
        // awaitTip would otherwise pick up.
        driver->advance(4);
        EXPECT_EQ(screen->presentingViewController(), nullptr) << "closed 3.0 s after";
    }
}

TEST_F(ShareServiceTest, FacebookFailuresAndACancelledSheet) {
    auto& facebook = LMOMGWebClientManager::defaultWebClient().facebook();
    facebook.setShareSheetAvailable(true);
    webCommand("shareNext", {{"target", "facebookSheet"}, {"outcome", "cancel"}});
    auto screen = present(LMShareViewController::kFacebook, "x");
    ASSERT_TRUE(awaitBound(*screen));
    screen->sendButtonClick();
    // A cancelled sheet gives no tip to wait for, so the end of the post is read from the loading
    // flag.
    ASSERT_TRUE(waitUntil([&] { return !screen->isloadHttp(); }, 5));
    EXPECT_EQ(tip(), "") << "a cancelled sheet shows no tip";
    driver->advance(4);

    facebook.setShareSheetAvailable(false);
    webCommand("shareNext", {{"target", "facebookGraph"}, {"outcome", "failure"}});
    screen = present(LMShareViewController::kFacebook, "y");
    // There is no wait for binding here, because the session opened for the first screen has not
    // been cleared.
    screen->sendButtonClick();
    EXPECT_EQ(awaitTip(), "分享失败，请稍后在试");
}

TEST_F(ShareServiceTest, ARefusedFacebookSessionAlerts) {
    webCommand("outsideLoginNext", {{"service", "facebook"}, {"outcome", "refused"}, {"code", 2}});
    auto screen = present(LMShareViewController::kFacebook, "x");
    ASSERT_TRUE(waitUntil([&] { return driver->visibleAlert() != nullptr; }, 5));
    driver->advance(0.5);
    // The alert is fetched again after time has passed, so the pointer used below is the current
    // one.
    ui::AlertView* alert = driver->visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "提示");
    EXPECT_EQ(alert->message(), "授权应用失败，请确定设置中是否允许授权应用");
    EXPECT_EQ(alert->numberOfButtons(), 1);
    EXPECT_TRUE(driver->tapAlertButton("确定"));
    EXPECT_FALSE(screen->isBand());
    EXPECT_EQ(screen->bangdingLabel()->text(), "未绑定");
}

TEST_F(ShareServiceTest, ASecondSendWhileAPostRunsTips) {
    auto screen = present(LMShareViewController::kTwitter, "x");
    ASSERT_TRUE(bindTwitter(*screen));
    // The delay keeps the first post running while the second Send arrives. The single record at
    // the end shows that the second was refused, not queued for later.
    script({{"route", "outsideLogin/twitter/statuses/update"}, {"delay", 0.5}});
    screen->sendButtonClick();
    screen->sendButtonClick();
    EXPECT_EQ(tip(), "数据正在请求中，请稍后");
    EXPECT_TRUE(screen->isloadHttp()) << "the running post goes on";
    ASSERT_TRUE(waitUntil([&] { return !screen->isloadHttp(); }, 5));
    EXPECT_EQ(posts("twitter/statuses/update").size(), 1u);
}

TEST_F(ShareServiceTest, APostThatEndsAfterTheScreenIsGoneTouchesNothing) {
    auto screen = present(LMShareViewController::kTwitter, "late");
    ASSERT_TRUE(bindTwitter(*screen));
    script({{"route", "outsideLogin/twitter/statuses/update"}, {"delay", 0.3}});
    screen->sendButtonClick();
    std::weak_ptr<LMShareViewController> gone = screen;
    screen->dismissViewControllerAnimated(false);  // the left bar button
    screen.reset();
    // The post is still held by its delay here, so the expired pointer shows that a running post
    // does not keep the screen alive.
    driver->advance(0.5);
    EXPECT_TRUE(gone.expired());
    ASSERT_TRUE(waitUntil([&] { return posts("twitter/statuses/update").size() == 1; }, 5));
    // The request is recorded before its answer has been handled, so this leaves time for the late
    // answer to arrive and do whatever it would do.
    settle(0.5);
    EXPECT_EQ(tip(), "");
    EXPECT_FALSE(ui::Application::sharedApplication().isNetworkActivityIndicatorVisible());
}

}  // namespace
