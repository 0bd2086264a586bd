/*
 * Sends payloads as RTP packets, keeps copies of those that need an acknowledgement, and receives
 * datagrams on its own thread. A peer answers a marked packet with an echo of its sequence number;
 * the echo removes the stored copy, and until then ResendSweep repeats it while its lifetime
 * lasts. A second path queues control payloads for DeliverLoop to hand to the sink. mapLock_
 * guards the store, poolLock_ the spare entries and deliverLock_ the delivery queue; poolLock_ may
 * be taken while mapLock_ is held, so never take them the other way round.
 */
#include "avengine/rtp/RtpDataTransfer.h"

#include "avengine/base/ByteKit.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>

CRTPDataTransfer::CRTPDataTransfer() : sequence_(static_cast<uint16_t>(std::rand() % 10000)) {}

CRTPDataTransfer::~CRTPDataTransfer()
{
    Stop();
}

// Address in the top 32 bits, then 16 bits of port and 16 of sequence: port 5000 and sequence 7
// make the low half 5000 * 65536 + 7 = 327680007. An echo therefore matches only if it comes from
// the address and port the packet was sent to. A null or unreadable address counts as all ones.
uint64_t CRTPDataTransfer::ResendKey(const char* addr, uint16_t port, uint16_t seq)
{
    in_addr a{};
    uint32_t ip = (addr && inet_pton(AF_INET, addr, &a) == 1) ? a.s_addr : 0xFFFFFFFFu;
    return (static_cast<uint64_t>(ip) << 32) | (static_cast<uint64_t>(port) << 16) | seq;
}

int CRTPDataTransfer::Start(ISocketEvent* sink, IUDP* transport)
{
    // A second start reports success but keeps the first sink and transport.
    if (running_)
        return 1;
    sink_ = sink;
    transport_ = transport;
    // Set before the thread starts, because ReceiveLoop ends at once if it finds running_ false.
    running_ = true;
    {
        CAvsAutoLock lock(mapLock_);
        for (auto& kv : store_)
            Recycle(kv.second);
        store_.clear();
        lastSweep_ = AvsTickMs();
        storeRunning_ = true;
    }
    if (receiveThread_.Start("RtpReceive", false, [this] { ReceiveLoop(); }) != 0) {
        running_ = false;
        storeRunning_ = false;
        return 0;
    }
    return 1;
}

int CRTPDataTransfer::SendPacket(const uint8_t* bytes, int len, const char* addr, uint16_t port, uint8_t direct)
{
    if (!running_ || !transport_)
        return 0;
    return direct ? transport_->SendToDirect(bytes, len, addr, port) : transport_->SendTo(bytes, len, addr, port);
}

// Returns 0 only for refused input or when stopped; 1 does not mean that the transport sent
// anything. Without param the packet goes out once, unmarked and unstored. storeFirst decides
// whether a lifetime of 1 is stored too.
int CRTPDataTransfer::SendWithParams(int payloadType, const void* data, int len, const char* addr, uint16_t port,
                                     uint8_t direct, const AvsResendParam* param, bool storeFirst)
{
    if (!running_ || len > kMaxSendData || len < 0 || (len > 0 && !data))
        return 0;
    CRtpPacket packet(1124);
    // fetch_add returns the old value, so + 1 gives this packet's own number even with several
    // senders at once. The cast wraps 65535 to 0.
    packet.SetSequence(static_cast<uint16_t>(sequence_.fetch_add(1) + 1));
    packet.SetPayloadType(payloadType);
    // The marker asks the peer for an echo; extension kind 0 keeps the packet apart from the echo
    // itself, which is kind 1.
    if (param && param->lifetime > 1) {
        packet.SetMarker(true);
        packet.SetExtensionKind(0);
    }
    packet.SetPayloadLength(len);
    if (len)
        std::memcpy(packet.Payload(), data, static_cast<size_t>(len));
    if (!param) {
        SendPacket(packet.Bytes(), packet.TotalLength(), addr, port, direct);
        return 1;
    }
    // Stored before the first copy goes out: an acknowledgement can arrive before the
    // send returns and must find the packet.
    if (param->lifetime > (storeFirst ? 0 : 1))
        Store(packet, addr, port, direct, *param);
    for (int i = 0; i < param->copies; ++i)
        SendPacket(packet.Bytes(), packet.TotalLength(), addr, port, direct);
    return 1;
}

