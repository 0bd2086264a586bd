// The show-wall manager: personal spaces (profiles, photos, dynamics, visitors, follows,
// praise, the message board, comments, the photo pager, the rose ranking, anchors), the
// golden-egg game, anchors' pay checks, the top lists, roses and the start image.
//
//   auto& other = LMOtherWebClientManager::defaultWebClient();
//   other.setDelegate(this);                       // the visible screen, not owned
//   other.getSpaceUserPhoto("900001", 0, 12);
//   // later, on the main thread: OnGetSpaceUserPhotoForRequest(photos, {"900001", 0, 12})
//   //                            -> OnGetSpaceUserPhoto(photos) unless overridden
//
// Requests go through the web manager's request core with this manager as their reply
// target; every callback reaches the delegate of the moment on the main thread. Replies of
// the rankings, searches, space pages and praises also carry what their request asked, so
// a screen can drop an answer it no longer waits for.
#pragma once

#include "LumoraModel/services/LMWebClientManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class LMBaseItem;
class LMPhotoItem;
class LMPhotoMessagesItem;
class LMPhotoUserItem;
class LMPhtotDynamicsItem;

// What a top-list request asked: list type 0 recharge, 1 gift consumption, 2 room logins;
// period 0 day, 1 week, 2 month, 3 year.
struct LMTopListRequest {
    int listType = 0;
    int period = 0;
};

// What a page of a space asked: the space owner (or the photo, album or diary whose
// comments or photos are paged) and the page.
struct LMSpacePageRequest {
    std::string ownerId{};
    int index = 0;
    int count = 0;
};

// What a praise request praised: the space owner, photo or diary id.
struct LMPraiseRequest {
    std::string praisedId{};
};

// A page of photo or diary comments.
struct LMSpaceComments {
    std::vector<std::shared_ptr<LMPhotoMessagesItem>> dataArray{};
    foundation::Json pnum{};  // as the reply gave them
    foundation::Json cnum{};
};

// The visible screen (all optional, empty by default; sent on the main thread).
class LMOtherWebClientDelegate {
public:
    // Callbacks whose presence changes what the manager does.
    enum class Selector { OnGetSpaceUserRank };

    using TopList = std::optional<std::vector<std::shared_ptr<LMBaseItem>>>;
    using Photos = std::vector<std::shared_ptr<LMPhotoItem>>;
    using Dynamics = std::vector<std::shared_ptr<LMPhtotDynamicsItem>>;
    using Users = std::vector<std::shared_ptr<LMPhotoUserItem>>;
    using Messages = std::vector<std::shared_ptr<LMPhotoMessagesItem>>;

    virtual ~LMOtherWebClientDelegate() = default;
    // Whether the screen implements the callback (the ranking is read only for one that
    // does).
    virtual bool implements(Selector) const { return false; }

    // Egg game, pay checks, top lists. A top list holds LMUserItem (recharge and gift
    // lists) or LMRoomItem (room logins); nullopt when the request failed.
    virtual void OnTopList(const TopList&) {}
    virtual void OnTopListForRequest(const TopList& list, const LMTopListRequest& /*asked*/) { OnTopList(list); }
    // The reply body; nullopt when the request failed.
    virtual void OnUserEggState(const std::optional<std::string>&) {}
    virtual void OnBeginEggCheck(const std::optional<std::string>&) {}
    virtual void OnEndEggCheck(const std::optional<std::string>&) {}
    // Attribute texts of the last "wage" element; null when there is none.
    virtual void OnSelectPayCheck(const foundation::Json& /*wage*/) {}
    virtual void OnGetPayCheck(const std::optional<std::string>& /*recode*/,
                               const std::optional<std::string>& /*msg*/) {}

