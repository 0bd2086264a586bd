/*
 * Runs CAvsSession on a manual clock against a FakeEndPoint that records what is sent and an
 * EventLog that records what is raised. Connect starts the login repeats, server packets go in
 * through OnPacket, and advancing the clock lets the session's heartbeat thread reach its
 * deadlines. Tests then compare message bytes, counts and ticks, which are exact because no real
 * time is involved. The last tests cover a clock that runs on between readings and the byte layout
 * of a switch request.
 */
#include "avengine/device/MediaDevice.h"
#include "avengine/session/AvsSession.h"
#include "tests/avengine/support/EventLog.h"
#include "tests/avengine/support/FakeEndPoint.h"
#include "tests/avengine/support/ManualClock.h"
#include "tests/avengine/support/RtpBuild.h"

#include <gtest/gtest.h>

using avstest::EventLog;
using avstest::FakeEndPoint;
using avstest::PutLe;
using avstest::ScopedEngineClock;

namespace {

constexpr int64_t kUser = 123456789012LL;
constexpr uint32_t kToken = 0xABCD;

// The session is declared last and so destroyed first, before the end point, event log and clock
// it uses. OnEvent and LoginReply are static so that a test outside the fixture can use them too.
struct Session : ::testing::Test {
    ScopedEngineClock engine{70000};
    FakeEndPoint ep;
    EventLog events;
    CAvsSession session;

    static void OnEvent(void* self, int code, const void* data) { static_cast<EventLog*>(self)->Add(code, data); }

    void SetUp() override
    {
        session.SetCallback(&Session::OnEvent, &events);
        session.SetToken(kToken);
    }
    void TearDown() override { session.Close(); }
    int Connect(const char* addr = "10.1.2.3", uint16_t port = 8000)
    {
        const int r = session.Connect(&ep, kUser, addr, port, nullptr, 42);
        // Lets the session's thread settle before the test moves the clock; otherwise the counts
        // of sends and wakeups would depend on scheduling.
        engine.clock.Quiesce();
        return r;
    }
    void Deliver(const std::vector<uint8_t>& payload, int pt = 104, const char* addr = "10.1.2.3", uint16_t port = 8000)
    {
        session.OnPacket(payload.data(), pt == 106 ? static_cast<int>(payload.size()) : static_cast<int>(payload.size()),
                         addr, port, 0, pt);
    }
    // Builds 16 little-endian bytes: type (2), user (8), result (2) and token (4). The defaults
    // make a reply this session accepts, and each test changes the one field it is about.
    static std::vector<uint8_t> LoginReply(uint16_t result, uint32_t token = kToken, uint16_t type = 21, int64_t user = kUser)
    {
        std::vector<uint8_t> p;
        PutLe(p, type, 2);
        PutLe(p, static_cast<uint64_t>(user), 8);
        PutLe(p, result, 2);
        PutLe(p, token, 4);
        return p;
    }
};

}  // namespace

TEST_F(Session, AddressLengthIsBounded)
{
    // 19 characters is the longest address accepted; one more, or a null pointer, is refused.
    EXPECT_EQ(session.Connect(&ep, kUser, "1234567890123456789", 8000, nullptr, 1), 1);
    EXPECT_EQ(session.Connect(&ep, kUser, "12345678901234567890", 8000, nullptr, 1), 0);
    EXPECT_EQ(session.Connect(&ep, kUser, nullptr, 8000, nullptr, 1), 0);
}

TEST_F(Session, ShortLoginLayout)
{
    ASSERT_EQ(Connect(), 1);
    const auto logins = ep.SendsOf(11);
    ASSERT_EQ(logins.size(), 1u);
    // 2 + 8 + 2 + 4 = 16 bytes, with the token last.
    std::vector<uint8_t> expected;
    PutLe(expected, 11, 2);
    PutLe(expected, kUser, 8);
    PutLe(expected, 734, 2);
    PutLe(expected, kToken, 4);
    EXPECT_EQ(logins[0].data, expected);
    EXPECT_EQ(logins[0].copies, 1);
    EXPECT_EQ(logins[0].lifetime, 3);
    EXPECT_EQ(logins[0].address, "10.1.2.3");
    ASSERT_EQ(ep.added.size(), 1u);
    EXPECT_EQ(ep.added[0], session.RoomEndPointId(42));
    EXPECT_NE(ep.added[0], 42) << "the room id must not meet microphone ids";
}

