/*
 * Checks CEndPoint, and a CSendDevice attached to it, by passing datagrams straight into the end
 * point and moving a manual clock. Each test gets a freshly opened end point from the fixture,
 * whose callbacks record control payloads and events. The usual order is to add an end point id,
 * open streams under it, deliver packets with the channel id as SSRC, advance the clock, then read
 * counters, events or reports. Reports sent on the timer arrive at a loopback UDP socket.
 */
#include "avengine/device/MediaDevice.h"
#include "avengine/endpoint/EndPoint.h"
#include "tests/avengine/support/EventLog.h"
#include "tests/avengine/support/LoopbackUdpPeer.h"
#include "tests/avengine/support/ManualClock.h"
#include "tests/avengine/support/PassThroughCodec.h"
#include "tests/avengine/support/RtpBuild.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using avstest::BuildRtp;
using avstest::EventLog;
using avstest::LoopbackUdpPeer;
using avstest::RtpFields;
using avstest::ScopedEngineClock;
using avstest::ScopedPassThroughCodecs;

namespace {

// One call of the control callback. The payload is copied because the tests look at it after the
// callback has returned.
struct Control {
    std::vector<uint8_t> payload;
    // The value exactly as the callback got it. For payload type 106 it is a sequence number, not
    // a byte count.
    int length;
    int pt;
};

struct Node : ::testing::Test {
    // Declared before ep, so the clock is set up before the end point is built and is destroyed
    // after it.
    ScopedEngineClock engine{30000};
    ScopedPassThroughCodecs codecs;
    EventLog events;
    CEndPoint ep;
    std::mutex m;
    std::vector<Control> controls;
    bool acceptAll = true;

    static void OnControl(void* self, const uint8_t* payload, int length, const char*, uint16_t, uint8_t, int pt)
    {
        auto* n = static_cast<Node*>(self);
        std::lock_guard<std::mutex> l(n->m);
        // Type 106 passes its sequence number as the length (777 in the control test), so copying
        // that many bytes would read far past the payload. The lists sent here carry 4 bytes.
        const int copy = pt == 106 ? 4 : length;
        n->controls.push_back({std::vector<uint8_t>(payload, payload + copy), length, pt});
    }
    static bool Filter(void* self, const char* addr, uint16_t port)
    {
        auto* n = static_cast<Node*>(self);
        return n->acceptAll || (std::strcmp(addr, "127.0.0.1") == 0 && port == 7000);
    }

    void SetUp() override
    {
        // Set before Open so that events raised while opening are logged too.
        ep.SetEventCallback(&EventLog::Thunk, &events);
        ASSERT_EQ(ep.Open(5000), 1);
        engine.clock.Quiesce();
        ep.SetControlCallback(&Node::OnControl, this);
        ep.SetSenderFilter(&Node::Filter, this);
    }
    void TearDown() override
    {
        // The mutex and controls are declared after ep and so die before it. Stopping and closing
        // here ends the end point's work while everything OnControl touches still exists.
        ep.Stop();
        ep.Close();
    }
    static STRU_STREAM_DESC Audio()
    {
        // Value initialisation zeroes the fields not set below. The kind must match the union of
        // settings filled in: 0 goes with audio, 1 with video, and the tests pass the same number
        // to OpenReceiveStream.
        STRU_STREAM_DESC d{};
        d.codec = kAvsCodecAac;
        d.kind = 0;
        d.audio.jitterDelay = 200;
        d.audio.sampleRate = 44100;
        d.audio.channels = 2;
        d.audio.bits = 16;
        return d;
    }
    static STRU_STREAM_DESC Video(int16_t h = 288)
    {
        STRU_STREAM_DESC d{};
        d.codec = kAvsCodecX264;
        d.kind = 1;
        d.video.width = 352;
        d.video.height = h;
        d.video.bitCount = 24;
        return d;
    }
    // Calls the end point directly, with no socket in between, and returns its result: 1 for a
    // datagram it took, 0 for one it refused.
    int Receive(const std::vector<uint8_t>& p, const char* addr = "127.0.0.1", uint16_t port = 7000)
    {
        return ep.Receive(p.data(), static_cast<int>(p.size()), addr, port, 0);
    }
    static std::vector<uint8_t> MediaPacket(uint32_t ssrc, uint16_t seq, uint8_t pt = 0)
    {
        RtpFields f;
        f.payloadType = pt;
        f.ssrc = ssrc;
        f.seq = seq;
        return BuildRtp(f, {1, 2});
    }
};

}  // namespace

