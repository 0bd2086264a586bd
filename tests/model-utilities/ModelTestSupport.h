// Per-test application home, bundle folder and a recording stand-in for the services the
// model calls.
#pragma once

#include "LumoraModel/model/LMServices.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TestHome.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace model_test {

// Sets up what a model test needs around the code it runs: a home folder with copied resources and
// a fake set of services. InstalledFake registers a FakeServices for its own lifetime, the model
// then calls it through the LMServices interface, and most notices are recorded as short texts
// that the test reads back in order. Values the model asks for come from public fields or fixed
// answers. A mutex guards the record, since calls may arrive from several threads.
inline std::filesystem::path sourceResources() {
    // Without the variable the path is ./resources, so the tests must then be started from the
    // project folder.
    const char* source = std::getenv("LUMORA_SOURCE_DIR");
    return std::filesystem::path(source ? source : ".") / "resources";
}

using lumora::testing::LogCapture;
using lumora::testing::readFile;
using lumora::testing::writeFile;

// A fresh home whose bundle folder is a copy of the project's resources (so a test may
// change or remove files) unless `emptyBundle`; the user defaults are saved before the
// home goes.
class TestHome : public lumora::testing::TestHome {
public:
    explicit TestHome(bool emptyBundle = false) {
        if (!emptyBundle) {
            // Only regular files directly in the resources folder are copied; subfolders are
            // skipped. A missing resources folder makes the iterator throw, so the test fails here
            // and not later for lack of a file.
            for (const auto& entry : std::filesystem::directory_iterator(sourceResources()))
                if (entry.is_regular_file()) std::filesystem::copy_file(entry.path(), resources() / entry.path().filename());
        }
    }
    // This works because a derived destructor runs before that of its base, so the home still
    // exists while the defaults are written.
    ~TestHome() { foundation::UserDefaults::standard().synchronize(); }
};

// Records what the model asked for; answers from its public fields.
class FakeServices : public LMServices {
public:
    // Missing unless a test sets it, which stands for a user without a stored password.
    std::optional<std::string> password;
    std::shared_ptr<const std::string> gbList, big5List;
    std::optional<std::string> advertising;
    // The result handed to the completion callback of saveImageToPhotoAlbum; set it to false to
    // test the failure path.
    bool photoSaveSucceeds = true;

    // Returns a copy made under the lock, so the caller can compare or walk it while other threads
    // go on recording.
    std::vector<std::string> calls() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    void clearCalls() {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.clear();
    }

    std::shared_ptr<LMCurrentUserItem> currentUserItem() override { return nullptr; }
    std::optional<std::string> currentUserPassword() override { return password; }
    void saveCurrentUserLogIn() override { record("saveCurrentUserLogIn"); }
    void webDelegateOnNetWorkStatus(int type) override { record("OnNetWorkStatus:" + std::to_string(type)); }
    void webDelegateOnRefreshThemeList() override { record("OnRefreshThemeList"); }
    // The ID becomes part of the text, so a refresh of theme 31 reads "OnRoomListRefresh:31" and a
    // test can check both the notice and its target.
    void webDelegateOnRoomListRefresh(int64_t id) override { record("OnRoomListRefresh:" + std::to_string(id)); }
    void webDelegateOnUpdateRoomDynamicInfoView(int64_t id) override {
        record("OnUpdateRoomDynamicInfoView:" + std::to_string(id));
    }
    // Kept apart from the mutex that guards the record. With a single std::mutex, model code that
    // holds this lock and then calls a recorded method would block itself.
    std::mutex& localLock() override { return localLock_; }
    std::shared_ptr<const std::string> string_GB() override { return gbList; }
    std::shared_ptr<const std::string> string_BIG5() override { return big5List; }
    std::shared_ptr<LMFlowNumItem> flowNumItem() override { return nullptr; }
    foundation::OperationQueue& downImageQueue() override { return queue_; }
    void addDownImageWithImageUrl(const std::string& url, int type) override {
        record("addDownImage:" + url + ":" + std::to_string(type));
    }
    // The ":item" ending tells this overload from the one above: type 2 gives
    // "addDownImage:<url>:2:item" here and "addDownImage:<url>:2" there. The item itself is not
    // kept.
    void addDownImageWithImageUrl(const std::string& url, int type, std::shared_ptr<LMBaseItem>) override {
        record("addDownImage:" + url + ":" + std::to_string(type) + ":item");
    }
    void addOperationAtdownImageQueue(std::shared_ptr<LMDownImageOperation>) override { record("addOperation"); }
    void moveIllegalWordKqw() override { record("moveIllegalWordKqw"); }
    void getIllegalWordKQW() override { record("getIllegalWordKQW"); }
    void isWWANStart() override { record("isWWANStart"); }
    void isWWANEnd() override { record("isWWANEnd"); }
    int getFlowAudio() override { return 0; }
    int getFlowVideo() override { return 0; }
    void roomDelegateOnUserEnter(int64_t id) override { record("OnUserEnter:" + std::to_string(id)); }
    void roomDelegateSavePhotosAlbumSuc(bool saved) override {
        record(std::string("savePhotosAlbumSuc:") + (saved ? "YES" : "NO"));
    }
    void roomDelegateOnPrivateChatNotify(std::shared_ptr<LMBaseMessageItem>) override { record("OnPrivateChatNotify"); }
    int userLoginType() override { return 0; }
    // A fixed identifier keeps texts that contain it the same on every run.
    std::string uniqueGlobalDeviceIdentifier() override { return "00000000-0000-0000-0000-000000000001"; }
    bool openURL(const std::string& url) override {
        record("openURL:" + url);
        return true;
    }
    // Records just the byte count, not the pixels. The callback runs before this method returns,
    // on the calling thread, so a test needs no waiting; it must not be empty, as calling an empty
    // std::function throws.
    void saveImageToPhotoAlbum(std::vector<uint8_t> image, std::function<void(bool)> done) override {
        record("saveImage:" + std::to_string(image.size()));
        done(photoSaveSucceeds);
    }
    void playVibration() override { record("playVibration"); }
    std::optional<std::string> advertisingIdentifier() override { return advertising; }

private:
    // Takes the text by value so that it can be moved into the list. The lock is held only for the
    // append, and callers must not already hold mutex_.
    void record(std::string call) {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(std::move(call));
    }

    // Mutable because calls() is const but still has to lock.
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::mutex localLock_;
    // Declared last and therefore destroyed first, while the record and both mutexes still exist.
    foundation::OperationQueue queue_;
};

// Installs a FakeServices for the test's lifetime.
class InstalledFake {
public:
    InstalledFake() : fake_(std::make_shared<FakeServices>()) { LMServices::install(fake_); }
    // Uninstalls before fake_ is released. It installs null and not the previous services, so two
    // of these should not overlap: the inner one would leave the outer one uninstalled.
    ~InstalledFake() { LMServices::install(nullptr); }
    FakeServices& operator*() { return *fake_; }
    FakeServices* operator->() { return fake_.get(); }

private:
    std::shared_ptr<FakeServices> fake_;
};

}  // namespace model_test
