// Room chat and flowers: the refusals of SendChat, what a queued line files and reports,
// received lines, the spam test, refusal notices of other users, flowers and their cool-down.
#include "tests/services-room/RoomFixture.h"

#include "LumoraModel/model/LMGiftMessageItems.h"
#include "LumoraModel/model/LMMessageItem.h"
#include "LumoraModel/model/LMPublicNoticeMessageItem.h"
#include "LumoraModel/model/LMRoomItem.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>

using namespace room_test;

namespace {

constexpr int64_t kFan = 10002;
constexpr const char* kIllegal = "测试禁词一";
constexpr int32_t kHiddenState = 0x2;       // bit 1
constexpr int32_t kMayNotSpeakState = 0x1;  // bit 0
constexpr int32_t kFlowersAllowed = 0x2000; // bit 13

// The room kernel's requests: records the chat lines and takes them or refuses them as a
// kernel without a room does.
class ChatKernel final : public IBaseKernel {
public:
    // Atomic because the chat queue may read it while the test's thread sets it.
    std::atomic<bool> takes{true};

    // Hands out a copy made under the lock, so a test can count or compare while further lines
    // arrive.
    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    int SendChatData(uint8_t kind, int64_t target, const char*, const char*, const char* content) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // The line is recorded before the kernel decides, so refused lines count as well. Kind 2,
        // target 10002 and content "hi" give "2>10002:hi".
        lines_.push_back(std::to_string(kind) + ">" + std::to_string(target) + ":" + content);
        return takes ? 1 : 0;
    }
    int SendChatLine(uint8_t kind, int64_t target, const char* mood, const char* control, const char* content,
                     KernelSendMark*) override {
        // Both ways of sending end in one record, so a test can count lines without knowing which
        // was used.
        return SendChatData(kind, target, mood, control, content);
    }
    int ChatLineDelivered(const KernelSendMark&) override { return -1; }
    void SetClientInfo(const char*, uint8_t, uint8_t) override {}
    int LoginRoom(int, const char*, int, const char*, const char*) override { return 0; }
    int LogoutRoom(int) override { return 0; }
    int SendFlowers(int64_t, int32_t) override { return 1; }
    int ChangeUserState(uint8_t) override { return 1; }
    int OperateOnUser(uint8_t, int64_t, int32_t, const char*) override { return 1; }
    int QueryBlackList() override { return 1; }
    int QueryBlackIPList() override { return 1; }
    int ChangeHallState(uint16_t, int32_t) override { return 1; }
    int Broadcast(const char*) override { return 1; }
    int ChangeRoomProperty(uint8_t, const char*, const char*, const char*) override { return 1; }
    int SendGeneralPack(int64_t, uint16_t) override { return 1; }
    int ChangeUserInfo(const RKN_STRU_USER_INFO_CHG_ITEM*, int) override { return 1; }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

class RoomChatTest : public RoomTest {
protected:
    void SetUp() override {
        RoomTest::SetUp();
        // The manager keeps a pointer to this member, so the tests see each line it hands to a
        // kernel.
        LMRoomWebClientManager::setBaseKernel(&kernel);
    }
    void TearDown() override {
        // The base tear-down still drains the chat queue and leaves the room, which may call the
        // kernel. The pointer is therefore cleared after it, while the member is still alive.
        RoomTest::TearDown();
        LMRoomWebClientManager::setBaseKernel(nullptr);
    }

    ChatKernel kernel;

    // Gives the next table row a new room item under the same id, so message lists and users start
    // empty. The own user remains the same object, so its state and guest flag are put back by
    // hand, and the flower cool-down is lifted. Rows must set their own flags after this call.
    void NewRoom() {
        own->setUpCurrentRoomItemWithRoomItem(LMRoomItem(kRoomId, std::string("Room 90")));
        room = own->currentRoomItem();
        own->setState(kFlowersAllowed);
        own->setIsGuest(false);
        manager().setCanSendFlower(true);
        delegate.clear();
    }

    // chatType:content of a message list.
    static std::vector<std::string> Lines(const std::vector<std::shared_ptr<LMBaseMessageItem>>& messages) {
        std::vector<std::string> lines;
        for (const auto& m : messages) lines.push_back(std::to_string(m->chatType()) + ":" + OrNil(m->content()));
        return lines;
    }

