// The entered room: routing of every chatType with the list bounds, private conversations,
// users and their look-ups, microphones, settings, clearing, and the lock discipline.

#include "LumoraModel/model/LMGiftItem.h"
#include "LumoraModel/model/LMGiftMessageItems.h"
#include "LumoraModel/model/LMMessageItem.h"
#include "LumoraModel/model/LMMicInfoItem.h"
#include "LumoraModel/model/LMPublicNoticeMessageItem.h"
#include "LumoraModel/model/LMUserIdIndex.h"
#include "RoomTestSupport.h"
#include "platform/foundation/Xml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace {

using room_test::makeUser;
using room_test::RoomFixture;
using MessagePtr = std::shared_ptr<LMBaseMessageItem>;

// Setting the type a second time lets tests send numbers such as -1 or 1000 and be sure the room
// sees exactly that number. The ids are sender first, then receiver.
std::shared_ptr<LMMessageItem> chat(int32_t type, int64_t from, int64_t to, std::string text = "x") {
    auto message = std::make_shared<LMMessageItem>();
    message->setMessageWithChatType(type, from, to, std::nullopt, std::nullopt, std::move(text));
    message->setChatType(type);  // kinds setMessageWithChatType leaves alone
    return message;
}

// Keeps order and duplicates, so one comparison checks the sorting of a list and also that nobody
// is listed twice.
std::vector<int64_t> ids(const std::vector<std::shared_ptr<LMUserItem>>& users) {
    std::vector<int64_t> out;
    for (const auto& user : users) out.push_back(user->ID());
    return out;
}

// Adds two listed users to the entered room: Alice, 31, who sends most messages, and Bob, 32, who
// stands for another person. An id outside these two and the logged-in user counts as hidden or
// gone.
class RoutingFixture : public RoomFixture {
protected:
    void SetUp() override {
        // The base has to run first, because addUser files into the room_ it creates.
        RoomFixture::SetUp();
        alice_ = addUser(31, std::string("Alice"));
        bob_ = addUser(32, std::string("Bob"));
    }

    // Builds one message of the given type, sent by Alice. Kinds that can be filed both publicly
    // and privately are built so that the logged-in user is not involved, which lets the routing
    // test expect a single list for each type.
    MessagePtr entry(int32_t type) {
        switch (type) {
        case 1: {
            auto gift = std::make_shared<LMGiftMessagetItem>();
            gift->setFromId(31, std::nullopt, kMe, std::nullopt, nullptr, 1, 0);
            return gift;
        }
        case 3: {
            auto loud = std::make_shared<LMLoudSpeakMessageItem>();
            loud->setFromId(31, std::string("Alice"), 0, 0, 0, false, false, 4, std::nullopt, std::string("x"));
            return loud;
        }
        case 6:
            // From Alice to Bob. With kMe at either end the flowers would be filed privately as
            // well.
            return std::make_shared<LMFlowerMessageItem>(31, 32, 1);
        case 8: {
            auto gift = std::make_shared<LMGiftMessagetItem>();
            // The same class as type 1, but meant for others to see. The type has to be set here,
            // since the type 1 case relies on what the object has without this call.
            gift->setChatType(8);
            gift->setFromId(31, std::nullopt, 32, std::nullopt, nullptr, 1, 0);
            return gift;
        }
        case 9:
            // The last argument is the gain. It is 0 here because a positive one would also open a
            // private conversation with Alice.
            return std::make_shared<LMFireWorksMessageItem>(31, std::nullopt, 100000172, 1, 0);
        case 10:
            return std::make_shared<LMPublicNoticeMessageItem>(31, 32, 13, std::nullopt);
        default:
            // Types 2 and 11 are addressed to the logged-in user. The others go to id 0, which the
            // room names 所有人, everyone.
            return chat(type, 31, type == 2 || type == 11 ? kMe : 0);
        }
    }

    // The routing and fireworks loops assign alice_ anew after they clear the room, so a pointer
    // copied earlier can refer to a user who is no longer listed.
    std::shared_ptr<LMUserItem> alice_, bob_;
};

TEST_F(RoutingFixture, EveryChatTypeGoesToItsList) {
    enum Where { Public, Speaker, Private, Nowhere };
    const struct {
        int32_t type;
        Where where;
    } cases[] = {{0, Public},  {1, Private}, {2, Private}, {3, Speaker},  {4, Nowhere},  {5, Public},
                 {6, Public},  {7, Public},  {8, Public},  {9, Public},   {10, Public},  {11, Private},
                 {12, Nowhere}, {-1, Nowhere}, {1000, Nowhere}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Clearing also drops the users, so both are added again as new objects. The fresh Alice
        // has an empty conversation, and a message from the previous type cannot be counted for
        // this one.
        room_->clearUserDataForSwitchUser();
        alice_ = addUser(31, std::string("Alice"));
        bob_ = addUser(32, std::string("Bob"));
        const MessagePtr message = entry(c.type);
        // Checks the factory before the room: a message built with another type would be routed
        // correctly and still blame the wrong case.
        ASSERT_EQ(message->chatType(), c.type);
        room_->addMessageItem(message);
        const auto publicList = room_->publicMessageList();
        const auto speakerList = room_->speakerMessageList();
        EXPECT_EQ(publicList.size(), c.where == Public ? 1u : 0u);
        EXPECT_EQ(speakerList.size(), c.where == Speaker ? 1u : 0u);
        if (c.where == Private) {
            // The room's private list holds partners, not messages. The message itself sits in the
            // list of the partner, here Alice as the sender.
            ASSERT_EQ(ids(room_->privateMessageList()), std::vector<int64_t>{31});
            EXPECT_EQ(alice_->privateMessageList(), std::vector<MessagePtr>{message});
        } else {
            EXPECT_TRUE(room_->privateMessageList().empty());
            EXPECT_TRUE(alice_->privateMessageList().empty());
        }
        if (c.where == Public) {
            EXPECT_EQ(publicList.front(), message);
        }
    }
}

