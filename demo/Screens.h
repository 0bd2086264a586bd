// The demo's stand-ins for the screens: they are the managers' delegates, print one line
// per callback and keep what the demo's steps wait for. Main thread only.
#pragma once

#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "LumoraModel/services/LMRoomWebClientManager.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "platform/foundation/NotificationCenter.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class LMRoomItem;

namespace demo {

// The login screen and the hall: the account manager's and the web manager's delegate.
class HallScreen final : public LMOMGWebClientDelegate, public LMWebClientDelegate {
public:
    std::optional<int> loginCode;
    std::string loginReason;
    int64_t userId = 0;
    std::optional<std::vector<std::shared_ptr<LMRoomItem>>> rooms;

    void OnLoginWithType(int code, int64_t userId, const std::optional<std::string>& reason) override;
    void OnUserInfo(int64_t userId) override;
    void OnOMGUserBalance() override;
    void OnRoomTopCountList(const RoomList& rooms) override;
};

// The room screen: the room manager's delegate, and the notifications it hears.
class RoomScreen final : public LMRoomWebClientDelegate {
public:
    RoomScreen();

    std::optional<bool> entered;  // false: the entry failed
    std::string failure;
    int chatLines = 0;       // public chat lines shown
    int whispers = 0;        // whispers to the own user
    int heldBackLines = 0;   // lines the word filter withheld
    int gifts = 0;
    int pushNotices = 0;
    std::vector<int> sendResults;

    void OnLoginRoomSucc() override;
    void OnLoginRoomFailed(int code, const std::optional<std::string>& reason) override;
    void OnNeedInputRoomPassword() override;
    void OnExceptionInfo(const std::string& text, int type) override;
    void OnUserEnter(int64_t userId) override;
    void OnUserLeave(int64_t userId) override;
    void OnMicList(const void*) override;
    void OnSpeakerList() override;
    void OnMicOrderList() override;
    void OnPublicChatNotify(const MessagePtr& message) override;
    void OnPrivateChatNotify(const MessagePtr& message) override;
    void OnSendChatResult(int result) override;
    void OnSendGiftResult(int result) override;
    void OnBalanceNotify() override;
    void OnFireWorksNotify(const std::shared_ptr<LMFireWorksMessageItem>& item) override;
    void OnUserBeOperatedNotify(int64_t managerId, int64_t userId, int opType, const std::string& text) override;
    void OnGetGiftListSuc() override;

private:
    std::vector<foundation::NotificationCenter::Observation> observations_;
};

}  // namespace demo
