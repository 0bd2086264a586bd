// Per-stream ring of the most recent RTP packets, indexed by sequence number. On the
// receiving side it refuses duplicates and stale packets and asks the sender for missing
// packets (payload type 105); on the sending side it answers such requests.
#pragma once

#include <atomic>

#include "avengine/base/AvsKit.h"
#include "avengine/rtp/RtpDataTransfer.h"
#include "avengine/rtp/RtpPacket.h"

#include <cstdint>
#include <memory>
#include <vector>

struct STRU_EndpointInfo {
    int64_t id;
    char address[20];  // dotted text, always terminated
    uint16_t port;
    uint8_t direct;
};

class CTransferBuffer {
public:
    CTransferBuffer() = default;
    virtual ~CTransferBuffer() = default;
    virtual int Init(uint32_t ringSize, ISendPacket* sender) = 0;
    virtual void Reset() = 0;
    virtual uint32_t GetStreamId() = 0;
    virtual int64_t GetEndpointId() = 0;
    virtual uint8_t GetKind() = 0;

protected:
    bool initialised_ = false;
};

class CRTPTransferBuffer : public CTransferBuffer {
public:
    static constexpr int kSlotPayload = 1024;
    static constexpr int kSlotBytes = kSlotPayload + kRtpFixedHeader;
    // Slot states: 0 empty or missing, 1 holds a packet, 3..11 missing and requested.
    enum : uint8_t { kEmpty = 0, kFilled = 1, kRequested = 3, kGivenUp = 11 };

    CRTPTransferBuffer() = default;
    ~CRTPTransferBuffer() override = default;

    int Init(uint32_t ringSize, ISendPacket* sender) override;
    void Reset() override;
    uint32_t GetStreamId() override { return initialised_ ? streamId_ : 0; }
    int64_t GetEndpointId() override { return initialised_ ? endpoint_.id : 0; }
    uint8_t GetKind() override { return initialised_ ? static_cast<uint8_t>(kind_) : 255; }

    void SetStreamId(uint32_t id) { streamId_ = id; }
    void SetKind(int kind)
    {
        if (initialised_)
            kind_ = kind;
    }
    void SetEndpoint(const STRU_EndpointInfo* info);
    void SetDeliver(int flag) { deliver_ = flag; }
    int GetDeliver() const { return deliver_; }

    // Receiving side.
    int Store(const CRtpPacket& packet);
    void ScanLosses();
    // Whether the window holds a missing packet not yet given up: set when a stored
    // packet skips sequence numbers, brought up to date by each scan.
    bool LossPending() const { return lossPending_.load(std::memory_order_relaxed); }

    // Sending side.
    int StoreSent(const CRtpPacket& packet);
    void ResendFromRing(uint16_t seq, const char* addr, uint16_t port, uint8_t direct);

    // Window state, for tests and the traffic report.
    int Head() const { return head_; }
    int Tail() const { return tail_; }
    uint16_t Highest() const { return highest_; }
    uint8_t StateAt(int pos) const { return state_[static_cast<size_t>(pos)]; }

private:
    void SendResendRequest(uint16_t seq);

    ISendPacket* sender_ = nullptr;
    std::vector<CRtpPacket> slots_;
    std::vector<uint8_t> state_;
    int size_ = 0;
    int head_ = 0;
    int tail_ = 0;
    CAvsMutex sendLock_;
    CAvsMutex recvLock_;
    uint32_t streamId_ = 0;
    int kind_ = 0;
    STRU_EndpointInfo endpoint_{};
    uint32_t newestTimestamp_ = 0;
    int deliver_ = 1;
    uint16_t highest_ = 0;
    std::atomic<bool> lossPending_{false};
};
