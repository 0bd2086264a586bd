/*
 * Turns each sink callback into one string and logs it with the name of the thread it came on, so
 * tests can compare calls as text. A callback formats its arguments with Call, adds one
 * parenthesised group per list element, and hands the result to Record. Record appends to the log
 * under m_mutex, wakes WaitFor, then runs the optional m_afterCall hook. Pointed-to data is
 * rendered before the callback returns, so the log holds no pointers into the caller's memory. The
 * query methods copy out of the log under the same mutex.
 */
#include "tests/roomkernel/RecordingProcess.h"

#include "RoomKernel/messages/UserMessages.h"

#include <chrono>
#include <pthread.h>
#include <sstream>
#include <type_traits>

namespace roomkernel_test {

namespace {

// Streaming a null char pointer is undefined, so null is written as a word. An empty string writes
// nothing, which keeps the two cases apart in the log.
void Put(std::ostringstream& out, const char* text) { out << (text ? text : "null"); }
void Put(std::ostringstream& out, bool value) { out << (value ? 1 : 0); }
// One-byte integers would stream as characters: a uint8_t of 65 would appear as "A". Widening to
// int logs 65 instead.
template <class T>
void Put(std::ostringstream& out, T value) {
    if constexpr (std::is_integral_v<T> && sizeof(T) == 1)
        out << int(value);
    else
        out << value;
}

// Builds name(a,b,c): Call("OnMicTimeChanged", 7, 2, 10) gives "OnMicTimeChanged(7,2,10)". An
// empty name gives a bare group such as "(5,8)", which the list callbacks append once per element.
// Texts are neither quoted nor escaped, so a comma inside one looks like a separator.
template <class... Args>
std::string Call(const char* name, Args... args) {
    std::ostringstream out;
    out << name << '(';
    // The fold below runs left to right, so arguments keep their order; the flag is cleared after
    // the first one, which puts commas only between values.
    bool first = true;
    ((out << (first ? "" : ","), Put(out, args), first = false), ...);
    out << ')';
    return out.str();
}

// Yields a group without a name, so it can follow a callback's name directly or be chained once
// for each user in a list.
std::string UserInfo(const RKN_STRU_USER_INFO& u) {
    return Call("", u.userId, u.nickname, u.photoNumber, u.attributeA, u.userState, u.attributeB, u.extraByte,
                u.topStateByte, u.rankFlag);
}

// Joins the bytes with dots so they stay one field among Call's commas: 1, 0, 4 becomes "1.0.4". A
// count of 0 gives an empty field.
std::string Marks(const uint8_t* marks, int count) {
    std::ostringstream out;
    for (int i = 0; i < count; ++i)
        out << (i ? "." : "") << int(marks[i]);
    return out.str();
}

std::string GiftInfo(const RKN_STRU_GIFT_INFO& g, bool withText) {
    // The strings from Marks are temporaries that live until this full expression ends. Call has
    // copied their text into its result by then, so passing c_str() is valid here; keeping such a
    // pointer for a later statement would not be.
    return Call("", g.senderId, g.senderName, Marks(g.senderMarks, 5).c_str(), g.targetId, g.targetName,
                Marks(g.targetMarks, 5).c_str(), g.giftId, g.useCount, g.giftName, g.passedOn,
                withText ? g.text : "-");
}

std::string ThreadName() {
    // Linux limits thread names to 16 bytes with the terminator, so the buffer is ample. It starts
    // zeroed, so a failed lookup yields an empty name.
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

}  // namespace

// Logs first and calls the hook second, so the hook already finds its own call in the log. A
// thread in WaitFor may wake before the hook has run.
void RecordingProcess::Record(std::string call) {
    {
        // Both vectors grow under one lock, which keeps entry i of m_threads the thread of entry i
        // of m_calls.
        std::lock_guard<std::mutex> lock(m_mutex);
        // Copied, not moved, because the hook below still needs the text.
        m_calls.push_back(call);
        m_threads.push_back(ThreadName());
        m_changed.notify_all();
    }
    // Runs after the lock is released, so the hook may use Calls, Clear or WaitFor without
    // deadlocking on m_mutex. It runs on the callback's own thread, and the callback does not
    // return until it finishes.
    if (m_afterCall)
        m_afterCall(call);
}

// Returns a copy, since another thread may append and reallocate the vector as soon as the lock is
// released.
std::vector<std::string> RecordingProcess::Calls() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

// Entries pair with those of Calls by index. The two snapshots are taken under separate locks, so
// calls arriving in between can make their lengths differ.
std::vector<std::string> RecordingProcess::Threads() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_threads;
}

// Matches plain text, not whole names: "OnGiftNotify" also finds OnGiftNotifyLegacy and
// OnGiftNotifyList. Include the parenthesis, as in "OnGiftNotify(", to select one callback. An
// empty prefix matches the whole log.
std::vector<std::string> RecordingProcess::CallsStartingWith(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> found;
    for (const auto& call : m_calls) {
        if (call.compare(0, prefix.size(), prefix) == 0)
            found.push_back(call);
    }
    return found;
}

// Counts matches in the entire log since the last Clear, not just new arrivals. If two matching
// calls are already logged, a count of 2 returns at once and a count of 3 waits for one more. On
// timeout the condition is tested a last time and its result returned.
bool RecordingProcess::WaitFor(const std::string& prefix, size_t count, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        size_t found = 0;
        for (const auto& call : m_calls)
            found += call.compare(0, prefix.size(), prefix) == 0;
        return found >= count;
    });
}

