/*
 * Drives the transfer with a fake UDP socket and a clock that moves only when a test advances it,
 * so that reports, loss scans and resends can be checked to the exact tick. Packets enter through
 * the fake socket or the peer-to-peer entry and come out in the recorder's callbacks or in the
 * socket's list of sent datagrams. After delivering, a test waits for the socket to drain before
 * it advances the clock or looks at results. Two tests at the end of their groups use a bare
 * CTransfer without the fixture.
 */
#include "avengine/transfer/Transfer.h"
#include "tests/avengine/support/FakeUdp.h"
#include "tests/avengine/support/ManualClock.h"
#include "tests/avengine/support/RtpBuild.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <mutex>

using avstest::BuildRtp;
using avstest::FakeUdp;
using avstest::RtpFields;
using avstest::ScopedEngineClock;

namespace {

// Collects what the transfer reports. The callbacks are static and get the recorder back through
// the self pointer. The mutex guards both lists against the transfer's threads; a test holding it
// while advancing the clock would hold up OnEvent.
struct Recorder {
    std::mutex m;
    std::vector<std::pair<uint32_t, uint32_t>> starved;  // (tick, count)
    std::vector<std::vector<uint8_t>> received;
    static int OnEvent(void* self, int code, const void* data)
    {
        auto* r = static_cast<Recorder*>(self);
        // Only for this code is data read as a packet count; other events are ignored.
        if (code == kAvsEventStarved) {
            std::lock_guard<std::mutex> l(r->m);
            r->starved.emplace_back(AvsTickMs(), *static_cast<const uint32_t*>(data));
        }
        return 0;
    }
    static int OnReceive(void* self, const uint8_t* p, int len, const char*, uint16_t, uint8_t)
    {
        auto* r = static_cast<Recorder*>(self);
        std::lock_guard<std::mutex> l(r->m);
        // The bytes are copied, so the record does not depend on the caller's buffer.
        r->received.emplace_back(p, p + len);
        return 1;
    }
};

// Members are destroyed in reverse order, so kq goes first, while the clock, the socket and the
// recorder it was given still exist.
struct KqTransfer : ::testing::Test {
    ScopedEngineClock engine{20000};
    FakeUdp udp;
    Recorder rec;
    CKQTransfer kq;
    void SetUp() override
    {
        kq.SetEventCallback(&Recorder::OnEvent, &rec);
        kq.SetReceiveCallback(&Recorder::OnReceive, &rec);
        ASSERT_EQ(kq.Start(&udp), 1);
        // Lets the started threads settle at tick 20000 before time moves, since the expected
        // ticks of the tests count from there.
        engine.clock.Quiesce();
        // The endpoint has to be listed before a receive stream can be opened on it.
        ASSERT_EQ(kq.Tables().AddEndpoint(7), 1);
        ASSERT_EQ(kq.Tables().SetEndpointAddress(7, "10.0.0.1", 5004, 0), 1);
    }
    void TearDown() override { kq.FullStop(); }
    void Media(uint32_t ssrc, uint16_t seq, uint32_t ts = 1000)
    {
        RtpFields f;
        f.payloadType = 1;
        f.ssrc = ssrc;
        f.seq = seq;
        f.timestamp = ts;
        udp.Deliver(BuildRtp(f, {1, 2, 3}));
    }
    // Returns the sequence numbers asked for in resend requests (type 105) since the last call.
    // The number stands little-endian behind the 12-byte header and a 4-byte SSRC, so bytes 0x65
    // 0x00 at 16 and 17 mean 101.
    std::vector<uint16_t> RequestsSent()
    {
        std::vector<uint16_t> out;
        for (const auto& d : udp.Sent())
            if ((d.bytes[1] & 0x7F) == 105)
                out.push_back(static_cast<uint16_t>(d.bytes[16] | (d.bytes[17] << 8)));
        // Empties the whole list, other datagrams included, so that the next call sees only new
        // requests.
        udp.ClearSent();
        return out;
    }
};

}  // namespace

