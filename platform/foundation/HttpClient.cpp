/*
 * Runs HTTP requests on one worker thread around a libcurl multi handle. A call builds a Transfer,
 * puts it in the shared queue under the mutex and wakes the worker, which moves it into its own
 * map, drives it, follows redirects and fails it when it stalls. The result then goes back by one
 * of two ways: a completion posted to the run loop, or a promise on which a synchronous caller is
 * blocked. Cancelling works through a flag shared by the caller's side, the worker and the posted
 * completion, checked again under the mutex just before the completion runs. The destructor sets
 * those flags, has the worker stop and joins it before it frees the multi handle.
 */
#include "platform/foundation/HttpClient.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Url.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <mutex>
#include <pthread.h>
#include <unordered_map>

namespace foundation {

namespace {

using Clock = std::chrono::steady_clock;

// curl_global_init has to come before other libcurl use; call_once also makes a second client
// built at the same moment wait until it is done.
void initialiseCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The sizes are compared first because this form of std::equal reads b as far as a reaches. The
// casts matter too: std::tolower is undefined for a negative char.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Header values arrive with their line ending: " text/html\r\n" becomes "text/html", and text of
// nothing but blanks becomes empty.
std::string trimmed(std::string_view text) {
    size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return {};
    size_t end = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(start, end - start + 1));
}

// Accepts the characters HTTP allows in a field name. A space, a colon or a line break in a name
// would change how the header line is read.
bool isHeaderToken(std::string_view name) {
    if (name.empty()) return false;
    for (unsigned char c : name) {
        if (std::isalnum(c)) continue;
        if (std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) == std::string_view::npos) return false;
    }
    return true;
}

bool isHeaderValue(std::string_view value) {
    // The length 3 is spelled out because a view built from the bare literal would end at its NUL.
    // A CR or LF let through would start a new header line in the request.
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Header fields that carry the caller's credentials; they never leave the request's origin.
bool isCredentialField(std::string_view name) {
    return equalsIgnoringCase(name, "Cookie") || equalsIgnoringCase(name, "Authorization") ||
           equalsIgnoringCase(name, "Proxy-Authorization");
}

bool isRedirectStatus(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

std::string HttpRequest::effectiveMethod() const {
    // An explicit method wins. Otherwise a body that is set, even to empty text, makes the request
    // a POST.
    if (!method.empty()) return method;
    return (body || !formFields.empty()) ? "POST" : "GET";
}

// Names match in any case and the first match wins; for a repeated field such as Set-Cookie the
// later values are found in `headers` alone.
std::optional<std::string> HttpResponse::header(std::string_view name) const {
    for (const auto& [field, value] : headers) {
        if (equalsIgnoringCase(field, name)) return value;
    }
    return std::nullopt;
}

std::string HttpClient::escapeFormComponent(std::string_view text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Works byte by byte, so a UTF-8 character gives several escapes: a space (0x20) becomes
    // "%20", and "é" (0xC3 0xA9) becomes "%C3%A9". The unsigned type keeps c >> 4 within 0 to 15.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        }
    }
    return out;
}

// Fields keep their order: {"a", "1 2"} and {"b", ""} give "a=1%202&b=".
std::string HttpClient::formBody(const HttpRequest::Fields& fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!body.empty()) body.push_back('&');
        body += escapeFormComponent(name);
        body.push_back('=');
        body += escapeFormComponent(value);
    }
    return body;
}

// State shared by the client, its worker and the completions posted to the loop (which
// may run after the client is gone).
struct HttpClient::Shared {
    // Guards the members below, apart from the worker's own reads of `multi`.
    std::mutex mutex;
    // Set before the worker starts and cleared after it is joined, so the worker reads it without
    // the mutex. Null when curl_multi_init failed.
    CURLM* multi = nullptr;
    bool stopping = false;
    RequestId nextId = 1;
    std::deque<std::unique_ptr<Transfer>> incoming;
    // Ids whose transfers the worker has still to drop from its map.
    std::vector<RequestId> cancelled;
    // Requests whose completion has not run yet; the flag is set by cancel().
    std::unordered_map<RequestId, std::shared_ptr<std::atomic<bool>>> undelivered;

