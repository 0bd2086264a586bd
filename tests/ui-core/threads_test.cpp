// Images arrive decoded on download threads and fonts may be measured off the main
// thread: the shared font map and the named-image cache must stand concurrent use.
#include "platform/ui/Canvas.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Resources.h"

#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace ui;

TEST(UiThreadsTest, DecodingMeasuringAndDrawingFromSeveralThreads) {
    setResourceDirectory(uitest::sourceDir() + "/tests/ui-core/data");
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 20; ++i) {
                if (!Image::fromFile(uitest::dataPath("anim.gif"))) ++failures;
                if (!Image::named(i % 2 ? "rgba" : "photo.jpg")) ++failures;
                const Font font = (t + i) % 2 ? Font::system(10 + i % 4) : Font::boldSystem(12);
                if (font.sizeOf("我们 live", Size{40, 100}).width <= 0) ++failures;
                Canvas canvas(Size{60, 20});
                canvas.drawText("直播 room", Point{0, 0}, font);
                if (!canvas.makeImage()) ++failures;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_DOUBLE_EQ(Font::system(12).sizeOf("我").width, 12.0);
}
