// The room kernel's received messages as a loaded network thread hands them on: held in the
// kernel's queue, then dispatched on a thread of the test's own, which can stop inside the
// dispatch of a user list or a chat line (the kernel's check of that message passed) until
// released, or for at most a stated time. Everything reaches the application's own room process
// object; the kernel gets that object back when this goes.
//
//   HeldRoomDispatch held;
//   held.hold();                                       // what arrives now waits
//   ... the server sends; wait until held.heldTasks() == 2 * messages
//   held.dispatchOnThread(HeldRoomDispatch::StopAt::UserList, std::chrono::seconds(1));
//   held.waitUntilStopped(...);                        // inside the user list's dispatch
//   ... leave the room; held.release(); held.join();
#pragma once

#include "LumoraModel/services/LMRoomProcess.h"
#include "LumoraModel/services/LMRoomWebClientManager.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <thread>

namespace room_test {

class HeldRoomDispatch final : public ISdkProcess, private IBaseProcess {
public:
    enum class StopAt { UserList, ChatLine };

    HeldRoomDispatch() { kernel()->SetProcess(this); }
    ~HeldRoomDispatch() {
        release();
        join();
        kernel()->SetProcess(&roomProcessObject().root);
    }
    HeldRoomDispatch(const HeldRoomDispatch&) = delete;
    HeldRoomDispatch& operator=(const HeldRoomDispatch&) = delete;

    // Messages received from now on wait in the kernel's queue (two tasks each).
    void hold() { holding_.store(true); }
    size_t heldTasks() const { return held_.load(); }

