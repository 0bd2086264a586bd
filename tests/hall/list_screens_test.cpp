// The rankings and the search screen in the launched application against the simulated
// service: each list and period asked on its route, an older answer arriving last ignored,
// room rows entered only when allowed; anchors and rooms found and entered, a late answer
// for an earlier text dropped, the history and the hot words, and clearing the history. The
// fan-out menu on every screen of the side menu that shows it.
#include "HallServiceTest.h"

#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/model/LMUserItem.h"
#include "account/login/LMSweepQRViewController.h"
#include "account/tools/LMRecommentAppListViewController.h"
#include "hall/LMMainDetailViewController.h"
#include "hall/LMSquareViewController.h"
#include "hall/LMTopViewController.h"
#include "hall/LMUserHomeViewController.h"
#include "screenbase/SpreadMenu.h"
#include "showwall/LMRankShowPhotoViewController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/SearchBar.h"
#include "room/LMNewMediaViewController.h"

namespace {

using namespace hall_test;

// Works out what the service was asked and when the screen is ready for the next touch. The order
// in the tests is to wait for the request in listsAsked(), then for answered(), then to tap: the
// loading overlay lies over the segments while a list is on its way.
class RankingsTest : public HallServiceTest {
protected:
    std::shared_ptr<LMTopViewController> openRankings() {
        auto screen = std::make_shared<LMTopViewController>();
        push(screen);
        return screen;
    }
    // The rankings asked, as "<route> <period>".
    std::vector<std::string> listsAsked() {
        std::vector<std::string> out;
        for (const json& r : webRequests("roomWeb")) {
            const std::string path = r.value("path", "");
            // rfind with position 0 is a starts-with test, and substr(9) cuts the nine characters
            // of "ios/list/". "ios/list/get_recharge_list.php" with type "day" becomes
            // "get_recharge_list.php day". Other roomWeb requests are left out, so the counts the
            // tests wait on are of rankings only.
            if (path.rfind("ios/list/", 0) == 0) out.push_back(path.substr(9) + " " + arg(r, "type"));
        }
        return out;
    }
    // Waits for the loading overlay of the last choice to go.
    bool answered() {
        // True as well when no overlay has been put up yet, so a caller first waits until the
        // request is recorded. Otherwise this could return before the choice has taken effect.
        const bool gone = waitUntil([&] { return driver->findByTag(LMBaseViewController::kLoadingTag) == nullptr; });
        driver->settle();
        return gone;
    }
    // Looks for a title first, for segments and buttons, then for any text. True says only that a
    // view was found and its centre touched, not that the touch had an effect; the callers check
    // that through the request that follows.
    bool tapText(const std::string& text) {
        ui::View* view = driver->findByTitle(text);
        if (!view) view = driver->findByText(text);
        if (!view) return false;
        driver->tap(driver->centerInWindow(*view));
        return true;
    }
};

TEST_F(RankingsTest, EachListAndPeriodAsksItsRoute) {
    launchToHome();
    auto screen = openRankings();
    ASSERT_TRUE(waitUntil([&] { return screen->topArrayList().size() == 2; }));
    snapshotWithTexts("hall-ranking-rich", {"排行榜", "富豪榜", "日榜", "富豪甲(900001)"});

    struct List {
        const char* segment;
        const char* route;
        const char* shown;  // the first row's name
    };
    const List lists[] = {{"富豪榜", "get_recharge_list.php", "富豪甲(900001)"},
                          {"礼物消费榜", "get_giftconsume_list.php", "送礼王(900003)"},
                          {"房间人气榜", "get_LoginTimes_list.php", "欢乐大厅(10001)"}};
    const char* periods[][2] = {{"日榜", "day"}, {"周榜", "week"}, {"月榜", "month"}, {"总榜", "year"}};
    // Opening the screen already asks the first list for the day, so that entry is there before
    // any tap. Three lists of four periods make twelve entries by the end.
    std::vector<std::string> expected = {"get_recharge_list.php day"};
    for (const List& list : lists) {
        SCOPED_TRACE(list.segment);
        // Compares addresses to pick out the first list, which the screen shows on opening. This
        // needs the loop to run by reference: a copy would never have the address of the array's
        // element.
        if (&list != &lists[0]) {
            ASSERT_TRUE(tapText(list.segment));
            // The list before was left on "总榜", yet a newly chosen list is asked for the day: the
            // period does not carry over from one list to the next.
            expected.push_back(std::string(list.route) + " day");
        }
        // Starts at 1 because the day was asked when the list was chosen. Each turn waits for the
        // previous request and its answer before it taps the next period. An extra request would
        // push the count past the expected size and the wait would fail.
        for (int period = 1; period < 4; ++period) {
            ASSERT_TRUE(waitUntil([&] { return listsAsked().size() == expected.size(); }));
            ASSERT_TRUE(answered());
            ASSERT_TRUE(tapText(periods[period][0]));
            expected.push_back(std::string(list.route) + " " + periods[period][1]);
        }
        // The loop waits before each tap, so the answer for its last period is still open here and
        // must be awaited before the rows are looked at.
        ASSERT_TRUE(waitUntil([&] { return listsAsked().size() == expected.size(); }));
        ASSERT_TRUE(answered());
        EXPECT_TRUE(driver->findByText(list.shown));
        // The first list had its snapshot taken on opening, above.
        if (std::string(list.segment) != "富豪榜")
            snapshotWithTexts(std::string("hall-ranking-") + list.route, {list.segment, "总榜", list.shown});
    }
    // Compares order as well as content, so a route asked twice or with the wrong period shows up
    // here.
    EXPECT_EQ(listsAsked(), expected);
}

TEST_F(RankingsTest, AnOlderAnswerArrivingLastIsIgnoredRoomsEnterOnlyWhenAllowed) {
    launchToHome();
    auto screen = openRankings();
    ASSERT_TRUE(waitUntil([&] { return screen->topArrayList().size() == 2; }));
    // Keeps the gift list's answer back until the "release" below, so that the room list, asked
    // later, is answered first.
    script({{"route", "roomWeb/ios/list/get_giftconsume_list.php"}, {"delay", 30}});
    ASSERT_TRUE(tapText("礼物消费榜"));
    // Two requests: the one made on opening and the gift list. The gift request must be out before
    // the next choice, or there would be no older answer to arrive late.
    ASSERT_TRUE(waitUntil([&] { return listsAsked().size() == 2; }));
    // The loading overlay covers the segments while a list is on its way; a choice made
    // in code still races the held answer.
    screen->selectedSegmentIndex(2);
    // The rich list also has two rows, so the size alone could be met by the old content. The cast
    // to LMRoomItem shows that the rows are those of the room list.
    ASSERT_TRUE(waitUntil([&] { return screen->topArrayList().size() == 2 && std::dynamic_pointer_cast<LMRoomItem>(screen->topArrayList()[0]); }));
    webCommand("release");
    ASSERT_TRUE(waitUntil([&] { return webRequests("roomWeb", "ios/list/get_giftconsume_list.php").size() == 1; }));
    // Gives the released answer time to arrive. Without this pause the checks below could pass
    // simply because it had not come yet.
    settle(0.5);
    ASSERT_EQ(screen->topArrayList().size(), 2u) << "the gift list answered last and was ignored";
    EXPECT_TRUE(std::dynamic_pointer_cast<LMRoomItem>(screen->topArrayList()[0]));

    EXPECT_TRUE(answered()) << "no loading overlay is left behind by the ignored answer";
    // Without "SHOWENTERROOM" (the online configuration sets it) a room row does nothing.
    foundation::UserDefaults::standard().setBool("SHOWENTERROOM", false);
    // Taken before the tap and compared after it, so lookups made earlier in the launch do not
    // matter.
    const size_t lookups = webRequests("roomList", "fcgi-bin/get_listinfo.fcgi").size();
    ASSERT_TRUE(driver->tapRow(*screen->tableView(), ui::IndexPath::forRow(0, 0)));
    settle(0.3);
    EXPECT_EQ(webRequests("roomList", "fcgi-bin/get_listinfo.fcgi").size(), lookups);
    EXPECT_FALSE(recorder.saw("room screen opened"));

    foundation::UserDefaults::standard().setBool("SHOWENTERROOM", true);
    ASSERT_TRUE(driver->tapRow(*screen->tableView(), ui::IndexPath::forRow(0, 0)));
    // Checked straight after the tap with no wait: the login is already under way when the tap
    // returns.
    EXPECT_TRUE(LMRoomWebClientManager::defaultWebClient().isLoginRoom()) << "the list's room is passed as it is";
    ASSERT_TRUE(waitUntil([&] { return recorder.saw("room screen opened"); }, 20));
    EXPECT_TRUE(dynamic_cast<LMNewMediaViewController*>(stack()->topViewController()));
    // The login is held by the default client and not by the screen, so it is ended here
    // explicitly.
    LMRoomWebClientManager::defaultWebClient().LogOutRoom();
    driver->advance(1);
}

TEST_F(RankingsTest, AnEmptyAnswerEmptiesTheTableAndTellsTheTimeOut) {
    launchToHome();
    auto screen = openRankings();
    ASSERT_TRUE(waitUntil([&] { return screen->topArrayList().size() == 2; }));
    // An empty array is well-formed JSON without rows. The screen treats it like a missing answer:
    // the two rows shown before are removed and the time-out tip appears.
    script({{"route", "roomWeb/ios/list/get_giftconsume_list.php"}, {"body", "[]"}, {"type", "json"}});
    ASSERT_TRUE(tapText("礼物消费榜"));
    ASSERT_TRUE(waitUntil([&] { return listsAsked().size() == 2; }));
    ASSERT_TRUE(answered());
    EXPECT_TRUE(screen->topArrayList().empty());
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 0);
    EXPECT_EQ(driver->textInViewWithTag(LMBaseViewController::kTipTag), "连接服务器超时，请您稍后重新尝试！");
}

