/*
 * Drives the Avs API against a fake media server and checks both the datagrams that reach the
 * server and the events that come back. The Client fixture opens the media engine on a
 * hand-advanced clock and routes its callback through a global pointer into an EventLog. Tests
 * move engine time with Advance, while datagrams travel in real time, so a test advances the clock
 * and then polls with WaitFor. Where nothing may happen, it sleeps 50 ms of real time before
 * looking. The last tests hand RTCP reports to tshark and time a probe without the fixture.
 */
#include "avengine/AvsApi.h"
#include "avengine/client/AvsClient.h"
#include "tests/avengine/support/EventLog.h"
#include "tests/avengine/support/FakeEndPoint.h"
#include "tests/avengine/support/FakeMediaServer.h"
#include "tests/avengine/support/ManualClock.h"
#include "tests/avengine/support/PassThroughCodec.h"
#include "tests/avengine/support/RtpBuild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <mutex>
#include <set>
#include <thread>

using avstest::BuildRtp;
using avstest::EventLog;
using avstest::FakeMediaServer;
using avstest::PutLe;
using avstest::RtpFields;
using avstest::ScopedEngineClock;
using avstest::ScopedPassThroughCodecs;

namespace {

// The callback is a plain function with no object behind it, so it finds the running test's log
// through this pointer. It is null between tests, and events are then dropped.
EventLog* g_events = nullptr;
int OnEvent(int32_t, int32_t code, const void* data)
{
    if (g_events)
        g_events->Add(code, data);
    return 0;
}

constexpr int64_t kUser = 9001;

// Members are built in this order and destroyed in reverse: the clock is in place before the
// codecs, the log and the server, and it outlives them all.
struct Client : ::testing::Test {
    ScopedEngineClock engine{200000};
    ScopedPassThroughCodecs codecs;
    EventLog events;
    FakeMediaServer server;

    void SetUp() override
    {
        // Set before the media is opened and the callback registered, so that the very first event
        // already finds its log.
        g_events = &events;
        ASSERT_EQ(AvsOpenMedia(), 1);
        AvsSetToken(4242);
        AvsSetEventCallback(&OnEvent, 0);
        engine.clock.Quiesce();
    }
    void TearDown() override
    {
        // The engine is closed while the log is still reachable; the fixture's members are
        // destroyed only after TearDown.
        AvsCloseMedia();
        g_events = nullptr;
    }
    int Connect()
    {
        // The last argument is the room: MicrophonesRegisterTheirEndPointIds finds its end point
        // again with RoomEndPointId(77).
        const int r = AvsQueryConn(kUser, server.Host().c_str(), server.Port(), nullptr, 0, 77);
        engine.clock.Quiesce();
        return r;
    }
    bool LoggedIn()
    {
        return server.WaitFor([&] { return !events.Of(kAvsEventLogin).empty(); });
    }
    // Only the channel id differs between tests. Media tests put the same number into the RTP
    // packets as SSRC, and HasStream looks streams up by it.
    static RKN_STRU_AUDIO_INFO Aac(uint32_t channel) { return {4, 44100, 32, 2, 16, channel}; }
    static RKN_STRU_VIDEO_INFO X264(uint32_t channel) { return {7, 15, 352, 288, 24, channel}; }
};

}  // namespace

TEST_F(Client, OpenTwiceKeepsOneEndPoint)
{
    // The pointer is kept for comparison: a second open must report success and still leave the
    // existing end point, with its table, in place.
    CEndPoint* ep = CAvsClient::Instance().EndPoint();
    ASSERT_NE(ep, nullptr);
    EXPECT_EQ(AvsOpenMedia(), 1);
    EXPECT_EQ(CAvsClient::Instance().EndPoint(), ep);
    EXPECT_EQ(ep->Entry(0)->codecMask, 0xFFFFFFFFu) << "the send devices marked the first free entry";
}

