// Gifts, awards, fireworks, the balance and push messages at the room manager; the gift
// catalogue through the request core against the simulated gift service.
#include "tests/services-room/RoomFixture.h"

#include "LumoraModel/model/LMGiftItem.h"
#include "LumoraModel/model/LMGiftMessageItems.h"
#include "LumoraModel/model/LMMessageItem.h"
#include "LumoraModel/model/LMRoomItem.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace room_test;

namespace {

// User ids for the people around the own user: the fan usually gives or receives the gifts, and
// the anchor stands in where a second stranger is needed.
constexpr int64_t kFan = 10002;
constexpr int64_t kAnchor = 10001;
// State value used both for a user added to the room and, through own->setState, for the own user,
// so the same constant drives hidden recipients and hidden senders.
constexpr int32_t kHiddenState = 0x2;

// Counts the balance notices that arrive through the web client's delegate, a separate channel
// from the room delegate whose events the other checks read.
struct AccountScreen : LMOMGWebClientDelegate {
    int balanceNotices = 0;
    void OnOMGUserBalance() override { ++balanceNotices; }
};

class RoomGiftsTest : public RoomTest {
protected:
    // Gives each table row a fresh start: room, own state, guest flag, balance, marquee switch and
    // recorded events are all set again, so a row cannot pass or fail on what the previous one
    // left. The room pointer is fetched again because the current room has just been set up anew.
    void NewRoom() {
        own->setUpCurrentRoomItemWithRoomItem(LMRoomItem(kRoomId, std::string("Room 90")));
        room = own->currentRoomItem();
        own->setState(0);
        own->setIsGuest(false);
        own->setUserBalance(0);
        LMUitily::defaultUitily().setLimitGiftShow(false);
        delegate.clear();
    }

    // A catalogue of three gifts: 3 "玫瑰" at 1.5, 9 "幸运星" at 1.05, 100000107 "话筒" at 10.
    void Catalogue() {
        // Fills the list of the current room directly, with no web request. A test that calls
        // NewRoom must do so before this, since the entries belong to the room that was current at
        // the time.
        room->setSourceGiftListWithXMLData(foundation::Json::array(
            {{{"category_id", 1},
              {"category_name", "热门"},
              {"gift_item",
               foundation::Json::array({{{"gift_id", 3}, {"gift_name", "玫瑰"}, {"gift_price", 1.5}},
                                        {{"gift_id", 9}, {"gift_name", "幸运星"}, {"gift_price", 1.05}},
                                        {{"gift_id", 100000107}, {"gift_name", "话筒"}, {"gift_price", 10}}})}}}));
    }

    // The gift count is fixed at 2 and the name stays the same whatever gift id is passed.
    // packMark ties the notice to an award, and packBegin decides whether it counts as the start
    // of a pack.
    void GiftNotice(int64_t from, int64_t to, int32_t packMark, int32_t packBegin, int32_t gift = 3) {
        process().valueAdded.OnGiftNotify(from, to, gift, Gb("玫瑰").c_str(), 2, packMark, packBegin, 0, 0, "", "", 0, "");
    }

