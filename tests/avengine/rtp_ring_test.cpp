/*
 * Checks the ring that holds a stream's packets by sequence number, on the receiving and on the
 * sending side. Packets go in through Store or StoreSent; ScanLosses then asks for the gaps, and
 * ResendFromRing answers such requests from what is still held. Everything the ring sends ends up
 * in a RecordingSender, where the tests read it back. Init must come first, as the last test
 * shows.
 */
#include "avengine/rtp/RtpTransferBuffer.h"
#include "tests/avengine/support/RecordingSender.h"
#include "tests/avengine/support/RtpBuild.h"

#include <gtest/gtest.h>

#include <cstring>

using avstest::BuildRtp;
using avstest::RecordingSender;
using avstest::RtpFields;

namespace {

// Fills the payload with the low byte of the sequence number and uses stream id 77, the same id
// that Ring sets.
CRtpPacket Packet(uint16_t seq, uint32_t ts = 1000, size_t payload = 10)
{
    RtpFields f;
    f.seq = seq;
    f.timestamp = ts;
    f.ssrc = 77;
    auto bytes = BuildRtp(f, std::vector<uint8_t>(payload, static_cast<uint8_t>(seq)));
    CRtpPacket p;
    p.Assign(bytes.data(), bytes.size());
    return p;
}

// The sender is declared before the ring, which is given its address, so it outlives the ring on
// destruction.
struct Ring {
    RecordingSender sender;
    CRTPTransferBuffer ring;
    explicit Ring(uint32_t size = 100, uint16_t port = 7000)
    {
        ring.Init(size, &sender);
        ring.SetStreamId(77);
        STRU_EndpointInfo ep{};
        ep.id = 3;
        std::strcpy(ep.address, "127.0.0.1");
        ep.port = port;
        ring.SetEndpoint(&ep);
    }
    int Store(uint16_t seq, uint32_t ts = 1000) { return ring.Store(Packet(seq, ts)); }
};

}  // namespace

TEST(RtpRing, AcceptsRefusesDuplicatesAndLatePackets)
{
    Ring r;
    EXPECT_EQ(r.Store(1), 1);
    EXPECT_EQ(r.Store(2), 1);
    EXPECT_EQ(r.Store(3), 1);
    EXPECT_EQ(r.Store(2), 0) << "duplicate";
    EXPECT_EQ(r.ring.Highest(), 3);
    // With 100 slots, 101 lands in the slot that held 1. The old packet 1 is therefore no longer
    // seen as a duplicate when it comes again.
    for (uint16_t s = 4; s <= 101; ++s)
        r.Store(s);
    EXPECT_EQ(r.Store(1), 1) << "late packet overwrites slot 1";
    EXPECT_EQ(r.ring.Highest(), 101);
}

TEST(RtpRing, StalenessIsMeasuredInTimestampUnits)
{
    Ring r;
    r.Store(10, 10000);
    r.Store(11, 10000);
    // Timestamp 6999 is 3001 behind the newest and refused, while 7000 is exactly at the limit and
    // accepted.
    EXPECT_EQ(r.Store(5, 10000 - 3001), 0);
    EXPECT_EQ(r.Store(6, 10000 - 3000), 1);
}

TEST(RtpRing, WindowAdvancesAcrossTheSequenceWrap)
{
    struct Case {
        uint16_t highest;
        uint16_t next;
        bool advances;
    };
    const Case cases[] = {
        {65530, 3, true},    // wrap: newer modulo 2^16
        {10, 65530, false},  // older, from before the wrap
        {10, 11, true},
        {65535, 0, true},
        {100, 98, false},
    };
    for (const auto& c : cases) {
        Ring r(256);  // stream rings are powers of two, so slots stay contiguous over the wrap
        // Storing the predecessor first gives the ring a running stream, so c.next is judged
        // against a known highest number.
        r.Store(static_cast<uint16_t>(c.highest - 1));
        r.Store(c.highest);
        ASSERT_EQ(r.ring.Highest(), c.highest);
        EXPECT_EQ(r.Store(c.next), 1);
        EXPECT_EQ(r.ring.Highest(), c.advances ? c.next : c.highest) << c.highest << " then " << c.next;
    }
}

TEST(RtpRing, GapIsRequestedFiveTimesOldestFirst)
{
    Ring r;
    r.Store(1);
    r.Store(2);
    r.Store(5);
    std::vector<std::vector<uint16_t>> scans;
    // Each missing number is requested on every second scan, five times in all, so scans 0, 2, 4,
    // 6 and 8 send and the rest stay quiet.
    for (int i = 0; i < 12; ++i) {
        r.ring.ScanLosses();
        scans.push_back(r.sender.Requested());
    }
    const std::vector<uint16_t> both{3, 4};
    const std::vector<uint16_t> none;
    EXPECT_EQ(scans, (std::vector<std::vector<uint16_t>>{both, none, both, none, both, none, both, none, both, none, none, none}));
}

