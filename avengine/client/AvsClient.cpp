/*
 * Runs the process-wide media client and exposes it as plain C functions that forward to the
 * single instance. Open brings up the endpoint and routes its events and the session's through
 * EventFilter; OpenMic fills a slot with its configuration and microphone, StartMic attaches it,
 * and Close takes everything down. A room configuration has to be set before OpenMic to reach that
 * slot. lock_ guards the slots and the endpoint pointer, while the probe list and the deferred
 * jobs have mutexes of their own. Stop and close calls made inside a media callback are handed to
 * a worker thread.
 */
#include "avengine/client/AvsClient.h"

#include "RoomKernel/base/KernelConsole.h"
#include "avengine/AvsApi.h"
#include "avengine/base/ByteKit.h"
#include "avengine/codec/CodecModule.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---- CAvsProbeList ----

void CAvsProbeList::SetEndPoint(IEndPoint* ep)
{
    std::lock_guard<std::mutex> lock(mutex_);
    endPoint_ = ep;
}

void CAvsProbeList::Clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    probes_.clear();
}

size_t CAvsProbeList::Pending()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return probes_.size();
}

// Builds an RTCP sender report carrying the current NTP time, remembers it with its send tick and
// sends it; MatchProbe later recognises the reply by that time. Returns 0 without an endpoint,
// otherwise the result of SendRaw.
int CAvsProbeList::SendProbe(const char* address, uint16_t port)
{
    IEndPoint* ep;
    MediaServer m{};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ep = endPoint_;
        if (!ep)
            return 0;
        uint32_t sec = 0, frac = 0;
        AvsNtpNow(&sec, &frac);
        // The limit is the exact packet size: 1 + 1 + 2 + 6 x 4 = 28 bytes. The length field holds
        // 6 because RTCP counts 32-bit words minus one: 28 / 4 - 1.
        AvsBeWriter w(28);
        w.u8(0x80);
        w.u8(200);
        w.u16(6);
        w.u32(0);
        w.u32(sec);
        w.u32(frac);
        w.u32(0);
        w.u32(0);
        w.u32(0);
        AvsCopyText(m.address, sizeof m.address, address);
        m.port = port;
        m.sendTick = AvsTickMs();
        std::memcpy(m.probe, w.data().data(), sizeof m.probe);
        // Listed before it is sent, so that a quick reply already finds its entry. The send runs
        // after the mutex is released and does not hold up MatchProbe.
        probes_.push_back(m);
    }
    return ep->SendRaw(m.probe, sizeof m.probe, address, port);
}

// Looks for the probe that a report block answers, by port, address and echoed time, and fills in
// rttMs. The entry is removed on a match, so a repeated reply to the same probe returns 0.
int CAvsProbeList::MatchProbe(AvsRttResult* result)
{
    if (!result || !result->address || !result->reportBlock)
        return 0;
    AvsBeReader block(result->reportBlock, 24);
    uint32_t lastSr = 0;
    // In an RTCP report block the last-SR field follows 16 bytes of source id, loss, highest
    // sequence number and jitter.
    block.skip(16);
    block.u32(lastSr);
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = probes_.begin(); it != probes_.end(); ++it) {
        if (it->port != result->port || std::strcmp(it->address, result->address) != 0)
            continue;
        AvsBeReader probe(it->probe, sizeof it->probe);
        uint32_t sec = 0, frac = 0;
        probe.skip(8);
        probe.u32(sec);
        probe.u32(frac);
        // Last-SR echoes the middle 32 bits of the 64-bit NTP time: sec 0x11223344 and frac
        // 0x55667788 give 0x33445566.
        const uint32_t middle = (sec << 16) | (frac >> 16);
        if (middle != lastSr)
            continue;
        // Until the reply arrived, not until the receive thread came to it.
        result->rttMs = static_cast<int32_t>(AvsArrivalTickMs() - it->sendTick);
        probes_.erase(it);
        return 1;
    }
    return 0;
}

// ---- CAvsClient ----

CAvsClient& CAvsClient::Instance()
{
    static CAvsClient client;
    return client;
}

CAvsClient::CAvsClient() { std::srand(AvsTickMs()); }

CAvsClient::~CAvsClient()
{
    Close();
    StopDeferWorker();
}