// Drives the search display and reads back what it asked and recorded. Text goes in through
// searchFor(), answers show up in rows(), and a tap on a row of results() writes the history that
// texts() flattens for comparison. Anchors and rooms have separate histories and hot words.
class SearchTest : public HallServiceTest {
protected:
    std::shared_ptr<LMSquareViewController> openSearch() {
        mainScreen()->searchViewControler();
        driver->advance(0.5);
        auto* screen = top<LMSquareViewController>();
        // EXPECT and not ASSERT, because ASSERT can only be used in a function returning void. A
        // null pointer goes back instead, and each test asserts on it before going on.
        EXPECT_TRUE(screen);
        // Shares ownership of the screen, so the test can still read its lists after other screens
        // have been opened over it.
        return screen ? std::static_pointer_cast<LMSquareViewController>(screen->shared_from_this()) : nullptr;
    }
    ui::TableView& results(LMSquareViewController& screen) { return screen.searchDC()->searchResultsTableView(); }
    // Starts the search display with a touch on the bar, then puts the text in as typing does.
    void searchFor(LMSquareViewController& screen, const std::string& text) {
        // Taps the bar only when the display is closed; one still open from an earlier search is
        // used again. The ASSERT below leaves only this helper, not the test that called it.
        if (!screen.searchDC()->isActive()) driver->tap(*screen.searchBar());
        driver->settle();
        ASSERT_TRUE(screen.searchDC()->isActive());
        screen.searchBar()->setText(text);
        driver->settle();
    }
    // The list can be null, which counts as no rows, so this can be polled from the moment the
    // text is set.
    size_t rows(LMSquareViewController& screen) { return screen.searchList() ? screen.searchList()->size() : 0; }
    std::vector<std::string> keysAsked() {
        std::vector<std::string> out;
        for (const json& r : webRequests("anchor", "fcgi_bin/search_anchors.fcgi")) out.push_back(arg(r, "key"));
        return out;
    }
    size_t hotWordRequests(const std::string& kind) {
        size_t n = 0;
        // The comparison adds 1 for a matching request and 0 for another. The kind is read from
        // the record itself and not through arg() as the search key is.
        for (const json& r : webRequests("anchor", "fcgi_bin/get_hot_words.fcgi")) n += r.value("wordType", "") == kind;
        return n;
    }
    static std::vector<std::string> texts(const std::vector<foundation::Json>& history) {
        std::vector<std::string> out;
        for (const auto& entry : history) out.push_back(foundation::json::stringValue(entry, "text"));
        return out;
    }
    // Searches an anchor who is not live and taps the result: the text is recorded, no room.
    void searchAndTapNotLive(LMSquareViewController& screen, const std::string& name) {
        // The name must match exactly one anchor, and that one must not be live: with two matches
        // the wait for one row would fail, and a live anchor would open a room instead of showing
        // the tip.
        searchFor(screen, name);
        ASSERT_TRUE(waitUntil([&] { return rows(screen) == 1; })) << name;
        driver->advance(0.5);  // the search display's animations end
        ASSERT_TRUE(driver->tapRow(results(screen), ui::IndexPath::forRow(0, 0))) << name;
        EXPECT_EQ(driver->textInViewWithTag(LMBaseViewController::kTipTag), "当前主播不在线");
        // The tap also closes the search display, so the next searchFor() begins with a touch on
        // the bar again.
        EXPECT_FALSE(screen.searchDC()->isActive());
        // Time for the tip to go, so that the next call does not read this one's text.
        driver->advance(2.5);
    }
};

