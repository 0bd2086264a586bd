// The end point's network object: the UDP transport, the RTP transfer with its receive
// thread, the send and receive stream tables with their rings, the endpoint list and the
// 10 ms worker (resend sweep, loss scan, starved-traffic report).
#pragma once

#include "avengine/base/AvsKit.h"
#include "avengine/net/AvsSocket.h"
#include "avengine/rtp/RtpDataTransfer.h"
#include "avengine/rtp/RtpTransferBuffer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

using AvsReceiveCallback = int (*)(void* user, const uint8_t* packet, int len, const char* addr, uint16_t port, uint8_t direct);
using AvsTransferEventCallback = int (*)(void* user, int code, const void* data);

enum : int { kAvsEventStats = 2, kAvsEventLogin = 3, kAvsEventStarved = 4, kAvsEventLinkLost = 5, kAvsEventRtt = 6,
             kAvsEventSwitch = 7, kAvsEventCounters = 8, kAvsEventToken = 9, kAvsEventMicList = 10 };

class ITransfer {
public:
    virtual uint16_t GetLocalPort() = 0;
    virtual const char* GetLocalHostAddress() = 0;
    virtual int RaiseEvent(int code, const void* data) = 0;
    virtual int SendRtpPacket(const char* addr, uint16_t port, uint8_t direct, CRtpPacket& packet) = 0;
    virtual int SendReliable(const char* addr, uint16_t port, uint8_t direct, const void* data, int len, int count, int lifetime) = 0;
    virtual int SendRaw(const void* data, int len, const char* addr, uint16_t port, uint8_t direct) = 0;
    virtual int AddEndpoint(int64_t id) = 0;
    virtual int SetEndpointAddress(int64_t id, const char* addr, uint16_t port, uint8_t direct) = 0;
    virtual int RemoveEndpoint(int64_t id) = 0;
    virtual int OpenReceiveStream(int64_t endpoint, uint32_t ssrc, uint8_t kind, uint32_t ringSize, uint8_t switchState) = 0;
    virtual int CloseReceiveStream(uint32_t ssrc, uint8_t switchState) = 0;
    virtual int OpenSendStream(uint32_t ssrc, uint8_t kind, uint32_t ringSize) = 0;
    virtual int CloseSendStream(uint32_t ssrc) = 0;
    // Forwarded to a peer-to-peer node; none exists in this program, so 0.
    virtual int P2PCommand(int32_t first, int32_t second) = 0;
    virtual int SetEventCallback(AvsTransferEventCallback cb, void* user) = 0;
    virtual uint16_t GetBoundPort() = 0;

protected:
    ~ITransfer() = default;
};

class CStreamTables {
public:
    int Start(ISendPacket* sender);
    void Stop();

    int AddEndpoint(int64_t id);
    int RemoveEndpoint(int64_t id);
    int SetEndpointAddress(int64_t id, const char* addr, uint16_t port, uint8_t direct);
    int GetEndpoint(int64_t id, STRU_EndpointInfo* out);

    int OpenReceiveStream(int64_t endpoint, uint32_t ssrc, uint8_t kind, uint32_t ringSize, uint8_t switchState);
    int CloseReceiveStream(uint32_t ssrc);
    int OpenSendStream(uint32_t ssrc, uint8_t kind, uint32_t ringSize);
    int CloseSendStream(uint32_t ssrc);

    // Stores a received media packet in its ring; true when it is to be delivered.
    bool StoreReceived(const CRtpPacket& packet);
    void KeepSent(const CRtpPacket& packet);
    void AnswerResend(uint32_t ssrc, uint16_t seq, const char* addr, uint16_t port, uint8_t direct);
    static constexpr uint32_t kScanMs = 40;

    // Scans every receive ring when 40 ms or more passed since the last scan. While no
    // ring misses a packet the scans are passed over, on the same 40 ms schedule.
    void ScanLosses(uint32_t now);
    uint32_t LastScan() const { return lastScan_; }
    // Whether some ring misses a packet the scans still ask for.
    bool LossPending() const { return lossPending_.load(); }
    // Rung when a ring starts missing a packet while none did.
    void SetLossAlarm(AvsAlarm* alarm) { lossAlarm_ = alarm; }
    int ReceiveStreamCount();
    CRTPTransferBuffer* ReceiveRing(uint32_t ssrc);  // tests only; no lock held on return

private:
    CAvsMutex sendLock_;
    CAvsMutex recvLock_;
    std::unordered_map<uint32_t, std::unique_ptr<CRTPTransferBuffer>> send_;
    std::unordered_map<uint32_t, std::unique_ptr<CRTPTransferBuffer>> recv_;
    CAvsMutex endpointLock_;
    std::vector<STRU_EndpointInfo> endpoints_;
    ISendPacket* sender_ = nullptr;
    uint32_t lastScan_ = 0;
    bool running_ = false;
    std::atomic<bool> lossPending_{false};
    std::atomic<AvsAlarm*> lossAlarm_{nullptr};
};

// What a peer-to-peer node reports. No node exists in this program.
class IP2PNodeEvents {
public:
    virtual void OnP2PData(const uint8_t* bytes, int len) = 0;
    virtual void OnP2PEvent0(int32_t value) = 0;
    virtual void OnP2PEvent1(int32_t value) = 0;

protected:
    ~IP2PNodeEvents() = default;
};

// The transfer's side of a peer-to-peer node, with its own copies of the callbacks: data
// goes the way a received datagram goes (media through its stream's ring), and the two
// events reach the event callback as codes 0 and 1 with the value.
class CMyP2PNodeEvents final : public IP2PNodeEvents {
public:
    static constexpr int kPayloadCapacity = 2048;

