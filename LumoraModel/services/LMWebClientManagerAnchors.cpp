// LMWebClientManager: anchor classes, pages, search, online states and bookmarks; hot
// words; the version check; activities; recommended applications and rooms; popular
// anchors; the word-list file; the web recharge order.
#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMHotUserItem.h"
#include "LumoraModel/model/LMHotUserThemeItem.h"
#include "LumoraModel/model/LMRecommentAppItem.h"
#include "LumoraModel/model/LMRecommentAppListParseItem.h"
#include "LumoraModel/model/LMStringCategory.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/model/illegal/WordListFile.h"
#include "LumoraModel/services/LMQueryBuilder.h"
#include "LumoraModel/model/LMServiceConfig.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "LumoraModel/services/LMWebDirectoryAddresses.h"
#include "platform/foundation/Encoding.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <chrono>

using lm_web_directory::contains;

namespace {
namespace dir_anchors {

// Hot-word requests build their own HttpRequest instead of going through sendDirectory, so this
// timeout applies to them alone.
constexpr double kHotWordTimeout = 10;
// Wait before the popular-anchor list is asked for again after a failed or empty answer. The retry
// path sets no limit on the number of tries.
constexpr double kPopularRetryDelay = 5;
// In seconds, since it is compared with the difference of two nowSince1970() values: one hour.
constexpr double kActivityInterval = 3600;
// Read by getActivityList and written by ActivityList after a usable answer. Both must use the
// same key, or the interval check has nothing to go by.
constexpr const char* kActivityTimeKey = "ActivityListTime";
constexpr const char* kActivityListFile = "path_activityList";
constexpr const char* kThemeListFile = "hotUserDicTheme";
constexpr const char* kPhotoSize = "_240x180";

// Uses the system clock and not a steady one: the value is kept in UserDefaults and compared after
// a restart, when a steady clock may count from another starting point.
double nowSince1970() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The parsed JSON of a reply text; null for no text or text that is no JSON.
foundation::Json parsedJson(const std::optional<std::string>& text) {
    // Returning nullptr builds a JSON null, so callers test the type of the value and not the
    // optional. A body that is literally null gives the same result and cannot be told apart from
    // a missing one.
    if (!text) return nullptr;
    foundation::Outcome<foundation::Json> parsed = foundation::json::parse(*text);
    return parsed ? std::move(parsed.value()) : foundation::Json(nullptr);
}

// The reply as a JSON array; an empty one for anything else.
foundation::Json parsedArray(const std::optional<std::string>& text) {
    // An object reply such as {"error":1} parses but is replaced by an empty array, so a loop over
    // the result makes no passes. Callers therefore cannot tell an unusable reply from an empty
    // list.
    foundation::Json value = parsedJson(text);
    return value.is_array() ? value : foundation::Json::array();
}

// A missing key gives an empty string; a present value goes through currentAppLocatiString first.
std::string converted(const foundation::Json& object, std::string_view key) {
    const foundation::Json* value = foundation::json::member(object, key);
    return value ? LMNSNULLCategory::currentAppLocatiString(*value) : std::string();
}

// "photo"/"url" (or "pic"/"url") of an anchor entry; nullopt when missing.
std::optional<std::string> nestedUrl(const foundation::Json& object, std::string_view key) {
    // The outer key must exist before its "url" is looked up. With key "photo",
    // {"photo":{"url":"a.jpg"}} gives "a.jpg", while {"photo":{}} and {"photo":{"url":null}} both
    // give nullopt.
    const foundation::Json* holder = foundation::json::member(object, key);
    const foundation::Json* url = holder ? foundation::json::member(*holder, "url") : nullptr;
    if (url == nullptr || url->is_null()) return std::nullopt;
    return foundation::json::stringValue(*url);
}

// Shared by the class pages and the name search, whose entries use the same keys. Class pages pass
// sizedPhoto true and get the photo address adapted to kPhotoSize; the search keeps the address as
// sent.
std::shared_ptr<LMHotUserItem> anchorOfEntry(const foundation::Json& entry, bool sizedPhoto) {
    auto anchor = std::make_shared<LMHotUserItem>();
    anchor->ID = foundation::json::longLongValue(entry, "id");
    anchor->name = converted(entry, "nk");
    const std::optional<std::string> url = nestedUrl(entry, "photo");
    // The test of url guards the dereference: an entry without a photo leaves picURL as nullopt in
    // both modes.
    anchor->picURL = (sizedPhoto && url) ? LMStringCategory::photoStringBySizeString(*url, kPhotoSize) : url;
    anchor->curUserNum = foundation::json::intValue(entry, "people");
    anchor->curmic = foundation::json::intValue(entry, "mic");
    anchor->hallid = foundation::json::longLongValue(entry, "hallid");
    return anchor;
}

// A bookmark entry ("id" or "aid", "mic_num", "hall_id", "name", "pic"/"url").
std::shared_ptr<LMHotUserItem> bookmarkOfEntry(const foundation::Json& entry, std::string_view idKey) {
    // The id key is a parameter because the bookmark list names the anchor "id", while the answer
    // to an add names it "aid". The microphone, hall, name and picture keys also differ from those
    // in anchorOfEntry, so the two readers cannot replace each other.
    auto anchor = std::make_shared<LMHotUserItem>();
    anchor->ID = foundation::json::longLongValue(entry, idKey);
    anchor->curmic = foundation::json::intValue(entry, "mic_num");
    anchor->hallid = foundation::json::longLongValue(entry, "hall_id");
    anchor->name = converted(entry, "name");
    anchor->picURL = nestedUrl(entry, "pic");
    return anchor;
}

}  // namespace dir_anchors
}  // namespace

