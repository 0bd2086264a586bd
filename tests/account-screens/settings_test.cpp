// The settings screen for members and guests, its rows, the version badge, the rating mark
// that never returns, logging out, the login results it handles (also once the side menu
// closed over it) and its bounded repeats of a failed user-information request; the
// reminders screen's four switches kept across a restart; the about screen's version.
#include "tests/account-screens/AccountScreensFixture.h"

#include "LumoraModel/model/LMServices.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/services/LMServicesImpl.h"
#include "account/profile/LMChangeInfoViewController.h"
#include "account/settings/LMFlowCountViewController.h"
#include "account/settings/LMLumoraAboutViewController.h"
#include "account/login/LMMoreAccountMangerViewController.h"
#include "account/purse/LMMyPurseViewController.h"
#include "account/settings/LMSettingsViewController.h"
#include "account/settings/LMTipSettingsViewController.h"
#include "account/settings/SogouInputSetViewController.h"
#include "app/LMLeftViewController.h"
#include "screenbase/SlideFrameController.h"
#include "widgets/UIBadgeView.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableViewCell.h"

#include <functional>
#include <set>

namespace {

using account_screens::json;

// Counts the failed user-information answers it hears.
class CountingSettings : public LMSettingsViewController {
public:
    // Counts first and then forwards, so the screen's own handling of the failure still runs.
    // Without the call to the base class the repeats this counter is meant to measure would be cut
    // off.
    void OnUserInfoFail(int64_t userId) override {
        ++failures;
        LMSettingsViewController::OnUserInfoFail(userId);
    }
    // Counts calls of the handler and not requests on the wire, so a test can compare the two
    // figures.
    int failures = 0;
};

// Helpers for tests that find rows by their text. Positions differ between users: 提醒设置 is section
// 0, row 1 for a guest but section 2, row 1 for a member. A test calls launch() before it uses
// them.
class SettingsTest : public account_screens::AccountScreensTest {
protected:
    // A template, so that a test can push a subclass such as CountingSettings. The returned
    // pointer shares ownership, which keeps the screen usable for the test even after it is
    // popped. The layout pass at the end matters to callers that go on to read visibleCells().
    template <class Screen = LMSettingsViewController>
    std::shared_ptr<Screen> pushSettings() {
        auto screen = std::make_shared<Screen>();
        stack()->pushViewController(screen, false);
        driver->advance(1);
        driver->window().layoutIfNeeded();
        return screen;
    }
    // The rows' texts by section.
    static std::vector<std::vector<std::string>> rows(LMSettingsViewController& screen) {
        std::vector<std::vector<std::string>> out;
        ui::TableView& table = *screen.tableView();
        for (int section = 0; section < table.numberOfSections(); ++section) {
            // Each section gets its own list before its rows are read, so a section without rows
            // would still appear as an empty list and not shift the ones after it.
            out.emplace_back();
            for (int row = 0; row < table.numberOfRowsInSection(section); ++row) {
                // Asks the screen for the cell and not the table for its visible ones, so rows
                // scrolled out of view are listed too.
                auto cell = screen.tableViewCellForRowAtIndexPath(table, ui::IndexPath{section, row});
                out.back().push_back(cell->textLabel()->text());
            }
        }
        return out;
    }
    // Looks the text up by tag through the driver and knows nothing of a particular screen, so the
    // screen of interest has to be on top when this is called.
    std::string detailTitle() const { return driver->textInViewWithTag(LMNavigationController::kDetailTitleTag); }
    // Scrolls the table to its end, where the log-out button is.
    void showFooter(LMSettingsViewController& screen) {
        ui::TableView& table = *screen.tableView();
        // The offset is the content height less the visible height: 700 in a table of 480 scrolls
        // to 220. Content shorter than the table would give a negative offset, say 300 - 480 =
        // -180, which the lower bound turns into 0.
        table.setContentOffset(ui::Point{0, std::max(0.0, table.contentSize().height - table.bounds().height())}, false);
        driver->window().layoutIfNeeded();
    }
    // 退出此帐号 on the settings screen, once the member's details (asked after the login)
    // have rebuilt its footer.
    void logOutInSettings() {
        // A failed ASSERT returns from this helper but not from the test that called it. Callers
        // therefore wrap the call in ASSERT_NO_FATAL_FAILURE, or they would go on without having
        // logged out.
        ASSERT_TRUE(waitUntil([] {
            const auto user = LMWebClientManager::defaultWebClient().currentUserItem();
            return user && user->name().has_value();
        })) << "no user details";
        auto screen = pushSettings();
        // The button sits in the table's footer below the last section, so it is scrolled into
        // view before the tap.
        showFooter(*screen);
        ASSERT_TRUE(tapButton("退出此帐号"));
        driver->advance(1);
    }
    // Searches all rows through the screen, visible or not, and taps the first whose text matches.
    // False can mean that no row has the text or that the driver could not tap it.
    bool tapText(LMSettingsViewController& screen, const std::string& text) {
        ui::TableView& table = *screen.tableView();
        for (int section = 0; section < table.numberOfSections(); ++section)
            for (int row = 0; row < table.numberOfRowsInSection(section); ++row)
                if (screen.tableViewCellForRowAtIndexPath(table, ui::IndexPath{section, row})->textLabel()->text() ==
                    text)
                    return driver->tapRow(table, ui::IndexPath{section, row});
        return false;
    }
    // The pointer belongs to the table. A reload makes new cells, so fetch it again after anything
    // that may reload. Null means the row is not on screen at the moment, which need not mean it
    // does not exist.
    ui::TableViewCell* visibleCell(LMSettingsViewController& screen, const std::string& text) {
        for (const auto& cell : screen.tableView()->visibleCells())
            if (cell->textLabel()->text() == text) return cell.get();
        return nullptr;
    }
    static bool visibleMark(ui::TableViewCell& cell) {
        ui::View* mark = cell.viewWithTag(LMSettingsViewController::kNewRateTag);
        // A search by tag may return the view it started from, so a match on the cell itself is
        // not taken for the mark. A mark that is absent and one that is hidden both count as not
        // visible.
        return mark && mark != &cell && !mark->isHidden();
    }
};

// Goes through three states in order: nobody logged in, a guest, a member. A new screen is pushed
// for each, so its rows and title are built from the state just reached.
TEST_F(SettingsTest, GuestsAndMembersSeeTheirSections) {
    // Without a network at launch the home screen logs nobody in.
    foundation::Reachability::shared().setOverride(foundation::NetworkStatus::NotReachable);
    launch();
    foundation::Reachability::shared().setOverride(foundation::NetworkStatus::ReachableViaWiFi);
    // Shared by the first two states, whose rows are the same. What tells them apart is the text
    // under the title: 正在加载... before any login, 游客 for a guest.
    const std::vector<std::vector<std::string>> guestRows = {
        {"输入法设置", "提醒设置"}, {"去AppStore打个分，支持一下", "新版本检测", "关于我们"}};
    {
        auto screen = pushSettings();
        EXPECT_EQ(driver->navigationTitles().back(), "我的设置");
        EXPECT_EQ(rows(*screen), guestRows) << "before any login";
        EXPECT_EQ(screen->tableView()->tableFooterView(), nullptr);
        EXPECT_EQ(screen->tableView()->tag(), LMSettingsViewController::kTableTag);
        EXPECT_EQ(detailTitle(), "正在加载...");
        expectSnapshot("account-settings-guest", {"输入法设置", "提醒设置", "关于我们"});
        foundation::Reachability::shared().setOverride(foundation::NetworkStatus::NotReachable);
        // The title is worked out again by this direct call after the network state was
        // overridden. The override is then put back, since the guest login that follows needs a
        // network.
        screen->setupDetailTitle();
        EXPECT_EQ(detailTitle(), "无网络");
        foundation::Reachability::shared().setOverride(foundation::NetworkStatus::ReachableViaWiFi);
        stack()->popViewControllerAnimated(false);
        driver->advance(1);
    }
    {
        ASSERT_EQ(account().loginWithGuest(), 101);
        // The return value above tells only how the call went. The login itself completes later,
        // so the screen is pushed after this wait.
        ASSERT_TRUE(waitUntil([] { return account().isLogin(); }));
        auto screen = pushSettings();
        EXPECT_EQ(rows(*screen), guestRows);
        EXPECT_EQ(detailTitle(), "游客");
        stack()->popViewControllerAnimated(false);
        driver->advance(1);
    }
    logInMember("10086", "pw");
    // Waits for the name and not just for the login, because the name arrives in a separate answer
    // and is what the title is compared with below.
    ASSERT_TRUE(waitUntil([] {
        auto user = LMWebClientManager::defaultWebClient().currentUserItem();
        return user && user->name().value_or("") == "tester";
    }));
    auto screen = pushSettings();
    // A member has four sections against a guest's two: two come in front, which moves the shared
    // ones down by two, and 流量统计 joins the end of the input section.
    EXPECT_EQ(rows(*screen), (std::vector<std::vector<std::string>>{{"个人资料", "我的钱包"},
                                                                    {"多帐号管理"},
                                                                    {"输入法设置", "提醒设置", "流量统计"},
                                                                    {"去AppStore打个分，支持一下", "新版本检测", "关于我们"}}));
    EXPECT_EQ(detailTitle(), "tester");
    ASSERT_TRUE(screen->tableView()->tableFooterView());
    ui::TableViewCell* personal = visibleCell(*screen, "个人资料");
    ASSERT_TRUE(personal);
    EXPECT_EQ(personal->accessoryType(), ui::TableViewCellAccessoryType::None);
    // The arrow type is off because the row brings a view of its own, whose size is checked next.
    ASSERT_TRUE(personal->accessoryView());
    EXPECT_EQ(personal->accessoryView()->frame().size, (ui::Size{30, 30}));
    expectSnapshot("account-settings-member", {"个人资料", "多帐号管理", "流量统计"});
    showFooter(*screen);
    EXPECT_TRUE(buttonTitled("退出此帐号"));

    // The member archived at the last user information counts when nobody is logged in.
    LMWebClientManager::defaultWebClient().setCurrentUserItem(nullptr);
    EXPECT_FALSE(screen->isGuest());
}

TEST_F(SettingsTest, VersionRowBadgeAndCheck) {
    // The home screen asks for the newest version at launch: the service knows none newer.
    webCommand("update", {{"update_ver", LMWebClientManager::defaultWebClient().currentVersion()}});
    // The answer above has to be in place before this call, because the question is asked during
    // launch.
    launch();
    LMWebClientManager& web = LMWebClientManager::defaultWebClient();
    {
        auto screen = pushSettings();
        ui::TableViewCell* version = visibleCell(*screen, "新版本检测");
        ASSERT_TRUE(version);
        EXPECT_EQ(version->accessoryView(), nullptr);
        EXPECT_EQ(version->accessoryType(), ui::TableViewCellAccessoryType::None);
        ASSERT_TRUE(tapText(*screen, "新版本检测"));
        EXPECT_EQ(tip(), "当前已是最新版本，无需升级");
        EXPECT_EQ(driver->visibleAlert(), nullptr);
        stack()->popViewControllerAnimated(false);
        driver->advance(3);
    }
    // Set on the shared manager directly, with no further question to the service. The next screen
    // is pushed afterwards, so its version row is built with the newer number in place.
    web.setNnewVersion("9.9.9");
    web.setUpdateContent(std::string("修复若干问题"));
    auto screen = pushSettings();
    ui::TableViewCell* version = visibleCell(*screen, "新版本检测");
    ASSERT_TRUE(version);
    // The cast gives null both for a missing accessory and for one of another class, so the single
    // check below covers both.
    auto* badge = dynamic_cast<UIBadgeView*>(version->accessoryView().get());
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->badgeString(), "new");
    ASSERT_TRUE(tapText(*screen, "新版本检测"));
    driver->advance(0.5);
    ASSERT_TRUE(driver->visibleAlert());
    EXPECT_NE(driver->visibleAlert()->message().find("修复若干问题"), std::string::npos);
}

