// Received-message dispatch: one row per message type, each decoding the body and calling
// one slot of the application's sinks, with the records and conversions it expects.
// A body that does not decode is dropped with a console line.
#include "RoomKernel/RoomKernel.h"
#include "RoomKernel/base/KernelConsole.h"
#include "RoomKernel/messages/ChatMessages.h"
#include "RoomKernel/messages/Envelope.h"
#include "RoomKernel/messages/GiftMessages.h"
#include "RoomKernel/messages/MicMessages.h"
#include "RoomKernel/messages/RoomEntryMessages.h"
#include "RoomKernel/messages/UserMessages.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Tries to unpack the body into a record the caller owns and answers whether its fields may be
// read. The handlers test it first in their && chains or return early on false, so neither the
// own-user checks nor the sink calls ever read a half-filled record.
template <class Record>
bool Decode(Record& record, const char* body, int length) {
    if (Unpack(record, body, length))
        return true;
    // The number logged is the record's own type, not one read from the body, so the line names
    // the record that failed even when the body is damaged. The content itself is not logged.
    KernelConsole("CRoomKernel: dropped a malformed message of type %u (%d bytes)", unsigned(Record::kType), length);
    return false;
}

// Counterpart of Decode for records that bring their own Read. The caller writes
// DecodeDp(m.Read(body, length), ...), and since arguments are evaluated before the call, m has
// already been filled by the time ok is tested here. Only a bool arrives, so the type has to be
// passed along for the console line.
bool DecodeDp(bool ok, uint16_t type, int length) {
    if (!ok)
        KernelConsole("CRoomKernel: dropped a malformed message of type %u (%d bytes)", unsigned(type), length);
    // The result is handed back unchanged, so a handler can use the call directly as its
    // condition.
    return ok;
}

// A nickname, or the user id in decimal when it is empty (at most 20 characters).
struct Nickname {
    // Twenty characters and the terminator. The longest decimal of a signed 64-bit id,
    // "-9223372036854775808", is exactly 20 characters, so the fallback is never cut short.
    char text[21];
    Nickname(const char* nickname, int64_t userId) {
        // The null test must come before the dereference. A null or empty nickname with user id
        // 12345 gives the text "12345".
        if (nickname && *nickname)
            CopyText(text, nickname);
        else
            std::snprintf(text, sizeof(text), "%lld", static_cast<long long>(userId));
    }
};

// Builds the application's user record from values that the single-entry and list messages both
// carry. The nickname is kept as a pointer, not copied, so the caller must keep that text alive
// and unmoved until the sink call has returned.
RKN_STRU_USER_INFO UserInfo(int64_t userId, const char* nickname, uint16_t photo, uint8_t attributeA,
                            int32_t userState, int32_t attributeB, uint8_t extraByte) {
    // Value-initialised, so a field that is not assigned below reaches the application as zero
    // rather than as stack content.
    RKN_STRU_USER_INFO info{};
    info.userId = userId;
    info.nickname = nickname;
    info.photoNumber = photo;
    info.attributeA = attributeA;
    info.userState = userState;
    info.attributeB = attributeB;
    info.extraByte = extraByte;
    // Converting to unsigned before the shift keeps the sign bit from spreading: a state of
    // 0x05000008 gives 5, and -1 gives 255.
    info.topStateByte = uint8_t(uint32_t(userState) >> 24);
    // Looks at bits 2 and 3 together and needs bit 3 set with bit 2 clear. States 8 and 9 give 1,
    // while 4 and 12 give 0.
    info.rankFlag = (userState & 12) == 8 ? 1 : 0;
    return info;
}

// Fills the application's struct by position, so the order of the values must follow the order in
// which that struct declares its fields. Swapping two numeric values here would still compile.
RKN_STRU_AUDIO_INFO AudioInfo(const STRU_AUDIO_FORMAT& f) {
    return RKN_STRU_AUDIO_INFO{f.codec, f.samplesPerSecond, f.kbps, f.channels, f.bitsPerSample, uint32_t(f.channelId)};
}

// Positional like AudioInfo, and under the same rule about field order. OnSpeakerList uses the two
// together for each speaker.
RKN_STRU_VIDEO_INFO VideoInfo(const STRU_VIDEO_FORMAT& f) {
    return RKN_STRU_VIDEO_INFO{f.codec, f.framesPerSecond, f.width, f.height, f.bitCount, uint32_t(f.channelId)};
}