// --- Anchor service -----------------------------------------------------------------------------

void LMWebClientManager::getHotUserThemeList() {
    // The answer travels through receiveData and OnHotUserUrlInfoResulta to OnHotUserTheme, which
    // fills hotUserDicTheme_. Ask for the classes before the pages of a class, since onHotUserList
    // can store a page only in a theme that is already in that map.
    sendDirectory(lm_web_directory::anchorPrefix() + "get_anchor_class.fcgi",
                  LMHttpRequest::Fields{{"ver", currentVersion()}, {"pid", std::to_string(kProductID)}});
}

// The class_id in the answer, not this argument, decides which theme receives the page, so pages
// of several classes may be on their way at once.
void LMWebClientManager::getHotUserList(const std::string& classID, int index, int count) {
    sendDirectory(lm_web_directory::anchorPrefix() + "get_anchors_info.fcgi",
                  LMHttpRequest::Fields{{"ver", currentVersion()},
                                        {"pid", std::to_string(kProductID)},
                                        {"class_id", classID},
                                        {"index", std::to_string(index)},
                                        {"max", std::to_string(count)}});
}

// "key" and "index" are read back from the request when the answer arrives, so renaming either
// field also means changing OnHotUserUrlInfoResulta.
void LMWebClientManager::getSearchanchorsList(const std::string& key, int index, int count) {
    sendDirectory(
        lm_web_directory::anchorPrefix() + "search_anchors.fcgi",
        LMHttpRequest::Fields{{"key", key}, {"index", std::to_string(index)}, {"max", std::to_string(count)}});
}

void LMWebClientManager::getHotUserOnline(const std::vector<std::string>& anchorIDs) {
    // Needed for more than saving a request: with no ids the list below would stay empty, and
    // pop_back() on an empty string is undefined behaviour.
    if (anchorIDs.empty()) return;
    std::string list;
    // A comma follows each id and the last one is then dropped: ids 12 and 15 build "12,15,",
    // which becomes "12,15" and is sent as "[12,15]".
    for (const std::string& id : anchorIDs) list += id + ",";
    list.pop_back();
    sendDirectory(lm_web_directory::anchorPrefix() + "check_anchor_state.fcgi",
                  LMHttpRequest::Fields{{"id_list", "[" + list + "]"}});
}

// Without a current user the request still goes out, with uid 0. onSaveAnchorsList ignores the
// answer unless there is a user by the time it arrives.
void LMWebClientManager::getSaveAnchorsList() {
    const std::shared_ptr<LMCurrentUserItem> user = currentUserItem();
    sendDirectory(lm_web_directory::anchorPrefix() + "get_anchor_bookmarker.fcgi",
                  LMHttpRequest::Fields{{"ac", "1"}, {"uid", std::to_string(user ? user->ID() : 0)}});
}

