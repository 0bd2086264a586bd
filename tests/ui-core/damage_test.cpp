// Presenting only what changed: for each change, the frame drawn into the damaged rects
// over the last frame equals a whole render pixel for pixel, and touches little of the
// window; and which animations keep a host drawing frames.
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/DamageTracker.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using namespace ui;

namespace {

std::shared_ptr<View> box(const Rect& frame, const Color& color) {
    auto v = std::make_shared<View>(frame);
    v->setBackgroundColor(color);
    return v;
}

// A screen's worth of what windows hold: text, boxes, a clipping scroller with rows, a
// shadowed card, a half-transparent panel whose child sticks out, a picture wider than its
// view, and a turning spinner.
struct Scene {
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    std::shared_ptr<Label> label = std::make_shared<Label>(Rect(20, 20, 200, 30));
    std::shared_ptr<View> red = box(Rect(240, 20, 40, 40), Color::redColor());
    std::shared_ptr<ScrollView> scroller = std::make_shared<ScrollView>(Rect(0, 80, 320, 120));
    std::vector<std::shared_ptr<View>> rows;
    std::shared_ptr<View> card = box(Rect(30, 230, 120, 60), Color::whiteColor());
    std::shared_ptr<View> panel = box(Rect(180, 230, 100, 60), Color::rgb(0.1, 0.6, 0.2));
    // The frame is in the panel's coordinates. The panel is 100 by 60, so this child, reaching x =
    // 130 and y = 80, stands out 30 points to the right and 20 below. Damage worked out from the
    // panel's own frame alone would miss those strips.
    std::shared_ptr<View> stickOut = box(Rect(60, 40, 70, 40), Color::rgb(0.9, 0.8, 0.1));
    std::shared_ptr<ImageView> picture;
    std::shared_ptr<ActivityIndicatorView> spinner = std::make_shared<ActivityIndicatorView>(Rect(150, 420, 30, 30));

    // Subviews added later lie above earlier ones, so the order of the addSubview calls is part of
    // the picture.
    Scene() {
        window->setBackgroundColor(Color::rgb(0.2, 0.2, 0.3));
        label->setText("Speaker one");
        label->setTextColor(Color::whiteColor());
        window->addSubview(label);
        window->addSubview(red);
        // The scroller shows 120 of its 400 points. At offset 0 that is rows 0 and 1 and the top
        // 10 points of row 2, which starts at y = 110; the other rows are clipped away until the
        // content scrolls.
        scroller->setContentSize(Size{320, 400});
        for (int i = 0; i < 8; ++i) {
            rows.push_back(box(Rect(10, 10 + 50 * i, 300, 40), Color::rgb(0.3 + 0.08 * i, 0.4, 0.7)));
            scroller->addSubview(rows.back());
        }
        window->addSubview(scroller);
        card->layer().setCornerRadius(8);
        card->layer().setShadowOpacity(0.6);
        card->layer().setShadowRadius(4);
        card->layer().setShadowOffset(Size{0, 3});
        window->addSubview(card);
        panel->setAlpha(0.7);
        panel->addSubview(stickOut);
        window->addSubview(panel);
        std::vector<uint8_t> rgb(60 * 60 * 3);
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 60; ++x) {
                // Red grows with x and green with y, so no two pixels of the picture are alike,
                // and drawing it shifted by even one pixel shows in the comparison. The largest
                // value is 59 * 4 = 236, which still fits a byte.
                uint8_t* p = &rgb[static_cast<size_t>(y * 60 + x) * 3];
                p[0] = static_cast<uint8_t>(x * 4), p[1] = static_cast<uint8_t>(y * 4), p[2] = 128;
            }
        picture = std::make_shared<ImageView>(Image::fromRGB24(rgb.data(), 60, 60, false));
        picture->setFrame(Rect(40, 350, 40, 40));
        picture->setContentMode(ContentMode::Center);
        window->addSubview(picture);
        window->addSubview(spinner);
        // The spinner turns from here on, so two frames are alike only if the clock stands still
        // between them. Nothing but loop.advance moves it in these tests.
        spinner->startAnimating();
    }
};

// Counts v itself and everything below it, hidden or not. Scene puts 16 views under its window,
// which makes 17 with the window; half of that in whole numbers is 8, so a partial redraw may draw
// at most 7.
int countViews(const View& v) {
    int n = 1;
    for (const auto& sub : v.subviews()) n += countViews(*sub);
    return n;
}

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    // Pixels are stored row by row. The index is not checked, so x and y must lie inside the
    // picture.
    uint32_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Sizes here are in pixels, not points: a 320 by 480 window at scale 2 gives 640 by 960. The
