// The process's LMServices: the model's way to the web manager (current user, delegate,
// script tables, traffic counters, image downloads), the shell (device identifier) and
// the platform (opening URLs, the photo album, vibration). Made and installed by
// LMWebClientManager::installServices() at launch.
//
// Platform slots on this system: openURL logs the URL, records it and hands it to the
// application presenter (kits/ApplicationPresenter.h); the photo album is the folder
// "Album" of the application home (files "IMG_0001.png" ...); vibration is counted; there
// is no advertising identifier. The room delegate slots reach the room
// manager's delegate, the mobile-data slots the media manager.
#pragma once

#include "LumoraModel/model/LMServices.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

class LMServicesImpl final : public LMServices {
public:
    // The installed one, or null when another (a test's fake) is installed.
    static std::shared_ptr<LMServicesImpl> installed();
    // The album folder of the current application home.
    static std::filesystem::path albumFolder();

    std::shared_ptr<LMCurrentUserItem> currentUserItem() override;
    std::optional<std::string> currentUserPassword() override;
    void saveCurrentUserLogIn() override;
    void webDelegateOnNetWorkStatus(int networkType) override;
    void webDelegateOnRefreshThemeList() override;
    void webDelegateOnRoomListRefresh(int64_t themeId) override;
    void webDelegateOnUpdateRoomDynamicInfoView(int64_t themeId) override;
    std::mutex& localLock() override;
    std::shared_ptr<const std::string> string_GB() override;
    std::shared_ptr<const std::string> string_BIG5() override;
    std::shared_ptr<LMFlowNumItem> flowNumItem() override;
    foundation::OperationQueue& downImageQueue() override;
    void addDownImageWithImageUrl(const std::string& url, int saveLocalType) override;
    void addDownImageWithImageUrl(const std::string& url, int saveLocalType,
                                  std::shared_ptr<LMBaseItem> objectItem) override;
    void addOperationAtdownImageQueue(std::shared_ptr<LMDownImageOperation> operation) override;
    void moveIllegalWordKqw() override;
    void getIllegalWordKQW() override;
    void isWWANStart() override;
    void isWWANEnd() override;
    int getFlowAudio() override;
    int getFlowVideo() override;
    void roomDelegateOnUserEnter(int64_t userId) override;
    void roomDelegateSavePhotosAlbumSuc(bool saved) override;
    void roomDelegateOnPrivateChatNotify(std::shared_ptr<LMBaseMessageItem> message) override;
    int userLoginType() override;
    std::string uniqueGlobalDeviceIdentifier() override;
    bool openURL(const std::string& url) override;
    void saveImageToPhotoAlbum(std::vector<uint8_t> image, std::function<void(bool saved)> done) override;
    void playVibration() override;
    std::optional<std::string> advertisingIdentifier() override;

    // What the platform slots were asked (tests).
    std::vector<std::string> openedURLs() const;
    int vibrationCount() const { return vibrations_.load(); }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> openedURLs_;
    std::atomic<int> vibrations_{0};
};
