/*
 * Buffers one received audio or video stream ahead of its output device: packets go into a ring of
 * slots ordered by sequence number, and whole frames come out when they are due. Insert fills the
 * ring, Pull empties it, and Readiness decides when, using arrival times and a clock that audio
 * writes and video follows. WaitForWork and QuietFor tell a consumer whether and how long it can
 * sleep. Configure must succeed before Start, which resets the ring, then opens the codec, then
 * starts the device. One mutex guards ring, timing and statistics; the clock's own locks are taken
 * inside it.
 */
#include "avengine/endpoint/RemoteStream.h"

#include "avengine/play/Playback.h"
#include "avengine/rtp/RtpPacket.h"

#include <cstdlib>
#include <cstring>

CRemoteStream::CRemoteStream(int64_t endpointId, int entryIndex, AvsAudioClock* clock)
    : endpointId_(endpointId), entryIndex_(entryIndex), clock_(clock)
{
}

// The device holds raw pointers to the codec and to this object, so it is stopped and destroyed
// before the codec is closed.
CRemoteStream::~CRemoteStream()
{
    StopDevice();
    if (device_)
        device_->SetCallback(nullptr, nullptr);
    device_.reset();
    if (codec_)
        codec_->Close();
    codec_.reset();
}

void CRemoteStream::ConfigureRing(uint8_t kind, int slots, int minDelay, int maxDelay)
{
    std::lock_guard<std::mutex> lock(mutex_);
    kind_ = kind;
    // At least two slots: r_ == w_ means empty, so one slot must stay free to tell a full ring
    // from an empty one.
    n_ = slots > 1 ? slots : 2;
    ring_.assign(static_cast<size_t>(n_), Slot{});
    // Slot buffers get their full size here, so Insert can copy a packet under the lock without
    // allocating.
    for (auto& s : ring_)
        s.bytes.resize(kSlotBytes);
    r_ = w_ = 0;
    minDelay_ = minDelay;
    maxDelay_ = maxDelay;
}

// Returns 0 when the codec does not fit the kind or cannot be created, and no new device is kept
// then. The device is built first but stored only after the codec code has been accepted.
int CRemoteStream::Configure(uint8_t kind, const STRU_STREAM_DESC& desc)
{
    AvsCodecRequest req{};
    req.code = desc.codec;
    req.kind = kind;
    codecCode_ = desc.codec;
    if (kind == 0) {
        if (desc.codec != kAvsCodecAac)
            return 0;
        auto dev = std::make_unique<CAudioOutputDevice>();
        dev->SetFormat(desc.audio.channels, desc.audio.sampleRate, desc.audio.bits);
        dev->SetCallback(desc.audio.entry, desc.audio.user);
        req.kbps = desc.audio.kbps;
        req.sampleRate = desc.audio.sampleRate;
        req.channels = desc.audio.channels;
        req.bits = desc.audio.bits;
        // The longest delay is three times the jitter delay: a jitterDelay of 200 gives minDelay_
        // 200 and maxDelay_ 600, in milliseconds.
        ConfigureRing(0, 300, desc.audio.jitterDelay, 3 * desc.audio.jitterDelay);
        device_ = std::move(dev);
    } else {
        if (desc.codec != kAvsCodecX264 && desc.codec != kAvsCodecH264)
            return 0;
        // Sizes may arrive negative. The codec request gets absolute values throughout, while the
        // device still receives bitCount with its sign.
        const int w = std::abs(static_cast<int>(desc.video.width));
        const int h = std::abs(static_cast<int>(desc.video.height));
        auto dev = std::make_unique<CVideoOutputDevice>();
        dev->Configure(w, h, desc.video.bitCount);
        dev->SetCallback(desc.video.entry, desc.video.user);
        req.width = w;
        req.height = h;
        req.bitCount = std::abs(static_cast<int>(desc.video.bitCount));
        ConfigureRing(1, w <= 200 ? 300 : 600, 1400, 4200);
        device_ = std::move(dev);
    }
    codec_.reset(AvsCreateCodec(req));
    if (!codec_) {
        device_.reset();
        return 0;
    }
    device_->SetCodec(codec_.get());
    device_->SetOwner(this);
    return 1;
}

