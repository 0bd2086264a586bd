// The chat-room server goes down under a room the user is in and comes back: the room
// reconnects at the first step after the restart however long the outage was; meanwhile it
// begins a step every 8 s against a server that refuses or resets connects and every 20 s
// against one that never answers, and tries at most one round of logins per step (counted
// by the kernel's connects); it lets the user leave, and still ends when the server itself
// refuses the login. The manager's timers run on the virtual clock, moved a
// quarter second at a time; the kernel's connects are real and each ends before the clock
// moves on (against a server that never answers, once the server has taken it).
#include "tests/services-room/RoomFixture.h"

#include "LumoraModel/model/LMRoomItem.h"
#include "RoomKernel/Kernel.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace room_test;
using nlohmann::json;

namespace {

constexpr int64_t kOpenRoom = 10001;
constexpr double kTick = 0.25;

class RoomOutageTest : public RoomTest {
protected:
    void SetUp() override {
        RoomTest::SetUp();
        if (HasFatalFailure()) return;
        manager().createRoomObject();
        kernel = dynamic_cast<CKernel*>(LMRoomWebClientManager::roomKernel());
        ASSERT_NE(kernel, nullptr);
        tip = "exception:" + LMRoomWebClientManager::reconnectionText() + "|0";
    }

    // A fresh service: a scripted room that allows public chat, the world kept out of it.
    void Reset() {
        ASSERT_NO_FATAL_FAILURE(resetService());
        Chatroom("login", {{"room_state", 3}});
        delegate.clear();
        silent = false;
        connectsAtReset = kernel->RoomConnectAttempts();
    }

    bool Enter() {
        if (!manager().loginRoom(std::make_shared<LMRoomItem>(kOpenRoom, std::string("Room")))) return false;
        manager().setDelegate(&delegate);
        room = own->currentRoomItem();
        return waitUntil([&] { return delegate.count("succ") >= 1; });
    }

    json Chatroom(const std::string& command, const json& args = json::object()) {
        lumora::testing::ControlReply reply = service().post("/chatroom/" + command, args);
        EXPECT_TRUE(reply.ok) << command << ": " << reply.error;
        return reply.body;
    }
    // Connections that reached the server since the reset (a refused one never does).
    int Attempts() { return Chatroom("attempts").value("attempts", -1); }
    // The client's connects to the chat-room server since the reset, refused ones too.
    int Connects() const { return int(kernel->RoomConnectAttempts() - connectsAtReset); }
    // The logins the server received since the reset.
    int Logins() {
        int logins = 0;
        for (const json& record : service().received("chatroom"))
            logins += record.value("kind", "") == "message" && record.value("type", 0) == 5372;
        return logins;
    }
    double Now() const { return foundation::RunLoop::main().now(); }

    // The server goes down: it refuses connects ("refuse"), resets each one ("reset"), or
    // takes them and never answers a login ("silent"). The room's connection drops and the
    // first reconnection step begins (its tip shown). Restore() ends it.
    void Outage(const std::string& mode) {
        delegate.clear();
        if (mode == "silent") {
            Chatroom("faults", {{"silent", true}});
            Chatroom("drop");
            silent = true;
        } else {
            Chatroom("outage", {{"mode", mode}});
        }
        ASSERT_TRUE(waitUntil([&] { return delegate.count(tip) == 1; })) << "the loss is not noticed";
        EXPECT_FALSE(manager().isSuc());
    }
    void Restore() {
        if (silent) {
            Chatroom("faults", json::object());
        } else {
            Chatroom("restore");
        }
    }

    // Moves the clock a tick; the login attempt it starts, if any, ends first (refused, reset
    // or answered), or, after a silent outage, the server has its login (the attempt then
    // ends at its time-out, on the clock).
    void Tick() {
        advance(kTick);
        ASSERT_TRUE(waitUntil([&] { return !manager().loginUnderWay() || (silent && Logins() == Connects()); }))
            << "an attempt never ended";
    }