TEST_F(RoutingFixture, PublicAndLoudspeakerListsKeepTheNewest50Each) {
    std::vector<MessagePtr> publicSent, speakerSent;
    for (int i = 0; i < 51; ++i) {
        publicSent.push_back(chat(0, 31, 0, std::to_string(i)));
        room_->addMessageItem(publicSent.back());
    }
    auto publicList = room_->publicMessageList();
    // With 51 lines sent, number 0 is pushed out: the front is then number 1 and the back number
    // 50. New lines go to the back, unlike private partners, who move to the front.
    ASSERT_EQ(publicList.size(), 50u);
    EXPECT_EQ(publicList.front(), publicSent[1]);
    EXPECT_EQ(publicList.back(), publicSent[50]);

    for (int i = 0; i < 51; ++i) {
        speakerSent.push_back(entry(3));
        room_->addMessageItem(speakerSent.back());
    }
    const auto speakerList = room_->speakerMessageList();
    ASSERT_EQ(speakerList.size(), 50u);
    EXPECT_EQ(speakerList.front(), speakerSent[1]);
    EXPECT_EQ(room_->publicMessageList(), publicList);  // untouched by the loudspeaker lines
}

TEST_F(RoutingFixture, FlowersInvolvingTheUserAlsoGoPrivate) {
    // To me: filed under the sender, the screen told.
    auto toMe = std::make_shared<LMFlowerMessageItem>(31, kMe, 1);
    // Three flowers cover the directions. The public list takes each of them, and the private
    // filing depends on who the other person is and whether that person is still listed.
    room_->addMessageItem(toMe);
    EXPECT_EQ(alice_->privateMessageList(), std::vector<MessagePtr>{toMe});
    // From me to a listed user: filed under the receiver, who moves to the front.
    auto toBob = std::make_shared<LMFlowerMessageItem>(kMe, 32, 2);
    room_->addMessageItem(toBob);
    EXPECT_EQ(bob_->privateMessageList(), std::vector<MessagePtr>{toBob});
    EXPECT_EQ(ids(room_->privateMessageList()), (std::vector<int64_t>{32, 31}));
    // From me to someone who left: public only.
    auto toGone = std::make_shared<LMFlowerMessageItem>(kMe, 99, 3);
    room_->addMessageItem(toGone);
    // Flowers to an absent user must not create one. A whisper from an unknown sender does, as the
    // hidden-user test shows.
    EXPECT_FALSE(room_->isExistUser(99));
    EXPECT_EQ(room_->publicMessageList().size(), 3u);

    runMain();
    const auto notified = calls();
    // The delegate is told about two of the three, as many as were filed privately. The
    // announcement below is stricter and leaves out the user's own flowers to Bob.
    EXPECT_EQ(std::count(notified.begin(), notified.end(), "OnPrivateChatNotify"), 2);
    EXPECT_EQ(announced(), std::vector<int>{1});  // only the flowers from someone else
}

TEST_F(RoutingFixture, FireworksPayingTheUserAreKeptPrivately) {
    const struct {
        int64_t from;
        int64_t gain;
        bool filed;
    } cases[] = {{31, 500, true}, {31, 0, false}, {kMe, 500, false}, {32, -1, false}};
    // Private filing needs both a gain above zero and a sender other than the user. So 500 from
    // Alice is filed, while 0, -1 and the user's own 500 stay public only.
    for (const auto& c : cases) {
        room_->clearUserDataForSwitchUser();
        alice_ = addUser(31, std::string("Alice"));
        room_->addMessageItem(std::make_shared<LMFireWorksMessageItem>(c.from, std::nullopt, 100000173, 1, c.gain));
        EXPECT_EQ(room_->publicMessageList().size(), 1u);
        EXPECT_EQ(room_->privateMessageList().size(), c.filed ? 1u : 0u) << c.from << " " << c.gain;
    }
}

TEST_F(RoutingFixture, WhisperFromAHiddenUserListsThatUserByItsId) {
    // Two to the power 40 does not fit in 32 bits, so an id narrowed anywhere on the way would
    // show up in the look-ups, the name or the enter call below.
    const int64_t hidden = int64_t{1} << 40;
    auto whisper = chat(2, hidden, kMe, "psst");
    // The sender is not in the user list, so the room makes a user for it, marked as hermit and
    // named by its id digits, and adds it to the user, recent and private lists.
    room_->addMessageItem(whisper);
    const auto partner = room_->userItemWithId(hidden);
    ASSERT_TRUE(partner);
    EXPECT_EQ(partner->ID(), hidden);
    EXPECT_TRUE(partner->isHermitState());
    EXPECT_EQ(partner->name(), std::to_string(hidden));
    EXPECT_EQ(partner->privateMessageList(), std::vector<MessagePtr>{whisper});
    EXPECT_EQ(ids(room_->privateMessageList()), std::vector<int64_t>{hidden});
    EXPECT_TRUE(room_->isExistAtRecentUserList(hidden));
    EXPECT_EQ(room_->numUnreadMessage(), 1);
    runMain();
    // This is the whole call log. Neither adding Alice and Bob in SetUp nor filing the whisper
    // left a call of its own; just the newly made user is reported as entering.
    EXPECT_EQ(calls(), std::vector<std::string>{"OnUserEnter:" + std::to_string(hidden)});
    EXPECT_EQ(announced(), std::vector<int>{1});

    // A second whisper goes to the same partner; nobody enters again.
    room_->addMessageItem(chat(2, hidden, kMe, "again"));
    EXPECT_EQ(partner->privateMessageList().size(), 2u);
    // Alice, Bob and the one hidden partner. The logged-in user is not part of this list.
    EXPECT_EQ(room_->userList().size(), 3u);
    runMain();
    EXPECT_EQ(calls().size(), 1u);
}

