// Callback interfaces of the room kernel, implemented by the application, and the records
// they receive. Every call comes on the thread that runs the kernel's tasks (the kernel's
// network thread); records, arrays and texts belong to the kernel and are valid only for
// the duration of the call. Texts are zero-terminated GB18030 byte strings. The kernel
// never deletes a sink.
#pragma once

#include "RoomKernel/base/MediaInfo.h"

#include <cstdint>

struct STRU_CRS_CL_PAIR_LISTS_ID;

// One user, passed alone to OnUserEnterRecord and as an array to OnUserList. The nickname is a
// borrowed pointer, so a copied record holds a stale address once the call returns; copy the text
// itself.
struct RKN_STRU_USER_INFO {
    int64_t userId;
    const char* nickname;      // at most 20 bytes
    uint16_t photoNumber;
    uint8_t attributeA;
    int32_t userState;
    int32_t attributeB;
    uint8_t extraByte;         // the list's byte; 1 for a single entering user
    uint8_t topStateByte;      // highest byte of userState
    // 12 covers bits 2 and 3, and the test wants bit 3 set with bit 2 clear: a userState of 8 or 9
    // gives 1, while 4 and 12 give 0. For 0x05000008, topStateByte is 5 and this flag is 1.
    uint8_t rankFlag;          // (userState & 12) == 8
};

// Record of OnUserEnter. Its fields are all stored inline, the nickname with room for 20 bytes and
// the terminating zero, so unlike RKN_STRU_USER_INFO a plain copy stays usable after the call.
struct RKN_STRU_USER_DATA {
    int64_t userId;
    char nickname[21];
    uint16_t photoNumber;
    int32_t userState;
    uint8_t voiceState;
    uint8_t power;
};

struct RKN_STRU_PROFESSION_INFO {
    uint8_t type;
    uint8_t level;
    int32_t growthValue;
};

// Holds a second level of borrowed memory: to keep a user after the call, copy the professionCount
// entries behind professions as well as the record itself.
struct RKN_STRU_USER_EXTRA_DATA {
    int64_t userId;
    uint8_t peerLevel;
    uint8_t vipLevel;
    uint8_t seller;
    uint8_t fourthValue;
    uint8_t fifthValue;
    int32_t applaudCount;
    int32_t babyCount;
    int32_t masterCount;
    int32_t wealthGodCount;
    int32_t professionCount;
    RKN_STRU_PROFESSION_INFO* professions;
};

// Used in both directions: ChangeUserInfo takes an array of these from the application, and
// OnUserInfoChanged delivers them inside RKN_STRU_USER_INFO_CHG, so a changed field affects
// sending and receiving.
struct RKN_STRU_USER_INFO_CHG_ITEM {
    uint8_t infoType;
    const char* value;         // at most 200 bytes
};

struct RKN_STRU_USER_INFO_CHG {
    int64_t userId;
    uint8_t count;
    RKN_STRU_USER_INFO_CHG_ITEM* entries;
};

struct RKN_STRU_MIC_INFO {
    uint8_t micIndex;
    uint8_t hasVideo;
    uint8_t audioCodec;
    int32_t samplesPerSecond;
    uint16_t audioKbps;
    uint8_t channels;
    uint8_t bitsPerSample;
    uint8_t videoCodec;
    uint8_t framesPerSecond;
    int32_t videoValue;
    uint8_t videoByte;
    uint16_t state;
    uint16_t timeLength;
    int64_t managerId;
    int32_t speakTime;
};

struct RKN_STRU_SPEAKER_INFO {
    int64_t destinationId;
    int64_t speakerId;
    uint8_t micIndex;
    uint8_t hasAudio;
    uint8_t hasVideo;
    RKN_STRU_AUDIO_INFO audio;
    RKN_STRU_VIDEO_INFO video;
};

struct RKN_STRU_AVS_INFO {
    const char* serverName;    // at most 50 bytes
    uint32_t address;
    uint16_t port;
};

struct RKN_STRU_BLACK_INFO {
    int64_t userId;
    int32_t first;
    int32_t second;
};

struct RKN_STRU_BLACKIP_INFO {
    int64_t first;
    int32_t second;
    int32_t third;
    int32_t fourth;
};

// One type under two names: OnGiftNotifyLegacy and OnGiftNotifyList get the same layout, so a
// field change reaches both. What useCount and text hold depends on the message that filled the
// record, and no field tells which one it was.
struct RKN_STRU_GIFT_INFO {
    int64_t senderId;
    const char* senderName;
    uint8_t senderMarks[5];
    int64_t targetId;
    const char* targetName;
    uint8_t targetMarks[5];
    int32_t giftId;
    int32_t useCount;          // 5589: the use count; 5528: the passed-on value
    const char* giftName;
    int32_t passedOn;
    const char* text;          // 5589 only: at most 40 bytes
};
using RKN_STRU_GIFT_LIST_INFO = RKN_STRU_GIFT_INFO;

