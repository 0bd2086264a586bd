// Recorders of the web manager's and the show-wall manager's callbacks, and a fixture that
// adds the signing salts, a logged-in user and the recorders to the services fixture.
#pragma once

#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMHotUserItem.h"
#include "LumoraModel/model/LMHotUserThemeItem.h"
#include "LumoraModel/model/LMPhotoItem.h"
#include "LumoraModel/model/LMPhotoUserItem.h"
#include "LumoraModel/model/LMRecommentAppItem.h"
#include "LumoraModel/model/LMRoomItem.h"
#include "LumoraModel/model/LMShowWallItems.h"
#include "LumoraModel/services/LMOtherWebClientManager.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "tests/support/ServicesFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace directory_test {

// Each salt has to be the same on both sides: SetUp writes it into the client's configuration and
// configureService() tells it to the service.
inline constexpr const char* kRechargeSalt = "Fx7Qm2Wp-4Rt9vLs2-Hn3bZ8cJ-e6Yu1fDa";
inline constexpr const char* kEggSalt = "T3ST1-EGGS4-LT7XQ-9PLMK-ZZ042";
// Used both for the service's spacePassword and for the user that logIn() builds, so the two
// cannot drift apart.
inline constexpr const char* kPassword = "pa55-word";
inline constexpr int64_t kUserID = 900001;

// Everything the web manager tells its screen and the two lookup listeners, in order.
struct WebRecorder : LMWebClientDelegate, LMRoomLookupListener, LMMediaLookupListener {
    // Every callback adds one entry here, while its data goes to the list of its type. The lists
    // do not run parallel to this one: after a room search and then an anchor list, events has two
    // entries but roomLists and anchorLists have one each.
    std::vector<std::string> events;
    std::vector<RoomList> roomLists;
    // Filled by the room searches by name and by ID and by the anchor search by name, so the order
    // of events tells which search an entry belongs to.
    std::vector<LMSearchRequest> searches;
    std::vector<AnchorList> anchorLists;
    std::vector<std::string> themeIds;
    std::vector<std::vector<std::shared_ptr<LMHotUserThemeItem>>> themeLists;
    // Shared by the room info, both hot word callbacks and the popularity list, in the order they
    // came.
    std::vector<foundation::Json> values;
    // Optional so that a callback that brought no text stays different from one that brought an
    // empty text.
    std::vector<std::optional<std::string>> texts;
    std::vector<int> numbers;
    std::vector<std::string> reasons;
    std::vector<std::vector<std::shared_ptr<LMRecommentAppItem>>> appLists;
    // The room item's address when enterRoom came.
    std::optional<std::string> ipAtEnter;

