// Headless pictures of the shared widgets as a person would see them, checked for content
// (not blank, the expected texts on screen): <build>/ui-snapshots/widgets-*.png.
#include "WidgetTestSupport.h"

#include "widgets/CB_ToolbarView.h"
#include "widgets/DialTimePickerView.h"
#include "widgets/LMCustomSegmentedView.h"
#include "widgets/MYShowBoxScrollView.h"
#include "widgets/UIBadgeView.h"
#include "widgets/XXYAlertView.h"
#include "widgets/XXYPhotoAnimation.h"
#include "widgets/XXYPoPoverView.h"
#include "platform/ui/Label.h"

#include <string>
#include <vector>

namespace {

using namespace widget_test;
using ui::Color;
using ui::Point;
using ui::Rect;

// Puts widgets into the fixture's window, lets their animations run, then takes a named snapshot
// and looks for the texts a person should read. The order matters in every test: time is advanced
// or the window rendered before texts and pixels are checked, or a half-finished state would be
// judged. Where text alone says too little, single pixels of a rendered picture are compared too.
class GalleryTest : public WidgetTest {
protected:
    // Uses EXPECT, so one missing text does not hide the others, and the message names the text
    // that was not found.
    void expectTexts(const std::vector<std::string>& texts) {
        for (const auto& text : texts) EXPECT_TRUE(driver->findByText(text)) << "\"" << text << "\" not on screen";
    }
};

class NumberedBoxes : public MYShowBoxScrollViewDelegate {
public:
    std::shared_ptr<ui::View> styleBoxViewCellWithIndex(int index) override {
        auto label = std::make_shared<ui::Label>();
        label->setText(std::to_string(index));
        label->setTextAlignment(ui::TextAlignment::Center);
        // The green part drops by 20 per box and starts again after five, from 230 down to 150, so
        // neighbours can be told apart. Box 7 has remainder 2 and gets 190.
        label->setBackgroundColor(Color::rgb255(255, 230 - (index % 5) * 20, 150));
        return label;
    }
};

TEST_F(GalleryTest, BoxGridOnBothPages) {
    NumberedBoxes boxes;
    // 3 times 5 boxes fit on a page, so 25 boxes need two: 0 to 14 on the first and 15 to 24 on
    // the second. The texts looked for below are the ends of these ranges.
    auto grid = std::make_shared<MYShowBoxScrollView>(Rect(0, 100, 320, 200), 25, 3, 5, ui::Size{64, 60}, &boxes);
    window->addSubview(grid);
    driver->host().render();
    driver->advance(1);
    ASSERT_TRUE(grid->pageControl());
    EXPECT_TRUE(ui::TestDriver::isVisible(*grid->pageControl()));
    expectSnapshotWithContent(*driver, "widgets-grid-page-1");
    expectTexts({"0", "7", "14"});
    EXPECT_FALSE(driver->findByText("15"));  // off screen on the second page
    // One page is 320 wide, the width of the grid. The move is animated, so the page control is
    // read after a second has passed.
    grid->scrollView()->setContentOffset(Point{320, 0}, true);
    driver->advance(1);
    EXPECT_EQ(grid->pageControl()->currentPage(), 1);
    expectSnapshotWithContent(*driver, "widgets-grid-page-2");
    expectTexts({"15", "24"});
}

TEST_F(GalleryTest, SegmentedStylesAfterATap) {
    const struct {
        int style;
        double height;
    } styles[] = {{1, 44}, {2, 35}, {3, 39}, {4, 35}};
    double y = 30;
    for (const auto& s : styles) {
        auto view = std::make_shared<LMCustomSegmentedView>(
            Rect(0, y, 320, s.height), std::vector<std::string>{"热门", "最新", "关注", "附近"}, s.style);
        window->addSubview(view);
        // Each view is tapped as soon as it is in the window, and the tap picks the same tag in
        // every style, so the snapshot compares the styles in the same state.
        driver->tap(*view->viewWithTag(102));
        // Leaves a gap of 20 below each view: the tops are at 30, 94, 149 and 208.
        y += s.height + 20;
    }
    driver->advance(1);
    expectSnapshotWithContent(*driver, "widgets-segmented-styles");
    expectTexts({"热门", "最新", "关注", "附近"});
}

// The popover tests pick no cell, so the callback has nothing to do.
class QuietPopover : public XXYPoPoverViewDelegate {
public:
    void selectCellTypeid(int, XXYPoPoverView*) override {}
};

TEST_F(GalleryTest, PopoverKinds) {
    QuietPopover quiet;
    const struct {
        int arrow;
        Point at;
        const char* name;
    } kinds[] = {{1, {160, 120}, "widgets-popover-1"}, {2, {160, 400}, "widgets-popover-2"}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.arrow);
        auto backdrop = std::make_shared<ui::Label>(Rect(0, 0, 320, 480));
        backdrop->setBackgroundColor(Color::rgb255(230, 236, 245));
        backdrop->setText("房间");
        window->addSubview(backdrop);
        auto popover = std::make_shared<XXYPoPoverView>(Rect(0, 0, 320, 480));
        // Texts, delegate and arrow kind are set before showView, so they are in place when the
        // popover is asked to show itself.
        popover->setTypeArray({"所有人", "主播", "管理员"});
        popover->setDelegate(&quiet);
        popover->setPopverArrow(k.arrow);
        popover->showView(k.at);
        window->addSubview(popover);
        driver->advance(0.5);
        expectSnapshotWithContent(*driver, k.name);
        expectTexts({"所有人", "主播", "管理员"});
        // Both views go before the next kind is shown. The texts are the same for both kinds, so a
        // popover left behind could satisfy the next check.
        popover->removeFromSuperview();
        backdrop->removeFromSuperview();
    }
}

