/*
 * Drives a kernel through its public calls against scripted gateways on loopback addresses, and
 * checks both ends of the exchange. Scripts go to the gateways with Post, requests leave through
 * base_, and time passes when a test steps or advances the clock. Entries then reads what the
 * gateways logged, while process_ holds the tasks posted to the main loop and the callbacks that
 * came out of them. The two numbers given to Converse are running totals for the whole test,
 * answers sent and tasks posted, so a login at the start already accounts for one of each. A
 * script has to be posted before the request it is meant to shape.
 */
#include "tests/omgsdk/GatewayFixture.h"
#include "tests/support/ProcessCounts.h"

#include <chrono>
#include <pthread.h>
#include <set>
#include <thread>

namespace omgtest {
namespace {

// Keeps the log's order and its duplicates, so index 0 is the first send and a host tried twice
// appears twice.
std::vector<std::string> GatewaysOf(const std::vector<json>& entries) {
    std::vector<std::string> hosts;
    for (const auto& entry : entries)
        hosts.push_back(entry["gateway"]);
    return hosts;
}

TEST_F(GatewayTest, LoginCarriesDigestDeviceAndIdsAndItsResultReachesTheMainLoop) {
    ASSERT_EQ(base_->Login("12345", "secret", "3.0.814.0", "dev-1", "7,8", 12), 1);
    // Checked before Converse lets any answer through, so the id can come only from the name
    // passed to Login.
    EXPECT_EQ(kernel_->UserId(), 12345) << "an all-digit name is the user id before the reply";
    Converse(1, 1);

    const auto logins = Entries("login");
    ASSERT_EQ(logins.size(), 1u);
    const json& login = logins[0];
    EXPECT_EQ(login["gateway"], Host(0));
    EXPECT_EQ(login["user_id"], 12345);
    EXPECT_EQ(login["need_reply"], 1);
    EXPECT_EQ(login["pack_kind"], 0);
    EXPECT_EQ(login["trailer"], 101010);
    const json expected = {
        {"user_name", "12345"},
        {"format", 24},
        {"password_digest", "5eb6893fbe62e1ffd356f5bf"},  // first 24 of MD5("secret")
        {"device", "dev-1"},
        {"version", "3.0.814.0"},
        {"reserved", ""},
        {"channel", "7,8"},
        {"anonymous", 0},
        {"value", 12},
        {"devices", {"dev-1", "dev-1", "dev-1", "dev-1", "dev-1"}},
    };
    // Comparing whole objects also fails on a missing or additional field, which separate lookups
    // would let pass.
    EXPECT_EQ(login["fields"], expected);

    const auto results = process_.Calls("login");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (json{{"call", "login"}, {"result", 1}, {"user_id", 12345}, {"reason", ""}, {"new_user", 0}}));
    EXPECT_EQ(kernel_->State(), COMGKernel::kLoggedIn);
    EXPECT_EQ(kernel_->Ticket(), 1234567u);
}

// Anonymous means that both name and password are empty: an empty name with the password "pw"
// still logs in as 0. A name that is not all digits, such as "abc12", puts user id 0 in the
// header.
TEST_F(GatewayTest, AnonymousAndNonNumericNames) {
    const struct {
        const char* name;
        const char* password;
        int anonymous;
        int headerUserId;
    } cases[] = {
        {"", "", 1, 0},
        {"abc12", "pw", 0, 0},
        {"", "pw", 0, 0},
    };
    // One counter serves for the logins, the answers and the posted tasks, because a case adds
    // exactly one of each. The refusal scripted for each case leaves the kernel logged out, ready
    // for the next Login.
    size_t answers = 0;
    for (const auto& c : cases) {
        Post("/gateway/login", {{"result", 0}, {"user_id", 0}, {"reason", "no"}});
        ASSERT_EQ(base_->Login(c.name, c.password, "3.0.814.0", "dev-1", "7,8", 12), 1);
        ++answers;
        Converse(answers, int(answers));
        const auto logins = Entries("login");
        ASSERT_EQ(logins.size(), answers);
        EXPECT_EQ(logins.back()["fields"]["anonymous"], c.anonymous) << c.name;
        EXPECT_EQ(logins.back()["user_id"], c.headerUserId) << c.name;
    }
}

TEST_F(GatewayTest, RefusedLoginIsReportedAndNeverRetriedByItself) {
    Post("/gateway/login", {{"result", 0}, {"reason", "wrong password"}, {"new_user", 1}});
    ASSERT_EQ(base_->Login("12345", "nope", "3.0.814.0", "dev-1", "7,8", 12), 1);
    Converse(1, 1);
    ASSERT_EQ(process_.Calls("login").size(), 1u);
    // The script sets new_user to 1 but the callback carries 0, so that flag is not passed on with
    // a refusal. The user id is still the one taken from the name.
    EXPECT_EQ(process_.Calls("login")[0],
              (json{{"call", "login"}, {"result", 0}, {"user_id", 12345}, {"reason", "wrong password"}, {"new_user", 0}}));
    EXPECT_EQ(kernel_->State(), COMGKernel::kLoggedOut);

    // Seven minutes cover both timers that could send something: the 30-second heartbeat and the
    // new login after five minutes.
    for (int minute = 0; minute < 7; ++minute)
        Step(60000);
    EXPECT_EQ(Entries("login").size(), 1u) << "no automatic login after a refusal";
    EXPECT_TRUE(Entries("heartbeat").empty());
}

TEST_F(GatewayTest, HeartbeatsAtTheirIntervalWhileRepliesKeepTheLogin) {
    LogIn();
    const uint64_t loggedIn = clock_.NowMs();
    // 331 s in one-second steps: past the 5-minute mark, every heartbeat answered. The
    // clock moves on only once every sent request has its reply, however slowly the
    // datagrams travel, so the kernel never reaches its resend time.
    // Waiting for replies moves the clock too; that slack widens each interval's bound.
    std::vector<uint64_t> seen;
    // slack[i] is the clock time spent waiting for replies since the previous heartbeat was noted.
    // It runs parallel to seen and to the logged heartbeats, so one index serves all three.
    std::vector<uint64_t> slack;
    uint64_t waited = 0;
    while (clock_.NowMs() - loggedIn < 331000) {
        Step(1000);
        // The wait is bounded at 400 passes of 5 ms real time, so a lost reply ends in the
        // assertion below instead of a hang. The simulated clock advances as well, because the
        // kernel's passes depend on it.
        for (int pass = 0; pass < 400 && kernel_->WaitingReplies() > 0; ++pass) {
            clock_.Advance(COMGKernel::kPassPauseMs);
            waited += COMGKernel::kPassPauseMs;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            loop_.runUntilIdle();
        }
        ASSERT_EQ(kernel_->WaitingReplies(), 0u) << "a heartbeat's reply never reached the kernel";
        const size_t heartbeats = Entries("heartbeat").size();
        // At most one new heartbeat per step is what keeps seen aligned with the log; a second one
        // in the same step would have no entry of its own.
        ASSERT_LE(heartbeats, seen.size() + 1) << "two heartbeats within one second";
        if (heartbeats > seen.size()) {
            seen.push_back(clock_.NowMs() - loggedIn);
            slack.push_back(waited);
            waited = 0;
        }
    }
    const auto heartbeats = Entries("heartbeat");
    // Due at 30, 60 and so on up to 330 s, which makes eleven within the 331 s.
    ASSERT_EQ(heartbeats.size(), 11u);
    for (size_t i = 0; i < heartbeats.size(); ++i) {
        EXPECT_EQ(heartbeats[i]["fields"], (json{{"user_id", 12345}, {"ticket", 1234567}}));
        EXPECT_EQ(heartbeats[i]["need_reply"], 1);
        EXPECT_EQ(heartbeats[i]["answered"], "reply");
        // Seen at the step it fell due, 30 s after the one before.
        const uint64_t previous = i == 0 ? 0 : seen[i - 1];
        // The first interval starts at the login and must be the full 30 s. Later ones start when
        // the previous heartbeat was noted, after its step and the wait for its reply, which can
        // be late. Noted at 30,400 and 60,000 ms, for example, two heartbeats are 29,600 ms apart
        // and still pass.
        EXPECT_GE(seen[i] - previous, i == 0 ? 30000u : 29000u) << "heartbeat " << i;
        EXPECT_LE(seen[i] - previous, 31000u + slack[i]) << "heartbeat " << i;
    }
    EXPECT_EQ(Entries("login").size(), 1u);
    EXPECT_EQ(process_.Calls("login").size(), 1u);
}

TEST_F(GatewayTest, WithheldHeartbeatRepliesLeadToANewLoginWithTheSameCredentials) {
    LogIn();
    Post("/gateway/answer", {{"type", 500}, {"mode", "none"}});
    // Stops one second short of five minutes to show that unanswered heartbeats alone do not bring
    // the new login forward. The next step takes the total to 301 s.
    Step(299000);
    EXPECT_EQ(Entries("login").size(), 1u);

    Step(2000);  // 5 minutes since the login's reply
    // The checks on logins and heartbeats below use this one snapshot, so datagrams logged later
    // cannot change the counts between them.
    const json log = AwaitLog([&](const json& l) { return Entries(l, "login").size() == 2; }, "a second login");
    const auto logins = Entries(log, "login");
    ASSERT_EQ(logins.size(), 2u);
    EXPECT_EQ(logins[1]["fields"], logins[0]["fields"]);
    // A resend repeats its sequence number, so a different one proves that this is a new request
    // with the same contents.
    EXPECT_NE(logins[1]["sequence"], logins[0]["sequence"]);

    // Nine heartbeats went out 30 s apart, each sent three times (two resends).
    std::map<int, int> sends;
    // Grouping by sequence number separates heartbeats from their resends. Nine fall due from 30
    // to 270 s; at 300 s the new login is due instead.
    for (const auto& heartbeat : Entries(log, "heartbeat"))
        ++sends[heartbeat["sequence"].get<int>()];
    EXPECT_EQ(sends.size(), 9u);
    for (const auto& [sequence, count] : sends)
        EXPECT_EQ(count, 3) << "heartbeat " << sequence;

    AwaitAnswers(2);
    Deliver(2);  // the two logins' answers; no heartbeat was answered
    EXPECT_EQ(process_.Calls("login").size(), 2u);
    EXPECT_EQ(kernel_->State(), COMGKernel::kLoggedIn);
}

// The network thread reads the clock a second behind the main thread: as if each of its
// readings was taken just before the main thread stamped the login answer.
class LaggingNetworkClock final : public IKernelClock {
public:
    explicit LaggingNetworkClock(IKernelClock& inner) : inner_(inner) {}
    // The thread is recognised by its name, which must match exactly or no lag is applied. Sixteen
    // bytes hold the longest name Linux allows, 15 characters and the terminator. The subtraction
    // is unsigned, so the inner clock must already read at least kLagMs when the network thread
    // asks.
    uint64_t NowMs() override {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        return inner_.NowMs() - (std::string(name) == "NetWorkThread" ? kLagMs : 0);
    }
    // Entering, leaving and waiting go straight to the inner clock, so both threads still take
    // part in the same simulated time and only the readings differ.
    void Enter() override { inner_.Enter(); }
    void Leave() override { inner_.Leave(); }
    void SleepMs(uint32_t milliseconds) override { inner_.SleepMs(milliseconds); }
    int Wait(CKernelWaitEvent& event, uint32_t milliseconds) override { return inner_.Wait(event, milliseconds); }
    uint32_t IoWaitMs(uint32_t limitMs) override { return inner_.IoWaitMs(limitMs); }