    // Path without the service name: webRequests takes the service "gift" separately, while a
    // scripted route joins the two as "gift/" plus this path.
    std::string GiftListPath() const { return "interface/getgiftlist.php"; }
};

// Expected results are 1 for accepted, 3 for a hidden recipient, 4 for an absent one and 5 for a
// wrong profession. The rows that break two conditions at once fix the order of the checks: a
// profession gift to an absent user gives 5, not 4.
TEST_F(RoomGiftsTest, SendGiftChecksProfessionBeforeHiddenAndPresence) {
    struct Row {
        const char* what;
        int64_t gift;
        bool present;
        int profession;
        bool hidden;
        int result;
    };
    // Gift 100000107 accepts profession 13 or 10, while 100000218 is tried with 12 and 11 and
    // accepts only 12. Gift 3 has no profession rule, so it falls through to the hidden and
    // presence checks.
    const Row rows[] = {
        {"either of two professions (13)", 100000107, true, 13, false, 1},
        {"either of two professions (10)", 100000107, true, 10, false, 1},
        {"wrong profession", 100000107, true, 12, false, 5},
        {"one profession", 100000218, true, 12, false, 1},
        {"one profession, wrong", 100000218, true, 11, false, 5},
        {"ten-digit id", 1000004010, true, 15, false, 1},
        {"ten-digit id, wrong", 1000004011, true, 14, false, 5},
        {"wrong profession before hidden", 100000107, true, 12, true, 5},
        {"right profession, hidden", 100000107, true, 13, true, 3},
        {"absent recipient of a profession gift", 100000107, false, 0, false, 5},
        {"ordinary gift, hidden", 3, true, 0, true, 3},
        {"ordinary gift, absent", 3, false, 0, false, 4},
        {"ordinary gift", 3, true, 0, false, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        NewRoom();
        if (row.present) {
            // An absent recipient is simply never added, so the row's profession and hidden values
            // matter only when present is true.
            AddUser(kFan, "Fan", row.hidden ? kHiddenState : 0)->setProType(row.profession);
        }
        EXPECT_EQ(manager().SendGift(kFan, row.gift, std::string("礼物"), 1), row.result);
    }
}

// The conditions pile up instead of being reset, which proves precedence: hidden alone gives 2,
// guest and hidden gives 1003, and offline on top of both gives 1001.
TEST_F(RoomGiftsTest, SendGiftRefusesOfflineGuestsAndHiddenSenders) {
    AddUser(kFan, "Fan");
    own->setState(kHiddenState);
    EXPECT_EQ(manager().SendGift(kFan, 3, std::string("玫瑰"), 1), 2);
    own->setIsGuest(true);
    EXPECT_EQ(manager().SendGift(kFan, 3, std::string("玫瑰"), 1), 1003);
    foundation::Reachability::shared().setOverride(foundation::NetworkStatus::NotReachable);
    EXPECT_EQ(manager().SendGift(kFan, 3, std::string("玫瑰"), 1), 1001);
}

TEST_F(RoomGiftsTest, GiftResults) {
    Catalogue();
    AddUser(kFan, "Fan");
    // Result 1 files a private gift message and then tells the screen.
    process().valueAdded.OnSendGiftResult(1, kFan, 3, Gb("玫瑰").c_str(), 5);
    // Any message filed for result 15 would show up as an extra "private:1" event; only the screen
    // is told.
    process().valueAdded.OnSendGiftResult(15, kFan, 3, Gb("玫瑰").c_str(), 5);
    // Gift 77 has no catalogue entry, so the message has to take its gift's id and name from the
    // result itself.
    process().valueAdded.OnSendGiftResult(1, kFan, 77, Gb("新礼物").c_str(), 2);
    drain();
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"private:1", "giftResult:1", "giftResult:15", "private:1",
                                                         "giftResult:1"}));
    auto first = std::dynamic_pointer_cast<LMGiftMessagetItem>(delegate.privateMessages[0]);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->fromID(), kOwnId);
    EXPECT_EQ(first->toID(), kFan);
    EXPECT_TRUE(first->isMine());
    EXPECT_TRUE(first->isRead());
    EXPECT_EQ(first->useCount(), 5);
    EXPECT_EQ(first->recvCount(), 5);
    // Compares the item itself, not its fields: the message must refer to the entry the room
    // already holds.
    EXPECT_EQ(first->giftItem(), room->giftItemWithId(3)) << "the catalogue's gift";
    auto unknown = std::dynamic_pointer_cast<LMGiftMessagetItem>(delegate.privateMessages[1]);
    EXPECT_EQ(unknown->giftItem()->ID(), 77);
    EXPECT_EQ(OrNil(unknown->giftItem()->name()), "新礼物");
    // Two messages for three results, because the one with result 15 leaves nothing in the fan's
    // list.
    EXPECT_EQ(room->UserItemAtPrivateMessageList(kFan)->privateMessageList().size(), 2u);
}

