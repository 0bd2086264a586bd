// Shared by the room chat's tests against the simulated service: the application launched
// and logged in with the real managers, the scripted room entered through the UI utility
// with its key agreed, the public lines the server plays and the chat lines it received.
#pragma once

#include "tests/app-shell/ShellTestSupport.h"

#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMRoomItem.h"
#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "LumoraModel/services/LMRoomWebClientManager.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "app/LMManagerSeam.h"
#include "omgSDK/OMGInterface.h"
#include "room/LMNewMediaViewController.h"
#include "tests/support/ServicesFixture.h"

#include <string>

namespace room_chat_test {

using nlohmann::json;

inline constexpr int64_t kRoomId = 10001;
inline constexpr int64_t kAnchor = 10001, kGuest = 10002, kFan = 10003;

class RoomChatPeerTest : public lumora::testing::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        if (HasFatalFailure()) return;
        shell_test::CleanProcess::reset();
        ResetOMGFailoverState();
        foundation::UserDefaults::standard().setInteger(LMNewMediaViewController::kSwipeHintKey,
                                                        LMNewMediaViewController::kSwipeHintDone);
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

    // Launched, past the splash, logged in as 10086.
    void launchAndLogIn() {
        app = std::make_unique<LMAppDelegate>();
        ui::Application::sharedApplication().reset();
        ui::Application::sharedApplication().setDelegate(app.get());
        ui::Application::sharedApplication().launch();
        driver = std::make_unique<ui::TestDriver>(app->window());
        driver->settle();
        driver->advance(4);
        EXPECT_TRUE(driver->tapAlertButton("稍等一下"));
        ASSERT_TRUE(LMViewUitily::defaultUitily().loginWithUserName("10086", "secret", true, 0));
        ASSERT_TRUE(waitUntil([] { return LMOMGWebClientManager::defaultWebClient().isLogin(); })) << "no login";
        settle(0.05);
    }
    // The room screen open on the scripted room, its key agreed (nothing played yet).
    void enterRoom() {
        service().post("/chatroom/login", {{"room_state", 3}});
        auto* hall = dynamic_cast<LMBaseViewController*>(driver->topViewController());
        ASSERT_TRUE(hall);
        LMViewUitily::defaultUitily().loginRoomWithRoomItem(std::make_shared<LMRoomItem>(kRoomId, std::string("Music Hall")),
                                                            hall, 1);
        ASSERT_TRUE(waitUntil([&] { return dynamic_cast<LMNewMediaViewController*>(driver->topViewController()); }))
            << "no room screen";
        screen = dynamic_cast<LMNewMediaViewController*>(driver->topViewController());
        driver->advance(0.5);
        ASSERT_TRUE(waitUntil([&] {
            for (const json& record : service().received("chatroom"))
                if (record.value("kind", "") == "key_exchange" && record.value("step", 0) == 2) return true;
            return false;
        })) << "no key agreed";
        room = LMWebClientManager::defaultWebClient().currentUserItem()->currentRoomItem();
        ASSERT_TRUE(room);
    }
    // The server plays public lines of these kinds (see peers/roomchat.py).
    void playLines(const json& kinds, int repeat = 1, bool withUsers = true) {
        auto reply = service().post("/chatroom/public_lines",
                                    {{"kinds", kinds}, {"repeat", repeat}, {"with_users", withUsers}});
        ASSERT_TRUE(reply.ok) << reply.error;
    }
    json chatRequests() {
        auto reply = service().post("/chatroom/chat_requests", json::object());
        return reply.ok ? reply.body.value("requests", json::array()) : json::array();
    }
    bool serverGot(int64_t target, int kind, const std::string& text) {
        for (const json& request : chatRequests())
            if (request.value("target", int64_t{-1}) == target && request.value("kind", -1) == kind &&
                request.value("text", "") == text)
                return true;
        return false;
    }

    std::unique_ptr<LMAppDelegate> app;
    std::unique_ptr<ui::TestDriver> driver;
    LMNewMediaViewController* screen = nullptr;
    std::shared_ptr<LMCurrentRoomItem> room;
};

}  // namespace room_chat_test