TEST_F(Session, LongLoginLayout)
{
    // Setting login info before Connect switches the login from message 11 to message 103.
    session.SetLoginInfo(77, "device-abc", 3);
    ASSERT_EQ(Connect(), 1);
    const auto logins = ep.SendsOf(103);
    ASSERT_EQ(logins.size(), 1u);
    ASSERT_EQ(logins[0].data.size(), 84u);
    // The string is read up to the first zero byte, so this also checks that the name is
    // terminated inside the message.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&logins[0].data[16])), "device-abc");
    EXPECT_EQ(logins[0].data[80], 3);
}

TEST_F(Session, SilentServerGetsFiftyNineRepeatsThenEventThree)
{
    ASSERT_EQ(Connect(), 1);
    const uint32_t t0 = AvsTickMs();
    engine.clock.Advance(2999);
    EXPECT_TRUE(events.Of(kAvsEventLogin).empty());
    engine.clock.Advance(1);
    const auto logins = ep.SendsOf(11);
    // Sends fall at 0, 50, ... 2950 ms, which makes 60. At 3000 ms the failure event comes in
    // place of another repeat.
    ASSERT_EQ(logins.size(), 60u) << "the first and 59 repeats";
    for (size_t i = 1; i < logins.size(); ++i)
        EXPECT_EQ(logins[i].tick - t0, 50u * i);
    const auto e = events.Of(kAvsEventLogin);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].u16, 0);
    EXPECT_EQ(e[0].tick - t0, 3000u);
    // After giving up the session stays silent, and a new Connect is needed to try again.
    engine.clock.Advance(5000);
    EXPECT_EQ(ep.SendsOf(11).size(), 60u);

    // A later connect waits 150 s.
    ep.Clear();
    events.Clear();
    ASSERT_EQ(session.Connect(&ep, kUser, "10.9.9.9", 8001, nullptr, 42), 1);
    engine.clock.Advance(149999);
    EXPECT_TRUE(events.Of(kAvsEventLogin).empty());
    engine.clock.Advance(1);
    EXPECT_EQ(events.Of(kAvsEventLogin).size(), 1u);
    // 150000 / 50 = 3000 sends, the first one included.
    EXPECT_EQ(ep.SendsOf(11).size(), 3000u);
}

TEST_F(Session, ReplyFromThePrimaryLogsInOnce)
{
    ASSERT_EQ(Connect(), 1);
    engine.clock.Advance(200);
    Deliver(LoginReply(1));
    // A repeated reply is normal when several logins are on their way; it must not raise a second
    // event.
    Deliver(LoginReply(1));
    EXPECT_TRUE(session.PrimaryLoggedIn());
    const auto e = events.Of(kAvsEventLogin);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].u16, 1);
    // Taken after the reply, so that any login sent in the next 3000 ms would show.
    const size_t sent = ep.SendsOf(11).size();
    engine.clock.Advance(3000);
    EXPECT_EQ(ep.SendsOf(11).size(), sent) << "no more repeats";
    Deliver(LoginReply(1, kToken, 102, kUser + 1));  // someone else's reply
    EXPECT_EQ(events.Of(kAvsEventLogin).size(), 1u);
}

TEST_F(Session, LoginStateStopsTheRepeatsWithoutAnEvent)
{
    ASSERT_EQ(Connect(), 1);
    // 12 bytes: a login state carries type, user and result, but no token.
    std::vector<uint8_t> state;
    PutLe(state, 20, 2);
    PutLe(state, kUser, 8);
    PutLe(state, 2, 2);
    Deliver(state);
    // 4000 ms goes past the 3000 ms limit, so neither a repeat nor the failure event may follow.
    engine.clock.Advance(4000);
    EXPECT_EQ(ep.SendsOf(11).size(), 1u);
    EXPECT_TRUE(events.All().empty());
    EXPECT_EQ(session.LastLoginResult(), 2);
}

// A wrong token is reported as its own event and leaves the session logged out, even though the
// result field says 1.
TEST_F(Session, ReplyWithAnotherTokenRaisesEventNine)
{
    ASSERT_EQ(Connect(), 1);
    Deliver(LoginReply(1, kToken + 1));
    ASSERT_EQ(events.Of(kAvsEventToken).size(), 1u);
    EXPECT_TRUE(events.Of(kAvsEventLogin).empty());
    EXPECT_FALSE(session.PrimaryLoggedIn());
}

