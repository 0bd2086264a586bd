/*
 * Moves packets between a UDP socket and the callbacks of whoever opened it. CTransfer owns the
 * socket and a CKQTransfer, which takes incoming packets, looks up their stream in CStreamTables
 * and passes on what is to be delivered; outgoing media is copied into a send ring first, so that
 * a resend request can be answered from it. A worker thread shares the tables with the receiving
 * side, so each table has its own lock. Open must succeed before the stream, endpoint and send
 * calls do anything but return 0, and everything that uses the socket is stopped before the socket
 * is released.
 */
#include "avengine/transfer/Transfer.h"

#include "avengine/base/ByteKit.h"

#include <cstdio>
#include <cstring>
#include <sys/socket.h>

// ---- CStreamTables ----

int CStreamTables::Start(ISendPacket* sender)
{
    if (running_)
        return 0;
    sender_ = sender;
    lastScan_ = AvsTickMs();
    running_ = true;
    return 1;
}

// Each table is emptied under its own lock, and no two of these locks are held together. The rings
// were given the sender at Init, so this has to run while the sender still exists; FullStop
// therefore calls it before it destroys rtp_.
void CStreamTables::Stop()
{
    {
        CAvsAutoLock lock(endpointLock_);
        endpoints_.clear();
    }
    {
        CAvsAutoLock lock(sendLock_);
        for (auto& kv : send_)
            kv.second->Reset();
        send_.clear();
    }
    {
        CAvsAutoLock lock(recvLock_);
        for (auto& kv : recv_)
            kv.second->Reset();
        recv_.clear();
    }
    sender_ = nullptr;
    running_ = false;
}

int CStreamTables::AddEndpoint(int64_t id)
{
    CAvsAutoLock lock(endpointLock_);
    for (const auto& e : endpoints_)
        if (e.id == id)
            return 0;
    STRU_EndpointInfo info{};
    info.id = id;
    endpoints_.push_back(info);
    return 1;
}

// Also closes every receive stream that belongs to the endpoint. The result is 1 even when the id
// was not in the list.
int CStreamTables::RemoveEndpoint(int64_t id)
{
    {
        CAvsAutoLock lock(endpointLock_);
        for (auto it = endpoints_.begin(); it != endpoints_.end(); ++it)
            if (it->id == id) {
                endpoints_.erase(it);
                break;
            }
    }
    // The endpoint lock is already released here. OpenReceiveStream takes the receive lock and
    // then, through GetEndpoint, the endpoint lock, so nesting them the other way round could
    // deadlock.
    CAvsAutoLock lock(recvLock_);
    for (auto it = recv_.begin(); it != recv_.end();) {
        if (it->second->GetEndpointId() == id) {
            it->second->Reset();
            it = recv_.erase(it);
        } else {
            ++it;
        }
    }
    return 1;
}

// Changes the list entry only. A ring is handed the entry in OpenReceiveStream, and nothing here
// passes a later address on to rings that are already open.
int CStreamTables::SetEndpointAddress(int64_t id, const char* addr, uint16_t port, uint8_t direct)
{
    CAvsAutoLock lock(endpointLock_);
    for (auto& e : endpoints_)
        if (e.id == id) {
            AvsCopyText(e.address, sizeof e.address, addr);
            e.port = port;
            e.direct = direct;
            return 1;
        }
    return 0;
}

int CStreamTables::GetEndpoint(int64_t id, STRU_EndpointInfo* out)
{
    CAvsAutoLock lock(endpointLock_);
    for (const auto& e : endpoints_)
        if (e.id == id) {
            if (out)
                *out = e;
            return 1;
        }
    return 0;
}