TEST_F(KqTransfer, StarvedReportEveryFiveSecondsOnlyWithStreams)
{
    engine.clock.Advance(12000);
    EXPECT_TRUE(rec.starved.empty()) << "no receive stream, no report";
    ASSERT_EQ(kq.Tables().OpenReceiveStream(7, 55, 1, 1024, 1), 1);
    const uint32_t t0 = AvsTickMs();
    Media(55, 1);
    Media(55, 2);
    udp.WaitDrained();
    // Ends at 43000: past the reports at 35020 and 40030, before the next one would be due at
    // 45040.
    engine.clock.Advance(11000);
    std::lock_guard<std::mutex> l(rec.m);
    ASSERT_GE(rec.starved.size(), 2u);
    // The report clock runs in 10 ms passes and fires when it exceeds 5000.
    EXPECT_EQ(rec.starved[0].second, 2u);
    EXPECT_EQ(rec.starved[1].second, 0u);
    // Passes at 20000 + 10k; reports at 25000 (no stream yet), 30010, 35020, 40030.
    EXPECT_EQ(t0, 32000u);
    EXPECT_EQ(rec.starved[0].first, 35020u);
    EXPECT_EQ(rec.starved[1].first, 40030u);
}

TEST_F(KqTransfer, EnoughMediaIsNotStarved)
{
    ASSERT_EQ(kq.Tables().OpenReceiveStream(7, 55, 0, 256, 1), 1);
    for (uint16_t s = 1; s <= 5; ++s)
        Media(55, s);
    udp.WaitDrained();
    // Reaches 25000, where the first report falls due; five packets bring no event, while two did
    // in the test above.
    engine.clock.Advance(5000);
    std::lock_guard<std::mutex> l(rec.m);
    EXPECT_TRUE(rec.starved.empty());
}

TEST_F(KqTransfer, MediaIsDeliveredOnceAndOnlyForKnownStreams)
{
    EXPECT_EQ(kq.Tables().OpenReceiveStream(99, 55, 1, 1024, 1), 0) << "endpoint not in the list";
    ASSERT_EQ(kq.Tables().OpenReceiveStream(7, 55, 1, 1024, 1), 1);
    Media(56, 1);  // no ring
    Media(55, 1);
    Media(55, 1);  // duplicate
    RtpFields command;
    // No stream is opened for this packet: types from 100 up are delivered without a ring.
    command.payloadType = 104;
    udp.Deliver(BuildRtp(command, {20, 0}));
    udp.WaitDrained();
    {
        std::lock_guard<std::mutex> l(rec.m);
        ASSERT_EQ(rec.received.size(), 2u);
        // Byte 8 is the first byte of the SSRC, which these packets carry little-endian, so 55
        // shows up there.
        EXPECT_EQ(rec.received[0][8], 55);
        EXPECT_EQ(rec.received[1][1] & 0x7F, 104);
        rec.received.clear();
    }
    // The last argument changes from 1 to 2, after which new media no longer reaches the callback;
    // the call still returns 1.
    ASSERT_EQ(kq.Tables().OpenReceiveStream(7, 55, 1, 1024, 2), 1) << "second open only switches delivery";
    Media(55, 2);
    udp.WaitDrained();
    std::lock_guard<std::mutex> l(rec.m);
    EXPECT_TRUE(rec.received.empty());
}

TEST_F(KqTransfer, LossScanRequestsGapsFromTheStreamsEndpoint)
{
    ASSERT_EQ(kq.Tables().OpenReceiveStream(7, 55, 1, 1024, 1), 1);
    Media(55, 100);
    Media(55, 103);
    udp.WaitDrained();
    // Four passes of 10 ms make one loss scan. The first asks for the gap between 100 and 103, the
    // second stays silent to give the answers time, the third asks again.
    engine.clock.Advance(40);
    EXPECT_EQ(RequestsSent(), (std::vector<uint16_t>{101, 102}));
    engine.clock.Advance(40);
    EXPECT_TRUE(RequestsSent().empty());
    engine.clock.Advance(40);
    EXPECT_EQ(RequestsSent(), (std::vector<uint16_t>{101, 102}));
}

