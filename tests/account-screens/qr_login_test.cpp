// QR-code login with the real account manager and the camera reader reading PNG files: a
// code made with libqrencode confirms a web login waiting at the simulated passport; codes
// of anywhere else are refused before anything is sent; the reader and the sweep restart
// 2.0 and 2.2 s after a read; leaving stops both; a code read once the side menu closed over
// the screen is confirmed on it.
#include "tests/account-screens/AccountScreensFixture.h"

#include "LumoraModel/model/LMServiceConfig.h"
#include "account/login/LMSweepQRViewController.h"
#include "app/LMLeftViewController.h"
#include "platform/foundation/Reachability.h"
#include "screenbase/SlideFrameController.h"
#include "tests/support/QrPicture.h"

#include <functional>

namespace {

using account_screens::json;

class QRLoginTest : public account_screens::AccountScreensTest {
protected:
    // The camera reads this picture (a code of `text`, or a blank frame).
    void cameraShows(const std::optional<std::string>& text) {
        const auto file = home().root() / "camera" / "frame.png";
        std::optional<kits::GreyFrame> frame =
            text ? lumora::testing::qrFrame(*text, 320, 480, 4) : kits::GreyFrame{320, 480, std::vector<uint8_t>(320 * 480, 250)};
        ASSERT_TRUE(frame);
        ASSERT_TRUE(lumora::testing::writeGreyPng(*frame, file));
        json config = this->config();
        config["camera"] = {{"pictures", {file.string()}}};
        writeConfig(config);
    }
    // The screen pushed above the home screen, appeared.
    // Held by the test too: the screen may leave the stack while the test still reads it.
    std::shared_ptr<LMSweepQRViewController> pushScreen() {
        auto screen = std::make_shared<LMSweepQRViewController>();
        stack()->pushViewController(screen, false);
        driver->advance(0.1);
        return screen;
    }
    ui::View* line(LMSweepQRViewController& screen) {
        ui::View* found = screen.view().viewWithTag(LMSweepQRViewController::kScanLineTag);
        return found == &screen.view() ? nullptr : found;
    }
    bool sweeping(LMSweepQRViewController& screen) {
        ui::View* scan = line(screen);
        return scan && !scan->isHidden() && !scan->layer().animationKeys().empty();
    }
    // The tip on the screen's own view (also while it leaves).
    static std::string tipOn(ui::ViewController& screen) {
        ui::View* cover = screen.view().viewWithTag(LMBaseViewController::kTipTag);
        if (!cover) return "";
        std::string text;
        for (const auto& sub : cover->subviews()) text += sub->displayedText();
        return text;
    }
    // A member logged in, the screen opened as its stack's root by the side menu's row; the
    // camera shows a code of elsewhere (the reader stops at each read and opens the camera
    // again 2 s later).
    const ui::IndexPath kQrRow = ui::IndexPath::forRow(4, 1);
    void openFromTheSideMenu(LMSweepQRViewController*& screen) {
        launch();
        logInMember("10086", "pw");
        cameraShows("http://evil.example/qrlogin.php");
        ASSERT_NO_FATAL_FAILURE(openSideMenu());
        ASSERT_TRUE(driver->tapRow(*sideMenu().tableView(), kQrRow));
        driver->advance(1);
        screen = dynamic_cast<LMSweepQRViewController*>(top());
        ASSERT_TRUE(screen);
    }
    json openWebLogin() {
        auto reply = service().post("/web/qrLogin", json::object());
        EXPECT_TRUE(reply.ok) << reply.error;
        return reply.body;
    }
};

TEST_F(QRLoginTest, ACodeFromTheCameraConfirmsThePendingWebLogin) {
    launch();
    logInMember("10086", "pw-qr&1");
    const json web = openWebLogin();
    cameraShows(web["url"].get<std::string>());
    auto screen = pushScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->readerView()->zoom(), 1.5);
    EXPECT_EQ(screen->view().viewWithTag(LMSweepQRViewController::kStartCoverTag), nullptr)
        << "the start cover is gone once the screen shows";

    ASSERT_TRUE(waitUntil([&] { return !webRequests("passport", "qrlogin.php").empty(); }));
    const json sent = webRequests("passport", "qrlogin.php")[0];
    EXPECT_EQ(sent["query"], (json::array({{"code", web["code"]}, {"user_id", "10086"}, {"password", "pw-qr&1"}})));
    EXPECT_EQ(sent["confirmedUserId"], "10086");
    ASSERT_TRUE(waitUntil([&] { return tipOn(*screen) == "登录成功"; }));
    driver->advance(1);
    EXPECT_NE(top(), screen.get()) << "back to the root";
    EXPECT_EQ(stack()->viewControllers().size(), 1u);
}

