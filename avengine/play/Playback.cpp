/*
 * Turns received stream packets into decoded pictures and PCM and hands them to the registered
 * data entries. A video device runs its own 50 ms thread, while audio devices have no thread and
 * are stepped every 20 ms by the shared mixer. In both, a step pulls from the owning stream,
 * decodes into a buffer of the device and calls the entry on that same thread. The idle and quiet
 * checks let these threads sleep through steps that would do nothing. Owner, codec and callback
 * are set from outside; without an owner a step returns at once.
 */
#include "avengine/play/Playback.h"

#include "avengine/endpoint/RemoteStream.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

void COutputDevice::SetCallback(AvsDataEntry entry, void* user)
{
    // user_ is stored before entry_, and the delivering code loads them in the opposite order, so
    // a step that sees the new entry cannot pair it with the previous user.
    user_ = user;
    entry_ = entry;
}

// ---- CVideoOutputDevice ----

CVideoOutputDevice::~CVideoOutputDevice() { Stop(); }

void CVideoOutputDevice::Allocate()
{
    // The product is taken in 64 bits, and its absolute value lets a negative height count by its
    // magnitude. 640 x 480 at 24 bits gives 921600 bytes, and so 230400 + 64 bytes of input below.
    rawSize_ = static_cast<int>(std::llabs(static_cast<long long>(width_) * height_ * bitCount_) / 8);
    decode_.assign(static_cast<size_t>(rawSize_) + 10, 0);
    input_.assign(static_cast<size_t>(rawSize_ / 4) + kInputPadding, 0);
}

void CVideoOutputDevice::Configure(int width, int height, int bitCount)
{
    // An unchanged format returns early, which matters because DecodeAndDeliver calls this after
    // every successful decode and a running device would otherwise reallocate each time.
    if (width == width_ && height == height_ && bitCount == bitCount_)
        return;
    width_ = width;
    height_ = height;
    bitCount_ = bitCount;
    // Before Start only the size is recorded; the buffers are made by Start itself.
    if (started_)
        Allocate();
    else
        rawSize_ = static_cast<int>(std::llabs(static_cast<long long>(width_) * height_ * bitCount_) / 8);
}

int CVideoOutputDevice::Start()
{
    // Buffers and started_ must be ready before the period starts, since its first tick may
    // already pull into input_ and PlayoutStep does nothing while started_ is false.
    Allocate();
    frameSeen_ = false;
    started_ = true;
    period_.SetCallback(&CVideoOutputDevice::Tick, this);
    period_.SetIdleCheck(&CVideoOutputDevice::Idle);
    period_.SetQuietCheck(&CVideoOutputDevice::Quiet);
    if (period_.Start(50) != 1) {
        started_ = false;
        return 0;
    }
    period_.Resume();
    return 1;
}

int CVideoOutputDevice::Stop()
{
    // The playout thread is ended before the buffers it pulls and decodes into are released.
    period_.Pause();
    period_.Stop();
    started_ = false;
    input_.clear();
    input_.shrink_to_fit();
    decode_.clear();
    decode_.shrink_to_fit();
    return 1;
}

bool CVideoOutputDevice::Idle(void* self)
{
    auto* device = static_cast<CVideoOutputDevice*>(self);
    // A concealing codec needs its ticks even with an empty ring, because late frames are decoded
    // from nothing in PlayoutStep; so such a device never reports idle.
    if (!device->owner_ || !device->started_ || (device->codec_ && (device->codec_->GetFlags() & CCodec::kFlagConceal)))
        return false;
    return device->owner_->WaitForWork();
}

uint32_t CVideoOutputDevice::Quiet(void* self)
{
    auto* device = static_cast<CVideoOutputDevice*>(self);
    if (!device->owner_ || !device->started_ || (device->codec_ && (device->codec_->GetFlags() & CCodec::kFlagConceal)))
        return 0;
    return device->owner_->QuietFor();
}

