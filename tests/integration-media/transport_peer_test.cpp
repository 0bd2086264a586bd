// Media transport against the simulated media server on the stepped engine clock, with
// the pass-through codec: resend requests for the packets the server dropped (also across
// the sequence wrap), the repair by its resends, event 2's loss ratios, the receiver
// reports both ways, the round-trip probe and event 8's packet counters.
#include "tests/avengine/support/PassThroughCodec.h"
#include "tests/integration-media/support/PeerEngine.h"

#include <algorithm>
#include <map>

using namespace mediatest;
using avstest::ScopedEngineClock;
using avstest::ScopedPassThroughCodecs;

namespace {

constexpr uint32_t kStart = 400000;

// Member order matters: the clock and the codecs are installed before the engine is constructed,
// and reverse destruction closes the engine while both are still in place.
struct Transport : ::testing::Test {
    ScopedEngineClock engine{kStart};
    ScopedPassThroughCodecs codecs;
    Engine client;
    void SetUp() override
    {
        // The Engine constructor cannot abort a test, so a failed start or open is turned into a
        // fatal failure here, before a test body runs.
        ASSERT_TRUE(Service().started()) << Service().error();
        ASSERT_TRUE(client.opened());
        engine.clock.Quiesce();
        ASSERT_EQ(client.Connect(), 1);
    }
    // Steps the clock until done() holds, at most limitMs.
    bool AdvanceUntil(const std::function<bool()>& done, uint32_t limitMs, uint32_t stepMs = 20)
    {
        // The condition is tested before each step, so the clock stays put if it already holds.
        // The limit is rounded up to whole steps: 50 ms in steps of 20 advances 60.
        for (uint32_t t = 0; t < limitMs && !done(); t += stepMs)
            engine.clock.Advance(stepMs);
        return done();
    }
    // The list passed in is the record since the last reset, so the result is a running total for
    // the stream; callers subtract what they had before to get the new requests.
    std::vector<json> ResendRequests(const std::vector<json>& all, uint32_t ssrc)
    {
        std::vector<json> out;
        for (const auto& e : all)
            if (e["kind"] == "resend_request" && e.value("ssrc", 0u) == ssrc)
                out.push_back(e);
        return out;
    }
};

// CRCs of the delivered blocks, in order.
std::vector<uint32_t> Crcs(const std::vector<AudioCall>& calls)
{
    std::vector<uint32_t> out;
    for (const auto& c : calls)
        out.push_back(Crc32(c.bytes.data(), c.bytes.size()));
    return out;
}

}  // namespace