    static constexpr uint64_t kLagMs = 1000;

private:
    // Not owned; the inner clock has to outlive this wrapper.
    IKernelClock& inner_;
};

class GatewayLaggingClockTest : public GatewayTest {
protected:
    void SetUp() override {
        GatewayTest::SetUp();
        // A fatal assertion inside the base SetUp returns from that function only, so without this
        // check the kernel would be started on a half-built fixture.
        if (HasFatalFailure()) return;
        StartKernel(lagging_);
    }

    // Wraps a member of the base class, which is constructed before this one and destroyed after
    // it, so the reference stays valid.
    LaggingNetworkClock lagging_{clock_};
};

// The answer's stamp can be ahead of the time the network thread read for its pass. With unsigned
// milliseconds, a reading 1000 behind the stamp gives a difference near 2^64 instead of -1000,
// which would pass for more than the 300,000 ms that call for a new login, and likewise for more
// than a heartbeat interval.
TEST_F(GatewayLaggingClockTest, ALoginAnswerStampedAfterThePassReadTheClockIsNotFiveMinutesOld) {
    LogIn();
    // Several short passes give the network thread repeated chances to act on a wrong age while
    // hardly any time has gone by.
    for (int pass = 0; pass < 10; ++pass)
        Step(COMGKernel::kPassPauseMs);
    EXPECT_EQ(Entries("login").size(), 1u) << "logged in again right after the answer";
    EXPECT_TRUE(Entries("heartbeat").empty()) << "a heartbeat right after the answer";
    EXPECT_EQ(kernel_->State(), COMGKernel::kLoggedIn);

    // The network thread reads one second less, so 30 s on its side need 31 s on the main clock.
    Step(30000 + LaggingNetworkClock::kLagMs);
    AwaitLog([&](const json& l) { return !Entries(l, "heartbeat").empty(); }, "the first heartbeat");
    EXPECT_EQ(Entries("login").size(), 1u);
}

TEST_F(GatewayTest, SilentGatewayGetsTheLoginThreeTimesAcrossTheThreeHosts) {
    Post("/gateway/silence", {{"hosts", {Host(0), Host(1), Host(2)}}});
    ASSERT_EQ(base_->Login("12345", "secret", "3.0.814.0", "dev-1", "7,8", 12), 1);
    // One-second steps let each resend fall due and go out in turn, and sixty of them leave ample
    // time for a fourth send, which the exact count below would catch.
    for (int second = 0; second < 60; ++second)
        Step(1000);
    json log = AwaitLog([&](const json& l) { return Entries(l, "login").size() >= 3; }, "three logins");
    auto logins = Entries(log, "login");
    ASSERT_EQ(logins.size(), 3u);
    const auto first = GatewaysOf(logins);
    EXPECT_EQ(first[0], Host(0));
    EXPECT_EQ(std::set<std::string>(first.begin(), first.end()).size(), 3u) << "three different hosts";
    for (const auto& login : logins) {
        // The same sequence number shows three sends of one request, not three logins.
        EXPECT_EQ(login["sequence"], logins[0]["sequence"]);
        EXPECT_EQ(login["answered"], "silent");
    }
    EXPECT_TRUE(Entries(log, "heartbeat").empty());
    // Running out of resends is silent towards the application: no callback is made and no task is
    // posted.
    EXPECT_TRUE(process_.Calls().empty());
    EXPECT_EQ(process_.Posted(), 0);

    // The next login starts at the last host chosen. Its first failover marks that host
    // (so all three are marked) and picks either other; the second clears the marks,
    // marks the current host and moves on to one of the two others.
    ASSERT_EQ(base_->Login("12345", "secret", "3.0.814.0", "dev-1", "7,8", 12), 1);
    for (int second = 0; second < 60; ++second)
        Step(1000);
    log = AwaitLog([&](const json& l) { return Entries(l, "login").size() >= 6; }, "six logins");
    logins = Entries(log, "login");
    ASSERT_EQ(logins.size(), 6u);
    // The log is cumulative, so entries 3 to 5 are the sends of the second login.
    const auto second = GatewaysOf({logins.begin() + 3, logins.end()});
    EXPECT_EQ(second[0], first[2]);
    EXPECT_NE(second[1], second[0]);
    // Only neighbours are compared, because the third send may return to the starting host. After
    // hosts 0, 1, 2 the second login starts at 2, may move to 0, and from there may pick 1 or 2.
    EXPECT_NE(second[2], second[1]);
    EXPECT_TRUE(process_.Calls().empty());
}

TEST_F(GatewayTest, RedirectMovesTheLoginAndLaterRequestsToTheNewAddress) {
    Post("/gateway/redirect");
    ASSERT_EQ(base_->Login("12345", "secret", "3.0.814.0", "dev-1", "7,8", 12), 1);
    // The redirect takes one answer and one task but makes no login callback, which is why a
    // single call is expected after both exchanges.
    Converse(1, 1);  // the redirect; the kernel logs in again at once
    Converse(2, 2);
    EXPECT_EQ(GatewaysOf(Entries("login")), (std::vector<std::string>{Host(0), "127.0.0.4"}));
    ASSERT_EQ(process_.Calls("login").size(), 1u);
    EXPECT_EQ(process_.Calls("login")[0]["result"], 1);
    EXPECT_EQ(kernel_->RedirectHost(), "127.0.0.4");

    ASSERT_EQ(base_->GetUserInfo(777), 1);
    Converse(3, 3);
    const auto asked = Entries("get_user_info");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0]["gateway"], "127.0.0.4");
    // Long enough for a resend of the first login to fall due if it were still waiting for its
    // answer.
    Step(20000);
    EXPECT_EQ(Entries("login").size(), 2u) << "the redirect answered the first login; no resend";

    // The redirect address holds until a failover: with it silent, the next login's
    // first resend goes to the first gateway host and the second to one of the others.
    Post("/gateway/silence", {{"hosts", {"127.0.0.4", Host(0), Host(1), Host(2)}}});
    ASSERT_EQ(base_->Login("12345", "secret", "3.0.814.0", "dev-1", "7,8", 12), 1);
    for (int second = 0; second < 20; ++second)
        Step(1000);
    const json log = AwaitLog([&](const json& l) { return Entries(l, "login").size() >= 5; }, "five logins");
    // Indexes 0 and 1 belong to the redirected login above; 2 to 4 are the three sends of the new
    // one.
    const auto hosts = GatewaysOf(Entries(log, "login"));
    ASSERT_EQ(hosts.size(), 5u);
    EXPECT_EQ(hosts[2], "127.0.0.4");
    EXPECT_EQ(hosts[3], Host(0));
    EXPECT_TRUE(hosts[4] == Host(1) || hosts[4] == Host(2)) << hosts[4];
    // The failover drops the redirect for good, so the kernel is back to choosing among its
    // gateway hosts.
    EXPECT_EQ(kernel_->RedirectHost(), "");
}

