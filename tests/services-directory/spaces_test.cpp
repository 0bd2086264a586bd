// Personal-space services of the show-wall manager against the simulated service: every
// request as sent, the reply envelope, the model items, the ranking, stale answers and
// what a reply leaves of the request core's list.
#include "LumoraModel/model/LMStringCategory.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/services-directory/DirectoryTestSupport.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>

namespace {

using namespace directory_test;

// True when `text` is the time `seconds` before the service started (which this test program
// did within the hour).
bool isAgo(const std::string& text, int64_t seconds) {
    // The text is read as epoch seconds and its age must lie in a half-open window one hour wide.
    // With seconds = 10600, an age of 10600 or 14199 passes and 14200 fails. The extra hour
    // absorbs the time the service has been running before the check.
    const int64_t age = static_cast<int64_t>(std::time(nullptr)) - foundation::longLongValue(text);
    return age >= seconds && age < seconds + 3600;
}
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Adds nothing to DirectoryTest; the subclass gives these tests a suite name of their own while
// they share its managers and recorders.
class SpacesTest : public DirectoryTest {};

// A marker used in the expected forms in place of a password value. The send loop recognises it
// and asks for the service's verdict instead of comparing text.
const char* const kAnyPws = "<pws>";

TEST_F(SpacesTest, EveryRequestGoesOutAsItsTableSaysAndReachesItsCallback) {
    // One row is one call and everything it must put on the wire. Query and form are lists of
    // pairs rather than maps because the test also fixes the order of the fields. The path leaves
    // out the m/Controller/ prefix, which the loop adds for POSTs to the space service.
    struct Case {
        const char* name;
        std::function<void(LMOtherWebClientManager&)> send;
        std::string role;
        std::string path;
        std::string method;
        Pairs query;
        Pairs form;  // a value kAnyPws: the enciphered password, checked by the service
        std::string event;
    };
    // The profile call is given just the space id, so the uid expected in its form has to come
    // from the logged-in user.
    const std::string me = std::to_string(kUserID);
    // Board texts are expected plain, with & and = inside to show that separators in a text do not
    // split the form. Photo and diary comment texts are expected still percent-escaped after the
    // form is decoded: "好看 100%" must arrive with its space as %20 and its percent sign as %25.
    // The three deletions name ids that do not exist, so they end in the common error callback and
    // not in their success callback.
    const Case cases[] = {
        {"profile", [](auto& m) { m.getSpaceUserInfo("900001"); }, "space", "user/show.php", "POST", {},
         {{"sid", "900001"}, {"uid", me}}, "OnGetSpaceUserInfo"},
        {"photos", [](auto& m) { m.getSpaceUserPhoto("900001", 1, 2); }, "space", "photo/photos.php", "POST", {},
         {{"sid", "900001"}, {"idx", "1"}, {"num", "2"}}, "OnGetSpaceUserPhoto"},
        {"dynamics", [](auto& m) { m.getSpaceUserMessageContent("900002", "900001", 0, 3); }, "space",
         "space/dynamics.php", "POST", {}, {{"uid", "900002"}, {"sid", "900001"}, {"idx", "0"}, {"num", "3"}},
         "OnGetSpaceUserMessageContent"},
        {"visitors", [](auto& m) { m.getSpaceUserRecent("900001", 0, 5); }, "space", "space/visitors.php", "POST", {},
         {{"sid", "900001"}, {"idx", "0"}, {"num", "5"}}, "OnGetSpaceUserRection"},
        {"follow", [](auto& m) { m.getSpaceUserCreate("900001", "900002"); }, "space", "user/create.php", "POST", {},
         {{"uid", "900001"}, {"sid", "900002"}, {"pws", kAnyPws}}, "OnGetSpaceUserGreateResults"},
        {"unfollow", [](auto& m) { m.getSpaceUserDel("900001", "900002"); }, "space", "user/cancel.php", "POST", {},
         {{"uid", "900001"}, {"sid", "900002"}, {"pws", kAnyPws}}, "OnGetSpaceUserDelResults"},
        {"follows", [](auto& m) { m.getSpaceUserFollows("900001", 0, 5); }, "space", "user/follows.php", "POST", {},
         {{"sid", "900001"}, {"idx", "0"}, {"num", "5"}}, "OnGetSpaceUserFollow"},
        {"space praise", [](auto& m) { m.getSpaceUserPraise("900001", "900002"); }, "space", "user/praise.php", "POST",
         {}, {{"uid", "900001"}, {"sid", "900002"}, {"pws", kAnyPws}}, "OnGetSpaceUserPraiseResults"},
        {"board", [](auto& m) { m.getSpaceUserMessage("900002", "900001", 0, 5); }, "space", "space/messages.php",
         "POST", {}, {{"uid", "900002"}, {"sid", "900001"}, {"idx", "0"}, {"num", "5"}}, "OnGetSpaceUserMessage"},
        {"leave a message", [](auto& m) { m.getSpaceUserMessageGreate("900002", "900001", 0, "你好 & =再见"); },
         "space", "space/leavemsg.php", "POST", {},
         {{"uid", "900002"}, {"sid", "900001"}, {"type", "0"}, {"c", "你好 & =再见"}, {"pws", kAnyPws}},
         "OnGetSpaceUserMessageGreate"},
        {"delete a missing message", [](auto& m) { m.getSpceeUserMessageDel("77"); }, "space", "space/delmsg.php",
         "POST", {}, {{"mid", "77"}, {"pws", kAnyPws}}, "OnGetSpaceAllErrorCode"},
        {"reply to a message", [](auto& m) { m.getSpceeUserMessageReply("900001", "900001", "7", "谢谢"); }, "space",
         "space/replymsg.php", "POST", {},
         {{"uid", "900001"}, {"sid", "900001"}, {"mid", "7"}, {"c", "谢谢"}, {"pws", kAnyPws}},
         "OnGetSpaceUserMessageReply"},
        {"photo comments", [](auto& m) { m.getSpacePhotoComments("501", 0, 5); }, "space", "photo/comments.php",
         "POST", {}, {{"aid", "501"}, {"idx", "0"}, {"num", "5"}}, "OnGetSpacePhotoComments"},
        {"photo praise", [](auto& m) { m.getSpacePhotoPraise("900001", "501"); }, "space", "photo/praise.php", "POST",
         {}, {{"uid", "900001"}, {"aid", "501"}, {"pws", kAnyPws}}, "OnGetSpacePhotoCommentsPraiseResults"},
        {"photo comment", [](auto& m) { m.getSpacePhotoCommentsGreate("900001", "501", "好看 100%"); }, "space",
         "photo/leavecmt.php", "POST", {},
         {{"uid", "900001"}, {"aid", "501"}, {"c", "%E5%A5%BD%E7%9C%8B%20100%25"}, {"pws", kAnyPws}},
         "OnGetSpacePhotoCommentsGreate"},
        {"delete a missing photo comment", [](auto& m) { m.getSpacePhotoCommentsDel("88"); }, "space",
         "photo/delcmt.php", "POST", {}, {{"cid", "88"}, {"pws", kAnyPws}}, "OnGetSpaceAllErrorCode"},
        {"photo comment reply", [](auto& m) { m.getSpacePhotoCommentsReply("900001", "501", "3", "同意"); }, "space",
         "photo/replycmt.php", "POST", {},
         {{"uid", "900001"}, {"aid", "501"}, {"cid", "3"}, {"c", "%E5%90%8C%E6%84%8F"}, {"pws", kAnyPws}},
         "OnGetSpacePhotoCommentsReply"},
        {"diary comments", [](auto& m) { m.getSpaceMessageComments("d1", 0, 5); }, "space", "blog/comments.php",
         "POST", {}, {{"bid", "d1"}, {"idx", "0"}, {"num", "5"}}, "OnGetSpaceMessageComments"},
        {"diary praise", [](auto& m) { m.getSpaceMessagePraise("900001", "d1"); }, "space", "blog/praise.php", "POST",
         {}, {{"uid", "900001"}, {"bid", "d1"}, {"pws", kAnyPws}}, "OnGetSpaceMessageCommentsPraiseResults"},
        {"diary comment", [](auto& m) { m.getSpaceMessageCommentsGreate("900001", "d1", "赞"); }, "space",
         "blog/leavecmt.php", "POST", {}, {{"uid", "900001"}, {"bid", "d1"}, {"c", "%E8%B5%9E"}, {"pws", kAnyPws}},
         "OnGetSpaceMessageCommentsGreate"},
        {"delete a missing diary comment", [](auto& m) { m.getSpaceMessageCommentsDel("99"); }, "space",
         "blog/delcmt.php", "POST", {}, {{"cid", "99"}, {"pws", kAnyPws}}, "OnGetSpaceAllErrorCode"},
        {"diary comment reply", [](auto& m) { m.getSpaceMessageCommentsReply("900001", "d1", "2", "嗯"); }, "space",
         "blog/replycmt.php", "POST", {},
         {{"uid", "900001"}, {"bid", "d1"}, {"cid", "2"}, {"c", "%E5%97%AF"}, {"pws", kAnyPws}},
         "OnGetSpaceMessageCommentsReply"},
        {"photo pager", [](auto& m) { m.getSpacePhotoScorllPhoto("501", "1", 0, 3); }, "space",
         "photo/photosofalbum.php", "POST", {}, {{"aid", "501"}, {"idx", "0"}, {"num", "3"}}, "OnGetSpacePhotoScorll"},
        {"diary", [](auto& m) { m.getSpaceBlockMessage("900001", "d1"); }, "space", "blog/detail.php", "POST", {},
         {{"uid", "900001"}, {"bid", "d1"}}, "OnGetSpaceBlockMessage"},
        {"anchor or not", [](auto& m) { m.getUserisAnchorsWithID("900001"); }, "space", "interface/getUser.php", "GET",
         {{"uid", "900001"}}, {}, "OnGetUserIsAnchors"},
        {"ranking", [](auto& m) { m.getSpaceUserRank(); }, "portal", "html/rankingNewMessage.json", "GET", {}, {},
         "OnGetSpaceUserRank"},
    };
    // Must come before the loop: the rows need a current user for the profile's uid and a password
    // for the pws field.
    logIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetService();
        // Assigning into the same object empties the recorder in place, so the manager goes on
        // reporting to the same address and the event list below can be compared whole.
        wall = OtherRecorder();
        c.send(other());
        waitForAnswer();
        // Comparing the whole list also catches a second callback, or an error reported next to
        // the expected one.
        EXPECT_EQ(wall.events, std::vector<std::string>{c.event});
        // POSTs to the space service get the prefix, so user/show.php is looked up as
        // m/Controller/user/show.php. The GET for interface/getUser.php and the portal's ranking
        // file are looked up by their bare paths.
        const nlohmann::json records = webRequests(c.role, c.role == "space" && c.method == "POST" ? "m/Controller/" + c.path : c.path);
        // Fatal on purpose: records[0] is read below, and a request sent twice must fail as well.
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0]["method"], c.method);
        EXPECT_EQ(pairs(records[0]["query"]), c.query);
        const Pairs form = pairs(records[0]["form"]);
        // The sizes must agree before the loop indexes both lists with one counter; a missing or
        // extra field stops the test here.
        ASSERT_EQ(form.size(), c.form.size());
        // Fields are compared position by position. The name of the password field is checked like
        // the others; just its value is judged differently.
        for (size_t i = 0; i < form.size(); ++i) {
            EXPECT_EQ(form[i].first, c.form[i].first);
            if (c.form[i].second == kAnyPws) {
                EXPECT_TRUE(records[0]["pwsValid"].get<bool>()) << "the service deciphers the password";
            } else {
                EXPECT_EQ(form[i].second, c.form[i].second);
            }
        }
    }
}

