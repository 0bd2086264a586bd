// The room process object as the room kernel sees it: the sinks it hands out, and what
// each sink turns the kernel's records into at the room manager.
#include "tests/services-room/RoomFixture.h"

#include "LumoraModel/model/LMGiftItem.h"
#include "LumoraModel/model/LMGiftMessageItems.h"
#include "LumoraModel/model/LMMessageItem.h"
#include "LumoraModel/model/LMRoomItem.h"
#include "LumoraModel/model/LMServices.h"
#include "LumoraModel/model/LMUitily.h"
#include "platform/foundation/Encoding.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <any>
#include <filesystem>
#include <map>
#include <string>

#include <sys/stat.h>

using namespace room_test;

namespace {

// The kernel's side is played by the tests: they call the sinks of the room process object
// directly, with the records and GB-encoded text the kernel would pass. What a sink hands on is
// settled by drain(), after which the tests compare the event strings and messages kept by the
// recording delegate, or the users held by the room. Because the delegate accumulates events, a
// test that runs several rounds clears it between them, and one that adds users first may have to
// clear their events too.
class RoomProcessTest : public RoomTest {};

TEST(RoomProcessObject, QueryInterfaceHandsOutTheSinksByNumberOnly) {
    LMRoomProcessObject& object = roomProcessObject();
    struct Case {
        int id;
        void* expected;
    };
    // Each expected address is cast to its interface before it becomes void*, because the caller
    // gets only a void* back and must read it as that interface. The address of the whole sink
    // object could differ from that of its interface part. The remaining rows cover a number past
    // the last sink, zero, a neighbour of a valid number and a negated one.
    const Case cases[] = {
        {100, static_cast<IBaseProcess*>(&object.base)},
        {200, static_cast<IMediaProcess*>(&object.media)},
        {300, static_cast<IValueAddedProcess*>(&object.valueAdded)},
        {400, static_cast<IMpsProcess*>(&object.mps)},
        {500, nullptr},
        {0, nullptr},
        {101, nullptr},
        {-100, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        void* out = reinterpret_cast<void*>(0x1);  // a stale value is cleared
        EXPECT_EQ(object.root.QueryInterface(c.id, &out), c.expected != nullptr);
        EXPECT_EQ(out, c.expected);
    }
    // Even a valid number is refused when there is nowhere to store the pointer.
    EXPECT_FALSE(object.root.QueryInterface(100, nullptr));
}

TEST_F(RoomProcessTest, GiftNoticeReceivedCountIsUseCountPlusAMinusB) {
    AddUser(10001, "Anchor");
    AddUser(10002, "Fan");
    struct Case {
        int32_t useCount, countA, countB, received;
    };
    // The first row gives 10 + 2 - 1 = 11. The third gives 1 + 0 - 3 = -2, so the result is not
    // clamped at zero, and the last shows that a use count of 0 still lets A through.
    const Case cases[] = {{10, 2, 1, 11}, {5, 0, 0, 5}, {1, 0, 3, -2}, {0, 7, 0, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.useCount);
        delegate.clear();
        // Count B comes before count A in this call. Swapping them would turn the first row's 11
        // into 10 + 1 - 2 = 9.
        process().valueAdded.OnGiftNotify(10002, 10001, 3, Gb("玫瑰").c_str(), c.useCount, 77, 1, c.countB, c.countA,
                                          "", "", 0, "");
        drain();
        // The assertion stops the case before publicMessages[0] is read when no message arrived.
        ASSERT_EQ(delegate.events, std::vector<std::string>{"public:8"});
        auto gift = std::dynamic_pointer_cast<LMGiftMessagetItem>(delegate.publicMessages[0]);
        ASSERT_TRUE(gift);
        EXPECT_EQ(gift->recvCount(), c.received);
        EXPECT_EQ(gift->useCount(), c.useCount);
        EXPECT_EQ(gift->packMark(), 77);
        EXPECT_EQ(OrNil(gift->fromName()), "Fan");  // no names from the kernel: the room's
        EXPECT_EQ(OrNil(gift->giftItem()->name()), "玫瑰");
    }
}

TEST_F(RoomProcessTest, NamedGiftNoticeIsAFirstPackWithoutCounts) {
    RKN_STRU_GIFT_LIST_INFO record{};
    // The record stores bare char pointers, so these strings have to outlive the call that reads
    // them.
    const std::string from = Gb("小明"), to = Gb("Anchor"), name = Gb("跑车");
    record.senderId = 10002;
    record.senderName = from.c_str();
    record.targetId = 10001;
    record.targetName = to.c_str();
    record.giftId = 8;
    record.useCount = 4;
    record.giftName = name.c_str();
    process().valueAdded.OnGiftNotifyList(&record);
    drain();
    ASSERT_EQ(delegate.events, std::vector<std::string>{"public:8"});
    auto gift = std::dynamic_pointer_cast<LMGiftMessagetItem>(delegate.publicMessages[0]);
    EXPECT_EQ(OrNil(gift->fromName()), "小明");
    EXPECT_EQ(OrNil(gift->toName()), "Anchor");
    EXPECT_EQ(gift->useCount(), 4);
    // The use count of 4 is not carried into the received count on this path, whereas OnGiftNotify
    // with both extra counts at zero would report 4.
    EXPECT_EQ(gift->recvCount(), 0);
    EXPECT_EQ(gift->packMark(), 0);
}

TEST_F(RoomProcessTest, BigSurprisesAreReportedFrom500TimesOn) {
    const std::string name = Gb("幸运儿");
    // This is 4294967303, whose low 32 bits are 7. The reported userID of 7 therefore shows that
    // the wide id is cut to 32 bits.
    const int64_t wideId = (int64_t(1) << 32) + 7;
    // The limit is inclusive: 499 is dropped, while 500 and 900 each give a report of their own.
    const RKN_STRU_AWARD_SURPRISE_ITEM items[] = {{1, 499, 10, 0}, {2, 500, 20, 0}, {3, 900, 30, 0}};
    process().valueAdded.OnAwardBigSurprise(5, wideId, name.c_str(), 9, 1000, 3, items);
    drain();
    ASSERT_EQ(delegate.surprises.size(), 2u);
    // The whole object is compared, so an extra or missing key fails as well. uPoint is the 20 of
    // the item itself, not the 1000 passed for the call.
    EXPECT_EQ(delegate.surprises[0], (foundation::Json{{"AwardCount", 2}, {"AwardTimes", 500}, {"userID", 7},
                                                       {"userName", "幸运儿"}, {"aiGiftID", 9}, {"uPoint", 20}}));
    EXPECT_EQ(foundation::json::intValue(delegate.surprises[1], "AwardTimes"), 900);

    delegate.clear();
    process().valueAdded.OnAwardBigSurprise(5, 1, name.c_str(), 9, 1000, 1, items);  // 499 only
    // The count decides, not the pointer: a zero count with a filled array reports nothing.
    process().valueAdded.OnAwardBigSurprise(5, 1, name.c_str(), 9, 1000, 0, items);
    drain();
    EXPECT_TRUE(delegate.events.empty());
}

TEST_F(RoomProcessTest, AwardListIsReportedEvenWhenEveryEntryIsEmpty) {
    const RKN_STRU_AWARD_PROP_ITEM empty[] = {{2, 0}, {3, 0}};
    process().valueAdded.OnAwardPropInfo(41, kOwnId, "", 9, 10, 2, empty);
    drain();
    EXPECT_TRUE(delegate.events.empty()) << "an empty list does not reach the screen";
    ASSERT_EQ(manager().awardMessageList().size(), 1u) << "but its message waits for the gift";
    EXPECT_EQ(OrNil(manager().awardMessageList()[0]->content()), "恭喜您中奖了:");

    // Each entry holds the multiple first and the times second. {5, 0} is left out of both the
    // list and the text, and the other two keep their order.
    const RKN_STRU_AWARD_PROP_ITEM entries[] = {{2, 3}, {5, 0}, {4, 1}};
    process().valueAdded.OnAwardPropInfo(42, kOwnId, "", 9, 10, 3, entries);
    drain();
    ASSERT_EQ(delegate.awardLists.size(), 1u);
    EXPECT_EQ(delegate.awardLists[0], (foundation::Json::array({{{"AwardPropTimes", 3}, {"AwardPropMultiple", 2}},
                                                                {{"AwardPropTimes", 1}, {"AwardPropMultiple", 4}}})));
    // The message is looked up by the first argument of the call, 42. Its text has one
    // "multiple倍times个" part for each entry kept, each followed by a space, including the last.
    EXPECT_EQ(OrNil(manager().messageItemWithGiftPackMark(42)->content()), "恭喜您中奖了:2倍3个 4倍1个 ");
}

TEST_F(RoomProcessTest, PushMessagesAreDecodedByTheirCharset) {
    NotificationCounter notices({kFlowerNotifcationNotification});
    const std::string text = "今晚八点开播";
    const std::string document = "<msg><msg_type>2</msg_type><msg_text>" + text + "</msg_text></msg>";
    struct Case {
        int charset;
        foundation::TextEncoding encoding;
        bool shown;
    };
    const Case cases[] = {{0, foundation::TextEncoding::Utf8, true},
                          {1, foundation::TextEncoding::Gb18030, true},
                          {2, foundation::TextEncoding::Gbk, true},
                          {3, foundation::TextEncoding::Utf8, false},
                          {-1, foundation::TextEncoding::Utf8, false}};
    // The counter is not reset between rounds, so this is a running total: 1, 2, 3, and then still
    // 3 for the two refused charsets.
    int shown = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.charset);
        // For charsets 3 and -1 the bytes are valid UTF-8, so only the charset number can be the
        // reason they are refused. The length passed on is in bytes, not characters, and it
        // changes with the encoding.
        const std::string bytes = foundation::encodeText(document, c.encoding).text;
        process().mps.OnMpsMessage(c.charset, bytes.c_str(), int(bytes.size()));
        drain();
        shown += c.shown ? 1 : 0;
        ASSERT_EQ(notices.count(kFlowerNotifcationNotification), shown);
        if (c.shown) {
            EXPECT_EQ(std::any_cast<std::string>(notices.posted().back().userInfo), text);
        }
    }
}

