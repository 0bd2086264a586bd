// LMWebClientManager: the request core and the image download queue.
#include "LumoraModel/services/LMWebClientManager.h"

#include "LumoraModel/model/LMDownImageOperation.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/services/LMManagerReset.h"
#include "LumoraModel/services/LMQueryBuilder.h"
#include "LumoraModel/model/LMServiceConfig.h"
#include "platform/foundation/Encoding.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <utility>

namespace {

constexpr int kDownImageQueueWidth = 2;
constexpr std::string_view kPost = "POST";
constexpr std::string_view kGet = "GET";

// The manager once made (a reply target's destructor must not make it).
std::atomic<LMWebClientManager*> madeManager{nullptr};

// The default transport. The constructor, a reset and setTransport() with an empty function all go
// back to it.
void startOnSharedClient(foundation::HttpRequest request, foundation::HttpClient::Completion completion) {
    foundation::HttpClient::shared().start(std::move(request), std::move(completion));
}

}  // namespace

// Empties the reply slot if it still points at this target; a slot that has since passed to
// another target is left alone. Going through madeManager instead of defaultWebClient() keeps the
// destructor from creating a manager.
LMWebClientHTTPDelegate::~LMWebClientHTTPDelegate() {
    LMWebClientManager* core = madeManager.load();
    if (core != nullptr && core->httpDelegate() == this) core->setHttpDelegate(nullptr);
}

LMWebClientManager& LMWebClientManager::defaultWebClient() {
    // Lives until the process ends: reply targets and other managers use it up to then.
    static LMWebClientManager* const manager = [] {
        auto* made = new LMWebClientManager;
        // Published after the constructor has returned, so a target being destroyed on another
        // thread sees either null or a finished manager.
        madeManager.store(made);
        LMManagerReset::add([made] { made->resetForTesting(); });
        return made;
    }();
    return *manager;
}

// Registers relay() as one observer with an empty name and no object; relay() itself filters what
// it is given by object and name, so targets need no registration of their own.
LMWebClientManager::LMWebClientManager() : transport_(&startOnSharedClient) {
    downImageQueue_.setMaxConcurrentOperationCount(kDownImageQueueWidth);
    blockRequestList_.reserve(10);
    foundation::NotificationCenter::defaultCenter().addObserver(
        token_, "", nullptr, [this](const foundation::Notification& notification) { relay(notification); });
    initState();
}

LMWebClientManager::~LMWebClientManager() = default;

void LMWebClientManager::resetForTesting() {
    {
        std::lock_guard<std::recursive_mutex> lock(requestListLock_);
        // Completions compare this number with the one noted at their send. A request sent in
        // generation 4 and answered after the reset to 5 is dropped without a notification.
        ++generation_;
        requestsByUrl_.forEach([&](const std::shared_ptr<LMHttpRequest>& request) {
            // The targets go, but the request object must stay: the transport's completion still
            // holds a raw pointer to it, so it moves to unlistedUnanswered_ until that completion
            // arrives.
            request->targets_ = {};
            request->listed_ = false;
            unlistedUnanswered_.push_back(request);  // dropped by its completion
        });
        requestsByUrl_.clear();
        // These entries can simply be dropped, as the completions of block requests hold copies of
        // their URL and parameters and no pointer into the list.
        blockRequestList_.clear();
        transport_ = &startOnSharedClient;
    }
    setHttpDelegate(nullptr);
    downImageQueue_.cancelAllOperations();
    // Waits for running downloads after requestListLock_ has been released, so an operation that
    // needs that lock can still finish. The state is reset below once the queue is idle.
    downImageQueue_.waitUntilAllOperationsAreFinished();
    resetDirectoryForTesting();
    initState();
}

// --- Reply target slot -------------------------------------------------------------------------

LMWebClientHTTPDelegate* LMWebClientManager::httpDelegate() const {
    std::lock_guard<std::mutex> lock(httpDelegateMutex_);
    // The slot is a raw pointer, so the weak token decides whether it may be used: once the
    // target's token has expired this reads as null.
    return httpDelegateAlive_.expired() ? nullptr : httpDelegate_;
}

void LMWebClientManager::setHttpDelegate(LMWebClientHTTPDelegate* delegate) {
    // Pointer and token change under one lock, so a reader never pairs the new pointer with the
    // old target's token.
    std::lock_guard<std::mutex> lock(httpDelegateMutex_);
    httpDelegate_ = delegate;
    httpDelegateAlive_ = delegate != nullptr ? delegate->httpReplyToken().weak() : std::weak_ptr<void>();
}