TEST_F(Transport, ResendRequestsAtTheScanTimesAndTheRepair)
{
    struct Case {
        const char* name;
        int startSeq;
        std::vector<int> dropped;
        bool resend;
    };
    // The dropped packets are the fifth and the eighth of twelve in each case. From 65530 the
    // numbers run to 65535 and go on with 0 to 5, so 65534 lies before the wrap and 1 after it,
    // and the list is in stream order, not numeric order.
    const Case cases[] = {
        {"no wrap, no resend", 3000, {3004, 3007}, false},
        {"across the wrap, no resend", 65530, {65534, 1}, false},
        {"across the wrap, resent", 65530, {65534, 1}, true},
    };
    uint32_t ssrc = 700;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new stream id for each case (701, 702, 703) keeps the cases apart in the server's
        // cumulative record; the microphone index follows from it as 1, 2, 3.
        ++ssrc;
        ASSERT_FALSE(Command("session", {{"resend", c.resend}}).is_null());
        Sink& sink = client.NewSink();
        const int mic = static_cast<int>(ssrc - 700);
        ASSERT_NO_FATAL_FAILURE(client.StartMic(mic, &sink, ssrc, 0));
        engine.clock.Quiesce();
        constexpr int kFrames = 12;  // one packet each
        // Taken before streaming, as the packet count runs on from the login and from earlier
        // cases.
        const int64_t before = client.PacketsIn();
        const json job = StreamAndWait({{"streams", {{{"ssrc", ssrc}, {"media", "aac-lc"}, {"frames", kFrames}}}},
                                        {"start_seq", c.startSeq},
                                        {"pace", "wall"},
                                        {"impair", {{{"type", "drop"}, {"seqs", c.dropped}}}}});
        ASSERT_FALSE(job.is_null());
        // Ten of the twelve packets must be in before the clock moves, or the first scan could see
        // gaps that are merely packets still on their way.
        ASSERT_TRUE(client.WaitPacketsIn(before + kFrames - 2));

        // One loss scan every 40 ms: a gap is asked for at the scan that first sees it and
        // at every second scan after, five times, oldest first, unless it is filled.
        std::vector<size_t> perScan;
        size_t had = 0;
        for (int scan = 0; scan < 12; ++scan) {
            engine.clock.Advance(40);
            // Flush makes sure the requests of this scan have reached the server before they are
            // counted; without it they could be credited to the next scan.
            const auto requests = ResendRequests(client.Flush(), ssrc);
            perScan.push_back(requests.size() - had);
            had = requests.size();
            // Waits for the repair before the next step, so that a later scan cannot ask again for
            // a packet already on its way. After the first scan the condition holds at once.
            if (c.resend) {
                ASSERT_TRUE(client.WaitPacketsIn(before + kFrames)) << "the resent packets arrive";
            }
        }
        const auto requests = ResendRequests(client.Flush(), ssrc);
        // Two gaps asked for five times make ten requests, at scans 1, 3, 5, 7 and 9. With resends
        // on, the first two requests fill both gaps and the rest of the scans stay silent.
        const std::vector<size_t> expected =
            c.resend ? std::vector<size_t>{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0} : std::vector<size_t>{2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 0, 0};
        EXPECT_EQ(perScan, expected);
        for (size_t i = 0; i < requests.size(); ++i) {
            // Both gaps are asked for in the same scan, oldest first, so the requests alternate
            // between the two dropped numbers: 65534, 1, 65534, 1 and so on.
            EXPECT_EQ(requests[i]["rtp_seq"], c.dropped[i % 2]) << "request " << i;
            EXPECT_EQ(requests[i]["header_ssrc"], ssrc);
            EXPECT_EQ(requests[i]["answered"], c.resend);
        }

        // The blocks delivered are the frames sent, less the ones whose packet stayed lost.
        const auto plan = FrameList(job["job"].get<int>(), ssrc);
        ASSERT_EQ(plan.size(), static_cast<size_t>(kFrames));
        // Expected CRCs in sending order: twelve when the resends filled the gaps, ten when the
        // dropped packets stayed lost.
        std::vector<uint32_t> sent;
        for (const auto& f : plan) {
            const int seq = f["seq"].get<int>();
            if (c.resend || std::find(c.dropped.begin(), c.dropped.end(), seq) == c.dropped.end())
                sent.push_back(f["crc32"].get<uint32_t>());
        }
        ASSERT_TRUE(AdvanceUntil([&] { return sink.Audios() >= sent.size(); }, 3000));
        // Runs on past the last expected block, so that a surplus or repeated one would turn up
        // and break the equality below.
        engine.clock.Advance(500);
        EXPECT_EQ(Crcs(sink.Audio()), sent);
        AvsStopMic(mic);
        AvsCloseMic(mic);
    }
}

