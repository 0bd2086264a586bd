/*
 * Turns the room kernel's callbacks into console lines and keeps the few facts the demo polls for.
 * A typical callback stores the names it was given with Learn, turns ids into readable text with
 * Who, converts the kernel's strings with Utf8 and prints with Say. Callbacks that change state_
 * do so in a small block of their own under lock_. That block must end before Who, Learn or Gift
 * is called, because each takes the same non-recursive mutex. Push messages differ from the rest
 * in that they name their own character set.
 */
#include "demo/Room.h"

#include "LumoraModel/model/illegal/LMCheckIllegalManager.h"
#include "demo/Console.h"
#include "platform/foundation/Encoding.h"

namespace demo {
namespace {

// Entry 0 is a filler that lets the code serve as the index: 4 gives "AAC", while 0, 6 or a
// negative code falls outside the range and gives "unknown codec".
const char* AudioCodecName(int code) {
    static const char* const names[] = {"?", "MP3", "G.723.1", "G.722.1", "AAC", "Opus"};
    return code >= 1 && code <= 5 ? names[code] : "unknown codec";
}

// Codes 5 and 7 both read "H.264", so the printed name alone does not tell which code arrived.
const char* VideoCodecName(int code) {
    static const char* const names[] = {"?", "MPEG-4", "H.263", "VCM", "DivX", "H.264", "VP8", "H.264"};
    return code >= 1 && code <= 7 ? names[code] : "unknown codec";
}

}  // namespace

// Hands out a copy made under the lock, so the caller sees fields that belong together and can
// read them at leisure while callbacks go on.
RoomEvents::State RoomEvents::Snapshot() const {
    std::lock_guard<std::mutex> lock(lock_);
    return state_;
}

// Zero and the own id are settled before the lock, as neither needs names_; the own id reads "you"
// even if a name was learned for it. With 42 stored as "Ann" the result is "Ann (42)", without an
// entry "user 42". The caller must not hold lock_.
std::string RoomEvents::Who(int64_t userId) const {
    if (userId == 0)
        return "everyone";
    if (userId == ownId_)
        return Format("you (%lld)", static_cast<long long>(userId));
    std::lock_guard<std::mutex> lock(lock_);
    const auto found = names_.find(userId);
    return found == names_.end() ? Format("user %lld", static_cast<long long>(userId))
                                 : Format("%s (%lld)", found->second.c_str(), static_cast<long long>(userId));
}

// A later name for the same id replaces the earlier one, so lines printed afterwards follow a
// rename. Names are converted here once, and Who can use them as they are.
void RoomEvents::Learn(int64_t userId, const char* gb18030Name) {
    std::lock_guard<std::mutex> lock(lock_);
    names_[userId] = Utf8(gb18030Name);
}

// Shared by the callbacks that report a gift, prop, award or firework in the room. Each call adds
// one to the counter, and the lock is released before the console is used.
void RoomEvents::Gift(const std::string& text) {
    {
        std::lock_guard<std::mutex> lock(lock_);
        ++state_.gifts;
    }
    Say("gift", text);
}

// Each base has its own place inside the object, so the pointer is cast to the exact interface
// before it becomes a void*. Passing plain this would give the kernel the wrong function table for
// most ids. An unknown id yields null and false.
bool RoomEvents::QueryInterface(int id, void** out) {
    switch (id) {
    case 100: *out = static_cast<IBaseProcess*>(this); return true;
    case 200: *out = static_cast<IMediaProcess*>(this); return true;
    case 300: *out = static_cast<IValueAddedProcess*>(this); return true;
    case 400: *out = static_cast<IMpsProcess*>(this); return true;
    default: *out = nullptr; return false;
    }
}

// ---- room entry and users

void RoomEvents::OnConnectAborted() {
    {
        std::lock_guard<std::mutex> lock(lock_);
        // Applies after a successful entry too: a connection lost later turns Entered into Failed,
        // and a reader of the snapshot sees the reason with it.
        state_.entry = Entry::Failed;
        state_.failure = "the chat-room connection was aborted";
    }
    Say("room", "the chat-room connection was aborted");
}

// Entry and token change under one lock, so a snapshot that shows Entered also holds the token.
// The last argument, the room password by its name in the header, is left out of the printed line.
void RoomEvents::OnLoginSucc(uint32_t token, int32_t roomState, int64_t, const char* topic, const char* salutatory,
                             const char*) {
    {
        std::lock_guard<std::mutex> lock(lock_);
        state_.entry = Entry::Entered;
        state_.token = token;
    }
    Say("room", Format("entered: token %u, room state %d, topic \"%s\", welcome \"%s\"", token, roomState,
                       Utf8(topic).c_str(), Utf8(salutatory).c_str()));
}

void RoomEvents::OnLoginFailed(int code, const char* reason) {
    // Built before the lock, then used both for the state and for the console, so the two texts
    // agree.
    const std::string why = Format("room login refused (code %d): %s", code, Utf8(reason).c_str());
    {
        std::lock_guard<std::mutex> lock(lock_);
        state_.entry = Entry::Failed;
        state_.failure = why;
    }
    Say("room", why);
}

// Prints the name it is given but does not store it; later lines about this id depend on another
// callback to learn the name.
void RoomEvents::OnVisitorUserInfo(int64_t visitorId, const char* nickname, uint16_t) {
    Say("room", Format("visitor identity %lld \"%s\"", static_cast<long long>(visitorId), Utf8(nickname).c_str()));
}

void RoomEvents::OnUserEnterRecord(const RKN_STRU_USER_INFO* user) {
    // Must come before Who, otherwise a newcomer would be printed as "user 42" instead of by name.
    Learn(user->userId, user->nickname);
    Say("user", Who(user->userId) + " enters the room");
}

// The name is kept in names_ after the user has gone, so late messages that mention the id still
// show it.
void RoomEvents::OnUserLeave(int64_t userId, uint8_t leaveType, const char*) {
    Say("user", Format("%s leaves the room (kind %u)", Who(userId).c_str(), leaveType));
}

void RoomEvents::OnUserList(const RKN_STRU_USER_INFO* users, uint16_t count) {
    // All names are learned before any text is built. If an id is listed twice, both places show
    // the last name given.
    for (uint16_t i = 0; i < count; ++i)
        Learn(users[i].userId, users[i].nickname);
    std::string text;
    for (uint16_t i = 0; i < count; ++i)
        text += (i ? ", " : "") + Who(users[i].userId);
    Say("user", Format("%u in the room: ", count) + text);
}

// The final argument is ignored: a list that arrives in several calls gives one line per call,
// each with the count of that call alone. A zero or negative count skips both loops.
void RoomEvents::OnUserEnter(const RKN_STRU_USER_DATA* users, int count, uint8_t) {
    for (int i = 0; i < count; ++i)
        Learn(users[i].userId, users[i].nickname);
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i ? ", " : "") + Who(users[i].userId);
    Say("user", Format("%d in the room: ", count) + text);
}