// Only sends the request. The user's bookmarks change in onSaveDelAnchorsResults, once the server
// has confirmed the operation, so the local list does not run ahead of the server's.
void LMWebClientManager::switchSaveAnchors(bool add, int64_t anchorID) {
    const std::shared_ptr<LMCurrentUserItem> user = currentUserItem();
    sendDirectory(lm_web_directory::anchorPrefix() + "op_anchor_bookmarker.fcgi",
                  LMHttpRequest::Fields{{"ac", "1"},
                                        {"optype", add ? "add" : "del"},
                                        {"uid", std::to_string(user ? user->ID() : 0)},
                                        {"aid", std::to_string(anchorID)}});
}

// Second routing stage: receiveData hands over replies whose name contains anchorPrefix(), and the
// script name picks the handler here. A new anchor script needs its own branch, or its answer is
// dropped without a trace.
void LMWebClientManager::OnHotUserUrlInfoResulta(const foundation::Notification& reply) {
    const std::shared_ptr<const LMHttpRequest> request = LMHttpRequest::of(reply);
    if (!request) return;
    const std::optional<std::string> text = request->responseString();
    const std::string& name = reply.name;
    if (contains(name, "get_anchor_class.fcgi")) {
        OnHotUserTheme(text);
    } else if (contains(name, "get_anchors_info.fcgi")) {
        onHotUserList(text);
    } else if (contains(name, "search_anchors.fcgi")) {
        // The search text and index are recovered from the request itself and not from a member,
        // so when two searches overlap, each answer reaches the screen with its own question.
        onAnchorsSearchList(text,
                            LMSearchRequest{.kind = LMSearchRequest::Kind::Anchor,
                                            .text = lm_web_directory::formValue(*request, "key"),
                                            .index = foundation::intValue(lm_web_directory::formValue(*request, "index"))});
    } else if (contains(name, "check_anchor_state.fcgi")) {
        onAnchorSearchOnline(text);
    } else if (contains(name, "get_hot_words.fcgi")) {
        onHotWordList(text);
    } else if (contains(name, "get_anchor_bookmarker.fcgi")) {
        onSaveAnchorsList(text);
    } else if (contains(name, "op_anchor_bookmarker.fcgi")) {
        onSaveDelAnchorsResults(text);
    }
}

// A failed anchor request ends here: the screen is not told, nothing is retried, and the held
// themes and bookmarks stay as they were.
void LMWebClientManager::OnHotUserUrlInfoResultaError(const foundation::Notification& /*failure*/) {}

void LMWebClientManager::OnHotUserTheme(const std::optional<std::string>& text) {
    // Cleared before the reply is read, so an unusable answer leaves no themes in memory. The
    // archived file is treated differently: it is rewritten only when at least one theme arrived.
    hotUserDicTheme_.clear();
    std::vector<std::shared_ptr<LMHotUserThemeItem>> themes;
    for (const foundation::Json& entry : dir_anchors::parsedArray(text)) {
        auto theme = std::make_shared<LMHotUserThemeItem>();
        // onHotUserList builds its lookup key the same way, from an int through std::to_string.
        // The two must stay alike for its find to match.
        theme->hotUserThemeId = std::to_string(foundation::json::intValue(entry, "id"));
        theme->hotUserThemeName = dir_anchors::converted(entry, "name");
        theme->hotUserThemeNum = foundation::json::intValue(entry, "members");
        theme->dispOrder = foundation::json::intValue(entry, "sort");
        // The vector keeps the server's order and any repeated ids, while the map keeps one theme
        // per id, the last one read. Both point to the same objects, so a page stored later
        // through the map also shows in the themes the screen was given.
        themes.push_back(theme);
        hotUserDicTheme_[*theme->hotUserThemeId] = theme;
    }
    if (LMWebClientDelegate* screen = delegate()) screen->OnAnchorsThemeList(themes);
    if (themes.empty()) return;
    foundation::ArchiveValue::Dictionary archived;
    for (const auto& [id, theme] : hotUserDicTheme_) archived.emplace_back(id, foundation::ArchiveValue(theme));
    LMUitily::defaultUitily().recodeListAtDocuments(foundation::ArchiveValue(std::move(archived)),
                                                    dir_anchors::kThemeListFile);
}