// A notice produces the public line of type 8 only when packBegin is 1 and the marquee is not
// limited. The switch does not touch the private message, which appears when the own user is the
// recipient.
TEST_F(RoomGiftsTest, GiftNoticesByPackAndMarqueeSwitch) {
    struct Row {
        const char* what;
        int64_t from, to;
        int32_t packBegin;
        bool limitGiftShow;
        std::vector<std::string> events;
    };
    // The last row gives no private event: the sender's own copy comes from OnSendGiftResult, so
    // filing it here as well would show the gift twice.
    const Row rows[] = {
        {"between others", kFan, kAnchor, 1, false, {"public:8"}},
        {"a later pack", kFan, kAnchor, 2, false, {}},
        {"pack 0", kFan, kAnchor, 0, false, {}},
        {"between others, marquee off", kFan, kAnchor, 1, true, {}},
        {"to the own user", kFan, kOwnId, 1, false, {"public:8", "private:1"}},
        {"to the own user, marquee off", kFan, kOwnId, 1, true, {"private:1"}},
        {"from the own user", kOwnId, kFan, 1, false, {"public:8"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        NewRoom();
        AddUser(kFan, "Fan");
        AddUser(kAnchor, "Anchor");
        LMUitily::defaultUitily().setLimitGiftShow(row.limitGiftShow);
        GiftNotice(row.from, row.to, 12, row.packBegin);
        drain();
        EXPECT_EQ(delegate.events, row.events);
        // The marquee line is never stored.
        for (const auto& message : room->publicMessageList()) EXPECT_NE(message->chatType(), 8);
    }
}

// An award can arrive before the notice of the gift that won it. It is then held in
// awardMessageList until a gift notice from the own user carries the same pack mark, here 55.
TEST_F(RoomGiftsTest, AnAwardWaitsForTheOwnGiftWithItsPackMark) {
    Catalogue();
    AddUser(kFan, "Fan");
    // One entry holds the multiple and then the number of times, so {2, 3} becomes "2倍3个" in the
    // text checked below. The 1 before the array in the call is the entry count.
    const RKN_STRU_AWARD_PROP_ITEM entries[] = {{2, 3}};
    process().valueAdded.OnAwardPropInfo(55, kOwnId, "", 3, 10, 1, entries);
    drain();
    EXPECT_EQ(delegate.events, std::vector<std::string>{"awards:1"});
    ASSERT_EQ(manager().awardMessageList().size(), 1u);

    delegate.clear();
    GiftNotice(kOwnId, kFan, 54, 1);  // another pack: the award keeps waiting
    drain();
    EXPECT_EQ(manager().awardMessageList().size(), 1u);
    GiftNotice(kOwnId, kFan, 55, 1);
    drain();
    // Both notices show their public line, but only the one with mark 55 adds the private award,
    // and it comes after that line.
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"public:8", "public:8", "private:11"}));
    EXPECT_TRUE(manager().awardMessageList().empty());
    const auto award = delegate.privateMessages.back();
    // The award is filed as if sent by the gift's recipient to the own user, which places it in
    // the conversation with the fan. It starts unread, unlike the own gift message in GiftResults.
    EXPECT_EQ(award->fromID(), kFan);
    EXPECT_EQ(award->toID(), kOwnId);
    EXPECT_EQ(OrNil(award->content()), "恭喜您中奖了:2倍3个 ");
    EXPECT_FALSE(award->isRead());
}

TEST_F(RoomGiftsTest, AnAwardForAKnownGiftIsFiledAtOnce) {
    AddUser(kFan, "Fan");
    // The notice must be handled before the award arrives; in the opposite order the award would
    // wait, as in the test above.
    GiftNotice(kFan, kOwnId, 56, 1);  // filed with the fan: the room knows pack 56
    drain();
    delegate.clear();
    const RKN_STRU_AWARD_PROP_ITEM entries[] = {{1, 1}};
    process().valueAdded.OnAwardPropInfo(56, kOwnId, "", 3, 10, 1, entries);
    drain();
    // With the gift already known the private message comes before the "awards:1" event, and
    // nothing is left in the waiting list.
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"private:11", "awards:1"}));
    EXPECT_EQ(delegate.privateMessages[0]->fromID(), kFan);
    EXPECT_TRUE(manager().awardMessageList().empty());
}