// No name is learned from these records, so the line relies on names from earlier callbacks and
// otherwise shows bare ids.
void RoomEvents::OnUserDataEx(const RKN_STRU_USER_EXTRA_DATA* users, int count, uint8_t) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i ? ", " : "") + Who(users[i].userId) + Format(" level %u vip %u", users[i].peerLevel, users[i].vipLevel);
    Say("user", "levels: " + text);
}

void RoomEvents::OnUserBeOperated(int64_t operatorId, int64_t userId, uint8_t operationType, const char* description) {
    Say("user", Format("%s applies operation %u to %s: %s", Who(operatorId).c_str(), operationType,
                       Who(userId).c_str(), Utf8(description).c_str()));
}

void RoomEvents::OnUserHermitStateChanged(int64_t userId, bool hidden) {
    Say("user", Who(userId) + (hidden ? " hides" : " shows again"));
}

// Only the number of changed entries is used. The entries are not read, so a changed nickname does
// not reach names_ from here.
void RoomEvents::OnUserInfoChanged(const RKN_STRU_USER_INFO_CHG* change) {
    Say("user", Format("%s changed %u profile entries", Who(change->userId).c_str(), change->count));
}

void RoomEvents::OnUserValue(int64_t userId, int32_t value) {
    Say("user", Format("%s has value %d", Who(userId).c_str(), value));
}

