// What the shell takes from other threads: tips, upgrade notices and audio interruptions
// arrive while the main thread runs, and land on the main thread.
#include "ShellTestSupport.h"

#include "platform/kits/AudioSession.h"

#include <atomic>
#include <thread>

namespace {

using namespace shell_test;

class ShellThreadsTest : public LaunchedShellTest {
protected:
    void SetUp() override {
        LaunchedShellTest::SetUp();
        launchPastSplash();
    }
    // Runs `work` on `count` threads while the main thread keeps its loop turning.
    void fromThreads(int count, const std::function<void(int)>& work) {
        std::atomic<int> done{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < count; ++i)
            threads.emplace_back([&, i] {
                work(i);
                ++done;
            });
        while (done.load() < count) driver->settle();
        for (auto& thread : threads) thread.join();
        driver->settle();
    }
};

TEST_F(ShellThreadsTest, TipsFromManyThreads) {
    fromThreads(8, [](int i) {
        for (int k = 0; k < 20; ++k) LMViewUitily::defaultUitily().titleAlert("提示 " + std::to_string(i));
    });
    // One centred tip: the last one asked for.
    const std::string shown = driver->textInViewWithTag(LMBaseViewController::kTipTag);
    EXPECT_EQ(shown.rfind("提示 ", 0), 0u) << shown;
    int tips = 0;
    for (const auto& sub : stack()->topViewController()->view().subviews()) tips += sub->tag() == 3005 ? 1 : 0;
    EXPECT_EQ(tips, 1);
}

TEST_F(ShellThreadsTest, UpgradeNoticesFromManyThreads) {
    auto* screen = dynamic_cast<LMBaseViewController*>(stack()->topViewController());
    ASSERT_TRUE(screen);
    fromThreads(6, [screen](int i) {
        for (int k = 0; k < 10; ++k) screen->OnVersionUpdate("新版本", i % 2 == 0 ? 3 : 4);
    });
    driver->advance(0.3);
    // Optional notices are held back for three hours; the forced one shows once.
    EXPECT_EQ(alertsWithTag(LMBaseViewController::kOptionalUpgradeAlertTag), 1);
    EXPECT_EQ(alertsWithTag(LMBaseViewController::kForcedUpgradeAlertTag), 1);
    EXPECT_TRUE(screen->shouldTipForcedUpgrade());
}

TEST_F(ShellThreadsTest, InterruptionsWhileTheApplicationComesBack) {
    auto& application = ui::Application::sharedApplication();
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        while (!stop.load()) AudioSessionInterruptionListener(nullptr, kits::AudioSession::kBeginInterruption);
    });
    for (int i = 0; i < 50; ++i) {
        application.resignActive();
        application.becomeActive();
        driver->settle();
    }
    stop = true;
    audio.join();
    // A report stands until the next activation.
    AudioSessionInterruptionListener(nullptr, kits::AudioSession::kEndInterruption);
    EXPECT_TRUE(LMAppDelegate::audioInterrupted());
    application.resignActive();
    application.becomeActive();
    EXPECT_FALSE(LMAppDelegate::audioInterrupted());
    driver->advance(1);
}

}  // namespace