TEST_F(GatewayTest, LoginResultAndRedirectOutsideALoginAreIgnored) {
    LogIn();
    // The values differ from those of the login in force, so accepting either notice would show:
    // user id 999 instead of 12345, or a redirect host that is no longer empty.
    const json notices[] = {
        {{"type", 103}, {"fields", {{"result", 1}, {"user_id", 999}, {"ticket", 5}, {"reason", ""}, {"new_user", 1}}}},
        {{"type", 1}, {"fields", {{"reserved", 0}, {"reserved_byte", 0}, {"address", "127.0.0.4"}, {"port", gateways_[3].port}}}},
    };
    int posted = 1;
    size_t answers = 1;
    for (const auto& notice : notices) {
        Post("/gateway/notice", notice);
        // Both notices are still posted as tasks, so they are discarded when the main loop handles
        // them and not on arrival.
        Converse(++answers, ++posted);
    }
    EXPECT_EQ(process_.Calls("login").size(), 1u);
    EXPECT_EQ(kernel_->UserId(), 12345);
    EXPECT_EQ(kernel_->RedirectHost(), "");
    Step(1000);
    EXPECT_EQ(Entries("login").size(), 1u) << "no login after an unasked redirect";
}

// Here the id is zero both before and after the reply: "guest" is not a number and the scripted
// result says 0. The 65 s would otherwise bring two heartbeats.
TEST_F(GatewayTest, NoHeartbeatWhileTheUserIdIsZero) {
    Post("/gateway/login", {{"result", 1}, {"user_id", 0}});
    LogIn("guest");
    EXPECT_EQ(kernel_->UserId(), 0);
    for (int second = 0; second < 65; ++second)
        Step(1000);
    EXPECT_TRUE(Entries("heartbeat").empty());
}

