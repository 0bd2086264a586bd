// The room manager with the real room kernel against the simulated chat-room and push
// servers: entering through the address lookup, time-outs, refusals, reconnections,
// leaving, the scripted room, chat lines both ways, and push messages. The manager's
// timers run on the virtual clock; the kernel talks to the servers in real time.
#include "tests/services-room/RoomFixture.h"

#include "LumoraModel/model/LMMessageItem.h"
#include "LumoraModel/model/LMMicInfoItem.h"
#include "LumoraModel/model/LMRoomItem.h"
#include "LumoraModel/model/LMUitily.h"
#include "tests/support/CountedReleases.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kits/ApplicationPresenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using namespace room_test;
using nlohmann::json;

namespace {

constexpr int64_t kAnchor = 10001;
constexpr int64_t kGuest = 10002;

constexpr int64_t kOpenRoom = 10001;    // the directory's unlocked room
constexpr int64_t kLockedRoom = 10002;  // and a locked one
constexpr const char* kRoomListRoute = "roomList/fcgi-bin/get_listinfo.fcgi";

class RoomPeerTest : public RoomTest {
protected:
    void SetUp() override {
        RoomTest::SetUp();
        if (HasFatalFailure()) return;
        manager().createRoomObject();
    }

    // loginRoom as a hall screen calls it, then the screen becomes the delegate.
    bool Login(int64_t roomId = kOpenRoom) {
        if (!manager().loginRoom(std::make_shared<LMRoomItem>(roomId, std::string("Room")))) return false;
        manager().setDelegate(&delegate);
        room = own->currentRoomItem();
        return true;
    }

    bool Enter(int64_t roomId = kOpenRoom) {
        return Login(roomId) && waitUntil([&] { return delegate.count("succ") >= 1; });
    }

    // The room ids the address lookup asked the directory for, in order.
    std::vector<int64_t> LookedUp() {
        std::vector<int64_t> ids;
        for (const json& request : webRequests("roomList", "fcgi-bin/get_listinfo.fcgi")) {
            for (const json& pair : request["query"]) {
                if (pair[0] == "room_id") ids.push_back(std::stoll(pair[1].get<std::string>()));
            }
        }
        return ids;
    }
    void FailLookups(int count) { script({{"route", kRoomListRoute}, {"fault", "500"}, {"count", count}}); }