// The amount is price x multiple x times, added to the own balance. 1.05 has no exact binary form,
// so 1.05 x 6 x 10 can land just under 63 and would lose a whole unit if the fraction were cut
// off.
TEST_F(RoomGiftsTest, AwardAmountsRoundToWholeZu) {
    struct Row {
        int64_t user;
        int32_t gift;
        int32_t multiple, times;
        int64_t balance;
    };
    // The 10 passed with each award does not enter the sum: the first row gives 9, not 90. A gift
    // without a price in the catalogue pays nothing.
    const Row rows[] = {
        {kOwnId, 3, 2, 3, 9},              // 1.5 x 2 x 3
        {kOwnId, 9, 6, 10, 63},            // 1.05 x 6 x 10 (truncation gave 62)
        {kOwnId, 100000107, 1, 1, 10},
        {kOwnId, 404, 5, 5, 0},            // not in the catalogue
        {kFan, 3, 2, 3, 0},                // another user's award
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.gift) + " x" + std::to_string(row.multiple));
        NewRoom();
        // Has to follow NewRoom, which sets up a room without these prices.
        Catalogue();
        const RKN_STRU_AWARD_PROP_ITEM entry[] = {{row.multiple, row.times}};
        process().valueAdded.OnAwardPropInfo(1, row.user, "", row.gift, 10, 1, entry);
        drain();
        EXPECT_EQ(own->userBalance(), row.balance);
    }
}