// --- Replies ------------------------------------------------------------------------------------------

TEST_F(SpacesTest, OnlyTheSuccessCodeGivesTheListOtherCodesGiveTheErrorConvertedToTheChosenScript) {
    // Set before the request so that the error text of its reply is converted. User 123 is unknown
    // to the service, which gives the error code.
    foundation::UserDefaults::standard().setString("localizedString", "zh-Hant");
    other().getSpaceUserInfo("123");
    waitForAnswer();
    EXPECT_EQ(wall.events, std::vector<std::string>{"OnGetSpaceAllErrorCode"});
    // The expected text is made with the same converter, so this proves that the conversion is
    // applied, not that its table is right.
    EXPECT_EQ(wall.errors[0], (std::pair<std::string, std::string>{"A00002", LMStringCategory::gbToBig5("用户不存在")}));

    wall = OtherRecorder();
    other().getSpaceUserInfo("900001");
    waitForAnswer();
    EXPECT_EQ(wall.events, std::vector<std::string>{"OnGetSpaceUserInfo"});
    // The nick is read from inside msg, which shows that the callback got the full envelope and
    // not an extracted item.
    EXPECT_EQ(foundation::json::stringValue(wall.replies[0]["msg"], "nick"), "小雪") << "the whole reply as sent";

    // Replies passed whole are not judged by their code: a follow with a wrong password.
    logIn()->setPassword("wrong");
    wall = OtherRecorder();
    other().getSpaceUserCreate("900001", "900002");
    waitForAnswer();
    EXPECT_EQ(wall.events, std::vector<std::string>{"OnGetSpaceUserGreateResults"});
    // The failure code is found in replies, not in errors: for this call the screen itself has to
    // look at the code.
    EXPECT_EQ(foundation::json::stringValue(wall.replies[0], "code"), "A00010");
    wall = OtherRecorder();
    // The same wrong password on a photo comment takes the other road: this reply is judged by its
    // code first, so A00010 lands in errors.
    other().getSpacePhotoCommentsGreate("900001", "501", "x");
    waitForAnswer();
    EXPECT_EQ(wall.events, std::vector<std::string>{"OnGetSpaceAllErrorCode"});
    EXPECT_EQ(wall.errors[0].first, "A00010");

    // A transport failure: "-1" and the network text.
    script({{"route", "space/m/Controller/photo/photos.php"}, {"fault", "500"}});
    wall = OtherRecorder();
    other().getSpaceUserPhoto("900001", 0, 2);
    waitForAnswer();
    EXPECT_EQ(wall.events, std::vector<std::string>{"OnGetSpaceAllErrorCode"});
    EXPECT_EQ(wall.errors[0].first, "-1");
    // The text is expected in simplified script although zh-Hant is still chosen from the start of
    // this test, so the network text is not converted the way the service's error text is.
    EXPECT_EQ(wall.errors[0].second, "无法连接网络，请配置您的网络重新尝试！");
}

