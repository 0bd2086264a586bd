// RTCP of the end point: statistics events every 2 s, receiver reports with SDES every
// 10 s, and incoming receiver reports (RFC 3550, big-endian).
//
// Receiver report:   0x80|count  201  length(words-1)  reporter SSRC  blocks...
// Report block (24): SSRC  fraction(8) cumulative lost(24)  extended highest seq
//                    jitter  last SR  delay since last SR
// SDES:              0x81  202  length  SSRC  1(CNAME) text-length text  zero padding
#include "avengine/base/ByteKit.h"
#include "avengine/endpoint/EndPoint.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {
constexpr size_t kReportBlock = 24;
constexpr size_t kMaxBlocks = 31;  // the count field has 5 bits

// The result is lost packets in 256ths of all packets: 1 lost and 3 received give 256 / 4 = 64. An
// interval with no packets at all gives 0 rather than a division by zero.
uint8_t FractionLost(uint32_t lost, uint32_t received)
{
    if (lost + received == 0)
        return 0;
    // The product is formed in 64 bits because a large loss count times 256 would overflow 32.
    // When everything was lost the quotient is 256, which the next line caps at 255 to fit one
    // byte.
    const uint64_t f = static_cast<uint64_t>(lost) * 256u / (static_cast<uint64_t>(lost) + received);
    return static_cast<uint8_t>(std::min<uint64_t>(f, 255));
}
}  // namespace

// Builds one compound datagram, the receiver report for streams of this kind followed by the SDES
// packet. With no matching stream the report still goes out with zero blocks. The loss fraction
// covers the counters since the last RollInterval, so this has to run before the interval is
// rolled.
std::vector<uint8_t> CEndPoint::BuildReceiverReport(uint8_t kind)
{
    AvsBeWriter w(1024);
    size_t blocks = 0;
    w.u8(0x80);
    w.u8(201);
    w.u16(0);  // length, patched below
    w.u32(0);  // reporter: the first send stream of that kind; none exist
    {
        CAvsAutoLock lock(recvLock_);
        for (auto& s : streams_) {
            if (s->Kind() != kind || blocks == kMaxBlocks)
                continue;
            // Stats() hands back one snapshot, so the fields of a block belong together even while
            // packets keep arriving.
            const AvsStreamStats st = s->Stats();
            w.u32(s->ChannelId());
            w.u8(FractionLost(st.lost, st.received));
            const uint32_t cumulative = std::min<uint32_t>(st.cumulativeLost, 0xFFFFFF);
            w.u8(static_cast<uint8_t>(cumulative >> 16));
            w.u16(static_cast<uint16_t>(cumulative));
            w.u32(st.ExtendedHighest());
            w.u32(st.jitterReport);
            w.u32(0);
            w.u32(0);
            ++blocks;
        }
    }
    std::vector<uint8_t> out = w.data();
    out[0] = static_cast<uint8_t>(0x80 | blocks);
    // A block is 6 words and the fixed part is 2, and the field holds the word count minus one.
    // Two blocks make 56 bytes, or 14 words, so 13 is written.
    const uint16_t words = static_cast<uint16_t>(6 * blocks + 1);
    out[2] = static_cast<uint8_t>(words >> 8);
    out[3] = static_cast<uint8_t>(words);

    char text[300];
    const char* host = transfer_ ? transfer_->GetLocalHostAddress() : "";
    std::snprintf(text, sizeof text, "%" PRId64 "@%s", cnameUser_.load(), host ? host : "");
    // The SDES item stores its text length in one byte, hence the cut at 255.
    const size_t textLength = std::min<size_t>(std::strlen(text), 255);
    // Ten bytes precede the text. Rounding down and adding 4 leaves one to four zero bytes, so the
    // item list is terminated even when the text ends on a word boundary: 5 characters give 16
    // bytes with one zero, 10 give 24 with four.
    const size_t sdesSize = (10 + textLength) / 4 * 4 + 4;
    AvsBeWriter sdes(1024);
    sdes.u8(0x81);
    sdes.u8(202);
    sdes.u16(static_cast<uint16_t>(sdesSize / 4 - 1));
    sdes.u32(0);  // first send stream's source id; none exist
    sdes.u8(1);
    sdes.u8(static_cast<uint8_t>(textLength));
    sdes.bytes(text, textLength);
    sdes.zeros(sdesSize - 10 - textLength);
    out.insert(out.end(), sdes.data().begin(), sdes.data().end());
    return out;
}

// Copies the destinations under tableLock_ and releases it before building or sending, so that
// lock is neither held during socket work nor nested with recvLock_.
void CEndPoint::SendReports()
{
    struct Target {
        char address[16];
        uint16_t port;
    };
    std::vector<Target> targets;
    {
        CAvsAutoLock lock(tableLock_);
        int seen = 0;
        for (const auto& e : table_) {
            if (seen >= tableCount_)
                break;
            if (e.id == 0 || e.port == 0)
                continue;
            // Entries with an id and a port count towards tableCount_ even if their codecMask is
            // 0, so the count must rise before that test or the scan would run past the last used
            // entry.
            ++seen;
            if (e.codecMask == 0)
                continue;
            Target t{};
            AvsCopyText(t.address, sizeof t.address, e.address);
            t.port = static_cast<uint16_t>(e.port);
            targets.push_back(t);
        }
    }
    for (uint8_t kind : {uint8_t{1}, uint8_t{0}}) {
        const std::vector<uint8_t> report = BuildReceiverReport(kind);
        for (const auto& t : targets)
            SendRaw(report.data(), static_cast<int>(report.size()), t.address, t.port);
    }
}