// Call this after Configure: a tag set earlier is stored here, but Configure does not hand it to
// the new device.
void CRemoteStream::SetTag(uint32_t channelId)
{
    channelId_ = channelId;
    if (device_)
        device_->SetTag(channelId);
}

// Returns 1 only when both codec and device run; if the device fails, the codec is closed again.
// The mutex is released before either starts, so a Pull made from the device is not held up by it.
int CRemoteStream::Start()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        r_ = w_ = 0;
        stats_ = AvsStreamStats{};
        frameInterval_ = 100;
        lastPull_ = AvsTickMs();
        lastFrameTs_ = 0;
        framePulled_ = false;
    }
    if (!codec_ || !device_ || codec_->Open(0) != 1)
        return 0;
    if (device_->Start() != 1) {
        codec_->Close();
        return 0;
    }
    return 1;
}

void CRemoteStream::StopDevice()
{
    if (device_)
        device_->Stop();
}

void CRemoteStream::SetMuted(bool muted)
{
    if (device_)
        device_->SetStopped(muted);
}

// Counts slots from r_ up to w_, holes for missing packets included. With 300 slots, r_ 298 and w_
// 3 give 5.
int CRemoteStream::Pending()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return n_ ? (w_ - r_ + n_) % n_ : 0;
}

AvsStreamStats CRemoteStream::Stats()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return stats_;
}

// Insert calls this with the mutex held, for each packet it stores, late ones and repeats
// included.
void CRemoteStream::UpdateStats(uint16_t seq, uint32_t ts, uint32_t now)
{
    AvsStreamStats& s = stats_;
    if (!s.seqInitialised) {
        s.seqInitialised = true;
        s.highestSeq = seq;
        // The base is one below the first number, so extended highest minus base is 1 after one
        // packet. A first seq of 5 gives 5 - 4; a first seq of 0 needs the extra cycle, 0x10000 -
        // 0xFFFF.
        if (seq == 0) {
            s.baseSeq = 0xFFFF;
            s.cycles = 0x10000;
        } else {
            s.baseSeq = static_cast<uint32_t>(seq) - 1;
            s.cycles = 0;
        }
        s.prevTimestamp = ts;
        s.prevArrival = now;
        return;
    }
    // Arrival and timestamps are both in milliseconds.
    const int64_t d = int64_t{static_cast<int32_t>(now - s.prevArrival)} - static_cast<int32_t>(ts - s.prevTimestamp);
    // Running average with weight 1/16: packets arriving 50 ms apart with timestamps 30 ms apart
    // differ by 20, which lifts a jitter of 0 to 1.25, reported as 1.
    s.jitter += (std::abs(static_cast<double>(d)) - s.jitter) / 16.0;
    s.jitterReport = static_cast<uint32_t>(s.jitter);
    s.prevArrival = now;
    s.prevTimestamp = ts;
    if (AvsSeqNewer(seq, s.highestSeq)) {
        // Newer yet numerically smaller means the 16-bit number wrapped, as from 65535 to 0.
        if (seq < s.highestSeq)
            s.cycles += 0x10000;
        s.highestSeq = seq;
    }
}

