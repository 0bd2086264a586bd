// The engine's callbacks into the media manager: events, video frames to the delegate, PCM
// into the OpenAL player; the player itself.
#include "LumoraModel/services/LMMediaWebclientManger.h"

#include "LumoraModel/model/LMMicInfoItem.h"
#include "LumoraModel/model/LMUserItem.h"
#include "LumoraModel/services/LMRoomManagerSupport.h"
#include "LumoraModel/services/LMRoomWebClientManager.h"
#include "LumoraModel/services/VideoGL.h"
#include "platform/foundation/Log.h"
#include "platform/kits/AudioSession.h"

#include <climits>
#include <cstring>

namespace {

// Frame calls in progress on this thread: setDelegate from inside one must not wait for it.
thread_local int t_mediaFrameCalls = 0;

// The microphone index of a media callback's user value (the decimal text the manager
// handed the engine); -1 when it is none.
int micIndexOfUserText(const void* user) {
    const char* text = static_cast<const char*>(user);
    if (!text || *text == '\0') return -1;
    int value = 0;
    for (int i = 0; text[i] != '\0'; ++i) {
        if (i >= 3 || text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

uint64_t readLittleEndian(const uint8_t* bytes, int count) {
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

}  // namespace

const char* LMMediaWebclientManger::micText(int micIndex) {
    static constexpr const char* kTexts[kEngineMics] = {"0", "1", "2",  "3",  "4",  "5",  "6",  "7",
                                                        "8", "9", "10", "11", "12", "13", "14", "15"};
    return micIndex >= 0 && micIndex < kEngineMics ? kTexts[micIndex] : nullptr;
}

// --- The delegate ------------------------------------------------------------------------------
// A frame call takes the delegate and counts itself under the lock, then calls without it.
// setDelegate opens a new epoch: calls of earlier epochs are "old" and it waits for them to
// end; calls starting afterwards belong to the new delegate and are not waited for, so a
// steady stream of frames cannot hold setDelegate back.

LMMediaWebclientMangerDelegate* LMMediaWebclientManger::delegate() const {
    std::lock_guard<std::mutex> lock(delegateMutex_);
    return delegate_;
}

void LMMediaWebclientManger::setDelegate(LMMediaWebclientMangerDelegate* delegate) {
    std::unique_lock<std::mutex> lock(delegateMutex_);
    delegate_ = delegate;
    ++delegateEpoch_;
    oldFrameCalls_ += frameCalls_;
    frameCalls_ = 0;
    if (t_mediaFrameCalls > 0) return;  // from inside a frame call: that call is ours
    delegateIdle_.wait(lock, [this] { return oldFrameCalls_ == 0; });
}

void LMMediaWebclientManger::playMicVideo(const char* pixels, int size, int micIndex, int width, int height) {
    if (!pixels || !isWholeRGB24Frame(size, width, height)) return;
    LMMediaWebclientMangerDelegate* screen = nullptr;
    uint64_t epoch = 0;
    {
        std::lock_guard<std::mutex> lock(delegateMutex_);
        screen = delegate_;
        if (!screen) return;
        epoch = delegateEpoch_;
        ++frameCalls_;
    }
    ++t_mediaFrameCalls;
    try {
        screen->playMicVideo(pixels, width, height, micIndex);
    } catch (...) {
    }
    --t_mediaFrameCalls;
    std::lock_guard<std::mutex> lock(delegateMutex_);
    if (epoch == delegateEpoch_) {
        --frameCalls_;
    } else if (--oldFrameCalls_ == 0) {
        delegateIdle_.notify_all();
    }
}

void LMMediaWebclientManger::playMicAudio(const char* pcm, int size, int micIndex) {
    const bool played =
        player_.use([&](ALPlayer* player) { ALPlayerQueuePCM(player, micIndex - 1, pcm, size); });
    if (!played) LUMORA_LOG("音频播放器没有创建");
}

// --- Engine events ------------------------------------------------------------------------------

void LMMediaWebclientManger::onEngineEvent(int code, const void* data) {
    switch (code) {
    case 2: {  // channel statistics
        if (!data) return;
        AvsChannelStats stats;
        std::memcpy(&stats, data, sizeof stats);
        const std::shared_ptr<LMCurrentRoomItem> room = lmroom::currentRoom();
        const std::shared_ptr<LMUserItem> speaker = room ? room->speakerItemWithChannelID(stats.channelId) : nullptr;
        if (!speaker) return;
        speaker->setNetworkState(stats.lossRatio, stats.channelId);
        if (speaker->numLostRate() >= 2)
            LMRoomWebClientManager::defaultWebClient().OnNetworkLostRateWithMicIndex(speaker->micIndex());
        return;
    }
    case 3: {  // media-server login result
        if (!data) return;
        uint16_t result = 0;
        std::memcpy(&result, data, sizeof result);
        foundation::debugLine("\navsMediaMsgBus ConnMediaServerDone %u\n", unsigned(result));
        if (result == 1) {
            setIsQueryAvsSuc(true);
            const std::shared_ptr<LMCurrentRoomItem> room = lmroom::currentRoom();
            for (const std::shared_ptr<LMMicInfoItem>& mic : room ? room->micList() : std::vector<std::shared_ptr<LMMicInfoItem>>()) {
                const std::shared_ptr<LMUserItem> speaker = mic ? mic->speakerUserItem() : nullptr;
                if (!speaker || LMUitily::defaultUitily().isNotUserItem(speaker->ID())) continue;
                const int micIndex = speaker->micIndex();
                onMain([this, micIndex] { openAvsMicWithIndexNum(micIndex); });
            }
        }
        OnOpenRoomAVSResult(result);
        return;
    }
    case 6: {  // round-trip time
        if (!data) return;
        AvsRttResult rtt;
        std::memcpy(&rtt, data, sizeof rtt);
        if (rtt.address) OnCalcTRR(rtt.rttMs, std::string(rtt.address, strnlen(rtt.address, 64)), rtt.port);
        return;
    }
    case 10: {  // the own-room road's microphone users
        const int micCount = roomMicNum();
        if (currentRoomID() == 0 || !data) return;
        // Entry of microphone i at 2 + 16 (i - 1): user id, audio channel, video channel. The
        // engine hands the list without its length; only the manager's four microphones
        // (50 bytes, well inside the engine's packet buffer) are read.
        const auto* bytes = static_cast<const uint8_t*>(data);
        std::vector<AvsMicUser> users;
        for (int i = 1; i < micCount && i < kMicItems; ++i) {
            const uint8_t* entry = bytes + 2 + 16 * (i - 1);
            users.push_back({i, static_cast<int64_t>(readLittleEndian(entry, 8)),
                             static_cast<uint32_t>(readLittleEndian(entry + 8, 4)),
                             static_cast<uint32_t>(readLittleEndian(entry + 12, 4))});
        }
        onMain([this, users] { handleAvsMicNotif(users); });
        return;
    }
    default:  // 5 (media link lost) among them: a new room login opens the media again
        return;
    }
}

void LMMediaWebclientManger::OnCalcTRR(int rttMs, const std::string& address, uint16_t port) {
    const std::shared_ptr<LMCurrentRoomItem> room = lmroom::currentRoom();
    std::shared_ptr<LMAVSInfoItem> server = room ? room->avsInfoItem(address, port) : nullptr;
    if (!server) {
        for (const std::shared_ptr<LMAVSInfoItem>& listed : avsInfoList()) {
            if (listed && listed->voicePort() == port && listed->avsInet_aton() == address) server = listed;
        }
    }
    if (server) server->setRoundTripTime(rttMs);
}

int avsMediaMsgBus(int32_t, int32_t code, const void* data) {
    try {
        LMMediaWebclientManger::defaultWebClient().onEngineEvent(code, data);
    } catch (...) {
    }
    return 0;
}

int OnAvsVideoFrame(const void* user, const AvsVideoFrame* frame) {
    try {
        const int micIndex = micIndexOfUserText(user);
        if (!frame || micIndex < 0 || frame->size > uint32_t(INT_MAX)) return 0;
        LMMediaWebclientManger::defaultWebClient().playMicVideo(reinterpret_cast<const char*>(frame->data),
                                                                static_cast<int>(frame->size), micIndex,
                                                                frame->width, frame->height);
    } catch (...) {
    }
    return 0;
}

int OnAvsAudioFrame(const void* user, const void* pcm, int32_t length) {
    try {
        const int micIndex = micIndexOfUserText(user);
        if (!pcm || length <= 0 || micIndex < 0) return 0;
        LMMediaWebclientManger::defaultWebClient().playMicAudio(static_cast<const char*>(pcm), length, micIndex);
    } catch (...) {
    }
    return 0;
}

// --- The player -----------------------------------------------------------------------------------

void LMMediaWebclientManger::setPlayerMaker(std::function<ALPlayer*(int sources)> maker) {
    std::lock_guard<std::mutex> lock(makerMutex_);
    playerMaker_ = std::move(maker);
}

void LMMediaWebclientManger::openPlayer() {
    kits::AudioSession& session = kits::AudioSession::shared();
    session.setCategory(kits::AudioSession::Category::Playback);
    session.setActive(true);
    onMain([this] { openPlayerPart(); });
}

void LMMediaWebclientManger::openPlayerPart() {
    std::function<ALPlayer*(int)> maker;
    {
        std::lock_guard<std::mutex> lock(makerMutex_);
        maker = playerMaker_;
    }
    // A player made while another exists would switch OpenAL's current context under the
    // other's feet: the old one goes first.
    player_.reset();
    ALPlayer* player = maker ? maker(kPlayerSources) : ALPlayerCreate(nullptr, kPlayerSources);
    if (!player) return;
    for (int i = 0; i < kPlayerSources; ++i) {
        ALPlayerInitBuffers(player, i, kPlayerBuffers);
        ALPlayerSetFormat(player, i, 44100, 2, 16);
    }
    player_.reset(player);
    setGain(1.0f);
}

void LMMediaWebclientManger::closePlayer() {
    onMain([this] { closePlayerPart(); });
}

void LMMediaWebclientManger::closePlayerPart() { player_.reset(); }

void LMMediaWebclientManger::setGain(float gain) {
    player_.use([gain](ALPlayer* player) { ALPlayerSetGain(player, gain); });
}