void LMWebClientManager::onHotUserList(const std::optional<std::string>& text) {
    const foundation::Json answer = dir_anchors::parsedJson(text);
    const std::string classID = std::to_string(foundation::json::intValue(answer, "class_id"));
    LMWebClientDelegate::AnchorList anchors;
    const foundation::Json* entries = foundation::json::member(answer, "anchors");
    // Either side of the conditional yields a temporary array, which the range-for keeps alive for
    // the whole loop. A missing "anchors", or one that is no array, means no passes.
    for (const foundation::Json& entry : (entries && entries->is_array()) ? *entries : foundation::Json::array()) {
        std::shared_ptr<LMHotUserItem> anchor = dir_anchors::anchorOfEntry(entry, true);
        anchor->is_recom = foundation::json::boolValue(entry, "is_recom");
        anchors.push_back(std::move(anchor));
    }
    // An empty page does not touch the theme, so anchors stored earlier survive. A page whose
    // class is not in the map is shown but not stored. The screen is called in each of these
    // cases.
    if (!anchors.empty()) {
        const auto theme = hotUserDicTheme_.find(classID);
        if (theme != hotUserDicTheme_.end() && theme->second) theme->second->updateThemeList(anchors);
    }
    if (LMWebClientDelegate* screen = delegate()) screen->OnAnchorsList(anchors, classID);
}

void LMWebClientManager::onAnchorsSearchList(const std::optional<std::string>& text, const LMSearchRequest& asked) {
    LMWebClientDelegate::AnchorList anchors;
    for (const foundation::Json& entry : dir_anchors::parsedArray(text))
        anchors.push_back(dir_anchors::anchorOfEntry(entry, false));
    if (LMWebClientDelegate* screen = delegate()) screen->OnAnchorsSearchNameResultForRequest(anchors, asked);
}

// Sets only ID, curmic and hallid. Name and photo keep their defaults, so these objects are state
// updates to be matched by ID, not complete anchors to display.
void LMWebClientManager::onAnchorSearchOnline(const std::optional<std::string>& text) {
    LMWebClientDelegate::AnchorList anchors;
    for (const foundation::Json& entry : dir_anchors::parsedArray(text)) {
        auto anchor = std::make_shared<LMHotUserItem>();
        anchor->ID = foundation::json::longLongValue(entry, "id");
        anchor->curmic = foundation::json::intValue(entry, "mic");
        anchor->hallid = foundation::json::longLongValue(entry, "hallid");
        anchors.push_back(std::move(anchor));
    }
    if (LMWebClientDelegate* screen = delegate()) screen->OnAnchorsSearchOnLine(anchors);
}

void LMWebClientManager::onSaveAnchorsList(const std::optional<std::string>& text) {
    const std::shared_ptr<LMCurrentUserItem> user = currentUserItem();
    if (!user) return;
    // Entries are added one by one to what the user already holds; a bookmark that is absent from
    // the answer is not removed here.
    for (const foundation::Json& entry : dir_anchors::parsedArray(text))
        user->addStoreAnchors(dir_anchors::bookmarkOfEntry(entry, "id"));
}

void LMWebClientManager::onSaveDelAnchorsResults(const std::optional<std::string>& text) {
    const foundation::Json answer = dir_anchors::parsedJson(text);
    LMWebClientDelegate* screen = delegate();
    // Here 1 is the success value. Any other number leaves the bookmarks unchanged and passes the
    // server's "error" text to the screen.
    if (foundation::json::intValue(answer, "error_code") != 1) {
        if (screen) screen->OnStoreAnchorsType(12, false, foundation::json::stringValue(answer, "error"));
        return;
    }
    const std::shared_ptr<LMCurrentUserItem> user = currentUserItem();
    // The user may change while the request is on its way. Comparing uids keeps an answer meant
    // for one account from altering the bookmarks of another.
    if (!user || foundation::json::longLongValue(answer, "uid") != user->ID()) return;
    // For "add" the answer itself serves as the bookmark entry and the screen gets type 11; for
    // "del" only "aid" is needed and the type is 12. Another optype is dropped without telling the
    // screen.
    const std::string optype = foundation::json::stringValue(answer, "optype");
    int type = 0;
    if (optype == "add") {
        user->addStoreAnchors(dir_anchors::bookmarkOfEntry(answer, "aid"));
        type = 11;
    } else if (optype == "del") {
        user->removeStoreAnchors(foundation::json::longLongValue(answer, "aid"));
        type = 12;
    } else {
        return;
    }
    if (screen) screen->OnStoreAnchorsType(type, true, "");
}