// Places a packet by its distance from the newest one, so reordered packets land in sequence and
// missing ones leave unfilled slots that Pull later counts as lost.
void CRemoteStream::Insert(const uint8_t* packet, int len)
{
    size_t header = 0;
    if (len <= 0 || len > kSlotBytes || !CRtpPacket::HeaderLengthOf(packet, static_cast<size_t>(len), &header))
        return;  // larger than a slot, or a broken header
    // Sequence number and timestamp are read low byte first. The extension's first two bytes carry
    // the number of packets in the frame, or 0 on a packet that continues one.
    const uint16_t s = static_cast<uint16_t>(packet[2] | (packet[3] << 8));
    const uint32_t ts = static_cast<uint32_t>(packet[4]) | (static_cast<uint32_t>(packet[5]) << 8) |
                        (static_cast<uint32_t>(packet[6]) << 16) | (static_cast<uint32_t>(packet[7]) << 24);
    const bool ext = packet[0] & 0x10;
    const size_t extAt = kRtpFixedHeader + 4 * static_cast<size_t>(packet[0] & 0x0F);
    const uint16_t count = ext ? static_cast<uint16_t>(packet[extAt] | (packet[extAt + 1] << 8)) : 0;
    const uint32_t now = AvsArrivalTickMs();

    std::lock_guard<std::mutex> lock(mutex_);
    if (n_ == 0)
        return;
    int at;
    // The ring had run dry, so playout timing starts afresh: audio waits minDelay_ from now before
    // its first frame. If the packet closely follows the last one taken, the slots between stay as
    // a gap in front of it; otherwise it simply goes to w_.
    if (r_ == w_) {
        timingPending_ = true;
        lastPull_ = now;
        const int l = Prev(w_);
        const uint16_t f = static_cast<uint16_t>(s - expected_);
        if (expectedValid_ && expected_ == ring_[l].seq && f < 30)
            at = (l + f) % n_;
        else
            at = w_;
        w_ = Next(at);
    } else {
        const int l = Prev(w_);
        const uint16_t d = ring_[l].seq;
        const int pending = (w_ - r_ + n_) % n_;
        const uint16_t f = static_cast<uint16_t>(s - d);
        // With newest 100, packet 103 goes three slots on and leaves 101 and 102 open. The second
        // test keeps w_ from catching up with r_.
        if (f < 30 && f + pending + 1 < n_) {
            at = (l + f) % n_;
            w_ = Next(at);
        } else {
            // With newest 100 and five slots pending, packet 98 gives g = 2 and goes two slots
            // back. A packet 40 ahead gives g = 65496 and is dropped, so a large jump is accepted
            // only once the ring is empty.
            const uint16_t g = static_cast<uint16_t>(d - s);
            if (g >= pending)
                return;  // too far ahead, or older than the ring
            at = (l - g + n_) % n_;
        }
    }
    Slot& slot = ring_[static_cast<size_t>(at)];
    std::memcpy(slot.bytes.data(), packet, static_cast<size_t>(len));
    slot.length = len;
    slot.headerLength = static_cast<int>(header);
    slot.filled = true;
    slot.seq = s;
    slot.ts = ts;
    slot.marker = packet[1] & 0x80;
    slot.ext = ext;
    slot.count = count;
    UpdateStats(s, ts, now);
    if (workAwaited_) {  // told under the lock: WaitForWork's caller read its alarm before
        if (auto* video = dynamic_cast<CVideoOutputDevice*>(device_.get())) {
            // A video frame is the playout's unit of work: woken for a part of one, it
            // would pull it before the rest is in.
            if (FrameCompleteAt(at)) {
                workAwaited_ = false;
                video->WorkArrived();
            }
        } else {
            workAwaited_ = false;
            if (CPeriod* mixer = mixerPeriod_.load())
                mixer->Wake();
        }
    }
}

// Needs the mutex held. For a frame of packets 10, 11 and 12, where 10 carries count 3, the late
// arrival of 11 leads back to 10 and then checks all three slots for presence and equal timestamp.
bool CRemoteStream::FrameCompleteAt(int at) const
{
    // Back to the frame's first packet (the one carrying the count), every packet between
    // present.
    int first = at;
    for (int back = 0; ring_[static_cast<size_t>(first)].ext && ring_[static_cast<size_t>(first)].count == 0; ++back) {
        if (first == r_ || back >= n_)
            return false;
        first = Prev(first);
        const Slot& s = ring_[static_cast<size_t>(first)];
        if (!s.filled || s.ts != ring_[static_cast<size_t>(at)].ts)
            return false;
    }
    const Slot& head = ring_[static_cast<size_t>(first)];
    const int count = head.ext ? head.count : 1;
    const int held = (w_ - first + n_) % n_;  // slots from the first packet to the newest
    if (count > held)
        return false;
    for (int i = 0, j = first; i < count; ++i, j = Next(j))
        if (!ring_[static_cast<size_t>(j)].filled || ring_[static_cast<size_t>(j)].ts != head.ts)
            return false;
    return true;
}

