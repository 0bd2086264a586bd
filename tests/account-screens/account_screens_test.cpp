// Feedback, recommended applications, traffic statistics and the signature editor in the
// launched application against the simulated service.
#include "tests/app-shell/ShellTestSupport.h"

#include "account/profile/LMChangeUserMoodViewController.h"
#include "account/tools/LMFeedBackViewController.h"
#include "account/login/LMLoginViewController.h"
#include "account/settings/LMFlowCountViewController.h"
#include "LumoraModel/model/LMFlowNumItem.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "account/tools/LMRecommentAppListViewController.h"
#include "account/tools/LMRecommentAppViewCell.h"
#include "app/LMLeftViewController.h"
#include "screenbase/SlideFrameController.h"
#include "screenbase/LMNavigationController.h"
#include "platform/ui/ImageView.h"
#include "tests/app-widgets/WidgetTestSupport.h"
#include "tests/support/ServicesFixture.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace shell_test;
using nlohmann::json;

class AccountScreensTest : public lumora::testing::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        if (HasFatalFailure()) return;
        CleanProcess::reset();
        app = std::make_unique<LMAppDelegate>();
        ui::Application::sharedApplication().setDelegate(app.get());
        ui::Application::sharedApplication().launch();
        driver = std::make_unique<ui::TestDriver>(app->window());
        driver->settle();
        driver->advance(4);  // past the splash
        putAwayLaunchLoginPrompt(*driver);
    }
    void TearDown() override {
        if (driver) driver->advance(5);
        driver.reset();
        ui::Application::sharedApplication().setDelegate(nullptr);
        foundation::RunLoop::main().runUntilIdle();
        app.reset();
        CleanProcess::reset();
        ServicesTest::TearDown();
    }
    // The texts of the traffic screen's row, in the order of its labels.
    static std::vector<std::string> trafficRow(LMFlowCountViewController& screen, int row) {
        std::vector<std::string> texts;
        std::shared_ptr<ui::TableViewCell> cell = screen.tableView()->cellForRowAtIndexPath({0, row});
        EXPECT_TRUE(cell) << "no row " << row;
        if (!cell) return texts;
        for (const auto& view : cell->contentView().subviews())
            if (auto* label = dynamic_cast<ui::Label*>(view.get())) texts.push_back(label->text());
        return texts;
    }
    template <class Screen>
    std::shared_ptr<Screen> push() {
        auto screen = std::make_shared<Screen>();
        auto* navigation = driver->topViewController()->navigationController();
        EXPECT_TRUE(navigation);
        navigation->pushViewController(screen, false);
        driver->advance(0.5);
        return screen;
    }
    std::string tip() { return driver->textInViewWithTag(LMBaseViewController::kTipTag); }
    std::string boxText() { return driver->textInViewWithTag(LMFeedBackViewController::kBoxLabelTag); }
    // The feedback box as the window draws it: the pixels of the square its picture turns in,
    // and the box's own colour beside the picture.
    struct BoxPicture {
        std::vector<uint32_t> pixels;
        uint32_t box = 0;
    };
    BoxPicture feedbackBoxPicture() {
        BoxPicture drawn;
        ui::View* holder = driver->window().viewWithTag(LMFeedBackViewController::kHolderTag);
        if (!holder || !holder->superview()) return drawn;
        const ui::ImagePtr shown = driver->host().render();
        const double scale = driver->host().scale();
        const ui::Point centre = holder->superview()->convertPoint(holder->center(), nullptr);
        const ui::Point beside = holder->superview()->convertPoint(ui::Point{30, 30}, nullptr);
        drawn.box = shown->pixel(static_cast<int>(beside.x * scale), static_cast<int>(beside.y * scale));
        for (int dy = -45; dy < 45; ++dy)
            for (int dx = -45; dx < 45; ++dx)
                drawn.pixels.push_back(shown->pixel(static_cast<int>((centre.x + dx) * scale), static_cast<int>((centre.y + dy) * scale)));
        return drawn;
    }
    // The share of the pixels of `a` that differ clearly from `b`'s (one colour for all when `b`
    // holds one).
    static double shareDiffering(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        if (a.empty() || b.empty()) return 0;
        size_t differing = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            const uint32_t p = a[i], q = b.size() == 1 ? b[0] : b[i];
            int most = 0;
            for (int shift : {0, 8, 16}) most = std::max(most, std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF)));
            differing += most > 48;
        }
        return static_cast<double>(differing) / static_cast<double>(a.size());
    }

    // The share of the holder's square that differs clearly from the bundle picture `name`
    // drawn upright there: the picture blended, at the box's opacity, over the box's colour.
    // The holder sits half a pixel off the grid, so the drawn edges differ by about 1%; a ✓
    // turned by 90° differs by about 9%.
    double shareOffUprightPicture(const BoxPicture& drawn, const std::string& name) {
        const ui::ImagePtr picture = ui::Image::named(name);
        ui::View* holder = driver->window().viewWithTag(LMFeedBackViewController::kHolderTag);
        if (!picture || !holder || !holder->superview() || drawn.pixels.empty()) return 1;
        const double opacity = holder->superview()->alpha();
        std::vector<uint32_t> upright;
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 90; ++x) {
                const uint32_t p = picture->pixel(x, y);
                const double a = opacity * static_cast<double>(p >> 24) / 255;
                uint32_t blended = 0;
                for (int shift : {0, 8, 16}) {
                    const double c = a * ((p >> shift) & 0xFF) + (1 - a) * ((drawn.box >> shift) & 0xFF);
                    blended |= static_cast<uint32_t>(c + 0.5) << shift;
                }
                upright.push_back(blended);
            }
        return shareDiffering(drawn.pixels, upright);
    }
    SlideFrameController& container() { return *app->menuController(); }

    Recorder recorder;
    std::unique_ptr<LMAppDelegate> app;
    std::unique_ptr<ui::TestDriver> driver;
};