// --- Hot words -------------------------------------------------------------------------------------

void LMWebClientManager::getSearchHotWord() { sendHotWords("hall", &LMWebClientManager::onHotWordList); }

// The handler travels with the request because both kinds of hot words use the same address, which
// therefore could not tell their replies apart.
void LMWebClientManager::getSearchAnchorsHotWord() {
    sendHotWords("anchor", &LMWebClientManager::onHotAnchorsWordList);
}

// The request blocks on backgroundQueue_ and the handler runs on the main loop. Nothing passes
// through sendDirectory, receiveData or receiveErro, so without a completed 2xx response that has
// a body, the handler is not called and the screen hears nothing.
void LMWebClientManager::sendHotWords(const std::string& type,
                                      void (LMWebClientManager::*handler)(const std::optional<std::string>&)) {
    foundation::HttpRequest request;
    request.url = LMQueryBuilder::escapeUrlText(lm_web_directory::anchorPrefix() + "get_hot_words.fcgi");
    request.method = "POST";
    request.body = "type=" + type;
    request.timeout = dir_anchors::kHotWordTimeout;
    // The block holds a bare this, so the manager must outlive the operation.
    backgroundQueue_.addOperationWithBlock([this, request = std::move(request), handler] {
        const foundation::HttpResponse response = foundation::HttpClient::shared().sendSynchronously(request);
        const bool arrived = response.completed() && response.status >= 200 && response.status < 300;
        if (!arrived || response.body.empty()) return;
        // The body is copied because response is local to the operation and gone by the time the
        // main loop runs this. A body that does not decode as UTF-8 still calls the handler, with
        // nullopt, and the screen then receives JSON null.
        foundation::RunLoop::main().post(token_, [this, body = response.body, handler] {
            const foundation::ConversionResult text = foundation::decodeText(body, foundation::TextEncoding::Utf8);
            (this->*handler)(text.ok() ? std::optional<std::string>(text.text) : std::nullopt);
        });
    });
}

// The words are passed on in whatever JSON shape arrived, null included, so the screen has to
// check the type itself.
void LMWebClientManager::onHotWordList(const std::optional<std::string>& text) {
    const foundation::Json words = dir_anchors::parsedJson(text);
    if (LMWebClientDelegate* screen = delegate()) screen->OnSearchHotWord(words);
}

void LMWebClientManager::onHotAnchorsWordList(const std::optional<std::string>& text) {
    const foundation::Json words = dir_anchors::parsedJson(text);
    if (LMWebClientDelegate* screen = delegate()) screen->OnSearchAnchorsHotWord(words);
}

// --- Version ----------------------------------------------------------------------------------------

void LMWebClientManager::getLumoraVersionIsCheckNetWork(bool /*checkNetWork*/) {
    // The checkNetWork argument has no effect: the request goes out either way. receiveData
    // recognises the reply by updatePrefix().
    sendDirectory(LMQueryBuilder(LMServiceConfig::updateRoot() + "cgi-bin/get_update_info.fcgi")
                      .add("p_id", kProductID)
                      .add("ver", currentVersion())
                      .url(),
                  std::nullopt);
}

void LMWebClientManager::OnVersionUpdate(const std::optional<std::string>& text) {
    if (!text) return;
    // Only a non-empty object counts; otherwise the stored version and update text stay as they
    // were.
    const foundation::Json values = LMStringCategory::keyValues(*text);
    if (!values.is_object() || values.empty()) return;
    setNnewVersion(foundation::json::stringValue(values, "update_ver"));
    std::string content = foundation::json::stringValue(values, "wnd_detail");
    if (content.empty()) {
        content =
            foundation::Localization::shared().localizedString("ERROR_GET_UPDATE_VERSION", "已有新版本，请尽快升级！");
    }
    setUpdateContent(content);
    // Version and text are stored before this test, so they are current even when the screen is
    // not called. The test is inequality, not order: with "1.2" installed, both "1.3" and "1.1"
    // are reported.
    if (nnewVersion() == currentVersion()) return;
    if (LMWebClientDelegate* screen = delegate())
        screen->OnVersionUpdate(content, foundation::json::intValue(values, "update_type"));
}

// --- Activities ---------------------------------------------------------------------------------------

