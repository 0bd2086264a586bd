/*
 * Turns application calls into message records and hands them to the room service. Numbers are
 * copied, texts are cut to a byte limit, and the sender's id and current room are read from the
 * kernel at the moment of the call. The record is packed by AutoSendPack, or by AutoSendPackEx for
 * the Dp kind, and passes through Send to CRoomKernel::SendRequest, which refuses it without a
 * login. Entering and leaving a room bypass that path; the login details are stored first and
 * fetched later by the room service for its hall login.
 */
#include "RoomKernel/RoomOperations.h"

#include "RoomKernel/RoomKernel.h"
#include "RoomKernel/messages/ChatMessages.h"
#include "RoomKernel/messages/GiftMessages.h"
#include "RoomKernel/messages/MicMessages.h"
#include "RoomKernel/messages/UserMessages.h"

#include <algorithm>
#include <cstring>

namespace {

// A GB18030 text cut to at most `maximum` bytes, never inside a character.
std::string Cut(const char* text, size_t maximum) {
    if (!text)
        return std::string();
    // Looks at no more than four bytes past the limit, the longest character, so a long text is
    // not scanned to its end.
    const size_t length = strnlen(text, maximum + 4);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t end = 0;
    while (end < length) {
        size_t width = 1;
        // A lead byte followed by a digit byte (0x30 to 0x39) starts a four-byte character,
        // otherwise a two-byte one; all else counts as one byte, including a lead byte at the very
        // end.
        if (bytes[end] >= 0x81 && bytes[end] <= 0xFE && end + 1 < length)
            width = bytes[end + 1] >= 0x30 && bytes[end + 1] <= 0x39 ? 4 : 2;
        // With a maximum of 5, four letters and a two-byte character stop at 4, because 4 + 2
        // exceeds 5; half a character is never kept.
        if (end + width > maximum)
            break;
        end += width;
    }
    // A four-byte character broken off by the end of the text moves `end` too far: for three bytes
    // 81 30 81 it becomes 4, and the minimum brings it back to 3.
    return std::string(text, std::min(end, length));
}

}  // namespace

// The type serves only the debug line; the body has been packed already.
int IRoomKernel::Send(const char* body, int length, uint16_t type, KernelSendMark* mark) {
    if (!m_room)
        return 0;
    const int sent = m_room->SendRequest(body, length, mark);
    if (!sent)
        KernelDebug("room request %u was not sent", unsigned(type));
    return sent;
}

// Fetches the whole user record on each call, so methods that need the id twice keep it in a
// local, which also makes both fields agree.
int64_t IRoomKernel::OwnId() { return m_room ? m_room->Kernel()->GetUserInfo().userId : 0; }

uint32_t IRoomKernel::CurrentRoom() { return m_room ? uint32_t(m_room->GetCurrRoomID()) : 0; }

// Base requests.

void CBaseKernel::SetClientInfo(const char* version, uint8_t flag, uint8_t product) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_info.version = version ? version : "";
    m_info.flag = flag;
    m_info.product = product;
}

int CBaseKernel::LoginRoom(int roomId, const char* ip, int port, const char* roomPassword, const char* deviceText) {
    {
        // The lock ends with this block, before ConnectRoom waits for the dispatch lock. A
        // dispatched visitor id holds that lock and calls GetLoginInfo, which needs this mutex;
        // holding both here could deadlock. The values are stored before connecting because the
        // hall login reads them, and they are stored even if the call then returns early.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_info.roomPassword = roomPassword ? roomPassword : "";
        m_info.deviceText = deviceText ? deviceText : "";
    }
    if (!m_room || roomId == 0)
        return 0;
    // Answers without taking the dispatch lock, which ConnectRoom would wait for before finding
    // the same.
    if (roomId == m_room->GetCurrRoomID())
        return roomId;
    return m_room->ConnectRoom(roomId, ip, port);
}

int CBaseKernel::LogoutRoom(int roomId) { return m_room ? m_room->DisconnectRoom(roomId) : 0; }

CBaseKernel::LoginInfo CBaseKernel::GetLoginInfo() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_info;
}

int CBaseKernel::SendFlowers(int64_t targetId, int32_t flowerIndex) {
    STRU_KQ_CL_CRS_FLOWERS_ID m;
    m.targetId = targetId;
    m.senderId = OwnId();
    m.flowerIndex = flowerIndex;
    return AutoSendPack(m);
}

