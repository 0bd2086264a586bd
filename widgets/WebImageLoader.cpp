/*
 * Loads pictures by URL from memory, then disk, then the network, and hands them to callbacks or
 * straight to views. loadImage joins requests for one URL into a single queued job; fetch runs
 * that job on a worker and posts deliver to the main loop, which calls everyone waiting. bind adds
 * one current load per view on top of this. waiting_ and bindings_ have no lock and belong to the
 * main thread; the memory cache is shared with the workers and guarded by memoryMutex_.
 */
#include "widgets/WebImageLoader.h"

#include "LumoraModel/services/LMManagerReset.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Url.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"

#include <system_error>

struct WebImageLoader::Job {
    std::string url;
};

WebImageLoader& WebImageLoader::shared() {
    // Made after the HTTP client and the main loop its workers use, so at exit it is
    // destroyed (and its workers joined) before them.
    foundation::RunLoop::main();
    foundation::HttpClient::shared();
    static WebImageLoader loader;
    // A function-local static, so the reset hook is added once, however often shared() is called.
    static const bool registered = [] {
        LMManagerReset::add([] { loader.resetForTesting(); });
        return true;
    }();
    (void)registered;
    return loader;
}

// The limit covers whole jobs, disk reads included, not only transfers.
WebImageLoader::WebImageLoader() { queue_.setMaxConcurrentOperationCount(kDownloads); }

WebImageLoader::~WebImageLoader() {
    queue_.cancelAllOperations();
    // Running jobs use this object, so they must end before its members go.
    queue_.waitUntilAllOperationsAreFinished();
}

// --- Loads ------------------------------------------------------------------------------------------------

std::shared_ptr<WebImageLoader::Load> WebImageLoader::loadImage(const std::string& url, Completion completion) {
    auto load = std::make_shared<Load>();
    load->url_ = url;
    load->completion_ = std::move(completion);
    if (url.empty()) {
        // Posted, not called at once, even though the answer is known: the caller gets its Load
        // first and can still cancel it. bind relies on this, as it records the load only after
        // loadImage returns.
        foundation::RunLoop::main().post(token_, [load] {
            if (!load->cancelled_ && load->completion_) load->completion_(nullptr);
        });
        return load;
    }
    if (ui::ImagePtr image = memoryImage(url)) {
        foundation::RunLoop::main().post(token_, [load, image] {
            if (!load->cancelled_ && load->completion_) load->completion_(image);
        });
        return load;
    }
    auto& waiters = waiting_[url];
    // A non-empty list means a job for this URL is already queued or running. Three quick loads of
    // one URL give one job and three completions. Cancelled loads stay in the list, so a later
    // request still joins the running job.
    const bool started = !waiters.empty();
    waiters.push_back(load);
    if (!started) {
        auto job = std::make_shared<Job>();
        job->url = url;
        queue_.addOperationWithBlock([this, job] { fetch(job); });
    }
    return load;
}

void WebImageLoader::fetch(const std::shared_ptr<Job>& job) {
    // Looked up again, since the job may have waited in the queue.
    ui::ImagePtr image = memoryImage(job->url);
    if (!image) image = readDisk(job->url);
    if (!image) {
        const auto parsed = foundation::Url::parse(job->url);
        // Other schemes never reach the network; they end as a null picture.
        if (parsed && (parsed->scheme == "http" || parsed->scheme == "https")) {
            foundation::HttpRequest request;
            request.url = job->url;
            request.method = "GET";
            request.timeout = kTimeout;
            request.maxResponseBytes = kMaxBytes;
            const foundation::HttpResponse response = foundation::HttpClient::shared().sendSynchronously(request);
            if (response.completed() && response.status >= 200 && response.status < 300 && !response.body.empty()) {
                image = ui::Image::fromData(response.body.data(), response.body.size());
                // Only what decodes is kept.
                if (image) writeDisk(job->url, response.body);
            }
            if (!image) LUMORA_LOG("picture %s not loaded", foundation::redactUrl(job->url).c_str());
        }
    }
    // Remembered before the delivery is posted, so a load arriving in between is answered from
    // memory.
    if (image) remember(job->url, image);
    // Posted on failure too, with a null picture. Otherwise the URL would stay in waiting_, and
    // later loads would join a job that had already ended.
    foundation::RunLoop::main().post(token_, [this, url = job->url, image] { deliver(url, image); });
}

void WebImageLoader::deliver(const std::string& url, const ui::ImagePtr& image) {
    const auto found = waiting_.find(url);
    if (found == waiting_.end()) return;
    // The list is taken out and the entry erased before any completion runs, so a completion may
    // load the same URL again without changing the list being walked. Each load's cancelled flag
    // is read at its turn, so one completion can still cancel a later one.
    std::vector<std::shared_ptr<Load>> loads = std::move(found->second);
    waiting_.erase(found);
    for (const auto& load : loads)
        if (!load->cancelled_ && load->completion_) load->completion_(image);
}

size_t WebImageLoader::loadsInFlight() const {
    size_t n = 0;
    // Loads answered from memory or for an empty URL never enter waiting_ and are not counted.
    for (const auto& [url, loads] : waiting_)
        for (const auto& load : loads) n += load->cancelled_ ? 0 : 1;
    return n;
}

void WebImageLoader::waitUntilIdle() {
    // The workers come first, as each job ends by posting its delivery, which the main loop then
    // runs.
    queue_.waitUntilAllOperationsAreFinished();
    foundation::RunLoop::main().runUntilIdle();
}