// --- Sending -----------------------------------------------------------------------------------

void LMWebClientManager::API(const std::string& url, std::optional<LMHttpRequest::Fields> parameters) {
    // The slot is read now, at the send: setting another delegate later does not redirect this
    // reply.
    API(url, std::move(parameters), httpDelegate());
}

void LMWebClientManager::NEWAPI(const std::string& url, std::optional<LMHttpRequest::Fields> parameters) {
    NEWAPI(url, std::move(parameters), httpDelegate());
}

void LMWebClientManager::API(const std::string& url, std::optional<LMHttpRequest::Fields> parameters,
                             const foundation::HttpCookie& httpCookie) {
    send(LMWebRequest{.url = url, .fields = std::move(parameters), .cookie = httpCookie}, httpDelegate());
}

void LMWebClientManager::API(const std::string& url, std::optional<LMHttpRequest::Fields> parameters,
                             const std::string& method) {
    send(LMWebRequest{.url = url, .fields = std::move(parameters), .method = method}, httpDelegate());
}

void LMWebClientManager::API(const std::string& url, std::optional<LMHttpRequest::Fields> parameters,
                             LMWebClientHTTPDelegate* target) {
    send(LMWebRequest{.url = url, .fields = std::move(parameters)}, target);
}

void LMWebClientManager::NEWAPI(const std::string& url, std::optional<LMHttpRequest::Fields> parameters,
                                LMWebClientHTTPDelegate* target) {
    // With escapeUrl off the text goes out exactly as given, so the caller must have escaped it
    // already.
    send(LMWebRequest{.url = url, .escapeUrl = false, .fields = std::move(parameters)}, target);
}

void LMWebClientManager::send(LMWebRequest asked, LMWebClientHTTPDelegate* target) {
    // Without a network the request is neither listed nor sent, and no target gets a reply or an
    // error from here.
    if (LMUitily::defaultUitily().examineNetWorkStatus() == 0) return;

    // An explicit method wins. Otherwise the presence of fields or a body decides, not their
    // content: a field set that is present but empty still gives POST, and nullopt for both gives
    // GET.
    std::string method =
        !asked.method.empty() ? std::move(asked.method) : std::string(asked.fields || asked.body ? kPost : kGet);
    // Most URL texts have nothing to escape: the request then keeps one string for both.
    std::shared_ptr<LMHttpRequest> request;
    if (asked.escapeUrl && !LMQueryBuilder::isEscapedUrlText(asked.url)) {
        // Made before asked.url is moved from: the request keeps the original text, which names
        // its notification, beside the escaped one.
        std::string url = LMQueryBuilder::escapeUrlText(asked.url);
        request = std::make_shared<LMHttpRequest>(std::move(asked.url), std::move(url), std::move(method),
                                                  std::move(asked.fields), std::move(asked.cookie),
                                                  std::move(asked.body), std::move(asked.contentType));
    } else {
        // asked.method may have been moved out above, so the chosen method is passed on its own.
        request = std::make_shared<LMHttpRequest>(LMHttpRequest::UrlIsName(), std::move(asked), std::move(method));
    }
    // Read before the lock is taken, since the first use of the configuration may have to read its
    // file.
    const double timeout = LMServiceConfig::httpTimeout();

    // Held across the search, the listing and the transport call, so two threads cannot both list
    // equal requests. It is recursive, so a transport that answers at once can enter answer() on
    // this thread.
    std::lock_guard<std::recursive_mutex> lock(requestListLock_);
    if (const std::shared_ptr<LMHttpRequest> inFlight = findEqualLocked(*request)) {
        LUMORA_LOG("=========是相同的请求---==========url:%s", foundation::redactUrl(request->url()).c_str());
        // Joins the request already under way. If A and then B ask for the same thing, one wire
        // request goes out and its reply reaches both; the new request object is discarded.
        bind(*inFlight, target);
        return;
    }
    // Target, order and generation are all set before the transport is called, because the answer
    // may arrive during that call.
    bind(*request, target);
    request->listed_ = true;
    request->listedOrder_ = listedCount_++;
    request->sentGeneration_ = generation_;
    LMHttpRequest* const sent = request.get();
    // The hash is read through `sent`, as `request` is being moved from in the same call and the
    // order in which arguments are evaluated is not fixed. The table now owns the object that the
    // completion will name by raw pointer.
    requestsByUrl_.insert(sent->urlHash_, std::move(request));
    // The wire request is made straight into the transport's argument. Two pointers: the
    // completion keeps them in place, with no allocation of its own.
    transport_(sent->wireRequest(timeout),
               [this, sent](const foundation::HttpResponse& response) { answer(sent, response); });
}

