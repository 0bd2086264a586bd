// The application and its surroundings: life-cycle events driven by tests, opened URLs,
// the status bar, the badge number, ignoring touches, screen sizes, and tool bar items.
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TestDriver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace ui;

namespace {

using Log = std::vector<std::string>;

// Writes each callback down as a short string, so a test compares one whole sequence and notices a
// missing, repeated or misplaced event.
class AppLog : public ApplicationDelegate {
public:
    Log log;
    bool applicationDidFinishLaunchingWithOptions(Application&, const foundation::Json&) override {
        log.push_back("did-finish-launching");
        return true;
    }
    void applicationWillResignActive(Application&) override { log.push_back("will-resign-active"); }
    void applicationDidEnterBackground(Application&) override { log.push_back("did-enter-background"); }
    void applicationWillEnterForeground(Application&) override { log.push_back("will-enter-foreground"); }
    void applicationDidBecomeActive(Application&) override { log.push_back("did-become-active"); }
    void applicationWillTerminate(Application&) override { log.push_back("will-terminate"); }
    bool applicationHandleOpenURL(Application&, const std::string& url) override {
        log.push_back("open " + url);
        return true;
    }
    void applicationDidReceiveRemoteNotification(Application&, const foundation::Json& payload) override {
        // The defaults let a payload without "aps" or "alert" through; it is logged as "push "
        // with nothing after it.
        log.push_back("push " + payload.value("aps", foundation::Json::object()).value("alert", ""));
    }
};

// The application and the main screen are single objects shared by the tests of this process, so
// state is reset both before and after each test.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application::sharedApplication().reset();
        Application::sharedApplication().setDelegate(&delegate);
    }
    void TearDown() override {
        Application::sharedApplication().reset();
        // Back to 480 high at scale 1, because a test may leave another size behind, as the status
        // bar test does with 568 at scale 2.
        Screen::mainScreen().configure(480, 1);
    }
    AppLog delegate;
};

TEST_F(AppTest, LifeCycleEventsComeInThePlatformsOrder) {
    Application& app = Application::sharedApplication();
    Log posted;
    // Declared after posted and so destroyed before it: the handlers write to posted by reference.
    std::vector<foundation::NotificationCenter::Observation> observations;
    for (const char* name : {kApplicationDidEnterBackgroundNotification, kApplicationWillEnterForegroundNotification})
        observations.push_back(foundation::NotificationCenter::defaultCenter().observe(
            name, &app, [&](const foundation::Notification& n) { posted.push_back(n.name); }));
    app.enterForeground();  // not launched: nothing
    app.launch();
    EXPECT_EQ(app.applicationState(), ApplicationState::Active);
    app.enterBackground();
    EXPECT_EQ(app.applicationState(), ApplicationState::Background);
    app.enterBackground();  // already there
    app.enterForeground();
    app.resignActive();
    app.becomeActive();
    app.terminate();
    // Launching gives the first two entries, the background trip the next four, resigning and
    // becoming active two more, and terminating the last. The early enterForeground and the second
    // enterBackground must add nothing.
    EXPECT_EQ(delegate.log, (Log{"did-finish-launching", "did-become-active", "will-resign-active", "did-enter-background",
                                 "will-enter-foreground", "did-become-active", "will-resign-active", "did-become-active",
                                 "will-terminate"}));
    // One notification of each kind, although enterBackground and enterForeground were each called
    // twice.
    EXPECT_EQ(posted, (Log{kApplicationDidEnterBackgroundNotification, kApplicationWillEnterForegroundNotification}));
}

