/*
 * A web engine that keeps a record of what it is asked and leaves the progress of a load to its
 * user. A request is noted and queued on the main run loop, where navigate() asks the client for
 * consent and makes it the pending load; startLoad(), finishLoad() and failLoad() then move it on
 * and tell the client. A generation counter makes queued navigations void once they are stopped or
 * replaced. The cookies and the list of live engines are shared by all instances.
 */
#include "platform/ui/webview/RecordingWebEngine.h"

#include "platform/foundation/Url.h"

#include <algorithm>
#include <memory>

namespace ui {

namespace {

// Plain pointers without ownership: the constructor adds an engine and the destructor removes it.
// Removal keeps the order, so the last entry is the newest engine still alive.
std::vector<RecordingWebEngine*>& engines() {
    static std::vector<RecordingWebEngine*> all;
    return all;
}

std::vector<WebCookie>& cookieStore() {
    static std::vector<WebCookie> store;
    return store;
}

// Cookies the store would send to `url`.
bool cookieMatches(const WebCookie& cookie, const std::string& url) {
    const std::optional<foundation::Url> parsed = foundation::Url::parse(url);
    if (!parsed || !parsed->hostInDomain(cookie.domain)) return false;
    if (cookie.domain.empty() || (cookie.domain.front() != '.' && parsed->host != cookie.domain)) return false;
    if (cookie.secure && parsed->scheme != "https") return false;
    const std::string& path = cookie.path.empty() ? std::string("/") : cookie.path;
    // The prefix has to end at a path boundary: "/app" matches "/app" and "/app/x" but not
    // "/apple".
    return parsed->path.compare(0, path.size(), path) == 0 &&
           (parsed->path.size() == path.size() || path.back() == '/' || parsed->path[path.size()] == '/');
}

}  // namespace

void RecordingWebEngine::install() {
    // The store outlives the engines, so it is emptied here to start without cookies from earlier
    // use.
    cookieStore().clear();
    WebView::setEngineFactory([] { return std::make_unique<RecordingWebEngine>(); });
}

const std::vector<RecordingWebEngine*>& RecordingWebEngine::live() { return engines(); }

RecordingWebEngine* RecordingWebEngine::newest() { return engines().empty() ? nullptr : engines().back(); }

RecordingWebEngine::RecordingWebEngine() { engines().push_back(this); }

RecordingWebEngine::~RecordingWebEngine() {
    auto& all = engines();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void RecordingWebEngine::later(std::function<void()> task) {
    foundation::RunLoop::main().post(token_, std::move(task));
}

bool RecordingWebEngine::navigate(const WebRequest& given, WebNavigationType type, bool topFrame) {
    // A copy, as the request is adjusted here before the client sees it and it becomes pending.
    WebRequest request = given;
    if (!topFrame) request.topFrame = false;
    // Scripts stay off unless the client turns them on during the question below.
    bool scripts = false;
    if (client_ && !client_->engineShouldStart(request, type, topFrame, scripts)) {
        // With an earlier load still pending, the refusal leaves that load and its loading state
        // alone.
        if (topFrame && !pending_) loading_ = false;  // a refused load leaves nothing loading
        return false;
    }
    if (topFrame) {
        // Must come before the new request is stored, because cancelling goes through failLoad(),
        // which clears pending_ and loading_.
        if (pending_) cancelCurrent();  // the load in progress gives way
        pending_ = request;
        pendingScripts_ = scripts;
        loading_ = true;
        started_ = false;
    }
    return true;
}

bool RecordingWebEngine::startLoad() {
    if (!pending_ || started_) return false;
    started_ = true;
    // The document changes when the load starts, not when it finishes, so a load that fails after
    // this point still leaves its request as the one reload() repeats.
    document_ = pending_;
    documentUrl_ = pending_->url;
    // The scripts are copied for this document; later changes to scripts_ do not affect it until
    // another load starts.
    documentScripts_ = pendingScripts_ ? scripts_ : PageScripts{};
    if (client_) client_->engineDidStart();
    return true;
}

bool RecordingWebEngine::finishLoad() {
    if (!loading_) return false;
    // A load not yet started is started first, so the client hears of the start before the finish.
    if (!started_) startLoad();
    loading_ = false;
    started_ = false;
    // The state is cleared before the client is told, so a load it begins from within the callback
    // is not wiped out afterwards.
    pending_.reset();
    if (client_) client_->engineDidFinish();
    return true;
}

bool RecordingWebEngine::failLoad(int code, const std::string& domain, const std::string& message) {
    if (!loading_) return false;
    loading_ = false;
    started_ = false;
    pending_.reset();
    if (client_) client_->engineDidFail(WebError{domain, code, message});
    return true;
}

void RecordingWebEngine::cancelCurrent() {
    failLoad(kWebErrorCancelled, "WebKitNetworkError", "Load request cancelled");
}

void RecordingWebEngine::showPicture(ImagePtr picture) {
    if (client_) client_->engineDisplayChanged(std::move(picture));
}

bool RecordingWebEngine::documentHasExternalMethod(const std::string& name) const {
    const auto& methods = documentScripts_.externalMethods;
    return std::any_of(methods.begin(), methods.end(), [&](const ExternalMethod& m) { return m.name == name; });
}

std::optional<std::string> RecordingWebEngine::callExternal(const std::string& method, const std::string& arguments) {
    const auto& methods = documentScripts_.externalMethods;
    const auto found = std::find_if(methods.begin(), methods.end(), [&](const ExternalMethod& m) { return m.name == method; });
    if (found == methods.end()) return std::nullopt;
    // A fixed value is answered without asking the client, as in the generated page script; an
    // unknown method gives no answer at all.
    if (found->value) return found->value;
    return client_ ? client_->engineExternalCall(method, arguments) : std::nullopt;
}

void RecordingWebEngine::navigateLater(WebRequest request, WebNavigationType type) {
    // Loading counts from the request on, although the client is asked only when the task runs.
    loading_ = true;
    // If one load is queued as generation 5 and another as 6 before the loop runs, the first task
    // finds 5 != 6 and does nothing.
    later([this, request = std::move(request), type, generation = ++generation_] {
        if (generation == generation_) navigate(request, type);  // not stopped or replaced meanwhile
    });
}

void RecordingWebEngine::loadRequest(const WebRequest& request) {
    requests_.push_back(request);
    navigateLater(request, WebNavigationType::Other);
}

void RecordingWebEngine::loadHTMLString(const std::string& html, const std::string& baseURL) {
    htmlLoads_.push_back(HtmlLoad{html, baseURL});
    // The HTML is only recorded; the navigation carries just the base address, or about:blank when
    // there is none.
    navigateLater(WebRequest{.url = baseURL.empty() ? "about:blank" : baseURL}, WebNavigationType::Other);
}

void RecordingWebEngine::stopLoading() {
    ++stops_;
    if (!loading_) return;
    // Voids a navigation that is still queued, for which pending_ holds nothing to reset.
    ++generation_;
    loading_ = false;
    started_ = false;
    pending_.reset();
    // The cancellation is reported from the run loop and not inside this call, unlike that of a
    // load replaced in navigate().
    later([this] {
        if (client_) client_->engineDidFail(WebError{"WebKitNetworkError", kWebErrorCancelled, "Load request cancelled"});
    });
}

void RecordingWebEngine::reload() {
    ++reloads_;
    // Before any document has started, a reload is counted but loads nothing.
    if (document_) navigateLater(*document_, WebNavigationType::Reload);
}

void RecordingWebEngine::evaluateJavaScript(const std::string& script, ScriptResult done) {
    evaluated_.push_back(script);
    // The responder runs at once and its answer is delivered later; without a responder the answer
    // is no value and an empty error text.
    auto answer = responder_ ? responder_(script) : std::pair<std::optional<std::string>, std::string>{};
    if (done) later([done = std::move(done), answer] { done(answer.first, answer.second); });
}

void RecordingWebEngine::setCookie(const WebCookie& cookie, std::function<void()> done) {
    auto& store = cookieStore();
    // Name, domain and path together identify a cookie, so setting it again replaces the old one
    // and moves it to the end.
    store.erase(std::remove_if(store.begin(), store.end(),
                               [&](const WebCookie& c) {
                                   return c.name == cookie.name && c.domain == cookie.domain && c.path == cookie.path;
                               }),
                store.end());
    store.push_back(cookie);
    if (done) later(std::move(done));
}

void RecordingWebEngine::cookies(const std::string& url, CookiesResult done) {
    std::vector<WebCookie> found;
    for (const WebCookie& cookie : cookieStore()) {
        if (cookieMatches(cookie, url)) found.push_back(cookie);
    }
    // The list is gathered before posting, so cookies changed in the meantime do not alter this
    // answer.
    if (done) later([done = std::move(done), found = std::move(found)] { done(found); });
}

void RecordingWebEngine::deleteCookies(const std::string& url, std::function<void()> done) {
    auto& store = cookieStore();
    // Removes exactly the cookies that cookies() would return for the same address.
    store.erase(std::remove_if(store.begin(), store.end(), [&](const WebCookie& c) { return cookieMatches(c, url); }),
                store.end());
    if (done) later(std::move(done));
}

}  // namespace ui
