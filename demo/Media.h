// The engine side of the demo: the media-server login and what each microphone delivers.
#pragma once

#include <atomic>
#include <cstdint>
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

class MediaClient {
public:
    static constexpr int kMics = 16;

    MediaClient();
    ~MediaClient();
    MediaClient(const MediaClient&) = delete;
    MediaClient& operator=(const MediaClient&) = delete;

    // Opens the engine for the room's token; false when it cannot open.
    bool Open(int32_t roomToken);
    // Logs in to the media server; the answer comes as LoginResult().
    bool Connect(int64_t userId, const std::string& host, uint16_t port, int64_t roomId);
    // -1 until the media server answered the login.
    int LoginResult() const { return loginResult_.load(); }
    // Opens, configures and starts one microphone and switches its audio and video on.
    bool StartMic(const MicFormats& mic);
    const MicTally& Tally(int mic) const { return tallies_[mic]; }
    // Stops every microphone and closes the engine; no callback runs afterwards. False
    // when it was not open.
    bool Close();

private:
    static int OnEvent(int32_t user, int32_t code, const void* data);

    bool open_ = false;
    std::vector<int> started_;
    std::atomic<int> loginResult_{-1};
    MicTally tallies_[kMics];
};

}  // namespace demo