struct RKN_STRU_LOUDSPEAKER_INFO {
    int64_t senderId;
    const char* senderName;
    // If the message's marks are 7, 1, 2, 3, 4, 5, then firstMark is 7 and this array holds 1 to
    // 5: marks[0] is the second mark, not the first.
    uint8_t marks[5];          // the message's marks two to six
    uint8_t firstMark;
    const char* content;
    const char* control;
};

struct RKN_STRU_LOUDSPEAKER_INFO_EX {
    int64_t senderId;
    int64_t targetId;
    const char* targetName;
    const char* senderName;
    uint8_t marks[6];
    uint8_t run[256];
    // Needs more than eight bits, as a full run of 256 bytes would not fit a uint8_t. The run is
    // counted bytes, so go by this length and do not look for a terminating zero.
    uint16_t runLength;
    const char* mood;
    const char* content;
    const char* control;
};

// Sink number 100. Callbacks come one after another on the thread that runs the tasks, so one that
// blocks delays those behind it. Calls go by position in the virtual table: after adding or
// reordering a method, the application and the kernel must be rebuilt together.
class IBaseProcess {
public:
    virtual void OnConnectAborted() = 0;
    virtual void OnLoginSucc(uint32_t token, int32_t roomState, int64_t roomProperty, const char* topic,
                             const char* salutatory, const char* roomPassword) = 0;
    virtual void OnLoginFailed(int code, const char* reason) = 0;
    virtual void OnVisitorUserInfo(int64_t visitorId, const char* nickname, uint16_t photoNumber) = 0;
    virtual void OnUserEnterRecord(const RKN_STRU_USER_INFO* user) = 0;
    virtual void OnUserLeave(int64_t userId, uint8_t leaveType, const char* reason) = 0;
    virtual void OnUserList(const RKN_STRU_USER_INFO* users, uint16_t count) = 0;
    virtual void OnFlowers(int64_t senderId, int64_t targetId, int32_t flowerIndex) = 0;
    virtual void OnChatMessage(uint8_t chatKind, int64_t senderId, int64_t targetId, const char* mood,
                               const char* control, const char* content) = 0;
    virtual void OnBroadcast(int64_t senderId, const char* text, uint16_t length) = 0;
    virtual void OnChatVerifyCode(const char* link) = 0;
    virtual void OnUserBeOperated(int64_t operatorId, int64_t userId, uint8_t operationType,
                                  const char* description) = 0;
    virtual void OnRoomPropertyChanged(int64_t operatorId, const char* topic, const char* salutatory,
                                       const char* extraPassword, uint8_t locked, int full) = 0;
    virtual void OnPairLists(const STRU_CRS_CL_PAIR_LISTS_ID* lists) = 0;
    virtual void OnBlackList(uint16_t count, const RKN_STRU_BLACK_INFO* entries) = 0;
    virtual void OnBlackIPList(uint16_t count, const RKN_STRU_BLACKIP_INFO* entries) = 0;
    virtual void OnRoomStateChanged(int64_t operatorId, uint16_t propertyType, bool value) = 0;
    virtual void OnUserHermitStateChanged(int64_t userId, bool hidden) = 0;
    virtual void OnUserInfoChanged(const RKN_STRU_USER_INFO_CHG* change) = 0;
    virtual void OnUserGeneralInfo(int64_t senderId, uint16_t generalType) = 0;
    virtual void OnUserValue(int64_t userId, int32_t value) = 0;
    virtual void OnUserRankNotify(int64_t userId, uint32_t level, uint32_t valueB, bool isNew, bool valueAIsZero) = 0;
    virtual void OnPeerNotify(int64_t userId, uint32_t level, bool isNew) = 0;
    virtual void OnSellerNotify(int64_t userId, bool isNew) = 0;
    virtual void OnOperateUserResult(int64_t userId, uint8_t operationType, uint8_t result, const char* text) = 0;
    virtual void OnUserDataEx(const RKN_STRU_USER_EXTRA_DATA* users, int count, uint8_t last) = 0;
    virtual void OnUserEnter(const RKN_STRU_USER_DATA* users, int count, uint8_t last) = 0;

protected:
    // Protected and non-virtual, so deleting a sink through its interface does not compile and
    // ownership stays with the application. The other sink interfaces do the same.
    ~IBaseProcess() = default;
};

// Sink number 200. A request such as IMediaKernel::ApplyMicrophone returns 1 once it is queued,
// which says nothing of its outcome; an answer can only come later, through a sink.
class IMediaProcess {
public:
    virtual void OnMicOrderList(const int64_t* userIds, uint8_t count) = 0;
    virtual void OnMicList(const RKN_STRU_MIC_INFO* mics, uint16_t count) = 0;
    virtual void OnSpeakerList(const RKN_STRU_SPEAKER_INFO* speakers, uint8_t count) = 0;
    virtual void OnApplyMicResult(uint8_t result) = 0;
    virtual void OnMicResult(uint8_t result) = 0;
    virtual void OnVoiceChatRequest(int64_t requesterId) = 0;
    virtual void OnVoiceChatAnswer(uint8_t answer, int64_t firstUserId, int64_t secondUserId) = 0;
    virtual void OnVoiceChatStop(int64_t userId) = 0;
    virtual void OnMicUser(int64_t firstId, int64_t secondId, uint8_t value) = 0;
    virtual void OnGiveMic(int64_t firstId, int64_t secondId) = 0;
    virtual void OnMicTimeChanged(int64_t userId, uint8_t micIndex, uint8_t minutes) = 0;
    virtual void OnUserState(int64_t userId, int32_t state) = 0;
    // IMediaKernel::ControlMicState takes the control type and the state as uint16_t. Here the
    // type has eight bits and the state is a bool, which cannot tell a state of 1 from a state of
    // 2.
    virtual void OnManageMicState(int64_t userId, uint8_t micIndex, uint8_t controlType, bool state) = 0;
    virtual void OnUserMicState(int64_t userId, uint8_t state) = 0;
    virtual void OnAVSChanged(uint32_t changeType, uint16_t count, const RKN_STRU_AVS_INFO* servers) = 0;

protected:
    ~IMediaProcess() = default;
};

