// URL image views in reused cells while downloads finish on the download queue's threads:
// the main thread keeps handing the views new URLs; in the end each shows the picture of
// the URL it was given last. Once against a queue that draws the pictures itself, once
// against the web manager's queue and the simulated picture host.
#include "PictureHostTest.h"

#include "LumoraModel/model/LMDownImageOperation.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"

#include <functional>
#include <random>

namespace {

using namespace widget_test;
using picture_host::Cell;
using picture_host::makeCells;

// The rows last given to each cell's photo and button (-1: none).
struct LastRows {
    std::vector<int> photo, button;
};

// Scrolling: 40 rounds in which 8 random cells give their photo (save type 2) and 8 their
// button (save type 1) a new row of 90; `url(row, button)` names its picture. `between`
// runs after every round, while earlier downloads keep arriving.
LastRows scroll(std::vector<Cell>& cells, const std::function<std::string(int, bool)>& url,
                const std::function<void()>& between) {
    std::mt19937 random(25);
    const int count = static_cast<int>(cells.size());
    LastRows last{std::vector<int>(cells.size(), -1), std::vector<int>(cells.size(), -1)};
    for (int round = 0; round < 40; ++round) {
        for (int k = 0; k < 8; ++k) {
            const int cell = static_cast<int>(random() % count), row = static_cast<int>(random() % 90);
            cells[cell].photo->setImageViewWithPath(url(row, false), 2);
            last.photo[cell] = row;
            const int buttonCell = static_cast<int>(random() % count), buttonRow = static_cast<int>(random() % 90);
            cells[buttonCell].button->setImageViewWithPath(url(buttonRow, true), 1);
            last.button[buttonCell] = buttonRow;
        }
        between();
    }
    return last;
}

void expectLastPictures(const std::vector<Cell>& cells, const LastRows& last,
                        const std::function<uint32_t(int, bool)>& colour) {
    for (size_t i = 0; i < cells.size(); ++i) {
        SCOPED_TRACE(i);
        if (last.photo[i] >= 0) {
            EXPECT_EQ(cells[i].photoColour(), colour(last.photo[i], false));
        }
        if (last.button[i] >= 0) {
            EXPECT_EQ(cells[i].buttonColour(), colour(last.button[i], true));
        }
    }
}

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

    auto cells = makeCells(30);
    // Buttons share the photos' URLs: the stand-in does not store what it draws.
    const LastRows last = scroll(
        cells, [](int row, bool) { return urlOf(row); }, [] { foundation::RunLoop::main().runUntilIdle(); });
    services->queue.waitUntilAllOperationsAreFinished();
    foundation::RunLoop::main().runUntilIdle();
    expectLastPictures(cells, last, [](int row, bool) { return colourOf(row); });

    // Views that go while their pictures are still coming.
    for (int i = 0; i < 30; ++i) cells[i].photo->setImageViewWithPath(urlOf(i), 2);
    cells.clear();
    services->queue.waitUntilAllOperationsAreFinished();
    foundation::RunLoop::main().runUntilIdle();
    LMServices::install(nullptr);
}

class ImageThreadsServiceTest : public picture_host::PictureHostTest {};

TEST_F(ImageThreadsServiceTest, ReusedCellsEndWithTheirLastPicturesFromTheHost) {
    auto cells = makeCells(30);
    foundation::OperationQueue& queue = downloads();
    // A button shows picture 100 + row, so photos and buttons never share a stored file.
    const auto url = [&](int row, bool button) { return pictureUrl(button ? 100 + row : row); };
    const LastRows last = scroll(cells, url, [&] {
        // Some downloads finish (and are handed out) before the next round begins; the
        // rest go on finishing on the queue's threads while it runs.
        const size_t pending = queue.operationCount();
        waitUntil([&] { return queue.operationCount() < pending || pending == 0; });
    });
    ASSERT_TRUE(waitForDownloads());
    expectLastPictures(cells, last,
                       [](int row, bool button) { return picture_host::colourOf(button ? 100 + row : row); });

    // Cells that go while their pictures are still coming.
    for (int i = 0; i < 30; ++i) {
        cells[i].photo->setImageViewWithPath(pictureUrl(190 + i % 10), 2);
        cells[i].button->setImageViewWithPath(pictureUrl(90 + i % 10), 1);
    }
    cells.clear();
    ASSERT_TRUE(waitForDownloads());
    EXPECT_TRUE(LMDownImageOperation::localPathForUrl(pictureUrl(199), 2));
}

}  // namespace
