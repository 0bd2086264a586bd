// Users: the state word, names and photo numbers, private messages, the list order, loss
// reports, media servers, archives; microphones.

#include "LumoraModel/model/LMGiftMessageItems.h"
#include "LumoraModel/model/LMMessageItem.h"
#include "LumoraModel/model/LMMicInfoItem.h"
#include "RoomTestSupport.h"
#include "platform/foundation/KeyedArchiver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>

namespace {

using room_test::makeUser;
using room_test::RoomFixture;

// The flags expected after setting the state word on a new user.
struct StateCase {
    int32_t state;
    bool limitSpeak, hermit, visitor, camera, publicChat, privateChat, flower;
};

// 0x3803 is 0x2000 + 0x1000 + 0x0800 + 0x0003: flowers, private chat, public chat, and the two
// lowest bits, which this table only sets together, for the speaking limit and the hermit state.
// For -1 every bit is set, so bit 2 is set as well and the visitor flag stays false.
TEST(UserStateWord, SetsEachFlagFromItsBits) {
    const StateCase cases[] = {
        {0x3803, true, true, false, false, true, true, true},
        {0x0008, false, false, true, false, false, false, false},
        {0x000C, false, false, false, false, false, false, false},  // bit 2 cancels the visitor
        {0x0010, false, false, false, true, false, false, false},
        {0x0800, false, false, false, false, true, false, false},
        {0x1000, false, false, false, false, false, true, false},
        {0x2000, false, false, false, false, false, false, true},
        {0, false, false, false, false, false, false, false},
        {-1, true, true, false, true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        // A new user starts with the three permissions on, so the rows that expect false also
        // prove that a missing bit turns a permission off.
        LMUserItem user;
        user.setState(c.state);
        EXPECT_EQ(user.state(), c.state);
        EXPECT_EQ(user.isLimitSpeak(), c.limitSpeak);
        EXPECT_EQ(user.isHermitState(), c.hermit);
        EXPECT_EQ(user.isVisitor(), c.visitor);
        EXPECT_EQ(user.hasCamera(), c.camera);
        EXPECT_EQ(user.allowPublicChat(), c.publicChat);
        EXPECT_EQ(user.allowPrivateChat(), c.privateChat);
        EXPECT_EQ(user.allowSendFlower(), c.flower);
    }
}

// Until a state arrives a user may chat and send flowers. An average loss of -1 means that none
// has been worked out yet, since 0 is a real rate.
TEST(UserStateWord, DefaultsBeforeAnyState) {
    LMUserItem user;
    EXPECT_EQ(user.loginSource(), 13);
    EXPECT_TRUE(user.allowPublicChat());
    EXPECT_TRUE(user.allowPrivateChat());
    EXPECT_TRUE(user.allowSendFlower());
    EXPECT_FLOAT_EQ(user.avgLostRate(), -1.0f);
    EXPECT_TRUE(user.privateMessageList().empty());
}

// The source is the state shifted down by 24 bits with its sign kept, so 0xFF on top reads as -1
// and not 255. In 0x0B000008 the low bits don't matter and the result is 11. The last argument,
// 99, does not affect it.
TEST_F(RoomFixture, UserLoginSourceIsTheStateWordsTopByteWithItsSign) {
    const struct {
        uint32_t state;
        int32_t source;
    } cases[] = {{12u << 24, 12}, {0xFFu << 24, -1}, {0x0000'3803u, 0}, {0x0B00'0008u, 11}};
    for (const auto& c : cases) {
        LMUserItem user;
        user.setUserID(42, std::string("x"), 1, 0, static_cast<int32_t>(c.state), 0, 99);
        EXPECT_EQ(user.loginSource(), c.source) << std::hex << c.state;
    }
}

// A given name wins, even over the one listed in the room. Without one, the logged-in user and id
// 0 get fixed words, a listed user gets the listed name, and other ids are written in digits.
TEST_F(RoomFixture, UserWithoutANameTakesTheRoomsNameOrItsId) {
    addUser(31, std::string("Listed"));
    const struct {
        int64_t id;
        std::optional<std::string> given;
        std::string expected;
    } cases[] = {
        {31, std::nullopt, "Listed"},
        {32, std::nullopt, "32"},
        {kMe, std::nullopt, "我"},
        {0, std::nullopt, "所有人"},
        {31, std::string("Given"), "Given"},
    };
    for (const auto& c : cases) {
        LMUserItem user;
        // The third, fourth and sixth arguments come back below as the photo number, the power and
        // the VIP level.
        user.setUserID(c.id, c.given, 3, 2, 0, 4, 0);
        EXPECT_EQ(user.name(), c.expected) << c.id;
        EXPECT_EQ(user.storedPhoneNum(), 3);
        EXPECT_EQ(user.power(), 2);
        EXPECT_EQ(user.vipLevel(), 4);
    }
}

// A photo number of -1 means "not known yet". The first read takes 7 from the listed user with the
// same id and stores it, so later reads need no lookup.
TEST_F(RoomFixture, UserPhotoNumberMinusOneIsLookedUpInTheRoomOnce) {
    addUser(31, std::string("Listed"))->setPhoneNum(7);
    LMUserItem other;
    other.setID(31);
    other.setPhoneNum(-1);
    EXPECT_EQ(other.phoneNum(), 7);
    EXPECT_EQ(other.storedPhoneNum(), 7);

    // A listed user that is still to be looked up answers without asking itself again.
    auto unknown = addUser(33, std::string("Unknown"));
    // The room's entry for id 33 is this very user. Asking it for its number through the same
    // method would never end, so the answer stays -1.
    unknown->setPhoneNum(-1);
    EXPECT_EQ(unknown->phoneNum(), -1);
}

// 32000 is the first uploaded photo. From there on the file name carries the user's id, because an
// upload belongs to one user, while a numbered avatar is shared and needs only its number.
TEST(UserPhoto, NumberedAvatarsBelow32000AndUploadedPhotosFrom32000) {
    model_test::TestHome home;
    LMUserItem user;
    user.setID(123456789012LL);
    EXPECT_EQ(user.photoImageString(31999), "31999.png");
    EXPECT_EQ(user.photoImageString(32000), "123456789012_32000.png");
    EXPECT_EQ(user.photoImageURL(31999), "http://face.lumora.example/kq/client/3.0/face/80/31999.png");
    EXPECT_EQ(user.photoImageURL(32000), "http://upload.lumora.example/upload/uploadimg/123456789012_32000.png");
    user.setPhoneNum(5);
    // The address set here does not come back: photoUrl is built from the photo number, 5, which
    // is below 32000 and so gives the numbered avatar.
    user.setPhotoUrl(std::string("http://elsewhere/x.png"));
    EXPECT_EQ(user.photoUrl(), "http://face.lumora.example/kq/client/3.0/face/80/5.png");
}

TEST(UserTexts, BirthdayAgeAreaPowerAndCrownTitle) {
    model_test::TestHome home;
    LMUserItem user;
    // Without a birth year there is no age to show, and the text is empty instead of giving an age
    // of 0.
    EXPECT_EQ(user.ageString(), "");
    user.setBirthYear(1990);
    user.setBirthMonth(5);
    user.setBirthDay(6);
    EXPECT_EQ(user.brithdayString(), "1990-5-6");
    // Setting the date as text also updates the separate numbers, here the year, which the age
    // depends on.
    user.setBrithdayString(std::string("1985-05-06"));
    EXPECT_EQ(user.birthYear(), 1985);
    // Only the ending is compared, because the number before it changes with the current date. The
    // character takes 3 bytes in UTF-8.
    EXPECT_EQ(user.ageString().substr(user.ageString().size() - 3), "岁");

    // Province and city are joined by a space that stays even when both are missing.
    EXPECT_EQ(user.areaString(), " ");
    // A province given as a number comes back as its name, both in the area text and from
    // province() itself. The archive test below shows that text such as "P" is left as it is.
    user.setProvince(std::string("1"));
    user.setCity(std::string("海淀"));
    EXPECT_EQ(user.areaString(), "北京 海淀");
    EXPECT_EQ(user.province(), "北京");

    // Power 0 has no icon, and that is told by an empty optional and not by an empty string.
    EXPECT_EQ(user.showPower(), std::nullopt);
    user.setPower(3);
    EXPECT_EQ(user.showPower(), "Icon_user_power3");
    EXPECT_EQ(user.sexString(), "男");
    user.setSexType(2);
    EXPECT_EQ(user.sexString(), "女");
    // Levels 1 and 5 share one title and 6 has its own. Both 0 and the level past the end, 7, give
    // an empty title.
    const struct {
        int32_t level;
        std::string title;
    } crowns[] = {{0, ""}, {1, "紫金皇冠"}, {5, "紫金皇冠"}, {6, "至尊王者"}, {7, ""}};
    for (const auto& c : crowns) {
        user.setPeerLevel(c.level);
        EXPECT_EQ(user.peerLevelTitle(), c.title) << c.level;
    }
}

// The list holds 100 messages, so the 101st pushes out the oldest. That one is marked read as it
// goes, or it would stay in the unread count with no way for the user to open it.
TEST_F(RoomFixture, UserPrivateMessagesKeepTheNewest100AndDropTheOldestRead) {
    auto partner = makeUser(31, std::string("P"));
    std::vector<std::shared_ptr<LMMessageItem>> sent;
    for (int i = 0; i < 101; ++i) {
        auto message = std::make_shared<LMMessageItem>();
        message->setMessageWithChatType(2, 31, kMe, std::nullopt, std::nullopt, std::to_string(i));
        sent.push_back(message);
        partner->addPrivateMessageItem(message);
    }
    const auto kept = partner->privateMessageList();
    ASSERT_EQ(kept.size(), 100u);
    EXPECT_EQ(kept.front(), sent[1]);
    EXPECT_EQ(kept.back(), sent[100]);
    EXPECT_TRUE(sent[0]->isRead());
    // 101 unread messages came in and one left, so the count must be 100, the same as the number
    // of messages kept.
    EXPECT_EQ(partner->unReadMessageNum(), 100);
    runMain();
    // The announcement is posted to the main loop, so it shows up only after runMain. The one
    // value, -1, matches the single unread message that was dropped.
    EXPECT_EQ(announced(), std::vector<int>{-1});

    // The return value is the number of messages that changed from unread to read, so a second
    // call gives 0. A caller can subtract it from a total without counting a message twice.
    EXPECT_EQ(partner->setAllPrivateMessageRead(), 100);
    EXPECT_EQ(partner->unReadMessageNum(), 0);
    EXPECT_EQ(partner->setAllPrivateMessageRead(), 0);
    // Messages made a moment ago already read as one minute old, while a user without messages
    // gives an empty text.
    EXPECT_EQ(partner->newMessageTime(), "1分钟前");
    EXPECT_EQ(makeUser(1, std::nullopt)->newMessageTime(), "");
}

// A pack mark on an ordinary message doesn't count, even if the number is the same. The search has
// to look at the kind of message as well as at the mark.
TEST_F(RoomFixture, UserFindsGiftMessagesByPackMarkOnly) {
    auto partner = makeUser(31, std::string("P"));
    auto award = std::make_shared<LMMessageItem>();
    award->setPackMark(7);
    partner->addPrivateMessageItem(award);
    EXPECT_FALSE(partner->containGiftPackMark(7));
    auto gift = std::make_shared<LMGiftMessagetItem>();
    gift->setPackMark(7);
    partner->addPrivateMessageItem(gift);
    EXPECT_TRUE(partner->containGiftPackMark(7));
    EXPECT_FALSE(partner->containGiftPackMark(8));
}

// A copy is not independent of its source. Both use the same message list and the same audio
// format object, while the microphone index goes back to 0 and the picture address is left empty.
TEST(UserCopy, SharesTheMessagesAndFormatsButNotTheMicrophone) {
    LMUserItem source;
    source.setID(9);
    source.setName(std::string("Nine"));
    source.setState(0x3803);
    source.setMicIndex(3);
    source.setPicUrl(std::string("pic"));
    source.setAudioInfoItem(std::make_shared<LMAvsAudioInfoItem>());
    LMUserItem copy(source);
    EXPECT_EQ(copy.ID(), 9);
    EXPECT_EQ(copy.name(), "Nine");
    EXPECT_TRUE(copy.isHermitState());
    EXPECT_EQ(copy.micIndex(), 0);
    EXPECT_EQ(copy.picUrl(), std::nullopt);
    EXPECT_EQ(copy.audioInfoItem(), source.audioInfoItem());
    // Added through the copy, the message is also seen through the source.
    copy.addPrivateMessageItem(std::make_shared<LMMessageItem>());
    EXPECT_EQ(source.privateMessageList().size(), 1u);
    // With one list there must be one lock. Separate locks would let both users change the list at
    // the same time.
    EXPECT_EQ(&copy.privateMessageListLock(), &source.privateMessageListLock());
}

// The order of the room's lists: the sign of a.sortUserListSelector(b).
TEST_F(RoomFixture, UserListOrderDecidesAtTheFirstDifference) {
    const auto user = [](int64_t id, bool visitor, int32_t peer, bool seller, int32_t power, int32_t vip) {
        auto u = makeUser(id, std::to_string(id));
        u->setIsVisitor(visitor);
        u->setPeerLevel(peer);
        u->setIsSeller(seller);
        u->setPower(power);
        u->setVipLevel(vip);
        return u;
    };
    const struct {
        const char* rule;
        std::shared_ptr<LMUserItem> first, second;
    } cases[] = {
        {"logged-in user first", user(kMe, true, 0, false, 0, 0), user(2, false, 6, true, 9, 9)},
        {"member before visitor", user(9, false, 0, false, 0, 0), user(2, true, 6, true, 9, 9)},
        {"higher crown", user(9, false, 2, false, 0, 0), user(2, false, 1, true, 9, 9)},
        {"seller", user(9, false, 1, true, 0, 0), user(2, false, 1, false, 9, 9)},
        {"higher power", user(9, false, 1, true, 3, 0), user(2, false, 1, true, 2, 9)},
        {"higher VIP", user(9, false, 1, true, 3, 4), user(2, false, 1, true, 3, 3)},
        {"smaller id", user(5, false, 0, false, 0, 0), user(9, false, 0, false, 0, 0)},
        {"64-bit ids", user(9, false, 0, false, 0, 0), user((int64_t{1} << 32) + 5, false, 0, false, 0, 0)},
        {"negative ids", user(-(int64_t{1} << 40), false, 0, false, 0, 0), user(1, false, 0, false, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        // Both directions are checked, since a sort needs an order in which swapping the two users
        // flips the sign.
        EXPECT_EQ(c.first->sortUserListSelector(*c.second), -1);
        EXPECT_EQ(c.second->sortUserListSelector(*c.first), 1);
    }
    auto same = user(5, false, 1, true, 1, 1);
    // Two separate users with equal fields compare as 0. The order has no last resort such as the
    // address, so the sort itself must keep equal users in place.
    EXPECT_EQ(same->sortUserListSelector(*user(5, false, 1, true, 1, 1)), 0);
}

TEST_F(RoomFixture, UserListSortIsATotalOrderOverWideIds) {
    // Ids whose low 32 bits order differently from the ids themselves.
    const int64_t ids[] = {(int64_t{1} << 32) + 5, 9, 3, (int64_t{3} << 32) + 1, INT64_MAX, kMe};
    for (int64_t id : ids) addUser(id, std::to_string(id));
    room_->sortUserList();
    std::vector<int64_t> order;
    for (const auto& u : room_->userList()) order.push_back(u->ID());
    // The logged-in user comes first whatever the id, and the others follow by their full 64 bits.
    // Ordered by the low halves, (3 << 32) + 1 would count as 1 and come before 3.
    EXPECT_EQ(order, (std::vector<int64_t>{kMe, 3, 9, (int64_t{1} << 32) + 5, (int64_t{3} << 32) + 1, INT64_MAX}));
    EXPECT_EQ(room_->userItemWithId(9)->ID(), 9);  // the index follows the sort
}

// Several items may carry the same id, and the room keeps all of them. The test covers the order,
// the places of equal users, and which of the items a lookup by id returns after the sort.
TEST_F(RoomFixture, RoomSortFollowsTheUserOrderKeepsEqualUsersInPlaceAndReindexes) {
    struct Entry {
        const char* label;
        int64_t id;
        bool visitor;
        int32_t peer;
        bool seller;
        int32_t power, vip;
    };
    // In the order they are listed: an id shared by a visitor and equal members, the
    // logged-in user's id on two items.
    const Entry entries[] = {
        {"visitor", 3, true, 6, true, 9, 9},     {"twin-visitor", 44, true, 0, false, 0, 0},
        {"plain-a", 44, false, 0, false, 0, 0},  {"vip", 43, false, 0, false, 0, 4},
        {"me", kMe, true, 0, false, 0, 0},       {"small-id", 7, false, 0, false, 0, 0},
        {"plain-b", 44, false, 0, false, 0, 0},  {"power", 42, false, 0, false, 2, 0},
        {"crown", 40, false, 3, false, 0, 0},    {"me-again", kMe, false, 1, false, 0, 0},
        {"seller", 41, false, 0, true, 0, 0},
    };
    // Labels are kept by address because ids repeat here. The room holds the users, so no address
    // is used again while the map is in use.
    std::map<const LMUserItem*, std::string> labels;
    for (const Entry& e : entries) {
        auto user = makeUser(e.id, e.label);
        user->setIsVisitor(e.visitor);
        user->setPeerLevel(e.peer);
        user->setIsSeller(e.seller);
        user->setPower(e.power);
        user->setVipLevel(e.vip);
        labels[user.get()] = e.label;
        room_->addUserItem(user);
    }
    // More users equal to plain-a and plain-b than a sort leaves to insertion.
    std::vector<std::string> equals;
    // These compare as equal to plain-a and plain-b, so an unstable sort would be free to mix them
    // up.
    for (int i = 0; i < 40; ++i) {
        auto user = makeUser(44, "plain");
        labels[user.get()] = equals.emplace_back("plain-" + std::to_string(i));
        room_->addUserItem(user);
    }
    const auto order = [&] {
        std::vector<std::string> out;
        for (const auto& user : room_->userList()) out.push_back(labels[user.get()]);
        return out;
    };
    // Of the two items for the logged-in user, me-again comes first because it is a member and me
    // is a visitor. After them crown, seller, power and VIP each decide one place, and id 7 goes
    // before the users with id 44.
    std::vector<std::string> sorted = {"me-again", "me",       "crown",   "seller", "power",
                                       "vip",      "small-id", "plain-a", "plain-b"};
    sorted.insert(sorted.end(), equals.begin(), equals.end());
    // Visitors go last in spite of high levels or a small id. Between these two the crown decides,
    // 6 against 0.
    sorted.insert(sorted.end(), {"visitor", "twin-visitor"});
    room_->sortUserList();
    EXPECT_EQ(order(), sorted);
    const auto users = room_->userList();
    // Comparing neighbours through the users' own method ties the list to that order and not only
    // to the labels written above.
    for (std::size_t i = 1; i < users.size(); ++i)
        EXPECT_LE(users[i - 1]->sortUserListSelector(*users[i]), 0) << labels[users[i].get()];
    // Sorting a sorted list again must change nothing, not even among equal users.
    room_->sortUserList();
    EXPECT_EQ(order(), sorted);

    // The index follows the list: the first user listed under 44 is plain-a now, then plain-b.
    EXPECT_EQ(labels[room_->userItemWithId(44).get()], "plain-a");
    // Removing one item must leave the others with the same id reachable, so the lookup moves on
    // to the next in the list.
    room_->removeUserItem(room_->userItemWithId(44));
    EXPECT_EQ(labels[room_->userItemWithId(44).get()], "plain-b");
}

// A report changes the rate whose channel it names, and every second report also sets the average
// of both rates. After the second step that is (0.2 + 0.4) / 2 = 0.3, and after the fourth (0.6 +
// 0.0) / 2, again 0.3. Channel 99 belongs to neither, so no rate changes, but the report still
// moves the phase from 2 to 1.
TEST(UserLossReports, MatchTheChannelAndAverageEverySecondReport) {
    LMUserItem user;
    auto audio = std::make_shared<LMAvsAudioInfoItem>();
    audio->setMulChannelID(10);
    auto video = std::make_shared<LMAvsVideoInfoItem>();
    video->setMulChannelID(20);
    user.setAudioInfoItem(audio);
    user.setVideoInfoItem(video);
    EXPECT_EQ(user.getAudioChannelID(), 10u);
    EXPECT_EQ(user.getVideoChannelID(), 20u);
    const struct {
        float rate;
        uint32_t channel;
        float audio, video, average;
        int32_t phase;
    } steps[] = {
        {0.2f, 10, 0.2f, -1.0f, -1.0f, 1},
        {0.4f, 20, 0.2f, 0.4f, 0.3f, 2},
        {0.6f, 10, 0.6f, 0.4f, 0.3f, 1},
        {0.0f, 20, 0.6f, 0.0f, 0.3f, 2},
        {0.9f, 99, 0.6f, 0.0f, 0.3f, 1},
    };
    for (const auto& s : steps) {
        user.setNetworkState(s.rate, s.channel);
        EXPECT_FLOAT_EQ(user.audioLostRate(), s.audio);
        EXPECT_FLOAT_EQ(user.videoLostRate(), s.video);
        EXPECT_FLOAT_EQ(user.avgLostRate(), s.average);
        EXPECT_EQ(user.numLostRate(), s.phase);
    }
    // Without an audio format the channel reads as 0, so 0 can't be told apart from having no
    // channel.
    LMUserItem bare;
    EXPECT_EQ(bare.getAudioChannelID(), 0u);
}

// The records are filled by position, so the order of the kernel's fields matters. Width and
// height differ, as do the two channel numbers, so swapped fields would show.
TEST(UserMediaFormats, TakeTheKernelsRecords) {
    const RKN_STRU_AUDIO_INFO audio{4, 44100, 32, 2, 16, 77};
    const RKN_STRU_VIDEO_INFO video{1, 15, 352, 288, 24, 78};
    LMAvsAudioInfoItem a(audio);
    LMAvsVideoInfoItem v(video);
    EXPECT_EQ(a.mbyCodecType(), 4);
    EXPECT_EQ(a.mlSamplesPerSec(), 44100);
    EXPECT_EQ(a.mwKBitsPerSec(), 32);
    EXPECT_EQ(a.mbyChannels(), 2);
    EXPECT_EQ(a.mulChannelID(), 77u);
    EXPECT_EQ(v.mwFrameWidth(), 352);
    EXPECT_EQ(v.mwFrameHeight(), 288);
    EXPECT_EQ(v.mbyFramePerSecond(), 15);
    EXPECT_EQ(v.mulChannelID(), 78u);
}

TEST(MediaServer, AddressAsHostOrderNumberAndBack) {
    const struct {
        const char* text;
        int32_t number;
        const char* back;
    } cases[] = {
        {"10.0.0.1", 167772161, "10.0.0.1"},
        {"1.2.3.4", 16909060, "1.2.3.4"},
        {"255.255.255.255", -1, "255.255.255.255"},
        {"not an address", 0, "0.0.0.0"},
        {"", 0, "0.0.0.0"},
    };
    for (const auto& c : cases) {
        LMAVSInfoItem server(std::string("avs"), std::string(c.text), 8000);
        EXPECT_EQ(server.avsIp(), c.number) << c.text;
        EXPECT_EQ(server.avsInet_aton(), c.back);
        EXPECT_EQ(server.voicePort(), 8000);
        EXPECT_EQ(server.roundTripTime(), 0);
    }
}

// Only some fields are stored. The VIP level and microphone index set here come back as 0, so code
// that restores a user has to fill them in again.
TEST(UserArchive, RoundTripsTheArchivedFieldsOnly) {
    // The id doesn't fit in 32 bits, so an archive that stored it in a smaller number would lose
    // it.
    auto user = makeUser(int64_t{1} << 40, std::string("名字"));
    user->setPhoneNum(32001);
    user->setSexType(7);
    user->setBrithdayString(std::string("1990-05-06"));
    user->setProvince(std::string("P"));
    user->setCity(std::string("C"));
    user->setMoodContent(std::string("M"));
    user->setVipLevel(5);
    user->setMicIndex(3);
    const std::string bytes = foundation::KeyedArchiver::archivedData(user);
    const auto back = foundation::KeyedUnarchiver::unarchiveObjectWithData(bytes).objectAs<LMUserItem>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ID(), int64_t{1} << 40);
    EXPECT_EQ(back->name(), "名字");
    EXPECT_EQ(back->storedPhoneNum(), 32001);
    // The 7 set above comes back as 1, so a value outside the known ones does not survive the
    // round trip.
    EXPECT_EQ(back->sexType(), 1);
    EXPECT_EQ(back->brithdayString(), "1990-05-06");
    // The year is available again together with the birthday text, so the age can be worked out
    // after a restore.
    EXPECT_EQ(back->birthYear(), 1990);
    EXPECT_EQ(back->province(), "P");
    EXPECT_EQ(back->city(), "C");
    EXPECT_EQ(back->moodContent(), "M");
    EXPECT_EQ(back->vipLevel(), 0);
    EXPECT_EQ(back->micIndex(), 0);
    EXPECT_EQ(back->loginSource(), 13);

    // Missing keys read as nil / 0.
    const auto bare = foundation::KeyedUnarchiver::unarchiveObjectWithData(
                          R"({"format":"lumora-archive","version":1,"root":{"$class":"LMUserItem","fields":{"ID":4}}})")
                          .objectAs<LMUserItem>();
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->ID(), 4);
    // A missing name stays empty here. The digits of the id are not put in its place, as they are
    // when a user is set up through setUserID.
    EXPECT_EQ(bare->name(), std::nullopt);
    EXPECT_EQ(bare->storedPhoneNum(), 0);
}

// --- Microphones ----------------------------------------------------------------------------------

TEST(Microphone, DefaultsAndPlaceholderSpeaker) {
    model_test::TestHome home;
    LMMicInfoItem fresh;
    EXPECT_EQ(fresh.micIndex(), 1);
    EXPECT_EQ(fresh.videoWidth(), 176);
    EXPECT_EQ(fresh.videoHeight(), 144);
    EXPECT_EQ(fresh.videoFormat(), 16);
    EXPECT_EQ(fresh.bitsPerSec(), 20);
    EXPECT_TRUE(fresh.localAudioOpenState());
    EXPECT_TRUE(fresh.localVideoOpenState());
    EXPECT_EQ(fresh.speakerUserItem(), nullptr);

    LMMicInfoItem third(3, true, 6, 300, int64_t{1} << 33, 12);
    ASSERT_TRUE(third.speakerUserItem());
    EXPECT_EQ(third.speakerUserItem()->micIndex(), 3);
    EXPECT_EQ(third.speakerUserItem()->ID(), 0);
    EXPECT_EQ(third.speakerUserItem()->name(), "此麦当前无人");
    EXPECT_EQ(third.managerUserID(), int64_t{1} << 33);
    // State 6 is 2 + 4, the audio bit and the video bit, so both read as open.
    EXPECT_TRUE(third.getMicStateOpenState());
    EXPECT_TRUE(third.getVideoStateOpenState());
    // The manager's id is 2 to the power of 33, so the text also shows that it is printed in full.
    EXPECT_NE(third.description().find("index-3,supportVideo-1,micState-6,micTimeLen-300,managerUserID-8589934592"),
              std::string::npos);
}

// Audio is bit 2 and video is bit 4, and all other bits must stay. Opening audio on 0x71 gives
// 0x73, and closing video on 0x77 gives 0x73 too. Repeating a switch changes nothing: 6 with audio
// opened again stays 6, and 0 with audio closed stays 0, which toggling the bit would get wrong.
TEST(Microphone, SwitchesTouchOnlyTheirBit) {
    const struct {
        int32_t state;
        bool audio;  // switch audio (else video)
        bool open;
        int32_t after;
    } cases[] = {
        {4, true, true, 6}, {6, true, false, 4}, {6, true, true, 6}, {0, true, false, 0},
        {2, false, true, 6}, {6, false, false, 2}, {0x71, true, true, 0x73}, {0x77, false, false, 0x73},
    };
    for (const auto& c : cases) {
        LMMicInfoItem mic;
        mic.setMicState(c.state);
        if (c.audio) {
            mic.switchMicOpenState(c.open);
        } else {
            mic.switchVideoOpenState(c.open);
        }
        EXPECT_EQ(mic.micState(), c.after) << c.state << (c.audio ? " audio " : " video ") << c.open;
    }
}

}  // namespace