// The receiving side handles this payload type itself and does not pass it to its sink.
int CRTPDataTransfer::SendInternal(const void* data, int len, const char* addr, uint16_t port, uint8_t direct,
                                   const AvsResendParam* param)
{
    return SendWithParams(kRtpPayloadInternal, data, len, addr, port, direct, param, true);
}

// This payload type reaches the peer's sink and is also echoed when marked.
int CRTPDataTransfer::SendCommand(const void* data, int len, const char* addr, uint16_t port, uint8_t direct,
                                  const AvsResendParam* param)
{
    return SendWithParams(kRtpPayloadSession, data, len, addr, port, direct, param, false);
}

// Reuses the received sequence number, since the peer looks up its stored copy by it.
// HandleDatagram tests for kind 1 first, so an echo is never answered with another echo.
int CRTPDataTransfer::SendEcho(uint16_t seq, const char* addr, uint16_t port, uint8_t direct)
{
    CRtpPacket packet(16);
    packet.SetPayloadType(kRtpPayloadInternal);
    packet.SetExtensionKind(1);
    packet.SetSequence(seq);
    packet.SetPayloadLength(4);
    std::memcpy(packet.Payload(), "ECHO", 4);
    return SendPacket(packet.Bytes(), packet.TotalLength(), addr, port, direct);
}

bool CRTPDataTransfer::Store(const CRtpPacket& packet, const char* addr, uint16_t port, uint8_t direct,
                             const AvsResendParam& param)
{
    if (!storeRunning_ || packet.TotalLength() > 2048)
        return false;
    STRU_RESEND_PACKET_INFO* info = nullptr;
    {
        CAvsAutoLock lock(poolLock_);
        if (!pool_.empty()) {
            info = pool_.back();
            pool_.pop_back();
        }
    }
    if (!info)
        info = new STRU_RESEND_PACKET_INFO;
    // An entry from the pool still holds its previous packet.
    std::memset(info, 0, sizeof *info);
    AvsCopyText(info->address, sizeof info->address, addr);
    info->port = port;
    info->direct = direct;
    info->copies = param.copies;
    info->lifetime = param.lifetime;
    info->interval = param.interval;
    info->lastSent = AvsTickMs();
    info->length = packet.TotalLength();
    std::memcpy(info->bytes, packet.Bytes(), static_cast<size_t>(info->length));
    const uint64_t key = ResendKey(addr, port, packet.Sequence());
    CAvsAutoLock lock(mapLock_);
    // Tested again under the lock: Stop may have emptied the store since the first test, and an
    // entry added now would outlive that cleanup.
    if (!storeRunning_) {
        delete info;
        return false;
    }
    const bool wasEmpty = store_.empty();
    // A key can still be taken when the 16-bit sequence has come round to the same peer; the newer
    // packet then replaces the older one.
    auto [it, inserted] = store_.emplace(key, info);
    if (!inserted) {
        Recycle(it->second);
        it->second = info;
    }
    // The worker sleeps past sweeps while nothing is stored. Rung under the lock, so a
    // worker that finds the store empty has read its alarm before this store.
    if (AvsAlarm* alarm = storeAlarm_.load(); wasEmpty && alarm)
        AvsEngineClock().Ring(*alarm);
    return true;
}

// Gives the time of the last sweep, from which the next can be planned; false means nothing is
// stored and *lastSweep is untouched.
bool CRTPDataTransfer::NextSweepFrom(uint32_t* lastSweep)
{
    CAvsAutoLock lock(mapLock_);
    if (store_.empty())
        return false;
    *lastSweep = lastSweep_;
    return true;
}

