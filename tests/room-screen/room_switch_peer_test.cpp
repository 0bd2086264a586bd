// Another room entered from inside a room (the recommended-rooms page) or from the hall right
// after a leave, against the simulated service: nothing the left room sent reaches the next
// room's item, its screen or the media link: its users, a chat line, a gift between two of its
// users, an award and its media servers, whether they were handled before the choice and still
// wait on the main loop, or reach the client's callbacks after it (the network thread inside a
// message's dispatch as the person chooses), before or after the next room's login; nor while a
// locked next room waits for its password. The media link asks for nothing before the next
// room's login.
#include "HeldRoomDispatch.h"
#include "RoomPeerFixture.h"

#include "LumoraModel/model/LMMessageItem.h"
#include "LumoraModel/model/LMRoomItem.h"
#include "LumoraModel/model/LMUserItem.h"
#include "LumoraModel/services/LMMediaWebclientManger.h"
#include "platform/foundation/Xml.h"
#include "platform/ui/Label.h"

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace {

using namespace room_test;
using nlohmann::json;

constexpr int64_t kRoomA = 10001;
constexpr int64_t kRoomB = 10003;
constexpr int64_t kLockedRoomB = 10002;  // the directory says it is locked
constexpr int64_t kUsersOfA[] = {30001, 30002};
constexpr const char* kLineOfA = "甲房间的话";
// Each of A's messages reaches the kernel as two tasks.
constexpr size_t kMessagesOfA = 5;

class RoomSwitchPeerTest : public RoomPeerFixture {
protected:
    static LMRoomWebClientManager& rooms() { return LMRoomWebClientManager::defaultWebClient(); }
    static LMMediaWebclientManger& media() { return LMMediaWebclientManger::defaultWebClient(); }

    // Room A's screen, its login answered.
    void enterRoomA() {
        launchAndLogIn();
        if (HasFatalFailure()) return;
        openRoomWithAgreedKey(kRoomA);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(waitUntil([] { return rooms().isSuc(); })) << "room A never logged in";
        roomA = room();
        ASSERT_TRUE(roomA);
        driver->advance(1);
    }

    // What A sends in one write: two users, a public line of one of them, a gift between them
    // (for the marquee), an award of the own user, and its media server.
    void sendListsOfA() {
        const int64_t own = LMWebClientManager::defaultWebClient().currentUserItem()->ID();
        const json users = {
            {{"user_id", kUsersOfA[0]}, {"nickname", "甲一"}, {"photo", 1}, {"user_state", 0}, {"power", 1}},
            {{"user_id", kUsersOfA[1]}, {"nickname", "甲二"}, {"photo", 2}, {"user_state", 0}, {"power", 1}}};
        const json servers = {{{"name", "电信"}, {"address", 0x7F000001}, {"port", service().endpoint("media").port}}};
        const json messages = {
            {{"type", 5591}, {"fields", {{"last", 1}, {"kinds", json::array()}, {"users", users}}}},
            {{"type", 5383},
             {"encrypt", "agreed"},
             {"fields",
              {{"room_id", kRoomA}, {"target_id", 0}, {"mood", ""}, {"control", ""}, {"content", kLineOfA},
               {"inner_sender_id", kUsersOfA[1]}, {"inner_target_id", 0}, {"chat_kind", 0},
               {"last_sender_id", kUsersOfA[1]}}}},
            {{"type", 5587},
             {"encrypt", "agreed"},
             {"fields",
              {{"sender_id", kUsersOfA[0]}, {"target_id", kUsersOfA[1]}, {"gift_id", 3}, {"gift_name", "rose"},
               {"use_count", 10}, {"pack_begin", 1}}}},
            {{"type", 5537},
             {"fields",
              {{"pack_mark", 9}, {"user_id", own}, {"user_name", "tester"}, {"gift_id", 3}, {"max_times", 10},
               {"entries", {{{"multiple", 2}, {"times", 3}}}}}}},
            {{"type", 5541}, {"fields", {{"change_type", 0}, {"servers", servers}}}},
        };
        const auto reply = service().post("/chatroom/send", {{"messages", messages}});
        ASSERT_TRUE(reply.ok) << reply.error;
    }

    // The choice on A's recommended-rooms page.
    void chooseRecommended(int64_t roomId) {
        auto document = foundation::XmlDocument::parse("<root><guess><hall id=\"" + std::to_string(roomId) +
                                                        "\" name=\"乙房间\"/></guess></root>");
        ASSERT_TRUE(document);
        auto nodes = document->query("//guess//hall");
        ASSERT_TRUE(nodes);
        roomA->setMediaRecommentListWithList(*nodes);
        screen->OnMediaRecommentRoomList();
        mediaSeen = service().received("media").size();
        screen->selectedRecommendViewButtonTag(0);
    }

    // A left from its screen's own leave, and `roomId` entered from the hall at once.
    void enterFromTheHall(int64_t roomId) {
        mediaSeen = service().received("media").size();
        screen->logOutRoom();
        auto* hall = dynamic_cast<LMBaseViewController*>(stack()->viewControllers().front().get());
        ASSERT_TRUE(hall);
        LMViewUitily::defaultUitily().loginRoomWithRoomItem(std::make_shared<LMRoomItem>(roomId, std::string("乙房间")),
                                                            hall, 1);
    }
    LMNavigationController* stack() { return LMViewUitily::defaultUitily().currentNavigationController(); }

    // Until B's login was answered (the main loop runs meanwhile).
    void waitForLoginOf(int64_t roomId) {
        ASSERT_TRUE(waitUntil([&] {
            auto entered = room();
            return rooms().isSuc() && entered && entered->ID() == roomId;
        })) << "room " << roomId << " never logged in";
        settle(0.2);
    }

    // Nothing of A in B's item, on the room screen or at the media link, the chat lines queued
    // and the main loop's posted work run first.
    void expectNothingOfA(int64_t roomId, const std::string& when) {
        SCOPED_TRACE(when);
        rooms().dataProcessQueue()->waitUntilAllOperationsAreFinished();
        foundation::RunLoop::main().runUntilIdle();
        auto entered = room();
        ASSERT_TRUE(entered);
        EXPECT_EQ(entered->ID(), roomId);
        EXPECT_NE(entered, roomA);
        for (int64_t id : kUsersOfA) EXPECT_FALSE(entered->userItemWithId(id)) << "A's user " << id << " in B";
        for (const auto& message : entered->publicMessageList())
            EXPECT_NE(message->content().value_or(""), kLineOfA) << "A's line in B";
        EXPECT_TRUE(entered->avsInfoList().empty()) << "A's media servers in B";
        if (LMNewMediaViewController* shown = roomScreen()) {
            EXPECT_EQ(shown->bigSupriseLabel()->text().find("恭喜您中奖了"), std::string::npos) << "A's award shows";
            EXPECT_FALSE(shown->marqueeHasQueue()) << "A's gift waits in the marquee";
        }
        EXPECT_TRUE(media().avsInfoList().empty()) << "the media link holds A's servers";
        EXPECT_FALSE(media().isQueryAvsSuc());
        const json records = service().received("media");
        for (size_t i = mediaSeen; i < records.size(); ++i)
            EXPECT_NE(records[i].value("kind", ""), "control") << "the media server was asked: " << records[i].dump();
    }
    LMNewMediaViewController* roomScreen() {
        for (const auto& shown : stack()->viewControllers())
            if (auto* found = dynamic_cast<LMNewMediaViewController*>(shown.get())) return found;
        return nullptr;
    }

    std::shared_ptr<LMCurrentRoomItem> roomA;
    size_t mediaSeen = 0;
};

// A's messages were handled before the choice: what they post waits on the main loop, which runs
// only once B is being entered.
struct PostedCase {
    const char* name;
    int64_t next;
    bool fromTheHall;
};

class PostedBeforeTheChoice : public RoomSwitchPeerTest, public ::testing::WithParamInterface<PostedCase> {};

TEST_P(PostedBeforeTheChoice, StaysBehind) {
    const PostedCase& c = GetParam();
    enterRoomA();
    if (HasFatalFailure()) return;
    sendListsOfA();
    // Without running the main loop: A's users and line filed in A's item, its servers last.
    const auto handled = [&] {
        bool line = false;
        for (const auto& message : roomA->publicMessageList()) line |= message->content().value_or("") == kLineOfA;
        return line && roomA->userItemWithId(kUsersOfA[1]) && !roomA->avsInfoList().empty();
    };
    for (int i = 0; i < 500 && !handled(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(handled()) << "A's messages were not handled";
    if (c.fromTheHall) {
        ASSERT_NO_FATAL_FAILURE(enterFromTheHall(c.next));
    } else {
        ASSERT_NO_FATAL_FAILURE(chooseRecommended(c.next));
    }
    if (c.next == kLockedRoomB) {
        ASSERT_TRUE(waitUntil([] { return shell_test::alertsWithTag(LMBaseViewController::kRoomPasswordAlertTag) == 1; }))
            << "no password prompt";
        expectNothingOfA(c.next, "while the password prompt shows");
        driver->tapAlertButton("取消");
        return;
    }
    expectNothingOfA(c.next, "before B's login");
    waitForLoginOf(c.next);
    if (HasFatalFailure()) return;
    expectNothingOfA(c.next, "after B's login");
}

INSTANTIATE_TEST_SUITE_P(RoomSwitch, PostedBeforeTheChoice,
                         ::testing::Values(PostedCase{"FromTheRecommendedPage", kRoomB, false},
                                           PostedCase{"ToALockedRoomFromTheRecommendedPage", kLockedRoomB, false},
                                           PostedCase{"FromTheHallAtOnceAfterTheLeave", kRoomB, true}),
                         [](const ::testing::TestParamInfo<PostedCase>& info) { return std::string(info.param.name); });

// A's messages reach the client's callbacks after the choice: the network thread is inside the
// dispatch of one of them (the kernel's check of it passed) as the person chooses, and goes on
// before B's login, or only after it.
struct DeliveredCase {
    const char* name;
    HeldRoomDispatch::StopAt stop;
    bool afterTheLogin;
};

class DeliveredAfterTheChoice : public RoomSwitchPeerTest, public ::testing::WithParamInterface<DeliveredCase> {};

TEST_P(DeliveredAfterTheChoice, StaysBehind) {
    const DeliveredCase& c = GetParam();
    enterRoomA();
    if (HasFatalFailure()) return;
    {
        HeldRoomDispatch held;
        held.hold();
        sendListsOfA();
        for (int i = 0; i < 500 && held.heldTasks() < 2 * kMessagesOfA; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(held.heldTasks(), 2 * kMessagesOfA) << "A's messages did not all arrive";
        // The dispatch goes on when released, or after a second: a leave that waits for it cannot
        // release it.
        held.dispatchOnThread(c.stop, std::chrono::seconds(1));
        ASSERT_TRUE(held.waitUntilStopped(std::chrono::seconds(10)));
        ASSERT_NO_FATAL_FAILURE(chooseRecommended(kRoomB));
        if (c.afterTheLogin) {
            waitForLoginOf(kRoomB);
            if (HasFatalFailure()) return;
        }
        held.release();
        held.join();
    }
    expectNothingOfA(kRoomB, "once A's dispatch ended");
    if (c.afterTheLogin) return;
    waitForLoginOf(kRoomB);
    if (HasFatalFailure()) return;
    expectNothingOfA(kRoomB, "after B's login");
}

INSTANTIATE_TEST_SUITE_P(
    RoomSwitch, DeliveredAfterTheChoice,
    ::testing::Values(DeliveredCase{"UsersBeforeTheNextLogin", HeldRoomDispatch::StopAt::UserList, false},
                      DeliveredCase{"UsersAfterTheNextLogin", HeldRoomDispatch::StopAt::UserList, true},
                      DeliveredCase{"AChatLineBeforeTheNextLogin", HeldRoomDispatch::StopAt::ChatLine, false},
                      DeliveredCase{"AChatLineAfterTheNextLogin", HeldRoomDispatch::StopAt::ChatLine, true}),
    [](const ::testing::TestParamInfo<DeliveredCase>& info) { return std::string(info.param.name); });

}  // namespace