TEST_F(Node, ShortDatagramsAndUnknownStreams)
{
    // The fixed RTP header is 12 bytes, so 11 is the longest datagram that must be refused, and it
    // must not be counted.
    EXPECT_EQ(Receive(std::vector<uint8_t>(11, 0x80)), 0);
    EXPECT_EQ(ep.ReceivedPacketCount(), 0);
    // No stream has this SSRC, yet the packet is well formed, so it is accepted and counted.
    EXPECT_EQ(Receive(MediaPacket(424242, 1)), 1);
    EXPECT_EQ(ep.ReceivedPacketCount(), 1);
}

TEST_F(Node, StreamsAreKeyedByChannelId)
{
    ASSERT_EQ(ep.AddEndPoint(1, 0), 1);
    EXPECT_EQ(ep.AddEndPoint(1, 0), 0) << "already present";
    // A null description is refused even though the end point exists.
    EXPECT_EQ(ep.OpenReceiveStream(1, 0, 500, 1, nullptr, 1), 0);
    const STRU_STREAM_DESC video = Video();
    EXPECT_EQ(ep.OpenReceiveStream(9, 0, 500, 1, &video, 1), 0) << "end point not in the table";
    ASSERT_EQ(ep.OpenReceiveStream(1, 0, 500, 1, &video, 1), 1);
    // Opening the same channel id again succeeds but does not add a second stream; the count below
    // stays at 1.
    ASSERT_EQ(ep.OpenReceiveStream(1, 0, 500, 1, &video, 1), 1);
    EXPECT_EQ(ep.StreamCount(), 1u);
    STRU_STREAM_DESC mp3 = Audio();
    mp3.codec = kAvsCodecMp3;
    EXPECT_EQ(ep.OpenReceiveStream(1, 0, 501, 0, &mp3, 1), 0) << "no decoder for mp3";
    EXPECT_EQ(ep.StreamCount(), 1u);
}

TEST_F(Node, LastAudioStreamStopsTheMixer)
{
    ASSERT_EQ(ep.AddEndPoint(1, 0), 1);
    const STRU_STREAM_DESC audio = Audio();
    ASSERT_EQ(ep.OpenReceiveStream(1, 0, 600, 0, &audio, 1), 1);
    ASSERT_EQ(ep.OpenReceiveStream(1, 0, 601, 0, &audio, 1), 1);
    EXPECT_TRUE(ep.MixerRunning());
    // Channel 601 still needs the mixer, so closing one of two audio streams must leave it
    // running.
    ep.CloseReceiveStream(600, 1);
    EXPECT_TRUE(ep.MixerRunning());
    ep.CloseReceiveStream(601, 1);
    EXPECT_FALSE(ep.MixerRunning());
    // A stopped mixer has to start again for the next audio stream.
    ASSERT_EQ(ep.OpenReceiveStream(1, 0, 602, 0, &audio, 1), 1);
    EXPECT_TRUE(ep.MixerRunning());
}