TEST_F(RoutingFixture, OwnWhispersAreFiledUnderTheReceiverWithoutAnnouncement) {
    // The constructor takes text, receiver and type. The message is filed under Bob and counts as
    // read for the unread total, so no number is announced for it.
    auto mine = std::make_shared<LMMessageItem>(std::string("hi"), 32, 2);
    room_->addMessageItem(mine);
    EXPECT_EQ(bob_->privateMessageList(), std::vector<MessagePtr>{mine});
    EXPECT_EQ(room_->numUnreadMessage(), 0);
    EXPECT_FALSE(room_->isExistUnreadMessage());
    runMain();
    EXPECT_TRUE(announced().empty());
}

TEST_F(RoutingFixture, TheUnreadCountMovesOnlyWithRealChanges) {
    // A line already read when filed never counted; reading it again changes nothing.
    auto seen = chat(2, 32, kMe, "seen");
    seen->setIsRead(true);
    runMain();
    // Taken after the loop has run, so whatever marking the line as read may have posted before it
    // was filed is not counted against the filing.
    const size_t before = announced().size();
    room_->addMessageItem(seen);
    seen->setIsRead(true);
    runMain();
    EXPECT_EQ(announced().size(), before);
    EXPECT_EQ(room_->numUnreadMessage(), 0);

    // A removed partner leaves the list and the count; its lines were read first.
    auto fresh = chat(2, 32, kMe, "fresh");
    room_->addMessageItem(fresh);
    EXPECT_EQ(room_->numUnreadMessage(), 1);
    // Returns how many lines it changed, one here. Reading happens before the removal, so the
    // count drops by this call and the removal has nothing left to subtract.
    EXPECT_EQ(bob_->setAllPrivateMessageRead(), 1);
    room_->removeUserItemAtPrivateMessageList(bob_);
    EXPECT_FALSE(room_->isExistAtPrivateMessageList(32));
    EXPECT_EQ(room_->numUnreadMessage(), 0);
    runMain();
    // Announcements are differences, not totals: +1 when the fresh line is filed and -1 when it is
    // read. The removal of Bob adds no third number.
    EXPECT_EQ(std::vector<int>(announced().begin() + static_cast<std::ptrdiff_t>(before), announced().end()),
              (std::vector<int>{1, -1}));
}

TEST_F(RoutingFixture, The101stPartnerDropsTheLastOneWithItsMessagesRead) {
    std::vector<std::shared_ptr<LMUserItem>> partners;
    // Ids 1000 to 1100 make 101 partners. Each whisper puts its sender at the front, so the
    // oldest, 1000, is last when the list passes 100.
    for (int64_t id = 1000; id < 1101; ++id) {
        partners.push_back(addUser(id, std::to_string(id)));
        room_->addMessageItem(chat(2, id, kMe));
    }
    const auto listed = room_->privateMessageList();
    ASSERT_EQ(listed.size(), 100u);
    EXPECT_EQ(listed.front()->ID(), 1100);
    EXPECT_EQ(listed.back()->ID(), 1001);
    EXPECT_FALSE(room_->isExistAtPrivateMessageList(1000));
    // Dropping a partner marks its lines as read. Without that the total would stay at 101, with
    // one unread line in a conversation the list no longer shows.
    EXPECT_EQ(partners.front()->unReadMessageNum(), 0);
    EXPECT_EQ(room_->numUnreadMessage(), 100);
    EXPECT_EQ(room_->indexOfPrivateMessageList(1001), 99);
    // A partner not in the list gives -1, while the last of the hundred, 1001, has index 99.
    EXPECT_EQ(room_->indexOfPrivateMessageList(1000), -1);

    room_->setAllPrivateMessageRead();
    EXPECT_EQ(room_->numUnreadMessage(), 0);
    runMain();
    // +1 for each of the 101 whispers, -1 for each one marked read.
    EXPECT_EQ(std::count(announced().begin(), announced().end(), 1), 101);
    // One of these comes from dropping partner 1000 and the other 100 from
    // setAllPrivateMessageRead. The +1 and -1 numbers cancel out, which matches the final total of
    // 0 for a listener that adds them up.
    EXPECT_EQ(std::count(announced().begin(), announced().end(), -1), 101);
}

TEST_F(RoutingFixture, AGiftPackMarkFindsItsPartner) {
    auto gift = std::make_shared<LMGiftMessagetItem>();
    // Addressed to the logged-in user, so the gift is filed in Bob's conversation. The mark is
    // looked up through the conversations, and one that no gift carries gives null.
    gift->setFromId(32, std::nullopt, kMe, std::nullopt, nullptr, 1, 0);
    gift->setPackMark(77);
    room_->addMessageItem(chat(2, 31, kMe));
    room_->addMessageItem(gift);
    EXPECT_EQ(room_->userItemWithGiftPackMark(77), bob_);
    EXPECT_EQ(room_->userItemWithGiftPackMark(78), nullptr);
}

// --- Users ----------------------------------------------------------------------------------------