TEST_F(SpacesTest, PhotosDynamicsVisitorsAndFollowsBecomeTheirItems) {
    // Five requests go out without waiting in between, so their replies may arrive in any order.
    // The checks below must not assume that the first list recorded belongs to the first call.
    other().getSpaceUserPhoto("900001", 0, 2);
    other().getSpaceUserMessageContent("900001", "900001", 0, 3);
    other().getSpaceUserRecent("900001", 0, 5);
    other().getSpaceUserFollows("900001", 0, 5);
    other().getSpacePhotoScorllPhoto("501", "1", 0, 5);
    waitForAnswer(5);

    // The space's list (two of its photos) and the pager over their album: all five.
    ASSERT_EQ(wall.photos.size(), 2u);
    // Both photo requests report into the same list, so the loop tells them apart by length: the
    // first asked for 2 photos, the pager for up to 5. Any other length, such as 4, counts as not
    // the pager and then fails against 2.
    for (const auto& photos : wall.photos) {
        ASSERT_FALSE(photos.empty());
        const bool pager = photos.size() == 5;
        EXPECT_EQ(photos.size(), pager ? 5u : 2u);
        EXPECT_EQ(photos[0]->album_id, "501");
        EXPECT_EQ(photos[0]->photo_id, "601");
        // The service names pictures relative to the photo root; the item must hold the joined
        // address.
        EXPECT_EQ(photos[0]->photo_path, root("photos") + "space/601.jpg");
        if (pager)
            EXPECT_EQ(photos[0]->photo_time, "") << "only the photo list has times";
        else
            EXPECT_TRUE(isAgo(photos[0]->photo_time, 5 * 86400)) << photos[0]->photo_time;
    }

    ASSERT_EQ(wall.dynamics.size(), 1u);
    const auto& dynamics = wall.dynamics[0];
    ASSERT_EQ(dynamics.size(), 3u);
    // In this data the type goes with the field that is filled: type 1 has text and no photos,
    // type 2 has photo items, and type 3 has neither but still has its id, time and counters.
    EXPECT_EQ(dynamics[0]->dinamic_type, 1);
    EXPECT_EQ(dynamics[0]->dinamic_text, "今天开播啦");
    EXPECT_TRUE(dynamics[0]->dinamic_content.empty());
    EXPECT_EQ(dynamics[1]->dinamic_type, 2);
    ASSERT_EQ(dynamics[1]->dinamic_content.size(), 2u);
    EXPECT_EQ(dynamics[1]->dinamic_content[1]->photo_id, "602");
    EXPECT_EQ(dynamics[1]->dinamic_content[1]->photo_path, root("photos") + "space/602.jpg");
    EXPECT_TRUE(dynamics[1]->ispraised);
    EXPECT_EQ(dynamics[2]->dinamic_type, 3);
    EXPECT_TRUE(dynamics[2]->dinamic_content.empty());
    EXPECT_EQ(dynamics[2]->dinamic_text, "");
    EXPECT_EQ(dynamics[2]->dinamic_id, "d3");
    // 10600 seconds is 2 hours, 56 minutes and 40 seconds before the service started.
    EXPECT_TRUE(isAgo(dynamics[2]->dinamic_time, 10600)) << dynamics[2]->dinamic_time;
    EXPECT_EQ(dynamics[2]->dinamic_cnum, "1");
    EXPECT_EQ(dynamics[2]->dinamic_pnum, "0");
    EXPECT_FALSE(dynamics[2]->ispraised);

    ASSERT_EQ(wall.users.size(), 2u);
    // The two user lists in the order their replies came.
    size_t firstUsers = 0;
    // Events and user lists are recorded in arrival order, so the first of these two names tells
    // which call filled users[0]. The check for two user lists above guards the scan, which has no
    // bound of its own.
    while (wall.events[firstUsers] != "OnGetSpaceUserRection" && wall.events[firstUsers] != "OnGetSpaceUserFollow") {
        ++firstUsers;
    }
    const bool visitorsFirst = wall.events[firstUsers] == "OnGetSpaceUserRection";
    // If the follows came first, visitorsFirst is false, the visitors are users[1] and the follows
    // users[0].
    const auto& visitors = wall.users[visitorsFirst ? 0 : 1];
    const auto& follows = wall.users[visitorsFirst ? 1 : 0];
    ASSERT_EQ(visitors.size(), 2u);
    EXPECT_EQ(visitors[0]->space_uid, "900002");
    // The flag comes as a string; taking any non-empty text for true would turn "0" into a space
    // owner.
    EXPECT_FALSE(visitors[0]->isspace) << "isspace \"0\"";
    EXPECT_TRUE(visitors[1]->isspace);
    EXPECT_EQ(visitors[1]->space_nick, "小雨");
    ASSERT_EQ(follows.size(), 1u);
    EXPECT_TRUE(follows[0]->isspace);
    EXPECT_EQ(follows[0]->space_rid, "10004");
    EXPECT_EQ(follows[0]->space_acatar, root("photos") + "user/900003.png");
}