// The box shows its picture over the white box while the note is sent, then another for the
// answer (read from the drawn window).
TEST_F(AccountScreensTest, FeedbackSendsWithoutSixPerEmSpacesAndShowsItsBox) {
    const struct {
        const char* what;
        std::string text;
        std::string sent;  // the content before the device note
        int type;
        std::string box;
        std::string after;
    } cases[] = {
        {"accepted", "好用\u2006的 app", "好用的 app", 1, "提交成功！", ""},
        {"refused", "再来", "再来", 0, "提交失败，请您重新尝试！", "再来"},
        {"only six-per-em spaces", "\u2006\u2006", "", 1, "提交成功！", ""},
    };
    auto screen = push<LMFeedBackViewController>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        script({{"route", "client/show/response.api.php"}, {"body", json{{"type", c.type}}.dump()}, {"type", "json"}});
        const size_t before = webRequests("client", "show/response.api.php").size();
        screen->inputTextView()->setText(c.text);
        screen->submitFeedBack();
        ASSERT_TRUE(driver->findByTag(LMFeedBackViewController::kBoxCoverTag));
        EXPECT_EQ(boxText(), "正在提交...");
        EXPECT_TRUE(screen->isLoading());
        const BoxPicture sending = feedbackBoxPicture();
        EXPECT_GT(shareDiffering(sending.pixels, {sending.box}), 0.05) << "no sending picture on the box";
        ASSERT_TRUE(waitUntil([&] { return webRequests("client", "show/response.api.php").size() == before + 1; }, 5));
        settle(0.3);
        driver->advance(0.6);
        EXPECT_EQ(boxText(), c.box);
        EXPECT_FALSE(screen->isLoading());
        const BoxPicture answer = feedbackBoxPicture();
        EXPECT_GT(shareDiffering(answer.pixels, {answer.box}), 0.05) << "no answer picture on the box";
        EXPECT_GT(shareDiffering(answer.pixels, sending.pixels), 0.2) << "the answer shows the sending picture";
        driver->advance(1.0);
        EXPECT_FALSE(driver->findByTag(LMFeedBackViewController::kBoxCoverTag)) << "gone 1.0 s later";
        EXPECT_EQ(screen->inputTextView()->text(), c.after);
        const json records = webRequests("client", "show/response.api.php");
        ASSERT_EQ(records.size(), before + 1);
        std::string content;
        for (const auto& pair : records.back()["query"])
            if (pair[0] == "content") content = pair[1];
        EXPECT_EQ(content.rfind(c.sent + " [来自", 0), 0u) << content;
    }
}

