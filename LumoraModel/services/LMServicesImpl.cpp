/*
 * Turns the model's service calls into calls on the web, media, room and account manager
 * singletons, so most methods here keep no state. Delegate slots look the delegate up at the
 * moment of the call and drop the event when there is none. The object's own state is the list of
 * opened URLs, guarded by mutex_, and an atomic vibration count. Picture saving is serialised by a
 * separate process-wide mutex, because the album folder belongs to the process and not to one
 * instance, and its result is reported later through the main run loop.
 */
#include "LumoraModel/services/LMServicesImpl.h"

#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMImageData.h"
#include "LumoraModel/services/LMMediaWebclientManger.h"
#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "LumoraModel/services/LMRoomWebClientManager.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DeviceIdentity.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kits/ApplicationPresenter.h"

#include <cstdio>

namespace {

LMWebClientManager& web() { return LMWebClientManager::defaultWebClient(); }

const char* extensionOf(LMImageInfo::Format format) {
    switch (format) {
    case LMImageInfo::Format::Png: return "png";
    case LMImageInfo::Format::Jpeg: return "jpg";
    case LMImageInfo::Format::Gif: return "gif";
    }
    // Reached for a format value outside the cases above, so the file still gets a usable
    // extension.
    return "img";
}

// Held from the search for a free file name to the end of the write: without it two threads could
// both find IMG_0003.png free and one picture would replace the other.
std::mutex& albumMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

std::shared_ptr<LMServicesImpl> LMServicesImpl::installed() {
    // The cast gives null both when nothing is installed and when the installed object is of
    // another class, so callers must check the result.
    return std::dynamic_pointer_cast<LMServicesImpl>(LMServices::current());
}

std::filesystem::path LMServicesImpl::albumFolder() { return foundation::paths::photoAlbum(); }

// --- Web manager ------------------------------------------------------------------------------

std::shared_ptr<LMCurrentUserItem> LMServicesImpl::currentUserItem() { return web().currentUserItem(); }

std::optional<std::string> LMServicesImpl::currentUserPassword() {
    const std::shared_ptr<LMCurrentUserItem> user = web().currentUserItem();
    // No current user and a user without a password both read as nullopt; a caller cannot tell
    // them apart here.
    return user ? user->password() : std::nullopt;
}

void LMServicesImpl::saveCurrentUserLogIn() {
    if (const std::shared_ptr<LMCurrentUserItem> user = web().currentUserItem()) user->saveCurrentUserLogIn();
}

void LMServicesImpl::webDelegateOnNetWorkStatus(int networkType) {
    if (LMWebClientDelegate* delegate = web().delegate()) delegate->OnNetWorkStatus(networkType);
}

void LMServicesImpl::webDelegateOnRefreshThemeList() {
    if (LMWebClientDelegate* delegate = web().delegate()) delegate->OnRefreshThemeList();
}

void LMServicesImpl::webDelegateOnRoomListRefresh(int64_t themeId) {
    if (LMWebClientDelegate* delegate = web().delegate()) delegate->OnRoomListRefresh(themeId);
}

void LMServicesImpl::webDelegateOnUpdateRoomDynamicInfoView(int64_t themeId) {
    if (LMWebClientDelegate* delegate = web().delegate()) delegate->OnUpdateRoomDynamicInfoView(themeId);
}

// Hands out the web manager's own mutex by reference and unlocked: the caller locks it, and must
// not hold it already on this thread since std::mutex is not recursive.
std::mutex& LMServicesImpl::localLock() { return web().localLock(); }
std::shared_ptr<const std::string> LMServicesImpl::string_GB() { return web().string_GB(); }
std::shared_ptr<const std::string> LMServicesImpl::string_BIG5() { return web().string_BIG5(); }
std::shared_ptr<LMFlowNumItem> LMServicesImpl::flowNumItem() { return web().flowNumItem(); }
foundation::OperationQueue& LMServicesImpl::downImageQueue() { return web().downImageQueue(); }

void LMServicesImpl::addDownImageWithImageUrl(const std::string& url, int saveLocalType) {
    web().addDownImageWithImageUrl(url, saveLocalType);
}

void LMServicesImpl::addDownImageWithImageUrl(const std::string& url, int saveLocalType,
                                              std::shared_ptr<LMBaseItem> objectItem) {
    web().addDownImageWithImageUrl(url, saveLocalType, std::move(objectItem));
}

void LMServicesImpl::addOperationAtdownImageQueue(std::shared_ptr<LMDownImageOperation> operation) {
    web().addOperationAtdownImageQueue(std::move(operation));
}

void LMServicesImpl::moveIllegalWordKqw() { web().moveIllegalWordKqw(); }
void LMServicesImpl::getIllegalWordKQW() { web().getIllegalWordKQW(); }

// --- Media manager (wired when it lands) -------------------------------------------------------

void LMServicesImpl::isWWANStart() { LMMediaWebclientManger::defaultWebClient().isWWANStart(); }
void LMServicesImpl::isWWANEnd() { LMMediaWebclientManger::defaultWebClient().isWWANEnd(); }
int LMServicesImpl::getFlowAudio() { return LMMediaWebclientManger::defaultWebClient().getFlowAudio(); }
int LMServicesImpl::getFlowVideo() { return LMMediaWebclientManger::defaultWebClient().getFlowVideo(); }

// --- Room manager's delegate -------------------------------------------------------------------

void LMServicesImpl::roomDelegateOnUserEnter(int64_t userId) {
    // The delegate is fetched once into a local, so the null test and the call use the same
    // pointer.
    if (LMRoomWebClientDelegate* delegate = LMRoomWebClientManager::defaultWebClient().delegate())
        delegate->OnUserEnter(userId);
}

void LMServicesImpl::roomDelegateSavePhotosAlbumSuc(bool saved) {
    if (LMRoomWebClientDelegate* delegate = LMRoomWebClientManager::defaultWebClient().delegate())
        delegate->savePhotosAlbumSuc(saved);
}

void LMServicesImpl::roomDelegateOnPrivateChatNotify(std::shared_ptr<LMBaseMessageItem> message) {
    if (LMRoomWebClientDelegate* delegate = LMRoomWebClientManager::defaultWebClient().delegate())
        delegate->OnPrivateChatNotify(message);
}

// --- Account manager ----------------------------------------------------------------------------

int LMServicesImpl::userLoginType() { return LMOMGWebClientManager::defaultWebClient().userLoginType(); }

// --- Shell and platform -------------------------------------------------------------------------

std::string LMServicesImpl::uniqueGlobalDeviceIdentifier() { return foundation::deviceIdentifier(); }

bool LMServicesImpl::openURL(const std::string& url) {
    // The log gets the redacted form, while openedURLs_ below keeps the full text.
    LUMORA_LOG("open %s", foundation::redactUrl(url).c_str());
    {
        // The lock ends before the presenter is called: mutex_ is not recursive, so a presenter
        // that asked for openedURLs() would otherwise deadlock. The URL is recorded even if the
        // presenter then returns false.
        std::lock_guard<std::mutex> lock(mutex_);
        openedURLs_.push_back(url);
    }
    return kits::ApplicationPresenter::current()->openURL(url);
}

std::vector<std::string> LMServicesImpl::openedURLs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return openedURLs_;
}