TEST_F(KqTransfer, ResendRequestsAreAnsweredFromTheSendRing)
{
    ASSERT_EQ(kq.Tables().OpenSendStream(88, 1, 64), 1);
    // Fills the ring with 10 to 19, so the 15 asked for below is one of the packets kept.
    for (uint16_t s = 10; s < 20; ++s) {
        RtpFields f;
        f.payloadType = 1;
        f.ssrc = 88;
        f.seq = s;
        auto bytes = BuildRtp(f, {9});
        CRtpPacket p;
        p.Assign(bytes.data(), bytes.size());
        kq.Tables().KeepSent(p);
    }
    // The payload is the SSRC in four bytes, the sequence number in two and two zero bytes, the
    // layout RequestsSent reads.
    auto request = [&](uint32_t ssrc, uint16_t seq) {
        RtpFields f;
        f.payloadType = 105;
        std::vector<uint8_t> payload;
        avstest::PutLe(payload, ssrc, 4);
        avstest::PutLe(payload, seq, 2);
        avstest::PutLe(payload, 0, 2);
        udp.Deliver(BuildRtp(f, payload), "127.0.0.1", 6000);
    };
    request(88, 15);
    request(89, 15);  // no such send stream
    udp.WaitDrained();
    const auto sent = udp.Sent();
    ASSERT_EQ(sent.size(), 1u);
    // Byte 2 is the low byte of the little-endian sequence number. The answer goes to port 6000,
    // where the request came from, not to the endpoint's 5004.
    EXPECT_EQ(sent[0].bytes[2], 15);
    EXPECT_EQ(sent[0].port, 6000);
    std::lock_guard<std::mutex> l(rec.m);
    EXPECT_TRUE(rec.received.empty()) << "resend requests are not delivered";
}

TEST_F(KqTransfer, WorkerSleepsThroughPassesWithNothingDue)
{
    // No packet is missing: no pass has anything to do before the traffic report.
    ASSERT_EQ(kq.Tables().OpenReceiveStream(7, 55, 1, 1024, 1), 1);
    Media(55, 100);
    Media(55, 101);
    udp.WaitDrained();
    uint64_t before = engine.clock.Wakeups();
    // Stops at 24000, short of the traffic report at 25000, which would be a wake-up of its own.
    engine.clock.Advance(4000);
    EXPECT_EQ(engine.clock.Wakeups() - before, 0u);
    EXPECT_TRUE(RequestsSent().empty());

    // A gap wakes the worker: it scans every fourth pass, asking again every other scan,
    // until the missing packets are given up (nine scans), then sleeps again.
    Media(55, 104);
    // The gap must have been noticed before Quiesce, or its wake-up would fall into the count
    // below.
    udp.WaitDrained();
    // The gap's alarm has woken the worker once; counted from when it sleeps again.
    engine.clock.Quiesce();
    before = engine.clock.Wakeups();
    engine.clock.Advance(500);
    const std::vector<uint16_t> asked = RequestsSent();
    // 102 and 103 are missing. Of nine scans the first, third, fifth, seventh and ninth ask, so
    // each number is requested five times, ten in all.
    EXPECT_EQ(asked.size(), 10u);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), 102), 5);
    EXPECT_EQ(engine.clock.Wakeups() - before, 9u) << "nine scans";
    before = engine.clock.Wakeups();
    // Ends at 24900, still before the traffic report, so any wake-up here would come from a gap
    // not given up.
    engine.clock.Advance(400);
    EXPECT_EQ(engine.clock.Wakeups() - before, 0u);
}

TEST_F(KqTransfer, StoreIntoTheEmptyResendStoreKeepsTheSweepSchedule)
{
    // Passes at 20000 + 10k, loss scans every fourth. A reliable command stored at 21214,
    // while the worker sleeps toward the scan at 21240, is swept at the pass of 21220,
    // then every 300 ms; its copy goes out at the first sweep 800 ms after it was sent:
    // 22120. Had the store not cut the sleep short, the sweeps would follow 21240.
    engine.clock.Advance(1214);
    const AvsResendParam param{1, 3, 800};
    const uint8_t command[] = {20, 0};
    ASSERT_EQ(kq.Rtp()->SendCommand(command, sizeof command, "10.0.0.1", 5004, 0, &param), 1);
    ASSERT_EQ(udp.Sent().size(), 1u);
    // Removes the first transmission, so that whatever appears in the loop is the resent copy.
    udp.ClearSent();
    uint32_t resentAt = 0;
    // Steps end at 21224, 21234 and so on. The sweeps at 21220, 21520 and 21820 find the command
    // 6, 306 and 606 ms old; at 22120 it is 906 ms old and goes out. 120 steps reach 22414, so a
    // copy that never comes ends the loop with 0.
    for (int step = 0; step < 120 && !resentAt; ++step) {
        engine.clock.Advance(10);
        if (!udp.Sent().empty())
            resentAt = AvsTickMs();
    }
    EXPECT_EQ(resentAt, 22124u) << "the pass of 22120, seen after the step that ran it";
}