TEST_F(SettingsTest, TheRatingMarkNeverReturns) {
    launch();
    auto screen = pushSettings();
    ui::TableViewCell* rate = visibleCell(*screen, "去AppStore打个分，支持一下");
    ASSERT_TRUE(rate);
    EXPECT_TRUE(visibleMark(*rate));
    ASSERT_TRUE(tapText(*screen, "去AppStore打个分，支持一下"));
    // Reads the same cell as before the tap: the mark has to go from the row already on screen,
    // not just from one built later.
    EXPECT_FALSE(visibleMark(*rate));
    auto services = LMServicesImpl::installed();
    ASSERT_TRUE(services);
    // The installed services keep a list of the URLs they were asked to open. A size of one shows
    // that a single tap led to a single request.
    ASSERT_EQ(services->openedURLs().size(), 1u);
    EXPECT_NE(services->openedURLs()[0].find("viewContentsUserReviews"), std::string::npos);

    stack()->popViewControllerAnimated(false);
    driver->advance(1);
    screen = pushSettings();
    rate = visibleCell(*screen, "去AppStore打个分，支持一下");
    ASSERT_TRUE(rate);
    EXPECT_FALSE(visibleMark(*rate));
    // Also after a restart: the defaults on disk say so.
    const auto prefs = foundation::paths::home() / "Library" / "Preferences";
    // A second object read from the files, not the shared one in memory, so the check fails if the
    // value was set but never written.
    foundation::UserDefaults restarted(prefs / "defaults.json", prefs / "secrets.json");
    // True goes with the mark being gone, though the key's name could be read the other way round.
    EXPECT_TRUE(restarted.boolForKey("isShowNewApp1"));
}