    void OnSearchNameResultForRequest(const RoomList& rooms, const LMSearchRequest& asked) override {
        // The name is recorded without the ForRequest ending, here and in the other callbacks that
        // have it, so a test must look for the short form.
        events.push_back("OnSearchNameResult");
        roomLists.push_back(rooms);
        searches.push_back(asked);
    }
    void OnSearchIDResultForRequest(const RoomList& rooms, const LMSearchRequest& asked) override {
        events.push_back("OnSearchIDResult");
        roomLists.push_back(rooms);
        searches.push_back(asked);
    }
    void OnRoomTopCountList(const RoomList& rooms) override {
        events.push_back("OnRoomTopCountList");
        roomLists.push_back(rooms);
    }
    // This callback carries no data, so the event name is all there is to record.
    void OnMediaRecommentRoomList() override { events.push_back("OnMediaRecommentRoomList"); }
    void OnGetRoomInfo(const foundation::Json& keyValues) override {
        events.push_back("OnGetRoomInfo");
        values.push_back(keyValues);
    }
    void OnAnchorsThemeList(const std::vector<std::shared_ptr<LMHotUserThemeItem>>& themes) override {
        events.push_back("OnAnchorsThemeList");
        themeLists.push_back(themes);
    }
    void OnAnchorsList(const AnchorList& anchors, const std::string& themeId) override {
        // themeIds grows only here, but anchorLists also grows in the two anchor search callbacks.
        // Equal indexes therefore belong together only as long as no search has answered.
        events.push_back("OnAnchorsList");
        anchorLists.push_back(anchors);
        themeIds.push_back(themeId);
    }
    void OnAnchorsSearchNameResultForRequest(const AnchorList& anchors, const LMSearchRequest& asked) override {
        events.push_back("OnAnchorsSearchNameResult");
        anchorLists.push_back(anchors);
        searches.push_back(asked);
    }
    void OnAnchorsSearchOnLine(const AnchorList& anchors) override {
        events.push_back("OnAnchorsSearchOnLine");
        anchorLists.push_back(anchors);
    }
    void OnSearchHotWord(const foundation::Json& words) override {
        events.push_back("OnSearchHotWord");
        values.push_back(words);
    }
    void OnSearchAnchorsHotWord(const foundation::Json& words) override {
        events.push_back("OnSearchAnchorsHotWord");
        values.push_back(words);
    }
    void OnStoreAnchorsType(int type, bool isSuc, const std::string& errMessage) override {
        // The arguments become part of the event, so one string comparison checks them all. Type
        // 2, success and an empty message give "OnStoreAnchorsType 2 YES " with a space at the
        // end.
        events.push_back("OnStoreAnchorsType " + std::to_string(type) + (isSuc ? " YES " : " NO ") + errMessage);
    }
    void OnVersionUpdate(const std::string& content, int type) override {
        // The type is in the event and the content in texts, so count() needs the full form, such
        // as "OnVersionUpdate 1".
        events.push_back("OnVersionUpdate " + std::to_string(type));
        texts.push_back(content);
    }
    void OnActivityList(bool loaded) override { events.push_back(loaded ? "OnActivityList YES" : "OnActivityList NO"); }
    void OnRecommentAppList(const std::vector<std::shared_ptr<LMRecommentAppItem>>& apps) override {
        events.push_back("OnRecommentAppList");
        appLists.push_back(apps);
    }
    void OnRecommentRoomList() override { events.push_back("OnRecommentRoomList"); }
    void OnPopularityAnchorList(const foundation::Json& anchors) override {
        events.push_back("OnPopularityAnchorList");
        values.push_back(anchors);
    }

    // Room manager.
    void enterRoom() override {
        events.push_back("enterRoom");
        // The address is read during the callback itself, because a later look at the room item
        // could not show whether it was already set when enterRoom came. Without a user or a room,
        // ipAtEnter stays as it was.
        if (auto user = LMWebClientManager::defaultWebClient().currentUserItem()) {
            if (auto room = user->currentRoomItem()) ipAtEnter = room->ipString();
        }
    }
    void onGetRoomLoginInfoFailed(const std::string& reason) override {
        events.push_back("onGetRoomLoginInfoFailed");
        reasons.push_back(reason);
    }
    // Media manager.
    void OnGetRoomAvsAdress(const std::optional<std::string>& text) override {
        events.push_back("OnGetRoomAvsAdress");
        texts.push_back(text);
    }
    void OnGetRoomMicCifInfo(const std::optional<std::string>& text) override {
        events.push_back("OnGetRoomMicCifInfo");
        texts.push_back(text);
    }
    void OnCheckNetWorkType(int type) override {
        events.push_back("OnCheckNetWorkType");
        numbers.push_back(type);
    }

    // Compares whole strings, so an event recorded with its arguments is counted only when they
    // are given too: "OnActivityList" alone finds nothing, "OnActivityList YES" does.
    size_t count(const std::string& event) const {
        size_t n = 0;
        for (const std::string& e : events) n += e == event ? 1 : 0;
        return n;
    }
};