void RoomEvents::OnUserRankNotify(int64_t userId, uint32_t level, uint32_t, bool isNew, bool) {
    Say("user", Format("%s rank %u%s", Who(userId).c_str(), level, isNew ? " (new)" : ""));
}

void RoomEvents::OnPeerNotify(int64_t userId, uint32_t level, bool isNew) {
    Say("user", Format("%s peer level %u%s", Who(userId).c_str(), level, isNew ? " (new)" : ""));
}

void RoomEvents::OnSellerNotify(int64_t userId, bool isNew) {
    Say("user", Who(userId) + (isNew ? " becomes a seller" : " is a seller"));
}

void RoomEvents::OnOperateUserResult(int64_t userId, uint8_t operationType, uint8_t result, const char* text) {
    Say("user", Format("operation %u on %s: result %u %s", operationType, Who(userId).c_str(), result,
                       Utf8(text).c_str()));
}

void RoomEvents::OnUserState(int64_t userId, int32_t state) {
    Say("user", Format("%s is in state %d", Who(userId).c_str(), state));
}

// ---- chat

void RoomEvents::OnChatMessage(uint8_t chatKind, int64_t senderId, int64_t targetId, const char*, const char*,
                               const char* content) {
    // Converted once, because the word filter and the console both take the UTF-8 text.
    const std::string text = Utf8(content);
    // The room files a line that holds a forbidden word as a notice instead of the line.
    const bool forbidden = LMCheckIllegalManager::checkIllegalManager()->checkIllegalWordWithString(text);
    {
        std::lock_guard<std::mutex> lock(lock_);
        ++state_.chatLines;
        // The bool adds 1 or 0, and chatLines has already counted the line. Three lines with one
        // held back leave chatLines at 3 and heldBackLines at 1.
        state_.heldBackLines += forbidden;
    }
    if (forbidden) {
        // Sender and target are still named, but the content is not printed.
        Say("chat", Format("%s -> %s: [held back by the word filter]", Who(senderId).c_str(), Who(targetId).c_str()));
        return;
    }
    // Only kind 2 is marked as a whisper; other kinds print alike. A target of 0 reads "everyone".
    Say("chat", Format("%s -> %s%s: %s", Who(senderId).c_str(), Who(targetId).c_str(),
                       chatKind == 2 ? " (whisper)" : "", text.c_str()));
}

void RoomEvents::OnBroadcast(int64_t senderId, const char* text, uint16_t) {
    Say("chat", Format("broadcast from %s: %s", Who(senderId).c_str(), Utf8(text).c_str()));
}

void RoomEvents::OnChatVerifyCode(const char* link) {
    Say("chat", "identity check asked: " + Utf8(link));
}

void RoomEvents::OnUserGeneralInfo(int64_t senderId, uint16_t generalType) {
    Say("chat", Format("%s answers with notice %u", Who(senderId).c_str(), generalType));
}

void RoomEvents::OnLoudSpeakerNotify(const RKN_STRU_LOUDSPEAKER_INFO* info) {
    Learn(info->senderId, info->senderName);
    Say("chat", Format("loudspeaker from %s: %s", Who(info->senderId).c_str(), Utf8(info->content).c_str()));
}

// The sender's name is learned from the notice, while the target is only looked up and may appear
// as a bare id.
void RoomEvents::OnLoudSpeakerNotifyEx(const RKN_STRU_LOUDSPEAKER_INFO_EX* info) {
    Learn(info->senderId, info->senderName);
    Say("chat", Format("loudspeaker from %s to %s: %s", Who(info->senderId).c_str(), Who(info->targetId).c_str(),
                       Utf8(info->content).c_str()));
}

// ---- room properties

void RoomEvents::OnRoomPropertyChanged(int64_t operatorId, const char* topic, const char* salutatory, const char*,
                                       uint8_t locked, int) {
    // The unnamed password argument is not printed.
    Say("room", Format("%s sets the topic \"%s\", welcome \"%s\"%s", Who(operatorId).c_str(), Utf8(topic).c_str(),
                       Utf8(salutatory).c_str(), locked ? ", locked" : ""));
}