// For an ssrc that is already open, only the deliver switch changes; the endpoint, kind and ring
// size of the call are ignored. A switchState of 2 means that packets are stored but not
// delivered, any other value that they are delivered. A new stream needs an endpoint added before,
// or the result is 0.
int CStreamTables::OpenReceiveStream(int64_t endpoint, uint32_t ssrc, uint8_t kind, uint32_t ringSize, uint8_t switchState)
{
    CAvsAutoLock lock(recvLock_);
    auto it = recv_.find(ssrc);
    if (it != recv_.end()) {
        it->second->SetDeliver(switchState != 2);
        return 1;
    }
    STRU_EndpointInfo info{};
    if (!GetEndpoint(endpoint, &info))
        return 0;
    auto ring = std::make_unique<CRTPTransferBuffer>();
    if (ring->Init(ringSize, sender_) != 1)
        return 0;
    ring->SetStreamId(ssrc);
    ring->SetKind(kind);
    ring->SetEndpoint(&info);
    ring->SetDeliver(switchState != 2);
    recv_.emplace(ssrc, std::move(ring));
    return 1;
}

int CStreamTables::CloseReceiveStream(uint32_t ssrc)
{
    CAvsAutoLock lock(recvLock_);
    auto it = recv_.find(ssrc);
    if (it == recv_.end())
        return 0;
    it->second->Reset();
    recv_.erase(it);
    return 1;
}

// Opening an ssrc twice counts as success and keeps the first ring with its packets, whatever kind
// or size the second call names.
int CStreamTables::OpenSendStream(uint32_t ssrc, uint8_t kind, uint32_t ringSize)
{
    CAvsAutoLock lock(sendLock_);
    if (send_.count(ssrc))
        return 1;
    auto ring = std::make_unique<CRTPTransferBuffer>();
    if (ring->Init(ringSize, sender_) != 1)
        return 0;
    ring->SetStreamId(ssrc);
    ring->SetKind(kind);
    send_.emplace(ssrc, std::move(ring));
    return 1;
}

int CStreamTables::CloseSendStream(uint32_t ssrc)
{
    CAvsAutoLock lock(sendLock_);
    auto it = send_.find(ssrc);
    if (it == send_.end())
        return 0;
    it->second->Reset();
    send_.erase(it);
    return 1;
}

// False covers three cases: no stream is open for the ssrc, the ring did not take the packet, or
// the stream is switched to store without delivering. The caller drops the packet in all three.
bool CStreamTables::StoreReceived(const CRtpPacket& packet)
{
    CAvsAutoLock lock(recvLock_);
    auto it = recv_.find(packet.Ssrc());
    if (it == recv_.end())
        return false;
    const bool stored = it->second->Store(packet) == 1;
    // Rung under the lock: a worker that found no loss pending read its alarm before.
    if (!lossPending_.load() && it->second->LossPending()) {
        // The flag is set before the alarm rings, so that the woken worker already finds the loss
        // pending when it plans its next pass.
        lossPending_ = true;
        if (AvsAlarm* alarm = lossAlarm_.load())
            AvsEngineClock().Ring(*alarm);
    }
    return stored && it->second->GetDeliver() == 1;
}

void CStreamTables::KeepSent(const CRtpPacket& packet)
{
    CAvsAutoLock lock(sendLock_);
    auto it = send_.find(packet.Ssrc());
    if (it != send_.end())
        it->second->StoreSent(packet);
}

// The lock is held during the resend, so CloseSendStream cannot destroy the ring meanwhile. A
// request for a stream that is not open is ignored.
void CStreamTables::AnswerResend(uint32_t ssrc, uint16_t seq, const char* addr, uint16_t port, uint8_t direct)
{
    CAvsAutoLock lock(sendLock_);
    auto it = send_.find(ssrc);
    if (it != send_.end())
        it->second->ResendFromRing(seq, addr, port, direct);
}

// The unsigned difference stays right when the millisecond counter wraps: a last scan 10 ms before
// the wrap and a now of 20 give 30, which is below 40, so no scan yet.
void CStreamTables::ScanLosses(uint32_t now)
{
    if (now - lastScan_ < kScanMs)
        return;
    if (!lossPending_.load()) {
        // Moves on by whole periods only. With a last scan at 1000 and now at 1095, 95 / 40 gives
        // 2 periods and the last scan becomes 1080, so the next one is due at 1120 and not at
        // 1135.
        lastScan_ += (now - lastScan_) / kScanMs * kScanMs;  // the scans that would find nothing
        return;
    }
    CAvsAutoLock lock(recvLock_);
    bool pending = false;
    for (auto& kv : recv_) {
        kv.second->ScanLosses();
        pending = pending || kv.second->LossPending();
    }
    // Worked out again from all rings under the receive lock. StoreReceived sets the flag under
    // the same lock, so a loss found there cannot be overwritten by an older result.
    lossPending_ = pending;
    lastScan_ = now;
}