    // The first key is set to true either way; the switch follows the second one.
    void SetChannelSwitch(bool on) {
        foundation::UserDefaults::standard().setBool("iS_KUAIYONG", true);
        foundation::UserDefaults::standard().setBool("KUAIYONG_IS_PAY", on);
    }
};

TEST_F(RoomChatTest, SendChatRefusesInTheListedOrder) {
    struct Row {
        const char* what;
        std::optional<std::string> content;
        int chatType;
        int64_t target;
        bool isPublic;
        bool guest, mayNotSpeak, ownHidden, targetHidden, targetPresent;
        int result;
    };
    // Several rows carry more than one reason, and the result shows which is tested first. The
    // empty line comes from a guest who may not speak and still gives 4; the guest who may not
    // speak gives 1003, not 1; a hidden user who may not speak gives 1, not 2. An absent target is
    // refused with 3 for type 2, while type 0 to the absent 777 is queued.
    const Row rows[] = {
        {"empty", std::string(), 0, 0, true, true, true, false, false, true, 4},
        {"nil", std::nullopt, 0, 0, true, false, false, false, false, true, 4},
        {"guest", std::string("hi"), 0, 0, true, true, true, false, false, true, 1003},
        {"may not speak", std::string("hi"), 0, 0, true, false, true, true, false, true, 1},
        {"hidden, public", std::string("hi"), 0, 0, true, false, false, true, false, true, 2},
        {"hidden, private", std::string("hi"), 2, kFan, false, false, false, true, false, true, 5},
        {"target hidden, public", std::string("hi"), 2, kFan, true, false, false, false, true, true, 6},
        {"target hidden, private", std::string("hi"), 2, kFan, false, false, false, false, true, true, 5},
        {"target absent", std::string("hi"), 2, kFan, true, false, false, false, false, false, 3},
        {"public to a user not checked", std::string("hi"), 0, 777, true, false, false, false, false, false, 5},
        {"plain", std::string("hi"), 0, 0, true, false, false, false, false, true, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        NewRoom();
        if (row.targetPresent) AddUser(kFan, "Fan", row.targetHidden ? kHiddenState : 0);
        own->setIsGuest(row.guest);
        // Written after NewRoom, which overwrites the state. Both flags together give 0x1 | 0x2 =
        // 0x3.
        own->setState((row.mayNotSpeak ? kMayNotSpeakState : 0) | (row.ownHidden ? kHiddenState : 0));
        EXPECT_EQ(manager().SendChat(row.chatType, row.target, row.content, row.isPublic), row.result);
        drain();
        // Result 5 means the line was queued, and a queued line reports once more when it has run.
        // A refusal is told by the return value alone and must leave no later report.
        EXPECT_EQ(delegate.matching("chatResult").size(), row.result == 5 ? 1u : 0u);
    }
}

TEST_F(RoomChatTest, QueuedLinesFileAndReport) {
    struct Row {
        const char* what;
        int chatType;
        int64_t target;
        std::string content;
        bool isPublic;
        bool publicAllowed;
        bool targetHidden;
        bool ownHidden;
        std::string result;
        std::vector<std::string> events;
        std::vector<std::string> publicList;
        std::vector<std::string> targetMessages;
    };
    const Row rows[] = {
        {"to everybody", 0, 0, "大家好", true, true, false, false, "chatResult:-1",
         {"public:0"}, {"0:大家好"}, {}},
        {"illegal word", 0, 0, std::string("你好") + kIllegal, true, true, false, false, "chatResult:4", {}, {}, {}},
        {"public chat forbidden", 0, 0, "大家好", true, false, false, false, "chatResult:5", {}, {}, {}},
        {"public whisper while public chat is forbidden", 2, kFan, "hi", true, false, false, false, "chatResult:5",
         {}, {}, {}},
        {"private whisper while public chat is forbidden", 2, kFan, "hi", false, false, false, false,
         "chatResult:-1", {"private:2"}, {}, {"2:hi"}},
        {"whisper", 2, kFan, "悄悄话", false, true, false, false, "chatResult:-1", {"private:2"}, {}, {"2:悄悄话"}},
        {"public line to a user: a public copy and the whisper", 2, kFan, "hi", true, true, false, false,
         "chatResult:-1", {"public:0", "private:2"}, {"0:hi"}, {"2:hi"}},
        {"public line to a hidden user: a whisper only", 0, kFan, "hi", true, true, true, false, "chatResult:-1",
         {"private:2"}, {}, {"2:hi"}},
        {"hidden sender", 0, kFan, "hi", false, true, false, true, "chatResult:-1", {"private:2"}, {}, {"2:hi"}},
        {"no local copy", 4, 0, "hi", true, true, false, false, "chatResult:-1", {}, {}, {}},
        {"six-per-em spaces dropped", 0, 0, "a\u2006b\u2006", true, true, false, false, "chatResult:-1",
         {"public:0"}, {"0:ab"}, {}},
        {"target left", 0, 777, "hi", true, true, false, false, "chatResult:3", {}, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        NewRoom();
        // The permission belongs to the room item, so it is set after NewRoom has replaced that
        // item.
        room->setAllowPublicChat(row.publicAllowed);
        const auto fan = AddUser(kFan, "Fan", row.targetHidden ? kHiddenState : 0);
        own->setState(kFlowersAllowed | (row.ownHidden ? kHiddenState : 0));
        // The kernel keeps its lines over all the rows, so each row compares against the count it
        // started with.
        const size_t kernelLines = kernel.lines().size();
        const int queued = manager().SendChat(row.chatType, row.target, row.content, row.isPublic);
        ASSERT_EQ(queued, 5);
        drain();
        std::vector<std::string> events = row.events;
        // The result is the last event: the local copies are reported before it.
        events.push_back(row.result);
        EXPECT_EQ(delegate.events, events);
        EXPECT_EQ(Lines(room->publicMessageList()), row.publicList);
        EXPECT_EQ(Lines(fan->privateMessageList()), row.targetMessages);
        // A user joins the private list just when a whisper was filed with them; a refused line
        // must not leave an empty entry there.
        EXPECT_EQ(room->isExistAtPrivateMessageList(kFan), !row.targetMessages.empty());
        // Lines the own user wrote count as read from the start, unlike the notices received from
        // others.
        for (const auto& message : fan->privateMessageList()) EXPECT_TRUE(message->isRead());
        // Checks that fail when the line runs keep it from the kernel. A line filed both in the
        // room and with the user still goes out once.
        EXPECT_EQ(kernel.lines().size() - kernelLines, row.result == "chatResult:-1" ? 1u : 0u);
        for (const auto& message : room->publicMessageList()) EXPECT_TRUE(message->isSend());
        for (const auto& message : fan->privateMessageList()) EXPECT_TRUE(message->isSend());
    }
}

TEST_F(RoomChatTest, ALineTheKernelRefusedStaysInViewMarkedUnsent) {
    struct Row {
        const char* what;
        int chatType;
        int64_t target;
        bool isPublic;
        std::vector<std::string> events;
        std::vector<std::string> publicList;
        std::vector<std::string> targetMessages;
    };
    const Row rows[] = {
        {"to everybody", 0, 0, true, {"public:0"}, {"0:大家好"}, {}},
        {"whisper", 2, kFan, false, {"private:2"}, {}, {"2:大家好"}},
        {"public line to a user", 2, kFan, true, {"public:0", "private:2"}, {"0:大家好"}, {"2:大家好"}},
        {"no local copy", 4, 0, true, {}, {}, {}},
    };
    // From here on the kernel records each line and answers 0 for it.
    kernel.takes = false;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        NewRoom();
        const auto fan = AddUser(kFan, "Fan");
        const size_t kernelLines = kernel.lines().size();
        ASSERT_EQ(manager().SendChat(row.chatType, row.target, std::string("大家好"), row.isPublic), 5);
        drain();
        // The kernel was asked once in each row, so the failure comes from its answer and not from
        // an earlier check.
        EXPECT_EQ(kernel.lines().size() - kernelLines, 1u);
        std::vector<std::string> events = row.events;
        // A line the kernel takes reports -1; here the result is 0. The copies are still filed and
        // announced first, just as for a line that was sent.
        events.push_back("chatResult:0");
        EXPECT_EQ(delegate.events, events);
        EXPECT_EQ(Lines(room->publicMessageList()), row.publicList);
        EXPECT_EQ(Lines(fan->privateMessageList()), row.targetMessages);
        // Joins the room's list and the user's, since a public line to a user leaves a copy in
        // each and both must be marked.
        std::vector<std::shared_ptr<LMBaseMessageItem>> filed = room->publicMessageList();
        for (const auto& message : fan->privateMessageList()) filed.push_back(message);
        for (const auto& message : filed) {
            EXPECT_FALSE(message->isSend());
            const auto line = std::dynamic_pointer_cast<LMMessageItem>(message);
            ASSERT_TRUE(line);
            // The failure text is a separate value made from the line: the content itself is still
            // "大家好", as the lists above show.
            EXPECT_EQ(line->contentOfNoSend(), "信息未发送成功:大家好");
        }
    }
}

// A line watched for its acknowledgement is let go with the room it was sent in.
TEST_F(RoomChatTest, LeavingLetsGoOfTheLinesSent) {
    ASSERT_EQ(manager().SendChat(0, 0, std::string("大家好"), true), 5);
    drain();
    ASSERT_EQ(room->publicMessageList().size(), 1u);
    // A weak pointer, so that the test does not itself keep the line alive.
    const std::weak_ptr<LMBaseMessageItem> line = room->publicMessageList()[0];
    manager().LogOutRoom();
    // The test's own references have to go before the check: the room item holds the line in its
    // public list, and the recording delegate holds it among its public messages.
    room.reset();
    delegate.clear();
    // Operations still waiting may hold the line as well, so they are run to their end first.
    drain();
    EXPECT_TRUE(line.expired());
}

TEST_F(RoomChatTest, AWhisperToAUserWhoLeftBeforeItRanIsNotSent) {
    AddUser(kFan, "Fan");
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Blocks the chat queue so the whisper has to wait behind this operation. The future is shared
    // because the block keeps a copy of it. Should an assertion return early, destroying the
    // promise also makes the future ready, so the queue does not stay blocked.
    manager().dataProcessQueue()->addOperationWithBlock([released] { released.wait(); });
    // The fan is still in the room at this moment, so the line is accepted. The target has to be
    // looked up again when the line runs.
    ASSERT_EQ(manager().SendChat(2, kFan, std::string("还在吗"), false), 5);
    room->removeUserItem(room->userItemWithId(kFan));
    // The release must come before the drain, which waits for the queue and would otherwise never
    // return.
    release.set_value();
    drain();
    EXPECT_EQ(delegate.events, std::vector<std::string>{"chatResult:3"});
    EXPECT_FALSE(room->isExistAtPrivateMessageList(kFan));
}

TEST_F(RoomChatTest, ReceivedLines) {
    struct Row {
        const char* what;
        int kind;
        int64_t to;
        std::string content;
        bool channelSwitch;
        std::vector<std::string> events;
        std::vector<std::string> publicList;
        std::vector<std::string> privateFromFan;
        bool filedPublic;  // of the private entry
    };
    const std::string warning = LMRoomWebClientManager::illegalNoticeText();
    // Spam leaves no trace, unless the channel switch is on. An illegal word does: in the room it
    // becomes a type 10 notice without content, and in a whisper to the own user the warning
    // replaces the text. A public line to the own user is filed in both places. The digit row
    // holds a run of 19, above the limit of sixteen. Type 5 is listed in the room with no delegate
    // call.
    const Row rows[] = {
        {"public line", 0, 0, "你好", false, {"public:0"}, {"0:你好"}, {}, true},
        {"spam word", 0, 0, "低价充值", false, {}, {}, {}, true},
        {"spam word with the channel switch on", 0, 0, "低价充值", true, {"public:0"}, {"0:低价充值"}, {}, true},
        {"sixteen digits", 0, 0, "加我6222020200112233445", false, {}, {}, {}, true},
        {"illegal word to another user", 0, 0, kIllegal, false, {"public:10"}, {"10:nil"}, {}, true},
        {"illegal word to the own user", 2, kOwnId, kIllegal, false, {"private:2"}, {}, {"2:" + warning}, false},
        {"public line to the own user: filed twice", 0, kOwnId, "嗨", false, {"public:0", "private:2"}, {"0:嗨"},
         {"2:嗨"}, true},
        {"whisper to the own user", 2, kOwnId, "悄悄", false, {"private:2"}, {}, {"2:悄悄"}, false},
        {"an arrival line reaches only the lists", 5, 0, "来了", false, {}, {"5:来了"}, {}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        NewRoom();
        // The switch lives in the user defaults, which outlast a row, so each row writes it.
        SetChannelSwitch(row.channelSwitch);
        AddUser(kFan, "Fan");
        // The line enters as the room kernel would report it, with its texts in GB18030; the
        // expected lists hold UTF-8.
        process().base.OnChatMessage(uint8_t(row.kind), kFan, row.to, "", Gb("3:,,,").c_str(), Gb(row.content).c_str());
        drain();
        EXPECT_EQ(delegate.events, row.events);
        EXPECT_EQ(Lines(room->publicMessageList()), row.publicList);
        const auto partner = room->UserItemAtPrivateMessageList(kFan);
        // A fan who has no private line is not in the private list at all, which counts as an
        // empty list here.
        const std::vector<std::string> privateLines = partner ? Lines(partner->privateMessageList()) : std::vector<std::string>{};
        EXPECT_EQ(privateLines, row.privateFromFan);
        if (partner && !partner->privateMessageList().empty()) {
            // The private copy of a public line keeps its public mark, while a whisper is filed
            // without one. The mark is what tells the two apart, as both have type 2.
            EXPECT_EQ(partner->privateMessageList()[0]->isPublic(), row.filedPublic);
        }
    }
}

TEST_F(RoomChatTest, AWithheldLineBecomesANoticeWithTheWarning) {
    AddUser(kFan, "Fan");
    process().base.OnChatMessage(0, kFan, 0, "", "", Gb(kIllegal).c_str());
    drain();
    ASSERT_EQ(room->publicMessageList().size(), 1u);
    // The cast is checked before use, since the list holds items of the base type.
    auto notice = std::dynamic_pointer_cast<LMPublicNoticeMessageItem>(room->publicMessageList()[0]);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->noticeType(), 1004);
    // The warning is in the reason of the notice; its content stays nil, as the table of received
    // lines shows.
    EXPECT_EQ(OrNil(notice->reasonDescription()), LMRoomWebClientManager::illegalNoticeText());
}

TEST_F(RoomChatTest, SpamTest) {
    struct Row {
        std::optional<std::string> text;
        bool spam;
    };
    // A missing text counts as spam, an empty one does not. Digits count as one unbroken run: 15
    // pass, 16 are caught, and 17 between letters are caught too. "1234 5678 9012 3456" has
    // sixteen digits but no run longer than 4, so it passes.
    const Row rows[] = {
        {std::nullopt, true},
        {std::string(), false},
        {std::string("权限办理找我"), true},
        {std::string("50万=500元"), true},
        {std::string("出售账号"), true},
        {std::string("1234567890123456"), true},
        {std::string("x12345678901234567y"), true},
        {std::string("123456789012345"), false},
        {std::string("1234 5678 9012 3456"), false},
        {std::string("今晚开播"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(OrNil(row.text));
        // The row before has left the switch on, so it is turned off again before the test is
        // asked.
        SetChannelSwitch(false);
        EXPECT_EQ(manager().isHasWrongInfo(row.text), row.spam);
        SetChannelSwitch(true);
        EXPECT_FALSE(manager().isHasWrongInfo(row.text)) << "the channel switch turns the test off";
    }
    // The switch is still on from the last row, yet the run of digits is found: this check does
    // not depend on it. It also answers false for a missing text, where the full spam test answers
    // true.
    EXPECT_TRUE(manager().isExistChar(std::string("0000000000000000")));
    EXPECT_FALSE(manager().isExistChar(std::nullopt));
}

TEST_F(RoomChatTest, RefusalNoticesOfOtherUsers) {
    struct Row {
        int type;
        std::string text;
    };
    // Four types have a text of their own. The last row shows that another type still makes a
    // message, one without content.
    const Row rows[] = {{4102, "对不起，我不想私聊喔，跟我公聊吧"},
                        {4103, "对不起，我很忙，等会儿再聊吧"},
                        {4109, "对不起，我不想公聊喔，跟我私聊吧"},
                        {4112, "拒绝了您的对聊请求"},
                        {1, "nil"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        NewRoom();
        AddUser(kFan, "Fan");
        process().base.OnUserGeneralInfo(kFan, uint16_t(row.type));
        drain();
        // The message is announced as a whisper first, and the general notice with its type
        // follows.
        EXPECT_EQ(delegate.events, (std::vector<std::string>{"private:2", "general:" + std::to_string(row.type)}));
        ASSERT_EQ(delegate.privateMessages.size(), 1u);
        const auto& message = delegate.privateMessages[0];
        EXPECT_EQ(OrNil(message->content()), row.text);
        // No line was sent by the fan. The message is built from the notice as if the fan had
        // written to the own user, and it starts out unread.
        EXPECT_EQ(message->fromID(), kFan);
        EXPECT_EQ(message->toID(), kOwnId);
        EXPECT_TRUE(message->isPublic());
        EXPECT_FALSE(message->isRead());
    }
}

TEST_F(RoomChatTest, FlowerRefusals) {
    struct Row {
        const char* what;
        bool online, guest, roomAllows, ownHidden, mayFlower, coolingDown;
        int result;
    };
    // Each row still has the obstacles of the rows below it, so the result proves the order. The
    // offline row is also a guest, in a room that forbids flowers, hidden, without the right and
    // cooling down, and gives 1001. Taking the obstacles away one by one gives 1003, 2, 1004, 3
    // and 4, until the last row sends.
    const Row rows[] = {
        {"offline", false, true, false, true, false, true, 1001},
        {"guest", true, true, false, true, false, true, 1003},
        {"room forbids", true, false, false, true, false, true, 2},
        {"hidden", true, false, true, true, false, true, 1004},
        {"may not send", true, false, true, false, false, true, 3},
        {"cooling down", true, false, true, false, true, true, 4},
        {"sent", true, false, true, false, true, false, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        NewRoom();
        // The override is on a shared object, so it is set in each row and put back to WiFi after
        // the loop for the tests that follow.
        foundation::Reachability::shared().setOverride(row.online ? foundation::NetworkStatus::ReachableViaWiFi
                                                                   : foundation::NetworkStatus::NotReachable);
        own->setIsGuest(row.guest);
        room->setAllowFlowers(row.roomAllows);
        // Replaces the flower right that NewRoom granted, so a row without it really lacks the
        // bit.
        own->setState((row.ownHidden ? kHiddenState : 0) | (row.mayFlower ? kFlowersAllowed : 0));
        manager().setCanSendFlower(!row.coolingDown);
        EXPECT_EQ(manager().SendFlowerWithToID(kFan, 3), row.result);
        drain();
        // A flower that was sent shows in the room at once as a type 6 message. A refused one
        // leaves no event. The fan was not added to this room, so the target's presence is not
        // required.
        EXPECT_EQ(delegate.events, row.result == 1 ? std::vector<std::string>{"public:6"} : std::vector<std::string>{});
    }
    foundation::Reachability::shared().setOverride(foundation::NetworkStatus::ReachableViaWiFi);
}

TEST_F(RoomChatTest, FlowerCoolDownLastsFiveSecondsAndSurvivesAReconnection) {
    NewRoom();
    EXPECT_EQ(manager().SendFlowerWithToID(kFan, 1), 1);
    EXPECT_EQ(manager().SendFlowerWithToID(kFan, 1), 4);
    advance(4.9);
    EXPECT_EQ(manager().SendFlowerWithToID(kFan, 1), 4);
    // Brings the time since the first flower to 4.9 + 0.1 = 5 seconds. The refused attempts in
    // between did not start the wait anew, or this one would be refused too.
    advance(0.1);
    EXPECT_EQ(manager().SendFlowerWithToID(kFan, 1), 1);

    manager().roomLogOut();  // as a reconnection step does
    // The flower sent just before the logout began a new cool-down. It must run out while logged
    // out, or the user could send no more flowers after reconnecting.
    advance(5.0);
    EXPECT_EQ(manager().SendFlowerWithToID(kFan, 1), 1) << "the cool-down still ends";
    const auto flower = std::dynamic_pointer_cast<LMFlowerMessageItem>(room->publicMessageList().back());
    ASSERT_TRUE(flower);
    EXPECT_EQ(flower->fromID(), kOwnId);
    EXPECT_EQ(flower->toID(), kFan);
    EXPECT_EQ(flower->flowerIndex(), 1);
}

TEST_F(RoomChatTest, RandomFlowerAndReceivedFlowers) {
    NewRoom();
    // Without an index the manager picks one itself. The choice is random, so the test checks the
    // range, 0 to 40 with both ends included.
    ASSERT_EQ(manager().SendFlowerWithToID(kFan), 1);
    const auto sent = std::dynamic_pointer_cast<LMFlowerMessageItem>(room->publicMessageList().back());
    ASSERT_TRUE(sent);
    EXPECT_GE(sent->flowerIndex(), 0);
    EXPECT_LE(sent->flowerIndex(), 40);

    drain();
    // Drops the event of the own flower, which is also "public:6" and would be taken for the
    // received one.
    delegate.clear();
    // The receiver 10001 is neither the own user nor the fan: flowers between others are shown in
    // the room too.
    process().base.OnFlowers(kFan, 10001, 7);
    drain();
    EXPECT_EQ(delegate.events, std::vector<std::string>{"public:6"});
    const auto received = std::dynamic_pointer_cast<LMFlowerMessageItem>(room->publicMessageList().back());
    EXPECT_EQ(received->flowerIndex(), 7);
    EXPECT_EQ(received->fromID(), kFan);
}

}  // namespace
