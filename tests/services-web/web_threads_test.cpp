// The request core and the download queue used from several threads at once.
#include "LumoraModel/model/LMDownImageOperation.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "tests/support/ServicesFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Puts load on the shared web client from several threads at once and checks that calls are
// neither lost nor answered twice, and that the download queue ends empty. In the first test each
// sender thread passes its own counting target to the API calls while the main thread polls for
// the replies. In the second, threads queue image downloads while the main thread keeps clearing
// the client's data. The counters are atomic because they are read while replies may still be
// arriving. Both tests use the one default client, which outlives them, so its delegate or its
// queue must be cleared before they return.
struct CountingTarget : LMWebClientHTTPDelegate {
    std::atomic<int> replies{0};
    std::atomic<int> failures{0};
    void receiveData(const foundation::Notification&) override { ++replies; }
    void receiveErro(const foundation::Notification&) override { ++failures; }
};

class WebThreadsTest : public lumora::testing::ServicesTest {
protected:
    LMWebClientManager& web() { return LMWebClientManager::defaultWebClient(); }
};

TEST_F(WebThreadsTest, SendsFromSeveralThreadsWhileRepliesArriveAnswerEveryCallOnce) {
    constexpr int kThreads = 4;
    constexpr int kCalls = 25;
    // Sized once and never grown: the client is given pointers to the elements, and their atomics
    // make them impossible to move.
    std::vector<CountingTarget> targets(kThreads);
    std::atomic<int> finished{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        // The loop variable is copied because it changes while the thread runs; the rest is shared
        // by reference, so the threads must be joined before this scope ends.
        senders.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i) {
                // Its own request, and one every thread sends (a duplicate while in flight).
                web().API(root("echo") + "any?t=" + std::to_string(t) + "&i=" + std::to_string(i), std::nullopt,
                          &targets[t]);
                web().API(root("echo") + "any?shared=" + std::to_string(i), std::nullopt, &targets[t]);
                if (i % 5 == 0) {
                    web().setHttpDelegate(&targets[t]);
                    (void)web().httpDelegate();
                    (void)web().requestList();
                }
            }
            ++finished;
        });
    }
    const bool answered = waitUntil([&] {
        // Checked first because the request list can be empty for a moment while senders still
        // have calls to make.
        if (finished.load() < kThreads) return false;
        for (const CountingTarget& target : targets) {
            if (target.replies.load() + target.failures.load() < 2 * kCalls) return false;
        }
        return web().requestList().empty();
    }, 30);
    // Joined before the assertion, which returns on failure: destroying a joinable thread would
    // end the process.
    for (std::thread& sender : senders) sender.join();
    ASSERT_TRUE(answered);
    // The wait accepts 50 or more answers per target, so this pause gives a surplus answer time to
    // arrive and break the exact count below.
    settle(0.2);
    for (const CountingTarget& target : targets) {
        EXPECT_EQ(target.replies.load(), 2 * kCalls);
        EXPECT_EQ(target.failures.load(), 0);
    }
    const size_t sent = webRequests("echo", "any").size();
    // Between 125 and 200 requests may go out: the 100 individual URLs and the 25 shared ones at
    // least once each, or every call on its own when no duplicates overlap.
    EXPECT_GE(sent, static_cast<size_t>(kThreads * kCalls + kCalls));
    EXPECT_LE(sent, static_cast<size_t>(2 * kThreads * kCalls));
    web().setHttpDelegate(nullptr);
}

TEST_F(WebThreadsTest, DownloadsRacingClearDataLeaveNothingBehind) {
    const std::string png(
        "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x02\x00\x00"
        "\x00\x90\x77\x53\xde\x00\x00\x00\x0c\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x00\x00\x03\x01\x01\x00\xc9\xfe\x92"
        "\xef\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
        69);
    // The scripted reply carries its body as hex text, two digits a byte.
    std::string hex;
    // Unsigned, since a byte such as 0x89 could be negative as a plain char and index before the
    // digits.
    for (unsigned char c : png) {
        static const char digits[] = "0123456789abcdef";
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    constexpr int kThreads = 3;
    constexpr int kImages = 20;
    for (int i = 0; i < kImages; ++i) {
        script({{"route", "echo/pic" + std::to_string(i) + ".png"}, {"bodyHex", hex}, {"type", "bytes"}, {"count", 0},
                {"delay", 0.01}});
    }
    std::atomic<int> finished{0};
    std::vector<std::thread> adders;
    for (int t = 0; t < kThreads; ++t) {
        adders.emplace_back([&] {
            for (int i = 0; i < kImages; ++i) {
                web().addDownImageWithImageUrl(root("echo") + "pic" + std::to_string(i) + ".png", 2);
            }
            ++finished;
        });
    }
    while (finished.load() < kThreads) {
        web().clearData();
        foundation::RunLoop::main().runUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (std::thread& adder : adders) adder.join();
    // Takes away what the adders queued after the loop's last clear; then the running operations
    // finish and the main loop handles what they posted.
    web().clearData();
    web().downImageQueue().waitUntilAllOperationsAreFinished();
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(web().downImageQueue().operationCount(), 0u);
    // Only an upper limit of 60 can be given, as a clear may drop a download before its request is
    // sent.
    EXPECT_LE(webRequests("echo").size(), static_cast<size_t>(kThreads * kImages));
}

}  // namespace
