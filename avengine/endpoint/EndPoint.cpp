/*
 * Owns the network transfer, the table of end points and their receive streams, and sorts incoming
 * packets. Open creates the transfer, resets the state and starts the RTCP thread; an end point
 * must then be added before a stream can be opened for it. Receive hands RTCP to its own handler,
 * media packets to the stream whose channel id equals their SSRC, and control packets to a
 * callback. recvLock_ guards the streams and the mixer, tableLock_ the end-point table. Stop halts
 * the activity but keeps the streams, while Close also frees them and the transfer.
 */
#include "avengine/endpoint/EndPoint.h"

#include "RoomKernel/base/KernelConsole.h"
#include "avengine/base/ByteKit.h"
#include "avengine/rtp/RtpPacket.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

CEndPoint::CEndPoint() = default;

CEndPoint::~CEndPoint()
{
    Stop();
    Close();
}

// Id 0 marks a free slot, so FindEntry(0) returns the first free index. Callers hold tableLock_.
int CEndPoint::FindEntry(int64_t id)
{
    for (int i = 0; i < kTableSize; ++i)
        if (table_[i].id == id)
            return i;
    return -1;
}

// Callers hold recvLock_; once it is released, another thread may close the stream and leave the
// pointer dangling.
CRemoteStream* CEndPoint::FindStream(uint32_t channelId)
{
    for (auto& s : streams_)
        if (s->ChannelId() == channelId)
            return s.get();
    return nullptr;
}

void CEndPoint::RaiseEvent(int code, const void* data)
{
    if (transfer_)
        transfer_->RaiseEvent(code, data);
}

// On an object already open this returns 1 without looking at the port, so changing the port takes
// a Close first.
int CEndPoint::Open(uint16_t port)
{
    if (open_)
        return 1;
    // The transfer stays local until it has opened, so a failure leaves transfer_ unset. Callbacks
    // and proxy settings go in before its Open, so the first packet or event already finds its
    // receiver.
    auto transfer = std::make_unique<CTransfer>();
    transfer->SetReceiveCallback(&CEndPoint::ReceiveThunk, this);
    transfer->SetEventCallback(eventCb_.load(), eventUser_.load());
    transfer->SetCarrier(proxyMode_, proxyHost_, proxyPort_, proxyUser_, proxyPassword_);
    if (transfer->Open(nullptr, port) != 1) {
        transfer->Release();
        return 0;
    }
    {
        // The receive callback is already installed on an open transfer, so Receive may be
        // running; the reset therefore takes its lock.
        CAvsAutoLock lock(recvLock_);
        streams_.clear();
        receivedCount_ = 0;
        for (auto& pair : mediaCounters_)
            for (auto& c : pair)
                c = 0;
        lastCounterReport_ = AvsTickMs();
        rtcpTotal_ = 0;
    }
    {
        CAvsAutoLock lock(tableLock_);
        for (auto& e : table_) {
            e.id = 0;
            std::memset(e.address, 0, sizeof e.address);
            e.port = e.flag = 0;
            e.codecMask = 0;
            e.clock.Clear();
        }
        tableCount_ = 0;
    }
    // transfer_ is set before open_ because other methods test open_ first and then use the
    // transfer. open_ in turn must be true before the thread starts, or its loop would end at
    // once.
    transfer_ = std::move(transfer);
    open_ = true;
    const int rc = rtcpThread_.Start("RTCPThread", true, [this] {
        // Ticks of 100 ms, of which only every 2 s has work: the thread sleeps straight to
        // the next such tick and counts the ones between as passed.
        IAvsClock& clock = AvsEngineClock();
        while (open_) {
            // With a period of 2000 and a total of 500 this sleeps 1500. The result is never 0,
            // because the remainder is always below the period.
            const uint32_t sleep = kRtcpWorkMs - rtcpTotal_ % kRtcpWorkMs;
            clock.SleepMs(sleep, open_);
            // WakeSleepers can end the sleep early during Stop or Close, and no tick may run then.
            if (!open_)
                break;
            RtcpTick(sleep);
        }
    });
    if (rc != 0) {
        std::printf("CEndPoint::StartProcess: Create RTCPThread return res = %d .\n", rc);
        // Undoes the start, so that a failed Open leaves the object closed and able to be opened
        // again.
        open_ = false;
        transfer_->Release();
        transfer_.reset();
        return 0;
    }
    return 1;
}