TEST_F(RoomFixture, AddingAPrivatePartnerKeepsItsConversation) {
    auto whisper = chat(2, 41, kMe);
    room_->addMessageItem(whisper);  // 41 is hidden: listed under its id
    auto partner = room_->UserItemAtPrivateMessageList(41);
    ASSERT_TRUE(partner);
    // Removal takes the partner out of the user list but leaves the private conversation, which
    // still holds the object.
    room_->removeUserItem(partner);
    EXPECT_FALSE(room_->isExistUser(41));

    // 41 comes in for real, without a name and as a manager: the partner is refreshed and
    // listed, named through the room (which must not be locked meanwhile).
    auto arriving = makeUser(41, std::nullopt, 2);
    arriving->setState(0x3800);
    arriving->setVipLevel(3);
    arriving->setPhoneNum(12);
    // The room finds 41 among its private partners, copies the new values into that object and
    // lists it in place of the arriving one. Listing the arriving object would leave two users
    // with id 41, one of them with the messages.
    room_->addUserItem(arriving);
    EXPECT_EQ(room_->userItemWithId(41), partner);
    EXPECT_EQ(partner->name(), "41");
    EXPECT_EQ(partner->power(), 2);
    EXPECT_EQ(partner->vipLevel(), 3);
    EXPECT_EQ(partner->storedPhoneNum(), 12);
    // The partner was made as a hidden user. The state that came with the arrival replaces that
    // mark.
    EXPECT_FALSE(partner->isHermitState());
    EXPECT_EQ(partner->privateMessageList(), std::vector<MessagePtr>{whisper});
    EXPECT_EQ(ids(room_->managerUserList()), std::vector<int64_t>{41});
    EXPECT_EQ(ids(room_->recentUserList()), std::vector<int64_t>{41});  // listed once
}

TEST_F(RoomFixture, UsersAreFoundByIdAndNamed) {
    auto alice = addUser(31, std::string("Alice"), 1);
    alice->setPhoneNum(9);
    me_->setPhoneNum(4);
    addUser(int64_t{1} << 33, std::string("Wide"));
    EXPECT_TRUE(room_->isExistUser(31));
    EXPECT_TRUE(room_->isExistUserAtUserList(int64_t{1} << 33));
    EXPECT_FALSE(room_->isExistUser(1));  // only the low bits match
    EXPECT_EQ(room_->userItemWithId(31), alice);
    // The logged-in user is found although it was not added to the user list.
    EXPECT_EQ(room_->userItemWithId(kMe), me_);
    EXPECT_EQ(room_->userItemWithId(5), nullptr);
    const struct {
        int64_t id;
        std::optional<std::string> name;
        int32_t photo;
    } cases[] = {{0, "所有人", 0}, {kMe, "我", 4}, {31, "Alice", 9}, {5, std::nullopt, 0}};
    // Two names do not come from a user's own name: 0 gives 所有人 and the logged-in user gives 我,
    // not "Me". An unknown id has no name and photo 0.
    for (const auto& c : cases) {
        EXPECT_EQ(room_->nameWithID(c.id), c.name) << c.id;
        EXPECT_EQ(room_->photoNumWithID(c.id), c.photo) << c.id;
    }
    // Alice has power 1 and so was in the manager list too; one removal has to take her out of
    // both.
    room_->removeUserItem(alice);
    EXPECT_FALSE(room_->isExistUser(31));
    EXPECT_TRUE(room_->managerUserList().empty());
}

TEST(UserIdIndex, FindsEveryUserThroughGrowthRemovalsAndSharedIds) {
    // Enough users to grow the table several times, ids that share a slot's neighbourhood,
    // removals leaving marks that later searches and additions pass over.
    LMUserIdIndex index;
    std::vector<std::shared_ptr<LMUserItem>> users;
    for (int64_t i = 0; i < 3000; ++i) {
        // Multiples of 1024 share their ten lowest bits. A table that picks slots from those bits
        // alone would put these users close together, which makes long searches likely.
        users.push_back(makeUser(i * 1024, "u" + std::to_string(i)));
        index.add(i * 1024, users.back());
    }
    // Accepts whoever is filed under the id, so firstIf and lastIf give the first and last user
    // there.
    const auto any = [](const std::shared_ptr<LMUserItem>&) { return true; };
    for (int64_t i = 0; i < 3000; i += 7) EXPECT_EQ(index.firstIf(i * 1024, any), users[size_t(i)]) << i;
    // Takes out 1500 of the 3000. The odd ones must still be found afterwards: a search that
    // stopped at a freed slot would miss users stored behind it.
    for (int64_t i = 0; i < 3000; i += 2) EXPECT_TRUE(index.remove(i * 1024, users[size_t(i)]));
    for (int64_t i = 0; i < 3000; ++i)
        EXPECT_EQ(index.firstIf(i * 1024, any), i % 2 ? users[size_t(i)] : nullptr) << i;
    for (int64_t i = 0; i < 3000; i += 2) index.add(i * 1024, users[size_t(i)]);
    for (int64_t i = 0; i < 3000; ++i) EXPECT_EQ(index.firstIf(i * 1024, any), users[size_t(i)]) << i;

    // Several users under one id keep their order; removal takes one of them anywhere.
    auto second = makeUser(5, "second"), third = makeUser(5, "third");
    // The id given to add decides the place, not the user's own. Both users have id 5 but are
    // filed under 0, behind users[0].
    index.add(0, second);
    index.add(0, third);
    EXPECT_EQ(index.firstIf(0, any), users[0]);
    EXPECT_EQ(index.lastIf(0, any), third);
    // When the condition refuses the first user, the search goes on to the next one under the same
    // id.
    EXPECT_EQ(index.firstIf(0, [&](const auto& u) { return u != users[0]; }), second);
    EXPECT_FALSE(index.remove(1024, second));  // not filed there
    EXPECT_TRUE(index.remove(0, users[0]));
    EXPECT_EQ(index.firstIf(0, any), second);
    // Needs no id and goes by the object. That matters here, since looking under third's own id 5
    // would find nothing.
    index.removeEverywhere(third);
    EXPECT_EQ(index.lastIf(0, any), second);
    index.clear();
    EXPECT_EQ(index.firstIf(1024, any), nullptr);
}