// Counts streams of kind 0 and 1 only; a stream of another kind does not make the starved report
// possible.
int CStreamTables::ReceiveStreamCount()
{
    CAvsAutoLock lock(recvLock_);
    int n = 0;
    for (auto& kv : recv_) {
        const uint8_t k = kv.second->GetKind();
        if (k == 0 || k == 1)
            ++n;
    }
    return n;
}

CRTPTransferBuffer* CStreamTables::ReceiveRing(uint32_t ssrc)
{
    CAvsAutoLock lock(recvLock_);
    auto it = recv_.find(ssrc);
    return it == recv_.end() ? nullptr : it->second.get();
}

// ---- CKQTransfer ----

CKQTransfer::~CKQTransfer() { FullStop(); }

int CKQTransfer::Start(IUDP* transport)
{
    if (!transport)
        return 0;
    if (running_)
        return 1;
    rtp_ = std::make_unique<CRTPDataTransfer>();
    // On failure rtp_ is still set, so FullStop stops both the transfer and the tables even though
    // running_ was never true.
    if (rtp_->Start(this, transport) != 1 || tables_.Start(rtp_.get()) != 1) {
        FullStop();
        rtp_.reset();
        return 0;
    }
    // Must be true before the thread starts, because its loop ends as soon as it reads false.
    running_ = true;
    reportClock_ = 0;
    rtp_->SetStoreAlarm(&timeAlarm_);
    tables_.SetLossAlarm(&timeAlarm_);
    if (timeThread_.Start("mhTimeThread", true, [this] {
            // Passes every 10 ms; those with nothing due are slept through, their 10 ms
            // still counted on the report clock. A store into the empty resend store
            // rings the alarm: the passes up to then had nothing to do, the next one
            // comes at its usual time.
            IAvsClock& clock = AvsEngineClock();
            uint32_t skipped = 0;
            while (running_) {
                // Read before the work, so that an alarm rung during TimePass still differs from
                // this value and cuts the sleep short.
                const uint32_t seen = timeAlarm_.Seen();
                const uint32_t pass = clock.NowMs();
                // Credits the passes slept through; TimePass adds the 10 ms of its own pass.
                reportClock_ += kPassMs * skipped;
                uint32_t idle = 0;
                try {
                    TimePass();
                    idle = IdlePassesAfter(pass);
                } catch (...) {
                }
                // With 9 idle passes the sleep is 100 ms. If the alarm cuts it at 34 ms, skipped
                // becomes 3 and the second sleep lasts 40 - 34 = 6 ms, so the next pass comes at
                // 40 ms, on the 10 ms grid. After an exception idle is 0 and the next pass follows
                // in 10 ms.
                clock.SleepMs(kPassMs * (idle + 1), running_, timeAlarm_, seen);
                skipped = idle;
                const uint32_t elapsed = clock.NowMs() - pass;
                if (running_ && elapsed < kPassMs * (idle + 1)) {
                    skipped = elapsed / kPassMs;
                    clock.SleepMs(kPassMs * (skipped + 1) - elapsed, running_);
                }
            }
        }) != 0) {
        FullStop();
        return 0;
    }
    return 1;
}

// Steps through the coming passes until one has work. The report clock bounds the loop: at 4900
// with no scan or sweep due, the pass at k = 11 exceeds 5000, so 10 are idle. It has to use the
// same conditions as the work itself, or a due pass would be slept through.
uint32_t CKQTransfer::IdlePassesAfter(uint32_t pass)
{
    uint32_t lastSweep = 0;
    const bool sweeping = rtp_ && rtp_->NextSweepFrom(&lastSweep);
    const uint32_t lastScan = tables_.LastScan();
    const bool scanning = tables_.LossPending();
    uint32_t idle = 0;
    for (uint32_t k = 1;; ++k) {
        const uint32_t t = pass + kPassMs * k;
        if ((scanning && t - lastScan >= CStreamTables::kScanMs) || (sweeping && t - lastSweep >= CRTPDataTransfer::kSweepMs) ||
            reportClock_ + kPassMs * k > kReportMs)
            return idle;
        ++idle;
    }
}

