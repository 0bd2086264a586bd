/*
 * Feeds hand-built RTP packets into a CRemoteStream's ring under a manual clock and checks what
 * each pull answers: a frame, a gap, nothing yet, or late. Packets enter through Insert or
 * InsertFrame, a test moves time by advancing the clock, and Pull or Drain takes out what is due.
 * Ring and audio clock are tied together: audio playout writes its position to the clock, and
 * video of the same end point waits for it. Timestamps count milliseconds, so they compare
 * directly with clock steps.
 */
#include "avengine/endpoint/RemoteStream.h"
#include "tests/avengine/support/ManualClock.h"
#include "tests/avengine/support/RtpBuild.h"

#include <gtest/gtest.h>

using avstest::BuildRtp;
using avstest::Packetise;
using avstest::RtpFields;
using avstest::ScopedEngineClock;

namespace {

// Member order matters: the engine clock is installed before the stream is built and removed after
// it is destroyed, and audioClock must exist before the stream takes its address.
struct Jitter {
    ScopedEngineClock engine{10000};
    AvsAudioClock audioClock;
    CRemoteStream stream;
    std::vector<uint8_t> buf = std::vector<uint8_t>(65536);

    // The tests use kind 1 for video and 0 for audio; both delays are in milliseconds.
    Jitter(uint8_t kind, int minDelay, int maxDelay, int slots = 300) : stream(1, 0, &audioClock)
    {
        stream.ConfigureRing(kind, slots, minDelay, maxDelay);
    }
    void Insert(uint16_t seq, uint32_t ts, bool marker = false, std::vector<uint8_t> payload = {})
    {
        RtpFields f;
        f.seq = seq;
        f.timestamp = ts;
        f.marker = marker;
        // The default payload is the sequence number, low byte first, which Drain turns back into
        // a number: 65534 travels as {254, 255}.
        if (payload.empty())
            payload = {static_cast<uint8_t>(seq), static_cast<uint8_t>(seq >> 8)};
        const auto p = BuildRtp(f, payload);
        stream.Insert(p.data(), static_cast<int>(p.size()));
    }
    // Cuts the frame into payloads of at most 100 bytes and moves *seq past them, so calls sharing
    // one counter make a continuous stream: 250 bytes from 500 use 500 to 502, and the next frame
    // starts at 503.
    void InsertFrame(uint16_t* seq, uint32_t ts, const std::vector<uint8_t>& frame, bool marker = false)
    {
        for (const auto& p : Packetise(frame, 0, 0, seq, ts, marker, 100))
            stream.Insert(p.data(), static_cast<int>(p.size()));
    }
    int Pull(std::vector<uint8_t>* out = nullptr, bool* marker = nullptr)
    {
        int len = 0;
        const int r = stream.Pull(buf.data(), static_cast<int>(buf.size()), &len, marker);
        if (out)
            out->assign(buf.begin(), buf.begin() + len);
        return r;
    }
    // Sequence numbers of the frames pulled until nothing more is due.
    std::vector<int> Drain()
    {
        std::vector<int> got;
        // The bound makes a ring that never runs dry fail the comparison instead of hanging the
        // test.
        for (int i = 0; i < 1000; ++i) {
            std::vector<uint8_t> out;
            const int r = Pull(&out);
            if (r == CRemoteStream::kFrame)
                got.push_back(out[0] | (out[1] << 8));
            else if (r == CRemoteStream::kGap)
                got.push_back(-1);
            else
                break;
        }
        return got;
    }
};

}  // namespace

TEST(JitterRing, VideoWithoutAudioWaitsForTheMinimumDelay)
{
    Jitter j(1, 1400, 4200);
    j.Insert(100, 5000, true);
    j.engine.clock.Advance(1399);
    EXPECT_NE(j.Pull(), CRemoteStream::kFrame);
    j.engine.clock.Advance(1);
    bool marker = false;
    std::vector<uint8_t> out;
    EXPECT_EQ(j.Pull(&out, &marker), CRemoteStream::kFrame);
    EXPECT_TRUE(marker);
    EXPECT_EQ(out, (std::vector<uint8_t>{100, 0}));
}

TEST(JitterRing, FarAheadPacketIsDroppedWhileOthersPend)
{
    Jitter j(1, 0, 4200);
    j.Insert(10, 1000);
    j.Insert(11, 1000);
    j.Insert(41, 1000);  // 30 ahead of the newest
    // Still accepted, so the dropped 41 did not become the newest sequence number.
    j.Insert(12, 1000);
    EXPECT_EQ(j.Drain(), (std::vector<int>{10, 11, 12}));
    j.Insert(41, 2000);  // ring drained: accepted
    EXPECT_EQ(j.Drain(), (std::vector<int>{-1, 41})) << "13..40 skipped as one gap";
}