// The transfer is closed first so that the supply of packets ends before the mixer and the video
// devices stop. Streams and table entries remain until Close.
void CEndPoint::Stop()
{
    if (transfer_)
        transfer_->Close();
    {
        CAvsAutoLock lock(recvLock_);
        if (mixer_)
            mixer_->Stop();
        for (auto& s : streams_)
            if (s->Kind() == 1)
                s->StopDevice();
    }
    // Must be false before the sleepers are woken, or the RTCP thread would go back to sleep and
    // Join would wait for it.
    open_ = false;
    AvsEngineClock().WakeSleepers();
    rtcpThread_.Join();
}

void CEndPoint::EmptyCore()
{
    // The streams are moved out under the lock and destroyed after it is released, so stopping
    // devices and decoders does not hold up other users of recvLock_. The mixer holds raw stream
    // pointers and is therefore cleared before the streams die.
    std::vector<std::unique_ptr<CRemoteStream>> doomed;
    {
        CAvsAutoLock lock(recvLock_);
        if (mixer_)
            mixer_->StopAndClear();
        doomed.swap(streams_);
    }
    doomed.clear();  // stops devices and decoders
    mixer_.reset();
    CAvsAutoLock lock(tableLock_);
    for (auto& e : table_) {
        e.id = 0;
        std::memset(e.address, 0, sizeof e.address);
        e.port = e.flag = 0;
        e.clock.Clear();
    }
    tableCount_ = 0;
}

// The RTCP thread is joined before anything it could use is freed, and the transfer object is
// released only after the streams are gone. The result is 0 in every case.
int CEndPoint::Close()
{
    open_ = false;
    AvsEngineClock().WakeSleepers();
    rtcpThread_.Join();
    if (transfer_)
        transfer_->Close();
    EmptyCore();
    if (transfer_) {
        transfer_->Release();
        transfer_.reset();
    }
    return 0;
}

// Fails for id 0, for an id already in the table and when no slot is free. The transfer is told
// only after tableLock_ is released, so the table lock is not held during that call.
int CEndPoint::AddEndPoint(int32_t idLow, int32_t idHigh)
{
    if (!open_)
        return 0;
    const int64_t id = AvsId(idLow, idHigh);
    {
        CAvsAutoLock lock(tableLock_);
        if (id == 0 || FindEntry(id) >= 0)
            return 0;
        const int i = FindEntry(0);
        if (i < 0)
            return 0;
        EndPointEntry& e = table_[i];
        e.id = id;
        std::memset(e.address, 0, sizeof e.address);
        e.port = 0;
        e.flag = 0;
        e.clock.Clear();
        ++tableCount_;
    }
    if (transfer_)
        transfer_->AddEndpoint(id);
    return 1;
}

int CEndPoint::SetEndPointMask(int32_t idLow, int32_t idHigh, const uint32_t* mask)
{
    if (!open_ || !mask)
        return 0;
    CAvsAutoLock lock(tableLock_);
    const int i = FindEntry(AvsId(idLow, idHigh));
    if (i < 0)
        return 0;
    table_[i].codecMask = *mask;
    return 1;
}

int CEndPoint::GetEndPointMask(int32_t idLow, int32_t idHigh, uint32_t* out)
{
    if (!open_ || !out)
        return 0;
    CAvsAutoLock lock(tableLock_);
    const int i = FindEntry(AvsId(idLow, idHigh));
    if (i < 0)
        return 0;
    *out = table_[i].codecMask;
    return 1;
}

int CEndPoint::SetEndPointAddress(int32_t idLow, int32_t idHigh, const char* address, uint16_t port, int32_t flag)
{
    if (!open_)
        return 0;
    const int64_t id = AvsId(idLow, idHigh);
    // The transfer gets the address even when the table has no such entry; the result tells only
    // whether the table was updated. The transfer sees the flag as 1 or 0, the table keeps it as
    // given.
    if (transfer_)
        transfer_->SetEndpointAddress(id, address, port, flag == 1 ? 1 : 0);
    CAvsAutoLock lock(tableLock_);
    const int i = id == 0 ? -1 : FindEntry(id);
    if (i < 0)
        return 0;
    AvsCopyText(table_[i].address, sizeof table_[i].address, address);
    table_[i].port = port;
    table_[i].flag = flag;
    return 1;
}