// The answer can come while the picture is turned: once the sending is over the success
// picture stands upright, before the box goes.
TEST_F(AccountScreensTest, FeedbackSuccessPictureStandsUpright) {
    auto screen = push<LMFeedBackViewController>();
    script({{"route", "client/show/response.api.php"}, {"delay", 2.0}});
    screen->inputTextView()->setText("转着收到");
    screen->submitFeedBack();
    for (int step = 0; step < 100 && screen->angle() < 90; ++step) driver->advance(0.01);
    ASSERT_EQ(screen->angle(), 90);
    ASSERT_TRUE(waitUntil([&] { return boxText() == "提交成功！"; }, 10));
    ui::View* holder = driver->window().viewWithTag(LMFeedBackViewController::kHolderTag);
    ASSERT_TRUE(holder);
    EXPECT_NEAR(holder->transform().b, 1.0, 1e-9) << "the answer came with the holder at 90°";
    const double turned = shareOffUprightPicture(feedbackBoxPicture(), "feed_back_sus.png");
    EXPECT_GT(turned, 0.06) << "the turned picture reads as upright: the check sees nothing";
    driver->advance(0.1);  // the turning step's end
    ASSERT_TRUE(driver->findByTag(LMFeedBackViewController::kBoxCoverTag)) << "the box goes 1.0 s after the answer";
    EXPECT_TRUE(holder->transform().isIdentity());
    EXPECT_LT(shareOffUprightPicture(feedbackBoxPicture(), "feed_back_sus.png"), 0.03) << turned;
}

// The side menu takes the account manager's answers while it shows; however it closes over
// the feedback screen (which takes no drag), the screen gets them back, and a note sent then
// is answered on it.
TEST_F(AccountScreensTest, FeedbackSentAfterTheSideMenuClosedIsAnsweredOnTheScreen) {
    auto* menu = dynamic_cast<LMLeftViewController*>(container().leftViewController().get());
    ASSERT_TRUE(menu);
    const ui::IndexPath feedbackRow = ui::IndexPath::forRow(2, 1);
    const auto openMenu = [&] { openSideMenuByButton(*driver, container()); };
    openMenu();
    ASSERT_TRUE(driver->tapRow(*menu->tableView(), feedbackRow));
    driver->advance(1);
    auto* screen = dynamic_cast<LMFeedBackViewController*>(driver->topViewController());
    ASSERT_TRUE(screen);

    const struct {
        const char* how;
        std::function<void()> close;
    } closes[] = {
        {"a tap on the strip", [&] { driver->tap(ui::Point{300, 300}); }},
        {"the same row again", [&] { driver->tapRow(*menu->tableView(), feedbackRow); }},
    };
    for (const auto& c : closes) {
        SCOPED_TRACE(c.how);
        openMenu();
        c.close();
        driver->advance(1);
        ASSERT_FALSE(container().menuFlags().showingLeftView);
        ASSERT_EQ(driver->topViewController(), screen);
        screen->inputTextView()->setText(std::string("菜单关了 ") + c.how);
        ui::View* submit = driver->findByTitle("提交");
        ASSERT_TRUE(submit);
        ASSERT_TRUE(driver->tap(*submit));
        ASSERT_TRUE(driver->findByTag(LMFeedBackViewController::kBoxCoverTag));
        ASSERT_TRUE(waitUntil([&] { return boxText() == "提交成功！"; }, 10)) << "the box reads " << boxText();
        driver->advance(0.1);
        EXPECT_LT(shareOffUprightPicture(feedbackBoxPicture(), "feed_back_sus.png"), 0.03);
        driver->advance(1.0);
        EXPECT_FALSE(driver->findByTag(LMFeedBackViewController::kBoxCoverTag));
        EXPECT_FALSE(screen->isLoading());
    }
}

