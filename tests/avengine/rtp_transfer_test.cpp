/*
 * Drives CRTPDataTransfer over a FakeUdp and a manual clock that starts at tick 50000, so resends,
 * echoes and packet sorting are checked without sockets or real waiting. The fixture starts the
 * transfer with a Sink and the fake transport; a delivered datagram then either reaches the Sink,
 * shows up as an echo among the sent ones, or is dropped. Tests call WaitDrained after delivering
 * and before looking at results. SweepFor steps the clock and runs the resend sweep by hand, while
 * the last test runs DeliverLoop on a thread of its own.
 */
#include "avengine/rtp/RtpDataTransfer.h"
#include "tests/avengine/support/FakeUdp.h"
#include "tests/avengine/support/ManualClock.h"
#include "tests/avengine/support/RtpBuild.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

using avstest::BuildRtp;
using avstest::FakeUdp;
using avstest::RtpFields;
using avstest::ScopedEngineClock;

namespace {

// Stores whole packets, header included, so a test can read the payload type from byte 1. The
// mutex guards both vectors, because callbacks may arrive while the test thread is running.
struct Sink : ISocketEvent {
    std::mutex m;
    std::vector<std::vector<uint8_t>> data, control;
    void OnData(CRtpPacket& p, const char*, uint16_t, uint8_t) override
    {
        std::lock_guard<std::mutex> l(m);
        data.emplace_back(p.Bytes(), p.Bytes() + p.TotalLength());
    }
    void OnControl(const uint8_t* b, int len, const char*, uint16_t, uint8_t) override
    {
        std::lock_guard<std::mutex> l(m);
        control.emplace_back(b, b + len);
    }
};

// Member order matters: rtp is declared last and so destroyed first, while the sink, the transport
// and the clock it was started with still exist.
struct Transfer : ::testing::Test {
    ScopedEngineClock engine{50000};
    FakeUdp udp;
    Sink sink;
    CRTPDataTransfer rtp;
    void SetUp() override { ASSERT_EQ(rtp.Start(&sink, &udp), 1); }
    void TearDown() override { rtp.Stop(); }

    // Sweeps every 10 ms over ms milliseconds; returns the times of resent datagrams.
    std::vector<uint32_t> SweepFor(uint32_t ms)
    {
        std::vector<uint32_t> times;
        for (uint32_t t = 0; t < ms; t += 10) {
            engine.clock.Advance(10);
            // The sent list only grows here, so entries from this index on are the ones this sweep
            // added. The clock does not move between the sweep and the reading, so the tick is the
            // time of the resend.
            const size_t before = udp.Sent().size();
            rtp.ResendSweep();
            for (size_t i = before; i < udp.Sent().size(); ++i)
                times.push_back(AvsTickMs());
        }
        return times;
    }
};

}  // namespace

TEST_F(Transfer, LifetimeOneSendsOnceAndStoresNothing)
{
    // The middle value counts the first send as a round, so 1 leaves nothing to repeat and nothing
    // needs storing.
    AvsResendParam once{1, 1, 800};
    ASSERT_EQ(rtp.SendCommand("abc", 3, "127.0.0.1", 9000, 0, &once), 1);
    EXPECT_EQ(udp.Sent().size(), 1u);
    EXPECT_EQ(rtp.StoredCount(), 0u);
    EXPECT_TRUE(SweepFor(3000).empty());
}

TEST_F(Transfer, LifetimeThreeResendsTwoRoundsOnTheSweepGrid)
{
    AvsResendParam param{1, 3, 800};
    ASSERT_EQ(rtp.SendCommand("abc", 3, "127.0.0.1", 9000, 0, &param), 1);
    ASSERT_EQ(udp.Sent().size(), 1u);
    CRtpPacket first;
    const auto bytes = udp.Sent()[0].bytes;
    ASSERT_TRUE(first.Assign(bytes.data(), bytes.size()));
    EXPECT_EQ(first.PayloadType(), 104);
    EXPECT_TRUE(first.Marker());
    EXPECT_TRUE(first.Extension());
    EXPECT_EQ(first.ExtensionKind(), 0);
    // The rounds lie 900 ms apart although 800 was asked for and SweepFor sweeps every 10 ms, so
    // the transfer acts on a coarser grid than its calls. Each wait runs from the previous round:
    // 50000, 50900, 51800.
    EXPECT_EQ(SweepFor(3000), (std::vector<uint32_t>{50900, 51800}));
    EXPECT_EQ(rtp.StoredCount(), 0u);
}

