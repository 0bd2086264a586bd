// Room events into the model and the screen: users, extra data, leaving, manager
// operations, microphones and speakers, room state, media servers, broadcasts.
#include "tests/services-room/RoomFixture.h"

#include "LumoraModel/model/LMMessageItem.h"
#include "LumoraModel/model/LMMicInfoItem.h"
#include "LumoraModel/model/LMPublicNoticeMessageItem.h"
#include "LumoraModel/model/LMRoomItem.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace room_test;

namespace {

// Neither id is the own user's, which is 88, as the expected text in
// AManagerWhoIsNotInTheRoomIsNamedByHisId shows. Rows that need one of these users present must
// add him again after NewRoom.
constexpr int64_t kOther = 10002;
constexpr int64_t kBoss = 500;

// Each test calls process().base or process().media as the room kernel would, runs drain() so that
// the queued work reaches the model, and then compares the room, the delegate's event list and the
// media manager's calls. Asserting before drain() would see the old state. Text goes in through
// Gb() and is compared with the plain literal, so its conversion is covered too.
class RoomEventsTest : public RoomTest {
protected:
    // A fresh entered room (the previous one dropped).
    void NewRoom() {
        own->setUpCurrentRoomItemWithRoomItem(LMRoomItem(kRoomId, std::string("Room 90")));
        // The fixture's room pointer has to be read again, or the helpers and assertions would go
        // on looking at the dropped room.
        room = own->currentRoomItem();
        delegate.clear();
    }

    // Counts matches instead of looking one up, so a user filed twice by a repeated entry report
    // shows as 2 and fails the expected 1.
    size_t CountInRoom(int64_t id) const {
        const auto users = room->userList();
        return size_t(std::count_if(users.begin(), users.end(), [id](const auto& u) { return u->ID() == id; }));
    }

    // The notices filed in the public list, as "<type>|<text>".
    std::vector<std::string> Notices() const {
        std::vector<std::string> found;
        // Messages of other types are skipped by the cast. A notice without a text reads "nil"
        // through OrNil, as in "5|nil" for a room state that has no wording.
        for (const auto& message : room->publicMessageList()) {
            if (auto notice = std::dynamic_pointer_cast<LMPublicNoticeMessageItem>(message))
                found.push_back(std::to_string(notice->noticeType()) + "|" + OrNil(notice->reasonDescription()));
        }
        return found;
    }