TEST_F(SearchTest, AnchorFoundAndEnteredALateAnswerForAnEarlierTextIsDropped) {
    launchToHome();
    auto screen = openSearch();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->hotWordsAnchorsArray().size() == 2; }));
    snapshotWithTexts("hall-search", {"搜索", "搜主播", "大家都在搜", "小雪", "Luna"});

    // The delay has to fall on the first search only: the second one, for "小雪", is answered while
    // the first is still held.
    script({{"route", "anchor/fcgi_bin/search_anchors.fcgi"}, {"delay", 30}});
    searchFor(*screen, "小");
    // The first request must have left before the text changes, or there would be no late answer
    // to drop.
    ASSERT_TRUE(waitUntil([&] { return keysAsked().size() == 1; }));
    screen->searchBar()->setText("小雪");
    ASSERT_TRUE(waitUntil([&] { return rows(*screen) == 1; }));
    webCommand("release");
    settle(0.5);
    // Had the late answer been taken, there would be two rows here instead of one.
    ASSERT_EQ(rows(*screen), 1u) << "the answer for \"小\" (小雪 and 小雨) came last and was dropped";
    EXPECT_EQ(keysAsked(), (std::vector<std::string>{"小", "小雪"}));
    driver->advance(0.5);
    snapshotWithTexts("hall-search-results", {"小雪"});

    ASSERT_TRUE(driver->tapRow(results(*screen), ui::IndexPath::forRow(0, 0)));
    EXPECT_EQ(texts(screen->historyList()), std::vector<std::string>{"小雪"});
    // Unlike a room row, an anchor row does not log in at once: the login is not yet under way
    // when the tap returns, so the room screen is waited for below.
    EXPECT_FALSE(LMRoomWebClientManager::defaultWebClient().isLoginRoom());
    ASSERT_TRUE(waitUntil([&] { return recorder.saw("room screen opened"); }, 20));
    auto anchor = LMRoomWebClientManager::defaultWebClient().currentHotUserItem();
    ASSERT_TRUE(anchor);
    EXPECT_EQ(anchor->ID, 800001);
    LMRoomWebClientManager::defaultWebClient().LogOutRoom();
    driver->advance(1);
}