// The menu button stays live while a note is sent: the answer, or the request's time-out, can
// come while the side menu shows over the screen, or while a screen the menu opened shows over
// everything (the login screen of the menu's header, which holds the account manager's answers
// then). The screen still hears it: the box says it, and a tip tells it over the menu, where a
// person reads it, for the tip's time. Once the login screen went and the menu closed, the
// form is free and the next note is sent and answered.
TEST_F(AccountScreensTest, FeedbackAnsweredWhileTheSideMenuShowsIsToldOnTheScreen) {
    auto* menu = dynamic_cast<LMLeftViewController*>(container().leftViewController().get());
    ASSERT_TRUE(menu);
    const ui::IndexPath feedbackRow = ui::IndexPath::forRow(2, 1);
    openSideMenuByButton(*driver, container());
    ASSERT_TRUE(driver->tapRow(*menu->tableView(), feedbackRow));
    driver->advance(1);
    auto* screen = dynamic_cast<LMFeedBackViewController*>(driver->topViewController());
    ASSERT_TRUE(screen);
    const auto notesSent = [&] { return webRequests("client", "show/response.api.php").size(); };
    const auto send = [&](const std::string& note) {
        screen->inputTextView()->setText(note);
        ui::View* submit = driver->findByTitle("提交");
        ASSERT_TRUE(submit);
        ASSERT_TRUE(driver->tap(*submit));
        ASSERT_TRUE(driver->findByTag(LMFeedBackViewController::kBoxCoverTag));
    };
    // The box on the screen, which a presented screen takes off the window.
    const auto box = [&] {
        auto* label = dynamic_cast<ui::Label*>(screen->view().viewWithTag(LMFeedBackViewController::kBoxLabelTag));
        return label ? label->text() : std::string();
    };
    const auto openLoginFromHeader = [&] {
        ui::View* button = driver->findByTitle("登录/注册");
        ASSERT_TRUE(button) << "no login button in the menu's header";
        ASSERT_TRUE(driver->tap(*button));
        driver->advance(1);
        ASSERT_TRUE(dynamic_cast<LMLoginViewController*>(driver->topViewController()));
    };
    const auto closeLogin = [&] {
        auto* login = dynamic_cast<LMLoginViewController*>(driver->topViewController());
        ASSERT_TRUE(login);
        const auto& item = login->navigationItem().leftBarButtonItem();
        ASSERT_TRUE(item && item->customView());
        ASSERT_TRUE(driver->tap(*item->customView()));
        driver->advance(1);
        ASSERT_FALSE(dynamic_cast<LMLoginViewController*>(driver->topViewController()));
    };

    const nlohmann::json usual = config();
    auto shortLimit = usual;
    shortLimit["httpTimeout"] = 1;  // the requests' no-progress limit, on the wall clock
    const struct {
        const char* what;
        bool overLogin;
        bool timesOut;
        std::string result;
    } cases[] = {
        {"the answer under the menu", false, false, "提交成功！"},
        {"the time-out under the menu", false, true, "提交失败，请您重新尝试！"},
        {"the answer under the login screen the menu opened", true, false, "提交成功！"},
        {"the time-out under the login screen the menu opened", true, true, "提交失败，请您重新尝试！"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only a time-out is to come soon: an answer has the usual limit. An answer is held by
        // the service, so its note goes by 提交 before the menu opens; nothing holds a time-out
        // back, so its note goes as the menu (and the login screen) has opened, and the
        // time-out comes after however slow the machine.
        writeConfig(c.timesOut ? shortLimit : usual);
        script({{"route", "client/show/response.api.php"}, {"count", 1}, {"delay", 60}});
        const size_t before = notesSent();
        const std::string note = std::string("菜单开着 ") + c.what;
        if (!c.timesOut) {
            ASSERT_NO_FATAL_FAILURE(send(note));
        }
        openSideMenuByButton(*driver, container());
        if (c.overLogin) {
            ASSERT_NO_FATAL_FAILURE(openLoginFromHeader());
        }
        if (c.timesOut) {
            screen->inputTextView()->setText(note);
            screen->submitFeedBack();
        }
        ASSERT_TRUE(screen->view().viewWithTag(LMFeedBackViewController::kBoxCoverTag));
        ASSERT_TRUE(waitUntil([&] { return notesSent() == before + 1; }, 5));
        if (!c.timesOut) webCommand("release");
        // A failure turns the box to its error picture first, and says so once that is done.
        const auto heard = [&] {
            ui::View* error = screen->view().viewWithTag(LMFeedBackViewController::kErrorPictureTag);
            return box() != "正在提交..." || (error && error->alpha() == 1);
        };
        ASSERT_TRUE(waitUntil(heard, 10)) << "the screen did not hear it";
        EXPECT_EQ(tipReadOnWindow(*driver), c.result);
        driver->advance(0.6);
        EXPECT_EQ(box(), c.result);
        driver->advance(1.3);
        EXPECT_EQ(tipReadOnWindow(*driver), c.result) << "gone before its time";
        driver->advance(0.2);
        EXPECT_EQ(tipReadOnWindow(*driver), "");
        ASSERT_TRUE(container().menuFlags().showingLeftView) << "it came while the menu showed";
        if (c.overLogin) {
            ASSERT_NO_FATAL_FAILURE(closeLogin());
        }
        driver->tap(ui::Point{300, 300});
        driver->advance(1.5);
        ASSERT_FALSE(container().menuFlags().showingLeftView);
        EXPECT_FALSE(driver->findByTag(LMFeedBackViewController::kBoxCoverTag));
        EXPECT_FALSE(screen->isLoading());
        if (c.timesOut) webCommand("release");  // the timed-out request's late answer changes nothing

        writeConfig(usual);
        ASSERT_NO_FATAL_FAILURE(send("菜单关了再发"));
        ASSERT_TRUE(waitUntil([&] { return notesSent() == before + 2; }, 5));
        ASSERT_TRUE(waitUntil([&] { return boxText() == "提交成功！"; }, 10)) << "the box reads " << boxText();
        driver->advance(1.5);
        EXPECT_FALSE(driver->findByTag(LMFeedBackViewController::kBoxCoverTag));
        EXPECT_FALSE(screen->isLoading());
    }
}

TEST_F(AccountScreensTest, FeedbackLimitsAndEmptyText) {
    auto screen = push<LMFeedBackViewController>();
    const struct {
        const char* what;
        std::string text;
        std::string counter;
        size_t length;
    } cases[] = {
        {"80 pasted", std::string(80, 'a'), "0", 50},
        {"exactly 50", std::string(50, 'b'), "0", 50},
        {"49", std::string(49, 'c'), "1", 49},
        {"a pair across the cut", std::string(49, 'd') + "\U0001F600" + "d", "1", 49},
        {"empty", "", "50", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        screen->inputTextView()->setText(c.text);
        screen->textViewDidChange(*screen->inputTextView());
        EXPECT_EQ(screen->wordNumLabel()->text(), c.counter);
        EXPECT_EQ(foundation::utf16Length(screen->inputTextView()->text()), c.length);
    }
    // Return with an empty text: the tip, nothing inserted, nothing sent.
    EXPECT_FALSE(screen->textViewShouldChangeTextInRange(*screen->inputTextView(), {0, 0}, "\n"));
    EXPECT_EQ(tip(), "发送信息不能为空");
    EXPECT_TRUE(webRequests("client", "show/response.api.php").empty());
    widget_test::expectSnapshotWithContent(*driver, "account-feedback");
    screen->inputTextView()->setText("看看");
    script({{"route", "client/show/response.api.php"}, {"delay", 0.3}});
    screen->submitFeedBack();
    const int angle = screen->angle();
    driver->advance(0.1);
    EXPECT_GT(screen->angle(), angle) << "the picture turns every 0.03 s";
    widget_test::expectSnapshotWithContent(*driver, "account-feedback-box");
    ASSERT_TRUE(waitUntil([&] { return boxText() == "提交成功！"; }, 5));
}

TEST_F(AccountScreensTest, RecommendedAppsInOrderTapAndASecondVisit) {
    auto screen = push<LMRecommentAppListViewController>();
    ASSERT_TRUE(screen->tableView());
    ASSERT_TRUE(waitUntil([&] { return screen->tableView()->numberOfRowsInSection(0) == 2; }, 5));
    driver->settle();
    auto firstCell = screen->tableView()->cellForRowAtIndexPath({0, 0});
    auto secondCell = screen->tableView()->cellForRowAtIndexPath({0, 1});
    auto* first = dynamic_cast<LMRecommentAppViewCell*>(firstCell.get());
    auto* second = dynamic_cast<LMRecommentAppViewCell*>(secondCell.get());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->nameLabel()->text(), "相册") << "ascending ascIndex whatever the reply's order";
    EXPECT_EQ(first->introLabel()->text(), "看图");
    EXPECT_EQ(second->nameLabel()->text(), "音乐盒");
    widget_test::expectSnapshotWithContent(*driver, "account-recommended-apps");

    ASSERT_TRUE(driver->tapRow(*screen->tableView(), {0, 1}));
    ASSERT_TRUE(waitUntil([&] { return !webRequests("analytics", "event").empty(); }, 5));
    const json event = webRequests("analytics", "event").back();
    EXPECT_NE(event.dump().find("MORE_RECOMMEND_APP_TAP"), std::string::npos);
    EXPECT_NE(event.dump().find("音乐盒"), std::string::npos);
    const auto opened = LMServicesImpl::installed()->openedURLs();
    ASSERT_FALSE(opened.empty());
    EXPECT_NE(opened.back().find("app/2"), std::string::npos);

    driver->topViewController()->navigationController()->popViewControllerAnimated(false);
    driver->advance(0.5);
    const size_t asked = webRequests("staticFiles", "xml/iphone_recommend_app.xml").size();
    EXPECT_EQ(asked, 1u);
    auto again = push<LMRecommentAppListViewController>();
    EXPECT_EQ(again->tableView()->numberOfRowsInSection(0), 2) << "the stored list at once";
    settle(0.3);
    EXPECT_EQ(webRequests("staticFiles", "xml/iphone_recommend_app.xml").size(), asked) << "no second request";
}

// A row's address goes where this desktop can open it: a web address to the desktop's URL
// opener (not launched in tests), a store address nowhere, with one console line.
TEST_F(AccountScreensTest, ARecommendedAppsAddressGoesToTheDesktopsOpenerOrToTheConsole) {
    script({{"route", "staticFiles/xml/iphone_recommend_app.xml"},
            {"type", "xml"},
            {"charset", "utf-8"},
            {"body", "<apps><app id=\"1\" asc=\"1\"><app_name>网页</app_name><pic_url>pic/app1.png</pic_url>"
                     "<down_url>http://apps.example.com/app/1?from=lumora</down_url><intro>a</intro></app>"
                     "<app id=\"2\" asc=\"2\"><app_name>商店</app_name><pic_url>pic/app2.png</pic_url>"
                     "<down_url>itms-apps://store.example.com/app/id2</down_url><intro>b</intro></app></apps>"}});
    auto screen = push<LMRecommentAppListViewController>();
    ASSERT_TRUE(screen->tableView());
    ASSERT_TRUE(waitUntil([&] { return screen->tableView()->numberOfRowsInSection(0) == 2; }, 5));
    driver->settle();
    auto& application = ui::Application::sharedApplication();
    ASSERT_TRUE(driver->tapRow(*screen->tableView(), {0, 0}));
    EXPECT_EQ(application.urlOpenerCommands(),
              (std::vector<std::vector<std::string>>{{"xdg-open", "http://apps.example.com/app/1?from=lumora"}}));
    EXPECT_TRUE(recorder.events.empty() || recorder.events.back().rfind("not opened here", 0) != 0);
    ASSERT_TRUE(driver->tapRow(*screen->tableView(), {0, 1}));
    EXPECT_EQ(application.urlOpenerCommands().size(), 1u);
    EXPECT_EQ(recorder.count("not opened here: itms-apps://store.example.com/app/id2"), 1);
}

TEST_F(AccountScreensTest, TrafficRowsWithoutMobileTraffic) {
    auto screen = push<LMFlowCountViewController>();
    EXPECT_EQ(screen->title(), "流量统计");
    app->window()->layoutIfNeeded();
    driver->settle();
    ASSERT_EQ(screen->tableView()->numberOfRowsInSection(0), 5);
    const char* kinds[] = {"统计类型", "图片", "语音", "视频", "总计"};
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(row);
        const std::vector<std::string> texts = trafficRow(*screen, row);
        ASSERT_EQ(texts.size(), 3u);
        EXPECT_EQ(texts[0], kinds[row]);
        if (row == 0) {
            EXPECT_EQ(texts[1], "今天(KB)");
            EXPECT_EQ(texts[2], "本月(KB)");
        } else {
            EXPECT_EQ(texts[1], "0");
            EXPECT_EQ(texts[2], "0");
        }
    }
    EXPECT_TRUE(driver->findByText("以上统计仅为2G/3G环境下产生。"));
    widget_test::expectSnapshotWithContent(*driver, "account-traffic");
}