    // Gives the room microphones 0 to 3. Their state stays 0 from the initialiser, so the audio
    // bit starts off, and the delegate is cleared at the end so that the caller sees only the
    // events of its own reports.
    void FourMics() {
        RKN_STRU_MIC_INFO mics[4]{};
        for (uint8_t i = 0; i < 4; ++i) {
            mics[i].micIndex = i;
            mics[i].hasVideo = 1;
        }
        process().media.OnMicList(mics, 4);
        drain();
        delegate.clear();
    }
};

// For another user flags 0 and 1 are a full entry, which adds him when absent and updates him
// without a second copy when present. Flags 3, 4, 5 and 7 change only name, photo, state and power
// in turn, and the other flags tried change nothing. The own user takes the whole record under
// each flag tried, and is added even by flag 3.
TEST_F(RoomEventsTest, UserEntriesByFlagForOwnAndOtherUsersPresentOrAbsent) {
    struct Row {
        int flag;
        bool isOwn;
        bool present;
        // After the report:
        bool inRoom;
        // The four expected values below are compared only when inRoom is true, so the rows with
        // nullptr never reach the name comparison.
        const char* name;
        int photo;
        int32_t state;
        int power;
        bool enter;
        bool info;
    };
    // Before: "Old", photo 1, state 0, power 0. The report: "New", photo 9, state 0x800, power 6.
    const Row rows[] = {
        {0, false, true, true, "New", 9, 0x800, 6, true, false},
        {1, false, true, true, "New", 9, 0x800, 6, true, false},
        {0, false, false, true, "New", 9, 0x800, 6, true, false},
        {1, false, false, true, "New", 9, 0x800, 6, true, false},
        {3, false, true, true, "New", 1, 0, 0, false, true},
        {4, false, true, true, "Old", 9, 0, 0, false, true},
        {5, false, true, true, "Old", 1, 0x800, 0, false, true},
        {7, false, true, true, "Old", 1, 0, 6, false, true},
        {2, false, true, true, "Old", 1, 0, 0, false, true},
        {6, false, true, true, "Old", 1, 0, 0, false, true},
        {9, false, true, true, "Old", 1, 0, 0, false, true},
        {3, false, false, false, nullptr, 0, 0, 0, false, true},
        {7, false, false, false, nullptr, 0, 0, 0, false, true},
        {0, true, true, true, "New", 9, 0x800, 6, true, true},
        {1, true, false, true, "New", 9, 0x800, 6, true, true},
        {3, true, false, true, "New", 9, 0x800, 6, false, true},
        {2, true, true, true, "New", 9, 0x800, 6, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("flag " + std::to_string(row.flag) + (row.isOwn ? " own" : " other") +
                     (row.present ? " present" : " absent"));
        NewRoom();
        const int64_t id = row.isOwn ? kOwnId : kOther;
        if (row.isOwn) {
            // The own item is one object shared by all rows, unlike the room, so it must be put
            // back to the "Old" values here or the row before would leave it at "New".
            own->setUserID(kOwnId, std::string("Old"), 1, 0, 0, 0, 0);
            if (row.present) room->addUserItem(own);
        } else if (row.present) {
            AddUser(kOther, "Old");
        }
        delegate.clear();
        // Created after the users are set up, so that only the notifications caused by the report
        // are counted.
        NotificationCounter counter({kUserNumChangeNotification});
        const RKN_STRU_USER_DATA record = UserRecord(id, "New", 0x800, 6, 9);
        process().base.OnUserEnter(&record, 1, uint8_t(row.flag));
        drain();

        EXPECT_EQ(CountInRoom(id), row.inRoom ? 1u : 0u);
        if (row.inRoom) {
            const auto user = room->userItemWithId(id);
            EXPECT_EQ(OrNil(user->name()), row.name);
            EXPECT_EQ(user->phoneNum(), row.photo);
            EXPECT_EQ(user->state(), row.state);
            EXPECT_EQ(user->power(), row.power);
        }
        EXPECT_EQ(delegate.count("enter:" + std::to_string(id)), row.enter ? 1u : 0u);
        EXPECT_EQ(delegate.count("info:" + std::to_string(id)), row.info ? 1u : 0u);
        // The list refresh and the notification come exactly once per report, even for flag 2,
        // which changes nothing, and for an absent user who is not added.
        EXPECT_EQ(delegate.count("list"), 1u);
        EXPECT_EQ(counter.count(kUserNumChangeNotification), 1);
    }
}

// Flags 0 and 1 take all ten fields and flag 13 takes the three profession fields together. Flags
// 3, 4, 5, 8, 9, 10 and 11 take one field each, while 2, 6 and 12 take none.
TEST_F(RoomEventsTest, ExtraDataByFlag) {
    // Fields: peer, vip, seller, applaud, baby, master, wealth, profession type, level, grow.
    using Fields = std::vector<int>;
    // The values differ from one another, and apart from the seller switch each single field
    // carries the number of the flag that selects it, so a value written to the wrong field is
    // easy to recognise.
    const Fields reported = {3, 4, 1, 8, 9, 10, 11, 13, 14, 15};
    const Fields before = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Builds the expected result of a partial update: only({0}) is 3 followed by nine zeros, and
    // only({7, 8, 9}) is seven zeros followed by 13, 14, 15.
    const auto only = [&](std::initializer_list<size_t> indexes) {
        Fields f = before;
        for (size_t i : indexes) f[i] = reported[i];
        return f;
    };
    struct Row {
        int flag;
        Fields after;
    };
    const Row rows[] = {
        {0, reported}, {1, reported}, {3, only({0})},  {4, only({1})},        {5, only({2})},  {8, only({3})},
        {9, only({4})}, {10, only({5})}, {11, only({6})}, {13, only({7, 8, 9})}, {2, before},     {6, before},
        {12, before},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.flag);
        NewRoom();
        const auto user = AddUser(kOther, "Fan");
        delegate.clear();
        // The record holds only a pointer to this, so it has to stay alive until the report has
        // been handled; professionCount must match what the pointer leads to.
        RKN_STRU_PROFESSION_INFO profession{13, 14, 15};
        RKN_STRU_USER_EXTRA_DATA record{};
        record.userId = kOther;
        record.peerLevel = 3;
        record.vipLevel = 4;
        record.seller = 1;
        record.applaudCount = 8;
        record.babyCount = 9;
        record.masterCount = 10;
        record.wealthGodCount = 11;
        record.professionCount = 1;
        record.professions = &profession;
        process().base.OnUserDataEx(&record, 1, uint8_t(row.flag));
        drain();
        const Fields after = {user->peerLevel(),     user->vipLevel(),   user->isSeller() ? 1 : 0,
                              user->applaudCount(),  user->babyCount(),  user->masterCount(),
                              user->wealthGodCount(), user->proType(),   user->proLebel(),
                              user->proGrowValue()};
        EXPECT_EQ(after, row.after);
        // The full event list is compared, which fixes the order (list before info) and shows that
        // flags that change no field still refresh the screen.
        EXPECT_EQ(delegate.events, (std::vector<std::string>{"list", "info:" + std::to_string(kOther)}));
    }
    // A user who is not in the room: nothing at all.
    NewRoom();
    // Unlike an entry report, which refreshes the list even for an absent user, extra data for
    // someone unknown must not produce a single event.
    RKN_STRU_USER_EXTRA_DATA absent{};
    absent.userId = 777;
    process().base.OnUserDataEx(&absent, 1, 0);
    drain();
    EXPECT_TRUE(delegate.events.empty());
}

TEST_F(RoomEventsTest, LeavingRemovesTheUserAndKicksFileANotice) {
    for (int type : {0, 1}) {
        SCOPED_TRACE(type);
        NewRoom();
        AddUser(kOther, "Fan");
        delegate.clear();
        // The same reason is sent with both types, so the type alone decides whether a notice is
        // filed: type 1 files it under notice type 14, type 0 drops the text.
        process().base.OnUserLeave(kOther, uint8_t(type), Gb("被踢出").c_str());
        drain();
        EXPECT_EQ(CountInRoom(kOther), 0u);
        EXPECT_EQ(Notices(), type == 1 ? std::vector<std::string>{"14|被踢出"} : std::vector<std::string>{});
        EXPECT_EQ(delegate.matching("leave:"), std::vector<std::string>{"leave:" + std::to_string(kOther)});
        EXPECT_EQ(delegate.count("list"), 1u);
    }
}

// An operation on another user only files a notice with the bare reason. On the own user it may
// also send a worded text to the delegate: types 10 to 13 and 32 do both, the removals (14 to 16,
// 29 to 31, 100) send the text alone, 40 and 41 do neither, and 99 files only the notice. Power
// becomes 4 for type 10, 0 for type 11 and 6 for type 32, and otherwise keeps its starting 1.
TEST_F(RoomEventsTest, ManagerOperationsForOwnAndOtherUsers) {
    struct Row {
        int type;
        bool isOwn;
        int ownVip;
        const char* text;      // to the delegate; nullptr: nothing
        bool notice;
        int power;             // the user's power afterwards
        bool limitSpeak;
    };
    // Shared by the six removal types of the own user. It carries both the manager's name, looked
    // up in the room, and the reason sent with the operation.
    const char* kick = "您已经被管理员:Boss请出,原因:刷屏";
    const Row rows[] = {
        {10, true, 0, "管理员[Boss]任命您为临时管理员！", true, 4, false},
        {11, true, 0, "管理员[Boss]取消了您的临时管理员权利！", true, 0, false},
        {12, true, 0, "管理员[Boss]暂时禁止了您的发言权！", true, 1, true},
        {13, true, 0, "您的发言权已经恢复！", true, 1, false},
        {14, true, 0, kick, false, 1, false},
        {15, true, 0, kick, false, 1, false},
        {16, true, 0, kick, false, 1, false},
        {29, true, 0, kick, false, 1, false},
        {30, true, 0, kick, false, 1, false},
        {31, true, 0, kick, false, 1, false},
        {32, true, 0, "室主[Boss]任命您为管理员！", true, 6, false},
        {40, true, 0, nullptr, false, 1, false},
        {41, true, 0, nullptr, false, 1, false},
        {100, true, 1, "抱歉，您被一位高级别VIP挤出了房间。不想被挤？加速升级VIP吧！", false, 1, false},
        {100, true, 0, "抱歉，您被一位VIP挤出了房间。不想被挤？开通VIP吧！", false, 1, false},
        {99, true, 0, nullptr, true, 1, false},
        {10, false, 0, nullptr, true, 4, false},
        {11, false, 0, nullptr, true, 0, false},
        {12, false, 0, nullptr, true, 1, true},
        {13, false, 0, nullptr, true, 1, false},
        {14, false, 0, nullptr, true, 1, false},
        {31, false, 0, nullptr, true, 1, false},
        {32, false, 0, nullptr, true, 6, false},
        {40, false, 0, nullptr, true, 1, false},
        {41, false, 0, nullptr, true, 1, false},
        {100, false, 0, nullptr, true, 1, false},
        {99, false, 0, nullptr, true, 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("type " + std::to_string(row.type) + (row.isOwn ? " own" : " other"));
        NewRoom();
        // The manager must be in the room for the texts to name him "Boss"; otherwise his id takes
        // the place of the name. NewRoom dropped him, so each row adds him again.
        AddUser(kBoss, "Boss", 0, 6);
        const int64_t id = row.isOwn ? kOwnId : kOther;
        const auto user = row.isOwn ? std::shared_ptr<LMUserItem>(own) : AddUser(kOther, "Fan", 0, 1);
        if (row.isOwn) {
            // Here the call matters for its effect on the own item, which outlives the room: the
            // power assertions read that item and expect it to start at 1, although the row for
            // type 11 left it at 0.
            AddUser(kOwnId, "Own", 0, 1);
            own->setVipLevel(row.ownVip);
        }
        // Only type 13 starts with the user silenced, so that lifting the limit is a visible
        // change; type 12 starts unsilenced for the same reason.
        user->setIsLimitSpeak(row.type == 13);
        delegate.clear();
        process().base.OnUserBeOperated(kBoss, id, uint8_t(row.type), Gb("刷屏").c_str());
        drain();
        EXPECT_EQ(delegate.matching("operated:"),
                  row.text ? std::vector<std::string>{"operated:500|" + std::to_string(id) + "|" +
                                                      std::to_string(row.type) + "|" + row.text}
                           : std::vector<std::string>{});
        EXPECT_EQ(Notices(), row.notice ? std::vector<std::string>{std::to_string(row.type) + "|刷屏"}
                                        : std::vector<std::string>{});
        EXPECT_EQ(user->power(), row.power);
        EXPECT_EQ(user->isLimitSpeak(), row.limitSpeak);
    }
}

TEST_F(RoomEventsTest, AManagerWhoIsNotInTheRoomIsNamedByHisId) {
    AddUser(kOwnId, "Own");
    // No user 501 was added, so the id stands in both the number field and the name's place in the
    // text. The reason is empty and this text does not use it.
    process().base.OnUserBeOperated(501, kOwnId, 10, "");
    drain();
    EXPECT_EQ(delegate.matching("operated:"),
              std::vector<std::string>{"operated:501|88|10|管理员[501]任命您为临时管理员！"});
}

// Type 1 works the audio bit and type 2 the video bit, while type 3 changes nothing. Video on
// microphone 0 also moves the room's own video switch and files a notice, but on microphone 2 it
// sets only that microphone's bit. Closing the audio of microphone 1 takes its speaker off and
// leaves the placeholder.
TEST_F(RoomEventsTest, MicManagement) {
    struct Row {
        int mic;
        int type;
        bool state;
        std::vector<std::string> notices;
        bool videoBit;        // the mic's video bit afterwards
        bool audioBit;        // the mic's audio bit afterwards
        bool roomVideo;       // the room's video switch afterwards
        bool placeholder;     // the mic's speaker became a placeholder
    };
    const Row rows[] = {
        {0, 2, true, {"1003|开启了视频功能！"}, true, false, true, false},
        {0, 2, false, {"1003|关闭了视频功能！"}, false, false, false, false},
        {2, 2, true, {}, true, false, false, false},
        {1, 1, true, {"1000|1麦已经被打开！"}, false, true, false, false},
        {1, 1, false, {"1000|1麦已经被关闭！"}, false, false, false, true},
        {1, 3, true, {}, false, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("mic " + std::to_string(row.mic) + " type " + std::to_string(row.type));
        NewRoom();
        FourMics();
        // The speaker has to be a user of the room, because a speaker report that names an absent
        // user leaves the microphone with its placeholder.
        AddUser(10001, "Anchor");
        RKN_STRU_SPEAKER_INFO speaker{};
        speaker.speakerId = 10001;
        speaker.micIndex = uint8_t(row.mic);
        process().media.OnSpeakerList(&speaker, 1);
        drain();
        // Set after the speaker report and right before the operation, so a switch that is on
        // afterwards was turned on by the operation itself.
        room->setOpenVideo(false);
        process().media.OnManageMicState(kBoss, uint8_t(row.mic), uint8_t(row.type), row.state);
        drain();
        std::vector<std::string> notices;
        for (const std::string& n : Notices()) notices.push_back(n);
        EXPECT_EQ(notices, row.notices);
        const auto mic = room->micList()[size_t(row.mic)];
        EXPECT_EQ(mic->getVideoStateOpenState(), row.videoBit);
        EXPECT_EQ(mic->getMicStateOpenState(), row.audioBit);
        EXPECT_EQ(room->openVideo(), row.roomVideo);
        const auto speakerNow = room->speakerItemWithMicIndex(row.mic);
        // An empty microphone is not a null speaker but an item with id 0 and a fixed name, so
        // callers may read the speaker without a null check.
        EXPECT_EQ(speakerNow->ID() == 0 && OrNil(speakerNow->name()) == "此麦当前无人", row.placeholder);
    }
}

TEST_F(RoomEventsTest, RoomStateAndPropertyNotices) {
    // State 0 switches flowers and state 1 public chat. State 5 and the property change have no
    // wording, yet each still files a notice, with a nil text, and sends its own "public:10"
    // event.
    process().base.OnRoomStateChanged(kBoss, 0, false);
    process().base.OnRoomStateChanged(kBoss, 1, true);
    process().base.OnRoomStateChanged(kBoss, 5, true);
    process().base.OnRoomPropertyChanged(kBoss, "", "", nullptr, 1, 0);
    drain();
    EXPECT_FALSE(room->allowFlowers());
    EXPECT_TRUE(room->allowPublicChat());
    EXPECT_EQ(Notices(), (std::vector<std::string>{"0|关闭了献花功能", "1|开启了公聊功能", "5|nil", "1001|nil"}));
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"public:10", "public:10", "public:10", "public:10"}));