TEST_F(SearchTest, RoomFoundAndEntered) {
    launchToHome();
    auto screen = openSearch();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(driver->findByTitle("搜房间"));
    driver->tap(driver->centerInWindow(*driver->findByTitle("搜房间")));
    driver->settle();
    // The tap on the segment switches the screen to rooms, which have hot words of their own:
    // three here against two for the anchors.
    ASSERT_TRUE(screen->isSearchRoom());
    ASSERT_TRUE(waitUntil([&] { return screen->hotWordsArray().size() == 3; }));
    searchFor(*screen, "欢乐");
    ASSERT_TRUE(waitUntil([&] { return rows(*screen) == 1; }));
    driver->advance(0.5);
    EXPECT_TRUE(driver->findByText("欢乐大厅"));
    ASSERT_TRUE(driver->tapRow(results(*screen), ui::IndexPath::forRow(0, 0)));
    EXPECT_TRUE(LMRoomWebClientManager::defaultWebClient().isLoginRoom()) << "recorded as a room visit";
    // The history keeps the text that was typed, "欢乐", and not the name of the room found, "欢乐大厅".
    EXPECT_EQ(texts(screen->historyRoomList()), std::vector<std::string>{"欢乐"});
    EXPECT_TRUE(screen->historyList().empty()) << "the anchors' history is a file of its own";
    ASSERT_TRUE(waitUntil([&] { return recorder.saw("room screen opened"); }, 20));
    LMRoomWebClientManager::defaultWebClient().LogOutRoom();
    driver->advance(1);
}