TEST(Transfer, OpenWithBasePortZeroBindsAt4410)
{
    // Port 0 does not leave the choice to the system here; it stands for the fixed default.
    CTransfer t;
    ASSERT_EQ(t.Open(nullptr, 0), 1);
    EXPECT_EQ(t.GetBoundPort(), 4410);
    t.Release();
}

TEST_F(KqTransfer, PeerToPeerDataAndEventsTakeTheTransfersRoads)
{
    ASSERT_EQ(kq.Tables().OpenReceiveStream(7, 55, 1, 1024, 1), 1);
    struct Events {
        std::vector<std::pair<int, int32_t>> seen;
        static int On(void* self, int code, const void* data)
        {
            static_cast<Events*>(self)->seen.emplace_back(code, *static_cast<const int32_t*>(data));
            return 0;
        }
    } events;
    // Takes the place of the recorder's event callback only; received packets still go to rec.
    kq.SetEventCallback(&Events::On, &events);
    IP2PNodeEvents& node = kq.P2PEvents();
    RtpFields media;
    media.payloadType = 1;
    media.ssrc = 55;
    media.seq = 3;
    const auto packet = BuildRtp(media, {9, 8, 7});
    // The node entry is called directly on the test's thread, bypassing the fake socket, so no
    // WaitDrained is needed before the checks.
    node.OnP2PData(packet.data(), static_cast<int>(packet.size()));
    node.OnP2PData(packet.data(), static_cast<int>(packet.size()));  // a duplicate: the ring refuses it
    media.ssrc = 56;  // no ring
    const auto stray = BuildRtp(media, {1});
    node.OnP2PData(stray.data(), static_cast<int>(stray.size()));
    RtpFields command;
    command.payloadType = 104;
    const auto session = BuildRtp(command, {20, 0});
    node.OnP2PData(session.data(), static_cast<int>(session.size()));
    node.OnP2PData(session.data(), 12);  // a bare header
    // A header with 2049 payload bytes. Neither this nor the bare header reaches the callback, as
    // the count of two below shows.
    const std::vector<uint8_t> tooLong(12 + 2049, 0x80);
    node.OnP2PData(tooLong.data(), static_cast<int>(tooLong.size()));
    {
        std::lock_guard<std::mutex> l(rec.m);
        ASSERT_EQ(rec.received.size(), 2u);
        EXPECT_EQ(rec.received[0], packet);
        EXPECT_EQ(rec.received[1], session) << "types 100 and above go straight to the callback";
    }
    // The two entries arrive as codes 0 and 1 with their value unchanged, negative ones included.
    node.OnP2PEvent0(5);
    node.OnP2PEvent1(-6);
    EXPECT_EQ(events.seen, (std::vector<std::pair<int, int32_t>>{{0, 5}, {1, -6}}));
    EXPECT_FALSE(kq.P2PEnabled());
    // The 0 returned is no sign of failure: peer-to-peer counts as enabled afterwards.
    EXPECT_EQ(kq.SetP2PNode(11), 0);
    EXPECT_TRUE(kq.P2PEnabled());
}

TEST(Transfer, PeerToPeerCommandHasNoNodeToReach)
{
    CTransfer transfer;
    // Without a node the command returns 0, even on a transfer that was never opened.
    EXPECT_EQ(transfer.P2PCommand(1, 2), 0);
    EXPECT_EQ(transfer.SetP2PNode(3), 0);
}
