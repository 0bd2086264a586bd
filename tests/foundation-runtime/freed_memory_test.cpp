// Freed memory goes back on a thread of its own: release() returns before the trim, and the
// releases asked for while a trim waits to start are folded into it.
#include "platform/foundation/FreedMemory.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// A trim that notes the round it ran for and its thread, and holds until the test opens it.
class WatchedTrim {
public:
    WatchedTrim() {
        foundation::FreedMemory::setTrim([this] { run(); });
    }
    ~WatchedTrim() {
        open();
        foundation::FreedMemory::setTrim({});
    }
    WatchedTrim(const WatchedTrim&) = delete;
    WatchedTrim& operator=(const WatchedTrim&) = delete;

    void setRound(int round) {
        std::lock_guard<std::mutex> lock(mutex_);
        round_ = round;
    }
    void open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Bounded, so a fault fails instead of hanging.
    bool waitForRuns(size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return rounds_.size() >= count; });
    }
    std::vector<int> rounds() {
        std::lock_guard<std::mutex> lock(mutex_);
        return rounds_;
    }
    std::vector<std::string> threads() {
        std::lock_guard<std::mutex> lock(mutex_);
        return threads_;
    }

private:
    void run() {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        std::unique_lock<std::mutex> lock(mutex_);
        threads_.push_back(std::this_thread::get_id() == caller_ ? std::string("the caller") : std::string(name));
        rounds_.push_back(round_);
        changed_.notify_all();
        if (std::this_thread::get_id() == caller_) return;  // never hold the caller
        changed_.wait_for(lock, std::chrono::seconds(20), [this] { return open_; });
    }

    const std::thread::id caller_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    int round_ = 0;
    std::vector<int> rounds_;
    std::vector<std::string> threads_;
};

TEST(FreedMemoryTest, TheTrimRunsOnItsOwnThreadAndWaitingReleasesFoldIntoOne) {
    WatchedTrim trim;
    trim.setRound(1);
    foundation::FreedMemory::release();
    ASSERT_TRUE(trim.waitForRuns(1));
    // The first trim holds its thread: these three wait, as one.
    trim.setRound(2);
    for (int i = 0; i < 3; ++i) foundation::FreedMemory::release();
    trim.open();
    ASSERT_TRUE(trim.waitForRuns(2));
    trim.setRound(3);
    foundation::FreedMemory::release();
    ASSERT_TRUE(trim.waitForRuns(3));
    EXPECT_EQ(trim.rounds(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(trim.threads(), (std::vector<std::string>(3, "freedMemory")));
}

}  // namespace