TEST_F(SettingsTest, RowsOpenTheirScreens) {
    launch();
    logInMember("10086", "pw");
    struct Case {
        std::string row;
        // Receives whatever is on top after the tap. A dynamic_cast of null gives null, so the
        // checks also answer false when there is no screen.
        std::function<bool(ui::ViewController*)> opened;
    };
    // The member's rows except two: the rating row and the version row open no screen of their own
    // and have separate tests.
    const Case cases[] = {
        {"个人资料",
         [](ui::ViewController* s) {
             auto* editor = dynamic_cast<LMChangeInfoViewController*>(s);
             return editor && editor->isPush();
         }},
        {"我的钱包",
         [](ui::ViewController* s) { return s && dynamic_cast<LMMyPurseViewController*>(s) && s->title() == "我的钱包"; }},
        {"多帐号管理", [](ui::ViewController* s) { return dynamic_cast<LMMoreAccountMangerViewController*>(s) != nullptr; }},
        {"输入法设置", [](ui::ViewController* s) { return dynamic_cast<SogouInputSetViewController*>(s) != nullptr; }},
        {"提醒设置", [](ui::ViewController* s) { return dynamic_cast<LMTipSettingsViewController*>(s) != nullptr; }},
        {"流量统计",
         [](ui::ViewController* s) {
             auto* traffic = dynamic_cast<LMFlowCountViewController*>(s);
             return traffic && s->title() == "流量统计" && !traffic->shouldSpansRoot();
         }},
        {"关于我们", [](ui::ViewController* s) { return dynamic_cast<LMLumoraAboutViewController*>(s) != nullptr; }},
    };
    auto screen = pushSettings();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // A late answer (the user information) reloads the table, which makes new cells: a
        // touch on a cell taken away meanwhile is lost, as a person's would be, and is given
        // again.
        for (int attempt = 0; attempt < 3; ++attempt) {
            // Kept to tell a lost touch from a row that does nothing. If the settings screen is
            // still on top and the cells are the same objects, no reload got in the way, so the
            // loop ends and the check below fails. Changed cells allow another tap, three in all.
            const auto cells = screen->tableView()->visibleCells();
            ASSERT_TRUE(tapText(*screen, c.row));
            if (top() != screen.get() || screen->tableView()->visibleCells() == cells) break;
        }
        driver->advance(1);
        EXPECT_TRUE(c.opened(top()));
        EXPECT_FALSE(screen->tableView()->indexPathForSelectedRow().has_value()) << "deselected";
        // Pops to this very screen and not by one step, so the next case starts from the settings
        // whatever the last one pushed.
        stack()->popToViewController(screen.get(), false);
        driver->advance(1);
    }
}