TEST_F(SearchTest, SixSearchesLeaveFiveEntriesHotWordsFetchedOnce) {
    launchToHome();
    auto screen = openSearch();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->hotWordsAnchorsArray().size() == 2; }));
    // One more than the history holds. Each new text goes to the front, so the sixth pushes out
    // the oldest, "Luna".
    for (const char* name : {"Luna", "月儿", "Mia", "Kiki", "Coco", "乐乐"}) searchAndTapNotLive(*screen, name);
    const std::vector<std::string> newestFirst = {"乐乐", "Coco", "Kiki", "Mia", "月儿"};
    EXPECT_EQ(texts(screen->historyList()), newestFirst);
    // Again from the file.
    EXPECT_EQ(texts(screen->currentHistoryArray()), newestFirst);
    // Searching an older text again moves it to the front.
    searchAndTapNotLive(*screen, "Mia");
    // "Mia" was fourth and is now first. It is moved and not added a second time, so nothing falls
    // off the end and "月儿" stays.
    EXPECT_EQ(texts(screen->historyList()), (std::vector<std::string>{"Mia", "乐乐", "Coco", "Kiki", "月儿"}));
    EXPECT_EQ(hotWordRequests("anchor"), 1u) << "the panels were rebuilt many times";
    // "Luna" has left the history by now; it is still on the screen as one of the hot words.
    snapshotWithTexts("hall-search-history", {"大家都在搜", "Mia", "乐乐", "月儿", "Luna"});

    // A history entry searches its text again.
    ui::View* entry = screen->historyView()->viewWithTag(LMSquareViewController::kHistoryTag + 2);
    // The buttons are tagged kHistoryTag plus their position from 0. Offset 2 is the third entry
    // of "Mia", "乐乐", "Coco", which is the text expected in the bar below.
    ASSERT_TRUE(entry);
    driver->tap(driver->centerInWindow(*entry));
    ASSERT_TRUE(waitUntil([&] { return rows(*screen) == 1; }));
    EXPECT_EQ(screen->searchBar()->text(), "Coco");
}

TEST_F(SearchTest, ClearingFliesTheButtonsAwayThenEmptiesTheFile) {
    launchToHome();
    auto screen = openSearch();
    ASSERT_TRUE(screen);
    for (const char* name : {"Luna", "月儿", "Mia"}) searchAndTapNotLive(*screen, name);
    ASSERT_EQ(screen->historyList().size(), 3u);
    // The clear button is known by its tag 0; the entries' buttons carry kHistoryTag and up.
    ui::View* clear = nullptr;
    for (const auto& sub : screen->historyView()->subviews())
        if (auto* button = dynamic_cast<ui::Button*>(sub.get()); button && button->tag() == 0) clear = button;
    ASSERT_TRUE(clear);
    driver->tap(driver->centerInWindow(*clear));
    // This step and the next one of 0.1 lie on either side of the end of the flight. At 1.4 the
    // third button, offset 2, is still moving and the file holds all three texts; at 1.5 both the
    // list and the file are empty. The file is therefore written once, after the last button, and
    // not entry by entry.
    driver->advance(1.4);
    EXPECT_EQ(texts(screen->currentHistoryArray()).size(), 3u) << "the third button is still on its way";
    EXPECT_EQ(screen->curAnimationTag(), LMSquareViewController::kHistoryTag + 2);
    driver->advance(0.1);
    EXPECT_TRUE(screen->historyList().empty());
    EXPECT_TRUE(screen->currentHistoryArray().empty()) << "the file is emptied";
    EXPECT_FALSE(screen->historyView()->viewWithTag(LMSquareViewController::kHistoryTag)) ;
}

