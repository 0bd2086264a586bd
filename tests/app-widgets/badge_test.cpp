// The capsule badge, probed in its drawn pixels (not compared with a stored picture).
#include "WidgetTestSupport.h"

#include "widgets/UIBadgeView.h"
#include "platform/ui/TableViewCell.h"

#include <cmath>
#include <string>

namespace {

using namespace widget_test;
using ui::Color;
using ui::Rect;

class BadgeTest : public WidgetTest {
protected:
    // Leftmost and rightmost drawn columns of a row.
    static std::pair<int, int> span(const ui::Image& image, int y) {
        int first = -1, last = -1;
        for (int x = 0; x < image.pixelWidth(); ++x)
            if (uitest::alphaOf(image.pixel(x, y)) > 128) {
                if (first < 0) first = x;
                last = x;
            }
        return {first, last};
    }
    static bool near(uint32_t p, Color c, int tolerance = 12) {
        return std::abs(uitest::redOf(p) - static_cast<int>(std::lround(c.red() * 255))) <= tolerance &&
               std::abs(uitest::greenOf(p) - static_cast<int>(std::lround(c.green() * 255))) <= tolerance &&
               std::abs(uitest::blueOf(p) - static_cast<int>(std::lround(c.blue() * 255))) <= tolerance;
    }
};

TEST_F(BadgeTest, BodyFollowsTheTextWidth) {
    const ui::Font bold14 = ui::Font::boldSystem(14);
    const struct {
        const char* text;
        double textWidth;
    } cases[] = {{"", 0}, {"7", bold14.sizeOf("7").width}, {"12", bold14.sizeOf("12").width}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        auto badge = std::make_shared<UIBadgeView>(Rect(10, 10, 60, 25));
        EXPECT_EQ(badge->font(), bold14);
        EXPECT_TRUE(badge->backgroundColor().isClear());
        badge->setBadgeString(c.text);
        window->addSubview(badge);
        driver->host().render();
        auto picture = badge->drawnContents();
        ASSERT_TRUE(picture);
        EXPECT_EQ(badge->width(), static_cast<unsigned>(c.textWidth + 16));
        // The body is text width + 9 wide; its white rim adds a point on each side.
        const auto [first, last] = span(*picture, 12);
        EXPECT_EQ(first, 1);
        EXPECT_NEAR(last - first + 1, c.textWidth + 9 + 2, 1.0);
        badge->removeFromSuperview();
    }
}

TEST_F(BadgeTest, ColoursTextAndShadow) {
    const Color defaultBlue = Color::rgb(31 / 255.0, 41 / 255.0, 1.0);
    auto badge = std::make_shared<UIBadgeView>(Rect(10, 10, 40, 25));
    badge->setBadgeString("12");
    window->addSubview(badge);
    driver->host().render();
    // Below the gloss and left of the text: the body colour.
    EXPECT_TRUE(near(badge->drawnContents()->pixel(9, 16), defaultBlue)) << std::hex << badge->drawnContents()->pixel(9, 16);
    // White text in the middle.
    EXPECT_GT(countPixels(*badge->drawnContents(), [](uint32_t p) { return p == 0xFFFFFFFF; }), 20);

    // A colour set does not redraw by itself; the next text does.
    badge->setBadgeColor(Color::redColor());
    EXPECT_FALSE(badge->needsDisplay());
    badge->setBadgeString("13");
    EXPECT_TRUE(badge->needsDisplay());
    driver->host().render();
    EXPECT_TRUE(near(badge->drawnContents()->pixel(9, 16), Color::redColor()));

    // A highlighted parent cell turns the body to the highlighted colour, white by default.
    ui::TableViewCell cell;
    badge->setParent(&cell);
    cell.setHighlighted(true);
    badge->setNeedsDisplay();
    driver->host().render();
    EXPECT_TRUE(near(badge->drawnContents()->pixel(9, 16), Color::whiteColor()));
    badge->setBadgeColorHighlighted(Color::greenColor());
    badge->setNeedsDisplay();
    driver->host().render();
    EXPECT_TRUE(near(badge->drawnContents()->pixel(9, 16), Color::greenColor()));
    badge->setParent(nullptr);

    // The shadow plate casts blue under the body.
    EXPECT_EQ(uitest::alphaOf(badge->drawnContents()->pixel(12, 21)), 0);
    badge->setShadowEnabled(true);
    EXPECT_TRUE(badge->needsDisplay());
    driver->host().render();
    const uint32_t under = badge->drawnContents()->pixel(12, 21);
    EXPECT_GT(uitest::alphaOf(under), 0);
    EXPECT_GT(uitest::blueOf(under), uitest::redOf(under));
}

TEST_F(BadgeTest, RoundedRectPath) {
    ui::Canvas canvas(ui::Size{40, 20});
    UIBadgeView::drawRoundedRect(Rect(0, 0, 40, 20), canvas, 8);
    EXPECT_TRUE(canvas.hasCurrentPoint());  // a path, nothing filled yet
    canvas.setFillColor(Color::redColor());
    canvas.fillPath();
    auto image = canvas.makeImage();
    EXPECT_EQ(image->pixel(20, 10), 0xFFFF0000u);
    EXPECT_EQ(image->pixel(20, 1), 0xFFFF0000u);
    EXPECT_EQ(uitest::alphaOf(image->pixel(0, 0)), 0);
    EXPECT_EQ(uitest::alphaOf(image->pixel(39, 19)), 0);
}

}  // namespace