// The gain goes to the own balance whoever set off the fireworks. The private message needs both
// another user as the source and a gain above zero, so the own user's 300 points are paid without
// one.
TEST_F(RoomGiftsTest, FireworksPayTheOwnUserAndReachThePrivateListFromOthers) {
    struct Row {
        const char* what;
        int64_t from;
        int64_t gain;
        bool extended;
        int64_t balance;
        std::vector<std::string> events;
    };
    const Row rows[] = {
        {"someone else's, with points", kAnchor, 500, false, 500, {"fireworks", "private:9"}},
        {"someone else's, extended message", kAnchor, 200, true, 200, {"fireworks", "private:9"}},
        {"someone else's, no points", kAnchor, 0, false, 0, {"fireworks"}},
        {"the own user's", kOwnId, 300, false, 300, {"fireworks"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        NewRoom();
        AddUser(kAnchor, "Anchor");
        // The two callbacks differ only in the trailing text, and both must lead to the same
        // balance and events.
        if (row.extended) {
            process().valueAdded.OnFireworksEx(row.from, Gb("主播").c_str(), 100000172, 1, row.gain, "text");
        } else {
            process().valueAdded.OnFireworks(row.from, Gb("主播").c_str(), 100000172, 1, row.gain);
        }
        drain();
        EXPECT_EQ(own->userBalance(), row.balance);
        EXPECT_EQ(delegate.events, row.events);
        // The line of type 9 is stored in the public list in every row, though no "public" event
        // is recorded for it. The gift marquee of type 8 behaves the other way round.
        EXPECT_EQ(room->publicMessageList().back()->chatType(), 9);
    }
}

TEST_F(RoomGiftsTest, BalanceReportsReplaceTheBalance) {
    NotificationCounter counter({"BalanceChange"});
    // A starting value other than zero separates replacing from adding: the result must be 9800,
    // not 9805.
    own->setUserBalance(5);
    process().valueAdded.OnBalanceNotify(9800);
    drain();
    EXPECT_EQ(own->userBalance(), 9800);
    EXPECT_EQ(delegate.events, std::vector<std::string>{"balance"});
    EXPECT_EQ(counter.count("BalanceChange"), 1);
}

// Type 2 with text posts a notification. Type 4 reports a gain, which is added only for the own
// user's id and only when positive, but the balance notices go out in either case. Other types,
// missing text and unreadable XML do nothing.
TEST_F(RoomGiftsTest, PushMessages) {
    struct Row {
        const char* what;
        std::optional<std::string> text;
        int64_t balance;
        int shown;         // "FlowerNotifcation" posts
        bool balanceTold;  // OnBalanceNotify and the account manager's notice
    };
    // Wraps the elements in the single root that a well-formed document needs.
    const auto doc = [](const std::string& inner) { return std::optional<std::string>("<msg>" + inner + "</msg>"); };
    // The row with the gain ahead of its type shows that the elements may come in any order, so
    // the gain can be judged only once the type and source are known too.
    const Row rows[] = {
        {"text", doc("<msg_type>2</msg_type><msg_text>开播了</msg_text>"), 0, 1, false},
        {"empty text", doc("<msg_type>2</msg_type><msg_text></msg_text>"), 0, 0, false},
        {"own gain", doc("<msg_type>4</msg_type><src_id>88</src_id><gain_value>700</gain_value>"), 700, 0, true},
        {"gain before its type", doc("<gain_value>70</gain_value><src_id>88</src_id><msg_type>4</msg_type>"), 70, 0,
         true},
        {"another user's gain", doc("<msg_type>4</msg_type><src_id>99</src_id><gain_value>700</gain_value>"), 0, 0,
         true},
        {"negative gain", doc("<msg_type>4</msg_type><src_id>88</src_id><gain_value>-5</gain_value>"), 0, 0, true},
        {"other type", doc("<msg_type>3</msg_type><msg_text>x</msg_text>"), 0, 0, false},
        {"nil", std::nullopt, 0, 0, false},
        {"not XML", std::optional<std::string>("<<<"), 0, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        NewRoom();
        AccountScreen account;
        LMOMGWebClientManager::defaultWebClient().setDelegate(&account);
        NotificationCounter counter({kFlowerNotifcationNotification});
        manager().OnMpsNotifyWithData(row.text);
        drain();
        EXPECT_EQ(own->userBalance(), row.balance);
        EXPECT_EQ(counter.count(kFlowerNotifcationNotification), row.shown);
        EXPECT_EQ(delegate.events, row.balanceTold ? std::vector<std::string>{"balance"} : std::vector<std::string>{});
        EXPECT_EQ(account.balanceNotices, row.balanceTold ? 1 : 0);
        // The screen is local to this pass of the loop, so the delegate is taken back before it
        // goes out of scope and leaves the shared client with a dangling pointer.
        LMOMGWebClientManager::defaultWebClient().setDelegate(nullptr);
    }
}

TEST_F(RoomGiftsTest, PushNoticeFromTheNetworkThreadIsPostedOnTheMainThread) {
    // Atomic because the observer might run on either thread; a post made directly from the
    // network thread would be counted in elsewhere.
    std::atomic<int> onMain{0}, elsewhere{0};
    auto observation = foundation::NotificationCenter::defaultCenter().observe(
        kFlowerNotifcationNotification, nullptr, [&](const foundation::Notification&) {
            (foundation::RunLoop::main().isMainThread() ? onMain : elsewhere).fetch_add(1);
        });
    std::thread network([&] {
        manager().OnMpsNotifyWithData(std::string("<msg><msg_type>2</msg_type><msg_text>hi</msg_text></msg>"));
    });
    // Joining first guarantees that the push has been handed over before drain runs the work
    // queued for the main thread.
    network.join();
    drain();
    EXPECT_EQ(onMain.load(), 1);
    EXPECT_EQ(elsewhere.load(), 0);
}

// A hidden sender and a visible one both get 1, so the return value does not tell them apart; the
// second text gets 2. Neither these calls nor the later result may leave an event at the room
// delegate.
TEST_F(RoomGiftsTest, LoudSpeakerRefusalsAndItsResultReachNoScreen) {
    own->setState(kHiddenState);
    EXPECT_EQ(manager().SendLoudSpeaker(4, std::nullopt, std::string("大家好")), 1);
    own->setState(0);
    EXPECT_EQ(manager().SendLoudSpeaker(4, std::nullopt, std::string("测试禁词一")), 2);
    EXPECT_EQ(manager().SendLoudSpeaker(4, std::nullopt, std::string("大家好")), 1);
    manager().OnLoudSpeakerResult(1, std::string("ok"));
    drain();
    EXPECT_TRUE(delegate.events.empty());
}

// --- The gift catalogue ----------------------------------------------------------------------

TEST_F(RoomGiftsTest, CatalogueIsAskedTwoSecondsAfterTheLoginForTheRoom) {
    manager().OnLoginRoomSucc();
    // Only advance moves the clock behind the delay: 1.9 plus the settle of 0.2 would already
    // exceed two seconds, yet no request may be seen. The further 0.1 completes the delay.
    advance(1.9);
    settle(0.2);
    EXPECT_TRUE(webRequests("gift", GiftListPath()).empty());
    advance(0.1);
    ASSERT_TRUE(waitUntil([&] { return delegate.count("giftList") == 1; }));
    const auto requests = webRequests("gift", GiftListPath());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["method"], "GET");
    // The query is compared as ordered pairs, so the order of entry and hall_id counts as well as
    // their values.
    EXPECT_EQ(requests[0]["query"], nlohmann::json::parse(R"([["entry", "12"], ["hall_id", "90"]])"));
    ASSERT_TRUE(room->giftItemWithId(9));
    EXPECT_FLOAT_EQ(room->giftItemWithId(9)->price(), 1.05f);
    EXPECT_EQ(OrNil(room->giftItemWithId(9)->name()), "幸运星");
    EXPECT_TRUE(room->isSucGetGiftList());
    // Long enough for two of the 30-second retries, so a retry left running would show up as a
    // second request.
    advance(60);
    settle(0.2);
    EXPECT_EQ(webRequests("gift", GiftListPath()).size(), 1u) << "a catalogue with entries is not asked again";
}

// An answer without usable entries starts another request 30 seconds later. A failed request stays
// hidden from the screen, while an empty or broken answer still reports "giftList".
TEST_F(RoomGiftsTest, FailedEmptyOrBrokenCataloguesAreAskedAgainEvery30Seconds) {
    struct Row {
        const char* what;
        nlohmann::json script;     // for the first answer
        bool toldScreen;           // the first answer reached OnGetGiftListSuc
    };
    const Row rows[] = {
        {"failure", {{"fault", "500"}}, false},
        {"empty list", {{"status", 200}, {"body", "[]"}, {"type", "json"}}, true},
        {"broken JSON", {{"fault", "malformed"}}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        webCommand("clear");
        NewRoom();
        // Counts are taken relative to this value, so each row measures only its own requests.
        const size_t before = webRequests("gift", GiftListPath()).size();
        // Copied because the rows are const and the route still has to be added.
        nlohmann::json script = row.script;
        script["route"] = "gift/" + GiftListPath();
        this->script(script);
        manager().GiftList();
        ASSERT_TRUE(waitUntil([&] { return webRequests("gift", GiftListPath()).size() == before + 1; }));
        // The request being logged does not mean its answer has been handled; this gives the
        // answer time to arrive before the events are checked and the retry delay is measured.
        settle(0.3);
        EXPECT_EQ(delegate.count("giftList"), row.toldScreen ? 1u : 0u);
        advance(29.9);
        settle(0.2);
        EXPECT_EQ(webRequests("gift", GiftListPath()).size(), before + 1);
        advance(0.1);
        // The second answer always reports, so the total is 2 where the first one did too and 1
        // after a failure.
        ASSERT_TRUE(waitUntil([&] { return delegate.count("giftList") == (row.toldScreen ? 2u : 1u); }));
        EXPECT_EQ(webRequests("gift", GiftListPath()).size(), before + 2);
        EXPECT_TRUE(room->giftItemWithId(3)) << "the second answer is the catalogue";
    }
}

TEST_F(RoomGiftsTest, LeavingTheRoomStopsTheCatalogueRetries) {
    script({{"route", "gift/" + GiftListPath()}, {"fault", "500"}});
    manager().GiftList();
    ASSERT_TRUE(waitUntil([&] { return webRequests("gift", GiftListPath()).size() == 1; }));
    // Lets the failure be handled first, so that leaving the room has a pending retry to cancel.
    settle(0.2);
    manager().LogOutRoom();
    // Covers four retry intervals, so a retry that survived the logout would raise the count above
    // 1.
    advance(120);
    settle(0.3);
    EXPECT_EQ(webRequests("gift", GiftListPath()).size(), 1u);
}

}  // namespace
