// LMOtherWebClientManager: the manager, the personal-space requests and the reply dispatch.
#include "LumoraModel/services/LMOtherWebClientManager.h"

#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMPhotoItem.h"
#include "LumoraModel/model/LMPhotoUserItem.h"
#include "LumoraModel/model/LMShowWallItems.h"
#include "LumoraModel/model/LMStringCategory.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/services/LMManagerReset.h"
#include "LumoraModel/services/LMQueryBuilder.h"
#include "LumoraModel/model/LMServiceConfig.h"
#include "LumoraModel/services/LMWebDirectoryAddresses.h"
#include "platform/foundation/Encoding.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"

namespace {
namespace other_spaces {

// Builds the full address of a personal-space endpoint. The senders and kindOf both go through it,
// so the address sent and the one looked for in the reply stay identical. "user/show.php" becomes
// the space root followed by "m/Controller/user/show.php".
std::string spacePath(std::string_view path) {
    return LMServiceConfig::spaceRoot() + "m/Controller/" + std::string(path);
}

// Reads a member meant for display, such as a nick or message text, and passes it through the
// app's string conversion. A missing key gives an empty string, so callers needn't test for it.
// Ids, paths and times go through text() instead and keep the form the server sent.
std::string converted(const foundation::Json& object, std::string_view key) {
    const foundation::Json* value = foundation::json::member(object, key);
    return value ? LMNSNULLCategory::currentAppLocatiString(*value) : std::string();
}

std::string text(const foundation::Json& object, std::string_view key) {
    return foundation::json::stringValue(object, key);
}

// The array `key` of the reply's "msg" (empty when missing).
const foundation::Json& payloadList(const foundation::Json& reply, std::string_view key) {
    // Static because the function returns a reference: the fallback must outlive the call. In the
    // other case the reference points into the reply itself, so the reply has to stay alive while
    // the list is being walked.
    static const foundation::Json empty = foundation::Json::array();
    const foundation::Json* message = foundation::json::member(reply, "msg");
    const foundation::Json* list = message ? foundation::json::member(*message, key) : nullptr;
    // A member that exists but isn't an array is treated like a missing one, so the loops over
    // this result just run zero times.
    return (list != nullptr && list->is_array()) ? *list : empty;
}

// Shared by the photo lists and by the photos nested in a dynamic. These name the path differently
// ("photo_path" or "url"), hence pathKey. With withTime false, photo_time keeps its default and
// "upload_dt" is not read.
std::shared_ptr<LMPhotoItem> photoOf(const foundation::Json& entry, std::string_view pathKey, bool withTime) {
    auto photo = std::make_shared<LMPhotoItem>();
    photo->album_id = text(entry, "aid");
    photo->photo_id = text(entry, "pid");
    photo->photo_path = text(entry, pathKey);
    if (withTime) photo->photo_time = text(entry, "upload_dt");
    return photo;
}

// Serves both photos.php and photosofalbum.php, which deliver their entries under the same
// "photos" key. spaceReply asks for the upload time in the first case and not in the second.
LMOtherWebClientDelegate::Photos photosOf(const foundation::Json& reply, bool withTime) {
    LMOtherWebClientDelegate::Photos photos;
    for (const foundation::Json& entry : payloadList(reply, "photos"))
        photos.push_back(photoOf(entry, "photo_path", withTime));
    return photos;
}

// Turns the "dynamics" list into items whose content depends on their type. Type 1 carries a plain
// text, kPhotoDynamic an array of photos. An entry of another type, or a photo entry whose content
// isn't an array, is still added with its id, time and counts but with no text or photos.
LMOtherWebClientDelegate::Dynamics dynamicsOf(const foundation::Json& reply) {
    LMOtherWebClientDelegate::Dynamics dynamics;
    for (const foundation::Json& entry : payloadList(reply, "dynamics")) {
        auto dynamic = std::make_shared<LMPhtotDynamicsItem>();
        dynamic->dinamic_type = foundation::json::intValue(entry, "type");
        dynamic->dinamic_id = text(entry, "id");
        const foundation::Json* content = foundation::json::member(entry, "content");
        if (dynamic->dinamic_type == 1) {
            // The content pointer is null when the entry has no such key, so it is tested before
            // being dereferenced. The text then ends up empty and the item is kept.
            dynamic->dinamic_text = content ? foundation::json::stringValue(*content) : std::string();
        } else if (dynamic->dinamic_type == LMPhtotDynamicsItem::kPhotoDynamic && content && content->is_array()) {
            // Nested photos hold their path under "url" and are read without an upload time. The
            // order of the array is kept.
            for (const foundation::Json& photo : *content)
                dynamic->dinamic_content.push_back(photoOf(photo, "url", false));
        }
        dynamic->dinamic_time = text(entry, "time");
        dynamic->dinamic_cnum = text(entry, "cnum");
        dynamic->dinamic_pnum = text(entry, "pnum");
        dynamic->ispraised = foundation::json::boolValue(entry, "ispraised");
        dynamics.push_back(std::move(dynamic));
    }
    return dynamics;
}

LMOtherWebClientDelegate::Users visitorsOf(const foundation::Json& reply) {
    LMOtherWebClientDelegate::Users users;
    for (const foundation::Json& entry : payloadList(reply, "visitors")) {
        auto user = std::make_shared<LMPhotoUserItem>();
        // Here the flag is true for the text "1" and false for anything else, a missing key
        // included. followsOf reads its "isspace" through boolValue, so the two lists don't share
        // one parsing rule.
        user->isspace = text(entry, "isspace") == "1";
        user->space_uid = text(entry, "uid");
        user->space_nick = converted(entry, "nick");
        user->space_acatar = text(entry, "avatar");
        users.push_back(std::move(user));
    }
    return users;
}

LMOtherWebClientDelegate::Users followsOf(const foundation::Json& reply) {
    LMOtherWebClientDelegate::Users users;
    for (const foundation::Json& entry : payloadList(reply, "follows")) {
        // Follows fill the item through its constructor in the order uid, nick, avatar, isspace.
        // The first three are all strings, so swapping two of them would still compile. The rid is
        // set afterwards because it isn't among these arguments.
        auto user =
            std::make_shared<LMPhotoUserItem>(text(entry, "uid"), converted(entry, "nick"), text(entry, "avatar"),
                                              foundation::json::boolValue(entry, "isspace"));
        user->space_rid = text(entry, "rid");
        users.push_back(std::move(user));
    }
    return users;
}

// Board messages, or comments (other key names, no type).
LMOtherWebClientDelegate::Messages messagesOf(const foundation::Json& list, bool comments) {
    // One reader serves both kinds of list, as most keys are the same. With comments true the id
    // comes from "cid", the text from "content" and the time from "comment_dt"; with false they
    // come from "message_id", "message" and "publish_dt".
    LMOtherWebClientDelegate::Messages messages;
    for (const foundation::Json& entry : list) {
        auto message = std::make_shared<LMPhotoMessagesItem>();
        message->message_id = text(entry, comments ? "cid" : "message_id");
        message->space_user_id = text(entry, "space_user_id");
        message->space_user_nick = converted(entry, "space_user_nick");
        message->space_user_avatar = text(entry, "space_user_avatar");
        message->user_id = text(entry, "user_id");
        message->user_nick = converted(entry, "user_nick");
        message->user_avatar = text(entry, "user_avatar");
        message->reply_uid = text(entry, "reply_uid");
        message->reply_uid_nick = converted(entry, "reply_uid_nick");
        // The key in the reply is "reply_uid_avatar" although the field is reply_user_avatar. The
        // names differ, so don't derive one from the other.
        message->reply_user_avatar = text(entry, "reply_uid_avatar");
        message->message = converted(entry, comments ? "content" : "message");
        // Comments have no type, so message_type keeps its default for them.
        if (!comments) message->message_type = text(entry, "message_type");
        message->publish_dt = text(entry, comments ? "comment_dt" : "publish_dt");
        messages.push_back(std::move(message));
    }
    return messages;
}

// Gathers the comment list together with the two counters that sit beside it in "msg". The
// counters are copied as raw JSON, so a number stays a number and a string a string. A counter
// missing from the reply leaves its field at the default.
LMSpaceComments commentsOf(const foundation::Json& reply) {
    LMSpaceComments comments;
    comments.dataArray = messagesOf(payloadList(reply, "comments"), true);
    if (const foundation::Json* message = foundation::json::member(reply, "msg")) {
        if (const foundation::Json* pnum = foundation::json::member(*message, "pnum")) comments.pnum = *pnum;
        if (const foundation::Json* cnum = foundation::json::member(*message, "cnum")) comments.cnum = *cnum;
    }
    return comments;
}

// Rebuilds the page asked for from the form fields of the request that was sent, not from the
// reply. The screen can thus tell which owner and page an answer belongs to when several are in
// flight. A photo request for sid "77", idx 20 and num 10 yields ownerId "77", index 20, count 10.
// ownerKey must be the key its sender used: "sid", "aid" or "bid".
LMSpacePageRequest pageOf(const LMHttpRequest& request, std::string_view ownerKey) {
    return LMSpacePageRequest{.ownerId = lm_web_directory::formValue(request, ownerKey),
                              .index = foundation::intValue(lm_web_directory::formValue(request, "idx")),
                              .count = foundation::intValue(lm_web_directory::formValue(request, "num"))};
}

}  // namespace other_spaces
}  // namespace

