/*
 * Takes one image from its URL to a notification: main fetches the bytes, checks that they are an
 * image, counts them, stores them by save type and posts the result to the main loop. The queue
 * thread blocks in fetch while the HTTP completion arrives on a separate loop thread, and the two
 * meet through a mutex and a condition variable. File names are computed from the URL alone, so
 * localPathForUrl can find what store wrote without an index. Duplicates are kept out only for
 * callers that add through addOperationUnlessQueued.
 */
#include "LumoraModel/model/LMDownImageOperation.h"

#include "LumoraModel/model/LMBaseItem.h"
#include "LumoraModel/model/LMFlowNumItem.h"
#include "LumoraModel/model/LMGiftItem.h"
#include "LumoraModel/model/LMServices.h"
#include "LumoraModel/model/LMUitily.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

#include <openssl/evp.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

constexpr const char* kUserPhotoFolder = "userPhoto";
constexpr std::size_t kMaxNamePart = 64;

// Guards currentLimits, so a download never reads a mix of old and new fields while another thread
// sets them.
std::mutex limitsMutex;
LMDownImageOperation::Limits currentLimits;

// HTTP for the downloads, with its completions on a loop of its own so a download never
// waits for the main thread. Never destroyed: queue threads may still use it at exit.
class ImageFetcher {
public:
    static ImageFetcher& shared() {
        static ImageFetcher* const fetcher = new ImageFetcher;
        return *fetcher;
    }

    // The body of a 2xx answer within the limits, else nullopt.
    std::optional<std::string> fetch(const std::string& url, const LMDownImageOperation::Limits& limits) {
        // Shared with the completion because that may still run after fetch has timed out and
        // returned; locals captured by reference would be gone by then.
        struct Outcome {
            std::mutex mutex;
            std::condition_variable done;
            std::optional<foundation::HttpResponse> response;
        };
        auto outcome = std::make_shared<Outcome>();
        foundation::HttpRequest request;
        request.url = url;
        request.method = "GET";
        // The stall limit alone does not bound a slow transfer: with the defaults, a server
        // sending a byte every 10 s never stalls for 15 s, but the wait below still ends it at 60
        // s.
        request.timeout = limits.stallSeconds;
        request.maxResponseBytes = limits.maxBytes;
        const auto id = client_.start(std::move(request), [outcome](const foundation::HttpResponse& response) {
            std::lock_guard<std::mutex> lock(outcome->mutex);
            outcome->response = response;
            outcome->done.notify_all();
        });
        std::unique_lock<std::mutex> lock(outcome->mutex);
        // The predicate covers a completion that ran before this wait began, whose notification
        // would otherwise be missed, as well as spurious wake-ups.
        const bool answered = outcome->done.wait_for(lock, std::chrono::duration<double>(limits.totalSeconds),
                                                     [&] { return outcome->response.has_value(); });
        if (!answered) {
            // Released before cancel, so a completion that runs during the cancellation can take
            // the mutex instead of blocking on it.
            lock.unlock();
            client_.cancel(id);
            LUMORA_LOG("image download took longer than %.0f s: %s", limits.totalSeconds,
                       foundation::redactUrl(url).c_str());
            return std::nullopt;
        }
        const foundation::HttpResponse& response = *outcome->response;
        if (!response.completed()) return std::nullopt;  // the client logged why
        if (response.status < 200 || response.status > 299) {
            LUMORA_LOG("image download answered %d: %s", response.status, foundation::redactUrl(url).c_str());
            return std::nullopt;
        }
        return response.body;
    }

private:
    ImageFetcher() : client_(loop_) {
        thread_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "imagefetch");
            loop_.run();
        });
    }

    // Must stay declared before client_: members are initialised in declaration order and the
    // client is built with this loop. The thread starts in the constructor body, when both exist.
    foundation::RunLoop loop_;
    foundation::HttpClient client_;
    std::thread thread_;
};