TEST_F(Transfer, EchoStopsResends)
{
    AvsResendParam param{1, 3, 800};
    rtp.SendCommand("abc", 3, "127.0.0.1", 9000, 0, &param);
    // The starting sequence is random, so the matching ECHO has to be built from the number
    // actually used.
    const uint16_t seq = rtp.LastSequence();
    RtpFields other;
    other.payloadType = 110;
    other.extension = true;
    other.extensionKind = 1;
    other.seq = static_cast<uint16_t>(seq + 7);
    udp.Deliver(BuildRtp(other, {'E', 'C', 'H', 'O'}), "127.0.0.1", 9000);
    udp.WaitDrained();
    EXPECT_EQ(rtp.StoredCount(), 1u) << "an ECHO of another sequence changes nothing";
    RtpFields echo = other;
    echo.seq = seq;
    udp.Deliver(BuildRtp(echo, {'E', 'C', 'H', 'O'}), "127.0.0.1", 9001);
    udp.WaitDrained();
    EXPECT_EQ(rtp.StoredCount(), 1u) << "an ECHO from another port changes nothing";
    udp.Deliver(BuildRtp(echo, {'E', 'C', 'H', 'O'}), "127.0.0.1", 9000);
    udp.WaitDrained();
    EXPECT_EQ(rtp.StoredCount(), 0u);
    // 2000 ms would cover both remaining rounds, which would fall 900 and 1800 ms after the send.
    EXPECT_TRUE(SweepFor(2000).empty());
    EXPECT_TRUE(sink.data.empty()) << "transfer packets are never delivered";
}

TEST_F(Transfer, SequenceStartsAboveARandomValueBelowTenThousand)
{
    rtp.SendCommand("a", 1, "127.0.0.1", 9000, 0, nullptr);
    rtp.SendInternal("b", 1, "127.0.0.1", 9000, 0, nullptr);
    const auto sent = udp.Sent();
    ASSERT_EQ(sent.size(), 2u);
    // The sequence is read low byte first, unlike the network order of standard RTP: bytes 0x34
    // 0x12 give 0x1234.
    const uint16_t a = static_cast<uint16_t>(sent[0].bytes[2] | (sent[0].bytes[3] << 8));
    const uint16_t b = static_cast<uint16_t>(sent[1].bytes[2] | (sent[1].bytes[3] << 8));
    EXPECT_LE(a, 10000);
    EXPECT_GE(a, 1);
    // Commands and internal packets draw from one counter, so their numbers follow each other.
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(sent[1].bytes[1] & 0x7F, 110);
}

TEST_F(Transfer, OversizedOrStoppedSendsAreRefused)
{
    std::vector<uint8_t> big(1025);
    EXPECT_EQ(rtp.SendCommand(big.data(), 1025, "127.0.0.1", 9000, 0, nullptr), 0);
    EXPECT_EQ(rtp.SendCommand(big.data(), 1024, "127.0.0.1", 9000, 0, nullptr), 1);
    // TearDown stops the transfer again afterwards, so Stop has to tolerate a second call.
    rtp.Stop();
    EXPECT_EQ(rtp.SendCommand("a", 1, "127.0.0.1", 9000, 0, nullptr), 0);
}

