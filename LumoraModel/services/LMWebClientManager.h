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
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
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
    virtual void OnAnchorsSearchOnLine(const foundation::Json& /*states*/) {}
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

class LMWebClientManager {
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

    LM_ATOMIC_OBJECT(std::shared_ptr<LMCurrentUserItem>, currentUserItem, setCurrentUserItem)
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

    // The one LMServices object of the process, installed (again) now.
    static void installServices();

    // Tests: back to the state of a new manager for the current home and configuration
    // (requests in flight are forgotten, their completions ignored; downloads cancelled).
    void resetForTesting();

private:
    void initState();
    static void bind(LMHttpRequest& request, LMWebClientHTTPDelegate* target);  // list lock held
    // List lock held.
    std::shared_ptr<LMHttpRequest> findEqualLocked(const LMHttpRequest& request) const;
    void unlistLocked(const LMHttpRequest* request);
    void complete(const std::shared_ptr<LMHttpRequest>& request, const foundation::HttpResponse& response);
    void post(const std::shared_ptr<LMHttpRequest>& request, bool failure);
    void relay(const foundation::Notification& notification);

    mutable std::recursive_mutex requestListLock_;
    std::list<std::shared_ptr<LMHttpRequest>> requestList_;
    // requestList_ by URL, for the duplicate check.
    std::unordered_multimap<std::string_view, std::shared_ptr<LMHttpRequest>> requestsByUrl_;
    std::vector<BlockRequestEntry> blockRequestList_;
    uint64_t generation_ = 0;  // a reset's completions of earlier requests are ignored
    Transport transport_;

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
