// The account manager against the simulated service: the real account kernel talking to the
// simulated gateway, the web services and the outside-login pages, with the main run loop
// on its virtual clock. A recording delegate and recording links (the room manager's and
// the bookmarks' side) see what the manager tells them.
#pragma once

#include "LumoraModel/services/LMAccountLinks.h"
#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "tests/support/ServicesFixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <vector>

namespace accounttest {

using nlohmann::json;

// Every callback as {"call": name, ...arguments}.
class RecordingDelegate : public LMOMGWebClientDelegate {
public:
    std::set<Selector> implemented;
    std::vector<json> calls;

    std::vector<json> of(const std::string& name) const;
    size_t count(const std::string& name) const { return of(name).size(); }

    bool implements(Selector selector) const override { return implemented.count(selector) != 0; }
    void OnLoginWithType(int code, int64_t userId, const std::optional<std::string>& reason) override;
    void OnUserSequeezeLogOut(int64_t userId) override { record({{"call", "squeezed"}, {"user_id", userId}}); }
    void OnUserInfo(int64_t userId) override { record({{"call", "userInfo"}, {"user_id", userId}}); }
    void OnUserInfoFail(int64_t userId) override { record({{"call", "userInfoFail"}, {"user_id", userId}}); }
    void OnOMGUserValueOfUserLevel(int64_t userId) override { record({{"call", "level"}, {"user_id", userId}}); }
    void OnOMGUserBalance() override { record({{"call", "balance"}}); }
    void OnStoreRoom(int64_t roomId, int type, bool isSuc) override {
        record({{"call", "storeRoom"}, {"room_id", roomId}, {"type", type}, {"success", isSuc}});
    }
    void OnChgUserInfo(bool success, const std::string& reason, int type) override {
        record({{"call", "change"}, {"success", success}, {"reason", reason}, {"type", type}});
    }
    void OnChgUserPhoto(int result) override { record({{"call", "photo"}, {"result", result}}); }
    void OnRegisterResult(int64_t code, const std::optional<std::string>& message) override;
    void OnRegisterPhoneResult(int64_t code, const std::optional<std::string>& message) override;
    void OnSubmitQRLoginResult(const std::optional<foundation::Json>& answer) override {
        record({{"call", "qr"}, {"answer", answer ? json::parse(answer->dump()) : json(nullptr)}});
    }
    void OnChangePassword(int result) override { record({{"call", "password"}, {"result", result}}); }
    void OnRecharge(int result) override { record({{"call", "recharge"}, {"result", result}}); }
    void OnFeedBackResult(bool success) override { record({{"call", "feedback"}, {"success", success}}); }
    void OnGetPurchaseList(bool lastPage) override { record({{"call", "purchases"}, {"last", lastPage}}); }

private:
    void record(json call) { calls.push_back(std::move(call)); }
};

// The web manager's screen: counts the saved-room list refreshes.
struct RecordingWebScreen : LMWebClientDelegate {
    int refreshes = 0;
    void OnStoreRoomListRefresh() override { ++refreshes; }
};

class RecordingLinks : public LMAccountLinks {
public:
    bool inRoom = false;
    std::vector<json> calls;

    std::vector<json> of(const std::string& name) const;

    void createRoomObject() override { calls.push_back({{"call", "createRoomObject"}}); }
    void reConnectionRoom1(double delay) override {
        calls.push_back({{"call", "reConnectionRoom1"}, {"delay", delay}});
    }
    void ConnectMps() override { calls.push_back({{"call", "ConnectMps"}}); }
    void closeConnectMPS() override { calls.push_back({{"call", "closeConnectMPS"}}); }
    void LogOutRoom() override { calls.push_back({{"call", "LogOutRoom"}}); }
    void roomLogOut() override { calls.push_back({{"call", "roomLogOut"}}); }
    bool isSuc() override { return inRoom; }
    void modifyUserInfoWithType(int type, const std::string& value) override {
        calls.push_back({{"call", "modifyUserInfo"}, {"type", type}, {"value", value}});
    }
    void setUserInfo() override { calls.push_back({{"call", "setUserInfo"}}); }
    void getSaveAnchorsList() override { calls.push_back({{"call", "getSaveAnchorsList"}}); }
};

class AccountTest : public lumora::testing::ServicesTest {
protected:
    void SetUp() override;
    void TearDown() override;

    static LMOMGWebClientManager& account() { return LMOMGWebClientManager::defaultWebClient(); }

    // POST /gateway/<command>; adds a failure when refused.
    json gateway(const std::string& command, const json& args = json::object());
    // The gateway's log entries of one kind since the test began.
    std::vector<json> gatewayEntries(const std::string& kind);
    // Runs the main loop until the delegate heard `count` calls of `name` (bounded real time).
    bool waitForCall(const std::string& name, size_t count = 1);
    bool waitForGateway(const std::string& kind, size_t count = 1);
    // The web service's requests of a role and path, waiting until `count` arrived.
    json waitForWeb(const std::string& role, const std::string& path, size_t count = 1);

    // Logs in with an own account; the delegate has heard the answer afterwards.
    void logIn(const std::string& name = "10086", const std::string& password = "secret");
    // The login result codes the delegate heard, in order.
    std::vector<int> loginCodes() const;

    RecordingDelegate delegate;
    std::shared_ptr<RecordingLinks> links = std::make_shared<RecordingLinks>();
};

}  // namespace accounttest