// Returns true when nothing is stored, and then asks Insert for a wake-up; false means a packet is
// already there. Test and flag share one lock, so an arrival cannot slip in between them.
bool CRemoteStream::WaitForWork()
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (int i = r_; i != w_; i = Next(i))
        if (ring_[static_cast<size_t>(i)].filled)
            return workAwaited_ = false;
    return workAwaited_ = n_ > 0;
}

// Gives the milliseconds until the first stored packet can become due, or 0 when it may be due
// already or no time can be worked out, as for an empty ring.
uint32_t CRemoteStream::QuietFor()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (n_ == 0)
        return 0;
    const uint32_t now = AvsTickMs();
    int head = r_;
    while (head != w_ && !ring_[static_cast<size_t>(head)].filled)
        head = Next(head);
    if (head == w_)
        return 0;
    const Slot& h = ring_[static_cast<size_t>(head)];
    // The same tests as Readiness, solved for the time at which they first pass.
    if (kind_ == 0) {
        if (timingPending_ || h.marker) {
            const uint32_t a = now - lastPull_;
            return a >= static_cast<uint32_t>(minDelay_) ? 0 : static_cast<uint32_t>(minDelay_) - a;
        }
        uint32_t t0, c0;
        {
            CAvsAutoLock l(clock_->lock);
            t0 = clock_->firstTs;
            c0 = clock_->firstTick;
        }
        const uint32_t due = h.ts - t0;
        const uint32_t elapsed = now - c0;
        const uint32_t shortBy = due - elapsed;
        // Audio may go 14 ms early: due 1000 and elapsed 950 leave 50, so the result is 36. A
        // shortfall beyond maxDelay_ is taken as a jump in the timestamps and not waited for.
        if (elapsed >= due || shortBy <= 14 || shortBy > static_cast<uint32_t>(maxDelay_))
            return 0;
        return shortBy - 14;
    }
    const Slot& newest = ring_[static_cast<size_t>(Prev(w_))];
    uint32_t ta, ca;
    {
        CAvsAutoLock l(clock_->timingLock);
        ta = clock_->playedTs;
        ca = clock_->playedTick;
    }
    if (ta == 0 || !newest.filled || ta >= h.ts)
        return 0;
    const uint32_t due = h.ts - ta;
    const uint32_t elapsed = now - ca;
    // Video may go 29 ms early: due 400 and elapsed 300 give 71.
    if (elapsed >= due || due - elapsed <= 29)
        return 0;
    return due - elapsed - 29;
}