// Each call breaks one argument and keeps the others valid, so a refusal has a single cause: a
// host of 20 characters, user 0, a null host, then port 0.
TEST_F(Client, QueryConnRefusesBadArguments)
{
    EXPECT_EQ(AvsQueryConn(kUser, "12345678901234567890", server.Port(), nullptr, 0, 1), 0);
    EXPECT_EQ(AvsQueryConn(0, "127.0.0.1", server.Port(), nullptr, 0, 1), 0);
    EXPECT_EQ(AvsQueryConn(kUser, nullptr, server.Port(), nullptr, 0, 1), 0);
    EXPECT_EQ(AvsQueryConn(kUser, "127.0.0.1", 0, nullptr, 0, 1), 0);
    // A datagram sent by mistake would arrive a little later, so it gets 50 ms to show up before
    // the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(server.HasClient()) << "nothing was sent";
}

// Valid indexes run from 0 to 15, so 16 and -1 lie just outside. Opening is not counted: a second
// open of microphone 3 fails, one close ends it, and a second close fails as well. Index 4 was
// never opened, so it takes no settings.
TEST_F(Client, MicrophoneIndexesAndExistence)
{
    EXPECT_EQ(AvsOpenMic(16), 0);
    EXPECT_EQ(AvsOpenMic(-1), 0);
    ASSERT_EQ(AvsOpenMic(3), 1);
    const RKN_STRU_AUDIO_INFO aac = Aac(31);
    ASSERT_EQ(AvsSetMicAudioInfo(3, &aac), 1);
    EXPECT_EQ(AvsOpenMic(3), 0);
    EXPECT_EQ(AvsSetMicAudioInfo(4, &aac), 0);
    EXPECT_EQ(AvsCloseMic(3), 1);
    EXPECT_EQ(AvsCloseMic(3), 0);
    EXPECT_EQ(AvsStartMic(3, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST(ClientClosed, StartMicBeforeOpenFails)
{
    // Runs without the fixture, so this close puts the engine into the closed state whatever ran
    // before. Opening a microphone works in that state; starting one and measuring a round trip do
    // not.
    AvsCloseMedia();
    ASSERT_EQ(AvsOpenMic(2), 1);
    EXPECT_EQ(AvsStartMic(2, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(AvsCloseMic(2), 1);
    EXPECT_EQ(AvsCalcRTT(0, "127.0.0.1", 9, 0, 0), 0);
    AvsCloseMedia();
}

// The mode is 2 while two or more microphones are started and 0 with a single one. Stopping 1
// leaves 2 and 3, so the mode stays 2; stopping 2 leaves only 3, and it drops to 0.
TEST_F(Client, MixModeFollowsTheStartedMicrophones)
{
    for (int i : {1, 2, 3})
        ASSERT_EQ(AvsOpenMic(i), 1);
    ASSERT_EQ(AvsStartMic(1, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(CAvsClient::Instance().SendDeviceMixMode(0), 0);
    ASSERT_EQ(AvsStartMic(2, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(CAvsClient::Instance().SendDeviceMixMode(0), 2);
    ASSERT_EQ(AvsStartMic(3, nullptr, nullptr, nullptr, nullptr), 1);
    AvsStopMic(1);
    EXPECT_EQ(CAvsClient::Instance().SendDeviceMixMode(0), 2);
    AvsStopMic(2);
    EXPECT_EQ(CAvsClient::Instance().SendDeviceMixMode(0), 0);
    EXPECT_EQ(CAvsClient::Instance().StartedCount(), 1);
}

// The text configures microphones 1 and 2, hence the count of 2. Its s=44 reads back as 44100 and
// ca=aac as codec 4. After a close and a new open the same query fails, so a room's settings do
// not leak into the next session.
TEST_F(Client, RoomConfigurationAppliesUntilTheClose)
{
    int32_t count = 0;
    char big = 0;
    ASSERT_EQ(AvsSetRoomMicConfig("{m1,2;s=44;b=16;ch=2;ca=aac;ba=32;cbr=0}", &count, &big), 1);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(AvsOpenMic(1), 1);
    RKN_STRU_AUDIO_INFO out{};
    ASSERT_EQ(AvsGetMicAudioConfig(1, &out), 1);
    EXPECT_EQ(out.codec, 4);
    EXPECT_EQ(out.samplesPerSecond, 44100);
    AvsCloseMedia();
    ASSERT_EQ(AvsOpenMedia(), 1);
    ASSERT_EQ(AvsOpenMic(1), 1);
    RKN_STRU_AUDIO_INFO after{};
    EXPECT_EQ(AvsGetMicAudioConfig(1, &after), 0) << "zeroed record: no codec name";
    EXPECT_EQ(after.codec, 0);
}

// Microphone 0 registers as end point 1000 and microphone 5 under its own number. Microphone 6 has
// a video channel but audio channel 0, so it gets neither an entry nor a stream.
TEST_F(Client, MicrophonesRegisterTheirEndPointIds)
{
    ASSERT_EQ(Connect(), 1);
    for (int i : {0, 5, 6})
        ASSERT_EQ(AvsOpenMic(i), 1);
    const RKN_STRU_AUDIO_INFO a0 = Aac(100), a5 = Aac(105), none = Aac(0);
    const RKN_STRU_VIDEO_INFO v0 = X264(200), v6 = X264(206);
    AvsSetMicAudioInfo(0, &a0);
    AvsSetMicVideoInfo(0, &v0);
    AvsSetMicAudioInfo(5, &a5);
    AvsSetMicAudioInfo(6, &none);
    AvsSetMicVideoInfo(6, &v6);
    for (int i : {0, 5, 6})
        ASSERT_EQ(AvsStartMic(i, nullptr, nullptr, nullptr, nullptr), 1);
    CEndPoint* ep = CAvsClient::Instance().EndPoint();
    // Ids are collected in table order and entries with id 0 are skipped, so the comparison also
    // checks that the room comes before the microphones.
    std::vector<int64_t> ids;
    for (int i = 0; i < CEndPoint::kTableSize; ++i)
        if (ep->Entry(i)->id)
            ids.push_back(ep->Entry(i)->id);
    EXPECT_EQ(ids, (std::vector<int64_t>{CAvsClient::Instance().Session().RoomEndPointId(77), 1000, 5}));
    EXPECT_TRUE(ep->HasStream(100));
    EXPECT_TRUE(ep->HasStream(200));
    EXPECT_TRUE(ep->HasStream(105));
    EXPECT_FALSE(ep->HasStream(206)) << "no audio channel, no streams";
    EXPECT_STREQ(ep->Entry(1)->address, "127.0.0.1");
    // One stop must remove both streams of the microphone, audio channel 100 and video channel
    // 200.
    AvsStopMic(0);
    EXPECT_FALSE(ep->HasStream(100));
    EXPECT_FALSE(ep->HasStream(200));
}

TEST_F(Client, ReplyingServerGivesOneLoginEvent)
{
    ASSERT_EQ(Connect(), 1);
    ASSERT_TRUE(LoggedIn());
    // With a silent server the failed login is reported within 60 steps of 50 ms, which is 3 s.
    // Going 4 s past a successful login would therefore bring out a second, wrong event.
    engine.clock.Advance(4000);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto e = events.Of(kAvsEventLogin);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].u16, 1);
}

TEST_F(Client, SilentServerGetsTheLoginRepeatsAndEventThreeWithZero)
{
    server.SetLogin(FakeMediaServer::Login::Silent);
    ASSERT_EQ(Connect(), 1);
    // Counting the request sent on connecting, step i must bring the total to i + 2: step 0 gives
    // 2 and step 58 gives 60. The last step expects no further request, only the event with value
    // 0, so the total stays at 60.
    for (int i = 0; i < 60; ++i) {
        engine.clock.Advance(50);
        // Each repeat reaches the server before time moves on.
        ASSERT_TRUE(server.WaitFor([&] { return server.CountControl(11) >= i + 2 || i == 59; }));
    }
    const auto e = events.Of(kAvsEventLogin);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].u16, 0);
    EXPECT_EQ(server.CountControl(11), 60);
}

TEST_F(Client, WrongTokenRaisesEventNine)
{
    // The fixture set token 4242. A reply with another token must raise the token event in place
    // of the login event, not beside it.
    server.SetLogin(FakeMediaServer::Login::WrongToken, 1, 99);
    ASSERT_EQ(Connect(), 1);
    ASSERT_TRUE(server.WaitFor([&] { return !events.Of(kAvsEventToken).empty(); }));
    EXPECT_TRUE(events.Of(kAvsEventLogin).empty());
}

// One switch request goes out as ten copies of control 100. With the echo on, 3 s bring no more.
// With it off, the second request raises the total to 20, and two further rounds of ten make 40.
TEST_F(Client, EchoStopsTheResendOfSwitchRequests)
{
    ASSERT_EQ(Connect(), 1);
    ASSERT_TRUE(LoggedIn());
    ASSERT_EQ(AvsOpenMic(1), 1);
    AvsSwitchMicAudio(1, 0, 0);
    ASSERT_TRUE(server.WaitFor([&] { return server.CountControl(100) == 10; }));
    ASSERT_TRUE(server.WaitFor([&] { return !events.Of(kAvsEventSwitch).empty(); })) << "event 7";
    engine.clock.Advance(3000);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(server.CountControl(100), 10) << "acknowledged, so never re-sent";

    server.SetEcho(false);
    AvsSwitchMicAudio(1, 1, 0);
    ASSERT_TRUE(server.WaitFor([&] { return server.CountControl(100) == 20; }));
    // 300 steps of 10 ms add up to the 3 s in which both resend rounds must fall.
    for (int i = 0; i < 300; ++i) {
        engine.clock.Advance(10);
    }
    ASSERT_TRUE(server.WaitFor([&] { return server.CountControl(100) == 40; })) << "two resend rounds of ten";
}

// The call returns 0 because microphone 3 is not open, yet the request still goes out. It names
// the microphone in payload byte 10 and, having no channel to name, carries 0 from byte 14.
TEST_F(Client, SwitchOfAMicrophoneNeverOpenedStillAsksTheServer)
{
    ASSERT_EQ(Connect(), 1);
    ASSERT_TRUE(LoggedIn());
    EXPECT_EQ(AvsSwitchMicAudio(3, 0, 0), 0);
    ASSERT_TRUE(server.WaitFor([&] { return server.CountControl(100) >= 1; }));
    const auto c = server.Controls();
    for (const auto& ctl : c)
        if (ctl.type == 100) {
            EXPECT_EQ(ctl.payload[10], 3) << "microphone";
            EXPECT_EQ(ctl.payload[14], 0) << "channel id 0";
        }
}

TEST_F(Client, MicrophoneListsAreReportedAndAcknowledged)
{
    ASSERT_EQ(Connect(), 1);
    ASSERT_TRUE(LoggedIn());
    // The list is little-endian with fields of 2, 8, 4 and 4 bytes, 18 in all. So 5555 starts at
    // byte 2 and 11 at byte 10, while byte 30 lies past the end.
    std::vector<uint8_t> list;
    PutLe(list, 1, 2);
    PutLe(list, 5555, 8);
    PutLe(list, 11, 4);
    PutLe(list, 12, 4);
    server.SendMicList(10, list);
    // This repeat carries the same number, 10, as the list before it. It is acknowledged again but
    // raises no second event: three acknowledgements, two events.
    server.SendMicList(10, list);
    server.SendMicList(12, list);
    ASSERT_TRUE(server.WaitFor([&] { return server.CountControl(104) == 3; }));
    const auto e = events.Of(kAvsEventMicList);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].list[2], 5555 & 0xFF);
    EXPECT_EQ(e[0].list[10], 11);
    EXPECT_EQ(e[0].list[30], 0) << "beyond the payload reads zeros";
}

TEST_F(Client, KeepAlivesReachTheServer)
{
    ASSERT_EQ(Connect(), 1);
    ASSERT_TRUE(LoggedIn());
    // 20 s of engine time must bring two keep-alives, which are control type 1.
    engine.clock.Advance(20000);
    ASSERT_TRUE(server.WaitFor([&] { return server.CountControl(1) == 2; }));
}

TEST_F(Client, CloseIsQuickAndSilencesCallbacks)
{
    ASSERT_EQ(Connect(), 1);
    ASSERT_TRUE(LoggedIn());
    const auto start = std::chrono::steady_clock::now();
    AvsCloseMedia();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(engine.clock.Threads(), 0) << "every ticking thread joined";
    // Events up to the close are allowed, so the log is emptied only afterwards; whatever is in it
    // later came from a callback that should have been silent.
    events.Clear();
    std::vector<uint8_t> list(16, 0);
    server.SendMicList(50, list);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(events.All().empty());
    // The duration is only recorded as a test property; no limit is checked.
    RecordProperty("close_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
}

namespace {

// Collects the audio blocks handed to a started microphone's callback. The mutex is needed because
// blocks may arrive on an engine thread while the test counts them. The user pointer is the Blocks
// object given to AvsStartMic, so it must outlive the microphone's use of it; a null block is
// ignored.
struct Blocks {
    std::mutex m;
    std::vector<std::vector<uint8_t>> got;
    static int OnAudio(const void* user, const void* pcm, int32_t length)
    {
        auto* b = static_cast<Blocks*>(const_cast<void*>(user));
        std::lock_guard<std::mutex> l(b->m);
        if (pcm)
            b->got.emplace_back(static_cast<const uint8_t*>(pcm), static_cast<const uint8_t*>(pcm) + length);
        return 0;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> l(m);
        return got.size();
    }
};

}  // namespace

// Sends twelve video packets numbered 65530 to 65535 and then 0 to 5, with 65534 and 1 lost. The
// gaps lie on both sides of the wrap, so a plain numeric comparison would put 1 before 65534.
TEST_F(Client, ResendRequestsAtTheScanTimesAcrossTheSequenceWrap)
{
    ASSERT_EQ(Connect(), 1);
    ASSERT_TRUE(LoggedIn());
    // Requests stay unanswered, because a resent packet would close the gap and end the repeats
    // this test counts.
    server.SetResendAnswers(false);
    ASSERT_EQ(AvsOpenMic(2), 1);
    const RKN_STRU_AUDIO_INFO a = Aac(720);
    const RKN_STRU_VIDEO_INFO v = X264(721);
    AvsSetMicAudioInfo(2, &a);
    AvsSetMicVideoInfo(2, &v);
    ASSERT_EQ(AvsStartMic(2, nullptr, nullptr, nullptr, nullptr), 1);
    CEndPoint* ep = CAvsClient::Instance().EndPoint();
    const int64_t before = ep->ReceivedPacketCount();
    uint16_t seq = 65530;
    const std::set<uint16_t> dropped{65534, 1};
    int sent = 0;
    for (int i = 0; i < 12; ++i, ++seq) {
        RtpFields f;
        f.payloadType = 29;
        f.ssrc = 721;
        f.seq = seq;
        f.timestamp = 1000 + 66u * static_cast<uint32_t>(i);
        server.SendMedia(BuildRtp(f, {static_cast<uint8_t>(i)}), dropped.count(seq) > 0);
        sent += dropped.count(seq) ? 0 : 1;
    }
    // The clock stands still until all ten delivered packets are in; a packet still on its way
    // would otherwise be requested as lost.
    ASSERT_TRUE(server.WaitFor([&] { return ep->ReceivedPacketCount() - before >= sent; }));
    auto requested = [&] {
        std::vector<uint16_t> out;
        for (const auto& r : server.ResendRequests())
            if (r.ssrc == 721)
                out.push_back(r.seq);
        return out;
    };
    std::vector<size_t> perScan;
    // The clock moves 40 ms per scan, and requests are due at scans 0, 2, 4, 6 and 8. Each lost
    // packet is thus asked for five times, 80 ms apart, and then given up: 2 x 5 = 10 requests.
    for (int scan = 0; scan < 12; ++scan) {
        const size_t had = requested().size();
        engine.clock.Advance(40);
        // A scan that should request waits for both requests, so a slow second datagram is
        // not counted in the next scan; the others give a late request a moment to show.
        const bool requesting = scan % 2 == 0 && scan < 10;
        server.WaitFor([&] { return requested().size() >= had + (requesting ? 2 : 1); }, requesting ? 2000 : 30);
        perScan.push_back(requested().size() - had);
    }
    const auto all = requested();
    EXPECT_EQ(std::count(all.begin(), all.end(), 65534), 5);
    EXPECT_EQ(std::count(all.begin(), all.end(), 1), 5);
    EXPECT_EQ(all.size(), 10u);
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[0], 65534) << "oldest first";
    EXPECT_EQ(all[1], 1);
    EXPECT_EQ(perScan, (std::vector<size_t>{2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 0, 0}));
}

TEST_F(Client, LossRatioAndPacketCountersReportWhatTheServerDid)
{
    ASSERT_EQ(Connect(), 1);
    ASSERT_TRUE(LoggedIn());
    server.SetResendAnswers(false);
    ASSERT_EQ(AvsOpenMic(1), 1);
    const RKN_STRU_AUDIO_INFO a = Aac(710);
    AvsSetMicAudioInfo(1, &a);
    Blocks blocks;
    ASSERT_EQ(AvsStartMic(1, nullptr, nullptr, &Blocks::OnAudio, &blocks), 1);
    // Statistics come at whole 2 s from the end point's open (200000): start an interval.
    const uint32_t now = AvsTickMs();
    // Ends 10 ms past a 2 s boundary. With now at 200300 the step is 2000 - 300 + 10 = 1710,
    // giving 202010. The later step of 1990 then lands exactly on the next boundary, so one
    // interval holds all the packets.
    engine.clock.Advance(2000 - (now - 200000) % 2000 + 10);
    events.Clear();
    CEndPoint* ep = CAvsClient::Instance().EndPoint();
    const int64_t before = ep->ReceivedPacketCount();
    uint16_t seq = 300;
    // Three of 30 packets are lost, which gives the ratio 0.1 and leaves 27 blocks. The first and
    // the last packet arrive, so the received numbers span all 30.
    const std::set<int> dropped{5, 11, 17};
    for (int i = 0; i < 30; ++i, ++seq) {
        RtpFields f;
        f.payloadType = 11;
        f.ssrc = 710;
        f.seq = seq;
        f.timestamp = 50000 + 20u * static_cast<uint32_t>(i);
        server.SendMedia(BuildRtp(f, {static_cast<uint8_t>(i), 0xAA}), dropped.count(i) > 0);
    }
    ASSERT_TRUE(server.WaitFor([&] { return ep->ReceivedPacketCount() - before >= 27; }));
    engine.clock.Advance(1990);
    const auto stats = events.Of(kAvsEventStats);
    ASSERT_EQ(stats.size(), 1u);
    EXPECT_EQ(stats[0].stats.channelId, 710u);
    EXPECT_FLOAT_EQ(stats[0].stats.lossRatio, 0.1f);
    ASSERT_EQ(blocks.Count(), 27u);
    {
        std::lock_guard<std::mutex> l(blocks.m);
        // k counts delivered blocks and i the packets sent. Lost packets are stepped over, so
        // block 5 is compared with packet 6.
        for (size_t k = 0, i = 0; k < blocks.got.size(); ++k, ++i) {
            while (dropped.count(static_cast<int>(i)))
                ++i;
            EXPECT_EQ(blocks.got[k], (std::vector<uint8_t>{static_cast<uint8_t>(i), 0xAA}));
        }
    }
    // The next media packet after a second brings the counters: 27 audio packets of id 1.
    events.Clear();
    RtpFields f;
    f.payloadType = 11;
    f.ssrc = 710;
    f.seq = seq;
    f.timestamp = 60000;
    server.SendMedia(BuildRtp(f, {1, 2}));
    ASSERT_TRUE(server.WaitFor([&] { return events.Of(kAvsEventCounters).size() == 7; }));
    // The audio counter reads 27, not 28: the packet that sets off the report is not yet in it.
    const auto c = events.Of(kAvsEventCounters);
    EXPECT_EQ(c[1].counter.slot, 1);
    EXPECT_EQ(c[1].counter.low, 27u);
    EXPECT_EQ(c[2].counter.low, 0u);
    EXPECT_GE(c[0].counter.low, 27u);
}

namespace {

// Writes datagrams as raw IPv4/UDP packets into a pcap file.
void WritePcap(const std::string& path, const std::vector<std::vector<uint8_t>>& datagrams, uint16_t port)
{
    std::vector<uint8_t> f;
    auto put32 = [&](uint32_t v) { avstest::PutLe(f, v, 4); };
    auto put16 = [&](uint16_t v) { avstest::PutLe(f, v, 2); };
    // The pcap file header: the magic number, version 2.4, two zero fields, the longest packet
    // kept and the link type. A reader takes the byte order of the header fields from the way the
    // magic number is stored.
    put32(0xa1b2c3d4);
    put16(2);
    put16(4);
    put32(0);
    put32(0);
    put32(65535);
    put32(101);  // raw IP
    for (const auto& d : datagrams) {
        // The length counts a 20-byte IP header and an 8-byte UDP header: a datagram of 100 bytes
        // gives 128.
        const uint16_t total = static_cast<uint16_t>(20 + 8 + d.size());
        put32(0);
        put32(0);
        put32(total);
        put32(total);
        // Network headers are big-endian, unlike the pcap fields around them, so high bytes are
        // written first. Protocol 17 is UDP, and both addresses are 127.0.0.1.
        const uint8_t ip[20] = {0x45, 0, static_cast<uint8_t>(total >> 8), static_cast<uint8_t>(total), 0, 0, 0, 0, 64, 17,
                                0, 0, 127, 0, 0, 1, 127, 0, 0, 1};
        f.insert(f.end(), ip, ip + 20);
        const uint16_t udpLen = static_cast<uint16_t>(8 + d.size());
        // The source port 0x1388 is 5000. A UDP checksum of 0 means that none was computed, which
        // IPv4 allows.
        const uint8_t udp[8] = {0x13, 0x88, static_cast<uint8_t>(port >> 8), static_cast<uint8_t>(port),
                                static_cast<uint8_t>(udpLen >> 8), static_cast<uint8_t>(udpLen), 0, 0};
        f.insert(f.end(), udp, udp + 8);
        f.insert(f.end(), d.begin(), d.end());
    }
    FILE* out = std::fopen(path.c_str(), "wb");
    // A failed ASSERT returns only from this helper; the calling test records the failure and
    // carries on.
    ASSERT_NE(out, nullptr);
    std::fwrite(f.data(), 1, f.size(), out);
    std::fclose(out);
}

// Returns what the command printed, or an empty string if it could not be started. The exit status
// is dropped, so callers must judge by the text.
std::string RunCommand(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

}  // namespace

TEST_F(Client, CompoundReceiverReportPassesTsharksDissector)
{
    ASSERT_EQ(std::system("command -v tshark > /dev/null 2>&1"), 0) << "tshark is missing; scripts/install-deps installs it";
    ASSERT_EQ(Connect(), 1);
    ASSERT_TRUE(LoggedIn());
    ASSERT_EQ(AvsOpenMic(1), 1);
    const RKN_STRU_AUDIO_INFO a = Aac(810);
    const RKN_STRU_VIDEO_INFO v = X264(811);
    AvsSetMicAudioInfo(1, &a);
    AvsSetMicVideoInfo(1, &v);
    ASSERT_EQ(AvsStartMic(1, nullptr, nullptr, nullptr, nullptr), 1);
    engine.clock.Advance(10000);
    ASSERT_TRUE(server.WaitFor([&] { return server.Rtcp().size() >= 2; }));
    const auto reports = server.Rtcp();
    char path[] = "/tmp/avs-rtcp-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // mkstemp has created the file to reserve its name. WritePcap opens it again by that name, so
    // the descriptor is not needed.
    close(fd);
    WritePcap(path, reports, 5004);
    // The -d option makes tshark read port 5004 as RTCP, so it must match the port given to
    // WritePcap. Its error output is merged in and appears in a failing check's message.
    const std::string out = RunCommand(std::string("tshark -r ") + path + " -d udp.port==5004,rtcp -V 2>&1");
    std::remove(path);
    EXPECT_NE(out.find("Receiver Report"), std::string::npos) << out;
    EXPECT_NE(out.find("Source description"), std::string::npos) << out;
    // 0x32b is 811, the channel of the microphone's video: the report must name that stream.
    EXPECT_NE(out.find("Identifier: 0x0000032b (811)"), std::string::npos) << out;
    EXPECT_EQ(out.find("Malformed"), std::string::npos) << out;
    EXPECT_EQ(out.find("[Expert Info (Error"), std::string::npos) << out;
}

// The room already holds a table entry when the sixteen microphones register. Each gets its own
// channel, 3000 to 3015, so a missing stream points to its microphone.
TEST_F(Client, AllSixteenMicrophonesFitBesideTheRoom)
{
    ASSERT_EQ(Connect(), 1);
    for (int i = 0; i < 16; ++i) {
        ASSERT_EQ(AvsOpenMic(i), 1);
        const RKN_STRU_AUDIO_INFO a = Aac(static_cast<uint32_t>(3000 + i));
        AvsSetMicAudioInfo(i, &a);
        ASSERT_EQ(AvsStartMic(i, nullptr, nullptr, nullptr, nullptr), 1);
    }
    CEndPoint* ep = CAvsClient::Instance().EndPoint();
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(ep->HasStream(static_cast<uint32_t>(3000 + i))) << "mic " << i;
}

namespace {
// A hand-set clock standing for the machine's: datagrams' arrival stamps count on it.
class HandSetMachineClock : public avstest::ManualClock {
public:
    bool FollowsMachineTime() const override { return true; }
};
}  // namespace

TEST(ProbeList, RoundTripEndsWhenTheReplyArrivedNotWhenItWasHandled)
{
    HandSetMachineClock clock;
    AvsSetEngineClock(&clock);
    avstest::FakeEndPoint ep;
    CAvsProbeList probes;
    probes.SetEndPoint(&ep);
    ASSERT_EQ(probes.SendProbe("10.0.0.1", 7000), 1);
    ASSERT_EQ(ep.raw.size(), 1u);
    ASSERT_EQ(ep.raw[0].size(), 28u);
    uint8_t block[24] = {};
    // A sender report without report blocks has 28 bytes and its NTP time starts at byte 8, so the
    // middle 32 bits start at byte 10. A report block carries them back at byte 16. The delay
    // field at byte 20 stays 0.
    std::memcpy(block + 16, ep.raw[0].data() + 10, 4);  // last SR: the middle of the probe's NTP time
    clock.Set(clock.NowMs() + 100);
    AvsNoteArrivalAge(60 * 1000000LL);  // the reply is handled 60 ms after it arrived
    AvsRttResult result{"10.0.0.1", 7000, 0, block};
    EXPECT_EQ(probes.MatchProbe(&result), 1);
    // The clock moved 100 ms and the reply had waited 60 ms, with no delay reported by the far
    // end: 100 - 60 - 0 = 40.
    EXPECT_EQ(result.rttMs, 40);
    AvsNoteArrivalAge(-1);
    // The clock lives on this test's stack, so it is taken out of the engine before the test
    // returns.
    AvsSetEngineClock(nullptr);
}
