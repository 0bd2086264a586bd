#include "RoomKernel/base/Md5.h"
#include "tests/roomkernel/SessionFixture.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

using namespace roomkernel_test;

namespace {

using RoomSession = SessionFixture;

TEST_F(RoomSession, HallLoginCarriesTheExactFields) {
    LoopbackServer server;
    auto peer = Enter(server, 123);
    ASSERT_TRUE(WaitForBody(*peer, 5372));
    char digest[33];
    CMd5::HexDigest("secret", 6, digest);
    Le expected;
    expected.u16(5372).text("2.41.390").u32(123).i64(88).text("tester").u16(7).text("pw").u8(12).u32(0);
    expected.text(std::string(digest + 5, 24)).u8(0).u8(17);
    for (int key = 0; key < 16; ++key)
        expected.u32(key).u32(1).text("");
    expected.u32(16).u32(6).text("iPhone");
    EXPECT_EQ(peer->Bodies(), std::vector<std::string>{expected.str()});
}

TEST_F(RoomSession, EmptyDeviceTextGivesAnEmptyLastProperty) {
    LoopbackServer server;
    auto peer = Enter(server, 5, "");
    ASSERT_TRUE(WaitForBody(*peer, 5372));
    const std::string login = peer->Bodies()[0];
    // 17 properties: 16 x 10 bytes + 10 bytes at the end of the body.
    Le properties;
    for (int key = 0; key < 16; ++key)
        properties.u32(key).u32(1).text("");
    properties.u32(16).u32(0).text("");
    ASSERT_GE(login.size(), 170u);
    EXPECT_EQ(login.substr(login.size() - 170), properties.str());
}

TEST_F(RoomSession, LoginSucceedsAgreesAKeyAndDeliversEncipheredMessages) {
    LoopbackServer server;
    auto peer = Enter(server, 123);
    ASSERT_TRUE(WaitForBody(*peer, 5372));
    peer->Send(LoginResult(0, "", 0xABCDEF01, "the topic", "welcome", "roompw", -3, -(int64_t(1) << 40)));
    ASSERT_TRUE(WaitForBody(*peer, 5507));
    EXPECT_EQ(process.Calls(),
              std::vector<std::string>{"OnLoginSucc(2882400001,-3,-1099511627776,the topic,welcome,roompw)"});

    // Step 1: the 16-byte modulus with word count 4, for the user record's id.
    const std::string step1 = peer->BodiesOfType(5507)[0];
    LeReader reader(step1);
    reader.u(2);
    EXPECT_EQ(reader.u(4), 1u);
    EXPECT_EQ(reader.u(8), 88u);
    EXPECT_EQ(reader.u(4), 4u);
    EXPECT_EQ(reader.u(4), 16u);
    reader.raw(16);
    EXPECT_TRUE(reader.atEnd());

    ASSERT_TRUE(peer->AnswerModulus(step1));
    ASSERT_TRUE(WaitForBody(*peer, 5507, 2));
    ASSERT_TRUE(peer->TakePublicValue(peer->BodiesOfType(5507)[1]));

    // An enciphered login result proves both sides hold the same key.
    peer->Send(peer->Encrypted(LoginResult(3, "enciphered reason")));
    ASSERT_TRUE(Pump([&] { return process.Count("OnLoginFailed") == 1; }));
    EXPECT_EQ(process.Calls().back(), "OnLoginFailed(3,enciphered reason)");
}

TEST_F(RoomSession, FailureCodesOfTheLoginResult) {
    const struct {
        uint8_t result;
        int code;
    } cases[] = {{1, 2}, {2, 2}, {3, 3}, {4, 4}, {5, 1}, {7, 1}, {255, 1}};
    LoopbackServer server;
    auto peer = Enter(server, 9);
    ASSERT_TRUE(WaitForBody(*peer, 5372));
    for (const auto& c : cases)
        peer->Send(LoginResult(c.result, "why " + std::to_string(c.result)));
    ASSERT_TRUE(Pump([&] { return process.Count("OnLoginFailed") == std::size(cases); }));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(process.Calls()[i], "OnLoginFailed(" + std::to_string(cases[i].code) + ",why " +
                                          std::to_string(cases[i].result) + ")");
    }
    EXPECT_TRUE(peer->BodiesOfType(5507).empty()) << "no key agreement after a failure";
    EXPECT_FALSE(server.PeerClosed(peer->connection())) << "the connection stays open";
}

