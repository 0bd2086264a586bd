// Shared by the widget tests: a window on the virtual clock with its driver, pictures
// drawn for a test, and pixel probes.
#pragma once

#include "tests/model-utilities/ModelTestSupport.h"
#include "tests/ui-core/UiTestSupport.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TestDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>

namespace widget_test {

inline ui::ImagePtr solidImage(ui::Size size, ui::Color color) {
    ui::Canvas canvas(size);
    canvas.setFillColor(color);
    canvas.fillRect(ui::Rect(ui::Point{}, size));
    return canvas.makeImage();
}

// Left half one colour, right half another.
inline ui::ImagePtr twoToneImage(ui::Size size, ui::Color left, ui::Color right) {
    ui::Canvas canvas(size);
    canvas.setFillColor(left);
    canvas.fillRect(ui::Rect(0, 0, size.width / 2, size.height));
    canvas.setFillColor(right);
    canvas.fillRect(ui::Rect(size.width / 2, 0, size.width / 2, size.height));
    return canvas.makeImage();
}

// The picture's centre colour, 0 when there is none.
inline uint32_t centreOf(const ui::ImagePtr& image) {
    return image ? image->pixel(image->pixelWidth() / 2, image->pixelHeight() / 2) : 0;
}

inline double rotationOf(const ui::AffineTransform& t) { return std::atan2(t.b, t.a); }

// Counts pixels of a picture for which the test holds.
template <class Test>
int countPixels(const ui::Image& image, Test test) {
    int count = 0;
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = 0; x < image.pixelWidth(); ++x) count += test(image.pixel(x, y)) ? 1 : 0;
    return count;
}

// A 320 x 480 window on the virtual clock, with a home and a recording service stand-in.
class WidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::Screen::mainScreen().configure(480, 1);
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
        window->makeKeyWindow();
        driver = std::make_unique<ui::TestDriver>(window);
    }
    void TearDown() override {
        driver->advance(5);
        window.reset();
    }

    model_test::TestHome home;
    model_test::InstalledFake services;
    std::shared_ptr<ui::Window> window;
    std::unique_ptr<ui::TestDriver> driver;
};

}  // namespace widget_test

namespace widget_test {

// Writes the window as <build>/ui-snapshots/<name>.png and checks it shows something: read
// back, more than `minColours` distinct colours and no single colour covering it all.
inline void expectSnapshotWithContent(ui::TestDriver& driver, const std::string& name, size_t minColours = 8) {
    const std::string path = driver.snapshot(name);
    ASSERT_FALSE(path.empty()) << name;
    auto picture = ui::Image::fromFile(path);
    ASSERT_TRUE(picture) << path;
    std::set<uint32_t> colours;
    for (int y = 0; y < picture->pixelHeight(); y += 2)
        for (int x = 0; x < picture->pixelWidth(); x += 2) colours.insert(picture->pixel(x, y));
    EXPECT_GT(colours.size(), minColours) << name << " looks blank";
}

}  // namespace widget_test