void CVideoOutputDevice::PlayoutStep()
{
    if (!owner_ || !started_)
        return;
    try {
        int len = 0;
        bool marker = false;
        // The padding is held back from the pull, so that the zeros written after a frame of full
        // capacity still fit into input_.
        const int capacity = static_cast<int>(input_.size()) - kInputPadding;
        const int r = owner_->Pull(input_.data(), capacity, &len, &marker);
        if (r == CRemoteStream::kGap) {
            // After a gap, frames are dropped until one arrives with its marker set, which makes
            // frameSeen_ true again.
            frameSeen_ = false;
        } else if (r == CRemoteStream::kLate) {
            if (codec_ && (codec_->GetFlags() & CCodec::kFlagConceal))
                DecodeAndDeliver(nullptr, 0);
        } else if (r == CRemoteStream::kFrame) {
            std::memset(input_.data() + len, 0, kInputPadding);
            if (marker)
                frameSeen_ = true;
            if (frameSeen_)
                DecodeAndDeliver(input_.data(), len);
        }
    } catch (...) {
    }
}

void CVideoOutputDevice::DecodeAndDeliver(const uint8_t* in, int len)
{
    if (Stopped() || !codec_)
        return;
    int outLen = 0;
    if (codec_->Decode(in, len, decode_.data(), rawSize_, &outLen, 1) == 0)
        return;
    // Both values are copied once, so the entry that is tested is the one that gets called even if
    // SetCallback runs meanwhile.
    AvsDataEntry entry = entry_;
    void* user = user_;
    if (entry && outLen > 0 && outLen <= rawSize_) {
        AvsVideoFrame frame{};
        frame.channelId = tag_;
        frame.data = decode_.data();
        frame.size = static_cast<uint32_t>(outLen);
        frame.width = width_;
        frame.height = height_;
        frame.bitCount = bitCount_;
        entry(user, &frame);
    }
    int w = 0, h = 0;
    int16_t bits = 0;
    // The format is taken over only after delivery: Configure can reallocate decode_ and input_,
    // which frame.data and in point into. The frame just delivered therefore carries the earlier
    // dimensions.
    if (codec_->GetFormat(&w, &h, &bits) == 1)
        Configure(w, h, bits);
}

// ---- CAudioOutputDevice ----

CAudioOutputDevice::CAudioOutputDevice() : pcm_(kPcmBytes / 2), frame_(kPullCapacity) {}

void CAudioOutputDevice::SetFormat(int channels, int sampleRate, int bits)
{
    record_.channels = static_cast<uint16_t>(channels);
    record_.sampleRate = static_cast<uint32_t>(sampleRate);
    record_.bits = static_cast<uint16_t>(bits);
    // Bits per second times 20 ms, divided by 8 bits and 1000 ms: 48000 Hz, 2 channels and 16 bits
    // give 3840 bytes.
    bytesPer20Ms_ = sampleRate * channels * bits * 20 / 8000;
}

int CAudioOutputDevice::Start()
{
    record_.length = 0;
    record_.channelId = tag_;
    return 1;
}

int CAudioOutputDevice::Stop()
{
    SetCallback(nullptr, nullptr);
    return 1;
}

void CAudioOutputDevice::MixStep()
{
    if (!owner_)
        return;
    owner_->CatchUp();
    int len = 0;
    // The pull comes before the checks for a stopped device or a missing codec, so such a stream
    // goes on pulling and its data is dropped. A gap or a late block delivers nothing.
    const int r = owner_->Pull(frame_.data(), kPullCapacity, &len, nullptr);
    if (r != CRemoteStream::kFrame || Stopped() || !codec_)
        return;
    int outLen = 0;
    if (codec_->Decode(frame_.data(), len, reinterpret_cast<uint8_t*>(pcm_.data()), kPcmBytes, &outLen, 1) == 0)
        return;
    AvsDataEntry entry = entry_;
    void* user = user_;
    // A null user also suppresses the call: Stop clears user_ before entry_, so a step in between
    // can still load the old entry.
    if (!entry || !user || outLen <= 0)
        return;
    // The record describes the PCM as delivered, whatever the stream announced.
    int channels = 0, rate = 0;
    if (auto* audio = dynamic_cast<CAudioCodec*>(codec_); audio && audio->DecodedFormat(&channels, &rate) == 1) {
        record_.channels = static_cast<uint16_t>(channels);
        record_.sampleRate = static_cast<uint32_t>(rate);
    }
    record_.channelId = tag_;
    record_.pcm = pcm_.data();
    record_.length = static_cast<uint32_t>(std::min(outLen, kPcmBytes));
    entry(user, &record_);
}