// The same as SendChatLine, but without a mark, so the caller cannot ask about delivery later.
int CBaseKernel::SendChatData(uint8_t chatKind, int64_t targetId, const char* mood, const char* control,
                              const char* content) {
    return SendChatLine(chatKind, targetId, mood, control, content, nullptr);
}

// Passes on the kernel's answer for a mark given to SendChatLine; the -1 made here stands for
// having no room service.
int CBaseKernel::ChatLineDelivered(const KernelSendMark& mark) {
    return m_room ? m_room->Kernel()->RoomDataDelivered(mark) : -1;
}

int CBaseKernel::SendChatLine(uint8_t chatKind, int64_t targetId, const char* mood, const char* control,
                              const char* content, KernelSendMark* mark) {
    STRU_KQ_CL_CRS_DATA_ID_350 m;
    const int64_t own = OwnId();
    m.roomId = CurrentRoom();
    // For kind 0 the outer target is cleared while the inner one keeps it: with target 500 the
    // message carries 0 outside and 500 inside.
    m.targetId = chatKind != 0 ? targetId : 0;
    CopyText(m.inner.mood, Cut(mood, 1024).c_str());
    CopyText(m.inner.control, Cut(control, 1024).c_str());
    CopyText(m.inner.content, Cut(content, 1024).c_str());
    // Taken after the three texts, whose lengths vary; a text changed below this line would leave
    // the length stale.
    m.innerLength = m.inner.InnerLength();
    m.inner.senderId = own;
    m.inner.targetId = targetId;
    m.inner.chatKind = chatKind;
    m.lastSenderId = own;
    return AutoSendPack(m, mark);
}

// The state kind is fixed at 1; the caller chooses only the value.
int CBaseKernel::ChangeUserState(uint8_t value) {
    STRU_CL_CRS_CHATROOM_USER_STATE_CHG_ID m;
    m.userId = OwnId();
    m.stateKind = 1;
    m.value = value;
    return AutoSendPack(m);
}

int CBaseKernel::OperateOnUser(uint8_t operationType, int64_t userId, int32_t parameter, const char* reason) {
    STRU_CL_CRS_OPERATION_ON_USER_RQ m;
    m.operatorId = OwnId();
    m.operationType = operationType;
    m.userId = userId;
    m.parameter = parameter;
    CopyText(m.reason, Cut(reason, 256).c_str());
    return AutoSendPack(m);
}

int CBaseKernel::QueryBlackList() {
    STRU_KQ_CL_CRS_BLACK_QUERY_RQ m;
    m.userId = OwnId();
    return AutoSendPack(m);
}

int CBaseKernel::QueryBlackIPList() {
    STRU_KQ_CL_CRS_BLACKIP_LIST_RQ m;
    m.userId = OwnId();
    return AutoSendPack(m);
}

int CBaseKernel::ChangeHallState(uint16_t propertyType, int32_t value) {
    STRU_KQ_CL_CRS_HALL_STAT_CHG_ID m;
    m.operatorId = OwnId();
    m.roomId = CurrentRoom();
    m.propertyType = propertyType;
    m.value = value;
    return AutoSendPack(m);
}

int CBaseKernel::Broadcast(const char* text) {
    STRU_CL_CRS_CHATROOM_BROADCAST_RQ m;
    const std::string line = Cut(text, 512);
    m.senderId = OwnId();
    // For "hello" five bytes are copied, the zero goes to index 5 and the length is 6. A text cut
    // at 512 gives 513, so m.text needs room for one byte more than the limit. A null text is sent
    // as a lone zero with length 1.
    std::memcpy(m.text, line.data(), line.size());
    m.text[line.size()] = '\0';
    m.length = uint16_t(line.size() + 1);  // the terminating zero is sent
    return AutoSendPack(m);
}

// A null text goes out as an empty one, so the message cannot say "leave this as it is"; callers
// have to pass each value they want to keep.
int CBaseKernel::ChangeRoomProperty(uint8_t locked, const char* extraPassword, const char* topic,
                                    const char* salutatory) {
    STRU_CL_CRS_CHATROOM_PROPERTY_CHG_RQ m;
    m.operatorId = OwnId();
    CopyText(m.topic, Cut(topic, 512).c_str());
    CopyText(m.salutatory, Cut(salutatory, 512).c_str());
    CopyText(m.extraPassword, Cut(extraPassword, 128).c_str());
    m.locked = locked;
    return AutoSendPack(m);
}