TEST(JitterRing, DuplicateOverwritesLatePacketFillsItsGap)
{
    Jitter j(1, 0, 4200);
    j.Insert(1, 1000);
    j.Insert(3, 1000);
    j.Insert(3, 1000, false, {3, 0, 99});  // duplicate of the newest overwrites it
    j.Insert(2, 1000);                      // late, fills its gap
    std::vector<uint8_t> a, b, c;
    EXPECT_EQ(j.Pull(&a), CRemoteStream::kFrame);
    EXPECT_EQ(j.Pull(&b), CRemoteStream::kFrame);
    EXPECT_EQ(j.Pull(&c), CRemoteStream::kFrame);
    EXPECT_EQ(b, (std::vector<uint8_t>{2, 0}));
    EXPECT_EQ(c, (std::vector<uint8_t>{3, 0, 99}));
}

TEST(JitterRing, MissingPacketGivesOneGapAndCountsOneLoss)
{
    Jitter j(1, 0, 4200);
    j.Insert(1, 1000);
    j.Insert(3, 1100);
    EXPECT_EQ(j.Drain(), (std::vector<int>{1, -1, 3}));
    const AvsStreamStats st = j.stream.Stats();
    // Sequence numbers 1 to 3 make three expected packets; two came, so one is lost.
    EXPECT_EQ(st.lost, 1u);
    EXPECT_EQ(st.cumulativeLost, 1u);
    EXPECT_EQ(st.received, 2u);
}

TEST(JitterRing, FramesOfSeveralPacketsComeOutWhole)
{
    Jitter j(1, 0, 4200);
    uint16_t seq = 500;
    std::vector<uint8_t> big(250);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<uint8_t>(i);
    j.InsertFrame(&seq, 1000, big, true);  // 3 packets
    j.InsertFrame(&seq, 1066, {7, 7});
    std::vector<uint8_t> out;
    ASSERT_EQ(j.Pull(&out), CRemoteStream::kFrame);
    EXPECT_EQ(out, big);
    ASSERT_EQ(j.Pull(&out), CRemoteStream::kFrame);
    EXPECT_EQ(out, (std::vector<uint8_t>{7, 7}));
    // The counter goes by packets, not by whole frames: three for the big frame and one for the
    // small one.
    EXPECT_EQ(j.stream.Stats().framesDelivered, 4u);
}

TEST(JitterRing, ContinuationWithoutItsStartIsSkipped)
{
    Jitter j(1, 0, 4200);
    uint16_t seq = 500;
    std::vector<uint8_t> big(250, 1);
    std::vector<std::vector<uint8_t>> packets = Packetise(big, 0, 0, &seq, 1000, true, 100);
    for (size_t i = 1; i < packets.size(); ++i)  // the first packet is lost
        j.stream.Insert(packets[i].data(), static_cast<int>(packets[i].size()));
    j.InsertFrame(&seq, 1066, {9, 0});
    EXPECT_EQ(j.Drain(), (std::vector<int>{-1, 9})) << "the orphaned continuations are skipped together";
}

TEST(JitterRing, IncompleteFrameIsAGap)
{
    Jitter j(1, 0, 4200);
    uint16_t seq = 10;
    std::vector<uint8_t> big(250, 1);
    auto packets = Packetise(big, 0, 0, &seq, 1000, true, 100);
    j.stream.Insert(packets[0].data(), static_cast<int>(packets[0].size()));
    // Sequence numbers 10 and 12 are in the ring and 11 is not, so the frame has its start but
    // can't be completed.
    j.stream.Insert(packets[2].data(), static_cast<int>(packets[2].size()));
    EXPECT_EQ(j.Pull(), CRemoteStream::kGap);
    EXPECT_EQ(j.stream.Stats().lost, 1u);
}

TEST(JitterRing, PacketLargerThanASlotIsDropped)
{
    Jitter j(1, 0, 4200);
    // A slot takes 1024 bytes including the 12-byte RTP header: 1013 bytes of payload are one too
    // many, 1012 fit exactly.
    j.Insert(1, 1000, false, std::vector<uint8_t>(1024 - 12 + 1, 5));
    EXPECT_EQ(j.stream.Pending(), 0);
    j.Insert(2, 1000, false, std::vector<uint8_t>(1024 - 12, 5));
    EXPECT_EQ(j.stream.Pending(), 1);
}