// Empties both vectors together so their indexes keep matching; WaitFor then counts from zero
// again.
void RecordingProcess::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
    m_threads.clear();
}

bool RecordingProcess::QueryInterface(int id, void** out) {
    *out = nullptr;
    // Ids in m_refused are turned down as if the interface were not supported, with the output
    // already set to null.
    if (m_refused.count(id))
        return false;
    switch (id) {
    // The cast selects the base subobject whose address the caller will use through the void
    // pointer.
    case 100: *out = static_cast<IBaseProcess*>(this); return true;
    case 200: *out = static_cast<IMediaProcess*>(this); return true;
    case 300: *out = static_cast<IValueAddedProcess*>(this); return true;
    case 400: *out = static_cast<IMpsProcess*>(this); return true;
    default: return false;
    }
}

// Runs the kernel's tasks at once, on the thread that announced them and nested inside that call.
// Without a kernel set, nothing is run here.
void RecordingProcess::OnTaskPosted() {
    if (m_kernel)
        m_kernel->RunTasks();
}

void RecordingProcess::OnConnectAborted() { Record("OnConnectAborted()"); }
void RecordingProcess::OnLoginSucc(uint32_t token, int32_t roomState, int64_t roomProperty, const char* topic,
                                   const char* salutatory, const char* roomPassword) {
    Record(Call("OnLoginSucc", token, roomState, roomProperty, topic, salutatory, roomPassword));
}
void RecordingProcess::OnLoginFailed(int code, const char* reason) { Record(Call("OnLoginFailed", code, reason)); }
void RecordingProcess::OnVisitorUserInfo(int64_t visitorId, const char* nickname, uint16_t photoNumber) {
    Record(Call("OnVisitorUserInfo", visitorId, nickname, photoNumber));
}
void RecordingProcess::OnUserEnterRecord(const RKN_STRU_USER_INFO* user) {
    // The group from UserInfo has no name of its own, so the text reads like an ordinary call.
    Record("OnUserEnterRecord" + UserInfo(*user));
}
void RecordingProcess::OnUserLeave(int64_t userId, uint8_t leaveType, const char* reason) {
    Record(Call("OnUserLeave", userId, leaveType, reason));
}
void RecordingProcess::OnUserList(const RKN_STRU_USER_INFO* users, uint16_t count) {
    // Lists start with their count: two users give "OnUserList(2)(...)(...)", and a count of 0
    // gives "OnUserList(0)" without touching the pointer.
    std::string call = Call("OnUserList", count);
    for (int i = 0; i < count; ++i)
        call += UserInfo(users[i]);
    Record(call);
}
void RecordingProcess::OnFlowers(int64_t senderId, int64_t targetId, int32_t flowerIndex) {
    Record(Call("OnFlowers", senderId, targetId, flowerIndex));
}
void RecordingProcess::OnChatMessage(uint8_t chatKind, int64_t senderId, int64_t targetId, const char* mood,
                                     const char* control, const char* content) {
    Record(Call("OnChatMessage", chatKind, senderId, targetId, mood, control, content));
}
void RecordingProcess::OnBroadcast(int64_t senderId, const char* text, uint16_t length) {
    // The text is logged up to its terminator and the length separately, so a mismatch between
    // them shows: "hello" from sender 9 gives "OnBroadcast(9,hello,5)".
    Record(Call("OnBroadcast", senderId, text, length));
}
void RecordingProcess::OnChatVerifyCode(const char* link) { Record(Call("OnChatVerifyCode", link)); }
void RecordingProcess::OnUserBeOperated(int64_t operatorId, int64_t userId, uint8_t operationType,
                                        const char* description) {
    Record(Call("OnUserBeOperated", operatorId, userId, operationType, description));
}
void RecordingProcess::OnRoomPropertyChanged(int64_t operatorId, const char* topic, const char* salutatory,
                                             const char* extraPassword, uint8_t locked, int full) {
    Record(Call("OnRoomPropertyChanged", operatorId, topic, salutatory, extraPassword, locked, full));
}
void RecordingProcess::OnPairLists(const STRU_CRS_CL_PAIR_LISTS_ID* lists) {
    // The counts come from the record's fields while the loops follow the real list sizes, so a
    // disagreement shows in the log. Both lists use the same group form, and countA tells where
    // the first should end.
    std::string call = Call("OnPairLists", lists->title, lists->countA, lists->countB);
    for (const auto& pair : lists->listA)
        call += Call("", pair.first, pair.second);
    for (const auto& pair : lists->listB)
        call += Call("", pair.first, pair.second);
    Record(call);
}
void RecordingProcess::OnBlackList(uint16_t count, const RKN_STRU_BLACK_INFO* entries) {
    std::string call = Call("OnBlackList", count);
    for (int i = 0; i < count; ++i)
        call += Call("", entries[i].userId, entries[i].first, entries[i].second);
    Record(call);
}
void RecordingProcess::OnBlackIPList(uint16_t count, const RKN_STRU_BLACKIP_INFO* entries) {
    std::string call = Call("OnBlackIPList", count);
    for (int i = 0; i < count; ++i)
        call += Call("", entries[i].first, entries[i].second, entries[i].third, entries[i].fourth);
    Record(call);
}
void RecordingProcess::OnRoomStateChanged(int64_t operatorId, uint16_t propertyType, bool value) {
    Record(Call("OnRoomStateChanged", operatorId, propertyType, value));
}
void RecordingProcess::OnUserHermitStateChanged(int64_t userId, bool hidden) {
    Record(Call("OnUserHermitStateChanged", userId, hidden));
}
void RecordingProcess::OnUserInfoChanged(const RKN_STRU_USER_INFO_CHG* change) {
    // The user id comes before the count here; the groups that follow each pair an info type with
    // its value.
    std::string call = Call("OnUserInfoChanged", change->userId, change->count);
    for (int i = 0; i < change->count; ++i)
        call += Call("", change->entries[i].infoType, change->entries[i].value);
    Record(call);
}
void RecordingProcess::OnUserGeneralInfo(int64_t senderId, uint16_t generalType) {
    Record(Call("OnUserGeneralInfo", senderId, generalType));
}
void RecordingProcess::OnUserValue(int64_t userId, int32_t value) { Record(Call("OnUserValue", userId, value)); }
void RecordingProcess::OnUserRankNotify(int64_t userId, uint32_t level, uint32_t valueB, bool isNew,
                                        bool valueAIsZero) {
    Record(Call("OnUserRankNotify", userId, level, valueB, isNew, valueAIsZero));
}
void RecordingProcess::OnPeerNotify(int64_t userId, uint32_t level, bool isNew) {
    Record(Call("OnPeerNotify", userId, level, isNew));
}
void RecordingProcess::OnSellerNotify(int64_t userId, bool isNew) { Record(Call("OnSellerNotify", userId, isNew)); }
void RecordingProcess::OnOperateUserResult(int64_t userId, uint8_t operationType, uint8_t result, const char* text) {
    Record(Call("OnOperateUserResult", userId, operationType, result, text));
}
// Two levels are flattened into one row of groups. The last field of a user's group is
// professionCount: if it is 2, the next two groups are professions and the one after them starts
// the next user.
void RecordingProcess::OnUserDataEx(const RKN_STRU_USER_EXTRA_DATA* users, int count, uint8_t last) {
    std::string call = Call("OnUserDataEx", count, last);
    for (int i = 0; i < count; ++i) {
        const auto& u = users[i];
        call += Call("", u.userId, u.peerLevel, u.vipLevel, u.seller, u.fourthValue, u.fifthValue, u.applaudCount,
                     u.babyCount, u.masterCount, u.wealthGodCount, u.professionCount);
        for (int p = 0; p < u.professionCount; ++p)
            call += Call("", u.professions[p].type, u.professions[p].level, u.professions[p].growthValue);
    }
    Record(call);
}
void RecordingProcess::OnUserEnter(const RKN_STRU_USER_DATA* users, int count, uint8_t last) {
    std::string call = Call("OnUserEnter", count, last);
    for (int i = 0; i < count; ++i) {
        const auto& u = users[i];
        call += Call("", u.userId, u.nickname, u.photoNumber, u.userState, u.voiceState, u.power);
    }
    Record(call);
}