TEST_F(SettingsTest, LoggingOutForgetsThePasswordAndOpensTheLoginScreen) {
    launch();
    logInMember("10086", "pw");
    ASSERT_NO_FATAL_FAILURE(logOutInSettings());
    auto& defaults = foundation::UserDefaults::standard();
    EXPECT_TRUE(defaults.boolForKey("isLogOut"));
    // The key must be missing altogether; an empty string stored under it would fail here.
    EXPECT_FALSE(defaults.stringForKey("Password").has_value());
    EXPECT_TRUE(dynamic_cast<LMLoginViewController*>(top()));
}

// The push server's records of one kind.
json pushRecords(const std::string& kind) {
    // Starts as an array, so no match gives an empty array that can be counted and compared.
    // Records without a kind are skipped, and the others keep the order in which the server listed
    // them.
    json out = json::array();
    for (const json& record : lumora::testing::ServicesTest::service().received("push"))
        if (record.value("kind", "") == kind) out.push_back(record);
    return out;
}

json textNotice(const std::string& text) {
    // Addressed to 10086, the account the push test logs in with. The text goes into the markup as
    // it is, so pass plain text without angle brackets or ampersands.
    return {{"user", 10086}, {"text", "<m><msg_type>2</msg_type><msg_text>" + text + "</msg_text></m>"}};
}