void RoomEvents::OnPairLists(const STRU_CRS_CL_PAIR_LISTS_ID*) { Say("room", "pair lists received"); }

void RoomEvents::OnBlackList(uint16_t count, const RKN_STRU_BLACK_INFO*) {
    Say("room", Format("black list: %u entries", count));
}

void RoomEvents::OnBlackIPList(uint16_t count, const RKN_STRU_BLACKIP_INFO*) {
    Say("room", Format("blocked addresses: %u entries", count));
}

void RoomEvents::OnRoomStateChanged(int64_t operatorId, uint16_t propertyType, bool value) {
    Say("room", Format("%s sets room property %u %s", Who(operatorId).c_str(), propertyType, value ? "on" : "off"));
}

// ---- microphones

void RoomEvents::OnMicOrderList(const int64_t* userIds, uint8_t count) {
    std::string text;
    for (uint8_t i = 0; i < count; ++i)
        text += (i ? ", " : "") + Who(userIds[i]);
    // A count of 0 leaves text blank, so the word "empty" takes its place.
    Say("mic", "queue: " + (count ? text : std::string("empty")));
}

void RoomEvents::OnMicList(const RKN_STRU_MIC_INFO* mics, uint16_t count) {
    std::string text;
    for (uint16_t i = 0; i < count; ++i) {
        // Builds one entry per microphone. Audio codec 5 with video codec 5 on microphone 1, and
        // neither on microphone 2, gives "1 Opus + H.264, 2 (no media)". An audio codec of 0 means
        // no audio here.
        text += Format("%s%u", i ? ", " : "", mics[i].micIndex);
        if (mics[i].audioCodec)
            text += Format(" %s", AudioCodecName(mics[i].audioCodec));
        if (mics[i].hasVideo)
            text += Format(" + %s", VideoCodecName(mics[i].videoCodec));
        if (!mics[i].audioCodec && !mics[i].hasVideo)
            text += " (no media)";
    }
    Say("mic", Format("%u microphones: ", count) + text);
}

// Each record stands for one microphone and brings state_.speakers up to date: a speaker id of 0
// removes the entry, any other id adds or replaces it. Microphones not in the array keep what they
// had.
void RoomEvents::OnSpeakerList(const RKN_STRU_SPEAKER_INFO* speakers, uint8_t count) {
    for (uint8_t i = 0; i < count; ++i) {
        const RKN_STRU_SPEAKER_INFO& s = speakers[i];
        // Filled by value, so the stored entry does not depend on the kernel's array after the
        // callback returns.
        MicFormats mic;
        mic.mic = s.micIndex;
        mic.speakerId = s.speakerId;
        mic.hasAudio = s.hasAudio != 0;
        mic.audioCodec = s.audio.codec;
        mic.sampleRate = s.audio.samplesPerSecond;
        mic.kbps = s.audio.kbps;
        mic.channels = s.audio.channels;
        mic.bitsPerSample = s.audio.bitsPerSample;
        mic.audioChannel = s.audio.channelId;
        mic.hasVideo = s.hasVideo != 0;
        mic.videoCodec = s.video.codec;
        mic.fps = s.video.framesPerSecond;
        mic.width = s.video.width;
        mic.height = s.video.height;
        mic.bitCount = s.video.bitCount;
        mic.videoChannel = s.video.channelId;
        if (mic.speakerId == 0) {  // an empty record: nobody speaks on this microphone
            {
                std::lock_guard<std::mutex> lock(lock_);
                // Erasing a microphone that has no entry does nothing, so repeated empty records
                // are fine.
                state_.speakers.erase(mic.mic);
            }
            Say("mic", Format("mic %d: nobody speaks", mic.mic));
            continue;
        }
        // Finished before the lock below is taken, since Who locks too. Audio and video parts are
        // added only when flagged, as in "mic 1: Ann (42) speaks, Opus 48000 Hz 2 ch (channel 7)".
        std::string text = Format("mic %d: %s speaks", mic.mic, Who(mic.speakerId).c_str());
        if (mic.hasAudio)
            text += Format(", %s %d Hz %u ch (channel %u)", AudioCodecName(mic.audioCodec), mic.sampleRate,
                           mic.channels, mic.audioChannel);
        if (mic.hasVideo)
            text += Format(", %s %dx%d %u fps (channel %u)", VideoCodecName(mic.videoCodec), mic.width, mic.height,
                           mic.fps, mic.videoChannel);
        {
            std::lock_guard<std::mutex> lock(lock_);
            state_.speakers[mic.mic] = mic;
        }
        Say("mic", text);
    }
}