// Everything the show-wall manager tells its screen, in order.
struct OtherRecorder : LMOtherWebClientDelegate {
    // A test can set this to false to play a screen that lacks the rank callback.
    bool rankImplemented = true;
    std::vector<std::string> events;
    std::vector<foundation::Json> replies;
    // The egg callbacks add one entry each and OnGetPayCheck adds two, so an index here has to be
    // worked out from the events before it.
    std::vector<std::optional<std::string>> texts;
    std::vector<TopList> topLists;
    std::vector<LMTopListRequest> topAsked;
    std::vector<Photos> photos;
    std::vector<Dynamics> dynamics;
    std::vector<Users> users;
    std::vector<Messages> messages;
    std::vector<LMSpaceComments> comments;
    // Shared by all the paged lists. Within one callback the list and its request are added
    // together, so the last entry of each belongs to the same answer.
    std::vector<LMSpacePageRequest> pages;
    std::vector<LMPraiseRequest> praises;
    std::vector<std::pair<std::string, std::string>> errors;

    // Says yes to the rank selector alone. The other callbacks are overridden as well, yet a
    // manager that asked about one of them would be told that it is missing.
    bool implements(Selector selector) const override {
        return selector == Selector::OnGetSpaceUserRank && rankImplemented;
    }
    void OnTopListForRequest(const TopList& list, const LMTopListRequest& asked) override {
        events.push_back("OnTopList");
        // topLists and topAsked grow only here and always together, so the same index gives a list
        // and the request it answers.
        topLists.push_back(list);
        topAsked.push_back(asked);
    }
    void OnUserEggState(const std::optional<std::string>& text) override { egg("OnUserEggState", text); }
    void OnBeginEggCheck(const std::optional<std::string>& text) override { egg("OnBeginEggCheck", text); }
    void OnEndEggCheck(const std::optional<std::string>& text) override { egg("OnEndEggCheck", text); }
    void OnSelectPayCheck(const foundation::Json& wage) override {
        events.push_back("OnSelectPayCheck");
        replies.push_back(wage);
    }
    void OnGetPayCheck(const std::optional<std::string>& recode, const std::optional<std::string>& msg) override {
        events.push_back("OnGetPayCheck");
        // Code first, then message. A missing one is still added as nullopt, so the two entries
        // per event never shift.
        texts.push_back(recode);
        texts.push_back(msg);
    }
    void OnGetSpaceUserRank(const Users& list) override {
        events.push_back("OnGetSpaceUserRank");
        // Adds to users without adding to pages, unlike the two other callbacks that bring users.
        // After a rank and then a follow list, users[1] goes with pages[0].
        users.push_back(list);
    }
    void OnGetSpaceUserInfo(const foundation::Json& reply) override { whole("OnGetSpaceUserInfo", reply); }
    void OnGetSpaceUserPhotoForRequest(const Photos& list, const LMSpacePageRequest& asked) override {
        events.push_back("OnGetSpaceUserPhoto");
        photos.push_back(list);
        pages.push_back(asked);
    }
    void OnGetSpaceUserMessageContentForRequest(const Dynamics& list, const LMSpacePageRequest& asked) override {
        events.push_back("OnGetSpaceUserMessageContent");
        dynamics.push_back(list);
        pages.push_back(asked);
    }
    void OnGetSpaceUserRectionForRequest(const Users& list, const LMSpacePageRequest& asked) override {
        events.push_back("OnGetSpaceUserRection");
        users.push_back(list);
        pages.push_back(asked);
    }
    void OnGetSpaceUserGreateResults(const foundation::Json& reply) override {
        whole("OnGetSpaceUserGreateResults", reply);
    }
    void OnGetSpaceUserDelResults(const foundation::Json& reply) override { whole("OnGetSpaceUserDelResults", reply); }
    void OnGetSpaceUserFollowForRequest(const Users& list, const LMSpacePageRequest& asked) override {
        events.push_back("OnGetSpaceUserFollow");
        users.push_back(list);
        pages.push_back(asked);
    }
    void OnGetSpaceUserPraiseResultsForRequest(const foundation::Json& reply, const LMPraiseRequest& asked) override {
        // The helper records the event and the reply; the request is added here. praises therefore
        // grows only with the three praise callbacks, while replies grows with every whole reply.
        whole("OnGetSpaceUserPraiseResults", reply);
        praises.push_back(asked);
    }
    void OnGetSpaceUserMessageForRequest(const Messages& list, const LMSpacePageRequest& asked) override {
        events.push_back("OnGetSpaceUserMessage");
        messages.push_back(list);
        pages.push_back(asked);
    }
    void OnGetSpaceUserMessageGreate(const foundation::Json& reply) override {
        whole("OnGetSpaceUserMessageGreate", reply);
    }
    void OnGetSpaceUserMessageDel(const foundation::Json& reply) override { whole("OnGetSpaceUserMessageDel", reply); }
    void OnGetSpaceUserMessageReply(const foundation::Json& reply) override {
        whole("OnGetSpaceUserMessageReply", reply);
    }
    void OnGetSpacePhotoCommentsForRequest(const LMSpaceComments& list, const LMSpacePageRequest& asked) override {
        events.push_back("OnGetSpacePhotoComments");
        comments.push_back(list);
        pages.push_back(asked);
    }
    void OnGetSpacePhotoCommentsPraiseResultsForRequest(const foundation::Json& reply,
                                                        const LMPraiseRequest& asked) override {
        whole("OnGetSpacePhotoCommentsPraiseResults", reply);
        praises.push_back(asked);
    }
    void OnGetSpacePhotoCommentsGreate(const foundation::Json& reply) override {
        whole("OnGetSpacePhotoCommentsGreate", reply);
    }
    void OnGetSpacePhotoCommentsDel(const foundation::Json& reply) override {
        whole("OnGetSpacePhotoCommentsDel", reply);
    }
    void OnGetSpacePhotoCommentsReply(const foundation::Json& reply) override {
        whole("OnGetSpacePhotoCommentsReply", reply);
    }
    void OnGetSpaceMessageCommentsForRequest(const LMSpaceComments& list, const LMSpacePageRequest& asked) override {
        events.push_back("OnGetSpaceMessageComments");
        // Comments on photos and on messages end up in the same list, so only the event name tells
        // them apart.
        comments.push_back(list);
        pages.push_back(asked);
    }
    void OnGetSpaceMessageCommentsPraiseResultsForRequest(const foundation::Json& reply,
                                                          const LMPraiseRequest& asked) override {
        whole("OnGetSpaceMessageCommentsPraiseResults", reply);
        praises.push_back(asked);
    }
    void OnGetSpaceMessageCommentsGreate(const foundation::Json& reply) override {
        whole("OnGetSpaceMessageCommentsGreate", reply);
    }
    void OnGetSpaceMessageCommentsDel(const foundation::Json& reply) override {
        whole("OnGetSpaceMessageCommentsDel", reply);
    }
    void OnGetSpaceMessageCommentsReply(const foundation::Json& reply) override {
        whole("OnGetSpaceMessageCommentsReply", reply);
    }
    void OnGetSpacePhotoScorllForRequest(const Photos& list, const LMSpacePageRequest& asked) override {
        // Goes to the same photos list as OnGetSpaceUserPhoto, each time with its request in
        // pages.
        events.push_back("OnGetSpacePhotoScorll");
        photos.push_back(list);
        pages.push_back(asked);
    }
    void OnGetSpaceBlockMessage(const foundation::Json& reply) override { whole("OnGetSpaceBlockMessage", reply); }
    void OnGetUserIsAnchors(const foundation::Json& reply) override { whole("OnGetUserIsAnchors", reply); }
    void OnGetUserFlowerInfo(const foundation::Json& reply) override { whole("OnGetUserFlowerInfo", reply); }
    void OnGetUserFlowerGrabTopRoseRank(const foundation::Json& reply) override {
        whole("OnGetUserFlowerGrabTopRoseRank", reply);
    }
    void OnGetUserFlowerGiveRose(const foundation::Json& reply) override { whole("OnGetUserFlowerGiveRose", reply); }
    void OnGetSpaceAllErrorCode(const std::string& code, const std::string& message) override {
        // An error is an event like any other, so waitForAnswer() also ends on one. A test that
        // expects data should look at the event name before it indexes a list.
        events.push_back("OnGetSpaceAllErrorCode");
        errors.emplace_back(code, message);
    }