// Needs the mutex held. It judges the first filled slot, even behind a gap, so kFrame can also
// mean that the gap has been waited for long enough and Pull should skip it.
int CRemoteStream::Readiness(uint32_t now)
{
    const uint32_t a = now - lastPull_;
    int head = r_;
    while (head != w_ && !ring_[static_cast<size_t>(head)].filled)
        head = Next(head);
    const bool found = head != w_;
    if (!found) {
        if (kind_ == 0 || !framePulled_)
            return kNothing;
        if (a >= static_cast<uint32_t>(frameInterval_ / 2) || a > 200)
            return kLate;
    } else if (kind_ == 0) {
        const Slot& h = ring_[static_cast<size_t>(head)];
        // No usable time anchor yet, or the packet has its marker set: wait minDelay_ since the
        // last pull or since the ring refilled.
        if (timingPending_ || h.marker) {
            if (a >= static_cast<uint32_t>(minDelay_))
                return kFrame;
        } else {
            uint32_t t0, c0;
            {
                CAvsAutoLock lock(clock_->lock);
                t0 = clock_->firstTs;
                c0 = clock_->firstTick;
            }
            const uint32_t due = h.ts - t0;
            const uint32_t elapsed = now - c0;
            const uint32_t shortBy = due - elapsed;
            if (elapsed >= due || shortBy <= 14 || shortBy > static_cast<uint32_t>(maxDelay_))
                return kFrame;
        }
    } else {
        const Slot& h = ring_[static_cast<size_t>(head)];
        const Slot& newest = ring_[static_cast<size_t>(Prev(w_))];
        uint32_t ta, ca;
        {
            CAvsAutoLock lock(clock_->timingLock);
            ta = clock_->playedTs;
            ca = clock_->playedTick;
        }
        // Video is timed against the audio timestamp last played on this clock. While that is 0,
        // video goes by its own buffer, waiting until minDelay_ has passed or is covered by stored
        // packets.
        if (ta != 0) {
            if (ta >= h.ts)
                return kFrame;
            const uint32_t due = h.ts - ta;
            const uint32_t elapsed = now - ca;
            if (newest.filled && (elapsed >= due || due - elapsed <= 29)) {
                if (a > 10 || newest.ts - h.ts >= static_cast<uint32_t>(minDelay_))
                    return kFrame;
            }
        } else if (newest.filled) {
            if (a >= static_cast<uint32_t>(minDelay_) || newest.ts - h.ts >= static_cast<uint32_t>(minDelay_))
                return kFrame;
        }
    }
    // A short wait is normal, a longer one is reported as late: with a frame interval of 100, from
    // 40 ms on. Above 200 ms it is late whatever the interval.
    if (a <= 200 && static_cast<double>(a) < 0.4 * frameInterval_)
        return kNothing;
    return kLate;
}

int CRemoteStream::Pull(uint8_t* buf, int capacity, int* len, bool* marker)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return PullLocked(buf, capacity, len, marker);
}

