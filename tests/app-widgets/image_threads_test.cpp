// URL image views in reused cells while downloads finish on the download queue's threads:
// the main thread keeps handing the views new URLs; in the end each shows the picture of
// the URL it was given last.
#include "WidgetTestSupport.h"

#include "LumoraModel/model/LMDownImageOperation.h"
#include "app/LMButton.h"
#include "app/LMImageView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"

#include <random>

namespace {

using namespace widget_test;

// Colour of picture n: distinct for every URL.
uint32_t colourOf(int n) { return 0xFF000000u | (static_cast<uint32_t>(40 + n * 3) << 16) | (static_cast<uint32_t>(n * 7 % 256) << 8); }
std::string urlOf(int n) { return "http://pic.lumora.example/threads/p" + std::to_string(n) + ".png"; }

// Downloads on a queue of width 2 that announce on the main thread, as the model's
// download operation does; every finished download is counted.
class QueueServices : public model_test::FakeServices {
public:
    QueueServices() { queue.setMaxConcurrentOperationCount(2); }
    ~QueueServices() override { queue.waitUntilAllOperationsAreFinished(); }
    void addDownImageWithImageUrl(const std::string& url, int) override {
        const int n = std::stoi(url.substr(url.rfind("/p") + 2));
        queue.addOperationWithBlock([url, n] {
            ui::Canvas canvas(ui::Size{4, 4});
            const uint32_t c = colourOf(n);
            canvas.setFillColor(ui::Color::rgb255((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF));
            canvas.fillRect(ui::Rect(0, 0, 4, 4));
            const auto png = canvas.makeImage()->pngData();
            auto image = std::make_shared<LMDownloadedImage>();
            image->imageUrl = url;
            image->data.assign(png.begin(), png.end());
            std::shared_ptr<const LMDownloadedImage> announced = image;
            foundation::RunLoop::main().post([url, announced] {
                foundation::NotificationCenter::defaultCenter().post(url, nullptr, announced);
            });
        });
    }
    foundation::OperationQueue queue;
};

TEST(ImageThreadsTest, ReusedCellsEndWithTheirLastPictures) {
    model_test::TestHome home;
    auto services = std::make_shared<QueueServices>();
    LMServices::install(services);
    uitest::virtualMainLoop();

    std::vector<std::shared_ptr<LMImageView>> views;
    std::vector<std::shared_ptr<LMButton>> buttons;
    for (int i = 0; i < 30; ++i) {
        views.push_back(std::make_shared<LMImageView>(ui::Rect(0, 0, 4, 4)));
        buttons.push_back(std::make_shared<LMButton>(ui::Rect(0, 0, 4, 4)));
    }
    std::mt19937 random(25);
    std::vector<int> last(30, -1), lastButton(30, -1);
    for (int round = 0; round < 40; ++round) {
        // Scrolling: a few cells get a new row while earlier downloads keep arriving.
        for (int k = 0; k < 8; ++k) {
            const int cell = static_cast<int>(random() % 30), row = static_cast<int>(random() % 90);
            views[cell]->setImageViewWithPath(urlOf(row), 2);
            last[cell] = row;
            const int buttonCell = static_cast<int>(random() % 30), buttonRow = static_cast<int>(random() % 90);
            buttons[buttonCell]->setImageViewWithPath(urlOf(buttonRow), 1);
            lastButton[buttonCell] = buttonRow;
        }
        foundation::RunLoop::main().runUntilIdle();
    }
    services->queue.waitUntilAllOperationsAreFinished();
    foundation::RunLoop::main().runUntilIdle();
    for (int i = 0; i < 30; ++i) {
        SCOPED_TRACE(i);
        if (last[i] >= 0) {
            ASSERT_TRUE(views[i]->image());
            EXPECT_EQ(views[i]->image()->pixel(1, 1), colourOf(last[i]));
        }
        if (lastButton[i] >= 0) {
            auto shown = buttons[i]->backgroundImageForState(ui::kControlStateNormal);
            ASSERT_TRUE(shown);
            EXPECT_EQ(shown->pixel(1, 1), colourOf(lastButton[i]));
        }
    }
    // Views that go while their pictures are still coming.
    for (int i = 0; i < 30; ++i) views[i]->setImageViewWithPath(urlOf(i), 2);
    views.clear();
    buttons.clear();
    services->queue.waitUntilAllOperationsAreFinished();
    foundation::RunLoop::main().runUntilIdle();
    LMServices::install(nullptr);
}

}  // namespace