TEST_F(QRLoginTest, TheScreenWithItsMasksAndLine) {
    launch();
    logInMember("10086", "pw");
    cameraShows(std::nullopt);
    auto screen = pushScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(driver->navigationTitles().back(), "二维码登录");
    // Blank frames are never read, so the reader and the sweep run from the start.
    EXPECT_TRUE(sweeping(*screen));
    EXPECT_TRUE(screen->readerView()->isRunning());
    ASSERT_TRUE(waitUntil([&] { return screen->readerView()->shownFrame() != nullptr; }));
    driver->advance(2);
    expectSnapshot("account-qr-login", {"请将二维码图像置于方形区域中央扫描"});
    const ui::Rect frame = line(*screen)->frame();
    EXPECT_EQ(frame.x(), 35);
    EXPECT_EQ(frame.width(), 250);
    EXPECT_EQ(frame.y(), 480 - 154) << "the pass runs to the bottom of the window";
    const kits::ScanCrop crop = screen->readerView()->scanCrop();
    EXPECT_EQ(crop, (kits::ScanCrop{35.0 / 320, 35.0 / 460, 250.0 / 320, 335.0 / 460}));
    // Each finished pass starts the next one.
    driver->advance(10);
    EXPECT_TRUE(sweeping(*screen));

    // Hiding the line leaves the sweep and the reader running; showing it brings it back.
    screen->scanHidden();
    EXPECT_TRUE(line(*screen)->isHidden());
    EXPECT_FALSE(line(*screen)->layer().animationKeys().empty());
    EXPECT_TRUE(screen->readerView()->isRunning());
    screen->scanShow();
    EXPECT_TRUE(sweeping(*screen));
}

TEST_F(QRLoginTest, ReaderAndSweepRestartAfterARead) {
    launch();
    logInMember("10086", "pw");
    cameraShows(std::nullopt);
    auto screen = pushScreen();
    ASSERT_TRUE(screen);
    kits::BarcodeReader& reader = screen->readerView()->reader();
    const uint64_t runs = reader.runs();

    screen->readerViewDidReadSymbols(*screen->readerView(), {"http://evil.example/qrlogin.php"}, nullptr);
    EXPECT_EQ(tip(), "不是一个有效的Lumora登录二维码！");
    EXPECT_FALSE(reader.isRunning());
    EXPECT_EQ(line(*screen), nullptr);
    driver->advance(1.9);
    EXPECT_FALSE(reader.isRunning());
    driver->advance(0.2);
    EXPECT_TRUE(reader.isRunning());
    EXPECT_EQ(reader.runs(), runs + 2) << "stopped once, started again";
    EXPECT_EQ(line(*screen), nullptr);
    driver->advance(0.2);
    EXPECT_TRUE(sweeping(*screen));
    settle(0.1);
    EXPECT_TRUE(webRequests("passport").empty()) << "nothing went anywhere";

    // An empty read changes nothing.
    screen->readerViewDidReadSymbols(*screen->readerView(), {}, nullptr);
    EXPECT_TRUE(reader.isRunning());
}

TEST_F(QRLoginTest, OnlyCodesOfThePassportServiceAreTaken) {
    launch();
    const std::string passport = LMServiceConfig::passportRoot();
    const std::string port = std::to_string(service().addresses()["web"][0]["port"].get<int>());
    ASSERT_EQ(passport, "http://127.0.0.1:" + port + "/passport/");
    struct Case {
        std::string text;
        bool taken;
    };
    const Case cases[] = {
        {passport + "qrlogin.php?code=ab12", true},
        {"HTTP://127.0.0.1:" + port + "/passport/qrlogin.php?code=1", true},
        {"http://evil.example/?p=" + passport, false},
        {"http://evil.example/" + passport, false},
        {"http://evil.example/qr?next=" + passport + "qrlogin.php", false},
        {"http://127.0.0.1:" + std::to_string(std::stoi(port) + 1) + "/passport/qrlogin.php", false},
        {"https://127.0.0.1:" + port + "/passport/qrlogin.php", false},
        {"http://127.0.0.1:" + port + "@evil.example/passport/qrlogin.php", false},
        {"http://localhost:" + port + "/passport/qrlogin.php", false},
        {"passport/qrlogin.php?code=1", false},
        {"二维码 " + passport, false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LMSweepQRViewController::isPassportCode(c.text), c.taken);
    }

    // A refused code from the camera: the tip, and nothing is sent anywhere.
    logInMember("10086", "pw");
    cameraShows("http://evil.example/?p=" + passport);
    auto screen = pushScreen();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitUntil([&] { return tip() == "不是一个有效的Lumora登录二维码！"; }));
    settle(0.2);
    EXPECT_TRUE(webRequests("passport").empty());
}

