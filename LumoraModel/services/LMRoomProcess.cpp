/*
 * Translates what the room kernel reports into calls on the room manager. The manager gives the
 * kernel the root object, the kernel asks the root for a sink by number, and the sinks' callbacks
 * then run inside the task run that OnTaskPosted starts. Small helpers decode texts, keep a null
 * text as nil and fit wide numbers into an int. Record arrays are unrolled into one manager call
 * for each entry used, and several lists end with a closing call or a flag on the last entry, so
 * the manager can tell when a batch is complete. The sinks keep nothing between callbacks; the
 * state they change is the manager's.
 */
#include "LumoraModel/services/LMRoomProcess.h"

#include "LumoraModel/model/LMStringCategory.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/services/LMRoomWebClientManager.h"
#include "platform/foundation/Log.h"

#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

// constinit makes the build fail if this object ever needs run-time initialisation, so code that
// runs before main can take its address. The kernel is given pointers into it, so it must stay in
// static storage.
constinit LMRoomProcessObject g_roomProcess{};

// Looked up on each call instead of being stored, which keeps the sinks free of data; the first
// call creates the manager.
LMRoomWebClientManager& roomManager() { return LMRoomWebClientManager::defaultWebClient(); }

// A kernel text as the application reads it (GB18030, HTML flattened); nil for no text.
std::optional<std::string> kernelText(const char* gb18030) {
    // Null and "" stay distinct: null ends here as nil, while "" goes through the conversion.
    if (gb18030 == nullptr) return std::nullopt;
    return LMUitily::defaultUitily().exchangeString(gb18030);
}

// A fixed field of `capacity` bytes, read up to its terminator or its end.
std::optional<std::string> kernelField(const char* gb18030, std::size_t capacity) {
    if (gb18030 == nullptr) return std::nullopt;
    // strnlen stops at the capacity, so a field filled to its last byte without a terminator is
    // not read past its end. With a capacity of 4, the bytes "abcd" give four bytes, and "ab"
    // followed by a terminator gives two.
    return LMUitily::defaultUitily().exchangeString(std::string_view(gb18030, ::strnlen(gb18030, capacity)));
}

// The same, converted for the user's chosen script.
std::optional<std::string> localizedText(const char* gb18030) {
    // The script conversion works on decoded text, so decoding comes first; a nil text skips the
    // conversion and stays nil.
    std::optional<std::string> text = kernelText(gb18030);
    if (text) text = LMStringCategory::currentAppLocatiString(*text);
    return text;
}