TEST_F(Session, ReplyFromTheNewServerLogsOutOfThePrimary)
{
    ASSERT_EQ(Connect(), 1);
    Deliver(LoginReply(1));
    // Connecting again while logged in adds a second server; the first stays primary until the new
    // one answers.
    ASSERT_EQ(session.Connect(&ep, kUser, "10.7.7.7", 9000, nullptr, 42), 1);
    engine.clock.Advance(100);
    const auto repeats = ep.SendsOf(11);
    EXPECT_EQ(repeats.back().address, "10.7.7.7") << "repeats go to the current server once logged in";
    Deliver(LoginReply(1), 104, "10.7.7.7", 9000);
    const auto logouts = ep.SendsOf(30);
    ASSERT_EQ(logouts.size(), 1u);
    EXPECT_EQ(logouts[0].address, "10.1.2.3");
    EXPECT_EQ(logouts[0].data.size(), 14u);
    EXPECT_EQ(events.Of(kAvsEventLogin).size(), 2u);
    EXPECT_TRUE(session.IsSessionServer("10.7.7.7", 9000));
    // The old server still counts as one of the session's after the logout, and a match needs both
    // address and port.
    EXPECT_TRUE(session.IsSessionServer("10.1.2.3", 8000));
    EXPECT_FALSE(session.IsSessionServer("10.1.2.3", 8001));
}

TEST_F(Session, KeepAlivesEveryTenSeconds)
{
    ASSERT_EQ(Connect(), 1);
    Deliver(LoginReply(1));
    engine.clock.Advance(25000);
    const auto k = ep.SendsOf(1);
    // 25 s holds two 10 s periods, so the keep-alives are the ones at 10 s and 20 s.
    ASSERT_EQ(k.size(), 2u);
    EXPECT_EQ(k[1].tick - k[0].tick, 10000u);
    EXPECT_EQ(k[0].data[10], 1) << "periodic value";
    EXPECT_EQ(k[0].address, "10.1.2.3");
    EXPECT_EQ(k[0].lifetime, 1);
}

TEST_F(Session, BetweenKeepAlivesALoggedInSessionSleeps)
{
    ASSERT_EQ(Connect(), 1);
    Deliver(LoginReply(1));
    // The difference is what matters, as connecting and logging in cause wakeups of their own. A
    // 50 ms tick would add 500 over the 25 s.
    const uint64_t before = engine.clock.Wakeups();
    engine.clock.Advance(25000);
    // The tick that was due, then the keep-alives at 10 s and 20 s; not one every 50 ms.
    EXPECT_EQ(engine.clock.Wakeups() - before, 3u);
    EXPECT_EQ(ep.SendsOf(1).size(), 2u);
}

TEST_F(Session, StarvationWindowsWithoutATokenPushRaiseNothing)
{
    ASSERT_EQ(Connect(), 1);
    Deliver(LoginReply(1));
    engine.clock.Advance(1000);
    // Drops what was sent before the first window, so the count below covers the windows alone.
    ep.Clear();
    for (int i = 0; i < 4; ++i) {
        session.OnStarvedReport();
        engine.clock.Advance(1000);
    }
    EXPECT_TRUE(events.Of(kAvsEventLinkLost).empty());
    const auto inWindow = ep.SendsOf(1);
    // Each report opens a 1000 ms window with sends at 100, 400 and 700 ms; four windows make 4 *
    // 3 = 12.
    ASSERT_EQ(inWindow.size(), 12u) << "keep-alives at 900, 600 and 300 ms left in each window";
    // Byte 10 tells the two kinds of keep-alive apart: 100 inside a starvation window, 1 for the
    // periodic ones.
    EXPECT_EQ(inWindow[0].data[10], 100);
    EXPECT_EQ(inWindow[1].tick - inWindow[0].tick, 300u);
}

TEST_F(Session, ThirdUnansweredWindowAfterATokenPushLosesTheLink)
{
    ASSERT_EQ(Connect(), 1);
    // 24 bytes: type, user, result, the new token and 8 more bytes. It both logs the session in
    // and arms the link-lost check, which the test above shows is off without it.
    std::vector<uint8_t> push;
    PutLe(push, 71, 2);
    PutLe(push, kUser, 8);
    PutLe(push, 1, 2);
    PutLe(push, 0x5555, 4);
    PutLe(push, 0, 8);
    Deliver(push);
    EXPECT_EQ(events.Of(kAvsEventLogin).size(), 1u) << "the push counts as a login reply";
    const uint32_t t0 = AvsTickMs();
    // The windows run back to back, each report coming just as the previous window ends, so the
    // third closes at 3 * 1000 ms.
    for (int i = 0; i < 3; ++i) {
        session.OnStarvedReport();
        engine.clock.Advance(1000);
    }
    const auto lost = events.Of(kAvsEventLinkLost);
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].tick - t0, 3000u) << "at the end of the third window";
    EXPECT_EQ(lost[0].u16, 0);
    const auto k = ep.SendsOf(1);
    ASSERT_FALSE(k.empty());
    // Byte 12 is the low byte of the token; the token set at the start would give 0xCD here.
    EXPECT_EQ(k.back().data[12], 0x55) << "the pushed token is used from then on";
}