TEST_F(AppTest, OutsideEventsReachTheDelegateAndOpenedURLsAreRecorded) {
    Application& app = Application::sharedApplication();
    EXPECT_TRUE(app.receiveOpenURL("wx1234://oauth?code=1", "com.example.chat"));
    app.receiveRemoteNotification(foundation::Json::parse(R"({"aps":{"alert":"开播了"}})"));
    EXPECT_EQ(delegate.log, (Log{"open wx1234://oauth?code=1", "push 开播了"}));

    EXPECT_FALSE(app.openURL("itms-apps://itunes.example.com/app/id1")) << "no handler on this desktop";
    // Neither this address nor the next has a scheme: one has no colon, the other nothing before
    // it. They are refused and also left out of openedURLs, while the first address is recorded
    // although nothing could open it.
    EXPECT_FALSE(app.openURL("no scheme here"));
    EXPECT_FALSE(app.openURL(":empty"));
    EXPECT_EQ(app.openedURLs(), (std::vector<std::string>{"itms-apps://itunes.example.com/app/id1"}));

    app.setApplicationIconBadgeNumber(3);
    app.registerForRemoteNotificationTypes(kRemoteNotificationTypeBadge | kRemoteNotificationTypeAlert);
    // Compares with the number itself, not the constants, so a changed flag value shows up here.
    EXPECT_EQ(app.enabledRemoteNotificationTypes(), 5u);
    // Besides checking reset itself, this covers what SetUp relies on: the badge and the recorded
    // addresses do not leak into the next test.
    app.reset();
    EXPECT_EQ(app.applicationIconBadgeNumber(), 0);
    EXPECT_TRUE(app.openedURLs().empty());
}

// Web addresses go to the desktop's URL opener as one argument; nothing else has a handler.
TEST_F(AppTest, WebAddressesGoToTheDesktopsOpenerAsOneArgument) {
    Application& app = Application::sharedApplication();
    // Stops the test here if launching is on, since the addresses below would otherwise start a
    // real program.
    ASSERT_FALSE(app.launchesURLOpener()) << "off unless the application turns it on";
    // The scheme is matched without regard to case, and spaces or shell characters do not matter.
    // Refused are a single slash, a scheme that merely begins with http, other schemes, no scheme,
    // and control characters such as a line break.
    const struct {
        const char* url;
        bool opened;
    } cases[] = {
        {"http://apps.example.com/app/2", true},
        {"HTTPS://apps.example.com/a?x=1&y=$(reboot);z", true},
        {"https://apps.example.com/two words", true},
        {"https:/apps.example.com", false},
        {"httpx://apps.example.com", false},
        {"itms-apps://store.example.com/app/id1", false},
        {"app/2", false},
        {"http://apps.example.com/\nline", false},
        {"http://apps.example.com/\x01", false},
    };
    std::vector<std::vector<std::string>> expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const std::string url = c.url;
        EXPECT_EQ(app.openURL(url), c.opened);
        // The address is expected unchanged as a single element: the capitals of HTTPS stay, and
        // "two words" is not split at its space.
        if (c.opened) expected.push_back({"xdg-open", url});
    }
    // Comparing the whole list also shows that the refused addresses left no command behind.
    EXPECT_EQ(app.urlOpenerCommands(), expected);
}

