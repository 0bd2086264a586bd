// The chat-room server goes down under a room the user is in and comes back: the room
// reconnects at the first step after the restart however long the outage was, tries at
// most one round of logins per step meanwhile, lets the user leave, and still ends when the
// server itself refuses the login. The manager's timers run on the virtual clock, moved a
// quarter second at a time; the kernel's connects are real and each ends before the clock
// moves on.
#include "tests/services-room/RoomFixture.h"

#include "LumoraModel/model/LMRoomItem.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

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
        tip = "exception:" + LMRoomWebClientManager::reconnectionText() + "|0";
    }

    // A fresh service: a scripted room that allows public chat, the world kept out of it.
    void Reset() {
        ASSERT_TRUE(service().reset().ok);
        ASSERT_TRUE(service().post("/world/quiet").ok);
        Chatroom("login", {{"room_state", 3}});
        delegate.clear();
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
    int Attempts() { return Chatroom("attempts").value("attempts", -1); }
    double Now() const { return foundation::RunLoop::main().now(); }

    // The server goes down: the room's connection drops and the first reconnection step is
    // scheduled (its tip shown).
    void Outage(const std::string& mode) {
        delegate.clear();
        Chatroom("outage", {{"mode", mode}});
        ASSERT_TRUE(waitUntil([&] { return delegate.count(tip) == 1; })) << "the loss is not noticed";
        EXPECT_FALSE(manager().isSuc());
    }

    // Moves the clock a tick; the login attempt it starts, if any, ends first (refused, reset
    // or answered).
    void Tick() {
        advance(kTick);
        ASSERT_TRUE(waitUntil([&] { return !manager().loginUnderWay(); })) << "an attempt never ended";
    }

    std::string tip;
};

TEST_F(RoomOutageTest, TheRoomIsBackAtTheFirstStepAfterTheRestart) {
    struct Row {
        std::string mode;  // the server refuses connects, or resets each one (and counts it)
        double outage;
    };
    const Row rows[] = {{"refuse", 12}, {"refuse", 40}, {"reset", 12}, {"reset", 40}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode + " for " + std::to_string(row.outage) + " s");
        ASSERT_NO_FATAL_FAILURE(Reset());
        ASSERT_TRUE(Enter());
        const std::shared_ptr<LMCurrentRoomItem> entered = room;
        ASSERT_NO_FATAL_FAILURE(Outage(row.mode));
        const double lost = Now();

        // Attempts seen per tick and per step (a step begins with its tip).
        int seen = Attempts(), perStep = 0;
        size_t tips = delegate.count(tip);
        while (Now() - lost < row.outage) {
            ASSERT_NO_FATAL_FAILURE(Tick());
            if (delegate.count(tip) != tips) {
                tips = delegate.count(tip);
                perStep = 0;
            }
            const int now = Attempts();
            EXPECT_LE(now - seen, 1) << "attempts without pause at " << Now() - lost << " s";
            perStep += now - seen;
            EXPECT_LE(perStep, 4) << "more than a round in a step, at " << Now() - lost << " s";
            seen = now;
            ASSERT_TRUE(delegate.matching("failed").empty()) << "the room ended at " << Now() - lost << " s";
        }
        EXPECT_GE(delegate.count(tip), size_t(row.outage / 9)) << "the steps stopped";
        if (row.mode == "reset") EXPECT_GE(Attempts(), int(row.outage / 9) * 4) << "the rounds stopped";
        EXPECT_EQ(own->currentRoomItem(), entered);
        EXPECT_EQ(manager().delegate(), &delegate);

        Chatroom("restore");
        const double restored = Now();
        const int before = Attempts();
        while (Attempts() == before && Now() - restored < 10) ASSERT_NO_FATAL_FAILURE(Tick());
        EXPECT_LE(Now() - restored, 5.0) << "no attempt at the first step after the restart";
        ASSERT_TRUE(waitUntil([&] { return delegate.count("succ") == 1; })) << "the room is not back";
        EXPECT_EQ(Attempts(), before + 1) << "the first attempt after the restart logs in";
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