bool CAvsClient::IsOpen()
{
    CAvsAutoLock lock(lock_);
    return open_;
}

CEndPoint* CAvsClient::EndPoint()
{
    CAvsAutoLock lock(lock_);
    return endPoint_.get();
}

int32_t CAvsClient::StartedCount()
{
    CAvsAutoLock lock(lock_);
    return started_;
}

// Sorts events from the endpoint and the session: a round-trip report goes on only if it answers a
// listed probe, a starved report goes to the session alone, and the rest reach the application
// unchanged.
void CAvsClient::EventFilter(void* self, int code, const void* data)
{
    auto* client = static_cast<CAvsClient*>(self);
    if (code == kAvsEventRtt) {
        // A copy, because the event data is const and MatchProbe writes rttMs into it.
        auto result = *static_cast<const AvsRttResult*>(data);
        if (!client->probes_.MatchProbe(&result))
            return;
        // Loaded once into a local, since Close can clear eventCb_ from another thread between the
        // test and the call.
        AvsEventCallback cb = client->eventCb_;
        if (cb)
            cb(client->eventUser_, code, &result);
        return;
    }
    if (code == kAvsEventStarved) {
        client->session_.OnStarvedReport();
        return;
    }
    AvsEventCallback cb = client->eventCb_;
    if (cb)
        cb(client->eventUser_, code, data);
}

int CAvsClient::Open()
{
    CAvsAutoLock lock(lock_);
    if (open_)
        return 1;
    if (!endPoint_)
        endPoint_ = std::make_unique<CEndPoint>();
    probes_.SetEndPoint(endPoint_.get());
    // Set before the port search: Close tears down only while open_ is true, and a failed search
    // relies on it to clean up.
    open_ = true;
    std::srand(AvsTickMs());
    bool opened = false;
    for (int i = 0; i < 100 && !opened; ++i)
        opened = endPoint_->Open(static_cast<uint16_t>(std::rand() % 500 + 5000)) == 1;
    if (!opened) {
        Close();
        return 0;
    }
    endPoint_->SetEventCallback(&CAvsClient::TransferEventThunk, this);
    session_.SetCallback(&CAvsClient::EventFilter, this);
    for (auto& d : sendDevices_)
        d.Attach(endPoint_.get());
    static std::atomic<bool> codecsAsked{false};
    // The flag is static and Close leaves it set, so reopening the client does not start the
    // loader again.
    if (!codecsAsked.exchange(true))
        codecLoader_.Start("AvsCodecLoad", false, [] { AvsLoadCodecModule(); });
    return 1;
}

void CAvsClient::Close()
{
    if (AvsInMediaCallback()) {
        SilenceCallingDevice(-1);
        // The callback mark belongs to the calling thread, so on the worker Close passes this
        // branch and does the full teardown.
        Defer([this] { Close(); });
        return;
    }
    // Comes before the lock below because a running job such as CloseMic needs lock_ itself;
    // joining the worker with the lock held would hang.
    StopDeferWorker();
    CAvsAutoLock lock(lock_);
    if (open_) {
        session_.StopHeartbeat();
        if (endPoint_)
            endPoint_->Stop();
        session_.Close();
        // From here SendProbe finds no endpoint and returns 0. Send devices and microphones are
        // likewise detached before the endpoint they were given is destroyed.
        probes_.SetEndPoint(nullptr);
        probes_.Clear();
        for (auto& d : sendDevices_)
            d.Detach();
        for (auto& m : mics_)
            if (m)
                m->DetachStreams();
        if (endPoint_) {
            endPoint_->Close();
            endPoint_.reset();
        }
        codecLoader_.Join();
        open_ = false;
        started_ = 0;
        std::srand(AvsTickMs());
        eventCb_ = nullptr;
        eventUser_ = 0;
        for (int i = 0; i < kMics; ++i) {
            configs_[i].reset();
            mics_[i].reset();
        }
    }
    // Outside the open_ test, so Close also forgets a room configuration that was set while the
    // client was not open.
    hasConfig_ = false;
}

int CAvsClient::QueryConn(int64_t userId, const char* address, uint16_t port, const AvsProxyInfo* proxy, int64_t roomId)
{
    CAvsAutoLock lock(lock_);
    if (userId == 0 || !address || port == 0)
        return 0;
    return session_.Connect(endPoint_.get(), userId, address, port, proxy, roomId);
}