// Entry point of the transport's completion. It takes the owning pointer back from where it is
// kept, the table or unlistedUnanswered_, and then completes the request after giving up its lock.
void LMWebClientManager::answer(LMHttpRequest* sent, const foundation::HttpResponse& response) {
    std::shared_ptr<LMHttpRequest> request;
    {
        std::lock_guard<std::recursive_mutex> lock(requestListLock_);
        // Tells unlistLocked() that no completion is pending any more, so it need not keep the
        // request.
        sent->answered_ = true;
        if (sent->listed_) {
            sent->listed_ = false;
            request = requestsByUrl_.erase(sent->urlHash_, sent);
        } else {
            // The request was removed or reset before its reply came. After a plain removal the
            // generation still matches, so the reply is delivered to the bound targets all the
            // same.
            const auto held = std::find_if(unlistedUnanswered_.begin(), unlistedUnanswered_.end(),
                                           [&](const std::shared_ptr<LMHttpRequest>& r) { return r.get() == sent; });
            if (held == unlistedUnanswered_.end()) return;
            // Fills the gap with the last element instead of shifting the rest; the order of this
            // list has no meaning. If the found element is the last one, it is already empty and
            // is just popped.
            request = std::move(*held);
            *held = std::move(unlistedUnanswered_.back());
            unlistedUnanswered_.pop_back();
        }
        // A reset since the send forgot the request: unlisted, no targets.
        if (sent->sentGeneration_ != generation_) return;
    }
    complete(request, response);
}

void LMWebClientManager::bind(LMHttpRequest& request, LMWebClientHTTPDelegate* target) {
    // A null target is allowed: the request runs and its notification is posted, but no target is
    // called. A target already bound is not added again, so asking twice while in flight brings it
    // one reply. Callers hold requestListLock_.
    if (target == nullptr || request.targets_.contains(target)) return;
    request.targets_.add(LMHttpRequest::Target{target, target->httpReplyToken().weak()});
}

void LMWebClientManager::setTransport(Transport transport) {
    std::lock_guard<std::recursive_mutex> lock(requestListLock_);
    // Requests already sent keep the completion they were given; the new transport applies from
    // the next send.
    transport_ = transport ? std::move(transport) : Transport(&startOnSharedClient);
}

// --- The list ----------------------------------------------------------------------------------

std::shared_ptr<LMHttpRequest> LMWebClientManager::findEqualLocked(const LMHttpRequest& request) const {
    // At most one listed request is equal to any other: an equal one is never listed twice.
    // Requests with another URL under the same hash are told apart by isEqualTo.
    const std::shared_ptr<LMHttpRequest>* listed =
        requestsByUrl_.find(request.urlHash_, [&](const LMHttpRequest& other) { return other.isEqualTo(request); });
    return listed != nullptr ? *listed : nullptr;
}

void LMWebClientManager::unlistLocked(const LMHttpRequest* request) {
    // Makes a second removal harmless: post() calls this also for requests that answer() has
    // already unlisted.
    if (!request->listed_) return;
    request->listed_ = false;
    // The table holds a shared pointer to `request`: it is let go last, or kept for the
    // completion still to come.
    std::shared_ptr<LMHttpRequest> held = requestsByUrl_.erase(request->urlHash_, request);
    // An unanswered request must outlive its place in the table, because the completion will still
    // use its raw pointer.
    if (held && !held->answered_) unlistedUnanswered_.push_back(std::move(held));
}

bool LMWebClientManager::isRequestingWithRequest(const LMHttpRequest& request) const {
    std::lock_guard<std::recursive_mutex> lock(requestListLock_);
    // Looks at the ordinary list; requests made by APIBlock() are kept apart and do not count
    // here.
    return findEqualLocked(request) != nullptr;
}

// Does not cancel the transfer or unbind targets. Its effect is that an equal request sent
// afterwards goes out on the wire instead of joining this one.
void LMWebClientManager::removeRequest(const LMHttpRequest* request) {
    if (request == nullptr) return;
    std::lock_guard<std::recursive_mutex> lock(requestListLock_);
    unlistLocked(request);
}

void LMWebClientManager::removeRequest(const std::shared_ptr<const LMHttpRequest>& request) {
    removeRequest(request.get());
}