LMOtherWebClientManager& LMOtherWebClientManager::defaultWebClient() {
    // Lives until the process ends, like the request core it answers to.
    static LMOtherWebClientManager* const manager = [] {
        // Allocated with new and never deleted, so no destructor runs at exit while the request
        // core may still refer to it. The static initialiser runs once even if several threads
        // arrive together, so the reset hook is registered a single time.
        auto* made = new LMOtherWebClientManager;
        LMManagerReset::add([made] { made->resetForTesting(); });
        return made;
    }();
    return *manager;
}

LMOtherWebClientManager::LMOtherWebClientManager() = default;
LMOtherWebClientManager::~LMOtherWebClientManager() = default;

void LMOtherWebClientManager::resetForTesting() {
    // Cancelling comes first so that queued work is dropped and the wait is short. The wait must
    // precede the two lines below it: otherwise an operation still running could overlap with the
    // clearing of the delegate and the string.
    backgroundQueue_.cancelAllOperations();
    backgroundQueue_.waitUntilAllOperationsAreFinished();
    delegate_ = nullptr;
    currentString_.clear();
}

// Common exit of the requests in this class. It hands the URL and form fields to the shared
// request core, and the answer comes back later through receiveData or receiveErro. Requests whose
// parameters are already in the URL, or that have none, pass nullopt for the fields.
void LMOtherWebClientManager::send(const std::string& url, std::optional<LMHttpRequest::Fields> fields) {
    LMWebClientManager& core = LMWebClientManager::defaultWebClient();
    // Set again before each request, ahead of API, so that this manager is the core's delegate by
    // the time the request starts.
    core.setHttpDelegate(this);
    core.API(url, std::move(fields), this);
}

