// Sinks that accept every call and read every record they are given (so a bad pointer or
// length shows up under the sanitizers), for fuzzing and benchmarking the dispatcher.
#pragma once

#include "RoomKernel/SdkProcess.h"
#include "RoomKernel/messages/UserMessages.h"

#include <cstring>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

// One object serves as the process and as its four sink interfaces. Text arguments go to Touch,
// arrays of records to TouchAll, and callbacks that carry only plain values have empty bodies
// because there is no memory to check. Pointers to single records are dereferenced directly, so
// those must not be null.
class NullSinks final : public ISdkProcess,
                        public IBaseProcess,
                        public IMediaProcess,
                        public IValueAddedProcess,
                        public IMpsProcess {
public:
    // Each base class sits at its own address inside the object, and a void pointer drops the
    // type. The cast to the exact interface therefore has to happen before the store; storing
    // plain this would give callers the wrong table of methods. An unknown id clears the output
    // and returns false.
    bool QueryInterface(int id, void** out) override {
        switch (id) {
        case 100: *out = static_cast<IBaseProcess*>(this); return true;
        case 200: *out = static_cast<IMediaProcess*>(this); return true;
        case 300: *out = static_cast<IValueAddedProcess*>(this); return true;
        case 400: *out = static_cast<IMpsProcess*>(this); return true;
        default: *out = nullptr; return false;
        }
    }
    // Leaves posted tasks alone, whereas RecordingProcess runs them at this point.
    void OnTaskPosted() override {}
    // Gives the reads below a result that depends on the data. The sum has no meaning of its own.
    unsigned long touched = 0;

private:
    // strlen walks up to the terminator, so a string without one is read past its end, where a
    // sanitizer can report it. Null is accepted and adds nothing.
    void Touch(const char* text) {
        if (text)
            touched += std::strlen(text);
    }
    // Reads count whole elements, padding included: three 8-byte items cause 24 bytes to be read.
    // A zero or negative count reads nothing, so items may then be null.
    template <class T>
    void TouchAll(const T* items, long count) {
        for (long i = 0; i < count; ++i) {
            unsigned char copy[sizeof(T)];
            std::memcpy(copy, items + i, sizeof(T));
            // One byte per element is enough for the sum, since memcpy has already read the full
            // element.
            touched += copy[0];
        }
    }

public:
    void OnConnectAborted() override { }
    void OnLoginSucc(uint32_t token, int32_t roomState, int64_t roomProperty, const char* topic, const char* salutatory, const char* roomPassword) override { Touch(topic); Touch(salutatory); Touch(roomPassword); }
    void OnLoginFailed(int code, const char* reason) override { Touch(reason); }
    void OnVisitorUserInfo(int64_t visitorId, const char* nickname, uint16_t photoNumber) override { Touch(nickname); }
    void OnUserEnterRecord(const RKN_STRU_USER_INFO* user) override { Touch(user->nickname); }
    void OnUserLeave(int64_t userId, uint8_t leaveType, const char* reason) override { Touch(reason); }
    // Two passes: the first reads the records themselves, the second walks each nickname to its
    // terminator.
    void OnUserList(const RKN_STRU_USER_INFO* users, uint16_t count) override { TouchAll(users, count); for (int i = 0; i < count; ++i) Touch(users[i].nickname); }
    void OnFlowers(int64_t senderId, int64_t targetId, int32_t flowerIndex) override { }
    void OnChatMessage(uint8_t chatKind, int64_t senderId, int64_t targetId, const char* mood, const char* control, const char* content) override { Touch(mood); Touch(control); Touch(content); }
    // Checked by length and not by terminator: exactly length bytes are read.
    void OnBroadcast(int64_t senderId, const char* text, uint16_t length) override { TouchAll(text, length); }
    void OnChatVerifyCode(const char* link) override { Touch(link); }
    void OnUserBeOperated(int64_t operatorId, int64_t userId, uint8_t operationType, const char* description) override { Touch(description); }
    void OnRoomPropertyChanged(int64_t operatorId, const char* topic, const char* salutatory, const char* extraPassword, uint8_t locked, int full) override { Touch(topic); Touch(salutatory); Touch(extraPassword); }
    // Only the sizes of the two lists are added, their elements are not visited; the title is
    // walked as text.
    void OnPairLists(const STRU_CRS_CL_PAIR_LISTS_ID* lists) override { touched += lists->listA.size() + lists->listB.size(); Touch(lists->title); }
    void OnBlackList(uint16_t count, const RKN_STRU_BLACK_INFO* entries) override { TouchAll(entries, count); }
    void OnBlackIPList(uint16_t count, const RKN_STRU_BLACKIP_INFO* entries) override { TouchAll(entries, count); }
    void OnRoomStateChanged(int64_t operatorId, uint16_t propertyType, bool value) override { }
    void OnUserHermitStateChanged(int64_t userId, bool hidden) override { }
    // The record's own count bounds the walk over entries, so a count larger than the array behind
    // it leads to a read out of range.
    void OnUserInfoChanged(const RKN_STRU_USER_INFO_CHG* change) override { for (int i = 0; i < change->count; ++i) Touch(change->entries[i].value); }
    void OnUserGeneralInfo(int64_t senderId, uint16_t generalType) override { }
    void OnUserValue(int64_t userId, int32_t value) override { }
    void OnUserRankNotify(int64_t userId, uint32_t level, uint32_t valueB, bool isNew, bool valueAIsZero) override { }
    void OnPeerNotify(int64_t userId, uint32_t level, bool isNew) override { }
    void OnSellerNotify(int64_t userId, bool isNew) override { }
    void OnOperateUserResult(int64_t userId, uint8_t operationType, uint8_t result, const char* text) override { Touch(text); }
    // Goes one level down: each user's professionCount bounds the read of that user's professions.
    void OnUserDataEx(const RKN_STRU_USER_EXTRA_DATA* users, int count, uint8_t last) override { for (int i = 0; i < count; ++i) TouchAll(users[i].professions, users[i].professionCount); }
    void OnUserEnter(const RKN_STRU_USER_DATA* users, int count, uint8_t last) override { TouchAll(users, count); }
    // Eight bytes are read per id, so the largest count, 255, covers 2040 bytes.
    void OnMicOrderList(const int64_t* userIds, uint8_t count) override { TouchAll(userIds, count); }
    void OnMicList(const RKN_STRU_MIC_INFO* mics, uint16_t count) override { TouchAll(mics, count); }
    void OnSpeakerList(const RKN_STRU_SPEAKER_INFO* speakers, uint8_t count) override { TouchAll(speakers, count); }
    void OnApplyMicResult(uint8_t result) override { }
    void OnMicResult(uint8_t result) override { }
    void OnVoiceChatRequest(int64_t requesterId) override { }
    void OnVoiceChatAnswer(uint8_t answer, int64_t firstUserId, int64_t secondUserId) override { }
    void OnVoiceChatStop(int64_t userId) override { }
    void OnMicUser(int64_t firstId, int64_t secondId, uint8_t value) override { }
    void OnGiveMic(int64_t firstId, int64_t secondId) override { }
    void OnMicTimeChanged(int64_t userId, uint8_t micIndex, uint8_t minutes) override { }
    void OnUserState(int64_t userId, int32_t state) override { }
    void OnManageMicState(int64_t userId, uint8_t micIndex, uint8_t controlType, bool state) override { }
    void OnUserMicState(int64_t userId, uint8_t state) override { }
    void OnAVSChanged(uint32_t changeType, uint16_t count, const RKN_STRU_AVS_INFO* servers) override { for (int i = 0; i < count; ++i) Touch(servers[i].serverName); }
    void OnSendGiftResult(uint8_t result, int64_t targetId, int32_t giftId, const char* giftName, int32_t count) override { Touch(giftName); }
    void OnGiftPropUseNotify(int64_t firstId, int64_t secondId, int32_t value, const char* text, int32_t first, int32_t third, int32_t fourth, int32_t fifth, int32_t second) override { Touch(text); }
    // The four texts are checked independently, so any of them may be null without hiding the
    // others.
    void OnGiftNotify(int64_t senderId, int64_t targetId, int32_t giftId, const char* giftName, int32_t useCount, int32_t packMark, int32_t packBegin, int32_t countB, int32_t countA, const char* firstText, const char* secondText, uint8_t flag, const char* note) override { Touch(giftName); Touch(firstText); Touch(secondText); Touch(note); }
    void OnGiftNotifyLegacy(const RKN_STRU_GIFT_INFO* gift) override { Touch(gift->senderName); Touch(gift->targetName); Touch(gift->giftName); }
    void OnGiftNotifyList(const RKN_STRU_GIFT_LIST_INFO* gift) override { Touch(gift->senderName); Touch(gift->targetName); Touch(gift->giftName); Touch(gift->text); }
    void OnBalanceNotify(int64_t balance) override { }
    void OnValueAddedState(uint8_t value, const char* text) override { Touch(text); }
    void OnLoudSpeakerNotify(const RKN_STRU_LOUDSPEAKER_INFO* info) override { Touch(info->senderName); Touch(info->content); Touch(info->control); }
    void OnLoudSpeakerNotifyEx(const RKN_STRU_LOUDSPEAKER_INFO_EX* info) override { Touch(info->targetName); Touch(info->senderName); Touch(info->mood); Touch(info->content); Touch(info->control); }
    // The count is signed; at zero or below the items are not read, while the user name is still
    // walked.
    void OnAwardBigSurprise(uint32_t packMark, int64_t userId, const char* userName, int32_t giftId, int32_t reserved, int32_t count, const RKN_STRU_AWARD_SURPRISE_ITEM* items) override { Touch(userName); TouchAll(items, count); }
    void OnAwardPropInfo(uint32_t packMark, int64_t userId, const char* userName, int32_t giftId, int32_t maximumTimes, int32_t count, const RKN_STRU_AWARD_PROP_ITEM* items) override { Touch(userName); TouchAll(items, count); }
    void OnFireworks(int64_t userId, const char* userName, int32_t giftId, int32_t useCount, int64_t gainedPoints) override { Touch(userName); }
    void OnFireworksEx(int64_t userId, const char* userName, int32_t giftId, int32_t useCount, int64_t gainedPoints, const char* text) override { Touch(userName); Touch(text); }
    // Reads one byte beyond the payload because a terminator has to follow it: a length of 5 reads
    // 6 bytes. Even a length of 0 reads one byte, so data has to point at readable memory for an
    // empty message as well.
    void OnMpsMessage(int charset, const char* data, int length) override { TouchAll(data, length + 1); }
};

#pragma GCC diagnostic pop