// Of the eight datagrams one is control and four are data. The 11-byte one, the bad header and the
// internal packet do not reach the sink.
TEST_F(Transfer, ReceivedDatagramsAreClassified)
{
    RtpFields media;
    media.payloadType = 5;
    RtpFields command;
    command.payloadType = 104;
    command.marker = true;
    command.extension = true;
    command.seq = 4242;
    RtpFields internal = command;
    internal.payloadType = 111;
    internal.seq = 4343;
    const std::vector<uint8_t> rtcp{0x81, 201, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<uint8_t> notRtcp = rtcp;
    notRtcp[0] = 0x40;  // version 1: read as RTP
    auto badHeader = BuildRtp(media, {1, 2});
    // The low four bits count the CSRCs, so this header would need 12 + 15 * 4 = 72 bytes.
    badHeader[0] = 0x8F;  // 15 CSRCs in a 14-byte datagram
    auto huge = BuildRtp(media, std::vector<uint8_t>(1300, 7));

    udp.Deliver(BuildRtp(media, {1, 2, 3}));
    // One byte short of the fixed 12-byte RTP header.
    udp.Deliver(std::vector<uint8_t>(11, 0x80));
    udp.Deliver(rtcp);
    udp.Deliver(notRtcp);
    udp.Deliver(badHeader);
    udp.Deliver(BuildRtp(command, {1, 0}));
    udp.Deliver(BuildRtp(internal, {1, 0}));
    udp.Deliver(huge);
    udp.WaitDrained();

    std::lock_guard<std::mutex> l(sink.m);
    ASSERT_EQ(sink.control.size(), 1u);
    ASSERT_EQ(sink.data.size(), 4u);  // media, version-1 packet, command, the huge one cut
    EXPECT_EQ(sink.data[2][1] & 0x7F, 104);
    EXPECT_EQ(sink.data[3].size(), 1152u);
    std::vector<uint16_t> echoed;
    for (const auto& d : udp.Sent())
        echoed.push_back(static_cast<uint16_t>(d.bytes[2] | (d.bytes[3] << 8)));
    // Both transfer types are acknowledged, but only the command is also delivered; plain media
    // gets no echo.
    EXPECT_EQ(echoed, (std::vector<uint16_t>{4242, 4343}));
}

TEST(DeliverLoop, HandsQueuedPayloadsToTheSinkUntilStopped)
{
    ScopedEngineClock engine{50000};
    FakeUdp udp;
    struct Waiting : ISocketEvent {
        std::mutex m;
        std::condition_variable cv;
        std::vector<std::string> control;
        void OnData(CRtpPacket&, const char*, uint16_t, uint8_t) override {}
        void OnControl(const uint8_t* b, int len, const char* addr, uint16_t port, uint8_t direct) override
        {
            std::lock_guard<std::mutex> l(m);
            control.push_back(std::string(reinterpret_cast<const char*>(b), static_cast<size_t>(len)) + "@" + addr +
                              ":" + std::to_string(port) + "/" + std::to_string(direct));
            cv.notify_all();
        }
    } sink;
    CRTPDataTransfer rtp;
    const auto packet = BuildRtp(RtpFields{}, {'h', 'i'});
    EXPECT_FALSE(rtp.QueueDelivery(packet.data(), static_cast<int>(packet.size()), "10.0.0.1", 5, 0)) << "not running";
    ASSERT_EQ(rtp.Start(&sink, &udp), 1);
    ASSERT_TRUE(rtp.QueueDelivery(packet.data(), static_cast<int>(packet.size()), "10.0.0.1", 5, 0));
    EXPECT_FALSE(rtp.QueueDelivery(packet.data(), 11, "10.0.0.1", 5, 0)) << "shorter than a header";
    // One byte over the limit, to pin the upper bound as the 11-byte call pins the lower one.
    const std::vector<uint8_t> huge(CRTPDataTransfer::kReceiveLimit + 1, 0x80);
    EXPECT_FALSE(rtp.QueueDelivery(huge.data(), static_cast<int>(huge.size()), "10.0.0.1", 5, 0));
    // One packet is queued before the loop runs and one after, so both a backlog and a fresh
    // arrival must come out, in order.
    std::thread loop([&] { rtp.DeliverLoop(); });
    ASSERT_TRUE(rtp.QueueDelivery(packet.data(), static_cast<int>(packet.size()), "10.0.0.2", 6, 1));
    {
        std::unique_lock<std::mutex> l(sink.m);
        // The predicate is checked before sleeping, so a notification sent before this wait is not
        // lost.
        sink.cv.wait(l, [&] { return sink.control.size() == 2; });
        EXPECT_EQ(sink.control, (std::vector<std::string>{"hi@10.0.0.1:5/0", "hi@10.0.0.2:6/1"}));
    }
    // Stop has to come before join, since it is what ends the loop.
    rtp.Stop();
    loop.join();  // the loop ended with the transfer
}
