// The rankings and the search screen in the launched application against the simulated
// service: each list and period asked on its route, an older answer arriving last ignored,
// room rows entered only when allowed; anchors and rooms found and entered, a late answer
// for an earlier text dropped, the history and the hot words, and clearing the history.
#include "HallServiceTest.h"

#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/model/LMUserItem.h"
#include "hall/LMSquareViewController.h"
#include "hall/LMTopViewController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/SearchBar.h"
#include "room/LMNewMediaViewController.h"

namespace {

using namespace hall_test;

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
            if (path.rfind("ios/list/", 0) == 0) out.push_back(path.substr(9) + " " + arg(r, "type"));
        }
        return out;
    }
    // Waits for the loading overlay of the last choice to go.
    bool answered() {
        const bool gone = waitUntil([&] { return driver->findByTag(LMBaseViewController::kLoadingTag) == nullptr; });
        driver->settle();
        return gone;
    }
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
    std::vector<std::string> expected = {"get_recharge_list.php day"};
    for (const List& list : lists) {
        SCOPED_TRACE(list.segment);
        if (&list != &lists[0]) {
            ASSERT_TRUE(tapText(list.segment));
            expected.push_back(std::string(list.route) + " day");
        }
        for (int period = 1; period < 4; ++period) {
            ASSERT_TRUE(waitUntil([&] { return listsAsked().size() == expected.size(); }));
            ASSERT_TRUE(answered());
            ASSERT_TRUE(tapText(periods[period][0]));
            expected.push_back(std::string(list.route) + " " + periods[period][1]);
        }
        ASSERT_TRUE(waitUntil([&] { return listsAsked().size() == expected.size(); }));
        ASSERT_TRUE(answered());
        EXPECT_TRUE(driver->findByText(list.shown));
        if (std::string(list.segment) != "富豪榜")
            snapshotWithTexts(std::string("hall-ranking-") + list.route, {list.segment, "总榜", list.shown});
    }
    EXPECT_EQ(listsAsked(), expected);
}

TEST_F(RankingsTest, AnOlderAnswerArrivingLastIsIgnoredRoomsEnterOnlyWhenAllowed) {
    launchToHome();
    auto screen = openRankings();
    ASSERT_TRUE(waitUntil([&] { return screen->topArrayList().size() == 2; }));
    script({{"route", "roomWeb/ios/list/get_giftconsume_list.php"}, {"delay", 30}});
    ASSERT_TRUE(tapText("礼物消费榜"));
    ASSERT_TRUE(waitUntil([&] { return listsAsked().size() == 2; }));
    // The loading overlay covers the segments while a list is on its way; a choice made
    // in code still races the held answer.
    screen->selectedSegmentIndex(2);
    ASSERT_TRUE(waitUntil([&] { return screen->topArrayList().size() == 2 && std::dynamic_pointer_cast<LMRoomItem>(screen->topArrayList()[0]); }));
    webCommand("release");
    ASSERT_TRUE(waitUntil([&] { return webRequests("roomWeb", "ios/list/get_giftconsume_list.php").size() == 1; }));
    settle(0.5);
    ASSERT_EQ(screen->topArrayList().size(), 2u) << "the gift list answered last and was ignored";
    EXPECT_TRUE(std::dynamic_pointer_cast<LMRoomItem>(screen->topArrayList()[0]));

    EXPECT_TRUE(answered()) << "no loading overlay is left behind by the ignored answer";
    // Without "SHOWENTERROOM" (the online configuration sets it) a room row does nothing.
    foundation::UserDefaults::standard().setBool("SHOWENTERROOM", false);
    const size_t lookups = webRequests("roomList", "fcgi-bin/get_listinfo.fcgi").size();
    ASSERT_TRUE(driver->tapRow(*screen->tableView(), ui::IndexPath::forRow(0, 0)));
    settle(0.3);
    EXPECT_EQ(webRequests("roomList", "fcgi-bin/get_listinfo.fcgi").size(), lookups);
    EXPECT_FALSE(recorder.saw("room screen opened"));

    foundation::UserDefaults::standard().setBool("SHOWENTERROOM", true);
    ASSERT_TRUE(driver->tapRow(*screen->tableView(), ui::IndexPath::forRow(0, 0)));
    EXPECT_TRUE(LMRoomWebClientManager::defaultWebClient().isLoginRoom()) << "the list's room is passed as it is";
    ASSERT_TRUE(waitUntil([&] { return recorder.saw("room screen opened"); }, 20));
    EXPECT_TRUE(dynamic_cast<LMNewMediaViewController*>(stack()->topViewController()));
    LMRoomWebClientManager::defaultWebClient().LogOutRoom();
    driver->advance(1);
}

}  // namespace
