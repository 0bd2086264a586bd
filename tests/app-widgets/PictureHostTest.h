// URL image views against the simulated service's picture host and the real download
// queue. Picture n (/pictures/<n>.png, n < 200) is a photo whose middle is a colour of its own
// for every n. Cells of a picture list hold a photo and a button; both show a grey
// placeholder until a picture reaches them.
#pragma once

#include "WidgetTestSupport.h"

#include "LumoraModel/model/LMDownImageOperation.h"
#include "LumoraModel/model/LMServices.h"
#include "widgets/LMButton.h"
#include "widgets/LMImageView.h"
#include "tests/support/ServicesFixture.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace picture_host {

// Red n, green 255 - n, blue 7n (each mod 256), opaque.
inline uint32_t colourOf(int n) {
    return 0xFF000000u | (static_cast<uint32_t>(n % 256) << 16) | (static_cast<uint32_t>((255 - n) % 256) << 8) |
           static_cast<uint32_t>(n * 7 % 256);
}

struct Cell {
    std::shared_ptr<LMImageView> photo;
    std::shared_ptr<LMButton> button;

    uint32_t photoColour() const { return widget_test::centreOf(photo->image()); }
    uint32_t buttonColour() const {
        return widget_test::centreOf(button->backgroundImageForState(ui::kControlStateNormal));
    }
};

inline const ui::ImagePtr& placeholder() {
    static const ui::ImagePtr grey = widget_test::solidImage(ui::Size{4, 4}, ui::Color::grayColor());
    return grey;
}

inline std::vector<Cell> makeCells(int count) {
    std::vector<Cell> cells;
    for (int i = 0; i < count; ++i) {
        Cell cell{std::make_shared<LMImageView>(ui::Rect(0, 0, 4, 4)), std::make_shared<LMButton>(ui::Rect(0, 0, 4, 4))};
        cell.photo->setImage(placeholder());
        cell.button->setBackgroundImage(placeholder(), ui::kControlStateNormal);
        cells.push_back(std::move(cell));
    }
    return cells;
}

class PictureHostTest : public lumora::testing::ServicesTest {
protected:
    // The host holds a picture back for up to 30 s: a loaded machine may take longer than the
    // downloads' own limits to serve the others first, and a held picture must not time out.
    void SetUp() override {
        ServicesTest::SetUp();
        saved_ = LMDownImageOperation::downloadLimits();
        LMDownImageOperation::setDownloadLimits({.totalSeconds = 120, .stallSeconds = 60, .maxBytes = saved_.maxBytes});
    }
    void TearDown() override {
        LMDownImageOperation::setDownloadLimits(saved_);
        ServicesTest::TearDown();
    }

    std::string pictureUrl(int n) const { return root("pictures") + std::to_string(n) + ".png"; }
    std::string pictureUrl(const std::string& name) const { return root("pictures") + name; }

    foundation::OperationQueue& downloads() { return LMServices::current()->downImageQueue(); }

    // Runs the main loop until the download queue is empty, then hands out what the last
    // downloads announced.
    bool waitForDownloads(double seconds = 20) {
        const bool idle = waitUntil([&] { return downloads().operationCount() == 0; }, seconds);
        foundation::RunLoop::main().runUntilIdle();
        return idle;
    }

    // How often the host was asked for each of its paths.
    std::map<std::string, int> requestCounts() {
        std::map<std::string, int> counts;
        for (const auto& request : webRequests("pictures")) ++counts[request.value("path", "")];
        return counts;
    }

private:
    LMDownImageOperation::Limits saved_;
};

}  // namespace picture_host