    // curl_multi_wakeup may be called from another thread. When no poll is running it makes the
    // next one return at once, so a request queued between the worker's swap and its poll is not
    // left waiting.
    void wake() {
        if (multi) curl_multi_wakeup(multi);
    }
};

// One request from the queue to its delivery. libcurl keeps raw pointers to it for the callbacks,
// so it stays at one heap address while the unique_ptr moves from container to container.
struct HttpClient::Transfer {
    RequestId id = 0;
    HttpRequest request;
    Completion completion;
    std::weak_ptr<void> owner;
    // Tells a request without an owner from one whose owner is gone; `owner` reads as expired in
    // both cases.
    bool owned = false;
    std::shared_ptr<std::atomic<bool>> cancelFlag;
    // When set, the result goes here, and the request has no entry in `undelivered`, so cancel()
    // does not find it.
    std::shared_ptr<std::promise<HttpResponse>> promise;  // synchronous requests

    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    // libcurl does not copy the POST data, so the text must stay here unchanged until the easy
    // handle is done with it.
    std::string postBody;
    HttpResponse response;
    // Last sign of life. The worker measures request.timeout from here, so the timeout limits
    // silence and not the whole duration.
    Clock::time_point lastProgress;
    // No real byte count is -1, so the first progress report counts as progress.
    curl_off_t lastDown = -1, lastUp = -1;
    bool tooLarge = false;
    // Redirects: the address asked for first, how many were followed, and whether the
    // address asked now is of its origin (the cookie and credential fields go only there).
    std::string firstUrl;
    int redirects = 0;
    bool sameOriginAsFirst = true;

    // The easy handle must have been taken out of the multi handle before this runs.
    ~Transfer() {
        if (headerList) curl_slist_free_all(headerList);
        if (easy) curl_easy_cleanup(easy);
    }

    static size_t onBody(char* data, size_t size, size_t count, void* self) {
        auto* transfer = static_cast<Transfer*>(self);
        size_t bytes = size * count;
        transfer->lastProgress = Clock::now();
        // Checked before the append, so the body never grows past the limit: with a limit of 100
        // and 90 bytes held, a piece of 10 is kept and one of 11 ends the transfer.
        if (transfer->response.body.size() + bytes > transfer->request.maxResponseBytes) {
            transfer->tooLarge = true;
            return 0;  // aborts the transfer
        }
        transfer->response.body.append(data, bytes);
        return bytes;
    }

    // libcurl passes one whole header line per call. The split is at the first colon, so a value
    // may contain more of them, and the blank line that ends the headers has none and is passed
    // over.
    static size_t onHeader(char* data, size_t size, size_t count, void* self) {
        auto* transfer = static_cast<Transfer*>(self);
        size_t bytes = size * count;
        transfer->lastProgress = Clock::now();
        std::string_view line(data, bytes);
        if (line.substr(0, 5) == "HTTP/") {
            transfer->response.headers.clear();  // a new response (redirect, 100 Continue)
        } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
            transfer->response.headers.emplace_back(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
        }
        return bytes;
    }

    // libcurl calls this even while nothing moves, so the clock is reset just when a count has
    // changed. Uploads show their progress here alone. A result other than 0 would abort the
    // transfer.
    static int onProgress(void* self, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
        auto* transfer = static_cast<Transfer*>(self);
        if (downloaded != transfer->lastDown || uploaded != transfer->lastUp) {
            transfer->lastDown = downloaded;
            transfer->lastUp = uploaded;
            transfer->lastProgress = Clock::now();
        }
        return 0;
    }