TEST_F(Transport, LossRatiosAndReceiverReportsBothWays)
{
    ASSERT_FALSE(Command("session", {{"resend", false}}).is_null());
    Sink& sink = client.NewSink();
    constexpr uint32_t kSsrc = 711;
    ASSERT_NO_FATAL_FAILURE(client.StartMic(1, &sink, kSsrc, 0));
    engine.clock.Quiesce();
    // Statistics come every 2 s: begin right after one.
    ASSERT_TRUE(AdvanceUntil([&] { return !client.events.Of(kAvsEventStats).empty(); }, 2100, 100));
    // Emptied so that the counts below start at zero: one event after the first interval, two
    // after the second.
    client.events.Clear();

    const int64_t before = client.PacketsIn();
    // 20 audio frames with 2 dropped, across the sequence wrap; all are pulled within the interval.
    const json job = StreamAndWait({{"streams", {{{"ssrc", kSsrc}, {"media", "aac-lc"}, {"frames", 20}}}},
                                    {"start_seq", 65525},
                                    {"pace", "wall"},
                                    {"impair", {{{"type", "drop"}, {"packets", {5, 12}}}}}});
    ASSERT_FALSE(job.is_null());
    // Twenty packets less the two dropped. They must be in before the clock steps, or the loss
    // ratio would be taken over fewer packets.
    ASSERT_TRUE(client.WaitPacketsIn(before + 18));
    // The server reports a quarter of this stream lost.
    ASSERT_FALSE(Command("receiver_report", {{"blocks", {{{"ssrc", kSsrc}, {"fraction", 64}}}}}).is_null());
    // The report has to be handled before the step that closes the interval, or its fraction would
    // miss the statistics checked next.
    client.Barrier();

    engine.clock.Advance(2000);
    auto stats = client.events.Of(kAvsEventStats);
    ASSERT_EQ(stats.size(), 1u);
    EXPECT_EQ(stats[0].stats.channelId, kSsrc);
    // Two lost out of twenty expected.
    EXPECT_FLOAT_EQ(stats[0].stats.lossRatio, 0.1f);
    EXPECT_FLOAT_EQ(stats[0].stats.averageLossRatio, 0.0f) << "the average before this interval";
    EXPECT_FLOAT_EQ(stats[0].stats.serverLossFraction, 0.25f);
    // Unlike the average above, this one already takes in the current interval: halfway between 0
    // and 0.25.
    EXPECT_FLOAT_EQ(stats[0].stats.averageServerLossFraction, 0.125f);
    EXPECT_EQ(sink.Audios(), 18u);

    engine.clock.Advance(2000);
    stats = client.events.Of(kAvsEventStats);
    ASSERT_EQ(stats.size(), 2u);
    EXPECT_FLOAT_EQ(stats[1].stats.lossRatio, 0.0f);
    // The 0.1 of the previous interval has now entered the average, halfway from 0.
    EXPECT_FLOAT_EQ(stats[1].stats.averageLossRatio, 0.05f);
    EXPECT_FLOAT_EQ(stats[1].stats.serverLossFraction, 0.0f) << "the server's fraction holds for one interval";
    // The average keeps its value although this interval's own fraction is back to 0.
    EXPECT_FLOAT_EQ(stats[1].stats.averageServerLossFraction, 0.125f);

    // The engine's own receiver report reaches the server within 10 s and reads as sent:
    // a compound of the report and a CNAME description.
    json report, block;
    // Twelve steps of one second leave a margin over the 10 s. The search ends with the step that
    // finds a block; within one step a later match replaces an earlier one, so the newest report
    // is the one examined.
    for (int i = 0; i < 12 && block.is_null(); ++i) {
        engine.clock.Advance(1000);
        for (const auto& e : client.Flush())
            if (e["kind"] == "rtcp")
                for (const auto& p : e["packets"])
                    if (p.value("pt", 0) == 201)
                        for (const auto& b : p["blocks"])
                            if (b.value("ssrc", 0u) == kSsrc) {
                                report = e;
                                block = b;
                            }
    }
    ASSERT_FALSE(block.is_null()) << "no receiver report for the stream";
    EXPECT_TRUE(report["error"].is_null()) << report.dump();
    ASSERT_EQ(report["packets"].size(), 2u) << report.dump();
    EXPECT_EQ(report["packets"][0]["reporter"], 0) << "no stream of its own";
    // In RTCP, packet type 201 is a receiver report and 202 a source description, which carries
    // the CNAME.
    const json& sdes = report["packets"][1];
    EXPECT_EQ(sdes["pt"], 202);
    ASSERT_EQ(sdes["chunks"].size(), 1u);
    EXPECT_EQ(sdes["chunks"][0]["cname"], "0@127.0.0.1");
    const json status = job["status"]["streams"];
    ASSERT_EQ(status.size(), 1u);
    const int lastSeq = status[0]["last_seq"].get<int>();
    // 65525 + 19 = 65544, which wraps to 8.
    EXPECT_EQ(lastSeq, (65525 + 19) % 65536);
    // The upper 16 bits count the wraps: one cycle plus 8 gives 65544.
    EXPECT_EQ(block["highest"], 65536 + lastSeq) << "extended highest sequence: one cycle";
    EXPECT_EQ(block["lost"], 2) << "cumulative";
    // RTP puts zero in both fields when no sender report has come from the source.
    EXPECT_EQ(block["lsr"], 0);
    EXPECT_EQ(block["dlsr"], 0);
}

