// Push registration and delivery, and the application presenter.
#include "platform/foundation/Crypto.h"
#include "platform/foundation/DeviceIdentity.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kits/ApplicationPresenter.h"
#include "platform/kits/PushRegistration.h"
#include "tests/support/ServicesFixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records what the push registration reports. Each callback folds its thread check into onMain
// with &=, so a single call off the main thread leaves it false for the rest of the test.
struct AppDelegate : kits::PushRegistrationDelegate {
    std::vector<std::vector<uint8_t>> tokens;
    std::vector<std::string> failures;
    std::vector<foundation::Json> notifications;
    bool onMain = true;

    void didRegisterForRemoteNotificationsWithDeviceToken(const std::vector<uint8_t>& token) override {
        onMain &= foundation::RunLoop::main().isMainThread();
        tokens.push_back(token);
    }
    void didFailToRegisterForRemoteNotificationsWithError(const std::string& reason) override {
        onMain &= foundation::RunLoop::main().isMainThread();
        failures.push_back(reason);
    }
    void didReceiveRemoteNotification(const foundation::Json& userInfo) override {
        onMain &= foundation::RunLoop::main().isMainThread();
        notifications.push_back(userInfo);
    }
};

// The registration is a shared object that outlives a test, while the delegate is a member of the
// fixture. TearDown therefore takes the delegate out first, before app is destroyed and while the
// base fixture is still up.
class KitsTest : public lumora::testing::ServicesTest {
protected:
    void TearDown() override {
        push().setDelegate(nullptr);
        ServicesTest::TearDown();
    }
    kits::PushRegistration& push() { return kits::PushRegistration::shared(); }
    AppDelegate app;
};

TEST_F(KitsTest, RegistrationGivesThe32ByteTokenTheServiceIssued) {
    push().setDelegate(&app);
    push().registerForRemoteNotificationTypes(7);
    ASSERT_TRUE(waitUntil([&] { return app.tokens.size() == 1; }));
    EXPECT_TRUE(app.onMain);
    const nlohmann::json record = webRequests("pushRegistration", "register")[0];
    // The service records the token as hex text, so the received bytes are encoded for the
    // comparison; 32 bytes correspond to 64 digits.
    EXPECT_EQ(foundation::hexEncode(app.tokens[0]), record["token"]);
    EXPECT_EQ(app.tokens[0].size(), 32u);
    // The form is compared as an ordered list of pairs, and the number 7 has to arrive as the text
    // "7".
    EXPECT_EQ(record["form"], nlohmann::json::parse(R"([["device", ")" + foundation::deviceIdentifier() +
                                                    R"("], ["types", "7"]])"));
}

TEST_F(KitsTest, RegistrationFailsOnAWrongTokenLengthAFailureOrNoService) {
    struct Case {
        const char* name;
        nlohmann::json script;
    };
    // Two hex digits make one byte: 62 digits are 31 bytes and 66 are 33, one short of and one
    // beyond the accepted 32.
    const Case cases[] = {
        {"31 bytes", {{"bodyHex", std::string(62, 'a')}}},
        {"33 bytes", {{"bodyHex", std::string(66, 'a')}}},
        {"no body", {{"bodyHex", ""}}},
        {"server error", {{"fault", "500"}}},
    };
    push().setDelegate(&app);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::json args = c.script;
        args["route"] = "pushRegistration/register";
        script(args);
        // Failures add up over the rows, so each row waits for exactly one more than it started
        // with.
        const size_t before = app.failures.size();
        push().registerForRemoteNotificationTypes(7);
        ASSERT_TRUE(waitUntil([&] { return app.failures.size() == before + 1; }));
    }
    // With an empty root there is no service to ask, yet the delegate must still be told. Four
    // rows and this call make five failures.
    push().setServiceRoot("");
    push().registerForRemoteNotificationTypes(7);
    ASSERT_TRUE(waitUntil([&] { return app.failures.size() == 5; }));
    EXPECT_TRUE(app.tokens.empty());
    EXPECT_TRUE(app.onMain);
}

