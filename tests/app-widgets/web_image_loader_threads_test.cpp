// The image loader's downloads finishing on its worker threads while the main thread keeps
// reusing views and another thread keeps clearing the caches: every view ends with the
// picture of the URL it was given last.
#include "PictureHostTest.h"

#include "widgets/WebImageLoader.h"
#include "platform/ui/ImageView.h"

#include <atomic>
#include <random>
#include <thread>

namespace {

using namespace picture_host;
using widget_test::centreOf;

class WebImageLoaderThreadsTest : public PictureHostTest {
protected:
    void TearDown() override {
        WebImageLoader::shared().waitUntilIdle();
        WebImageLoader::shared().resetForTesting();
        PictureHostTest::TearDown();
    }
};

TEST_F(WebImageLoaderThreadsTest, ReusedViewsEndWithTheirLastPicturesWhileTheCachesAreCleared) {
    auto& loader = WebImageLoader::shared();
    loader.resetForTesting();
    std::vector<std::shared_ptr<ui::ImageView>> views;
    for (int i = 0; i < 20; ++i) views.push_back(std::make_shared<ui::ImageView>(ui::Rect(0, 0, 4, 4)));
    std::vector<int> last(views.size(), -1);

    std::atomic<bool> stop{false};
    std::atomic<int> clears{0};
    std::thread clearer([&] {
        std::mt19937 random(7);
        while (!stop.load()) {
            if (random() % 2) loader.clearMemory();
            else loader.clearDisk();
            (void)loader.memoryImage(pictureUrl(static_cast<int>(random() % 60)));
            ++clears;
            std::this_thread::yield();
        }
    });

    std::mt19937 random(11);
    for (int round = 0; round < 60; ++round) {
        for (int k = 0; k < 6; ++k) {
            const size_t cell = random() % views.size();
            const int row = static_cast<int>(random() % 60);
            loader.setImage(*views[cell], pictureUrl(row), placeholder());
            last[cell] = row;
        }
        // Some answers arrive between the rounds.
        foundation::RunLoop::main().runUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        foundation::RunLoop::main().runUntilIdle();
    }
    ASSERT_TRUE(waitUntil([&] { return loader.loadsInFlight() == 0; }, 30));
    stop = true;
    clearer.join();
    loader.waitUntilIdle();
    EXPECT_GT(clears.load(), 0);
    for (size_t i = 0; i < views.size(); ++i) {
        SCOPED_TRACE(i);
        if (last[i] < 0) continue;
        EXPECT_EQ(centreOf(views[i]->image()), colourOf(last[i]));
        EXPECT_EQ(loader.pendingUrl(*views[i]), "");
    }
}

}  // namespace