    // Personal spaces. "Reply" arguments are the whole parsed reply.
    virtual void OnGetSpaceUserRank(const Users&) {}
    virtual void OnGetSpaceUserInfo(const foundation::Json& /*reply*/) {}
    virtual void OnGetSpaceUserPhoto(const Photos&) {}
    virtual void OnGetSpaceUserPhotoForRequest(const Photos& photos, const LMSpacePageRequest& /*asked*/) {
        OnGetSpaceUserPhoto(photos);
    }
    virtual void OnGetSpaceUserMessageContent(const Dynamics&) {}
    virtual void OnGetSpaceUserMessageContentForRequest(const Dynamics& dynamics, const LMSpacePageRequest& /*asked*/) {
        OnGetSpaceUserMessageContent(dynamics);
    }
    virtual void OnGetSpaceUserRection(const Users&) {}
    virtual void OnGetSpaceUserRectionForRequest(const Users& visitors, const LMSpacePageRequest& /*asked*/) {
        OnGetSpaceUserRection(visitors);
    }
    virtual void OnGetSpaceUserGreateResults(const foundation::Json& /*reply*/) {}
    virtual void OnGetSpaceUserDelResults(const foundation::Json& /*reply*/) {}
    virtual void OnGetSpaceUserFollow(const Users&) {}
    virtual void OnGetSpaceUserFollowForRequest(const Users& follows, const LMSpacePageRequest& /*asked*/) {
        OnGetSpaceUserFollow(follows);
    }
    virtual void OnGetSpaceUserPraiseResults(const foundation::Json& /*reply*/) {}
    virtual void OnGetSpaceUserPraiseResultsForRequest(const foundation::Json& reply,
                                                       const LMPraiseRequest& /*asked*/) {
        OnGetSpaceUserPraiseResults(reply);
    }
    virtual void OnGetSpaceUserMessage(const Messages&) {}
    virtual void OnGetSpaceUserMessageForRequest(const Messages& messages, const LMSpacePageRequest& /*asked*/) {
        OnGetSpaceUserMessage(messages);
    }
    virtual void OnGetSpaceUserMessageGreate(const foundation::Json& /*reply*/) {}
    virtual void OnGetSpaceUserMessageDel(const foundation::Json& /*reply*/) {}
    virtual void OnGetSpaceUserMessageReply(const foundation::Json& /*reply*/) {}
    virtual void OnGetSpacePhotoComments(const LMSpaceComments&) {}
    virtual void OnGetSpacePhotoCommentsForRequest(const LMSpaceComments& comments,
                                                   const LMSpacePageRequest& /*asked*/) {
        OnGetSpacePhotoComments(comments);
    }
    virtual void OnGetSpacePhotoCommentsPraiseResults(const foundation::Json& /*reply*/) {}
    virtual void OnGetSpacePhotoCommentsPraiseResultsForRequest(const foundation::Json& reply,
                                                                const LMPraiseRequest& /*asked*/) {
        OnGetSpacePhotoCommentsPraiseResults(reply);
    }
    virtual void OnGetSpacePhotoCommentsGreate(const foundation::Json& /*reply*/) {}
    virtual void OnGetSpacePhotoCommentsDel(const foundation::Json& /*reply*/) {}
    virtual void OnGetSpacePhotoCommentsReply(const foundation::Json& /*reply*/) {}
    virtual void OnGetSpaceMessageComments(const LMSpaceComments&) {}
    virtual void OnGetSpaceMessageCommentsForRequest(const LMSpaceComments& comments,
                                                     const LMSpacePageRequest& /*asked*/) {
        OnGetSpaceMessageComments(comments);
    }
    virtual void OnGetSpaceMessageCommentsPraiseResults(const foundation::Json& /*reply*/) {}
    virtual void OnGetSpaceMessageCommentsPraiseResultsForRequest(const foundation::Json& reply,
                                                                  const LMPraiseRequest& /*asked*/) {
        OnGetSpaceMessageCommentsPraiseResults(reply);
    }
    virtual void OnGetSpaceMessageCommentsGreate(const foundation::Json& /*reply*/) {}
    virtual void OnGetSpaceMessageCommentsDel(const foundation::Json& /*reply*/) {}
    virtual void OnGetSpaceMessageCommentsReply(const foundation::Json& /*reply*/) {}
    virtual void OnGetSpacePhotoScorll(const Photos&) {}
    virtual void OnGetSpacePhotoScorllForRequest(const Photos& photos, const LMSpacePageRequest& /*asked*/) {
        OnGetSpacePhotoScorll(photos);
    }
    virtual void OnGetSpaceBlockMessage(const foundation::Json& /*reply*/) {}
    virtual void OnGetUserIsAnchors(const foundation::Json& /*reply*/) {}

