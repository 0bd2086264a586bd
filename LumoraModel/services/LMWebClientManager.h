// The web manager: the request core every manager sends its web requests through, the
// image download queue, and the state the whole application reads (current user,
// versions, traffic counters, script tables, anchor classes, activities), with the
// service layer's launch, exit and logout duties.
//
// Request core
// ------------
//   class MyManager : public LMWebClientHTTPDelegate {
//       void load() {
//           auto& web = LMWebClientManager::defaultWebClient();
//           web.API(LMQueryBuilder(LMServiceConfig::payRoot() + "check.php").add("uid", id).url(), std::nullopt, this);
//       }
//       void receiveData(const foundation::Notification& n) override {   // main thread
//           auto request = LMHttpRequest::of(n);   // n.name is the URL text passed above
//           ...
//       }
//       void receiveErro(const foundation::Notification& n) override;     // n.name ends in "Error"
//   };
//
// - Nothing is sent, and nothing will be posted, while the network check says there is no
//   network.
// - API escapes only what cannot stand in a URL (and keeps %XX escapes); NEWAPI sends the
//   text as it is. Fields (even none) make a POST unless a method is given; their order is
//   kept on the wire.
// - The reply is posted on the main thread under the caller's URL text exactly as passed
//   (a failure under that text + "Error"), with the request as userInfo
//   (LMHttpRequest::of) and as sender. It reaches the reply targets bound to that request
//   when it was sent, each once: the target passed, or for the calls without one the
//   httpDelegate at sending time. Other requests' targets never see it. (The core observes
//   every name once and, while it posts a reply, hands it to that request's targets; so
//   requests in flight add no observers to the notification centre.)
// - A request equal to one in flight (URL, method, fields, body) is not sent again; its
//   caller's target is bound to the one in flight and answered by its reply.
// - A status other than 2xx is a failure. The no-progress limit is the configuration's
//   httpTimeout. A request leaves requestList when its answer is delivered (removeRequest
//   by a handler is then harmless).
// - The send operations may be called on any thread; replies always arrive on the main
//   thread. A reply target must be destroyed on the main thread (its observers die with
//   it); it never hears of a reply after that.
#pragma once

#include "LumoraModel/model/LMAtomicProperty.h"
#include "LumoraModel/services/LMHttpRequest.h"
#include "LumoraModel/services/LMRequestsInFlight.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Xml.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class LMBaseItem;
class LMCurrentUserItem;
class LMDownImageOperation;
class LMFlowNumItem;
class LMHotUserItem;
class LMHotUserThemeItem;
class LMRecommentAppItem;
class LMRoomItem;

// Receives the replies of the requests it was bound to (all optional).
class LMWebClientHTTPDelegate {
public:
    virtual ~LMWebClientHTTPDelegate();
    virtual void receiveData(const foundation::Notification& /*reply*/) {}
    virtual void receiveErro(const foundation::Notification& /*failure*/) {}
    // Declared only; the core never sends it.
    virtual void refresh() {}

    // Lives as long as this object; the core's observers for it die with it.
    const foundation::OwnerToken& httpReplyToken() const { return httpReplyToken_; }

private:
    foundation::OwnerToken httpReplyToken_;
};

// --- Directory services: the lookups' listeners and what a reply's request asked ----------

// The room manager's side of the room address lookup (it registers itself; main thread).
class LMRoomLookupListener {
public:
    virtual ~LMRoomLookupListener() = default;
    // The current room item holds the room's chat-room address.
    virtual void enterRoom() {}
    virtual void onGetRoomLoginInfoFailed(const std::string& /*reason*/) {}
};

// The media manager's side of the media-address, room-information and carrier lookups.
class LMMediaLookupListener {
public:
    virtual ~LMMediaLookupListener() = default;
    // The media-address answer (GB18030 text decoded); nullopt when the request failed.
    virtual void OnGetRoomAvsAdress(const std::optional<std::string>& /*text*/) {}
    // The room-information text; nullopt when none arrived.
    virtual void OnGetRoomMicCifInfo(const std::optional<std::string>& /*text*/) {}
    virtual void OnCheckNetWorkType(int /*networkType*/) {}
};

