// The golden-egg game over the real room screen: the launched application, a member logged
// in through the simulated gateway and inside room 10001 by the UI utility, the egg screen
// pushed over the room screen; its state request, its bundle pictures, a smash and the
// balance the gateway then reports; back on the room screen both bars are hidden again.
#include "room/web/LMBreakEggViewController.h"
#include "tests/account-recharge/RechargeTestSupport.h"

#include "LumoraModel/model/LMRoomItem.h"
#include "LumoraModel/services/LMOtherWebClientManager.h"
#include "screenbase/LMManagerSeam.h"
#include "room/LMNewMediaViewController.h"
#include "tests/app-widgets/WidgetTestSupport.h"

namespace {

using Board = LMBreakEggViewController::Board;
using recharge_test::json;
using recharge_test::pairValue;

constexpr int64_t kRoomId = 10001;
constexpr double kBarsGone = LMNewMediaViewController::kBarsShownSeconds + 2 * LMNewMediaViewController::kBarSeconds;

class EggOverRoomTest : public recharge_test::ScreenServiceTest {
protected:
    void SetUp() override {
        ScreenServiceTest::SetUp();
        if (HasFatalFailure()) return;
        // The media manager is only heard here.
        previousSink_ = LMManagerSeam::setMediaCallSink([](const std::string&) {});
        foundation::UserDefaults::standard().setInteger(LMNewMediaViewController::kSwipeHintKey,
                                                        LMNewMediaViewController::kSwipeHintDone);
    }
    void TearDown() override {
        page.reset();
        LMRoomWebClientManager::defaultWebClient().LogOutRoom();
        ScreenServiceTest::TearDown();
        LMManagerSeam::setMediaDelegate(nullptr);
        LMManagerSeam::setMediaCallSink(previousSink_);
    }

    // Into room 10001 from the hall through the UI utility, as a room link does.
    void enterRoom() {
        service().post("/chatroom/login", {{"room_state", 3}});
        auto* hall = dynamic_cast<LMBaseViewController*>(top());
        ASSERT_TRUE(hall);
        LMViewUitily::defaultUitily().loginRoomWithRoomItem(std::make_shared<LMRoomItem>(kRoomId, std::string("Music Hall")),
                                                           hall, 1);
        ASSERT_TRUE(waitUntil([&] { return dynamic_cast<LMNewMediaViewController*>(top()) != nullptr; })) << "no room";
        room = dynamic_cast<LMNewMediaViewController*>(top());
        driver->advance(0.5);
    }
    bool covered() const {
        ui::View* cover = page->view().viewWithTag(LMBreakEggViewController::kCoverTag);
        return cover && cover != &page->view();
    }

    LMManagerSeam::MediaCallSink previousSink_;
    LMNewMediaViewController* room = nullptr;
    std::shared_ptr<LMBreakEggViewController> page;
};

TEST_F(EggOverRoomTest, PushedOverTheRoomScreenAndBackToItsHiddenBars) {
    launch();
    logIn();
    enterRoom();
    ASSERT_NE(room, nullptr);
    auto& application = ui::Application::sharedApplication();
    // The room's own bars show for a while after it appears.
    driver->advance(kBarsGone);
    EXPECT_TRUE(application.isStatusBarHidden());
    EXPECT_TRUE(stack()->isNavigationBarHidden());

    webCommand("eggRound", {{"state", {{"eggid", 2}, {"stat", 1}, {"price", "100"}, {"paycash", 200}, {"maxegg", 10}}},
                            {"smashes", json::array({{{"stat", 1}, {"eggid", 3}, {"price", "100"}, {"paycash", 300}}})}});
    service().post("/gateway/values", {{"value_sum", 1234}});
    // The state answer comes late enough to see the cover first.
    webCommand("script", {{"route", "roomWeb/eggmobile/get_useregg.php"}, {"count", 1}, {"delay", 1.5}});
    page = std::make_shared<LMBreakEggViewController>();
    page->setShouldShowTabBar(false);
    stack()->pushViewController(page, true);
    driver->advance(0.5);
    EXPECT_TRUE(covered());
    EXPECT_FALSE(page->shownBoard().has_value());
    EXPECT_FALSE(application.isStatusBarHidden());
    EXPECT_FALSE(stack()->isNavigationBarHidden());

    ASSERT_TRUE(waitUntil([&] { return !covered(); })) << "no state reply";
    const json state = webRequests("roomWeb", "eggmobile/get_useregg.php");
    ASSERT_EQ(state.size(), 1u);
    EXPECT_EQ(pairValue(state[0]["form"], "user_id"), "10086");
    EXPECT_EQ(pairValue(state[0]["form"], "roomid"), std::to_string(kRoomId));
    EXPECT_EQ(page->shownBoard(), Board::KeepBreakingBoard);
    // The bundle's own pictures: the egg of grade 2, the hammer.
    ASSERT_NE(page->eggBackgroundImageView()->image(), nullptr);
    EXPECT_EQ(page->eggBackgroundImageView()->image(), ui::Image::named("egg_2.png"));
    EXPECT_NE(page->hammerImageView()->image(), nullptr);

    auto* keep = dynamic_cast<ui::Button*>(driver->findByAccessibilityLabel("eggKeepButton"));
    ASSERT_NE(keep, nullptr);
    ASSERT_TRUE(driver->tap(*keep));
    driver->advance(1.0);
    ASSERT_TRUE(waitUntil([&] { return page->gifImageView()->isPlaying(); })) << "no smash reply";
    EXPECT_EQ(page->gifImageView()->image(), ui::Image::named("up_1.png"));
    driver->advance(2.05);
    EXPECT_EQ(page->shownBoard(), Board::KeepBreakingBoard);
    EXPECT_EQ(page->titleLabel(Board::KeepBreakingBoard).text(), "恭喜凿出瓷蛋(3级)");
    EXPECT_EQ(page->eggBackgroundImageView()->image(), ui::Image::named("egg_3.png"));
    // The user values asked after the smash bring the gateway's balance.
    ASSERT_TRUE(waitUntil([&] { return page->balancePointLabel()->text() == "当前余额:1234 Zu"; }))
        << page->balancePointLabel()->text();
    widget_test::expectSnapshotWithContent(*driver, "egg-over-room");

    // The back item takes the user back to the room.
    auto back = page->navigationItem().leftBarButtonItem();
    ASSERT_TRUE(back);
    auto* backButton = dynamic_cast<ui::Button*>(back->customView().get());
    ASSERT_NE(backButton, nullptr);
    ASSERT_TRUE(driver->tap(*backButton));
    driver->advance(0.5);
    EXPECT_EQ(top(), room);
    EXPECT_TRUE(stack()->isNavigationBarHidden());
    driver->advance(kBarsGone);
    EXPECT_TRUE(application.isStatusBarHidden());
    EXPECT_TRUE(stack()->isNavigationBarHidden());
    EXPECT_NE(LMOtherWebClientManager::defaultWebClient().delegate(), page.get());
}

}  // namespace