// Must run before RollInterval, which clears the counters the ratio is made from. recvLock_ stays
// held while the events are raised, but each stream's own mutex is released first.
void CEndPoint::RaiseStats()
{
    CAvsAutoLock lock(recvLock_);
    for (auto& s : streams_) {
        AvsChannelStats rec{};
        rec.channelId = s->ChannelId();
        s->WithStats([&](AvsStreamStats& st) {
            const uint32_t total = st.lost + st.received;
            const float ratio = total ? static_cast<float>(st.lost) / static_cast<float>(total) : 0.0f;
            rec.lossRatio = ratio;
            rec.averageLossRatio = st.averageLossRatio;
            rec.serverLossFraction = st.serverLossFraction;
            rec.averageServerLossFraction = st.averageServerLossFraction;
            // The average is updated after it was copied into the record, so an event shows the
            // average of earlier intervals only. Starting from 0, a ratio of 0.5 is reported with
            // average 0, and the next event carries 0.25.
            st.averageLossRatio = (ratio + st.averageLossRatio) / 2;
        });
        RaiseEvent(kAvsEventStats, &rec);
    }
}

void CEndPoint::RollInterval()
{
    CAvsAutoLock lock(recvLock_);
    for (auto& s : streams_) {
        s->WithStats([&](AvsStreamStats& st) {
            // The interval's counts move into the end point's totals before they are cleared; the
            // order matters, as nothing else here keeps them.
            totalReceived_ += static_cast<int32_t>(st.received);
            totalLost_ += static_cast<int32_t>(st.lost);
            // Both counters start again, so every interval's ratio is its own.
            st.received = 0;
            st.lost = 0;
            st.serverLossFraction = 0;
            st.baseSeq = st.ExtendedHighest();
        });
    }
}

// Work happens only when the running total is an exact multiple of kRtcpWorkMs, so ms has to be a
// step that lands on those multiples.
void CEndPoint::RtcpTick(uint32_t ms)
{
    rtcpTotal_ += ms;
    if (rtcpTotal_ % kRtcpWorkMs != 0)
        return;
    // This test is reached only on work ticks, so reports go out when both periods coincide: with
    // work every 2000 ms that is at 10000, 20000 and so on.
    if (rtcpTotal_ % 5000 == 0)
        SendReports();
    RaiseStats();
    RollInterval();
}

// Walks the packets of a compound datagram by their length fields. Types other than 201 are
// stepped over, while a wrong version or an oversized length ends the walk, since the next
// packet's start is then unknown.
void CEndPoint::RtcpReceive(const uint8_t* data, int len, const char* addr, uint16_t port)
{
    size_t at = 0;
    const size_t size = static_cast<size_t>(len);
    while (at + 4 <= size) {
        AvsBeReader head(data + at, size - at);
        uint8_t b0 = 0, pt = 0;
        uint16_t words = 0;
        head.u8(b0);
        head.u8(pt);
        head.u16(words);
        if ((b0 >> 6) != 2)
            break;
        const size_t packetSize = (static_cast<size_t>(words) + 1) * 4;
        if (packetSize > size - at)
            break;  // claims more than the datagram holds
        if (pt == 201 && words >= 1) {
            AvsBeReader r(data + at + 4, packetSize - 4);
            uint32_t reporter = 0;
            r.u32(reporter);
            // The count comes from the length field, bounded by the bytes present.
            const size_t blocks = std::min<size_t>((words * 4u - 4u) / kReportBlock, r.remaining() / kReportBlock);
            for (size_t i = 0; i < blocks; ++i) {
                // The block's start is kept for the event before the reader moves on. It points
                // into the caller's datagram, so it is valid only as long as that buffer is.
                const uint8_t* block = r.cursor();
                uint32_t ssrc = 0;
                uint8_t fraction = 0;
                r.u32(ssrc);
                r.u8(fraction);
                r.skip(kReportBlock - 5);
                // Only reporters 0 and 1 change a stream's statistics; the event below is raised
                // for every block regardless.
                if (reporter == 0 || reporter == 1) {
                    CAvsAutoLock lock(recvLock_);
                    if (CRemoteStream* s = FindStream(ssrc)) {
                        s->WithStats([&](AvsStreamStats& st) {
                            st.serverLossFraction = static_cast<float>(fraction) / 256.0f;
                            st.averageServerLossFraction = (st.serverLossFraction + st.averageServerLossFraction) / 2;
                        });
                    }
                }
                AvsRttResult result{addr, port, 0, block};
                RaiseEvent(kAvsEventRtt, &result);
            }
        }
        at += packetSize;
    }
}