TEST_F(GalleryTest, BottomPanelUp) {
    auto alert = std::make_shared<XXYAlertView>(Rect(0, 0, 320, 480));
    const char* titles[] = {"相册", "拍照"};
    for (int i = 0; i < 2; ++i) {
        // The two buttons start at x 60 and 200, 140 apart. They are added to the alert's own
        // panel, not to the alert, so that they come up with it.
        auto button = std::make_shared<XXYButtonView>(Rect(60 + i * 140, 10, 60, 85), titles[i],
                                                      i ? "face05" : "face01", nullptr, nullptr);
        button->setAlertView(alert);
        alert->showView()->addSubview(button);
    }
    window->setBackgroundColor(Color::rgb255(120, 130, 150));
    window->addSubview(alert);
    alert->showAlertView();
    driver->advance(0.3);
    expectSnapshotWithContent(*driver, "widgets-bottom-panel");
    expectTexts({"相册", "拍照"});
}

TEST_F(GalleryTest, PhotoZoomed) {
    ui::Canvas photo(ui::Size{200, 150});
    photo.drawLinearGradient({{0, Color::rgb255(250, 180, 60)}, {1, Color::rgb255(60, 120, 220)}}, Point{0, 0}, Point{200, 150});
    photo.setFillColor(Color::whiteColor());
    photo.drawText("照片", Point{70, 60}, ui::Font::boldSystem(28));
    // The starting frame of 60 x 45 has the same 4:3 shape as the 200 x 150 photo.
    auto zoom = std::make_shared<XXYPhotoAnimation>(Rect(0, 0, 320, 480), photo.makeImage(), Rect(20, 40, 60, 45));
    window->addSubview(zoom);
    driver->host().render();
    driver->advance(0.6);
    expectSnapshotWithContent(*driver, "widgets-photo-zoomed");
    auto picture = driver->host().render();
    // After the zoom the corner must be opaque black and the centre of the window must show
    // something else, which tells a zoomed photo from a bare backdrop.
    EXPECT_EQ(picture->pixel(5, 5), 0xFF000000u);
    EXPECT_NE(picture->pixel(160, 240), 0xFF000000u);
}

TEST_F(GalleryTest, AmountPickerInItsToolBar) {
    auto panel = std::make_shared<CB_ToolbarView>(Rect());
    // Starts 44 down in the panel, which leaves room above the wheels for the bar with its two
    // buttons.
    auto amount = std::make_shared<DialTimePickerView>(Rect(0, 44, 320, 216));
    panel->addSubview(amount);
    window->addSubview(panel);
    panel->showToolbarView(true);
    driver->advance(0.4);
    driver->host().render();
    // Asserted, because a snapshot of wheels that did not turn would say nothing about the chosen
    // amount.
    ASSERT_TRUE(driver->turnPickerWheel(amount->picker(), 11, 0));
    ASSERT_TRUE(driver->turnPickerWheel(amount->picker(), 2, 1));
    expectSnapshotWithContent(*driver, "widgets-amount-picker");
    expectTexts({"取消", "完成", "12", "00"});
}

TEST_F(GalleryTest, BadgesRedAndDefault) {
    auto backdrop = std::make_shared<ui::View>(Rect(0, 0, 320, 480));
    backdrop->setBackgroundColor(Color::whiteColor());
    window->addSubview(backdrop);
    auto plain = std::make_shared<UIBadgeView>(Rect(100, 100, 40, 25));
    plain->setBadgeString("8");
    auto red = std::make_shared<UIBadgeView>(Rect(180, 100, 40, 30));
    red->setBadgeString("new");
    red->setBadgeColor(Color::redColor());
    window->addSubview(plain);
    window->addSubview(red);
    expectSnapshotWithContent(*driver, "widgets-badges");
    expectTexts({"8", "new"});
    auto picture = driver->host().render();
    // Ranges instead of exact colours leave room for shading and smoothed edges. The badge without
    // a colour of its own is expected to be blue.
    auto blueish = [](uint32_t p) { return uitest::blueOf(p) > 200 && uitest::redOf(p) < 80; };
    auto reddish = [](uint32_t p) { return uitest::redOf(p) > 200 && uitest::greenOf(p) < 80 && uitest::blueOf(p) < 80; };
    // Both points lie near the left side of their badge: 9 in and 16 down for the first, 6 in and
    // 16 down for the second.
    EXPECT_TRUE(blueish(picture->pixel(109, 116)));
    EXPECT_TRUE(reddish(picture->pixel(186, 116)));
}

}  // namespace