TEST_F(GatewayTest, StatusNoticeWithFlagZeroForTheOwnUserLogsOut) {
    LogIn();
    int posted = process_.Posted();
    size_t answers = 1;
    // Each entry misses one of the two conditions: the first has the wrong flag, the second the
    // wrong user. Both still become tasks, so the counters advance although nothing is reported.
    const json ignored[] = {
        {{"flag", 1}},
        {{"flag", 0}, {"user_id", 999}},
    };
    for (const auto& notice : ignored) {
        Post("/gateway/status", notice);
        Converse(++answers, ++posted);
        EXPECT_TRUE(process_.Calls("status").empty()) << notice.dump();
        EXPECT_EQ(kernel_->State(), COMGKernel::kLoggedIn) << notice.dump();
    }

    Post("/gateway/status", {{"flag", 0}});
    Converse(++answers, ++posted);
    ASSERT_EQ(process_.Calls("status").size(), 1u);
    EXPECT_EQ(process_.Calls("status")[0], (json{{"call", "status"}, {"user_id", 12345}, {"type", 0}}));
    // The notice stops the kernel as well as the login. The ticket goes back to all ones, and
    // later requests return 0 without being sent.
    EXPECT_FALSE(kernel_->IsStarted());
    EXPECT_EQ(kernel_->Ticket(), 0xFFFFFFFFu);

    Step(120000);
    EXPECT_TRUE(Entries("heartbeat").empty()) << "a stopped kernel sends nothing";
    EXPECT_EQ(base_->GetUserInfo(777), 0);
}