    // The same two states the other way round, so that neither switch can pass merely because its
    // default value happened to match.
    process().base.OnRoomStateChanged(kBoss, 0, true);
    process().base.OnRoomStateChanged(kBoss, 1, false);
    drain();
    EXPECT_TRUE(room->allowFlowers());
    EXPECT_FALSE(room->allowPublicChat());
}

// One report with three cases: a present user on a valid microphone opens it, an absent user
// closes the microphone he was reported on, and a microphone number beyond the room's is ignored.
TEST_F(RoomEventsTest, SpeakersOpenAndCloseMics) {
    FourMics();
    AddUser(10001, "Anchor");
    RKN_STRU_SPEAKER_INFO speakers[3]{};
    speakers[0].speakerId = 10001;
    speakers[0].micIndex = 1;
    // The last value of the audio and of the video description is the channel id that the speaker
    // item must return below, 1001 and 1002; the third video value, 320, is the frame width.
    speakers[0].audio = {4, 44100, 64, 2, 16, 1001};
    speakers[0].video = {5, 15, 320, 240, 24, 1002};
    speakers[1].speakerId = 777;  // not in the room
    speakers[1].micIndex = 2;
    speakers[2].speakerId = 10001;
    speakers[2].micIndex = 4;  // no such mic
    process().media.OnSpeakerList(speakers, 3);
    drain();
    EXPECT_EQ(media->calls, (std::vector<std::string>{"open:1", "close:2"}));
    EXPECT_EQ(delegate.events, std::vector<std::string>{"speakers"});
    const auto anchor = room->speakerItemWithMicIndex(1);
    ASSERT_EQ(anchor->ID(), 10001);
    // The third record names the same user with microphone 4. It must be dropped before it touches
    // him, or his index would read 4 here.
    EXPECT_EQ(anchor->micIndex(), 1);
    EXPECT_EQ(anchor->getAudioChannelID(), 1001u);
    EXPECT_EQ(anchor->getVideoChannelID(), 1002u);
    EXPECT_EQ(anchor->videoInfoItem()->mwFrameWidth(), 320);
    EXPECT_EQ(OrNil(room->speakerItemWithMicIndex(2)->name()), "此麦当前无人");

    media->calls.clear();
    // With a count of 1 only the first record is sent. Microphone 2 has no record this time and
    // must not be closed again either, since the call list has to stay empty.
    process().media.OnSpeakerList(speakers, 1);  // the same speaker again
    drain();
    EXPECT_TRUE(media->calls.empty()) << "the mic is not opened again";
}