// What a room or anchor search asked, handed back with its answer so a screen can drop the
// answer of a search it no longer shows.
struct LMSearchRequest {
    enum class Kind { RoomName, RoomID, Anchor };
    Kind kind = Kind::RoomName;
    std::string text{};  // the name, the room id in decimal, the anchor key
    int index = 0;       // anchors: the first entry asked for
};

// The visible screen (all optional, empty by default; sent on the main thread).
class LMWebClientDelegate {
public:
    using RoomList = std::optional<std::vector<std::shared_ptr<LMRoomItem>>>;
    using AnchorList = std::vector<std::shared_ptr<LMHotUserItem>>;

    virtual ~LMWebClientDelegate() = default;

    // Sent by the web manager's directory services.
    virtual void OnRecommentAppList(const std::vector<std::shared_ptr<LMRecommentAppItem>>&) {}
    virtual void OnPopularityAnchorList(const foundation::Json& /*anchors*/) {}
    virtual void OnVersionUpdate(const std::string& /*content*/, int /*type*/) {}
    virtual void OnRecommentRoomList() {}
    virtual void OnMediaRecommentRoomList() {}
    virtual void OnRoomTopCountList(const RoomList&) {}
    virtual void OnSearchIDResult(const RoomList&) {}
    virtual void OnSearchNameResult(const RoomList&) {}
    virtual void OnGetRoomInfo(const foundation::Json& /*keyValues*/) {}
    virtual void OnActivityList(bool /*loaded*/) {}
    virtual void OnAnchorsThemeList(const std::vector<std::shared_ptr<LMHotUserThemeItem>>&) {}
    virtual void OnAnchorsList(const AnchorList&, const std::string& /*themeId*/) {}
    virtual void OnAnchorsSearchNameResult(const AnchorList&) {}
    // The same answers with what their search asked; by default they go on to the forms
    // above.
    virtual void OnSearchNameResultForRequest(const RoomList& rooms, const LMSearchRequest& /*asked*/) {
        OnSearchNameResult(rooms);
    }
    virtual void OnSearchIDResultForRequest(const RoomList& rooms, const LMSearchRequest& /*asked*/) {
        OnSearchIDResult(rooms);
    }
    virtual void OnAnchorsSearchNameResultForRequest(const AnchorList& anchors, const LMSearchRequest& /*asked*/) {
        OnAnchorsSearchNameResult(anchors);
    }
    // Online anchors: ID, curmic and hallid set.
    virtual void OnAnchorsSearchOnLine(const AnchorList&) {}
    virtual void OnSearchHotWord(const foundation::Json&) {}
    virtual void OnSearchAnchorsHotWord(const foundation::Json&) {}
    virtual void OnStoreAnchorsType(int /*type*/, bool /*isSuc*/, const std::string& /*errMessage*/) {}
    virtual void OnStoreRoomListRefresh() {}
    virtual void OnRecentRoomListRefresh() {}
    // Sent by other parts of the system.
    virtual void OnApplicationDidEnterBackground() {}
    virtual void OnApplicationWillResignActive() {}
    virtual void OnApplicationWillEnterForeground() {}
    virtual void OnNetWorkStatus(int /*networkType*/) {}
    virtual void OnUpdateRoomDynamicInfoView(int64_t /*themeId*/) {}
    virtual void OnRoomListRefresh(int64_t /*themeId*/) {}
    virtual void OnRefreshThemeList() {}
    virtual void OnGetGiftListSuc() {}
    // Declared, never sent.
    virtual void rechargeSuc() {}
    virtual void OnActivityAPNS(const foundation::Json&) {}
    virtual void OnUpgrade(const foundation::Json&) {}
    virtual void applicationDidBecomeActive() {}
};

// What a send operation asks for. `url` is the caller's text and the reply's name.
struct LMWebRequest {
    std::string url{};
    // API: escape what cannot stand in a URL; NEWAPI: send the text as it is.
    bool escapeUrl = true;
    // nullopt: no field dictionary (GET); a value, even empty: POST with these fields.
    std::optional<LMHttpRequest::Fields> fields{};
    // Empty: by the fields; otherwise used as it is, also with fields.
    std::string method{};
    std::optional<foundation::HttpCookie> cookie{};
    // A body the caller encoded (a GB18030 form, an image); replaces the fields on the wire.
    std::optional<std::string> body{};
    std::string contentType{};  // with `body`; empty: a UTF-8 form
};