void LMWebClientManager::getActivityList() {
    const double last = foundation::UserDefaults::standard().doubleForKey(dir_anchors::kActivityTimeKey);
    // The stored time is that of the last usable answer, not of the last request. With 1000
    // stored, a call at 4600 is still skipped because the difference is exactly 3600; at 4601 the
    // request is sent.
    if (dir_anchors::nowSince1970() - last <= dir_anchors::kActivityInterval) {
        LUMORA_LOG("数据间隔小忽略该推活动请求");
        return;
    }
    sendDirectory(lm_web_directory::activitiesUrl(), std::nullopt);
}

void LMWebClientManager::ActivityList(const std::optional<std::string>& text) {
    foundation::Json list = dir_anchors::parsedJson(text);
    LMWebClientDelegate* screen = delegate();
    // An answer that is no list keeps the activities the screens have.
    if (!list.is_array()) {
        if (screen) screen->OnActivityList(false);
        return;
    }
    // Written only once a list has arrived, so a failed or unreadable answer does not hold back
    // the next getActivityList for an hour. An empty array does count as a list.
    foundation::UserDefaults::standard().setDouble(dir_anchors::kActivityTimeKey, dir_anchors::nowSince1970());
    foundation::UserDefaults::standard().synchronize();
    // Highest id first: 3, 9, 5 becomes 9, 5, 3. The sort is stable, so entries with equal ids
    // keep the server's order.
    std::stable_sort(list.begin(), list.end(), [](const foundation::Json& a, const foundation::Json& b) {
        return foundation::json::intValue(a, "id") > foundation::json::intValue(b, "id");
    });
    // The old list must be saved before the next line overwrites it. The two members then hold the
    // previous and the current answer.
    periousActivityList_ = activityList_;
    activityList_ = list;
    LMUitily::defaultUitily().recodeListAtDocuments(foundation::ArchiveValue::fromJson(list),
                                                    dir_anchors::kActivityListFile);
    if (screen) screen->OnActivityList(true);
}

// --- Recommended applications and rooms, popular anchors --------------------------------------------------

void LMWebClientManager::getRecommentAppList() { sendDirectory(lm_web_directory::recommendedAppsUrl(), std::nullopt); }

// When the parser yields no list, appList_ is left alone and the screen gets the earlier
// applications, or an empty list if there were none yet.
void LMWebClientManager::OnRecommentAppList(const std::optional<std::string>& bytes) {
    LMRecommentAppListParseItem parser(bytes);
    parser.parse();
    if (parser.appList) appList_ = parser.appList;
    if (LMWebClientDelegate* screen = delegate()) {
        screen->OnRecommentAppList(appList_.value_or(std::vector<std::shared_ptr<LMRecommentAppItem>>{}));
    }
}

// Does nothing until a first list has arrived. OnRecommentAppList does not call this, so the list
// keeps the parser's order until a caller asks for sorting.
void LMWebClientManager::sortRecommentAppList() {
    if (!appList_) return;
    std::stable_sort(appList_->begin(), appList_->end(),
                     [](const auto& a, const auto& b) { return a && b && a->sorAppListSelector(*b) < 0; });
}

// A user who already holds recommended rooms causes no new request. Without a user the request is
// sent.
void LMWebClientManager::getRecommentRoomList() {
    const std::shared_ptr<LMCurrentUserItem> user = currentUserItem();
    if (user && !user->recommentRoomList().empty()) return;
    sendDirectory(lm_web_directory::recommendedRoomsUrl(), std::nullopt);
}

// The nullopt that receiveErro passes stops here. Text that is not JSON goes further: the user is
// given JSON null and the screen is told.
void LMWebClientManager::RecommentRoomList(const std::optional<std::string>& text) {
    if (!text) return;
    if (const std::shared_ptr<LMCurrentUserItem> user = currentUserItem())
        user->setRecommentRoomListWithList(dir_anchors::parsedJson(text));
    if (LMWebClientDelegate* screen = delegate()) screen->OnRecommentRoomList();
}

void LMWebClientManager::getPopularityAnchorList() {
    sendDirectory(
        LMQueryBuilder(lm_web_directory::popularAnchorPrefix() + std::to_string(kProductID)).add("role", 10).url(),
        std::nullopt);
}

// resetDirectoryForTesting cancels by the same name, so the two strings must match.
void LMWebClientManager::reGetPopularityAnthorList() {
    foundation::RunLoop::main().schedule(token_, "reGetPopularityAnthorList", dir_anchors::kPopularRetryDelay,
                                         [this] { getPopularityAnchorList(); });
}