// The caller holds recvLock_. An unknown channel is ignored, so closing twice does no harm.
// tellTransfer is false when the transfer has already been told to drop the whole end point.
void CEndPoint::CloseStreamLocked(uint32_t channelId, bool tellTransfer, bool addTotals)
{
    auto it = std::find_if(streams_.begin(), streams_.end(), [&](auto& s) { return s->ChannelId() == channelId; });
    if (it == streams_.end())
        return;
    if (tellTransfer && transfer_)
        transfer_->CloseReceiveStream(channelId, 0);
    std::unique_ptr<CRemoteStream> stream = std::move(*it);
    streams_.erase(it);
    // The mixer knows the stream by raw pointer, so it is taken out here, before the stream is
    // destroyed below.
    if (stream->Kind() == 0 && mixer_ && mixer_->Remove(channelId))
        mixer_->Stop();  // not under the mixer's list lock
    if (addTotals) {
        // The statistics live in the stream and must be read before the reset.
        const AvsStreamStats st = stream->Stats();
        totalReceived_ += static_cast<int32_t>(st.received);
        totalLost_ += static_cast<int32_t>(st.lost);
    }
    stream.reset();
}

void CEndPoint::RemoveEndPoint(int32_t idLow, int32_t idHigh)
{
    const int64_t id = AvsId(idLow, idHigh);
    // Id 0 would match a free slot, so the table part is skipped for it.
    if (id != 0) {
        bool found = false;
        {
            CAvsAutoLock lock(tableLock_);
            const int i = FindEntry(id);
            if (i >= 0) {
                EndPointEntry& e = table_[i];
                e.id = 0;
                std::memset(e.address, 0, sizeof e.address);
                e.port = e.flag = 0;
                e.clock.Clear();
                --tableCount_;
                found = true;
            }
        }
        if (found && transfer_)
            transfer_->RemoveEndpoint(id);
    }
    CAvsAutoLock lock(recvLock_);
    // The channel ids are collected first because CloseStreamLocked erases from streams_, which
    // would invalidate a loop running over it.
    std::vector<uint32_t> ids;
    for (auto& s : streams_)
        if (s->EndpointId() == id)
            ids.push_back(s->ChannelId());
    for (uint32_t ch : ids)
        CloseStreamLocked(ch, false, false);
}

// Only stores the settings; Open passes them to the transfer, so a change takes effect at the next
// Open.
int CEndPoint::SetProxy(uint8_t mode, const char* host, uint16_t port, const char* user, const char* password)
{
    proxyMode_ = mode;
    AvsCopyText(proxyHost_, sizeof proxyHost_, host);
    proxyPort_ = port;
    AvsCopyText(proxyUser_, sizeof proxyUser_, user);
    AvsCopyText(proxyPassword_, sizeof proxyPassword_, password);
    return 1;
}

int CEndPoint::GetLocalPort(uint16_t* out)
{
    if (!open_ || !out || !transfer_)
        return 0;
    *out = transfer_->GetBoundPort();
    return 1;
}

void CEndPoint::SetSenderFilter(AvsSenderFilter filter, void* user)
{
    // The user pointer goes in before the filter, and Receive reads them in the opposite order, so
    // that a newly set filter is not paired with the previous pointer.
    filterUser_ = user;
    senderFilter_ = filter;
}

void CEndPoint::SetControlCallback(AvsControlCallback cb, void* user)
{
    controlUser_ = user;
    controlCb_ = cb;
}

int CEndPoint::SetEventCallback(AvsTransferEventCallback cb, void* user)
{
    eventUser_ = user;
    eventCb_ = cb;
    // A live transfer gets the change at once; otherwise Open hands over the stored pair.
    if (transfer_)
        transfer_->SetEventCallback(cb, user);
    return 1;
}

int CEndPoint::SetCnameUser(int64_t userId)
{
    cnameUser_ = userId;
    return 1;
}

int CEndPoint::SendControl(const char* address, uint16_t port, int32_t, const void* data, int length, int copies, int lifetime)
{
    if (!open_ || !transfer_)
        return 0;
    return transfer_->SendReliable(address, port, 0, data, length, copies, lifetime);
}

