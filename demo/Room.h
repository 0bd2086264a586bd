// The room kernel's sinks: every callback prints one line and updates what the demo's
// steps wait for. Callbacks run on the kernel's network thread; the demo reads the state
// through snapshots.
#pragma once

#include "RoomKernel/SdkKernel.h"
#include "demo/Media.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace demo {

// One object serves as all five of the kernel's sinks, so the callbacks of every interface share
// the same names and state. The kernel gets at each interface through QueryInterface. Callbacks
// write under lock_, and the demo polls Snapshot from its own thread; there is no condition
// variable, so nothing wakes a waiting reader.
class RoomEvents final : public ISdkProcess,
                         public IBaseProcess,
                         public IMediaProcess,
                         public IValueAddedProcess,
                         public IMpsProcess {
public:
    // Starts as Waiting and becomes Entered or Failed by a login answer or an aborted connection.
    // Entered is not final, because an abort can still follow it.
    enum class Entry { Waiting, Entered, Failed };
    // Copied as a whole by Snapshot, so it holds values only, with no pointers into kernel memory.
    // The counters only rise.
    struct State {
        Entry entry = Entry::Waiting;
        // Set under the same lock as Entry::Failed, so a reader that sees Failed also finds the
        // reason.
        std::string failure;
        // Stays 0 until the login succeeds.
        uint32_t token = 0;
        // Holds at most one speaker per microphone; a microphone where nobody speaks has no entry
        // instead of a blank one.
        std::map<int, MicFormats> speakers;  // by microphone
        // Includes the lines counted in heldBackLines, so the lines actually shown are the
        // difference of the two.
        int chatLines = 0;
        int heldBackLines = 0;  // lines the word filter kept from the room
        // Counts notices, not pieces, and includes props, awards and fireworks. Flowers and the
        // results of own gifts are left out.
        int gifts = 0;
        int pushMessages = 0;
    };

    // The kernel pointer is only borrowed: it must stay valid for as long as OnTaskPosted can be
    // called.
    RoomEvents(ISdkKernel* kernel, int64_t ownId) : kernel_(kernel), ownId_(ownId) {}
    State Snapshot() const;

    // ISdkProcess
    bool QueryInterface(int id, void** out) override;
    // Runs the kernel's tasks at once, inside the callback and on the calling thread. lock_ is not
    // held here, so sinks called by those tasks can take it.
    void OnTaskPosted() override { kernel_->RunTasks(); }

    // IBaseProcess
    void OnConnectAborted() override;
    void OnLoginSucc(uint32_t token, int32_t roomState, int64_t roomProperty, const char* topic,
                     const char* salutatory, const char* roomPassword) override;
    void OnLoginFailed(int code, const char* reason) override;
    void OnVisitorUserInfo(int64_t visitorId, const char* nickname, uint16_t photoNumber) override;
    void OnUserEnterRecord(const RKN_STRU_USER_INFO* user) override;
    void OnUserLeave(int64_t userId, uint8_t leaveType, const char* reason) override;
    void OnUserList(const RKN_STRU_USER_INFO* users, uint16_t count) override;
    // Reaches the object through the base interface, although it is printed under a topic of its
    // own and not counted as a gift.
    void OnFlowers(int64_t senderId, int64_t targetId, int32_t flowerIndex) override;
    void OnChatMessage(uint8_t chatKind, int64_t senderId, int64_t targetId, const char* mood, const char* control,
                       const char* content) override;
    void OnBroadcast(int64_t senderId, const char* text, uint16_t length) override;
    void OnChatVerifyCode(const char* link) override;
    void OnUserBeOperated(int64_t operatorId, int64_t userId, uint8_t operationType, const char* description) override;
    void OnRoomPropertyChanged(int64_t operatorId, const char* topic, const char* salutatory,
                               const char* extraPassword, uint8_t locked, int full) override;
    void OnPairLists(const STRU_CRS_CL_PAIR_LISTS_ID* lists) override;
    void OnBlackList(uint16_t count, const RKN_STRU_BLACK_INFO* entries) override;
    void OnBlackIPList(uint16_t count, const RKN_STRU_BLACKIP_INFO* entries) override;
    void OnRoomStateChanged(int64_t operatorId, uint16_t propertyType, bool value) override;
    void OnUserHermitStateChanged(int64_t userId, bool hidden) override;
    void OnUserInfoChanged(const RKN_STRU_USER_INFO_CHG* change) override;
    void OnUserGeneralInfo(int64_t senderId, uint16_t generalType) override;
    void OnUserValue(int64_t userId, int32_t value) override;
    void OnUserRankNotify(int64_t userId, uint32_t level, uint32_t valueB, bool isNew, bool valueAIsZero) override;
    void OnPeerNotify(int64_t userId, uint32_t level, bool isNew) override;
    void OnSellerNotify(int64_t userId, bool isNew) override;
    void OnOperateUserResult(int64_t userId, uint8_t operationType, uint8_t result, const char* text) override;
    void OnUserDataEx(const RKN_STRU_USER_EXTRA_DATA* users, int count, uint8_t last) override;
    void OnUserEnter(const RKN_STRU_USER_DATA* users, int count, uint8_t last) override;

    // IMediaProcess
    void OnMicOrderList(const int64_t* userIds, uint8_t count) override;
    void OnMicList(const RKN_STRU_MIC_INFO* mics, uint16_t count) override;
    void OnSpeakerList(const RKN_STRU_SPEAKER_INFO* speakers, uint8_t count) override;
    void OnApplyMicResult(uint8_t result) override;
    void OnMicResult(uint8_t result) override;
    void OnVoiceChatRequest(int64_t requesterId) override;
    void OnVoiceChatAnswer(uint8_t answer, int64_t firstUserId, int64_t secondUserId) override;
    void OnVoiceChatStop(int64_t userId) override;
    void OnMicUser(int64_t firstId, int64_t secondId, uint8_t value) override;
    void OnGiveMic(int64_t firstId, int64_t secondId) override;
    void OnMicTimeChanged(int64_t userId, uint8_t micIndex, uint8_t minutes) override;
    // Belongs to the media interface but is printed under "user", like the profile callbacks.
    void OnUserState(int64_t userId, int32_t state) override;
    void OnManageMicState(int64_t userId, uint8_t micIndex, uint8_t controlType, bool state) override;
    void OnUserMicState(int64_t userId, uint8_t state) override;
    void OnAVSChanged(uint32_t changeType, uint16_t count, const RKN_STRU_AVS_INFO* servers) override;

    // IValueAddedProcess
    void OnSendGiftResult(uint8_t result, int64_t targetId, int32_t giftId, const char* giftName,
                          int32_t count) override;
    void OnGiftPropUseNotify(int64_t firstId, int64_t secondId, int32_t value, const char* text, int32_t first,
                             int32_t third, int32_t fourth, int32_t fifth, int32_t second) override;
    void OnGiftNotify(int64_t senderId, int64_t targetId, int32_t giftId, const char* giftName, int32_t useCount,
                      int32_t packMark, int32_t packBegin, int32_t countB, int32_t countA, const char* firstText,
                      const char* secondText, uint8_t flag, const char* note) override;
    void OnGiftNotifyLegacy(const RKN_STRU_GIFT_INFO* gift) override;
    void OnGiftNotifyList(const RKN_STRU_GIFT_LIST_INFO* gift) override;
    void OnBalanceNotify(int64_t balance) override;
    void OnValueAddedState(uint8_t value, const char* text) override;
    // Arrives with the value-added calls yet is printed as chat, and does not touch chatLines or
    // pass the word filter.
    void OnLoudSpeakerNotify(const RKN_STRU_LOUDSPEAKER_INFO* info) override;
    void OnLoudSpeakerNotifyEx(const RKN_STRU_LOUDSPEAKER_INFO_EX* info) override;
    void OnAwardBigSurprise(uint32_t packMark, int64_t userId, const char* userName, int32_t giftId, int32_t reserved,
                            int32_t count, const RKN_STRU_AWARD_SURPRISE_ITEM* items) override;
    void OnAwardPropInfo(uint32_t packMark, int64_t userId, const char* userName, int32_t giftId,
                         int32_t maximumTimes, int32_t count, const RKN_STRU_AWARD_PROP_ITEM* items) override;
    void OnFireworks(int64_t userId, const char* userName, int32_t giftId, int32_t useCount,
                     int64_t gainedPoints) override;
    void OnFireworksEx(int64_t userId, const char* userName, int32_t giftId, int32_t useCount, int64_t gainedPoints,
                       const char* text) override;

    // IMpsProcess
    void OnMpsMessage(int charset, const char* data, int length) override;

private:
    // "Name (id)" when the name is known, "everyone" for 0.
    std::string Who(int64_t userId) const;
    // Takes lock_, so it must not be called with the lock held. Callbacks that bring a name call
    // it before Who.
    void Learn(int64_t userId, const char* gb18030Name);
    // Adds one to the gift counter, then prints the text under "gift". It takes lock_ itself, so
    // callers build the text first and hold no lock.
    void Gift(const std::string& text);

    // Not deleted by this class.
    ISdkKernel* kernel_;
    // Const after construction, which lets Who compare against it without the lock.
    const int64_t ownId_;
    // Guards state_ and names_. Mutable so that the const methods Snapshot and Who can lock it;
    // not recursive, so no method may call Who, Learn or Gift while holding it.
    mutable std::mutex lock_;
    State state_;
    // Entries are added or replaced but not removed, so the map grows with the number of different
    // users seen.
    std::map<int64_t, std::string> names_;  // UTF-8
};

}  // namespace demo