// The verification link of a broadcast: from the configured prefix to the next apostrophe.
bool VerifyLink(const std::string& prefix, const char* text, std::string* link) {
    // strstr finds an empty prefix at the start of any text, so without this test an unconfigured
    // prefix would turn every broadcast into a verification link.
    if (prefix.empty())
        return false;
    const char* start = std::strstr(text, prefix.c_str());
    if (!start)
        return false;
    // The search begins at the prefix, so an apostrophe that opens the quotation before it is
    // ignored. With the prefix "verify?", the text "open 'verify?id=7' now" yields "verify?id=7",
    // prefix included. With no closing apostrophe the link runs to the end of the text.
    const char* end = std::strchr(start, '\'');
    link->assign(start, end ? size_t(end - start) : std::strlen(start));
    return true;
}

}  // namespace

namespace {
using Sinks = CRoomKernel::Sinks;

// Only the user being asked hears of the request. One aimed at somebody else decodes normally and
// is then ignored without a console line.
void OnVoiceChatRequest(const Sinks& s, const char* body, int length) {
    STRU_CL_CRS_VOICE_CHAT_RQ m;
    if (Decode(m, body, length) && m.targetId == s.ownId && s.media)
        s.media->OnVoiceChatRequest(m.requesterId);
}
// There is no own-user filter here: both ids are handed over, and the media sink has to work out
// whether the answer concerns it.
void OnVoiceChatAnswer(const Sinks& s, const char* body, int length) {
    STRU_CRS_CL_VOICE_CHAT_RS m;
    if (Decode(m, body, length) && s.media)
        s.media->OnVoiceChatAnswer(m.answer, m.firstUserId, m.secondUserId);
}
void OnVoiceChatStop(const Sinks& s, const char* body, int length) {
    STRU_CL_CRS_VOICE_CHAT_STOP_ID m;
    if (Decode(m, body, length) && s.media)
        s.media->OnVoiceChatStop(m.firstUserId);
}
// Only the applicant is told. The result is reduced to its low byte, so 0x0102 arrives as 2.
void OnApplyMicResult(const Sinks& s, const char* body, int length) {
    STRU_CRS_CL_APPLY_MICROPHONE_RS m;
    if (Decode(m, body, length) && m.userId == s.ownId && s.media)
        s.media->OnApplyMicResult(uint8_t(m.result & 0xFF));
}
void OnMicOrderList(const Sinks& s, const char* body, int length) {
    STRU_CRS_CL_MIC_ORDER_LIST m;
    if (!Decode(m, body, length) || !s.media)
        return;
    // The decoded ids are wrapped in a struct with a value member, while the sink takes a plain
    // array of 64-bit integers, so they are unwrapped first. The array belongs to this call and is
    // gone once the handler returns.
    std::vector<int64_t> ids;
    for (const auto& id : m.userIds)
        ids.push_back(id.value);
    s.media->OnMicOrderList(ids.data(), m.count);
}
void OnGiveMic(const Sinks& s, const char* body, int length) {
    STRU_CRS_CL_GIVE_MIC_ID m;
    if (Decode(m, body, length) && m.targetId == s.ownId && s.media)
        s.media->OnGiveMic(m.userId, m.targetId);
}
// Applies to any user's microphone, so it is passed on without comparing ids.
void OnMicTimeChanged(const Sinks& s, const char* body, int length) {
    STRU_CRS_CL_MIC_TIME_CHG_ID m;
    if (Decode(m, body, length) && s.media)
        s.media->OnMicTimeChanged(m.userId, m.micIndex, m.minutes);
}
void OnBroadcast(const Sinks& s, const char* body, int length) {
    STRU_CL_CRS_CHATROOM_BROADCAST_RQ m;
    if (!Decode(m, body, length) || !s.base)
        return;
    // A broadcast that holds a verification link is delivered only as OnChatVerifyCode, never also
    // as OnBroadcast. The sinks are tested for null but settings is not, so it must be set
    // whenever a base sink is.
    std::string link;
    if (VerifyLink(s.settings->verifyLinkPrefix, m.text, &link))
        s.base->OnChatVerifyCode(link.c_str());
    else
        s.base->OnBroadcast(m.senderId, m.text, m.length);
}
// The outcome goes only to the operator who asked for the operation. OnUserBeOperated has no such
// filter and reports the operation itself to whoever receives it.
void OnOperateUserResult(const Sinks& s, const char* body, int length) {
    STRU_CRS_CL_OPERATION_ON_USER_RS m;
    if (Decode(m, body, length) && m.operatorId == s.ownId && s.base)
        s.base->OnOperateUserResult(m.userId, m.operationType, m.result, m.text);
}
// Only state kind 1 has a slot in the sink. Other kinds decode and are then ignored, and any
// non-zero value counts as true.
void OnUserStateChanged(const Sinks& s, const char* body, int length) {
    STRU_CL_CRS_CHATROOM_USER_STATE_CHG_ID m;
    if (Decode(m, body, length) && m.stateKind == 1 && s.base)
        s.base->OnUserHermitStateChanged(m.userId, m.value != 0);
}
void OnUserBeOperated(const Sinks& s, const char* body, int length) {
    STRU_CRS_CL_OPERATION_ON_USER_ID m;
    if (Decode(m, body, length) && s.base)
        s.base->OnUserBeOperated(m.operatorId, m.userId, m.operationType, m.description);
}
void OnUserMicState(const Sinks& s, const char* body, int length) {
    STRU_CRS_CL_USER_MIC_STATE_ID m;
    if (Decode(m, body, length) && s.media)
        s.media->OnUserMicState(m.userId, m.state);
}
// Shares one sink slot with OnRoomTopic. The last argument tells them apart: 1 here, where the
// password and the lock state come from the message.
void OnRoomProperty(const Sinks& s, const char* body, int length) {
    STRU_CRS_CL_CHATROOM_PROPERTY_CHG_ID m;
    if (Decode(m, body, length) && s.base)
        s.base->OnRoomPropertyChanged(m.operatorId, m.topic, m.salutatory, m.extraPassword, m.locked, 1);
}
// The last argument is 0, and the password is null with the lock value 0 as mere fillers. A sink
// must look at that argument first, or a change of topic would look like the room being unlocked.
void OnRoomTopic(const Sinks& s, const char* body, int length) {
    STRU_CRS_CL_CHATROOM_TOPIC_CHG_ID m;
    if (Decode(m, body, length) && s.base)
        s.base->OnRoomPropertyChanged(m.operatorId, m.topic, m.salutatory, nullptr, 0, 0);
}
void OnUserLeave(const Sinks& s, const char* body, int length) {
    STRU_CRS_CL_USER_LEAVE_ID m;
    if (Decode(m, body, length) && s.base)
        s.base->OnUserLeave(m.userId, m.leaveType, m.reason);
}
// The chat text and its ids sit in a nested inner record. There is no filter on the target id, so
// messages addressed to other users reach the sink too.
void OnChat(const Sinks& s, const char* body, int length) {
    STRU_KQ_CL_CRS_DATA_ID_350 m;
    if (Decode(m, body, length) && s.base) {
        s.base->OnChatMessage(m.inner.chatKind, m.inner.senderId, m.inner.targetId, m.inner.mood, m.inner.control,
                              m.inner.content);
    }
}
// The filter uses the inner target id, the one belonging to the packed message, and only the inner
// sender and the general type are passed on.
void OnGeneralPack(const Sinks& s, const char* body, int length) {
    STRU_KQ_CL_CRS_GENERAL_PACK_350 m;
    if (Decode(m, body, length) && m.innerTargetId == s.ownId && s.base)
        s.base->OnUserGeneralInfo(m.innerSenderId, m.generalType);
}
// Accepts the answer only when it names the own user. An empty list still reaches the sink with a
// count of 0, and the pointer may then be null, so the sink must go by the count.
void OnBlackList(const Sinks& s, const char* body, int length) {
    STRU_CRS_CL_BLACK_QUERY_RS m;
    if (!Decode(m, body, length) || m.userId != s.ownId || !s.base)
        return;
    std::vector<RKN_STRU_BLACK_INFO> entries;
    for (const auto& e : m.entries)
        entries.push_back(RKN_STRU_BLACK_INFO{e.userId, e.first, e.second});
    s.base->OnBlackList(uint16_t(entries.size()), entries.data());
}
void OnBlackIPList(const Sinks& s, const char* body, int length) {
    STRU_CRS_CL_BLACKIP_LIST_RS m;
    if (!Decode(m, body, length) || m.userId != s.ownId || !s.base)
        return;
    // Converted and delivered like the user black list, with the same own-user filter and the same
    // empty-list behaviour; the four values are copied by position.
    std::vector<RKN_STRU_BLACKIP_INFO> entries;
    for (const auto& e : m.entries)
        entries.push_back(RKN_STRU_BLACKIP_INFO{e.first, e.second, e.third, e.fourth});
    s.base->OnBlackIPList(uint16_t(entries.size()), entries.data());
}
void OnFlowers(const Sinks& s, const char* body, int length) {
    STRU_KQ_CL_CRS_FLOWERS_ID m;
    if (Decode(m, body, length) && s.base)
        s.base->OnFlowers(m.senderId, m.targetId, m.flowerIndex);
}
void OnHallState(const Sinks& s, const char* body, int length) {
    STRU_KQ_CL_CRS_HALL_STAT_CHG_ID m;
    if (Decode(m, body, length) && s.base)
        s.base->OnRoomStateChanged(m.operatorId, m.propertyType, m.value != 0);
}
void OnUserState(const Sinks& s, const char* body, int length) {
    STRU_CRS_CL_USER_STATE_RS m;
    if (Decode(m, body, length) && s.media)
        s.media->OnUserState(m.userId, m.state);
}
void OnMicList(const Sinks& s, const char* body, int length) {
    STRU_CRS_CL_MIC_LIST m;
    if (!Decode(m, body, length) || !s.media)
        return;
    // Each decoded entry is rebuilt by position as the application's record, so the fifteen values
    // must stay in the order that record declares. The sink sees the array only for the length of
    // the call.
    std::vector<RKN_STRU_MIC_INFO> mics;
    for (const auto& i : m.mics) {
        mics.push_back(RKN_STRU_MIC_INFO{i.index, i.hasVideo, i.audioCodec, i.samplesPerSecond, i.audioKbps,
                                         i.channels, i.bitsPerSample, i.videoCodec, i.framesPerSecond, i.videoValue,
                                         i.videoByte, i.state, i.timeLength, i.managerId, i.speakTime});
    }
    s.media->OnMicList(mics.data(), uint16_t(mics.size()));
}
void OnMicResult(const Sinks& s, const char* body, int length) {
    STRU_CRS_CL_MIC_RESULT_ID m;
    if (Decode(m, body, length) && m.userId == s.ownId && s.media)
        s.media->OnMicResult(m.result);
}
void OnSpeakerList(const Sinks& s, const char* body, int length) {
    STRU_KQ_CL_CRS_SPEAKER_INFO_LIST_ID m;
    if (!Decode(m, body, length) || !s.media)
        return;
    std::vector<RKN_STRU_SPEAKER_INFO> speakers;
    for (const auto& i : m.speakers) {
        // The nested audio and video formats are converted by AudioInfo and VideoInfo, so a change
        // to either format is made there and not here.
        speakers.push_back(RKN_STRU_SPEAKER_INFO{i.destinationId, i.speakerId, i.micIndex, i.hasAudio, i.hasVideo,
                                                 AudioInfo(i.audio), VideoInfo(i.video)});
    }
    s.media->OnSpeakerList(speakers.data(), uint8_t(speakers.size()));
}
// One message serves several operations; only operation 3 with result 0, addressed to the own
// user, is reported, and it uses the same sink slot as OnGiveMic. Anything else is ignored
// silently.
void OnMicManager(const Sinks& s, const char* body, int length) {
    STRU_CRS_CL_MICROPHONE_MANAGER_RS m;
    if (Decode(m, body, length) && m.targetId == s.ownId && m.operation == 3 && m.result == 0 && s.media)
        s.media->OnGiveMic(m.targetId, m.userId);
}
void OnMicStateControl(const Sinks& s, const char* body, int length) {
    STRU_KQ_CL_CRS_MIC_STATE_CONTROL_ID m;
    if (Decode(m, body, length) && s.media)
        s.media->OnManageMicState(m.userId, m.micIndex, uint8_t(m.controlType & 0xFF), m.state != 0);
}
// The only handler that hands the decoded record itself to the application, without a conversion.
// It lives on this stack frame, so the sink must copy what it wants to keep.
void OnPairLists(const Sinks& s, const char* body, int length) {
    STRU_CRS_CL_PAIR_LISTS_ID m;
    if (Decode(m, body, length) && s.base)
        s.base->OnPairLists(&m);
}
// Copies raw bytes with no bounds check: count must not be negative, and both arrays must hold at
// least that many marks.
void CopyMarks(uint8_t* to, const uint8_t* from, int count) { std::memcpy(to, from, size_t(count)); }
void OnLoudSpeakerEx(const Sinks& s, const char* body, int length) {
    STRU_CRS_CL_LOUDSPEAKER_EX m;
    if (!Decode(m, body, length) || !s.valueAdded)
        return;
    // Fields not assigned below stay zero. The name and content pointers refer into m, so the
    // record is valid only during the sink call.
    RKN_STRU_LOUDSPEAKER_INFO_EX info{};
    info.senderId = m.senderId;
    info.targetId = m.targetId;
    info.targetName = m.targetName;
    info.senderName = m.senderName;
    CopyMarks(info.marks, m.marks, 6);
    // run is copied by length and not as a string, so runLength has to travel with it for the sink
    // to know where the bytes end.
    std::memcpy(info.run, m.run, m.runLength);
    info.runLength = m.runLength;
    info.mood = m.inner.mood;
    info.content = m.inner.content;
    info.control = m.inner.control;
    s.valueAdded->OnLoudSpeakerNotifyEx(&info);
}
void OnMicUser(const Sinks& s, const char* body, int length) {
    STRU_CRS_CL_MIC_USER_ID m;
    if (Decode(m, body, length) && s.media)
        s.media->OnMicUser(m.firstId, m.secondId, m.value);
}
void OnUserEnterRecord(const Sinks& s, const char* body, int length) {
    STRU_CRS_CL_USER_ENTER_ID m;
    if (!Decode(m, body, length) || !s.base)
        return;
    // A named local on purpose: info keeps a pointer to nickname.text, so the buffer has to
    // outlive the sink call. The closing 1 passed to UserInfo is the extra byte, which OnUserList
    // takes from each entry instead.
    const Nickname nickname(m.nickname, m.userId);
    const RKN_STRU_USER_INFO info =
        UserInfo(m.userId, nickname.text, m.photoNumber, m.attributeA, m.userState, m.attributeB, 1);
    s.base->OnUserEnterRecord(&info);
}
void OnUserList(const Sinks& s, const char* body, int length) {
    STRU_CRS_CL_USER_LIST m;
    if (!Decode(m, body, length) || !s.base)
        return;
    std::vector<Nickname> nicknames;
    // This reservation is required, not a tuning step. The user records point at text stored
    // inside the vector's elements, so a reallocation while the list grows would leave the earlier
    // nickname pointers dangling. Exactly one element is added per user, so the reserved room
    // suffices.
    nicknames.reserve(m.users.size());
    std::vector<RKN_STRU_USER_INFO> users;
    for (const auto& u : m.users) {
        nicknames.emplace_back(u.nickname, u.userId);
        users.push_back(UserInfo(u.userId, nicknames.back().text, u.photoNumber, u.attributeA, u.userState,
                                 u.attributeB, u.extraByte));
    }
    s.base->OnUserList(users.data(), uint16_t(users.size()));
}
// Only the user who sent the gift gets the result.
void OnGiftResult(const Sinks& s, const char* body, int length) {
    STRU_CRS_CL_GIFT_PROP_USE_RS m;
    if (Decode(m, body, length) && m.userId == s.ownId && s.valueAdded)
        s.valueAdded->OnSendGiftResult(m.result, m.targetId, m.giftId, m.giftName, m.count);
}
void OnGiftPropUse(const Sinks& s, const char* body, int length) {
    STRU_CRS_CL_GIFT_PROP_USE_ID m;
    if (Decode(m, body, length) && s.valueAdded) {
        // The sink takes the values in a different order from the message: values of 10, 20, 30,
        // 40, 50 are passed as 10, 30, 40, 50, 20.
        s.valueAdded->OnGiftPropUseNotify(m.firstId, m.secondId, m.value, m.text, m.values[0], m.values[2],
                                          m.values[3], m.values[4], m.values[1]);
    }
}
void OnGiftNotifyLegacy(const Sinks& s, const char* body, int length) {
    STRU_CRS_CL_GIFT_NOTIFY_ID m;
    if (!Decode(m, body, length) || !s.valueAdded)
        return;
    // Holds the names for the length of the call; info only points at these arrays.
    char senderName[21], targetName[21];
    CopyText(senderName, m.senderName);
    CopyText(targetName, m.targetName);
    RKN_STRU_GIFT_INFO info{};
    info.senderId = m.senderId;
    info.senderName = senderName;
    CopyMarks(info.senderMarks, m.senderMarks, 5);
    info.targetId = m.targetId;
    info.targetName = targetName;
    CopyMarks(info.targetMarks, m.targetMarks, 5);
    info.giftId = m.giftId;
    info.useCount = m.firstPassedOn;
    info.giftName = m.giftName;
    info.passedOn = m.secondPassedOn;
    // No text is supplied for this message, so a sink must test the pointer before reading it.
    // OnGiftNotifyNamed does fill its text.
    info.text = nullptr;
    s.valueAdded->OnGiftNotifyLegacy(&info);
}
void OnBalance(const Sinks& s, const char* body, int length) {
    STRU_CRS_CL_BALANCE_NOTIFY m;
    if (Decode(m, body, length) && m.userId == s.ownId && s.valueAdded)
        s.valueAdded->OnBalanceNotify(int64_t(m.balance));
}
void OnLoudSpeaker(const Sinks& s, const char* body, int length) {
    STRU_KQ_CRS_CL_LOUDSPEAKER_NOTIFY m;
    if (!Decode(m, body, length) || !s.valueAdded)
        return;
    RKN_STRU_LOUDSPEAKER_INFO info{};
    info.senderId = m.senderId;
    info.senderName = m.senderName;
    // The first mark is split off from the five that follow: marks 9, 1, 2, 3, 4, 5 become a
    // firstMark of 9 and the array 1, 2, 3, 4, 5. OnLoudSpeakerEx keeps all six together.
    CopyMarks(info.marks, m.marks + 1, 5);
    info.firstMark = m.marks[0];
    info.content = m.inner.content;
    info.control = m.inner.control;
    s.valueAdded->OnLoudSpeakerNotify(&info);
}
void OnValueAddedState(const Sinks& s, const char* body, int length) {
    STRU_CRS_CL_VALUE_ADDED_STATE_ID m;
    if (Decode(m, body, length) && s.valueAdded)
        s.valueAdded->OnValueAddedState(m.value, "");
}
void OnUserValue(const Sinks& s, const char* body, int length) {
    STRU_CRS_CL_USER_VALUE_ID m;
    if (Decode(m, body, length) && s.base)
        s.base->OnUserValue(m.userId, m.value);
}
void OnAwardBigSurprise(const Sinks& s, const char* body, int length) {
    STRU_CRS_CL_AWARD_BIG_SURPRISE_ID m;
    if (!Decode(m, body, length) || !s.valueAdded)
        return;
    // The items are copied into an array owned by this call. A message without entries is still
    // reported, with a count of 0, because the user and gift fields have a meaning of their own.
    std::vector<RKN_STRU_AWARD_SURPRISE_ITEM> items;
    for (const auto& e : m.entries)
        items.push_back(RKN_STRU_AWARD_SURPRISE_ITEM{e.awardCount, e.awardTimes, e.points, e.reserved});
    s.valueAdded->OnAwardBigSurprise(m.packMark, m.userId, m.userName, m.giftId, m.reserved, int32_t(items.size()),
                                     items.data());
}
void OnFireworks(const Sinks& s, const char* body, int length) {
    STRU_CRS_CL_FIREWORKS_ID m;
    if (Decode(m, body, length) && s.valueAdded)
        s.valueAdded->OnFireworks(m.userId, m.userName, m.giftId, m.useCount, m.gainedPoints);
}
void OnAwardPropInfo(const Sinks& s, const char* body, int length) {
    STRU_CRS_CL_AWARD_PROP_INFO_ID m;
    if (!Decode(m, body, length) || !s.valueAdded)
        return;
    std::vector<RKN_STRU_AWARD_PROP_ITEM> items;
    for (const auto& e : m.entries)
        items.push_back(RKN_STRU_AWARD_PROP_ITEM{e.multiple, e.times});
    // Follows the same pattern as OnAwardBigSurprise: the header fields and a count come first,
    // then an array that is valid only until the sink returns.
    s.valueAdded->OnAwardPropInfo(m.packMark, m.userId, m.userName, m.giftId, m.maximumTimes, int32_t(items.size()),
                                  items.data());
}
// One message type feeds three sink slots, chosen by kind. A kind other than 0, 1 or 2 is ignored.
void OnRank(const Sinks& s, const char* body, int length) {
    STRU_CRS_CL_USER_RANK_NOTIFY m;
    if (!Decode(m, body, length) || !s.base)
        return;
    const bool isNew = m.known == 0;
    // The level range applies to kind 0 alone. Kind 0 with level 6 fails this test, matches
    // neither branch below and is dropped, while kind 1 with level 6 is delivered.
    if (m.kind == 0 && m.level >= 1 && m.level <= 5)
        s.base->OnPeerNotify(m.userId, m.level, isNew);
    else if (m.kind == 1)
        s.base->OnUserRankNotify(m.userId, m.level, m.valueB, isNew, m.valueA == 0);
    else if (m.kind == 2)
        s.base->OnSellerNotify(m.userId, isNew);
}
// Hands over the servers with the kind of change. The server names are not copied here; they
// belong to the decoded record and last as long as this call.
void OnAvsChanged(const Sinks& s, const char* body, int length) {
    STRU_CRS_CL_AVS_CHANGE_ID m;
    if (!Decode(m, body, length) || !s.media)
        return;
    std::vector<RKN_STRU_AVS_INFO> servers;
    for (const auto& server : m.servers)
        servers.push_back(RKN_STRU_AVS_INFO{server.name, uint32_t(server.address), server.port});
    s.media->OnAVSChanged(m.changeType, uint16_t(servers.size()), servers.data());
}
void OnUserInfoChanged(const Sinks& s, const char* body, int length) {
    STRU_KQ_CL_CRS_CHG_USER_INFO_ID m;
    if (!Decode(m, body, length) || !s.base)
        return;
    std::vector<RKN_STRU_USER_INFO_CHG_ITEM> entries;
    for (const auto& e : m.entries)
        entries.push_back(RKN_STRU_USER_INFO_CHG_ITEM{e.infoType, e.value});
    // change points at the entries vector, so both must stay in scope until the sink returns.
    RKN_STRU_USER_INFO_CHG change{m.userId, uint8_t(entries.size()), entries.data()};
    s.base->OnUserInfoChanged(&change);
}
void OnGiftNotify(const Sinks& s, const char* body, int length) {
    STRU_CRS_CL_GIFT_NOTIFY_EX m;
    // Read has to succeed before the sink test matters, so a malformed body is logged even when no
    // value-added sink is set.
    if (!DecodeDp(m.Read(body, length), m.kType, length) || !s.valueAdded)
        return;
    // The strings are std::string members of m, so the c_str pointers hold only until this handler
    // returns and a sink that keeps the text must copy it.
    s.valueAdded->OnGiftNotify(m.senderId, m.targetId, m.giftId, m.giftName.c_str(), m.useCount, m.packMark,
                               m.packBegin, m.countB, m.countA, m.firstText.c_str(), m.secondText.c_str(), m.flag,
                               m.note.c_str());
}
void OnFireworksEx(const Sinks& s, const char* body, int length) {
    STRU_CRS_CL_FIREWORKS_EX m;
    if (DecodeDp(m.Read(body, length), m.kType, length) && s.valueAdded)
        s.valueAdded->OnFireworksEx(m.userId, m.userName.c_str(), m.giftId, m.useCount, m.gainedPoints, m.text.c_str());
}
void OnGiftNotifyNamed(const Sinks& s, const char* body, int length) {
    STRU_CRS_CL_GIFT_NOTIFY_NAMED m;
    if (!DecodeDp(m.Read(body, length), m.kType, length) || !s.valueAdded)
        return;
    // Carries names and text as pointers into m, where the legacy handler first copies the names
    // into local arrays. Either way they expire with the call.
    RKN_STRU_GIFT_LIST_INFO info{};
    info.senderId = m.senderId;
    info.senderName = m.senderName.c_str();
    CopyMarks(info.senderMarks, m.senderMarks, 5);
    info.targetId = m.targetId;
    info.targetName = m.targetName.c_str();
    CopyMarks(info.targetMarks, m.targetMarks, 5);
    info.giftId = m.giftId;
    info.useCount = m.useCount;
    info.giftName = m.giftName.c_str();
    info.passedOn = m.passedOn;
    info.text = m.text.c_str();
    s.valueAdded->OnGiftNotifyList(&info);
}
void OnUserExtraList(const Sinks& s, const char* body, int length) {
    STRU_CRS_CL_USER_EXTRA_LIST m;
    if (!DecodeDp(m.Read(body, length), m.kType, length) || !s.base)
        return;
    // One inner list per user, sized up front so that record i can point into professions[i]. The
    // lists must live until the sink returns, which is why they are kept outside the loop.
    std::vector<std::vector<RKN_STRU_PROFESSION_INFO>> professions(m.records.size());
    std::vector<RKN_STRU_USER_EXTRA_DATA> records;
    for (size_t i = 0; i < m.records.size(); ++i) {
        const auto& r = m.records[i];
        for (uint32_t p = 0; p < r.professions.count; ++p) {
            const auto& item = r.professions.items[p];
            professions[i].push_back(RKN_STRU_PROFESSION_INFO{item.professionType, item.professionLevel,
                                                              item.growthValue});
        }
        // data() is taken only after the inner list is complete, since a later push_back could
        // move its items. A user with two professions gets a count of 2 and a pointer to the
        // first; a user with none gets a count of 0 and possibly a null pointer.
        records.push_back(RKN_STRU_USER_EXTRA_DATA{r.userId, r.peerLevel, r.vipLevel, r.seller, r.fourthValue,
                                                   r.fifthValue, int32_t(r.applaudCount), int32_t(r.babyCount),
                                                   int32_t(r.masterCount), int32_t(r.wealthGodCount),
                                                   int32_t(professions[i].size()), professions[i].data()});
    }
    s.base->OnUserDataEx(records.data(), int(records.size()), m.flag);
}
void OnUserListEx(const Sinks& s, const char* body, int length) {
    STRU_CRS_CL_USER_LIST_EX m;
    if (!DecodeDp(m.Read(body, length), m.kType, length) || !s.base)
        return;
    // A mismatch inside the list does not reject the message: it is logged, and the users read up
    // to that point are still delivered below.
    if (!m.listComplete)
        KernelConsole("CRoomKernel: a user record of type 5591 did not match its length; the list stops there");
    std::vector<RKN_STRU_USER_DATA> users;
    for (const auto& u : m.users) {
        RKN_STRU_USER_DATA user{};
        user.userId = u.userId;
        // The nickname is copied into the record itself, so this vector may grow freely without
        // the reservation OnUserList needs. There is no fallback to the user id here.
        CopyText(user.nickname, u.nickname.c_str());
        user.photoNumber = u.photoNumber;
        user.userState = u.userState;
        user.voiceState = u.voiceState;
        user.power = u.power;
        users.push_back(user);
    }
    s.base->OnUserEnter(users.data(), int(users.size()), m.flag);
}

}  // namespace

