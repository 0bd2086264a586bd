#include "demo/Media.h"

#include "avengine/AvsApi.h"
#include "demo/Console.h"

namespace demo {
namespace {

// The engine has one process-wide client; its event callback finds the demo's object here.
std::atomic<MediaClient*> g_client{nullptr};

int OnVideo(const void* user, const AvsVideoFrame* frame) {
    try {
        auto* tally = static_cast<MicTally*>(const_cast<void*>(user));
        if (!frame || !tally)
            return 0;
        const int count = tally->videoFrames.fetch_add(1) + 1;
        tally->videoBytes.fetch_add(frame->size);
        tally->frameBytes.store(frame->size);
        const int oldWidth = tally->width.exchange(frame->width);
        const int oldHeight = tally->height.exchange(frame->height);
        if (count == 1 || oldWidth != frame->width || oldHeight != frame->height)
            Say("media", Format("mic %d: %s video frame %dx%d (%u bytes of RGB)", tally->mic,
                                count == 1 ? "first" : "resized", frame->width, frame->height, frame->size));
    } catch (...) {
    }
    return 0;
}

int OnAudio(const void* user, const void* pcm, int32_t length) {
    try {
        auto* tally = static_cast<MicTally*>(const_cast<void*>(user));
        if (!pcm || length <= 0 || !tally)
            return 0;
        tally->audioBytes.fetch_add(length);
        if (tally->audioBlocks.fetch_add(1) == 0)
            Say("media", Format("mic %d: first audio block (%d bytes of PCM)", tally->mic, length));
    } catch (...) {
    }
    return 0;
}

}  // namespace

MediaClient::MediaClient() {
    for (int i = 0; i < kMics; ++i)
        tallies_[i].mic = i;
}

MediaClient::~MediaClient() { Close(); }

int MediaClient::OnEvent(int32_t, int32_t code, const void* data) {
    try {
        MediaClient* self = g_client.load();
        if (!self || !data)
            return 0;
        switch (code) {
        case 3: {
            const uint16_t result = *static_cast<const uint16_t*>(data);
            self->loginResult_.store(result);
            Say("media", Format("media server login: %s (result %u)", result == 1 ? "accepted" : "refused", result));
            break;
        }
        case 5:
            Say("media", "media link lost");
            break;
        case 7: {
            const auto* confirm = static_cast<const AvsSwitchConfirm*>(data);
            Say("media", Format("mic %d: %s switched %s (channel %d)", confirm->micIndex,
                                confirm->kind == 1 ? "audio" : "video", confirm->on ? "on" : "off", confirm->channelId));
            break;
        }
        case 9:
            Say("media", Format("media server pushed a new token (result %u)", *static_cast<const uint16_t*>(data)));
            break;
        default:  // statistics and counters come every few seconds
            break;
        }
    } catch (...) {
    }
    return 0;
}

bool MediaClient::Open(int32_t roomToken) {
    if (AvsOpenMedia() != 1)
        return false;
    open_ = true;
    g_client.store(this);
    AvsSetToken(roomToken);
    AvsSetEventCallback(&MediaClient::OnEvent, 0);
    return true;
}

bool MediaClient::Connect(int64_t userId, const std::string& host, uint16_t port, int64_t roomId) {
    return open_ && AvsQueryConn(userId, host.c_str(), port, nullptr, 1, roomId) == 1;
}

bool MediaClient::StartMic(const MicFormats& mic) {
    if (!open_ || mic.mic < 0 || mic.mic >= kMics || AvsOpenMic(mic.mic) != 1)
        return false;
    const RKN_STRU_AUDIO_INFO audio{mic.audioCodec, mic.sampleRate, mic.kbps, mic.channels, mic.bitsPerSample,
                                    mic.audioChannel};
    const RKN_STRU_VIDEO_INFO video{mic.videoCodec, mic.fps, uint16_t(mic.width), uint16_t(mic.height), mic.bitCount,
                                    mic.videoChannel};
    MicTally* tally = &tallies_[mic.mic];
    if (AvsSetMicAudioInfo(mic.mic, &audio) != 1 || AvsSetMicVideoInfo(mic.mic, &video) != 1 ||
        AvsStartMic(mic.mic, &OnVideo, tally, &OnAudio, tally) != 1) {
        AvsCloseMic(mic.mic);
        return false;
    }
    started_.push_back(mic.mic);
    AvsSwitchMicVideo(uint32_t(mic.mic), mic.hasVideo ? 1 : 0, 0);
    AvsSwitchMicAudio(uint32_t(mic.mic), mic.hasAudio ? 1 : 0, 0);
    return true;
}

bool MediaClient::Close() {
    if (!open_)
        return false;
    for (int mic : started_) {
        AvsStopMic(mic);
        AvsCloseMic(mic);
    }
    started_.clear();
    AvsCloseMedia();
    g_client.store(nullptr);
    open_ = false;
    return true;
}

}  // namespace demo