// One award entry of OnAwardBigSurprise and one of OnAwardPropInfo.
struct RKN_STRU_AWARD_SURPRISE_ITEM {
    int32_t awardCount;
    int32_t awardTimes;
    int32_t points;
    int32_t reserved;
};
struct RKN_STRU_AWARD_PROP_ITEM {
    int32_t multiple;
    int32_t times;
};

class IValueAddedProcess {
public:
    // The values after result match the parameters of UseGiftProp. That request returns only 1 or
    // 0 and no identifier, so these values are what a result can be matched by.
    virtual void OnSendGiftResult(uint8_t result, int64_t targetId, int32_t giftId, const char* giftName,
                                  int32_t count) = 0;
    // The parameter named second comes last, after fifth. All five numbers at the end are int32_t,
    // so a mix-up still compiles: ending a call with 1, 3, 4, 5, 2 sets first to 1 and second to
    // 2.
    virtual void OnGiftPropUseNotify(int64_t firstId, int64_t secondId, int32_t value, const char* text,
                                     int32_t first, int32_t third, int32_t fourth, int32_t fifth, int32_t second) = 0;
    // countB stands before countA, and from useCount on five int32_t values follow each other, so
    // the compiler does not notice swapped arguments in an implementation or a call.
    virtual void OnGiftNotify(int64_t senderId, int64_t targetId, int32_t giftId, const char* giftName,
                              int32_t useCount, int32_t packMark, int32_t packBegin, int32_t countB, int32_t countA,
                              const char* firstText, const char* secondText, uint8_t flag, const char* note) = 0;
    virtual void OnGiftNotifyLegacy(const RKN_STRU_GIFT_INFO* gift) = 0;
    virtual void OnGiftNotifyList(const RKN_STRU_GIFT_LIST_INFO* gift) = 0;
    virtual void OnBalanceNotify(int64_t balance) = 0;
    virtual void OnValueAddedState(uint8_t value, const char* text) = 0;
    virtual void OnLoudSpeakerNotify(const RKN_STRU_LOUDSPEAKER_INFO* info) = 0;
    virtual void OnLoudSpeakerNotifyEx(const RKN_STRU_LOUDSPEAKER_INFO_EX* info) = 0;
    virtual void OnAwardBigSurprise(uint32_t packMark, int64_t userId, const char* userName, int32_t giftId,
                                    int32_t reserved, int32_t count, const RKN_STRU_AWARD_SURPRISE_ITEM* items) = 0;
    virtual void OnAwardPropInfo(uint32_t packMark, int64_t userId, const char* userName, int32_t giftId,
                                 int32_t maximumTimes, int32_t count, const RKN_STRU_AWARD_PROP_ITEM* items) = 0;
    virtual void OnFireworks(int64_t userId, const char* userName, int32_t giftId, int32_t useCount,
                             int64_t gainedPoints) = 0;
    virtual void OnFireworksEx(int64_t userId, const char* userName, int32_t giftId, int32_t useCount,
                               int64_t gainedPoints, const char* text) = 0;

protected:
    ~IValueAddedProcess() = default;
};

// Sink number 400. Its data is an exception to the GB18030 rule for texts in this header: with
// charset 0 the bytes are UTF-8, so an implementation must choose its decoder by charset first.
class IMpsProcess {
public:
    // charset: 0 UTF-8, 1 GB2312 (read as GB18030), 2 GBK; data is zero-terminated.
    virtual void OnMpsMessage(int charset, const char* data, int length) = 0;

protected:
    ~IMpsProcess() = default;
};

// The application's root sink: hands out the sinks above by number (100 base, 200 media,
// 300 value-added, 400 push) and is told after every posted task.
class ISdkProcess {
public:
    // ISdkKernel::SetProcess asks for the four sinks when it registers this object, so they must
    // exist before that call. Convert a sink to its interface type before storing it in out: with
    // multiple inheritance the base addresses can differ, and a void pointer taken from the
    // derived class is not adjusted when it is cast back.
    virtual bool QueryInterface(int id, void** out) = 0;
    // The application answers by calling ISdkKernel::RunTasks at once on the same thread.
    virtual void OnTaskPosted() = 0;

protected:
    ~ISdkProcess() = default;
};