// Fetches the enciphered password for requests that carry a "pws" field. On failure the reason is
// logged and nullopt returned; the callers then send the field empty instead of dropping the
// request, so the outcome is left to the server's reply.
std::optional<std::string> LMOtherWebClientManager::encipheredPassword() {
    foundation::Outcome<std::string> password = LMUitily::defaultUitily().getCurrentPassRSApass();
    if (!password) {
        LUMORA_LOG("no enciphered password: %s", password.error().c_str());
        return std::nullopt;
    }
    // Moves the string out of the local outcome, which is discarded right after, and so avoids a
    // copy.
    return std::move(password.value());
}

// --- Personal-space requests ----------------------------------------------------------------------

void LMOtherWebClientManager::getSpaceUserInfo(const std::string& spaceUserID) {
    // Held as a shared_ptr for the length of the call, so the user item can't vanish between the
    // null test and the read of its ID. With no current user the uid field is sent as "0".
    const std::shared_ptr<LMCurrentUserItem> user = LMWebClientManager::defaultWebClient().currentUserItem();
    send(other_spaces::spacePath("user/show.php"),
         LMHttpRequest::Fields{{"sid", spaceUserID}, {"uid", std::to_string(user ? user->ID() : 0)}});
}

// photoIndex and photoCount travel as "idx" and "num", the pattern shared by the paged requests
// here. pageOf reads the same two names back when the reply arrives, so renaming a field means
// changing both places.
void LMOtherWebClientManager::getSpaceUserPhoto(const std::string& spaceUserID, int photoIndex, int photoCount) {
    send(other_spaces::spacePath("photo/photos.php"),
         LMHttpRequest::Fields{
             {"sid", spaceUserID}, {"idx", std::to_string(photoIndex)}, {"num", std::to_string(photoCount)}});
}

// Asks for the dynamics of a space, which dynamicsOf parses; the board messages are fetched by
// getSpaceUserMessage. Both send the viewer as "uid" and the space's owner as "sid", and the page
// reported back carries the "sid".
void LMOtherWebClientManager::getSpaceUserMessageContent(const std::string& userID, const std::string& spaceUserID,
                                                         int messageIndex, int messageCount) {
    send(other_spaces::spacePath("space/dynamics.php"), LMHttpRequest::Fields{{"uid", userID},
                                                                              {"sid", spaceUserID},
                                                                              {"idx", std::to_string(messageIndex)},
                                                                              {"num", std::to_string(messageCount)}});
}

// The reply to this one is parsed by visitorsOf and reaches the screen through
// OnGetSpaceUserRectionForRequest.
void LMOtherWebClientManager::getSpaceUserRecent(const std::string& spaceUserID, int recentIndex, int recentCount) {
    send(other_spaces::spacePath("space/visitors.php"),
         LMHttpRequest::Fields{
             {"sid", spaceUserID}, {"idx", std::to_string(recentIndex)}, {"num", std::to_string(recentCount)}});
}

// The reply to this request and to getSpaceUserDel goes to the screen whole, whatever its code, so
// the screen has to examine the code itself.
void LMOtherWebClientManager::getSpaceUserCreate(const std::string& userID, const std::string& spaceUserID) {
    send(other_spaces::spacePath("user/create.php"),
         LMHttpRequest::Fields{{"uid", userID}, {"sid", spaceUserID}, {"pws", encipheredPassword().value_or("")}});
}

void LMOtherWebClientManager::getSpaceUserDel(const std::string& userID, const std::string& spaceUserID) {
    send(other_spaces::spacePath("user/cancel.php"),
         LMHttpRequest::Fields{{"uid", userID}, {"sid", spaceUserID}, {"pws", encipheredPassword().value_or("")}});
}

void LMOtherWebClientManager::getSpaceUserFollows(const std::string& spaceUserID, int followIndex, int followCount) {
    send(other_spaces::spacePath("user/follows.php"),
         LMHttpRequest::Fields{
             {"sid", spaceUserID}, {"idx", std::to_string(followIndex)}, {"num", std::to_string(followCount)}});
}