    // The egg answers are kept as raw optional text, not as parsed JSON, so tests see exactly what
    // the manager handed on.
    void egg(const char* name, const std::optional<std::string>& text) {
        events.push_back(name);
        texts.push_back(text);
    }
    // For callbacks that pass the reply on as one JSON value: one event and one reply each, plus a
    // request where the caller adds it.
    void whole(const char* name, const foundation::Json& reply) {
        events.push_back(name);
        replies.push_back(reply);
    }
};

// GoogleTest builds a new fixture for each test, so the recorders start empty, while the two
// managers are shared instances that live on. That is why SetUp has to connect the recorders again
// every time.
class DirectoryTest : public lumora::testing::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the setup would carry on over a broken base.
        if (HasFatalFailure()) return;
        // Starts from a copy of the present configuration, so that writing it back adds the two
        // salts and keeps the other settings.
        nlohmann::json salted = config();
        salted["salts"]["recharge"] = kRechargeSalt;
        salted["salts"]["egg"] = kEggSalt;
        writeConfig(salted);
        configureService();
        web().setDelegate(&screen);
        // One recorder plays three roles, and each setter takes the address of a different base of
        // it.
        web().setRoomLookupListener(&screen);
        web().setMediaLookupListener(&screen);
        other().setDelegate(&wall);
    }
    void TearDown() override {
        // The listeners point into this fixture, which is destroyed after the test. They are taken
        // away first, while the recorder still exists, so the shared manager is not left with
        // dangling pointers.
        web().setRoomLookupListener(nullptr);
        web().setMediaLookupListener(nullptr);
        ServicesTest::TearDown();
    }

    // A reset of the service also forgets its salts: they are told again.
    void resetService() {
        // A failed ASSERT leaves only this helper, and the calling test goes on. A caller that
        // depends on the reset has to check HasFatalFailure() itself.
        ASSERT_TRUE(service().reset().ok);
        configureService();
    }
    void configureService() {
        webCommand("configure", {{"rechargeSalt", kRechargeSalt},
                                 {"eggSalt", kEggSalt},
                                 {"spacePassword", kPassword},
                                 {"promotionSalt", kPromotionSalt}});
    }

    // Waits until the show-wall manager has told its screen `events` things.
    void waitForAnswer(size_t events = 1) { ASSERT_TRUE(waitUntil([&] { return wall.events.size() >= events; })); }

    static LMWebClientManager& web() { return LMWebClientManager::defaultWebClient(); }
    static LMOtherWebClientManager& other() { return LMOtherWebClientManager::defaultWebClient(); }

    // A logged-in user (id 900001, "小明", kPassword), optionally in room 10001.
    std::shared_ptr<LMCurrentUserItem> logIn(bool inRoom = false) {
        // The user is filled in completely, with the room if asked for, before the manager gets
        // it, so the manager never sees a half-built one.
        auto user = std::make_shared<LMCurrentUserItem>();
        user->setID(kUserID);
        user->setUserName("xiaoming");
        user->setName("小明");
        user->setPassword(kPassword);
        if (inRoom) user->setUpCurrentRoomItemWithRoomItem(LMRoomItem(10001, std::string("欢乐大厅")));
        web().setCurrentUserItem(user);
        return user;
    }

    // The pairs of a record's "query" or "form".
    static std::vector<std::pair<std::string, std::string>> pairs(const nlohmann::json& list) {
        // A vector of pairs keeps the order and repeated names, which a map would lose:
        // [["a","1"],["a","2"]] stays two pairs. Both halves must be JSON strings, since get
        // throws on any other type.
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& pair : list) out.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
        return out;
    }

    // The managers hold the addresses of these two members from SetUp on, so they have to stay in
    // place for as long as a callback can come.
    WebRecorder screen;
    OtherRecorder wall;
};

}  // namespace directory_test
