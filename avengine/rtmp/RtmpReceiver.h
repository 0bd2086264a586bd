// One microphone of the RTMP player: its RTMP session, the packet ring between the select
// thread (writer) and the microphone's own thread (reader, decoder, callbacks), and the
// player's select context that reads every connected session.
#pragma once

#include "avengine/base/AvsKit.h"
#include "avengine/rtmp/RtmpCodecs.h"
#include "avengine/rtmp/RtmpPlayer.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct RTMP;
struct RTMPPacket;

enum : uint8_t { kRtmpAudioPacket = 8, kRtmpVideoPacket = 9 };

struct RtmpMediaPacket {
    uint8_t type = 0;
    uint32_t timestamp = 0;
    std::vector<uint8_t> body;
};

// Single writer, single reader; a power-of-two number of slots, one always left free.
class RtmpPacketRing {
public:
    static constexpr uint32_t kSize = 256;
    ~RtmpPacketRing() { Clear(); }
    // Takes the packet; false (packet left with the caller) when the ring is full.
    bool Write(std::unique_ptr<RtmpMediaPacket>& packet);
    std::unique_ptr<RtmpMediaPacket> Read();
    // Only while neither side runs.
    void Clear();

private:
    std::array<RtmpMediaPacket*, kSize> slots_{};
    std::atomic<uint32_t> read_{0};
    std::atomic<uint32_t> write_{0};
};

// The process-wide lock around the select loops' use of RTMP sessions.
std::recursive_mutex& RtmpSessionLock();

// Reports a status with the player's callback and user.
struct RtmpStatusSink {
    RtmpStatusCallback callback = nullptr;
    void* user = nullptr;
    void Report(int32_t code, const void* info, int32_t mic) const;
};

// A status raised by the select thread, reported once its locks are released.
struct RtmpPendingStatus {
    RtmpStatusSink sink;
    int32_t code = 0;
    const void* info = nullptr;  // the receiver, as an opaque token
    std::string text;            // stream state: the code text (info then points to it)
    int32_t mic = 0;
    void Report() const { sink.Report(code, text.empty() ? info : text.c_str(), mic); }
};

class RtmpSelectContext;

class RtmpMicReceiver {
public:
    RtmpMicReceiver(int index, std::string url, const RtmpStatusSink& status, RtmpSelectContext* select,
                    const void* player);
    ~RtmpMicReceiver();
    RtmpMicReceiver(const RtmpMicReceiver&) = delete;
    RtmpMicReceiver& operator=(const RtmpMicReceiver&) = delete;

    // Stores the callbacks and starts the thread: 0, or the thread-creation error.
    int Start(RtmpAudioCallback audio, int* audioUser, RtmpVideoCallback video, const char* videoUser, int32_t bitrate);
    // Clears run, audio and video and waits for the thread; returns the join result (0).
    int Stop();
    // type 0 audio, 1 video; queues the request the select thread sends to the server.
    void SetState(int16_t type, int16_t value);

    // Microphone thread: what one media packet does.
    void HandlePacket(const RtmpMediaPacket& packet);
    // Select thread.
    bool TakePendingRequest(int16_t* type, bool* on);
    // Reads one RTMP packet: 1 read (or a part of one), 0 when the session failed or ended.
    // Statuses it raises are added to statuses.
    int ReadOnce(std::vector<RtmpPendingStatus>* statuses);
    // What a whole packet read from session r does: media into the ring; a message librtmp
    // may read (rtmp_amf::ServerPacketAcceptable) to it, an onStatus code raised; any other
    // dropped with a console line. The packet stays the caller's to free.
    void TakePacket(RTMP* r, RTMPPacket& packet, std::vector<RtmpPendingStatus>* statuses);
    // Sends a pending state request, once.
    void WritePending();
    RTMP* session() const { return session_; }
    int index() const { return index_; }
    const std::string& url() const { return url_; }
    RtmpPacketRing& ring() { return ring_; }
    void ReportStatus(int32_t code, const void* info) const { status_.Report(code, info, index_); }

    bool keyFrameSeen() const { return keyFrameSeen_; }
    uint32_t lastTimestamp() const { return lastTimestamp_; }
    uint64_t audioBytes() const { return audioBytes_; }
    uint64_t videoBytes() const { return videoBytes_; }

private:
    void Run();
    bool Connect();
    void Disconnect();

    const int index_;
    const std::string url_;
    std::vector<char> urlBuffer_;  // the session keeps pointers into it
    const RtmpStatusSink status_;
    RtmpSelectContext* const select_;
    const void* const player_;
    RTMP* session_ = nullptr;
    RtmpPacketRing ring_;

    std::atomic<bool> run_{false};
    std::atomic<bool> audioOn_{true};
    std::atomic<bool> videoOn_{true};
    std::atomic<bool> keyFrameSeen_{false};

    std::mutex requestLock_;
    int16_t requestType_ = 0;
    bool requestValue_ = false;
    bool requestPending_ = false;

    std::unique_ptr<RtmpAudioDecoder> audioDecoder_;
    std::unique_ptr<RtmpVideoDecoder> videoDecoder_;
    RtmpVideoInfo videoInfo_{0, 0, 12, 10};
    RtmpAudioInfo audioInfo_{2, 0, 44100, 16};

    std::atomic<uint32_t> lastTimestamp_{0};
    std::atomic<uint64_t> audioBytes_{0};
    std::atomic<uint64_t> videoBytes_{0};

    RtmpAudioCallback audioCallback_ = nullptr;
    int* audioUser_ = nullptr;
    RtmpVideoCallback videoCallback_ = nullptr;
    const char* videoUser_ = nullptr;
    int32_t bitrate_ = 0;
    CAvsThread thread_;
};

// The player's select thread: reads every registered session when its socket is readable
// (or librtmp holds bytes of it) and sends pending state requests.
class RtmpSelectContext {
public:
    RtmpSelectContext();
    ~RtmpSelectContext();
    RtmpSelectContext(const RtmpSelectContext&) = delete;
    RtmpSelectContext& operator=(const RtmpSelectContext&) = delete;

    // A connected session; the first registration starts the thread.
    void Register(RtmpMicReceiver* receiver);
    // Call under RtmpSessionLock(); afterwards the select thread no longer touches it.
    void Unregister(RtmpMicReceiver* receiver);
    // Wakes the thread (a pending request or a new entry).
    void Wake();
    // Stops and joins the thread.
    void Stop();

private:
    struct Entry {
        RtmpMicReceiver* receiver;
        uint64_t generation;
    };
    void Loop();

    std::mutex lock_;
    std::vector<Entry> entries_;
    uint64_t generation_ = 0;
    int wake_[2] = {-1, -1};
    std::atomic<bool> running_{false};
    bool started_ = false;
    CAvsThread thread_;
};