class LMWebClientManager : public LMWebClientHTTPDelegate {
public:
    // The transport under the core: starts a request; the completion runs later on the
    // main thread. The default is foundation::HttpClient::shared().
    using Transport = std::function<void(foundation::HttpRequest, foundation::HttpClient::Completion)>;

    struct BlockRequestEntry {
        std::string url;
        std::optional<LMHttpRequest::Fields> postData;
    };

    static LMWebClientManager& defaultWebClient();

    LMWebClientManager();
    ~LMWebClientManager();
    LMWebClientManager(const LMWebClientManager&) = delete;
    LMWebClientManager& operator=(const LMWebClientManager&) = delete;

    // --- Request core --------------------------------------------------------------------

    LMWebClientHTTPDelegate* httpDelegate() const;
    void setHttpDelegate(LMWebClientHTTPDelegate* delegate);

    // Without a target named: the reply goes to httpDelegate as it is at this call.
    void API(const std::string& url, std::optional<LMHttpRequest::Fields> parameters);
    void NEWAPI(const std::string& url, std::optional<LMHttpRequest::Fields> parameters);
    void API(const std::string& url, std::optional<LMHttpRequest::Fields> parameters,
             const foundation::HttpCookie& httpCookie);
    void API(const std::string& url, std::optional<LMHttpRequest::Fields> parameters, const std::string& method);
    // The same with the reply target named (null: nobody is answered).
    void API(const std::string& url, std::optional<LMHttpRequest::Fields> parameters,
             LMWebClientHTTPDelegate* target);
    void NEWAPI(const std::string& url, std::optional<LMHttpRequest::Fields> parameters,
                LMWebClientHTTPDelegate* target);
    // Every send operation ends here.
    void send(LMWebRequest request, LMWebClientHTTPDelegate* target);

    // Block-style request: fields travel as header fields of a POST; the answer is only
    // logged. Not used by the managers.
    void APIBlock(const std::string& url, std::optional<LMHttpRequest::Fields> parameters);

    // An equal request (see LMHttpRequest::isEqualTo) is in flight.
    bool isRequestingWithRequest(const LMHttpRequest& request) const;
    // Takes it out of requestList (nothing when it is not there).
    void removeRequest(const std::shared_ptr<const LMHttpRequest>& request);
    void removeRequest(const LMHttpRequest* request);
    // Delivery of an ended request (main thread).
    void requestFinished(const std::shared_ptr<LMHttpRequest>& request);
    void requestFailed(const std::shared_ptr<LMHttpRequest>& request);
    void failHandle(const std::string& error, const std::shared_ptr<LMHttpRequest>& request);

    // Requests in flight, in the order they were started.
    std::vector<std::shared_ptr<LMHttpRequest>> requestList() const;
    std::vector<BlockRequestEntry> blockRequestList() const;
    // Guards requestList and blockRequestList; recursive, so a holder may call the
    // operations above.
    std::recursive_mutex& requestListLock() const { return requestListLock_; }

    void setTransport(Transport transport);

    // --- Image downloads ---------------------------------------------------------------------

    foundation::OperationQueue& downImageQueue() { return downImageQueue_; }
    void addDownImageWithImageUrl(const std::string& url, int saveLocalType);
    void addDownImageWithImageUrl(const std::string& url, int saveLocalType, std::shared_ptr<LMBaseItem> objectItem);
    void addOperationAtdownImageQueue(std::shared_ptr<LMDownImageOperation> operation);

    // --- State ---------------------------------------------------------------------------------

    LMWebClientDelegate* delegate() const { return delegate_.load(); }
    void setDelegate(LMWebClientDelegate* delegate) { delegate_.store(delegate); }