// Two lowercase digits per byte, high half first, so 0x3c becomes "3c". A failed digest gives an
// empty string.
std::string sha256Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        text.push_back(kHex[digest[i] >> 4]);
        text.push_back(kHex[digest[i] & 0x0f]);
    }
    return text;
}

// The URL's last path component (query and fragment left off), with every byte outside
// [A-Za-z0-9._-] replaced by '_', no leading dots, at most kMaxNamePart bytes.
std::string safeLastComponent(std::string_view url) {
    std::string_view path = url;
    // Skips the scheme and host, so a URL with no slash after the host yields an empty name rather
    // than the host. For the path "/pics/a b.png?v=2" the steps below leave "a_b.png".
    if (auto scheme = path.find("://"); scheme != std::string_view::npos) {
        path.remove_prefix(scheme + 3);
        const auto slash = path.find('/');
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
    }
    path = path.substr(0, path.find_first_of("?#"));
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    const auto lastSlash = path.rfind('/');
    if (lastSlash != std::string_view::npos) path.remove_prefix(lastSlash + 1);
    std::string name;
    for (char c : path) {
        const bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                          c == '_' || c == '-';
        name.push_back(safe ? c : '_');
    }
    // A component made only of dots, such as "..", is erased completely, so it cannot act as a
    // folder reference.
    const auto firstKept = name.find_first_not_of('.');
    name.erase(0, firstKept == std::string::npos ? name.size() : firstKept);
    // Cuts from the front: a 70-byte name loses its first 6 bytes.
    if (name.size() > kMaxNamePart) name.erase(0, name.size() - kMaxNamePart);  // keeps the extension
    return name;
}

}  // namespace

void LMDownImageOperation::setDownloadLimits(Limits value) {
    std::lock_guard<std::mutex> lock(limitsMutex);
    currentLimits = value;
}

LMDownImageOperation::Limits LMDownImageOperation::downloadLimits() {
    std::lock_guard<std::mutex> lock(limitsMutex);
    return currentLimits;
}

LMDownImageOperation::LMDownImageOperation(std::string imageUrl, int saveType) : imageUrl_(std::move(imageUrl)) {
    saveType_.store(saveType);
}

LMDownImageOperation::~LMDownImageOperation() = default;

// The first 32 hex digits, 128 bits of the digest, tell apart URLs that end in the same component;
// the readable part only follows them. The digest covers the query too, so "a.png?v=1" and
// "a.png?v=2" get different files. Changing this scheme makes files already stored unfindable.
std::string LMDownImageOperation::localFileNameForUrl(std::string_view url) {
    const std::string digest = sha256Hex(url).substr(0, 32);
    const std::string last = safeLastComponent(url);
    return last.empty() ? digest : digest + "-" + last;
}

bool LMDownImageOperation::addOperationUnlessQueued(foundation::OperationQueue& queue,
                                                    std::shared_ptr<LMDownImageOperation> operation) {
    if (!operation) return false;
    // One mutex serves all queues, and it is never deleted, so threads still adding at exit find
    // it alive. Without it two callers could both see no matching download and both add one.
    static std::mutex* const addMutex = new std::mutex;
    std::lock_guard<std::mutex> lock(*addMutex);
    if (isDownloading(queue, operation->imageUrl())) return false;
    return queue.addOperation(std::move(operation));
}

bool LMDownImageOperation::isDownloading(const foundation::OperationQueue& queue, const std::string& url) {
    for (const auto& queued : queue.operations()) {
        // The queue may hold other kinds of operation; the cast gives null for those and they are
        // passed over.
        auto download = std::dynamic_pointer_cast<LMDownImageOperation>(queued);
        if (download && !download->isFinished() && download->imageUrl() == url) return true;
    }
    return false;
}