TEST_F(RoomEventsTest, MicQueueKeepsPresentUsersInOrder) {
    AddUser(10001, "Anchor");
    AddUser(kOther, "Fan");
    // The order differs from the order in which the users were added, so the result shows that the
    // queue follows the report: 10002, 777, 10001 becomes 10002, 10001.
    const int64_t ids[] = {kOther, 777, 10001};
    process().media.OnMicOrderList(ids, 3);
    drain();
    std::vector<int64_t> queue;
    for (const auto& user : room->micOrderList()) queue.push_back(user->ID());
    EXPECT_EQ(queue, (std::vector<int64_t>{kOther, 10001}));
    // Only the last event is checked, because the delegate was not cleared after the users were
    // added.
    EXPECT_EQ(delegate.events.back(), "queue");
}

TEST_F(RoomEventsTest, MicTimeNoticeAndMicReports) {
    RKN_STRU_MIC_INFO mics[2]{};
    mics[0].micIndex = 3;
    mics[0].audioKbps = 48;
    mics[0].state = 2;
    mics[1].micIndex = 4;  // beyond the room's four
    process().media.OnMicList(mics, 2);
    // The time notice does not depend on the list: microphone 1 is not among those reported above,
    // and its notice is filed all the same.
    process().media.OnMicTimeChanged(kBoss, 1, 30);
    drain();
    // Microphone 4 was refused, so microphone 3 is the only item and sits at position 0. A
    // position in this list equals the microphone's number only when the report starts at 0 and
    // has no gaps.
    ASSERT_EQ(room->micList().size(), 1u);
    EXPECT_EQ(room->micList()[0]->bitsPerSec(), 48);
    EXPECT_TRUE(room->micList()[0]->getMicStateOpenState());
    EXPECT_EQ(Notices(), std::vector<std::string>{"1002|将1麦的麦时修改为：30分钟。"});
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"mics", "public:10"}));
}