TEST_F(SpacesTest, TheBoardAndCommentsRoadsListWhatWasWritten) {
    logIn();
    // 900002 writes on the board of 900001. The item read back must keep the two apart: 阿杰 is the
    // writer, 小雪 the owner of the space.
    other().getSpaceUserMessageGreate("900002", "900001", 0, "你好");
    waitForAnswer();
    // The service chooses the message id, so it can be read only after the first reply. The list
    // and the deletion below both depend on it.
    const std::string mid = foundation::json::stringValue(wall.replies[0]["msg"], "mid");
    other().getSpaceUserMessage("900002", "900001", 0, 10);
    // The argument is the total number of answers since the recorder was emptied, not the number
    // still to come, so it grows by one with each step of this test.
    waitForAnswer(2);
    ASSERT_EQ(wall.messages.size(), 1u);
    ASSERT_EQ(wall.messages[0].size(), 1u);
    const auto& message = wall.messages[0][0];
    EXPECT_EQ(message->message_id, mid);
    EXPECT_EQ(message->message, "你好");
    EXPECT_EQ(message->space_user_id, "900001");
    EXPECT_EQ(message->space_user_nick, "小雪");
    EXPECT_EQ(message->user_nick, "阿杰");
    EXPECT_EQ(message->message_type, "0");
    other().getSpceeUserMessageDel(mid);
    waitForAnswer(3);
    // Deleting an existing message has a success callback of its own; a missing id ends in the
    // common error callback, as the request table shows.
    EXPECT_EQ(wall.events[2], "OnGetSpaceUserMessageDel");

    // Comments: none at first, then the written one with its text unescaped by the service.
    other().getSpacePhotoComments("502", 0, 10);
    waitForAnswer(4);
    ASSERT_EQ(wall.comments.size(), 1u);
    EXPECT_TRUE(wall.comments[0].dataArray.empty());
    EXPECT_EQ(wall.comments[0].pnum, "0");
    EXPECT_EQ(wall.comments[0].cnum, "0");
    // The manager sends this text percent-escaped. Reading it back plain shows that the escaping
    // is undone exactly once on the way.
    other().getSpacePhotoCommentsGreate("900001", "502", "好看 & 100%");
    waitForAnswer(5);
    other().getSpacePhotoComments("502", 0, 10);
    waitForAnswer(6);
    // comments[0] is the empty list from before the comment was written, so the new list is at
    // index 1. Its counter has gone from "0" to "1".
    ASSERT_EQ(wall.comments[1].dataArray.size(), 1u);
    EXPECT_EQ(wall.comments[1].dataArray[0]->message, "好看 & 100%");
    EXPECT_EQ(wall.comments[1].dataArray[0]->user_nick, "小雪");
    EXPECT_EQ(wall.comments[1].cnum, "1");
    EXPECT_EQ(wall.comments[1].dataArray[0]->message_type, "") << "comments carry no type";
}

