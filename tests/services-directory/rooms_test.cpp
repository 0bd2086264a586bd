// Room directory and address lookups of the web manager against the simulated service:
// the room address and its hand-over to the room manager, room searches, recommended and
// top rooms, media addresses, room information, the carrier and the theme directory.
#include "LumoraModel/model/LMRoomThemeItem.h"
#include "LumoraModel/model/LMStringCategory.h"
#include "platform/foundation/Encoding.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/services-directory/DirectoryTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace directory_test;

// Room address, search, top, recommended and theme requests all go to this one path, so the tests
// tell them apart by their query. Scripts need it with "roomList/" in front as their route, while
// webRequests takes the two parts separately.
const char* const kRoomList = "fcgi-bin/get_listinfo.fcgi";

// Adds lookup helpers to the shared fixture. The tests share one pattern: start a lookup on web(),
// wait for the recorder named screen to receive an event, then compare the recorded events and the
// requests the service saw.
class RoomsTest : public DirectoryTest {
protected:
    // Read from the running service rather than written down, so the expectations follow whatever
    // address it hands out first for chat rooms.
    std::string chatHost() { return service().addresses()["chatroom"][0]["host"].get<std::string>(); }
    int chatPort() { return service().addresses()["chatroom"][0]["port"].get<int>(); }

    // A nil list and an empty list both come out as an empty vector here, so a test that must tell
    // them apart compares the list with std::nullopt itself. A room without a name shows as
    // "(nil)" instead of being dropped.
    std::vector<std::string> names(const LMWebClientDelegate::RoomList& rooms) {
        std::vector<std::string> out;
        if (rooms) {
            for (const auto& room : *rooms) out.push_back(room->name().value_or("(nil)"));
        }
        return out;
    }
};

// --- Room address ---------------------------------------------------------------------------

TEST_F(RoomsTest, AnAddressAnswerFillsTheRoomItemBeforeTheRoomManagerEntersOrTellsItTheLookupFailed) {
    // The name is not ASCII, so decoding with the wrong charset shows up in the name check even
    // though the address and port would still read correctly.
    const std::string address = "<root><addr_info name=\"星光小屋\"><addr>10.1.2.3</addr><port>4321</port>"
                                "<property>2</property></addr_info></root>";
    struct Case {
        const char* name;
        int64_t room;
        nlohmann::json script;  // empty: the service's own answer
        bool enters;
        // Empty in an entering case means the service's own chat host and port are expected, and
        // the port below is then not looked at. In a failing case neither these nor the lock and
        // name are compared.
        std::string ip;
        int port;
        bool lock;
        std::string roomName;
    };
    // Properties 0 and 1 give an open room, 2 and 3 a locked one. The scripted address has
    // property 2, so room 7 must come out locked too.
    const Case cases[] = {
        {"property 0", 10001, {}, true, "", 0, false, "欢乐大厅"},
        {"property 1", 10003, {}, true, "", 0, false, "Music Lounge"},
        {"property 2", 10002, {}, true, "", 0, true, "夜色 & 星光"},
        {"property 3", 10004, {}, true, "", 0, true, "知音小屋"},
        {"GB18030 declared", 7, {{"body", address}, {"type", "xml"}}, true, "10.1.2.3", 4321, true, "星光小屋"},
        {"GB18030 undeclared", 7, {{"body", address}, {"type", "text"}}, true, "10.1.2.3", 4321, true, "星光小屋"},
        {"no addr_info", 99, {}, false, "", 0, false, ""},
        {"addr_info without port",
         7,
         {{"body", "<root><addr_info name=\"x\"><addr>1.2.3.4</addr><property>0</property></addr_info></root>"},
          {"type", "xml"}},
         false, "", 0, false, ""},
        {"not XML", 7, {{"body", "ip=1.2.3.4 port=5"}, {"type", "text"}}, false, "", 0, false, ""},
        {"server error", 7, {{"status", 500}, {"body", "down"}}, false, "", 0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the requests of the case before; otherwise the check for exactly one record would
        // fail from the second case on.
        resetService();
        // Assigned in place, so the recorder keeps its address and the web manager's delegate
        // pointer stays good.
        screen = WebRecorder();
        if (!c.script.empty()) {
            // The table is const, so the route and charset go into a copy. The local name hides
            // the fixture's method, hence this->script below.
            nlohmann::json script = c.script;
            script["route"] = std::string("roomList/") + kRoomList;
            script["charset"] = "gb18030";
            this->script(script);
        }
        const auto user = logIn(true);
        // True tells just that the lookup was started. Its outcome arrives later as an event, even
        // when the answer turns out to be unusable.
        ASSERT_TRUE(web().loginRoomWithID(c.room));
        ASSERT_TRUE(waitUntil([&] { return !screen.events.empty(); }));
        const nlohmann::json records = webRequests("roomList", kRoomList);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0]["method"], "GET");
        // Compared as an ordered list, so a parameter that is missing, added or moved fails the
        // test.
        EXPECT_EQ(pairs(records[0]["query"]),
                  (std::vector<std::pair<std::string, std::string>>{
                      {"p_id", "12"}, {"ver", "0.0.0.0"}, {"room_id", std::to_string(c.room)}}));
        const auto room = user->currentRoomItem();
        if (c.enters) {
            EXPECT_EQ(screen.events, std::vector<std::string>{"enterRoom"});
            const std::string ip = c.ip.empty() ? chatHost() : c.ip;
            // Taken while enterRoom was being delivered. The check after it reads the item later
            // and would also pass if the address were filled in too late.
            EXPECT_EQ(screen.ipAtEnter, ip) << "the room item held the address when enterRoom came";
            EXPECT_EQ(room->ipString(), ip);
            EXPECT_EQ(room->port(), c.ip.empty() ? chatPort() : c.port);
            EXPECT_EQ(room->isLock(), c.lock);
            EXPECT_EQ(room->name(), c.roomName);
        } else {
            // A missing addr_info, a missing port, a body that is not XML and a server error all
            // end in the same single event and the same text.
            EXPECT_EQ(screen.events, std::vector<std::string>{"onGetRoomLoginInfoFailed"});
            EXPECT_EQ(screen.reasons, std::vector<std::string>{"进入房间失败，请您重新尝试！"});
            EXPECT_EQ(room->ipString().value_or(""), "") << "the room item keeps no address";
            EXPECT_EQ(room->port(), 0);
        }
        // A finished request has to leave the list on success and on failure alike; other tests
        // rely on the empty list to know that an answer has been handled.
        EXPECT_TRUE(web().requestList().empty());
    }
}