// The single table that ties a message type to its handler. DispatchToSinks searches it and
// ReceivedTypes lists it, so a new row takes effect in both. The table is static, so the returned
// pointer stays valid; count must not be null.
const CRoomKernel::Route* CRoomKernel::Routes(size_t* count) {
    static const Route kRoutes[] = {
        {5330, &OnVoiceChatRequest}, {5332, &OnVoiceChatAnswer}, {5333, &OnVoiceChatStop},
        {5341, &OnApplyMicResult},   {5348, &OnMicOrderList},    {5349, &OnGiveMic},
        {5354, &OnMicTimeChanged},   {5360, &OnBroadcast},       {5362, &OnOperateUserResult},
        {5363, &OnUserStateChanged}, {5370, &OnUserBeOperated},  {5374, &OnUserMicState},
        {5378, &OnRoomProperty},     {5379, &OnRoomTopic},       {5382, &OnUserLeave},
        {5383, &OnChat},             {5384, &OnGeneralPack},     {5386, &OnBlackList},
        {5388, &OnBlackIPList},      {5408, &OnFlowers},         {5410, &OnHallState},
        {5412, &OnUserState},        {5413, &OnMicList},         {5414, &OnMicResult},
        {5415, &OnSpeakerList},      {5419, &OnMicManager},      {5420, &OnMicStateControl},
        {5424, &OnPairLists},        {5451, &OnLoudSpeakerEx},   {5512, &OnMicUser},
        {5519, &OnUserEnterRecord},  {5520, &OnUserList},        {5524, &OnGiftResult},
        {5525, &OnGiftPropUse},      {5528, &OnGiftNotifyLegacy}, {5529, &OnBalance},
        {5530, &OnLoudSpeaker},      {5531, &OnValueAddedState}, {5533, &OnUserValue},
        {5535, &OnAwardBigSurprise}, {5536, &OnFireworks},       {5537, &OnAwardPropInfo},
        {5540, &OnRank},             {5541, &OnAvsChanged},      {5554, &OnUserInfoChanged},
        {5587, &OnGiftNotify},       {5588, &OnFireworksEx},     {5589, &OnGiftNotifyNamed},
        {5590, &OnUserExtraList},    {5591, &OnUserListEx},
    };
    *count = sizeof(kRoutes) / sizeof(kRoutes[0]);
    // The rows are in ascending order for the reader only, as the search is linear. A type must
    // appear once, because a second row for it would never be reached.
    return kRoutes;
}