TEST_F(SpacesTest, TheRankingIsReadOnlyForAScreenThatTakesIt) {
    // Makes the recorder act as a screen without the ranking callback. The issue text set next is
    // a mark that a reply wrongly read would overwrite.
    wall.rankImplemented = false;
    other().setCurrentString("第 14 期");
    other().getSpaceUserRank();
    // No callback is expected, so the test waits for the request to reach the service and to leave
    // the core's list. The short settle afterwards gives a stray callback time to show up.
    ASSERT_TRUE(waitUntil([&] { return webRequests("portal").size() == 1 && web().requestList().empty(); }));
    settle(0.05);
    EXPECT_TRUE(wall.events.empty());
    EXPECT_EQ(other().currentString(), "第 14 期");

    wall.rankImplemented = true;
    other().getSpaceUserRank();
    waitForAnswer();
    // Reading the reply has a side effect besides the user list: the manager's current string
    // becomes the issue title.
    EXPECT_EQ(other().currentString(), "第 15 期");
    ASSERT_EQ(wall.users.size(), 1u);
    const auto& ranked = wall.users[0];
    ASSERT_EQ(ranked.size(), 2u);
    EXPECT_EQ(ranked[0]->space_uid, "900001");
    EXPECT_EQ(ranked[0]->space_acatar, root("photos") + "space/601.jpg");
    EXPECT_TRUE(ranked[0]->isspace);
    EXPECT_EQ(ranked[0]->rose_amount, "999");
    EXPECT_EQ(ranked[0]->space_nick, "小雪");
    EXPECT_FALSE(ranked[1]->isspace);

    // The script is changed between two identical requests, so the converted title shows that the
    // choice is looked up again for each reply.
    foundation::UserDefaults::standard().setString("localizedString", "zh-Hant");
    other().getSpaceUserRank();
    waitForAnswer(2);
    EXPECT_EQ(other().currentString(), LMStringCategory::gbToBig5("第 15 期"));
}