// ---- CWaveMixPlay ----

CWaveMixPlay::~CWaveMixPlay() { Stop(); }

int CWaveMixPlay::Start()
{
    // Stopping first makes a second Start a restart rather than a second run of the same period.
    Stop();
    running_ = true;
    period_.SetCallback(&CWaveMixPlay::Tick, this);
    period_.SetQuietCheck(&CWaveMixPlay::Quiet);
    period_.SetIdleCheck(&CWaveMixPlay::Idle);
    if (period_.Start(kPeriodMs) != 1) {
        running_ = false;
        return 0;
    }
    period_.Resume();
    return 1;
}

void CWaveMixPlay::Stop()
{
    if (!running_)
        return;
    period_.Pause();
    period_.Stop();
    running_ = false;
}

void CWaveMixPlay::StopAndClear()
{
    // The mixer's callbacks take listLock_ too, so the thread is stopped before the lock is taken;
    // the other order could leave the two waiting for each other.
    Stop();
    CAvsAutoLock lock(listLock_);
    streams_.clear();
}

void CWaveMixPlay::Add(CRemoteStream* stream)
{
    CAvsAutoLock lock(listLock_);
    // The stream learns the period before it joins the list, so it has something to wake by the
    // time Idle asks it to wait for work.
    stream->SetMixerPeriod(&period_);
    streams_.push_back(stream);
}

bool CWaveMixPlay::Remove(uint32_t channelId)
{
    CAvsAutoLock lock(listLock_);
    streams_.erase(std::remove_if(streams_.begin(), streams_.end(),
                                  [&](CRemoteStream* s) { return s->ChannelId() == channelId; }),
                   streams_.end());
    return streams_.empty();
}

size_t CWaveMixPlay::Count()
{
    CAvsAutoLock lock(listLock_);
    return streams_.size();
}

uint32_t CWaveMixPlay::Quiet(void* self)
{
    auto* mixer = static_cast<CWaveMixPlay*>(self);
    try {
        CAvsAutoLock lock(mixer->listLock_);
        // A stream with an empty ring was told by the idle check to wake the mixer.
        uint32_t quiet = UINT32_MAX;
        // The shortest wait among streams with pending packets wins: 30 and 10 give 10, and a 0
        // ends the search. If no stream has any, the result is 0, not the UINT32_MAX start value.
        for (CRemoteStream* s : mixer->streams_)
            if (s->Pending() > 0 && (quiet = std::min(quiet, s->QuietFor())) == 0)
                break;
        return quiet == UINT32_MAX ? 0 : quiet;
    } catch (...) {
        return 0;
    }
}

bool CWaveMixPlay::Idle(void* self)
{
    auto* mixer = static_cast<CWaveMixPlay*>(self);
    try {
        CAvsAutoLock lock(mixer->listLock_);
        // An empty list does not count as idle.
        bool idle = !mixer->streams_.empty();
        for (CRemoteStream* s : mixer->streams_)
            idle = s->WaitForWork() && idle;  // each empty ring is to tell the next insert
        return idle;
    } catch (...) {
        return false;
    }
}

void CWaveMixPlay::DealMixSound()
{
    try {
        // The lock is held through decoding and the data entries, so a slow entry delays Add,
        // Remove and Count. Each stream is delivered separately; no samples are summed here.
        CAvsAutoLock lock(listLock_);
        for (CRemoteStream* s : streams_) {
            // The cast is unchecked: streams added to the mixer must have a CAudioOutputDevice or
            // no device.
            if (auto* dev = static_cast<CAudioOutputDevice*>(s->Device()))
                dev->MixStep();
        }
    } catch (...) {
    }
}
