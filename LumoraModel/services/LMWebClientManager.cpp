// LMWebClientManager: the request core and the image download queue.
#include "LumoraModel/services/LMWebClientManager.h"

#include "LumoraModel/model/LMDownImageOperation.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/services/LMManagerReset.h"
#include "LumoraModel/services/LMQueryBuilder.h"
#include "LumoraModel/services/LMServiceConfig.h"
#include "platform/foundation/Encoding.h"
#include "platform/foundation/Log.h"

#include <algorithm>

namespace {

constexpr int kDownImageQueueWidth = 2;

// The manager once made (a reply target's destructor must not make it).
std::atomic<LMWebClientManager*> madeManager{nullptr};

void startOnSharedClient(foundation::HttpRequest request, foundation::HttpClient::Completion completion) {
    foundation::HttpClient::shared().start(std::move(request), std::move(completion));
}

}  // namespace

LMWebClientHTTPDelegate::~LMWebClientHTTPDelegate() {
    LMWebClientManager* core = madeManager.load();
    if (core != nullptr && core->httpDelegate() == this) core->setHttpDelegate(nullptr);
}

LMWebClientManager& LMWebClientManager::defaultWebClient() {
    // Lives until the process ends: reply targets and other managers use it up to then.
    static LMWebClientManager* const manager = [] {
        auto* made = new LMWebClientManager;
        madeManager.store(made);
        LMManagerReset::add([made] { made->resetForTesting(); });
        return made;
    }();
    return *manager;
}

LMWebClientManager::LMWebClientManager() : transport_(&startOnSharedClient) {
    downImageQueue_.setMaxConcurrentOperationCount(kDownImageQueueWidth);
    blockRequestList_.reserve(10);
    initState();
}

LMWebClientManager::~LMWebClientManager() = default;

void LMWebClientManager::resetForTesting() {
    {
        std::lock_guard<std::recursive_mutex> lock(requestListLock_);
        ++generation_;
        for (const std::shared_ptr<LMHttpRequest>& request : requestList_) {
            request->observations_.clear();
            request->targets_.clear();
        }
        requestList_.clear();
        blockRequestList_.clear();
        transport_ = &startOnSharedClient;
    }
    setHttpDelegate(nullptr);
    downImageQueue_.cancelAllOperations();
    downImageQueue_.waitUntilAllOperationsAreFinished();
    resetDirectoryForTesting();
    initState();
}

// --- Reply target slot -------------------------------------------------------------------------

LMWebClientHTTPDelegate* LMWebClientManager::httpDelegate() const {
    std::lock_guard<std::mutex> lock(httpDelegateMutex_);
    return httpDelegateAlive_.expired() ? nullptr : httpDelegate_;
}

void LMWebClientManager::setHttpDelegate(LMWebClientHTTPDelegate* delegate) {
    std::lock_guard<std::mutex> lock(httpDelegateMutex_);
    httpDelegate_ = delegate;
    httpDelegateAlive_ = delegate != nullptr ? delegate->httpReplyToken().weak() : std::weak_ptr<void>();
}

// --- Sending -----------------------------------------------------------------------------------

void LMWebClientManager::API(const std::string& url, std::optional<LMHttpRequest::Fields> parameters) {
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
    send(LMWebRequest{.url = url, .escapeUrl = false, .fields = std::move(parameters)}, target);
}

void LMWebClientManager::send(LMWebRequest spec, LMWebClientHTTPDelegate* target) {
    if (LMUitily::defaultUitily().examineNetWorkStatus() == 0) return;

    std::string url = spec.escapeUrl ? LMQueryBuilder::escapeUrlText(spec.url) : spec.url;
    std::string method = !spec.method.empty() ? spec.method : (spec.fields || spec.body ? "POST" : "GET");
    auto request = std::make_shared<LMHttpRequest>(std::move(spec.url), std::move(url), std::move(method),
                                                   std::move(spec.fields), std::move(spec.cookie),
                                                   std::move(spec.body), std::move(spec.contentType));
    const double timeout = LMServiceConfig::httpTimeout();

    std::lock_guard<std::recursive_mutex> lock(requestListLock_);
    for (const std::shared_ptr<LMHttpRequest>& inFlight : requestList_) {
        if (inFlight->isEqualTo(*request)) {
            LUMORA_LOG("=========是相同的请求---==========url:%s", foundation::redactUrl(request->url()).c_str());
            bind(*inFlight, target);
            return;
        }
    }
    bind(*request, target);
    requestList_.push_back(request);
    transport_(request->wireRequest(timeout),
               [this, request, generation = generation_](const foundation::HttpResponse& response) {
                   {
                       std::lock_guard<std::recursive_mutex> relock(requestListLock_);
                       if (generation != generation_) return;
                   }
                   complete(request, response);
               });
}