TEST_F(SettingsTest, LoggingOutEndsThePushSessionOfTheAccount) {
    launch();
    logInMember("10086", "pw");
    // Has to come before the next line, which takes the first login record and needs one to exist.
    // The record's conn is what ties the later session end to this login.
    ASSERT_TRUE(waitUntil([] { return pushRecords("answer").size() == 1; })) << "no push login";
    const json login = pushRecords("login")[0];
    ASSERT_EQ(login["user_id"], 10086);
    // The account's notices show as tips while it is logged in.
    ASSERT_TRUE(service().post("/push/push", textNotice("开播了")).ok);
    ASSERT_TRUE(waitUntil([&] { return driver->textInViewWithTag(3006) == "开播了"; }));
    driver->advance(4.1);
    ASSERT_NO_FATAL_FAILURE(logOutInSettings());
    // The logout closes the connection itself.
    EXPECT_TRUE(waitUntil(
        [&] {
            // Matches on the connection and not on the mere presence of a record, so the end of
            // some other session would not satisfy the wait.
            for (const json& end : pushRecords("session_end"))
                if (end["conn"] == login["conn"]) return true;
            return false;
        },
        10))
        << "the push connection outlived the logout";
    const json ends = pushRecords("session_end");
    EXPECT_EQ(ends.size(), 1u);
    // The EXPECT above does not stop the test, so the first element is read only if there is one.
    if (!ends.empty()) {
        EXPECT_EQ(ends[0]["by"], "client");
    }

    // Whatever the server drops later, nobody logs in again as the old account, and its
    // notices reach no one.
    ASSERT_TRUE(service().post("/push/drop").ok);
    settle(1);
    // Leaves a long stretch of time in which a reconnection could be tried. The count of logins
    // must still be the one from before the logout.
    driver->advance(35);
    settle(1);
    EXPECT_EQ(pushRecords("login").size(), 1u) << pushRecords("login").dump();
    const auto pushed = service().post("/push/push", textNotice("旧帐号的通知"));
    ASSERT_TRUE(pushed.ok);
    // The server accepts the notice but lists no connection it went to. The empty tip below checks
    // the same from the app's side.
    EXPECT_EQ(pushed.body["conns"], json::array());
    settle(0.5);
    driver->advance(0.5);
    EXPECT_EQ(driver->textInViewWithTag(3006), "");
}

