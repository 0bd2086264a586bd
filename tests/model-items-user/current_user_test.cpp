// The current user: guest id, balance, account remembering and the saved accounts with
// their passwords in the owner-only secrets file, the theme tree, stored and recent rooms
// and anchors with their limits, the entered room.
#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMHotUserItem.h"
#include "LumoraModel/model/LMRoomItem.h"
#include "LumoraModel/model/LMRoomThemeItem.h"
#include "LumoraModel/model/LMUitily.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

#include "tests/model-items-user/ItemsTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

using foundation::Json;
using model_test::InstalledItemsFake;
using model_test::LogCapture;
using model_test::TestHome;

namespace {

namespace fs = std::filesystem;

// A query that gives no result becomes an empty list, so a wrong path shows up as missing nodes
// instead of a crash.
std::vector<foundation::XmlNode> nodes(const foundation::XmlDocument& document, const char* xpath) {
    auto found = document.query(xpath);
    return found ? *found : std::vector<foundation::XmlNode>{};
}

// The mask keeps the permission bits and drops the file type. A missing file gives 0, so a
// comparison with 0600 also fails when the file isn't there.
unsigned fileMode(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

// gcc 12 warns wrongly about "text" + std::to_string(n) at -O3.
std::string label(const char* prefix, int64_t number) {
    std::string text(prefix);
    text += std::to_string(number);
    return text;
}

// A stored room is an object with a single member whose key is the id: {"21": "room21"} gives 21.
int64_t roomId(const Json& entry) { return std::stoll(entry.begin().key()); }

// Without a name the field stays nil, which the tests use to see how a missing name is stored. The
// picture address is made from the id, so each anchor's is different.
std::shared_ptr<LMHotUserItem> anchor(int64_t id, std::optional<std::string> name = std::nullopt) {
    auto item = std::make_shared<LMHotUserItem>();
    item->ID = id;
    item->name = std::move(name);
    item->curmic = 2;
    item->is_recom = true;
    item->picURL = label("http://p/", id);
    return item;
}

// Every test gets its own home, services and user. The user is created in the constructor body,
// when the home and the installed services already exist.
class CurrentUserTest : public ::testing::Test {
protected:
    CurrentUserTest() {
        user = std::make_shared<LMCurrentUserItem>();
        services->setCurrentUser(user);
    }

    fs::path documents() const { return home.home() / "Documents"; }
    fs::path preferences() const { return home.home() / "Library" / "Preferences"; }

    // Sets the id, account name and password that a saved account is built from. Tests for one
    // user call it again to log in under another name.
    void member(const std::shared_ptr<LMCurrentUserItem>& item, int64_t id, const std::string& account,
                const std::string& password) {
        item->setID(id);
        item->setUserName(account);
        item->setPassword(password);
    }

    // The declaration order matters: the home is there before the services start and goes away
    // after they have been drained and uninstalled.
    TestHome home;
    InstalledItemsFake services;
    std::shared_ptr<LMCurrentUserItem> user;
};

// --- Guest id, balance, levels ------------------------------------------------------------------

TEST_F(CurrentUserTest, GuestIdComesFromTheDeviceAndStartsWith909) {
    std::set<int64_t> ids;
    for (const char* device : {"00000000-0000-0000-0000-000000000001", "8F14E45F-CEEA-467A-9575-0D5A0D1D3A64",
                               "C4CA4238-A0B9-4382-8DCC-509A6F75849B"}) {
        SCOPED_TRACE(device);
        services->setDeviceIdentifier(device);
        const int64_t id = LMCurrentUserItem::getOneGuestUserID();
        const std::string text = std::to_string(id);
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(text.rfind("909", 0), 0u);
        // With the three digits of the prefix, at most six are left for the part that depends on
        // the device.
        EXPECT_LE(text.size(), 9u);
        EXPECT_EQ(LMCurrentUserItem::getOneGuestUserID(), id) << "the same device, the same id";
        // A newly built user starts out with the guest id, before any login sets another.
        EXPECT_EQ(LMCurrentUserItem().ID(), id);
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 3u);
}

TEST_F(CurrentUserTest, BalanceGrowsOnlyForThisUserAndAPositiveAmount) {
    int notices = 0;
    bool onMain = true;
    // Declared after the two locals its callback refers to, so it is destroyed before them.
    auto observation = foundation::NotificationCenter::defaultCenter().observe(
        kBalanceChangeNotification, nullptr, [&](const foundation::Notification&) {
            ++notices;
            // Once false it stays false, so a single notice off the main thread fails the check at
            // the end.
            onMain = onMain && foundation::RunLoop::main().isMainThread();
        });
    user->setID(4200000000);
    // This call replaces the balance and accepts a negative value, while addBalanceValue only
    // adds. Neither of the two calls here may cause a notice, since the first case below still
    // expects 0.
    user->setValuesWithBalanceValue(-5);
    EXPECT_EQ(user->userBalance(), -5);
    user->setValuesWithBalanceValue(100);

    // The rows share one user, so balance and notices are running totals and the order matters.
    // The refused rows leave 100 and 0; then 100 + 3000000000 gives 3000000100, and the same
    // amount again gives 6000000100.
    const struct {
        int64_t amount, id;
        int64_t balance;
        int notices;
    } cases[] = {
        {0, 4200000000, 100, 0},
        {-50, 4200000000, 100, 0},
        {10, 4200000001, 100, 0},
        {10, 4200000000 - (int64_t(1) << 32), 100, 0},  // the same low 32 bits
        {3000000000, 4200000000, 3000000100, 1},
        {3000000000, 4200000000, 6000000100, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        user->addBalanceValue(c.amount, c.id);
        EXPECT_EQ(user->userBalance(), c.balance);
        // Lets a notice waiting in the main loop arrive before it is counted.
        foundation::RunLoop::main().runUntilIdle();
        EXPECT_EQ(notices, c.notices);
    }
    EXPECT_TRUE(onMain);
}

// Four threads add 1000000 a thousand times each, so 4000000000 is expected. An unguarded read and
// write would lose additions, and a signed 32-bit balance could not hold the sum.
TEST_F(CurrentUserTest, BalanceAddsFromManyThreadsWithoutLoss) {
    user->setID(77);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this] {
            for (int i = 0; i < 1000; ++i) user->addBalanceValue(1000000, 77);
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(user->userBalance(), int64_t(4000) * 1000000);
    // Runs whatever the additions left in the main loop while the user still exists.
    foundation::RunLoop::main().runUntilIdle();
}

// Type 1 sets the vip level and type 2 the peer level. The 9 given with type 3 must not turn up in
// either.
TEST_F(CurrentUserTest, ServiceLevels) {
    user->setValuesWithServiceType(1, 5);
    user->setValuesWithServiceType(2, 3);
    user->setValuesWithServiceType(3, 9);
    EXPECT_EQ(user->vipLevel(), 5);
    EXPECT_EQ(user->peerLevel(), 3);
}

// --- Saved accounts ------------------------------------------------------------------------------------

TEST_F(CurrentUserTest, SavedAccountsKeepPasswordsOnlyInTheSecretsFile) {
    // The id needs more than 32 bits and has to come back whole as UserID further down.
    member(user, 5000000001, "alice01", "Pa55-word");
    user->setName(std::string("爱丽丝"));
    user->setPhoneNum(12);
    user->saveCurrentUserLogIn();

    const fs::path accounts = documents() / "more_accountList";
    ASSERT_TRUE(fs::exists(accounts));
    EXPECT_EQ(fileMode(accounts), 0600u);
    // Searches the raw bytes of the file, so the password would be found wherever in the archive
    // it had been written.
    EXPECT_EQ(model_test::readFile(accounts).find("Pa55-word"), std::string::npos);
    EXPECT_EQ(model_test::readFile(preferences() / "defaults.json").find("Pa55-word"), std::string::npos);
    EXPECT_NE(model_test::readFile(preferences() / "secrets.json").find("Pa55-word"), std::string::npos);
    EXPECT_EQ(fileMode(preferences() / "secrets.json"), 0600u);
    EXPECT_EQ(foundation::UserDefaults::standard().stringForKey("UDID"), "alice01");
    // The defaults still answer for this key although the check above shows that defaults.json
    // lacks the password, so callers needn't know where it is kept.
    EXPECT_EQ(foundation::UserDefaults::standard().stringForKey("Password"), "Pa55-word");

    // The list joins both files: the entries come from the accounts archive, and each password is
    // put back from the secrets file.
    const Json list = LMCurrentUserItem::savedAccountList();
    ASSERT_TRUE(list.contains("alice01"));
    const Json& entry = list["alice01"];
    EXPECT_EQ(entry["UDID"], "alice01");
    EXPECT_EQ(entry["Password"], "Pa55-word");
    EXPECT_EQ(entry["Name"], "爱丽丝");
    EXPECT_EQ(entry["chirplet"], false);
    EXPECT_EQ(entry["photoNum"], 12);
    EXPECT_EQ(entry["UserID"], 5000000001);

    // A password change reaches the saved accounts.
    user->setNnewPassword(std::string("N3w"));
    // setNnewPassword only stages the new password. This call makes it the current one, clears the
    // staged value and updates the saved account.
    user->changePasswordSuc();
    EXPECT_EQ(user->password(), "N3w");
    EXPECT_EQ(user->nnewPassword(), std::nullopt);
    EXPECT_EQ(LMCurrentUserItem::savedAccountList()["alice01"]["Password"], "N3w");
    // Covers both the last login's password and the saved account's, since the old text may appear
    // nowhere in the file.
    EXPECT_EQ(model_test::readFile(preferences() / "secrets.json").find("Pa55-word"), std::string::npos);
}

TEST_F(CurrentUserTest, SavedAccountEntries) {
    const fs::path accounts = documents() / "more_accountList";
    // Nothing without a password, and nothing for a guest's login.
    member(user, 1, "bob", "");
    // An account without a password isn't saved at all; not even an empty file is created.
    user->addSaveUserItem();
    EXPECT_FALSE(fs::exists(accounts));
    member(user, 1, "bob", "pw");
    user->setIsGuest(true);
    // The password is set this time, so it is the guest flag alone that keeps both the accounts
    // file and the UDID default from being written.
    user->saveCurrentUserLogIn();
    EXPECT_FALSE(fs::exists(accounts));
    EXPECT_EQ(foundation::UserDefaults::standard().stringForKey("UDID"), std::nullopt);
    user->setIsGuest(false);

    // Without a nickname the id names the account.
    user->addSaveUserItem();
    EXPECT_EQ(LMCurrentUserItem::savedAccountList()["bob"]["Name"], "1");

    // One user id under one account name: logging in by another name replaces the entry.
    member(user, 1, "bob-phone", "pw2");
    // The user id is still 1, so "bob" has to disappear as "bob-phone" is added. Otherwise the
    // same user would be listed twice.
    user->addSaveUserItem();
    Json list = LMCurrentUserItem::savedAccountList();
    EXPECT_FALSE(list.contains("bob"));
    EXPECT_EQ(list["bob-phone"]["Password"], "pw2");
    // The quotes belong to the search: a bare bob would also match "bob-phone", which is rightly
    // still there.
    EXPECT_EQ(model_test::readFile(preferences() / "secrets.json").find("\"bob\""), std::string::npos);

    // An outside-account login marks the entry, and the mark stays.
    services->setLoginType(1);
    // The mark is taken from the login type at the time of saving. The second save runs with type
    // 0, so it has to carry the mark over from the existing entry.
    user->addSaveUserItem();
    services->setLoginType(0);
    user->addSaveUserItem();
    EXPECT_EQ(LMCurrentUserItem::savedAccountList()["bob-phone"]["chirplet"], true);

    // Another user's entry is kept.
    auto other = std::make_shared<LMCurrentUserItem>();
    member(other, 2, "carol", "c");
    other->addSaveUserItem();
    list = LMCurrentUserItem::savedAccountList();
    // Only an entry with the same user id is replaced, so ids 1 and 2 stand side by side.
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(list["carol"]["Password"], "c");
}

TEST_F(CurrentUserTest, APasswordLeftInAnOlderSavedAccountsFileMovesToTheSecretsFile) {
    // Written straight to the documents folder, past the user item, to get a file that has the
    // password inside the entry.
    foundation::ArchiveValue::Dictionary legacy = {
        {"dave", foundation::ArchiveValue(foundation::ArchiveValue::Dictionary{
                     {"UDID", "dave"}, {"Password", "old-secret"}, {"Name", "D"}, {"UserID", 9}})}};
    ASSERT_TRUE(LMUitily::defaultUitily().recodeListAtDocuments(foundation::ArchiveValue(legacy), "more_accountList"));
    // Reading already works before anything has been moved: the password is taken from the entry
    // itself.
    EXPECT_EQ(LMCurrentUserItem::savedAccountList()["dave"]["Password"], "old-secret");

    member(user, 3, "erin", "e");
    // Saving a different account rewrites the whole file. That is when dave's password has to
    // leave it, without being lost and without changing his other fields.
    user->addSaveUserItem();
    EXPECT_EQ(model_test::readFile(documents() / "more_accountList").find("old-secret"), std::string::npos);
    const Json list = LMCurrentUserItem::savedAccountList();
    EXPECT_EQ(list["dave"]["Password"], "old-secret");
    EXPECT_EQ(list["dave"]["Name"], "D");
    EXPECT_EQ(list["erin"]["Password"], "e");
}

// Each save reads the shared list, changes one entry and writes it all back. If two threads could
// overlap between the read and the write, the later one would wipe out the other's entry.
TEST_F(CurrentUserTest, ConcurrentUpdatesOfTheSavedAccountsAreNotLost) {
    constexpr int kUsers = 6;
    std::vector<std::shared_ptr<LMCurrentUserItem>> users;
    // All users are in the vector before a thread starts, so the threads never see it grow. The
    // ids 100 to 105 differ, so no user replaces another's entry.
    for (int i = 0; i < kUsers; ++i) {
        users.push_back(std::make_shared<LMCurrentUserItem>());
        member(users.back(), 100 + i, label("user", i), label("secret", i));
    }
    std::vector<std::thread> threads;
    for (int i = 0; i < kUsers; ++i) {
        threads.emplace_back([&, i] {
            // As the room kernel's thread renames the user while the main thread saves.
            for (int round = 0; round < 5; ++round) users[i]->setName(label("name", round));
        });
    }
    for (auto& thread : threads) thread.join();
    const Json list = LMCurrentUserItem::savedAccountList();
    ASSERT_EQ(list.size(), static_cast<size_t>(kUsers));
    for (int i = 0; i < kUsers; ++i) {
        const Json& entry = list[label("user", i)];
        EXPECT_EQ(entry["Password"], label("secret", i));
        // The last of the five rounds is number 4, so each user's final name must be the one on
        // disk.
        EXPECT_EQ(entry["Name"], "name4");
    }
}

TEST_F(CurrentUserTest, OutsideAccountIsRememberedOnlyWhenAsked) {
    member(user, 8, "wb_8", "bridge");
    user->setChirpletUserName(std::string("weibo-name"));
    user->setChirpletPassword(std::string("weibo-pass"));
    // With the saveUserInfo default not set, the login goes through without storing the outside
    // name.
    user->saveCurrentUserChirpletLogIn();
    EXPECT_EQ(LMUitily::defaultUitily().getSaveChirpletUserName(), std::nullopt);

    foundation::UserDefaults::standard().setBool("saveUserInfo", true);
    // The same call again; the default alone makes the difference.
    user->saveCurrentUserChirpletLogIn();
    EXPECT_EQ(LMUitily::defaultUitily().getSaveChirpletUserName(), "weibo-name");
    EXPECT_EQ(LMUitily::defaultUitily().getSaveChirpletUserPassword(), "weibo-pass");
    // As with the account password, the outside one must not appear in the plain defaults file.
    EXPECT_EQ(model_test::readFile(preferences() / "defaults.json").find("weibo-pass"), std::string::npos);
}

// --- Theme tree --------------------------------------------------------------------------------------------

class ThemeTreeTest : public CurrentUserTest {
protected:
    ThemeTreeTest()
        : tree(*foundation::XmlDocument::parse(
              "<table_list_index><service>"
              "<node id=\"1\" name=\"A\" order=\"3\" icon=\"a\"/>"
              "<node id=\"2\" name=\"B\" order=\"1\" icon=\"b\"/>"
              "<node id=\"3\" name=\"C\" order=\"2\" icon=\"c\"/>"
              "</service></table_list_index>")),
          rooms(*foundation::XmlDocument::parse(
              "<r><dynamic_node id=\"1\">"
              "<room_node id=\"10\" name=\"ten\" usercount=\"5\" dynamic_node=\"1\"><pic>http://p/10</pic></room_node>"
              "<room_node id=\"11\" name=\"eleven\" usercount=\"6\" dynamic_node=\"1\"><pic>http://p/11</pic></room_node>"
              "</dynamic_node></r>")),
          otherRooms(*foundation::XmlDocument::parse(
              "<r><dynamic_node id=\"3\"><room_node id=\"10\" name=\"ten in C\" usercount=\"1\"/></dynamic_node></r>")) {
        // The base constructor has already made the user, so each test starts with the themes
        // loaded but without rooms.
        user->setThemeDicWithArray(nodes(tree, "//table_list_index//service//node"));
    }

    void loadRooms(const foundation::XmlDocument& document) {
        // The reply is passed as three lists in a fixed order: themes, rooms, pictures.
        // RoomListsLiveCountsAndLookUp also passes the first one alone, to show that an incomplete
        // reply is dropped.
        user->setThemeRoomListWithArray({nodes(document, "//dynamic_node"), nodes(document, "//dynamic_node//room_node"),
                                         nodes(document, "//dynamic_node//room_node//pic")});
    }

    // Kept as members, so the nodes queried from them can be used at any point in a test.
    foundation::XmlDocument tree, rooms, otherRooms;
};

TEST_F(ThemeTreeTest, ThemesInDisplayOrder) {
    // The order attributes are 3, 1 and 2 for themes 1, 2 and 3, which sorts them as 2, 3, 1.
    EXPECT_EQ(user->roomThemeIDList(), (std::vector<std::string>{"2", "3", "1"}));
    ASSERT_NE(user->roomThemeItemWithIndex(0), nullptr);
    EXPECT_EQ(user->roomThemeItemWithIndex(0)->nodeName(), "B");
    EXPECT_EQ(user->roomThemeItemWithIndex(2)->nodeID(), 1);
    // An index past the end or below zero gives null instead of failing.
    EXPECT_EQ(user->roomThemeItemWithIndex(3), nullptr);
    EXPECT_EQ(user->roomThemeItemWithIndex(-1), nullptr);
    EXPECT_FALSE(user->isHasHidden());
    EXPECT_EQ(user->roomThemeList().size(), 3u);
    // Run before calls() is read, so a refresh still waiting in the main loop is recorded too.
    foundation::RunLoop::main().runUntilIdle();
    // One call for the whole tree, not one for each theme.
    EXPECT_EQ(services->calls(), (std::vector<std::string>{"OnRefreshThemeList"}));

    // A later tree replaces themes of the same id.
    auto again = foundation::XmlDocument::parse("<n><node id=\"2\" name=\"B2\" order=\"9\"/></n>");
    user->setThemeDicWithArray(nodes(*again, "//node"));
    // The new tree is merged in: theme 2 is replaced while 1 and 3 stay. The orders are now 3, 9
    // and 2 for themes 1, 2 and 3, so the ids come out as 3, 1, 2.
    EXPECT_EQ(user->themeDic().size(), 3u);
    EXPECT_EQ(user->roomThemeIDList(), (std::vector<std::string>{"3", "1", "2"}));
}

TEST_F(ThemeTreeTest, RoomListsLiveCountsAndLookUp) {
    loadRooms(rooms);
    loadRooms(otherRooms);
    // Held across the updates below, which therefore have to change this same theme object and not
    // put a new one in its place.
    const auto themeA = user->themeDic().at("1");
    ASSERT_EQ(themeA->roomList().size(), 2u);
    // A reply for a theme that is not in the tree, or with a part missing, changes nothing.
    auto unknown = foundation::XmlDocument::parse("<r><dynamic_node id=\"99\"><room_node id=\"5\"/></dynamic_node></r>");
    loadRooms(*unknown);
    user->setThemeRoomListWithArray({nodes(rooms, "//dynamic_node")});
    EXPECT_EQ(themeA->roomList().size(), 2u);

    auto counts = foundation::XmlDocument::parse(
        "<node_users><node id=\"1\"><room_node id=\"11\" count=\"40\" lock=\"1\"/></node></node_users>");
    user->setThemeRoomListAnyamicInfoWithArray(
        {nodes(*counts, "//node_users//node"), nodes(*counts, "//node_users//node//room_node")});
    // Room 11 goes from 6 users to 40. Room 10 isn't in the reply and keeps its 5, which the sum
    // further down relies on.
    EXPECT_EQ(themeA->roomList()[1]->curUser(), 40);
    EXPECT_TRUE(themeA->roomList()[1]->isLock());

    // The last match wins: theme "3" comes after theme "1", a hidden room after both.
    ASSERT_NE(user->roomItemWithRoomID(10), nullptr);
    EXPECT_EQ(user->roomItemWithRoomID(10)->name(), "ten in C");
    EXPECT_EQ(user->roomItemWithRoomID(11)->name(), "eleven");
    EXPECT_EQ(user->roomItemWithRoomID(12), nullptr);
    // Has the same id as a room in the tree but its own user count, so it counts in the look-up
    // and in the theme's total.
    auto hidden = std::make_shared<LMRoomItem>(10, "hidden ten");
    hidden->setThemeID(1);
    hidden->setCurUser(100);
    auto elsewhere = std::make_shared<LMRoomItem>(13, "other theme");
    elsewhere->setThemeID(2);
    // Large enough to stand out if hidden rooms of another theme were added to the total by
    // mistake.
    elsewhere->setCurUser(1000);
    user->setHideRoomList({hidden, elsewhere});
    // Compares the pointers, so the look-up must return the hidden room object itself.
    EXPECT_EQ(user->roomItemWithRoomID(10), hidden);

    // A theme's online count takes in the hidden rooms of that theme.
    themeA->updateOnlinePeopleNum();
    // Room 10 with 5, room 11 with 40 and the hidden room with 100 make 145.
    EXPECT_EQ(themeA->onlinePeopleNum(), 5 + 40 + 100);

    auto recommended = foundation::XmlDocument::parse("<node id=\"2\"><hall id=\"20\" name=\"h\"/></node>");
    // The nodes are hall elements, and their theme is named by the second argument, which is the
    // key in themeDic().
    user->setThemeRoomRecommendListWithArray(nodes(*recommended, "//hall"), "2");
    EXPECT_EQ(user->themeDic().at("2")->roomListRecommentArray().size(), 1u);
}

TEST_F(ThemeTreeTest, RecommendedRoomsComeFromTheTreeOrAreMade) {
    loadRooms(rooms);
    LogCapture log;
    // A single object where a list is expected: it is logged and the list stays empty.
    user->setRecommentRoomListWithList(Json{{"id", 10}});
    EXPECT_NE(log.all().find("错误信息，获取到的推荐房间列表不是NSArray"), std::string::npos);
    EXPECT_TRUE(user->recommentRoomList().empty());

    // Of the six entries two survive. The id "11" is found in the tree and "9000000000" gets a new
    // room; the ids 0 and -4, the missing id and the bare text are left out. Ids may be numbers or
    // strings.
    user->setRecommentRoomListWithList(Json::array({Json{{"id", "11"}, {"name", "ignored"}}, Json{{"id", 0}}, "text",
                                                    Json::object(), Json{{"id", -4}},
                                                    Json{{"id", "9000000000"}, {"name", "新房间"}}}));
    EXPECT_NE(log.all().find("错误信息，获取到的推荐房间item不是NSDictionary"), std::string::npos);
    auto list = user->recommentRoomList();
    ASSERT_EQ(list.size(), 2u);
    // The room object of the tree is shared, so the name sent with the recommendation has no
    // effect.
    EXPECT_EQ(list[0], user->roomItemWithRoomID(11));
    EXPECT_EQ(list[1]->ID(), 9000000000);
    EXPECT_EQ(list[1]->name(), "新房间");
    // A room made here has no picture from the tree, so the address is built from its id.
    EXPECT_EQ(list[1]->picURL(), "http://pic.lumora.example/upload/activities/9000000000.jpg");

    user->setRecommentRoomListWithList(Json::array({Json{{"id", 10}}}));
    EXPECT_EQ(user->recommentRoomList().size(), 3u) << "appended to what the list holds";
}

// --- Stored and recent rooms and anchors ---------------------------------------------------------------

TEST_F(ThemeTreeTest, StoredRoomsFollowTheLoadedTree) {
    // Until the room list is loaded, any id is accepted. The second call for 500 adds nothing and
    // keeps the first name, and a missing name is stored as an empty string.
    user->addStoreRoom(500, std::string("any"));
    user->addStoreRoom(500, std::string("again"));
    user->addStoreRoom(501, std::nullopt);
    auto stored = user->saveRoomList();
    ASSERT_EQ(stored.size(), 2u);
    // The newest entry comes first.
    EXPECT_EQ(stored[0], (Json{{"501", ""}}));
    EXPECT_EQ(stored[1], (Json{{"500", "any"}}));

    loadRooms(rooms);
    // From here on a room has to be in the tree to be stored: 502 is refused and 11 is accepted.
    // The entries 500 and 501 stay although the tree lacks them, which makes three.
    user->setRoomListLoaded(true);
    user->addStoreRoom(502, std::string("not in the tree"));
    user->addStoreRoom(11, std::string("eleven"));
    stored = user->saveRoomList();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(roomId(stored[0]), 11);
    EXPECT_TRUE(user->isSaveRoomWithRoomID(500));
    EXPECT_FALSE(user->isSaveRoomWithRoomID(502));

    user->removeStoreRoom(500);
    // Removing an id that isn't stored changes nothing, so rooms 11 and 501 are left.
    user->removeStoreRoom(12345);
    EXPECT_FALSE(user->isSaveRoomWithRoomID(500));
    EXPECT_EQ(user->saveRoomList().size(), 2u);
}

TEST_F(CurrentUserTest, StoredAnchors) {
    user->addStoreAnchors(anchor(1));
    user->addStoreAnchors(anchor(2));
    // Id 1 is already stored, so this changes neither its place nor its name: anchor 2 stays in
    // front and the other name stays nil.
    user->addStoreAnchors(anchor(1, "dup"));
    // A null anchor is ignored, so the size below is still 2.
    user->addStoreAnchors(nullptr);
    auto stored = user->saveAnchorsList();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0]->ID, 2);
    EXPECT_EQ(stored[1]->name, std::nullopt);
    EXPECT_TRUE(user->isAnchorsWithID(1));
    user->removeStoreAnchors(1);
    EXPECT_FALSE(user->isAnchorsWithID(1));
    EXPECT_EQ(user->saveAnchorsList().size(), 1u);
}

TEST_F(CurrentUserTest, RecentRoomsKeepTwentyNewestFirst) {
    // One more than the limit: the 21st room pushes out id 1, leaving 21 in front and 2 at the
    // back.
    for (int64_t id = 1; id <= 21; ++id) user->addRecentRoom(id, label("room", id));
    auto list = user->recentEnterRoomList();
    ASSERT_EQ(list.size(), 20u);
    EXPECT_EQ(roomId(list.front()), 21);
    EXPECT_EQ(roomId(list.back()), 2);
    EXPECT_EQ(user->recentRoomItemWithRoomID(1), std::nullopt);

    // A known room moves to the front and keeps its stored name.
    user->addRecentRoom(5, std::string("renamed"));
    list = user->recentEnterRoomList();
    // The room moves instead of being added again, so the length stays 20, and "renamed" is
    // dropped in favour of the stored name.
    EXPECT_EQ(list.front(), (Json{{"5", "room5"}}));
    EXPECT_EQ(list.size(), 20u);
    user->addRecentRoom(30, std::nullopt);
    EXPECT_EQ(user->recentEnterRoomList().front(), (Json{{"30", ""}}));

    // Read back from the archive by the next user item, at first use.
    auto next = std::make_shared<LMCurrentUserItem>();
    // The new item has added nothing itself, so an equal list shows that the additions reached the
    // file without a separate save.
    EXPECT_EQ(next->recentEnterRoomList(), user->recentEnterRoomList());
    EXPECT_EQ(next->recentRoomItemWithRoomID(5), (Json{{"5", "room5"}}));

    LogCapture log;
    // An unknown id is only reported in the log; the list keeps its length.
    next->RemoveRecentRoom(999);
    EXPECT_NE(log.all().find("删除出错了"), std::string::npos);
    next->RemoveRecentRoom(5);
    EXPECT_EQ(next->recentRoomItemWithRoomID(5), std::nullopt);
    // A third item reads 19 entries, one fewer than 20, so the removal was written to the file
    // too.
    EXPECT_EQ(std::make_shared<LMCurrentUserItem>()->recentEnterRoomList().size(), 19u);
}

TEST_F(CurrentUserTest, RecentListFilesAreReadWithCare) {
    // A list longer than allowed and entries of the wrong kind.
    Json array = Json::array({"junk", 5, Json::object()});
    for (int id = 1; id <= 25; ++id) array.push_back(Json{{std::to_string(id), "r"}});
    // The fixture's user exists already but has not read its list yet, so it still picks up this
    // file.
    LMUitily::defaultUitily().recodeListAtDocuments(foundation::ArchiveValue::fromJson(array), "path_recentRoomList");
    auto list = user->recentEnterRoomList();
    ASSERT_EQ(list.size(), 20u);
    EXPECT_EQ(roomId(list.front()), 1);

    model_test::writeFile(documents() / "path_recentAnchorsList", "not an archive");
    LogCapture log;
    // A file that can't be decoded reads as an empty list, and the caller sees no error.
    EXPECT_TRUE(std::make_shared<LMCurrentUserItem>()->recentEnterAnchorsList().empty());
}

TEST_F(CurrentUserTest, RecentAnchorsKeepTwentyNewestFirst) {
    for (int64_t id = 1; id <= 21; ++id) user->addRecentAnchors(*anchor(id, label("a", id)));
    auto list = user->recentEnterAnchorsList();
    ASSERT_EQ(list.size(), 20u);
    // The whole entry is compared, so an extra or missing field fails as well. The id is stored as
    // text, unlike curmic.
    EXPECT_EQ(list.front(), (Json{{"anchorsName", "a21"}, {"anchorsID", "21"}, {"curmic", 2}, {"is_recom", true},
                                  {"picURL", "http://p/21"}}));
    EXPECT_EQ(user->recentRoomItemWithAnchorsID(1), std::nullopt);

    user->addRecentAnchors(*anchor(4, "renamed"));
    // As with rooms, a known anchor moves to the front under its first name.
    EXPECT_EQ(user->recentEnterAnchorsList().front()["anchorsName"], "a4");
    user->addRecentAnchors(*anchor(40));
    // An anchor without a name gets an empty string here, whereas the stored anchors above keep
    // nil.
    EXPECT_EQ(user->recentEnterAnchorsList().front()["anchorsName"], "");

    auto next = std::make_shared<LMCurrentUserItem>();
    EXPECT_EQ(next->recentEnterAnchorsList(), user->recentEnterAnchorsList());
    next->RemoveRecentAnchors(4);
    EXPECT_EQ(next->recentRoomItemWithAnchorsID(4), std::nullopt);
    // Read by yet another new item, so the removal must have reached the file and not just the
    // list in memory.
    EXPECT_EQ(std::make_shared<LMCurrentUserItem>()->recentEnterAnchorsList().size(), 19u);
}

// --- Entered room, purchases ---------------------------------------------------------------------------------

TEST_F(CurrentUserTest, EnteredRoomLivesFromLoginToLogout) {
    LMRoomItem room(321, "大厅");
    room.setIpString("10.1.1.1");
    user->setPower(3);
    user->setUpCurrentRoomItemWithRoomItem(room);
    auto entered = user->currentRoomItem();
    ASSERT_NE(entered, nullptr);
    EXPECT_EQ(entered->ID(), 321);
    EXPECT_EQ(entered->name(), "大厅");

    // Changes the entered room in place: the pointer taken before the call sees the new address
    // and port.
    user->setCurrentRoomValuesWithDic({{"ip", "10.2.2.2"}, {"port", 9000}, {"lock", 0}});
    EXPECT_EQ(entered->ipString(), "10.2.2.2");
    EXPECT_EQ(entered->port(), 9000);

    user->clearData();
    // The user lets go of the room, while the test's own pointer still keeps that object alive.
    // The power set before entering is back to 0 as well.
    EXPECT_EQ(user->currentRoomItem(), nullptr);
    EXPECT_EQ(user->power(), 0);
    user->setCurrentRoomValuesWithDic({{"ip", "x"}});  // no room: nothing happens
}

TEST_F(CurrentUserTest, PurchaseRecordsPageByTheLastOne) {
    // An empty list and an object in place of a list both add nothing, and the pay time then reads
    // as an empty string.
    user->addPurchaseValueWithList(Json::array());
    user->addPurchaseValueWithList(Json{{"pay_time", "x"}});
    EXPECT_TRUE(user->purchaseList().empty());
    EXPECT_EQ(user->rechargePay_time(), "");
    user->addPurchaseValueWithList(Json::array({Json{{"pay_time", "t1"}, {"month", "5"}},
                                                Json{{"pay_time", "t2"}, {"month", "6"}}}));
    // The month comes as a number this time and as text above; both have to read back as text.
    user->addPurchaseValueWithList(Json::array({Json{{"pay_time", "t3"}, {"month", 7}}}));
    // Pages are appended, 2 + 1, and the pay time and month follow the last record of the newest
    // page.
    EXPECT_EQ(user->purchaseList().size(), 3u);
    EXPECT_EQ(user->rechargePay_time(), "t3");
    EXPECT_EQ(user->rechargeListMonth(), "7");
}

}  // namespace