void RecordingProcess::OnMicOrderList(const int64_t* userIds, uint8_t count) {
    // Each id gets its own parentheses: 5 and 8 give "OnMicOrderList(2)(5)(8)".
    std::string call = Call("OnMicOrderList", count);
    for (int i = 0; i < count; ++i)
        call += Call("", userIds[i]);
    Record(call);
}
void RecordingProcess::OnMicList(const RKN_STRU_MIC_INFO* mics, uint16_t count) {
    std::string call = Call("OnMicList", count);
    for (int i = 0; i < count; ++i) {
        const auto& m = mics[i];
        // The order of fields is what expected strings are compared with, so inserting or moving
        // one changes the text for each mic.
        call += Call("", m.micIndex, m.hasVideo, m.audioCodec, m.samplesPerSecond, m.audioKbps, m.channels,
                     m.bitsPerSample, m.videoCodec, m.framesPerSecond, m.videoValue, m.videoByte, m.state,
                     m.timeLength, m.managerId, m.speakTime);
    }
    Record(call);
}
void RecordingProcess::OnSpeakerList(const RKN_STRU_SPEAKER_INFO* speakers, uint8_t count) {
    std::string call = Call("OnSpeakerList", count);
    for (int i = 0; i < count; ++i) {
        const auto& s = speakers[i];
        // Audio and video fields are logged whatever hasAudio and hasVideo say, so each speaker's
        // group has the same number of fields.
        call += Call("", s.destinationId, s.speakerId, s.micIndex, s.hasAudio, s.hasVideo, s.audio.codec,
                     s.audio.samplesPerSecond, s.audio.kbps, s.audio.channels, s.audio.bitsPerSample,
                     s.audio.channelId, s.video.codec, s.video.framesPerSecond, s.video.width, s.video.height,
                     s.video.bitCount, s.video.channelId);
    }
    Record(call);
}
void RecordingProcess::OnApplyMicResult(uint8_t result) { Record(Call("OnApplyMicResult", result)); }
void RecordingProcess::OnMicResult(uint8_t result) { Record(Call("OnMicResult", result)); }
void RecordingProcess::OnVoiceChatRequest(int64_t requesterId) { Record(Call("OnVoiceChatRequest", requesterId)); }
void RecordingProcess::OnVoiceChatAnswer(uint8_t answer, int64_t firstUserId, int64_t secondUserId) {
    Record(Call("OnVoiceChatAnswer", answer, firstUserId, secondUserId));
}
void RecordingProcess::OnVoiceChatStop(int64_t userId) { Record(Call("OnVoiceChatStop", userId)); }
void RecordingProcess::OnMicUser(int64_t firstId, int64_t secondId, uint8_t value) {
    Record(Call("OnMicUser", firstId, secondId, value));
}
void RecordingProcess::OnGiveMic(int64_t firstId, int64_t secondId) { Record(Call("OnGiveMic", firstId, secondId)); }
void RecordingProcess::OnMicTimeChanged(int64_t userId, uint8_t micIndex, uint8_t minutes) {
    Record(Call("OnMicTimeChanged", userId, micIndex, minutes));
}
void RecordingProcess::OnUserState(int64_t userId, int32_t state) { Record(Call("OnUserState", userId, state)); }
void RecordingProcess::OnManageMicState(int64_t userId, uint8_t micIndex, uint8_t controlType, bool state) {
    Record(Call("OnManageMicState", userId, micIndex, controlType, state));
}
void RecordingProcess::OnUserMicState(int64_t userId, uint8_t state) { Record(Call("OnUserMicState", userId, state)); }
void RecordingProcess::OnAVSChanged(uint32_t changeType, uint16_t count, const RKN_STRU_AVS_INFO* servers) {
    std::string call = Call("OnAVSChanged", changeType, count);
    for (int i = 0; i < count; ++i)
        call += Call("", servers[i].serverName, servers[i].address, servers[i].port);
    Record(call);
}