// Each microphone report replaces the list: its items, at their positions, with the
// speakers the next speaker report gives.
TEST_F(RoomEventsTest, ASecondMicReportReplacesTheFirst) {
    FourMics();
    // Seats a speaker on microphone 2 directly, without a speaker report, so that the old item
    // holds something the second report must not carry over.
    ASSERT_TRUE(room->addSpeakerItem([&] {
        auto singer = room->userItemWithId(kOther);
        if (!singer) {
            singer = std::make_shared<LMUserItem>();
            singer->setID(kOther);
        }
        singer->setMicIndex(2);
        return singer;
    }()));
    RKN_STRU_MIC_INFO three[3]{};
    for (uint8_t i = 0; i < 3; ++i) {
        three[i].micIndex = i;
        // Microphones 0 and 1 are reported open and 2 closed, with rates 40, 41 and 42, so each
        // item can be matched to its own record.
        three[i].state = i == 2 ? 0 : 2;
        three[i].audioKbps = uint16_t(40 + i);
    }
    process().media.OnMicList(three, 3);
    drain();
    const auto mics = room->micList();
    ASSERT_EQ(mics.size(), 3u);
    for (size_t i = 0; i < mics.size(); ++i) {
        EXPECT_EQ(mics[i]->micIndex(), int(i));
        EXPECT_EQ(mics[i]->bitsPerSec(), int(40 + i));
    }
    EXPECT_FALSE(mics[2]->getMicStateOpenState());
    EXPECT_EQ(room->speakerItemWithMicIndex(2)->ID(), 0) << "the new item's placeholder";
    EXPECT_EQ(delegate.events, std::vector<std::string>{"mics"});
    // A report without any of the room's microphones empties it.
    RKN_STRU_MIC_INFO beyond[1]{};
    beyond[0].micIndex = 4;
    for (int count : {0, 1}) {
        // The list is filled again for each count, otherwise the second pass would find it already
        // empty and prove nothing. A count of 0 and a single unknown microphone must have the same
        // result.
        FourMics();
        process().media.OnMicList(beyond, count);
        drain();
        EXPECT_TRUE(room->micList().empty()) << count;
    }
}

