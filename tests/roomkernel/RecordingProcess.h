// An application stand-in for the room kernel's callbacks: every call is recorded as one
// line "Slot(arg,arg,...)" with the name of the thread it came on; tasks are run at once,
// as the application does.
#pragma once

#include "RoomKernel/SdkKernel.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace roomkernel_test {

// One object answers for five callback interfaces, so a test finds the calls of all of them in a
// single list. QueryInterface hands its result out through an untyped void**, and with several
// bases each interface part can sit at its own address. The pointer stored there therefore has to
// be that of the interface asked for, not simply the address of the whole object.
class RecordingProcess final : public ISdkProcess,
                               public IBaseProcess,
                               public IMediaProcess,
                               public IValueAddedProcess,
                               public IMpsProcess {
public:
    // The default of nullptr lets the recorder be built before its kernel exists; SetKernel then
    // supplies it. The class declares no destructor, so the kernel is not freed here and its owner
    // must keep it alive while callbacks can still come.
    explicit RecordingProcess(ISdkKernel* kernel = nullptr) : m_kernel(kernel) {}
    // A plain write without the mutex, so it belongs before the point where callbacks can arrive
    // on another thread.
    void SetKernel(ISdkKernel* kernel) { m_kernel = kernel; }
    // Ids whose QueryInterface answers false.
    void Refuse(int id) { m_refused.insert(id); }
    // Runs after each recorded call, on the calling thread (set before the kernel runs).
    void SetAfterCall(std::function<void(const std::string&)> afterCall) { m_afterCall = std::move(afterCall); }

    // Returned by value: the caller holds its own copy, which further callbacks cannot change
    // while the test looks through it.
    std::vector<std::string> Calls();
    std::vector<std::string> Threads();
    // Calls whose text starts with `prefix`.
    std::vector<std::string> CallsStartingWith(const std::string& prefix);
    // The match is on the start of the text alone, so a bare slot name also counts longer names
    // that begin with it: OnGiftNotify is also the start of OnGiftNotifyLegacy and
    // OnGiftNotifyList. Put the opening parenthesis into the prefix to count one slot only.
    size_t Count(const std::string& prefix) { return CallsStartingWith(prefix).size(); }
    // With the defaults it waits for a single matching call and gives up after 5000 ms. The same
    // prefix rule as in Count applies, so a longer slot name can end the wait too.
    bool WaitFor(const std::string& prefix, size_t count = 1, int timeoutMs = 5000);
    void Clear();

    // ISdkProcess
    bool QueryInterface(int id, void** out) override;
    void OnTaskPosted() override;

    // IBaseProcess
    void OnConnectAborted() override;
    // LoginResult in SessionFixture.h builds the server's body from values of the same names, but
    // in another order: there topic, salutatory and password come before roomState and
    // roomProperty, here they come after.
    void OnLoginSucc(uint32_t token, int32_t roomState, int64_t roomProperty, const char* topic, const char* salutatory,
                     const char* roomPassword) override;
    void OnLoginFailed(int code, const char* reason) override;
    void OnVisitorUserInfo(int64_t visitorId, const char* nickname, uint16_t photoNumber) override;
    // Takes one record of the type that OnUserList passes as an array. Its name begins with
    // OnUserEnter, so a search for that slot needs the parenthesis in its prefix.
    void OnUserEnterRecord(const RKN_STRU_USER_INFO* user) override;
    void OnUserLeave(int64_t userId, uint8_t leaveType, const char* reason) override;
    void OnUserList(const RKN_STRU_USER_INFO* users, uint16_t count) override;
    void OnFlowers(int64_t senderId, int64_t targetId, int32_t flowerIndex) override;
    void OnChatMessage(uint8_t chatKind, int64_t senderId, int64_t targetId, const char* mood, const char* control,
                       const char* content) override;
    // The length comes beside the pointer, as in OnMpsMessage; the other string slots pass only a
    // pointer.
    void OnBroadcast(int64_t senderId, const char* text, uint16_t length) override;
    void OnChatVerifyCode(const char* link) override;
    void OnUserBeOperated(int64_t operatorId, int64_t userId, uint8_t operationType, const char* description) override;
    void OnRoomPropertyChanged(int64_t operatorId, const char* topic, const char* salutatory, const char* extraPassword,
                               uint8_t locked, int full) override;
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
    // The count has eight bits, so one call carries at most 255 speakers, while the 16-bit count
    // of OnMicList allows 65535 entries.
    void OnSpeakerList(const RKN_STRU_SPEAKER_INFO* speakers, uint8_t count) override;
    void OnApplyMicResult(uint8_t result) override;
    void OnMicResult(uint8_t result) override;
    void OnVoiceChatRequest(int64_t requesterId) override;
    void OnVoiceChatAnswer(uint8_t answer, int64_t firstUserId, int64_t secondUserId) override;
    void OnVoiceChatStop(int64_t userId) override;
    void OnMicUser(int64_t firstId, int64_t secondId, uint8_t value) override;
    void OnGiveMic(int64_t firstId, int64_t secondId) override;
    void OnMicTimeChanged(int64_t userId, uint8_t micIndex, uint8_t minutes) override;
    void OnUserState(int64_t userId, int32_t state) override;
    void OnManageMicState(int64_t userId, uint8_t micIndex, uint8_t controlType, bool state) override;
    void OnUserMicState(int64_t userId, uint8_t state) override;
    void OnAVSChanged(uint32_t changeType, uint16_t count, const RKN_STRU_AVS_INFO* servers) override;

    // IValueAddedProcess
    void OnSendGiftResult(uint8_t result, int64_t targetId, int32_t giftId, const char* giftName, int32_t count) override;
    // The numbers after the text run first, third, fourth, fifth, second, not in counting order.
    // They share one type, so a swapped pair would still compile and show only in the recorded
    // text.
    void OnGiftPropUseNotify(int64_t firstId, int64_t secondId, int32_t value, const char* text, int32_t first,
                             int32_t third, int32_t fourth, int32_t fifth, int32_t second) override;
    // countB comes before countA, and five int32_t values stand side by side after the name, so
    // the compiler cannot catch a wrong order here either.
    void OnGiftNotify(int64_t senderId, int64_t targetId, int32_t giftId, const char* giftName, int32_t useCount,
                      int32_t packMark, int32_t packBegin, int32_t countB, int32_t countA, const char* firstText,
                      const char* secondText, uint8_t flag, const char* note) override;
    void OnGiftNotifyLegacy(const RKN_STRU_GIFT_INFO* gift) override;
    void OnGiftNotifyList(const RKN_STRU_GIFT_LIST_INFO* gift) override;
    void OnBalanceNotify(int64_t balance) override;
    void OnValueAddedState(uint8_t value, const char* text) override;
    void OnLoudSpeakerNotify(const RKN_STRU_LOUDSPEAKER_INFO* info) override;
    void OnLoudSpeakerNotifyEx(const RKN_STRU_LOUDSPEAKER_INFO_EX* info) override;
    void OnAwardBigSurprise(uint32_t packMark, int64_t userId, const char* userName, int32_t giftId, int32_t reserved,
                            int32_t count, const RKN_STRU_AWARD_SURPRISE_ITEM* items) override;
    void OnAwardPropInfo(uint32_t packMark, int64_t userId, const char* userName, int32_t giftId, int32_t maximumTimes,
                         int32_t count, const RKN_STRU_AWARD_PROP_ITEM* items) override;
    void OnFireworks(int64_t userId, const char* userName, int32_t giftId, int32_t useCount,
                     int64_t gainedPoints) override;
    void OnFireworksEx(int64_t userId, const char* userName, int32_t giftId, int32_t useCount, int64_t gainedPoints,
                       const char* text) override;

    // IMpsProcess
    void OnMpsMessage(int charset, const char* data, int length) override;

private:
    // Takes the finished line by value, so a freshly built string can be moved in rather than
    // copied.
    void Record(std::string call);

    ISdkKernel* m_kernel;
    std::set<int> m_refused;
    // Empty until SetAfterCall is used. Calling an empty std::function throws, so it has to be
    // tested before each use.
    std::function<void(const std::string&)> m_afterCall;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Only text is kept, so the records and strings that a callback points to need not outlive
    // that callback.
    std::vector<std::string> m_calls;
    std::vector<std::string> m_threads;
};

}  // namespace roomkernel_test
