// The media manager's roads that nothing in the program starts: the own room (servers and
// microphone configuration from the web services, the long login form), the stream player,
// the round-trip probe and the PCM dump.
#include "LumoraModel/services/LMMediaWebclientManger.h"

#include "LumoraModel/model/LMMicInfoItem.h"
#include "LumoraModel/model/LMServices.h"
#include "LumoraModel/model/LMUserItem.h"
#include "LumoraModel/services/LMRoomManagerSupport.h"
#include "LumoraModel/model/LMServiceConfig.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <cstdio>

namespace {

constexpr int kStreamMics = 3;  // the stream player's microphones 0 to 2: the room's 1 to 3

// The player source of each stream microphone, as the audio callbacks' context.
int g_streamSources[kStreamMics] = {0, 1, 2};

LMWebClientManager& roadsWeb() { return LMWebClientManager::defaultWebClient(); }

// Strips spaces, tabs and carriage returns from both ends. Newlines are not in the set because
// valueListWithString already splits on them; the carriage return is there so that CRLF text gives
// clean values. Text made up solely of these characters gives an empty string, and the early
// return keeps npos out of the substr arithmetic.
std::string trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// A linear search in list order, so the first entry wins when a key occurs twice. A key that is
// present with an empty value returns an empty string, which callers can tell apart from nullopt
// for a missing key.
std::optional<std::string> valueOf(const std::vector<std::pair<std::string, std::string>>& values,
                                   std::string_view key) {
    for (const auto& [name, value] : values) {
        if (name == key) return value;
    }
    return std::nullopt;
}

}  // namespace

// --- Round-trip probe and PCM dump -----------------------------------------------------------

int LMMediaWebclientManger::CalcRTTAvs(const std::string& address, uint16_t port, int64_t serverID) {
    return engine()->AvsCalcRTT(serverID, address.c_str(), port);
}