TEST_F(RoomProcessTest, EmptyMicAndSpeakerListsStillTellTheScreen) {
    // A null list is acceptable as long as its count is zero.
    process().media.OnMicList(nullptr, 0);
    process().media.OnSpeakerList(nullptr, 0);
    drain();
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"mics", "speakers"}));
}

TEST_F(RoomProcessTest, UserInfoChangesArriveOnePerEntry) {
    AddUser(10002, "Fan");
    // Drops what adding the user may have recorded, so that the check for no events below concerns
    // only the empty change.
    delegate.clear();
    RKN_STRU_USER_INFO_CHG change{10002, 0, nullptr};
    process().base.OnUserInfoChanged(&change);
    drain();
    EXPECT_TRUE(delegate.events.empty());

    const std::string name = Gb("新名字");
    // The number in each entry selects the field: 1 sets the name from GB text, and 0 sets the
    // phone number, parsed from digits, so "12" becomes 12. Two entries for one user give two
    // events.
    RKN_STRU_USER_INFO_CHG_ITEM entries[] = {{1, name.c_str()}, {0, "12"}};
    change.count = 2;
    change.entries = entries;
    process().base.OnUserInfoChanged(&change);
    drain();
    EXPECT_EQ(delegate.matching("userChanged"), (std::vector<std::string>{"userChanged:10002", "userChanged:10002"}));
    EXPECT_EQ(OrNil(room->userItemWithId(10002)->name()), "新名字");
    EXPECT_EQ(room->userItemWithId(10002)->phoneNum(), 12);
}

