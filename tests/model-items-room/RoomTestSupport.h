// A logged-in user in an entered room, with the services the model calls recorded and the
// main loop's posted work run on demand.
#pragma once

#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMUserItem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "tests/model-utilities/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace room_test {

// FakeServices with a settable logged-in user.
class RoomServices : public model_test::FakeServices {
public:
    std::shared_ptr<LMCurrentUserItem> currentUserItem() override {
        std::lock_guard<std::mutex> lock(userMutex_);
        return user_;
    }
    void setCurrentUser(std::shared_ptr<LMCurrentUserItem> user) {
        std::lock_guard<std::mutex> lock(userMutex_);
        user_ = std::move(user);
    }

private:
    std::mutex userMutex_;
    std::shared_ptr<LMCurrentUserItem> user_;
};

inline std::shared_ptr<LMUserItem> makeUser(int64_t id, std::optional<std::string> name, int32_t power = 0) {
    auto user = std::make_shared<LMUserItem>();
    user->setID(id);
    user->setName(std::move(name));
    user->setPower(power);
    return user;
}

// Home, services, the logged-in user kMe ("Me") and the entered room kRoomId.
class RoomFixture : public ::testing::Test {
public:
    static constexpr int64_t kMe = 700001;
    static constexpr int64_t kRoomId = 5001;

protected:
    void SetUp() override {
        services_ = std::make_shared<RoomServices>();
        LMServices::install(services_);
        me_ = std::make_shared<LMCurrentUserItem>();
        me_->setID(kMe);
        me_->setName(std::string("Me"));
        room_ = std::make_shared<LMCurrentRoomItem>(kRoomId);
        me_->setCurrentRoomItem(room_);
        services_->setCurrentUser(me_);
        foundation::RunLoop::main().runUntilIdle();
        observation_ = foundation::NotificationCenter::defaultCenter().observe(
            "newPrivateMessage", nullptr, [this](const foundation::Notification& note) {
                if (const int* number = note.info<int>()) announced_.push_back(*number);
            });
    }
    void TearDown() override {
        foundation::RunLoop::main().runUntilIdle();
        observation_.reset();
        services_->setCurrentUser(nullptr);
        LMServices::install(nullptr);
    }

    // Runs what the model posted to the main thread.
    void runMain() { foundation::RunLoop::main().runUntilIdle(); }
    std::vector<std::string> calls() const { return services_->calls(); }
    // "newPrivateMessage" numbers delivered so far (after runMain).
    const std::vector<int>& announced() const { return announced_; }

    std::shared_ptr<LMUserItem> addUser(int64_t id, std::optional<std::string> name, int32_t power = 0) {
        auto user = makeUser(id, std::move(name), power);
        room_->addUserItem(user);
        return user;
    }

    model_test::TestHome home_;
    std::shared_ptr<RoomServices> services_;
    std::shared_ptr<LMCurrentUserItem> me_;
    std::shared_ptr<LMCurrentRoomItem> room_;

private:
    foundation::NotificationCenter::Observation observation_;
    std::vector<int> announced_;
};

}  // namespace room_test