// pixels are copied out, so the result can be changed without touching the canvas.
Picture pictureOf(const Canvas& canvas) {
    ImagePtr image = canvas.makeImage();
    Picture p{image->pixelWidth(), image->pixelHeight(), {}};
    p.pixels.resize(static_cast<size_t>(p.width) * p.height);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) p.at(x, y) = image->pixel(x, y);
    return p;
}

// Draws on a fresh canvas without going through a DamageTracker, which makes it the reference the
// tracker's frames are measured against.
Picture wholeRender(Window& window, double scale) {
    Canvas canvas(window.bounds().size, scale);
    window.render(canvas);
    return pictureOf(canvas);
}

struct Change {
    std::string name;
    // Gets the run loop as well as the scene, because a change may be nothing more than time
    // passing, as in "animation frame".
    std::function<void(Scene&, foundation::RunLoop&)> apply;
    // A share rather than a pixel count, so one limit serves both scales: 0.05 of 320 * 480 is
    // 7680 pixels, and 30720 at scale 2. Zero also marks a case that must give no damage at all.
    double maxShare;  // of the window's pixels the damage may cover
};

}  // namespace

// Each case plays a host that keeps its last picture: take and draw a first frame, apply one
// change, take the damage, draw it, and paste just those rects over the old picture. The result
// must match a whole render of the changed scene.
TEST(DamageTrackerTest, ASmallChangeRedrawsItsRegionToTheWholeRendersPixels) {
    auto& loop = uitest::virtualMainLoop();
    // The limits leave some room around the area a change touches. Scrolling, for example, may
    // redraw the whole scroller, 320 * 120 = 38400 pixels or a quarter of the window, against a
    // limit of 0.3.
    const std::vector<Change> changes = {
        {"nothing", [](Scene&, foundation::RunLoop&) {}, 0},
        {"label text", [](Scene& s, foundation::RunLoop&) { s.label->setText("Speaker two, longer"); }, 0.1},
        {"moved view", [](Scene& s, foundation::RunLoop&) { s.red->setFrame(Rect(250, 30, 40, 40)); }, 0.05},
        {"hidden view", [](Scene& s, foundation::RunLoop&) { s.red->setHidden(true); }, 0.05},
        {"alpha", [](Scene& s, foundation::RunLoop&) { s.red->setAlpha(0.35); }, 0.05},
        {"removed view", [](Scene& s, foundation::RunLoop&) { s.rows[1]->removeFromSuperview(); }, 0.15},
        {"added view",
         [](Scene& s, foundation::RunLoop&) { s.window->addSubview(box(Rect(200, 400, 30, 30), Color::blueColor())); },
         0.05},
        {"animation frame", [](Scene&, foundation::RunLoop& l) { l.advance(0.1); }, 0.05},
        {"scroll", [](Scene& s, foundation::RunLoop&) { s.scroller->setContentOffset(Point{0, 37}); }, 0.3},
        {"subview moved with its superview",
         [](Scene& s, foundation::RunLoop&) { s.panel->setFrame(Rect(190, 240, 100, 60)); }, 0.1},
        {"child sticking out of a translucent panel",
         [](Scene& s, foundation::RunLoop&) { s.stickOut->setBackgroundColor(Color::magentaColor()); }, 0.05},
        {"shadowed card", [](Scene& s, foundation::RunLoop&) { s.card->setBackgroundColor(Color::cyanColor()); }, 0.1},
        {"a view over part of a shadow",
         [](Scene& s, foundation::RunLoop&) { s.red->setFrame(Rect(140, 280, 20, 20)); }, 0.15},
        {"picture wider than its view",
         [](Scene& s, foundation::RunLoop&) { s.picture->setFrame(Rect(45.5, 352.25, 40, 40)); }, 0.05},
        {"front and back", [](Scene& s, foundation::RunLoop&) { s.window->sendSubviewToBack(s.red.get()); }, 0.1},
        {"exchanged rows", [](Scene& s, foundation::RunLoop&) { s.scroller->exchangeSubviews(2, 5); }, 0.15},
        {"turned view",
         [](Scene& s, foundation::RunLoop&) { s.red->setTransform(AffineTransform::rotation(0.3)); }, 0.05},
    };
    for (const double scale : {1.0, 2.0}) {
        for (const Change& change : changes) {
            SCOPED_TRACE(change.name + " at scale " + std::to_string(scale));
            // A new scene and tracker for each case and scale, so that no case starts from what an
            // earlier one changed.
            Scene scene;
            scene.window->setScale(scale);
            DamageTracker tracker;
            // The first frame is whole and is the whole render.
            const std::vector<PixelRect> first = tracker.takeFrame(*scene.window, scale);
            // The later steps index into the first picture and build on it, so a wrong first frame
            // ends the test here instead of showing up as a confusing difference below.
            ASSERT_EQ(first.size(), 1u);
            Canvas firstCanvas(scene.window->bounds().size, scale);
            tracker.render(*scene.window, firstCanvas, first);
            Picture shown = pictureOf(firstCanvas);
            ASSERT_EQ(first[0], (PixelRect{0, 0, shown.width, shown.height}));
            ASSERT_EQ(shown.pixels, wholeRender(*scene.window, scale).pixels);

            // The change must come after the first takeFrame, since the second one reports what
            // differs from the state the first one recorded.
            change.apply(scene, loop);
            const std::vector<PixelRect> rects = tracker.takeFrame(*scene.window, scale);
            // The partial frame goes to a new canvas, not over the first picture, so what lies
            // outside the rects is not usable and is never copied from it.
            Canvas canvas(scene.window->bounds().size, scale);
            tracker.render(*scene.window, canvas, rects);
            const Picture partial = pictureOf(canvas);
            // Adds up the area of the rects, so pixels shared by overlapping rects count twice
            // against the limit.
            long covered = 0;
            for (const PixelRect& r : rects) {
                covered += static_cast<long>(r.width) * r.height;
                // Only pixels inside a rect are replaced. A pixel that changed outside the rects
                // keeps its old value in shown and is counted as differing below, which is how
                // missed damage is found.
                for (int y = r.y; y < r.y + r.height; ++y)
                    for (int x = r.x; x < r.x + r.width; ++x)
                        shown.at(x, y) = partial.pixels[static_cast<size_t>(y) * partial.width + x];
            }
            const Picture whole = wholeRender(*scene.window, scale);
            int differing = 0;
            // Each comparison adds 0 or 1. Counting the differences keeps a failure message short,
            // where comparing the vectors would print masses of pixels.
            for (size_t i = 0; i < whole.pixels.size(); ++i) differing += shown.pixels[i] != whole.pixels[i];
            EXPECT_EQ(differing, 0);
            EXPECT_LE(covered, static_cast<long>(change.maxShare * whole.pixels.size()));
            if (change.maxShare == 0) {
                EXPECT_TRUE(rects.empty());
            } else {
                // This holds for the reordering cases too. The red box and the rows overlap none
                // of their siblings, so a new order leaves the pixels as they were, yet the
                // tracker is still expected to report damage.
                EXPECT_FALSE(rects.empty());
                EXPECT_LT(tracker.viewsDrawn(), countViews(*scene.window) / 2);
            }
        }
    }
    // Work still due on the loop within ten virtual seconds runs here and not in the middle of a
    // later test.
    loop.advance(10);
}

