// What the model uses of the service managers, the application shell and the platform
// pieces it cannot reach itself (the model may include only the foundation and the room
// kernel's records). The service layer implements this class once and installs it at
// launch; tests install a fake. Until something is installed, a stand-in answers nil, 0
// or false and does nothing.
//
// Threads: the model calls these from any thread (the room kernel's network thread, the
// download queue, the main thread). Where the model must call on the main thread it posts
// there itself first. The delegate operations look up the delegate at the moment of the
// call and call it only when one is registered and implements the operation, so a delegate
// cleared before a posted call runs is never reached.
#pragma once

#include "platform/foundation/OperationQueue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class LMBaseItem;
class LMBaseMessageItem;
class LMCurrentUserItem;
class LMDownImageOperation;
class LMFlowNumItem;

class LMServices {
public:
    virtual ~LMServices() = default;

    // The installed services, or the stand-in; never null. Safe from any thread.
    static std::shared_ptr<LMServices> current();
    // Replaces the installed services (null reinstalls the stand-in).
    static void install(std::shared_ptr<LMServices> services);

    // --- Web manager (LMWebClientManager) ----------------------------------------------

    // The logged-in user; null before the first successful login and after logout.
    virtual std::shared_ptr<LMCurrentUserItem> currentUserItem() = 0;
    // What the settings utility reads and does of currentUserItem: its password (nullopt
    // without a current user) and saving its account (nothing without a current user).
    virtual std::optional<std::string> currentUserPassword() = 0;
    virtual void saveCurrentUserLogIn() = 0;

    // The web manager's delegate, each called only when it implements the operation.
    // Callers are on the main thread. `networkType`: 0 none, 1 Wi-Fi, 2 mobile data.
    virtual void webDelegateOnNetWorkStatus(int networkType) = 0;
    virtual void webDelegateOnRefreshThemeList() = 0;
    virtual void webDelegateOnRoomListRefresh(int64_t themeId) = 0;
    virtual void webDelegateOnUpdateRoomDynamicInfoView(int64_t themeId) = 0;

    // Held around each script conversion of a text; not recursive, never replaced.
    virtual std::mutex& localLock() = 0;
    // The bundle files "gb.txt" and "big5.txt" read whole at the manager's creation
    // (UTF-8); null when a file could not be read. Character k of one corresponds to
    // character k of the other.
    virtual std::shared_ptr<const std::string> string_GB() = 0;
    virtual std::shared_ptr<const std::string> string_BIG5() = 0;

    // The process's one traffic-counter item.
    virtual std::shared_ptr<LMFlowNumItem> flowNumItem() = 0;

    // Image downloads: at most two run at a time.
    virtual foundation::OperationQueue& downImageQueue() = 0;
    // Nothing for an empty URL; otherwise queues a download of `url` stored by
    // `saveLocalType`, carrying `objectItem` when given.
    virtual void addDownImageWithImageUrl(const std::string& url, int saveLocalType) = 0;
    virtual void addDownImageWithImageUrl(const std::string& url, int saveLocalType,
                                          std::shared_ptr<LMBaseItem> objectItem) = 0;
    // Adds the operation unless one with an equal imageUrl is queued already.
    virtual void addOperationAtdownImageQueue(std::shared_ptr<LMDownImageOperation> operation) = 0;

    // Word-list file: copy the bundled "Word_410.kqw" into Documents (at start), and
    // fetch the current one from the service's web host, replacing the copy.
    virtual void moveIllegalWordKqw() = 0;
    virtual void getIllegalWordKQW() = 0;

    // --- Media manager (LMMediaWebclientManger) ----------------------------------------

    // Opens / closes a mobile-data period; closing adds the audio and video bytes of the
    // period to the traffic counters.
    virtual void isWWANStart() = 0;
    virtual void isWWANEnd() = 0;
    virtual int getFlowAudio() = 0;
    virtual int getFlowVideo() = 0;

    // --- Room manager (LMRoomWebClientManager) delegate --------------------------------

    virtual void roomDelegateOnUserEnter(int64_t userId) = 0;
    virtual void roomDelegateSavePhotosAlbumSuc(bool saved) = 0;
    // The model posts this one to the main thread itself.
    virtual void roomDelegateOnPrivateChatNotify(std::shared_ptr<LMBaseMessageItem> message) = 0;

    // --- Account manager (LMOMGWebClientManager) ---------------------------------------

    // 1 when the account logged in through an outside-account bridge with a user name and
    // password.
    virtual int userLoginType() = 0;

    // --- Application shell ----------------------------------------------------------------

    // The device identifier sent to the services; never empty.
    virtual std::string uniqueGlobalDeviceIdentifier() = 0;

    // --- Platform pieces outside the foundation -----------------------------------------

    // Opens a URL with the platform (a store or web address leaves the application).
    virtual bool openURL(const std::string& url) = 0;
    // Saves an encoded image (PNG or JPEG bytes) to the photo album; `done` runs on the
    // main thread with true when it was saved.
    virtual void saveImageToPhotoAlbum(std::vector<uint8_t> image, std::function<void(bool saved)> done) = 0;
    // The vibration alert (system sound 4095).
    virtual void playVibration() = 0;
    // The advertising identifier when the platform offers one.
    virtual std::optional<std::string> advertisingIdentifier() = 0;
};