std::vector<std::shared_ptr<LMHttpRequest>> LMWebClientManager::requestList() const {
    std::vector<std::shared_ptr<LMHttpRequest>> list;
    {
        std::lock_guard<std::recursive_mutex> lock(requestListLock_);
        list.reserve(requestsByUrl_.size());
        requestsByUrl_.forEach([&](const std::shared_ptr<LMHttpRequest>& request) { list.push_back(request); });
    }
    // The table is keyed by URL hash, so the send order is restored from listedOrder_. If 7, 8 and
    // 9 were listed and 8 has been answered, the result is 7, 9. The sort works on the copy, after
    // the lock is released.
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a->listedOrder_ < b->listedOrder_; });
    return list;
}

std::vector<LMWebClientManager::BlockRequestEntry> LMWebClientManager::blockRequestList() const {
    std::lock_guard<std::recursive_mutex> lock(requestListLock_);
    return blockRequestList_;
}

// --- Delivery ----------------------------------------------------------------------------------

void LMWebClientManager::complete(const std::shared_ptr<LMHttpRequest>& request,
                                  const foundation::HttpResponse& response) {
    // Stored before either handler runs, so targets can read the reply from the request they are
    // handed.
    request->response_ = response;
    request->ended_ = true;
    if (request->failed()) {
        requestFailed(request);
    } else {
        requestFinished(request);
    }
}

namespace {

// The reply the core is posting on this thread, and the targets it goes to.
struct Delivery {
    const LMHttpRequest* request = nullptr;
    const foundation::Notification* notification = nullptr;
    bool failure = false;
    LMHttpRequest::Targets targets;
    bool relayed = false;
};
// One per thread, so replies posted on different threads do not mix. It points into the stack
// frame of the running post(), which puts the outer value back when replies are nested.
thread_local Delivery* currentDelivery = nullptr;

}  // namespace

void LMWebClientManager::post(const std::shared_ptr<LMHttpRequest>& request, bool failure) {
    LMHttpRequest::Targets targets;
    {
        std::lock_guard<std::recursive_mutex> lock(requestListLock_);
        // Unlisting and taking the targets happen under one lock. Otherwise an equal send could
        // join this request after its targets were taken and never hear of the reply; now it
        // starts a new request. A second post of the same request finds no targets left.
        unlistLocked(request.get());
        std::swap(targets, request->targets_);
    }
    // A success posts the request's own notification (its name is not copied) unless that
    // one is being posted already; a failure is named by the text + "Error".
    const bool own = !failure && !request->reply_.userInfo.has_value();
    std::optional<foundation::Notification> other;
    // The spare notification covers failures and nested posts. A request named "getList" fails as
    // "getListError" and keeps the plain name for a nested success.
    if (!own) other.emplace(foundation::Notification{failure ? request->name() + "Error" : request->name(),
                                                      request.get(), {}});
    foundation::Notification& notification = own ? request->reply_ : *other;
    // Receivers get shared ownership of the request through userInfo. In the request's own
    // notification this is a cycle, which the guard below breaks.
    notification.userInfo.emplace<std::shared_ptr<const LMHttpRequest>>(request);
    Delivery delivery{request.get(), &notification, failure, std::move(targets), false};
    struct Current {
        Delivery* outer;
        foundation::Notification& posted;
        // A scope guard: the outer delivery comes back and userInfo is emptied even if an observer
        // throws.
        Current(Delivery* now, foundation::Notification& notification)
            : outer(currentDelivery), posted(notification) {
            currentDelivery = now;
        }
        ~Current() {
            currentDelivery = outer;
            posted.userInfo.reset();  // the request's own notification must not hold it
        }
    } current(&delivery, notification);
    // relay() has to run inside this call and on this thread, since `delivery` lives in this
    // frame.
    foundation::NotificationCenter::defaultCenter().post(notification);
}

void LMWebClientManager::relay(const foundation::Notification& notification) {
    Delivery* const delivery = currentDelivery;
    // Ignores posts that are not the current reply: none in progress, already relayed, or about
    // another object. A different notification object is accepted if it carries the same name, so
    // a copy works as well as the original.
    if (delivery == nullptr || delivery->relayed || notification.object != delivery->request ||
        (&notification != delivery->notification && notification.name != delivery->notification->name))
        return;
    delivery->relayed = true;  // a target posting the same name again reaches nobody twice
    delivery->targets.forEach([&](const LMHttpRequest::Target& target) {
        if (target.alive.expired()) return;  // destroyed meanwhile (on this thread, the main one)
        // The flag chooses the callback, so a request whose own name happens to end in "Error" is
        // still delivered as a success.
        if (delivery->failure) {
            target.delegate->receiveErro(notification);
        } else {
            target.delegate->receiveData(notification);
        }
    });
}

