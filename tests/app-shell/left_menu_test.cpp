// The left menu: its frames on both layouts, the theme and other rows and what choosing
// them builds, the visitor and logged-in headers, and the status-bar shift it applies.
#include "ShellTestSupport.h"

#include "LumoraModel/model/LMHotUserThemeItem.h"
#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "LumoraModel/services/LMRoomWebClientManager.h"
#include "account/tools/LMFeedBackViewController.h"
#include "account/login/LMLoginViewController.h"
#include "account/purse/LMRechargeViewController.h"
#include "account/tools/LMRecommentAppListViewController.h"
#include "account/settings/LMSettingsViewController.h"
#include "account/login/LMSweepQRViewController.h"
#include "app/LMLeftViewController.h"
#include "hall/LMMainDetailViewController.h"
#include "hall/LMMainViewController.h"
#include "hall/LMTopViewController.h"
#include "hall/LMUserHomeViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "showwall/ShiftSubviewsForStatusBar.h"

namespace {

using namespace shell_test;
using ui::IndexPath;

// The id is stored in the item as well as used as the map key in withThemes, so a caller has to
// give the same string in both places.
std::shared_ptr<LMHotUserThemeItem> theme(const std::string& id, const std::string& name, int order) {
    auto item = std::make_shared<LMHotUserThemeItem>();
    item->hotUserThemeId = id;
    item->hotUserThemeName = name;
    item->dispOrder = order;
    return item;
}

// Launches the program through the base fixture and works on the menu the container owns, so a
// chosen row acts on the live navigation stack. The table's data source and delegate methods are
// called directly, which lets a test reach a row without scrolling to it or tapping it. A test
// launches first, then opens the menu, then chooses; a choice closes the menu, so it is opened
// again before the next one.
class LeftMenuTest : public LaunchedShellTest {
protected:
    // The result of the cast is dereferenced without a check, so the program must be launched and
    // its left controller must be an LMLeftViewController. The reference is borrowed: the
    // container goes on owning the menu.
    LMLeftViewController& menu() {
        return *std::dynamic_pointer_cast<LMLeftViewController>(container().leftViewController());
    }
    // The driver's clock moves on half a second so that the opening has settled before a test
    // reads frames or delegates.
    void openMenu() {
        container().showLeftController(false);
        driver->advance(0.5);
    }
    // Asks the data source for the cell and returns the text of the first label directly inside
    // its content view. A cell without such a label gives an empty string, which then fails the
    // comparison in the test instead of crashing it.
    std::string rowText(const IndexPath& path) {
        auto cell = menu().tableViewCellForRowAtIndexPath(*menu().tableView(), path);
        for (const auto& sub : cell->contentView().subviews())
            if (auto* label = dynamic_cast<ui::Label*>(sub.get())) return label->text();
        return {};
    }
    // Calls the delegate method a tap on the row would lead to, then lets a second pass so that
    // the menu has closed and any new root is in place before the checks.
    void choose(const IndexPath& path) {
        menu().tableViewDidSelectRowAtIndexPath(*menu().tableView(), path);
        driver->advance(1);
    }
    // The pointer is bare and does not keep the screen alive. Once a choice has replaced the root,
    // an earlier result serves only for comparing identity.
    ui::ViewController* rootScreen() { return stack()->viewControllers().front().get(); }
    // The display orders are 3, 1 and 2 in the order written, so the menu should list 10, 20, 30:
    // 唱歌 in row 0, 聊天 in row 1 and 舞蹈 in row 2.
    void withThemes() {
        LMWebClientManager::defaultWebClient().setHotUserDicTheme(
            {{"30", theme("30", "舞蹈", 3)}, {"10", theme("10", "唱歌", 1)}, {"20", theme("20", "聊天", 2)}});
    }
};

// From iOS 7 the status-bar shift moves the header and the table 20 points down (the table
// keeps its height); before, the header sits 20 points into the root view.
TEST_F(LeftMenuTest, FramesOnTheNewerLayout) {
    // The root view is 20 points shorter than the screen on both layouts: 568 gives 548 here, and
    // 480 gives 460 in the older test.
    launch(568, "7.0");
    openMenu();
    // A second controller that only loads its view shows the frame loadView sets by itself, before
    // a container places the view or the status-bar shift runs.
    auto fresh = std::make_shared<LMLeftViewController>();
    fresh->loadView();
    EXPECT_EQ(fresh->view().frame(), Rect(0, 0, 275, 548));
    EXPECT_EQ(menu().headView()->frame(), Rect(0, 20, 275, 60));
    EXPECT_EQ(menu().tableView()->frame().y(), 80);
    // The header takes 60 of the 548 points, which leaves 488. Starting at 80, the table therefore
    // ends at 568, the bottom of the screen.
    EXPECT_EQ(menu().tableView()->frame().height(), 548 - 60);
    // The black background comes from ShiftSubviewsForStatusBar, which paints the root view as
    // well as moving its subviews; the clear table lets it show through.
    EXPECT_EQ(menu().view().backgroundColor(), ui::Color::blackColor());
    EXPECT_EQ(menu().tableView()->backgroundColor(), ui::Color::clearColor());
    EXPECT_FALSE(menu().tableView()->showsVerticalScrollIndicator());
}

TEST_F(LeftMenuTest, FramesOnTheOlderLayout) {
    launch(480, "6.1");
    openMenu();
    auto fresh = std::make_shared<LMLeftViewController>();
    fresh->loadView();
    // Before iOS 7 the view itself starts below the status bar, at 20, while from iOS 7 it starts
    // at 0 and its contents are moved instead.
    EXPECT_EQ(fresh->view().frame(), Rect(0, 20, 275, 460));
    EXPECT_EQ(menu().headView()->frame().y(), 20);
    EXPECT_EQ(menu().tableView()->frame().y(), 80);
    // This comes to 400, so the table runs from 80, right below the header, to 480.
    EXPECT_EQ(menu().tableView()->frame().height(), 460 + 20 - 80);
    // The shift does nothing on this version, so the root view must not have turned black.
    EXPECT_NE(menu().view().backgroundColor(), ui::Color::blackColor());
}

TEST_F(LeftMenuTest, RowsWithoutThemes) {
    launchPastSplash();
    openMenu();
    ui::TableView& table = *menu().tableView();
    // Section 0 holds the themes and section 1 the fixed rows. The theme section exists even when
    // it is empty, so the fixed rows keep section number 1 whether or not themes have arrived.
    EXPECT_EQ(menu().numberOfSectionsInTableView(table), 2);
    EXPECT_EQ(menu().tableViewNumberOfRowsInSection(table, 0), 0);
    EXPECT_EQ(menu().tableViewNumberOfRowsInSection(table, 1), 5);
    // The position in this array is the row number, and OtherRows relies on the same order when it
    // names the screen each row builds.
    const char* texts[] = {"排行榜", "应用推荐", "意见反馈", "我的设置", "扫描二维码"};
    for (int row = 0; row < 5; ++row) EXPECT_EQ(rowText(IndexPath::forRow(row, 1)), texts[row]);
    EXPECT_EQ(menu().tableViewHeightForRowAtIndexPath(table, IndexPath::forRow(0, 1)), 45);
    auto header = menu().tableViewViewForHeaderInSection(table, 1);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->frame(), Rect(0, 0, menu().view().bounds().width(), 45));
    // The title is looked up through the driver and not in the header built above, which is why
    // the menu has to be open here.
    EXPECT_TRUE(driver->findByText("其他"));
    // The valid sections are 0 and 1; an index past them gives no header view.
    EXPECT_FALSE(menu().tableViewViewForHeaderInSection(table, 2));
}