TEST_F(Transport, RoundTripProbeMatchesOnlyItsOwnAnswer)
{
    // Server 1 has had no login from this engine, so its report below needs the engine's address
    // spelled out.
    const std::string me = client.ClientAddress();
    // The server records the probe but does not answer it, which leaves the test to send the wrong
    // and the right answers by hand.
    ASSERT_FALSE(Command("session", {{"probe", "silent"}}).is_null());
    const auto at = MediaServer(0);
    ASSERT_EQ(AvsCalcRTT(0, at.host.c_str(), static_cast<uint16_t>(at.port), 0, 0), 1);
    ASSERT_TRUE(WaitFor([&] { return !Received("probe", 0).empty(); }));
    const json probe = Received("probe", 0)[0];
    EXPECT_FALSE(probe["answered"].get<bool>());
    const uint32_t middle = probe["ntp_middle"].get<uint32_t>();
    // The middle 32 bits of the 64-bit NTP time: the low half of the seconds, then the high half
    // of the fraction. Seconds 0x12345678 with fraction 0x9ABCDEF0 give 0x56789ABC.
    EXPECT_EQ(middle, ((probe["ntp_seconds"].get<uint32_t>() & 0xFFFF) << 16) | (probe["ntp_fraction"].get<uint32_t>() >> 16));

    // This step is the whole round trip as the engine sees it. The later waits run on the wall
    // clock and leave the engine clock alone, so the result is exactly 37.
    engine.clock.Advance(37);
    // Another last-SR, or the right one from another server, is no answer to it.
    ASSERT_FALSE(Command("receiver_report", {{"blocks", {{{"ssrc", 0}, {"lsr", middle + 1}}}}}).is_null());
    ASSERT_FALSE(Command("receiver_report", {{"server", 1}, {"to", me}, {"blocks", {{{"ssrc", 0}, {"lsr", middle}}}}}).is_null());
    client.Barrier();
    EXPECT_TRUE(client.events.Of(kAvsEventRtt).empty());
    ASSERT_FALSE(Command("receiver_report", {{"blocks", {{{"ssrc", 0}, {"lsr", middle}}}}}).is_null());
    ASSERT_TRUE(WaitFor([&] { return !client.events.Of(kAvsEventRtt).empty(); })) << "event 6";
    EXPECT_EQ(client.events.Of(kAvsEventRtt)[0].rtt, 37);
    // Matched once: the same answer again finds no probe.
    ASSERT_FALSE(Command("receiver_report", {{"blocks", {{{"ssrc", 0}, {"lsr", middle}}}}}).is_null());
    // Without this fence the count could be read before the repeated answer had been handled, and
    // would pass for the wrong reason.
    client.Barrier();
    EXPECT_EQ(client.events.Of(kAvsEventRtt).size(), 1u);

    // The server's own answer matches too (the clock stands still: 0 ms).
    ASSERT_FALSE(Command("session", {{"probe", "answer"}}).is_null());
    ASSERT_EQ(AvsCalcRTT(0, at.host.c_str(), static_cast<uint16_t>(at.port), 0, 0), 1);
    // The log was not cleared, so the new answer shows as the second event.
    ASSERT_TRUE(WaitFor([&] { return client.events.Of(kAvsEventRtt).size() == 2; })) << "event 6 from the server's answer";
    EXPECT_EQ(client.events.Of(kAvsEventRtt)[1].rtt, 0);
}