int CEndPoint::SendRaw(const void* data, int length, const char* address, uint16_t port)
{
    if (!transfer_)
        return 0;
    return transfer_->SendRaw(data, length, address, port, 0);
}

// The end point must already be in the table. If the channel already has a stream, that stream is
// kept as it is and desc does not reconfigure it, but the transfer is still called again with the
// new switchState. A failed stream is freed by its unique_ptr and never reaches streams_.
int CEndPoint::OpenReceiveStream(int32_t idLow, int32_t idHigh, uint32_t channelId, uint8_t kind,
                                 const STRU_STREAM_DESC* desc, uint8_t switchState)
{
    if (!open_ || !desc)
        return 0;
    const int64_t id = AvsId(idLow, idHigh);
    int entry;
    AvsAudioClock* clock;
    {
        CAvsAutoLock lock(tableLock_);
        entry = FindEntry(id);
        if (id == 0 || entry < 0)
            return 0;
        // All streams of one end point are given the same clock, the one in its table entry.
        clock = &table_[entry].clock;
    }
    {
        CAvsAutoLock lock(recvLock_);
        if (!FindStream(channelId)) {
            auto stream = std::make_unique<CRemoteStream>(id, entry, clock);
            if (stream->Configure(kind, *desc) != 1)
                return 0;
            if (kind == 0) {
                if (!mixer_)
                    mixer_ = std::make_unique<CWaveMixPlay>();
                if (!mixer_->Running() && mixer_->Start() != 1)
                    return 0;
            }
            stream->SetTag(channelId);
            if (stream->Start() != 1)
                return 0;
            // Added only after Start succeeded; otherwise the mixer would keep a pointer to a
            // stream that the early return destroys.
            if (kind == 0)
                mixer_->Add(stream.get());
            streams_.push_back(std::move(stream));
        }
    }
    uint32_t ring = 256;
    if (kind == 1) {
        // The sign of the height does not matter: 480 and -480 both give 1024, while 120 gives 512
        // and 96 gives 256. Audio keeps 256.
        const int h = std::abs(static_cast<int>(desc->video.height));
        ring = h >= 240 ? 1024 : h >= 120 ? 512 : 256;  // small video gets the audio-sized ring
    }
    if (transfer_)
        transfer_->OpenReceiveStream(id, channelId, kind, ring, switchState);
    return 1;
}

void CEndPoint::CloseReceiveStream(uint32_t channelId, uint8_t)
{
    CAvsAutoLock lock(recvLock_);
    CloseStreamLocked(channelId, true, true);
}

// The stream stays open while muted: Receive goes on counting and inserting its packets.
int CEndPoint::MuteReceiveStream(uint32_t channelId, int32_t mute)
{
    CAvsAutoLock lock(recvLock_);
    CRemoteStream* s = FindStream(channelId);
    if (!s)
        return 0;
    s->SetMuted(mute != 0);
    return 1;
}

bool CEndPoint::MixerRunning()
{
    CAvsAutoLock lock(recvLock_);
    return mixer_ && mixer_->Running();
}

size_t CEndPoint::StreamCount()
{
    CAvsAutoLock lock(recvLock_);
    return streams_.size();
}

bool CEndPoint::HasStream(uint32_t channelId)
{
    CAvsAutoLock lock(recvLock_);
    return FindStream(channelId) != nullptr;
}

// The function runs under recvLock_, so the stream cannot be closed by another thread meanwhile.
// It should be short, because Receive waits for the same lock, and must not keep the reference.
bool CEndPoint::WithStream(uint32_t channelId, const std::function<void(CRemoteStream&)>& f)
{
    CAvsAutoLock lock(recvLock_);
    CRemoteStream* s = FindStream(channelId);
    if (s)
        f(*s);
    return s != nullptr;
}

