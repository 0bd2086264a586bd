/*
 * Exercises the view tree from geometry and subview order to layout, drawing and focus. Most tests
 * build a small tree by hand and read its state back directly. Those about layout and drawing
 * render the window through a HeadlessHost, because pending work is done when a frame is rendered,
 * and count the calls made to overridden methods. Focus and move notifications are recorded by
 * small subclasses, so that their order can be compared as well as their result.
 */
#include "platform/ui/Canvas.h"
#include "platform/ui/HeadlessHost.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace ui;
using namespace uitest;

namespace {

constexpr double kPi = 3.14159265358979323846;

std::shared_ptr<View> makeView(Rect frame, int tag = 0) {
    auto v = std::make_shared<View>(frame);
    v->setTag(tag);
    return v;
}

void expectNear(Point a, Point b) {
    EXPECT_NEAR(a.x, b.x, 1e-9);
    EXPECT_NEAR(a.y, b.y, 1e-9);
}

TEST(ViewGeometryTest, FrameBoundsAndCentreStayInStep) {
    auto v = makeView(Rect(10, 20, 100, 50));
    EXPECT_EQ(v->bounds(), Rect(0, 0, 100, 50));
    // The centre is the origin plus half the size: 10 + 50 and 20 + 25.
    EXPECT_EQ(v->center(), (Point{60, 45}));
    v->setCenter(Point{0, 0});
    EXPECT_EQ(v->frame(), Rect(-50, -25, 100, 50));
    // New bounds keep the centre, here (0, 0), so the frame shrinks around it and does not hold
    // its corner.
    v->setBounds(Rect(0, 0, 10, 10));
    EXPECT_EQ(v->frame(), Rect(-5, -5, 10, 10));
}

TEST(ViewGeometryTest, TransformTurnsAboutTheCentreAndFrameIsTheBoundingBox) {
    // The centre is (50, 10). After a quarter turn the view appears 20 wide and 100 high, so its
    // frame starts at 50 - 10 = 40 and 10 - 50 = -40. The bounds keep the unturned size.
    auto v = makeView(Rect(0, 0, 100, 20));
    v->setTransform(AffineTransform::rotation(kPi / 2));
    const Rect f = v->frame();
    EXPECT_NEAR(f.x(), 40, 1e-9);
    EXPECT_NEAR(f.y(), -40, 1e-9);
    EXPECT_NEAR(f.width(), 20, 1e-9);
    EXPECT_EQ(v->bounds().size, (Size{100, 20}));
    v->setTransform(AffineTransform::scale(2, 2));
    // Doubling about the centre (50, 10) gives 200 x 40, starting at 50 - 100 and 10 - 20.
    EXPECT_EQ(v->frame(), Rect(-50, -10, 200, 40));
    v->setFrame(Rect(0, 0, 100, 40));  // sizes under a scale are divided by it
    EXPECT_EQ(v->bounds().size, (Size{50, 20}));
}

TEST(ViewGeometryTest, ConvertsPointsThroughOffsetsScrollingAndTurns) {
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    auto outer = makeView(Rect(10, 10, 200, 200));
    auto scrolled = makeView(Rect(20, 20, 100, 100));
    scrolled->setBounds(Rect(0, 30, 100, 100));  // content scrolled up by 30
    auto turned = makeView(Rect(0, 0, 40, 20));
    turned->setTransform(AffineTransform::rotation(kPi / 2));
    window->addSubview(outer);
    outer->addSubview(scrolled);
    scrolled->addSubview(turned);
    // A null view stands for the window. The point is the first one visible in the scrolled view,
    // so y is 30 - 30 + 20 + 10 = 30, and x is 0 + 20 + 10 = 30.
    expectNear(scrolled->convertPoint(Point{0, 30}, nullptr), Point{30, 30});
    expectNear(outer->convertPointFrom(Point{30, 30}, nullptr), Point{20, 20});
    // The turned view's top-left corner lands right of its centre after a quarter turn.
    expectNear(turned->convertPoint(Point{0, 0}, scrolled.get()), Point{30, -10});
    // Converting out through the turn and the scroll and back again must return the same point for
    // an off-centre point, one near the far corner and the centre.
    for (Point p : {Point{1, 2}, Point{39, 19}, Point{20, 10}})
        expectNear(turned->convertPointFrom(turned->convertPoint(p, outer.get()), outer.get()), p);
    const Rect r = turned->convertRect(turned->bounds(), scrolled.get());
    EXPECT_NEAR(r.width(), 20, 1e-9);
    EXPECT_NEAR(r.height(), 40, 1e-9);
}

TEST(ViewHierarchyTest, ViewWithTagSearchesSelfFirstThenDepthFirstInInsertionOrder) {
    // root(1) -> a(2) -> a1(5), a2(4) ; b(5) -> b1(3)
    auto root = makeView(Rect(), 1);
    // Tag 5 is used twice, by a1 and by b. From the root a1 wins although b is nearer the top,
    // because all of a's subtree is searched before b. From b the view itself is found.
    auto a = makeView(Rect(), 2), a1 = makeView(Rect(), 5), a2 = makeView(Rect(), 4);
    auto b = makeView(Rect(), 5), b1 = makeView(Rect(), 3);
    root->addSubview(a);
    a->addSubview(a1);
    a->addSubview(a2);
    root->addSubview(b);
    b->addSubview(b1);
    struct Case {
        View* from;
        int tag;
        View* expected;
    };
    const Case cases[] = {
        {root.get(), 1, root.get()}, {root.get(), 5, a1.get()}, {root.get(), 3, b1.get()},
        {root.get(), 4, a2.get()},   {b.get(), 5, b.get()},     {a.get(), 3, nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(c.from->viewWithTag(c.tag), c.expected) << "tag " << c.tag;
}

TEST(ViewHierarchyTest, SubviewOrderOperations) {
    auto root = makeView(Rect());
    auto a = makeView(Rect(), 1), b = makeView(Rect(), 2), c = makeView(Rect(), 3), d = makeView(Rect(), 4);
    // Lists the tags from back to front, so the last digit is the view on top.
    auto order = [&] {
        std::string s;
        for (const auto& v : root->subviews()) s += std::to_string(v->tag());
        return s;
    };
    root->addSubview(a);
    root->addSubview(b);
    root->addSubview(c);
    EXPECT_EQ(order(), "123");
    root->bringSubviewToFront(a.get());
    EXPECT_EQ(order(), "231");
    root->sendSubviewToBack(c.get());
    EXPECT_EQ(order(), "321");
    // Adds d just behind b, turning 321 into 3421.
    root->insertSubviewBelow(d, b.get());
    EXPECT_EQ(order(), "3421");
    root->insertSubviewAbove(d, a.get());  // moves it
    EXPECT_EQ(order(), "3214");
    root->insertSubview(a, 0);
    EXPECT_EQ(order(), "1324");
    // Swaps the two ends and leaves the middle alone: 1324 becomes 4321.
    root->exchangeSubviews(0, 3);
    EXPECT_EQ(order(), "4321");
    root->addSubview(b);  // re-adding puts it in front
    EXPECT_EQ(order(), "4312");
    c->removeFromSuperview();
    EXPECT_EQ(order(), "412");
    EXPECT_EQ(c->superview(), nullptr);
    // A view cannot become its own ancestor's subview.
    a->addSubview(root);
    // Root already holds a, so the call would have closed a loop. It is refused and both views
    // stay as they were.
    EXPECT_EQ(root->superview(), nullptr);
    EXPECT_TRUE(a->subviews().empty());
}

// A view on a higher stacking level stays above the views its superview gains later, however
// they are added or moved; within one level the usual operations hold. Hit testing follows.
TEST(ViewHierarchyTest, StackingLevelsKeepTheirOrder) {
    auto root = makeView(Rect(0, 0, 100, 100));
    auto content = makeView(Rect(0, 0, 100, 100), 1), menu = makeView(Rect(0, 0, 50, 50), 2),
         tip = makeView(Rect(0, 0, 100, 100), 3), later = makeView(Rect(0, 0, 100, 100), 4);
    // Levels are set before the views are added; content and later stay on level 0.
    menu->setStackingLevel(1);
    tip->setStackingLevel(2);
    root->addSubview(content);
    root->addSubview(menu);
    root->addSubview(tip);
    root->addSubview(later);
    EXPECT_EQ(root->hitTest(Point{10, 10}, nullptr), tip.get());
    tip->removeFromSuperview();
    EXPECT_EQ(root->hitTest(Point{10, 10}, nullptr), menu.get()) << "the view added later lies under the menu";
    // (80, 80) lies outside the 50 x 50 menu, so the touch reaches the top view of level 0, which
    // is the one added last.
    EXPECT_EQ(root->hitTest(Point{80, 80}, nullptr), later.get());

    // Each row starts from its views (tag, level) added in that order, acts, and gives an
    // order that neither doing nothing nor ignoring the levels would give.
    std::map<int, std::shared_ptr<View>> views;
    // The same five views serve all the rows, which is why each row first has to clear the tree
    // and the levels.
    for (int tag = 1; tag <= 5; ++tag) views[tag] = makeView(Rect(), tag);
    auto elsewhere = makeView(Rect());
    auto order = [&] {
        std::string s;
        for (const auto& v : root->subviews()) s += std::to_string(v->tag());
        return s;
    };
    auto v = [&](int tag) { return views[tag]; };
    // Expected orders read from back to front. In the first row 1 and 4 share level 0 and 2 is on
    // level 1, so bringing 1 to the front only passes it over 4: 142 becomes 412. An index or a
    // sibling that points outside the view's own level is taken as the nearest place within that
    // level.
    const struct {
        const char* what;
        std::vector<std::pair<int, int>> start;
        std::function<void()> act;
        const char* expected;
    } cases[] = {
        {"brought to the front, under the menu", {{1, 0}, {4, 0}, {2, 1}}, [&] { root->bringSubviewToFront(v(1).get()); }, "412"},
        {"sent to the back, above the content", {{1, 0}, {2, 1}, {5, 1}}, [&] { root->sendSubviewToBack(v(5).get()); }, "152"},
        {"added at the front, under the menu", {{1, 0}, {2, 1}}, [&] { root->insertSubview(v(4), 9); }, "142"},
        {"inserted at 0 on a higher level", {{1, 0}, {4, 0}, {2, 1}}, [&] {
             // The level is raised before the insertion, so index 0 means the lowest place on
             // level 1: behind 2, but in front of 1 and 4.
             v(5)->setStackingLevel(1);
             root->insertSubview(v(5), 0);
         }, "1452"},
        {"moved above a sibling of a higher level", {{1, 0}, {4, 0}, {2, 1}},
         [&] { root->insertSubviewAbove(v(1), v(2).get()); }, "412"},
        {"moved below a sibling of a lower level", {{1, 0}, {2, 1}, {5, 1}},
         [&] { root->insertSubviewBelow(v(5), v(1).get()); }, "152"},
        {"taken from another superview with its level", {{1, 0}, {2, 1}}, [&] {
             v(3)->setStackingLevel(2);
             // Gives the view another superview first. The next call must take it away from there,
             // which the check after the loop confirms.
             elsewhere->addSubview(v(3));
             root->insertSubview(v(3), 0);
         }, "123"},
        {"exchanged within a level", {{1, 0}, {4, 0}, {2, 1}}, [&] { root->exchangeSubviews(0, 1); }, "412"},
        {"exchanged across levels: refused", {{1, 0}, {2, 1}}, [&] { root->exchangeSubviews(0, 1); }, "12"},
        {"raised to the menu's level", {{1, 0}, {4, 0}, {2, 1}}, [&] { v(1)->setStackingLevel(1); }, "421"},
        {"lowered to the content's level", {{1, 0}, {2, 1}, {3, 2}}, [&] { v(3)->setStackingLevel(0); }, "132"},
    };
    for (const auto& c : cases) {
        // Walks over a copy of the list, since each removal changes the root's own list.
        for (const auto& sub : std::vector<std::shared_ptr<View>>(root->subviews())) sub->removeFromSuperview();
        // Earlier rows changed some levels, and a level stays with its view after removal, so all
        // go back to 0 before the row sets its own.
        for (auto& [tag, view] : views) view->setStackingLevel(0);
        for (const auto& [tag, level] : c.start) {
            v(tag)->setStackingLevel(level);
            root->addSubview(v(tag));
        }
        // Changing the level of a view already in place moves it to the front of its new level:
        // raising 1 to the menu's level puts it over 2, and lowering 3 to level 0 puts it over 1
        // but under 2.
        c.act();
        EXPECT_EQ(order(), c.expected) << c.what;
    }
    EXPECT_TRUE(elsewhere->subviews().empty());
}

TEST(ViewHierarchyTest, MovingBetweenSuperviewsAndWindowsNotifies) {
    struct Logging : View {
        // Points at the test's vector and must be set before the view is first added, because the
        // overrides write through it.
        std::vector<std::string>* log;
        void willMoveToSuperview(View* s) override { log->push_back(s ? "will-super" : "will-super-null"); }
        void didMoveToSuperview() override { log->push_back("did-super"); }
        void willMoveToWindow(Window* w) override { log->push_back(w ? "will-window" : "will-window-null"); }
        // Asks the view for its window, so the entry also shows that the window was already
        // updated when the call came.
        void didMoveToWindow() override { log->push_back(window() ? "did-window" : "did-window-null"); }
    };
    std::vector<std::string> log;
    auto window = std::make_shared<Window>(Rect(0, 0, 100, 100));
    auto view = std::make_shared<Logging>();
    view->log = &log;
    window->addSubview(view);
    // The window calls are nested between the two superview calls, on the way in and on the way
    // out.
    EXPECT_EQ(log, (std::vector<std::string>{"will-super", "will-window", "did-window", "did-super"}));
    log.clear();
    view->removeFromSuperview();
    // On removal the will calls are given null, and the window is already gone by the time of the
    // did call.
    EXPECT_EQ(log, (std::vector<std::string>{"will-super-null", "will-window-null", "did-window-null", "did-super"}));
    EXPECT_EQ(view->window(), nullptr);
}

TEST(ViewLayoutTest, AutoresizingSharesTheChangeAmongFlexibleParts) {
    auto parent = makeView(Rect(0, 0, 100, 100));
    auto fixedRight = makeView(Rect(10, 10, 20, 20));
    // The parent grows by 100 across and 40 down. The left margin is the only flexible part
    // across, so it takes all 100: 10 becomes 110. Nothing is flexible down the view, so y stays
    // at 10.
    fixedRight->setAutoresizingMask(kAutoresizingFlexibleLeftMargin);
    auto stretchy = makeView(Rect(10, 10, 80, 20));
    // The width takes the whole 100, from 80 to 180. The bottom margin takes the 40, which leaves
    // y and the height alone.
    stretchy->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleBottomMargin);
    auto centred = makeView(Rect(25, 40, 50, 20));
    // Equal margins share equally: 25 + 50 = 75 across and 40 + 20 = 60 down, so the view stays in
    // the middle.
    centred->setAutoresizingMask(kAutoresizingFlexibleLeftMargin | kAutoresizingFlexibleRightMargin |
                                 kAutoresizingFlexibleTopMargin | kAutoresizingFlexibleBottomMargin);
    auto rigid = makeView(Rect(10, 10, 20, 20));
    for (auto& v : {fixedRight, stretchy, centred, rigid}) parent->addSubview(v);
    parent->setFrame(Rect(0, 0, 200, 140));
    EXPECT_EQ(fixedRight->frame(), Rect(110, 10, 20, 20));
    EXPECT_EQ(stretchy->frame(), Rect(10, 10, 180, 20));
    EXPECT_EQ(centred->frame(), Rect(75, 60, 50, 20));
    EXPECT_EQ(rigid->frame(), Rect(10, 10, 20, 20));
    // With this off the subviews keep their frames when the parent shrinks again.
    parent->setAutoresizesSubviews(false);
    parent->setFrame(Rect(0, 0, 100, 100));
    EXPECT_EQ(stretchy->frame(), Rect(10, 10, 180, 20));
}

// Counts its layouts and drawings, and fills itself red so that a rendered pixel can prove the
// drawing reached the window.
struct CountingView : View {
    int layouts = 0;
    int draws = 0;
    using View::View;
    void layoutSubviews() override { ++layouts; }
    void drawRect(Canvas& canvas, const Rect& rect) override {
        ++draws;
        canvas.setFillColor(Color::redColor());
        canvas.fillRect(rect);
    }
};

TEST(ViewLayoutTest, LayoutAndDrawingRunOnDemandBeforeTheWindowIsDrawn) {
    auto window = std::make_shared<Window>(Rect(0, 0, 50, 50));
    auto view = std::make_shared<CountingView>(Rect(0, 0, 20, 20));
    window->addSubview(view);
    HeadlessHost host(window);
    host.render();
    EXPECT_EQ(view->layouts, 1);
    EXPECT_EQ(view->draws, 1);
    // Nothing was asked for since the last frame, so neither method runs again.
    host.render();
    EXPECT_EQ(view->layouts, 1);
    EXPECT_EQ(view->draws, 1);
    view->setNeedsDisplay();
    view->setNeedsLayout();
    // A second request before the frame is merged with the first: one layout follows, not two.
    view->setNeedsLayout();
    ImagePtr image = host.render();
    EXPECT_EQ(view->layouts, 2);
    EXPECT_EQ(view->draws, 2);
    EXPECT_EQ(image->pixel(10, 10), 0xFFFF0000u);
    // A new size lays out again; only ContentMode::Redraw draws again.
    view->setFrame(Rect(0, 0, 30, 30));
    host.render();
    EXPECT_EQ(view->layouts, 3);
    // The view has been resized, yet its earlier drawing is used again, because the default
    // content mode does not ask for a new one.
    EXPECT_EQ(view->draws, 2);
    view->setContentMode(ContentMode::Redraw);
    view->setFrame(Rect(0, 0, 40, 40));
    host.render();
    EXPECT_EQ(view->draws, 3);
    // A hidden view is not drawn until it shows.
    view->setHidden(true);
    view->setNeedsDisplay();
    host.render();
    EXPECT_EQ(view->draws, 3);
    view->setHidden(false);
    host.render();
    EXPECT_EQ(view->draws, 4);
    // Drawing at another scale draws again.
    HeadlessHost retina(window, 2);
    retina.render();
    EXPECT_EQ(view->draws, 5);
    // The view is 40 points wide by now, which at scale 2 makes 80 pixels.
    EXPECT_EQ(view->drawnContents()->pixelWidth(), 80);
}

// What a drawing asks for of views passed already in the same pass (showing one, asking one
// to draw or lay out again) is done before the window is drawn.
TEST(ViewLayoutTest, WorkAskedForWhileDrawingIsDoneInTheSameFrame) {
    struct Asking : CountingView {
        using CountingView::CountingView;
        std::function<void()> ask;
        void drawRect(Canvas& canvas, const Rect& rect) override {
            CountingView::drawRect(canvas, rect);
            // Empties the member before calling what it held, so the request is made once even if
            // this view is drawn again.
            if (ask) std::exchange(ask, nullptr)();
        }
    };
    auto window = std::make_shared<Window>(Rect(0, 0, 50, 50));
    auto early = std::make_shared<CountingView>(Rect(0, 0, 10, 10));
    auto late = std::make_shared<Asking>(Rect(20, 0, 10, 10));
    // Early is added first, so the pass has already dealt with it when late draws and makes its
    // request.
    window->addSubview(early);
    window->addSubview(late);
    HeadlessHost host(window);
    host.render();
    ASSERT_EQ(early->draws, 1);
    const std::vector<std::pair<const char*, std::function<void()>>> asks = {
        {"show", [&] { early->setHidden(false); }},
        {"draw", [&] { early->setNeedsDisplay(); }},
        {"lay out", [&] { early->setNeedsLayout(); }},
    };
    for (const auto& [name, ask] : asks) {
        SCOPED_TRACE(name);
        // The counts carry on from row to row, so each row is judged by the difference.
        const int draws = early->draws, layouts = early->layouts;
        // To be shown, early must first be hidden with a drawing pending. The drawing waits while
        // it is hidden and becomes due when the request shows it.
        if (std::string(name) == "show") {
            early->setHidden(true);
            early->setNeedsDisplay();
        }
        late->ask = ask;
        // Late has to be drawn again, or its request would never be made.
        late->setNeedsDisplay();
        host.render();
        // Showing and asking to draw cost one drawing each, asking for layout costs none. The next
        // line is the mirror image: only the layout request adds a layout.
        EXPECT_EQ(early->draws, draws + (std::string(name) == "lay out" ? 0 : 1));
        EXPECT_EQ(early->layouts, layouts + (std::string(name) == "lay out" ? 1 : 0));
    }
}

TEST(ViewLayoutTest, PlainViewsAreFoundToDrawNothing) {
    auto window = std::make_shared<Window>(Rect(0, 0, 50, 50));
    auto plain = makeView(Rect(0, 0, 20, 20));
    window->addSubview(plain);
    HeadlessHost(window).render();
    // A view that draws nothing holds no contents, and the frame still clears its pending request,
    // so later frames need not try again.
    EXPECT_EQ(plain->drawnContents(), nullptr);
    EXPECT_FALSE(plain->needsDisplay());
}

TEST(ViewLayoutTest, SizeToFitKeepsTheOrigin) {
    struct Fixed : View {
        using View::View;
        Size sizeThatFits(Size) const override { return {30, 12}; }
    };
    auto v = std::make_shared<Fixed>(Rect(5, 6, 100, 100));
    v->sizeToFit();
    // The size comes from sizeThatFits and the corner stays at (5, 6), so it is the centre that
    // moves, from (55, 56) to (20, 12).
    EXPECT_EQ(v->frame(), Rect(5, 6, 30, 12));
}

// Responders -----------------------------------------------------------------------------

struct Field : View {
    // Both answers are plain fields, so a test can change its mind halfway, after the field has
    // taken focus.
    bool acceptsFocus = true;
    bool letsGo = true;
    using View::View;
    bool canBecomeFirstResponder() const override { return acceptsFocus; }
    bool canResignFirstResponder() const override { return letsGo; }
};

// Records each change as a pair, the old responder and the new one, with null where there is none.
struct Recorder : Window {
    std::vector<std::pair<Responder*, Responder*>> changes;
    using Window::Window;
    void firstResponderChanged(Responder* from, Responder* to) override { changes.push_back({from, to}); }
};

TEST(ResponderTest, FirstResponderMovesBetweenViewsOfTheWindow) {
    auto window = std::make_shared<Recorder>(Rect(0, 0, 100, 100));
    auto a = std::make_shared<Field>(Rect(0, 0, 10, 10));
    auto b = std::make_shared<Field>(Rect(0, 20, 10, 10));
    auto outside = std::make_shared<Field>(Rect());
    auto refusing = std::make_shared<Field>(Rect());
    // This view is put into the window below, so its own refusal is the only reason it cannot take
    // focus. The one outside is willing but has no window.
    refusing->acceptsFocus = false;
    window->addSubview(a);
    window->addSubview(b);
    window->addSubview(refusing);
    EXPECT_FALSE(outside->becomeFirstResponder());  // not in a window
    EXPECT_FALSE(refusing->becomeFirstResponder());
    EXPECT_TRUE(a->becomeFirstResponder());
    EXPECT_TRUE(a->isFirstResponder());
    EXPECT_TRUE(b->becomeFirstResponder());
    EXPECT_FALSE(a->isFirstResponder());
    // While b will not let go, a's request fails and b keeps the focus. The attempt adds no entry
    // to the changes, which is why exactly two are expected below.
    b->letsGo = false;
    EXPECT_FALSE(a->becomeFirstResponder());
    EXPECT_TRUE(b->isFirstResponder());
    b->letsGo = true;
    // A switch between fields is one change, so a keyboard can stay up across it.
    ASSERT_EQ(window->changes.size(), 2u);
    EXPECT_EQ(window->changes[0], (std::pair<Responder*, Responder*>{nullptr, a.get()}));
    EXPECT_EQ(window->changes[1], (std::pair<Responder*, Responder*>{a.get(), b.get()}));
    b->resignFirstResponder();
    EXPECT_EQ(window->changes.back(), (std::pair<Responder*, Responder*>{b.get(), nullptr}));
}

TEST(ResponderTest, LeavingTheWindowOrEndingEditingResigns) {
    auto window = std::make_shared<Window>(Rect(0, 0, 100, 100));
    auto form = makeView(Rect(0, 0, 100, 100));
    auto field = std::make_shared<Field>(Rect(0, 0, 10, 10));
    window->addSubview(form);
    form->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    // Removes the parent, not the field itself: focus anywhere in the removed subtree is given up.
    form->removeFromSuperview();
    EXPECT_EQ(window->firstResponder(), nullptr);
    window->addSubview(form);
    ASSERT_TRUE(field->becomeFirstResponder());
    // Passing false respects the field's refusal and reports failure. Passing true takes the focus
    // away in spite of it.
    field->letsGo = false;
    EXPECT_FALSE(window->endEditing(false));
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_TRUE(window->endEditing(true));
    EXPECT_EQ(window->firstResponder(), nullptr);
}

TEST(ResponderTest, TouchesTravelUpTheChainToTheController) {
    struct Controller : Responder {
        int began = 0;
        void touchesBegan(const TouchSet&, const Event&) override { ++began; }
    };
    virtualMainLoop();
    // Declared before the views, so it outlives them; root is handed a bare pointer to it.
    Controller controller;
    auto window = std::make_shared<Window>(Rect(0, 0, 100, 100));
    auto root = makeView(Rect(0, 0, 100, 100));
    auto leaf = makeView(Rect(10, 10, 20, 20));
    root->setController(&controller);
    window->addSubview(root);
    root->addSubview(leaf);
    // The chain runs from leaf to its superview and from there to that view's controller. Neither
    // view handles touches, so the touch at (15, 15), inside leaf, ends up at the controller.
    EXPECT_EQ(leaf->nextResponder(), root.get());
    EXPECT_EQ(root->nextResponder(), &controller);
    HeadlessHost host(window);
    host.touchDown(Point{15, 15});
    host.touchUp();
    EXPECT_EQ(controller.began, 1);
}

TEST(ViewTest, TypeNameIsTheClassName) {
    EXPECT_EQ(View().typeName(), "View");
    // The ui namespace is dropped from the name, but the anonymous one is kept as a prefix.
    EXPECT_EQ(CountingView().typeName(), "(anonymous namespace)::CountingView");
}

}  // namespace