TEST_F(RoomProcessTest, UserListEndsWithOneListRefreshAndTheFlagGoesThrough) {
    const RKN_STRU_USER_DATA users[] = {UserRecord(1, "A"), UserRecord(2, "B"), UserRecord(3, "C")};
    process().base.OnUserEnter(users, 3, 0);
    drain();
    // Three users in one call give three enter events but a single list event, which has to come
    // last.
    EXPECT_EQ(delegate.count("list"), 1u);
    EXPECT_EQ(delegate.events.back(), "list");
    EXPECT_EQ(delegate.matching("enter:"), (std::vector<std::string>{"enter:1", "enter:2", "enter:3"}));

    delegate.clear();
    const RKN_STRU_USER_DATA renamed = UserRecord(2, "Bee");
    process().base.OnUserEnter(&renamed, 1, 3);  // the kind flag: a name change
    process().base.OnUserEnter(users, 0, 1);     // an empty list tells nothing
    drain();
    EXPECT_EQ(OrNil(room->userItemWithId(2)->name()), "Bee");
    EXPECT_EQ(delegate.matching("enter:").size(), 0u);
}

// Every file under `folder` with its inode: a file written again (a temporary file renamed
// over it) shows as another inode, a new file as another name.
std::map<std::string, ino_t> FilesUnder(const std::filesystem::path& folder) {
    std::map<std::string, ino_t> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        // The struct keyword is required because stat is also the name of a function.
        struct stat info {};
        // Directories are skipped, and a file that cannot be examined is left out of the map.
        if (entry.is_regular_file() && ::stat(entry.path().c_str(), &info) == 0) files[entry.path()] = info.st_ino;
    }
    return files;
}