TEST_F(GatewayTest, ReplyFromAnAddressTheSessionDoesNotTalkToIsIgnored) {
    LogIn();
    // The client's own address as the gateway saw it. Host(2) never received anything from this
    // client, so the script has to be told where to send.
    const std::string client = Entries("login")[0]["source"];
    Post("/gateway/status", {{"flag", 0}, {"host", Host(2)}, {"to", client}});
    // Waits until the datagram has really been sent; otherwise the passes below could finish
    // before it exists and prove nothing.
    AwaitAnswers(2);
    for (int pass = 0; pass < 10; ++pass)
        Step(COMGKernel::kPassPauseMs);
    EXPECT_EQ(process_.Posted(), 1) << "dropped before it became a task";
    EXPECT_TRUE(kernel_->IsStarted());

    // The same notice from the host in use does log out, which shows that the sender's address
    // made the difference above. Answers reach 3 but tasks only 2, as the dropped datagram never
    // became one.
    Post("/gateway/status", {{"flag", 0}, {"host", Host(0)}});
    Converse(3, 2);
    EXPECT_EQ(process_.Calls("status").size(), 1u);
}

TEST_F(GatewayTest, EveryRequestAndReplyRoundTripsWithExactFields) {
    LogIn();
    // Values sit at the edges of their fields: 65535 fills 16 bits, 255 fills 8, and 4,000,000,000
    // is above 2,147,483,647, so a signed 32-bit step on the way would turn it negative.
    Post("/gateway/user_info", {{"name", std::string(20, 'N')}, {"photo", 65535}, {"sex", 2}, {"online_time", 4000000000u},
                                {"birth_year", 2001}, {"birth_month", 12}, {"birth_day", 31}, {"country", 255},
                                {"province", "Zhejiang"}, {"city", "Hangzhou"}, {"introduction", std::string(400, 'i')},
                                {"mood", "calm"}, {"blood_type", "AB"}});
    Post("/gateway/values", {{"value_sum", 4294967295u},
                             {"items", {{{"service_type", 1}, {"level", 3}, {"grow", 700}},
                                        {{"service_type", 9}, {"level", 255}, {"grow", 123456789}}}}});
    Post("/gateway/rooms", {{"result", 1}, {"rooms", {{{"name", "Room One"}, {"id", 1001}},
                                                      {{"name", std::string(40, 'R')}, {"id", 4000000000u}}}}});
    Post("/gateway/change", {{"result", 1}, {"option", 3}});
    // A saved room's answer echoes the request's kind (the accounts would answer 11).
    Post("/gateway/store", {{"kinds", json::object()}});

    const ChangeSelfInfoItem items[] = {{3, "new name"}, {7, "mood text"}};
    const ChangeSelfInfoList list{2, items};
    // One row per request: its name in the gateway's log, how to send it, the fields the gateway
    // must decode, and the callback its reply must cause.
    struct Case {
        const char* request;
        std::function<int()> send;
        json fields;
        json call;
    };
    // The lambdas capture by reference, so list and the items it points to must stay alive and
    // unchanged until the loop has run.
    const Case cases[] = {
        {"get_user_info", [&] { return base_->GetUserInfo(777); }, {{"user_id", 777}, {"ticket", 1234567}},
         {{"call", "user_info"}, {"user_id", 777}, {"name", std::string(20, 'N')}, {"photo", 65535}, {"sex", 2},
          {"online_time", 4000000000u}, {"birth_year", 2001}, {"birth_month", 12}, {"birth_day", 31}, {"country", 255},
          {"province", "Zhejiang"}, {"city", "Hangzhou"}, {"introduction", std::string(400, 'i')}, {"mood", "calm"},
          {"blood_type", "AB"}}},
        {"get_user_value_info", [&] { return base_->GetUserValueInfo(888); },
         {{"zero", 0}, {"user_id", 888}, {"ticket", 1234567}},
         {{"call", "values"}, {"user_id", 888}, {"value_sum", 4294967295u},
          {"items", {{{"service_type", 1}, {"level", 3}, {"grow", 700}},
                     {{"service_type", 9}, {"level", 255}, {"grow", 123456789}}}}}},
        {"download_hall_room", [&] { return base_->DownloadHallRoom(); }, {{"ticket", 1234567}, {"user_id", 12345}},
         {{"call", "rooms"},
          {"rooms", {{{"name", "Room One"}, {"id", 1001}}, {{"name", std::string(40, 'R')}, {"id", 4000000000u}}}}}},
        {"change_self_info", [&] { return base_->ChangeSelfInfo(&list); },
         {{"user_id", 12345}, {"ticket", 1234567},
          {"items", {{{"option", 3}, {"value", "new name"}}, {{"option", 7}, {"value", "mood text"}}}}, {"final", 8}},
         {{"call", "change"}, {"result", 1}, {"option", 3}, {"user_id", 12345}}},
        {"store_room", [&] { return base_->StoreRoomID(1, 5005, std::string(40, 'S').c_str()); },
         {{"ticket", 1234567}, {"user_id", 12345}, {"kind", 1}, {"room_id", 5005}, {"room_name", std::string(40, 'S')}},
         {{"call", "store"}, {"user_id", 12345}, {"room_id", 5005}, {"kind", 1}, {"room_name", std::string(40, 'S')}}},
    };
    size_t answers = 1;
    for (const auto& c : cases) {
        const size_t callsBefore = process_.Calls().size();
        ASSERT_EQ(c.send(), 1) << c.request;
        Converse(++answers, process_.Posted() + 1);
        const auto requests = Entries(c.request);
        ASSERT_EQ(requests.size(), 1u) << c.request;
        EXPECT_EQ(requests[0]["fields"], c.fields) << c.request;
        EXPECT_EQ(requests[0]["user_id"], 12345) << c.request;
        const auto calls = process_.Calls();
        // Exactly one more callback than before, so the last entry is the one this request caused.
        ASSERT_EQ(calls.size(), callsBefore + 1) << c.request;
        EXPECT_EQ(calls.back(), c.call) << c.request;
    }

    // A status change is sent without the need-reply flag and never answered.
    ASSERT_EQ(base_->ChangeStatus(2, 1), 1);
    // Converse would wait for an answer that never comes, so a single pass sends the request and
    // the log is watched instead.
    Step(COMGKernel::kPassPauseMs);
    const json log = AwaitLog([&](const json& l) { return !Entries(l, "change_status").empty(); }, "change_status");
    const auto status = Entries(log, "change_status")[0];
    EXPECT_EQ(status["fields"], (json{{"user_id", 12345}, {"status", 2}, {"flag", 1}, {"ticket", 1234567}}));
    EXPECT_EQ(status["need_reply"], 0);
    EXPECT_EQ(status["answered"], "untracked");
    Step(20000);
    EXPECT_EQ(Entries("change_status").size(), 1u);
    EXPECT_EQ(kernel_->State(), COMGKernel::kLoggedIn) << "flag 1 keeps the login";
}