    // Runs the held messages on a thread of its own. Once it stops at `where`, what the kernel
    // receives from then on runs at once again, as the application runs it.
    void dispatchOnThread(StopAt where, std::chrono::milliseconds longest) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopAt_ = where;
            longest_ = longest;
        }
        thread_ = std::thread([this] {
            kernel()->RunTasks();
            holding_.store(false);
        });
    }
    bool waitUntilStopped(std::chrono::milliseconds within) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, within, [this] { return stopped_; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    void join() {
        if (thread_.joinable()) thread_.join();
    }

    // ISdkProcess
    bool QueryInterface(int id, void** out) override {
        if (id != 100) return roomProcessObject().root.QueryInterface(id, out);
        *out = static_cast<IBaseProcess*>(this);
        return true;
    }
    void OnTaskPosted() override {
        if (holding_.load())
            ++held_;
        else
            roomProcessObject().root.OnTaskPosted();
    }

private:
    static ISdkKernel* kernel() { return LMRoomWebClientManager::roomKernel(); }
    static IBaseProcess& real() { return roomProcessObject().base; }

    // Inside the dispatch of `where`, the first time once a dispatch was asked for: the messages received meanwhile run at
    // once from now on, and this one goes on once released, or after `longest_`.
    void stopIfAt(StopAt where) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (stopAt_ != where || stopped_) return;
        stopped_ = true;
        holding_.store(false);
        changed_.notify_all();
        changed_.wait_for(lock, longest_, [this] { return released_; });
    }

    // IBaseProcess: every call goes on to the application's own sink.
    void OnConnectAborted() override { real().OnConnectAborted(); }
    void OnLoginSucc(uint32_t token, int32_t roomState, int64_t roomProperty, const char* topic,
                     const char* salutatory, const char* roomPassword) override {
        real().OnLoginSucc(token, roomState, roomProperty, topic, salutatory, roomPassword);
    }
    void OnLoginFailed(int code, const char* reason) override { real().OnLoginFailed(code, reason); }
    void OnVisitorUserInfo(int64_t visitorId, const char* nickname, uint16_t photoNumber) override {
        real().OnVisitorUserInfo(visitorId, nickname, photoNumber);
    }
    void OnUserEnterRecord(const RKN_STRU_USER_INFO* user) override { real().OnUserEnterRecord(user); }
    void OnUserLeave(int64_t userId, uint8_t leaveType, const char* reason) override {
        real().OnUserLeave(userId, leaveType, reason);
    }
    void OnUserList(const RKN_STRU_USER_INFO* users, uint16_t count) override { real().OnUserList(users, count); }
    void OnFlowers(int64_t senderId, int64_t targetId, int32_t flowerIndex) override {
        real().OnFlowers(senderId, targetId, flowerIndex);
    }
    void OnChatMessage(uint8_t chatKind, int64_t senderId, int64_t targetId, const char* mood, const char* control,
                       const char* content) override {
        stopIfAt(StopAt::ChatLine);
        real().OnChatMessage(chatKind, senderId, targetId, mood, control, content);
    }
    void OnBroadcast(int64_t senderId, const char* text, uint16_t length) override {
        real().OnBroadcast(senderId, text, length);
    }
    void OnChatVerifyCode(const char* link) override { real().OnChatVerifyCode(link); }
    void OnUserBeOperated(int64_t operatorId, int64_t userId, uint8_t operationType, const char* description) override {
        real().OnUserBeOperated(operatorId, userId, operationType, description);
    }
    void OnRoomPropertyChanged(int64_t operatorId, const char* topic, const char* salutatory, const char* extraPassword,
                               uint8_t locked, int full) override {
        real().OnRoomPropertyChanged(operatorId, topic, salutatory, extraPassword, locked, full);
    }
    void OnPairLists(const STRU_CRS_CL_PAIR_LISTS_ID* lists) override { real().OnPairLists(lists); }
    void OnBlackList(uint16_t count, const RKN_STRU_BLACK_INFO* entries) override { real().OnBlackList(count, entries); }
    void OnBlackIPList(uint16_t count, const RKN_STRU_BLACKIP_INFO* entries) override {
        real().OnBlackIPList(count, entries);
    }
    void OnRoomStateChanged(int64_t operatorId, uint16_t propertyType, bool value) override {
        real().OnRoomStateChanged(operatorId, propertyType, value);
    }
    void OnUserHermitStateChanged(int64_t userId, bool hidden) override { real().OnUserHermitStateChanged(userId, hidden); }
    void OnUserInfoChanged(const RKN_STRU_USER_INFO_CHG* change) override { real().OnUserInfoChanged(change); }
    void OnUserGeneralInfo(int64_t senderId, uint16_t generalType) override {
        real().OnUserGeneralInfo(senderId, generalType);
    }
    void OnUserValue(int64_t userId, int32_t value) override { real().OnUserValue(userId, value); }
    void OnUserRankNotify(int64_t userId, uint32_t level, uint32_t valueB, bool isNew, bool valueAIsZero) override {
        real().OnUserRankNotify(userId, level, valueB, isNew, valueAIsZero);
    }
    void OnPeerNotify(int64_t userId, uint32_t level, bool isNew) override { real().OnPeerNotify(userId, level, isNew); }
    void OnSellerNotify(int64_t userId, bool isNew) override { real().OnSellerNotify(userId, isNew); }
    void OnOperateUserResult(int64_t userId, uint8_t operationType, uint8_t result, const char* text) override {
        real().OnOperateUserResult(userId, operationType, result, text);
    }
    void OnUserDataEx(const RKN_STRU_USER_EXTRA_DATA* users, int count, uint8_t last) override {
        real().OnUserDataEx(users, count, last);
    }
    void OnUserEnter(const RKN_STRU_USER_DATA* users, int count, uint8_t last) override {
        stopIfAt(StopAt::UserList);
        real().OnUserEnter(users, count, last);
    }

    std::atomic<bool> holding_{false};
    std::atomic<size_t> held_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<StopAt> stopAt_;  // none until dispatchOnThread
    std::chrono::milliseconds longest_{0};
    bool stopped_ = false;
    bool released_ = false;
    std::thread thread_;
};

}  // namespace room_test