// Praises a space. Its "sid" is read back from the request on reply and passed along as an
// LMPraiseRequest, which tells the screen which space the result is for.
void LMOtherWebClientManager::getSpaceUserPraise(const std::string& userID, const std::string& spaceUserID) {
    send(other_spaces::spacePath("user/praise.php"),
         LMHttpRequest::Fields{{"uid", userID}, {"sid", spaceUserID}, {"pws", encipheredPassword().value_or("")}});
}

void LMOtherWebClientManager::getSpaceUserMessage(const std::string& userID, const std::string& spaceUserID,
                                                  int messaageIndex, int messaageCount) {
    send(other_spaces::spacePath("space/messages.php"), LMHttpRequest::Fields{{"uid", userID},
                                                                              {"sid", spaceUserID},
                                                                              {"idx", std::to_string(messaageIndex)},
                                                                              {"num", std::to_string(messaageCount)}});
}

void LMOtherWebClientManager::getSpaceUserMessageGreate(const std::string& userID, const std::string& spaceUserID,
                                                        int messageType, const std::string& messageContent) {
    send(other_spaces::spacePath("space/leavemsg.php"),
         LMHttpRequest::Fields{{"uid", userID},
                               {"sid", spaceUserID},
                               {"type", std::to_string(messageType)},
                               {"c", messageContent},
                               {"pws", encipheredPassword().value_or("")}});
}

// Identifies the message by its id alone; no uid or sid is sent, so the password field is the only
// other thing in the form.
void LMOtherWebClientManager::getSpceeUserMessageDel(const std::string& messageID) {
    send(other_spaces::spacePath("space/delmsg.php"),
         LMHttpRequest::Fields{{"mid", messageID}, {"pws", encipheredPassword().value_or("")}});
}

void LMOtherWebClientManager::getSpceeUserMessageReply(const std::string& userID, const std::string& spaceUserID,
                                                       const std::string& messageID,
                                                       const std::string& messageContent) {
    send(other_spaces::spacePath("space/replymsg.php"),
         LMHttpRequest::Fields{{"uid", userID},
                               {"sid", spaceUserID},
                               {"mid", messageID},
                               {"c", messageContent},
                               {"pws", encipheredPassword().value_or("")}});
}

// The value goes out under "aid", the key spaceReply later gives to pageOf for this path. The
// ownerId reported with the comments is therefore the photoID passed in here.
void LMOtherWebClientManager::getSpacePhotoComments(const std::string& photoID, int commentsIndex, int commentsCount) {
    send(other_spaces::spacePath("photo/comments.php"),
         LMHttpRequest::Fields{
             {"aid", photoID}, {"idx", std::to_string(commentsIndex)}, {"num", std::to_string(commentsCount)}});
}

void LMOtherWebClientManager::getSpacePhotoPraise(const std::string& userID, const std::string& photoAlbumID) {
    send(other_spaces::spacePath("photo/praise.php"),
         LMHttpRequest::Fields{{"uid", userID}, {"aid", photoAlbumID}, {"pws", encipheredPassword().value_or("")}});
}

void LMOtherWebClientManager::getSpacePhotoCommentsGreate(const std::string& userID, const std::string& photoID,
                                                          const std::string& messageContent) {
    // The comment text is percent-escaped before it enters the form, as in the three other calls
    // that leave or reply to a comment. Callers should pass plain text, since text they had
    // escaped already would be escaped a second time.
    send(other_spaces::spacePath("photo/leavecmt.php"),
         LMHttpRequest::Fields{{"uid", userID},
                               {"aid", photoID},
                               {"c", foundation::percentEscape(messageContent, foundation::PercentEscapeSet::UrlText)},
                               {"pws", encipheredPassword().value_or("")}});
}

void LMOtherWebClientManager::getSpacePhotoCommentsDel(const std::string& commentID) {
    send(other_spaces::spacePath("photo/delcmt.php"),
         LMHttpRequest::Fields{{"cid", commentID}, {"pws", encipheredPassword().value_or("")}});
}

void LMOtherWebClientManager::getSpacePhotoCommentsReply(const std::string& userID, const std::string& photoAlbumID,
                                                         const std::string& commentID,
                                                         const std::string& messageContent) {
    // A reply needs both ids: "aid" names the photo and "cid" the comment being answered. Deleting
    // a comment, by contrast, sends the "cid" without an "aid".
    send(other_spaces::spacePath("photo/replycmt.php"),
         LMHttpRequest::Fields{{"uid", userID},
                               {"aid", photoAlbumID},
                               {"cid", commentID},
                               {"c", foundation::percentEscape(messageContent, foundation::PercentEscapeSet::UrlText)},
                               {"pws", encipheredPassword().value_or("")}});
}

// The blog calls mirror the photo ones, with "bid" in place of "aid". Their comment lists share
// commentsOf and differ in the owner key and the delegate method called.
void LMOtherWebClientManager::getSpaceMessageComments(const std::string& diaryID, int commentsIndex,
                                                      int commentsCount) {
    send(other_spaces::spacePath("blog/comments.php"),
         LMHttpRequest::Fields{
             {"bid", diaryID}, {"idx", std::to_string(commentsIndex)}, {"num", std::to_string(commentsCount)}});
}