TEST_F(SettingsTest, LoginResultTable) {
    launch();
    auto screen = pushSettings();
    struct Case {
        int code;
        int64_t userId;
        std::string tip;
    };
    // The same reason is passed in each case, but only code 5 shows it; the others have fixed
    // texts. A code that ignored its own text and showed the reason would be caught by this.
    const Case cases[] = {
        {2, 0, "您的用户名或密码输入错误，请重试！"},
        {5, 0, "对方理由"},
        {1000, 0, "登录超时，请您重新尝试！"},
        {3, 0, "用户登录失败，请您重新尝试！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        screen->OnLoginWithType(c.code, c.userId, std::string("对方理由"));
        EXPECT_EQ(tip(), c.tip);
        driver->advance(1);
        EXPECT_TRUE(dynamic_cast<LMLoginViewController*>(top()));
        // Clears the login screen and lets time pass, so the next case starts from the settings
        // screen again.
        presented()->dismissViewControllerAnimated(false);
        driver->advance(2);
    }
    // A login: a member's right bar button goes, a guest's stays; no tip, no login screen.
    for (const bool member : {false, true}) {
        SCOPED_TRACE(member ? "member" : "guest");
        // The guest pass runs first because the login made here lasts: after it the same screen no
        // longer counts as a guest's.
        if (member) logInMember("10086", "pw");
        ASSERT_EQ(screen->isGuest(), !member);
        // A new button for each pass, checked to be visible before the call. Its state afterwards
        // can then be put down to the login result alone.
        stack()->setUpRightItem("房间", "", [](ui::ViewController&) {});
        const auto& item = screen->navigationItem().rightBarButtonItem();
        auto* right = item ? dynamic_cast<ui::Button*>(item->customView().get()) : nullptr;
        ASSERT_TRUE(right && !right->isHidden());
        screen->OnLoginWithType(1, 10086, std::nullopt);
        EXPECT_EQ(right->isHidden(), member);
        EXPECT_EQ(tip(), "");
        EXPECT_FALSE(presented());
    }

    // A time-out with the re-login mark logs in again with the saved account.
    foundation::UserDefaults::standard().setString("UDID", "10086");
    foundation::UserDefaults::standard().setString("Password", "pw");
    // The member login above has already been counted, so the wait below looks for growth over
    // this figure and not for a fixed number.
    const size_t logins = gatewayCount("login");
    // The -1 in place of a user id is the mark. The same code 1000 with id 0 gave a tip and the
    // login screen in the table above.
    screen->OnLoginWithType(1000, -1, std::nullopt);
    EXPECT_EQ(tip(), "");
    EXPECT_FALSE(presented());
    ASSERT_TRUE(waitUntil([&] { return gatewayCount("login") > logins; }));
}

TEST_F(SettingsTest, AFailedUserInformationIsAskedAgainAtMostThreeTimes) {
    // Requests for the user information are acknowledged but get no answer, so each runs into its
    // time-out. Set before launch so that the first one is covered too.
    gateway("answer", {{"type", 605}, {"mode", "ack"}});
    launch();
    logInMember("10086", "pw");
    auto screen = pushSettings<CountingSettings>();
    const auto requests = [&] {
        // A set of sequence numbers: the same request recorded twice counts once, while a new
        // question brings a new number.
        std::set<int> sequences;
        for (const json& entry : service().received("gateway"))
            if (entry.value("kind", "") == "get_user_info") sequences.insert(entry.value("sequence", 0));
        return sequences.size();
    };
    // Moves in steps of one second, with a short pause after each for the exchange with the
    // service. The loop does not stop at the fourth failure but runs the full 80 seconds, so a
    // fifth would be noticed.
    for (int second = 0; second < 80; ++second) {
        driver->advance(1);
        settle(0.01);
    }
    EXPECT_EQ(screen->failures, 4) << "the first failure and three repeats";
    EXPECT_EQ(requests(), 4u);
    EXPECT_EQ(detailTitle(), "");
}

TEST_F(SettingsTest, RemindersStartOnOnOffOffAndKeepTheirState) {
    launch();
    auto settings = pushSettings();
    ASSERT_TRUE(tapText(*settings, "提醒设置"));
    driver->advance(1);
    auto* reminders = dynamic_cast<LMTipSettingsViewController*>(top());
    ASSERT_TRUE(reminders);
    EXPECT_EQ(driver->navigationTitles().back(), "提醒设置");
    // The switches in row order.
    const auto switchesOf = [&] {
        // Looks up the screen and its cells at each call, so it also works after the reminders
        // were left and opened again, when the earlier pointers are out of date. With another
        // screen on top the list is empty.
        driver->window().layoutIfNeeded();
        std::vector<ui::Switch*> found;
        auto* screen = dynamic_cast<LMTipSettingsViewController*>(top());
        if (!screen) return found;
        for (const ui::IndexPath path : {ui::IndexPath{0, 0}, ui::IndexPath{0, 1}, ui::IndexPath{0, 2}, ui::IndexPath{1, 0}})
            if (auto cell = screen->tableView()->cellForRowAtIndexPath(path))
                found.push_back(dynamic_cast<ui::Switch*>(cell->accessoryView().get()));
        return found;
    };
    const auto states = [&] {
        std::vector<bool> on;
        // An accessory that is not a switch reads as off, while a missing cell shortens the list,
        // so it cannot match four expected states.
        for (ui::Switch* control : switchesOf()) on.push_back(control && control->isOn());
        return on;
    };
    EXPECT_EQ(states(), (std::vector<bool>{true, true, false, false}));
    expectSnapshot("account-reminders", {"网络环境切换到2G／3G时", "震动提醒", "消息提醒", "停止接收视频数据",
                                         "退出房间时未读消息提醒"});

    std::vector<ui::Switch*> switches = switchesOf();
    // Must hold before the indexes 0 and 3 are used below.
    ASSERT_EQ(switches.size(), 4u);
    ASSERT_TRUE(driver->tap(*switches[0]));
    // Fetched again because the first tap may have changed the cells.
    switches = switchesOf();
    ASSERT_TRUE(driver->tap(*switches[3]));
    driver->advance(1);
    EXPECT_EQ(states(), (std::vector<bool>{false, true, false, true}));
    LMUitily& utility = LMUitily::defaultUitily();
    // The first switch went from on to off and the last from off to on, so these two getters show
    // that both directions reach the stored settings.
    EXPECT_FALSE(utility.getSoundTipWhenWWAN());
    EXPECT_TRUE(utility.getUserTipUnReadSetting());

    // Leaving and coming back, and a restart, keep them.
    stack()->popViewControllerAnimated(false);
    driver->advance(1);
    ASSERT_TRUE(tapText(*settings, "提醒设置"));
    driver->advance(1);
    EXPECT_EQ(states(), (std::vector<bool>{false, true, false, true}));
    const auto prefs = foundation::paths::home() / "Library" / "Preferences";
    foundation::UserDefaults restarted(prefs / "defaults.json", prefs / "secrets.json");
    // The four keys follow the order of the rows and repeat the states on screen: false, true,
    // false, true. The two middle ones were never tapped.
    EXPECT_FALSE(restarted.boolForKey("soundTipWhenWWAN"));
    EXPECT_TRUE(restarted.boolForKey("messageTipWhenWWAN"));
    EXPECT_FALSE(restarted.boolForKey("stopReceiveVideoWhenWWAN"));
    EXPECT_TRUE(restarted.boolForKey("tipUnread"));
}

TEST_F(SettingsTest, AboutShowsTheVersion) {
    launch();
    auto about = std::make_shared<LMLumoraAboutViewController>();
    stack()->pushViewController(about, false);
    driver->advance(1);
    const std::string version = LMWebClientManager::defaultWebClient().currentVersion();
    // An empty version would make the text expected in the snapshot meaningless.
    ASSERT_FALSE(version.empty());
    EXPECT_EQ(driver->navigationTitles().back(), "关于我们");
    expectSnapshot("account-about", {version});
}

// The side menu takes the account manager's answers while it shows. Once it closed over the
// settings screen (the root it gave), the saved account's login that the network's return
// starts is told on the screen: refused, by the tip and the login screen; accepted, by the
// member's name under the title and the log-out button.
TEST_F(SettingsTest, ASavedLoginAfterTheSideMenuClosedIsToldOnTheScreen) {
    // These two entries are the saved account. They are written before launch, and the missing
    // network keeps them from being used until the test says so.
    auto& defaults = foundation::UserDefaults::standard();
    defaults.setString("UDID", "10086");
    defaults.setString("Password", "pw");
    // Without a network at launch the home screen logs nobody in.
    foundation::Reachability::shared().setOverride(foundation::NetworkStatus::NotReachable);
    launch();
    foundation::Reachability::shared().setOverride(foundation::NetworkStatus::ReachableViaWiFi);
    // Row first, then section, the other way round from the braces used elsewhere: this is section
    // 1, row 3.
    const ui::IndexPath settingsRow = ui::IndexPath::forRow(3, 1);
    ASSERT_NO_FATAL_FAILURE(openSideMenu());
    ASSERT_TRUE(driver->tapRow(*sideMenu().tableView(), settingsRow));
    driver->advance(1);
    auto* screen = dynamic_cast<LMSettingsViewController*>(top());
    ASSERT_TRUE(screen);
    // The menu made the settings screen the root and did not push it onto another one.
    ASSERT_EQ(stack()->viewControllers().size(), 1u);
    EXPECT_EQ(detailTitle(), "正在加载...");
    EXPECT_EQ(screen->tableView()->tableFooterView(), nullptr);
    // What the reachability handler tells the visible screen when the network returns.
    const auto networkBack = [] { LMServices::current()->webDelegateOnNetWorkStatus(1); };
    // Opens the menu, closes it in the way passed in, and then requires the very same screen
    // object on top. The login results below are thus told to a screen that was covered and
    // uncovered, not to a new one.
    const auto closeMenu = [&](const std::function<void()>& close) {
        ASSERT_NO_FATAL_FAILURE(openSideMenu());
        close();
        driver->advance(1);
        ASSERT_FALSE(container().menuFlags().showingLeftView);
        ASSERT_EQ(top(), screen);
    };

    {
        SCOPED_TRACE("refused, the menu closed by a tap on the strip");
        ASSERT_NO_FATAL_FAILURE(closeMenu([&] { driver->tap(ui::Point{300, 300}); }));
        gateway("login", {{"result", 2}});
        networkBack();
        EXPECT_TRUE(waitUntil([&] { return tip() == "您的用户名或密码输入错误，请重试！"; }, 10)) << "the tip reads " << tip();
        driver->advance(1);
        EXPECT_TRUE(dynamic_cast<LMLoginViewController*>(top())) << "no login screen";
        // Guarded because the EXPECT above lets the test go on even when no login screen appeared.
        if (presented()) presented()->dismissViewControllerAnimated(false);
        driver->advance(2);
        ASSERT_EQ(top(), screen);
        // The second part needs this: the returning network has to find nobody logged in for the
        // saved account to be tried again.
        ASSERT_FALSE(account().isLogin());
    }
    {
        SCOPED_TRACE("accepted, the menu closed by the same row again");
        ASSERT_NO_FATAL_FAILURE(closeMenu([&] { driver->tapRow(*sideMenu().tableView(), settingsRow); }));
        networkBack();
        ASSERT_TRUE(waitUntil([] { return account().isLogin(); })) << "no login answer";
        driver->advance(1);  // the member's details are asked after the login
        EXPECT_TRUE(waitUntil([&] { return detailTitle() == "tester"; }, 10)) << "the title reads " << detailTitle();
        // The same screen had no footer at the start, so the accepted login must have added it in
        // place.
        ASSERT_TRUE(screen->tableView()->tableFooterView()) << "no log-out button";
        showFooter(*screen);
        EXPECT_TRUE(buttonTitled("退出此帐号"));
        EXPECT_EQ(tip(), "");
        EXPECT_FALSE(presented());
    }
}

}  // namespace