TEST_F(KitsTest, DeliveriesReachTheDelegateOnMainAndNeverAClearedOne) {
    push().setDelegate(&app);
    // Delivers from a foreign thread. After the join the call has returned, and the list must
    // still be empty because the delegate is called from the main run loop.
    std::thread platform([&] { push().deliverRemoteNotification({{"aps", {{"type", 1}}}}); });
    platform.join();
    EXPECT_TRUE(app.notifications.empty());
    foundation::RunLoop::main().runUntilIdle();
    ASSERT_EQ(app.notifications.size(), 1u);
    EXPECT_EQ(app.notifications[0]["aps"]["type"], 1);

    webCommand("pushDeliver", {{"payload", {{"aps", {{"alert", "新版本"}, {"type", 2}}}}}});
    // This one is addressed to another device. The fetch below must bring just the first payload,
    // making two notifications with the earlier direct delivery.
    webCommand("pushDeliver", {{"payload", {{"aps", {{"type", 3}}}}}, {"device", "someone else"}});
    push().fetchDeliveries();
    ASSERT_TRUE(waitUntil([&] { return app.notifications.size() == 2; }));
    EXPECT_EQ(app.notifications[1]["aps"]["alert"], "新版本");
    settle(0.1);
    EXPECT_EQ(app.notifications.size(), 2u) << "another device's notification stays";
    EXPECT_TRUE(app.onMain);

    // The delivery is queued while a delegate is set, which is then cleared before the loop runs.
    // The count stays at 2, so the delegate is looked up when the queued call runs and not when it
    // is posted.
    push().deliverRemoteNotification({{"aps", {{"type", 4}}}});
    push().setDelegate(nullptr);
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(app.notifications.size(), 2u);
}

TEST_F(KitsTest, DeliveriesThatAreNoListDeliverNothing) {
    push().setDelegate(&app);
    // The bodies are an object where a list is expected, a list mixing a number, a text and an
    // object, and plain text. Only the object inside the list may reach the delegate, so all three
    // rounds together give one notification.
    for (const char* body : {R"({"aps": {}})", "[1, \"x\", {\"aps\": {\"type\": 9}}]", "not json"}) {
        SCOPED_TRACE(body);
        script({{"route", "pushRegistration/deliveries"}, {"body", body}, {"type", "json"}, {"charset", "utf-8"}});
        // The service keeps its records between rounds, so each round waits for one more request
        // and then settles to let the reply be handled.
        const size_t before = webRequests("pushRegistration", "deliveries").size();
        push().fetchDeliveries();
        ASSERT_TRUE(waitUntil([&] { return webRequests("pushRegistration", "deliveries").size() == before + 1; }));
        settle(0.1);
    }
    ASSERT_EQ(app.notifications.size(), 1u) << "only the object of the list";
    EXPECT_EQ(app.notifications[0]["aps"]["type"], 9);
}

TEST_F(KitsTest, PresenterRecordsUntilTheShellInstallsOne) {
    auto recording = std::dynamic_pointer_cast<kits::RecordingPresenter>(kits::ApplicationPresenter::current());
    ASSERT_TRUE(recording);
    std::optional<int> tapped;
    recording->showAlert({.title = "", .message = "余额不足", .buttonTitles = {"取消", "充值"}, .tag = 1001,
                          .onButton = [&](int index) { tapped = index; }});
    recording->setPasteboardString("room 12");
    recording->setIdleTimerDisabled(true);
    ASSERT_EQ(recording->alerts().size(), 1u);
    EXPECT_EQ(recording->alerts()[0].tag, 1001);
    // The alert has buttons 0 and 1, so 2 is out of range; the next call names alert 1 when just
    // alert 0 exists. Both are refused without running the handler.
    EXPECT_FALSE(recording->tapButton(0, 2));
    EXPECT_FALSE(recording->tapButton(1, 0));
    EXPECT_TRUE(recording->tapButton(0, 1));
    EXPECT_EQ(tapped, 1);
    EXPECT_EQ(recording->pasteboardString(), "room 12");
    EXPECT_TRUE(recording->idleTimerDisabled());

    // A distinct local type is enough to stand for a presenter of the shell.
    struct Shell : kits::RecordingPresenter {};
    auto shell = std::make_shared<Shell>();
    kits::ApplicationPresenter::install(shell);
    EXPECT_EQ(kits::ApplicationPresenter::current(), shell);
    // Installing null brings back the very recorder from the start of the test, not a new one.
    kits::ApplicationPresenter::install(nullptr);
    EXPECT_EQ(kits::ApplicationPresenter::current(), recording);
}

}  // namespace
