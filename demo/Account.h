// The account kernel's process object: its tasks run on the main loop, and what the
// gateway answered is kept for the demo's steps (read on the main thread only).
#pragma once

#include "omgSDK/OMGInterface.h"
#include "platform/foundation/RunLoop.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace demo {

class AccountEvents final : public IOMGProcess, public IOBaseProcess {
public:
    struct Room {
        uint32_t id;
        std::string name;  // UTF-8
    };

    explicit AccountEvents(foundation::RunLoop& loop) : loop_(loop) {}
    void Attach(IOMGKernel* kernel);
    void Detach();

    std::optional<int> loginResult;
    std::string loginReason;
    int64_t userId = 0;
    bool userInfoArrived = false;
    std::string userName;  // GB18030, as the room kernel takes it
    uint16_t photoNumber = 0;
    std::optional<std::vector<Room>> rooms;

    // IOMGProcess
    bool QueryInterface(int id, void** out) override;
    void OnTaskPosted() override;

    // IOBaseProcess
    void OnLoginResult(int result, long long userId, const char* reason, int newUser) override;
    void OnUserInfo(long long userId, const char* name, unsigned short photoNumber, unsigned char sex,
                    unsigned totalOnlineTime, unsigned short birthYear, unsigned char birthMonth, unsigned char birthDay,
                    unsigned char country, const char* province, const char* city, const char* introduction,
                    const char* mood, const char* bloodType) override;
    void OnChangeSelfInfoResult(unsigned char result, unsigned char option, long long userId) override;
    void OnHallRoomList(const STRU_OMG_HALLROOM_INFO* entries, int count) override;
    void OnUserValueInfo(long long userId, unsigned valueSum, const STRU_OMG_USERVALUE_ITEM* items,
                         int count) override;
    void OnStoreRoomResult(long long userId, unsigned roomId, unsigned char kind, const char* roomName) override;
    void OnStatusChange(long long userId, int type) override;

private:
    foundation::RunLoop& loop_;
    IOMGKernel* kernel_ = nullptr;
};

}  // namespace demo