TEST(UserIdIndex, SharedIdsTakeTheListsNewOrderThroughRemovals) {
    const auto any = [](const std::shared_ptr<LMUserItem>&) { return true; };
    auto a1 = makeUser(1, "a1"), a2 = makeUser(1, "a2"), a3 = makeUser(1, "a3"), a4 = makeUser(1, "a4");
    auto b1 = makeUser(2, "b1"), b2 = makeUser(2, "b2"), b3 = makeUser(2, "b3"), c = makeUser(3, "c");
    LMUserIdIndex index;
    // Filing order gives a1, a2, a3 for id 1 and b1, b2 for id 2, while c is alone under id 3.
    for (const auto& user : {a1, b1, c, a2, b2, a3}) index.add(user->ID(), user);
    // Takes a whole list in its new order and rearranges users that share an id. Reading it from
    // the left gives a3, a1, a2 for id 1 and b2, b1 for id 2.
    index.followOrder({a3, b2, a1, c, a2, b1});
    EXPECT_EQ(index.firstIf(1, any), a3);
    EXPECT_EQ(index.lastIf(1, any), a2);
    EXPECT_EQ(index.firstIf(2, any), b2);
    EXPECT_EQ(index.firstIf(3, any), c);
    // Id 1 still shared after losing its first user; id 2 no longer after losing one of two.
    EXPECT_TRUE(index.remove(1, a3));
    EXPECT_TRUE(index.remove(2, b1));
    // With a3 and b1 gone the list must leave them out too. Id 1 becomes a2, a1, and b2 is alone
    // under id 2, so its place in the list no longer matters.
    index.followOrder({a2, c, b2, a1});
    EXPECT_EQ(index.firstIf(1, any), a2);
    EXPECT_EQ(index.lastIf(1, any), a1);
    EXPECT_EQ(index.firstIf(2, any), b2);
    // Id 1 still shared after losing one of its further users.
    index.add(1, a4);
    // Takes the user filed last under id 1, not the first as before, so a1 and a2 remain and have
    // to follow the next order.
    index.removeEverywhere(a4);
    index.followOrder({a1, c, b2, a2});
    EXPECT_EQ(index.firstIf(1, any), a1);
    EXPECT_EQ(index.lastIf(1, any), a2);
    // Id 1 down to one user, id 2 shared again.
    EXPECT_TRUE(index.remove(1, a2));
    index.add(2, b3);
    // Id 2 held b2 and then b3, and turns to b3, b2. Id 1 is down to a1, which is therefore both
    // first and last.
    index.followOrder({b3, a1, c, b2});
    EXPECT_EQ(index.firstIf(2, any), b3);
    EXPECT_EQ(index.lastIf(2, any), b2);
    EXPECT_EQ(index.firstIf(1, any), a1);
    EXPECT_EQ(index.lastIf(1, any), a1);
}

TEST_F(RoomFixture, SearchByNameInAnyCaseOrByIdDigits) {
    // Power 1 makes Alice a manager as well, so she is the one "ali" finds in list 1, while
    // ALIBABA with power 0 shows up in list 0 alone.
    addUser(41234, std::string("Alice"), 1);
    addUser(2, std::string("bob"));
    addUser(3, std::string("ALIBABA"));
    // A user without a name can still be found by the digits of its id: "4" finds this one and
    // 41234.
    addUser(4, std::nullopt);
    room_->addUserItemAtRecentUserList(makeUser(9, std::string("zed")));
    const struct {
        std::string key;
        int32_t type;
        std::optional<std::vector<int64_t>> found;
    } cases[] = {
        {"ali", 0, std::vector<int64_t>{41234, 3}},
        {"BOB", 0, std::vector<int64_t>{2}},
        {"234", 0, std::vector<int64_t>{41234}},
        {"4", 0, std::vector<int64_t>{41234, 4}},
        {"", 0, std::vector<int64_t>{}},
        {"ali", 1, std::vector<int64_t>{41234}},
        {"Z", 2, std::vector<int64_t>{9}},
        {"ali", 3, std::nullopt},
        {"ali", -1, std::nullopt},
    };
    // Type 0 searches the user list, 1 the managers and 2 the recent users. An empty key gives an
    // empty result, but an unknown type gives none at all, so callers have to tell the two apart.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key + " " + std::to_string(c.type));
        const auto result = room_->searchResult(c.key, c.type);
        ASSERT_EQ(result.has_value(), c.found.has_value());
        if (result) {
            EXPECT_EQ(ids(*result), *c.found);
        }
    }
}

TEST(RoomUserComparator, FirstDifferenceDecides) {
    const auto user = [](int64_t id, int32_t peer, bool seller, int32_t power, int32_t vip) {
        auto u = makeUser(id, std::nullopt, power);
        u->setPeerLevel(peer);
        u->setIsSeller(seller);
        u->setVipLevel(vip);
        return u;
    };
    const struct {
        std::shared_ptr<LMUserItem> a, b;
        int expected;
    } cases[] = {
        {user(9, 2, false, 0, 0), user(1, 1, true, 9, 9), 1}, {user(1, 1, true, 9, 9), user(9, 2, false, 0, 0), 0},
        {user(9, 1, true, 0, 0), user(1, 1, false, 9, 9), 1}, {user(9, 1, true, 3, 0), user(1, 1, true, 2, 9), 1},
        {user(9, 1, true, 3, 4), user(1, 1, true, 3, 3), 1},  {user(1, 0, false, 0, 0), user(2, 0, false, 0, 0), 1},
        {user(2, 0, false, 0, 0), user(1, 0, false, 0, 0), 0}, {user(1, 0, false, 0, 0), user(1, 0, false, 0, 0), 0},
    };
    // Returns 1 when the first user goes before the second. Higher peer level decides first, then
    // seller, power and VIP level, each higher first, and at last the lower id. Equal users give
    // 0, as a sort needs: neither may come before the other.
    for (const auto& c : cases) EXPECT_EQ(LMCurrentRoomItem::SortWithUser1(*c.a, *c.b), c.expected);
}