// A result of 0 keeps the reply from the application, while a result of 1 with an empty list is
// still reported, with zero rooms. In both cases the reply arrives and becomes a task, so the
// result decides and not the number of rooms.
TEST_F(GatewayTest, RoomListResultDecidesWhetherTheApplicationHears) {
    LogIn();
    const struct {
        json script;
        bool called;
        size_t rooms;
    } cases[] = {
        {{{"result", 0}, {"rooms", json::array()}}, false, 0},
        {{{"result", 1}, {"rooms", json::array()}}, true, 0},
    };
    size_t answers = 1;
    for (const auto& c : cases) {
        Post("/gateway/rooms", c.script);
        const size_t before = process_.Calls("rooms").size();
        ASSERT_EQ(base_->DownloadHallRoom(), 1);
        Converse(++answers, process_.Posted() + 1);
        const auto calls = process_.Calls("rooms");
        ASSERT_EQ(calls.size(), before + (c.called ? 1 : 0)) << c.script.dump();
        if (c.called) {
            EXPECT_EQ(calls.back()["rooms"].size(), c.rooms);
        }
    }
}

TEST_F(GatewayTest, DuplicateReplyIsDeliveredOnce) {
    LogIn();
    Post("/gateway/answer", {{"type", 605}, {"copies", 2}});
    ASSERT_EQ(base_->GetUserInfo(777), 1);
    // The login and the two copies make three answers and three tasks: the second copy is posted
    // as well and is dropped only when the main loop handles it.
    Converse(3, 3);
    EXPECT_EQ(process_.Calls("user_info").size(), 1u);
}