// Returns 0 for packets dropped because of their length or header, and 1 for the rest, including
// those ignored on purpose.
int CEndPoint::Receive(const uint8_t* packet, int len, const char* addr, uint16_t port, uint8_t flag)
{
    if (!packet || len < kRtpFixedHeader)
        return 0;
    ++receivedCount_;
    // The microphone list below is copied into a 2048-byte buffer, which this limit keeps large
    // enough. Oversized packets are already counted at this point, too short ones are not.
    if (len > 2048)
        return 0;
    if (AvsIsRtcp(packet, static_cast<size_t>(len))) {
        RtcpReceive(packet, len, addr, port);
        return 1;
    }
    size_t header = 0;
    if (!CRtpPacket::HeaderLengthOf(packet, static_cast<size_t>(len), &header))
        return 0;
    // Drops the top bit, the RTP marker: 0xE7 becomes 103.
    const int pt = packet[1] & 0x7F;
    // Read with the low byte first, unlike standard RTP: the bytes 01 00 00 00 mean channel 1.
    const uint32_t ssrc = static_cast<uint32_t>(packet[8]) | (static_cast<uint32_t>(packet[9]) << 8) |
                          (static_cast<uint32_t>(packet[10]) << 16) | (static_cast<uint32_t>(packet[11]) << 24);
    if (pt < 100) {
        CAvsAutoLock lock(recvLock_);
        CRemoteStream* stream = FindStream(ssrc);
        const uint32_t now = AvsArrivalTickMs();
        // The unsigned difference survives a wrap of the tick count: from 4294967290 to 1000 it is
        // 1006. Arriving media packets drive these reports, even ones without a stream, so none
        // are raised while no media comes in.
        if (now - lastCounterReport_ > 1000) {
            lastCounterReport_ = now;
            AvsPacketCounter c{};
            const uint64_t total = static_cast<uint64_t>(receivedCount_.load());
            c = {0, static_cast<uint32_t>(total), static_cast<uint32_t>(total >> 32)};
            RaiseEvent(kAvsEventCounters, &c);
            // Slot 0 was the total. Slots 1 to 6 go through ids 1 to 3, audio then video: slot 5
            // gives id 1 + 4 / 2 = 3 and index 0, audio. Each 64-bit count is sent as low and high
            // halves.
            for (int slot = 1; slot <= 6; ++slot) {
                const int id = 1 + (slot - 1) / 2;
                const uint64_t v = static_cast<uint64_t>(mediaCounters_[id][(slot - 1) % 2].load());
                c = {slot, static_cast<uint32_t>(v), static_cast<uint32_t>(v >> 32)};
                RaiseEvent(kAvsEventCounters, &c);
            }
        }
        if (!stream)
            return 1;
        const int64_t id = stream->EndpointId();
        // Also keeps the array index in range: other end points, such as id 1000 of microphone 0,
        // have no counter of their own.
        if (id >= 0 && id <= 3)
            ++mediaCounters_[id][stream->Kind() ? 1 : 0];
        stream->Insert(packet, len);
        return 1;
    }
    if (pt != 103 && pt != kRtpPayloadSession && pt != kRtpPayloadMicList)
        return 1;  // 100, 101, 102, 105 and others: nothing to do here
    // The filter applies to control packets only, as media has returned above; without a filter
    // all senders are accepted. The local copy keeps the tested and the called function the same
    // if another thread changes it.
    AvsSenderFilter filter = senderFilter_;
    if (filter && !filter(filterUser_, addr, port)) {
        KernelDebug("CEndPoint: control packet %d from %s:%u ignored (not a server of the session)", pt,
                    addr ? addr : "?", port);
        return 1;
    }
    const uint8_t* payload = packet + header;
    const int payloadLength = len - static_cast<int>(header);
    AvsControlCallback cb = controlCb_;
    void* user = controlUser_;
    // The SSRC names the stream to close; its statistics go into the totals as with a local close.
    if (pt == 103) {
        CAvsAutoLock lock(recvLock_);
        CloseStreamLocked(ssrc, true, true);
    } else if (pt == kRtpPayloadSession) {
        if (cb)
            cb(user, payload, payloadLength, addr, port, flag, kRtpPayloadSession);
    } else if (cb) {
        // The list's reader gets a zero-filled copy of the packet buffer's size, so an
        // entry beyond the payload reads zeros instead of memory past the datagram.
        std::vector<uint8_t> list(2048, 0);
        std::memcpy(list.data(), payload, static_cast<size_t>(payloadLength));
        // The length argument is the 16-bit header field at bytes 2 and 3, low byte first, not the
        // payload length: 2C 01 gives 300.
        cb(user, list.data(), static_cast<uint16_t>(packet[2] | (packet[3] << 8)), addr, port, flag, kRtpPayloadMicList);
    }
    return 1;
}