// Looks at the rects alone and draws nothing: takeFrame by itself records the state that the next
// call compares with.
TEST(DamageTrackerTest, ALostPictureOrANewScaleIsDrawnWhole) {
    Scene scene;
    DamageTracker tracker;
    tracker.takeFrame(*scene.window, 1);
    // Shows that the tracker holds a current frame, so the whole-window rect after forget() comes
    // from forgetting and not from a change in the scene.
    EXPECT_TRUE(tracker.takeFrame(*scene.window, 1).empty());
    tracker.forget();
    EXPECT_EQ(tracker.takeFrame(*scene.window, 1), (std::vector<PixelRect>{{0, 0, 320, 480}}));
    // The scale is set on the window and passed to takeFrame, and the two are kept equal. The
    // expected rect is in pixels, so 320 by 480 points become 640 by 960.
    scene.window->setScale(2);
    EXPECT_EQ(tracker.takeFrame(*scene.window, 2), (std::vector<PixelRect>{{0, 0, 640, 960}}));
    scene.spinner->stopAnimating();
}

// A three-page scroller in the window's top part with `view` on its second page.
static std::shared_ptr<ScrollView> onSecondPage(Window& window, const std::shared_ptr<View>& view) {
    auto pages = std::make_shared<ScrollView>(Rect(0, 0, 320, 300));
    pages->setContentSize(Size{960, 300});
    // Replaces whatever frame the view had. The view ends up in the middle of the second page: 145
    // + 15 = 160 is half the page's width and 135 + 15 = 150 half its height.
    view->setFrame(Rect(320 + 145, 135, 30, 30));
    pages->addSubview(view);
    window.addSubview(pages);
    return pages;
}