void CKQTransfer::TimePass()
{
    if (rtp_)
        rtp_->ResendSweep();
    tables_.ScanLosses(AvsTickMs());
    reportClock_ += kPassMs;
    if (reportClock_ > kReportMs) {
        uint32_t count = mediaCount_.load();
        // Starved means that at least one counted stream is open and no more than 4 media packets
        // came in the window. The event data points to a local variable, so it is valid only
        // during the callback.
        if (tables_.ReceiveStreamCount() >= 1 && count <= 4)
            RaiseEvent(kAvsEventStarved, &count);
        mediaCount_ = 0;
        reportClock_ = 0;
    }
}

// The flag goes down first, then the worker is woken from either of its sleeps and joined, since
// TimePass uses rtp_. Only then are the transfer and the tables stopped and rtp_ destroyed. A
// repeated call finds nothing left to do.
void CKQTransfer::FullStop()
{
    const bool wasRunning = running_.exchange(false);
    if (timeThread_.Running()) {
        AvsEngineClock().WakeSleepers();
        AvsEngineClock().Ring(timeAlarm_);
        timeThread_.Join();
    }
    if (rtp_) {
        rtp_->Stop();
    }
    if (wasRunning || rtp_) {
        tables_.Stop();
        rtp_.reset();
    }
}

void CKQTransfer::SetReceiveCallback(AvsReceiveCallback cb, void* user)
{
    // The user pointer is stored before the callback, so a thread that sees a newly set callback
    // also sees its user.
    receiveUser_ = user;
    receiveCb_ = cb;
    p2pEvents_.SetReceiveCallback(cb, user);
}

void CKQTransfer::SetEventCallback(AvsTransferEventCallback cb, void* user)
{
    eventUser_ = user;
    eventCb_ = cb;
    p2pEvents_.SetEventCallback(cb, user);
}

int CKQTransfer::SetP2PNode(int64_t value)
{
    p2pNodeValue_ = value;
    p2p_ = true;
    return 0;
}

int CKQTransfer::RaiseEvent(int code, const void* data)
{
    AvsTransferEventCallback cb = eventCb_;
    if (!cb)
        return 0;
    try {
        return cb(eventUser_, code, data);
    } catch (...) {
        return 0;
    }
}

void CKQTransfer::OnData(CRtpPacket& packet, const char* addr, uint16_t port, uint8_t direct)
{
    const int pt = packet.PayloadType();
    if (pt == kRtpPayloadResend) {
        // A resend request is exactly 8 bytes, of which the ssrc and the sequence number are read.
        // It is answered here and never reaches the receive callback.
        if (packet.PayloadLength() != 8)
            return;
        AvsLeReader r(packet.Payload(), 8);
        uint32_t ssrc = 0;
        uint16_t seq = 0;
        r.u32(ssrc);
        r.u16(seq);
        tables_.AnswerResend(ssrc, seq, addr, port, direct);
        return;
    }
    // Types from 100 up, such as the session's 104, bypass the rings and go straight to the
    // callback. Media is counted before the ring is looked up, so packets of unopened or
    // undelivered streams also count as traffic.
    if (pt < 100) {
        ++mediaCount_;
        if (!tables_.StoreReceived(packet))
            return;
    }
    AvsReceiveCallback cb = receiveCb_;
    if (cb)
        cb(receiveUser_, packet.Bytes(), packet.TotalLength(), addr, port, direct);
}

void CKQTransfer::OnControl(const uint8_t* bytes, int len, const char* addr, uint16_t port, uint8_t direct)
{
    AvsReceiveCallback cb = receiveCb_;
    if (cb)
        cb(receiveUser_, bytes, len, addr, port, direct);
}