// May delete the entry, so the caller must not use the pointer afterwards.
void CRTPDataTransfer::Recycle(STRU_RESEND_PACKET_INFO* info)
{
    CAvsAutoLock lock(poolLock_);
    if (pool_.size() >= kPoolKeep)
        delete info;
    else
        pool_.push_back(info);
}

size_t CRTPDataTransfer::StoredCount()
{
    CAvsAutoLock lock(mapLock_);
    return store_.size();
}

// Does nothing until kSweepMs has passed since the last sweep. Packets are sent with mapLock_
// held, so an entry cannot be acknowledged and recycled while its bytes are going out.
void CRTPDataTransfer::ResendSweep()
{
    const uint32_t now = AvsTickMs();
    std::vector<STRU_RESEND_PACKET_INFO*> done;
    {
        CAvsAutoLock lock(mapLock_);
        // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is
        // 32 ms.
        if (store_.empty() || now - lastSweep_ < kSweepMs)
            return;
        for (auto it = store_.begin(); it != store_.end();) {
            STRU_RESEND_PACKET_INFO* info = it->second;
            // The signed difference also survives a wrap. With lastSent 1000 and interval 200 the
            // packet is due from 1201 on.
            if (static_cast<int32_t>(now - (info->lastSent + static_cast<uint32_t>(info->interval))) > 0) {
                for (int i = 0; i < info->copies; ++i)
                    SendPacket(info->bytes, info->length, info->address, info->port, info->direct);
                --info->lifetime;
                info->lastSent = now;
            }
            // The first send counts as one life: lifetime 3 is resent at 3 and at 2, then dropped
            // at 1. With 2 copies that makes 6 datagrams in all.
            if (info->lifetime <= 1) {
                done.push_back(info);
                it = store_.erase(it);
            } else {
                ++it;
            }
        }
        lastSweep_ = now;
    }
    for (auto* info : done)
        Recycle(info);
}

// Whoever erases the entry under the lock owns it, so a sweep and an echo cannot both recycle it.
// A repeated or late echo finds nothing and is ignored.
void CRTPDataTransfer::Acknowledge(const char* addr, uint16_t port, uint16_t seq)
{
    STRU_RESEND_PACKET_INFO* info = nullptr;
    {
        CAvsAutoLock lock(mapLock_);
        auto it = store_.find(ResendKey(addr, port, seq));
        if (it == store_.end())
            return;
        info = it->second;
        store_.erase(it);
    }
    Recycle(info);
}

void CRTPDataTransfer::HandleDatagram(const uint8_t* data, int size, const char* addr, uint16_t port, uint8_t direct)
{
    if (size < kRtpFixedHeader || size > kReceiveLimit)
        return;
    if (AvsIsRtcp(data, static_cast<size_t>(size))) {
        if (sink_)
            sink_->OnControl(data, size, addr, port, direct);
        return;
    }
    // One packet object is reused for each datagram, so this method must not run on two threads at
    // once, and the sink must copy what it wants to keep.
    if (!receivePacket_.Assign(data, static_cast<size_t>(size)))
        return;  // header longer than the datagram
    CRtpPacket& p = receivePacket_;
    const int pt = p.PayloadType();
    if (pt >= kRtpPayloadInternal) {
        if (p.Extension() && p.ExtensionKind() == 1)
            Acknowledge(addr, port, p.Sequence());
        else if (p.Extension() && p.Marker())
            SendEcho(p.Sequence(), addr, port, direct);
        return;
    }
    if (sink_)
        sink_->OnData(p, addr, port, direct);
    // Echoed only after the sink returns. If OnData throws, ReceiveLoop catches it and no echo
    // goes out, so the sender's copy stays due for resending.
    if (pt == kRtpPayloadSession && p.Extension() && p.Marker())
        SendEcho(p.Sequence(), addr, port, direct);
}