    json Records(const std::string& kind) {
        json kept = json::array();
        for (const json& record : service().received("chatroom")) {
            if (record.value("kind", "") == kind) kept.push_back(record);
        }
        return kept;
    }
    size_t Sessions() { return Records("session").size(); }
    // What the client sent, of one message type.
    json Sent(int type) {
        json kept = json::array();
        for (const json& record : Records("message")) {
            if (record.value("type", 0) == type) kept.push_back(record);
        }
        return kept;
    }
    void Chatroom(const std::string& command, const json& args = json::object()) {
        lumora::testing::ControlReply reply = service().post("/chatroom/" + command, args);
        ASSERT_TRUE(reply.ok) << reply.error;
    }
    static json Line(int kind, int64_t from, int64_t to, const std::string& content) {
        return {{"type", 5383},
                {"fields",
                 {{"room_id", kOpenRoom}, {"target_id", kind ? to : 0}, {"mood", ""}, {"control", ""},
                  {"content", content}, {"inner_sender_id", from}, {"inner_target_id", to}, {"chat_kind", kind},
                  {"last_sender_id", from}}}};
    }
};

TEST_F(RoomPeerTest, EntersThroughTheAddressLookup) {
    Chatroom("login", {{"token", 4242}, {"topic", "今晚主题"}, {"room_state", 3}});
    ASSERT_TRUE(Enter());
    EXPECT_EQ(LookedUp(), std::vector<int64_t>{kOpenRoom});
    EXPECT_TRUE(manager().isSuc());
    EXPECT_EQ(room->token(), 4242);
    EXPECT_EQ(OrNil(room->topic()), "今晚主题");
    EXPECT_TRUE(room->allowFlowers());
    const json logins = Sent(5372);
    ASSERT_EQ(logins.size(), 1u);
    const json& fields = logins[0]["fields"];
    EXPECT_EQ(fields["room_id"], kOpenRoom);
    EXPECT_EQ(fields["user_id"], kOwnId);
    EXPECT_EQ(fields["user_name"], "Own");
    EXPECT_EQ(fields["client_version"], "2.41.390");
    EXPECT_EQ(fields["product"], 12);
    settle(0.1);
    // Leaving what came before (loginRoom), the login's own clean start, then the entry.
    EXPECT_EQ(media->calls, (std::vector<std::string>{"closeAvsMedia", "closeMedia", "entered:0", "closeAvsMedia",
                                                      "closeMedia", "entered:0", "entered:1"}));
    auto presenter = std::dynamic_pointer_cast<kits::RecordingPresenter>(kits::ApplicationPresenter::current());
    ASSERT_TRUE(presenter);
    EXPECT_TRUE(presenter->idleTimerDisabled());
    ASSERT_FALSE(own->recentEnterRoomList().empty());
    EXPECT_TRUE(own->recentEnterRoomList()[0].contains("10001"));

    // A second success for the same entry changes nothing but the idle timer.
    presenter->setIdleTimerDisabled(false);
    process().base.OnLoginSucc(7, 0, 0, "", "", "");
    settle(0.1);
    EXPECT_EQ(delegate.count("succ"), 1u);
    EXPECT_EQ(room->token(), 4242);
    EXPECT_TRUE(presenter->idleTimerDisabled());
}

TEST_F(RoomPeerTest, AddressLookupIsTriedFourTimes) {
    for (int failures : {3, 4}) {
        SCOPED_TRACE(failures);
        ASSERT_NO_FATAL_FAILURE(resetService());
        delegate.clear();
        FailLookups(failures);
        ASSERT_TRUE(Login());
        if (failures == 3) {
            ASSERT_TRUE(waitUntil([&] { return delegate.count("succ") == 1; }));
        } else {
            ASSERT_TRUE(waitUntil([&] { return !delegate.matching("failed").empty(); }));
            const auto failed = delegate.matching("failed");
            ASSERT_EQ(failed.size(), 1u);
            EXPECT_EQ(failed[0].rfind("failed:2|", 0), 0u) << failed[0];
            EXPECT_NE(failed[0], "failed:2|nil") << "the lookup's reason is passed on";
        }
        EXPECT_EQ(LookedUp(), std::vector<int64_t>(4, kOpenRoom));
        manager().LogOutRoom();
    }
}

TEST_F(RoomPeerTest, NoNetwork) {
    foundation::Reachability::shared().setOverride(foundation::NetworkStatus::NotReachable);
    EXPECT_FALSE(Login());
    settle(0.1);
    EXPECT_TRUE(LookedUp().empty());

    // Offline when the failed lookup is tried again (the web core posts nothing while
    // offline, so the failure is told as the web manager would).
    manager().setWillEnterRoom(std::make_shared<LMRoomItem>(kOpenRoom, std::string("Room")));
    manager().setDelegate(&delegate);
    manager().onGetRoomLoginInfoFailed("没有找到房间");
    EXPECT_EQ(delegate.matching("failed"), std::vector<std::string>{"failed:1001|" + LMRoomWebClientManager::networkSetText()});

    // Offline when the login would be sent.
    delegate.clear();
    manager().enterRoomPart2();
    EXPECT_EQ(delegate.matching("failed"), std::vector<std::string>{"failed:1001|" + LMRoomWebClientManager::networkSetText()});
    EXPECT_EQ(Sessions(), 0u);
}

TEST_F(RoomPeerTest, ALockedRoomWaitsForItsPassword) {
    ASSERT_TRUE(Login(kLockedRoom));
    ASSERT_TRUE(waitUntil([&] { return delegate.count("password") == 1; }));
    advance(30);
    settle(0.2);
    EXPECT_EQ(Sessions(), 0u);
    EXPECT_TRUE(delegate.matching("failed").empty()) << "no time-out while waiting";

    manager().enterRoomWithPassword(std::string("芝麻开门"));
    ASSERT_TRUE(waitUntil([&] { return delegate.count("succ") == 1; }));
    ASSERT_EQ(Sent(5372).size(), 1u);
    EXPECT_EQ(Sent(5372)[0]["fields"]["room_password"], "芝麻开门");
}

TEST_F(RoomPeerTest, ASilentServerGetsFourAttemptsOfThreeSeconds) {
    Chatroom("faults", {{"silent", true}});
    ASSERT_TRUE(Login());
    for (size_t attempt = 1; attempt <= 4; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(waitUntil([&] { return Sent(5372).size() == attempt; }));
        advance(2.9);
        settle(0.1);
        EXPECT_TRUE(delegate.matching("failed").empty());
        advance(0.1);  // the time-out
        if (attempt < 4) {
            advance(0.9);
            settle(0.1);
            EXPECT_EQ(Sessions(), attempt);
            advance(0.1);  // the retry a second later
        }
    }
    ASSERT_TRUE(waitUntil([&] { return !delegate.matching("failed").empty(); }));
    EXPECT_EQ(delegate.matching("failed"), std::vector<std::string>{"failed:2|" + LMRoomWebClientManager::overTimeText()});
    advance(30);
    settle(0.2);
    EXPECT_EQ(Sessions(), 4u);
}

TEST_F(RoomPeerTest, RefusedLogins) {
    struct Row {
        int result;   // the server's
        std::string reason;
        std::string reported;
    };
    const std::string full = LMRoomWebClientManager::memberFullText();
    const Row rows[] = {
        {5, "被禁止进入", "failed:1|被禁止进入"},
        {2, "密码错误", "failed:2|密码错误"},
        {3, "满员", "failed:3|" + full},
        {3, "", "failed:3|nil"},
        {4, "", "failed:4|nil"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reported);
        delegate.clear();
        Chatroom("login", {{"result", row.result}, {"reason", row.reason}});
        const size_t before = Sessions();
        ASSERT_TRUE(Login());
        ASSERT_TRUE(waitUntil([&] { return !delegate.matching("failed").empty(); }));
        EXPECT_EQ(delegate.matching("failed"), std::vector<std::string>{row.reported});
        EXPECT_FALSE(manager().isSuc());
        Chatroom("drop");  // the refused connection closes: nothing is started again
        advance(10);
        settle(0.2);
        EXPECT_EQ(Sessions(), before + 1) << "a refusal is not retried";
        EXPECT_EQ(delegate.matching("failed").size(), 1u);
        manager().LogOutRoom();
    }
}

TEST_F(RoomPeerTest, ALossInTheRoomOfflineTakesAStepEveryFiveSecondsUntilTheNetworkReturns) {
    own->setIsGuest(true);
    ASSERT_TRUE(Enter());
    NotificationCounter lost({kRoomLostReConnectionNotification});
    delegate.clear();
    const std::string exception = "exception:" + LMRoomWebClientManager::reconnectionText() + "|0";

    foundation::Reachability::shared().setOverride(foundation::NetworkStatus::NotReachable);
    Chatroom("drop");
    ASSERT_TRUE(waitUntil([&] { return lost.count(kRoomLostReConnectionNotification) == 2; }));
    EXPECT_FALSE(manager().isSuc());
    EXPECT_EQ(delegate.count(exception), 1u);
    EXPECT_TRUE(room->userList().empty());
    ASSERT_TRUE(waitUntil([&] {
        for (const json& r : webRequests("analytics", "event")) {
            for (const json& pair : r["form"]) {
                if (pair[1] == "ROOM_GUEST_USER_SQUEEZE_LOGOUT") return true;
            }
        }
        return false;
    })) << "a guest squeezed out is reported";

    for (int step = 1; step <= 3; ++step) {  // offline: a step every five seconds
        SCOPED_TRACE(step);
        advance(4.9);
        settle(0.05);
        EXPECT_EQ(lost.count(kRoomLostReConnectionNotification), 1 + step);
        advance(0.1);
        ASSERT_TRUE(waitUntil([&] { return lost.count(kRoomLostReConnectionNotification) == 2 + step; }));
        EXPECT_EQ(delegate.count(exception), size_t(1 + step));
    }
    EXPECT_EQ(Sessions(), 1u);

    foundation::Reachability::shared().setOverride(foundation::NetworkStatus::ReachableViaWiFi);
    advance(5);  // a step that finds the network: the login follows five seconds later
    settle(0.1);
    EXPECT_EQ(Sessions(), 1u);
    advance(5);
    ASSERT_TRUE(waitUntil([&] { return delegate.count("succ") == 1; }));
    EXPECT_TRUE(manager().isSuc());
    EXPECT_EQ(Sessions(), 2u);
}

TEST_F(RoomPeerTest, ALossInTheRoomWithTheNetworkUpLogsInAfterFiveSeconds) {
    ASSERT_TRUE(Enter());
    delegate.clear();
    Chatroom("drop");
    ASSERT_TRUE(waitUntil([&] { return delegate.count("list") >= 1; }));
    advance(4.9);
    settle(0.1);
    EXPECT_EQ(Sessions(), 1u);
    advance(0.1);
    ASSERT_TRUE(waitUntil([&] { return delegate.count("succ") == 1; }));
    EXPECT_EQ(Sessions(), 2u);
}

TEST_F(RoomPeerTest, ALossWhileLoggingInRetriesAtOnceUpToFourAttempts) {
    Chatroom("faults", {{"silent", true}});
    ASSERT_TRUE(Login());
    for (size_t attempt = 1; attempt <= 4; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(waitUntil([&] { return Sent(5372).size() == attempt; }));  // the clock stands still
        Chatroom("drop");
    }
    ASSERT_TRUE(waitUntil([&] { return !delegate.matching("failed").empty(); }));
    EXPECT_EQ(delegate.matching("failed"), std::vector<std::string>{"failed:2|" + LMRoomWebClientManager::overTimeText()});
    settle(0.3);
    EXPECT_EQ(Sessions(), 4u);
}

TEST_F(RoomPeerTest, AServerThatClosesEveryConnectionEndsTheEntry) {
    Chatroom("faults", {{"close_on_connect", true}});
    ASSERT_TRUE(Login());
    ASSERT_TRUE(waitUntil([&] { return !delegate.matching("failed").empty(); }));
    EXPECT_EQ(delegate.matching("failed"), std::vector<std::string>{"failed:2|" + LMRoomWebClientManager::overTimeText()});
    settle(0.3);
    EXPECT_EQ(Sessions(), 4u);
}

TEST_F(RoomPeerTest, AFailureReportedInTheRoomReconnects) {
    ASSERT_TRUE(Enter());
    delegate.clear();
    process().base.OnLoginFailed(2, "");
    ASSERT_TRUE(waitUntil([&] { return delegate.count("list") >= 1; }));
    EXPECT_TRUE(delegate.matching("failed").empty());
    advance(5);
    ASSERT_TRUE(waitUntil([&] { return delegate.count("succ") == 1; }));
}

TEST_F(RoomPeerTest, LeavingCancelsEverythingPending) {
    struct Row {
        const char* what;
        std::function<void()> arrange;
    };
    const Row rows[] = {
        {"a silent login", [&] {
             Chatroom("faults", {{"silent", true}});
             ASSERT_TRUE(Login());
             ASSERT_TRUE(waitUntil([&] { return Sessions() == 1; }));
         }},
        {"a reconnection", [&] {
             ASSERT_TRUE(Enter());
             Chatroom("drop");
             ASSERT_TRUE(waitUntil([&] { return delegate.count("list") >= 1; }));
         }},
        // The lists the server sends after the login are handled first: the row is about the
        // catalogue's delayed request.
        {"the gift catalogue", [&] {
             ASSERT_TRUE(Enter());
             settle(0.3);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_NO_FATAL_FAILURE(resetService());
        delegate.clear();
        media->calls.clear();
        row.arrange();
        const size_t sessions = Sessions();
        manager().LogOutRoom();
        EXPECT_EQ(own->currentRoomItem(), nullptr);
        EXPECT_EQ(manager().delegate(), nullptr);
        manager().setDelegate(&delegate);  // to see that nothing more arrives
        delegate.clear();
        advance(120);
        settle(0.3);
        EXPECT_EQ(Sessions(), sessions);
        EXPECT_TRUE(webRequests("gift").empty());
        EXPECT_EQ(delegate.events, std::vector<std::string>{});
        manager().setDelegate(nullptr);
    }
}

// A reconnection step the network thread queued (a failure reported in the room) that the
// main loop has not run yet when the user leaves: it must not run for the room left, nor for
// the next room entered.
TEST_F(RoomPeerTest, AReconnectionStepQueuedBeforeLeavingNeverRuns) {
    const std::string tip = "exception:" + LMRoomWebClientManager::reconnectionText() + "|0";
    struct Row {
        const char* what;
        bool enterAgain;  // else offline, where each step would schedule the next
    };
    const Row rows[] = {{"left offline", false}, {"another entry", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_NO_FATAL_FAILURE(resetService());
        ASSERT_TRUE(Enter());
        NotificationCounter lost({kRoomLostReConnectionNotification});
        if (!row.enterAgain) foundation::Reachability::shared().setOverride(foundation::NetworkStatus::NotReachable);
        process().base.OnLoginFailed(2, "");  // queues the step
        manager().LogOutRoom();
        delegate.clear();
        if (row.enterAgain) {
            ASSERT_TRUE(Enter());
        } else {
            manager().setDelegate(&delegate);  // to see that nothing arrives
        }
        for (int step = 0; step < 4; ++step) {
            advance(5);
            settle(0.05);
        }
        foundation::Reachability::shared().setOverride(foundation::NetworkStatus::ReachableViaWiFi);
        EXPECT_EQ(delegate.count(tip), 0u);
        EXPECT_EQ(lost.count(kRoomLostReConnectionNotification), 0);
        EXPECT_EQ(Sessions(), row.enterAgain ? 2u : 1u);
        EXPECT_EQ(manager().isSuc(), row.enterAgain);
        manager().LogOutRoom();
    }
}

// Lines the server never acknowledged (it stopped reading) read unsent when the client
// closes the room's connection itself: on a reconnection step (roomLogOut, as after a
// refusal in the room or an account switch) and on leaving.
TEST_F(RoomPeerTest, LinesUnacknowledgedWhenWeCloseTheConnectionReadUnsent) {
    struct Row {
        const char* what;
        bool leave;
    };
    const Row rows[] = {{"a reconnection step", false}, {"leaving", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_NO_FATAL_FAILURE(resetService());
        Chatroom("login", {{"room_state", 3}});  // public chat allowed
        ASSERT_TRUE(Enter());
        ASSERT_EQ(manager().SendChat(0, 0, std::string("first"), true), LMRoomWebClientManager::kChatQueued);
        ASSERT_TRUE(waitUntil([&] { return Sent(5383).size() == 1; })) << "the keys are agreed";
        // The server reads what arrives next, then a byte every five seconds: the rest stays
        // in its receive buffer and our queues, unacknowledged.
        Chatroom("faults", {{"slow_read", {{"chunk", 1}, {"pause_ms", 5000}}}});
        const std::string filler(990, 'a');
        constexpr int kLines = 1000;  // a megabyte: far more than the two sockets' buffers hold
        for (int i = 0; i < kLines; ++i)
            ASSERT_EQ(manager().SendChat(0, 0, std::to_string(i) + filler, true), LMRoomWebClientManager::kChatQueued);
        drain();
        std::shared_ptr<LMMessageItem> first, last;
        for (const auto& message : delegate.publicMessages) {
            auto line = std::dynamic_pointer_cast<LMMessageItem>(message);
            if (line && line->content() == "first") first = line;
            if (line && line->content() == std::to_string(kLines - 1) + filler) last = line;
        }
        ASSERT_TRUE(first && last);
        ASSERT_TRUE(last->isSend()) << "the kernel took it";
        ASSERT_TRUE(manager().isSuc());
        delegate.clear();
        if (row.leave) {
            manager().LogOutRoom();
        } else {
            manager().roomLogOut();
        }
        drain();
        EXPECT_FALSE(last->isSend());
        EXPECT_TRUE(first->isSend()) << "the server had it";
        EXPECT_EQ(delegate.count("unsent"), row.leave ? 0u : 1u) << "the screen left is not told";
        manager().LogOutRoom();
        // The server reads the rest at full speed and sees the connection end within this
        // test: lines of it never reach a later test's records.
        Chatroom("faults", json::object());
        EXPECT_TRUE(waitUntil([&] {
            size_t opened = 0, ended = 0;
            for (const json& record : service().received("chatroom")) {
                const std::string kind = record.value("kind", "");
                opened += kind == "session";
                ended += kind == "session_end";
            }
            return ended >= opened;
        })) << "the server still reads the connection";
    }
}

// The room kernel's requests, passed on to the real kernel; counts the delivery checks that
// follow each chat line it takes, and how many of them found the line acknowledged.
class CheckCountingKernel final : public IBaseKernel {
public:
    struct Send {
        int checks = 0;
        int acknowledged = 0;
    };
    IBaseKernel* real = nullptr;

    std::vector<Send> sends() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return sends_;
    }
    int SendChatLine(uint8_t kind, int64_t target, const char* mood, const char* control, const char* content,
                     KernelSendMark* mark) override {
        const int taken = real->SendChatLine(kind, target, mood, control, content, mark);
        std::lock_guard<std::mutex> lock(mutex_);
        if (taken) sends_.emplace_back();
        return taken;
    }
    int ChatLineDelivered(const KernelSendMark& mark) override {
        const int delivered = real->ChatLineDelivered(mark);
        std::lock_guard<std::mutex> lock(mutex_);
        if (!sends_.empty()) {
            ++sends_.back().checks;
            sends_.back().acknowledged += delivered == 1;
        }
        return delivered;
    }
    void SetClientInfo(const char* version, uint8_t flag, uint8_t product) override {
        real->SetClientInfo(version, flag, product);
    }
    int LoginRoom(int roomId, const char* ip, int port, const char* password, const char* device) override {
        return real->LoginRoom(roomId, ip, port, password, device);
    }
    int LogoutRoom(int roomId) override { return real->LogoutRoom(roomId); }
    int SendFlowers(int64_t target, int32_t index) override { return real->SendFlowers(target, index); }
    int SendChatData(uint8_t kind, int64_t target, const char* mood, const char* control,
                     const char* content) override {
        return real->SendChatData(kind, target, mood, control, content);
    }
    int ChangeUserState(uint8_t value) override { return real->ChangeUserState(value); }
    int OperateOnUser(uint8_t type, int64_t user, int32_t parameter, const char* reason) override {
        return real->OperateOnUser(type, user, parameter, reason);
    }
    int QueryBlackList() override { return real->QueryBlackList(); }
    int QueryBlackIPList() override { return real->QueryBlackIPList(); }
    int ChangeHallState(uint16_t type, int32_t value) override { return real->ChangeHallState(type, value); }
    int Broadcast(const char* text) override { return real->Broadcast(text); }
    int ChangeRoomProperty(uint8_t locked, const char* password, const char* topic, const char* salutatory) override {
        return real->ChangeRoomProperty(locked, password, topic, salutatory);
    }
    int SendGeneralPack(int64_t target, uint16_t type) override { return real->SendGeneralPack(target, type); }
    int ChangeUserInfo(const RKN_STRU_USER_INFO_CHG_ITEM* entries, int count) override {
        return real->ChangeUserInfo(entries, count);
    }

private:
    mutable std::mutex mutex_;
    std::vector<Send> sends_;
};

// Into a server that stopped reading, the lines pile up watched (only what its buffers hold
// is acknowledged); a send asks the kernel about the lines it lets go and one more, never
// about every line watched. The lines go straight to the manager's send (as the chat
// queue's operations hand them on, without their filing), so all 10,000 leave in well under
// the 30 s the kernel lets a closed window last before it cuts the connection, however
// loaded the machine.
TEST_F(RoomPeerTest, ASendChecksOneUnacknowledgedLineHoweverManyAreWatched) {
    Chatroom("login", {{"room_state", 3}});  // public chat allowed
    ASSERT_TRUE(Enter());
    ASSERT_EQ(manager().SendChat(0, 0, std::string("first"), true), LMRoomWebClientManager::kChatQueued);
    ASSERT_TRUE(waitUntil([&] { return Sent(5383).size() == 1; })) << "the keys are agreed";
    drain();
    Chatroom("faults", {{"slow_read", {{"chunk", 1}, {"pause_ms", 5000}}}});
    // Lives as long as the process: the network thread may still hold the kernel it was given.
    static CheckCountingKernel counting;
    IBaseKernel* const real = LMRoomWebClientManager::baseKernel();
    counting.real = real;
    LMRoomWebClientManager::setBaseKernel(&counting);
    constexpr int kLines = 10000;
    const auto last = std::make_shared<LMMessageItem>();
    for (int i = 0; i < kLines; ++i) {
        const std::string text = "line " + std::to_string(i);
        char control[32];
        std::snprintf(control, sizeof control, "%zx:,B,0,0", text.size());
        ASSERT_TRUE(manager().sendChatLine(0, 0, "", text, control, i == kLines - 1 ? last : nullptr, nullptr))
            << "the kernel refused line " << i << ": the connection ended";
    }
    const std::vector<CheckCountingKernel::Send> sends = counting.sends();
    LMRoomWebClientManager::setBaseKernel(real);

    ASSERT_EQ(sends.size(), size_t(kLines));
    int total = 0, acknowledged = 0, most = 0;
    for (size_t i = 0; i < sends.size(); ++i) {
        EXPECT_LE(sends[i].checks - sends[i].acknowledged, 1) << "send " << i;
        total += sends[i].checks;
        acknowledged += sends[i].acknowledged;
        most = std::max(most, sends[i].checks);
    }
    const int sent = int(sends.size()), watched = sent + 1 - acknowledged;
    std::printf("%d sends: %d delivery checks, at most %d in one send; %d lines acknowledged, %d still watched\n",
                sent, total, most, acknowledged, watched);
    EXPECT_GE(watched, kLines / 2) << "the server read too much for the lines watched to pile up";
    EXPECT_LE(total, 2 * sent + 1);

    ASSERT_TRUE(last->isSend());
    manager().roomLogOut();
    drain();
    EXPECT_FALSE(last->isSend()) << "the server never had it";
    manager().LogOutRoom();
    // The server reads the rest and sees the connection end within this test.
    Chatroom("faults", json::object());
    EXPECT_TRUE(waitUntil([&] { return Records("session_end").size() >= Sessions(); }))
        << "the server still reads the connection";
}

TEST_F(RoomPeerTest, TheScriptedRoomReachesTheModel) {
    ASSERT_TRUE(Enter());
    delegate.clear();
    Chatroom("play");
    ASSERT_TRUE(waitUntil([&] { return delegate.count("leave:10004") == 1; }));
    settle(0.2);
    const auto anchor = room->userItemWithId(kAnchor);
    ASSERT_TRUE(anchor);
    EXPECT_EQ(OrNil(anchor->name()), "Anchor Lin");
    EXPECT_EQ(anchor->vipLevel(), 2);
    EXPECT_EQ(anchor->peerLevel(), 5);
    EXPECT_EQ(OrNil(room->userItemWithId(kGuest)->name()), "小明");
    EXPECT_FALSE(room->userItemWithId(10004)) << "the newcomer left";
    EXPECT_EQ(room->micList().size(), 3u);
    EXPECT_EQ(room->speakerItemWithMicIndex(0)->ID(), kAnchor);
    ASSERT_EQ(room->micOrderList().size(), 1u);
    EXPECT_EQ(room->micOrderList()[0]->ID(), kGuest);
    EXPECT_EQ(own->userBalance(), 9800);
    EXPECT_EQ(delegate.count("mics"), 1u);
    EXPECT_EQ(delegate.count("speakers"), 1u);
    EXPECT_EQ(delegate.count("balance"), 1u);
    EXPECT_GE(delegate.count("fireworks"), 2u);
    EXPECT_GE(delegate.count("public:0"), 1u);  // the anchor's welcome
    EXPECT_GE(delegate.count("public:6"), 1u);  // the flowers
    EXPECT_GE(delegate.count("public:8"), 1u);  // a gift between others
    EXPECT_EQ(std::count(media->calls.begin(), media->calls.end(), "open:0"), 1);
}

TEST_F(RoomPeerTest, TwoHundredLinesReachTheScreenInOrder) {
    ASSERT_TRUE(Enter());
    delegate.clear();
    json lines = json::array();
    for (int i = 0; i < 200; ++i) lines.push_back(Line(0, kAnchor, 0, "line " + std::to_string(i)));
    Chatroom("send", {{"messages", lines}});
    ASSERT_TRUE(waitUntil([&] { return delegate.publicMessages.size() == 200; }));
    for (int i = 0; i < 200; ++i) EXPECT_EQ(OrNil(delegate.publicMessages[size_t(i)]->content()), "line " + std::to_string(i));
}

TEST_F(RoomPeerTest, SentLinesFlowersGiftsAndStateReachTheServer) {
    Chatroom("login", {{"room_state", 3}});  // flowers and public chat allowed
    ASSERT_TRUE(Enter());
    AddUser(kGuest, "小明");
    AddUser(kAnchor, "Anchor", 0x2);  // hidden
    ASSERT_EQ(manager().SendChat(0, 0, std::string("大家好"), true), 5);
    ASSERT_EQ(manager().SendChat(2, kGuest, std::string("悄悄话"), false), 5);
    ASSERT_EQ(manager().SendChat(0, kAnchor, std::string("给隐身的"), true), 5);
    ASSERT_EQ(manager().SendChat(4, 0, std::string("不留底"), true), 5);
    ASSERT_EQ(manager().SendFlowerWithToID(kGuest, 7), 1);
    ASSERT_EQ(manager().SendGift(kGuest, 3, std::string("玫瑰"), 9), 1);
    ASSERT_TRUE(waitUntil([&] { return Sent(5383).size() == 4; }));
    own->setPower(6);
    manager().changeHermitState(true);
    EXPECT_TRUE(own->isHermitState());
    own->setPower(5);
    manager().changeHermitState(false);
    EXPECT_TRUE(own->isHermitState()) << "power 5 may not change it";
    EXPECT_TRUE(manager().modifyUserInfoWithType(1, std::string("新昵称")));
    EXPECT_TRUE(manager().modifyUserInfoWithType(7, std::string("ignored")));
    ASSERT_TRUE(waitUntil([&] { return Sent(5554).size() == 1 && Sent(5363).size() == 1; }));
    struct Expected {
        int kind;
        int64_t target;
        std::string content;
        std::string control;
    };
    const Expected expected[] = {{0, 0, "大家好", "3:,B,0,0"},
                                 {2, kGuest, "悄悄话", "3:,B,0,0"},
                                 {2, kAnchor, "给隐身的", "4:,B,0,0"},
                                 {0, 0, "不留底", ""}};
    const json lines = Sent(5383);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const json& fields = lines[i]["fields"];
        EXPECT_EQ(fields["chat_kind"], expected[i].kind);
        EXPECT_EQ(fields["inner_target_id"], expected[i].target);
        EXPECT_EQ(fields["content"], expected[i].content);
        EXPECT_EQ(fields["control"], expected[i].control);
        EXPECT_EQ(fields["mood"], "%1对%2说：");
    }
    ASSERT_EQ(Sent(5408).size(), 1u);
    EXPECT_EQ(Sent(5408)[0]["fields"]["flower_index"], 7);
    EXPECT_EQ(Sent(5408)[0]["fields"]["target_id"], kGuest);
    ASSERT_EQ(Sent(5586).size(), 1u);
    EXPECT_EQ(Sent(5586)[0]["fields"]["gift_id"], 3);
    EXPECT_EQ(Sent(5586)[0]["fields"]["count"], 9);
    EXPECT_EQ(Sent(5586)[0]["fields"]["gift_name"], "玫瑰");
    EXPECT_EQ(Sent(5363)[0]["fields"]["value"], 1);
    const json change = Sent(5554)[0]["fields"]["entries"];
    ASSERT_EQ(change.size(), 1u);
    EXPECT_EQ(change[0]["info_type"], 1);
    EXPECT_EQ(change[0]["value"], "新昵称");
}

TEST_F(RoomPeerTest, LoudSpeakerSendsTheTextWithoutFacesAndItsByteLength) {
    ASSERT_TRUE(Enter());
    ASSERT_EQ(manager().SendLoudSpeaker(4, std::nullopt, std::string("喇叭\u2006响")), 1);
    ASSERT_TRUE(waitUntil([&] { return Sent(5530).size() == 1; }));
    const json fields = Sent(5530)[0]["fields"];
    EXPECT_EQ(fields["content"], "喇叭响");
    EXPECT_EQ(fields["control"], "6:,,,|");  // six GB18030 bytes
}

TEST_F(RoomPeerTest, PushMessagesThroughTheKernel) {
    NotificationCounter notices({kFlowerNotifcationNotification, "BalanceChange"});
    manager().ConnectMps();
    ASSERT_TRUE(waitUntil([&] {
        for (const json& record : service().received("push")) {
            if (record.value("kind", "") == "login") return true;
        }
        return false;
    }));
    json login;
    for (const json& record : service().received("push")) {
        if (record.value("kind", "") == "login") login = record;
    }
    EXPECT_EQ(login["app_type"], 26);
    EXPECT_EQ(login["user_id"], kOwnId);
    ASSERT_TRUE(waitUntil([&] {
        return service().post("/push/push", {{"charset", 1}, {"text", "<m><msg_type>2</msg_type><msg_text>开播了</msg_text></m>"}}).ok;
    }));
    ASSERT_TRUE(waitUntil([&] { return notices.count(kFlowerNotifcationNotification) == 1; }));
    ASSERT_TRUE(service()
                    .post("/push/push", {{"charset", 0},
                                         {"text", "<m><msg_type>4</msg_type><src_id>88</src_id><gain_value>30</gain_value></m>"}})
                    .ok);
    ASSERT_TRUE(waitUntil([&] { return own->userBalance() == 30; }));
    manager().closeConnectMPS();
    ASSERT_TRUE(waitUntil([&] {
        for (const json& record : service().received("push")) {
            if (record.value("kind", "") == "session_end") return true;
        }
        return false;
    })) << "closing ends the push connection";
}

TEST_F(RoomPeerTest, TheTestRoomLoginUsesTheConfiguredRoom) {
    json config = this->config();
    const lumora::testing::Endpoint server = service().endpoint("chatroom");
    config["testRoom"] = {{"id", 800000}, {"host", server.host}, {"port", server.port}};
    writeConfig(config);
    manager().enterRoomTest();
    ASSERT_TRUE(waitUntil([&] { return Sent(5372).size() == 1; }));
    EXPECT_EQ(Sent(5372)[0]["fields"]["room_id"], 800000);
    EXPECT_EQ(Sent(5372)[0]["fields"]["room_password"], "");
}

TEST_F(RoomPeerTest, TheLaterReconnectionStepsAndANewName) {
    ASSERT_TRUE(Enter());
    NotificationCounter lost({kRoomLostReConnectionNotification});
    delegate.clear();

    // The account-switch reconnection tells the screen nothing but the user list.
    own->setName(std::string("Renamed"));
    manager().setUserInfo();
    manager().reConnectionRoom1(1.0);
    advance(1.0);
    ASSERT_TRUE(waitUntil([&] { return delegate.count("succ") == 1; }));
    EXPECT_EQ(lost.count(kRoomLostReConnectionNotification), 0);
    EXPECT_TRUE(delegate.matching("exception").empty());
    EXPECT_EQ(Sent(5372).back()["fields"]["user_name"], "Renamed");

    // The no-network view: a reconnection step a second later.
    delegate.clear();
    manager().addNoNetworkView();
    advance(0.9);
    settle(0.05);
    EXPECT_EQ(lost.count(kRoomLostReConnectionNotification), 0);
    advance(0.1);
    ASSERT_TRUE(waitUntil([&] { return lost.count(kRoomLostReConnectionNotification) == 1; }));
    EXPECT_EQ(delegate.matching("exception").size(), 1u);
    advance(5);
    ASSERT_TRUE(waitUntil([&] { return delegate.count("succ") == 1; }));
}

// Counts the hand-backs of freed memory while it lives.
using lumora::testing::CountedReleases;

// Leaving by the exit hands the room's freed memory back once its teardown is over; the
// reconnection steps keep the room and release nothing.
TEST_F(RoomPeerTest, FreedMemoryGoesBackWhenTheRoomIsLeftNeverOnAReconnection) {
    ASSERT_TRUE(Enter());
    advance(5.0);  // what entering left (the fixture's room, an earlier test's) goes first
    CountedReleases releases;
    delegate.clear();
    manager().reConnectionRoom1(1.0);
    advance(1.0);
    ASSERT_TRUE(waitUntil([&] { return delegate.count("succ") == 1; }));
    delegate.clear();
    manager().reConnectionRoom(1.0);
    advance(1.0);
    ASSERT_TRUE(waitUntil([&] { return delegate.count("succ") == 1; }));
    advance(10.0);
    EXPECT_EQ(releases.count, 0);
    EXPECT_NE(own->currentRoomItem(), nullptr);

    manager().LogOutRoom();
    EXPECT_EQ(releases.count, 0) << "released before the room's teardown";
    advance(10.0);
    EXPECT_EQ(releases.count, 1);
}

TEST_F(RoomPeerTest, ARoomIdBeyond32BitsIsNeverSent) {
    const int64_t wide = int64_t(1) << 32;
    const int64_t widest32 = int64_t(UINT32_MAX);
    webCommand("rooms", {{"rooms", json::array({{{"id", wide}, {"name", "wide"}, {"usercount", 1}, {"property", 0}},
                                                 {{"id", -5}, {"name", "negative"}, {"usercount", 1}, {"property", 0}},
                                                 {{"id", widest32}, {"name", "widest"}, {"usercount", 1}, {"property", 0}}})}});
    for (const int64_t id : {wide, int64_t(-5)}) {
        SCOPED_TRACE(id);
        delegate.clear();
        ASSERT_TRUE(Login(id));
        ASSERT_TRUE(waitUntil([&] { return !delegate.matching("failed").empty(); }));
        EXPECT_EQ(delegate.matching("failed"), std::vector<std::string>{"failed:2|nil"});
        manager().LogOutRoom();
    }
    settle(0.2);
    EXPECT_EQ(Sessions(), 0u);
    // The largest 32-bit id goes out whole.
    ASSERT_TRUE(Login(widest32));
    ASSERT_TRUE(waitUntil([&] { return Sent(5372).size() == 1; }));
    EXPECT_EQ(Sent(5372)[0]["fields"]["room_id"], widest32);
}

}  // namespace

namespace {

TEST_F(RoomPeerTest, LeavingDuringABurstOfLines) {
    ASSERT_TRUE(Enter());
    delegate.clear();
    json lines = json::array();
    for (int i = 0; i < 600; ++i) lines.push_back(Line(i % 2 ? 2 : 0, kAnchor, i % 2 ? kOwnId : 0, "burst " + std::to_string(i)));
    Chatroom("send", {{"messages", lines}});
    ASSERT_TRUE(waitUntil([&] { return delegate.events.size() >= 20; }));
    manager().LogOutRoom();
    EXPECT_EQ(own->currentRoomItem(), nullptr);
    const size_t heard = delegate.events.size();
    settle(0.5);
    drain();
    EXPECT_EQ(delegate.events.size(), heard) << "nothing reaches the screen that left";
    // The manager enters again afterwards.
    delegate.clear();
    ASSERT_TRUE(Enter());
}

}  // namespace

namespace {

TEST_F(RoomPeerTest, ALossReportedForAnEarlierAttemptStartsNothing) {
    Chatroom("faults", {{"silent", true}});
    ASSERT_TRUE(Login());
    ASSERT_TRUE(waitUntil([&] { return Sent(5372).size() == 1; }));
    process().base.OnConnectAborted();  // reported for the first attempt...
    manager().enterRoomPart3();         // ...reaches the main thread after the second began
    ASSERT_TRUE(waitUntil([&] { return Sent(5372).size() == 2; }));
    settle(0.3);
    EXPECT_EQ(Sessions(), 2u) << "no third login for a connection already left";
    EXPECT_TRUE(delegate.matching("failed").empty());
}

}  // namespace

namespace {

// Holds the manager's close of the room's connection inside its media close (as a media link
// slow to close does), once armed: the simulated server answers the login it held on the
// connection, and the close goes on once the server has the key-agreement request the
// kernel sends right after dispatching that answer.
struct AnswerInsideTheClose : RecordingMediaLink {
    std::function<void()> hold;  // runs once, in the next close
    void closeAvsMedia() override {
        RecordingMediaLink::closeAvsMedia();
        if (auto run = std::exchange(hold, nullptr)) run();
    }
};

// A login answer the kernel dispatched while the manager was closing that answer's connection
// counts for nothing: not at a reconnection round's end (the next round still comes), not at
// an entry's retry (the next attempt keeps its time-out), not at the person's leave. Nor does
// a media-server list sent right behind that answer: it opens no media once the close is over.
TEST_F(RoomPeerTest, AnAnswerHandledWhileItsConnectionClosesCountsForNothing) {
    enum class Closer { RoundEnd, EntryRetry, PersonLeaves };
    struct Row {
        const char* what;
        Closer closer;
        bool serversBehind;  // a media-server list right behind the held answer
    };
    const Row rows[] = {
        {"the fourth time-out of a reconnection round", Closer::RoundEnd, false},
        {"the retry after an entry's first time-out", Closer::EntryRetry, false},
        {"the person's leave", Closer::PersonLeaves, false},
        {"a round's end, a server list behind the answer", Closer::RoundEnd, true},
        {"an entry's retry, a server list behind the answer", Closer::EntryRetry, true},
    };
    constexpr uint16_t kListedPort = 4242;  // the list's one server, to know it was filed
    const auto serverListed = [&] {
        const std::shared_ptr<LMCurrentRoomItem> room = own->currentRoomItem();
        if (!room) return false;
        for (const auto& server : room->avsInfoList())
            if (server && server->voicePort() == kListedPort) return true;
        return false;
    };
    auto gated = std::make_shared<AnswerInsideTheClose>();
    manager().setMediaLink(gated);
    // Also when a row stops early: a hold left armed would reach the row's locals from a
    // later close (the tear-down's leave).
    struct Restore {
        std::function<void()> run;
        ~Restore() { run(); }
    } restore{[&] {
        gated->hold = nullptr;
        manager().setMediaLink(media);
    }};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_NO_FATAL_FAILURE(resetService());
        delegate.clear();
        bool answered = false;
        bool keyRequested = false;
        bool listFiled = false;
        size_t mediaCallsAtClose = 0;  // of the gated link, once the held close goes on
        const auto arm = [&] {
            gated->hold = [&] {
                const lumora::testing::ControlReply reply = service().post("/chatroom/release");
                ASSERT_TRUE(reply.ok) << reply.error;
                answered = reply.body.value("answered", false);
                if (!answered) return;
                const int conn = reply.body.value("conn", -1);
                // The gate: the server hears the request that follows the dispatched answer.
                for (int poll = 0; poll < 2000 && !keyRequested; ++poll) {
                    for (const json& sent : Sent(5507)) keyRequested = keyRequested || sent.value("conn", -2) == conn;
                    if (!keyRequested) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                if (row.serversBehind) {
                    const json servers = {{{"name", "behind"}, {"address", 0x7F000001}, {"port", kListedPort}}};
                    const lumora::testing::ControlReply sent = service().post(
                        "/chatroom/send",
                        {{"conn", conn}, {"messages", {{{"type", 5541}, {"fields", {{"change_type", 0}, {"servers", servers}}}}}}});
                    ASSERT_TRUE(sent.ok) << sent.error;
                    // The gate: the kernel's thread filed the list in the room.
                    for (int poll = 0; poll < 2000 && !(listFiled = serverListed()); ++poll)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                mediaCallsAtClose = gated->calls.size();
            };
        };

        if (row.closer == Closer::RoundEnd) {
            ASSERT_TRUE(Enter());
            delegate.clear();
            Chatroom("faults", {{"silent", true}});
            Chatroom("drop");
            ASSERT_TRUE(waitUntil([&] { return delegate.count("list") >= 1; }));
            advance(5);  // the round's first attempt
            for (size_t attempt = 1; attempt <= 4; ++attempt) {
                ASSERT_TRUE(waitUntil([&] { return Sent(5372).size() == 1 + attempt; })) << attempt;
                if (attempt == 4) arm();
                advance(3);  // its time-out
                if (attempt < 4) advance(1);  // the next attempt a second later
            }
        } else if (row.closer == Closer::EntryRetry) {
            Chatroom("faults", {{"silent", true}});
            ASSERT_TRUE(Login());
            ASSERT_TRUE(waitUntil([&] { return Sent(5372).size() == 1; }));
            advance(3);  // the first attempt's time-out
            arm();
            advance(1);  // the retry closes the first attempt's connection
        } else {
            Chatroom("faults", {{"silent", true}});
            ASSERT_TRUE(Login());
            ASSERT_TRUE(waitUntil([&] { return Sent(5372).size() == 1; }));
            arm();
            manager().LogOutRoom();
            manager().setDelegate(&delegate);  // to hear what still comes
        }
        ASSERT_TRUE(answered) << "no held login was answered inside the close";
        ASSERT_TRUE(keyRequested) << "the kernel did not dispatch the answer inside the close";
        if (row.serversBehind) {
            ASSERT_TRUE(listFiled) << "the kernel did not dispatch the list inside the close";
        }
        settle(0.3);
        if (row.serversBehind) {
            const std::vector<std::string> after(gated->calls.begin() + mediaCallsAtClose, gated->calls.end());
            EXPECT_EQ(std::count(after.begin(), after.end(), "create"), 0)
                << "a list of a closed connection opened the media";
        }
        EXPECT_EQ(delegate.count("succ"), 0u) << "an answer of a closed connection entered the room";
        EXPECT_FALSE(manager().isSuc());
        const size_t logins = Sent(5372).size();

        switch (row.closer) {
        case Closer::RoundEnd:
            Chatroom("faults", {{"silent", false}});
            advance(5);  // the next round
            ASSERT_TRUE(waitUntil([&] { return delegate.count("succ") == 1; })) << "no round after the lost one";
            EXPECT_EQ(Sent(5372).size(), logins + 1);
            EXPECT_TRUE(manager().isSuc());
            break;
        case Closer::EntryRetry:
            ASSERT_TRUE(waitUntil([&] { return Sent(5372).size() == 2; }));
            advance(3);  // the second attempt's time-out still fires...
            advance(1);
            ASSERT_TRUE(waitUntil([&] { return Sent(5372).size() == 3; })) << "no third attempt";
            EXPECT_EQ(delegate.count("succ"), 0u);
            EXPECT_TRUE(manager().loginUnderWay()) << "the third attempt has its time-out";
            break;
        case Closer::PersonLeaves:
            advance(30);
            settle(0.3);
            EXPECT_EQ(Sent(5372).size(), logins);
            EXPECT_EQ(delegate.events, std::vector<std::string>{});
            break;
        }
        manager().LogOutRoom();
        manager().setDelegate(nullptr);
    }
}

}  // namespace