TEST_F(Transport, PacketCountersMatchWhatWasSent)
{
    // Microphone 1: audio; 2: video (its audio channel gets nothing); 3: both.
    Sink& s1 = client.NewSink();
    Sink& s2 = client.NewSink();
    Sink& s3 = client.NewSink();
    // Channel 0 leaves video out for microphone 1. Channel 722 is opened but no stream is sent to
    // it, so its counter has to stay at 0.
    ASSERT_NO_FATAL_FAILURE(client.StartMic(1, &s1, 721, 0));
    ASSERT_NO_FATAL_FAILURE(client.StartMic(2, &s2, 722, 732));
    ASSERT_NO_FATAL_FAILURE(client.StartMic(3, &s3, 723, 733));
    engine.clock.Quiesce();
    const int64_t before = client.PacketsIn();
    const json job = StreamAndWait({{"streams",
                                     {{{"ssrc", 721}, {"media", "aac-lc"}, {"frames", 15}},
                                      {{"ssrc", 732}, {"media", "cif"}, {"frames", 6}},
                                      {{"ssrc", 723}, {"media", "aac-lc"}, {"frames", 9}},
                                      {{"ssrc", 733}, {"media", "cif"}, {"frames", 4}}}},
                                    {"pace", "wall"}});
    ASSERT_FALSE(job.is_null());
    std::map<uint32_t, int64_t> sent;
    int64_t total = 0;
    // The expected counts come from the server's own tally, as the number of packets in a video
    // frame is not fixed here.
    for (const auto& s : job["status"]["streams"]) {
        sent[s["ssrc"].get<uint32_t>()] = s["packets_sent"].get<int64_t>();
        total += s["packets_sent"].get<int64_t>();
    }
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_GT(sent[732], 6) << "video frames of several packets";
    // Everything must be counted before the clock step, since the counters are read off at the
    // next packet.
    ASSERT_TRUE(client.WaitPacketsIn(before + total));

    // The next media packet after more than a second brings the seven counters.
    engine.clock.Advance(1001);
    // Drops counter events raised so far, so that the next seven are one complete set.
    client.events.Clear();
    // Sends one more audio packet on stream 721, taking sequence number and timestamp from where
    // the stream stands. The last listed job that carried 721 supplies them, so a second call
    // carries on from the first. Frame 15 follows frames 0 to 14 of the first job.
    const auto more = [&] {
        const json next = Command("streams");
        json s721;
        for (const auto& j : next["jobs"])
            for (const auto& s : j["streams"])
                if (s["ssrc"] == 721)
                    s721 = s;
        return StreamAndWait({{"streams",
                               {{{"ssrc", 721},
                                 {"media", "aac-lc"},
                                 {"frames", 1},
                                 {"first_frame", 15},
                                 {"start_seq", s721["next_seq"]},
                                 {"start_ts", s721["next_ts"]}}}},
                              {"pace", "wall"}});
    };
    ASSERT_FALSE(more().is_null());
    ASSERT_TRUE(WaitFor([&] { return client.events.Of(kAvsEventCounters).size() >= 7; })) << "event 8";
    const auto c = client.events.Of(kAvsEventCounters);
    ASSERT_EQ(c.size(), 7u);
    // Slot 2n-1 holds the audio and slot 2n the video of microphone n; entry 0 is a filler, as
    // slot 0 is checked on its own. The values are those of the first job: the packet that
    // triggers the event is not yet in its channel's count.
    const int64_t expected[7] = {0, sent[721], 0, 0, sent[732], sent[723], sent[733]};
    for (int slot = 0; slot < 7; ++slot) {
        EXPECT_EQ(c[static_cast<size_t>(slot)].counter.slot, slot);
        // Joins the two 32-bit halves: high 1 and low 5 make 4294967301.
        const int64_t value = static_cast<int64_t>(c[static_cast<size_t>(slot)].counter.low) |
                              (static_cast<int64_t>(c[static_cast<size_t>(slot)].counter.high) << 32);
        if (slot == 0) {
            // A lower bound, since this slot also counts packets that belong to no media stream.
            EXPECT_GE(value, total + 1) << "every packet of 12 bytes or more, the login reply too";
        } else {
            EXPECT_EQ(value, expected[slot]) << "slot " << slot;
        }
    }
    // At most once a second.
    const int64_t had = client.PacketsIn();
    ASSERT_FALSE(more().is_null());
    ASSERT_TRUE(client.WaitPacketsIn(had + 1));
    EXPECT_EQ(client.events.Of(kAvsEventCounters).size(), 7u);
}

