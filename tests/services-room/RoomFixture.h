// The room manager with a logged-in user (id 88, "Own") in an entered room (id 90), a
// recording delegate and media link, and helpers that call the room process object as the
// room kernel would. Against the simulated service (ServicesFixture.h), its world quiet:
// the gift catalogue, and in the peer tests the chat-room and push servers through the
// real room kernel, in rooms the tests script.
#pragma once

#include "LumoraModel/model/LMBaseMessageItem.h"
#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMUserItem.h"
#include "LumoraModel/services/LMRoomProcess.h"
#include "LumoraModel/services/LMRoomWebClientManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/support/ServicesFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace room_test {

// GB18030 bytes of a UTF-8 text, as the room kernel hands texts over.
std::string Gb(const std::string& utf8);
std::string OrNil(const std::optional<std::string>& text);

// Every delegate call as one line, in order:
//   "succ", "failed:<code>|<reason or nil>", "password", "exception:<text>|<type>",
//   "list", "info:<id>", "enter:<id>", "leave:<id>", "mics", "speakers", "queue",
//   "public:<chatType>", "private:<chatType>", "unsent", "chatResult:<n>", "giftResult:<n>", "balance",
//   "awards:<count>", "surprise", "fireworks", "operated:<manager>|<user>|<type>|<text>",
//   "userChanged:<id or nil>", "general:<type>", "giftList", "hermit:<id>", "album:<0|1>".
struct RecordingRoomDelegate : LMRoomWebClientDelegate {
    std::vector<std::string> events;
    std::vector<MessagePtr> publicMessages;
    std::vector<MessagePtr> privateMessages;
    std::vector<foundation::Json> awardLists;
    std::vector<foundation::Json> surprises;

    size_t count(const std::string& event) const;
    // Events that start with `prefix`.
    std::vector<std::string> matching(const std::string& prefix) const;
    void clear();

    void OnLoginRoomSucc() override { events.push_back("succ"); }
    void OnLoginRoomFailed(int code, const std::optional<std::string>& reason) override {
        events.push_back("failed:" + std::to_string(code) + "|" + OrNil(reason));
    }
    void OnNeedInputRoomPassword() override { events.push_back("password"); }
    void OnExceptionInfo(const std::string& text, int type) override {
        events.push_back("exception:" + text + "|" + std::to_string(type));
    }
    void OnUserListRefresh() override { events.push_back("list"); }
    void OnUserInfoRefresh(int64_t id) override { events.push_back("info:" + std::to_string(id)); }
    void OnUserEnter(int64_t id) override { events.push_back("enter:" + std::to_string(id)); }
    void OnUserLeave(int64_t id) override { events.push_back("leave:" + std::to_string(id)); }
    void OnMicList(const void*) override { events.push_back("mics"); }
    void OnSpeakerList() override { events.push_back("speakers"); }
    void OnMicOrderList() override { events.push_back("queue"); }
    void OnPublicChatNotify(const MessagePtr& message) override;
    void OnPrivateChatNotify(const MessagePtr& message) override;
    void OnChatLinesUnsent() override { events.push_back("unsent"); }
    void OnSendChatResult(int result) override { events.push_back("chatResult:" + std::to_string(result)); }
    void OnSendGiftResult(int result) override { events.push_back("giftResult:" + std::to_string(result)); }
    void OnBalanceNotify() override { events.push_back("balance"); }
    void OnAwardPropInfo(const foundation::Json& entries) override {
        events.push_back("awards:" + std::to_string(entries.size()));
        awardLists.push_back(entries);
    }
    void OnAwardBIGsurpriseInfo(const foundation::Json& award) override {
        events.push_back("surprise");
        surprises.push_back(award);
    }
    void OnFireWorksNotify(const std::shared_ptr<LMFireWorksMessageItem>&) override { events.push_back("fireworks"); }
    void OnUserBeOperatedNotify(int64_t manager, int64_t user, int type, const std::string& text) override {
        events.push_back("operated:" + std::to_string(manager) + "|" + std::to_string(user) + "|" +
                         std::to_string(type) + "|" + text);
    }
    void OnUserInfoChanged(const std::shared_ptr<LMUserItem>& user) override {
        events.push_back("userChanged:" + (user ? std::to_string(user->ID()) : std::string("nil")));
    }
    void OnUserGeneralInfo(const std::shared_ptr<LMMessageItem>&, int type) override {
        events.push_back("general:" + std::to_string(type));
    }
    void OnGetGiftListSuc() override { events.push_back("giftList"); }
    void OnUserHermitStateChanged(int64_t id) override { events.push_back("hermit:" + std::to_string(id)); }
    void savePhotosAlbumSuc(bool saved) override { events.push_back(std::string("album:") + (saved ? "1" : "0")); }
};

// Every call as one line: "open:<i>", "close:<i>", "closeAvsMedia", "closeMedia",
// "entered:<0|1>", "servers:<n>", "create".
struct RecordingMediaLink : LMRoomMediaLink {
    std::vector<std::string> calls;
    std::vector<std::shared_ptr<LMAVSInfoItem>> servers;

    void openAvsMicWithIndexNum(int i) override { calls.push_back("open:" + std::to_string(i)); }
    void closeAvsMicWithIndexNum(int i) override { calls.push_back("close:" + std::to_string(i)); }
    void closeAvsMedia() override { calls.push_back("closeAvsMedia"); }
    void closeMedia() override { calls.push_back("closeMedia"); }
    void setIsEnterRoom(bool entered) override { calls.push_back(std::string("entered:") + (entered ? "1" : "0")); }
    void setAvsInfoList(std::vector<std::shared_ptr<LMAVSInfoItem>> list) override {
        servers = std::move(list);
        calls.push_back("servers:" + std::to_string(servers.size()));
    }
    void createAvsMeaia() override { calls.push_back("create"); }
};

// Counts posts of named notifications (main thread).
class NotificationCounter {
public:
    explicit NotificationCounter(std::vector<std::string> names);
    int count(const std::string& name) const;
    const std::vector<foundation::Notification>& posted() const { return posted_; }

private:
    std::map<std::string, int> counts_;
    std::vector<foundation::Notification> posted_;
    std::vector<foundation::NotificationCenter::Observation> observations_;
};

class RoomTest : public lumora::testing::ServicesTest {
public:
    static constexpr int64_t kOwnId = 88;
    static constexpr int64_t kRoomId = 90;

protected:
    void SetUp() override;
    void TearDown() override;

    LMRoomWebClientManager& manager() { return LMRoomWebClientManager::defaultWebClient(); }
    LMRoomProcessObject& process() { return roomProcessObject(); }

    // Runs the chat queue and the main loop until neither has work left.
    void drain();
    // The service as it started, its world kept out of the rooms as at the set-up (a reset
    // puts the world on air again, and its room would follow every key agreement).
    void resetService();

    // The kernel's user entry (list flag 1) of a user, as the room kernel reports it.
    static RKN_STRU_USER_DATA UserRecord(int64_t id, const std::string& name, int32_t state = 0, uint8_t power = 0,
                                         uint16_t photo = 1);
    // Puts a user into the room through the process object (flag 1), drains and forgets the
    // delegate's events.
    std::shared_ptr<LMUserItem> AddUser(int64_t id, const std::string& name, int32_t state = 0, uint8_t power = 0);

    std::shared_ptr<LMCurrentUserItem> own;
    std::shared_ptr<LMCurrentRoomItem> room;
    RecordingRoomDelegate delegate;
    std::shared_ptr<RecordingMediaLink> media = std::make_shared<RecordingMediaLink>();
};

}  // namespace room_test