    // Roses: the whole parsed reply.
    virtual void OnGetUserFlowerInfo(const foundation::Json& /*reply*/) {}
    virtual void OnGetUserFlowerGrabTopRoseRank(const foundation::Json& /*reply*/) {}
    virtual void OnGetUserFlowerGiveRose(const foundation::Json& /*reply*/) {}

    // A refused space request (its "code" and "msg") or a failed request ("-1").
    virtual void OnGetSpaceAllErrorCode(const std::string& /*code*/, const std::string& /*errorMessage*/) {}
};

class LMOtherWebClientManager : public LMWebClientHTTPDelegate {
public:
    static constexpr const char* kSuccessCode = "A00006";
    static constexpr const char* kRoseVersion = "3.0.814.0";
    static constexpr size_t kRosePieceLength = 32;  // UTF-16 units enciphered per block
    static constexpr double kStartImageTimeout = 3;
    static constexpr const char* kStartImageMD5Key = "DefalutImageMD5";
    static constexpr const char* kStartImagePathKey = "DefalutImage";

    static LMOtherWebClientManager& defaultWebClient();

    LMOtherWebClientManager();
    ~LMOtherWebClientManager() override;
    LMOtherWebClientManager(const LMOtherWebClientManager&) = delete;
    LMOtherWebClientManager& operator=(const LMOtherWebClientManager&) = delete;

    // Main thread.
    LMOtherWebClientDelegate* delegate() const { return delegate_; }
    void setDelegate(LMOtherWebClientDelegate* delegate) { delegate_ = delegate; }
    // Title of the ranking's current period, from the last ranking reply.
    const std::string& currentString() const { return currentString_; }
    void setCurrentString(std::string value) { currentString_ = std::move(value); }

    // --- Personal spaces (ids are decimal texts) ------------------------------------------

    void getSpaceUserInfo(const std::string& spaceUserID);
    void getSpaceUserPhoto(const std::string& spaceUserID, int photoIndex, int photoCount);
    void getSpaceUserMessageContent(const std::string& userID, const std::string& spaceUserID, int messageIndex,
                                    int messageCount);
    void getSpaceUserRecent(const std::string& spaceUserID, int recentIndex, int recentCount);
    void getSpaceUserCreate(const std::string& userID, const std::string& spaceUserID);
    void getSpaceUserDel(const std::string& userID, const std::string& spaceUserID);
    void getSpaceUserFollows(const std::string& spaceUserID, int followIndex, int followCount);
    void getSpaceUserPraise(const std::string& userID, const std::string& spaceUserID);
    void getSpaceUserMessage(const std::string& userID, const std::string& spaceUserID, int messaageIndex,
                             int messaageCount);
    void getSpaceUserMessageGreate(const std::string& userID, const std::string& spaceUserID, int messageType,
                                   const std::string& messageContent);
    void getSpceeUserMessageDel(const std::string& messageID);
    void getSpceeUserMessageReply(const std::string& userID, const std::string& spaceUserID,
                                  const std::string& messageID, const std::string& messageContent);
    void getSpacePhotoComments(const std::string& photoID, int commentsIndex, int commentsCount);
    void getSpacePhotoPraise(const std::string& userID, const std::string& photoAlbumID);
    void getSpacePhotoCommentsGreate(const std::string& userID, const std::string& photoID,
                                     const std::string& messageContent);
    void getSpacePhotoCommentsDel(const std::string& commentID);
    void getSpacePhotoCommentsReply(const std::string& userID, const std::string& photoAlbumID,
                                    const std::string& commentID, const std::string& messageContent);
    void getSpaceMessageComments(const std::string& diaryID, int commentsIndex, int commentsCount);
    void getSpaceMessagePraise(const std::string& userID, const std::string& diaryID);
    void getSpaceMessageCommentsGreate(const std::string& userID, const std::string& diaryID,
                                       const std::string& messageContent);
    void getSpaceMessageCommentsDel(const std::string& commentID);
    void getSpaceMessageCommentsReply(const std::string& userID, const std::string& diaryID,
                                      const std::string& commentID, const std::string& messageContent);
    // The direction is not sent.
    void getSpacePhotoScorllPhoto(const std::string& albumID, const std::string& direction, int photoIndex,
                                  int photoCount);
    void getSpaceBlockMessage(const std::string& userID, const std::string& diaryID);
    void getUserisAnchorsWithID(const std::string& userID);
    void getSpaceUserRank();

