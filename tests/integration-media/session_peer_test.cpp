// The media-server session against the simulated media server, on the stepped engine
// clock: logins in both forms and their answers, the repeats of an unanswered login,
// ECHOs and resends, switch requests, keep-alives, starvation windows, microphone lists
// and which servers the session listens to.
#include "tests/integration-media/support/PeerEngine.h"

#include <map>
#include <string>

using namespace mediatest;
using avstest::ScopedEngineClock;

namespace {

constexpr uint32_t kStart = 300000;

// The entries of one kind, in order.
std::vector<json> OfKind(const std::vector<json>& entries, const char* kind)
{
    std::vector<json> out;
    for (const auto& e : entries)
        if (e["kind"] == kind)
            out.push_back(e);
    return out;
}

// The mark stands for another copy of the same packet. A login repeated by the client is a new
// packet with its own sequence number and stays in this list. Entries without the mark count as
// first copies.
std::vector<json> NonRepeats(const std::vector<json>& entries)
{
    std::vector<json> out;
    for (const auto& e : entries)
        if (!e.value("repeat", false))
            out.push_back(e);
    return out;
}

int CountIf(const std::vector<json>& entries, const std::function<bool(const json&)>& pred)
{
    int n = 0;
    for (const auto& e : entries)
        n += pred(e) ? 1 : 0;
    return n;
}

// Gives two lower-case digits a byte, high half first, so 0x0A becomes "0a". The server's commands
// take their payloads in this form.
std::string Hex(const std::vector<uint8_t>& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// The fixture stops short of connecting, because several tests must first tell the server how to
// answer. Tests that run through a table of cases do not use it: they build a clock and an engine
// for each case.
struct Session : ::testing::Test {
    ScopedEngineClock engine{kStart};
    Engine client;
    void SetUp() override
    {
        ASSERT_TRUE(Service().started()) << Service().error();
        ASSERT_TRUE(client.opened());
        engine.clock.Quiesce();
    }
};

}  // namespace

// The reply's own type does not matter: 102 answers a short login and 21 a long one just as well.
// The token matters for the short form alone, where another one raises event 9 and leaves the
// login pending.
TEST(SessionLogin, IsAnsweredInTheFormTheClientUsed)
{
    ASSERT_TRUE(Service().started()) << Service().error();
    struct Case {
        const char* name;
        bool longForm;
        json settings;
        int event;        // 3 or 9
        uint16_t result;  // its value
    };
    const Case cases[] = {
        {"short, accepted", false, {{"login", "accept"}}, kAvsEventLogin, 1},
        {"long, accepted", true, {{"login", "accept"}}, kAvsEventLogin, 1},
        {"short, answered as type 102", false, {{"login", "accept"}, {"reply_type", 102}}, kAvsEventLogin, 1},
        {"long, answered as type 21", true, {{"login", "accept"}, {"reply_type", 21}}, kAvsEventLogin, 1},
        {"short, refused", false, {{"login", "fail"}}, kAvsEventLogin, 2},
        {"long, refused with 5", true, {{"login", "fail"}, {"fail_result", 5}}, kAvsEventLogin, 5},
        {"short, another token", false, {{"login", "accept"}, {"reply_token", 99}}, kAvsEventToken, 1},
        {"long, another token: not compared", true, {{"login", "accept"}, {"reply_token", 99}}, kAvsEventLogin, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop, so each case starts at the same tick with a new engine. The
        // engine goes first at the end of the case, while the stepped clock is still in place.
        ScopedEngineClock engine{kStart};
        Engine client;
        ASSERT_TRUE(client.opened());
        // Setting this information before connecting selects the long form. Its token is one
        // higher than the usual one, so the check below can tell which of the two was sent.
        if (c.longForm) {
            ASSERT_EQ(AvsSetLoginInfo(kToken + 1, "device-7f3a", 3), 1);
        }
        engine.clock.Quiesce();
        // The server has to know its behaviour before the login reaches it, so the settings go
        // ahead of Connect.
        ASSERT_FALSE(Command("session", c.settings).is_null());
        ASSERT_EQ(client.Connect(0, false), 1);
        // The answer comes over a real socket while the engine clock stands, so this waits on the
        // wall clock. Advancing the engine clock instead would bring on repeats.
        ASSERT_TRUE(WaitFor([&] { return !client.events.Of(c.event).empty(); })) << "event " << c.event;

        const auto logins = Received("login", 0);
        ASSERT_EQ(logins.size(), 1u);
        const json& login = logins[0];
        EXPECT_EQ(login["form"], c.longForm ? "long" : "short");
        EXPECT_EQ(login["user"], kUser);
        EXPECT_EQ(login["version"], 734);
        EXPECT_EQ(login["token"], c.longForm ? kToken + 1 : kToken);
        if (c.longForm) {
            EXPECT_EQ(login["device"], "device-7f3a");
            EXPECT_EQ(login["client_type"], 3);
        }
        EXPECT_TRUE(login["reliable"].get<bool>()) << "a login asks for an ECHO";

        client.Barrier();  // the login's ECHO is in: it is never re-sent
        if (c.event == kAvsEventLogin) {
            // A nonzero result ends the login: no repeats, one event.
            engine.clock.Advance(4000);
            // Four seconds are more than the 3000 ms in which a pending login repeats and times
            // out, so a login that was not ended would show up here as a second packet or a second
            // event.
            const auto all = client.Flush();
            EXPECT_EQ(CountIf(all, [](const json& e) { return e["kind"] == "login"; }), 1);
            const auto e = client.events.Of(kAvsEventLogin);
            ASSERT_EQ(e.size(), 1u);
            EXPECT_EQ(e[0].u16, c.result);
            EXPECT_TRUE(client.events.Of(kAvsEventToken).empty());
        } else {
            // A reply with another token leaves the login pending: every repeat is answered
            // the same way until the time-out gives event 3 with 0.
            for (size_t sent = 2; sent <= 60; ++sent) {
                // A pending login goes out again every 50 ms. The first was sent at 0, so number 2
                // leaves at 50 and number 60 at 2950.
                engine.clock.Advance(50);
                ASSERT_TRUE(WaitFor([&] { return Received("login", 0).size() >= sent; }));
                // The ECHO has to be read before the next step, or the same packet would be sent
                // again and counted as a further login.
                client.Barrier();
            }
            // This is the sixtieth step: 3000 ms after the first login the time-out comes instead
            // of another repeat.
            engine.clock.Advance(50);
            // All 60 logins were answered with the wrong token, and each answer raises its own
            // event. They are handled on the receive thread, so the last may come after the clock
            // has stopped.
            ASSERT_TRUE(WaitFor([&] { return client.events.Of(kAvsEventToken).size() == 60; }))
                << client.events.Of(kAvsEventToken).size() << " of 60 answers handled";
            for (const auto& e : client.events.Of(kAvsEventToken))
                EXPECT_EQ(e.u16, 1);
            const auto login3 = client.events.Of(kAvsEventLogin);
            ASSERT_EQ(login3.size(), 1u);
            EXPECT_EQ(login3[0].u16, 0);
        }
    }
}

// Two mechanisms overlap here. The login timer makes a new packet every 50 ms, and the resending
// of unacknowledged packets makes copies of each. With ECHOs the 60 logins arrive once each;
// without them two resend rounds make it 60 x 3 = 180.
TEST(SessionLogin, SilentServerGetsTheRepeatsThenEventThreeWithZero)
{
    ASSERT_TRUE(Service().started()) << Service().error();
    // Every login asks for an ECHO and is kept for two resend rounds until it comes.
    for (bool echo : {true, false}) {
        SCOPED_TRACE(echo ? "ECHO on" : "ECHO off");
        ScopedEngineClock engine{kStart};
        Engine client;
        ASSERT_TRUE(client.opened());
        engine.clock.Quiesce();
        ASSERT_FALSE(Command("session", {{"login", "silent"}, {"echo", echo}}).is_null());
        // Taken while the clock stands, so the time-out can be checked to the millisecond: 60
        // steps of 50 are 3000.
        const uint32_t t0 = AvsTickMs();
        ASSERT_EQ(client.Connect(0, false), 1);
        for (size_t sent = 2; sent <= 60; ++sent) {
            engine.clock.Advance(50);
            // Copies are left out of the count. With the ECHO off they would otherwise reach the
            // number before the new login had arrived.
            ASSERT_TRUE(WaitFor([&] { return NonRepeats(Received("login", 0)).size() >= sent; }))
                << "repeat " << sent - 1;
            if (echo)
                client.Barrier();  // its ECHO is in before time moves on
        }
        engine.clock.Advance(50);
        const auto login3 = client.events.Of(kAvsEventLogin);
        ASSERT_EQ(login3.size(), 1u);
        EXPECT_EQ(login3[0].u16, 0);
        EXPECT_EQ(login3[0].tick - t0, 3000u);

        // The last logins still have resend rounds ahead of them when the time-out comes. The
        // extra time lets these finish and would also reveal a login sent after the time-out.
        engine.clock.Advance(5000);
        const auto logins = OfKind(client.Flush(), "login");
        const auto firsts = NonRepeats(logins);
        EXPECT_EQ(firsts.size(), 60u) << "the first login and 59 repeats, no more after the time-out";
        EXPECT_EQ(logins.size(), echo ? 60u : 180u) << "each unacknowledged login is re-sent in two rounds";
        // The total alone could hide one packet sent four times and another twice, so the copies
        // are counted for each sequence number.
        std::map<int, int> copies;
        for (const auto& e : logins)
            ++copies[e["rtp_seq"].get<int>()];
        EXPECT_EQ(copies.size(), 60u) << "every repeat is a new packet";
        for (const auto& [seq, n] : copies)
            EXPECT_EQ(n, echo ? 1 : 3) << "sequence " << seq;
        EXPECT_EQ(client.events.Of(kAvsEventLogin).size(), 1u);
    }
}

// A login state message ends the pending login like a reply does, but raises no event 3. An
// application waiting for that event gets neither a result nor the time-out's 0.
TEST_F(Session, LoginStateStopsTheRepeatsWithoutAnEvent)
{
    ASSERT_FALSE(Command("session", {{"login", "silent"}}).is_null());
    ASSERT_EQ(client.Connect(0, false), 1);
    // Two steps of 50 ms give two repeats, so three logins are out before the state message is
    // sent.
    engine.clock.Advance(100);
    ASSERT_TRUE(WaitFor([&] { return Received("login", 0).size() == 3; }));
    ASSERT_FALSE(Command("login_state", {{"result", 2}}).is_null());
    // The message has to be read before the clock moves on; otherwise a fourth login would leave
    // at the next 50 ms.
    client.Barrier();
    engine.clock.Advance(4000);
    const auto all = client.Flush();
    EXPECT_EQ(CountIf(all, [](const json& e) { return e["kind"] == "login"; }), 3);
    EXPECT_TRUE(client.events.Of(kAvsEventLogin).empty());
}

// A request leaves as ten copies at once. An ECHO stops it there; without one, two resend rounds
// follow and make 30. The ECHO and the answer are separate: in the silent case the copies stop at
// 10 although no confirmation comes.
TEST(SessionSwitch, RequestsAreAnsweredOnceAndTheirEchoStopsTheResends)
{
    ASSERT_TRUE(Service().started()) << Service().error();
    struct Case {
        const char* name;
        int mic;
        int kind;  // 1 audio, 2 video
        int on;
        json settings;
        size_t datagrams;  // at the server after the resend rounds
        bool confirmed;
    };
    const Case cases[] = {
        {"microphone 1 audio off", 1, 1, 0, {{"echo", true}}, 10, true},
        {"microphone 3 video on, no ECHO", 3, 2, 1, {{"echo", false}}, 30, true},
        {"microphone 2 audio on, no answer", 2, 1, 1, {{"switch", "silent"}}, 10, false},
        {"microphone 0 cannot be switched at the server", 0, 1, 0, json::object(), 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEngineClock engine{kStart};
        Engine client;
        ASSERT_TRUE(client.opened());
        engine.clock.Quiesce();
        ASSERT_FALSE(Command("session", c.settings).is_null());
        ASSERT_EQ(client.Connect(), 1);
        // All four microphones get their own channels, 100 to 103 for audio and 200 to 203 for
        // video, so a request that picked the wrong microphone or kind would carry a wrong
        // channel.
        for (int mic = 0; mic < 4; ++mic) {
            ASSERT_EQ(AvsOpenMic(mic), 1);
            const RKN_STRU_AUDIO_INFO a{4, 44100, 96, 2, 16, 100u + static_cast<uint32_t>(mic)};
            const RKN_STRU_VIDEO_INFO v{7, 15, 352, 288, 24, 200u + static_cast<uint32_t>(mic)};
            ASSERT_EQ(AvsSetMicAudioInfo(mic, &a), 1);
            ASSERT_EQ(AvsSetMicVideoInfo(mic, &v), 1);
        }
        const uint32_t channel = (c.kind == 1 ? 100u : 200u) + static_cast<uint32_t>(c.mic);
        // The call returns 1 for microphone 0 too, although nothing is sent for it. The return
        // value therefore does not tell whether a request went out.
        EXPECT_EQ(c.kind == 1 ? AvsSwitchMicAudio(static_cast<uint32_t>(c.mic), c.on, 0)
                              : AvsSwitchMicVideo(static_cast<uint32_t>(c.mic), c.on, 0),
                  1);
        if (c.datagrams > 0) {
            // The first ten copies must be at the server before time moves, as its ECHO is what
            // ends the resending.
            ASSERT_TRUE(WaitFor([&] { return Received("switch", 0).size() >= 10; }));
        }
        // With the ECHO read before the clock steps, no resend round starts. Without this barrier
        // the cases with an ECHO could reach more than 10.
        client.Barrier();
        engine.clock.Advance(3000);
        const auto requests = OfKind(client.Flush(), "switch");
        EXPECT_EQ(requests.size(), c.datagrams);
        // For microphone 0 the list is empty and the loop does not run, so requests[0] is read
        // only where it exists.
        for (const auto& r : requests) {
            EXPECT_EQ(r["user"], kUser);
            EXPECT_EQ(r["mic"], c.mic);
            EXPECT_EQ(r["channel"], channel);
            EXPECT_EQ(r["stream_kind"], c.kind);
            EXPECT_EQ(r["on"], c.on);
            EXPECT_EQ(r["rtp_seq"], requests[0]["rtp_seq"]) << "copies of one packet";
        }
        // The server marks just one of the 10 or 30 copies as answered, so the client gets one
        // confirmation for the whole request.
        EXPECT_EQ(CountIf(requests, [](const json& r) { return r.value("answered", false); }), c.confirmed ? 1 : 0);
        if (c.confirmed) {
            ASSERT_TRUE(WaitFor([&] { return !client.events.Of(kAvsEventSwitch).empty(); })) << "event 7";
        }
        client.Barrier();
        const auto confirms = client.events.Of(kAvsEventSwitch);
        // Stops the test before confirms[0] is read from an empty list. For the unconfirmed cases
        // it shows that three seconds brought no event.
        ASSERT_EQ(confirms.size(), c.confirmed ? 1u : 0u);
        if (c.confirmed) {
            EXPECT_EQ(confirms[0].sw.userId, kUser);
            EXPECT_EQ(confirms[0].sw.micIndex, c.mic);
            EXPECT_EQ(confirms[0].sw.channelId, static_cast<int32_t>(channel));
            EXPECT_EQ(confirms[0].sw.kind, c.kind);
            EXPECT_EQ(confirms[0].sw.on, c.on);
        }
    }
}

// The period counts from the connection: nothing at 9999 ms, one keep-alive at 10000. The clock
// stands while the client connects, so the limit can be tested to the millisecond.
TEST_F(Session, KeepAlivesEveryTenSecondsToThePrimary)
{
    ASSERT_EQ(client.Connect(), 1);
    engine.clock.Advance(9999);
    // Flush returns everything the server has received so far, not just what is new. That is why
    // the later call expects 2 and not 1.
    auto keepAlives = [&] { return OfKind(client.Flush(), "keepalive"); };
    EXPECT_TRUE(keepAlives().empty());
    engine.clock.Advance(1);
    auto k = keepAlives();
    ASSERT_EQ(k.size(), 1u);
    EXPECT_EQ(k[0]["user"], kUser);
    EXPECT_EQ(k[0]["value"], 1);
    EXPECT_EQ(k[0]["token"], kToken);
    EXPECT_EQ(k[0]["server"], 0);
    EXPECT_FALSE(k[0]["reliable"].get<bool>()) << "a keep-alive is sent once, unacknowledged";
    engine.clock.Advance(10000);
    EXPECT_EQ(keepAlives().size(), 2u);
}

// A stream without media opens a starved window of 1000 ms again and again, and in it the client
// asks with keep-alives of value 100. An answer closes the window after the first of them;
// otherwise three are sent. The link is reported lost after the third unanswered window, and only
// if the server has pushed a token before.
TEST(SessionStarvation, WindowsKeepAlivesAndLinkLoss)
{
    ASSERT_TRUE(Service().started()) << Service().error();
    struct Case {
        const char* name;
        const char* keepAlive;
        const char* answerSize;
        bool push;
        int perWindow;  // keep-alives with value 100 in each window
        bool linkLost;
    };
    const Case cases[] = {
        {"unanswered, no token push", "silent", "listed", false, 3, false},
        {"unanswered after a token push", "silent", "listed", true, 3, true},
        // The pushed token in the keep-alives shows that a push of that size was read.
        {"answered with 20 bytes after a 24-byte push", "answer", "listed", true, 1, false},
        {"answered with 18 bytes after a 22-byte push", "answer", "stated", true, 1, false},
    };
    constexpr int32_t kPushed = 5151;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEngineClock engine{kStart};
        Engine client;
        ASSERT_TRUE(client.opened());
        engine.clock.Quiesce();
        ASSERT_FALSE(Command("session", {{"keepalive", c.keepAlive}, {"answer_size", c.answerSize}}).is_null());
        ASSERT_EQ(client.Connect(), 1);
        ASSERT_NO_FATAL_FAILURE(client.StartMic(1, nullptr, 401, 0));  // a stream that gets no media
        // The push has to be read before the clock starts, because even the first windowed
        // keep-alive is expected to carry the new token.
        if (c.push) {
            ASSERT_FALSE(Command("token_push", {{"token", kPushed}}).is_null());
            client.Barrier();
        }
        // Steps of one heartbeat tick: each keep-alive is seen at the tick that sent it
        // (the server is asked only after a step that sent something).
        std::vector<std::pair<uint32_t, json>> windowed;
        std::vector<json> periodic;
        size_t seen = 0;
        // A changed control sequence number is the sign that the client sent something. Comparing
        // it first spares a round trip to the server in most of the 340 steps.
        uint16_t sequence = client.LastControlSequence();
        for (int step = 0; step < 340; ++step) {
            engine.clock.Advance(50);
            const uint32_t now = AvsTickMs();
            if (client.LastControlSequence() == sequence)
                continue;
            sequence = client.LastControlSequence();
            const auto k = OfKind(client.Flush(), "keepalive");
            const size_t before = seen;
            // The server's list grows with each Flush, so seen marks where the new entries begin.
            // Without it earlier keep-alives would be stored again under a later tick.
            for (; seen < k.size(); ++seen) {
                if (k[seen]["value"] == 100)
                    windowed.emplace_back(now, k[seen]);
                else
                    periodic.push_back(k[seen]);
            }
            // The answers come back on the client's receive thread, not on the stepped
            // clock: the clock waits until they are read (an answer to the periodic
            // keep-alive read late would close the next window before its keep-alive).
            if (seen > before && std::string(c.keepAlive) == "answer") {
                client.Barrier();
                // Read again after the barrier, so that control packets sent in the meantime do
                // not make the next step look like one with a keep-alive.
                sequence = client.LastControlSequence();
            }
        }
        // The run lasts 340 x 50 ms = 17 s. The ordinary ten-second keep-alive falls in it once,
        // the next being due at 20 s.
        EXPECT_EQ(periodic.size(), 1u);
        ASSERT_EQ(windowed.size(), static_cast<size_t>(3 * c.perWindow)) << "three starved windows in 17 s";
        for (size_t i = 0; i < windowed.size(); ++i) {
            EXPECT_EQ(windowed[i].second["user"], kUser);
            EXPECT_EQ(windowed[i].second["token"], c.push ? kPushed : kToken) << "the pushed token is used";
            // With three keep-alives a window, indexes 1, 2, 4, 5, 7 and 8 follow one of the same
            // window, while 3 and 6 open a new one. With one a window the remainder is 0 for each
            // index, so just the distance between windows is checked. Index 0 has no predecessor.
            if (i % c.perWindow) {
                EXPECT_EQ(windowed[i].first - windowed[i - 1].first, 300u) << "at 900, 600 and 300 ms left";
            } else if (i) {
                EXPECT_GT(windowed[i].first - windowed[i - 1].first, 4000u) << "a new window";
            }
        }
        const auto lost = client.events.Of(kAvsEventLinkLost);
        // The silent case without a push goes through the same three windows and must still end
        // with no event.
        ASSERT_EQ(lost.size(), c.linkLost ? 1u : 0u);
        if (c.linkLost) {
            EXPECT_EQ(lost[0].u16, 0);
            // The third window opened 100 ms before its first keep-alive and ends 1000 ms later.
            EXPECT_EQ(lost[0].tick - windowed[6].first, 900u);
        }
    }
}

// Acknowledging and reporting follow different rules. All four lists are acknowledged, the stale
// ones too, but just those with a sequence above the last one reported raise an event. The message
// with sequence 1 gets neither.
TEST_F(Session, MicrophoneListsReportedOncePerNewerSequenceAndAcknowledged)
{
    ASSERT_EQ(client.Connect(), 1);
    const std::vector<std::vector<uint8_t>> payloads = {
        {1, 0, 0x39, 0x30, 0, 0, 0, 0, 0, 0, 0x65, 0, 0, 0},
        {2, 0, 0x11, 0x22, 0, 0, 0, 0, 0, 0, 0x66, 0, 0, 0, 0x67, 0, 0, 0},
        {3, 0},
        {4, 0, 0xAB, 0xCD, 0xEF, 0, 0, 0, 0, 0, 0x70, 0, 0, 0, 0x71, 0, 0, 0, 0x72, 0, 0, 0},
    };
    // Sequence 1 is no list; 10 is new, 10 again and 9 are stale, 12 is new.
    ASSERT_FALSE(Command("mic_list", {{"seq", 1}, {"payload", Hex(payloads[0])}}).is_null());
    // Sequence i goes with payload i, and the payloads all differ in their first byte, so a stale
    // list reported by mistake could be told from the right one.
    const int seqs[] = {10, 10, 9, 12};
    for (int i = 0; i < 4; ++i)
        ASSERT_FALSE(Command("mic_list", {{"seq", seqs[i]}, {"payload", Hex(payloads[static_cast<size_t>(i)])}}).is_null());
    // This waits for at least four; the exact number is asserted after the barrier, when a surplus
    // acknowledgement would have arrived as well.
    ASSERT_TRUE(WaitFor([&] { return Received("list_ack", 0).size() >= 4; }));
    client.Barrier();
    const auto acks = Received("list_ack");
    ASSERT_EQ(acks.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(acks[static_cast<size_t>(i)]["list_seq"], seqs[i]);
        EXPECT_EQ(acks[static_cast<size_t>(i)]["user"], kUser);
        EXPECT_EQ(acks[static_cast<size_t>(i)]["server"], 0);
        EXPECT_FALSE(acks[static_cast<size_t>(i)]["reliable"].get<bool>()) << "acknowledgements are sent once";
    }
    const auto lists = client.events.Of(kAvsEventMicList);
    ASSERT_EQ(lists.size(), 2u);
    // Pairs an event with the payload it must carry: event 0 has payload 0 and event 1 has payload
    // 3, as the two between are stale. The comparison covers the payload's own length, 14 and 22
    // bytes here, whatever the event's list holds behind it.
    for (auto [event, payload] : {std::pair{0, 0}, std::pair{1, 3}}) {
        const auto& p = payloads[static_cast<size_t>(payload)];
        EXPECT_EQ(std::vector<uint8_t>(lists[static_cast<size_t>(event)].list.begin(),
                                       lists[static_cast<size_t>(event)].list.begin() + static_cast<long>(p.size())),
                  p);
    }
}

// The client accepts messages from a server once it has logged in there. The same two messages, a
// list and a stream close, are sent by server 1 before and after the session moves to it, and take
// effect only the second time.
TEST_F(Session, OnlyTheServersOfTheSessionAreListenedTo)
{
    ASSERT_EQ(client.Connect(), 1);
    ASSERT_NO_FATAL_FAILURE(client.StartMic(1, nullptr, 501, 0));
    // Server 1 has had no login from this client, so the commands have to tell it where to send.
    // After the move they leave this out.
    const std::string me = client.ClientAddress();
    ASSERT_FALSE(me.empty());

    // Server 1 has never been logged in to: its list and its stream close are dropped.
    ASSERT_FALSE(Command("mic_list", {{"server", 1}, {"to", me}, {"seq", 50}, {"payload", "0100"}}).is_null());
    ASSERT_FALSE(Command("close_stream", {{"server", 1}, {"to", me}, {"ssrc", 501}}).is_null());
    // That nothing happened can be checked only once the client has had its chance to read both
    // messages.
    client.Barrier();
    EXPECT_TRUE(client.events.Of(kAvsEventMicList).empty());
    EXPECT_TRUE(client.EndPoint()->HasStream(501));

    // Moving the session to server 1 logs out of the primary, which stays the destination
    // of acknowledgements and keep-alives.
    ASSERT_EQ(client.Connect(1), 1);
    const auto login3 = client.events.Of(kAvsEventLogin);
    // The first of the two events belongs to the login at the primary, the second to the one at
    // server 1.
    ASSERT_EQ(login3.size(), 2u);
    EXPECT_EQ(login3[1].u16, 1);
    ASSERT_TRUE(WaitFor([&] { return !Received("logout", 0).empty(); })) << "logout at the primary";
    const auto logout = Received("logout", 0);
    EXPECT_EQ(logout[0]["user"], kUser);
    EXPECT_EQ(logout[0]["token"], kToken);
    // The logout goes to the server being left; one at server 1 would end the session just begun.
    EXPECT_TRUE(Received("logout", 1).empty());

    ASSERT_FALSE(Command("mic_list", {{"server", 1}, {"seq", 51}, {"payload", "0200"}}).is_null());
    // Acknowledgements at either server are looked at, so one sent to server 1 by mistake would be
    // found and fail the check of the destination.
    ASSERT_TRUE(WaitFor([&] { return !Received("list_ack").empty(); }));
    const auto acks = Received("list_ack");
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_EQ(acks[0]["server"], 0);
    EXPECT_EQ(acks[0]["list_seq"], 51);
    // A count of one also confirms that the earlier list, sequence 50, was dropped and not merely
    // reported late.
    EXPECT_EQ(client.events.Of(kAvsEventMicList).size(), 1u);

    ASSERT_FALSE(Command("close_stream", {{"server", 1}, {"ssrc", 501}}).is_null());
    EXPECT_TRUE(WaitFor([&] { return !client.EndPoint()->HasStream(501); })) << "closed by the session's server";

    // The clock has stood since the first connection, so ten seconds bring one keep-alive. A
    // second one, or one at server 1, would mean that the move had started another timer or
    // changed the destination.
    engine.clock.Advance(10000);
    const auto keepAlives = OfKind(client.Flush(), "keepalive");
    ASSERT_EQ(keepAlives.size(), 1u);
    EXPECT_EQ(keepAlives[0]["server"], 0);
}