TEST_F(SpacesTest, PagesAndPraisesCarryWhatTheirRequestAskedWhenAnsweredInReverseOrder) {
    logIn();
    // The delay holds back the first page until "release" is sent, which forces the second page to
    // be answered first.
    script({{"route", "space/m/Controller/photo/photos.php"}, {"delay", 60}});
    other().getSpaceUserPhoto("900001", 0, 2);
    // The first request must have reached the service before the second is sent; otherwise the
    // delay could fall on the wrong one.
    ASSERT_TRUE(waitUntil([&] { return webRequests("space").size() == 1; }));
    other().getSpaceUserPhoto("900001", 2, 2);
    waitForAnswer();
    webCommand("release");
    waitForAnswer(2);
    ASSERT_EQ(wall.pages.size(), 2u);
    // The first answer is the second request: start 2 gives photo 603, as 601 and 602 fill
    // positions 0 and 1. If the page came from the latest call instead of from its own request,
    // the late answer would also carry index 2.
    EXPECT_EQ(wall.pages[0].index, 2);
    EXPECT_EQ(wall.photos[0][0]->photo_id, "603");
    EXPECT_EQ(wall.pages[1].index, 0);
    EXPECT_EQ(wall.pages[1].ownerId, "900001");
    EXPECT_EQ(wall.photos[1][0]->photo_id, "601");

    script({{"route", "space/m/Controller/blog/praise.php"}, {"delay", 60}});
    other().getSpaceMessagePraise("900001", "d1");
    // Filtered by path because the two photo requests are still among the service's records.
    ASSERT_TRUE(waitUntil([&] { return webRequests("space", "m/Controller/blog/praise.php").size() == 1; }));
    other().getSpaceMessagePraise("900001", "d2");
    waitForAnswer(3);
    webCommand("release");
    waitForAnswer(4);
    ASSERT_EQ(wall.praises.size(), 2u);
    // The late reply must name d1 although d2 was asked for last; a screen would otherwise mark
    // the wrong diary as praised.
    EXPECT_EQ(wall.praises[0].praisedId, "d2");
    EXPECT_EQ(wall.praises[1].praisedId, "d1");
}