void LMWebClientManager::bind(LMHttpRequest& request, LMWebClientHTTPDelegate* target) {
    if (target == nullptr) return;
    if (std::find(request.targets_.begin(), request.targets_.end(), target) != request.targets_.end()) return;
    request.targets_.push_back(target);
    std::weak_ptr<void> alive = target->httpReplyToken().weak();
    foundation::NotificationCenter& center = foundation::NotificationCenter::defaultCenter();
    request.observations_.push_back(
        center.observe(request.name(), &request, [target, alive](const foundation::Notification& reply) {
            if (alive.lock()) target->receiveData(reply);
        }));
    request.observations_.push_back(
        center.observe(request.name() + "Error", &request, [target, alive](const foundation::Notification& failure) {
            if (alive.lock()) target->receiveErro(failure);
        }));
}

void LMWebClientManager::setTransport(Transport transport) {
    std::lock_guard<std::recursive_mutex> lock(requestListLock_);
    transport_ = transport ? std::move(transport) : Transport(&startOnSharedClient);
}

// --- The list ----------------------------------------------------------------------------------

bool LMWebClientManager::isRequestingWithRequest(const LMHttpRequest& request) const {
    std::lock_guard<std::recursive_mutex> lock(requestListLock_);
    return std::any_of(requestList_.begin(), requestList_.end(),
                       [&](const std::shared_ptr<LMHttpRequest>& inFlight) { return inFlight->isEqualTo(request); });
}

void LMWebClientManager::removeRequest(const LMHttpRequest* request) {
    std::lock_guard<std::recursive_mutex> lock(requestListLock_);
    std::erase_if(requestList_, [&](const std::shared_ptr<LMHttpRequest>& listed) { return listed.get() == request; });
}

void LMWebClientManager::removeRequest(const std::shared_ptr<const LMHttpRequest>& request) {
    removeRequest(request.get());
}

std::vector<std::shared_ptr<LMHttpRequest>> LMWebClientManager::requestList() const {
    std::lock_guard<std::recursive_mutex> lock(requestListLock_);
    return requestList_;
}

std::vector<LMWebClientManager::BlockRequestEntry> LMWebClientManager::blockRequestList() const {
    std::lock_guard<std::recursive_mutex> lock(requestListLock_);
    return blockRequestList_;
}

// --- Delivery ----------------------------------------------------------------------------------

void LMWebClientManager::complete(const std::shared_ptr<LMHttpRequest>& request,
                                  const foundation::HttpResponse& response) {
    request->response_ = response;
    request->ended_ = true;
    if (request->failed()) {
        requestFailed(request);
    } else {
        requestFinished(request);
    }
}

void LMWebClientManager::post(const std::shared_ptr<LMHttpRequest>& request, const std::string& name) {
    std::vector<foundation::NotificationCenter::Observation> observations;
    {
        std::lock_guard<std::recursive_mutex> lock(requestListLock_);
        std::erase_if(requestList_, [&](const std::shared_ptr<LMHttpRequest>& listed) { return listed == request; });
        observations.swap(request->observations_);
        request->targets_.clear();
    }
    foundation::NotificationCenter::defaultCenter().post(name, request.get(),
                                                          std::shared_ptr<const LMHttpRequest>(request));
    // Only this request's observers go; those of other requests of the same URL stay.
    observations.clear();
}

void LMWebClientManager::requestFinished(const std::shared_ptr<LMHttpRequest>& request) {
    post(request, request->name());
}

void LMWebClientManager::requestFailed(const std::shared_ptr<LMHttpRequest>& request) {
    removeRequest(request.get());
    failHandle(request->errorText(), request);
}

void LMWebClientManager::failHandle(const std::string& error, const std::shared_ptr<LMHttpRequest>& request) {
    LUMORA_LOG("request %s failed: %s", foundation::redactUrl(request->url()).c_str(), error.c_str());
    post(request, request->name() + "Error");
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
    static const LMHttpRequest::Fields none;
    const auto samePostData = [&](const std::optional<LMHttpRequest::Fields>& listed) {
        return (listed ? *listed : none) == (parameters ? *parameters : none);
    };

    std::lock_guard<std::recursive_mutex> lock(requestListLock_);
    for (const BlockRequestEntry& entry : blockRequestList_) {
        if (entry.url == url && samePostData(entry.postData)) {
            LUMORA_LOG("=========是相同的请求block---==========url:%s", foundation::redactUrl(url).c_str());
            return;
        }
    }
    blockRequestList_.push_back(BlockRequestEntry{url, parameters});
    transport_(std::move(request), [this, url, parameters, generation = generation_](
                                       const foundation::HttpResponse& response) {
        {
            std::lock_guard<std::recursive_mutex> relock(requestListLock_);
            if (generation != generation_) return;
            const auto listed = std::find_if(blockRequestList_.begin(), blockRequestList_.end(),
                                             [&](const BlockRequestEntry& entry) {
                                                 return entry.url == url && entry.postData == parameters;
                                             });
            if (listed != blockRequestList_.end()) blockRequestList_.erase(listed);
        }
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
    if (url.empty()) return;
    auto operation = std::make_shared<LMDownImageOperation>(url, saveLocalType);
    if (objectItem) operation->setObjectItem(std::move(objectItem));
    addOperationAtdownImageQueue(std::move(operation));
}

void LMWebClientManager::addOperationAtdownImageQueue(std::shared_ptr<LMDownImageOperation> operation) {
    if (!operation) return;
    LMDownImageOperation::addOperationUnlessQueued(downImageQueue_, std::move(operation));
}