    std::shared_ptr<LMCurrentUserItem> currentUserItem() const { return currentUserItem_.get(); }
    // A user given up leaves its entered room: the room lists the user and the user holds the
    // room, so neither would ever be freed.
    void setCurrentUserItem(std::shared_ptr<LMCurrentUserItem> item);
    LM_ATOMIC_SCALAR(int, networkType, setNetworkType, 0)
    LM_ATOMIC_SCALAR(bool, isGetNerWorkType, setIsGetNerWorkType, false)
    LM_ATOMIC_OBJECT(std::string, currentVersion, setCurrentVersion)
    LM_ATOMIC_OBJECT(std::string, nnewVersion, setNnewVersion)
    LM_ATOMIC_OBJECT(std::optional<std::string>, updateContent, setUpdateContent)
    LM_ATOMIC_OBJECT(std::string, upgradeAddress, setUpgradeAddress)
    LM_ATOMIC_SCALAR(bool, isFirstLanuch, setIsFirstLanuch, false)
    LM_ATOMIC_SCALAR(bool, isEnterBackground, setIsEnterBackground, false)
    LM_ATOMIC_OBJECT(std::shared_ptr<LMFlowNumItem>, flowNumItem, setFlowNumItem)
    LM_ATOMIC_OBJECT(std::shared_ptr<const std::string>, string_GB, setString_GB)
    LM_ATOMIC_OBJECT(std::shared_ptr<const std::string>, string_BIG5, setString_BIG5)

public:
    // Main thread only.
    const std::optional<std::vector<std::shared_ptr<LMRecommentAppItem>>>& appList() const { return appList_; }
    void setAppList(std::optional<std::vector<std::shared_ptr<LMRecommentAppItem>>> list) { appList_ = std::move(list); }
    // Arrays of activity dictionaries (null when none).
    const foundation::Json& activityList() const { return activityList_; }
    void setActivityList(foundation::Json list) { activityList_ = std::move(list); }
    const foundation::Json& periousActivityList() const { return periousActivityList_; }
    void setPeriousActivityList(foundation::Json list) { periousActivityList_ = std::move(list); }
    const foundation::Json& popularityAntorList() const { return popularityAntorList_; }
    void setPopularityAntorList(foundation::Json list) { popularityAntorList_ = std::move(list); }
    // Anchor classes by class id.
    std::map<std::string, std::shared_ptr<LMHotUserThemeItem>>& hotUserDicTheme() { return hotUserDicTheme_; }
    void setHotUserDicTheme(std::map<std::string, std::shared_ptr<LMHotUserThemeItem>> themes) {
        hotUserDicTheme_ = std::move(themes);
    }
    // Held around each script conversion of a text.
    std::mutex& localLock() { return localLock_; }

    // --- Launch, exit and logout --------------------------------------------------------

    void didFinishLaunching();
    void applicationWillTerminate();
    // currentUserItem and httpDelegate nil, image downloads cancelled (requests in flight
    // go on).
    void clearData();
    void logOutLumora();
    void logOutCurrentUser();
    bool getUserIsLogOut();
    // First launch of this version (also stores the version).
    bool isNewVersionWithLocal();
    bool hasNewVersion();
    // "<father>,<son>" channel ids, "" for a missing one.
    std::string getChannelId();
    std::string channelId() { return getChannelId(); }
    // The push device token (bytes); nil is ignored.
    void saveDeviceToken(const std::optional<std::vector<uint8_t>>& token);
    std::optional<std::vector<uint8_t>> getDeviceToken();
    // A remote notification's payload ({"aps": {"type": 1, ...}}).
    void receiveRemoteNotification(const foundation::Json& userInfo);
    // The version check of the update service.
    void getLumoraVersionIsCheckNetWork(bool checkNetWork);
    // Tell the delegate on the main thread (callable from any thread).
    void OnStoreRoomListRefresh();
    void OnRecentRoomListRefresh();
    bool hasNewActivity();
    void newActivityIsRead();
    // The distribution store's install report.
    void updateKuaiYongData();

    // Installs the one LMServices object of the process unless it is installed already (the
    // launch does so before the first screen loads: what a screen asks while the window is
    // built reaches the managers), and points the outside kits at the configured service.
    static void installServices();

    // Tests: back to the state of a new manager for the current home and configuration
    // (requests in flight are forgotten, their completions ignored; downloads cancelled).
    void resetForTesting();

    // --- Directory services (LMWebClientManagerDirectory.cpp, LMWebClientManagerAnchors.cpp) ---
    // Rooms and room addresses, media addresses, room information and the carrier; anchor
    // classes, pages, search, online states and bookmarks; hot words; the version check;
    // activities; recommended applications and rooms; popular anchors; the word-list file;
    // the web recharge order. Requests go through the core with this manager as their
    // reply target; every answer is handled on the main thread.

public:
    static constexpr int kProductID = 12;