    // Builds a fresh easy handle for the current request.url; runs on the worker for the first
    // address and again for a redirect's. False when there is no handle or a header is refused,
    // and what was built so far is left to the destructor.
    bool setUp() {
        if (firstUrl.empty()) firstUrl = request.url;
        easy = curl_easy_init();
        if (!easy) return false;
        std::string method = request.effectiveMethod();
        curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
        // Keeps libcurl from using signals, which do not suit a process with several threads.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        // Another scheme fails with CURLE_UNSUPPORTED_PROTOCOL, which finish() reports as
        // InvalidUrl.
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        // Redirects are followed here (followRedirect), hop by hop.
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(easy, CURLOPT_USERAGENT, "lumora");
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
        // Progress callbacks are off by default; without this onProgress would not be called.
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        // Lets the worker get from a finished easy handle back to its Transfer.
        curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
        if (request.cookie && sameOriginAsFirst) {
            std::string cookie = request.cookie->name + "=" + request.cookie->value;
            curl_easy_setopt(easy, CURLOPT_COOKIE, cookie.c_str());  // copied by libcurl
        }
        if (request.hasBody()) {
            postBody = request.body ? *request.body : formBody(request.formFields);
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            // The explicit size lets the body contain NUL bytes; without it libcurl would measure
            // the text with strlen.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, postBody.c_str());
            headerList = curl_slist_append(headerList, ("Content-Type: " + request.contentType).c_str());
            // A name with nothing after the colon removes the header: libcurl may otherwise send
            // "Expect: 100-continue" with a larger body and wait for the server's go-ahead.
            headerList = curl_slist_append(headerList, "Expect:");
            // This replaces just the method's name in the request line; a PUT, for example, still
            // sends its body the way a POST does.
            if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        } else if (method == "GET") {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        } else {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        }
        for (const auto& [name, value] : request.headers) {
            // One bad header fails the whole request rather than being left out of it.
            if (!isHeaderToken(name) || !isHeaderValue(value)) return false;
            if (!sameOriginAsFirst && isCredentialField(name)) continue;
            // "Name;" is how libcurl sends a field with an empty value ("Name:" removes it).
            headerList = curl_slist_append(headerList, (value.empty() ? name + ";" : name + ": " + value).c_str());
        }
        if (headerList) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);
        // The stall clock starts here, so time spent in the queue does not count, and a followed
        // redirect gets the full timeout again.
        lastProgress = Clock::now();
        return true;
    }

    // Turns libcurl's result into the response's status and error. CURLE_OK means the exchange
    // took place, whatever the server said: a 404 has error None and status 404. Without an answer
    // from the server the status is 0.
    void finish(CURLcode code) {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        response.status = static_cast<int>(status);
        switch (code) {
        case CURLE_OK:
            response.error = HttpError::None;
            return;
        case CURLE_OPERATION_TIMEDOUT:
            response.error = HttpError::Timeout;
            break;
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            response.error = HttpError::InvalidUrl;
            break;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_SSL_CONNECT_ERROR:
            response.error = HttpError::Connection;
            break;
        default:
            // The abort from onBody arrives as a write error, which no case above names; the flag
            // tells it from other failures.
            response.error = tooLarge ? HttpError::TooLarge : HttpError::Other;
            break;
        }
        response.errorText = tooLarge ? "response larger than " + std::to_string(request.maxResponseBytes) + " bytes"
                                      : curl_easy_strerror(code);
    }

    // Leaves status, headers and body as they are, so a request with too many redirects still
    // shows the last redirect's status beside the error.
    void failWith(HttpError error, std::string text) {
        response.error = error;
        response.errorText = std::move(text);
    }

    // After a completed exchange: when the answer is a redirect that may be followed, the
    // next hop replaces this one (true; the caller adds the easy handle again). Otherwise
    // the answer stands (false), failed when there were too many redirects or the next
    // address cannot be asked. A redirect to another origin is followed only for a GET,
    // which goes without a body, the cookie and the credential fields; a POST (or any other
    // method) is never sent to another origin and gets the redirect answer itself.
    bool followRedirect() {
        if (!response.completed() || !isRedirectStatus(response.status)) return false;
        char* location = nullptr;
        // libcurl gives the Location resolved to an absolute address, or null when the answer had
        // none; such an answer stands as it is.
        if (curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location) != CURLE_OK || location == nullptr) return false;
        // Copied because the text belongs to the easy handle, which is cleaned up below.
        const std::string next = location;
        // With the limit at 5, five redirects are followed and the sixth fails the request.
        if (redirects >= kMaxRedirects) {
            failWith(HttpError::Other, "more than " + std::to_string(kMaxRedirects) + " redirects");
            return false;
        }
        const std::optional<Url> target = Url::parse(next);
        if (!target || (target->scheme != "http" && target->scheme != "https")) {
            failWith(HttpError::InvalidUrl, "redirect to an address that is not http or https");
            return false;
        }
        const std::string method = request.effectiveMethod();
        std::string nextMethod = method;
        // 303 turns every method but HEAD into GET; 301 and 302 do so for POST alone; 307 and 308
        // keep the method. So a POST answered with 302 goes on as GET, a PUT answered with 302 as
        // PUT.
        if ((response.status == 303 && method != "HEAD") || ((response.status == 301 || response.status == 302) && method == "POST"))
            nextMethod = "GET";
        // Compared with the first address, not the previous hop: a chain that leaves the origin
        // and comes back gets its cookie again there.
        const bool sameOrigin = Url::sameOrigin(firstUrl, next);
        if (!sameOrigin && (method != "GET" || nextMethod != "GET")) {
            logLine("HttpClient: %s %s: a redirect to another origin is followed only for GET", method.c_str(),
                    redactUrl(request.url).c_str());
            return false;
        }
        request.url = next;
        request.method = nextMethod;
        // A POST redirected by 307 within its origin keeps its body and sends it again.
        if (nextMethod != method || !sameOrigin) {
            request.body.reset();
            request.formFields.clear();
        }
        sameOriginAsFirst = sameOrigin;
        ++redirects;
        // setUp() appends to headerList and overwrites `easy`, so both are freed and nulled first.
        // The worker has already taken the handle out of the multi handle.
        if (headerList) curl_slist_free_all(headerList);
        headerList = nullptr;
        curl_easy_cleanup(easy);
        easy = nullptr;
        postBody.clear();
        // Without the reset the redirect's own body would stand in front of the next answer's.
        response = HttpResponse{};
        lastDown = lastUp = -1;
        tooLarge = false;
        if (!setUp()) {
            failWith(HttpError::Other, "cannot follow the redirect");
            return false;
        }
        return true;
    }

    static constexpr int kMaxRedirects = 5;
};