TEST_F(RoomFixture, ManagerAndRecentListsSortLikeTheUserList) {
    for (int64_t id : {5, 3, 4}) addUser(id, std::nullopt, 1);
    room_->addUserItemAtRecentUserList(makeUser(8, std::nullopt));
    room_->addUserItemAtRecentUserList(makeUser(kMe, std::nullopt));
    // A different object with the same id. The recent list compares ids, so 8 is listed once.
    room_->addUserItemAtRecentUserList(makeUser(8, std::nullopt));  // already there
    room_->sortManagerUserList();
    room_->sortRecentUserList();
    EXPECT_EQ(ids(room_->managerUserList()), (std::vector<int64_t>{3, 4, 5}));
    // By id alone 8 would come first, since 700001 is larger and the levels are equal. The sort
    // puts the logged-in user ahead of the others.
    EXPECT_EQ(ids(room_->recentUserList()), (std::vector<int64_t>{kMe, 8}));
}

// --- Microphones ----------------------------------------------------------------------------------

TEST_F(RoomFixture, MicrophonePositionsAreCheckedOnBothEnds) {
    // Null is ignored: three microphones are counted after four calls.
    room_->addMicInfoItem(nullptr);
    for (int32_t index : {1, 2, 3}) room_->addMicInfoItem(std::make_shared<LMMicInfoItem>(index, true, 0, 0, 0, 0));
    ASSERT_EQ(room_->numMic(), 3);
    for (const auto& mic : room_->micList()) {
        // Each new microphone gets a placeholder speaker with its own index and a name saying that
        // nobody is on it, so code reading the list finds a speaker object there.
        EXPECT_EQ(mic->speakerUserItem()->micIndex(), mic->micIndex());
        EXPECT_EQ(mic->speakerUserItem()->name(), "此麦当前无人");
    }
    // A speaker's micIndex is used here as a position from 0. With three microphones 0 to 2 are
    // valid, so 3 is the first one refused, and negative numbers must be refused as well.
    const struct {
        int32_t micIndex;
        bool taken;
    } cases[] = {{0, true}, {2, true}, {3, false}, {-1, false}, {INT32_MAX, false}, {INT32_MIN, false}};
    for (const auto& c : cases) {
        // The sum is made in 64 bits, so adding 100 to INT32_MAX does not overflow.
        auto speaker = makeUser(int64_t{100} + c.micIndex, std::nullopt);
        speaker->setMicIndex(c.micIndex);
        EXPECT_EQ(room_->addSpeakerItem(speaker), c.taken) << c.micIndex;
        if (c.taken) {
            EXPECT_EQ(room_->micList()[c.micIndex]->speakerUserItem(), speaker);
        }
    }
    EXPECT_EQ(room_->speakerItemWithMicIndex(1)->ID(), 100);  // position 0 holds microphone 1
    // This look-up goes by the microphone's own number, from 1. Microphone 2 is at position 1,
    // which no speaker took, so the placeholder with id 0 comes back. A number no microphone has
    // gives null.
    EXPECT_EQ(room_->speakerItemWithMicIndex(2)->ID(), 0);
    EXPECT_EQ(room_->speakerItemWithMicIndex(9), nullptr);

    // The index is again a position from 0: -1 and 3 lie outside and change nothing, while 1 means
    // the second microphone.
    for (int32_t index : {-1, 3, 1}) {
        room_->setMicOpenState(true, index);
        room_->setVideoOpenState(true, index);
    }
    const auto mics = room_->micList();
    EXPECT_EQ(mics[0]->micState(), 0);
    // The state is made of bits: 2 for the open microphone and 4 for the open video, together 6.
    // Closing the microphone below leaves 4.
    EXPECT_EQ(mics[1]->micState(), 6);
    EXPECT_EQ(mics[2]->micState(), 0);
    room_->setMicOpenState(false, 1);
    // mics was copied before the last change and still shows it, because the copied list shares
    // the microphone objects with the room.
    EXPECT_EQ(mics[1]->micState(), 4);
}

TEST_F(RoomFixture, SpeakersAreFoundByAudioOrVideoChannel) {
    for (int32_t index : {1, 2}) room_->addMicInfoItem(std::make_shared<LMMicInfoItem>(index, true, 0, 0, 0, 0));
    auto speaker = makeUser(31, std::string("S"));
    // Position 1 is the second microphone, so the channel search has to get past the placeholder
    // at position 0. It compares the audio and the video channel of a speaker, and an unknown
    // channel gives null.
    speaker->setMicIndex(1);
    auto audio = std::make_shared<LMAvsAudioInfoItem>();
    audio->setMulChannelID(501);
    auto video = std::make_shared<LMAvsVideoInfoItem>();
    video->setMulChannelID(502);
    speaker->setAudioInfoItem(audio);
    speaker->setVideoInfoItem(video);
    ASSERT_TRUE(room_->addSpeakerItem(speaker));
    EXPECT_EQ(room_->speakerItemWithChannelID(501), speaker);
    EXPECT_EQ(room_->speakerItemWithChannelID(502), speaker);
    EXPECT_EQ(room_->speakerItemWithChannelID(503), nullptr);
}

// --- Settings ---------------------------------------------------------------------------------------