// A report reaches the room whole at its end: a screen that reads the list while the report
// is being filed sees the last one, never a part (one microphone of four would move the
// watched page to microphone 0).
TEST_F(RoomEventsTest, AMicReportIsSeenOnlyWhole) {
    FourMics();
    for (int index = 0; index < 3; ++index) {
        // The manager is called directly because OnMicList would send the items and their end in
        // one go, leaving no moment between them at which to look at the list.
        manager().OnMicItem(index, true, 2, 0, 0, 0, 40);
        EXPECT_EQ(room->micList().size(), 4u) << "part of a report was shown after microphone " << index;
    }
    // This call ends the report: the three collected items replace the four shown so far, and the
    // single "mics" event belongs to the whole report, not to its items.
    manager().OnMicCount();
    drain();
    EXPECT_EQ(room->micList().size(), 3u);
    EXPECT_EQ(delegate.events, std::vector<std::string>{"mics"});
}

TEST_F(RoomEventsTest, MediaServerReportReplacesBothLists) {
    // The records keep plain pointers into these strings, so they need names; a temporary from
    // Gb() would be gone before the report is made.
    const std::string telecom = Gb("电信"), unicom = Gb("联通");
    const RKN_STRU_AVS_INFO two[] = {{telecom.c_str(), 0x7F000001, 9000}, {unicom.c_str(), 0x0A000002, 9001}};
    process().media.OnAVSChanged(1, 2, two);
    drain();
    ASSERT_EQ(room->avsInfoList().size(), 2u);
    // The address is read with its highest byte first: 0x0A000002 gives 10, 0, 0, 2.
    EXPECT_EQ(room->avsInfoList()[1]->avsInet_aton(), "10.0.0.2");
    EXPECT_EQ(media->calls, (std::vector<std::string>{"servers:2", "create"}));
    EXPECT_EQ(OrNil(media->servers[0]->avsName()), "电信");

    const std::string mobile = Gb("移动");
    const RKN_STRU_AVS_INFO one[] = {{mobile.c_str(), 0x7F000001, 9002}};
    process().media.OnAVSChanged(1, 1, one);
    drain();
    // The second report is shorter, so an appending list would hold 3 entries and one overwritten
    // in place would still hold 2.
    EXPECT_EQ(room->avsInfoList().size(), 1u);
    EXPECT_EQ(media->servers.size(), 1u) << "the media manager keeps the last report only";
    EXPECT_EQ(media->servers[0]->voicePort(), 9002);
}