TEST_F(RoomsTest, WithoutANetworkTheAddressLookupAnswersNoAndSendsNothing) {
    foundation::Reachability::shared().setOverride(foundation::NetworkStatus::NotReachable);
    // EXPECT rather than ASSERT, since an early return here would leave the shared reachability
    // override at NotReachable.
    EXPECT_FALSE(web().loginRoomWithID(10001));
    // The network comes back before the wait, so a lookup that had merely been put off would go
    // out now and be caught below.
    foundation::Reachability::shared().setOverride(foundation::NetworkStatus::ReachableViaWiFi);
    settle(0.1);
    EXPECT_TRUE(webRequests("roomList").empty());
    EXPECT_TRUE(screen.events.empty());
}

// --- Searches ------------------------------------------------------------------------------------

TEST_F(RoomsTest, ANameSearchSendsTheNameAsEscapedGb18030AndAnswersRoomsOrNil) {
    struct Case {
        const char* name;
        std::string text;
        bool fails;
        std::vector<std::string> found;  // empty: nil
    };
    // Unescaped, the "&" in the second text would end the value after the first word, and the "#"
    // in the third would start a fragment. The empty text is still expected to send a request,
    // with an empty value.
    const Case cases[] = {
        {"Chinese", "欢乐", false, {"欢乐大厅"}},
        {"an ampersand stays in the value", "夜色 & 星光", false, {"夜色 & 星光"}},
        {"a hash and an equals sign", "#a=b", false, {}},
        {"empty", "", false, {}},
        {"failure", "欢乐", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetService();
        screen = WebRecorder();
        if (c.fails) script({{"route", std::string("roomList/") + kRoomList}, {"status", 503}, {"body", "busy"}});
        web().searchRoomListAccordeName(c.text);
        ASSERT_TRUE(waitUntil([&] { return !screen.events.empty(); }));
        EXPECT_EQ(screen.events, std::vector<std::string>{"OnSearchNameResult"});
        // Nothing found and a failed request both give nil. The list is compared directly because
        // names() would turn an empty list into the same result.
        if (c.found.empty()) {
            EXPECT_EQ(screen.roomLists[0], std::nullopt);
        } else {
            EXPECT_EQ(names(screen.roomLists[0]), c.found);
        }
        // The search comes back together with its answer, also when it failed, so the receiver can
        // tell which one it belongs to.
        EXPECT_EQ(screen.searches[0].kind, LMSearchRequest::Kind::RoomName);
        EXPECT_EQ(screen.searches[0].text, c.text);
        const nlohmann::json records = webRequests("roomList", kRoomList);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(pairs(records[0]["query"]),
                  (std::vector<std::pair<std::string, std::string>>{
                      {"p_id", "12"}, {"ver", "0.0.0.0"}, {"search_name", c.text}}));
        // The query above compares the decoded text; this part looks at the bytes on the wire. An
        // empty name leaves nothing to decode.
        if (!c.text.empty()) {
            const std::string raw = records[0]["rawPath"].get<std::string>();
            // 12 is the length of "search_name=". Taking everything up to the end works because
            // the name is the last parameter.
            const std::string escaped = raw.substr(raw.find("search_name=") + 12);
            EXPECT_EQ(foundation::percentDecodeBytes(escaped),
                      foundation::encodeText(c.text, foundation::TextEncoding::Gb18030).text);
            // Needed besides the decoding check, because a bare "&" or "=" passes through percent
            // decoding unchanged and would compare equal.
            EXPECT_EQ(escaped.find_first_of("&#= "), std::string::npos) << escaped;
        }
    }
}

TEST_F(RoomsTest, SearchRepliesCarryTheirOwnSearchWhenAnsweredInReverseOrder) {
    // The first search's answer waits until released, so the second one's comes first.
    script({{"route", std::string("roomList/") + kRoomList}, {"delay", 60}});
    web().searchRoomListAccordeName("欢乐");
    // The second search starts after the first has reached the service, so that the first one
    // takes the delayed answer.
    ASSERT_TRUE(waitUntil([&] { return webRequests("roomList").size() == 1; }));
    web().searchRoomListAccordeName("星光");
    ASSERT_TRUE(waitUntil([&] { return screen.events.size() == 1; }));
    webCommand("release");
    ASSERT_TRUE(waitUntil([&] { return screen.events.size() == 2; }));
    ASSERT_EQ(screen.searches.size(), 2u);
    // Index 0 is the first answer to arrive, not the first search sent. Each text is checked
    // against the rooms at the same index, so swapped pairs would fail.
    EXPECT_EQ(screen.searches[0].text, "星光");
    EXPECT_EQ(names(screen.roomLists[0]), std::vector<std::string>{"夜色 & 星光"});
    EXPECT_EQ(screen.searches[1].text, "欢乐");
    EXPECT_EQ(names(screen.roomLists[1]), std::vector<std::string>{"欢乐大厅"});
}

TEST_F(RoomsTest, AnIdSearchAnswersItsRoomOrNil) {
    struct Case {
        const char* name;
        int64_t id;
        bool fails;
        std::vector<std::string> found;
    };
    // An unknown id and a failed request must look the same to the receiver: one event with a nil
    // list.
    for (const Case& c : {Case{"known", 10003, false, {"Music Lounge"}}, Case{"unknown", 5, false, {}},
                          Case{"failure", 10003, true, {}}}) {
        SCOPED_TRACE(c.name);
        resetService();
        screen = WebRecorder();
        if (c.fails) script({{"route", std::string("roomList/") + kRoomList}, {"fault", "500"}});
        web().searchRoomListAccordeID(c.id);
        ASSERT_TRUE(waitUntil([&] { return !screen.events.empty(); }));
        EXPECT_EQ(screen.events, std::vector<std::string>{"OnSearchIDResult"});
        EXPECT_EQ(screen.searches[0].kind, LMSearchRequest::Kind::RoomID);
        // The id travels in the search's text field as decimal digits, for example 10003 as
        // "10003".
        EXPECT_EQ(screen.searches[0].text, std::to_string(c.id));
        if (c.found.empty()) {
            EXPECT_EQ(screen.roomLists[0], std::nullopt);
        } else {
            EXPECT_EQ(names(screen.roomLists[0]), c.found);
        }
        EXPECT_EQ(pairs(webRequests("roomList", kRoomList)[0]["query"]).back(),
                  (std::pair<std::string, std::string>{"search_id", std::to_string(c.id)}));
    }
}

TEST_F(RoomsTest, TheTopListKeepsNamesAsSentWhileSearchesConvertThemToTheChosenScript) {
    // Set before both lookups, so the difference between their names comes from the kind of lookup
    // and not from the setting.
    foundation::UserDefaults::standard().setString("localizedString", "zh-Hant");
    web().getRoomTopCountList(2);
    // Waiting here keeps the order fixed: roomLists[0] is the top list and roomLists[1] the search
    // result.
    ASSERT_TRUE(waitUntil([&] { return screen.events.size() == 1; }));
    web().searchRoomListAccordeID(10001);
    ASSERT_TRUE(waitUntil([&] { return screen.events.size() == 2; }));
    EXPECT_EQ(screen.events, (std::vector<std::string>{"OnRoomTopCountList", "OnSearchIDResult"}));
    EXPECT_EQ(names(screen.roomLists[0]), (std::vector<std::string>{"欢乐大厅", "夜色 & 星光"}));
    EXPECT_EQ(names(screen.roomLists[1]), std::vector<std::string>{LMStringCategory::gbToBig5("欢乐大厅")});
    // Guards the line above: if gbToBig5 handed its input back, that comparison would pass without
    // any conversion having happened.
    EXPECT_NE(names(screen.roomLists[1])[0], "欢乐大厅");
    const auto& top = *screen.roomLists[0];
    EXPECT_EQ(top[0]->ID(), 10001);
    EXPECT_EQ(top[0]->curUser(), 128);
    EXPECT_EQ(top[0]->ipString(), chatHost());
    EXPECT_EQ(top[0]->port(), chatPort());
    // Rooms 10001 and 10002 show the same open and locked state as in the address lookup, so both
    // answers must read the property alike.
    EXPECT_FALSE(top[0]->isLock());
    EXPECT_TRUE(top[1]->isLock());
    EXPECT_EQ(pairs(webRequests("roomList", kRoomList)[0]["query"]).back(),
              (std::pair<std::string, std::string>{"top", "2"}));

    // No halls: nothing is told.
    script({{"route", std::string("roomList/") + kRoomList}, {"body", "<root><top/></root>"}, {"type", "xml"}});
    web().getRoomTopCountList(3);
    // No event is expected, so the wait is for the third request to be recorded and the request
    // list to empty. The short settle then gives a stray event time to show up.
    ASSERT_TRUE(waitUntil([&] { return webRequests("roomList").size() == 3 && web().requestList().empty(); }));
    settle(0.05);
    EXPECT_EQ(screen.events.size(), 2u);
}

TEST_F(RoomsTest, RecommendedRoomsGoToTheEnteredRoomThenTheScreenIsTold) {
    const auto user = logIn(true);
    web().getMediaRecommentList(10001);
    ASSERT_TRUE(waitUntil([&] { return !screen.events.empty(); }));
    EXPECT_EQ(screen.events, std::vector<std::string>{"OnMediaRecommentRoomList"});
    // The rooms are read from the entered room's item; the event serves as the signal that they
    // are in place.
    const auto rooms = user->currentRoomItem()->meadiaRecommnetList();
    ASSERT_EQ(rooms.size(), 3u);
    EXPECT_EQ(rooms[0]->ID(), 10002);
    EXPECT_EQ(pairs(webRequests("roomList", kRoomList)[0]["query"]).back(),
              (std::pair<std::string, std::string>{"guess", "10001"}));

    script({{"route", std::string("roomList/") + kRoomList}, {"body", "<root><guess/></root>"}, {"type", "xml"}});
    web().getMediaRecommentList(10001);
    ASSERT_TRUE(waitUntil([&] { return webRequests("roomList").size() == 2 && web().requestList().empty(); }));
    settle(0.05);
    EXPECT_EQ(screen.events.size(), 1u) << "an empty list tells nobody";
}

// --- Media manager's lookups ---------------------------------------------------------------------

TEST_F(RoomsTest, TheCarrierDigitSetsTheNetworkTypeAndAlwaysReachesTheMediaManager) {
    struct Case {
        const char* name;
        nlohmann::json script;
        int type;
        bool known;
        const char* carrier;
    };
    // The digit directly after "isp_nu=" counts and the rest is ignored, so "ip=1&isp_nu=5&x"
    // gives 5. Here 4 and 5 name one carrier; 1, 3 and 0 the other. A marker with nothing after it
    // gives 0 but still counts as known, which sets it apart from an answer without the marker.
    const Case cases[] = {
        {"4", {{"body", "isp_nu=4"}}, 4, true, "联通"},
        {"5", {{"body", "ip=1&isp_nu=5&x"}}, 5, true, "联通"},
        {"1", {{"body", "isp_nu=1"}}, 1, true, "电信"},
        {"3", {{"body", "isp_nu=3"}}, 3, true, "电信"},
        {"nothing after the marker", {{"body", "isp_nu="}}, 0, true, "电信"},
        {"no marker", {{"body", "carrier unknown"}}, 0, false, "电信"},
        {"failure", {{"status", 500}, {"body", "x"}}, 0, false, "电信"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetService();
        // The network type and its known flag live in the web manager, so values from an earlier
        // case could otherwise satisfy this one. The delegate is set again afterwards, or the wait
        // below could miss the event.
        web().resetForTesting();
        web().setDelegate(&screen);
        screen = WebRecorder();
        nlohmann::json script = c.script;
        script["route"] = "carrier/cgi-bin/query_isp.fcgi";
        this->script(script);
        web().getNetWorkType();
        ASSERT_TRUE(waitUntil([&] { return !screen.events.empty(); }));
        EXPECT_EQ(screen.events, std::vector<std::string>{"OnCheckNetWorkType"});
        EXPECT_EQ(screen.numbers, std::vector<int>{c.type});
        EXPECT_EQ(web().networkType(), c.type);
        EXPECT_EQ(web().isGetNerWorkType(), c.known);
        EXPECT_EQ(web().networkTypeString(), c.carrier);
    }
    EXPECT_EQ(webRequests("carrier")[0]["method"], "GET");
}

TEST_F(RoomsTest, MediaAddressesReachTheMediaManagerAsTextOrNil) {
    web().getAvsAdressWithRoomID(10002);
    ASSERT_TRUE(waitUntil([&] { return !screen.events.empty(); }));
    EXPECT_EQ(screen.events, std::vector<std::string>{"OnGetRoomAvsAdress"});
    // The room's media server: the service's first.
    EXPECT_EQ(screen.texts[0], std::optional<std::string>("name=电信10002\nip=127.0.0.1\nport=" +
                                                          std::to_string(service().endpoint("media").port) + "\n"));
    const nlohmann::json record = webRequests("mediaAddress")[0];
    EXPECT_EQ(record["path"], "fcgi_bin/get_multavs_crs_info.fcgi");
    EXPECT_EQ(pairs(record["query"]), (std::vector<std::pair<std::string, std::string>>{{"id", "10002"}}));

    script({{"route", "mediaAddress/fcgi_bin/get_multavs_crs_info.fcgi"}, {"fault", "500"}});
    web().getAvsAdressWithRoomID(10002);
    ASSERT_TRUE(waitUntil([&] { return screen.events.size() == 2; }));
    // A failure gives nil rather than an empty text, so the receiver can tell it from an answer
    // without content.
    EXPECT_EQ(screen.texts[1], std::nullopt);
}

TEST_F(RoomsTest, RoomInformationGoesToTheScreenAsPairsAndToTheMediaManagerAsText) {
    web().getRoomInfo(10001);
    // One answer produces two events, first the parsed pairs for the screen and then the text for
    // the media manager.
    ASSERT_TRUE(waitUntil([&] { return screen.events.size() == 2; }));
    EXPECT_EQ(screen.events, (std::vector<std::string>{"OnGetRoomInfo", "OnGetRoomMicCifInfo"}));
    EXPECT_EQ(foundation::json::stringValue(screen.values[0], "hall_name"), "欢乐大厅");
    // Numbers in the answer stay strings in the pairs.
    EXPECT_EQ(foundation::json::stringValue(screen.values[0], "mic_count"), "3");
    EXPECT_EQ(screen.texts[0], std::optional<std::string>("hall_id=10001\nhall_name=欢乐大厅\nmic_count=3\nmic_video=1,1,1\n"));
    EXPECT_EQ(pairs(webRequests("roomInfo")[0]["query"]),
              (std::vector<std::pair<std::string, std::string>>{{"id", "10001"}}));

    // An empty answer tells nobody; a failure gives the media manager nil.
    web().getRoomInfo(42);
    ASSERT_TRUE(waitUntil([&] { return webRequests("roomInfo").size() == 2 && web().requestList().empty(); }));
    settle(0.05);
    EXPECT_EQ(screen.events.size(), 2u);
    script({{"route", "roomInfo/fcgi_bin/get_hall_info.fcgi"}, {"fault", "500"}});
    web().getRoomInfo(10001);
    // Two events from the first lookup plus one for the failure: the screen's OnGetRoomInfo is not
    // sent this time.
    ASSERT_TRUE(waitUntil([&] { return screen.events.size() == 3; }));
    EXPECT_EQ(screen.events.back(), "OnGetRoomMicCifInfo");
    EXPECT_EQ(screen.texts.back(), std::nullopt);
}

// --- Theme directory ------------------------------------------------------------------------------------

TEST_F(RoomsTest, TheThemeDirectoryFillsThemesAsksTheirRecommendedRoomsAndThenRoomsAndCounts) {
    const auto user = logIn();
    web().getRoomThemeList();
    // One call leads to two requests: the theme list, then the recommended rooms for the ids found
    // in it, joined as "1,2".
    ASSERT_TRUE(waitUntil([&] { return webRequests("roomList").size() == 2 && web().requestList().empty(); }));
    const nlohmann::json records = webRequests("roomList", kRoomList);
    EXPECT_EQ(pairs(records[0]["query"]),
              (std::vector<std::pair<std::string, std::string>>{{"p_id", "12"}, {"ver", "0.0.0.0"}}));
    EXPECT_EQ(pairs(records[1]["query"]).back(), (std::pair<std::string, std::string>{"peak", "1,2"}));
    ASSERT_EQ(user->themeDic().size(), 2u);
    const auto hot = user->roomThemeItemWithIndex(0);
    ASSERT_TRUE(hot);
    EXPECT_EQ(hot->roomListRecommentArray().size(), 2u);
    // The time stamp is kept in the user defaults, and the one-hour limit tested next depends on
    // it.
    EXPECT_GT(foundation::UserDefaults::standard().doubleForKey("recommendTime"), 0);

    // Within the hour the recommended rooms are not asked again.
    web().getRoomListRecommendWithTID("1,2");
    settle(0.05);
    EXPECT_EQ(webRequests("roomList").size(), 2u);

    web().getRoomListWithThemeID("1");
    // Asking for one theme again makes two requests, the rooms by node_id and then their user
    // counts, which brings the total from 2 to 4.
    ASSERT_TRUE(waitUntil([&] { return webRequests("roomList").size() == 4 && web().requestList().empty(); }));
    const nlohmann::json more = webRequests("roomList", kRoomList);
    EXPECT_EQ(pairs(more[2]["query"]).back(), (std::pair<std::string, std::string>{"node_id", "1"}));
    EXPECT_EQ(pairs(more[3]["query"]).back(), (std::pair<std::string, std::string>{"get_node_users", "1"}));
    // This is the theme item fetched before the request, so the rooms must be filled into the
    // existing object rather than into a replacement.
    EXPECT_EQ(hot->roomList().size(), 2u);
}

TEST_F(RoomsTest, AFailedOrEmptyThemeListIsAskedAgainAfterFiveSeconds) {
    logIn();
    // The first script is a failed request, the second a valid answer that holds no themes; both
    // must lead to the same retry.
    for (const nlohmann::json& script : {nlohmann::json{{"fault", "500"}},
                                         nlohmann::json{{"body", "<root/>"}, {"type", "xml"}}}) {
        SCOPED_TRACE(script.dump());
        resetService();
        nlohmann::json scripted = script;
        scripted["route"] = std::string("roomList/") + kRoomList;
        this->script(scripted);
        web().getRoomThemeList();
        ASSERT_TRUE(waitUntil([&] { return webRequests("roomList").size() == 1 && web().requestList().empty(); }));
        settle(0.05);
        // 4.9 seconds stops just short of the retry and the later 0.2 brings the total to 5.1, so
        // the delay is pinned from both sides. The settle after it lets a retry that came too
        // early reach the service before the count.
        advance(4.9);
        settle(0.05);
        EXPECT_EQ(webRequests("roomList").size(), 1u);
        advance(0.2);
        // At least two, because a retry that gets a proper list may already have gone on to ask
        // for the recommended rooms.
        ASSERT_TRUE(waitUntil([&] { return webRequests("roomList").size() >= 2; }));
        // Lets the running requests finish before the reset, so that no late answer reaches the
        // next case.
        ASSERT_TRUE(waitUntil([&] { return web().requestList().empty(); }));
        web().resetForTesting();
        web().setDelegate(&screen);
        // The login before the loop covers the first case; this one prepares the next after the
        // manager has been reset.
        logIn();
    }
}

}  // namespace