int CAvsClient::SetLoginInfo(int32_t token, const char* deviceId, int32_t clientType)
{
    // The cast keeps the bits: a token of -1 reaches the session as 0xFFFFFFFF.
    return session_.SetLoginInfo(static_cast<uint32_t>(token), deviceId, clientType);
}

int CAvsClient::SetToken(int32_t token)
{
    session_.SetToken(static_cast<uint32_t>(token));
    return 1;
}

int CAvsClient::OpenMic(int32_t index)
{
    CAvsAutoLock lock(lock_);
    // An occupied slot is refused, so a second OpenMic returns 0 until CloseMic or Close frees the
    // index.
    if (index < 0 || index >= kMics || configs_[index] || mics_[index])
        return 0;
    auto record = std::make_unique<AvsMicConfigRecord>();
    std::memset(record.get(), 0, sizeof *record);
    // The slot takes its own copy now, and a later SetRoomMicConfig does not change it. Without a
    // room configuration the record stays all zeros.
    if (hasConfig_) {
        roomConfig_.ReadAudio(static_cast<uint32_t>(index), &record->audio);
        roomConfig_.ReadVideo(static_cast<uint32_t>(index), &record->video);
    }
    configs_[index] = std::move(record);
    mics_[index] = std::make_unique<CMicrophone>(index);
    return 1;
}

int CAvsClient::CloseMic(int32_t index)
{
    if (AvsInMediaCallback()) {
        SilenceCallingDevice(index);
        Defer([this, index] { CloseMic(index); });
        // 1 means the request was taken, not that the microphone is closed: the index is checked
        // only when the job runs.
        return 1;
    }
    CAvsAutoLock lock(lock_);
    if (!Exists(index))
        return 0;
    configs_[index].reset();
    mics_[index].reset();
    return 1;
}

int CAvsClient::GetMicAudioConfig(int32_t index, RKN_STRU_AUDIO_INFO* out)
{
    CAvsAutoLock lock(lock_);
    if (!Exists(index) || !out)
        return 0;
    // Converts the record stored by OpenMic; values given later through SetMicAudioInfo do not
    // show up here.
    return AvsConvertAudioConfig(configs_[index]->audio, out);
}

int CAvsClient::GetMicVideoConfig(int32_t index, AvsVideoConfig* out)
{
    CAvsAutoLock lock(lock_);
    if (!Exists(index) || !out)
        return 0;
    return AvsConvertVideoConfig(configs_[index]->video, out);
}

int CAvsClient::StartMic(int32_t index, AvsVideoCallback vcb, const void* vuser, AvsAudioCallback acb, const void* auser)
{
    CAvsAutoLock lock(lock_);
    if (!open_ || !Exists(index))
        return 0;
    CMicrophone* mic = mics_[index].get();
    // Callbacks are set before attaching, so that media arriving right afterwards already finds
    // them.
    mic->SetVideoCallback(vcb, vuser);
    mic->SetAudioCallback(acb, auser);
    const int result = mic->Attach(endPoint_.get());
    if (index != 0 && result == 1) {
        // Index 0 is not counted. The first other microphone takes started_ from 0 to 1 and leaves
        // the mix mode alone; the second finds 1 > 0 and switches send device 0 to mode 2.
        if (started_++ > 0)
            sendDevices_[0].SetMixMode(2);
    }
    return result;
}

int CAvsClient::StopMic(int32_t index)
{
    if (AvsInMediaCallback()) {
        SilenceCallingDevice(index);
        Defer([this, index] { StopMic(index); });
        return 1;
    }
    CAvsAutoLock lock(lock_);
    if (!Exists(index))
        return 0;
    mics_[index]->DetachStreams();
    if (index != 0 && started_ > 0) {
        // Compares the count before the decrement: going from 3 to 2 keeps the mode, going from 2
        // to 1 sets it back to 0.
        if (started_-- <= 2)
            sendDevices_[0].SetMixMode(0);
    }
    return 1;
}

int CAvsClient::SetMicAudioInfo(int32_t index, const RKN_STRU_AUDIO_INFO* info)
{
    CAvsAutoLock lock(lock_);
    if (!Exists(index) || !info)
        return 0;
    STRU_AUDIO_INFO_EX ex{};
    AvsConvertAudioInfo(*info, &ex);
    return mics_[index]->SetAudioInfo(&ex);
}