TEST_F(RoomSession, VisitorRoad) {
    kernel->SetUserInfo(0, "", "", 0);
    LoopbackServer server;
    auto peer = Enter(server, 31);
    ASSERT_TRUE(WaitForBody(*peer, 5335));
    EXPECT_EQ(peer->Bodies(), std::vector<std::string>{Le().u16(5335).text("1.01").str()});
    peer->Send(Le().u16(5336).i64(900001).text("guest").u16(12).str());
    ASSERT_TRUE(WaitForBody(*peer, 5372));
    EXPECT_EQ(process.Calls(), std::vector<std::string>{"OnVisitorUserInfo(900001,guest,12)"});
    LeReader login(peer->BodiesOfType(5372)[0]);
    login.u(2);
    login.text();
    EXPECT_EQ(login.u(4), 31u);
    EXPECT_EQ(login.u(8), 900001u);
    EXPECT_EQ(login.text(), "guest");
    EXPECT_EQ(login.u(2), 12u);
    EXPECT_EQ(kernel->GetUserInfo().password, "");

    // A nickname as long as its field is refused whole: no callback, no login.
    peer->Send(Le().u16(5336).i64(5).text(std::string(21, 'n')).u16(1).str());
    Pump([] { return false; }, 5);
    EXPECT_EQ(process.Count("OnVisitorUserInfo"), 1u);
    EXPECT_EQ(peer->BodiesOfType(5372).size(), 1u);
}

TEST_F(RoomSession, HeartbeatsEveryThirtySecondsOnlyWhileLoggedIn) {
    LoopbackServer server;
    auto peer = Enter(server, 77);
    ASSERT_TRUE(WaitForBody(*peer, 5372));
    clock.Advance(40000);
    EXPECT_TRUE(peer->BodiesOfType(5603).empty()) << "no heartbeat before the login result";

    LogIn(*peer);
    std::vector<uint64_t> seen;
    for (uint64_t elapsed = 0; elapsed < 95000; elapsed += CKernel::kPauseMs) {
        clock.Advance(CKernel::kPauseMs);
        if (peer->BodiesOfType(5603).size() > seen.size())
            seen.push_back(clock.NowMs());
    }
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1] - seen[0], 30020u);
    EXPECT_EQ(seen[2] - seen[1], 30020u);
    EXPECT_EQ(peer->BodiesOfType(5603)[0], Le().u16(5603).i64(88).u32(77).str());

    base->LogoutRoom(77);
    clock.Advance(65000);
    EXPECT_EQ(peer->BodiesOfType(5603).size(), 3u);
}

TEST_F(RoomSession, EncipheredMessagesNeedTheKeyOfTheSameConnection) {
    LoopbackServer server;
    auto first = Enter(server, 40);
    LogIn(*first);
    first->Send(first->Encrypted(LoginResult(4, "first")));
    ASSERT_TRUE(Pump([&] { return process.Count("OnLoginFailed") == 1; }));

    // The server drops the connection; entering again needs a new agreement.
    server.Close(first->connection());
    ASSERT_TRUE(Pump([&] { return process.Count("OnConnectAborted") == 1; }));
    auto again = Enter(server, 40);
    ASSERT_TRUE(WaitForBody(*again, 5372));
    again->Send(LoginResult(0));
    ASSERT_TRUE(WaitForBody(*again, 5507));
    // Enciphered with the old connection's key before the new agreement: dropped.
    again->Send(first->Encrypted(LoginResult(4, "stale")));
    // A server value shorter than 16 bytes is refused: no step 2.
    ByteVector shortValue(15, 3);
    ASSERT_TRUE(again->AnswerModulus(again->BodiesOfType(5507)[0], &shortValue));
    Pump([] { return false; }, 5);
    EXPECT_EQ(process.Count("OnLoginFailed"), 1u);
    EXPECT_EQ(again->BodiesOfType(5507).size(), 1u);

    ASSERT_TRUE(again->AnswerModulus(again->BodiesOfType(5507)[0]));
    ASSERT_TRUE(WaitForBody(*again, 5507, 2));
    ASSERT_TRUE(again->TakePublicValue(again->BodiesOfType(5507)[1]));
    EXPECT_NE(again->Key(), first->Key());
    again->Send(again->Encrypted(LoginResult(4, "fresh")));
    ASSERT_TRUE(Pump([&] { return process.Count("OnLoginFailed") == 2; }));
    EXPECT_EQ(process.Calls().back(), "OnLoginFailed(4,fresh)");
}

// A leave waits for the body being dispatched: once LogoutRoom returns, no call of the left
// room is still running in the application (a body's check passed before the leave, and its
// calls went on while the room was left and the next one set up).
TEST_F(RoomSession, ALeaveWaitsForTheBodyBeingDispatched) {
    std::mutex mutex;
    std::condition_variable changed;
    bool inCall = false;
    bool left = false;
    process.SetAfterCall([&](const std::string& call) {
        if (call.rfind("OnLoginSucc", 0) != 0)
            return;
        std::unique_lock<std::mutex> lock(mutex);
        inCall = true;
        changed.notify_all();
        // The call lasts until the leave returned, or half a second (a leave that waits for it
        // cannot return before).
        changed.wait_for(lock, std::chrono::milliseconds(500), [&] { return left; });
        inCall = false;
    });
    LoopbackServer server;
    auto peer = Enter(server, 7);
    ASSERT_TRUE(WaitForBody(*peer, 5372));
    peer->Send(LoginResult(0, "", 5, "room seven"));
    // The clock is stepped beside: a step waits for the network thread, which the call holds.
    std::thread stepper([&] { Pump([&] { return process.Count("OnLoginSucc") == 1; }); });
    bool reached = false;
    {
        std::unique_lock<std::mutex> lock(mutex);
        reached = changed.wait_for(lock, std::chrono::seconds(10), [&] { return inCall; });
    }
    EXPECT_TRUE(reached) << "the login result was not dispatched";
    EXPECT_EQ(base->LogoutRoom(7), 1);
    bool callRunning = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        callRunning = inCall;
        left = true;
    }
    changed.notify_all();
    stepper.join();
    EXPECT_FALSE(callRunning) << "the left room's call still ran when the leave returned";
    EXPECT_EQ(process.Count("OnLoginSucc"), 1u);
}