void LMOtherWebClientManager::getSpaceMessagePraise(const std::string& userID, const std::string& diaryID) {
    send(other_spaces::spacePath("blog/praise.php"),
         LMHttpRequest::Fields{{"uid", userID}, {"bid", diaryID}, {"pws", encipheredPassword().value_or("")}});
}

void LMOtherWebClientManager::getSpaceMessageCommentsGreate(const std::string& userID, const std::string& diaryID,
                                                            const std::string& messageContent) {
    send(other_spaces::spacePath("blog/leavecmt.php"),
         LMHttpRequest::Fields{{"uid", userID},
                               {"bid", diaryID},
                               {"c", foundation::percentEscape(messageContent, foundation::PercentEscapeSet::UrlText)},
                               {"pws", encipheredPassword().value_or("")}});
}

void LMOtherWebClientManager::getSpaceMessageCommentsDel(const std::string& commentID) {
    send(other_spaces::spacePath("blog/delcmt.php"),
         LMHttpRequest::Fields{{"cid", commentID}, {"pws", encipheredPassword().value_or("")}});
}

void LMOtherWebClientManager::getSpaceMessageCommentsReply(const std::string& userID, const std::string& diaryID,
                                                           const std::string& commentID,
                                                           const std::string& messageContent) {
    send(other_spaces::spacePath("blog/replycmt.php"),
         LMHttpRequest::Fields{{"uid", userID},
                               {"bid", diaryID},
                               {"cid", commentID},
                               {"c", foundation::percentEscape(messageContent, foundation::PercentEscapeSet::UrlText)},
                               {"pws", encipheredPassword().value_or("")}});
}

// The direction is accepted but not sent, so the page is determined by photoIndex and photoCount
// alone. The reply's photos arrive without upload times.
void LMOtherWebClientManager::getSpacePhotoScorllPhoto(const std::string& albumID, const std::string& /*direction*/,
                                                       int photoIndex, int photoCount) {
    send(other_spaces::spacePath("photo/photosofalbum.php"),
         LMHttpRequest::Fields{
             {"aid", albumID}, {"idx", std::to_string(photoIndex)}, {"num", std::to_string(photoCount)}});
}

void LMOtherWebClientManager::getSpaceBlockMessage(const std::string& userID, const std::string& diaryID) {
    // This reply is also passed on before the code check, so a failed lookup reaches
    // OnGetSpaceBlockMessage and not the general error callback.
    send(other_spaces::spacePath("blog/detail.php"), LMHttpRequest::Fields{{"uid", userID}, {"bid", diaryID}});
}

void LMOtherWebClientManager::getUserisAnchorsWithID(const std::string& userID) {
    // The uid goes into the query string here, so the URL of the reply ends in more than the path.
    // kindOf still recognises it because it searches for the address inside the URL and doesn't
    // compare the whole.
    send(LMQueryBuilder(LMServiceConfig::spaceRoot() + "interface/getUser.php").add("uid", userID).url(), std::nullopt);
}

void LMOtherWebClientManager::getSpaceUserRank() {
    // Fetches a JSON document from the portal without parameters. rankingReply handles the result,
    // which has its list under "info" and not under "msg" as the space replies do.
    send(LMServiceConfig::portalRoot() + "html/rankingNewMessage.json", std::nullopt);
}

// --- Reply dispatch -----------------------------------------------------------------------------------

