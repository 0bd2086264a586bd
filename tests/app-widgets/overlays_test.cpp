// Popover list, bottom panel with icon buttons, photo zoom and the pass-through cover.
#include "WidgetTestSupport.h"

#include "widgets/XXYAlertView.h"
#include "widgets/XXYCoverView.h"
#include "widgets/XXYPhotoAnimation.h"
#include "widgets/XXYPoPoverView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/ViewController.h"

#include <string>
#include <vector>

namespace {

using namespace widget_test;
using ui::Point;
using ui::Rect;
using ui::Size;

// Labels carry their own index, so a cell's text tells which row it shows: rows(3) gives "行0",
// "行1", "行2", and rows(0) an empty list.
std::vector<std::string> rows(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back("行" + std::to_string(i));
    return out;
}

// What the delegate saw during one call, copied out as plain values: the popover may be destroyed
// once the call returns, so a kept pointer could not be read later. Without a popover, tag is 0
// and inWindow false.
struct Choice {
    int row;
    bool withView;
    int tag;
    bool inWindow;
};

class PopoverDelegate : public XXYPoPoverViewDelegate {
public:
    void selectCellTypeid(int row, XXYPoPoverView* view) override {
        // Reading the popover here is safe even when nobody else holds it any more.
        choices.push_back({row, view != nullptr, view ? view->tag() : 0, view ? view->window() != nullptr : false});
    }
    std::vector<Choice> choices;
};

class OverlaysTest : public WidgetTest {
protected:
    // Shown as callers do: rows, delegate, arrow and tag set, showView:, then added; the
    // window keeps the only reference.
    XXYPoPoverView* popover(int rowCount, int arrow, Point at, int tag = 0) {
        auto view = std::make_shared<XXYPoPoverView>(Rect(0, 0, 320, 480));
        view->setTypeArray(rows(rowCount));
        view->setDelegate(&delegate);
        view->setPopverArrow(arrow);
        view->setTag(tag);
        view->showView(at);
        window->addSubview(view);
        // Half a second takes the popover past its fade-in, so callers find it at full opacity.
        driver->advance(0.5);
        driver->host().render();
        // The local reference ends here and the window's keeps the popover alive. The raw pointer
        // can be read until the popover leaves the window; after that it only serves for comparing
        // addresses.
        return view.get();
    }
    // Compares addresses and never reads through the argument, so it can be asked about a popover
    // that has already been destroyed.
    bool shows(const ui::View* view) const {
        for (const auto& sub : window->subviews())
            if (sub.get() == view) return true;
        return false;
    }
    // Its choices pile up over the popovers of one test, which is why PopoverChoices expects 1,
    // then 2, then 3 of them.
    PopoverDelegate delegate;
};

TEST_F(OverlaysTest, PopoverListHeights) {
    // From one to five rows the height is 33 a row plus 1: 3 rows give 3 * 33 + 1 = 100. Five rows
    // give 166 and more rows add nothing. An empty list does not follow the sum, it gets 160.
    const struct {
        int rows;
        double height;
    } cases[] = {{0, 160}, {1, 34}, {3, 100}, {5, 166}, {6, 166}, {7, 166}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        EXPECT_EQ(XXYPoPoverView::listHeightForRows(static_cast<size_t>(c.rows)), c.height);
    }
}

TEST_F(OverlaysTest, PopoverLayoutForBothArrows) {
    // The list is 120 wide and centred on the point: x = 160 - 60 = 100. With arrow 1 the bubble
    // starts at the point and the list 10 lower; with arrow 2 the list ends at the point, 333 + 67
    // = 400. In both the bubble is 15 taller than the list.
    const struct {
        const char* what;
        int rows, arrow;
        Point at;
        Rect list, bubble;
    } cases[] = {
        {"hanging below", 3, 1, {160, 100}, {100, 110, 120, 100}, {100, 100, 120, 115}},
        {"standing above", 2, 2, {160, 400}, {100, 333, 120, 67}, {100, 333, 120, 82}},
        {"seven rows", 7, 1, {60, 50}, {0, 60, 120, 166}, {0, 50, 120, 181}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        XXYPoPoverView* view = popover(c.rows, c.arrow, c.at);
        ASSERT_TRUE(view->tableView());
        EXPECT_EQ(view->tableView()->frame(), c.list);
        ui::ImageView* bubble = nullptr;
        // The bubble is picked out by its type among the direct sub-views; if there were several
        // image views, the last would be taken.
        for (const auto& sub : view->subviews())
            if (auto* image = dynamic_cast<ui::ImageView*>(sub.get())) bubble = image;
        ASSERT_TRUE(bubble);
        EXPECT_EQ(bubble->frame(), c.bubble);
        EXPECT_TRUE(bubble->image() && bubble->image()->isStretchable());
        EXPECT_DOUBLE_EQ(view->alpha(), 1);
        EXPECT_EQ(view->tableView()->numberOfRowsInSection(0), c.rows);
        // Seven rows do not fit: the list scrolls.
        EXPECT_EQ(view->tableView()->contentSize().height > c.list.height(), c.rows > 5);
        auto cell = view->tableView()->cellForRowAtIndexPath(ui::IndexPath{0, 0});
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->textLabel()->text(), "行0");
        EXPECT_EQ(cell->textLabel()->textColor(), ui::Color::whiteColor());
        EXPECT_EQ(cell->textLabel()->font(), ui::Font::system(10));
        EXPECT_EQ(cell->reuseIdentifier(), "identifier");
        // This drops the window's reference, so view must not be read after it.
        view->removeFromSuperview();
    }
}

// Builds the popover by hand, since the fixture's helper would run the clock past the fade. The
// opacity is read from the presentation layer, which holds the value in mid-animation.
TEST_F(OverlaysTest, PopoverFadesIn) {
    auto view = std::make_shared<XXYPoPoverView>(Rect(0, 0, 320, 480));
    view->setTypeArray(rows(2));
    view->setPopverArrow(1);
    view->showView(Point{160, 100});
    window->addSubview(view);
    EXPECT_NEAR(view->layer().presentation().opacity, 0, 1e-9);
    driver->advance(0.2);
    EXPECT_GT(view->layer().presentation().opacity, 0.1);
    EXPECT_LT(view->layer().presentation().opacity, 0.9);
    driver->advance(0.3);
    EXPECT_NEAR(view->layer().presentation().opacity, 1, 1e-9);
    view->removeFromSuperview();
}

TEST_F(OverlaysTest, PopoverChoices) {
    // A row: its number with the popover, which is already out of the window and alive.
    XXYPoPoverView* list = popover(3, 1, Point{160, 100}, 77);
    ASSERT_TRUE(driver->tapRow(*list->tableView(), ui::IndexPath{0, 1}));
    driver->settle();
    ASSERT_EQ(delegate.choices.size(), 1u);
    EXPECT_EQ(delegate.choices[0].row, 1);
    EXPECT_TRUE(delegate.choices[0].withView);
    EXPECT_EQ(delegate.choices[0].tag, 77);
    EXPECT_FALSE(delegate.choices[0].inWindow);
    EXPECT_FALSE(shows(list));

    // Outside the list: -1 and no popover, then it goes.
    list = popover(3, 1, Point{160, 100});
    // The list covers x 100 to 220 and y 110 to 210, so this point is on the popover but outside
    // its list.
    driver->tap(Point{20, 400});
    ASSERT_EQ(delegate.choices.size(), 2u);
    EXPECT_EQ(delegate.choices[1].row, -1);
    EXPECT_FALSE(delegate.choices[1].withView);
    EXPECT_FALSE(shows(list));

    // Another arrow kind shows nothing; the first tap anywhere reports -1 and closes it.
    list = popover(3, 5, Point{160, 100});
    EXPECT_EQ(list->tableView(), nullptr);
    EXPECT_TRUE(list->subviews().empty());
    // With arrow 1 this point would lie in the first row, 10 below the list's top; here there is
    // no list to take it, so the answer is -1 and not 0.
    driver->tap(Point{160, 120});
    ASSERT_EQ(delegate.choices.size(), 3u);
    EXPECT_EQ(delegate.choices[2].row, -1);
    EXPECT_FALSE(shows(list));
}

class Screen : public ui::ViewController {};

TEST_F(OverlaysTest, BottomPanelWithIconButtons) {
    auto alert = std::make_shared<XXYAlertView>(Rect(0, 0, 320, 480));
    // The panel waits just below the 480 high view. Shown, its top is at 480 - 110 = 370.
    EXPECT_EQ(alert->showView()->frame(), Rect(0, 480, 320, 110));
    Screen screen;
    std::vector<ui::ViewController*> handled;
    // The 85 point height splits into a 60 point icon, a gap of 5 and a 20 point title.
    auto withHandler = std::make_shared<XXYButtonView>(Rect(20, 10, 60, 85), "相册", "face01", &screen,
                                                       [&](ui::ViewController* vc) { handled.push_back(vc); });
    auto without = std::make_shared<XXYButtonView>(Rect(120, 10, 60, 85), "拍照", "face02", &screen, nullptr);
    for (auto& button : {withHandler, without}) {
        button->setAlertView(alert);
        alert->showView()->addSubview(button);
        EXPECT_EQ(button->iconImageView()->frame(), Rect(0, 0, 60, 60));
        EXPECT_EQ(button->titleLabel()->frame(), Rect(0, 65, 60, 20));
        EXPECT_TRUE(button->iconImageView()->imageForState(ui::kControlStateNormal));
    }
    EXPECT_EQ(withHandler->titleLabel()->text(), "相册");

    // The buttons span x 20 to 80 and 120 to 180 of the panel, so x 250 hits the panel alone. A
    // button closes the panel with or without a handler; the handler only adds the call.
    const struct {
        const char* what;
        std::function<void()> act;
        bool closes;
        size_t handled;
    } cases[] = {
        {"inside the panel", [&] { driver->tap(Point{250, 420}); }, false, 0},
        {"above the panel", [&] { driver->tap(Point{160, 100}); }, true, 0},
        {"button without handler", [&] { driver->tap(*without->iconImageView()); }, true, 0},
        {"button with handler", [&] { driver->tap(*withHandler->iconImageView()); }, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        handled.clear();
        window->addSubview(alert);
        alert->showAlertView();
        driver->advance(0.25);
        EXPECT_EQ(alert->showView()->frame().y(), 370);
        c.act();
        // The clock is stopped twice: 0.1 s after the touch the alert must still be in the window,
        // and at 0.25 s it must be gone if the case closes it.
        driver->advance(0.1);
        EXPECT_TRUE(alert->window());  // still sliding
        driver->advance(0.15);
        EXPECT_EQ(alert->window() == nullptr, c.closes);
        EXPECT_EQ(handled.size(), c.handled);
        if (c.handled) {
            EXPECT_EQ(handled[0], &screen);
        }
        // The case that does not close leaves the alert up; taking it down lets the next case add
        // the same alert again.
        alert->removeFromSuperview();
    }
}

TEST_F(OverlaysTest, PhotoZoomsOutAndBack) {
    // The sides are limited separately, width to 320 - 20 = 300 and height to 480 - 20 = 460,
    // without keeping the proportions: 400 x 300 becomes 300 x 300.
    const struct {
        const char* what;
        Size image;
        Size zoomed;
    } cases[] = {
        {"small", {100, 80}, {100, 80}},
        {"wide", {400, 300}, {300, 300}},
        {"tall", {200, 600}, {200, 460}},
    };
    const Rect start(10, 20, 50, 40);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto zoom = std::make_shared<XXYPhotoAnimation>(Rect(0, 0, 320, 480), solidImage(c.image, ui::Color::redColor()), start);
        window->addSubview(zoom);
        driver->host().render();
        ASSERT_TRUE(zoom->photoImageView());
        driver->advance(0.6);
        const Rect zoomed = zoom->photoImageView()->frame();
        EXPECT_EQ(zoomed.size, c.zoomed);
        EXPECT_EQ(zoomed.center(), (Point{160, 240}));
        // The layer is black.
        auto picture = driver->host().render();
        // The largest photos reach to within 10 points of the edges, so the pixel at 2, 2 shows
        // the layer and the one in the middle the photo.
        EXPECT_EQ(picture->pixel(2, 2), 0xFF000000u);
        EXPECT_EQ(picture->pixel(160, 240), 0xFFFF0000u);

        driver->tap(Point{160, 240});
        driver->advance(0.3);
        EXPECT_TRUE(zoom->window());
        driver->advance(0.3);
        EXPECT_EQ(zoom->window(), nullptr);
        // The test's own reference keeps the zoom view readable after it has left the window.
        EXPECT_EQ(zoom->photoImageView()->frame(), start);
        EXPECT_DOUBLE_EQ(zoom->alpha(), 0);
    }
}

TEST_F(OverlaysTest, PassThroughCover) {
    auto under = std::make_shared<ui::Button>(Rect(20, 20, 80, 40));
    auto other = std::make_shared<ui::Button>(Rect(200, 20, 80, 40));
    int underTaps = 0, otherTaps = 0, ownTaps = 0;
    under->addTarget(nullptr, [&](ui::Control&, const ui::Event*) { ++underTaps; }, ui::kControlEventTouchUpInside);
    other->addTarget(nullptr, [&](ui::Control&, const ui::Event*) { ++otherTaps; }, ui::kControlEventTouchUpInside);
    window->addSubview(under);
    window->addSubview(other);
    auto cover = std::make_shared<XXYCoverView>(Rect(0, 0, 320, 300));
    auto own = std::make_shared<ui::Button>(Rect(100, 200, 80, 40));
    own->addTarget(nullptr, [&](ui::Control&, const ui::Event*) { ++ownTaps; }, ui::kControlEventTouchUpInside);
    cover->addSubview(own);
    // Added last, the cover lies above both buttons; being 300 high, it leaves y 400 to the
    // window.
    window->addSubview(cover);

    // No pass-through views: the cover takes everything on it.
    EXPECT_EQ(window->hitTest(Point{60, 40}, nullptr), cover.get());
    cover->setPassthroughViews({under});
    const struct {
        const char* what;
        Point at;
        ui::View* expected;
    } cases[] = {
        {"on the pass-through button", {60, 40}, under.get()},
        {"on another view under the cover", {240, 40}, cover.get()},
        {"on the cover's own sub-view", {140, 220}, own.get()},
        {"on the cover elsewhere", {160, 150}, cover.get()},
        {"outside the cover", {160, 400}, window.get()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(window->hitTest(c.at, nullptr), c.expected);
        // The flag has to read false once the hit test has returned, whichever view won.
        EXPECT_FALSE(cover->testHits());
    }
    // The same points as real touches: the second lands on the cover, so the button beneath it
    // counts nothing.
    driver->tap(Point{60, 40});
    driver->tap(Point{240, 40});
    driver->tap(Point{140, 220});
    EXPECT_EQ(underTaps, 1);
    EXPECT_EQ(otherTaps, 0);
    EXPECT_EQ(ownTaps, 1);

    EXPECT_FALSE(cover->isPassthroughView(nullptr));
    // A view inside a pass-through view counts as one too: the button's image view was not listed
    // itself.
    EXPECT_TRUE(cover->isPassthroughView(&under->imageView()));
    EXPECT_FALSE(cover->isPassthroughView(other.get()));
}

}  // namespace