// The application's side of the kernel's task queue: counts what is posted and runs nothing,
// so a burst waits whole in the queue until a thread of the test runs it.
class QueueingProcess final : public ISdkProcess {
public:
    explicit QueueingProcess(RecordingProcess& inner) : m_inner(inner) {}
    bool QueryInterface(int id, void** out) override { return m_inner.QueryInterface(id, out); }
    void OnTaskPosted() override { ++posted; }
    std::atomic<int> posted{0};

private:
    RecordingProcess& m_inner;
};

// A leave waits for the body under way and for nothing after it: the bodies queued behind
// that one are dropped, however the lock between them falls.
TEST_F(RoomSession, ALeaveDropsTheBodiesQueuedBehindTheOneUnderWay) {
    constexpr int kQueued = 50;
    std::mutex mutex;
    std::condition_variable changed;
    bool inCall = false;
    bool letGo = false;
    process.SetAfterCall([&](const std::string& call) {
        if (call.rfind("OnBroadcast(5,held", 0) != 0)
            return;
        std::unique_lock<std::mutex> lock(mutex);
        inCall = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return letGo; });
    });
    LoopbackServer server;
    auto peer = Enter(server, 7);
    ASSERT_TRUE(WaitForBody(*peer, 5372));
    QueueingProcess queueing(process);
    kernel->SetProcess(&queueing);
    const auto broadcast = [](const std::string& text) {
        return Le().u16(5360).i64(5).u16(text.size() + 1).raw(text + '\0').str();
    };
    peer->Send(broadcast("held"));
    for (int i = 0; i < kQueued; ++i)
        peer->Send(broadcast("queued " + std::to_string(i)));
    // Two tasks a body: its dispatch and the freeing of its copy.
    ASSERT_TRUE(Pump([&] { return queueing.posted.load() >= 2 * (kQueued + 1); }));

    std::thread dispatcher([&] { kernel->RunTasks(); });
    {
        // Not an ASSERT: the threads are joined below whatever happens.
        std::unique_lock<std::mutex> lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return inCall; }))
            << "the held body was not dispatched";
    }
    std::atomic<int> left{-1};
    std::thread leaver([&] { left.store(base->LogoutRoom(7)); });
    // The leave is under way once the kernel no longer calls the room current.
    bool underWay = false;
    for (int turn = 0; turn < 20000 && !underWay; ++turn) {
        underWay = kernel->Room().GetCurrRoomID() == 0;
        if (!underWay)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    EXPECT_TRUE(underWay) << "the leave did not make the room stop being current before its wait";
    EXPECT_EQ(left.load(), -1) << "the leave returned while a body of its room was being dispatched";
    {
        std::lock_guard<std::mutex> lock(mutex);
        letGo = true;
    }
    changed.notify_all();
    leaver.join();
    dispatcher.join();
    kernel->SetProcess(&process);
    EXPECT_EQ(left.load(), 1);
    EXPECT_EQ(process.CallsStartingWith("OnBroadcast"), std::vector<std::string>{"OnBroadcast(5,held,5)"})
        << "bodies queued behind the held one were dispatched for the room left";
}

TEST_F(RoomSession, NewRoomNeverReceivesTheOldConnectionsMessages) {
    // The application runs the tasks later, after it changed rooms.
    RecordingProcess deferred;
    kernel->SetProcess(&deferred);
    LoopbackServer first, second;
    auto a = Enter(first, 1);
    ASSERT_TRUE(WaitForBody(*a, 5372));
    a->Send(LoginResult(0, "", 1, "room one"));
    Pump([] { return false; }, 5);
    base->LogoutRoom(1);
    auto b = Enter(second, 2);
    ASSERT_TRUE(WaitForBody(*b, 5372));
    kernel->RunTasks();
    EXPECT_TRUE(deferred.Calls().empty());

    b->Send(LoginResult(0, "", 2, "room two"));
    Pump([] { return false; }, 5);
    kernel->RunTasks();
    EXPECT_EQ(deferred.Calls(), std::vector<std::string>{"OnLoginSucc(2,0,0,room two,,)"});
}

}  // namespace
