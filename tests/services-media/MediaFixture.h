// The media manager with a logged-in user (id 88) in an entered room (id 90, token 4242)
// whose four microphones have speakers 1001 (mic 0), 1002 (mic 1), 1003 (mic 2) and a
// placeholder on mic 3; the engine replaced by one that records every call, a recording
// delegate, and the player made on an OpenAL Soft loopback device the test renders.
#pragma once

#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMMicInfoItem.h"
#include "LumoraModel/model/LMUserItem.h"
#include "LumoraModel/services/LMMediaWebclientManger.h"
#include "tests/services-media/LoopbackAudio.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/support/ServicesFixture.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace media_test {

// Every engine call as one line, e.g. "AvsQueryConn(88,127.0.0.1,9000,90)",
// "AvsSwitchMicVideo(1,1,0)", "AvsStartMic(2,2)" (index and the callbacks' user text),
// "AvsSetMicAudioInfo(1,4,44100,96,2,16,101)". Results are the ones set below.
class RecordingEngine : public LMAvsEngine {
public:
    int openMedia = 1;
    int openMic = 1;
    int startMic = 1;
    int queryConn = 1;
    // AvsSetRoomMicConfig's answer: count, big video, result.
    int roomMicCount = 0;
    char bigVideo = 0;
    int roomMicConfig = 1;

    std::vector<std::string> calls() const;
    // Calls whose text starts with `prefix`.
    std::vector<std::string> callsOf(const std::string& prefix) const;
    void clear();
    // The user texts AvsStartMic was given, by call.
    std::vector<std::string> startTexts() const;

    int AvsOpenMedia() override;
    int AvsSetToken(int32_t token) override;
    int AvsSetLoginInfo(int32_t token, const char* deviceId, int32_t clientType) override;
    int AvsSetEventCallback(AvsEventCallback callback, int32_t user) override;
    int AvsQueryConn(int64_t userId, const char* address, uint16_t port, const AvsProxyInfo* proxy, int32_t unused,
                     int64_t roomId) override;
    void AvsCloseMedia() override;
    int AvsOpenMic(int32_t index) override;
    int AvsCloseMic(int32_t index) override;
    int AvsStartMic(int32_t index, AvsVideoCallback video, const void* videoUser, AvsAudioCallback audio,
                    const void* audioUser) override;
    int AvsStopMic(int32_t index) override;
    int AvsSetMicAudioInfo(int32_t index, const RKN_STRU_AUDIO_INFO* info) override;
    int AvsSetMicVideoInfo(int32_t index, const RKN_STRU_VIDEO_INFO* info) override;
    int AvsGetMicAudioConfig(int32_t index, RKN_STRU_AUDIO_INFO* out) override;
    int AvsGetMicVideoConfig(int32_t index, AvsVideoConfig* out) override;
    int AvsSwitchMicAudio(uint32_t index, int32_t on, int32_t quiet) override;
    int AvsSwitchMicVideo(uint32_t index, int32_t on, int32_t quiet) override;
    int AvsCalcRTT(int64_t serverId, const char* address, uint16_t port) override;
    int AvsSetRoomMicConfig(const char* text, int32_t* outCount, char* outBigVideo) override;

private:
    void add(std::string call);
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::vector<std::string> startTexts_;
};

// The delegate's calls: "result:<n>", "media:<mic>", "audio:<mic>", and every frame with a
// copy of its pixels.
class RecordingMediaDelegate : public LMMediaWebclientMangerDelegate {
public:
    struct Frame {
        int micIndex, width, height;
        std::vector<uint8_t> pixels;
    };
    std::vector<std::string> events;  // main thread
    std::vector<Frame> frames() const;

    void playMicVideo(const char* pixels, int width, int height, int micIndex) override;
    void OnMediaMessageStart(int micIndex) override { events.push_back("media:" + std::to_string(micIndex)); }
    void OnAudioMessageStart(int micIndex) override { events.push_back("audio:" + std::to_string(micIndex)); }
    void OnConnectionMediaResult(int result) override { events.push_back("result:" + std::to_string(result)); }

private:
    mutable std::mutex mutex_;
    std::vector<Frame> frames_;
};

// Counts "backgroundNoAudioLogOutTime" posts (main thread).
class NotificationCounter {
public:
    NotificationCounter();
    int count() const { return count_; }
    void reset() { count_ = 0; }

private:
    int count_ = 0;
    foundation::NotificationCenter::Observation observation_;
};

class MediaTest : public lumora::testing::ServicesTest {
public:
    static constexpr int64_t kOwnId = 88;
    static constexpr int64_t kRoomId = 90;
    static constexpr int32_t kToken = 4242;
    // Speakers' channels: audio 100 + mic, video 200 + mic.
    static uint32_t audioChannel(int mic) { return 100u + uint32_t(mic); }
    static uint32_t videoChannel(int mic) { return 200u + uint32_t(mic); }

protected:
    void SetUp() override;
    void TearDown() override;

    static LMMediaWebclientManger& manager() { return LMMediaWebclientManger::defaultWebClient(); }

    // A speaker of the room on `mic` with AAC at `rate` Hz, `channels`, 16 bits.
    std::shared_ptr<LMUserItem> AddSpeaker(int mic, int64_t id, int rate = 44100, int channels = 2);
    // The room's servers (name, dotted address, port), as the room manager hands them over.
    void SetServers(const std::vector<std::tuple<std::string, std::string, int>>& servers);
    // The carrier known (as after its answer) with this number.
    void KnowCarrier(int isp);
    // createAvsMeaia, the posted login, and event 3 with `result` as the engine reports it.
    void LogIn(int result = 1);
    // Runs the main loop's posted work.
    static void RunPosted();

    // Makes the manager's player on a loopback device (openPlayer's road); the device is
    // `device` until the player is destroyed.
    void UseLoopbackPlayer();
    std::vector<int16_t> Render(int frames) { return renderSamples(device, frames); }

    std::shared_ptr<LMCurrentUserItem> own;
    std::shared_ptr<LMCurrentRoomItem> room;
    std::shared_ptr<RecordingEngine> engine = std::make_shared<RecordingEngine>();
    RecordingMediaDelegate screen;
    ALCdevice* device = nullptr;
};

}  // namespace media_test