TEST_F(AccountScreensTest, TrafficRowsShowTheCountersInWholeKilobytes) {
    const std::shared_ptr<LMFlowNumItem> flow = LMWebClientManager::defaultWebClient().flowNumItem();
    ASSERT_TRUE(flow);
    flow->refreshAllNum();  // today's and this month's counters
    flow->todayFlowNumPic = 2 * 1024 + 1023;
    flow->monthFlowNumPic = 20 * 1024;
    flow->todayFlowNumAudio = 3 * 1024;
    flow->monthFlowNumAudio = 31 * 1024 - 1;
    flow->todayFlowNumVideo = 4 * 1024 + 1;
    flow->monthFlowNumVideo = 40 * 1024;
    flow->todayFlowNum = 9 * 1024;
    flow->monthFlowNum = 90 * 1024;
    auto screen = push<LMFlowCountViewController>();
    app->window()->layoutIfNeeded();
    driver->settle();
    const std::vector<std::vector<std::string>> rows = {
        {"图片", "2", "20"}, {"语音", "3", "30"}, {"视频", "4", "40"}, {"总计", "9", "90"}};
    for (int row = 1; row < 5; ++row) {
        SCOPED_TRACE(row);
        const std::vector<std::string> texts = trafficRow(*screen, row);
        EXPECT_EQ(texts, rows[row - 1]);
    }
}

