// The engine's media node: the transfer, the end-point table, the received streams, the
// audio mixer and the RTCP thread. Every received datagram is routed here: media to its
// stream, RTCP to the statistics, control payloads to the media-server session.
#pragma once

#include "avengine/base/AvsKit.h"
#include "avengine/endpoint/RemoteStream.h"
#include "avengine/endpoint/StreamTypes.h"
#include "avengine/play/Playback.h"
#include "avengine/transfer/Transfer.h"

#include <atomic>
#include <functional>
#include <cstdint>
#include <memory>
#include <vector>

// The session's dispatcher: payload, length (the list sequence for type 106), sender
// address text, sender port, flag, payload type.
using AvsControlCallback = void (*)(void* user, const uint8_t* payload, int length, const char* addr, uint16_t port,
                                    uint8_t flag, int payloadType);

// Decides whether a control packet (stream close, session command, microphone list)
// comes from a media server of the session.
using AvsSenderFilter = bool (*)(void* user, const char* addr, uint16_t port);

class IEndPoint {
public:
    virtual ~IEndPoint() = default;
    virtual int Open(uint16_t port) = 0;
    virtual int Close() = 0;
    virtual int IsOpen() = 0;
    virtual int AddEndPoint(int32_t idLow, int32_t idHigh) = 0;
    virtual int SetEndPointMask(int32_t idLow, int32_t idHigh, const uint32_t* mask) = 0;
    virtual int GetEndPointMask(int32_t idLow, int32_t idHigh, uint32_t* out) = 0;
    virtual int SetEndPointAddress(int32_t idLow, int32_t idHigh, const char* address, uint16_t port, int32_t flag) = 0;
    virtual void RemoveEndPoint(int32_t idLow, int32_t idHigh) = 0;
    virtual int SetProxy(uint8_t mode, const char* host, uint16_t port, const char* user, const char* password) = 0;
    virtual int GetLocalPort(uint16_t* out) = 0;
    virtual void SetControlCallback(AvsControlCallback cb, void* user) = 0;
    virtual void SetSenderFilter(AvsSenderFilter filter, void* user) = 0;
    virtual int SetEventCallback(AvsTransferEventCallback cb, void* user) = 0;
    virtual int SetCnameUser(int64_t userId) = 0;
    virtual int SendControl(const char* address, uint16_t port, int32_t zero, const void* data, int length, int copies,
                            int lifetime) = 0;
    virtual int OpenReceiveStream(int32_t idLow, int32_t idHigh, uint32_t channelId, uint8_t kind,
                                  const STRU_STREAM_DESC* desc, uint8_t switchState) = 0;
    virtual void CloseReceiveStream(uint32_t channelId, uint8_t flag) = 0;
    virtual int SendRaw(const void* data, int length, const char* address, uint16_t port) = 0;
    virtual int SetVolume(float volume) = 0;
    virtual float GetVolume() = 0;
    virtual int MuteReceiveStream(uint32_t channelId, int32_t mute) = 0;
    // Stops the worker threads and the transfer (first step of the client's close).
    virtual void Stop() = 0;
};

inline int32_t AvsIdLow(int64_t id) { return static_cast<int32_t>(static_cast<uint64_t>(id) & 0xFFFFFFFFu); }
inline int32_t AvsIdHigh(int64_t id) { return static_cast<int32_t>(static_cast<uint64_t>(id) >> 32); }
inline int64_t AvsId(int32_t low, int32_t high)
{
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | static_cast<uint32_t>(low));
}

struct EndPointEntry {
    int64_t id = 0;  // 0 = free
    char address[16] = {};
    int32_t port = 0;
    int32_t flag = 0;
    uint32_t codecMask = 0;
    AvsAudioClock clock;
};

class CEndPoint final : public IEndPoint {
public:
    // The session's room end point and one end point per microphone (16).
    static constexpr int kTableSize = 17;
    static constexpr uint32_t kRtcpTickMs = 100;
    // The RTCP tick does work (statistics, reports) only when its count reaches this.
    static constexpr uint32_t kRtcpWorkMs = 2000;

    CEndPoint();
    ~CEndPoint() override;