// Saturates instead of wrapping, so a large unsigned value does not turn negative: a level of
// 3000000000 becomes 2147483647, where a plain cast would give -1294967296.
int clampToInt(int64_t value) {
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace

LMRoomProcessObject& roomProcessObject() { return g_roomProcess; }

// --- Root --------------------------------------------------------------------------------------

bool CRoomProcess::QueryInterface(int id, void** out) {
    // A null `out` fails whatever the id is. Otherwise the result is cleared before the lookup, so
    // an unknown id leaves null behind and not the caller's old value.
    if (out == nullptr) return false;
    *out = nullptr;
    switch (id) {
    // The cast to the interface comes before the conversion to void*, because the receiver can
    // only cast the pointer back to the type it was stored as. A new sink must be stored the same
    // way.
    case 100: *out = static_cast<IBaseProcess*>(&g_roomProcess.base); break;
    case 200: *out = static_cast<IMediaProcess*>(&g_roomProcess.media); break;
    case 300: *out = static_cast<IValueAddedProcess*>(&g_roomProcess.valueAdded); break;
    case 400: *out = static_cast<IMpsProcess*>(&g_roomProcess.mps); break;
    default: return false;
    }
    return true;
}

// switchTheard marks this thread as running kernel tasks for the length of the run. Work that the
// callbacks hand to the main thread meanwhile waits for room in the hand-off. Without a stored
// kernel nothing runs.
void CRoomProcess::OnTaskPosted() { roomManager().switchTheard(); }

// --- Base (100) --------------------------------------------------------------------------------

void CBaseProcess::OnConnectAborted() {
    // Lines without an acknowledgement are marked before the loss is reported, because the report
    // can start a new login on the main thread, and a later connection no longer knows these
    // lines.
    roomManager().markUnacknowledgedLines();
    roomManager().OnConnetAborted();
}

void CBaseProcess::OnLoginSucc(uint32_t token, int32_t roomState, int64_t roomProperty, const char* topic,
                               const char* salutatory, const char* roomPassword) {
    // The token keeps its 32 bits and changes only its sign reading: 4294967295 arrives as -1. It
    // is not clamped, since that would make different large tokens equal.
    roomManager().OnLoginSuccWithToken(static_cast<int32_t>(token), roomState, roomProperty, kernelText(topic),
                                       kernelText(salutatory), kernelText(roomPassword));
}

void CBaseProcess::OnLoginFailed(int code, const char* reason) {
    // The manager treats an empty reason like nil and replaces the reason of code 3 with its own
    // text for a full room. If the login had already succeeded, it reconnects instead of reporting
    // a failure.
    roomManager().OnLoginFailed(code, localizedText(reason));
}

void CBaseProcess::OnVisitorUserInfo(int64_t visitorId, const char* nickname, uint16_t photoNumber) {
    // This rewrites the logged-in user's own id, name and photo number in the manager; without a
    // logged-in user it has no effect.
    roomManager().OnVisitorUserInfo(visitorId, kernelText(nickname), photoNumber);
}

void CBaseProcess::OnUserLeave(int64_t userId, uint8_t leaveType, const char* reason) {
    roomManager().OnUserLeave(userId, leaveType, localizedText(reason));
}

void CBaseProcess::OnFlowers(int64_t senderId, int64_t targetId, int32_t flowerIndex) {
    roomManager().OnFlowerFrom(senderId, targetId, flowerIndex);
}

void CBaseProcess::OnChatMessage(uint8_t chatKind, int64_t senderId, int64_t targetId, const char* mood,
                                 const char* control, const char* content) {
    // Only the content is converted to the user's chosen script; mood and control are passed on as
    // decoded.
    roomManager().OnChatMessage(chatKind, senderId, targetId, kernelText(mood), kernelText(control),
                                localizedText(content));
}

void CBaseProcess::OnBroadcast(int64_t senderId, const char* text, uint16_t) {
    roomManager().OnBroadCast(senderId, localizedText(text));
}

void CBaseProcess::OnChatVerifyCode(const char* link) { roomManager().OnChatVerifyCode(kernelText(link)); }

void CBaseProcess::OnUserBeOperated(int64_t operatorId, int64_t userId, uint8_t operationType,
                                    const char* description) {
    roomManager().OnUserBeOperatedNotify(operatorId, userId, operationType, localizedText(description));
}

void CBaseProcess::OnRoomPropertyChanged(int64_t operatorId, const char* topic, const char* salutatory,
                                         const char* extraPassword, uint8_t locked, int full) {
    LMUitily& utility = LMUitily::defaultUitily();
    // `locked` and `full` are compared with zero at their own width, so a `full` of 256 still
    // counts as set; narrowing it to a byte first would lose it.
    roomManager().OnRoomPropertyChangedNotify(operatorId, kernelText(topic), kernelText(salutatory),
                                              kernelText(extraPassword), utility.exchageboolToBOOL(locked != 0),
                                              utility.exchageboolToBOOL(full != 0));
}

void CBaseProcess::OnRoomStateChanged(int64_t operatorId, uint16_t propertyType, bool value) {
    roomManager().OnRoomStateChangedNotify(operatorId, propertyType, LMUitily::defaultUitily().exchageboolToBOOL(value));
}

void CBaseProcess::OnUserHermitStateChanged(int64_t userId, bool hidden) {
    roomManager().OnUserHermitStateChanged(userId, LMUitily::defaultUitily().exchageboolToBOOL(hidden));
}

void CBaseProcess::OnUserInfoChanged(const RKN_STRU_USER_INFO_CHG* change) {
    if (change == nullptr || change->entries == nullptr) return;
    // One kernel record can carry several changes for the same user; they are passed on one by one
    // in the kernel's order. A count of zero or less makes no call.
    for (int i = 0; i < change->count; ++i) {
        const RKN_STRU_USER_INFO_CHG_ITEM& entry = change->entries[i];
        roomManager().OnUserInfoChanged(change->userId, entry.infoType, kernelText(entry.value));
    }
}

void CBaseProcess::OnUserGeneralInfo(int64_t senderId, uint16_t generalType) {
    roomManager().OnUserGeneralInfo(senderId, generalType);
}

void CBaseProcess::OnPeerNotify(int64_t userId, uint32_t level, bool isNew) {
    roomManager().OnPeerNotify(userId, clampToInt(level), LMUitily::defaultUitily().exchageboolToBOOL(isNew));
}

void CBaseProcess::OnSellerNotify(int64_t userId, bool isNew) {
    roomManager().OnSellerNotify(userId, LMUitily::defaultUitily().exchageboolToBOOL(isNew));
}

void CBaseProcess::OnUserDataEx(const RKN_STRU_USER_EXTRA_DATA* users, int count, uint8_t last) {
    if (users == nullptr) return;
    for (int i = 0; i < count; ++i) {
        const RKN_STRU_USER_EXTRA_DATA& user = users[i];
        // Only the first profession is passed on. A user without one gets a zero-filled record, so
        // the manager receives zeros and the null array is not read.
        const bool hasProfession = user.professionCount > 0 && user.professions != nullptr;
        const RKN_STRU_PROFESSION_INFO profession = hasProfession ? user.professions[0] : RKN_STRU_PROFESSION_INFO{};
        roomManager().OnUserDataEx(user.userId, user.peerLevel, user.vipLevel, user.seller, user.applaudCount,
                                   user.babyCount, user.masterCount, user.wealthGodCount, last, profession.type,
                                   profession.level, profession.growthValue, i == count - 1);
    }
}

void CBaseProcess::OnUserEnter(const RKN_STRU_USER_DATA* users, int count, uint8_t last) {
    if (users == nullptr) return;
    for (int i = 0; i < count; ++i) {
        const RKN_STRU_USER_DATA& user = users[i];
        // sizeof gives the field's capacity only while nickname is an array inside the record;
        // with a pointer member it would give the pointer's size. The closing argument is true for
        // the last user of this batch and is separate from `last`, the message's kind flag. An
        // empty batch makes no call, so no such end mark arrives.
        roomManager().OnUserEnter(user.userId, kernelField(user.nickname, sizeof user.nickname), user.photoNumber,
                                  user.power, user.userState, user.voiceState, last,
                                  i == count - 1);
    }
}

// --- Media (200) -------------------------------------------------------------------------------

void CMediaProcess::OnMicOrderList(const int64_t* userIds, uint8_t count) {
    // A null list is reported as an empty one, so the manager still hears of it; the count is
    // forced to 0 to match the pointer.
    roomManager().OnMicOrderList(userIds, userIds != nullptr ? count : 0);
}

void CMediaProcess::OnMicList(const RKN_STRU_MIC_INFO* mics, uint16_t count) {
    if (mics != nullptr) {
        for (int i = 0; i < count; ++i) {
            const RKN_STRU_MIC_INFO& mic = mics[i];
            roomManager().OnMicItem(mic.micIndex, static_cast<int8_t>(mic.hasVideo) != 0, mic.state, mic.timeLength,
                                    mic.managerId, mic.speakTime, mic.audioKbps);
        }
    }
    // Closes the batch after its items, and also runs for a null or empty list, which is how the
    // manager learns that no mic entries came.
    roomManager().OnMicCount();
}

void CMediaProcess::OnSpeakerList(const RKN_STRU_SPEAKER_INFO* speakers, uint8_t count) {
    if (speakers != nullptr) {
        for (int i = 0; i < count; ++i) {
            const RKN_STRU_SPEAKER_INFO& speaker = speakers[i];
            roomManager().OnDstUserID(speaker.destinationId, speaker.speakerId, speaker.micIndex, speaker.video,
                                      speaker.audio);
        }
    }
    // As with the mic list, the closing call follows the entries and is made even when there were
    // none.
    roomManager().OnSpeakerList();
}

void CMediaProcess::OnGiveMic(int64_t firstId, int64_t secondId) { roomManager().OnGiveMic(firstId, secondId); }

void CMediaProcess::OnMicTimeChanged(int64_t userId, uint8_t micIndex, uint8_t minutes) {
    roomManager().OnMicTimeChanged(userId, micIndex, minutes);
}

void CMediaProcess::OnManageMicState(int64_t userId, uint8_t micIndex, uint8_t controlType, bool state) {
    roomManager().OnManageMicStateNotify(userId, micIndex, controlType, LMUitily::defaultUitily().exchageboolToBOOL(state));
}

void CMediaProcess::OnAVSChanged(uint32_t changeType, uint16_t count, const RKN_STRU_AVS_INFO* servers) {
    // The records are passed on as the kernel's own pointer, so they must be read or copied before
    // this call returns. A null pointer travels with a count of 0.
    roomManager().OnAVSChangedType(clampToInt(changeType), servers != nullptr ? count : 0, servers);
}

// --- Value-added (300) -------------------------------------------------------------------------

void CValueAddedProcess::OnSendGiftResult(uint8_t result, int64_t targetId, int32_t giftId, const char* giftName,
                                          int32_t count) {
    roomManager().OnSendGiftResult(result, targetId, giftId, localizedText(giftName), count);
}

void CValueAddedProcess::OnGiftNotify(int64_t senderId, int64_t targetId, int32_t giftId, const char* giftName,
                                      int32_t useCount, int32_t packMark, int32_t packBegin, int32_t countB,
                                      int32_t countA, const char*, const char*, uint8_t, const char*) {
    // The sum is made in 64 bits, because it can leave the int range before it is clamped. A
    // useCount of 10 with countA 3 and countB 5 gives 8; a useCount of 2147483647 with countA 1
    // and countB 0 gives 2147483648, which is passed on as 2147483647.
    const int64_t received = int64_t(useCount) + countA - countB;
    // This callback brings no names for the sender or the target, so both are passed as nil and
    // the manager has only their ids.
    roomManager().OnGiftNotifyWithFromId(senderId, std::nullopt, targetId, std::nullopt, giftId,
                                         localizedText(giftName), useCount, packBegin, clampToInt(received), packMark);
}

void CValueAddedProcess::OnGiftNotifyList(const RKN_STRU_GIFT_LIST_INFO* gift) {
    if (gift == nullptr) return;
    // The record supplies both names. The fixed 1, 0, 0 fill the places that OnGiftNotify uses for
    // packBegin, the received count and packMark.
    roomManager().OnGiftNotifyWithFromId(gift->senderId, localizedText(gift->senderName), gift->targetId,
                                         localizedText(gift->targetName), gift->giftId, localizedText(gift->giftName),
                                         gift->useCount, 1, 0, 0);
}

void CValueAddedProcess::OnBalanceNotify(int64_t balance) { roomManager().OnBalanceNotify(balance); }

void CValueAddedProcess::OnAwardBigSurprise(uint32_t packMark, int64_t userId, const char* userName, int32_t giftId,
                                            int32_t, int32_t count, const RKN_STRU_AWARD_SURPRISE_ITEM* items) {
    (void)packMark;
    if (count < 1 || items == nullptr) return;
    const std::optional<std::string> name = localizedText(userName);
    for (int32_t i = 0; i < count; ++i) {
        const RKN_STRU_AWARD_SURPRISE_ITEM& item = items[i];
        // Items below the manager's threshold are skipped; one equal to it still counts. Each
        // remaining item becomes its own JSON object and its own call.
        if (item.awardTimes < LMRoomWebClientManager::kBigSurpriseTimes) continue;
        foundation::Json award = foundation::Json::object();
        award["AwardCount"] = item.awardCount;
        award["AwardTimes"] = item.awardTimes;
        // The JSON holds the low 32 bits of the id read as a signed number: 3000000000 is stored
        // as -1294967296. Readers of this key must expect that form.
        award["userID"] = static_cast<int32_t>(static_cast<uint32_t>(userId & 0xFFFFFFFF));
        award["userName"] = name.value_or("");
        award["aiGiftID"] = giftId;
        award["uPoint"] = item.points;
        roomManager().OnAwardBIGsurprise(award);
    }
}

void CValueAddedProcess::OnAwardPropInfo(uint32_t packMark, int64_t userId, const char* userName, int32_t giftId,
                                         int32_t maximumTimes, int32_t count, const RKN_STRU_AWARD_PROP_ITEM* items) {
    const std::optional<std::string> name = localizedText(userName);
    // The mark keeps its bits instead of being clamped, so different marks stay different;
    // 4294967295 becomes -1. The item calls and the closing list carry the same value.
    const int mark = static_cast<int32_t>(packMark);
    foundation::Json entries = foundation::Json::array();
    if (items != nullptr) {
        for (int32_t i = 0; i < count; ++i) {
            const RKN_STRU_AWARD_PROP_ITEM& item = items[i];
            // Items with no times are left out of both the single calls and the list, so the two
            // agree.
            if (item.times <= 0) continue;
            entries.push_back({{"AwardPropTimes", item.times}, {"AwardPropMultiple", item.multiple}});
            roomManager().OnAwardPropInfo(mark, userId, name, giftId, maximumTimes, item.multiple, item.times);
        }
    }
    // Sent after the single calls, and also when no item qualified; the list is then an empty
    // array and not null.
    roomManager().OnAwardPropList(entries, mark);
}

void CValueAddedProcess::OnFireworks(int64_t userId, const char* userName, int32_t giftId, int32_t useCount,
                                     int64_t gainedPoints) {
    roomManager().OnFireWorksNotify(userId, localizedText(userName), giftId, useCount, gainedPoints);
}

void CValueAddedProcess::OnFireworksEx(int64_t userId, const char* userName, int32_t giftId, int32_t useCount,
                                       int64_t gainedPoints, const char*) {
    // The extra text is dropped and the call is the same as for OnFireworks, so the manager cannot
    // tell the two forms apart.
    roomManager().OnFireWorksNotify(userId, localizedText(userName), giftId, useCount, gainedPoints);
}

// --- Push (400) --------------------------------------------------------------------------------

void CMpsProcess::OnMpsMessage(int charset, const char* data, int) {
    foundation::TextEncoding encoding;
    switch (charset) {
    case 2:
        LUMORA_LOG("CHARSET_GBK");
        encoding = foundation::TextEncoding::Gbk;
        break;
    case 1:
        LUMORA_LOG("CHARSET_GB2312");
        // GB18030 is a superset of GB2312, so text in the smaller set decodes the same.
        encoding = foundation::TextEncoding::Gb18030;
        break;
    case 0:
        LUMORA_LOG("CHARSET_UTF8");
        encoding = foundation::TextEncoding::Utf8;
        break;
    default:
        LUMORA_LOG("default");
        // An unknown charset returns here with nil, so `encoding`, which has no initial value, is
        // not read below. A new case must assign it or return as well.
        roomManager().OnMpsNotifyWithData(std::nullopt);
        return;
    }
    roomManager().OnMpsNotifyWithData(LMUitily::defaultUitily().exchangeString(data, encoding));
}