void LMDownImageOperation::main() {
    // Read once, so the request, the file name and the notification name agree even if setImageUrl
    // is called meanwhile.
    const std::string url = imageUrl();
    if (url.empty() || isCancelled()) return;
    std::optional<std::string> data = download(url);
    if (!data || data->empty()) return;
    const std::optional<LMImageInfo> info = LMImageData::imageInfo(*data);
    if (!info) {
        LUMORA_LOG("no image at %s (%zu bytes)", foundation::redactUrl(url).c_str(), data->size());
        return;
    }
    // Counted before storing, because the bytes were received even if the write then fails. The
    // count itself ignores traffic that is not on mobile data.
    if (auto flow = LMServices::current()->flowNumItem()) flow->addFlowNumPic(static_cast<int64_t>(data->size()));

    auto image = std::make_shared<LMDownloadedImage>();
    image->imageUrl = url;
    image->info = *info;
    // Has to come before the move on the next line, which empties data. A failed write leaves file
    // as nullopt and the image is still announced from memory.
    image->file = store(*data, url);
    image->data = std::move(*data);
    // Converted to a pointer to const because observers ask the notification for exactly that
    // type.
    std::shared_ptr<const LMDownloadedImage> announced = std::move(image);
    // The captured copies keep the image alive after this operation has ended. Posting last means
    // observers find the file already written.
    foundation::RunLoop::main().post([url, announced] {
        foundation::NotificationCenter::defaultCenter().post(url, nullptr, announced);
    });
}

// The limits are copied as the download begins, so a later setDownloadLimits affects only
// downloads that have not started.
std::optional<std::string> LMDownImageOperation::download(const std::string& url) const {
    return ImageFetcher::shared().fetch(url, downloadLimits());
}

std::optional<std::filesystem::path> LMDownImageOperation::store(const std::string& data, const std::string& url) const {
    LMUitily& utility = LMUitily::defaultUitily();
    const std::string name = localFileNameForUrl(url);
    switch (saveType()) {
        case kSaveAtUserPhoto: {
            const std::string relative = std::string(kUserPhotoFolder) + "/" + name;
            // The folder is created first, since the write goes inside it. The write takes a path
            // relative to Documents, "userPhoto/<name>", while the lookup below takes the bare
            // name.
            if (!utility.createFileAtDocmentWithName(kUserPhotoFolder) || !utility.saveFileAtDocmuent(data, relative))
                return std::nullopt;
            return utility.PathAtDocumentUserPhoto(name);
        }
        case kSaveAtTemporaryRoomPic:
            if (!utility.saveFileAtTemporary(data, name)) return std::nullopt;
            return utility.PathAtTemporary(name);
        case kSaveAtDocuments:
            if (!utility.saveFileAtDocmuent(data, name)) return std::nullopt;
            // Reached only after a successful write, so a failed download adds no gift to the
            // list.
            addGiftToArchivedList();
            return utility.PathAtDocument(name);
        default:
            return std::nullopt;
    }
}

void LMDownImageOperation::addGiftToArchivedList() const {
    // Gives null both for no item and for an item that is not a gift; either way the list is
    // untouched.
    auto gift = std::dynamic_pointer_cast<LMGiftItem>(objectItem());
    if (!gift) return;
    LMGiftItem::modifyLocalGiftList([&gift](std::vector<std::shared_ptr<LMGiftItem>>& gifts) {
        gifts.push_back(gift);
        return true;
    });
}

// Its cases must stay in step with those of store: a folder changed in one place only would make
// stored pictures look absent.
std::optional<std::filesystem::path> LMDownImageOperation::localPathForUrl(std::string_view url, int saveType) {
    LMUitily& utility = LMUitily::defaultUitily();
    const std::string name = localFileNameForUrl(url);
    switch (saveType) {
        case kSaveAtUserPhoto: return utility.PathAtDocumentUserPhoto(name);
        case kSaveAtTemporaryRoomPic: return utility.PathAtTemporary(name);
        case kSaveAtDocuments: return utility.PathAtDocument(name);
        default: return std::nullopt;
    }
}