// True means that a row exists for the type, not that a sink was called: a malformed body, a
// message for another user or a missing sink still gives true. False is left for types without a
// row, so the caller can tell those apart.
bool CRoomKernel::DispatchToSinks(const Sinks& sinks, const char* body, int length) {
    size_t count = 0;
    const Route* routes = Routes(&count);
    const uint16_t type = CrsMessageType(body, length);
    for (size_t i = 0; i < count; ++i) {
        if (routes[i].type == type) {
            routes[i].handler(sinks, body, length);
            // Stops at the first match, so one body goes to one handler.
            return true;
        }
    }
    return false;
}

// Starts with four types that have no handler in the table and so must be named by hand, then
// appends each routed type. A new row in Routes is picked up here by itself; a type handled
// elsewhere has to be added to the first list.
std::vector<uint16_t> CRoomKernel::ReceivedTypes() {
    std::vector<uint16_t> types = {STRU_CRS_CL_VISITOR_ID_RS::kType, STRU_CRS_CL_KEY_EXCHANGE_RS::kType,
                                   STRU_CRS_CL_ENCRYPTED_DATA::kType, STRU_CRS_CL_LOGIN_HALL_RS::kType};
    size_t count = 0;
    const Route* routes = Routes(&count);
    for (size_t i = 0; i < count; ++i)
        types.push_back(routes[i].type);
    return types;
}