TEST_F(Transport, DamagedAndDisorderedPacketsStillGiveTheFramesSent)
{
    struct Case {
        const char* name;
        json rule;
    };
    // Cut to 11 bytes, a packet is one short of the fixed RTP header. The last two cases keep the
    // datagram but make its header claim more data than follows, so a length check against the
    // real size is what stops the parser.
    const Case cases[] = {
        {"duplicated", {{"type", "duplicate"}}},
        {"reordered", {{"type", "reorder"}}},
        {"cut to 11 bytes", {{"type", "truncate"}}},
        {"padded to 1100 bytes", {{"type", "oversize"}}},
        {"CSRC count past the datagram", {{"type", "bad_header"}, {"field", "csrc"}}},
        {"extension length past the datagram", {{"type", "bad_header"}, {"field", "extension"}}},
    };
    int mic = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++mic;
        Sink& sink = client.NewSink();
        // Two fresh stream ids for each case: 742 and 743 for the first, 752 and 753 for the
        // sixth.
        const uint32_t audio = 740u + 2u * static_cast<uint32_t>(mic), video = audio + 1;
        ASSERT_NO_FATAL_FAILURE(client.StartMic(mic, &sink, audio, video));
        engine.clock.Quiesce();
        json rule = c.rule;
        // The rule hits the same two packets of either stream, which is why each stream must
        // report two impaired below; a count of 0 would mean the case tested nothing.
        rule["packets"] = {2, 5};
        const json job = StreamAndWait({{"streams",
                                         {{{"ssrc", audio}, {"media", "aac-lc"}, {"frames", 20}},
                                          {{"ssrc", video}, {"media", "cif"}, {"frames", 8}}}},
                                        {"pace", "wall"},
                                        {"impair", {rule}}});
        ASSERT_FALSE(job.is_null());
        for (const auto& s : job["status"]["streams"])
            EXPECT_EQ(s["impaired"].value(c.rule["type"].get<std::string>(), 0), 2) << s.dump();
        // Loss scans; each request's answer is in before the next scan.
        for (int scan = 0; scan < 12; ++scan) {
            engine.clock.Advance(40);
            // The order matters: Flush sees the requests into the server, then Barrier sees the
            // server's answers into the engine. Swapped, an answer could still be under way at the
            // next scan, which might ask again.
            client.Flush();
            client.Barrier();
        }
        const auto audioPlan = FrameList(job["job"].get<int>(), audio);
        const auto videoPlan = FrameList(job["job"].get<int>(), video);
        // The result is not checked here: if blocks or pictures are short after 10 s, the CRC
        // comparisons below fail and show which ones.
        AdvanceUntil([&] { return sink.Audios() >= audioPlan.size() && sink.Videos() >= videoPlan.size(); }, 10000);
        engine.clock.Advance(1000);
        std::vector<uint32_t> want, got;
        for (const auto& f : audioPlan)
            want.push_back(f["crc32"].get<uint32_t>());
        // Comparing whole lists catches a missing, a doubled and a misplaced block alike, so a
        // duplicated packet must not be played twice and a reordered one must be put back in
        // place.
        EXPECT_EQ(Crcs(sink.Audio()), want);
        want.clear();
        for (const auto& f : videoPlan)
            want.push_back(f["crc32"].get<uint32_t>());
        for (const auto& v : sink.Video())
            got.push_back(Crc32(v.bytes.data(), v.bytes.size()));
        EXPECT_EQ(got, want);
        // Stopped before the next case opens its own microphone; the sink stays valid, as the
        // Engine owns it until it is destroyed.
        AvsStopMic(mic);
        AvsCloseMic(mic);
    }
}
