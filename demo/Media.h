// The media side of the demo: the media manager's login and what each microphone delivers.
#pragma once

#include "LumoraModel/services/LMMediaWebclientManger.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace demo {

// What the room announced for one speaking microphone.
struct MicFormats {
    int mic = 0;
    int64_t speakerId = 0;
    bool hasAudio = false;
    uint8_t audioCodec = 0;
    int32_t sampleRate = 0;
    uint16_t kbps = 0;
    uint8_t channels = 0;
    uint8_t bitsPerSample = 0;
    uint32_t audioChannel = 0;
    bool hasVideo = false;
    uint8_t videoCodec = 0;
    uint8_t fps = 0;
    int width = 0;
    int height = 0;
    uint16_t bitCount = 0;
    uint32_t videoChannel = 0;
};

// Counts of one microphone, written by the engine's playout threads.
struct MicTally {
    int mic = 0;
    std::atomic<int> videoFrames{0};
    std::atomic<int64_t> videoBytes{0};
    std::atomic<int> width{0};
    std::atomic<int> height{0};
    std::atomic<uint32_t> frameBytes{0};
    std::atomic<int> audioBlocks{0};
    std::atomic<int64_t> audioBytes{0};
};

// The media manager as the application runs it: its player on OpenAL Soft (the null
// device unless ALSOFT_DRIVERS names another), the room screen's part as its delegate, and
// the engine it calls tapped so the console can report the engine's events and count each
// microphone's PCM on its way to the player.
class MediaClient : public LMMediaWebclientMangerDelegate {
public:
    static constexpr int kMics = 16;

    MediaClient();
    ~MediaClient() override;
    MediaClient(const MediaClient&) = delete;
    MediaClient& operator=(const MediaClient&) = delete;

    // At launch: the tapped engine, the delegate, the player.
    void Start();
    // -1 until the media server answered the login the media manager made.
    int LoginResult() const { return loginResult_.load(); }
    // The microphones the media manager started, in order.
    std::vector<int> StartedMics() const;
    const MicTally& Tally(int mic) const { return tallies_[mic]; }
    // Closes the engine as leaving the room does; false when it was not open.
    bool Close();
    // At the end: no delegate, no player, the plain engine again.
    void Stop();

    void playMicVideo(const char* pixels, int width, int height, int micIndex) override;
    void OnConnectionMediaResult(int result) override;

    // The tapped engine's share: counts PCM, reports events, notes started microphones.
    void CountAudio(int mic, int32_t length);
    void MicStarted(int mic);

private:
    mutable std::mutex mutex_;
    std::vector<int> started_;
    std::atomic<int> loginResult_{-1};
    MicTally tallies_[kMics];
};

}  // namespace demo