TEST_F(Node, PacketCountersAtMostOnceASecondWhilePacketsArrive)
{
    ASSERT_EQ(ep.AddEndPoint(1, 0), 1);
    ASSERT_EQ(ep.AddEndPoint(1000, 0), 1);
    const STRU_STREAM_DESC audio = Audio();
    const STRU_STREAM_DESC video = Video();
    ASSERT_EQ(ep.OpenReceiveStream(1, 0, 10, 0, &audio, 1), 1);
    ASSERT_EQ(ep.OpenReceiveStream(1, 0, 11, 1, &video, 1), 1);
    ASSERT_EQ(ep.OpenReceiveStream(1000, 0, 12, 1, &video, 1), 1);
    // More than a second has passed, so the first packet triggers a report of seven events, one
    // per slot.
    engine.clock.Advance(1001);
    Receive(MediaPacket(10, 1));
    ASSERT_EQ(events.Of(kAvsEventCounters).size(), 7u) << "report due before the first counted packet";
    Receive(MediaPacket(11, 1));
    Receive(MediaPacket(11, 2));
    Receive(MediaPacket(12, 1));  // end point 1000 is not counted
    engine.clock.Advance(500);
    // Only 500 ms after the last report, so this packet is counted without triggering another.
    Receive(MediaPacket(12, 2));
    EXPECT_EQ(events.Of(kAvsEventCounters).size(), 7u);
    engine.clock.Advance(3000);
    EXPECT_EQ(events.Of(kAvsEventCounters).size(), 7u) << "nothing without packets";
    // Channel 99 has no stream, but any arriving packet can trigger a report that is due.
    Receive(MediaPacket(99, 1));
    const auto c = events.Of(kAvsEventCounters);
    ASSERT_EQ(c.size(), 14u);
    // The total of 6 is one packet for channel 10, two for 11, two for 12 and one for 99. Channels
    // 12 and 99 add to the total but to no other slot.
    const uint32_t expected[] = {6, 1, 2, 0, 0, 0, 0};  // total, then id 1 audio/video, 2, 3
    for (int slot = 0; slot < 7; ++slot) {
        EXPECT_EQ(c[7 + slot].counter.slot, slot);
        EXPECT_EQ(c[7 + slot].counter.low, expected[slot]) << "slot " << slot;
        EXPECT_EQ(c[7 + slot].counter.high, 0u);
    }
}

TEST_F(Node, ControlPayloadsGoToTheSessionFromItsServersOnly)
{
    RtpFields cmd;
    cmd.payloadType = 104;
    Receive(BuildRtp(cmd, {20, 0, 1, 2}));
    RtpFields list;
    list.payloadType = 106;
    list.seq = 777;
    Receive(BuildRtp(list, {1, 0, 5, 6}));
    acceptAll = false;
    // Right address, wrong port; the next line has the right port and a wrong address. Each must
    // be dropped, so the filter has to see both values.
    Receive(BuildRtp(cmd, {21, 0}), "127.0.0.1", 7001);
    Receive(BuildRtp(cmd, {21, 0}), "127.0.0.2", 7000);
    Receive(BuildRtp(cmd, {70, 0}), "127.0.0.1", 7000);
    std::lock_guard<std::mutex> l(m);
    // The two payloads sent while all senders were accepted, plus the 70 from the permitted one.
    ASSERT_EQ(controls.size(), 3u);
    EXPECT_EQ(controls[0].pt, 104);
    EXPECT_EQ(controls[0].payload, (std::vector<uint8_t>{20, 0, 1, 2}));
    EXPECT_EQ(controls[1].pt, 106);
    EXPECT_EQ(controls[1].length, 777) << "the list sequence in place of a length";
    EXPECT_EQ(controls[1].payload, (std::vector<uint8_t>{1, 0, 5, 6}));
    EXPECT_EQ(controls[2].payload[0], 70);
}

TEST_F(Node, ServerCloseRemovesTheStream)
{
    ASSERT_EQ(ep.AddEndPoint(2, 0), 1);
    const STRU_STREAM_DESC video = Video();
    ASSERT_EQ(ep.OpenReceiveStream(2, 0, 900, 1, &video, 1), 1);
    // Without this the filter would accept the stranger below and the first check would fail.
    acceptAll = false;
    RtpFields close;
    close.payloadType = 103;
    close.ssrc = 900;
    Receive(BuildRtp(close), "127.0.0.9", 7000);
    EXPECT_TRUE(ep.HasStream(900)) << "close from a stranger is ignored";
    Receive(BuildRtp(close));
    EXPECT_FALSE(ep.HasStream(900));
}

TEST_F(Node, RemovingAnEndPointClosesItsStreams)
{
    ASSERT_EQ(ep.AddEndPoint(3, 0), 1);
    ASSERT_EQ(ep.AddEndPoint(4, 0), 1);
    const STRU_STREAM_DESC video = Video();
    const STRU_STREAM_DESC audio = Audio();
    ep.OpenReceiveStream(3, 0, 31, 1, &video, 1);
    ep.OpenReceiveStream(3, 0, 32, 0, &audio, 1);
    ep.OpenReceiveStream(4, 0, 41, 1, &video, 1);
    ep.RemoveEndPoint(3, 0);
    EXPECT_FALSE(ep.HasStream(31));
    EXPECT_FALSE(ep.HasStream(32));
    EXPECT_TRUE(ep.HasStream(41));
    // AddEndPoint returns 0 for an id still present, so 1 shows that the removal really freed it.
    EXPECT_EQ(ep.AddEndPoint(3, 0), 1) << "the entry is free again";
}