TEST_F(QRLoginTest, AnswersAndNoNetwork) {
    launch();
    logInMember("10086", "pw");
    cameraShows(std::nullopt);
    auto screen = pushScreen();
    ASSERT_TRUE(screen);
    struct Case {
        const char* name;
        std::optional<foundation::Json> answer;
        bool loggedIn;
    };
    const Case cases[] = {
        {"no answer", std::nullopt, false},
        {"refused", foundation::Json{{"result", "fail"}, {"loginState", 0}, {"message", "二维码已失效"}}, false},
        {"no state", foundation::Json::object(), false},
        {"state as text", foundation::Json{{"loginState", "1"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screen->OnSubmitQRLoginResult(c.answer);
        EXPECT_EQ(tipOn(*screen), c.loggedIn ? "登录成功" : "用户登录失败，请您重新尝试！");
        driver->advance(2.5);
    }
    driver->advance(1);
    EXPECT_EQ(stack()->viewControllers().size(), 1u);

    // Offline: the no-network tip, nothing sent.
    auto again = std::make_shared<LMSweepQRViewController>();
    stack()->pushViewController(again, false);
    driver->advance(0.1);
    foundation::Reachability::shared().setOverride(foundation::NetworkStatus::NotReachable);
    again->readerViewDidReadSymbols(*again->readerView(), {LMServiceConfig::passportRoot() + "qrlogin.php?code=1"},
                                    nullptr);
    EXPECT_EQ(driver->textInViewWithTag(LMBaseViewController::kImageTipTag), "无法连接网络，请配置您的网络重新尝试！");
    settle(0.2);
    EXPECT_TRUE(webRequests("passport").empty());
}

TEST_F(QRLoginTest, LeavingStopsReaderAndLineAndComingBackSweepsAfresh) {
    launch();
    logInMember("10086", "pw");
    cameraShows(std::nullopt);
    auto screen = pushScreen();
    ASSERT_TRUE(screen);
    driver->advance(1.5);
    ASSERT_TRUE(sweeping(*screen));

    // Leave while a restart waits: nothing starts behind the next screen.
    screen->readerViewDidReadSymbols(*screen->readerView(), {"not a code"}, nullptr);
    auto over = std::make_shared<shell_test::CountingScreen>("over");
    stack()->pushViewController(over, false);
    driver->advance(5);
    EXPECT_FALSE(screen->readerView()->isRunning());
    EXPECT_EQ(line(*screen), nullptr);

    stack()->popViewControllerAnimated(false);
    driver->advance(0.1);
    EXPECT_TRUE(screen->readerView()->isRunning());
    ASSERT_TRUE(sweeping(*screen));
    EXPECT_LT(line(*screen)->layer().presentation().position.y, 40) << "from the top";
}

// The screen stays when it is its stack's root (the side menu opens it so) and reads on: the
// confirmed code is not sent again, another code is.
TEST_F(QRLoginTest, AConfirmedCodeIsNotSentAgain) {
    launch();
    logInMember("10086", "pw");
    cameraShows(std::nullopt);
    auto screen = std::make_shared<LMSweepQRViewController>();
    stack()->setViewControllers({screen}, false);
    driver->advance(0.1);
    const std::string first = openWebLogin()["url"].get<std::string>();
    const std::string second = openWebLogin()["url"].get<std::string>();
    const auto read = [&](const std::string& text) {
        screen->readerViewDidReadSymbols(*screen->readerView(), {text}, nullptr);
        settle(0.3);
        driver->advance(2.5);
    };
    read(first);
    ASSERT_EQ(webRequests("passport", "qrlogin.php").size(), 1u);
    EXPECT_TRUE(screen->readerView()->isRunning());
    read(first);
    EXPECT_EQ(webRequests("passport", "qrlogin.php").size(), 1u) << "the confirmed code again";
    read(second);
    EXPECT_EQ(webRequests("passport", "qrlogin.php").size(), 2u);
    EXPECT_EQ(webRequests("passport", "qrlogin.php")[1]["confirmedUserId"], "10086");
}

// The side menu takes the account manager's answers while it shows; once it closed over the
// screen (the root it gave), a code the camera reads is confirmed on the screen, and that code
// is not sent again at the reads that follow.
TEST_F(QRLoginTest, ACodeReadAfterTheSideMenuClosedIsConfirmedOnTheScreen) {
    LMSweepQRViewController* screen = nullptr;
    ASSERT_NO_FATAL_FAILURE(openFromTheSideMenu(screen));
    ASSERT_EQ(stack()->viewControllers().size(), 1u);
    kits::BarcodeReader& reader = screen->readerView()->reader();
    const auto confirmations = [&] { return webRequests("passport", "qrlogin.php").size(); };

    const struct {
        const char* how;
        std::function<void()> close;
    } closes[] = {
        {"a tap on the strip", [&] { driver->tap(ui::Point{300, 300}); }},
        {"the same row again", [&] { driver->tapRow(*sideMenu().tableView(), kQrRow); }},
    };
    size_t sent = 0;
    for (const auto& c : closes) {
        SCOPED_TRACE(c.how);
        ASSERT_NO_FATAL_FAILURE(openSideMenu());
        c.close();
        driver->advance(1);
        ASSERT_FALSE(container().menuFlags().showingLeftView);
        ASSERT_EQ(top(), screen);
        // Between two runs of the reader the camera turns to the web login's code.
        ASSERT_TRUE(waitUntil([&] { return !reader.isRunning(); }));
        ASSERT_NE(tipOn(*screen), "登录成功");
        cameraShows(openWebLogin()["url"].get<std::string>());
        driver->advance(2.1);
        ASSERT_TRUE(waitUntil([&] { return confirmations() == sent + 1; })) << "the code was not sent";
        ++sent;
        EXPECT_TRUE(waitUntil([&] { return tipOn(*screen) == "登录成功"; }, 10)) << "the screen reads " << tipOn(*screen);
        for (int read = 0; read < 2; ++read) {
            driver->advance(2.1);
            ASSERT_TRUE(waitUntil([&] { return !reader.isRunning(); })) << "no read of the code again";
            settle(0.2);
        }
        EXPECT_EQ(confirmations(), sent) << "the confirmed code was sent again";
        EXPECT_EQ(top(), screen);
    }
}

// The passport's confirmation can come while the side menu shows over the screen: the screen
// still hears it and says 登录成功 by a tip over the menu, where a person reads it, for the
// tip's time; the confirmed code is not sent again, whether the menu then closes by a tap or by
// a drag back past its width (which takes the menu away before the drag ends).
TEST_F(QRLoginTest, AConfirmationThatComesWhileTheSideMenuShowsIsToldOnTheScreen) {
    LMSweepQRViewController* screen = nullptr;
    ASSERT_NO_FATAL_FAILURE(openFromTheSideMenu(screen));
    ASSERT_TRUE(screen->shouldSpansRoot());
    kits::BarcodeReader& reader = screen->readerView()->reader();
    const auto confirmations = [&] { return webRequests("passport", "qrlogin.php").size(); };

    const struct {
        const char* how;
        std::function<void()> close;
    } closes[] = {
        {"a tap on the strip", [&] { driver->tap(ui::Point{300, 300}); }},
        {"a drag back past the menu's width", [&] { driver->drag(ui::Point{300, 200}, ui::Point{20, 200}, 1.0, 20); }},
    };
    size_t sent = 0;
    for (const auto& c : closes) {
        SCOPED_TRACE(c.how);
        ASSERT_TRUE(waitUntil([&] { return !reader.isRunning(); }));
        webCommand("script", {{"route", "passport/qrlogin.php"}, {"count", 1}, {"delay", 60}});
        cameraShows(openWebLogin()["url"].get<std::string>());
        driver->advance(2.1);
        ASSERT_TRUE(waitUntil([&] { return confirmations() == sent + 1; })) << "the code was not sent";
        ++sent;
        ASSERT_NO_FATAL_FAILURE(openSideMenu());
        webCommand("release");
        const auto tipShown = [&] { return driver->textInViewWithTag(LMBaseViewController::kTipTag); };
        EXPECT_TRUE(waitUntil([&] { return tipShown() == "登录成功"; }, 10)) << "the screen reads " << tipShown();
        EXPECT_EQ(shell_test::tipReadOnWindow(*driver), "登录成功") << "not where it is read";
        driver->advance(1.9);
        EXPECT_EQ(shell_test::tipReadOnWindow(*driver), "登录成功") << "gone before its time";
        driver->advance(0.2);
        EXPECT_EQ(tipShown(), "");
        ASSERT_TRUE(container().menuFlags().showingLeftView) << "the answer came while the menu showed";
        c.close();
        driver->advance(1);
        ASSERT_FALSE(container().menuFlags().showingLeftView);
        ASSERT_EQ(top(), screen);
        EXPECT_EQ(LMManagerSeam::accountDelegate(), static_cast<LMOMGWebClientDelegate*>(screen));
        for (int read = 0; read < 2; ++read) {
            driver->advance(2.1);
            ASSERT_TRUE(waitUntil([&] { return !reader.isRunning(); })) << "no read of the code again";
            settle(0.2);
        }
        EXPECT_EQ(confirmations(), sent) << "the confirmed code was sent again";
    }
}

}  // namespace