TEST_F(RoomFixture, SettingsFromTheLoginReplyAndTheRoomDocument) {
    // The second argument holds flags: 0x1 allows flowers and 0x2 public chat. The property is
    // kept in 64 bits, as its value of two to the power 40 shows.
    room_->setValusWithToken(77, 0x1, int64_t{1} << 40, std::string("topic"), std::string("hello"));
    EXPECT_EQ(room_->token(), 77);
    EXPECT_TRUE(room_->allowFlowers());
    EXPECT_FALSE(room_->allowPublicChat());
    EXPECT_EQ(room_->property(), int64_t{1} << 40);
    // Flags are replaced, not added. With 0x2 alone, the flower right from the first call is gone.
    room_->setValusWithToken(1, 0x2, 0, std::nullopt, std::nullopt);
    EXPECT_FALSE(room_->allowFlowers());
    EXPECT_TRUE(room_->allowPublicChat());

    // The port comes as text and is read as a number. The title is built from the room name and
    // the id the room was created with.
    room_->setValueWithDic(foundation::json::parse(R"({"ip": "10.1.2.3", "port": "9000", "lock": true,
                                                        "roomName": "房间"})").value());
    EXPECT_EQ(room_->ipString(), "10.1.2.3");
    EXPECT_EQ(room_->port(), 9000);
    EXPECT_TRUE(room_->isLock());
    EXPECT_EQ(room_->navTitle(), "房间(5001)");

    LMCurrentRoomItem parsed(int64_t{9});
    parsed.setReceivedData(std::string("<room><addr>1.0.0.0</addr><port>7000</port><property>70</property>"
                                       "<plugin>x</plugin></room>"));
    parsed.parse();
    EXPECT_EQ(parsed.ipString(), "1");
    EXPECT_EQ(parsed.port(), 7000);
    EXPECT_FALSE(parsed.isLock());
    // 71 is 70 plus the lowest bit, and that bit of the property is the lock. 70 is 64 + 4 + 2, so
    // the first document left the room open.
    parsed.setReceivedData(std::string("<room><property>71</property></room>"));
    parsed.parse();
    EXPECT_TRUE(parsed.isLock());
}

TEST_F(RoomFixture, TheLoudspeakerRightStaysOnceEarned) {
    EXPECT_FALSE(room_->isCanSpeaker());
    me_->setVipLevel(1);
    EXPECT_TRUE(room_->isCanSpeaker());
    // The room has already answered yes, so taking the VIP level away no longer changes the
    // answer.
    me_->setVipLevel(0);
    EXPECT_TRUE(room_->isCanSpeaker());
    // A new room is needed to test power alone, since room_ would answer yes by now whatever the
    // user has. The VIP level is back at 0 here.
    LMCurrentRoomItem other;
    me_->setPower(1);
    EXPECT_TRUE(other.isCanSpeaker());
}

TEST_F(RoomFixture, RecommendedRoomsAndMediaServers) {
    const auto document = foundation::XmlDocument::parse(
        R"(<list><hall id="7" name="一" usercount="12" port="80" ip="1.2.3.4" pic="p.jpg"/>
           <hall id="0" name="skip"/><hall id="-3"/><hall id="8589934592" name="二"/></list>)");
    ASSERT_TRUE(document.ok());
    const auto halls = document.value().query("//hall");
    ASSERT_TRUE(halls.ok());
    room_->setMediaRecommentListWithList(halls.value());
    const auto rooms = room_->meadiaRecommnetList();
    // Entries with id 0 or below are skipped. The last one stays although it has no port or
    // address, and its id, two to the power 33, must not be cut to 32 bits.
    ASSERT_EQ(rooms.size(), 2u);
    EXPECT_EQ(rooms[0]->ID(), 7);
    EXPECT_EQ(rooms[0]->name(), "一");
    EXPECT_EQ(rooms[0]->curUser(), 12);
    EXPECT_EQ(rooms[0]->port(), 80);
    EXPECT_EQ(rooms[0]->ipString(), "1.2.3.4");
    EXPECT_EQ(rooms[0]->picURL(), "p.jpg");
    EXPECT_EQ(rooms[1]->ID(), int64_t{1} << 33);

    // Both servers use the same port, so the look-up has to compare address and port. A match on
    // one of them gives null.
    room_->setAvsInfoList({std::make_shared<LMAVSInfoItem>(std::string("a"), std::string("10.0.0.1"), 8000),
                           std::make_shared<LMAVSInfoItem>(std::string("b"), std::string("10.0.0.2"), 8000)});
    EXPECT_EQ(room_->avsInfoItem("10.0.0.2", 8000)->avsName(), "b");
    EXPECT_EQ(room_->avsInfoItem("10.0.0.2", 8001), nullptr);
    EXPECT_EQ(room_->avsInfoItem("10.0.0.3", 8000), nullptr);
}

TEST_F(RoomFixture, ClearingForReconnectionKeepsTheMessages) {
    // Power 1 files the user among the managers too, so the check that this list is empty after
    // clearing means something.
    addUser(31, std::string("A"), 1);
    room_->addMessageItem(chat(2, 31, kMe));
    room_->addMessageItem(chat(0, 31, 0));
    room_->addMicInfoItem(std::make_shared<LMMicInfoItem>(1, true, 0, 0, 0, 0));
    room_->setMicOrderList({makeUser(31, std::nullopt)});
    room_->setSourceGiftListWithXMLData(foundation::json::parse(R"([{"gift_item": [{"gift_id": 1}]}])").value());

    room_->clearUserData();
    EXPECT_TRUE(room_->userList().empty());
    EXPECT_TRUE(room_->managerUserList().empty());
    EXPECT_TRUE(room_->recentUserList().empty());
    EXPECT_TRUE(room_->micList().empty());
    EXPECT_TRUE(room_->micOrderList().empty());
    EXPECT_TRUE(room_->sourceGiftList().empty());
    EXPECT_FALSE(room_->isExistUser(31));
    EXPECT_EQ(room_->publicMessageList().size(), 1u);
    // Alice is no longer a user of the room, yet her conversation stays listed and keeps her
    // object, so a reconnection does not lose the private lines.
    EXPECT_EQ(room_->privateMessageList().size(), 1u);

    auto loud = std::make_shared<LMLoudSpeakMessageItem>();
    loud->setFromId(31, std::string("A"), 0, 0, 0, false, false, 6, std::nullopt, std::string("x"));
    room_->addMessageItem(loud);
    EXPECT_EQ(room_->speakerMessageList().size(), 1u);
    // Clears what clearUserData kept. The loudspeaker line was added just before so that none of
    // the three message lists is empty already.
    room_->clearUserDataForSwitchUser();
    EXPECT_TRUE(room_->publicMessageList().empty());
    EXPECT_TRUE(room_->speakerMessageList().empty());
    EXPECT_TRUE(room_->privateMessageList().empty());
}