TEST_F(GatewayTest, BareAcknowledgementStopsResendsWithoutACallback) {
    LogIn();
    const struct {
        const char* mode;
        size_t sends;
    } cases[] = {{"ack", 1}, {"none", 3}};
    // Running total over the cases, since the log is never cleared: 1 after the acknowledged
    // request, 4 after the unanswered one.
    size_t sent = 0;
    size_t answers = 1;
    for (const auto& c : cases) {
        Post("/gateway/answer", {{"type", 603}, {"mode", c.mode}});
        ASSERT_EQ(base_->GetUserValueInfo(888), 1);
        // With "none" no answer is sent, so there is nothing to wait for and the counter must stay
        // as it is.
        if (std::string(c.mode) == "ack")
            Converse(++answers, process_.Posted() + 1);
        for (int second = 0; second < 20; ++second)
            Step(1000);
        AwaitLog([&](const json& l) { return Entries(l, "get_user_value_info").size() >= sent + c.sends; }, c.mode);
        sent += c.sends;
        // The wait above is satisfied by enough entries; this check also rules out one too many.
        EXPECT_EQ(Entries("get_user_value_info").size(), sent) << c.mode;
        EXPECT_TRUE(process_.Calls("values").empty()) << c.mode;
        // Puts the answer mode for this type back to normal replies after the case.
        Post("/gateway/answer", {{"type", 603}, {"mode", "reply"}});
    }
}