namespace {
namespace other_spaces {

// The families of replies that receiveData tells apart. Space covers many endpoints, and Rose
// several, so for these the matched address is needed as well to pick the callback.
enum class Reply { Egg, TopList, PayCheck, StartImage, Ranking, Space, Rose, Anchor };

// The first of these that occurs in the request URL tells the reply's kind (space paths
// end in ".php", so "photo/photos.php" is not taken for "photo/photosofalbum.php").
std::optional<std::pair<Reply, std::string>> kindOf(const std::string& url) {
    // The roots are read on each call and the table is rebuilt from them, so a change of
    // configuration takes effect for the next reply. The price is a few dozen string constructions
    // per reply.
    const std::string roomWeb = LMServiceConfig::roomWebRoot();
    const std::string portal = LMServiceConfig::portalRoot();
    const std::string rose = LMServiceConfig::roseRoot() + "fcgi-bin/";
    // A new personal-space request needs an entry here and a branch in spaceReply. Without the
    // entry its reply is dropped in receiveData; without the branch a successful reply ends in no
    // callback.
    const std::vector<std::pair<Reply, std::string>> order = {
        {Reply::Egg, roomWeb + "eggmobile/"},
        {Reply::TopList, roomWeb + "ios/list/"},
        {Reply::PayCheck, LMServiceConfig::clientRoot() + "chat/paychecks_v_3_xml.php"},
        {Reply::StartImage, portal + "html/urlMessage.json"},
        {Reply::Ranking, portal + "html/rankingNewMessage.json"},
        {Reply::Space, spacePath("user/show.php")},
        {Reply::Space, spacePath("photo/photos.php")},
        {Reply::Space, spacePath("space/dynamics.php")},
        {Reply::Space, spacePath("space/visitors.php")},
        {Reply::Space, spacePath("user/create.php")},
        {Reply::Space, spacePath("user/cancel.php")},
        {Reply::Space, spacePath("user/follows.php")},
        {Reply::Space, spacePath("user/praise.php")},
        {Reply::Space, spacePath("space/messages.php")},
        {Reply::Space, spacePath("space/leavemsg.php")},
        {Reply::Space, spacePath("space/delmsg.php")},
        {Reply::Space, spacePath("space/replymsg.php")},
        {Reply::Rose, rose + "QueryRoseRankingList.fcgi"},
        {Reply::Rose, rose + "GiveRose.fcgi"},
        {Reply::Rose, rose + "GrabTopRoseRank.fcgi"},
        {Reply::Space, spacePath("photo/comments.php")},
        {Reply::Space, spacePath("photo/praise.php")},
        {Reply::Space, spacePath("photo/leavecmt.php")},
        {Reply::Space, spacePath("photo/delcmt.php")},
        {Reply::Space, spacePath("photo/replycmt.php")},
        {Reply::Space, spacePath("blog/comments.php")},
        {Reply::Space, spacePath("blog/praise.php")},
        {Reply::Space, spacePath("blog/leavecmt.php")},
        {Reply::Space, spacePath("blog/delcmt.php")},
        {Reply::Space, spacePath("blog/replycmt.php")},
        {Reply::Space, spacePath("photo/photosofalbum.php")},
        {Reply::Space, spacePath("blog/detail.php")},
        {Reply::Anchor, LMServiceConfig::spaceRoot() + "interface/getUser.php"},
    };
    for (const auto& [kind, prefix] : order) {
        // Returns the table's address, not the URL received. It therefore has no query string,
        // which is what lets spaceReply and the Rose case test how it ends.
        if (url.find(prefix) != std::string::npos) return std::make_pair(kind, prefix);
    }
    return std::nullopt;
}

// Folds a missing body and unparsable text into one JSON null. The handlers thus receive a value
// in each case and don't deal with parse errors themselves.
foundation::Json parsed(const std::optional<std::string>& body) {
    if (!body) return nullptr;
    foundation::Outcome<foundation::Json> value = foundation::json::parse(*body);
    return value ? std::move(value.value()) : foundation::Json(nullptr);
}

// The second argument is the text to fall back on when the localisation table has no entry for the
// key.
std::string networkErrorText() {
    return foundation::Localization::shared().localizedString("ERROR_NETWORK_SET_NETWORK",
                                                              "无法连接网络，请配置您的网络重新尝试！");
}

}  // namespace other_spaces
}  // namespace

// Entry point for answered requests. The notification's name is the request URL, from which kindOf
// finds the family; the switch then calls the delegate directly or through a handler that parses
// the body first.
void LMOtherWebClientManager::receiveData(const foundation::Notification& reply) {
    const std::shared_ptr<const LMHttpRequest> request = LMHttpRequest::of(reply);
    // A notification that carries no request has nothing to read, so it is ignored.
    if (!request) return;
    // Only this request leaves the core's list; other managers' requests stay in flight.
    LMWebClientManager::defaultWebClient().removeRequest(request);
    // Bodies are decoded as GB18030, so Chinese text arrives correctly converted for the handlers
    // below. The pay check is the exception: it takes the raw bytes of the response.
    const std::optional<std::string> body = request->responseString(foundation::TextEncoding::Gb18030);
    const std::optional<std::pair<other_spaces::Reply, std::string>> kind = other_spaces::kindOf(reply.name);
    // An address outside the table ends here without a callback. The request has been removed from
    // the core's list by then, so it doesn't linger there.
    if (!kind) return;
    // May be null when no screen is attached. The Egg, Rose and Anchor cases test it here, while
    // the handler methods are called without a test and spaceReply and rankingReply fetch the
    // delegate on their own.
    LMOtherWebClientDelegate* screen = delegate();

    switch (kind->first) {
    case other_spaces::Reply::Egg: {
        if (!screen) return;
        // All egg endpoints share one table entry, so the script name in the URL decides the
        // callback. The body is handed over as undecoded text, not as JSON. A script that matches
        // none of the three is ignored.
        if (reply.name.find("get_useregg.php") != std::string::npos) {
            screen->OnUserEggState(body);
        } else if (reply.name.find("egg_check.php") != std::string::npos) {
            screen->OnBeginEggCheck(body);
        } else if (reply.name.find("get_paycash.php") != std::string::npos) {
            screen->OnEndEggCheck(body);
        }
        return;
    }
    case other_spaces::Reply::TopList: topListReply(reply.name, other_spaces::parsed(body)); return;
    case other_spaces::Reply::PayCheck: payCheckReply(reply.name, request->responseData()); return;
    case other_spaces::Reply::StartImage: startImageReply(other_spaces::parsed(body)); return;
    case other_spaces::Reply::Ranking: rankingReply(body); return;
    // The parsed JSON is a temporary that lives until spaceReply returns, so the references
    // payloadList takes into it stay valid for the whole dispatch.
    case other_spaces::Reply::Space: spaceReply(kind->second, *request, other_spaces::parsed(body)); return;
    case other_spaces::Reply::Rose: {
        if (!screen) return;
        const foundation::Json answer = other_spaces::parsed(body);
        if (kind->second.ends_with("QueryRoseRankingList.fcgi")) {
            screen->OnGetUserFlowerInfo(answer);
        } else if (kind->second.ends_with("GiveRose.fcgi")) {
            screen->OnGetUserFlowerGiveRose(answer);
        } else {
            // Reached for GrabTopRoseRank.fcgi, the one remaining Rose entry in the table. Another
            // Rose address added there would land here too unless it gets its own test.
            screen->OnGetUserFlowerGrabTopRoseRank(answer);
        }
        return;
    }
    case other_spaces::Reply::Anchor:
        if (screen) screen->OnGetUserIsAnchors(other_spaces::parsed(body));
        return;
    }
}

