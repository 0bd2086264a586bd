// The launched application logged in at the simulated service and inside its scripted room
// (the real account and room managers and kernels), for the room's user list and private
// chats: helpers that make the chat-room server announce users and whisper to the client.
#pragma once

#include "tests/room-screen/RoomScreenTestSupport.h"

#include "LumoraModel/model/LMRoomItem.h"
#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "LumoraModel/services/LMRoomWebClientManager.h"
#include "app/LMAppDelegate.h"
#include "omgSDK/OMGInterface.h"
#include "tests/support/ServicesFixture.h"

namespace room_users_test {

using nlohmann::json;
using S = LMNewMediaViewController;

inline constexpr int64_t kRoomId = 10001;  // the directory's unlocked room
inline constexpr int64_t kOwnId = 10086;

class RoomUsersPeerTest : public lumora::testing::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        if (HasFatalFailure()) return;
        shell_test::CleanProcess::reset();
        ResetOMGFailoverState();
        foundation::UserDefaults::standard().setInteger(S::kSwipeHintKey, S::kSwipeHintDone);
    }
    void TearDown() override {
        if (driver) driver->advance(6);
        LMRoomWebClientManager::defaultWebClient().LogOutRoom();
        LMRoomWebClientManager::defaultWebClient().closeConnectMPS();
        driver.reset();
        ui::Application::sharedApplication().setDelegate(nullptr);
        foundation::RunLoop::main().runUntilIdle();
        app.reset();
        LMManagerSeam::setMediaDelegate(nullptr);
        shell_test::CleanProcess::reset();
        ServicesTest::TearDown();
    }

    // Launched, logged in as 10086, inside the room playing the three-microphone script.
    void enterRoom() {
        app = std::make_unique<LMAppDelegate>();
        ui::Application::sharedApplication().reset();
        ui::Application::sharedApplication().setDelegate(app.get());
        ui::Application::sharedApplication().launch();
        driver = std::make_unique<ui::TestDriver>(app->window());
        driver->settle();
        driver->advance(4);
        EXPECT_TRUE(driver->tapAlertButton("稍等一下"));
        ASSERT_TRUE(LMViewUitily::defaultUitily().loginWithUserName(std::to_string(kOwnId), "secret", true, 0));
        ASSERT_TRUE(waitUntil([] { return LMOMGWebClientManager::defaultWebClient().isLogin(); })) << "no login";
        settle(0.05);
        service().post("/chatroom/login", {{"room_state", 3}});
        auto* hall = dynamic_cast<LMBaseViewController*>(driver->topViewController());
        ASSERT_TRUE(hall);
        LMViewUitily::defaultUitily().loginRoomWithRoomItem(std::make_shared<LMRoomItem>(kRoomId, std::string("Music Hall")),
                                                           hall, 1);
        ASSERT_TRUE(waitUntil([&] { return dynamic_cast<S*>(driver->topViewController()) != nullptr; })) << "no room";
        screen = dynamic_cast<S*>(driver->topViewController());
        driver->advance(0.5);
        ASSERT_TRUE(waitUntil([&] {
            for (const json& step : chatroom("key_exchange"))
                if (step.value("step", 0) == 2) return true;
            return false;
        })) << "no key agreed";
        ASSERT_TRUE(service().post("/chatroom/play", {{"room", "three_mics"}}).ok);
        ASSERT_TRUE(waitUntil([&] { return room() && room()->isExistUser(10013); })) << "no users";
        driver->advance(1.1);
    }
    std::shared_ptr<LMCurrentRoomItem> room() const {
        auto user = LMWebClientManager::defaultWebClient().currentUserItem();
        return user ? user->currentRoomItem() : nullptr;
    }
    json chatroom(const std::string& kind) {
        json kept = json::array();
        for (const json& record : service().received("chatroom"))
            if (record.value("kind", "") == kind) kept.push_back(record);
        return kept;
    }
    // The server announces a user entering, or leaving.
    void userEnters(int64_t id, const std::string& name) {
        const json user = {{"user_id", id}, {"nickname", name}, {"photo", 2}, {"user_state", 0}, {"power", 0}};
        ASSERT_TRUE(service()
                        .post("/chatroom/send",
                              {{"type", 5591}, {"fields", {{"last", 1}, {"kinds", json::array()}, {"users", {user}}}}})
                        .ok);
    }
    void userLeaves(int64_t id) {
        ASSERT_TRUE(service()
                        .post("/chatroom/send",
                              {{"type", 5382}, {"fields", {{"user_id", id}, {"leave_type", 0}, {"reason", ""}}}})
                        .ok);
    }
    // A whisper from `from` to the client.
    void whisperToMe(int64_t from, const std::string& text) {
        json fields = {{"room_id", kRoomId}, {"mood", ""},         {"control", ""},
                       {"target_id", kOwnId}, {"content", text},   {"inner_sender_id", from},
                       {"inner_target_id", kOwnId}, {"chat_kind", 2}, {"last_sender_id", from}};
        ASSERT_TRUE(service().post("/chatroom/send", {{"type", 5383}, {"fields", fields}, {"encrypt", "agreed"}}).ok);
    }
    void showTab(int tag) {
        screen->updatLeftButtonImageWithTag(tag);
        screen->creatLeftButtonView(tag);
        driver->advance(0.6);
    }
    // Waits with the main loop turning.
    bool turnUntil(const std::function<bool()>& done, double seconds = 10) {
        return waitUntil([&] {
            driver->advance(0.02);
            return done();
        }, seconds);
    }

    std::unique_ptr<LMAppDelegate> app;
    std::unique_ptr<ui::TestDriver> driver;
    S* screen = nullptr;
};

}  // namespace room_users_test
