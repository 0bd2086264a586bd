// The segmented view's styles, selection and sliding arrow, and the cover view that
// swallows touches.
#include "WidgetTestSupport.h"

#include "widgets/LMCoverView.h"
#include "widgets/LMCustomSegmentedView.h"

#include <string>
#include <vector>

namespace {

using namespace widget_test;
using ui::Color;
using ui::Rect;

// Keeps every index in the order heard, repeats included, so a test can tell a second report from
// none.
class RecordingSegmentsDelegate : public LMCustomSegmentedViewDelegate {
public:
    void selectedSegmentIndex(int index) override { indexes.push_back(index); }
    std::vector<int> indexes;
};

class SegmentedTest : public WidgetTest {
protected:
    // Each view made here reports to the one delegate of the fixture, so its list runs on across
    // views in the same test. The clock is moved on a second so that the view is at rest before a
    // test reads it.
    std::shared_ptr<LMCustomSegmentedView> make(int style, std::vector<std::string> items, double height = 44) {
        auto view = std::make_shared<LMCustomSegmentedView>(Rect(0, 50, 320, height), std::move(items), style);
        view->setDelegate(&delegate);
        window->addSubview(view);
        driver->advance(1);
        return view;
    }
    // Buttons are found by tag, 100 plus the index, since other subviews such as pictures may
    // stand among them. A missing segment throws and ends the test, because a reference has no
    // empty value to return.
    ui::Button& button(LMCustomSegmentedView& view, int index) {
        for (const auto& sub : view.subviews())
            if (sub->tag() == 100 + index) return dynamic_cast<ui::Button&>(*sub);
        throw std::runtime_error("no segment button");
    }
    // Which segments show the selected title colour.
    std::vector<int> selectedTitles(LMCustomSegmentedView& view) {
        std::vector<int> out;
        // Goes by the title colour alone, so it tells segments apart only in styles whose selected
        // and unselected colours differ.
        for (int i = 0; i < static_cast<int>(view.items().size()); ++i)
            if (button(view, i).titleColorForState(ui::kControlStateNormal) == view.selectedTitleColor()) out.push_back(i);
        return out;
    }
    RecordingSegmentsDelegate delegate;
};

// One row for each style, with the height it is tried at. The arrow's top is the height less the
// lift: style 1 gives 44 - 5 = 39 and style 4 gives 35 - 3 = 32. Style 7 expects neither
// background nor arrow, and the same title colours as style 1.
TEST_F(SegmentedTest, StylesChooseTheirPicturesColoursAndArrow) {
    const struct {
        int style;
        double height;
        bool background, arrow;
        double arrowLift;
        Color selected, unselected;
    } cases[] = {
        {1, 44, true, true, 5, Color::rgb255(34, 151, 218), Color::grayColor()},
        {2, 35, true, false, 0, Color::rgb255(244, 147, 97), Color::rgb255(98, 176, 240)},
        {3, 39, true, true, 5, Color::rgb255(255, 102, 102), Color::grayColor()},
        {4, 35, true, true, 3, Color::blackColor().withAlpha(0.7), Color::rgb255(98, 176, 240)},
        {7, 35, false, false, 0, Color::rgb255(34, 151, 218), Color::grayColor()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        auto view = make(c.style, {"一", "二", "三", "四"}, c.height);
        // This is the width of one segment, 320 / 4, and not of the whole view.
        EXPECT_EQ(view->width(), 80);
        // The selection is read back as the button's tag, so 100 means the first segment.
        EXPECT_EQ(view->selectedIndex(), 100);
        EXPECT_EQ(view->backgroundImageView()->image() != nullptr, c.background);
        // Has to stop the test on a mismatch, because the lines below use the arrow through its
        // pointer.
        ASSERT_EQ(view->selectedImageArrow() != nullptr, c.arrow);
        if (c.arrow) {
            // A new view shows its first segment selected with the arrow under it.
            EXPECT_EQ(view->selectedImageArrow()->frame(), Rect(2, c.height - c.arrowLift, 76, 3));
            EXPECT_TRUE(view->selectedImageArrow()->image());
        }
        EXPECT_EQ(button(*view, 0).titleColorForState(ui::kControlStateNormal), c.selected);
        for (int i = 1; i < 4; ++i) EXPECT_EQ(button(*view, i).titleColorForState(ui::kControlStateNormal), c.unselected);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(button(*view, i).frame(), Rect(i * 80, 0, 80, c.height));
            EXPECT_EQ(button(*view, i).titleLabel().font(), ui::Font::boldSystem(14));
        }
        view->removeFromSuperview();
    }
}

TEST_F(SegmentedTest, TappingSelectsSlidesTheArrowAndTellsTheDelegate) {
    auto view = make(1, {"一", "二", "三", "四"});
    ASSERT_TRUE(driver->tap(button(*view, 2)));
    EXPECT_EQ(view->selectedIndex(), 102);
    EXPECT_EQ(selectedTitles(*view), std::vector<int>{2});
    EXPECT_EQ(delegate.indexes, std::vector<int>{2});
    // The arrow slides over 0.5 s to its place under the third segment.
    const double target = (80 - 76) / 2.0 + 2 * 80;
    // The frame takes its final value, 2 + 160 = 162, at once; only the presentation layer shows
    // the arrow on its way. That is why the slide is measured on the layer below.
    EXPECT_EQ(view->selectedImageArrow()->frame().x(), target);
    driver->advance(0.2);
    // The layer's position is the arrow's centre, so half its width of 76 is taken off to get the
    // left edge.
    const double halfway = view->selectedImageArrow()->layer().presentation().position.x - 38;
    EXPECT_GT(halfway, 2);
    EXPECT_LT(halfway, target);
    // Together with the 0.2 s before, this is 0.6 s, past the end of the slide.
    driver->advance(0.4);
    EXPECT_NEAR(view->selectedImageArrow()->layer().presentation().position.x - 38, target, 1e-6);

    // The selected segment again: the delegate hears it again.
    ASSERT_TRUE(driver->tap(button(*view, 2)));
    EXPECT_EQ(delegate.indexes, (std::vector<int>{2, 2}));

    // In code: selection and arrow move, the delegate is not told.
    view->setSelectedIndex(1);
    // The setter takes the plain index 1, while the getter answers with the tag, 101.
    driver->advance(1);
    EXPECT_EQ(view->selectedIndex(), 101);
    EXPECT_EQ(selectedTitles(*view), std::vector<int>{1});
    EXPECT_EQ(view->selectedImageArrow()->frame().x(), 2 + 80);
    EXPECT_EQ(delegate.indexes.size(), 2u);

    // Beyond the last segment: nothing looks selected and the arrow goes past the end.
    view->setSelectedIndex(5);
    // The index is not held to the four segments: the arrow goes to 2 + 5 * 80 = 402, outside the
    // 320-point view, and no button matches, so none keeps the selected colour.
    driver->advance(1);
    EXPECT_TRUE(selectedTitles(*view).empty());
    EXPECT_EQ(view->selectedImageArrow()->frame().x(), 2 + 5 * 80);

    view->setItemTitle("改", 3);
    EXPECT_EQ(button(*view, 3).titleForState(ui::kControlStateNormal), "改");
}

// Here the selection shows as a background picture that depends on the segment's place: the first
// takes the left picture and the last the right one. The unselected left picture is null, so a
// segment that loses the selection goes back to having no background.
TEST_F(SegmentedTest, OtherStylesUsePositionPictures) {
    auto three = make(9, {"a", "b", "c"});
    // Were this picture null, the comparisons with the first button's background would also hold
    // for a button with no picture at all.
    ASSERT_TRUE(three->selectedImageLeft);
    EXPECT_EQ(three->unSelectedImageLeft, nullptr);
    EXPECT_EQ(button(*three, 0).backgroundImageForState(ui::kControlStateNormal), three->selectedImageLeft);
    // The highlighted state has the same picture, so the selected segment does not change its look
    // while pressed.
    EXPECT_EQ(button(*three, 0).backgroundImageForState(ui::kControlStateHighlighted), three->selectedImageLeft);
    EXPECT_EQ(button(*three, 1).backgroundImageForState(ui::kControlStateNormal), nullptr);
    ASSERT_TRUE(driver->tap(button(*three, 2)));
    EXPECT_EQ(button(*three, 2).backgroundImageForState(ui::kControlStateNormal), three->selectedImageRight);
    EXPECT_EQ(button(*three, 0).backgroundImageForState(ui::kControlStateNormal), nullptr);

    // A single segment takes the left pictures.
    auto single = make(9, {"only"});
    // Two different pictures are set so that the check can tell left from right. They are assigned
    // straight to public fields, so updateSelectedState is called afterwards to bring them to the
    // button.
    single->selectedImageLeft = ui::Image::named("face01");
    single->selectedImageRight = ui::Image::named("face02");
    single->updateSelectedState();
    EXPECT_EQ(button(*single, 0).backgroundImageForState(ui::kControlStateNormal), single->selectedImageLeft);
}

class CoverDelegate : public LMCoverViewDelegate {
public:
    void coverViewTap() override { ++taps; }
    int taps = 0;
};

// A view that notes the touches that reach it.
class TouchNotingView : public ui::View {
public:
    using ui::View::View;
    // The beginning and the end of a touch count separately, and neither is passed on to the base
    // class. A count of 0 therefore means that no part of a tap got here.
    void touchesBegan(const ui::TouchSet&, const ui::Event&) override { ++touches; }
    void touchesEnded(const ui::TouchSet&, const ui::Event&) override { ++touches; }
    int touches = 0;
};

// The button lies under everything as a sibling, and the cover is a child of the noting view. A
// tap at (140, 120), the middle of the button, could thus leak two ways: down to the button, or up
// from the cover to its parent. Both counters must stay at 0, with and without a delegate.
TEST_F(SegmentedTest, CoverSwallowsTouches) {
    auto under = std::make_shared<ui::Button>(Rect(100, 100, 80, 40));
    int pressed = 0;
    under->addTarget(nullptr, [&](ui::Control&, const ui::Event*) { ++pressed; }, ui::kControlEventTouchUpInside);
    auto parent = std::make_shared<TouchNotingView>(Rect(0, 0, 320, 480));
    window->addSubview(under);
    window->addSubview(parent);
    auto cover = std::make_shared<LMCoverView>(Rect(0, 0, 320, 480));
    parent->addSubview(cover);
    EXPECT_EQ(cover->tag(), 1005);
    EXPECT_DOUBLE_EQ(cover->alpha(), 0.8);
    EXPECT_EQ(cover->backgroundColor(), Color::blackColor());
    EXPECT_EQ(cover->delegate(), nullptr);

    // No delegate: swallowed, nothing happens, nothing reaches what lies under or around.
    driver->tap(ui::Point{140, 120});
    EXPECT_EQ(pressed, 0);
    EXPECT_EQ(parent->touches, 0);

    CoverDelegate delegate;
    cover->setDelegate(&delegate);
    driver->tap(ui::Point{140, 120});
    // The earlier tap came before the delegate was set and is not delivered late, so just one is
    // counted.
    EXPECT_EQ(delegate.taps, 1);
    EXPECT_EQ(pressed, 0);
    EXPECT_EQ(parent->touches, 0);
}

}  // namespace
