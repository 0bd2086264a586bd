#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace ui;

namespace {

// Touches 10 points around its bounds too (a small button with a larger target).
struct GenerousView : View {
    using View::View;
    bool pointInside(Point p, const Event*) const override { return bounds().insetBy(-10, -10).contains(p); }
};

// Takes touches itself except over the views it lets through, which get them as if the
// cover were not there; its own subviews still get theirs.
struct PassThroughCover : View {
    using View::View;
    std::vector<const View*> passThrough;
    bool asking = false;
    View* hitTest(Point p, const Event* e) override {
        if (asking) return nullptr;
        View* hit = View::hitTest(p, e);
        if (hit != this) return hit;
        asking = true;
        View* below = superview()->hitTest(convertPoint(p, superview()), e);
        asking = false;
        for (const View* allowed : passThrough)
            if (below && below->isDescendantOf(allowed)) return below;
        return this;
    }
};

class HitTestTable : public ::testing::Test {
protected:
    void SetUp() override {
        uitest::virtualMainLoop();
        window = std::make_shared<Window>(Rect(0, 0, 320, 480));
        add(window.get(), "background", Rect(0, 0, 320, 480));
        add(window.get(), "hidden", Rect(0, 0, 100, 100))->setHidden(true);
        add(window.get(), "faint", Rect(100, 0, 100, 100))->setAlpha(0.005);
        add(window.get(), "barely", Rect(200, 0, 100, 100))->setAlpha(0.01);
        // A label: its default is to take no touches, so its superview gets them.
        View* panel = add(window.get(), "panel", Rect(0, 100, 100, 100));
        add(panel, "label", Rect(10, 10, 80, 20))->setUserInteractionEnabled(false);
        auto generous = std::make_shared<GenerousView>(Rect(150, 150, 20, 20));
        name(generous.get(), "generous");
        window->addSubview(generous);
        // A child hanging out of a small parent is not reachable outside the parent.
        View* small = add(window.get(), "small", Rect(0, 300, 50, 50));
        add(small, "overhang", Rect(30, 0, 60, 20));
        // A cover over a button: the button stays reachable, the rest is covered.
        View* button = add(window.get(), "button", Rect(200, 300, 60, 40));
        auto cover = std::make_shared<PassThroughCover>(Rect(150, 250, 170, 200));
        name(cover.get(), "cover");
        cover->passThrough = {button};
        window->addSubview(cover);
        add(cover.get(), "cover-child", Rect(0, 0, 30, 30));
        // A disabled container takes its subviews out of reach too.
        View* off = add(window.get(), "disabled", Rect(0, 400, 100, 80));
        off->setUserInteractionEnabled(false);
        add(off, "inside-disabled", Rect(0, 0, 50, 50));
    }

    View* add(View* parent, const std::string& n, Rect frame) {
        auto v = std::make_shared<View>(frame);
        name(v.get(), n);
        parent->addSubview(v);
        return v.get();
    }
    void name(View* v, const std::string& n) { v->setAccessibilityLabel(n); }
    std::string hit(Point p) {
        View* v = window->hitTest(p, nullptr);
        return v ? v->accessibilityLabel() : "none";
    }

    std::shared_ptr<Window> window;
};

TEST_F(HitTestTable, SkipsWhatThePlatformSkips) {
    struct Case {
        Point at;
        const char* expected;
    };
    const Case cases[] = {
        {{50, 50}, "background"},   // hidden view
        {{150, 50}, "background"},  // alpha 0.005
        {{250, 50}, "barely"},      // alpha 0.01 still counts
        {{50, 115}, "panel"},       // label takes no touches
        {{50, 150}, "panel"},
        {{145, 145}, "generous"},   // pointInside override: 5 points outside the frame
        {{135, 160}, "background"},
        {{40, 305}, "overhang"},
        {{70, 305}, "background"},  // the overhang outside its parent
        {{230, 320}, "button"},     // through the cover
        {{160, 400}, "cover"},
        {{155, 255}, "cover-child"},
        {{10, 410}, "background"},  // inside a disabled container
        {{400, 10}, "none"},        // outside the window
    };
    for (const Case& c : cases) EXPECT_EQ(hit(c.at), c.expected) << toString(c.at);
}

TEST_F(HitTestTable, AnimatingViewsTakeNoTouchesUnlessAllowed) {
    View* barely = window->viewWithTag(0)->subviews()[3].get();
    ASSERT_EQ(barely->accessibilityLabel(), "barely");
    View::animate(1.0, [&] { barely->setCenter(Point{250, 60}); });
    EXPECT_EQ(hit(Point{250, 60}), "background");
    foundation::RunLoop::main().advance(1.0);
    EXPECT_EQ(hit(Point{250, 60}), "barely");
    View::animate(1.0, 0, kAnimationAllowUserInteraction, [&] { barely->setCenter(Point{250, 50}); });
    EXPECT_EQ(hit(Point{250, 50}), "barely");
    foundation::RunLoop::main().advance(1.0);
}

}  // namespace