    explicit CMyP2PNodeEvents(CStreamTables& tables) : tables_(tables) {}
    void SetReceiveCallback(AvsReceiveCallback cb, void* user);
    void SetEventCallback(AvsTransferEventCallback cb, void* user);

    // Takes more than a bare RTP header and at most a packet of kPayloadCapacity bytes.
    void OnP2PData(const uint8_t* bytes, int len) override;
    void OnP2PEvent0(int32_t value) override { Raise(0, value); }
    void OnP2PEvent1(int32_t value) override { Raise(1, value); }

private:
    void Raise(int code, int32_t value);

    CStreamTables& tables_;
    std::atomic<AvsReceiveCallback> receiveCb_{nullptr};
    std::atomic<void*> receiveUser_{nullptr};
    std::atomic<AvsTransferEventCallback> eventCb_{nullptr};
    std::atomic<void*> eventUser_{nullptr};
};

class CKQTransfer : public ISocketEvent {
public:
    CKQTransfer() = default;
    ~CKQTransfer() override;

    int Start(IUDP* transport);
    void FullStop();
    bool IsRunning() const { return running_; }

    void SetReceiveCallback(AvsReceiveCallback cb, void* user);
    void SetEventCallback(AvsTransferEventCallback cb, void* user);
    int RaiseEvent(int code, const void* data);

    void OnData(CRtpPacket& packet, const char* addr, uint16_t port, uint8_t direct) override;
    void OnControl(const uint8_t* bytes, int len, const char* addr, uint16_t port, uint8_t direct) override;

    static constexpr uint32_t kPassMs = 10;
    static constexpr uint32_t kReportMs = 5000;

    // One pass of the 10 ms worker.
    void TimePass();
    // How many passes after the one at `pass` would find nothing to do (no loss scan,
    // resend sweep or traffic report due); the worker sleeps through them.
    uint32_t IdlePassesAfter(uint32_t pass);

    CRTPDataTransfer* Rtp() { return rtp_.get(); }
    CStreamTables& Tables() { return tables_; }
    IP2PNodeEvents& P2PEvents() { return p2pEvents_; }
    // Stores the node value and marks the peer-to-peer side; there is no node to tell.
    int SetP2PNode(int64_t value);
    bool P2PEnabled() const { return p2p_; }

private:
    std::unique_ptr<CRTPDataTransfer> rtp_;
    CStreamTables tables_;
    CMyP2PNodeEvents p2pEvents_{tables_};
    std::atomic<int64_t> p2pNodeValue_{0};
    std::atomic<bool> p2p_{false};
    std::atomic<AvsTransferEventCallback> eventCb_{nullptr};
    std::atomic<void*> eventUser_{nullptr};
    std::atomic<uint32_t> mediaCount_{0};
    uint32_t reportClock_ = 0;
    std::atomic<AvsReceiveCallback> receiveCb_{nullptr};
    std::atomic<void*> receiveUser_{nullptr};
    std::atomic<bool> running_{false};
    AvsAlarm timeAlarm_;  // rung when the resend store gets its first packet
    CAvsThread timeThread_;
};

class CTransfer final : public ITransfer {
public:
    // The receive buffer asked for the media socket (the kernel may give less).
    static constexpr int kReceiveBufferBytes = 4 << 20;

    CTransfer();
    ~CTransfer();

    int Open(const char* localAddr, uint16_t basePort);
    void Close();
    void Release();
    void SetReceiveCallback(AvsReceiveCallback cb, void* user);
    void SetCarrier(uint8_t mode, const char* host, uint16_t port, const char* user, const char* password);
    IUDP* GetTransport() { return transport_; }
    CKQTransfer* Working() { return kq_.get(); }

    uint16_t GetLocalPort() override;
    const char* GetLocalHostAddress() override;
    int RaiseEvent(int code, const void* data) override;
    int SendRtpPacket(const char* addr, uint16_t port, uint8_t direct, CRtpPacket& packet) override;
    int SendReliable(const char* addr, uint16_t port, uint8_t direct, const void* data, int len, int count, int lifetime) override;
    int SendRaw(const void* data, int len, const char* addr, uint16_t port, uint8_t direct) override;
    int AddEndpoint(int64_t id) override;
    int SetEndpointAddress(int64_t id, const char* addr, uint16_t port, uint8_t direct) override;
    int RemoveEndpoint(int64_t id) override;
    int OpenReceiveStream(int64_t endpoint, uint32_t ssrc, uint8_t kind, uint32_t ringSize, uint8_t switchState) override;
    int CloseReceiveStream(uint32_t ssrc, uint8_t switchState) override;
    int OpenSendStream(uint32_t ssrc, uint8_t kind, uint32_t ringSize) override;
    int CloseSendStream(uint32_t ssrc) override;
    int P2PCommand(int32_t first, int32_t second) override;
    int SetEventCallback(AvsTransferEventCallback cb, void* user) override;
    uint16_t GetBoundPort() override;
    int SetP2PNode(int64_t value);

private:
    bool working() const { return kq_ && kq_->IsRunning(); }

    std::unique_ptr<CKQTransfer> kq_;
    IUDP* transport_ = nullptr;
    AvsReceiveCallback receiveCb_ = nullptr;
    void* receiveUser_ = nullptr;
    AvsTransferEventCallback eventCb_ = nullptr;
    void* eventUser_ = nullptr;
    uint8_t carrierMode_ = 0;
    char carrierHost_[257] = {};
    uint16_t carrierPort_ = 0;
    char carrierUser_[256] = {};
    char carrierPassword_[256] = {};
};
