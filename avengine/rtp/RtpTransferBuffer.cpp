/*
 * Remembers recent packets of one stream in a fixed ring, either to detect and request losses or
 * to answer such requests. When receiving, Store files a packet at its sequence number modulo the
 * ring size and ScanLosses walks the window from head_ up to tail_, which is one past the newest
 * packet. When sending, StoreSent fills slots in the order of sending, tail_ is the newest packet
 * itself, and ResendFromRing counts back from it.
 */
#include "avengine/rtp/RtpTransferBuffer.h"

#include "avengine/base/ByteKit.h"

#include <cstring>

int CRTPTransferBuffer::Init(uint32_t ringSize, ISendPacket* sender)
{
    if (initialised_)
        return 1;
    if (ringSize == 0)
        return 0;
    slots_.assign(ringSize, CRtpPacket(kSlotPayload));
    state_.assign(ringSize, kEmpty);
    size_ = static_cast<int>(ringSize);
    sender_ = sender;
    head_ = tail_ = 0;
    newestTimestamp_ = 0;
    highest_ = 0;
    initialised_ = true;
    return 1;
}

void CRTPTransferBuffer::Reset()
{
    // Both locks are held, sending side first, because either side may be using the slots that are
    // cleared here.
    CAvsAutoLock s(sendLock_);
    CAvsAutoLock r(recvLock_);
    if (!initialised_)
        return;
    initialised_ = false;
    slots_.clear();
    state_.clear();
    size_ = head_ = tail_ = 0;
    streamId_ = 0;
    kind_ = 0;
    endpoint_ = STRU_EndpointInfo{};
}

void CRTPTransferBuffer::SetEndpoint(const STRU_EndpointInfo* info)
{
    if (!initialised_ || !info)
        return;
    endpoint_.id = info->id;
    AvsCopyText(endpoint_.address, sizeof endpoint_.address, info->address);
    endpoint_.port = info->port;
    endpoint_.direct = info->direct;
}

int CRTPTransferBuffer::Store(const CRtpPacket& packet)
{
    CAvsAutoLock lock(recvLock_);
    if (!initialised_)
        return 0;
    if (packet.TotalLength() > kSlotBytes)
        return 0;  // larger than a slot
    const uint16_t s = packet.Sequence();
    const uint32_t t = packet.Timestamp();
    // With a newest timestamp of 10000, a packet stamped 7000 is still taken and one stamped 6999
    // is refused.
    if (newestTimestamp_ > t + 3000u)
        return 0;  // stale
    const int pos = s % size_;
    // Equal head_ and tail_ mean an empty window.
    if (head_ == tail_) {
        state_[pos] = kFilled;
        slots_[pos] = packet;
        head_ = pos;
        tail_ = (pos + 1) % size_;
        // The first packet starts the sequence window, so the modulo comparison below
        // has a base from the start.
        highest_ = s;
        newestTimestamp_ = t;
        return 1;
    }
    if (state_[pos] == kFilled && slots_[pos].Sequence() == s)
        return 0;  // duplicate
    state_[pos] = kFilled;
    slots_[pos] = packet;
    // Advance only for the newest packet; sequence numbers compare modulo 2^16.
    const bool late = !AvsSeqNewerOrEqual(s, highest_);
    const bool beforeWrap = s > 64000 && highest_ < 1000;
    if (late || beforeWrap)
        return 1;
    newestTimestamp_ = t;
    highest_ = s;
    // Counts how far tail_ must move: with 100 slots, tail_ at 5 and packet 7 arriving, n is 3, so
    // packets 5 and 6 were skipped.
    const int n = (pos + size_ + 1 - tail_) % size_;
    if (n > 1)
        lossPending_.store(true, std::memory_order_relaxed);
    for (int i = 0; i < n; ++i) {
        tail_ = (tail_ + 1) % size_;
        // Keeps the window at most size_ - 5 slots long and empties the slot it gives up. Slots
        // are thus cleared before tail_ reaches them, and a skipped number reads as missing, not
        // as an old packet.
        if (size_ < ((tail_ + size_ - head_) % size_) + 5) {
            const int k = (tail_ + 4) % size_;
            head_ = (k + 1) % size_;
            state_[k] = kEmpty;
        }
    }
    return 1;
}

