// The simulated service dies under the application while it is in a room on air: the room
// tells the lost connection as its tip and keeps trying; no picture waits with a spinner for
// ever; back in the hall the tip goes on saying so.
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

TEST_F(WorldLostServiceTest, TheRoomAndTheHallTellTheLostConnection) {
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
    // Reconnecting: the tip again at every attempt, and no spinner waiting for ever.
    for (int step = 0; step < 4; ++step) {
        SCOPED_TRACE(step);
        driver->advance(5);
        settle(0.2);
        EXPECT_FALSE(spinning());
        if (top() != room) break;  // the room gave up: it says why and the hall shows
    }
    EXPECT_TRUE(top() != room || tip() == kLostTip) << "the room shows neither its tip nor the hall";
    driver->advance(1);
    EXPECT_FALSE(spinning());
    widget_test::expectSnapshotWithContent(*driver, "world-lost-service");
}

}  // namespace
