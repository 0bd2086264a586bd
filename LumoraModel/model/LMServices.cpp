#include "LumoraModel/model/LMServices.h"

#include "platform/foundation/DeviceIdentity.h"

namespace {

// Answers nil/0/false until the service layer installs itself.
class StandInServices final : public LMServices {
public:
    std::shared_ptr<LMCurrentUserItem> currentUserItem() override { return nullptr; }
    std::optional<std::string> currentUserPassword() override { return std::nullopt; }
    void saveCurrentUserLogIn() override {}
    void webDelegateOnNetWorkStatus(int) override {}
    void webDelegateOnRefreshThemeList() override {}
    void webDelegateOnRoomListRefresh(int64_t) override {}
    void webDelegateOnUpdateRoomDynamicInfoView(int64_t) override {}
    std::mutex& localLock() override { return localLock_; }
    std::shared_ptr<const std::string> string_GB() override { return nullptr; }
    std::shared_ptr<const std::string> string_BIG5() override { return nullptr; }
    std::shared_ptr<LMFlowNumItem> flowNumItem() override { return nullptr; }
    foundation::OperationQueue& downImageQueue() override {
        // Several threads may ask first at the same moment; call_once builds the queue for one of
        // them and makes the others wait until its limit is set.
        std::call_once(queueOnce_, [this] {
            queue_ = std::make_unique<foundation::OperationQueue>();
            queue_->setMaxConcurrentOperationCount(2);
        });
        return *queue_;
    }
    void addDownImageWithImageUrl(const std::string&, int) override {}
    void addDownImageWithImageUrl(const std::string&, int, std::shared_ptr<LMBaseItem>) override {}
    void addOperationAtdownImageQueue(std::shared_ptr<LMDownImageOperation>) override {}
    void moveIllegalWordKqw() override {}
    void getIllegalWordKQW() override {}
    void isWWANStart() override {}
    void isWWANEnd() override {}
    int getFlowAudio() override { return 0; }
    int getFlowVideo() override { return 0; }
    void roomDelegateOnUserEnter(int64_t) override {}
    void roomDelegateSavePhotosAlbumSuc(bool) override {}
    void roomDelegateOnPrivateChatNotify(std::shared_ptr<LMBaseMessageItem>) override {}
    int userLoginType() override { return 0; }
    // The identifier the device keeps for every application (never empty).
    std::string uniqueGlobalDeviceIdentifier() override { return foundation::deviceIdentifier(); }
    bool openURL(const std::string&) override { return false; }
    void saveImageToPhotoAlbum(std::vector<uint8_t>, std::function<void(bool)> done) override {
        // Reports failure before returning, so a caller waiting for the result still gets one.
        // Calling an empty std::function would throw, hence the test.
        if (done) done(false);
    }
    void playVibration() override {}
    std::optional<std::string> advertisingIdentifier() override { return std::nullopt; }

private:
    std::mutex localLock_;
    std::once_flag queueOnce_;
    std::unique_ptr<foundation::OperationQueue> queue_;
};

std::mutex& installMutex() {
    static std::mutex mutex;
    return mutex;
}

// Returns the slot itself, not a copy: hold installMutex() while reading or assigning it.
std::shared_ptr<LMServices>& installed() {
    static std::shared_ptr<LMServices> services;
    return services;
}

std::shared_ptr<LMServices> standIn() {
    // One shared instance, so that all callers lock the same localLock() and use the same queue.
    static const std::shared_ptr<LMServices> services = std::make_shared<StandInServices>();
    return services;
}

}  // namespace

std::shared_ptr<LMServices> LMServices::current() {
    std::lock_guard<std::mutex> lock(installMutex());
    if (installed()) return installed();
    return standIn();
}

void LMServices::install(std::shared_ptr<LMServices> services) {
    std::lock_guard<std::mutex> lock(installMutex());
    // Dropping the last reference to the previous object runs its destructor under installMutex(),
    // so that destructor must not call current() or install().
    installed() = std::move(services);
}
