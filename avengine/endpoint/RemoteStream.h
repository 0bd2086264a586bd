// One received stream: its jitter ring (packets of one frame share a timestamp; a frame
// of several packets starts with a packet whose extension carries the packet count),
// its statistics, its output device and decoder.
#pragma once

#include "avengine/codec/Codec.h"
#include "avengine/endpoint/StreamTypes.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class COutputDevice;
class CPeriod;

struct AvsStreamStats {
    uint32_t received = 0;      // packets taken into frames this interval
    uint32_t lost = 0;          // packets skipped or dropped this interval
    uint32_t cumulativeLost = 0;
    uint32_t framesDelivered = 0;
    bool seqInitialised = false;
    uint16_t highestSeq = 0;
    uint32_t cycles = 0;
    uint32_t baseSeq = 0;
    double jitter = 0;
    uint32_t jitterReport = 0;
    uint32_t prevTimestamp = 0;
    uint32_t prevArrival = 0;
    float averageLossRatio = 0;
    float serverLossFraction = 0;
    float averageServerLossFraction = 0;

    uint32_t ExtendedHighest() const { return cycles + highestSeq; }
};

class CRemoteStream {
public:
    static constexpr int kSlotBytes = 1024;

    enum PullResult : int { kNothing = 0, kFrame = 1, kGap = -1, kLate = 2 };

    CRemoteStream(int64_t endpointId, int entryIndex, AvsAudioClock* clock);
    ~CRemoteStream();
    CRemoteStream(const CRemoteStream&) = delete;
    CRemoteStream& operator=(const CRemoteStream&) = delete;

    int Configure(uint8_t kind, const STRU_STREAM_DESC& desc);
    // Ring configuration without device or decoder (the ring alone).
    void ConfigureRing(uint8_t kind, int slots, int minDelay, int maxDelay);
    int Start();
    void StopDevice();
    void SetTag(uint32_t channelId);

    // Receive thread: one RTP packet (header and payload).
    void Insert(const uint8_t* packet, int len);
    // Playout: copies the payload of the frame at the head into buf.
    int Pull(uint8_t* buf, int capacity, int* len, bool* marker);
    // Playout: true when the ring holds no packet, and then the next packet inserted
    // tells the audio mixer's period given here, or the video output device
    // (WorkArrived) once the packet completes a frame; false while there is one.
    bool WaitForWork();
    void SetMixerPeriod(CPeriod* period) { mixerPeriod_ = period; }
    // Playout: for how many milliseconds from now the frame at the head cannot be due, the
    // ring and the audio clock standing as they are; 0 when it may be due now or when
    // nothing tells (an empty ring, no timing yet).
    uint32_t QuietFor();
    // Audio: discards frames when the ring holds far more than the maximum delay.
    void CatchUp();

    int64_t EndpointId() const { return endpointId_; }
    int EntryIndex() const { return entryIndex_; }
    uint8_t Kind() const { return kind_; }
    uint8_t CodecCode() const { return codecCode_; }
    uint32_t ChannelId() const { return channelId_; }
    COutputDevice* Device() { return device_.get(); }
    CCodec* Codec() { return codec_.get(); }
    void SetMuted(bool muted);

    // Statistics, read and rolled by the RTCP thread.
    AvsStreamStats Stats();
    template <typename F>
    void WithStats(F&& f)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        f(stats_);
    }
    int MinDelay() const { return minDelay_; }
    int MaxDelay() const { return maxDelay_; }
    int Pending();

private:
    struct Slot {
        std::vector<uint8_t> bytes;
        int length = 0;
        bool filled = false;
        uint16_t seq = 0;
        uint32_t ts = 0;
        bool marker = false;
        bool ext = false;
        uint16_t count = 0;  // extension field: frame packet count, 0 = continuation
        int headerLength = 0;
    };

    int Readiness(uint32_t now);
    // Whether every packet of the frame of the packet at slot `at` is in the ring.
    bool FrameCompleteAt(int at) const;
    int PullLocked(uint8_t* buf, int capacity, int* len, bool* marker);
    void UpdateStats(uint16_t seq, uint32_t ts, uint32_t now);
    int Next(int i) const { return (i + 1) % n_; }
    int Prev(int i) const { return (i + n_ - 1) % n_; }

    const int64_t endpointId_;
    const int entryIndex_;
    AvsAudioClock* clock_;
    uint8_t kind_ = 0;
    uint8_t codecCode_ = 0;
    uint32_t channelId_ = 0;
    std::unique_ptr<COutputDevice> device_;
    std::unique_ptr<CCodec> codec_;

    std::mutex mutex_;  // ring, playout state and statistics
    std::vector<Slot> ring_;
    int n_ = 0;
    int r_ = 0;
    int w_ = 0;
    bool timingPending_ = true;
    uint32_t lastPull_ = 0;
    uint32_t lastFrameTs_ = 0;
    bool framePulled_ = false;
    uint16_t expected_ = 0;
    bool expectedValid_ = false;  // E means something once a packet was taken
    int frameInterval_ = 100;
    bool workAwaited_ = false;  // the video device or the mixer sleeps until the next insert
    std::atomic<CPeriod*> mixerPeriod_{nullptr};
    int minDelay_ = 180;
    int maxDelay_ = 480;
    AvsStreamStats stats_;
};