TEST_F(LeftMenuTest, ThemesByDisplayOrderAndWhatTheirRowsBuild) {
    launchPastSplash();
    withThemes();
    // The ids follow dispOrder, and a row number in section 0 is an index into this list.
    EXPECT_EQ(menu().roomThemeIDList(), (std::vector<std::string>{"10", "20", "30"}));
    // Three themes fill the indexes 0 to 2, so 3 is the first one out of range and yields a null
    // item.
    EXPECT_FALSE(menu().roomThemeItemWithIndex(3));
    openMenu();
    EXPECT_EQ(rowText(IndexPath::forRow(0, 0)), "唱歌");
    EXPECT_EQ(rowText(IndexPath::forRow(2, 0)), "舞蹈");
    // Launched with row 0 current: choosing it only closes the menu.
    auto* before = rootScreen();
    choose(IndexPath::forRow(0, 0));
    // The same object must still be the root: a row that equals the current index path builds
    // nothing.
    EXPECT_EQ(rootScreen(), before);
    EXPECT_FALSE(container().menuFlags().showingLeftView);

    openMenu();
    choose(IndexPath::forRow(1, 0));
    auto* list = dynamic_cast<LMMainDetailViewController*>(rootScreen());
    ASSERT_TRUE(list);
    // Row 1 is the second theme by display order, whose id is 20. Rows after the first open a
    // theme list, while row 0 opens the main hall screen.
    EXPECT_EQ(list->hotUserThemeItem()->hotUserThemeId, "20");
    EXPECT_TRUE(list->shouldShowCurveMenu());
    EXPECT_FALSE(list->shouldShowBackItem());
    EXPECT_TRUE(list->shouldShowRightButton());
    EXPECT_TRUE(list->shouldSpansRoot());
    EXPECT_EQ(list->title(), "聊天");

    // The current row is now 1, so row 0 no longer counts as already chosen and a new main screen
    // is built for it.
    openMenu();
    choose(IndexPath::forRow(0, 0));
    auto* home = dynamic_cast<LMMainViewController*>(rootScreen());
    ASSERT_TRUE(home);
    EXPECT_EQ(home->curHotThemeId(), "10");

    // After the fan-out menu was used, the same row builds a new root.
    foundation::NotificationCenter::defaultCenter().post("updateCellSelectState");
    // The notification clears the remembered row. With nothing remembered, the next choice of row
    // 0 cannot match it, although the main screen is still the root.
    EXPECT_EQ(menu().currentIndexPath(), std::nullopt);
    openMenu();
    choose(IndexPath::forRow(0, 0));
    EXPECT_NE(rootScreen(), home);
    EXPECT_TRUE(dynamic_cast<LMMainViewController*>(rootScreen()));
}