int CAvsClient::SetMicVideoInfo(int32_t index, const RKN_STRU_VIDEO_INFO* info)
{
    CAvsAutoLock lock(lock_);
    if (!Exists(index) || !info)
        return 0;
    STRU_VIDEO_INFO_EX ex{};
    AvsConvertVideoInfo(*info, &ex);
    return mics_[index]->SetVideoInfo(&ex);
}

int CAvsClient::SetEventCallback(AvsEventCallback cb, int32_t user)
{
    // The user value is stored before the callback, and EventFilter reads them in the opposite
    // order, so a thread that sees the new callback also sees its user value.
    eventUser_ = user;
    eventCb_ = cb;
    return 1;
}

int CAvsClient::CalcRTT(const char* address, uint16_t port)
{
    // A probe entry holds 15 characters and a terminator. A longer address would be stored cut
    // short and could not match the reply's address.
    if (!address || std::strlen(address) > 15)
        return 0;
    return probes_.SendProbe(address, port);
}

int CAvsClient::SetRoomMicConfig(const char* text, int32_t* outCount, char* outBigVideo)
{
    int count = 0;
    char big = 0;
    const int r = roomConfig_.Parse(text, &count, &big);
    // With null text the caller's outputs are left untouched.
    if (text) {
        if (outCount)
            *outCount = count;
        if (outBigVideo)
            *outBigVideo = big;
    }
    // A parse result other than 1 also turns off an earlier configuration, so microphones opened
    // afterwards start from zeroed records.
    hasConfig_ = r == 1;
    return r;
}

int CAvsClient::SwitchMic(uint32_t index, int32_t on, int32_t quiet, int32_t kind)
{
    CAvsAutoLock lock(lock_);
    // Compared as unsigned, so a negative number passed by a caller is out of range too and
    // becomes -1.
    const int32_t i = index < static_cast<uint32_t>(kMics) ? static_cast<int32_t>(index) : -1;
    const bool exists = i >= 0 && Exists(i);
    uint32_t channel = 0;
    if (exists) {
        if (kind == 1) {
            mics_[i]->SwitchAudio(on);
            channel = mics_[i]->AudioChannelId();
        } else {
            mics_[i]->SwitchVideo(on);
            channel = mics_[i]->VideoChannelId();
        }
    }
    // The session is told even when the slot is not open. For index 20 the message carries 20 with
    // channel 0, and the call still returns 0.
    if (!quiet)
        session_.SendSwitch(static_cast<int32_t>(index), static_cast<int32_t>(channel), kind, on);
    return exists ? 1 : 0;
}

void CAvsClient::SilenceCallingDevice(int32_t index)
{
    // Only the device whose callback asks is known without the client's lock (which the
    // callback's thread must not wait for); its callbacks end here, the rest when the
    // deferred work runs.
    CMediaDevice* dev = CMediaDevice::Calling();
    if (!dev)
        return;
    // A calling device that is not a microphone gives null here and is silenced only by a negative
    // index.
    const auto* mic = dynamic_cast<CMicrophone*>(dev);
    if (index < 0 || (mic && mic->Index() == index))
        dev->Silence();
}

void CAvsClient::Defer(std::function<void()> work)
{
    std::lock_guard<std::mutex> lock(deferLock_);
    // Work that arrives while the worker is being stopped is dropped.
    if (deferStop_)
        return;
    deferred_.push_back(std::move(work));
    if (!deferThread_.Running()) {
        // The worker starts on first use. deferLock_ is still held here, so the new thread blocks
        // on it until Defer is done and then finds the job in the queue.
        deferThread_.Start("AvsDeferred", false, [this] {
            std::unique_lock<std::mutex> l(deferLock_);
            while (!deferStop_) {
                if (deferred_.empty()) {
                    deferCond_.wait(l);
                    continue;
                }
                auto job = std::move(deferred_.front());
                deferred_.pop_front();
                // The job runs unlocked, so that other threads can queue work meanwhile and a job
                // that calls Defer does not block on itself.
                l.unlock();
                try {
                    // An exception leaving the thread body would end the process, so it is
                    // swallowed and the worker goes on with the next job.
                    job();
                } catch (...) {
                }
                l.lock();
            }
        });
    }
    deferCond_.notify_all();
}

