// The hall and the show wall's ranking read as a person sees them, in the launched
// application against the simulated service: the home screen with its bar, a theme, a room
// on air with its crowd in the user list and its search, the search with its history, hot
// words, results and an empty result, the rankings, my home and the ranking of photos.
#include "tests/readability/ReadabilitySupport.h"
#include "tests/showwall/ShowWallServiceTest.h"

#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "hall/LMMainDetailViewController.h"
#include "hall/LMSquareHotUsersViewCell.h"
#include "room/LMNewMediaViewController.h"
#include "hall/LMSquareViewController.h"
#include "hall/LMTopViewController.h"
#include "screenbase/SpreadMenu.h"
#include "hall/LMUserHomeViewController.h"
#include "platform/ui/Label.h"
#include "platform/ui/SearchBar.h"

#include <algorithm>
#include <tuple>

namespace {

using readability_test::expectReadable;

class HallReadability : public showwall_test::ShowWallServiceTest {};

TEST_F(HallReadability, HomeAndTheme) {
    launchToHome();
    expectReadable(*driver, "home");
    auto& themes = LMWebClientManager::defaultWebClient().hotUserDicTheme();
    ASSERT_TRUE(themes.count("33"));
    auto screen = std::make_shared<LMMainDetailViewController>();
    screen->setHotUserThemeItem(themes.at("33"));
    push(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->listData().size() == 1; }));
    expectReadable(*driver, "theme");
}

// Back on the home screen with a room still entered: the bar shows the theme's title with
// its search button and the room's playing button.
TEST_F(HallReadability, HomeWithARoomEntered) {
    launchToHome();
    auto& table = *mainScreen()->tableView();
    table.scrollToRowAtIndexPath(ui::IndexPath::forRow(0, 1), ui::TableViewScrollPosition::Middle, false);
    driver->settle();
    auto cell = table.cellForRowAtIndexPath(ui::IndexPath::forRow(0, 1));
    ASSERT_TRUE(cell);
    ui::View* live = cell->viewWithTag(LMSquareHotUsersViewCell::kButtonTag);  // 小雪, on air
    ASSERT_TRUE(live);
    ASSERT_TRUE(driver->tap(*live));
    ASSERT_TRUE(waitUntil([&] { return recorder.saw("room screen opened"); }, 20));
    driver->advance(1);
    auto* room = dynamic_cast<LMNewMediaViewController*>(stack()->topViewController());
    ASSERT_TRUE(room);
    room->dismissView();
    driver->advance(1);
    ASSERT_TRUE(mainScreen());
    expectReadable(*driver, "home-room-entered");

    // The wide title view (the theme list's answer and the title refresh set it) beside the
    // room's button: title, search button and room button keep apart.
    mainScreen()->updateDefautTitleText();
    driver->advance(1);
    auto title = mainScreen()->navigationItem().titleView();
    ASSERT_TRUE(title);
    ui::View* text = nullptr;
    ui::View* search = nullptr;
    for (const auto& sub : title->subviews()) {
        if (dynamic_cast<ui::Label*>(sub.get())) text = sub.get();
        if (dynamic_cast<ui::Button*>(sub.get())) search = sub.get();
    }
    ui::View* playing = driver->findByAccessibilityLabel("room playing");
    ASSERT_TRUE(text && search && playing);
    for (auto [a, b, what] : {std::tuple{text, search, "title and search"}, std::tuple{search, playing, "search and room"},
                              std::tuple{text, playing, "title and room"}}) {
        const auto gap = lumora::checks::gapBetween(*a, *b);
        ASSERT_TRUE(gap) << what;
        EXPECT_GE(*gap, 8) << what;
    }
    expectReadable(*driver, "home-room-entered-refreshed");
    LMRoomWebClientManager::defaultWebClient().LogOutRoom();
    driver->advance(1);
}