TEST_F(GatewayTest, MalformedDatagramsAreDroppedAndTheKernelGoesOn) {
    LogIn();
    // Datagrams above the 3000-byte hand-over size never become tasks.
    const struct {
        json shape;
        bool becomesTask;
    } cases[] = {
        {{{"shape", "short"}}, true},
        {{{"shape", "outer_length_over"}}, true},
        {{{"shape", "empty_packet"}}, true},
        {{{"shape", "unaligned_packet"}}, true},
        {{{"shape", "declared_length_over"}}, true},
        {{{"shape", "body_short"}}, true},
        {{{"shape", "payload_length_over"}}, true},
        {{{"shape", "oversize"}}, false},
        {{{"shape", "oversize"}, {"size", 2100}}, true},
        {{{"shape", "oversize"}, {"size", 12000}}, false},
        {{{"shape", "garbage"}}, true},
        {{{"shape", "truncated_message"}}, true},
        {{{"shape", "long_text"}}, true},
        {{{"shape", "unknown_type"}}, true},
    };
    size_t answers = 1;
    int posted = 1;
    for (const auto& c : cases) {
        Post("/gateway/malformed", c.shape);
        // A malformed datagram counts as an answer, so this confirms it was sent before its effect
        // is judged.
        AwaitAnswers(++answers);
        if (c.becomesTask) {
            Deliver(++posted);
        } else {
            // With no task to wait for, a few passes give the network thread time to pick the
            // datagram up and drop it.
            for (int pass = 0; pass < 3; ++pass)
                Step(COMGKernel::kPassPauseMs);
        }
        EXPECT_EQ(process_.Posted(), posted) << c.shape.dump();
        EXPECT_EQ(process_.Calls().size(), 1u) << c.shape.dump() << ": only the login's result";
        EXPECT_TRUE(kernel_->IsStarted()) << c.shape.dump();
    }
    EXPECT_EQ(kernel_->State(), COMGKernel::kLoggedIn);
    // After all the bad input, an ordinary request must still be sent, answered and reported.
    ASSERT_EQ(base_->GetUserInfo(777), 1);
    Converse(++answers, ++posted);
    EXPECT_EQ(process_.Calls("user_info").size(), 1u);
}

TEST_F(GatewayTest, RequestsThatCannotBeSentAreRefused) {
    EXPECT_EQ(base_->GetUserInfo(777), 0) << "not logged in";
    EXPECT_EQ(base_->DownloadHallRoom(), 0);
    EXPECT_EQ(base_->ChangeStatus(0, 1), 0);
    LogIn();

    std::vector<ChangeSelfInfoItem> fiveLong(5, ChangeSelfInfoItem{1, nullptr});
    const std::string longValue(250, 'v');
    for (auto& item : fiveLong)
        item.value = longValue.c_str();
    // Points into fiveLong, whose items point into longValue, so both must outlive the list. The
    // second list below uses the same items with a count of four, so the count alone separates
    // refusal from success.
    const ChangeSelfInfoList tooLarge{5, fiveLong.data()};
    const struct {
        const char* name;
        std::function<int()> send;
    } refused[] = {
        {"room name of 41 bytes", [&] { return base_->StoreRoomID(1, 5, std::string(41, 'r').c_str()); }},
        {"five values of 200 bytes exceed a datagram", [&] { return base_->ChangeSelfInfo(&tooLarge); }},
        {"list without items", [&] { return base_->ChangeSelfInfo(nullptr); }},
    };
    for (const auto& c : refused)
        EXPECT_EQ(c.send(), 0) << c.name;
    // Gives a request that was wrongly queued time to reach the gateway, so that the empty log
    // entries mean something.
    Step(1000);
    const json log = Log();
    EXPECT_TRUE(Entries(log, "store_room").empty());
    EXPECT_TRUE(Entries(log, "change_self_info").empty());
    EXPECT_TRUE(Entries(log, "malformed").empty());

    // Values are cut to 200 bytes; four of them fit.
    const ChangeSelfInfoList fourCut{4, fiveLong.data()};
    ASSERT_EQ(base_->ChangeSelfInfo(&fourCut), 1);
    Converse(2, process_.Posted() + 1);
    const auto change = Entries("change_self_info");
    ASSERT_EQ(change.size(), 1u);
    // Item 3 is the last of the four, so this also shows that the list was not shortened.
    EXPECT_EQ(change[0]["fields"]["items"][3]["value"], std::string(200, 'v'));
}

TEST_F(GatewayTest, LoginLogoutCyclesKeepThreadAndDescriptorCounts) {
    // One full cycle runs before the baseline is taken, so whatever the first login sets up for
    // good is not counted as growth.
    LogIn();
    ASSERT_EQ(base_->Logout(), 1);
    const int threads = process_counts::threadCount();
    const int descriptors = process_counts::descriptorCount();
    // Two hundred cycles make even one thread or descriptor left behind per cycle stand out
    // clearly. Nothing waits for the gateway's answer, so Logout can come while a login is still
    // pending.
    for (int cycle = 0; cycle < 200; ++cycle) {
        ASSERT_EQ(base_->Login("12345", "secret", "3.0.814.0", "dev-1", "7,8", 12), 1);
        clock_.Advance(COMGKernel::kPassPauseMs);
        ASSERT_EQ(base_->Logout(), 1);
    }
    // Runs tasks still queued from the cycles first, so nothing they hold affects the counts.
    loop_.runUntilIdle();
    EXPECT_EQ(process_counts::threadCountSettledAt(threads), threads);
    EXPECT_EQ(process_counts::descriptorCount(), descriptors);
    EXPECT_EQ(clock_.Participants(), 1) << "only the network thread remains";
}

}  // namespace
}  // namespace omgtest