TEST(JitterRing, AudioStartsAfterItsDelayThenFollowsTimestamps)
{
    for (int delay : {200, 1200}) {
        Jitter j(0, delay, 3 * delay);
        for (uint16_t i = 0; i < 10; ++i)
            j.Insert(static_cast<uint16_t>(100 + i), 8000 + 20u * i);
        j.engine.clock.Advance(static_cast<uint32_t>(delay - 1));
        EXPECT_NE(j.Pull(), CRemoteStream::kFrame) << delay;
        j.engine.clock.Advance(1);
        EXPECT_EQ(j.Pull(), CRemoteStream::kFrame) << delay;
        EXPECT_EQ(j.audioClock.firstTs, 8000u);
        // Next frame is due 20 ms after the first; 14 ms early is close enough.
        j.engine.clock.Advance(5);
        // Five milliseconds after the first frame the second is still 15 ms early, one more than
        // is allowed.
        EXPECT_EQ(j.Pull(), CRemoteStream::kNothing);
        j.engine.clock.Advance(1);
        EXPECT_EQ(j.Pull(), CRemoteStream::kFrame);
        EXPECT_EQ(j.audioClock.playedTs, 8020u);
    }
}

TEST(JitterRing, EmptyAudioRingRearmsTheTimingBase)
{
    Jitter j(0, 200, 600);
    j.Insert(1, 5000);
    j.engine.clock.Advance(200);
    EXPECT_EQ(j.Pull(), CRemoteStream::kFrame);
    j.engine.clock.Advance(5000);
    // The timestamp jumped by 85000 while the clock moved 5000 ms. On the old base this frame
    // would be due far in the future; with a new base it waits just the 200 ms minimum delay.
    j.Insert(2, 90000);  // after a long pause
    j.engine.clock.Advance(199);
    EXPECT_NE(j.Pull(), CRemoteStream::kFrame);
    j.engine.clock.Advance(1);
    EXPECT_EQ(j.Pull(), CRemoteStream::kFrame);
    EXPECT_EQ(j.audioClock.firstTs, 90000u);
}

TEST(JitterRing, VideoWaitsForTheAudioOfItsEndPoint)
{
    Jitter j(1, 1400, 4200);
    j.Insert(1, 3000, true);
    j.Insert(2, 3066);
    {
        // playedTs and playedTick belong together: the audio position is playedTs plus the time
        // since playedTick. After 5 ms that is 2995, short of the frame's 3000.
        CAvsAutoLock l(j.audioClock.timingLock);
        j.audioClock.playedTs = 2990;
        j.audioClock.playedTick = AvsTickMs();
    }
    j.engine.clock.Advance(5);
    EXPECT_EQ(j.Pull(), CRemoteStream::kNothing) << "audio is 10 ms behind and only 5 ms passed";
    {
        CAvsAutoLock l(j.audioClock.timingLock);
        // playedTick stays as it was, so the position is now 3005 and the frame is due, long
        // before the 1400 ms that video without audio would wait.
        j.audioClock.playedTs = 3000;
    }
    EXPECT_EQ(j.Pull(), CRemoteStream::kFrame);
}

TEST(JitterRing, LateAnswerWhenVideoDriesUp)
{
    Jitter j(1, 0, 4200);
    j.Insert(1, 1000);
    EXPECT_EQ(j.Pull(), CRemoteStream::kFrame);
    // One frame gives no interval to measure, so the 100 ms behind the 40 ms limit is not learned
    // from this stream.
    j.engine.clock.Advance(39);
    EXPECT_EQ(j.Pull(), CRemoteStream::kNothing);
    j.engine.clock.Advance(1);
    EXPECT_EQ(j.Pull(), CRemoteStream::kLate) << "0.4 of the frame interval of 100 ms";
}

TEST(JitterRing, StatisticsFollowTheSequenceAcrossTheWrap)
{
    Jitter j(1, 0, 4200);
    j.Insert(65534, 1000);
    j.Insert(65535, 1000);
    j.Insert(0, 1000);
    j.Insert(1, 1000);
    const AvsStreamStats st = j.stream.Stats();
    EXPECT_EQ(st.highestSeq, 1);
    // One wrap in the upper 16 bits and sequence number 1 in the lower.
    EXPECT_EQ(st.ExtendedHighest(), 0x10001u);
    EXPECT_EQ(j.Drain(), (std::vector<int>{65534, 65535, 0, 1}));
}