// The user list of a room on air, with the world's crowd in it.
TEST_F(HallReadability, TheCrowdOfARoomOnAir) {
    launchToHome();
    // The first entry's swipe hint slides in over the room's right edge: seen before.
    foundation::UserDefaults::standard().setInteger(LMNewMediaViewController::kSwipeHintKey,
                                                    LMNewMediaViewController::kSwipeHintDone);
    auto& table = *mainScreen()->tableView();
    table.scrollToRowAtIndexPath(ui::IndexPath::forRow(0, 1), ui::TableViewScrollPosition::Middle, false);
    driver->settle();
    auto cell = table.cellForRowAtIndexPath(ui::IndexPath::forRow(0, 1));
    ASSERT_TRUE(cell);
    ui::View* live = cell->viewWithTag(LMSquareHotUsersViewCell::kButtonTag);
    ASSERT_TRUE(live);
    ASSERT_TRUE(driver->tap(*live));
    ASSERT_TRUE(waitUntil([&] { return recorder.saw("room screen opened"); }, 20));
    auto* room = dynamic_cast<LMNewMediaViewController*>(stack()->topViewController());
    ASSERT_TRUE(room);
    ASSERT_TRUE(waitUntil([] {
        auto entered = LMWebClientManager::defaultWebClient().currentUserItem()->currentRoomItem();
        return entered && entered->userList().size() > 5;
    }));
    room->updatLeftButtonImageWithTag(LMNewMediaViewController::kUserListTab);
    room->creatLeftButtonView(LMNewMediaViewController::kUserListTab);
    driver->advance(0.6);
    ASSERT_TRUE(driver->tap(*room->userListView()->viewWithTag(LMNewMediaViewController::kEverybodyButtonTag)));
    expectReadable(*driver, "room-crowd");
    // The crowd's ranked names are red: one of them searched for.
    const auto crowd = LMWebClientManager::defaultWebClient().currentUserItem()->currentRoomItem()->userList();
    const auto ranked = std::find_if(crowd.begin(), crowd.end(), [](const auto& u) { return u->peerLevel() >= 1 && u->name(); });
    ASSERT_NE(ranked, crowd.end());
    ASSERT_TRUE(driver->tap(*room->userListView()->viewWithTag(LMNewMediaViewController::kSearchButtonTag)));
    driver->advance(0.5);
    room->searchBar()->setText(*(*ranked)->name());
    driver->settle();
    ASSERT_FALSE(room->searchList().empty());
    expectReadable(*driver, "room-crowd-search");
    room->searchDC()->setActive(false, false);
    driver->advance(0.5);
    LMRoomWebClientManager::defaultWebClient().LogOutRoom();
    driver->advance(1);
}

TEST_F(HallReadability, SearchPanelsAndResults) {
    launchToHome();
    mainScreen()->searchViewControler();
    driver->advance(0.5);
    auto* screen = top<LMSquareViewController>();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->hotWordsAnchorsArray().size() == 2; }));
    expectReadable(*driver, "search");
    driver->tap(*screen->searchBar());
    driver->settle();
    screen->searchBar()->setText("Luna");
    ASSERT_TRUE(waitUntil([&] { return screen->searchList() && screen->searchList()->size() == 1; }));
    expectReadable(*driver, "search-results");
    screen->searchBar()->setText("zzz");
    ASSERT_TRUE(waitUntil([&] { return screen->searchList() && screen->searchList()->empty(); }));
    driver->settle();
    ASSERT_TRUE(driver->findByText("对不起,没有符合您的搜索结果"));
    expectReadable(*driver, "search-no-result");
}

// The rankings as the menu opens them, with the fan-out button: the first row keeps off the
// list's rim and the list ends above the button.
TEST_F(HallReadability, RankingsFromTheMenu) {
    launchToHome();
    container().showLeftController(false);
    driver->advance(0.5);
    ASSERT_TRUE(menu().tableView());
    menu().tableViewDidSelectRowAtIndexPath(*menu().tableView(), ui::IndexPath{1, 0});
    driver->advance(1);
    auto* screen = top<LMTopViewController>();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitUntil([&] { return driver->findByTag(LMBaseViewController::kLoadingTag) == nullptr; }));
    driver->advance(1);
    ui::TableView& list = *screen->tableView();
    const ui::Rect listFrame = list.convertRect(list.bounds(), nullptr);
    auto first = std::dynamic_pointer_cast<LMTopViewCell>(list.cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
    ASSERT_TRUE(first);
    const auto medal = lumora::checks::shownRect(first->numImageView());
    ASSERT_TRUE(medal);
    EXPECT_GE(medal->y() - listFrame.y(), 5) << "the first row's badge touches the list's rim";
    ui::View* menuView = screen->view().viewWithTag(LMBaseViewController::kCurveMenuTag);
    auto* fanOut = dynamic_cast<SpreadMenu*>(menuView);
    ASSERT_TRUE(fanOut);
    const auto plus = lumora::checks::shownRect(fanOut->addButton());
    ASSERT_TRUE(plus);
    EXPECT_LE(listFrame.maxY(), plus->y()) << "the fan-out button lies over the list";
    expectReadable(*driver, "rankings");
}

TEST_F(HallReadability, MyHome) {
    launchToHome();
    auto user = LMWebClientManager::defaultWebClient().currentUserItem();
    ASSERT_TRUE(user);
    user->addRecentRoom(10003, "Music Lounge");
    user->addRecentRoom(10001, "欢乐大厅");
    push(std::make_shared<LMUserHomeViewController>());
    expectReadable(*driver, "my-home");
}

TEST_F(HallReadability, ShowWallRanking) {
    launchToHome();
    ranking(12);
    openRanking(12);
    expectReadable(*driver, "showwall-ranking");
}

}  // namespace