// Every screen that shows the fan-out menu lays views of its own over its view, before and after
// the base adds the menu, and may do so again when its answers come: the "+" still takes a tap
// where it is drawn once the screen's wait is over, and an item of the opened menu then acts
// (its screen becomes the root).
TEST_F(HallServiceTest, TheFanOutMenuAnswersOnEveryScreenThatShowsIt) {
    launchToHome();
    ASSERT_TRUE(LMViewUitily::defaultUitily().loginWithUserName("10086", "secret", true, 0));
    // A guest counts as logged in too, so both conditions are needed to know that the account's
    // own login went through.
    ASSERT_TRUE(waitUntil([] {
        return LMOMGWebClientManager::defaultWebClient().isLogin() && !LMOMGWebClientManager::defaultWebClient().isGuest();
    })) << "no login";
    // The show wall's first-use guide, which takes every touch until its photo is tapped, was seen.
    foundation::UserDefaults::standard().setBool("customView2", true);
    // Looks the root up anew at each call. A choice in a menu replaces the root, so a pointer
    // taken before it must not be used after it.
    auto root = [&] { return stack()->viewControllers().front().get(); };
    // Returns the action instead of running it, so the table of cases can hold it. Row and section
    // are captured by value because this call's parameters are gone when the action runs.
    auto menuRow = [&](int row, int section) {
        return [&, row, section] {
            container().showLeftController(false);
            driver->advance(0.5);
            menu().tableViewDidSelectRowAtIndexPath(*menu().tableView(), ui::IndexPath::forRow(row, section));
        };
    };
    // Chooses on the menu of whatever screen is the root at that moment, so a case that opens this
    // way needs the case before it to leave a screen with the menu. Index 0 leads to home, 1 to
    // the show wall and 2 to my home.
    auto fanOutChoice = [&](int index) {
        return [&, index] {
            auto* screen = dynamic_cast<LMBaseViewController*>(root());
            auto* fanOut = dynamic_cast<SpreadMenu*>(screen->view().viewWithTag(LMBaseViewController::kCurveMenuTag));
            ASSERT_TRUE(fanOut);
            screen->spreadMenuDidSelectIndex(*fanOut, index);
        };
    };
    auto isHome = [](ui::ViewController* c) { return dynamic_cast<LMMainViewController*>(c) != nullptr; };
    auto isShowWall = [](ui::ViewController* c) { return dynamic_cast<LMRankShowPhotoViewController*>(c) != nullptr; };
    // The order matters for the cases opened by fanOutChoice: they start from the home screen that
    // the case before them ends on. Most cases pick item 0, home. The home case picks item 1,
    // since choosing home from home would not show that the item acted.
    const struct {
        const char* name;
        std::function<void()> open;
        std::function<bool(ui::ViewController*)> is;
        // The item tapped once the menu is open, and what it makes the root.
        int item;
        std::function<bool(ui::ViewController*)> chosen;
    } cases[] = {
        {"home", fanOutChoice(0), isHome, 1, isShowWall},
        {"theme", menuRow(1, 0),
         [](ui::ViewController* c) { return dynamic_cast<LMMainDetailViewController*>(c) != nullptr; }, 0, isHome},
        {"rankings", menuRow(0, 1),
         [](ui::ViewController* c) { return dynamic_cast<LMTopViewController*>(c) != nullptr; }, 0, isHome},
        {"recommended applications", menuRow(1, 1),
         [](ui::ViewController* c) { return dynamic_cast<LMRecommentAppListViewController*>(c) != nullptr; }, 0,
         isHome},
        {"QR login", menuRow(4, 1),
         [](ui::ViewController* c) { return dynamic_cast<LMSweepQRViewController*>(c) != nullptr; }, 0, isHome},
        {"show wall", fanOutChoice(1), isShowWall, 0, isHome},
        {"my home", fanOutChoice(2),
         [](ui::ViewController* c) { return dynamic_cast<LMUserHomeViewController*>(c) != nullptr; }, 0, isHome},
    };
    auto waiting = [&] {
        // A search by tag may return the view it starts from, so the root's own view is not taken
        // for an overlay or a tip.
        for (int tag : {LMBaseViewController::kLoadingTag, LMBaseViewController::kRotatingLoadingTag,
                        LMBaseViewController::kPlainLoadingTag, LMBaseViewController::kTipTag})
            if (ui::View* found = root()->view().viewWithTag(tag); found && found != &root()->view()) return true;
        return false;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        driver->advance(1);
        // Also catches an opening action that failed: an ASSERT inside the action leaves only the
        // action, not this loop.
        ASSERT_TRUE(c.is(root()));
        // The screen's answers come (and its loading view and tips go): it has laid out all it shows.
        settle(0.5);
        ASSERT_TRUE(waitUntil([&] {
            // Moves the application on by half a second at each look, so that loading views and
            // tips can run out while the test waits.
            driver->advance(0.5);
            return !waiting();
        })) << "the screen still waits";
        auto* fanOut = dynamic_cast<SpreadMenu*>(root()->view().viewWithTag(LMBaseViewController::kCurveMenuTag));
        ASSERT_TRUE(fanOut);
        // The menu has to be shut before the tap, or an open menu afterwards would prove nothing
        // about the "+".
        ASSERT_FALSE(fanOut->isExpanding());
        EXPECT_TRUE(driver->tap(fanOut->addButton())) << "the \"+\" is covered where it is drawn";
        driver->advance(1);
        // The next screen is opened from the side menu or by this screen's menu in code: the
        // others are still tried when this one's stays shut.
        if (!fanOut->isExpanding()) {
            ADD_FAILURE() << "the menu did not open";
            continue;
        }
        // Makes sure the index of the case's item is within the array before it is used.
        ASSERT_EQ(fanOut->menusArray().size(), 4u);
        EXPECT_TRUE(driver->tap(*fanOut->menusArray()[static_cast<size_t>(c.item)])) << "item " << c.item << " is covered";
        driver->advance(1);
        EXPECT_TRUE(c.chosen(root()));
    }
}

}  // namespace
