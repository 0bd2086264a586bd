// Output devices of the received streams and the shared audio mixer thread. Decoded
// frames and PCM leave the engine here, through the microphones' data entries.
#pragma once

#include "avengine/base/AvsKit.h"
#include "avengine/codec/Codec.h"
#include "avengine/endpoint/StreamTypes.h"

#include <atomic>
#include <cstdint>
#include <vector>

class CRemoteStream;

class COutputDevice {
public:
    virtual ~COutputDevice() = default;
    virtual int Start() = 0;
    virtual int Stop() = 0;
    void SetCallback(AvsDataEntry entry, void* user);
    void SetOwner(CRemoteStream* owner) { owner_ = owner; }
    void SetCodec(CCodec* codec) { codec_ = codec; }
    void SetTag(uint32_t tag) { tag_ = tag; }
    uint32_t Tag() const { return tag_; }
    void SetStopped(bool stopped) { stopped_ = stopped ? 1 : 0; }
    bool Stopped() const { return stopped_ != 0; }

protected:
    std::atomic<AvsDataEntry> entry_{nullptr};
    std::atomic<void*> user_{nullptr};
    CRemoteStream* owner_ = nullptr;
    CCodec* codec_ = nullptr;
    uint32_t tag_ = 0;
    std::atomic<int> stopped_{0};
};

class CVideoOutputDevice : public COutputDevice {
public:
    static constexpr int kInputPadding = 64;  // zero bytes the H.264 decoder may read past the data

    CVideoOutputDevice() = default;
    ~CVideoOutputDevice() override;
    void Configure(int width, int height, int bitCount);
    int Start() override;
    int Stop() override;
    // One 50 ms step of the playout thread.
    void PlayoutStep();
    // A packet went into the stream's empty ring: an idle playout thread ticks again.
    void WorkArrived() { period_.Wake(); }

private:
    static void Tick(void* self) { static_cast<CVideoOutputDevice*>(self)->PlayoutStep(); }
    // Until a packet comes, a step with no packet in the ring does nothing (a decoder
    // that conceals late frames excepted), so the thread sleeps.
    static bool Idle(void* self);
    // Steps before the frame in the ring falls due do nothing: they are slept through.
    static uint32_t Quiet(void* self);
    void Allocate();
    void DecodeAndDeliver(const uint8_t* in, int len);

    CPeriod period_;
    std::vector<uint8_t> input_;
    std::vector<uint8_t> decode_;
    int rawSize_ = 0;
    int width_ = 0;
    int height_ = 0;
    int bitCount_ = 0;
    bool frameSeen_ = false;
    bool started_ = false;
};

class CAudioOutputDevice : public COutputDevice {
public:
    static constexpr int kPcmBytes = 44100;
    static constexpr int kPullCapacity = 2048;

    CAudioOutputDevice();
    void SetFormat(int channels, int sampleRate, int bits);
    int Start() override;
    int Stop() override;
    // One step of the mixer for this stream.
    void MixStep();
    int BytesPer20Ms() const { return bytesPer20Ms_; }

private:
    std::vector<int16_t> pcm_;
    std::vector<uint8_t> frame_;
    AvsPcmRecord record_{};
    int bytesPer20Ms_ = 480;
};

class CWaveMixPlay {
public:
    static constexpr uint32_t kPeriodMs = 20;

    ~CWaveMixPlay();
    int Start();
    void Stop();
    void StopAndClear();
    void Add(CRemoteStream* stream);
    // Removes the stream with this channel id; true when the list became empty. The
    // caller stops the mixer after this returns, never under the list lock.
    bool Remove(uint32_t channelId);
    bool Running() const { return running_; }
    size_t Count();
    void DealMixSound();

private:
    static void Tick(void* self) { static_cast<CWaveMixPlay*>(self)->DealMixSound(); }
    // Steps before any stream's next block falls due do nothing: they are slept through;
    // while every stream's ring is empty the mixer sleeps until a packet comes.
    static uint32_t Quiet(void* self);
    static bool Idle(void* self);
    std::atomic<bool> running_{false};
    CAvsMutex listLock_;
    std::vector<CRemoteStream*> streams_;
    CPeriod period_;
};