    // The managers that hear the room lookups (not owned; main thread; null: nobody).
    LMRoomLookupListener* roomLookupListener() const { return roomLookupListener_; }
    void setRoomLookupListener(LMRoomLookupListener* listener) { roomLookupListener_ = listener; }
    LMMediaLookupListener* mediaLookupListener() const { return mediaLookupListener_; }
    void setMediaLookupListener(LMMediaLookupListener* listener) { mediaLookupListener_ = listener; }

    // Reply routing of this manager's requests.
    void receiveData(const foundation::Notification& reply) override;
    void receiveErro(const foundation::Notification& failure) override;

    // Room address: false without a network; else the lookup starts on the main thread
    // and its answer reaches the room lookup listener. Any thread.
    bool loginRoomWithID(int64_t roomID);
    void getRoomIPWithRoomID(int64_t roomID);
    void getRoomIPWithRoomIDPart2(int64_t roomID);
    // Room searches and lists of the room-list service.
    void searchRoomListAccordeName(const std::string& name);
    void searchRoomListAccordeID(int64_t roomID);
    void getMediaRecommentList(int64_t roomID);
    void getRoomTopCountList(int count);
    // Media-server addresses and microphone configuration of a room; the carrier.
    void getAvsAdressWithRoomID(int64_t roomID);
    void getRoomInfo(int64_t roomID);
    void getNetWorkType();
    // "联通" for carrier 4 or 5, else "电信".
    std::string networkTypeString();

    // Room-list answers: the reply's XML, routed by what the request selected.
    void getNewTLSInfoResulta(const foundation::Notification& reply);
    void getNewTLSInfoResultaFail(const foundation::Notification& failure);
    // The addr, port, property and addr_info node lists of an address answer.
    void OnNEWSearchRoomIP(const std::vector<std::vector<foundation::XmlNode>>& nodes);
    // Hall elements of a search (nullopt: the search failed).
    void searchRoomWithNameResult(const std::optional<std::vector<foundation::XmlNode>>& halls,
                                  const LMSearchRequest& asked);
    void searchRoomWithIDResult(const std::optional<std::vector<foundation::XmlNode>>& halls,
                                const LMSearchRequest& asked);
    void RoomTopCountList(const std::vector<foundation::XmlNode>& halls);
    void MediaRecomentRoomList(const std::vector<foundation::XmlNode>& halls);
    // Room information (response bytes; nullopt when none arrived) and the carrier answer.
    void OnGetRoomInfo(const std::optional<std::string>& bytes);
    void OnGetNetWorkType(const std::optional<std::string>& text);

    // Theme directory of the room-list service (nothing starts it).
    void getRoomThemeList();
    void getRoomThemeListPart2();
    void reGetRoomThemeList();
    // "&peak=" for the themes (ids joined by ","), at most once an hour ("recommendTime").
    void getRoomListRecommendWithTID(const std::string& themeIDs);
    void getRoomListWithThemeID(const std::string& themeID);  // "&node_id="
    void getRoomListAnyamicInfoWithNodeID(const std::string& nodeID);  // "&get_node_users="

    // Anchor service.
    void getHotUserThemeList();
    void getHotUserList(const std::string& classID, int index, int count);
    void getSearchanchorsList(const std::string& key, int index, int count);
    void getHotUserOnline(const std::vector<std::string>& anchorIDs);
    void getSaveAnchorsList();
    void switchSaveAnchors(bool add, int64_t anchorID);
    // Hot search words of rooms ("hall") and anchors: a background request outside the
    // core; the delegate of the moment hears the parsed list on the main thread.
    void getSearchHotWord();
    void getSearchAnchorsHotWord();
    void OnHotUserUrlInfoResulta(const foundation::Notification& reply);
    void OnHotUserUrlInfoResultaError(const foundation::Notification& failure);
    void OnHotUserTheme(const std::optional<std::string>& text);
    void onHotUserList(const std::optional<std::string>& text);
    void onAnchorsSearchList(const std::optional<std::string>& text, const LMSearchRequest& asked);
    void onAnchorSearchOnline(const std::optional<std::string>& text);
    void onSaveAnchorsList(const std::optional<std::string>& text);
    void onSaveDelAnchorsResults(const std::optional<std::string>& text);
    void onHotWordList(const std::optional<std::string>& text);
    void onHotAnchorsWordList(const std::optional<std::string>& text);

