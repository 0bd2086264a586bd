// Services stand-in for the user-side items: a current user, the traffic counters, a
// download queue two wide, a login type and a device identifier the test chooses.
#pragma once

#include "LumoraModel/model/LMFlowNumItem.h"
#include "LumoraModel/model/LMServices.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/RunLoop.h"
#include "tests/model-utilities/ModelTestSupport.h"

#include <fstream>
#include <memory>
#include <mutex>
#include <string>

namespace model_test {

// A test may swap the user, the flow item or the device identifier while a download thread reads
// them: those three share mutex_, and the plain integers are atomics that need no lock.
class ItemsFakeServices : public FakeServices {
public:
    ItemsFakeServices() { queue_.setMaxConcurrentOperationCount(2); }

    void setCurrentUser(std::shared_ptr<LMCurrentUserItem> user) {
        std::lock_guard<std::mutex> lock(mutex_);
        user_ = std::move(user);
    }
    void setFlowNumItem(std::shared_ptr<LMFlowNumItem> item) {
        std::lock_guard<std::mutex> lock(mutex_);
        flow_ = std::move(item);
    }
    void setLoginType(int type) { loginType_.store(type); }
    void setDeviceIdentifier(std::string identifier) {
        std::lock_guard<std::mutex> lock(mutex_);
        device_ = std::move(identifier);
    }
    void setOpenPeriod(int audio, int video) {
        audio_.store(audio);
        video_.store(video);
    }

    // The pointer is copied under the lock, so a caller keeps its user alive even if the test sets
    // another one straight afterwards.
    std::shared_ptr<LMCurrentUserItem> currentUserItem() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return user_;
    }
    std::shared_ptr<LMFlowNumItem> flowNumItem() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return flow_;
    }
    // Handed out by reference without the lock, because the queue itself is never replaced during
    // the fake's lifetime.
    foundation::OperationQueue& downImageQueue() override { return queue_; }
    int userLoginType() override { return loginType_.load(); }
    std::string uniqueGlobalDeviceIdentifier() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return device_;
    }
    int getFlowAudio() override { return audio_.load(); }
    int getFlowVideo() override { return video_.load(); }

private:
    std::mutex mutex_;
    std::shared_ptr<LMCurrentUserItem> user_;
    std::shared_ptr<LMFlowNumItem> flow_;
    // A fixed starting value keeps whatever is derived from the device, such as the guest id, the
    // same from run to run.
    std::string device_ = "00000000-0000-0000-0000-000000000001";
    std::atomic<int> loginType_{0};
    std::atomic<int> audio_{0};
    std::atomic<int> video_{0};
    // Declared last and therefore destroyed first, while the mutex and the items above it still
    // exist.
    foundation::OperationQueue queue_{"downImage"};
};

// Installs an ItemsFakeServices for the test's lifetime and makes the test thread the
// main loop's thread.
class InstalledItemsFake {
public:
    InstalledItemsFake() : fake_(std::make_shared<ItemsFakeServices>()) {
        // Blocks posted to the main loop run on the test thread from here on, when a test or the
        // destructor calls runUntilIdle().
        foundation::RunLoop::main().bindToCurrentThread();
        LMServices::install(fake_);
    }
    ~InstalledItemsFake() {
        // The order matters: a finishing download may still post to the main loop, and those
        // blocks may still ask for the services. So the queue is drained first, then the loop, and
        // the fake is uninstalled last.
        fake_->downImageQueue().waitUntilAllOperationsAreFinished();
        foundation::RunLoop::main().runUntilIdle();
        LMServices::install(nullptr);
    }
    ItemsFakeServices& operator*() { return *fake_; }
    ItemsFakeServices* operator->() { return fake_.get(); }

private:
    std::shared_ptr<ItemsFakeServices> fake_;
};

// The JSON of an archive file, to look at what was written.
inline nlohmann::ordered_json archiveJson(const std::filesystem::path& file) {
    // The final false turns parse exceptions off, so a damaged file gives a discarded JSON value
    // instead of throwing.
    return nlohmann::ordered_json::parse(readFile(file), nullptr, false);
}

// Without LUMORA_SOURCE_DIR the path is taken relative to the working directory, which then has to
// be the source root.
inline std::string testImage(const std::string& name) {
    return readFile(std::filesystem::path(std::getenv("LUMORA_SOURCE_DIR") ? std::getenv("LUMORA_SOURCE_DIR") : ".") /
                    "tests/model-items-user/images" / name);
}

}  // namespace model_test