    int Open(uint16_t port) override;
    int Close() override;
    int IsOpen() override { return open_ ? 1 : 0; }
    int AddEndPoint(int32_t idLow, int32_t idHigh) override;
    int SetEndPointMask(int32_t idLow, int32_t idHigh, const uint32_t* mask) override;
    int GetEndPointMask(int32_t idLow, int32_t idHigh, uint32_t* out) override;
    int SetEndPointAddress(int32_t idLow, int32_t idHigh, const char* address, uint16_t port, int32_t flag) override;
    void RemoveEndPoint(int32_t idLow, int32_t idHigh) override;
    int SetProxy(uint8_t mode, const char* host, uint16_t port, const char* user, const char* password) override;
    int GetLocalPort(uint16_t* out) override;
    void SetControlCallback(AvsControlCallback cb, void* user) override;
    void SetSenderFilter(AvsSenderFilter filter, void* user) override;
    int SetEventCallback(AvsTransferEventCallback cb, void* user) override;
    int SetCnameUser(int64_t userId) override;
    int SendControl(const char* address, uint16_t port, int32_t zero, const void* data, int length, int copies,
                    int lifetime) override;
    int OpenReceiveStream(int32_t idLow, int32_t idHigh, uint32_t channelId, uint8_t kind, const STRU_STREAM_DESC* desc,
                          uint8_t switchState) override;
    void CloseReceiveStream(uint32_t channelId, uint8_t flag) override;
    int SendRaw(const void* data, int length, const char* address, uint16_t port) override;
    int SetVolume(float volume) override
    {
        volume_ = volume;
        return 1;
    }
    float GetVolume() override { return volume_; }
    int MuteReceiveStream(uint32_t channelId, int32_t mute) override;
    void Stop() override;

    // Receive function of the transfer (receive thread); also fed directly by tests.
    int Receive(const uint8_t* packet, int len, const char* addr, uint16_t port, uint8_t flag);
    // One RTCP tick of ms milliseconds.
    void RtcpTick(uint32_t ms);
    // RTCP datagram (possibly compound).
    void RtcpReceive(const uint8_t* data, int len, const char* addr, uint16_t port);
    // Builds the receiver report of one kind followed by the SDES (empty when no stream).
    std::vector<uint8_t> BuildReceiverReport(uint8_t kind);

    CTransfer* Transfer() { return transfer_.get(); }
    int64_t ReceivedPacketCount() const { return receivedCount_; }
    int64_t MediaCounter(int id, uint8_t kind) const { return mediaCounters_[id][kind]; }
    bool MixerRunning();
    size_t StreamCount();
    bool HasStream(uint32_t channelId);
    // Runs f on the stream under the received-stream lock; false when there is none.
    bool WithStream(uint32_t channelId, const std::function<void(CRemoteStream&)>& f);
    // Entry of the table, for tests; null when out of range.
    const EndPointEntry* Entry(int index) const { return index >= 0 && index < kTableSize ? &table_[index] : nullptr; }
    void TotalsOf(int32_t* received, int32_t* lost) const
    {
        *received = totalReceived_;
        *lost = totalLost_;
    }

private:
    static int ReceiveThunk(void* user, const uint8_t* packet, int len, const char* addr, uint16_t port, uint8_t flag)
    {
        return static_cast<CEndPoint*>(user)->Receive(packet, len, addr, port, flag);
    }
    int FindEntry(int64_t id);
    CRemoteStream* FindStream(uint32_t channelId);
    void CloseStreamLocked(uint32_t channelId, bool tellTransfer, bool addTotals);
    void RaiseEvent(int code, const void* data);
    void SendReports();
    void RaiseStats();
    void RollInterval();
    void EmptyCore();

    std::unique_ptr<CTransfer> transfer_;
    CAvsThread rtcpThread_;
    std::atomic<bool> open_{false};

    std::unique_ptr<CWaveMixPlay> mixer_;
    CAvsMutex recvLock_;
    std::vector<std::unique_ptr<CRemoteStream>> streams_;
    mutable CAvsMutex tableLock_;
    EndPointEntry table_[kTableSize];
    int tableCount_ = 0;

    std::atomic<int64_t> receivedCount_{0};
    std::atomic<int64_t> mediaCounters_[4][2] = {};
    uint32_t lastCounterReport_ = 0;
    float volume_ = 1.0f;
    std::atomic<AvsControlCallback> controlCb_{nullptr};
    std::atomic<void*> controlUser_{nullptr};
    std::atomic<AvsSenderFilter> senderFilter_{nullptr};
    std::atomic<void*> filterUser_{nullptr};
    std::atomic<AvsTransferEventCallback> eventCb_{nullptr};
    std::atomic<void*> eventUser_{nullptr};
    std::atomic<int64_t> cnameUser_{0};
    int32_t totalReceived_ = 0;
    int32_t totalLost_ = 0;
    uint32_t rtcpTotal_ = 0;
    uint8_t proxyMode_ = 0;
    char proxyHost_[257] = {};
    uint16_t proxyPort_ = 0;
    char proxyUser_[256] = {};
    char proxyPassword_[256] = {};
};
