// Anchor, bookmark, hot-word, version, activity, application, popular-anchor, word-list
// and recharge services of the web manager against the simulated service.
#include "LumoraModel/model/LMServices.h"
#include "LumoraModel/model/LMStringCategory.h"
#include "LumoraModel/model/LMUitily.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/services-directory/DirectoryTestSupport.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>

namespace {

using namespace directory_test;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Calls the web manager and checks what the simulated service recorded, which callbacks the
// recording screen got, and what was left in the manager, the user item or on disk. The calls
// answer later, so a test waits for an event, or for the request list to empty, before it reads
// results; where nothing must happen it waits a short settle instead. The table-driven tests reset
// the service per case, so request counts start over, while manager, user and files carry state
// on, which makes the order of some rows matter. The recharge test differs: the manager only
// builds the order and the test sends it itself.
class AnchorsTest : public DirectoryTest {
protected:
    // An anchor's photo ("a/700001.jpg") on the service's picture role.
    std::string photo(const std::string& path) { return root("photos") + "anchor/" + path.substr(path.find('/') + 1); }

    // The one record of a path of the anchor role.
    nlohmann::json anchorRecord(const std::string& service) {
        // ASSERT macros can only leave a void function, so this helper reports a wrong count with
        // EXPECT and the service name. It then returns the first record, or an empty object so
        // that records[0] is not read from an empty list.
        const nlohmann::json records = webRequests("anchor", "fcgi_bin/" + service);
        EXPECT_EQ(records.size(), 1u) << service;
        return records.empty() ? nlohmann::json::object() : records[0];
    }
    // Seconds since the epoch as a double, the same unit as the stored ActivityListTime, so a test
    // can compare with that stamp or move it back by subtracting seconds.
    static double now() {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    }
};

// --- Anchor classes and pages ---------------------------------------------------------------------

TEST_F(AnchorsTest, ClassesAreKeptByIdArchivedAndToldInServerOrder) {
    web().getHotUserThemeList();
    ASSERT_TRUE(waitUntil([&] { return !screen.events.empty(); }));
    const nlohmann::json record = anchorRecord("get_anchor_class.fcgi");
    EXPECT_EQ(record["method"], "POST");
    // Pairs is a vector, so this comparison fixes the order and the number of the form fields as
    // well as their names and values.
    EXPECT_EQ(pairs(record["form"]), (Pairs{{"ver", web().currentVersion()}, {"pid", "12"}}));

    ASSERT_EQ(screen.themeLists.size(), 1u);
    const auto& themes = screen.themeLists[0];
    ASSERT_EQ(themes.size(), 2u);
    // The first class has numbers, the second numeric texts.
    EXPECT_EQ(themes[0]->hotUserThemeId, "1");
    EXPECT_EQ(themes[0]->hotUserThemeName, "热门主播");
    EXPECT_EQ(themes[0]->hotUserThemeNum, 3);
    EXPECT_EQ(themes[0]->dispOrder, 1);
    EXPECT_EQ(themes[1]->hotUserThemeId, "2");
    EXPECT_EQ(themes[1]->hotUserThemeNum, 2);
    EXPECT_EQ(themes[1]->dispOrder, 2);
    EXPECT_EQ(web().hotUserDicTheme().size(), 2u);
    // This compares handles, not fields: the entry in the manager's classes and the theme told to
    // the screen must be one object, so that a page added to the class later is seen through both.
    EXPECT_EQ(web().hotUserDicTheme()["2"], themes[1]);

    const foundation::ArchiveValue stored = LMUitily::defaultUitily().localListWithFileName("hotUserDicTheme");
    ASSERT_TRUE(stored.isDictionary());
    ASSERT_EQ(stored.dictionary()->size(), 2u);
    // The archived dictionary is read by position, so at(1) is the second entry and not the entry
    // with key 1. Its key "2" shows that the classes were written in the order of the answer.
    EXPECT_EQ(stored.dictionary()->at(1).first, "2");

    // An empty answer empties the classes and keeps the archive.
    script({{"route", "anchor/fcgi_bin/get_anchor_class.fcgi"}, {"body", "[]"}, {"charset", "utf-8"}});
    web().getHotUserThemeList();
    // The event of the first answer is still in the recorder, so waiting for any event would pass
    // at once. The second list marks the end of the second request.
    ASSERT_TRUE(waitUntil([&] { return screen.themeLists.size() == 2; }));
    EXPECT_TRUE(screen.themeLists[1].empty());
    EXPECT_TRUE(web().hotUserDicTheme().empty());
    // Memory holds no class now, yet the archive still counts two. Writing the empty result
    // through to the archive would fail here.
    EXPECT_EQ(LMUitily::defaultUitily().localListWithFileName("hotUserDicTheme").dictionary()->size(), 2u);
}

// Asks for one page of a class, once with the classes unloaded and once with them loaded. In both
// cases the screen gets the anchors with their class id; the known class must also take the page
// into its own list.
TEST_F(AnchorsTest, APageOfAnchorsReadsNumbersAndNumericTextsAlikeAndSizesPhotos) {
    struct Case {
        const char* name;
        std::string classId;
        bool classesKnown;
        std::vector<int64_t> ids;
        // Expected photo address per anchor, nullopt for one without a photo. The size goes before
        // the extension: a/700001.jpg is expected as a/700001_240x180.jpg, and photo() drops the
        // part up to the slash and puts the rest under anchor/.
        std::vector<std::optional<std::string>> pictures;
        std::vector<bool> recommended;
    };
    const Case cases[] = {
        {"numbers, class unknown",
         "1",
         false,
         {700001, 700002, 700003},
         {photo("a/700001_240x180.jpg"), photo("a/700002_240x180.png"), std::nullopt},
         {true, false, false}},
        {"numeric texts, class known", "2", true, {700004, 700005}, {photo("b/700004_240x180.jpg"), photo("b/700005_240x180.jpg")}, {true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetService();
        screen = WebRecorder();
        // The classes live in the manager, not in the recorder. Emptying them here makes "class
        // unknown" true whatever was loaded or filled before.
        web().hotUserDicTheme().clear();
        if (c.classesKnown) {
            web().getHotUserThemeList();
            ASSERT_TRUE(waitUntil([&] { return screen.events.size() == 1; }));
        }
        // With the classes loaded the recorder already holds one event, so the page is awaited as
        // the second; otherwise before is 0 and the page is the first.
        const size_t before = screen.events.size();
        web().getHotUserList(c.classId, 0, 10);
        ASSERT_TRUE(waitUntil([&] { return screen.events.size() == before + 1; }));
        EXPECT_EQ(screen.events.back(), "OnAnchorsList");
        EXPECT_EQ(screen.themeIds.back(), c.classId);
        const auto& anchors = screen.anchorLists.back();
        ASSERT_EQ(anchors.size(), c.ids.size());
        for (size_t i = 0; i < anchors.size(); ++i) {
            EXPECT_EQ(anchors[i]->ID, c.ids[i]);
            EXPECT_EQ(anchors[i]->picURL, c.pictures[i]);
            EXPECT_EQ(anchors[i]->is_recom, c.recommended[i]);
        }
        // The same three fields come as numbers in the page of class 1 and as numeric texts in
        // that of class 2, and both must end as integers.
        EXPECT_EQ(anchors[0]->hallid, c.classId == "1" ? 10001 : 10004);
        EXPECT_EQ(anchors[0]->curUserNum, c.classId == "1" ? 120 : 12);
        EXPECT_EQ(anchors[0]->curmic, 1);
        EXPECT_EQ(pairs(anchorRecord("get_anchors_info.fcgi")["form"]),
                  (Pairs{{"ver", web().currentVersion()}, {"pid", "12"}, {"class_id", c.classId}, {"index", "0"}, {"max", "10"}}));
        // Only a loaded class can be looked up and followed to its list. For the unknown class
        // there is no theme to dereference, so the check is left out.
        if (c.classesKnown) {
            const auto list = web().hotUserDicTheme()[c.classId]->hotUserList();
            ASSERT_TRUE(list);
            EXPECT_EQ(list->size(), c.ids.size()) << "the page went into its class";
        }
    }
}

TEST_F(AnchorsTest, AnAnchorSearchAnswersItsAnchorsWithTheSearchAsked) {
    web().getSearchanchorsList("小", 0, 5);
    ASSERT_TRUE(waitUntil([&] { return !screen.events.empty(); }));
    EXPECT_EQ(pairs(anchorRecord("search_anchors.fcgi")["form"]), (Pairs{{"key", "小"}, {"index", "0"}, {"max", "5"}}));
    ASSERT_EQ(screen.anchorLists.size(), 1u);
    ASSERT_EQ(screen.anchorLists[0].size(), 2u);
    EXPECT_EQ(screen.anchorLists[0][0]->name, "小雪");
    EXPECT_EQ(screen.anchorLists[0][0]->picURL, photo("a/700001.jpg")) << "search photos stay as sent";
    EXPECT_EQ(screen.anchorLists[0][1]->ID, 700004);
    // The request comes back together with its answer, so a screen can tell which search and which
    // page a list belongs to when it has asked more than once.
    EXPECT_EQ(screen.searches[0].kind, LMSearchRequest::Kind::Anchor);
    EXPECT_EQ(screen.searches[0].text, "小");
    EXPECT_EQ(screen.searches[0].index, 0);
}

TEST_F(AnchorsTest, OnlineStatesComeBackForTheAskedIdsAndAnEmptyListSendsNothing) {
    web().getHotUserOnline({});
    // No event marks a request that was not made. The short wait gives a wrongly started one time
    // to reach the service before the records are counted.
    settle(0.05);
    EXPECT_TRUE(webRequests("anchor").empty());

    web().getHotUserOnline({"700001", "700002", "700004"});
    ASSERT_TRUE(waitUntil([&] { return !screen.events.empty(); }));
    // The ids are passed as texts but go out as one JSON list of bare numbers, without quotes or
    // spaces.
    EXPECT_EQ(pairs(anchorRecord("check_anchor_state.fcgi")["form"]), (Pairs{{"id_list", "[700001,700002,700004]"}}));
    // Three ids were asked and two anchors come back: 700002 is left out. Callers must therefore
    // match by ID and not by position, as 700004 was third in the question and is at index 1 here.
    ASSERT_EQ(screen.anchorLists[0].size(), 2u);
    EXPECT_EQ(screen.anchorLists[0][0]->ID, 700001);
    EXPECT_EQ(screen.anchorLists[0][0]->hallid, 10001);
    EXPECT_EQ(screen.anchorLists[1 - 1][1]->ID, 700004);
    EXPECT_EQ(screen.anchorLists[0][1]->curmic, 1);
}

// --- Bookmarks ---------------------------------------------------------------------------------------

TEST_F(AnchorsTest, ABookmarkChangeIsAppliedOnlyWhenItSucceededForThisUser) {
    struct Case {
        const char* name;
        bool add;
        int64_t anchor;
        nlohmann::json answer;  // null: the service's own
        std::vector<std::string> events;
        std::vector<int64_t> saved;
    };
    // Type 11 is told for the add that succeeded, and type 12 for the delete and for both
    // refusals, even when an add was refused. The last two rows carry error_code 1 but another uid
    // or an unknown optype; such an answer changes nothing and is not told.
    const Case cases[] = {
        {"add", true, 700001, nullptr, {"OnStoreAnchorsType 11 YES "}, {700001}},
        {"del", false, 700001, nullptr, {"OnStoreAnchorsType 12 YES "}, {}},
        {"refused", true, 1, nullptr, {"OnStoreAnchorsType 12 NO 主播不存在"}, {}},
        {"error_code 0 on a delete", false, 700001, {{"error_code", 0}, {"error", "忙"}}, {"OnStoreAnchorsType 12 NO 忙"}, {}},
        {"another user's answer", true, 700001, {{"error_code", 1}, {"uid", 5}, {"optype", "add"}, {"aid", "700001"}}, {}, {}},
        {"another optype", true, 700001, {{"error_code", 1}, {"uid", kUserID}, {"optype", "move"}, {"aid", "700001"}}, {}, {}},
    };
    // One user item serves all rows, so its saved list carries over: the first row leaves 700001
    // in it and the second must take it out again.
    const auto user = logIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetService();
        screen = WebRecorder();
        if (!c.answer.is_null()) {
            script({{"route", "anchor/fcgi_bin/op_anchor_bookmarker.fcgi"}, {"body", c.answer.dump()}, {"charset", "utf-8"}});
        }
        web().switchSaveAnchors(c.add, c.anchor);
        // Two rows must give no event, so the end is read from the request side. The record alone
        // would only show that the service was asked; the empty request list shows that the answer
        // was dealt with too.
        ASSERT_TRUE(waitUntil([&] { return webRequests("anchor").size() == 1 && web().requestList().empty(); }));
        settle(0.02);
        // The recorded text joins the type, YES or NO, and the error text. A success has no error
        // text, which is why its expected event ends in a space.
        EXPECT_EQ(screen.events, c.events);
        std::vector<int64_t> saved;
        for (const auto& anchor : user->saveAnchorsList()) saved.push_back(anchor->ID);
        EXPECT_EQ(saved, c.saved);
        EXPECT_EQ(pairs(anchorRecord("op_anchor_bookmarker.fcgi")["form"]),
                  (Pairs{{"ac", "1"}, {"optype", c.add ? "add" : "del"}, {"uid", std::to_string(kUserID)}, {"aid", std::to_string(c.anchor)}}));
    }
}

TEST_F(AnchorsTest, StoredBookmarksAreAddedToTheUserWithoutTellingTheScreen) {
    logIn();
    // The bookmark is made through the normal call so that the service holds it. The new user item
    // below starts without it, so 700004 can only get there through the stored list.
    web().switchSaveAnchors(true, 700004);
    ASSERT_TRUE(waitUntil([&] { return screen.events.size() == 1; }));
    const auto fresh = logIn();  // a user item without bookmarks
    web().getSaveAnchorsList();
    // Loading the stored bookmarks gives no callback, so the user's list itself is watched. The
    // single event counted further down is the one from the earlier change.
    ASSERT_TRUE(waitUntil([&] { return !fresh->saveAnchorsList().empty(); }));
    const auto anchor = fresh->saveAnchorsList()[0];
    EXPECT_EQ(anchor->ID, 700004);
    EXPECT_EQ(anchor->curmic, 1);
    EXPECT_EQ(anchor->hallid, 10004);
    EXPECT_EQ(anchor->name, "小雨");
    EXPECT_EQ(anchor->picURL, photo("b/700004.jpg"));
    EXPECT_EQ(screen.events.size(), 1u);
    EXPECT_EQ(pairs(webRequests("anchor", "fcgi_bin/get_anchor_bookmarker.fcgi")[0]["form"]),
              (Pairs{{"ac", "1"}, {"uid", std::to_string(kUserID)}}));
}

// --- Hot words -----------------------------------------------------------------------------------------

TEST_F(AnchorsTest, HotWordsAreFetchedOutsideTheCoreAndReachTheScreenParsed) {
    web().getSearchHotWord();
    web().getSearchHotWord();  // not a duplicate for the core: both go out
    web().getSearchAnchorsHotWord();
    ASSERT_TRUE(waitUntil([&] { return screen.events.size() == 3; }));
    EXPECT_EQ(screen.count("OnSearchHotWord"), 2u);
    EXPECT_EQ(screen.count("OnSearchAnchorsHotWord"), 1u);
    // The requests run in the background and may finish in any order. Each event is therefore
    // judged by its own name, and values[i] is the word list that came with events[i].
    for (size_t i = 0; i < 3; ++i) {
        const bool anchors = screen.events[i] == "OnSearchAnchorsHotWord";
        EXPECT_EQ(screen.values[i], anchors ? nlohmann::ordered_json({"小雪", "Luna"})
                                            : nlohmann::ordered_json({"欢乐", "音乐", "交友"}));
    }
    const nlohmann::json records = webRequests("anchor", "fcgi_bin/get_hot_words.fcgi");
    ASSERT_EQ(records.size(), 3u);
    // A multiset ignores the order of arrival but keeps repeats; a plain set would merge the two
    // type=hall bodies and hide a dropped request.
    std::multiset<std::string> bodies;
    for (const auto& record : records) {
        EXPECT_EQ(record["method"], "POST");
        bodies.insert(record["body"].get<std::string>());
    }
    EXPECT_EQ(bodies, (std::multiset<std::string>{"type=anchor", "type=hall", "type=hall"}));

    // A failed request tells nobody.
    script({{"route", "anchor/fcgi_bin/get_hot_words.fcgi"}, {"fault", "500"}});
    web().getSearchHotWord();
    // The service was not reset, so the count goes on from three. The fourth record only shows
    // that the request arrived, not that its failure has been handled.
    ASSERT_TRUE(waitUntil([&] { return webRequests("anchor", "fcgi_bin/get_hot_words.fcgi").size() == 4; }));
    web().resetForTesting();  // waits for the background request
    // The reset has waited for the background part; this runs whatever that part left for the main
    // loop. Only after both steps, in this order, does an unchanged event count prove that nobody
    // was told.
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(screen.events.size(), 3u);
}

// --- Version and activities ------------------------------------------------------------------------------

TEST_F(AnchorsTest, TheVersionAnswerTellsTheScreenOnlyOfAnotherVersion) {
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::string> events;
        std::string content;
        std::string newest;  // "" : the running version
    };
    const std::string running = web().currentVersion();
    // The digit in the event is update_type. An empty wnd_detail is replaced by a standard text,
    // while an update_ver equal to the running version, or a body without pairs, gives no event
    // and leaves the newest version as it was.
    const Case cases[] = {
        {"newer", "update_ver=9.9.9\nupdate_type=2\nwnd_detail=更流畅\n", {"OnVersionUpdate 2"}, "更流畅", "9.9.9"},
        {"empty description", "update_ver=9.9.9\nupdate_type=1\nwnd_detail=\n", {"OnVersionUpdate 1"}, "已有新版本，请尽快升级！", "9.9.9"},
        {"same version", "update_ver=" + running + "\nupdate_type=1\nwnd_detail=x\n", {}, "", ""},
        {"no pairs", "", {}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetService();
        // An earlier row leaves 9.9.9 as the newest version in the manager. The rows without an
        // update expect the running one, so it is put back before the request.
        web().setNnewVersion(running);
        screen = WebRecorder();
        script({{"route", "update/cgi-bin/get_update_info.fcgi"}, {"body", c.body}});
        web().getLumoraVersionIsCheckNetWork(true);
        ASSERT_TRUE(waitUntil([&] { return webRequests("update").size() == 1 && web().requestList().empty(); }));
        settle(0.02);
        EXPECT_EQ(screen.events, c.events);
        // Only rows that expect an event name a content, so texts[0] is read only where a text was
        // recorded.
        if (!c.content.empty()) {
            EXPECT_EQ(screen.texts[0], c.content);
        }
        EXPECT_EQ(web().nnewVersion(), c.newest.empty() ? running : c.newest);
        EXPECT_EQ(web().hasNewVersion(), !c.newest.empty());
        EXPECT_EQ(pairs(webRequests("update")[0]["query"]), (Pairs{{"p_id", "12"}, {"ver", running}}));
    }
}

TEST_F(AnchorsTest, ActivitiesAreFetchedAtMostHourlySortedByIdAndKeptOnFailure) {
    web().getActivityList();
    ASSERT_TRUE(waitUntil([&] { return !screen.events.empty(); }));
    EXPECT_EQ(screen.events, std::vector<std::string>{"OnActivityList YES"});
    ASSERT_EQ(web().activityList().size(), 3u);
    // The list runs from the highest id to the lowest: 7 comes first and 3 last of the three.
    EXPECT_EQ(foundation::json::intValue(web().activityList()[0], "id"), 7);
    EXPECT_EQ(foundation::json::intValue(web().activityList()[2], "id"), 3);
    EXPECT_EQ(LMUitily::defaultUitily().localListWithFileName("path_activityList").toJson(), web().activityList());
    EXPECT_NEAR(foundation::UserDefaults::standard().doubleForKey("ActivityListTime"), now(), 60);

    // Within the hour: nothing is sent, nobody is told.
    {
        // A skipped call leaves neither an event nor a request, so the log line is the evidence
        // that the interval check stopped it rather than something else.
        lumora::testing::LogCapture log;
        web().getActivityList();
        settle(0.05);
        EXPECT_TRUE(log.contains("数据间隔小忽略该推活动请求"));
    }
    EXPECT_EQ(webRequests("staticFiles").size(), 1u);

    // Failures, and an answer that is no list, report NO and keep the list.
    const foundation::Json kept = web().activityList();
    for (const nlohmann::json& fault : {nlohmann::json{{"fault", "500"}}, nlohmann::json{{"body", "{\"id\": 9}"}}}) {
        SCOPED_TRACE(fault.dump());
        // Moves the stamp to 3601 seconds ago, just past the hour of 3600. With the stamp of the
        // first success still in place the call would be skipped and the wait below would find no
        // event.
        foundation::UserDefaults::standard().setDouble("ActivityListTime", now() - 3601);
        screen = WebRecorder();
        nlohmann::json scripted = fault;
        scripted["route"] = "staticFiles/xml/client_event_12.json";
        script(scripted);
        web().getActivityList();
        ASSERT_TRUE(waitUntil([&] { return !screen.events.empty(); }));
        EXPECT_EQ(screen.events, std::vector<std::string>{"OnActivityList NO"});
        EXPECT_EQ(web().activityList(), kept);
    }
}

// --- Applications, rooms, popular anchors -------------------------------------------------------------------

TEST_F(AnchorsTest, RecommendedApplicationsAreKeptSortedOnRequestAndKeptWhenAnAnswerIsDamaged) {
    web().getRecommentAppList();
    ASSERT_TRUE(waitUntil([&] { return !screen.events.empty(); }));
    ASSERT_TRUE(web().appList());
    ASSERT_EQ(web().appList()->size(), 2u);
    EXPECT_EQ((*web().appList())[0]->ID, 2);
    // Until this call the list has the order of the answer, with ID 2 in front. Sorting rearranges
    // the manager's own list by ascIndex, lowest first.
    web().sortRecommentAppList();
    EXPECT_EQ((*web().appList())[0]->ascIndex, 1);
    EXPECT_EQ((*web().appList())[0]->name, "相册");
    EXPECT_EQ((*web().appList())[1]->ascIndex, 2);

    // The XML breaks off inside a tag and cannot be parsed. The screen is still told, so the
    // callback alone does not mean that a new list arrived.
    script({{"route", "staticFiles/xml/iphone_recommend_app.xml"}, {"body", "<apps><app id="}, {"charset", "utf-8"}});
    web().getRecommentAppList();
    ASSERT_TRUE(waitUntil([&] { return screen.appLists.size() == 2; }));
    EXPECT_EQ(screen.appLists[1].size(), 2u) << "the screen gets the list kept";
    EXPECT_EQ(web().appList()->size(), 2u);
}

TEST_F(AnchorsTest, RecommendedRoomsAreAskedOnlyWhileTheUserHasNone) {
    const auto user = logIn();
    web().getRecommentRoomList();
    ASSERT_TRUE(waitUntil([&] { return !screen.events.empty(); }));
    EXPECT_EQ(screen.events, std::vector<std::string>{"OnRecommentRoomList"});
    ASSERT_EQ(user->recommentRoomList().size(), 2u);
    EXPECT_EQ(user->recommentRoomList()[1]->ID(), 10002);
    // The user item now has two rooms, so this call must end before a request is made, and the
    // count for the path stays at one.
    web().getRecommentRoomList();
    settle(0.05);
    EXPECT_EQ(webRequests("staticFiles", "xml/recommend_hall_12.json").size(), 1u);
}

TEST_F(AnchorsTest, PopularAnchorsAreAskedAgainAfterFiveSecondsWhenNoneOrNothingCame) {
    web().getPopularityAnchorList();
    ASSERT_TRUE(waitUntil([&] { return !screen.events.empty(); }));
    EXPECT_EQ(screen.values[0].size(), 3u);
    EXPECT_EQ(web().popularityAntorList(), screen.values[0]);
    EXPECT_EQ(pairs(webRequests("popularAnchor")[0]["query"]), (Pairs{{"product", "12"}, {"role", "10"}}));
    // Ten seconds go well past the five-second delay. After an answer with anchors in it no repeat
    // may be waiting, so the count stays at one.
    advance(10);
    settle(0.05);
    EXPECT_EQ(webRequests("popularAnchor").size(), 1u);

    struct Case {
        const char* name;
        nlohmann::json script;
        size_t told;
    };
    // An empty list is a valid answer and is told once, a failure is not told at all; both must
    // lead to a second request.
    for (const Case& c : {Case{"empty list", {{"body", "[]"}, {"charset", "utf-8"}}, 1},
                          Case{"failure", {{"fault", "500"}}, 0}}) {
        SCOPED_TRACE(c.name);
        resetService();
        screen = WebRecorder();
        nlohmann::json scripted = c.script;
        scripted["route"] = "popularAnchor/fcgi_bin/get_hot_anchors.fcgi";
        script(scripted);
        web().getPopularityAnchorList();
        ASSERT_TRUE(waitUntil([&] { return webRequests("popularAnchor").size() == 1 && web().requestList().empty(); }));
        settle(0.02);
        EXPECT_EQ(screen.events.size(), c.told);
        // Brackets the delay: at 4.9 seconds the second request must not be out yet, and 0.2 more
        // makes 5.1, when it must be.
        advance(4.9);
        settle(0.05);
        EXPECT_EQ(webRequests("popularAnchor").size(), 1u);
        advance(0.2);
        ASSERT_TRUE(waitUntil([&] { return webRequests("popularAnchor").size() == 2; }));
        // Lets the repeated request finish inside its own row, so that its answer cannot reach the
        // recorder or the counts of the next one.
        ASSERT_TRUE(waitUntil([&] { return web().requestList().empty(); }));
    }
}

// --- Word-list file --------------------------------------------------------------------------------------------

TEST_F(AnchorsTest, TheWordListIsReplacedOnlyByAWholeSoundDownload) {
    const std::filesystem::path file = foundation::paths::documents() / "Word_410.kqw";
    LMServices::current()->moveIllegalWordKqw();
    ASSERT_TRUE(std::filesystem::exists(file));
    // The bundled content is the baseline: a refused download must leave the file byte for byte
    // equal to it, and an accepted one must differ.
    const std::string bundled = lumora::testing::readFile(file);
    EXPECT_EQ(bundled, lumora::testing::readFile(home().resources() / "Word_410.kqw"));

    struct Case {
        const char* name;
        nlohmann::json script;
        bool replaced;
    };
    // The sound row has to stay last, because its download replaces the file that the other rows
    // compare with the bundled content. The HTML row arrives as a complete answer, so only a look
    // at the content can refuse it.
    const Case cases[] = {
        {"server error", {{"fault", "500"}}, false},
        {"cut short", {{"fault", "truncate"}}, false},
        {"not a list", {{"body", "<html>not found</html>"}, {"charset", "utf-8"}}, false},
        {"not found", {{"status", 404}, {"body", "x"}}, false},
        {"sound", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetService();
        if (!c.script.empty()) {
            nlohmann::json scripted = c.script;
            scripted["route"] = "wordFile/kq_interface/down_policy/Word_410.kqw";
            script(scripted);
        }
        LMServices::current()->getIllegalWordKQW();
        // The download gives the screen no event to wait for, so its end is read from the one
        // record and the empty request list.
        ASSERT_TRUE(waitUntil([&] { return webRequests("wordFile").size() == 1 && web().requestList().empty(); }));
        const std::string now = lumora::testing::readFile(file);
        if (c.replaced) {
            EXPECT_NE(now, bundled);
            EXPECT_EQ(now.size(), 66u) << "the service's three-word list";
        } else {
            EXPECT_EQ(now, bundled);
        }
    }
    // At the next start the downloaded list stays.
    LMServices::current()->moveIllegalWordKqw();
    // The move runs again with a file already in place. If it copied the bundled list over it,
    // each start would undo the download.
    EXPECT_NE(lumora::testing::readFile(file), bundled);
}

// --- Web recharge order ---------------------------------------------------------------------------------------

TEST_F(AnchorsTest, TheRechargeOrderIsSignedFormEncodedPerValueAndAcceptedByTheService) {
    EXPECT_FALSE(web().getRechargeWUXIAN("1000", "10", 2)) << "nobody logged in";
    const auto user = logIn();
    struct Case {
        const char* name;
        std::string points;
        std::string money;
        int payType;
        bool inRoom;
        std::string userName;
        Pairs expected;  // empty: no order
    };
    const std::string uid = std::to_string(kUserID);
    // u is points divided by 100 with the rest dropped: 1000 gives 10 and 28280 gives 282. Money
    // loses its unit, so 40元 is sent as 40. Pay type 1 still makes an order, with an empty
    // paytype, while 0 and 5 make none. The name a&b=c must be encoded on its own, or its & and =
    // would split the form into further fields.
    const Case cases[] = {
        {"the worked example", "1000", "10", 2, false, "小明",
         {{"u", "10"}, {"username", "小明"}, {"userid", uid}, {"money", "10"}, {"platform", "ios"}, {"pid", "12"},
          {"hallid", "0"}, {"sign", ""}, {"paytype", "zfbapp"}, {"point", "1000"}}},
        {"in a room, money with a unit", "28280", "40元", 3, true, "a&b=c",
         {{"u", "282"}, {"username", "a&b=c"}, {"userid", uid}, {"money", "40"}, {"platform", "ios"}, {"pid", "12"},
          {"hallid", "10001"}, {"sign", ""}, {"paytype", "bankapp"}, {"point", "28280"}}},
        {"pay type 1", "500", "5", 1, false, "小明",
         {{"u", "5"}, {"username", "小明"}, {"userid", uid}, {"money", "5"}, {"platform", "ios"}, {"pid", "12"},
          {"hallid", "0"}, {"sign", ""}, {"paytype", ""}, {"point", "500"}}},
        {"pay type 4", "3000", "30", 4, false, "小明",
         {{"u", "30"}, {"username", "小明"}, {"userid", uid}, {"money", "30"}, {"platform", "ios"}, {"pid", "12"},
          {"hallid", "0"}, {"sign", ""}, {"paytype", "card"}, {"point", "3000"}}},
        {"pay type 5", "1000", "10", 5, false, "小明", {}},
        {"pay type 0", "1000", "10", 0, false, "小明", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetService();
        user->setName(c.userName);
        // The user item is shared by the rows, and the row before may have left it in a room.
        // Without a room hallid is sent as 0.
        user->setCurrentRoomItem(nullptr);
        if (c.inRoom) user->setUpCurrentRoomItemWithRoomItem(LMRoomItem(10001, std::string("欢乐大厅")));
        const std::optional<foundation::HttpRequest> order = web().getRechargeWUXIAN(c.points, c.money, c.payType);
        if (c.expected.empty()) {
            EXPECT_FALSE(order);
            continue;
        }
        ASSERT_TRUE(order);
        EXPECT_EQ(order->effectiveMethod(), "POST");
        EXPECT_EQ(order->url, root("recharge") + "apppay.php");
        const foundation::HttpResponse answer = foundation::HttpClient::shared().sendSynchronously(*order);
        EXPECT_EQ(answer.status, 200);
        const nlohmann::json records = webRequests("recharge", "apppay.php");
        ASSERT_EQ(records.size(), 1u);
        Pairs form = pairs(records[0]["form"]);
        // Equal sizes are required before the loop reads both lists by the same index, and before
        // form[7] is read below it.
        ASSERT_EQ(form.size(), c.expected.size());
        for (size_t i = 0; i < form.size(); ++i) {
            EXPECT_EQ(form[i].first, c.expected[i].first);
            if (c.expected[i].first != "sign") {
                EXPECT_EQ(form[i].second, c.expected[i].second);
            }
        }
        // Counting from 0, the sign is field 7 of the form. It is compared with the value the
        // service worked out from the form it received, so the name must also survive encoding and
        // decoding unchanged.
        EXPECT_EQ(form[7].second, records[0]["expectedSign"]) << "MD5 of the user id, the salt and the name";
        EXPECT_TRUE(records[0]["signatureValid"].get<bool>());
    }
}

}  // namespace