// Entry point for failed requests. Egg and top-list screens first get their own callback with
// nullopt in place of a body, then the general error callback runs for these and for all other
// failures. A screen of the first kind thus hears of one failure twice.
void LMOtherWebClientManager::receiveErro(const foundation::Notification& failure) {
    const std::shared_ptr<const LMHttpRequest> request = LMHttpRequest::of(failure);
    // Unlike receiveData, this goes on without a request, because the name alone is enough to
    // report the failure.
    if (request) LMWebClientManager::defaultWebClient().removeRequest(request);
    const std::string& name = failure.name;
    // A failure is named after the URL with "Error" appended, and the 5 is the length of that
    // suffix. "…/show.phpError" turns back into "…/show.php". Leaving the suffix on would pass a
    // wrong URL to topListAsked.
    const std::string url = name.ends_with("Error") ? name.substr(0, name.size() - 5) : name;
    // The name holds the URL, which can include query values, so it is redacted before it reaches
    // the log.
    LUMORA_LOG("receiveErro notif.name:%s", foundation::redactUrl(name).c_str());
    const std::optional<std::pair<other_spaces::Reply, std::string>> kind = other_spaces::kindOf(url);
    if (kind && kind->first == other_spaces::Reply::Egg) {
        if (LMOtherWebClientDelegate* screen = delegate()) {
            if (url.find("get_useregg.php") != std::string::npos) {
                screen->OnUserEggState(std::nullopt);
            } else if (url.find("egg_check.php") != std::string::npos) {
                screen->OnBeginEggCheck(std::nullopt);
            } else if (url.find("get_paycash.php") != std::string::npos) {
                screen->OnEndEggCheck(std::nullopt);
            }
        }
    } else if (kind && kind->first == other_spaces::Reply::TopList) {
        if (LMOtherWebClientDelegate* screen = delegate()) {
            // Which list was asked for is recovered from the URL. If that isn't possible, a
            // default LMTopListRequest is passed so the screen still learns of the failure.
            screen->OnTopListForRequest(std::nullopt, topListAsked(url).value_or(LMTopListRequest{}));
        }
    }
    // The delegate of the moment: a callback above may have changed it.
    if (LMOtherWebClientDelegate* screen = delegate())
        screen->OnGetSpaceAllErrorCode("-1", other_spaces::networkErrorText());
}