    // --- Egg game, pay checks, top lists ----------------------------------------------------

    void getUserEggState(const std::string& userID, const std::string& roomID);
    void beginEggCheck(const std::string& userID, const std::string& roomID);
    void endEggCheck(const std::string& userID, const std::string& roomID);
    void selectPayChecks(const std::string& userID, const std::string& roomID);
    void getPayChecks(const std::string& userID, const std::string& roomID);
    // Nothing is sent for a list type outside 0-2 or a period outside 0-3.
    void getListWithTypeId(int listType, int dateTypeId);

    // --- Roses ------------------------------------------------------------------------------------

    void getUserFlowerInfo(int64_t userID);
    void getUserFlowerGiving(int64_t userID, const std::string& sendUserId, const std::string& flowerCount);
    void getUserFlowerGrabtop(int64_t userID, const std::string& flowerCount, int flowerType);
    // The text in pieces of 32 UTF-16 units, each enciphered with the bundle's public key,
    // the Base64 texts joined; nullopt when a piece cannot be enciphered.
    std::optional<std::string> getRsaPassWord(std::string_view text);

    // --- Start image --------------------------------------------------------------------------------

    // Asks for the start-image description; a new identifier starts its download.
    void getDefautImageData();
    // Downloads on a background queue; a 2xx image is stored as Documents/<md5Value>.png
    // and remembered in the user defaults (on the main thread). Nothing changes otherwise.
    void downLoadImage(const std::string& url, const std::string& md5Value);

    // --- Replies ------------------------------------------------------------------------------------

    void receiveData(const foundation::Notification& reply) override;
    void receiveErro(const foundation::Notification& failure) override;

    // Tests: delegate and current string cleared, downloads waited for.
    void resetForTesting();

private:
    void send(const std::string& url, std::optional<LMHttpRequest::Fields> fields);
    void sendEgg(const std::string& page, const std::string& userID, const std::string& roomID);
    void sendRose(const std::string& page, const foundation::Json& message);
    std::optional<std::string> encipheredPassword();
    void spaceReply(const std::string& path, const LMHttpRequest& request, const foundation::Json& reply);
    void rankingReply(const std::optional<std::string>& body);
    void topListReply(const std::string& url, const foundation::Json& reply);
    // The list type and period a top-list URL asked for; nullopt for another page.
    static std::optional<LMTopListRequest> topListAsked(const std::string& url);
    void payCheckReply(const std::string& url, const std::string& bytes);
    void startImageReply(const foundation::Json& reply);
    void saveStartImage(const std::string& bytes, const std::string& md5Value);

    LMOtherWebClientDelegate* delegate_ = nullptr;
    std::string currentString_;
    // The platform's global background queue for the start-image download.
    foundation::OperationQueue backgroundQueue_{"otherBackground"};
    foundation::OwnerToken token_;  // last: posted work for this object dies with it
};