// ---- CMyP2PNodeEvents ----

void CMyP2PNodeEvents::SetReceiveCallback(AvsReceiveCallback cb, void* user)
{
    receiveUser_ = user;
    receiveCb_ = cb;
}

void CMyP2PNodeEvents::SetEventCallback(AvsTransferEventCallback cb, void* user)
{
    eventUser_ = user;
    eventCb_ = cb;
}

// Unlike OnData, this path does not add to the traffic count and has no sender to report, so the
// callback gets an empty address and port 0.
void CMyP2PNodeEvents::OnP2PData(const uint8_t* bytes, int len)
{
    try {
        if (!bytes || len <= kRtpFixedHeader || len > kRtpFixedHeader + kPayloadCapacity)
            return;
        CRtpPacket packet(kPayloadCapacity);
        if (!packet.Assign(bytes, static_cast<size_t>(len)))
            return;
        if (packet.PayloadType() < 100 && !tables_.StoreReceived(packet))
            return;
        AvsReceiveCallback cb = receiveCb_;
        if (cb)
            cb(receiveUser_, packet.Bytes(), packet.TotalLength(), "", 0, 0);
    } catch (...) {
    }
}

void CMyP2PNodeEvents::Raise(int code, int32_t value)
{
    AvsTransferEventCallback cb = eventCb_;
    if (!cb)
        return;
    try {
        cb(eventUser_, code, &value);
    } catch (...) {
    }
}

// ---- CTransfer ----

CTransfer::CTransfer() = default;

CTransfer::~CTransfer() { Release(); }

