// Room and theme items: building rooms from directory replies (XML elements and JSON
// objects), the directory order, the first locked room, live counts and the delegate
// notices posted to the main thread.
#include "LumoraModel/model/LMRoomItem.h"
#include "LumoraModel/model/LMRoomThemeItem.h"
#include "platform/foundation/RunLoop.h"

#include "tests/model-items-user/ItemsTestSupport.h"

#include <gtest/gtest.h>

using model_test::InstalledItemsFake;
using model_test::TestHome;

namespace {

// Checks how rooms and themes are built from directory replies, ordered, and updated with live
// counts. XML text goes through parse and then nodes, which picks elements by XPath and gives an
// empty list when the query fails; the elements are handed to a room constructor or to a theme's
// setters. A theme turns them into room items at once but queues its notice to the screen, so
// tests run the main loop before they look at the calls recorded by the fake services. JSON
// objects feed the same room type.
std::vector<foundation::XmlNode> nodes(const foundation::XmlDocument& document, const char* xpath) {
    auto found = document.query(xpath);
    return found ? *found : std::vector<foundation::XmlNode>{};
}

foundation::XmlDocument parse(const std::string& xml) {
    auto document = foundation::XmlDocument::parse(xml);
    EXPECT_TRUE(document.ok()) << xml;
    return *document;
}

// Builds a room with just what ordering and lock tests need: room(3, 90, false) has ID 3, the name
// "3r", 90 users and no lock.
std::shared_ptr<LMRoomItem> room(int64_t id, int32_t users, bool locked) {
    auto item = std::make_shared<LMRoomItem>(id, std::to_string(id).append("r"));
    item->setCurUser(users);
    item->setIsLock(locked);
    return item;
}

class RoomItemsTest : public ::testing::Test {
protected:
    // Declared before the services, so the home is created first and removed last, and the fake is
    // never installed without one.
    TestHome home;
    InstalledItemsFake services;
};

TEST_F(RoomItemsTest, RecommendedRoomElement) {
    struct Case {
        const char* property;
        bool locked;
    };
    // The locked values 2, 3 and 6 all contain the bit worth 2, while 0 and 1 do not. An empty
    // property counts as unlocked.
    for (const Case c : {Case{"0", false}, Case{"1", false}, Case{"2", true}, Case{"3", true}, Case{"6", true},
                         Case{"", false}}) {
        SCOPED_TRACE(c.property);
        const auto document = parse(std::string("<hall id=\"9000000001\" name=\"夜猫子\" max_users=\"300\" pic=\"http://p/1.jpg\""
                                                " usercount=\"42\" property=\"") +
                                    c.property + "\"/>");
        const LMRoomItem item(document.root());
        // The number does not fit in 32 bits, so this fails if the ID is narrowed anywhere on its
        // way from the attribute.
        EXPECT_EQ(item.ID(), 9000000001);
        EXPECT_EQ(item.name(), "夜猫子");
        EXPECT_EQ(item.maxUser(), 300);
        EXPECT_EQ(item.curUser(), 42);
        EXPECT_EQ(item.picURL(), "http://p/1.jpg");
        EXPECT_EQ(item.isLock(), c.locked);
        EXPECT_TRUE(item.isRecommend());
        // A hall element is never hidden in these cases, even with property 1 or 3, whereas
        // property 1 in a directory object does hide the room.
        EXPECT_FALSE(item.isHide());
        // Password and address start as empty texts, not as missing values.
        EXPECT_EQ(item.password(), "");
        EXPECT_EQ(item.ipString(), "");
    }
}

TEST_F(RoomItemsTest, ThemeRoomElementWithItsPicture) {
    const auto document = parse(
        "<list><room_node id=\"77\" name=\"A\" max_users=\"50\" dynamic_node=\"5000000000\" usercount=\"7\">"
        "<pic>\nhttp://p/77\n.jpg\n</pic></room_node></list>");
    const auto rooms = nodes(document, "//room_node");
    const auto pics = nodes(document, "//room_node//pic");
    ASSERT_EQ(rooms.size(), 1u);
    ASSERT_EQ(pics.size(), 1u);
    // The picture is a separate element passed by pointer. The line breaks around and inside its
    // text are removed, so the pieces join into one URL.
    const LMRoomItem item(rooms[0], &pics[0]);
    EXPECT_EQ(item.ID(), 77);
    EXPECT_EQ(item.themeID(), 5000000000);
    EXPECT_EQ(item.maxUser(), 50);
    EXPECT_EQ(item.curUser(), 7);
    EXPECT_EQ(item.picURL(), "http://p/77.jpg");
    EXPECT_FALSE(item.isRecommend());

    // Without a picture element the URL is missing rather than empty, which lets callers tell the
    // two apart.
    const LMRoomItem noPicture(rooms[0], nullptr);
    EXPECT_EQ(noPicture.picURL(), std::nullopt);
}

TEST_F(RoomItemsTest, DirectoryObjectMovesTheOldPictureHost) {
    // Numbers arrive both as JSON numbers and as text, and both forms must be read: "id" and
    // "node" are strings here, "max_user" and "property" are not.
    const foundation::Json dic = {{"id", "123456789012"}, {"max_user", 80},      {"node", "9"},
                                  {"name", "Room"},       {"pic", "http://OLDPIC.Lumora.example/a/1.jpg"},
                                  {"property", 1}};
    const LMRoomItem item(dic);
    EXPECT_EQ(item.ID(), 123456789012);
    EXPECT_EQ(item.maxUser(), 80);
    EXPECT_EQ(item.themeID(), 9);
    EXPECT_EQ(item.name(), "Room");
    // The old host is recognised whatever its letter case. Only the host is replaced; the path
    // /a/1.jpg is kept.
    EXPECT_EQ(item.picURL(), "http://pic.lumora.example/a/1.jpg");
    EXPECT_TRUE(item.isHide());
    EXPECT_FALSE(item.isRecommend());

    // A null value and an absent key are treated alike: the ID becomes 0, and the name and picture
    // stay missing.
    const LMRoomItem sparse(foundation::Json{{"id", nullptr}, {"name", nullptr}});
    EXPECT_EQ(sparse.ID(), 0);
    EXPECT_EQ(sparse.name(), std::nullopt);
    EXPECT_EQ(sparse.picURL(), std::nullopt);
}

TEST_F(RoomItemsTest, ActivityRoomAndCopy) {
    LMRoomItem source(4321, "活动");
    // A room made from an ID and a name derives its picture URL from the ID.
    EXPECT_EQ(source.picURL(), "http://pic.lumora.example/upload/activities/4321.jpg");
    // Every field gets a value other than its default, so a field the copy leaves out shows up as
    // a default below.
    source.setThemeID(3);
    source.setPassword("pw");
    source.setMaxUser(9);
    source.setCurUser(8);
    source.setPort(7000);
    source.setIsLock(true);
    source.setIpString("10.0.0.1");
    source.setAdress("somewhere");
    source.setIsHide(true);
    source.setIsSupport(true);
    source.setIsRecommend(true);

    const LMRoomItem copy(source);
    EXPECT_EQ(copy.ID(), 4321);
    EXPECT_EQ(copy.themeID(), 3);
    EXPECT_EQ(copy.name(), "活动");
    EXPECT_EQ(copy.password(), "pw");
    EXPECT_EQ(copy.picURL(), source.picURL());
    EXPECT_EQ(copy.maxUser(), 9);
    EXPECT_EQ(copy.curUser(), 8);
    EXPECT_EQ(copy.port(), 7000);
    EXPECT_TRUE(copy.isLock());
    EXPECT_EQ(copy.ipString(), "10.0.0.1");
    // Not copied.
    EXPECT_EQ(copy.adress(), std::nullopt);
    EXPECT_FALSE(copy.isHide());
    EXPECT_FALSE(copy.isSupport());
    EXPECT_FALSE(copy.isRecommend());

    LMRoomItem live;
    // Live values also come as text or as numbers: "8080" becomes port 8080, "1" becomes a lock,
    // and the plain number 15 is taken as it is.
    live.setValuesWithAnyamicDic({{"port", "8080"}, {"ip", "1.2.3.4"}, {"lock", "1"}, {"cur_user", 15}});
    EXPECT_EQ(live.port(), 8080);
    EXPECT_EQ(live.ipString(), "1.2.3.4");
    EXPECT_TRUE(live.isLock());
    EXPECT_EQ(live.curUser(), 15);
}

TEST_F(RoomItemsTest, TextsAndEquality) {
    LMRoomItem item;
    item.setID(5);
    // A missing name is printed as (null), so the description also works for a room with only an
    // ID.
    EXPECT_EQ(item.description(), "5,Name-(null)");
    EXPECT_EQ(item.idString(), "5");
    // Zero and negative counts give an empty text instead of a label such as "0人".
    for (int32_t users : {0, -3}) {
        item.setCurUser(users);
        EXPECT_EQ(item.roomcurUserNumAndMaxNumUser(), "");
    }
    item.setCurUser(12);
    EXPECT_EQ(item.roomcurUserNumAndMaxNumUser(), "［12人］ ");

    // Equality looks at the ID alone: a different name does not matter, a different ID does.
    LMRoomItem same(5, "other name");
    EXPECT_TRUE(item.isEqual(same));
    EXPECT_FALSE(item.isEqual(LMRoomItem(6, std::nullopt)));
}

TEST_F(RoomItemsTest, DirectoryOrderPutsUnlockedRoomsFirstThenFuller) {
    const auto lockedFull = room(1, 500, true);
    const auto openSmall = room(2, 3, false);
    // A result of 1 places the receiver after its argument, -1 before it. The lock outweighs the
    // 500 users here.
    EXPECT_EQ(lockedFull->sortRoomListSelector(*openSmall), 1);
    EXPECT_EQ(openSmall->sortRoomListSelector(*lockedFull), -1);
    EXPECT_EQ(room(3, 10, false)->sortRoomListSelector(*room(4, 10, false)), 0);

    LMRoomThemeItem theme;
    for (const auto& r : {room(1, 500, true), room(2, 3, false), room(3, 90, false), room(4, 3, false),
                          room(5, 800, true), room(6, 0, false)})
        theme.addRoomItemAtRoomList(r);
    // Adding rooms also adds up their users: 500 + 3 + 90 + 3 + 800 + 0 = 1396, locked rooms
    // included.
    EXPECT_EQ(theme.onlinePeopleNum(), 1396);
    theme.sortRoomList();
    std::vector<int64_t> order;
    for (const auto& r : theme.roomList()) order.push_back(r->ID());
    // Unlocked rooms come first by falling user count (90, 3, 3, 0), then the locked ones (800,
    // 500). Rooms 2 and 4 tie and keep the order in which they were added, so the sort has to be
    // stable.
    EXPECT_EQ(order, (std::vector<int64_t>{3, 2, 4, 6, 5, 1}));
}

TEST_F(RoomItemsTest, FirstLockedRoomOfTheTrailingRun) {
    struct Case {
        std::vector<bool> locks;
        int32_t index;
    };
    // The answer is the start of the unbroken run of locked rooms at the end, but only from index
    // 2 on. {false, false, true, true} gives 2; {false, true, true} starts its run at 1 and gives
    // -1, as does a list that ends unlocked or is locked throughout. An earlier locked room
    // outside the run is ignored, as in the last case.
    const Case cases[] = {
        {{false, false, true, true}, 2}, {{false, true, true}, -1},        {{false, true, false}, -1},
        {{}, -1},                        {{true}, -1},                     {{true, true, true}, -1},
        {{false, false, false, true}, 3}, {{true, false, true, true}, 2},
    };
    for (const Case& c : cases) {
        LMRoomThemeItem theme;
        for (std::size_t i = 0; i < c.locks.size(); ++i) theme.addRoomItemAtRoomList(room(int64_t(i), 1, c.locks[i]));
        EXPECT_EQ(theme.lockFirstIndex(), c.index) << ::testing::PrintToString(c.locks);
    }
}

TEST_F(RoomItemsTest, ThemeBuildsItsRoomListAndTellsTheScreenOnTheMainThread) {
    const auto document = parse(
        "<root><dynamic_node id=\"31\" name=\"音乐\" order=\"4\" icon=\"music\" usercount=\"-2\">"
        "<room_node id=\"1\" name=\"a\" usercount=\"5\" dynamic_node=\"31\"><pic>http://p/1.jpg</pic></room_node>"
        "<room_node id=\"2\" name=\"b\" usercount=\"6\" dynamic_node=\"31\"><pic>http://p/2.jpg</pic></room_node>"
        "<room_node id=\"3\" name=\"c\" usercount=\"7\" dynamic_node=\"31\"/>"
        "</dynamic_node></root>");
    const auto themes = nodes(document, "//dynamic_node");
    ASSERT_EQ(themes.size(), 1u);
    LMRoomThemeItem theme(themes[0]);
    EXPECT_EQ(theme.nodeID(), 31);
    EXPECT_EQ(theme.nodeName(), "音乐");
    EXPECT_EQ(theme.dispOrder(), 4);
    // The count from the reply is taken as it stands, even when it is negative.
    EXPECT_EQ(theme.onlinePeopleNum(), -2);
    // The icon attribute is only a short name: "music" is placed between a fixed prefix ending in
    // "mobile" and ".png".
    EXPECT_EQ(theme.picUrl(), "http://pic.lumora.example/images/theme/mobilemusic.png");
    EXPECT_EQ(theme.description(),
              "ID-31,nodeName-音乐,picURL-http://pic.lumora.example/images/theme/mobilemusic.png,roomCount-0");

    // Three rooms and two picture elements: the third room has no picture.
    theme.setRoomListArrayPic(nodes(document, "//dynamic_node//room_node//pic"));
    // The pictures go in before the room elements, because this call already builds the rooms and
    // has to find the pictures in place.
    theme.setRoomListArray(nodes(document, "//dynamic_node//room_node"));
    ASSERT_EQ(theme.roomList().size(), 3u);
    EXPECT_EQ(theme.roomList()[1]->picURL(), "http://p/2.jpg");
    EXPECT_EQ(theme.roomList()[2]->picURL(), std::nullopt);
    EXPECT_TRUE(theme.roomListArray().empty()) << "the room elements are not kept";
    EXPECT_TRUE(services->calls().empty()) << "the screen hears of it on the main loop";
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(services->calls(), (std::vector<std::string>{"OnRoomListRefresh:31"}));
    // Emptying the record after each step lets the next comparison name only the notices that step
    // caused.
    services->clearCalls();

    // Live counts reach every room of that id; the elements are not kept.
    const auto counts = parse("<node_users><node id=\"31\"><room_node id=\"2\" count=\"60\" lock=\"1\"/>"
                              "<room_node id=\"9\" count=\"1\" lock=\"0\"/></node></node_users>");
    // Rooms are matched by ID: room 2 takes the 60 users and the lock, room 1 keeps its 5 users,
    // and the entry for the unknown room 9 is ignored.
    theme.setRoomAnyamicInfoArray(nodes(counts, "//node_users//node//room_node"));
    EXPECT_EQ(theme.roomList()[1]->curUser(), 60);
    EXPECT_TRUE(theme.roomList()[1]->isLock());
    EXPECT_EQ(theme.roomList()[0]->curUser(), 5);
    EXPECT_TRUE(theme.roomAnyamicInfoArray().empty());
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(services->calls(), (std::vector<std::string>{"OnUpdateRoomDynamicInfoView:31"}));
    services->clearCalls();

    // A second reply replaces the rooms.
    theme.setRoomListArrayPic({});
    // The query selects one room only, so a size of 1 proves that the three earlier rooms were
    // dropped and not added to.
    theme.setRoomListArray(nodes(document, "//room_node[@id='1']"));
    ASSERT_EQ(theme.roomList().size(), 1u);

    const auto recommended = parse("<node><hall id=\"8\" name=\"r\" property=\"2\"/><hall id=\"9\" name=\"s\"/></node>");
    theme.setRoomListRecommentArray(nodes(recommended, "//hall"));
    ASSERT_EQ(theme.roomListRecommentArray().size(), 2u);
    EXPECT_TRUE(theme.roomListRecommentArray()[0]->isRecommend());
    EXPECT_TRUE(theme.roomListRecommentArray()[0]->isLock());
    foundation::RunLoop::main().runUntilIdle();
    // Two notices are expected because the loop did not run between the steps: one comes from the
    // replaced room list and one from the recommended rooms.
    EXPECT_EQ(services->calls(), (std::vector<std::string>{"OnRoomListRefresh:31", "OnRoomListRefresh:31"}));
}

}  // namespace