TEST_F(RoomProcessTest, LoginSuccessTurnsTheVideoSwitchOnWithoutWritingAFile) {
    auto& defaults = foundation::UserDefaults::standard();
    defaults.removeObjectForKey("switchVedio");
    // The removal has to reach the disk before the snapshot; otherwise its own pending write could
    // be mistaken for one made by the login.
    ASSERT_TRUE(defaults.synchronize());
    const auto before = FilesUnder(home().home());
    // Two empty maps would compare equal and prove nothing.
    ASSERT_FALSE(before.empty());
    // On this thread, as the room kernel's dispatch calls it.
    process().base.OnLoginSucc(7, 3, 0, "", "", "");
    EXPECT_EQ(FilesUnder(home().home()), before);
    // The switch is read before drain(), so it must already be on when OnLoginSucc returns; only
    // the "succ" event is checked after draining.
    EXPECT_TRUE(LMUitily::defaultUitily().getUserSwitchViedoIndex());
    drain();
    EXPECT_EQ(delegate.count("succ"), 1u);
}

TEST_F(RoomProcessTest, ExtraDataTakesTheFirstProfessionOrZeros) {
    AddUser(10001, "Anchor");
    AddUser(10002, "Fan");
    // Only the first entry is taken over: 12, 3 and 4500 reach the user, and the second leaves no
    // trace.
    RKN_STRU_PROFESSION_INFO professions[] = {{12, 3, 4500}, {13, 9, 1}};
    RKN_STRU_USER_EXTRA_DATA records[2]{};
    records[0].userId = 10001;
    records[0].vipLevel = 2;
    records[0].professionCount = 2;
    records[0].professions = professions;
    records[1].userId = 10002;
    records[1].vipLevel = 1;
    // The professions pointer stays null from the zeroed record. The user then gets three zeros,
    // yet the VIP level of 1 is still applied.
    records[1].professionCount = 0;
    process().base.OnUserDataEx(records, 2, 1);
    drain();
    const auto anchor = room->userItemWithId(10001);
    EXPECT_EQ(std::vector<int>({anchor->proType(), anchor->proLebel(), anchor->proGrowValue(), anchor->vipLevel()}),
              std::vector<int>({12, 3, 4500, 2}));
    const auto fan = room->userItemWithId(10002);
    EXPECT_EQ(std::vector<int>({fan->proType(), fan->proLebel(), fan->proGrowValue(), fan->vipLevel()}),
              std::vector<int>({0, 0, 0, 1}));
}

TEST_F(RoomProcessTest, TextsThatAreNotGb18030ReachTheManagerAsTheDecoderLeavesThem) {
    // The three bytes decode to an empty text, but the message is still delivered.
    process().base.OnBroadcast(10001, "\xFF\xFE\xFD", 3);
    drain();
    ASSERT_EQ(delegate.events, std::vector<std::string>{"public:7"});
    EXPECT_EQ(OrNil(delegate.publicMessages[0]->content()), "");
}

}  // namespace