// Returns 0 while a transport exists, which includes one left by a failed Open; call Release
// before trying again.
int CTransfer::Open(const char* localAddr, uint16_t basePort)
{
    if (transport_)
        return 0;
    void* made = nullptr;
    AvsCreateSocket("UDP", &made);
    transport_ = static_cast<IUDP*>(made);
    if (!transport_)
        return 0;
    // The carrier settings are read here, before the socket is created, so SetCarrier has to come
    // before Open.
    if (transport_->SetMode(carrierMode_) != 1 ||
        transport_->SetProxy(carrierHost_, carrierPort_, carrierUser_, carrierPassword_) != 1 ||
        transport_->Create() != 1)
        return 0;
    // Sixteen microphones bring about a megabyte a second. A 64 KB buffer holds some 50 ms
    // of it (the kernel counts each datagram's whole allocation), so a receive thread kept
    // waiting for a core that long lost datagrams the network had delivered. The kernel
    // caps the request at net.core.rmem_max.
    int rcvbuf = kReceiveBufferBytes;
    transport_->SetOption(SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
    const uint16_t base = basePort ? basePort : 4410;
    bool bound = false;
    // Tries 50 ports in a row and keeps the first that binds: with basePort 0 these are 4410 to
    // 4459.
    for (int i = 0; i < 50 && !bound; ++i)
        bound = transport_->Bind(localAddr, static_cast<uint16_t>(base + i)) == 1;
    if (!bound)
        return 0;
    kq_ = std::make_unique<CKQTransfer>();
    // Callbacks are handed over before Start, so that the first packets already find them.
    kq_->SetReceiveCallback(receiveCb_, receiveUser_);
    kq_->SetEventCallback(eventCb_, eventUser_);
    return kq_->Start(transport_);
}

// Stops the traffic but keeps the socket and the stopped CKQTransfer; sends return 0 from here on,
// and Release is still needed.
void CTransfer::Close()
{
    if (kq_)
        kq_->FullStop();
}

void CTransfer::Release()
{
    if (kq_) {
        kq_->FullStop();
        kq_.reset();
    }
    if (transport_) {
        transport_->Close();
        transport_->Release();
        transport_ = nullptr;
    }
}

void CTransfer::SetReceiveCallback(AvsReceiveCallback cb, void* user)
{
    receiveCb_ = cb;
    receiveUser_ = user;
    if (kq_)
        kq_->SetReceiveCallback(cb, user);
}

void CTransfer::SetCarrier(uint8_t mode, const char* host, uint16_t port, const char* user, const char* password)
{
    carrierMode_ = mode;
    AvsCopyText(carrierHost_, sizeof carrierHost_, host);
    carrierPort_ = port;
    // A null user or password keeps the value set earlier.
    if (user)
        AvsCopyText(carrierUser_, sizeof carrierUser_, user);
    if (password)
        AvsCopyText(carrierPassword_, sizeof carrierPassword_, password);
}

uint16_t CTransfer::GetLocalPort() { return transport_ ? transport_->GetPort() : 0; }
const char* CTransfer::GetLocalHostAddress() { return transport_ ? transport_->GetLastHostAddress() : ""; }

int CTransfer::RaiseEvent(int code, const void* data)
{
    if (kq_)
        return kq_->RaiseEvent(code, data);
    if (eventCb_) {
        try {
            return eventCb_(eventUser_, code, data);
        } catch (...) {
        }
    }
    return 0;
}

int CTransfer::SendRtpPacket(const char* addr, uint16_t port, uint8_t direct, CRtpPacket& packet)
{
    if (!working())
        return 0;
    // Kept before it is sent, so that even an immediate resend request finds it. Types above 98
    // are not kept, nor are packets whose send stream is not open.
    if (packet.PayloadType() <= 98)
        kq_->Tables().KeepSent(packet);
    return kq_->Rtp()->SendPacket(packet.Bytes(), packet.TotalLength(), addr, port, direct);
}

int CTransfer::SendReliable(const char* addr, uint16_t port, uint8_t direct, const void* data, int len, int count, int lifetime)
{
    if (!working())
        return 0;
    AvsResendParam param{count, lifetime, 800};
    return kq_->Rtp()->SendCommand(data, len, addr, port, direct, &param);
}

int CTransfer::SendRaw(const void* data, int len, const char* addr, uint16_t port, uint8_t direct)
{
    if (!working() || !kq_->Rtp())
        return 0;
    return kq_->Rtp()->SendPacket(static_cast<const uint8_t*>(data), len, addr, port, direct);
}

int CTransfer::AddEndpoint(int64_t id) { return working() ? kq_->Tables().AddEndpoint(id) : 0; }

int CTransfer::SetEndpointAddress(int64_t id, const char* addr, uint16_t port, uint8_t direct)
{
    return working() ? kq_->Tables().SetEndpointAddress(id, addr, port, direct) : 0;
}

int CTransfer::RemoveEndpoint(int64_t id) { return working() ? kq_->Tables().RemoveEndpoint(id) : 0; }

int CTransfer::OpenReceiveStream(int64_t endpoint, uint32_t ssrc, uint8_t kind, uint32_t ringSize, uint8_t switchState)
{
    return working() ? kq_->Tables().OpenReceiveStream(endpoint, ssrc, kind, ringSize, switchState) : 0;
}

int CTransfer::CloseReceiveStream(uint32_t ssrc, uint8_t) { return working() ? kq_->Tables().CloseReceiveStream(ssrc) : 0; }

int CTransfer::OpenSendStream(uint32_t ssrc, uint8_t kind, uint32_t ringSize)
{
    return working() ? kq_->Tables().OpenSendStream(ssrc, kind, ringSize) : 0;
}

int CTransfer::CloseSendStream(uint32_t ssrc) { return working() ? kq_->Tables().CloseSendStream(ssrc) : 0; }

int CTransfer::SetEventCallback(AvsTransferEventCallback cb, void* user)
{
    eventCb_ = cb;
    eventUser_ = user;
    if (kq_)
        kq_->SetEventCallback(cb, user);
    return 1;
}

int CTransfer::P2PCommand(int32_t, int32_t) { return 0; }

// Before Open there is no object to hold the value, so it is dropped; the result is 0 either way.
int CTransfer::SetP2PNode(int64_t value)
{
    if (kq_)
        kq_->SetP2PNode(value);
    return 0;
}

uint16_t CTransfer::GetBoundPort() { return transport_ ? transport_->GetBoundPort() : 0; }