void WebImageLoader::resetForTesting() {
    // Cancelled before being dropped, as closures already posted may still hold these loads and
    // check the flag. The disk cache is kept.
    for (auto& [url, loads] : waiting_)
        for (auto& load : loads) load->cancel();
    waiting_.clear();
    for (auto& [view, load] : bindings_) load->cancel();
    bindings_.clear();
    clearMemory();
}

// --- Views --------------------------------------------------------------------------------------------------

void WebImageLoader::bind(const ui::View& view, const std::string& url, std::function<void(ui::ImagePtr)> show) {
    // Comes before the empty check, so a reused view never gets the picture of its former URL,
    // even when it now has none.
    cancelImageLoad(view);
    if (url.empty()) return;
    if (ui::ImagePtr image = memoryImage(url)) {
        // A memory hit is shown within the call, with no turn of the main loop in between.
        show(image);
        return;
    }
    const ui::View* key = &view;
    // The address serves only as a key; this tells whether the view still lives. For a view not
    // held by a shared_ptr it is empty from the start, and a loaded picture would never be shown.
    std::weak_ptr<const ui::View> alive = view.weak_from_this();
    // The completion finds its own load through a weak holder (no cycle through it).
    auto self = std::make_shared<std::weak_ptr<Load>>();
    std::shared_ptr<Load> load = loadImage(url, [this, key, alive, self, show = std::move(show)](ui::ImagePtr image) {
        const auto bound = bindings_.find(key);
        // Answers only if this load is still the current one. The view may have been bound again,
        // or a new view may sit at the same address.
        if (bound == bindings_.end() || bound->second != self->lock()) return;
        // Erased before show runs, and for failed loads and dead views too, so no finished load
        // stays bound.
        bindings_.erase(bound);
        if (image && !alive.expired()) show(image);
    });
    *self = load;
    bindings_[key] = load;
}

void WebImageLoader::setImage(ui::ImageView& view, const std::string& url, ui::ImagePtr placeholder) {
    // The placeholder must come first: bind may show a remembered picture at once, and the
    // placeholder would then cover it.
    view.setImage(std::move(placeholder));
    // The plain pointer is enough, as bind calls the block only while the view is alive.
    ui::ImageView* target = &view;
    bind(view, url, [target](ui::ImagePtr image) { target->setImage(std::move(image)); });
}

void WebImageLoader::setBackgroundImage(ui::Button& button, const std::string& url, ui::ImagePtr placeholder) {
    button.setBackgroundImage(std::move(placeholder), ui::kControlStateNormal);
    ui::Button* target = &button;
    bind(button, url, [target](ui::ImagePtr image) { target->setBackgroundImage(std::move(image), ui::kControlStateNormal); });
}

void WebImageLoader::cancelImageLoad(const ui::View& view) {
    const auto bound = bindings_.find(&view);
    if (bound == bindings_.end()) return;
    // Stops only the callback. The job goes on, fills the caches and serves others waiting for the
    // same URL.
    bound->second->cancel();
    bindings_.erase(bound);
}

std::string WebImageLoader::pendingUrl(const ui::View& view) const {
    const auto bound = bindings_.find(&view);
    return bound == bindings_.end() ? std::string() : bound->second->url();
}

// --- Caches ------------------------------------------------------------------------------------------------

ui::ImagePtr WebImageLoader::memoryImage(const std::string& url) const {
    // A hit does not move the entry, so pictures leave in the order they were remembered, not by
    // last use.
    std::lock_guard lock(memoryMutex_);
    const auto found = memoryIndex_.find(url);
    return found == memoryIndex_.end() ? nullptr : found->second->second;
}

void WebImageLoader::remember(const std::string& url, const ui::ImagePtr& image) {
    std::lock_guard lock(memoryMutex_);
    // An older entry for the URL goes first, so each URL has one place in the list and the index.
    if (const auto found = memoryIndex_.find(url); found != memoryIndex_.end()) {
        memory_.erase(found->second);
        memoryIndex_.erase(found);
    }
    memory_.emplace_front(url, image);
    memoryIndex_[url] = memory_.begin();
    while (memory_.size() > kMemoryLimit) {
        // The index entry goes first, because its key is read from the list's last element.
        memoryIndex_.erase(memory_.back().first);
        memory_.pop_back();
    }
}

void WebImageLoader::clearMemory() {
    std::lock_guard lock(memoryMutex_);
    memory_.clear();
    memoryIndex_.clear();
}

std::filesystem::path WebImageLoader::diskFolder() { return foundation::paths::caches() / "WebImages"; }

std::filesystem::path WebImageLoader::diskPath(const std::string& url) const {
    // The hash gives a name of fixed length without slashes, whatever the URL holds.
    return diskFolder() / foundation::md5Hex(url);
}

ui::ImagePtr WebImageLoader::readDisk(const std::string& url) const {
    std::string bytes;
    // The size limit is the one used for downloads. Any failure counts as a miss, and fetch then
    // turns to the network.
    if (foundation::readWholeFile(diskPath(url), bytes, nullptr, kMaxBytes) != foundation::ReadStatus::Ok) return nullptr;
    return ui::Image::fromData(bytes.data(), bytes.size());
}

void WebImageLoader::writeDisk(const std::string& url, const std::string& bytes) {
    std::lock_guard lock(diskMutex_);
    std::string error;
    // A failed write is only logged; the picture is still delivered from memory.
    if (!foundation::writeFileAtomically(diskPath(url), bytes, 0644, &error))
        LUMORA_LOG("picture cache not written: %s", error.c_str());
}

void WebImageLoader::clearDisk() {
    // Keeps the removal apart from a write in progress. Pictures in memory stay and are still
    // served.
    std::lock_guard lock(diskMutex_);
    std::error_code ignored;
    std::filesystem::remove_all(diskFolder(), ignored);
}