TEST_F(SpacesTest, AReplyTakesOnlyItsOwnRequestOffTheCoresList) {
    // A room search of the web manager stays in flight while a space reply comes.
    script({{"route", "roomList/fcgi-bin/get_listinfo.fcgi"}, {"delay", 60}});
    web().searchRoomListAccordeName("欢乐");
    ASSERT_TRUE(waitUntil([&] { return webRequests("roomList").size() == 1; }));
    other().getSpaceUserInfo("900001");
    waitForAnswer();
    // Two requests were listed and one was answered. The one left must be the search, told by its
    // GET, since the space request was a POST.
    ASSERT_EQ(web().requestList().size(), 1u);
    EXPECT_EQ(web().requestList()[0]->method(), "GET");

    // So the same search is still a duplicate and is not sent again.
    web().searchRoomListAccordeName("欢乐");
    settle(0.05);
    // The duplicate check works from the core's list. Had the space reply removed the search from
    // it, a second request would show up here.
    EXPECT_EQ(webRequests("roomList").size(), 1u);
    webCommand("release");
    ASSERT_TRUE(waitUntil([&] { return screen.count("OnSearchNameResult") == 1; }));
    settle(0.05);
    // The wait above ends at the first result, so the count is taken again after a pause to catch
    // a second one.
    EXPECT_EQ(screen.count("OnSearchNameResult"), 1u);
    EXPECT_TRUE(web().requestList().empty());
}

}  // namespace