// Delivers on the main run loop. Built at the first call.
HttpClient& HttpClient::shared() {
    static HttpClient client(RunLoop::main());
    return client;
}

// The multi handle is made before the thread that uses it. If that fails the client still works as
// an object: the worker answers the requests with "cannot start the request".
HttpClient::HttpClient(RunLoop& loop) : loop_(loop), shared_(std::make_shared<Shared>()) {
    initialiseCurl();
    shared_->multi = curl_multi_init();
    if (!shared_->multi) logLine("HttpClient: curl_multi_init failed; requests will fail");
    worker_ = std::thread([this] { workerLoop(); });
}

// Setting the flags keeps completions already posted to the loop from running. The join lets the
// worker answer blocked synchronous callers and free its easy handles, and just then may the multi
// handle go.
HttpClient::~HttpClient() {
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->stopping = true;
        for (auto& [id, flag] : shared_->undelivered) flag->store(true);
        shared_->undelivered.clear();
        shared_->wake();
    }
    if (worker_.joinable()) worker_.join();
    if (shared_->multi) curl_multi_cleanup(shared_->multi);
    shared_->multi = nullptr;
}

// Returns at once; a request that cannot be started is reported through the completion as well,
// not here.
HttpClient::RequestId HttpClient::start(HttpRequest request, Completion completion) {
    auto transfer = std::make_unique<Transfer>();
    transfer->request = std::move(request);
    transfer->completion = std::move(completion);
    transfer->cancelFlag = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard<std::mutex> lock(shared_->mutex);
    RequestId id = shared_->nextId++;
    transfer->id = id;
    if (shared_->stopping) return id;  // never delivered
    // Registered and queued under one lock, so the worker cannot take a request that cancel() does
    // not know yet.
    shared_->undelivered.emplace(id, transfer->cancelFlag);
    shared_->incoming.push_back(std::move(transfer));
    shared_->wake();
    return id;
}

// Like the overload above, but the completion is skipped when the owner is gone by the time it
// would run. The owner's end does not stop the transfer itself; cancel() does.
HttpClient::RequestId HttpClient::start(const OwnerToken& owner, HttpRequest request, Completion completion) {
    auto transfer = std::make_unique<Transfer>();
    transfer->request = std::move(request);
    transfer->completion = std::move(completion);
    transfer->owner = owner.weak();
    transfer->owned = true;
    transfer->cancelFlag = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard<std::mutex> lock(shared_->mutex);
    RequestId id = shared_->nextId++;
    transfer->id = id;
    if (shared_->stopping) return id;
    shared_->undelivered.emplace(id, transfer->cancelFlag);
    shared_->incoming.push_back(std::move(transfer));
    shared_->wake();
    return id;
}