void RoomEvents::OnApplyMicResult(uint8_t result) { Say("mic", Format("microphone request: result %u", result)); }
void RoomEvents::OnMicResult(uint8_t result) { Say("mic", Format("microphone result %u", result)); }

void RoomEvents::OnVoiceChatRequest(int64_t requesterId) {
    Say("mic", Who(requesterId) + " asks for a voice chat");
}

void RoomEvents::OnVoiceChatAnswer(uint8_t answer, int64_t firstUserId, int64_t secondUserId) {
    Say("mic", Format("voice chat of %s and %s: answer %u", Who(firstUserId).c_str(), Who(secondUserId).c_str(), answer));
}

void RoomEvents::OnVoiceChatStop(int64_t userId) { Say("mic", "voice chat with " + Who(userId) + " ends"); }

void RoomEvents::OnMicUser(int64_t firstId, int64_t secondId, uint8_t value) {
    Say("mic", Format("%s and %s: %u", Who(firstId).c_str(), Who(secondId).c_str(), value));
}

void RoomEvents::OnGiveMic(int64_t firstId, int64_t secondId) {
    // The second id is the giver and the first the receiver, the reverse of the argument order.
    Say("mic", Who(secondId) + " gives the microphone to " + Who(firstId));
}

void RoomEvents::OnMicTimeChanged(int64_t userId, uint8_t micIndex, uint8_t minutes) {
    Say("mic", Format("mic %u: %s may speak %u minutes", micIndex, Who(userId).c_str(), minutes));
}

void RoomEvents::OnManageMicState(int64_t userId, uint8_t micIndex, uint8_t controlType, bool state) {
    Say("mic", Format("mic %u: %s sets control %u %s", micIndex, Who(userId).c_str(), controlType, state ? "on" : "off"));
}

void RoomEvents::OnUserMicState(int64_t userId, uint8_t state) {
    Say("mic", Format("%s microphone state %u", Who(userId).c_str(), state));
}

void RoomEvents::OnAVSChanged(uint32_t changeType, uint16_t count, const RKN_STRU_AVS_INFO*) {
    Say("mic", Format("media servers changed (kind %u): %u listed", changeType, count));
}

// ---- gifts and flowers

void RoomEvents::OnFlowers(int64_t senderId, int64_t targetId, int32_t flowerIndex) {
    Say("flowers", Format("%s gives flowers #%d to %s", Who(senderId).c_str(), flowerIndex, Who(targetId).c_str()));
}

// Uses Say rather than Gift, so the answer to an own gift does not raise state_.gifts.
void RoomEvents::OnSendGiftResult(uint8_t result, int64_t targetId, int32_t giftId, const char* giftName,
                                  int32_t count) {
    Say("gift", Format("own gift %d x %s (%d) to %s: result %u", count, Utf8(giftName).c_str(), giftId,
                       Who(targetId).c_str(), result));
}

void RoomEvents::OnGiftPropUseNotify(int64_t firstId, int64_t secondId, int32_t value, const char* text, int32_t,
                                     int32_t, int32_t, int32_t, int32_t) {
    Gift(Format("%s uses a prop on %s (%d): %s", Who(firstId).c_str(), Who(secondId).c_str(), value, Utf8(text).c_str()));
}

// Raises the gift counter by one per notice, whatever useCount says: five flowers in one notice
// count as 1.
void RoomEvents::OnGiftNotify(int64_t senderId, int64_t targetId, int32_t giftId, const char* giftName,
                              int32_t useCount, int32_t, int32_t, int32_t, int32_t, const char*, const char*, uint8_t,
                              const char*) {
    Gift(Format("%s gives %d x %s (gift %d) to %s", Who(senderId).c_str(), useCount, Utf8(giftName).c_str(), giftId,
                Who(targetId).c_str()));
}