// --- Lock discipline ------------------------------------------------------------------------------

// Services whose every answer first checks that the calling thread holds none of the
// room's list locks nor a user's private-message lock: the model must never call out of
// an item while holding one.
class ProbingServices : public room_test::RoomServices {
public:
    // The probe comes before the answer, at the moment when the model has just called out. The two
    // delegate calls below do the same and then pass on to the recording services.
    std::shared_ptr<LMCurrentUserItem> currentUserItem() override {
        probe();
        return RoomServices::currentUserItem();
    }
    void roomDelegateOnUserEnter(int64_t id) override {
        probe();
        RoomServices::roomDelegateOnUserEnter(id);
    }
    void roomDelegateOnPrivateChatNotify(std::shared_ptr<LMBaseMessageItem> message) override {
        probe();
        RoomServices::roomDelegateOnPrivateChatNotify(std::move(message));
    }

    // Null turns probing off, so the calls made while the test sets things up and takes them down
    // are not checked.
    std::atomic<LMCurrentRoomItem*> room{nullptr};
    std::vector<std::shared_ptr<LMUserItem>> users;  // set before the run
    std::atomic<int> probes{0};
    std::atomic<int> heldLocks{0};

private:
    // Visits the room's list locks and the private-message lock of each user in users. Users the
    // room makes itself during the run are not among them.
    void probe() {
        LMCurrentRoomItem* target = room.load();
        if (!target) return;
        ++probes;
        std::vector<std::mutex*> locks = {
            &target->userListLock(),    &target->managerUserListLock(),    &target->recentUserListLock(),
            &target->micListLock(),     &target->micOrderListLock(),       &target->privateMessageListLock(),
            &target->publicMessageListLock(), &target->avsInfoListLock()};
        for (const auto& user : users) locks.push_back(&user->privateMessageListLock());
        // Single-threaded run: a lock that cannot be taken is held by this very thread.
        for (std::mutex* lock : locks) {
            if (lock->try_lock()) {
                // Given back at once, because the model needs these locks again as soon as the
                // call returns.
                lock->unlock();
            } else {
                ++heldLocks;
            }
        }
    }
};

TEST(RoomLockDiscipline, NoCallOutWhileAListLockIsHeld) {
    model_test::TestHome home;
    auto services = std::make_shared<ProbingServices>();
    LMServices::install(services);
    auto me = std::make_shared<LMCurrentUserItem>();
    me->setID(1);
    auto room = std::make_shared<LMCurrentRoomItem>(int64_t{3});
    me->setCurrentRoomItem(room);
    services->setCurrentUser(me);
    auto alice = makeUser(31, std::nullopt, 1);
    auto bob = makeUser(32, std::string("Bob"));
    // Has to be filled before the room is set below, as probe reads this list from then on.
    services->users = {alice, bob, me};
    services->room = room.get();

    room->addUserItem(alice);
    room->addUserItem(bob);
    // Covers the known types and one number beyond each end, so the paths that drop a message are
    // run as well.
    for (int32_t type = -1; type <= 12; ++type) room->addMessageItem(chat(type, 31, 1));
    // The senders 1000 to 1119 exceed the limit of 100 partners, so the room both makes users and
    // drops partners during this loop.
    for (int i = 0; i < 120; ++i) room->addMessageItem(chat(2, 1000 + i, 1));  // hidden users, partner trimming
    room->addMessageItem(std::make_shared<LMFlowerMessageItem>(1, 32, 1));
    room->addMessageItem(std::make_shared<LMFlowerMessageItem>(31, 1, 1));
    room->addMessageItem(std::make_shared<LMFireWorksMessageItem>(32, std::nullopt, 1, 1, 5));
    room->addUserItem(makeUser(1005, std::nullopt, 2));  // refreshes a partner
    // More than the 50 lines a public list keeps, so dropping old lines is part of the run.
    for (int i = 0; i < 60; ++i) room->addMessageItem(chat(0, 31, 0));
    room->sortUserList();
    room->sortManagerUserList();
    room->sortRecentUserList();
    room->searchResult("b", 0);
    room->setAllPrivateMessageRead();
    room->numUnreadMessage();
    room->userItemWithGiftPackMark(1);
    room->addMicInfoItem(std::make_shared<LMMicInfoItem>(1, true, 0, 0, 0, 0));
    // Position 0 is the single microphone added just before; without it the speaker would be
    // refused.
    alice->setMicIndex(0);
    room->addSpeakerItem(alice);
    room->speakerItemWithChannelID(0);
    room->nameWithID(31);
    alice->setPhoneNum(-1);
    alice->phoneNum();
    room->isCanSpeaker();
    room->removeUserItem(bob);
    room->clearUserData();
    // Runs while the room is still set, so calls the model posted to the main loop are probed too.
    foundation::RunLoop::main().runUntilIdle();

    // Guards against an empty success: if the model had hardly called the services, a count of 0
    // held locks would prove nothing.
    EXPECT_GT(services->probes.load(), 100);
    EXPECT_EQ(services->heldLocks.load(), 0);
    // The services keep a plain pointer and, being declared first, outlive the local room.
    // Clearing it ends probing before the objects go away.
    services->room = nullptr;
    services->setCurrentUser(nullptr);
    LMServices::install(nullptr);
}

}  // namespace