void LMWebClientManager::OnPopularityAnchorList(const std::optional<std::string>& text) {
    // No text, as receiveErro passes for a failed request, keeps the earlier list and does not
    // call the screen; it only schedules another try.
    if (!text) {
        reGetPopularityAnthorList();
        return;
    }
    foundation::Json list = dir_anchors::parsedJson(text);
    // Anything but an array becomes null. An empty array is stored and shown, and also followed by
    // a retry, so the screen may be called several times before entries arrive.
    if (!list.is_array()) list = nullptr;
    popularityAntorList_ = list;
    if (list.empty()) reGetPopularityAnthorList();
    if (LMWebClientDelegate* screen = delegate()) screen->OnPopularityAnchorList(list);
}

// --- Word-list file -----------------------------------------------------------------------------------

void LMWebClientManager::moveIllegalWordKqw() {
    // If the file is not in the bundle, the installer is given an empty path and its result
    // decides. A result without a reason is not logged, while installDownloadedWordList logs each
    // refusal.
    const std::optional<std::filesystem::path> bundled = foundation::paths::pathForResource("Word_410", "kqw");
    const illegal::WordListInstall result =
        illegal::InstallBundledWordList(bundled ? bundled->string() : std::string(), foundation::paths::documents());
    if (!result.installed && !result.reason.empty()) LUMORA_LOG("word list not copied: %s", result.reason.c_str());
}

// receiveData hands the raw bytes of the reply to installDownloadedWordList without decoding them,
// since a text conversion could alter the file.
void LMWebClientManager::getIllegalWordKQW() { sendDirectory(lm_web_directory::wordFileUrl(), std::nullopt); }

void LMWebClientManager::installDownloadedWordList(const std::string& body) {
    const illegal::WordListInstall result = illegal::InstallDownloadedWordList(body, foundation::paths::documents());
    if (!result.installed) LUMORA_LOG("downloaded word list kept out: %s", result.reason.c_str());
}

// --- Web recharge order ----------------------------------------------------------------------------------

std::optional<foundation::HttpRequest> LMWebClientManager::getRechargeWUXIAN(std::string_view proUPoint,
                                                                             std::string_view proMoney,
                                                                             int currentPayType) {
    // currentPayType counts from 1 and is lowered by one for the index: 2 reads "zfbapp" and 4
    // reads "card". The range check below must change with the length of this table, or the index
    // runs past its end.
    static constexpr const char* kPayTypes[] = {"", "zfbapp", "bankapp", "card"};
    if (currentPayType < 1 || currentPayType > 4) return std::nullopt;
    const std::shared_ptr<LMCurrentUserItem> user = currentUserItem();
    // The order needs a current user; without one the caller gets nullopt. Otherwise the request
    // is only built here, and sending it is left to the caller.
    if (!user) return std::nullopt;
    // One value feeds both the username field and the signed text, so the two agree. A user
    // without a name gives an empty string in both.
    const std::string name = user->name().value_or("");
    // Being in no room is allowed; hallid is then sent as "0".
    const std::shared_ptr<LMCurrentRoomItem> room = user->currentRoomItem();
    // The field u is an integer division by 100 that drops the rest: "1250" sends u=12 and
    // point=1250, and "99" sends u=0.
    const int points = foundation::intValue(proUPoint);

    // Every value form-encoded on its own: a name holding "&" or "=" cannot add fields.
    foundation::HttpRequest request;
    request.url = LMQueryBuilder::escapeUrlText(lm_web_directory::rechargeUrl());
    request.method = "POST";
    request.body = foundation::HttpClient::formBody({
        {"u", std::to_string(points / 100)},
        {"username", name},
        {"userid", user->idString()},
        {"money", std::to_string(foundation::intValue(proMoney))},
        {"platform", "ios"},
        {"pid", std::to_string(LMUitily::defaultUitily().lumoraProductID())},
        {"hallid", room ? room->idString() : "0"},
        {"sign", LMStringCategory::MD5(std::to_string(user->ID()) + LMServiceConfig::rechargeSalt() + name)},
        {"paytype", kPayTypes[currentPayType - 1]},
        {"point", std::to_string(points)},
    });
    return request;
}