TEST(RtpRing, LossScanWorksAcrossTheWrap)
{
    Ring r(256);
    r.Store(65533);
    r.Store(65534);
    r.Store(1);  // 65535 and 0 missing
    r.ring.ScanLosses();
    EXPECT_EQ(r.sender.Requested(), (std::vector<uint16_t>{65535, 0}));
    r.Store(0);
    // This scan falls on the quiet turn after the first request. The next one asks again, but only
    // for 65535, since 0 has arrived.
    r.ring.ScanLosses();
    r.ring.ScanLosses();
    EXPECT_EQ(r.sender.Requested(), (std::vector<uint16_t>{65535}));
}

TEST(RtpRing, ResendRequestLayout)
{
    Ring r;
    r.Store(1);
    r.Store(3);
    r.ring.ScanLosses();
    ASSERT_EQ(r.sender.sent.size(), 1u);
    const auto& req = r.sender.sent[0];
    EXPECT_EQ(req.address, "127.0.0.1");
    EXPECT_EQ(req.port, 7000);
    // A 12-byte header of type 105 that ends in stream id 77, then the id again and the missing
    // sequence number 2, each as four bytes with the low byte first.
    const std::vector<uint8_t> expected{0x80, 105, 0, 0, 0, 0, 0, 0, 77, 0, 0, 0, 77, 0, 0, 0, 2, 0, 0, 0};
    EXPECT_EQ(req.bytes, expected);
}

TEST(RtpRing, NoRequestsWithoutAnEndpointPort)
{
    Ring r(100, 0);
    r.Store(1);
    r.Store(4);
    r.ring.ScanLosses();
    EXPECT_TRUE(r.sender.sent.empty());
    // The slot is marked as requested even though nothing could be sent.
    EXPECT_EQ(r.ring.StateAt(2), CRTPTransferBuffer::kRequested);
}

TEST(RtpRing, PacketLargerThanASlotIsRefused)
{
    Ring r;
    // Stored from a packet object with a large capacity, as the receive thread's is:
    // the slots must keep their own size and their bound.
    CRtpPacket roomy(1536);
    const CRtpPacket small = Packet(1, 1000, 10);
    roomy = small;
    EXPECT_EQ(r.ring.Store(roomy), 1);
    // The limit applies to the payload: 1024 bytes still fit a slot and 1025 do not.
    EXPECT_EQ(r.ring.Store(Packet(2, 1000, 1024)), 1);
    EXPECT_EQ(r.ring.Store(Packet(3, 1000, 1025)), 0);
    EXPECT_EQ(r.ring.Store(Packet(4, 1000, 1400)), 0);
}

TEST(RtpRing, SendSideAnswersRequestsWithinTheRing)
{
    // Of the ten packets stored below, the eight slots keep 102 to 109.
    Ring r(8);
    for (uint16_t s = 100; s < 110; ++s)
        r.ring.StoreSent(Packet(s));
    r.ring.SetKind(1);
    r.ring.ResendFromRing(108, "127.0.0.1", 9, 0);
    ASSERT_EQ(r.sender.sent.size(), 1u);
    EXPECT_EQ(r.sender.sent[0].bytes[2], 108);
    r.sender.sent.clear();
    // 100 shares its slot with 108, and 120 with 104, so the ring must compare the stored sequence
    // number before it answers.
    r.ring.ResendFromRing(100, "127.0.0.1", 9, 0);  // older than the ring
    r.ring.ResendFromRing(120, "127.0.0.1", 9, 0);  // never sent
    EXPECT_TRUE(r.sender.sent.empty());
    r.ring.SetKind(0);  // audio answers twice
    r.ring.ResendFromRing(109, "127.0.0.1", 9, 0);
    EXPECT_EQ(r.sender.sent.size(), 2u);
}

TEST(RtpRing, NotInitialisedRefusesEverything)
{
    RecordingSender sender;
    CRTPTransferBuffer ring;
    EXPECT_EQ(ring.Store(Packet(1)), 0);
    EXPECT_EQ(ring.GetKind(), 255);
    EXPECT_EQ(ring.GetStreamId(), 0u);
    ring.ScanLosses();
    EXPECT_TRUE(sender.sent.empty());
}
