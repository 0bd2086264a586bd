// The packet layer over the UDP transport: the receive thread that classifies every
// datagram, RTP wrapping of outgoing data with the transfer's sequence counter, and the
// resend store whose packets repeat until acknowledged (ECHO) or out of lifetime.
#pragma once

#include "avengine/base/AvsKit.h"
#include "avengine/net/AvsSocket.h"
#include "avengine/rtp/RtpPacket.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

struct AvsResendParam {
    int32_t copies;
    int32_t lifetime;  // resend rounds + 1
    int32_t interval;  // ms between rounds
};

class ISocketEvent {
public:
    virtual ~ISocketEvent() = default;
    // RTP packets of payload types below 110 (the packet stays owned by the caller).
    virtual void OnData(CRtpPacket& packet, const char* addr, uint16_t port, uint8_t direct) = 0;
    // RTCP datagrams, unchanged.
    virtual void OnControl(const uint8_t* bytes, int len, const char* addr, uint16_t port, uint8_t direct) = 0;
};

class ISendPacket {
public:
    virtual ~ISendPacket() = default;
    virtual int SendPacket(const uint8_t* bytes, int len, const char* addr, uint16_t port, uint8_t direct) = 0;
    virtual int SendInternal(const void* data, int len, const char* addr, uint16_t port, uint8_t direct, const AvsResendParam* param) = 0;
    virtual int SendCommand(const void* data, int len, const char* addr, uint16_t port, uint8_t direct, const AvsResendParam* param) = 0;
    virtual void Stop() = 0;
    virtual int SendEcho(uint16_t seq, const char* addr, uint16_t port, uint8_t direct) = 0;
};

struct STRU_RESEND_PACKET_INFO {
    char address[20];
    uint16_t port;
    uint8_t direct;
    int32_t copies;
    int32_t lifetime;
    int32_t interval;
    uint32_t lastSent;
    uint8_t bytes[2048];
    int32_t length;
};

// A received datagram queued for the delivery loop.
struct STRU_RECVDATA {
    std::unique_ptr<CRtpPacket> packet;
    char address[20] = {};
    uint16_t port = 0;
    uint8_t direct = 0;
};

class CRTPDataTransfer : public ISendPacket {
public:
    static constexpr int kMaxSendData = 1024;
    static constexpr int kReceiveLimit = kRtpMaxDatagram;
    static constexpr size_t kPoolKeep = 30;
    static constexpr size_t kDeliverPoolKeep = 100;

    CRTPDataTransfer();
    ~CRTPDataTransfer() override;

    int Start(ISocketEvent* sink, IUDP* transport);
    int SendPacket(const uint8_t* bytes, int len, const char* addr, uint16_t port, uint8_t direct) override;
    int SendInternal(const void* data, int len, const char* addr, uint16_t port, uint8_t direct, const AvsResendParam* param) override;
    int SendCommand(const void* data, int len, const char* addr, uint16_t port, uint8_t direct, const AvsResendParam* param) override;
    void Stop() override;
    int SendEcho(uint16_t seq, const char* addr, uint16_t port, uint8_t direct) override;

    static constexpr uint32_t kSweepMs = 300;

    // Called every pass of the transfer's 10 ms thread.
    void ResendSweep();
    // When the next sweep can do something: false while nothing is stored (a store then
    // rings the alarm given here), else the tick of the last sweep, the next one being
    // due kSweepMs after it.
    bool NextSweepFrom(uint32_t* lastSweep);
    void SetStoreAlarm(AvsAlarm* alarm) { storeAlarm_ = alarm; }
    // One received datagram as the receive loop handles it (also used by tests).
    void HandleDatagram(const uint8_t* data, int size, const char* addr, uint16_t port, uint8_t direct);

    // A second consumer of received data, for a thread of its own until Stop: waits
    // without limit for a queued datagram and hands its payload to the sink's OnControl.
    // Nothing in this program starts it or queues for it.
    void DeliverLoop();
    // Queues a received datagram for DeliverLoop; false when stopped or not an RTP packet
    // of at most kReceiveLimit bytes.
    bool QueueDelivery(const uint8_t* data, int size, const char* addr, uint16_t port, uint8_t direct);

    bool IsRunning() const { return running_; }
    size_t StoredCount();
    uint16_t LastSequence() const { return sequence_.load(); }

    static uint64_t ResendKey(const char* addr, uint16_t port, uint16_t seq);

private:
    int SendWithParams(int payloadType, const void* data, int len, const char* addr, uint16_t port, uint8_t direct,
                       const AvsResendParam* param, bool storeFirst);
    bool Store(const CRtpPacket& packet, const char* addr, uint16_t port, uint8_t direct, const AvsResendParam& param);
    void Acknowledge(const char* addr, uint16_t port, uint16_t seq);
    void Recycle(STRU_RESEND_PACKET_INFO* info);
    void ReceiveLoop();

    ISocketEvent* sink_ = nullptr;
    IUDP* transport_ = nullptr;
    std::atomic<bool> running_{false};
    std::atomic<uint16_t> sequence_{0};

    CAvsMutex poolLock_;
    std::vector<STRU_RESEND_PACKET_INFO*> pool_;
    CAvsMutex mapLock_;
    std::unordered_map<uint64_t, STRU_RESEND_PACKET_INFO*> store_;
    uint32_t lastSweep_ = 0;
    std::atomic<bool> storeRunning_{false};
    std::atomic<AvsAlarm*> storeAlarm_{nullptr};

    std::mutex deliverLock_;
    std::condition_variable deliverReady_;
    std::deque<STRU_RECVDATA> deliverQueue_;
    std::vector<STRU_RECVDATA> deliverPool_;

    CRtpPacket receivePacket_{1536};
    CAvsThread receiveThread_;
};
