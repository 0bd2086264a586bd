// The simulated service dies under the application while it is in a room on air: the room
// keeps its screen, tells the lost connection as its tip at every try, and can be left; once
// left, no picture is left waiting with a spinner.
#include "tests/account-recharge/RechargeTestSupport.h"

#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMRoomItem.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "room/LMNewMediaViewController.h"

#include <csignal>

namespace {

using namespace recharge_test;

constexpr const char* kLostTip = "与房间失去连接，稍后重连！";

class WorldLostServiceTest : public ScreenServiceTest {
protected:
    void TearDown() override {
        LMRoomWebClientManager::defaultWebClient().LogOutRoom();
        ScreenServiceTest::TearDown();
    }
    // A spinner turning anywhere on the screen.
    bool spinning() {
        driver->window().layoutAndDisplayIfNeeded();
        return driver->findFirst([](const ui::View& v) {
            auto* spinner = dynamic_cast<const ui::ActivityIndicatorView*>(&v);
            return spinner && spinner->isAnimating() && ui::TestDriver::isVisible(v);
        }) != nullptr;
    }
};

TEST_F(WorldLostServiceTest, TheRoomTellsTheLostConnectionAtEveryStepAndCanBeLeft) {
    launch();
    logIn();
    auto* hall = dynamic_cast<LMBaseViewController*>(top());
    ASSERT_TRUE(hall);
    LMViewUitily::defaultUitily().loginRoomWithRoomItem(std::make_shared<LMRoomItem>(10001, std::string("欢乐大厅")),
                                                        hall, 1);
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<LMNewMediaViewController*>(top()) != nullptr; }));
    auto* room = dynamic_cast<LMNewMediaViewController*>(top());
    ASSERT_TRUE(waitUntil([&] {
        driver->advance(0.05);
        auto current = user()->currentRoomItem();
        return current && current->userList().size() > 3;
    })) << "the room is not live";

    ASSERT_EQ(::kill(service().pid(), SIGKILL), 0);
    ASSERT_TRUE(waitUntil([&] { return tip() == kLostTip; })) << "no tip in the room: " << tip();
    // Reconnecting: the tip goes and comes again at every step, the room and its screen kept
    // (its pictures wait for frames meanwhile).
    for (int step = 0; step < 4; ++step) {
        SCOPED_TRACE(step);
        bool gone = false, again = false;
        for (int slice = 0; slice < 40 && !again; ++slice) {
            // A connect under way ends (refused) before the clock moves on, however slow the
            // machine: the clock then never runs into the login's time-out.
            ASSERT_TRUE(waitUntil([&] { return !LMRoomWebClientManager::defaultWebClient().loginUnderWay(); }))
                << "an attempt never ended";
            driver->advance(0.25);
            settle(0.02);
            gone = gone || tip() != kLostTip;
            again = gone && tip() == kLostTip;
        }
        EXPECT_TRUE(again) << "no tip again within 10 s";
        EXPECT_EQ(top(), room);
    }
    ASSERT_TRUE(user()->currentRoomItem()) << "the room item went with the connection";
    LMRoomWebClientManager::defaultWebClient().LogOutRoom();
    stack()->popToRootViewControllerAnimated(false);
    driver->advance(1);
    EXPECT_NE(top(), room);
    EXPECT_FALSE(spinning());
    widget_test::expectSnapshotWithContent(*driver, "world-lost-service");
}

}  // namespace
