// The machine's clock keeps the contract the engine's ticking threads rely on: a sleep
// lasts its full time unless the thread is being stopped, and a stop (flag cleared, then
// WakeSleepers) reaches every sleeper, also one that read its flag just before. The
// receive thread's gather pause ends early only when its socket is shut down.
#include "avengine/base/AvsKit.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <future>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Bound for "did it wake at all"; a lost wake-up would sleep the full minute.
constexpr auto kWakeBound = std::chrono::seconds(20);
constexpr uint32_t kLongSleepMs = 60000;

}  // namespace

TEST(SystemClock, SleepsAtLeastItsTime)
{
    CAvsSystemClock clock;
    std::atomic<bool> running{true};
    for (uint32_t ms : {1u, 5u, 20u}) {
        const auto before = std::chrono::steady_clock::now();
        clock.SleepMs(ms, running);
        EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(ms)) << ms;
    }
}

TEST(SystemClock, StopWakesEverySleeperAndAStoppedThreadDoesNotSleep)
{
    CAvsSystemClock clock;
    std::atomic<bool> stopped{false};
    clock.SleepMs(kLongSleepMs, stopped);  // returns at once: the flag is already clear

    for (int round = 0; round < 200; ++round) {
        std::vector<std::atomic<bool>> running(4);
        std::vector<std::future<void>> sleepers;
        for (auto& flag : running) {
            flag = true;
            sleepers.push_back(std::async(std::launch::async, [&clock, &flag] { clock.SleepMs(kLongSleepMs, flag); }));
        }
        if (round % 2)
            std::this_thread::yield();  // sometimes before the sleepers are waiting, sometimes after
        for (auto& flag : running)
            flag = false;
        clock.WakeSleepers();
        for (auto& s : sleepers)
            ASSERT_EQ(s.wait_for(kWakeBound), std::future_status::ready) << "round " << round;
    }
}

TEST(SystemClock, WakeSleepersLeavesRunningThreadsAsleep)
{
    CAvsSystemClock clock;
    std::atomic<bool> running{true};
    std::atomic<bool> stopping{true};
    auto stays = std::async(std::launch::async, [&] {
        const auto before = std::chrono::steady_clock::now();
        clock.SleepMs(300, running);
        return std::chrono::steady_clock::now() - before;
    });
    auto goes = std::async(std::launch::async, [&] { clock.SleepMs(kLongSleepMs, stopping); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stopping = false;
    clock.WakeSleepers();
    ASSERT_EQ(goes.wait_for(kWakeBound), std::future_status::ready);
    EXPECT_GE(stays.get(), std::chrono::milliseconds(300)) << "the running sleeper sleeps on to its deadline";
}

TEST(SystemClock, RingEndsTheSleepOfItsAlarmOnlyAndIsNeverLost)
{
    CAvsSystemClock clock;
    std::atomic<bool> running{true};
    for (int round = 0; round < 200; ++round) {
        AvsAlarm rung, other;
        const uint32_t seenRung = rung.Seen();
        const uint32_t seenOther = other.Seen();
        auto wakes = std::async(std::launch::async, [&] { clock.SleepMs(kLongSleepMs, running, rung, seenRung); });
        auto sleeps = std::async(std::launch::async, [&] { clock.SleepMs(kLongSleepMs, running, other, seenOther); });
        if (round % 2)
            std::this_thread::yield();  // the ring sometimes comes before the sleep began
        clock.Ring(rung);
        ASSERT_EQ(wakes.wait_for(kWakeBound), std::future_status::ready) << "round " << round;
        EXPECT_EQ(sleeps.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "round " << round;
        clock.Ring(other);
        ASSERT_EQ(sleeps.wait_for(kWakeBound), std::future_status::ready) << "round " << round;
    }
    AvsAlarm alarm;
    const uint32_t seen = alarm.Seen();
    clock.Ring(alarm);
    clock.SleepMs(kLongSleepMs, running, alarm, seen);  // returns at once: rung since `seen`
}

TEST(SystemClock, GatherPauseLastsThroughDatagramsAndEndsOnTheSocketsShutdown)
{
    CAvsSystemClock clock;
    const auto bound = [] {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        return fd;
    };
    const int fd = bound(), sender = bound();
    ASSERT_GE(fd, 0);
    sockaddr_in to{};
    socklen_t len = sizeof to;
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&to), &len), 0);
    const auto send = [&] {
        ASSERT_EQ(sendto(sender, "x", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 1);
    };

    // Datagrams waiting, or arriving during the pause, do not end it.
    send();
    const auto before = std::chrono::steady_clock::now();
    auto arrival = std::async(std::launch::async, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        send();
    });
    clock.GatherPause(60, fd);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(60));
    arrival.get();

    // A shutdown ends it, before or during the pause.
    for (int round = 0; round < 2; ++round) {
        const int paused = round == 0 ? fd : bound();
        auto pause = std::async(std::launch::async, [&] { clock.GatherPause(kLongSleepMs, paused); });
        if (round == 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        shutdown(paused, SHUT_RDWR);
        ASSERT_EQ(pause.wait_for(kWakeBound), std::future_status::ready) << "round " << round;
        if (paused != fd)
            close(paused);
    }
    close(fd);
    close(sender);
}