    // Version, activities, applications, rooms, popular anchors (getLumoraVersionIsCheckNetWork
    // is above).
    void OnVersionUpdate(const std::optional<std::string>& text);
    // At most once an hour (user default "ActivityListTime").
    void getActivityList();
    void ActivityList(const std::optional<std::string>& text);
    void getRecommentAppList();
    void OnRecommentAppList(const std::optional<std::string>& bytes);
    void sortRecommentAppList();
    void getRecommentRoomList();
    void RecommentRoomList(const std::optional<std::string>& text);
    void getPopularityAnchorList();
    void reGetPopularityAnthorList();
    void OnPopularityAnchorList(const std::optional<std::string>& text);

    // Word-list file: the bundled copy into Documents unless a sound one is there; the
    // current one from the service, installed only when it is a whole, sound list.
    void moveIllegalWordKqw();
    void getIllegalWordKQW();
    void installDownloadedWordList(const std::string& body);

    // The web recharge page's order for a product (points and money texts as the product
    // item holds them, its pay type 1-4); nullopt for another pay type or without a
    // current user.
    std::optional<foundation::HttpRequest> getRechargeWUXIAN(std::string_view proUPoint, std::string_view proMoney,
                                                             int currentPayType);

private:
    // The reply target for the directory requests: this manager, also as httpDelegate.
    void sendDirectory(const std::string& url, std::optional<LMHttpRequest::Fields> fields, bool escaped = false);
    void sendHotWords(const std::string& type, void (LMWebClientManager::*handler)(const std::optional<std::string>&));
    void resetDirectoryForTesting();

    LMRoomLookupListener* roomLookupListener_ = nullptr;
    LMMediaLookupListener* mediaLookupListener_ = nullptr;
    // The platform's global background queue for the hot-word requests.
    foundation::OperationQueue backgroundQueue_{"webBackground"};

private:
    void initState();
    static void bind(LMHttpRequest& request, LMWebClientHTTPDelegate* target);  // list lock held
    // List lock held.
    std::shared_ptr<LMHttpRequest> findEqualLocked(const LMHttpRequest& request) const;
    void unlistLocked(const LMHttpRequest* request);
    // The transport's completion of a request the core sent.
    void answer(LMHttpRequest* sent, const foundation::HttpResponse& response);
    void complete(const std::shared_ptr<LMHttpRequest>& request, const foundation::HttpResponse& response);
    // Unlists the request and delivers it to the targets it had.
    void post(const std::shared_ptr<LMHttpRequest>& request, bool failure);
    void relay(const foundation::Notification& notification);

    mutable std::recursive_mutex requestListLock_;
    // The requests in flight by the hash of the URL (LMHttpRequest::urlHash_, made once per
    // request), for the duplicate check; their listedOrder_ gives requestList's order.
    LMRequestsInFlight requestsByUrl_;
    // A request sent is held by requestsByUrl_ while listed, then here until its answer
    // (removeRequest or a reset unlisted it first): its completion holds only its address.
    std::vector<std::shared_ptr<LMHttpRequest>> unlistedUnanswered_;
    uint64_t listedCount_ = 0;
    std::vector<BlockRequestEntry> blockRequestList_;
    uint64_t generation_ = 0;  // a reset's completions of earlier requests are ignored
    Transport transport_;
    LMAtomicValue<std::shared_ptr<LMCurrentUserItem>> currentUserItem_;

    mutable std::mutex httpDelegateMutex_;
    LMWebClientHTTPDelegate* httpDelegate_ = nullptr;
    std::weak_ptr<void> httpDelegateAlive_;

    foundation::OperationQueue downImageQueue_{"downImage"};

    std::atomic<LMWebClientDelegate*> delegate_{nullptr};
    std::optional<std::vector<std::shared_ptr<LMRecommentAppItem>>> appList_;
    foundation::Json activityList_;
    foundation::Json periousActivityList_;
    foundation::Json popularityAntorList_;
    std::map<std::string, std::shared_ptr<LMHotUserThemeItem>> hotUserDicTheme_;
    std::mutex localLock_;

    foundation::OwnerToken token_;  // last: posted work for this object dies with it
};