// The flag stops a result the worker has already posted, and the list makes the worker drop a
// transfer still under way. An id already delivered or cancelled is ignored. Whichever of this
// call and the posted completion first takes the mutex and erases the id decides.
void HttpClient::cancel(RequestId id) {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    auto found = shared_->undelivered.find(id);
    if (found == shared_->undelivered.end()) return;
    found->second->store(true);
    shared_->undelivered.erase(found);
    shared_->cancelled.push_back(id);
    shared_->wake();
}

// Synchronous requests are not counted.
size_t HttpClient::pendingCount() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->undelivered.size();
}

// Blocks until the worker sets the promise. The answer does not pass through the run loop, so a
// call on the loop's own thread holds the loop up but does not deadlock. A slow answer that keeps
// moving can take longer than the request's timeout.
HttpResponse HttpClient::sendSynchronously(HttpRequest request) {
    auto transfer = std::make_unique<Transfer>();
    transfer->request = std::move(request);
    transfer->promise = std::make_shared<std::promise<HttpResponse>>();
    transfer->cancelFlag = std::make_shared<std::atomic<bool>>(false);
    std::future<HttpResponse> result = transfer->promise->get_future();
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        // The worker reads `stopping` in the same locked section in which it takes the queue, so a
        // request accepted here is still seen by it and answered, if need be with Cancelled.
        if (shared_->stopping) {
            HttpResponse response;
            response.error = HttpError::Cancelled;
            response.errorText = "client shut down";
            return response;
        }
        transfer->id = shared_->nextId++;
        shared_->incoming.push_back(std::move(transfer));
        shared_->wake();
    }
    // Waits with the mutex released; the worker needs it to take the request.
    return result.get();
}

namespace {
// Ten minutes, merely an upper bound, since a wake ends the poll early.
constexpr int kIdlePollMs = 600000;
}

