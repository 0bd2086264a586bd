// The engine's entry functions against the simulated media server (python3 -m peers) on
// loopback: one service per test binary, a fresh engine per test, every engine event
// recorded, the media server's commands and records, and sinks for decoded media.
#pragma once

#include "avengine/AvsApi.h"
#include "avengine/client/AvsClient.h"
#include "avengine/transfer/Transfer.h"
#include "tests/avengine/support/EventLog.h"
#include "tests/avengine/support/ManualClock.h"
#include "tests/support/PeerService.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mediatest {

using nlohmann::json;

constexpr int64_t kUser = 880011;
constexpr int32_t kToken = 4242;
constexpr int64_t kRoom = 77;

// The service shared by every test of the binary; started on first use.
lumora::testing::PeerService& Service();
lumora::testing::Endpoint MediaServer(int index = 0);

// POST /media/<command>; a failed command fails the test and returns null.
json Command(const std::string& command, const json& body = json::object());
// What the media servers received, in arrival order; kind "" for every entry, server -1
// for both servers.
std::vector<json> Received(const std::string& kind = "", int server = -1);

uint32_t Crc32(const uint8_t* data, size_t size);
// Waits on the wall clock (bounded) until done() holds; false on time-out.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000);

// One decoded picture or PCM block as the application's callback saw it.
struct VideoCall {
    uint32_t tick;
    uint32_t channel;
    int width, height;
    std::vector<uint8_t> bytes;
};
struct AudioCall {
    uint32_t tick;
    std::vector<uint8_t> bytes;
};

// The two media callbacks of one microphone.
class Sink {
public:
    static int OnVideo(const void* user, const AvsVideoFrame* frame);
    static int OnAudio(const void* user, const void* pcm, int32_t length);
    size_t Videos();
    size_t Audios();
    std::vector<VideoCall> Video();
    std::vector<AudioCall> Audio();

private:
    std::mutex m_;
    std::vector<VideoCall> video_;
    std::vector<AudioCall> audio_;
};

// An open engine with its event callback, reset service state and helpers. The engine
// clock is the clock installed before construction (a stepped one or the system clock).
class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    bool opened() const { return opened_; }
    avstest::EventLog events;

    // AvsQueryConn to a media server; with waitForLogin, waits for event 3.
    int Connect(int server = 0, bool waitForLogin = true);
    // Opens a microphone, sets its formats (channel 0 leaves a kind out) and starts it.
    void StartMic(int index, Sink* sink, uint32_t audioChannel, uint32_t videoChannel,
                  const RKN_STRU_AUDIO_INFO& audio = {4, 44100, 96, 2, 16, 0},
                  const RKN_STRU_VIDEO_INFO& video = {7, 15, 352, 288, 24, 0});
    // A sink that lives until the engine is closed (a failed test may leave microphones
    // running).
    Sink& NewSink();
    CEndPoint* EndPoint() { return CAvsClient::Instance().EndPoint(); }
    int64_t PacketsIn() { return EndPoint() ? EndPoint()->ReceivedPacketCount() : 0; }
    // Waits until the end point took n packets in all.
    bool WaitPacketsIn(int64_t n, int timeoutMs = 10000);
    // The sequence number of the engine's last session packet: it moves with every login,
    // keep-alive, acknowledgement and switch request sent.
    uint16_t LastControlSequence();
    // Everything the engine sent to server 0 before this call has been received there (a
    // round-trip probe goes out on the same socket and is waited for); returns what the
    // media servers received up to then.
    std::vector<json> Flush();
    // Everything server 0 sent before this call has been handled by the engine's receive
    // thread: a packet asking for an ECHO is sent and its ECHO waited for.
    void Barrier();
    // The engine's address as the media server sees it.
    std::string ClientAddress();

private:
    bool opened_ = false;
    size_t probes_ = 0;
    std::vector<std::unique_ptr<Sink>> sinks_;
};

// Streams the given job and waits until it has ended; returns the "stream" answer with the
// final state of each stream under "status".
json StreamAndWait(const json& job, int timeoutSeconds = 60);
// The plan of a job's stream: frame_list of that ssrc.
std::vector<json> FrameList(int job, uint32_t ssrc);

}  // namespace mediatest