// Appends to the file, so successive calls build one continuous dump. True means that every byte
// was written and the close succeeded; after a failure part way, the bytes already written stay in
// the file.
bool LMMediaWebclientManger::writeAudioData(const void* data, int length) {
    if (!data || length <= 0) return false;
    const std::filesystem::path path = foundation::paths::documents() / "audioData.pem";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const char* bytes = static_cast<const char*>(data);
    size_t left = static_cast<size_t>(length);
    // write may accept fewer bytes than asked: with 4096 left and 1000 written, the pointer moves
    // on by 1000 and 3096 remain for the next pass. An interrupted call is repeated without
    // moving; other errors end the loop with left above zero, which makes the result false.
    while (left > 0) {
        const ssize_t written = ::write(fd, bytes, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        bytes += written;
        left -= static_cast<size_t>(written);
    }
    return ::close(fd) == 0 && left == 0;
}

// --- Own-room road ---------------------------------------------------------------------------------

std::vector<std::pair<std::string, std::string>> LMMediaWebclientManger::valueListWithString(const std::string& text) {
    // Splits at newlines and ampersands, then at the first equals sign of each piece, keeping
    // order and duplicates. "port = 80&name=a=b" gives port with "80" and name with "a=b". Pieces
    // without an equals sign or with an empty key are dropped.
    std::vector<std::pair<std::string, std::string>> values;
    size_t start = 0;
    // The bound includes text.size() because a trailing separator leaves start exactly there;
    // substr at that position is valid and gives an empty piece, and the npos check then ends the
    // loop.
    while (start <= text.size()) {
        const size_t end = text.find_first_of("\n&", start);
        const std::string_view line =
            std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start);
        const size_t equals = line.find('=');
        if (equals != std::string_view::npos) {
            std::string key = trimmed(line.substr(0, equals));
            if (!key.empty()) values.emplace_back(std::move(key), trimmed(line.substr(equals + 1)));
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return values;
}

void LMMediaWebclientManger::openAvsMediaWithOurRoom(int64_t roomID, uint32_t micIndex) {
    // The old session is closed before any state of the new one is set. The room ID must be in
    // place before the lookups at the end, since their answers are dropped while currentRoomID()
    // is 0, and both attempt counters restart at 0 so that the new room gets its full number of
    // tries.
    closeAvsMedia();
    setCurrentRoomID(roomID);
    setCurrentMicIndex(micIndex);
    setIsNeedGetRoomMicInfo(true);
    setGetAvsAdressNum(0);
    setGetRoomMicInfoNum(0);
    const std::shared_ptr<LMAvsEngine> avs = engine();
    if (avs->AvsOpenMedia() == 1) {
        avs->AvsSetLoginInfo(0, LMServices::current()->uniqueGlobalDeviceIdentifier().c_str(), 12);
        setIsOpenAvsSuc(true);
    } else {
        LUMORA_LOG("打开avs音视频失败");
    }
    // Two independent lookups: the server address leads on to the connection, the room information
    // to the microphone configuration. Neither waits for the other.
    getAvsAdressWithRoomID(roomID);
    getRoomInfo(roomID);
}

void LMMediaWebclientManger::getAvsAdressWithRoomID(int64_t roomID) {
    // Counted before the request goes out, so the answer handler sees this attempt included.
    // Starting from 0, the address is asked for at most kLookupAttempts times in all, the first
    // request among them.
    setGetAvsAdressNum(getAvsAdressNum() + 1);
    roadsWeb().getAvsAdressWithRoomID(roomID);
}

// Turns the answer text into the single server of the list and starts connecting. Absent text, a
// missing or unparsable ip, and a bad port all count as one failed attempt and take the same retry
// path.
void LMMediaWebclientManger::OnGetRoomAvsAdress(const std::optional<std::string>& text) {
    const int64_t roomID = currentRoomID();
    if (roomID == 0) return;  // the road is not under way
    std::shared_ptr<LMAVSInfoItem> server;
    if (text) {
        const auto values = valueListWithString(*text);
        const std::optional<std::string> ip = valueOf(values, "ip");
        const std::optional<std::string> portText = valueOf(values, "port");
        // from_chars leaves port at 0 when the text has no leading number or one too large for
        // int, so the range check below also catches parse failures. That check has to come before
        // the cast: 65537 would otherwise turn into port 1.
        int port = 0;
        if (portText) std::from_chars(portText->data(), portText->data() + portText->size(), port);
        if (ip && LMAVSInfoItem::avsAton_Inet(*ip) != 0 && port >= 1 && port <= 65535)
            server = std::make_shared<LMAVSInfoItem>(valueOf(values, "name"), *ip, static_cast<uint16_t>(port));
    }
    if (!server) {
        if (getAvsAdressNum() < kLookupAttempts) {
            getAvsAdressWithRoomID(roomID);
        } else {
            LUMORA_LOG("获取avs地址失败 %lld", static_cast<long long>(roomID));
            // The last failed attempt is reported through the same handler as a media-server login
            // result, so the opening of the room ends with an answer instead of staying pending.
            OnOpenRoomAVSResult(kLoginImpossible);
        }
        return;
    }
    setAvsInfoList({server});
    createAvsMeaiaWithOurRoom();
}

void LMMediaWebclientManger::createAvsMeaiaWithOurRoom() {
    // Raised before the branch so that it is set on both paths. With the network type already
    // known the connection query is queued on the main thread; otherwise just the network type is
    // requested here.
    needQueryConnAvs(true);
    if (roadsWeb().isGetNerWorkType()) {
        onMain([this] { queryConnAvs(); });
    } else {
        roadsWeb().getNetWorkType();
    }
}

void LMMediaWebclientManger::getRoomInfo(int64_t roomID) {
    setGetRoomMicInfoNum(getRoomMicInfoNum() + 1);
    roadsWeb().getRoomInfo(roomID);
}

void LMMediaWebclientManger::OnGetRoomMicCifInfo(const std::optional<std::string>& text) {
    const int64_t roomID = currentRoomID();
    // The second test drops late or repeated answers: the flag is cleared once a configuration has
    // been accepted.
    if (roomID == 0 || !isNeedGetRoomMicInfo()) return;
    int32_t count = 0;
    char bigVideo = 0;
    // The engine parses the text itself and fills in the count and the big-video flag. Missing
    // text and text it refuses are treated alike: ask again until the attempts are used up, then
    // log. Unlike the address lookup, giving up here does not report a failed login.
    if (!text || engine()->AvsSetRoomMicConfig(text->c_str(), &count, &bigVideo) != 1) {
        if (getRoomMicInfoNum() < kLookupAttempts) {
            getRoomInfo(roomID);
        } else {
            LUMORA_LOG("获取房间麦配置失败 %lld", static_cast<long long>(roomID));
        }
        return;
    }
    // The count comes from outside, so it is held to 0 to kEngineMics; a count of -1 becomes 0. It
    // must be stored before updateAllAvsMicConfig, whose loop runs up to roomMicNum().
    setRoomMicNum(std::clamp<int32_t>(count, 0, kEngineMics));
    setIsBigVideo(bigVideo != 0);
    setIsGetRoomMicInfo(true);
    setIsNeedGetRoomMicInfo(false);
    updateAllAvsMicConfig();
}

void LMMediaWebclientManger::updateAllAvsMicConfig() {
    // The engine may report more microphones than the manager keeps items for, so the smaller
    // bound decides: with four items and a count of 16, indices 0 to 3 are updated.
    for (int i = 0; i < roomMicNum() && i < kMicItems; ++i) updateAvsMicCifgWithIndex(i);
}

void LMMediaWebclientManger::updateAvsMicCifgWithIndex(int micIndex) {
    if (micIndex < 0 || static_cast<size_t>(micIndex) >= avsMicInfoList_.size()) return;
    const std::shared_ptr<LMMicInfoItem> mic = avsMicInfoList_[static_cast<size_t>(micIndex)];
    const std::shared_ptr<LMUserItem> speaker = mic->speakerUserItem();
    const std::shared_ptr<LMAvsEngine> avs = engine();
    // Copies the engine's audio and video settings of one microphone into the manager's own items.
    // Each half is applied separately, so a refused audio query leaves the old audio item in place
    // and the video is still updated.
    RKN_STRU_AUDIO_INFO audio{};
    if (avs->AvsGetMicAudioConfig(micIndex, &audio) == 1) {
        audio.channelId = speaker->getAudioChannelID();  // the channels come from event 10
        speaker->setAudioInfoItem(std::make_shared<LMAvsAudioInfoItem>(audio));
    }
    AvsVideoConfig video{};
    if (avs->AvsGetMicVideoConfig(micIndex, &video) == 1) {
        auto item = std::make_shared<LMAvsVideoInfoItem>();
        item->setMbyCodecType(video.codec);
        item->setMbyFramePerSecond(video.fps);
        // The new item replaces the old one entirely, so the channel has to be carried over from
        // the speaker or it would be lost on every configuration update.
        item->setMulChannelID(speaker->getVideoChannelID());
        speaker->setVideoInfoItem(std::move(item));
        mic->setVideoFormat(video.sizeCode);
        mic->setBitsPerSec(static_cast<int32_t>(video.bitrate));
    }
}

// Applies the user list of engine event 10, which queues this call on the main thread. That list
// starts at microphone 1, so microphone 0 is left untouched by it.
void LMMediaWebclientManger::handleAvsMicNotif(const std::vector<AvsMicUser>& users) {
    setIsMicChangeNotify(true);
    for (const AvsMicUser& user : users) {
        if (user.micIndex < 0 || static_cast<size_t>(user.micIndex) >= avsMicInfoList_.size()) continue;
        const std::shared_ptr<LMUserItem> speaker = avsMicInfoList_[static_cast<size_t>(user.micIndex)]->speakerUserItem();
        // The user and channels are stored before the microphone is opened or closed, because
        // those calls receive nothing but the index. Channels are written just where an audio or
        // video item already exists; updateAvsMicCifgWithIndex creates those items.
        speaker->setID(user.userId);
        if (const auto audio = speaker->audioInfoItem()) audio->setMulChannelID(user.audioChannel);
        if (const auto video = speaker->videoInfoItem()) video->setMulChannelID(user.videoChannel);
        if (LMUitily::defaultUitily().isNotUserItem(user.userId)) {
            closeAvsMicWithIndex(user.micIndex);
        } else {
            openAvsMicWithIndex(user.micIndex);
        }
    }
}

// --- Stream-player road ------------------------------------------------------------------------------

bool LMMediaWebclientManger::streamPlayerExists() const {
    std::lock_guard<std::mutex> lock(streamMutex_);
    return streamPlayer_ != nullptr;
}

void LMMediaWebclientManger::createMedia() {
    const std::shared_ptr<LMCurrentUserItem> user = lmroom::currentUser();
    const std::shared_ptr<LMCurrentRoomItem> room = user ? user->currentRoomItem() : nullptr;
    if (!room) return;
    // The bit rate of a freshly built microphone item serves as the default for microphones that
    // the room does not list.
    createMediaWithRoomID(room->ID(), user->ID(), LMMicInfoItem().bitsPerSec());
}

void LMMediaWebclientManger::createMediaWithRoomID(int64_t roomID, int64_t userID, int bitsPerSec) {
    closeMediaPart();
    {
        // The parameters travel through these shared fields, not through the queued block. If a
        // second call comes before the first block has run, both blocks use the newer room, and
        // the later one replaces the player made by the earlier.
        std::lock_guard<std::mutex> lock(streamMutex_);
        streamRoomID_ = roomID;
        streamUserID_ = userID;
        streamBitsPerSec_ = bitsPerSec;
    }
    // The stream list is asked over the network: off the main thread.
    streamQueue_.addOperationWithBlock([this] { createMediaPart(); });
}

void LMMediaWebclientManger::createMediaPart() {
    int64_t roomID = 0, userID = 0;
    int bitsPerSec = 0;
    {
        std::lock_guard<std::mutex> lock(streamMutex_);
        roomID = streamRoomID_;
        userID = streamUserID_;
        bitsPerSec = streamBitsPerSec_;
    }
    // Made without holding streamMutex_, since the network request inside could take long and
    // would block everything else that needs the player.
    RtmpPlayer* made = CreateRtmpRoomPlayers(roomID, userID, bitsPerSec);
    RtmpPlayer* old = nullptr;
    {
        std::lock_guard<std::mutex> lock(streamMutex_);
        old = streamPlayer_;
        // Stored even when creation failed: null then tells createEnd, through streamPlayerExists,
        // to log the failure. The previous player is closed after the lock is released.
        streamPlayer_ = made;
    }
    if (old) media_close(old, 0);
    onMain([this] { createEnd(); });
}

void LMMediaWebclientManger::createEnd() {
    if (!streamPlayerExists()) {
        LUMORA_LOG("创建流播放器失败");
        return;
    }
    if (LMUitily::defaultUitily().isWWANStatu()) isWWANStart();
}

void LMMediaWebclientManger::closeMediaPart() {
    RtmpPlayer* player = nullptr;
    {
        std::lock_guard<std::mutex> lock(streamMutex_);
        // Swapping with null under the lock hands the player to exactly one caller, so two closes
        // at the same time cannot both pass the same pointer to media_close.
        std::swap(player, streamPlayer_);
    }
    if (player) media_close(player, 0);
}

void LMMediaWebclientManger::reConnectionMicIndex(int streamIndex) {
    if (streamIndex < 0 || streamIndex >= kStreamMics) return;
    // The lock is held across stop and start. closeMediaPart and createMediaPart need the same
    // mutex to take the pointer away, so the player cannot be closed between the two calls.
    std::lock_guard<std::mutex> lock(streamMutex_);
    if (!streamPlayer_) return;
    const std::shared_ptr<LMMicInfoItem> mic = micItemOfCurrentRoom(streamIndex + 1);
    media_stop_mic(streamPlayer_, streamIndex);
    // Stream microphones count from 0, room microphones from 1. For stream 0 the audio context
    // points to source 0, the video context is the text "1", and the rate comes from room
    // microphone 1, or from the stored default if the room has no such item.
    media_start_mic(streamPlayer_, static_cast<uint16_t>(streamIndex), &OnRtmpPlayerAudio,
                    &g_streamSources[streamIndex], &OnRtmpPlayerVideo, micText(streamIndex + 1),
                    mic ? mic->bitsPerSec() : streamBitsPerSec_);
}

void LMMediaWebclientManger::setMicState(int streamIndex, int type, int value) {
    if (streamIndex < 0 || streamIndex >= kStreamMics) return;
    std::lock_guard<std::mutex> lock(streamMutex_);
    if (streamPlayer_)
        media_set_mic_state(streamPlayer_, static_cast<uint16_t>(streamIndex), static_cast<int16_t>(type),
                            static_cast<int16_t>(value));
}

void LMSetMicStateOperation::main() {
    // An operation cancelled while still waiting in its queue leaves the microphone state alone.
    if (!isCancelled()) LMMediaWebclientManger::defaultWebClient().setMicState(micIndex, type, value);
}

void LMMediaWebclientManger::mediaMessageStart(int micIndex) {
    onMain([this, micIndex] {
        // The delegate is fetched when the block runs, not when it is queued, so a screen replaced
        // in the meantime is not called.
        if (LMMediaWebclientMangerDelegate* screen = delegate()) screen->OnMediaMessageStart(micIndex);
    });
}

void LMMediaWebclientManger::audioMessageStart(int micIndex) {
    onMain([this, micIndex] {
        if (LMMediaWebclientMangerDelegate* screen = delegate()) screen->OnAudioMessageStart(micIndex);
    });
}

void LMMediaWebclientManger::mediaMessageVideoSize(int micIndex, int width, int height, int format) {
    std::shared_ptr<LMMicInfoItem> mic = micItemOfCurrentRoom(micIndex);
    // The manager's own items stand in when there is no current room at all. If there is a room
    // but it lacks this microphone, the size is dropped.
    if (!mic && !lmroom::currentRoom() && micIndex >= 0 && static_cast<size_t>(micIndex) < avsMicInfoList_.size())
        mic = avsMicInfoList_[static_cast<size_t>(micIndex)];
    if (!mic) return;
    mic->setVideoWidth(width);
    mic->setVideoHeight(height);
    mic->setVideoFormat(format);
}

// Stream frames arrive without dimensions, so the size last stored by mediaMessageVideoSize for
// the same microphone is used. The item is looked up by the same rule as there; the two must stay
// alike, or a frame would be measured against another item's size. The longer overload then
// rejects frames that do not fit.
void LMMediaWebclientManger::playMicVideo(const char* pixels, int size, int micIndex) {
    std::shared_ptr<LMMicInfoItem> mic = micItemOfCurrentRoom(micIndex);
    if (!mic && !lmroom::currentRoom() && micIndex >= 0 && static_cast<size_t>(micIndex) < avsMicInfoList_.size())
        mic = avsMicInfoList_[static_cast<size_t>(micIndex)];
    if (!mic) return;
    playMicVideo(pixels, size, micIndex, mic->videoWidth(), mic->videoHeight());
}

void OnRtmpPlayerEvent(int32_t code, void*, const void* info, int32_t micIndex) {
    // The player library calls this function, so no exception may leave it and unwind through the
    // library's frames. The audio and video callbacks below do the same.
    try {
        LMMediaWebclientManger& media = LMMediaWebclientManger::defaultWebClient();
        switch (code) {
        case kRtmpStatusAudioReady:
            media.audioMessageStart(micIndex);
            break;
        case kRtmpStatusVideoSize: {
            if (!info) break;
            RtmpVideoInfo size;
            // info is an untyped pointer, so the structure is copied out and no alignment is
            // assumed. The size is stored before the start message is queued, so it is already
            // there when the screen hears of it.
            std::memcpy(&size, info, sizeof size);
            media.mediaMessageVideoSize(micIndex + 1, size.width, size.height, size.word12);
            media.mediaMessageStart(micIndex + 1);
            break;
        }
        case kRtmpStatusFailed:
            if (micIndex < 0 || micIndex >= kStreamMics) break;
            // Scheduling moves to the main run loop, and the reconnection stops and starts the
            // microphone later from there instead of inside the player's own callback.
            foundation::RunLoop::main().post([micIndex] {
                LMMediaWebclientManger::defaultWebClient().scheduleStreamReconnection(micIndex);
            });
            break;
        default:
            break;
        }
    } catch (...) {
    }
}

void LMMediaWebclientManger::scheduleStreamReconnection(int streamIndex) {
    // The stream index is part of the name, for example "reConnectionMicIndex2", which keeps the
    // pending reconnections of different streams apart.
    foundation::RunLoop::main().schedule(token_, "reConnectionMicIndex" + std::to_string(streamIndex),
                                         kStreamReconnectSeconds,
                                         [this, streamIndex] { reConnectionMicIndex(streamIndex); });
}

void OnRtmpPlayerAudio(int* user, const void* pcm, int32_t length) {
    try {
        if (!user || !pcm || length <= 0 || *user < 0 || *user >= kStreamMics) return;
        LMMediaWebclientManger& media = LMMediaWebclientManger::defaultWebClient();
        media.startNoAudioTimingTimter();
        // playMicAudio expects a room microphone and subtracts 1 to find the OpenAL source, hence
        // the 1 added here: stream 2 is passed as 3 and plays on source 2.
        media.playMicAudio(static_cast<const char*>(pcm), length, *user + 1);
    } catch (...) {
    }
}

void OnRtmpPlayerVideo(const char* user, const void* rgb, int32_t length) {
    try {
        int micIndex = -1;
        // The context is the decimal text from micText, already counted from 1, so nothing is
        // added. Null or non-numeric text leaves micIndex at -1 and the range check drops the
        // frame.
        if (user) std::from_chars(user, user + strnlen(user, 3), micIndex);
        if (!rgb || micIndex < 1 || micIndex > kStreamMics) return;
        LMMediaWebclientManger::defaultWebClient().playMicVideo(static_cast<const char*>(rgb), length, micIndex);
    } catch (...) {
    }
}

// Returns null when the room has no kernel ID or the library cannot create a player. Otherwise the
// player belongs to the caller, which has to end it with media_close.
RtmpPlayer* CreateRtmpRoomPlayers(int64_t roomID, int64_t userID, int bitsPerSec) {
    const std::optional<int> hall = lmroom::kernelRoomId(roomID);
    if (!hall) return nullptr;
    // The host is set before media_create so that it is in place when the player is made.
    media_set_stream_list_host(LMServiceConfig::streamListHost().c_str(),
                               static_cast<uint16_t>(LMServiceConfig::streamListPort()));
    RtmpPlayer* player = media_create(userID, *hall, &OnRtmpPlayerEvent, nullptr, 0);
    if (!player) return nullptr;
    const std::shared_ptr<LMCurrentRoomItem> room = lmroom::currentRoom();
    const std::vector<std::shared_ptr<LMMicInfoItem>> mics =
        room ? room->micList() : std::vector<std::shared_ptr<LMMicInfoItem>>();
    for (int i = 0; i < kStreamMics; ++i) {
        const size_t roomMic = static_cast<size_t>(i) + 1;
        // Entry 0 of the room's list is skipped: stream 0 takes its rate from mics[1], stream 2
        // from mics[3]. A list that is too short or has a null entry falls back to the rate passed
        // in.
        const int rate = roomMic < mics.size() && mics[roomMic] ? mics[roomMic]->bitsPerSec() : bitsPerSec;
        media_start_mic(player, static_cast<uint16_t>(i), &OnRtmpPlayerAudio, &g_streamSources[i], &OnRtmpPlayerVideo,
                        LMMediaWebclientManger::micText(i + 1), rate);
    }
    return player;
}