TEST_F(Node, ReceiverReportLayout)
{
    ASSERT_EQ(ep.AddEndPoint(1, 0), 1);
    const STRU_STREAM_DESC video = Video();
    ASSERT_EQ(ep.OpenReceiveStream(1, 0, 0x01020304, 1, &video, 1), 1);
    ep.SetCnameUser(1234567);
    // Three lost and 97 received this interval; a huge cumulative loss.
    RtpFields f;
    f.ssrc = 0x01020304;
    // The next sequence number is 4, so the 16-bit counter wraps once and the extended value is
    // 65536 + 4 = 0x10004.
    f.seq = 65535;
    Receive(BuildRtp(f, {1}));
    f.seq = 4;
    Receive(BuildRtp(f, {1}));
    const auto report = ep.BuildReceiverReport(1);
    // An 8 byte report header plus one 24 byte block.
    ASSERT_GE(report.size(), 32u);
    EXPECT_EQ(report[0], 0x81);
    EXPECT_EQ(report[1], 201);
    // RTCP gives the length in 32-bit words minus one: 32 / 4 - 1 = 7.
    EXPECT_EQ((report[2] << 8) | report[3], 7);
    EXPECT_EQ(std::vector<uint8_t>(report.begin() + 8, report.begin() + 12), (std::vector<uint8_t>{1, 2, 3, 4}));
    const uint32_t highest = (report[16] << 24) | (report[17] << 16) | (report[18] << 8) | report[19];
    EXPECT_EQ(highest, 0x10004u) << "extended across the wrap";
    // SDES follows: 0x81 202, CNAME "1234567@<host>", padded with at least one zero.
    const size_t at = 32;
    EXPECT_EQ(report[at], 0x81);
    EXPECT_EQ(report[at + 1], 202);
    const size_t textLength = report[at + 9];
    // The 10 bytes are the RTCP header (4), the SSRC (4) and the item type and length (2).
    // Dividing and then adding 4 moves past an exact multiple too, which guarantees a terminating
    // zero: 17 characters give 27, rounded to 28, while 18 give 28, rounded to 32.
    const size_t sdesSize = (10 + textLength) / 4 * 4 + 4;
    EXPECT_EQ(report.size(), at + sdesSize);
    EXPECT_EQ(((report[at + 2] << 8) | report[at + 3]) + 1u, sdesSize / 4);
    EXPECT_EQ(std::string(report.begin() + at + 10, report.begin() + at + 18), "1234567@");
    EXPECT_EQ(report.back(), 0);
}

TEST_F(Node, FractionLostIsClampedAndCumulativeLossIs24Bits)
{
    ASSERT_EQ(ep.AddEndPoint(1, 0), 1);
    const STRU_STREAM_DESC video = Video();
    ASSERT_EQ(ep.OpenReceiveStream(1, 0, 77, 1, &video, 1), 1);
    struct Case {
        uint32_t lost, received, cumulative;
        uint8_t fraction;
        uint32_t cumulativeField;
    };
    // The fraction is lost * 256 / (lost + received), cut to a byte: 3 * 256 / 100 gives 7, and 1
    // of 2 gives 128. With everything lost it would be 256, so it is held at 255. No packets at
    // all must give 0, not a division by zero. A cumulative loss beyond 24 bits is held at
    // 0xFFFFFF.
    const Case cases[] = {{3, 97, 3, 7, 3}, {0, 0, 0, 0, 0}, {100, 0, 0x1234567, 255, 0xFFFFFF}, {1, 1, 5, 128, 5}};
    for (const auto& c : cases) {
        ep.WithStream(77, [&](CRemoteStream& s) {
            // All three inputs are set for each case, so nothing carries over from the previous
            // report.
            s.WithStats([&](AvsStreamStats& st) {
                st.lost = c.lost;
                st.received = c.received;
                st.cumulativeLost = c.cumulative;
            });
        });
        const auto r = ep.BuildReceiverReport(1);
        EXPECT_EQ(r[12], c.fraction) << c.lost << "/" << c.received;
        EXPECT_EQ(static_cast<uint32_t>((r[13] << 16) | (r[14] << 8) | r[15]), c.cumulativeField);
    }
}