TEST_F(LeftMenuTest, OtherRows) {
    launchPastSplash();
    // The values are what the menu sets on the screen it builds: the fan-out menu, the back item,
    // the right button, the room banner and whether the screen spans the root.
    struct Expect {
        bool curve, back, right, banner, spans;
    };
    // Each case pairs a row of section 1 with a type test. The type is tested by a function
    // because the five screens are different classes and a table cannot hold a type.
    const struct {
        int row;
        std::function<bool(ui::ViewController*)> is;
        Expect flags;
    } cases[] = {
        {0,
         [](ui::ViewController* c) { return dynamic_cast<LMTopViewController*>(c) != nullptr; },
         {true, false, true, true, true}},
        {1,
         [](ui::ViewController* c) { return dynamic_cast<LMRecommentAppListViewController*>(c) != nullptr; },
         {true, false, false, false, true}},
        {2,
         [](ui::ViewController* c) { return dynamic_cast<LMFeedBackViewController*>(c) != nullptr; },
         {false, false, false, false, false}},
        {3,
         [](ui::ViewController* c) { return dynamic_cast<LMSettingsViewController*>(c) != nullptr; },
         {false, false, false, false, true}},
        {4,
         [](ui::ViewController* c) { return dynamic_cast<LMSweepQRViewController*>(c) != nullptr; },
         {true, false, false, false, true}},
    };
    // The cases run in one launch, one after the other. Each row differs from the one chosen
    // before it, so no choice is taken as a repeat that would merely close the menu.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        openMenu();
        choose(IndexPath::forRow(c.row, 1));
        ASSERT_TRUE(c.is(rootScreen()));
        // The flags are read through the common base class, and the pointer is used unchecked, so
        // each of the five screens must derive from LMHallBaseViewController.
        auto* screen = dynamic_cast<LMHallBaseViewController*>(rootScreen());
        EXPECT_EQ(screen->shouldShowCurveMenu(), c.flags.curve);
        EXPECT_EQ(screen->shouldShowBackItem(), c.flags.back);
        EXPECT_EQ(screen->shouldShowRightButton(), c.flags.right);
        EXPECT_EQ(screen->shouldSpansRoot(), c.flags.spans);
        // The banner flag is compared for row 0 alone; the banner values given in the other cases
        // are not read.
        if (c.row == 0) {
            EXPECT_EQ(screen->shouldShowRoomBanner(), c.flags.banner);
        }
        EXPECT_EQ(menu().currentIndexPath(), IndexPath::forRow(c.row, 1));
    }
}