TEST_F(RoomEventsTest, BroadcastsPassTheSpamTest) {
    struct Row {
        const char* text;
        bool filed;
    };
    // The word for cheap top-ups and the card number with 16 digits are refused, while 15 digits
    // alone pass. A refused broadcast leaves neither a message nor an event.
    const Row rows[] = {{"今晚有活动", true}, {"低价充值", false}, {"卡号1234567890123456", false}, {"123456789012345", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        NewRoom();
        process().base.OnBroadcast(10001, Gb(row.text).c_str(), 0);
        drain();
        EXPECT_EQ(delegate.events, row.filed ? std::vector<std::string>{"public:7"} : std::vector<std::string>{});
        EXPECT_EQ(room->publicMessageList().size(), row.filed ? 1u : 0u);
    }
}

// The first three reports concern a present user and refresh the list once each. The change report
// names user 777, who is absent, so the delegate gets nil, but the notification still goes out.
TEST_F(RoomEventsTest, HiddenStatePeerLevelNameChangesAndVisitors) {
    const auto fan = AddUser(kOther, "Fan");
    NotificationCounter changed({kUserInfoChangedNotification});
    process().base.OnUserHermitStateChanged(kOther, true);
    process().base.OnPeerNotify(kOther, 4, true);
    process().base.OnSellerNotify(kOther, true);
    RKN_STRU_USER_INFO_CHG_ITEM entry{1, "x"};
    RKN_STRU_USER_INFO_CHG change{777, 1, &entry};
    process().base.OnUserInfoChanged(&change);
    drain();
    EXPECT_TRUE(fan->isHermitState());
    EXPECT_EQ(fan->peerLevel(), 4);
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"list", "list", "list", "userChanged:nil"}));
    EXPECT_EQ(changed.count(kUserInfoChangedNotification), 1);

    process().base.OnVisitorUserInfo(909123, Gb("游客909123").c_str(), 5);
    // Read without drain(): the visitor's details must be on the own item by the time the call
    // returns, including the new id that replaces the old one.
    EXPECT_EQ(own->ID(), 909123);
    EXPECT_EQ(OrNil(own->name()), "游客909123");
    EXPECT_EQ(own->phoneNum(), 5);
}

}  // namespace