TEST_F(Session, KeepAliveAnswerOfAnyLengthClosesTheWindow)
{
    ASSERT_EQ(Connect(), 1);
    for (size_t length : {2u, 18u, 20u, 22u, 24u}) {
        ep.Clear();
        session.OnStarvedReport();
        engine.clock.Advance(100);
        std::vector<uint8_t> answer(length, 0);
        answer[0] = 70;
        Deliver(answer);
        // Drops the keep-alive already sent 100 ms into the window. An open window would send two
        // more, at 400 and 700 ms.
        ep.Clear();
        engine.clock.Advance(1000);
        for (const auto& k : ep.SendsOf(1))
            EXPECT_NE(k.data[10], 100) << "window closed by a " << length << "-byte answer";
    }
}

TEST_F(Session, SwitchRequestsAndTheirAnswers)
{
    EXPECT_EQ(session.SendSwitch(2, 5, 2, 1), 0) << "no end point yet";
    ASSERT_EQ(Connect(), 1);
    // Microphones 0 and 4 are refused before anything is sent.
    EXPECT_EQ(session.SendSwitch(0, 5, 1, 1), 0);
    EXPECT_EQ(session.SendSwitch(4, 5, 1, 1), 0);
    EXPECT_TRUE(ep.SendsOf(100).empty());
    const int before = session.SwitchCounter(3);
    ASSERT_EQ(session.SendSwitch(2, 555, 2, 0), 1);
    ASSERT_EQ(session.SendSwitch(2, 555, 2, 1), 1);
    // Requests for microphone 2 of kind 2 move counter 3, by one for each accepted send.
    EXPECT_EQ(session.SwitchCounter(3), before + 2);
    const auto req = ep.SendsOf(100);
    ASSERT_EQ(req.size(), 2u);
    EXPECT_EQ(req[1].data.size(), 30u);
    EXPECT_EQ(req[1].copies, 10);
    EXPECT_EQ(req[1].lifetime, 3);
    auto answer = req[1].data;
    // A request and its answer share one layout, so changing the type byte from 100 to 101 is
    // enough to make the answer.
    answer[0] = 101;
    Deliver(answer);
    // The first request asked for off and the second for on. Its answer arrives late and must not
    // undo the newer one, so just one event with on = 1 is expected.
    auto stale = req[0].data;
    stale[0] = 101;
    Deliver(stale);
    const auto e = events.Of(kAvsEventSwitch);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].sw.micIndex, 2);
    EXPECT_EQ(e[0].sw.channelId, 555);
    EXPECT_EQ(e[0].sw.kind, 2);
    EXPECT_EQ(e[0].sw.on, 1);
}

TEST_F(Session, MicrophoneListsReportedOncePerNewerSequence)
{
    ASSERT_EQ(Connect(), 1);
    // EventLog copies 34 bytes of a microphone list, so the buffer must not be shorter.
    std::vector<uint8_t> list(34, 0);
    list[0] = 1;
    // For payload type 106 the length argument carries the sequence number, not the size of the
    // buffer.
    const auto send = [&](int seq) { session.OnPacket(list.data(), seq, "10.1.2.3", 8000, 0, 106); };
    send(1);  // 0 and 1 are ignored
    send(5);
    send(5);
    send(4);
    send(9);
    // Only 5 and 9 are newer than what came before. The repeated 5 and the older 4 raise nothing
    // but are still acknowledged, which gives four acks.
    EXPECT_EQ(events.Of(kAvsEventMicList).size(), 2u);
    const auto acks = ep.SendsOf(104);
    ASSERT_EQ(acks.size(), 4u);
    const uint32_t expected[] = {5, 5, 4, 9};
    for (size_t i = 0; i < acks.size(); ++i) {
        EXPECT_EQ(acks[i].data[10], expected[i]);
        EXPECT_EQ(acks[i].lifetime, 0);
    }
}

// Each packet is cut below its minimum: a login reply of 15 bytes instead of 16, half a type
// field, and a switch answer of 29 instead of 30.
TEST_F(Session, ShortPacketsAreIgnored)
{
    ASSERT_EQ(Connect(), 1);
    auto reply = LoginReply(1);
    reply.pop_back();
    Deliver(reply);
    Deliver({21});
    std::vector<uint8_t> sw(29, 0);
    sw[0] = 101;
    Deliver(sw);
    EXPECT_TRUE(events.All().empty());
}