int CBaseKernel::SendGeneralPack(int64_t targetId, uint16_t generalType) {
    STRU_KQ_CL_CRS_GENERAL_PACK_350 m;
    const int64_t own = OwnId();
    m.roomId = CurrentRoom();
    m.targetId = targetId;
    // A constant is enough here, since this record is given no text.
    m.innerLength = STRU_KQ_CL_CRS_GENERAL_PACK_350::kInnerFixed;
    m.innerSenderId = own;
    m.innerTargetId = targetId;
    m.generalType = generalType;
    m.lastSenderId = own;
    return AutoSendPack(m);
}

int CBaseKernel::ChangeUserInfo(const RKN_STRU_USER_INFO_CHG_ITEM* entries, int count) {
    // The count travels in one byte, so 256 would become 0. An empty list is allowed, even with a
    // null pointer.
    if (count < 0 || count > 255 || (count > 0 && !entries))
        return 0;
    STRU_KQ_CL_CRS_CHG_USER_INFO_ID m;
    m.userId = OwnId();
    // Must equal the number of entries pushed below.
    m.count = uint8_t(count);
    for (int i = 0; i < count; ++i) {
        STRU_USER_INFO_CHG_ENTRY entry;
        entry.infoType = entries[i].infoType;
        CopyText(entry.value, Cut(entries[i].value, 200).c_str());
        m.entries.push_back(entry);
    }
    return AutoSendPack(m);
}

// Media requests.

int CMediaKernel::ApplyMicrophone() {
    STRU_CL_CRS_CHATROOM_APPLY_MICROPHONE_RQ m;
    m.userId = OwnId();
    return AutoSendPack(m);
}

// The parameter userId names the other person and goes into targetId; the record's own userId is
// the caller's. InsertIntoMicrophone does the same.
int CMediaKernel::ManageMicrophone(uint16_t operation, int64_t userId, uint8_t value) {
    STRU_KQ_CL_CRS_MICROPHONE_MANAGER_RQ m;
    m.userId = OwnId();
    m.operation = operation;
    m.targetId = userId;
    m.value = value;
    return AutoSendPack(m);
}

int CMediaKernel::InsertIntoMicrophone(int64_t userId, uint8_t micIndex) {
    STRU_CL_CRS_CHATROOM_MANAGER_INSERTINTO_MICROFPHONE_RQ m;
    m.userId = OwnId();
    m.targetId = userId;
    m.micIndex = micIndex;
    return AutoSendPack(m);
}

int CMediaKernel::StopSpeak() {
    STRU_CL_CRS_CHATROOM_STOP_SPEAK_ID m;
    m.userId = OwnId();
    return AutoSendPack(m);
}

int CMediaKernel::ChangeMicTimeLimit(uint8_t first, uint8_t second) {
    STRU_CL_CRS_CHATROOM_MANAGER_TIMELIMIT_CHG_RQ m;
    m.userId = OwnId();
    m.first = first;
    m.second = second;
    return AutoSendPack(m);
}

int CMediaKernel::ControlMicState(uint8_t micIndex, uint16_t controlType, uint16_t state) {
    STRU_KQ_CL_CRS_MIC_STATE_CONTROL_ID m;
    m.userId = OwnId();
    m.micIndex = micIndex;
    m.controlType = controlType;
    m.state = state;
    return AutoSendPack(m);
}

int CMediaKernel::ChangeRecvState(uint8_t first, uint8_t second, uint8_t third) {
    STRU_KQ_CL_CRS_USER_RECV_STATE_CHG_ID m;
    m.userId = OwnId();
    m.first = first;
    m.second = second;
    m.third = third;
    return AutoSendPack(m);
}

// Here userId is the user being asked about, and the caller's own id is not filled in.
int CMediaKernel::QueryUserState(int64_t userId) {
    STRU_KQ_CL_CRS_USER_STATE_RQ m;
    m.userId = userId;
    return AutoSendPack(m);
}

int CMediaKernel::ChangeUserState390(uint16_t first, uint8_t second) {
    STRU_KQ_CL_CRS_USER_STATE_CHG_ID_390 m;
    m.userId = OwnId();
    m.first = first;
    m.second = second;
    return AutoSendPack(m);
}

