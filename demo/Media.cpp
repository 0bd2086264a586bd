/*
 * Sits between the media engine and the media manager, counting and reporting what passes. Start
 * gives the manager a derived engine, which swaps the callbacks it is asked to register for tap
 * functions that forward to the originals. The taps are free functions, so they find the client
 * through g_client, which Start sets and Stop clears. The tallies are atomics, while the list of
 * started microphones is guarded by mutex_.
 */
#include "demo/Media.h"

#include "avengine/AvsApi.h"
#include "demo/Console.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace demo {

namespace {

std::atomic<MediaClient*> g_client{nullptr};
AvsEventCallback g_bus = nullptr;  // the media manager's, set before the engine may call it

// The microphone of a media callback's user value (the manager's decimal text).
int MicOf(const void* user) {
    const char* text = static_cast<const char*>(user);
    int mic = -1;
    // At most three characters are read, and mic stays -1 when they do not begin with a number.
    // "7" gives 7; "16" and "123" parse but fail the range check below and give -1.
    if (text) std::from_chars(text, text + strnlen(text, 3), mic);
    return mic >= 0 && mic < MediaClient::kMics ? mic : -1;
}

int TapAudio(const void* user, const void* pcm, int32_t length) {
    if (MediaClient* client = g_client.load(); client && pcm && length > 0 && MicOf(user) >= 0)
        client->CountAudio(MicOf(user), length);
    // Forwarded even when nothing was counted, since the manager's own callback must get every
    // block.
    return OnAvsAudioFrame(user, pcm, length);
}

int TapEvents(int32_t user, int32_t code, const void* data) {
    // An exception while printing is swallowed, so the event still reaches the manager's callback
    // below.
    try {
        if (code == 5) {
            Say("media", "media link lost");
        } else if (code == 7 && data) {
            const auto* confirm = static_cast<const AvsSwitchConfirm*>(data);
            Say("media", Format("mic %d: %s switched %s (channel %d)", confirm->micIndex,
                                confirm->kind == 1 ? "audio" : "video", confirm->on ? "on" : "off", confirm->channelId));
        } else if (code == 9 && data) {
            Say("media", Format("media server pushed a new token (result %u)", *static_cast<const uint16_t*>(data)));
        }
    } catch (...) {
    }
    return g_bus ? g_bus(user, code, data) : 0;
}

// The real engine, with the event callback and each microphone's audio callback passing
// through the demo first.
class TappedEngine : public LMAvsEngine {
public:
    int AvsSetEventCallback(AvsEventCallback callback, int32_t user) override {
        g_bus = callback;
        return LMAvsEngine::AvsSetEventCallback(&TapEvents, user);
    }
    int AvsStartMic(int32_t index, AvsVideoCallback video, const void* videoUser, AvsAudioCallback audio,
                    const void* audioUser) override {
        // Only the manager's own callback is swapped, because TapAudio forwards to that one by
        // name; any other would be lost if replaced.
        const int started =
            LMAvsEngine::AvsStartMic(index, video, videoUser, audio == &OnAvsAudioFrame ? &TapAudio : audio, audioUser);
        if (MediaClient* client = g_client.load(); client && started == 1) client->MicStarted(index);
        return started;
    }
};

}  // namespace

MediaClient::MediaClient() {
    for (int i = 0; i < kMics; ++i)
        tallies_[i].mic = i;
}

MediaClient::~MediaClient() { Stop(); }

void MediaClient::Start() {
    g_client.store(this);
    LMMediaWebclientManger& media = LMMediaWebclientManger::defaultWebClient();
    media.setEngine(std::make_shared<TappedEngine>());
    media.setDelegate(this);
    media.openPlayer();
}

std::vector<int> MediaClient::StartedMics() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return started_;
}

void MediaClient::MicStarted(int mic) {
    std::lock_guard<std::mutex> lock(mutex_);
    started_.push_back(mic);
}

void MediaClient::playMicVideo(const char*, int width, int height, int micIndex) {
    if (micIndex < 0 || micIndex >= kMics) return;
    MicTally& tally = tallies_[micIndex];
    const uint32_t bytes = uint32_t(width) * uint32_t(height) * 3;
    // fetch_add returns the count before this frame, so 1 marks the first. A 320x240 frame counts
    // 230400 bytes; a second one prints nothing, and a 640x480 one after it prints "resized".
    const int count = tally.videoFrames.fetch_add(1) + 1;
    tally.videoBytes.fetch_add(bytes);
    tally.frameBytes.store(bytes);
    const int oldWidth = tally.width.exchange(width);
    const int oldHeight = tally.height.exchange(height);
    if (count == 1 || oldWidth != width || oldHeight != height)
        Say("media", Format("mic %d: %s video frame %dx%d (%u bytes of RGB)", micIndex, count == 1 ? "first" : "resized",
                            width, height, bytes));
}

// Indexes without a range check: the caller must pass 0 to 15, as TapAudio ensures through MicOf.
void MediaClient::CountAudio(int mic, int32_t length) {
    MicTally& tally = tallies_[mic];
    tally.audioBytes.fetch_add(length);
    if (tally.audioBlocks.fetch_add(1) == 0)
        Say("media", Format("mic %d: first audio block (%d bytes of PCM) to the player", mic, length));
}

void MediaClient::OnConnectionMediaResult(int result) {
    loginResult_.store(result);
    Say("media", Format("media server login: %s (result %d)", result == 1 ? "accepted" : "refused", result));
}

bool MediaClient::Close() {
    LMMediaWebclientManger& media = LMMediaWebclientManger::defaultWebClient();
    const bool open = media.isOpenAvsSuc();
    media.closeAvsMedia();
    media.closeMedia();
    return open;
}

void MediaClient::Stop() {
    // Makes a second Stop, or the destructor after one, return at once, and leaves another
    // client's registration alone.
    if (g_client.load() != this) return;
    LMMediaWebclientManger& media = LMMediaWebclientManger::defaultWebClient();
    Close();
    media.setDelegate(nullptr);
    media.closePlayerPart();
    media.setEngine(nullptr);
    // Cleared last, so audio that arrives during the shutdown above is still counted.
    g_client.store(nullptr);
}

}  // namespace demo