namespace {

// This binary never makes the room kernel: the manager's kernel calls do nothing.
TEST_F(RoomProcessTest, WithoutTheKernelTheKernelCallsDoNothing) {
    // The remaining checks rely on this null kernel, since their return values are those of calls
    // that have no kernel to go to.
    ASSERT_EQ(LMRoomWebClientManager::roomKernel(), nullptr);
    EXPECT_FALSE(manager().modifyUserInfoWithType(1, std::string("name")));
    manager().setUserInfo();
    manager().switchTheard();
    manager().ConnectMps();
    manager().closeConnectMPS();
    process().root.OnTaskPosted();
    // Without a kernel, SendGift answers with the code 4 rather than a success flag.
    EXPECT_EQ(manager().SendGift(10002, 3, std::string("x"), 1), 4);
}

TEST_F(RoomProcessTest, InitBaseAndForgettingTheManagerStartAfresh) {
    // Both ways of starting afresh run through the same checks; they differ in only two results,
    // the login flag and the pending timer.
    for (bool forget : {false, true}) {
        SCOPED_TRACE(forget ? "delelteWebClient" : "initBase");
        const auto queue = manager().dataProcessQueue();
        // Requests from the earlier round stay recorded, so the check below counts from this
        // baseline.
        const size_t asked = webRequests("gift").size();
        // From here on the state is moved away from the values expected after the reset, so that a
        // field left untouched is noticed.
        manager().setCanSendFlower(false);
        manager().setLoginNumLimit(3);
        manager().setGetRoomIDLimit(2);
        manager().setIsLoginRoom(false);
        manager().setWillEnterRoom(std::make_shared<LMRoomItem>(5, std::string("r")));
        const RKN_STRU_AWARD_PROP_ITEM entry[] = {{1, 1}};
        process().valueAdded.OnAwardPropInfo(3, kOwnId, "", 1, 1, 1, entry);
        drain();
        manager().OnLoginRoomSucc();  // the catalogue is asked two seconds later
        if (forget) {
            LMRoomWebClientManager::delelteWebClient();
        } else {
            manager().initBase();
        }
        EXPECT_EQ(manager().delegate(), nullptr);
        EXPECT_TRUE(manager().canSendFlower());
        EXPECT_EQ(manager().loginNumLimit(), 0);
        EXPECT_EQ(manager().getRoomIDLimit(), 0);
        EXPECT_EQ(manager().willEnterRoom(), nullptr);
        EXPECT_TRUE(manager().awardMessageList().empty());
        EXPECT_NE(manager().dataProcessQueue(), queue);
        EXPECT_EQ(manager().dataProcessQueue()->maxConcurrentOperationCount(), 1);
        // The flag was set to false above. initBase leaves it so, while forgetting the manager
        // brings it back as true.
        EXPECT_EQ(manager().isLoginRoom(), forget) << "initBase keeps where the entry came from";
        // Five seconds is past the two-second delay, so a timer that survived has fired: one more
        // gift request after initBase, none after forgetting.
        advance(5);
        settle(0.2);
        EXPECT_EQ(webRequests("gift").size(), asked + (forget ? 0u : 1u)) << "only forgetting cancels timers";
        // Both resets drop the delegate, so it is put back for the next round.
        manager().setDelegate(&delegate);
    }
}

TEST_F(RoomProcessTest, MainThreadHalvesAndSlotsThatDoNothing) {
    manager().OnUserHermitStateChanged(int64_t(10002));
    manager().OnChatVerifyCode(std::string("http://x"));
    manager().OnChatVerify();
    manager().OnGiveMic(1, 2);
    manager().addPeerMessageItem(10002, true);
    manager().OnSellerNotify(10002, true);
    process().base.OnChatVerifyCode("http://x");
    process().media.OnGiveMic(1, 2);
    process().base.OnSellerNotify(10002, true);
    drain();
    // Of the nine calls, only the first may leave an event. Comparing the whole list catches any
    // of the others that starts to report something.
    EXPECT_EQ(delegate.events, std::vector<std::string>{"hermit:10002"});
}

}  // namespace

namespace {

TEST_F(RoomProcessTest, TheModelReachesTheRoomScreenThroughTheServices) {
    auto message = std::make_shared<LMMessageItem>();
    message->setChatType(2);
    LMServices::current()->roomDelegateOnUserEnter(10002);
    LMServices::current()->roomDelegateSavePhotosAlbumSuc(true);
    LMServices::current()->roomDelegateOnPrivateChatNotify(message);
    // There is no drain() here: the services must reach the delegate before each call returns. The
    // private event carries the chat type 2 set above, and the album event shows true as 1.
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"enter:10002", "album:1", "private:2"}));
    // With no delegate set, the call is dropped without failing, and the count stays at three.
    manager().setDelegate(nullptr);
    LMServices::current()->roomDelegateOnUserEnter(10002);
    EXPECT_EQ(delegate.events.size(), 3u);
}

}  // namespace