int CMediaKernel::SendSpeakerInfoList(const RKN_STRU_SPEAKER_INFO* speaker) {
    if (!speaker)
        return 0;
    STRU_CRS_CL_SPEAKER_INFO record;
    record.destinationId = speaker->destinationId;
    record.micIndex = speaker->micIndex;
    record.speakerId = speaker->speakerId;
    record.hasAudio = speaker->hasAudio;
    // Filled by position, so the order must follow the fields of the record type. The channel id
    // is cast because braces do not allow a narrowing conversion. Both formats are copied whatever
    // the two flags say.
    record.audio = STRU_AUDIO_FORMAT{speaker->audio.codec, speaker->audio.samplesPerSecond, speaker->audio.kbps,
                                     speaker->audio.channels, speaker->audio.bitsPerSample,
                                     int32_t(speaker->audio.channelId)};
    record.hasVideo = speaker->hasVideo;
    record.video = STRU_VIDEO_FORMAT{speaker->video.codec, speaker->video.framesPerSecond, speaker->video.width,
                                     speaker->video.height, speaker->video.bitCount, int32_t(speaker->video.channelId)};
    STRU_KQ_CL_CRS_SPEAKER_INFO_LIST_ID m;
    // The message holds a list, but this request sends exactly one speaker.
    m.count = 1;
    m.speakers.push_back(record);
    return AutoSendPack(m);
}

int CMediaKernel::RequestVoiceChat(int64_t userId) {
    STRU_CL_CRS_VOICE_CHAT_RQ m;
    m.requesterId = OwnId();
    m.targetId = userId;
    return AutoSendPack(m);
}

// Mirrors RequestVoiceChat: if user 10 asks user 20, the request carries requester 10 and target
// 20, and the answer from 20 carries user 20 and requester 10.
int CMediaKernel::AnswerVoiceChat(int64_t requesterId) {
    STRU_CL_CRS_VOICE_CHAT_RS m;
    m.userId = OwnId();
    m.requesterId = requesterId;
    return AutoSendPack(m);
}

// The caller's id comes first, whichever side asked for the chat.
int CMediaKernel::StopVoiceChat(int64_t userId) {
    STRU_CL_CRS_VOICE_CHAT_STOP_ID m;
    m.firstUserId = OwnId();
    m.secondUserId = userId;
    return AutoSendPack(m);
}

int CMediaKernel::ChangeUserAVS(int32_t first, uint16_t second) {
    STRU_KQ_CL_CRS_USER_AVS_CHANGE_ID m;
    m.userId = OwnId();
    m.first = first;
    m.second = second;
    return AutoSendPack(m);
}

// Value-added requests.

int CValueAddedKernel::UseGiftProp(int64_t targetId, int32_t giftId, const char* giftName, int32_t count) {
    STRU_KQ_CL_CRS_GIFT_PROP_USE_RQ m;
    m.userId = OwnId();
    m.targetId = targetId;
    m.giftId = giftId;
    CopyText(m.giftName, Cut(giftName, 255).c_str());
    m.count = count;
    return AutoSendPack(m);
}

// Unlike in UseGiftProp the texts are not cut; only the packed size as a whole is limited, in
// AutoSendPackEx.
int CValueAddedKernel::UseGiftPropEx(int64_t targetId, int32_t giftId, const char* giftName, int32_t count,
                                     uint8_t option, const char* note) {
    STRU_KQ_CL_CRS_GIFT_PROP_USE_RQ_EX m;
    m.userId = OwnId();
    m.targetId = targetId;
    m.giftId = giftId;
    m.giftName = giftName;
    m.count = count;
    m.option = option;
    m.note = note ? note : "";
    return AutoSendPackEx(m);
}

int CValueAddedKernel::SendLoudSpeaker(int32_t type, const char* content, const char* control) {
    (void)type;  // carried by no field of the message
    STRU_KQ_CRS_CL_LOUDSPEAKER_NOTIFY m;
    const int64_t own = OwnId();
    m.senderId = own;
    m.inner.senderId = own;
    CopyText(m.inner.content, Cut(content, 1024).c_str());
    CopyText(m.inner.control, Cut(control, 1024).c_str());
    // Depends on the two texts above, so it has to stay below them.
    m.innerLength = m.inner.InnerLength();
    return AutoSendPack(m);
}