TEST_F(Node, StatisticsEveryTwoSecondsReportsEveryTen)
{
    LoopbackUdpPeer server(2);
    const uint32_t all = 0xFFFFFFFF;
    ASSERT_EQ(ep.SetEndPointMask(0, 0, &all), 1) << "the first free entry";
    ASSERT_EQ(ep.AddEndPoint(0x55, 0), 1);
    ep.SetEndPointAddress(0x55, 0, "127.0.0.1", server.port, 0);
    uint32_t mask = 0;
    ep.GetEndPointMask(0x55, 0, &mask);
    EXPECT_EQ(mask, all) << "the added end point took the entry with its mask";
    ASSERT_EQ(ep.AddEndPoint(1, 0), 1);
    // Uses the same port as the other end point, so a report wrongly sent here would show up as an
    // extra datagram.
    ep.SetEndPointAddress(1, 0, "127.0.0.1", server.port, 0);  // mask 0: gets no reports
    const STRU_STREAM_DESC video = Video();
    const STRU_STREAM_DESC audio = Audio();
    ASSERT_EQ(ep.OpenReceiveStream(1, 0, 501, 1, &video, 1), 1);
    ASSERT_EQ(ep.OpenReceiveStream(1, 0, 502, 0, &audio, 1), 1);
    ep.WithStream(501, [](CRemoteStream& s) {
        s.WithStats([](AvsStreamStats& st) {
            st.lost = 3;
            st.received = 97;
        });
    });
    // One millisecond short of the interval, to pin the exact moment at which statistics are
    // raised.
    engine.clock.Advance(1999);
    EXPECT_TRUE(events.Of(kAvsEventStats).empty());
    engine.clock.Advance(1);
    auto stats = events.Of(kAvsEventStats);
    ASSERT_EQ(stats.size(), 2u);
    EXPECT_EQ(stats[0].stats.channelId, 501u);
    // 3 lost of 100 expected gives 0.03. The average is still 0 in this event; the loss shows up
    // in the next one as 0.015, half of 0.03.
    EXPECT_FLOAT_EQ(stats[0].stats.lossRatio, 0.03f);
    EXPECT_FLOAT_EQ(stats[0].stats.averageLossRatio, 0.0f);
    engine.clock.Advance(2000);
    stats = events.Of(kAvsEventStats);
    ASSERT_EQ(stats.size(), 4u);
    EXPECT_FLOAT_EQ(stats[2].stats.lossRatio, 0.0f) << "a new interval";
    EXPECT_FLOAT_EQ(stats[2].stats.averageLossRatio, 0.015f);
    engine.clock.Advance(6000);
    // Five rounds in 10 seconds with two streams each.
    EXPECT_EQ(events.Of(kAvsEventStats).size(), 10u);
    // At 10 s: a video report, then an audio report, each to the end point with a mask.
    const auto first = server.Receive();
    const auto second = server.Receive();
    ASSERT_GE(first.size(), 8u + 24u);
    EXPECT_EQ(first[0], 0x81);
    // Byte 11 is the low byte of the block's SSRC, enough to tell 501 from 502.
    EXPECT_EQ(first[8 + 3], 501 & 0xFF);
    ASSERT_GE(second.size(), 8u + 24u);
    EXPECT_EQ(second[8 + 3], 502 & 0xFF);
    // A short timeout, since the check expects nothing to arrive and would otherwise wait on the
    // socket.
    timeval tv{0, 200000};
    setsockopt(server.fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    EXPECT_TRUE(server.Receive().empty()) << "one copy each";
}

TEST_F(Node, IncomingReceiverReports)
{
    ASSERT_EQ(ep.AddEndPoint(1, 0), 1);
    const STRU_STREAM_DESC video = Video();
    ASSERT_EQ(ep.OpenReceiveStream(1, 0, 501, 1, &video, 1), 1);
    // Builds a 24 byte report block with the SSRC in network byte order and the loss fraction in
    // byte 4; the other fields stay zero.
    auto block = [](uint32_t ssrc, uint8_t fraction) {
        std::vector<uint8_t> b(24, 0);
        for (int i = 0; i < 4; ++i)
            b[static_cast<size_t>(i)] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
        b[4] = fraction;
        return b;
    };
    // The header and reporter take two words and each block six, so the length field is 6 * blocks
    // + 1, or 13 for two blocks. extraWords raises the claimed length without adding bytes. Just
    // the low byte of the reporter is written.
    auto rr = [](uint32_t reporter, const std::vector<std::vector<uint8_t>>& blocks, int extraWords = 0) {
        std::vector<uint8_t> p{static_cast<uint8_t>(0x80 | blocks.size()), 201, 0,
                               static_cast<uint8_t>(6 * blocks.size() + 1 + extraWords), 0, 0, 0,
                               static_cast<uint8_t>(reporter)};
        for (const auto& b : blocks)
            p.insert(p.end(), b.begin(), b.end());
        return p;
    };
    // Channel 999 has no stream, but its block still raises an event.
    std::vector<uint8_t> compound = rr(0, {block(501, 64), block(999, 1)});
    const auto sdes = std::vector<uint8_t>{0x81, 202, 0, 1, 0, 0, 0, 0};
    compound.insert(compound.end(), sdes.begin(), sdes.end());
    Receive(compound);
    EXPECT_EQ(events.Of(kAvsEventRtt).size(), 2u) << "one event per block";
    ep.WithStream(501, [](CRemoteStream& s) {
        s.WithStats([](AvsStreamStats& st) {
            // 64 / 256 = 0.25, and the average moves halfway from 0 to it.
            EXPECT_FLOAT_EQ(st.serverLossFraction, 0.25f);
            EXPECT_FLOAT_EQ(st.averageServerLossFraction, 0.125f);
        });
    });
    events.Clear();
    Receive(rr(7, {block(501, 128)}));
    ep.WithStream(501, [](CRemoteStream& s) {
        s.WithStats([](AvsStreamStats& st) { EXPECT_FLOAT_EQ(st.serverLossFraction, 0.25f) << "reporter 7 ignored"; });
    });
    // The event is raised even though the reporter's loss figure was not applied to the stream.
    EXPECT_EQ(events.Of(kAvsEventRtt).size(), 1u);
    events.Clear();
    // Claims two more blocks than it carries: the length is checked against the bytes.
    Receive(rr(0, {block(501, 1)}, 12));
    EXPECT_TRUE(events.Of(kAvsEventRtt).empty());
    // A bad second packet stops the walk after the first.
    auto bad = rr(0, {block(501, 1)});
    // 28 bytes are 7 words, which agrees with the length field of 6, so the version alone makes
    // this packet bad.
    std::vector<uint8_t> tail(28, 0);
    tail[0] = 0x40;  // version 1
    tail[1] = 201;
    tail[3] = 6;
    bad.insert(bad.end(), tail.begin(), tail.end());
    Receive(bad);
    EXPECT_EQ(events.Of(kAvsEventRtt).size(), 1u);
}

TEST_F(Node, SendDeviceStopsVideoToItsEntry)
{
    CSendDevice device;
    EXPECT_EQ(device.StopSendVideo(), 0) << "not attached";
    ASSERT_EQ(device.Attach(&ep), 1);
    uint32_t mask = 0;
    // Id 0 finds the entry the device took, because no end point has been added to it.
    ASSERT_EQ(ep.GetEndPointMask(0, 0, &mask), 1);
    EXPECT_EQ(mask, 0xFFFFFFFFu) << "the attach marked the first free entry";
    ASSERT_EQ(device.StopSendVideo(), 1);
    ASSERT_EQ(ep.GetEndPointMask(0, 0, &mask), 1);
    // One bit for each video codec number in the mask.
    const uint32_t video = (1u << 1) | (1u << 3) | (1u << 4) | (1u << 5) | (1u << 10) | (1u << 12) | (1u << 29);
    EXPECT_EQ(mask, ~video) << "only the video codec bits are cleared; audio (11) still goes there";
    device.Detach();
}