void HttpClient::workerLoop() {
    pthread_setname_np(pthread_self(), "http");
    Shared& shared = *shared_;
    // Belongs to this thread alone and needs no lock. It lives outside the pass, so transfers in
    // it outlast an exception in one.
    std::unordered_map<RequestId, std::unique_ptr<Transfer>> active;

    auto deliver = [&](std::unique_ptr<Transfer> transfer) {
        HttpResponse& response = transfer->response;
        if (!response.completed() && response.error != HttpError::Cancelled) {
            const std::string method = transfer->request.effectiveMethod();
            debugRepeated("HttpClient " + method + " " + response.errorText, "HttpClient: %s %s failed: %s",
                          method.c_str(), redactUrl(transfer->request.url).c_str(), response.errorText.c_str());
        }
        if (transfer->promise) {
            transfer->promise->set_value(std::move(response));
            return;
        }
        // Spares a post for a cancelled request; the check that counts is the one in the posted
        // function.
        if (transfer->cancelFlag->load()) return;
        // The posted function holds the shared state and not the client, which may be gone when it
        // runs.
        auto sharedState = shared_;
        loop_.post([sharedState, id = transfer->id, flag = transfer->cancelFlag, owner = transfer->owner,
                    owned = transfer->owned, completion = std::move(transfer->completion),
                    response = std::move(response)] {
            {
                // The lock ends before the completion is called, so a completion may itself start
                // or cancel requests, which take the same mutex.
                std::lock_guard<std::mutex> lock(sharedState->mutex);
                if (flag->load()) return;
                sharedState->undelivered.erase(id);
            }
            // Comes after the erase, so a request whose owner is gone still leaves the pending
            // count.
            if (owned && owner.expired()) return;
            if (completion) completion(response);
        });
    };

    auto remove = [&](Transfer& transfer) {
        // A transfer taken from the queue during the stop has no easy handle yet.
        if (shared.multi && transfer.easy) curl_multi_remove_handle(shared.multi, transfer.easy);
    };

    // One pass: take new requests and cancellations, move the transfers, fail stalled
    // ones, wait for activity. False once the client stops.
    auto pass = [&]() -> bool {
        std::deque<std::unique_ptr<Transfer>> incoming;
        std::vector<RequestId> cancelled;
        bool stopping;
        {
            // Swapping takes the lists in one short hold; libcurl then runs without the lock, and
            // callers do not wait for the network.
            std::lock_guard<std::mutex> lock(shared.mutex);
            incoming.swap(shared.incoming);
            cancelled.swap(shared.cancelled);
            stopping = shared.stopping;
        }
        if (stopping) {
            // Requests not started yet join the others, so that synchronous callers among them are
            // answered too. The rest end without a completion.
            for (auto& transfer : incoming) active.emplace(transfer->id, std::move(transfer));
            for (auto& [id, transfer] : active) {
                remove(*transfer);
                if (transfer->promise) {
                    transfer->failWith(HttpError::Cancelled, "client shut down");
                    transfer->promise->set_value(std::move(transfer->response));
                }
            }
            active.clear();
            return false;
        }
        for (auto& transfer : incoming) {
            bool started = false;
            // An exception thrown while starting fails this request alone, and its caller still
            // gets an answer.
            try {
                started = shared.multi && transfer->setUp() &&
                          curl_multi_add_handle(shared.multi, transfer->easy) == CURLM_OK;
            } catch (...) {
                started = false;
            }
            if (started) {
                RequestId id = transfer->id;
                active.emplace(id, std::move(transfer));
            } else {
                transfer->failWith(HttpError::Other, "cannot start the request");
                deliver(std::move(transfer));
            }
        }
        // Done after the new requests are taken in, so one that was started and cancelled before
        // this pass is found. An id not found has already finished.
        for (RequestId id : cancelled) {
            auto found = active.find(id);
            if (found == active.end()) continue;
            remove(*found->second);
            active.erase(found);
        }
        if (!shared.multi) {
            // Without a multi handle there is nothing to poll or wake; the pause keeps the loop
            // from spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return true;
        }

        int running = 0;
        curl_multi_perform(shared.multi, &running);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(shared.multi, &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            Transfer* done = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &done);
            // Read before the handle is removed, since the message does not outlive
            // curl_multi_remove_handle.
            CURLcode code = message->data.result;
            if (!done) continue;
            auto found = active.find(done->id);
            if (found == active.end()) continue;
            std::unique_ptr<Transfer> transfer = std::move(found->second);
            active.erase(found);
            // Must come before followRedirect, which cleans up this easy handle.
            remove(*transfer);
            transfer->finish(code);
            if (transfer->followRedirect()) {
                if (curl_multi_add_handle(shared.multi, transfer->easy) == CURLM_OK) {
                    const RequestId id = transfer->id;
                    // The next hop keeps its id, so cancel() still reaches it; it moves on in the
                    // next pass.
                    active.emplace(id, std::move(transfer));
                    continue;
                }
                transfer->failWith(HttpError::Other, "cannot follow the redirect");
            }
            deliver(std::move(transfer));
        }

        auto now = Clock::now();
        for (auto it = active.begin(); it != active.end();) {
            Transfer& transfer = *it->second;
            // With a timeout of 30 s, a transfer whose last byte came 29 s ago goes on and one
            // silent for 30 s fails, while a download that gets a byte every 20 s may run on.
            if (std::chrono::duration<double>(now - transfer.lastProgress).count() < transfer.request.timeout) {
                ++it;
                continue;
            }
            std::unique_ptr<Transfer> stalled = std::move(it->second);
            it = active.erase(it);
            remove(*stalled);
            stalled->failWith(HttpError::Timeout, "no progress for " + std::to_string(stalled->request.timeout) + " s");
            deliver(std::move(stalled));
        }

        // With nothing under way the worker sleeps until a request, a cancel or the stop
        // wakes it (curl_multi_wakeup); transfers are looked at every 20 ms for stalls.
        curl_multi_poll(shared.multi, nullptr, 0, active.empty() ? kIdlePollMs : 20, nullptr);
        return true;
    };

    for (;;) {
        // An exception ends one pass and the next carries on; if it left the thread's function it
        // would end the process.
        try {
            if (!pass()) return;
        } catch (const std::exception& error) {
            logLine("HttpClient: worker error: %s", error.what());
        } catch (...) {
            logLine("HttpClient: worker error");
        }
    }
}

}  // namespace foundation