    CKernel* kernel = nullptr;
    uint64_t connectsAtReset = 0;
    bool silent = false;
    std::string tip;
};

TEST_F(RoomOutageTest, TheRoomIsBackAtTheFirstStepAfterTheRestart) {
    struct Row {
        std::string mode;
        double outage;
        // A step starts with the tip and waits 5 s; then a round of four attempts 1 s apart,
        // each refused or reset at once (3 s), or each left unanswered until its 3 s
        // time-out (15 s).
        double stepEvery;
    };
    const Row rows[] = {{"refuse", 12, 8},  {"refuse", 40, 8},  {"reset", 12, 8},
                        {"reset", 40, 8},   {"silent", 12, 20}, {"silent", 42, 20}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode + " for " + std::to_string(int(row.outage)) + " s");
        ASSERT_NO_FATAL_FAILURE(Reset());
        ASSERT_TRUE(Enter());
        const std::shared_ptr<LMCurrentRoomItem> entered = room;
        const int connectsBefore = Connects();
        ASSERT_NO_FATAL_FAILURE(Outage(row.mode));
        const double lost = Now();

        // Connects seen per tick and per step, and when each step began (its tip).
        int seen = Connects(), perStep = 0;
        size_t tips = delegate.count(tip);
        std::vector<double> steps = {0};
        while (Now() - lost < row.outage) {
            ASSERT_NO_FATAL_FAILURE(Tick());
            if (delegate.count(tip) != tips) {
                tips = delegate.count(tip);
                perStep = 0;
                steps.push_back(Now() - lost);
            }
            const int now = Connects();
            EXPECT_LE(now - seen, 1) << "attempts without pause at " << Now() - lost << " s";
            perStep += now - seen;
            EXPECT_LE(perStep, 4) << "more than a round in a step, at " << Now() - lost << " s";
            seen = now;
            ASSERT_TRUE(delegate.matching("failed").empty()) << "the room ended at " << Now() - lost << " s";
        }
        std::string starts;
        for (double step : steps) {
            char text[32];
            std::snprintf(text, sizeof text, " %g", step);
            starts += text;
        }
        std::printf("%s for %g s: steps began at%s s\n", row.mode.c_str(), row.outage, starts.c_str());
        EXPECT_EQ(steps.size(), size_t(row.outage / row.stepEvery) + 1) << "steps began at" << starts;
        for (size_t i = 1; i < steps.size(); ++i)
            EXPECT_NEAR(steps[i] - steps[i - 1], row.stepEvery, kTick) << "steps began at" << starts;
        EXPECT_GE(Connects() - connectsBefore, int(steps.size() - 1) * 4) << "the rounds stopped";
        if (row.mode != "refuse") {
            EXPECT_EQ(Attempts(), Connects()) << "a connect the server never saw";
        }
        EXPECT_EQ(own->currentRoomItem(), entered);
        EXPECT_EQ(manager().delegate(), &delegate);

        Restore();
        const double restored = Now();
        const int before = Connects(), reachedBefore = Attempts();
        while (Connects() == before && Now() - restored < 10) ASSERT_NO_FATAL_FAILURE(Tick());
        EXPECT_LE(Now() - restored, 5.0) << "no attempt at the first step after the restart";
        ASSERT_TRUE(waitUntil([&] { return delegate.count("succ") == 1; })) << "the room is not back";
        EXPECT_EQ(Connects(), before + 1) << "the first attempt after the restart logs in";
        EXPECT_EQ(Attempts(), reachedBefore + 1);
        EXPECT_TRUE(manager().isSuc());
        EXPECT_EQ(own->currentRoomItem(), entered);

        ASSERT_EQ(manager().SendChat(0, 0, std::string("大家好"), true), LMRoomWebClientManager::kChatQueued);
        ASSERT_TRUE(waitUntil([&] {
            const json lines = Chatroom("chat_requests")["requests"];
            for (const json& line : lines) {
                if (line.value("text", "") == "大家好") return true;
            }
            return false;
        })) << "the line sent after the return never arrived: " << Chatroom("chat_requests").dump();
        manager().LogOutRoom();
    }
}

TEST_F(RoomOutageTest, TheUserCanLeaveDuringTheOutage) {
    ASSERT_NO_FATAL_FAILURE(Reset());
    ASSERT_TRUE(Enter());
    ASSERT_NO_FATAL_FAILURE(Outage("reset"));
    const double lost = Now();
    while (Now() - lost < 6.5) ASSERT_NO_FATAL_FAILURE(Tick());  // inside a round
    ASSERT_GT(Attempts(), 0);
    manager().LogOutRoom();
    EXPECT_EQ(own->currentRoomItem(), nullptr);
    manager().setDelegate(&delegate);  // to see that nothing more arrives
    delegate.clear();
    const int attempts = Attempts();
    while (Now() - lost < 60) ASSERT_NO_FATAL_FAILURE(Tick());
    Chatroom("restore");
    advance(30);
    settle(0.2);
    EXPECT_EQ(Attempts(), attempts);
    EXPECT_TRUE(delegate.events.empty());
}

TEST_F(RoomOutageTest, AServerRefusalStillEndsTheRoom) {
    // The server's result and the login code it makes.
    const std::pair<int, int> refusals[] = {{5, 1}, {2, 2}, {3, 3}, {4, 4}};
    for (const auto& [result, code] : refusals) {
        SCOPED_TRACE(code);
        ASSERT_NO_FATAL_FAILURE(Reset());
        ASSERT_TRUE(Enter());
        ASSERT_NO_FATAL_FAILURE(Outage("reset"));
        const double lost = Now();
        while (Now() - lost < 7) ASSERT_NO_FATAL_FAILURE(Tick());
        Chatroom("login", {{"result", result}, {"reason", "不让进"}});
        Chatroom("restore");
        const int before = Attempts();
        while (Attempts() == before && Now() - lost < 30) ASSERT_NO_FATAL_FAILURE(Tick());
        ASSERT_TRUE(waitUntil([&] { return !delegate.matching("failed").empty(); })) << "the refusal is not reported";
        EXPECT_EQ(delegate.matching("failed")[0].rfind("failed:" + std::to_string(code) + "|", 0), 0u)
            << delegate.matching("failed")[0];
        EXPECT_EQ(Attempts(), before + 1);
        const size_t tips = delegate.count(tip);
        Chatroom("drop");
        while (Now() - lost < 60) ASSERT_NO_FATAL_FAILURE(Tick());
        EXPECT_EQ(Attempts(), before + 1) << "a refusal is not retried";
        EXPECT_EQ(delegate.count(tip), tips);
        EXPECT_EQ(delegate.matching("failed").size(), 1u);
        manager().LogOutRoom();
    }
}

}  // namespace