TEST_F(LeftMenuTest, AGuestAskingForQrLoginGetsThePrompt) {
    launchPastSplash();
    // The last argument marks the user as a guest. In OtherRows, where no user is set, the same
    // row does build the QR screen.
    logInUser(-7, "游客", true);
    auto* before = rootScreen();
    openMenu();
    choose(IndexPath::forRow(4, 1));
    EXPECT_EQ(rootScreen(), before);
    // The refused choice leaves no row remembered, neither row 4 nor the one current before, so
    // choosing either afterwards is not mistaken for a repeat.
    EXPECT_EQ(menu().currentIndexPath(), std::nullopt);
    // Exactly one prompt is expected, found by its tag, so a second alert stacked on the first
    // would fail too.
    EXPECT_EQ(alertsWithTag(LMViewUitily::kLoginAlertTag), 1);
}

TEST_F(LeftMenuTest, OpeningTheMenuOnlyRefreshesItsHeader) {
    launchPastSplash();
    auto* home = stack()->viewControllers().front().get();
    openMenu();
    // The visible screen stays the web manager's delegate.
    EXPECT_EQ(LMWebClientManager::defaultWebClient().delegate(), dynamic_cast<LMWebClientDelegate*>(home));
    // The two managers are treated differently: the menu takes over the account manager's delegate
    // when it opens, but leaves the web manager's with the screen it covers.
    EXPECT_EQ(LMManagerSeam::accountDelegate(), static_cast<LMOMGWebClientDelegate*>(&menu()));
    // A visitor sees login and registration; the button opens the login screen.
    EXPECT_EQ(menu().headunLoginView()->superview(), menu().headView().get());
    auto* button = dynamic_cast<ui::Button*>(driver->findByTitle("登录/注册"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->frame(), Rect(70, 10, 80, 40));
    // A real tap through the driver also shows that nothing lies over the button; calling its
    // action would not.
    ASSERT_TRUE(driver->tap(*button));
    driver->advance(1);
    EXPECT_TRUE(stack()->presentedViewController());
}

// A root screen that records the account manager's answers it hears.
class AccountRecordingScreen : public CountingScreen {
public:
    AccountRecordingScreen() : CountingScreen("recording") {}
    // Claims just the register answer. OnOMGUserValueOfUserLevel is overridden below but not
    // claimed, so a forwarder that asks first must not call it, and "levels" in the record would
    // show that it did.
    bool implements(Selector selector) const override { return selector == Selector::OnRegisterResult; }
    // The code alone is recorded; the user id and the message are dropped, so the tests compare
    // short strings.
    void OnLoginWithType(int code, int64_t, const std::optional<std::string>&) override {
        heard.push_back("login " + std::to_string(code));
    }
    void OnUserInfo(int64_t userId) override { heard.push_back("user info " + std::to_string(userId)); }
    void OnOMGUserBalance() override { heard.push_back("balance"); }
    void OnStoreRoom(int64_t roomId, int, bool) override { heard.push_back("stored " + std::to_string(roomId)); }
    void OnSubmitQRLoginResult(const std::optional<foundation::Json>&) override { heard.push_back("qr"); }
    void OnFeedBackResult(bool success) override { heard.push_back(success ? "feedback sent" : "feedback failed"); }
    void OnRegisterResult(int64_t code, const std::optional<std::string>&) override {
        heard.push_back("registered " + std::to_string(code));
    }
    void OnOMGUserValueOfUserLevel(int64_t) override { heard.push_back("levels"); }
    // Answers in the order they came. The tests compare the size before and after a delivery and
    // then look at the last entry.
    std::vector<std::string> heard;
};

// Every account answer that comes while the menu shows reaches the screen it covers (the
// balance and the user's information, which the menu's header uses too, among them); the
// menu's own header still follows them, and the close gives the screen the manager back.
TEST_F(LeftMenuTest, AccountAnswersWhileTheMenuShowsReachTheCoveredScreen) {
    launchPastSplash();
    auto screen = std::make_shared<AccountRecordingScreen>();
    // The recording screen becomes the root of a new stack before the menu opens, since the menu
    // passes answers to the screen it covers.
    container().setRootController(std::make_shared<LMNavigationController>(screen), false);
    driver->advance(0.5);
    logInUser(42, "小明", false);
    LMOMGWebClientManager::defaultWebClient().setIsLogin(true);
    // Opens the menu through its button, unlike openMenu, which calls the container.
    openSideMenuByButton(*driver, container());
    // The cast to the delegate base matters: the menu has several bases, and the address to
    // compare is that of the delegate part, not of the whole object.
    ASSERT_EQ(LMManagerSeam::accountDelegate(), static_cast<LMOMGWebClientDelegate*>(&menu()));
    menu().headloginView()->removeFromSuperview();  // the header is built again by the answers

    // Each delivered as the managers deliver it, to whichever delegate the account manager has.
    using Selector = LMOMGWebClientDelegate::Selector;
    // The manager is asked again at each delivery, so the answer goes to whoever is the delegate
    // at that moment.
    const auto delegate = [] { return LMManagerSeam::accountDelegate(); };
    // The register answer has to stay last: after the loop, the level answer is shown not to have
    // reached the screen by the last entry still being "registered 3".
    const struct {
        const char* heard;
        std::function<void()> deliver;
    } answers[] = {
        {"balance", [] { LMRoomWebClientManager::defaultWebClient().OnOMGUserBalance(); }},
        {"user info 42", [&] { delegate()->OnUserInfo(42); }},
        {"login 1", [&] { delegate()->OnLoginWithType(1, 42, std::nullopt); }},
        {"stored 10001", [&] { delegate()->OnStoreRoom(10001, 11, true); }},
        {"qr", [&] { delegate()->OnSubmitQRLoginResult(foundation::Json::object()); }},
        {"feedback failed", [&] { delegate()->OnFeedBackResult(false); }},
        {"registered 3",
         [&] {
             // This answer is optional, so the sender asks first. The menu must therefore say yes
             // on behalf of the covered screen, or the answer would never be sent.
             if (delegate()->implements(Selector::OnRegisterResult)) delegate()->OnRegisterResult(3, std::nullopt);
         }},
    };
    for (const auto& a : answers) {
        SCOPED_TRACE(a.heard);
        const size_t before = screen->heard.size();
        a.deliver();
        // Exactly one more entry: none means the answer was lost, two that it was passed on twice.
        // Being an assertion that stops the test, it also guards the call of back() below.
        ASSERT_EQ(screen->heard.size(), before + 1);
        EXPECT_EQ(screen->heard.back(), a.heard);
    }
    // The header follows the user's information, and the level answer is the menu's alone
    // unless the screen takes it too.
    EXPECT_EQ(menu().headloginView()->superview(), menu().headView().get());
    // The menu claims the level answer for its own header, although the covered screen does not.
    ASSERT_TRUE(delegate()->implements(Selector::OnOMGUserValueOfUserLevel));
    delegate()->OnOMGUserValueOfUserLevel(42);
    EXPECT_EQ(screen->heard.back(), "registered 3");
    // No tip of the saved room was drawn on the menu.
    EXPECT_FALSE(menu().view().viewWithTag(LMBaseViewController::kTipTag));

    // The menu is 275 points wide, so x = 300 lies beside it, on the covered screen, and the tap
    // there closes the menu.
    driver->tap(Point{300, 300});
    driver->advance(1);
    EXPECT_EQ(LMManagerSeam::accountDelegate(), static_cast<LMOMGWebClientDelegate*>(screen.get()));
    // The manager is shared by the whole process, so the login flag is put back for the tests that
    // follow.
    LMOMGWebClientManager::defaultWebClient().setIsLogin(false);
}

// A screen the menu opens over everything (as its header's login screen) that takes only the
// login answer.
class LoginTakingScreen : public CountingScreen {
public:
    LoginTakingScreen() : CountingScreen("presented") {}
    // The sole answer this class overrides. The others fall to what it inherits, and those must
    // find their way to the covered screen.
    void OnLoginWithType(int code, int64_t, const std::optional<std::string>&) override {
        heard.push_back("login " + std::to_string(code));
    }
    std::vector<std::string> heard;
};

// A screen the menu opens over everything (the login screen of its header, the recharge
// centre) is the account manager's one delegate while it shows; each answer it does not take
// reaches the screen the menu covers (and the menu's header), so that screen's waits end.
// Once it went and the menu closed, the covered screen has the manager again.
TEST_F(LeftMenuTest, AnswersAScreenOpenedOverTheMenuDoesNotTakeReachTheCoveredScreen) {
    launchPastSplash();
    auto covered = std::make_shared<AccountRecordingScreen>();
    container().setRootController(std::make_shared<LMNavigationController>(covered), false);
    driver->advance(0.5);
    logInUser(42, "小明", false);
    LMOMGWebClientManager::defaultWebClient().setIsLogin(true);
    openSideMenuByButton(*driver, container());
    auto presented = std::make_shared<LoginTakingScreen>();
    // Presented from the stack while the menu is still open, which gives three layers: the covered
    // screen, the menu, and this screen on top.
    stack()->presentViewController(std::make_shared<LMNavigationController>(presented), false);
    driver->advance(1);
    ASSERT_EQ(LMManagerSeam::accountDelegate(), static_cast<LMOMGWebClientDelegate*>(presented.get()));
    menu().headloginView()->removeFromSuperview();  // the header is built again by the answers

    using Selector = LMOMGWebClientDelegate::Selector;
    const auto delegate = [] { return LMManagerSeam::accountDelegate(); };
    // Each case names the answer and who should record it: the presented screen for the login, the
    // covered screen for the rest.
    const struct {
        const char* heard;
        bool takenByPresented;
        std::function<void()> deliver;
    } answers[] = {
        {"login 1", true, [&] { delegate()->OnLoginWithType(1, 42, std::nullopt); }},
        {"feedback failed", false, [&] { delegate()->OnFeedBackResult(false); }},
        {"stored 10001", false, [&] { delegate()->OnStoreRoom(10001, 12, true); }},
        {"qr", false, [&] { delegate()->OnSubmitQRLoginResult(foundation::Json::object()); }},
        {"balance", false, [] { LMRoomWebClientManager::defaultWebClient().OnOMGUserBalance(); }},
        {"user info 42", false, [&] { delegate()->OnUserInfo(42); }},
        {"registered 3", false,
         [&] {
             // Here the question goes to the presented screen, which does not take the answer
             // itself but must still say yes, because the covered screen below does take it.
             if (delegate()->implements(Selector::OnRegisterResult)) delegate()->OnRegisterResult(3, std::nullopt);
         }},
    };
    for (const auto& a : answers) {
        SCOPED_TRACE(a.heard);
        // Counting both records together means the check below fails if the answer reaches both
        // screens as well as if it reaches neither.
        const size_t before = covered->heard.size() + presented->heard.size();
        a.deliver();
        // Binds to the chosen record itself and not to a copy; either way it is read after the
        // delivery.
        const std::vector<std::string>& taker = a.takenByPresented ? presented->heard : covered->heard;
        ASSERT_EQ(covered->heard.size() + presented->heard.size(), before + 1);
        ASSERT_FALSE(taker.empty());
        EXPECT_EQ(taker.back(), a.heard);
    }
    // The header followed the user's information, and follows the level answer, the menu's.
    EXPECT_EQ(menu().headloginView()->superview(), menu().headView().get());
    // Taken off once more, so that its return below can come only from the level answer and not
    // from the user's information before it.
    menu().headloginView()->removeFromSuperview();
    ASSERT_TRUE(delegate()->implements(Selector::OnOMGUserValueOfUserLevel));
    delegate()->OnOMGUserValueOfUserLevel(42);
    EXPECT_EQ(menu().headloginView()->superview(), menu().headView().get());
    // The saved room's tip is not the presented screen's to give.
    EXPECT_FALSE(presented->view().viewWithTag(LMBaseViewController::kTipTag));

    presented->dismissViewControllerAnimated(false);
    driver->advance(1);
    // Closing the presented screen goes back one layer only: the menu is still open and is the
    // delegate again. The tap beside the menu then hands the manager to the covered screen.
    ASSERT_TRUE(container().menuFlags().showingLeftView);
    EXPECT_EQ(delegate(), static_cast<LMOMGWebClientDelegate*>(&menu()));
    driver->tap(Point{300, 300});
    driver->advance(1);
    EXPECT_EQ(delegate(), static_cast<LMOMGWebClientDelegate*>(covered.get()));
    LMOMGWebClientManager::defaultWebClient().setIsLogin(false);
}

TEST_F(LeftMenuTest, LoggedInHeaderContentsAndActions) {
    launchPastSplash();
    openMenu();
    // The user logs in after the menu was opened, and the header is then built by calling
    // addHeadLoginView directly, once balance and level are set.
    auto user = logInUser(42, "小明", false);
    user->setUserBalance(1234);
    user->setVipLevel(130);
    menu().addHeadLoginView();
    ui::View& header = *menu().headloginView();
    EXPECT_EQ(header.frame(), Rect(0, 0, 275, 60));
    // The views are recognised by text, size or title and not by position, so their order in the
    // header may change. The flags make sure that each was found, since a missing view would skip
    // its checks silently.
    bool sawName = false, sawBalance = false, sawLevel = false, sawRecharge = false;
    for (const auto& sub : header.subviews()) {
        if (auto* label = dynamic_cast<ui::Label*>(sub.get())) {
            if (label->text() == "小明") {
                sawName = true;
                // The label starts at 65 and its width depends on the name, through the same
                // function LeftMenuParts checks.
                EXPECT_EQ(label->frame(), Rect(52 + 13, 16, LMLeftViewController::nameLabelWidth("小明"), 20));
            }
            if (label->text() == "Zu：1234") sawBalance = true;
        }
        // The level picture has no text or tag to find it by, so it is told from the other image
        // views by its size of 20 by 20. Level 130 gives the third star picture.
        if (auto* image = dynamic_cast<ui::ImageView*>(sub.get()); image && image->frame().size == ui::Size{20, 20})
            sawLevel = image->image() == ui::Image::named("Purple_show_star3.png");
        if (auto* button = dynamic_cast<ui::Button*>(sub.get()); button && button->currentTitle() == "充值") {
            sawRecharge = true;
            EXPECT_EQ(button->frame(), Rect(203, 14, 45, 23));
        }
    }
    EXPECT_TRUE(sawName);
    EXPECT_TRUE(sawBalance);
    EXPECT_TRUE(sawLevel);
    EXPECT_TRUE(sawRecharge);
    // Rebuilt, it holds the same number of views.
    const size_t count = header.subviews().size();
    menu().addHeadLoginView();
    // The same container view is reused, and its old contents must go before new ones are added;
    // otherwise the count would double at each refresh.
    EXPECT_EQ(header.subviews().size(), count);

    // Recharge presents the recharge centre.
    menu().rechargeAction();
    driver->advance(1);
    // The recharge centre comes wrapped in a navigation controller of its own, so it is found as
    // the top screen of what is presented.
    auto* presented = dynamic_cast<ui::NavigationController*>(stack()->presentedViewController());
    ASSERT_TRUE(presented);
    EXPECT_TRUE(dynamic_cast<LMRechargeViewController*>(presented->topViewController()));
    // The presented stack is closed first, so that the screen opened next and the final check for
    // a presented screen start with nothing on top.
    presented->dismissViewControllerAnimated(false);
    driver->advance(1);

    // The header's tap opens my home half a second later and clears the row.
    ui::TapGestureRecognizer tap;
    menu().tapheadloginView(tap);
    EXPECT_EQ(menu().currentIndexPath(), std::nullopt);
    // The two steps bracket the delay: at 0.4 seconds the half second has not passed and the old
    // root is still there; at 1.6 the new one is in place.
    driver->advance(0.4);
    EXPECT_FALSE(dynamic_cast<LMUserHomeViewController*>(rootScreen()));
    driver->advance(1.2);
    auto* myHome = dynamic_cast<LMUserHomeViewController*>(rootScreen());
    ASSERT_TRUE(myHome);
    EXPECT_TRUE(myHome->shouldShowCurveMenu());
    EXPECT_FALSE(myHome->shouldShowBackItem());
    EXPECT_TRUE(myHome->shouldSpansRoot());

    // Registration is reached only in code.
    menu().registerAction();
    driver->advance(1);
    EXPECT_TRUE(stack()->presentedViewController());
}

TEST(LeftMenuParts, NameWidthAndLevelPicture) {
    const ui::Font font = ui::Font::boldSystem(14);
    const std::string shortName = "阿";
    const std::string longName = "一个非常非常长的用户名字在这里";
    // These two checks hold the test's own assumption: under this font the names must fall on
    // either side of the limit of 100 points, or the cases below would prove nothing.
    ASSERT_LE(font.sizeOf(shortName).width, 100);
    ASSERT_GT(font.sizeOf(longName).width, 100);
    // The width is that of the text, cut at 100, plus 20. The long name thus gives 100 + 20 = 120,
    // and a missing name counts as 0 and gives 20.
    EXPECT_DOUBLE_EQ(LMLeftViewController::nameLabelWidth(shortName), font.sizeOf(shortName).width + 20);
    EXPECT_DOUBLE_EQ(LMLeftViewController::nameLabelWidth(longName), 120);
    EXPECT_DOUBLE_EQ(LMLeftViewController::nameLabelWidth(std::nullopt), 20);

    // A peer level above 0 wins over the VIP level: 130 with peer 2 shows the peer picture.
    // Without one, 127 still has a numbered VIP picture, while 130 has a star picture. When both
    // are 0 there is no picture at all.
    const struct {
        int vip, peer;
        std::optional<std::string> picture;
    } levels[] = {{130, 0, "Purple_show_star3.png"}, {5, 0, "Icon_vip5.png"},    {0, 0, std::nullopt},
                  {5, 2, "Icon_peer2.png"},          {130, 2, "Icon_peer2.png"}, {127, 0, "Icon_vip127.png"}};
    for (const auto& c : levels) {
        SCOPED_TRACE(std::to_string(c.vip) + "/" + std::to_string(c.peer));
        EXPECT_EQ(LMLeftViewController::levelImageName(c.vip, c.peer), c.picture);
    }
}

TEST(StatusBarShift, MovesSubviewsFromIOS7) {
    ui::Device::currentDevice().setSystemVersion("7.0");
    // Each view starts at y 10 with height 50. Normally it moves to 30; with a flexible height it
    // also loses 20, so its bottom stays at 60 (30 + 30). A flexible top margin keeps it where it
    // is, even together with a flexible height, and a flexible width changes nothing.
    const struct {
        unsigned mask;
        Rect after;
    } cases[] = {
        {ui::kAutoresizingNone, Rect(0, 30, 100, 50)},
        {ui::kAutoresizingFlexibleHeight, Rect(0, 30, 100, 30)},
        {ui::kAutoresizingFlexibleTopMargin, Rect(0, 10, 100, 50)},
        {ui::kAutoresizingFlexibleTopMargin | ui::kAutoresizingFlexibleHeight, Rect(0, 10, 100, 50)},
        {ui::kAutoresizingFlexibleWidth, Rect(0, 30, 100, 50)},
    };
    ui::View root(Rect(0, 0, 320, 480));
    std::vector<std::shared_ptr<ui::View>> subs;
    for (const auto& c : cases) {
        auto sub = std::make_shared<ui::View>(Rect(0, 10, 100, 50));
        sub->setAutoresizingMask(c.mask);
        root.addSubview(sub);
        subs.push_back(sub);
    }
    ShiftSubviewsForStatusBar(root);
    EXPECT_EQ(root.backgroundColor(), ui::Color::blackColor());
    for (size_t i = 0; i < subs.size(); ++i) EXPECT_EQ(subs[i]->frame(), cases[i].after) << i;

    // On the older version neither the frame nor the background may change, so the view keeps its
    // clear colour.
    ui::Device::currentDevice().setSystemVersion("6.1");
    ui::View older(Rect(0, 0, 320, 480));
    auto sub = std::make_shared<ui::View>(Rect(0, 10, 100, 50));
    older.addSubview(sub);
    ShiftSubviewsForStatusBar(older);
    EXPECT_EQ(sub->frame(), Rect(0, 10, 100, 50));
    EXPECT_EQ(older.backgroundColor(), ui::Color::clearColor());
    // The current device is shared by the tests in this process, so the version set here must not
    // stay behind.
    ui::Device::currentDevice().reset();
}

}  // namespace