void CRTPTransferBuffer::ScanLosses()
{
    CAvsAutoLock lock(recvLock_);
    if (!initialised_ || head_ == tail_)
        return;
    const int n = (tail_ + size_ - head_) % size_;
    int i = (tail_ + size_ - 1) % size_;
    uint16_t e = slots_[i].Sequence();
    std::vector<uint16_t> missing;
    bool pending = false;
    // Runs over the whole window of every ring each scan: stepping back without a
    // division per slot keeps the lock short for the receive thread.
    for (int step = 0; step < n; ++step) {
        // A missing slot goes from 0 to 3 with a request, then rises by one per scan and asks
        // again when leaving an even state. That makes requests on scans 1, 3, 5, 7 and 9, after
        // which state 11 ends the asking.
        uint8_t& st = state_[i];
        if (st == kEmpty) {
            st = kRequested;
            missing.push_back(e);
        } else if (st >= kRequested && st < kGivenUp) {
            const uint8_t before = st++;
            if (before % 2 == 0)
                missing.push_back(e);
        }
        pending = pending || (st >= kRequested && st < kGivenUp);
        i = i == 0 ? size_ - 1 : i - 1;
        e = static_cast<uint16_t>(e - 1);
    }
    lossPending_.store(pending, std::memory_order_relaxed);
    // Collected from newest to oldest, so the reverse walk asks for the oldest packet first;
    // recvLock_ is still held while sending.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        SendResendRequest(*it);
}

void CRTPTransferBuffer::SendResendRequest(uint16_t seq)
{
    // Port 0 means that no endpoint has been set, so there is nobody to ask.
    if (endpoint_.port == 0 || !sender_)
        return;
    CRtpPacket req(8);
    req.SetPayloadType(kRtpPayloadResend);
    req.SetSsrc(streamId_);
    req.SetPayloadLength(8);
    uint8_t* p = req.Payload();
    for (int b = 0; b < 4; ++b)
        p[b] = static_cast<uint8_t>(streamId_ >> (8 * b));
    p[4] = static_cast<uint8_t>(seq);
    p[5] = static_cast<uint8_t>(seq >> 8);
    p[6] = p[7] = 0;
    sender_->SendPacket(req.Bytes(), req.TotalLength(), endpoint_.address, endpoint_.port, endpoint_.direct);
}

int CRTPTransferBuffer::StoreSent(const CRtpPacket& packet)
{
    CAvsAutoLock lock(sendLock_);
    // An uninitialised ring reports success, and only an oversized packet reports failure.
    if (!initialised_ || packet.TotalLength() > kSlotBytes)
        return initialised_ ? 0 : 1;
    tail_ = (tail_ + 1) % size_;
    state_[tail_] = kFilled;
    slots_[tail_] = packet;
    return 1;
}

void CRTPTransferBuffer::ResendFromRing(uint16_t seq, const char* addr, uint16_t port, uint8_t direct)
{
    CAvsAutoLock lock(sendLock_);
    if (!initialised_ || !sender_)
        return;
    // The subtraction wraps at 2^16: newest 2 and wanted 65535 give 3 slots back. A number newer
    // than the newest gives a huge distance and is refused.
    const int d = static_cast<uint16_t>(slots_[tail_].Sequence() - seq);
    if (d > size_)
        return;
    const int pos = (tail_ + size_ - d % size_) % size_;
    const CRtpPacket& p = slots_[pos];
    // The slot may hold another packet if numbers were skipped or overwritten, so the sequence
    // must match exactly.
    if (state_[pos] == kFilled && p.Sequence() == seq) {
        const int times = kind_ == 0 ? 2 : 1;
        for (int i = 0; i < times; ++i)
            sender_->SendPacket(p.Bytes(), p.TotalLength(), addr, port, direct);
    }
}