// A turning spinner in different places: which of them keep the frame timer going. The
// spinner's turn runs on by the clock wherever it is.
TEST(VisibleAnimationsTest, OnlyAnimationsThatCanShowCount) {
    auto& loop = uitest::virtualMainLoop();
    struct Case {
        std::string name;
        // Called with a spinner that is already turning. It decides where the spinner goes, if
        // anywhere, and may start further animations.
        std::function<void(Window&, std::shared_ptr<ActivityIndicatorView>)> place;
        bool shows;
    };
    const std::vector<Case> cases = {
        {"in view", [](Window& w, auto s) { w.addSubview(s); }, true},
        {"not in the window", [](Window&, auto) {}, false},
        {"hidden",
         [](Window& w, auto s) {
             w.addSubview(s);
             s->setHidden(true);
         },
         false},
        {"under a hidden view",
         [](Window& w, auto s) {
             auto parent = box(Rect(0, 0, 320, 480), Color::clearColor());
             parent->addSubview(s);
             parent->setHidden(true);
             w.addSubview(parent);
         },
         false},
        {"transparent",
         [](Window& w, auto s) {
             w.addSubview(s);
             s->setAlpha(0);
         },
         false},
        {"under a transparent view",
         [](Window& w, auto s) {
             auto parent = box(Rect(0, 0, 320, 480), Color::clearColor());
             parent->setAlpha(0);
             parent->addSubview(s);
             w.addSubview(parent);
         },
         false},
        {"under a view fading in",
         [](Window& w, auto s) {
             auto parent = box(Rect(0, 0, 320, 480), Color::clearColor());
             parent->setAlpha(0);
             parent->addSubview(s);
             w.addSubview(parent);
             // The check runs before any time passes, so the parent is still fully transparent on
             // screen. The fade under way must be enough to count, or no frames would be drawn to
             // make it appear.
             View::animate(1, [&] { parent->setAlpha(1); });
         },
         true},
        {"outside the window",
         [](Window& w, auto s) {
             // The window is 320 wide, so a view starting at x = 400 lies wholly to its right.
             s->setFrame(Rect(400, 100, 30, 30));
             w.addSubview(s);
         },
         false},
        {"on a scroller's page out of sight", [](Window& w, auto s) { onSecondPage(w, s); }, false},
        {"on a scroller's page in sight",
         [](Window& w, auto s) { onSecondPage(w, s)->setContentOffset(Point{320, 0}); }, true},
        {"corner just inside",
         [](Window& w, auto s) {
             // From -25 a 30-point view reaches 5, which leaves a 5 by 5 point corner inside the
             // window.
             s->setFrame(Rect(-25, -25, 30, 30));
             w.addSubview(s);
         },
         true},
        {"sliding in from outside",
         [](Window& w, auto s) {
             s->setFrame(Rect(400, 100, 30, 30));
             w.addSubview(s);
             // Nothing shows yet when the check runs; the spinner counts because its move will
             // bring it into the window.
             View::animate(1, [&] { s->setFrame(Rect(100, 100, 30, 30)); });
         },
         true},
        {"under a view sliding in",
         [](Window& w, auto s) {
             // The parent begins exactly at the window's right edge and the spinner at 320 + 145 =
             // 465. The spinner's own frame never changes, so the check has to take a superview's
             // movement into account.
             auto parent = box(Rect(320, 0, 320, 480), Color::clearColor());
             parent->addSubview(s);
             w.addSubview(parent);
             View::animate(1, [&] { parent->setFrame(Rect(0, 0, 320, 480)); });
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
        auto spinner = std::make_shared<ActivityIndicatorView>(Rect(145, 225, 30, 30));
        spinner->startAnimating();
        c.place(*window, spinner);
        // hasRunningAnimations counts the spinner wherever it hangs in the window, even hidden or
        // off to the side. Only hasVisibleAnimations, checked next, asks whether it can be seen.
        EXPECT_EQ(window->hasRunningAnimations(), spinner->window() != nullptr);
        EXPECT_EQ(hasVisibleAnimations(*window), c.shows);
        // The key path must yield a double: std::get throws if the variant holds another type.
        const double before = std::get<double>(*spinner->layer().presentationValueForKeyPath("transform.rotation"));
        // The angle has to move on in every case, also where the spinner is hidden or in no
        // window, so that it appears at the right angle when it comes into view.
        loop.advance(0.25);
        const double after = std::get<double>(*spinner->layer().presentationValueForKeyPath("transform.rotation"));
        EXPECT_NE(before, after);
        spinner->stopAnimating();
        // Lets the one-second fades and slides finish before the next case; 0.25 seconds of them
        // have already run.
        loop.advance(2);
    }
    // A spinner's page scrolled into sight shows it again.
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    auto pages = std::make_shared<ScrollView>(Rect(0, 0, 320, 300));
    pages->setContentSize(Size{960, 300});
    // The third page this time. The same window is asked before and after the scroll, so the
    // answer must follow the content offset and not be fixed when the animation starts.
    auto spinner = std::make_shared<ActivityIndicatorView>(Rect(640 + 145, 135, 30, 30));
    pages->addSubview(spinner);
    window->addSubview(pages);
    spinner->startAnimating();
    EXPECT_FALSE(hasVisibleAnimations(*window));
    pages->setContentOffset(Point{640, 0});
    EXPECT_TRUE(hasVisibleAnimations(*window));
    spinner->stopAnimating();
    loop.advance(10);
}