// Chooses the delegate callback for a personal-space reply from the end of its path. Four
// endpoints are passed on first, then the reply's code is checked, and the endpoints after that
// can rely on success. A branch for a new endpoint belongs below the check unless its screen wants
// failures in its own callback.
void LMOtherWebClientManager::spaceReply(const std::string& path, const LMHttpRequest& request,
                                         const foundation::Json& reply) {
    LMOtherWebClientDelegate* screen = delegate();
    if (!screen) return;
    // Compares the end of the path including the folder. "praise.php" alone would fit the user,
    // photo and blog endpoints alike, so the folder has to be part of each tail.
    const auto is = [&path](std::string_view tail) { return path.ends_with(tail); };

    // Replies passed whole without looking at their code.
    if (is("user/create.php")) return screen->OnGetSpaceUserGreateResults(reply);
    if (is("user/cancel.php")) return screen->OnGetSpaceUserDelResults(reply);
    if (is("user/praise.php")) {
        // The sid comes from the request's form, which ties the result to the space that was
        // praised even if the screen has since moved on.
        return screen->OnGetSpaceUserPraiseResultsForRequest(reply,
                                                             LMPraiseRequest{lm_web_directory::formValue(request, "sid")});
    }
    if (is("blog/detail.php")) return screen->OnGetSpaceBlockMessage(reply);

    // Any code other than kSuccessCode stops here and becomes a general error with the server's
    // own code and message. In that case "msg" is read as the text to show, whereas in the
    // successful list replies it is the object holding the list.
    if (foundation::json::stringValue(reply, "code") != kSuccessCode) {
        return screen->OnGetSpaceAllErrorCode(foundation::json::stringValue(reply, "code"),
                                              other_spaces::converted(reply, "msg"));
    }
    if (is("user/show.php")) return screen->OnGetSpaceUserInfo(reply);
    if (is("photo/photos.php"))
        return screen->OnGetSpaceUserPhotoForRequest(other_spaces::photosOf(reply, true),
                                                     other_spaces::pageOf(request, "sid"));
    if (is("space/dynamics.php")) {
        return screen->OnGetSpaceUserMessageContentForRequest(other_spaces::dynamicsOf(reply),
                                                              other_spaces::pageOf(request, "sid"));
    }
    if (is("space/visitors.php"))
        return screen->OnGetSpaceUserRectionForRequest(other_spaces::visitorsOf(reply),
                                                       other_spaces::pageOf(request, "sid"));
    if (is("user/follows.php"))
        return screen->OnGetSpaceUserFollowForRequest(other_spaces::followsOf(reply),
                                                      other_spaces::pageOf(request, "sid"));
    if (is("space/messages.php")) {
        // Passes the "messages" list with comments false, which selects the board's key names and
        // reads the message type.
        return screen->OnGetSpaceUserMessageForRequest(
            other_spaces::messagesOf(other_spaces::payloadList(reply, "messages"), false),
            other_spaces::pageOf(request, "sid"));
    }
    if (is("space/leavemsg.php")) return screen->OnGetSpaceUserMessageGreate(reply);
    if (is("space/delmsg.php")) return screen->OnGetSpaceUserMessageDel(reply);
    if (is("space/replymsg.php")) return screen->OnGetSpaceUserMessageReply(reply);
    if (is("photo/comments.php"))
        return screen->OnGetSpacePhotoCommentsForRequest(other_spaces::commentsOf(reply),
                                                         other_spaces::pageOf(request, "aid"));
    if (is("photo/praise.php")) {
        return screen->OnGetSpacePhotoCommentsPraiseResultsForRequest(
            reply, LMPraiseRequest{lm_web_directory::formValue(request, "aid")});
    }
    if (is("photo/leavecmt.php")) return screen->OnGetSpacePhotoCommentsGreate(reply);
    if (is("photo/delcmt.php")) return screen->OnGetSpacePhotoCommentsDel(reply);
    if (is("photo/replycmt.php")) return screen->OnGetSpacePhotoCommentsReply(reply);
    if (is("blog/comments.php")) {
        return screen->OnGetSpaceMessageCommentsForRequest(other_spaces::commentsOf(reply),
                                                           other_spaces::pageOf(request, "bid"));
    }
    if (is("blog/praise.php")) {
        return screen->OnGetSpaceMessageCommentsPraiseResultsForRequest(
            reply, LMPraiseRequest{lm_web_directory::formValue(request, "bid")});
    }
    if (is("blog/leavecmt.php")) return screen->OnGetSpaceMessageCommentsGreate(reply);
    if (is("blog/delcmt.php")) return screen->OnGetSpaceMessageCommentsDel(reply);
    if (is("blog/replycmt.php")) return screen->OnGetSpaceMessageCommentsReply(reply);
    if (is("photo/photosofalbum.php")) {
        // Same parser as for photos.php, but without times, and the page's owner is the album
        // under "aid" instead of the space under "sid".
        return screen->OnGetSpacePhotoScorllForRequest(other_spaces::photosOf(reply, false),
                                                       other_spaces::pageOf(request, "aid"));
    }
}

// Turns the ranking document into user items and a period title. It doesn't look at a code, so an
// absent or malformed document reaches the screen as an empty list.
void LMOtherWebClientManager::rankingReply(const std::optional<std::string>& body) {
    LMOtherWebClientDelegate* screen = delegate();
    // Asks whether the screen implements the callback before any parsing. If it doesn't, the body
    // is dropped and currentString_ keeps its earlier value.
    if (!screen || !screen->implements(LMOtherWebClientDelegate::Selector::OnGetSpaceUserRank)) return;
    const foundation::Json reply = other_spaces::parsed(body);
    LMOtherWebClientDelegate::Users users;
    const foundation::Json* info = foundation::json::member(reply, "info");
    if (info != nullptr && info->is_array()) {
        for (const foundation::Json& entry : *info) {
            auto user = std::make_shared<LMPhotoUserItem>();
            user->space_uid = other_spaces::text(entry, "user_id");
            user->space_acatar = other_spaces::text(entry, "photo_path");
            user->isspace = foundation::json::boolValue(entry, "state");
            user->rose_amount = other_spaces::text(entry, "rose_amount");
            user->space_nick = other_spaces::text(entry, "user_nick");
            users.push_back(std::move(user));
        }
    }
    // Set before the callback, so the title already matches the new list when the screen is told.
    // A period of "12" gives "第 12 期", which is then run through the app's string conversion.
    currentString_ = LMStringCategory::currentAppLocatiString("第 " + other_spaces::text(reply, "period") + " 期");
    screen->OnGetSpaceUserRank(users);
}