void LMWebClientManager::requestFinished(const std::shared_ptr<LMHttpRequest>& request) { post(request, false); }

void LMWebClientManager::requestFailed(const std::shared_ptr<LMHttpRequest>& request) {
    // Frees the place in the list before the failure is announced, so a target that retries from
    // receiveErro() sends anew. After answer() it is already unlisted and this does nothing.
    removeRequest(request.get());
    failHandle(request->errorText(), request);
}

void LMWebClientManager::failHandle(const std::string& error, const std::shared_ptr<LMHttpRequest>& request) {
    LUMORA_LOG("request %s failed: %s", foundation::redactUrl(request->url()).c_str(), error.c_str());
    // Both paths end in post(); `error` itself is just logged, and receivers take the details from
    // the request.
    post(request, true);
}

// --- Block-style request ------------------------------------------------------------------------

void LMWebClientManager::APIBlock(const std::string& url, std::optional<LMHttpRequest::Fields> parameters) {
    foundation::HttpRequest request;
    request.url = LMQueryBuilder::escapeUrlText(url);
    request.timeout = LMServiceConfig::httpTimeout();
    if (parameters) {
        request.method = "POST";
        request.headers = *parameters;
    }
    // Lets missing and empty parameters compare as equal: a call with nullopt while one with an
    // empty set is in flight counts as a repeat.
    static const LMHttpRequest::Fields none;
    const auto samePostData = [&](const std::optional<LMHttpRequest::Fields>& listed) {
        return (listed ? *listed : none) == (parameters ? *parameters : none);
    };

    std::lock_guard<std::recursive_mutex> lock(requestListLock_);
    for (const BlockRequestEntry& entry : blockRequestList_) {
        if (entry.url == url && samePostData(entry.postData)) {
            LUMORA_LOG("=========是相同的请求block---==========url:%s", foundation::redactUrl(url).c_str());
            // A repeat is dropped altogether. There is no target to join, since the reply of a
            // block request is not handed to anyone.
            return;
        }
    }
    // Listed before the transport is called, so a completion that runs at once finds its entry to
    // remove.
    blockRequestList_.push_back(BlockRequestEntry{url, parameters});
    // Captures copies, as the entry may be gone by the time the reply comes, and the generation,
    // so that a reply from before a reset returns without touching the new list or logging.
    transport_(std::move(request), [this, url, parameters, generation = generation_](
                                       const foundation::HttpResponse& response) {
        {
            std::lock_guard<std::recursive_mutex> relock(requestListLock_);
            if (generation != generation_) return;
            const auto listed = std::find_if(blockRequestList_.begin(), blockRequestList_.end(),
                                             [&](const BlockRequestEntry& entry) {
                                                 // A strict comparison is enough here, because the
                                                 // entry was stored with these very values.
                                                 return entry.url == url && entry.postData == parameters;
                                             });
            if (listed != blockRequestList_.end()) blockRequestList_.erase(listed);
        }
        // The reply's one use is the log line. Lossy decoding lets a body with invalid UTF-8 be
        // printed too.
        if (!response.body.empty()) {
            const foundation::ConversionResult text = foundation::decodeText(
                response.body, foundation::TextEncoding::Utf8, foundation::ConversionMode::Lossy);
            LUMORA_LOG("%s", text.text.c_str());
        }
    });
}

// --- Image downloads ----------------------------------------------------------------------------

void LMWebClientManager::addDownImageWithImageUrl(const std::string& url, int saveLocalType) {
    addDownImageWithImageUrl(url, saveLocalType, nullptr);
}

void LMWebClientManager::addDownImageWithImageUrl(const std::string& url, int saveLocalType,
                                                  std::shared_ptr<LMBaseItem> objectItem) {
    // An empty URL is ignored without queueing anything.
    if (url.empty()) return;
    auto operation = std::make_shared<LMDownImageOperation>(url, saveLocalType);
    // Attached before the operation is queued, since the queue may start it on another thread
    // straight away.
    if (objectItem) operation->setObjectItem(std::move(objectItem));
    addOperationAtdownImageQueue(std::move(operation));
}

void LMWebClientManager::addOperationAtdownImageQueue(std::shared_ptr<LMDownImageOperation> operation) {
    // A null operation is ignored, so the helper below gets a real one.
    if (!operation) return;
    LMDownImageOperation::addOperationUnlessQueued(downImageQueue_, std::move(operation));
}