// Needs the mutex held; CatchUp calls it directly because locking the mutex twice would deadlock.
// The payload is valid only on kFrame, and *len is 0 on any other result.
int CRemoteStream::PullLocked(uint8_t* buf, int capacity, int* len, bool* marker)
{
    *len = 0;
    if (marker)
        *marker = false;
    if (n_ == 0 || (kind_ == 0 && r_ == w_))
        return kNothing;
    const uint32_t now = AvsTickMs();
    const int ready = Readiness(now);
    if (ready != kFrame)
        return ready;
    // The packet behind the gap is due, so the missing ones are given up and counted as lost. The
    // frame itself comes with a later call.
    if (!ring_[static_cast<size_t>(r_)].filled && r_ != w_) {
        uint32_t skipped = 0;
        while (r_ != w_ && !ring_[static_cast<size_t>(r_)].filled) {
            r_ = Next(r_);
            ++skipped;
        }
        expected_ = static_cast<uint16_t>(expected_ + skipped);
        expectedValid_ = true;
        stats_.lost += skipped;
        stats_.cumulativeLost += skipped;
        lastPull_ = now;
        return kGap;
    }
    // A continuation packet at the head means its frame's first packet is gone. The remainder is
    // useless, so it is discarded up to the next frame start or hole and counted as lost.
    if (r_ != w_ && ring_[static_cast<size_t>(r_)].ext && ring_[static_cast<size_t>(r_)].count == 0) {
        uint32_t skipped = 0;
        while (r_ != w_) {
            Slot& s = ring_[static_cast<size_t>(r_)];
            if (!s.filled || !s.ext || s.count != 0)
                break;
            expected_ = s.seq;
            expectedValid_ = true;
            s.filled = false;
            r_ = Next(r_);
            ++skipped;
        }
        stats_.lost += skipped;
        stats_.cumulativeLost += skipped;
        lastPull_ = now;
        return kGap;
    }
    if (r_ == w_)
        return kNothing;
    const Slot& head = ring_[static_cast<size_t>(r_)];
    const int count = head.ext ? head.count : 1;
    const uint32_t headTs = head.ts;
    lastPull_ = now;
    if (framePulled_) {
        const uint32_t interval = headTs - lastFrameTs_;
        // A timestamp that steps backwards wraps to a huge unsigned value; the limit keeps such
        // steps and long pauses out of the interval that Readiness uses.
        if (interval > 0 && interval <= 10000)
            frameInterval_ = static_cast<int>(interval);
    }
    lastFrameTs_ = headTs;
    framePulled_ = true;
    if (marker)
        *marker = head.marker;
    const int pending = (w_ - r_ + n_) % n_;
    // A frame may be released before all its packets are in; only the slots present are consumed.
    const int m = count < pending ? count : pending;
    int dropped = 0;
    int out = 0;
    for (int i = 0; i < m; ++i) {
        Slot& s = ring_[static_cast<size_t>(r_)];
        if (s.filled) {
            const int payload = s.length - s.headerLength;
            if (payload <= capacity - out) {
                if (payload > 0)
                    std::memcpy(buf + out, s.bytes.data() + s.headerLength, static_cast<size_t>(payload));
                out += payload;
                ++stats_.received;
                expected_ = s.seq;
                expectedValid_ = true;
            } else {
                ++dropped;
            }
        } else {
            ++dropped;
            expected_ = static_cast<uint16_t>(expected_ + 1);
        }
        s.filled = false;
        r_ = Next(r_);
    }
    *len = out;
    // One missing or oversized packet spoils the whole frame, so nothing is delivered although its
    // slots are used up.
    if (m != count || dropped) {
        stats_.lost += static_cast<uint32_t>(dropped);
        stats_.cumulativeLost += static_cast<uint32_t>(dropped);
        *len = 0;
        return m > 0 ? kGap : kNothing;
    }
    stats_.framesDelivered += static_cast<uint32_t>(count);
    if (kind_ == 1)
        return kFrame;
    // The first audio frame after an empty ring anchors the timeline. With timestamp 5000 played
    // at tick 90000, a frame stamped 5060 is due at 90060 and released from 90046.
    if (timingPending_) {
        CAvsAutoLock l(clock_->lock);
        clock_->firstTs = headTs;
        clock_->firstTick = lastPull_;
        timingPending_ = false;
    }
    {
        // Only audio reaches this point; video streams given the same clock read these values in
        // Readiness and QuietFor.
        CAvsAutoLock l(clock_->timingLock);
        clock_->playedTs = headTs;
        clock_->playedTick = lastPull_;
        clock_->lastTs = headTs;
    }
    return kFrame;
}

// Shortens an audio backlog by throwing frames away, tried only when the delivered count ends in
// 99.
void CRemoteStream::CatchUp()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (kind_ != 0 || n_ == 0 || stats_.framesDelivered % 100 != 99)
        return;
    int first = r_;
    while (first != w_ && !ring_[static_cast<size_t>(first)].filled)
        first = Next(first);
    if (first == w_)
        return;
    int last = Prev(w_);
    while (last != first && !ring_[static_cast<size_t>(last)].filled)
        last = Prev(last);
    const int between = (last - first + n_) % n_;
    const uint32_t span = ring_[static_cast<size_t>(last)].ts - ring_[static_cast<size_t>(first)].ts;
    // Both time and slot count must be exceeded: with maxDelay_ 600, more than 600 ms and more
    // than 20 slots.
    if (span <= static_cast<uint32_t>(maxDelay_) || between <= maxDelay_ / 30)
        return;
    std::vector<uint8_t> scratch(10240);
    // Up to 20 pulls go to the scratch buffer. Each still passes Readiness, so only frames it
    // would release are lost, and they count as delivered in the statistics.
    for (int i = 0; i < 20; ++i) {
        int len = 0;
        if (PullLocked(scratch.data(), static_cast<int>(scratch.size()), &len, nullptr) == kNothing)
            break;
    }
}