void CAvsClient::StopDeferWorker()
{
    if (deferThread_.IsCurrent())
        return;  // the worker itself closes the client
    {
        std::lock_guard<std::mutex> lock(deferLock_);
        deferStop_ = true;
        // Jobs not yet begun are discarded; one already running is waited for by the join.
        deferred_.clear();
        deferCond_.notify_all();
    }
    // Joined without deferLock_, which the worker needs to see the stop flag. Clearing the flag
    // afterwards lets a later Defer start a new worker.
    deferThread_.Join();
    std::lock_guard<std::mutex> lock(deferLock_);
    deferStop_ = false;
}

// ---- entry functions ----

extern "C" {

int AvsOpenMedia()
{
    // The literal is split before the digits because a hex escape takes in all hex digits that
    // follow it; joined, the 1 would become part of \x9A.
    KernelDebug("avs \xE9\x9F\xB3\xE8\xA7\x86\xE9\xA2\x91\xE6\xA8\xA1\xE5\x9D\x97\xE7\x89\x88\xE6\x9C\xAC\xE5\x8F\xB7\xEF\xBC\x9A" "1.0.2.3");
    return CAvsClient::Instance().Open();
}

// The unnamed 32-bit argument is accepted and ignored.
int AvsQueryConn(int64_t userId, const char* serverAddress, uint16_t serverPort, const AvsProxyInfo* proxy, int32_t,
                 int64_t roomId)
{
    return CAvsClient::Instance().QueryConn(userId, serverAddress, serverPort, proxy, roomId);
}

int AvsSetLoginInfo(int32_t token, const char* deviceId, int32_t clientType)
{
    return CAvsClient::Instance().SetLoginInfo(token, deviceId, clientType);
}

int AvsSetToken(int32_t roomToken) { return CAvsClient::Instance().SetToken(roomToken); }
void AvsCloseMedia() { CAvsClient::Instance().Close(); }
int AvsOpenMic(int32_t index) { return CAvsClient::Instance().OpenMic(index); }
int AvsCloseMic(int32_t index) { return CAvsClient::Instance().CloseMic(index); }
int AvsGetMicAudioConfig(int32_t index, RKN_STRU_AUDIO_INFO* out) { return CAvsClient::Instance().GetMicAudioConfig(index, out); }
int AvsGetMicVideoConfig(int32_t index, AvsVideoConfig* out) { return CAvsClient::Instance().GetMicVideoConfig(index, out); }

int AvsStartMic(int32_t index, AvsVideoCallback videoCallback, const void* videoUser, AvsAudioCallback audioCallback,
                const void* audioUser)
{
    return CAvsClient::Instance().StartMic(index, videoCallback, videoUser, audioCallback, audioUser);
}

int AvsStopMic(int32_t index) { return CAvsClient::Instance().StopMic(index); }
int AvsSetMicAudioInfo(int32_t index, const RKN_STRU_AUDIO_INFO* info) { return CAvsClient::Instance().SetMicAudioInfo(index, info); }
int AvsSetMicVideoInfo(int32_t index, const RKN_STRU_VIDEO_INFO* info) { return CAvsClient::Instance().SetMicVideoInfo(index, info); }
int AvsSetEventCallback(AvsEventCallback callback, int32_t user) { return CAvsClient::Instance().SetEventCallback(callback, user); }

// Only the address and port are used; the other three arguments have no effect.
int AvsCalcRTT(int64_t, const char* serverAddress, uint16_t port, int32_t, int32_t)
{
    return CAvsClient::Instance().CalcRTT(serverAddress, port);
}

int AvsSetRoomMicConfig(const char* text, int32_t* outCount, char* outBigVideo)
{
    return CAvsClient::Instance().SetRoomMicConfig(text, outCount, outBigVideo);
}

// The last argument picks the stream: 1 switches audio, and SwitchMic treats other values as
// video.
int AvsSwitchMicAudio(uint32_t index, int32_t on, int32_t quiet) { return CAvsClient::Instance().SwitchMic(index, on, quiet, 1); }
int AvsSwitchMicVideo(uint32_t index, int32_t on, int32_t quiet) { return CAvsClient::Instance().SwitchMic(index, on, quiet, 2); }

}  // extern "C"