void LMServicesImpl::saveImageToPhotoAlbum(std::vector<uint8_t> image, std::function<void(bool saved)> done) {
    const std::string bytes(image.begin(), image.end());
    bool saved = false;
    // Bytes that are not recognised as an image skip the whole block, so nothing is written and
    // done receives false.
    if (const std::optional<LMImageInfo> info = LMImageData::imageInfo(bytes)) {
        std::lock_guard<std::mutex> lock(albumMutex());
        const std::filesystem::path folder = albumFolder();
        std::error_code error;
        // With an error code this does not throw; if the folder could not be made, the write below
        // fails and reports the reason.
        std::filesystem::create_directories(folder, error);
        // Takes the first free number for this extension. With IMG_0001.png and IMG_0002.png
        // present, a PNG becomes IMG_0003.png but a JPEG becomes IMG_0001.jpg. The number is
        // padded to four digits and grows to five from 10000 on.
        for (int number = 1; number < 100000 && !saved; ++number) {
            char name[32];
            std::snprintf(name, sizeof name, "IMG_%04d.%s", number, extensionOf(info->format));
            if (std::filesystem::exists(folder / name, error)) continue;
            std::string reason;
            saved = foundation::writeFileAtomically(folder / name, bytes, 0644, &reason);
            if (!saved) LUMORA_LOG("cannot save the picture: %s", reason.c_str());
            // One write attempt is made: a failure such as a full disk would repeat with each
            // further number.
            break;
        }
    }
    // Posted instead of called here, so done runs on the main run loop whatever thread asked for
    // the save, and after the album lock is released.
    if (done) foundation::RunLoop::main().post([done = std::move(done), saved] { done(saved); });
}

void LMServicesImpl::playVibration() { vibrations_.fetch_add(1); }

std::optional<std::string> LMServicesImpl::advertisingIdentifier() { return std::nullopt; }
