// The room kernel's callback objects: one static object, made before main and never
// destroyed, holding a root (CRoomProcess) and the four sinks it hands out by number
// (100 CBaseProcess, 200 CMediaProcess, 300 CValueAddedProcess, 400 CMpsProcess). Each sink
// turns a kernel callback into one call on LMRoomWebClientManager, converting the kernel's
// GB18030 texts, flags and records on the way. They hold no data and no locks.
//
// Every call comes on the room kernel's network thread, inside the task run that
// CRoomProcess::OnTaskPosted starts at once on that thread; records and texts are copied
// before the call returns. Slots the application ignores have empty bodies.
#pragma once

#include "RoomKernel/SdkProcess.h"

#include <cstdint>

class CRoomProcess final : public ISdkProcess {
public:
    // 100, 200, 300, 400: the sink of that number (true); any other id: null (false).
    bool QueryInterface(int id, void** out) override;
    // Runs the kernel's queued tasks at once on the calling thread.
    void OnTaskPosted() override;
};

class CBaseProcess final : public IBaseProcess {
public:
    void OnConnectAborted() override;
    void OnLoginSucc(uint32_t token, int32_t roomState, int64_t roomProperty, const char* topic,
                     const char* salutatory, const char* roomPassword) override;
    void OnLoginFailed(int code, const char* reason) override;
    void OnVisitorUserInfo(int64_t visitorId, const char* nickname, uint16_t photoNumber) override;
    void OnUserEnterRecord(const RKN_STRU_USER_INFO*) override {}
    void OnUserLeave(int64_t userId, uint8_t leaveType, const char* reason) override;
    void OnUserList(const RKN_STRU_USER_INFO*, uint16_t) override {}
    void OnFlowers(int64_t senderId, int64_t targetId, int32_t flowerIndex) override;
    void OnChatMessage(uint8_t chatKind, int64_t senderId, int64_t targetId, const char* mood, const char* control,
                       const char* content) override;
    void OnBroadcast(int64_t senderId, const char* text, uint16_t length) override;
    void OnChatVerifyCode(const char* link) override;
    void OnUserBeOperated(int64_t operatorId, int64_t userId, uint8_t operationType, const char* description) override;
    void OnRoomPropertyChanged(int64_t operatorId, const char* topic, const char* salutatory, const char* extraPassword,
                               uint8_t locked, int full) override;
    void OnPairLists(const STRU_CRS_CL_PAIR_LISTS_ID*) override {}
    void OnBlackList(uint16_t, const RKN_STRU_BLACK_INFO*) override {}
    void OnBlackIPList(uint16_t, const RKN_STRU_BLACKIP_INFO*) override {}
    void OnRoomStateChanged(int64_t operatorId, uint16_t propertyType, bool value) override;
    void OnUserHermitStateChanged(int64_t userId, bool hidden) override;
    void OnUserInfoChanged(const RKN_STRU_USER_INFO_CHG* change) override;
    void OnUserGeneralInfo(int64_t senderId, uint16_t generalType) override;
    void OnUserValue(int64_t, int32_t) override {}
    void OnUserRankNotify(int64_t, uint32_t, uint32_t, bool, bool) override {}
    void OnPeerNotify(int64_t userId, uint32_t level, bool isNew) override;
    void OnSellerNotify(int64_t userId, bool isNew) override;
    void OnOperateUserResult(int64_t, uint8_t, uint8_t, const char*) override {}
    // `last` is the message's kind flag (0 and 1 enter or update, 3 name, 4 photo ...).
    void OnUserDataEx(const RKN_STRU_USER_EXTRA_DATA* users, int count, uint8_t last) override;
    void OnUserEnter(const RKN_STRU_USER_DATA* users, int count, uint8_t last) override;
};

class CMediaProcess final : public IMediaProcess {
public:
    void OnMicOrderList(const int64_t* userIds, uint8_t count) override;
    void OnMicList(const RKN_STRU_MIC_INFO* mics, uint16_t count) override;
    void OnSpeakerList(const RKN_STRU_SPEAKER_INFO* speakers, uint8_t count) override;
    void OnApplyMicResult(uint8_t) override {}
    void OnMicResult(uint8_t) override {}
    void OnVoiceChatRequest(int64_t) override {}
    void OnVoiceChatAnswer(uint8_t, int64_t, int64_t) override {}
    void OnVoiceChatStop(int64_t) override {}
    void OnMicUser(int64_t, int64_t, uint8_t) override {}
    void OnGiveMic(int64_t firstId, int64_t secondId) override;
    void OnMicTimeChanged(int64_t userId, uint8_t micIndex, uint8_t minutes) override;
    void OnUserState(int64_t, int32_t) override {}
    void OnManageMicState(int64_t userId, uint8_t micIndex, uint8_t controlType, bool state) override;
    void OnUserMicState(int64_t, uint8_t) override {}
    void OnAVSChanged(uint32_t changeType, uint16_t count, const RKN_STRU_AVS_INFO* servers) override;
};

class CValueAddedProcess final : public IValueAddedProcess {
public:
    void OnSendGiftResult(uint8_t result, int64_t targetId, int32_t giftId, const char* giftName,
                          int32_t count) override;
    void OnGiftPropUseNotify(int64_t, int64_t, int32_t, const char*, int32_t, int32_t, int32_t, int32_t,
                             int32_t) override {}
    // The received count is useCount + countA - countB.
    void OnGiftNotify(int64_t senderId, int64_t targetId, int32_t giftId, const char* giftName, int32_t useCount,
                      int32_t packMark, int32_t packBegin, int32_t countB, int32_t countA, const char* firstText,
                      const char* secondText, uint8_t flag, const char* note) override;
    void OnGiftNotifyLegacy(const RKN_STRU_GIFT_INFO*) override {}
    void OnGiftNotifyList(const RKN_STRU_GIFT_LIST_INFO* gift) override;
    void OnBalanceNotify(int64_t balance) override;
    void OnValueAddedState(uint8_t, const char*) override {}
    void OnLoudSpeakerNotify(const RKN_STRU_LOUDSPEAKER_INFO*) override {}
    void OnLoudSpeakerNotifyEx(const RKN_STRU_LOUDSPEAKER_INFO_EX*) override {}
    void OnAwardBigSurprise(uint32_t packMark, int64_t userId, const char* userName, int32_t giftId, int32_t reserved,
                            int32_t count, const RKN_STRU_AWARD_SURPRISE_ITEM* items) override;
    void OnAwardPropInfo(uint32_t packMark, int64_t userId, const char* userName, int32_t giftId,
                         int32_t maximumTimes, int32_t count, const RKN_STRU_AWARD_PROP_ITEM* items) override;
    void OnFireworks(int64_t userId, const char* userName, int32_t giftId, int32_t useCount,
                     int64_t gainedPoints) override;
    void OnFireworksEx(int64_t userId, const char* userName, int32_t giftId, int32_t useCount, int64_t gainedPoints,
                       const char* text) override;
};

class CMpsProcess final : public IMpsProcess {
public:
    // charset 0 UTF-8, 1 GB2312 (read as GB18030), 2 GBK; any other hands nil on.
    void OnMpsMessage(int charset, const char* data, int length) override;
};

// The room process object: the root followed by its sinks, in this order.
struct LMRoomProcessObject {
    CRoomProcess root;
    CBaseProcess base;
    CMediaProcess media;
    CValueAddedProcess valueAdded;
    CMpsProcess mps;
};

// The one static room process object (constant-initialised).
LMRoomProcessObject& roomProcessObject();