void RoomEvents::OnGiftNotifyLegacy(const RKN_STRU_GIFT_INFO* gift) {
    // Both names come with the record and are stored first, so the sentence can show them even if
    // neither user was listed before.
    Learn(gift->senderId, gift->senderName);
    Learn(gift->targetId, gift->targetName);
    Gift(Format("%s gives %s (gift %d) to %s", Who(gift->senderId).c_str(), Utf8(gift->giftName).c_str(), gift->giftId,
                Who(gift->targetId).c_str()));
}

void RoomEvents::OnGiftNotifyList(const RKN_STRU_GIFT_LIST_INFO* gift) {
    Learn(gift->senderId, gift->senderName);
    Learn(gift->targetId, gift->targetName);
    Gift(Format("%s gives %d x %s (gift %d) to %s", Who(gift->senderId).c_str(), gift->useCount,
                Utf8(gift->giftName).c_str(), gift->giftId, Who(gift->targetId).c_str()));
}

void RoomEvents::OnBalanceNotify(int64_t balance) {
    Say("gift", Format("own balance: %lld", static_cast<long long>(balance)));
}

void RoomEvents::OnValueAddedState(uint8_t value, const char* text) {
    Say("gift", Format("gift service state %u %s", value, Utf8(text).c_str()));
}

// The award records are not read; count is printed as given.
void RoomEvents::OnAwardBigSurprise(uint32_t, int64_t userId, const char* userName, int32_t giftId, int32_t,
                                    int32_t count, const RKN_STRU_AWARD_SURPRISE_ITEM*) {
    Learn(userId, userName);
    Gift(Format("%s wins a surprise with gift %d (%d awards)", Who(userId).c_str(), giftId, count));
}

void RoomEvents::OnAwardPropInfo(uint32_t, int64_t userId, const char* userName, int32_t giftId, int32_t,
                                 int32_t count, const RKN_STRU_AWARD_PROP_ITEM*) {
    Learn(userId, userName);
    Gift(Format("%s: gift %d awards %d multiples", Who(userId).c_str(), giftId, count));
}

void RoomEvents::OnFireworks(int64_t userId, const char* userName, int32_t giftId, int32_t useCount,
                             int64_t gainedPoints) {
    Learn(userId, userName);
    Gift(Format("%s sets off %d fireworks (gift %d) for %lld points", Who(userId).c_str(), useCount, giftId,
                static_cast<long long>(gainedPoints)));
}

void RoomEvents::OnFireworksEx(int64_t userId, const char* userName, int32_t giftId, int32_t useCount,
                               int64_t gainedPoints, const char* text) {
    Learn(userId, userName);
    const std::string note = Utf8(text);
    // The colon appears only with a note, so an empty one leaves the line ending at "points".
    Gift(Format("%s sets off %d fireworks (gift %d) for %lld points%s%s", Who(userId).c_str(), useCount, giftId,
                static_cast<long long>(gainedPoints), note.empty() ? "" : ": ", note.c_str()));
}

// ---- push

void RoomEvents::OnMpsMessage(int charset, const char* data, int length) {
    // The length decides where the text ends, not a zero byte. Null data or a length of 0 or less
    // gives an empty view; without that check a negative length would turn into a huge size_t.
    const std::string_view bytes(data ? data : "", data && length > 0 ? size_t(length) : 0);
    // Any charset other than 1 or 2 is read as UTF-8.
    const auto encoding = charset == 1 ? foundation::TextEncoding::Gb18030
                          : charset == 2 ? foundation::TextEncoding::Gbk
                                         : foundation::TextEncoding::Utf8;
    const std::string text = foundation::decodeText(bytes, encoding, foundation::ConversionMode::Lossy).text;
    {
        std::lock_guard<std::mutex> lock(lock_);
        ++state_.pushMessages;
    }
    Say("push", Format("message (%s): %s", foundation::encodingName(encoding), text.c_str()));
}

}  // namespace demo