void RecordingProcess::OnSendGiftResult(uint8_t result, int64_t targetId, int32_t giftId, const char* giftName,
                                        int32_t count) {
    Record(Call("OnSendGiftResult", result, targetId, giftId, giftName, count));
}
void RecordingProcess::OnGiftPropUseNotify(int64_t firstId, int64_t secondId, int32_t value, const char* text,
                                           int32_t first, int32_t third, int32_t fourth, int32_t fifth,
                                           int32_t second) {
    // Follows the parameter order, in which "second" comes last, after "fifth"; expected strings
    // need that order and not the numeric one.
    Record(Call("OnGiftPropUseNotify", firstId, secondId, value, text, first, third, fourth, fifth, second));
}
void RecordingProcess::OnGiftNotify(int64_t senderId, int64_t targetId, int32_t giftId, const char* giftName,
                                    int32_t useCount, int32_t packMark, int32_t packBegin, int32_t countB,
                                    int32_t countA, const char* firstText, const char* secondText, uint8_t flag,
                                    const char* note) {
    // countB precedes countA, as in the signature.
    Record(Call("OnGiftNotify", senderId, targetId, giftId, giftName, useCount, packMark, packBegin, countB, countA,
                firstText, secondText, flag, note));
}
void RecordingProcess::OnGiftNotifyLegacy(const RKN_STRU_GIFT_INFO* gift) {
    // Passing false logs "-" in place of the text, so the group keeps as many fields as in
    // OnGiftNotifyList and the text member is not read.
    Record("OnGiftNotifyLegacy" + GiftInfo(*gift, false));
}
void RecordingProcess::OnGiftNotifyList(const RKN_STRU_GIFT_LIST_INFO* gift) {
    Record("OnGiftNotifyList" + GiftInfo(*gift, true));
}
void RecordingProcess::OnBalanceNotify(int64_t balance) { Record(Call("OnBalanceNotify", balance)); }
void RecordingProcess::OnValueAddedState(uint8_t value, const char* text) {
    Record(Call("OnValueAddedState", value, text));
}
void RecordingProcess::OnLoudSpeakerNotify(const RKN_STRU_LOUDSPEAKER_INFO* info) {
    // This record has five marks, while the extended one below has six plus a run of variable
    // length.
    Record(Call("OnLoudSpeakerNotify", info->senderId, info->senderName, Marks(info->marks, 5).c_str(),
                info->firstMark, info->content, info->control));
}
void RecordingProcess::OnLoudSpeakerNotifyEx(const RKN_STRU_LOUDSPEAKER_INFO_EX* info) {
    // runLength bounds the run and is logged after it; a run of 0 leaves an empty field followed
    // by 0.
    Record(Call("OnLoudSpeakerNotifyEx", info->senderId, info->targetId, info->targetName, info->senderName,
                Marks(info->marks, 6).c_str(), Marks(info->run, info->runLength).c_str(), info->runLength,
                info->mood, info->content, info->control));
}
void RecordingProcess::OnAwardBigSurprise(uint32_t packMark, int64_t userId, const char* userName, int32_t giftId,
                                          int32_t reserved, int32_t count, const RKN_STRU_AWARD_SURPRISE_ITEM* items) {
    // The count closes the first group, and one group per item follows; a count of zero or less
    // adds none.
    std::string call = Call("OnAwardBigSurprise", packMark, userId, userName, giftId, reserved, count);
    for (int i = 0; i < count; ++i)
        call += Call("", items[i].awardCount, items[i].awardTimes, items[i].points, items[i].reserved);
    Record(call);
}
void RecordingProcess::OnAwardPropInfo(uint32_t packMark, int64_t userId, const char* userName, int32_t giftId,
                                       int32_t maximumTimes, int32_t count, const RKN_STRU_AWARD_PROP_ITEM* items) {
    std::string call = Call("OnAwardPropInfo", packMark, userId, userName, giftId, maximumTimes, count);
    for (int i = 0; i < count; ++i)
        call += Call("", items[i].multiple, items[i].times);
    Record(call);
}
void RecordingProcess::OnFireworks(int64_t userId, const char* userName, int32_t giftId, int32_t useCount,
                                   int64_t gainedPoints) {
    Record(Call("OnFireworks", userId, userName, giftId, useCount, gainedPoints));
}
void RecordingProcess::OnFireworksEx(int64_t userId, const char* userName, int32_t giftId, int32_t useCount,
                                     int64_t gainedPoints, const char* text) {
    Record(Call("OnFireworksEx", userId, userName, giftId, useCount, gainedPoints, text));
}

void RecordingProcess::OnMpsMessage(int charset, const char* data, int length) {
    // Looks at the byte just past the payload: "abc" with length 3 logs 1 when data[3] is zero.
    // Null data skips the look and logs 0. The text itself is printed only up to its first zero
    // byte, so for a payload with zeros inside, the length field shows the full size.
    const bool terminated = data && data[length] == '\0';
    Record(Call("OnMpsMessage", charset, data, length, terminated));
}

}  // namespace roomkernel_test