void CRTPDataTransfer::ReceiveLoop()
{
    std::vector<uint8_t> buf(kReceiveLimit);
    while (running_ && transport_) {
        try {
            // Goes in as the buffer's capacity and comes back as the datagram's size, so it is
            // reset each round.
            int size = kReceiveLimit;
            char addr[20] = {};
            uint16_t port = 0;
            uint8_t direct = 0;
            if (transport_->RecvFrom(buf.data(), &size, addr, &port, &direct) != 1)
                continue;
            if (!running_)
                break;
            HandleDatagram(buf.data(), size, addr, port, direct);
        } catch (...) {
        }
    }
}

// Copies the datagram into a pooled entry for DeliverLoop. running_ is tested under deliverLock_,
// so nothing is queued once Stop has cleared the queue.
bool CRTPDataTransfer::QueueDelivery(const uint8_t* data, int size, const char* addr, uint16_t port, uint8_t direct)
{
    if (!data || size <= 0 || size > kReceiveLimit)
        return false;
    std::lock_guard<std::mutex> lock(deliverLock_);
    if (!running_)
        return false;
    STRU_RECVDATA entry;
    if (!deliverPool_.empty()) {
        entry = std::move(deliverPool_.back());
        deliverPool_.pop_back();
    } else {
        try {
            entry.packet = std::make_unique<CRtpPacket>(1536);
        } catch (...) {
            return false;
        }
    }
    if (!entry.packet->Assign(data, static_cast<size_t>(size))) {
        // The entry is still usable, so a datagram that does not parse costs no allocation.
        deliverPool_.push_back(std::move(entry));
        return false;
    }
    AvsCopyText(entry.address, sizeof entry.address, addr ? addr : "");
    entry.port = port;
    entry.direct = direct;
    deliverQueue_.push_back(std::move(entry));
    deliverReady_.notify_one();
    return true;
}

void CRTPDataTransfer::DeliverLoop()
{
    for (;;) {
        STRU_RECVDATA entry;
        {
            std::unique_lock<std::mutex> lock(deliverLock_);
            // Stopping takes precedence over waiting entries: what is still queued is dropped, not
            // delivered.
            deliverReady_.wait(lock, [this] { return !running_ || !deliverQueue_.empty(); });
            if (!running_)
                return;
            entry = std::move(deliverQueue_.front());
            deliverQueue_.pop_front();
        }
        // Runs without deliverLock_, so a slow sink does not block QueueDelivery. An exception
        // from the sink loses this one entry and not the loop.
        try {
            if (sink_)
                sink_->OnControl(entry.packet->Payload(), entry.packet->PayloadLength(), entry.address, entry.port,
                                 entry.direct);
        } catch (...) {
        }
        std::lock_guard<std::mutex> lock(deliverLock_);
        if (deliverPool_.size() < kDeliverPoolKeep)
            deliverPool_.push_back(std::move(entry));
    }
}

void CRTPDataTransfer::Stop()
{
    {
        // Ends a delivery loop: it reads running_ under this lock.
        std::lock_guard<std::mutex> lock(deliverLock_);
        // Only the first caller goes on; a later call, such as the destructor's, returns here.
        if (!running_.exchange(false))
            return;
        deliverQueue_.clear();
        deliverPool_.clear();
    }
    deliverReady_.notify_all();
    if (transport_)
        transport_->Close();  // wakes the blocked receive
    // Must come before transport_ is cleared, because the receive thread still reads it.
    receiveThread_.Join();
    transport_ = nullptr;
    CAvsAutoLock lock(mapLock_);
    // Changed under mapLock_, so a Store in progress either finishes first and is freed below, or
    // sees false and deletes its own entry.
    storeRunning_ = false;
    for (auto& kv : store_)
        delete kv.second;
    store_.clear();
    CAvsAutoLock poolLock(poolLock_);
    for (auto* info : pool_)
        delete info;
    pool_.clear();
}