TEST_F(AccountScreensTest, SignatureCounterAndALoggedOutSubmit) {
    auto screen = push<LMChangeUserMoodViewController>();
    EXPECT_EQ(screen->title(), "签名");
    EXPECT_EQ(screen->wordNumLabel()->text(), "40");
    const struct {
        const char* what;
        std::string text;
        std::string counter;
        size_t length;
    } cases[] = {
        {"60 pasted", std::string(60, 'x'), "0", 40},
        {"exactly 40 Chinese", [] { std::string t; for (int i = 0; i < 40; ++i) t += "签"; return t; }(), "0", 40},
        {"39", std::string(39, 'y'), "1", 39},
        {"a pair across the cut", std::string(39, 'z') + "\U0001F600" + "z", "1", 39},
        {"everything deleted", "", "40", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        screen->textView()->setText(c.text);
        screen->textViewDidChange(*screen->textView());
        EXPECT_EQ(screen->wordNumLabel()->text(), c.counter);
        EXPECT_EQ(foundation::utf16Length(screen->textView()->text()), c.length);
    }
    screen->textView()->setText("我的签名");
    widget_test::expectSnapshotWithContent(*driver, "account-signature");
    // Logged out the manager refuses at once: no overlay stays, the failure tip shows. (The
    // home screen logged a guest in at launch.)
    LMOMGWebClientManager::defaultWebClient().logOut();
    driver->advance(1);
    screen->submitAcition();
    driver->settle();
    EXPECT_FALSE(driver->findByTag(LMBaseViewController::kLoadingTag));
    EXPECT_EQ(tip(), "提交失败，请重新提交！");
    EXPECT_EQ(screen->textView()->text(), "我的签名");
}

}  // namespace