// With launching on, the opener found on PATH runs with the address as its only argument
// (a stand-in opener records what it was given).
TEST_F(AppTest, LaunchingRunsTheOpenerFoundOnThePath) {
    // The process id keeps test runs going on at the same time out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("lumora-opener-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto record = folder / "arguments";
    {
        // The script writes one line per argument to a temporary file and then renames it, so once
        // the record exists it is complete. The enclosing block closes the stream before the
        // script runs; until then its text may be unwritten, and Linux refuses to execute a file
        // still open for writing.
        std::ofstream opener(folder / "xdg-open");
        opener << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << record.string() << ".tmp\"\n"
               << "mv \"" << record.string() << ".tmp\" \"" << record.string() << "\"\n";
    }
    // A file made by a stream is not executable, and the opener has to be.
    std::filesystem::permissions(folder / "xdg-open", std::filesystem::perms::owner_all);
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    ::setenv("PATH", (folder.string() + ":" + savedPath).c_str(), 1);

    Application& app = Application::sharedApplication();
    app.setLaunchesURLOpener(true);
    // The address holds a space, a semicolon and a command substitution. If a shell ever read it,
    // the file x would appear in the folder.
    const std::string url = "http://apps.example.com/a b;$(touch " + (folder / "x").string() + ")";
    EXPECT_TRUE(app.openURL(url));
    // The opener is a process of its own and may finish after openURL returns. The wait is at most
    // 3000 times 10 ms, about 30 seconds; if no record appears, the text read below is empty and
    // the comparison fails.
    for (int i = 0; i < 3000 && !std::filesystem::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::setenv("PATH", savedPath.c_str(), 1);
    std::ifstream in(record);
    std::stringstream got;
    got << in.rdbuf();
    // Exactly one line means exactly one argument; an address split at its space would have given
    // two.
    EXPECT_EQ(got.str(), url + "\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "x")) << "no shell saw the address";
    std::filesystem::remove_all(folder);
}

TEST_F(AppTest, TheStatusBarTakesTheTopOfTheScreen) {
    Application& app = Application::sharedApplication();
    EXPECT_EQ(app.statusBarFrame(), Rect(0, 0, 320, 20));
    // The bar's 20 and the application's 460 make up the 480 of the screen. Hiding the bar gives
    // the whole height to the application.
    EXPECT_EQ(Screen::mainScreen().applicationFrame(), Rect(0, 20, 320, 460));
    app.setStatusBarHidden(true, StatusBarAnimation::Fade);
    EXPECT_EQ(app.statusBarFrame(), Rect());
    EXPECT_EQ(Screen::mainScreen().applicationFrame(), Rect(0, 0, 320, 480));
    app.setStatusBarStyle(StatusBarStyle::BlackOpaque);
    // Pins the number behind the style, not just its name.
    EXPECT_EQ(static_cast<int>(app.statusBarStyle()), 2);

    // The height is in points and the second argument is the scale: 320 x 568 at 2 is a mode of
    // 640 x 1136 pixels.
    EXPECT_TRUE(Screen::mainScreen().configure(568, 2));
    EXPECT_EQ(Screen::mainScreen().bounds(), Rect(0, 0, 320, 568));
    EXPECT_EQ(Screen::mainScreen().currentModeSize(), (Size{640, 1136}));
    // An unsupported height is refused and the former size stays in force.
    EXPECT_FALSE(Screen::mainScreen().configure(500, 1));
    EXPECT_EQ(Screen::mainScreen().bounds().height(), 568);
}

TEST_F(AppTest, TouchesAreDroppedWhileIgnored) {
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    TestDriver driver(window);
    auto button = std::make_shared<Button>(Rect(10, 10, 100, 40));
    window->addSubview(button);
    int taps = 0;
    button->addTarget(this, [&](Control&, const Event*) { ++taps; }, kControlEventTouchUpInside);
    Application& app = Application::sharedApplication();
    // Two begins need two ends. After the first end the count is still one and the tap is dropped;
    // after the second it is zero and the tap counts.
    app.beginIgnoringInteractionEvents();
    app.beginIgnoringInteractionEvents();
    driver.tap(*button);
    app.endIgnoringInteractionEvents();
    driver.tap(*button);
    EXPECT_EQ(taps, 0) << "counted: one end is not enough";
    app.endIgnoringInteractionEvents();
    driver.tap(*button);
    EXPECT_EQ(taps, 1);
}

// A finger down when the screens began to ignore input (an animated present, say) is
// cancelled when it lifts, inside the stretch or after it: the control it pressed lets go
// without acting, a drag's scroll view settles on a page, and the next tap is a tap.
TEST_F(AppTest, ATouchDownWhenInputBeganToBeIgnoredIsCancelledAtItsRelease) {
    struct Row {
        const char* what;
        bool releasedInsideTheStretch;
    };
    const Row rows[] = {{"released inside the stretch", true}, {"released after it", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each case gets its own window, driver and buttons, so no touch state carries over from
        // the case before.
        auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
        TestDriver driver(window);
        auto pressed = std::make_shared<Button>(Rect(10, 10, 100, 40));
        auto other = std::make_shared<Button>(Rect(10, 100, 100, 40));
        window->addSubview(pressed);
        window->addSubview(other);
        Log actions;
        pressed->addTarget(this, [&](Control&, const Event*) { actions.push_back("pressed up"); }, kControlEventTouchUpInside);
        pressed->addTarget(this, [&](Control&, const Event*) { actions.push_back("pressed cancel"); }, kControlEventTouchCancel);
        other->addTarget(this, [&](Control&, const Event*) { actions.push_back("other up"); }, kControlEventTouchUpInside);
        Application& app = Application::sharedApplication();

        // The press and the release are sent separately, since a tap would leave no moment in
        // between to begin ignoring input.
        driver.host().touchDown(driver.centerInWindow(*pressed));
        ASSERT_TRUE(pressed->isHighlighted());
        app.beginIgnoringInteractionEvents();
        // In the second case the stretch begins and ends with the finger still down. The release
        // then comes while input is accepted again, and must cancel all the same.
        if (!row.releasedInsideTheStretch) app.endIgnoringInteractionEvents();
        driver.host().touchUp(driver.centerInWindow(*pressed));
        if (row.releasedInsideTheStretch) app.endIgnoringInteractionEvents();
        EXPECT_FALSE(pressed->isHighlighted());
        EXPECT_FALSE(pressed->isTracking());
        // Exactly one cancel and no touch-up: the button learns that the touch is over but does
        // not act.
        EXPECT_EQ(actions, Log{"pressed cancel"});

        // Emptied so that the next comparison sees only the second tap, including a late action
        // from the first button.
        actions.clear();
        ASSERT_TRUE(driver.tap(*other));
        EXPECT_EQ(actions, Log{"other up"}) << "the tap after acts once";
    }

    // A paging drag released inside the stretch settles on a page.
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    TestDriver driver(window);
    auto pager = std::make_shared<ScrollView>(Rect(0, 0, 320, 260));
    pager->setPagingEnabled(true);
    // Three pages of 320, so the resting offsets are 0, 320 and 640.
    pager->setContentSize(Size{3 * 320, 260});
    window->addSubview(pager);
    Application& app = Application::sharedApplication();
    driver.host().touchDown(Point{300, 130});
    // Ten steps of 20 take the finger from 300 to 100 in half a second of the driver's time.
    for (int step = 1; step <= 10; ++step) {
        driver.advance(0.05);
        driver.host().touchMove(Point{300 - 20.0 * step, 130});
    }
    // Makes sure the drag really moved the content before it is cut short; otherwise the settling
    // below would prove nothing.
    ASSERT_GT(pager->contentOffset().x, 100);
    app.beginIgnoringInteractionEvents();
    driver.host().touchUp(Point{100, 130});
    app.endIgnoringInteractionEvents();
    // Gives the settling time to finish before the offset is read.
    driver.advance(1.0);
    EXPECT_EQ(pager->contentOffset().x, 320.0) << "more than half of the way: the next page";
    EXPECT_FALSE(pager->isDragging());
    // Starts from the page at 320, so one page further is 640. The earlier cancelled touch must
    // neither block this drag nor add to it.
    driver.drag(Point{300, 130}, Point{20, 130}, 0.1, 5);
    driver.advance(1.0);
    EXPECT_EQ(pager->contentOffset().x, 640.0) << "the drag after pages once";
}

TEST_F(AppTest, ToolbarItemsShareTheRoomAndRunTheirActions) {
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    TestDriver driver(window);
    auto toolbar = std::make_shared<Toolbar>(Rect(0, 0, 320, 44));
    window->addSubview(toolbar);
    Log pressed;
    auto cancel = std::make_shared<BarButtonItem>("取消", BarButtonItemStyle::Bordered, [&](BarButtonItem&) { pressed.push_back("cancel"); });
    auto done = std::make_shared<BarButtonItem>("完成", BarButtonItemStyle::Done, [&](BarButtonItem&) { pressed.push_back("done"); });
    // The flexible space takes up the free width between the buttons and so pushes the second one
    // to the right end.
    toolbar->setItems({cancel, std::make_shared<BarButtonItem>(BarButtonSystemItem::FlexibleSpace), done});
    // The frames are read directly below, so the layout has to be done by then.
    toolbar->layoutIfNeeded();
    EXPECT_EQ(cancel->view()->frame().x(), 12);
    // The same margin of 12 on both sides: the right button ends at 308.
    EXPECT_EQ(done->view()->frame().maxX(), 320 - 12);
    ASSERT_TRUE(driver.tap(*driver.findByTitle("完成")));
    done->setEnabled(false);
    // The result of this tap is not checked; the log below tells, with "done" in it once, from the
    // tap before the item was disabled.
    driver.tap(*driver.findByTitle("完成"));
    driver.tap(*driver.findByTitle("取消"));
    EXPECT_EQ(pressed, (Log{"done", "cancel"}));
}

}  // namespace
