// Shared by the room's tests against the simulated service: the application launched with
// the real account and room managers and kernels and logged in, the room screen it opens,
// and the room, the room manager and the media delegate let go after each test.
#pragma once

#include "tests/app-shell/ShellTestSupport.h"

#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMRoomItem.h"
#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "LumoraModel/services/LMRoomWebClientManager.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "screenbase/LMManagerSeam.h"
#include "omgSDK/OMGInterface.h"
#include "platform/foundation/UserDefaults.h"
#include "room/LMNewMediaViewController.h"
#include "tests/support/ServicesFixture.h"

#include <cstdint>
#include <memory>
#include <string>

namespace room_test {

class RoomPeerFixture : public lumora::testing::ServicesTest {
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
        // Leaving the room breaks the model's ties between the user and the room.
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

    // Launched, past the splash, a guest.
    void launchAsGuest() {
        app = std::make_unique<LMAppDelegate>();
        ui::Application::sharedApplication().reset();
        ui::Application::sharedApplication().setDelegate(app.get());
        ui::Application::sharedApplication().launch();
        driver = std::make_unique<ui::TestDriver>(app->window());
        driver->settle();
        driver->advance(4);
        // The hall asks a guest to log in once the splash ends: not now.
        EXPECT_TRUE(driver->tapAlertButton("稍等一下"));
        ASSERT_TRUE(waitUntil(shell_test::launchGuestConfirmed)) << "no guest confirmation";
    }
    // Launched, past the splash, logged in as 10086.
    void launchAndLogIn() {
        launchAsGuest();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(LMViewUitily::defaultUitily().loginWithUserName("10086", "secret", true, 0));
        ASSERT_TRUE(waitUntil([] { return LMOMGWebClientManager::defaultWebClient().isLogin(); })) << "no login";
        settle(0.05);
    }
    // From the hall into room `roomId` through the UI utility, watching microphone `micIndex`,
    // the chat-room server set to the scripted room (the service's world quiet): the room
    // screen opens on the room manager's answer.
    void openRoomScreen(int64_t roomId, int micIndex = 1) {
        service().post("/world/quiet");
        service().post("/chatroom/login", {{"room_state", 3}});
        auto* hall = dynamic_cast<LMBaseViewController*>(top());
        ASSERT_TRUE(hall);
        LMViewUitily::defaultUitily().loginRoomWithRoomItem(std::make_shared<LMRoomItem>(roomId, std::string("Music Hall")),
                                                            hall, micIndex);
        ASSERT_TRUE(waitUntil([&] { return dynamic_cast<LMNewMediaViewController*>(top()) != nullptr; }))
            << "no room screen";
        screen = dynamic_cast<LMNewMediaViewController*>(top());
    }
    // Until the chat-room server has agreed the room's key with the client, on `connections`
    // connections in all (a room entered again agrees on its new one).
    void waitForAgreedKey(size_t connections = 1) {
        ASSERT_TRUE(waitUntil([&] {
            size_t agreed = 0;
            for (const nlohmann::json& step : chatroom("key_exchange"))
                agreed += step.value("step", 0) == 2 ? 1 : 0;
            return agreed >= connections;
        })) << "no key agreed on connection " << connections;
    }
    // The room screen open on room `roomId`, its key agreed (nothing played yet).
    void openRoomWithAgreedKey(int64_t roomId, int micIndex = 1) {
        openRoomScreen(roomId, micIndex);
        if (HasFatalFailure()) return;
        driver->advance(0.5);
        waitForAgreedKey();
    }
    ui::ViewController* top() { return driver->topViewController(); }
    // The room screen's left tab `tag` shown, as its button does.
    void showTab(int tag) {
        screen->updatLeftButtonImageWithTag(tag);
        screen->creatLeftButtonView(tag);
        driver->advance(0.6);
    }
    // The room the logged-in user is in, if any.
    std::shared_ptr<LMCurrentRoomItem> room() const {
        auto user = LMWebClientManager::defaultWebClient().currentUserItem();
        return user ? user->currentRoomItem() : nullptr;
    }
    // The chat-room server's records of one kind.
    nlohmann::json chatroom(const std::string& kind) {
        nlohmann::json kept = nlohmann::json::array();
        for (const nlohmann::json& record : service().received("chatroom"))
            if (record.value("kind", "") == kind) kept.push_back(record);
        return kept;
    }

    std::unique_ptr<LMAppDelegate> app;
    std::unique_ptr<ui::TestDriver> driver;
    LMNewMediaViewController* screen = nullptr;
};

}  // namespace room_test