TEST_F(Session, CloseLogsOutOnlyWhileTheEndPointIsOpen)
{
    ASSERT_EQ(Connect(), 1);
    session.Close();
    EXPECT_EQ(ep.SendsOf(30).size(), 1u);
    // Close must have ended the heartbeat thread by the time it returns. The session can then
    // connect again.
    EXPECT_EQ(engine.clock.Threads(), 0);
    ep.Clear();
    ASSERT_EQ(Connect(), 1);
    ep.open = false;
    session.Close();
    EXPECT_TRUE(ep.SendsOf(30).empty());
}

namespace {

// A manual clock whose readings run ahead by `step` ms each while it drifts: the time that
// passes between two readings of a thread that was preempted or waited for a lock.
class DriftingClock : public avstest::ManualClock {
public:
    using ManualClock::ManualClock;
    uint32_t NowMs() override
    {
        // fetch_add returns the old value, so adding the step gives the new total. With a step of
        // 40, successive readings run ahead by 40, 80 and 120 ms.
        const uint32_t extra = drifting_ ? extra_.fetch_add(step_) + step_ : extra_.load();
        return ManualClock::NowMs() + extra;
    }
    void Drift(uint32_t step)
    {
        // The step is stored first, so a thread that sees the flag set also sees the right step.
        step_ = step;
        drifting_ = true;
    }
    // Keeps the offset gathered so far; clearing it would make time run backwards for the session.
    void Hold() { drifting_ = false; }

private:
    std::atomic<bool> drifting_{false};
    std::atomic<uint32_t> extra_{0};
    std::atomic<uint32_t> step_{0};
};

}  // namespace

// Woken early, the heartbeat reads the clock again after its bookkeeping; a reading past the
// next tick must not turn its short sleep into one of 49 days.
TEST(SessionHeartbeat, AReadingPastTheNextTickKeepsTheKeepAlivesGoing)
{
    DriftingClock clock{70000};
    AvsSetEngineClock(&clock);
    FakeEndPoint ep;
    EventLog events;
    {
        CAvsSession session;
        session.SetCallback(&Session::OnEvent, &events);
        session.SetToken(kToken);
        ASSERT_EQ(session.Connect(&ep, kUser, "10.1.2.3", 8000, nullptr, 42), 1);
        clock.Quiesce();
        const auto reply = Session::LoginReply(1);
        session.OnPacket(reply.data(), static_cast<int>(reply.size()), "10.1.2.3", 8000, 0, 104);
        clock.Advance(1000);
        clock.Drift(40);
        // In unsigned 32-bit milliseconds a deadline 40 behind the reading gives a wait of
        // 4294967256, about 49.7 days.
        session.OnStarvedReport();  // rings the heartbeat awake
        clock.Quiesce();
        clock.Hold();
        // Runs past the 1000 ms starvation window, so that the sends counted after the Clear are
        // not its own.
        clock.Advance(2000);
        ep.Clear();
        clock.Advance(25000);
        EXPECT_GE(ep.SendsOf(1).size(), 2u) << "periodic keep-alives";
        session.Close();
    }
    AvsSetEngineClock(nullptr);
}

TEST(SwitchRequestRecord, LayoutAndShortBody)
{
    AvsSwitchRequest request;
    request.userId = 0x0102030405060708;
    request.micIndex = 2;
    request.channelId = 555;
    request.kind = 2;
    request.on = 1;
    request.number = 7;
    AvsLeWriter w(64);
    request.Write(w);
    // 2 + 8 + 5 * 4 = 30 bytes, low byte first: 555 is 0x22B and is written as 0x2B, 2, 0, 0.
    const std::vector<uint8_t> expected = {100, 0, 8, 7, 6, 5, 4, 3, 2, 1, 2, 0, 0, 0, 0x2B, 2, 0, 0,
                                           2,   0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0};
    ASSERT_EQ(w.data(), expected);
    ASSERT_EQ(w.size(), AvsSwitchRequest::kSize);
    AvsSwitchRequest back;
    // Read expects the type to be consumed already, so it starts two bytes in.
    AvsLeReader whole(expected.data() + 2, expected.size() - 2);
    ASSERT_TRUE(back.Read(whole));
    EXPECT_EQ(back.userId, request.userId);
    EXPECT_EQ(back.channelId, 555);
    EXPECT_EQ(back.number, 7);
    // The same start but 27 bytes instead of 28, which cuts into the last field.
    AvsLeReader shortBody(expected.data() + 2, expected.size() - 3);
    EXPECT_FALSE(AvsSwitchRequest().Read(shortBody));
}
