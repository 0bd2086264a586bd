// The readability checks on small trees: contrast measured against what is drawn behind a
// text (colours, alpha, pictures), cut-off and spilling views, siblings drawn over each
// other, text that does not fit, and the allow-list.
#include "tests/support/ViewChecks.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace {

using lumora::checks::AllowList;
using lumora::checks::Finding;
using ui::Color;
using ui::Rect;

// Holds the readability checks to known answers on small view trees in a 320 by 480 window. The
// helpers below build labels, boxes and pictures; the two case tables combine them into trees, and
// a loop hangs each tree in the window, runs one check, compares the findings and takes the tree
// out again. The window is shared by all rows of a table, so a tree left behind would disturb the
// next row. contrast() and layout() pass this empty list, so no finding is let through, while the
// allow-list tests write lists of their own to a temporary file and load them from there.
const AllowList kNone;

// The label gets no background here, so its contrast depends on what the case puts behind it. The
// size matters to the layout cases, because it decides how much of the frame the text needs.
std::shared_ptr<ui::Label> label(const Rect& frame, const std::string& text, Color color, double size = 14) {
    auto l = std::make_shared<ui::Label>(frame);
    l->setText(text);
    l->setTextColor(color);
    l->setFont(ui::Font::system(size));
    return l;
}

// An alpha in `color` thins out the fill alone; views added to the box keep their full strength,
// unlike under setAlpha.
std::shared_ptr<ui::View> box(const Rect& frame, Color color) {
    auto v = std::make_shared<ui::View>(frame);
    v->setBackgroundColor(color);
    return v;
}

// A picture: its top `topShare` in one colour, the rest in another.
ui::ImagePtr picture(ui::Size size, Color top, Color bottom, double topShare = 1) {
    ui::Canvas canvas(size);
    canvas.setFillColor(bottom);
    canvas.fillRect(Rect(0, 0, size.width, size.height));
    // Painted over the full fill, so `top` wins where both apply. With the default share of 1
    // nothing of `bottom` is left; with 0.5 a picture 40 high is `top` down to 20 and `bottom`
    // below.
    canvas.setFillColor(top);
    canvas.fillRect(Rect(0, 0, size.width, size.height * topShare));
    return canvas.makeImage();
}

// A view that draws a text of its own.
class DrawnText : public ui::View {
public:
    DrawnText(const Rect& frame, Color color) : ui::View(frame), color_(color) {}
    // The text goes straight to the canvas and is held in no label, so a check can learn of it
    // only from the drawing.
    void drawRect(ui::Canvas& canvas, const Rect&) override {
        canvas.setFillColor(color_);
        canvas.drawText("计分 120", Rect(4, 4, 150, 20), ui::Font::system(14));
    }

private:
    Color color_;
};

// A picture with a text drawn into it: the text in one colour on a ground of another.
ui::ImagePtr pictureWithText(Color ground, Color text) {
    // One case shows this picture at its full 200 by 30, another at 100 by 15, where the text of
    // size 16 appears as if set in 8.
    ui::Canvas canvas(ui::Size{200, 30});
    canvas.setFillColor(ground);
    canvas.fillRect(Rect(0, 0, 200, 30));
    canvas.setFillColor(text);
    canvas.drawText("凿蛋成功奖励翻4倍", Rect(5, 5, 190, 20), ui::Font::system(16));
    return canvas.makeImage();
}

// The text view is added after the picture and lies wholly inside it (x 20 to 300 within 15 to
// 305, y 15 to 105 within 10 to 110), so the picture alone is the ground of the typed text.
std::shared_ptr<ui::View> textViewOver(Color ground, Color text) {
    auto holder = std::make_shared<ui::View>(Rect(0, 0, 320, 120));
    auto p = std::make_shared<ui::ImageView>(Rect(15, 10, 290, 100));
    p->setImage(picture({29, 10}, ground, ground));
    holder->addSubview(p);
    auto t = std::make_shared<ui::TextView>(Rect(20, 15, 280, 90));
    // The picture must show through; a fill of the text view's own would become the ground
    // instead.
    t->setBackgroundColor(Color::clearColor());
    t->setTextColor(text);
    t->setFont(ui::Font::system(14));
    t->setText("sing on");
    holder->addSubview(t);
    return holder;
}

// Gives each test a fresh window and two short calls that run a check over everything in it.
class ViewChecksTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Done before any view is made, so that whatever the views schedule runs on this thread
        // and by a clock that does not follow real time.
        foundation::RunLoop::main().bindToCurrentThread();
        foundation::RunLoop::main().useVirtualClock(true);
        window = std::make_shared<ui::Window>(Rect(0, 0, 320, 480));
        // White is the last ground behind everything: a text with nothing else behind it is
        // measured against #ffffff.
        window->setBackgroundColor(Color::whiteColor());
    }
    std::vector<Finding> contrast() { return lumora::checks::checkContrast(*window, kNone); }
    std::vector<Finding> layout() { return lumora::checks::checkLayout(*window, kNone); }

    std::shared_ptr<ui::Window> window;
};

TEST_F(ViewChecksTest, RatiosFollowRelativeLuminance) {
    using lumora::checks::contrastRatio;
    // The ratio is (lighter + 0.05) / (darker + 0.05) in relative luminance: 1.05 / 0.05 = 21 for
    // black on white, and 1 for a colour on itself.
    EXPECT_NEAR(contrastRatio(Color::blackColor(), Color::whiteColor()), 21, 1e-9);
    EXPECT_NEAR(contrastRatio(Color::whiteColor(), Color::whiteColor()), 1, 1e-9);
    // The grey that just passes on white, and the one just below it.
    EXPECT_GE(contrastRatio(Color::rgb255(118, 118, 118), Color::whiteColor()), 4.5);
    // Grey 118 reaches about 4.54 and grey 119 about 4.48, so the limit of 4.5 lies between two
    // neighbouring greys.
    EXPECT_LT(contrastRatio(Color::rgb255(119, 119, 119), Color::whiteColor()), 4.5);
    EXPECT_EQ(lumora::checks::hex(Color::rgb255(160, 215, 255)), "#a0d7ff");
}

// What lies behind a text decides: colours of the views below it, their alpha, pictures, the
// text's own alpha and that of its superviews; never the text's own pixels.
TEST_F(ViewChecksTest, ContrastIsMeasuredAgainstWhatIsBehindTheText) {
    // `build` runs only when the loop reaches the row, so each row gets a new tree. `fails` stands
    // for exactly one finding, not for at least one.
    struct Case {
        const char* name;
        std::function<std::shared_ptr<ui::View>()> build;  // one subtree, a label in it
        bool fails;
    };
    // Used in failing and passing rows alike: about 1.5 to 1 on white, about 10.9 to 1 on the dark
    // (30, 28, 44). The text colour alone must not settle the result.
    const Color paleBlue = Color::rgb255(160, 215, 255);
    const std::vector<Case> cases = {
        {"black on the white window", [&] { return label(Rect(10, 10, 200, 20), "Readable", Color::blackColor()); }, false},
        {"pale blue on white", [&] { return label(Rect(10, 10, 200, 20), "Typed text", paleBlue); }, true},
        {"pale blue on a dark box",
         [&] {
             auto b = box(Rect(0, 0, 320, 60), Color::rgb255(30, 28, 44));
             b->addSubview(label(Rect(10, 10, 200, 20), "Typed text", paleBlue));
             return b;
         },
         false},
        {"white on a dark box at alpha 0.1 over white",
         [&] {
             // Black at 0.1 over the white window shows as a grey of about 230, on which white
             // reaches only about 1.25. Taking the box for solid black would give 21 and miss the
             // fault.
             auto b = box(Rect(0, 0, 320, 60), Color::blackColor().withAlpha(0.1));
             b->addSubview(label(Rect(10, 10, 200, 20), "Faint box", Color::whiteColor()));
             return b;
         },
         true},
        {"black text at alpha 0.2",
         [&] { return label(Rect(10, 10, 200, 20), "Ghost", Color::blackColor().withAlpha(0.2)); }, true},
        {"black text in a superview at alpha 0.2",
         [&] {
             auto b = std::make_shared<ui::View>(Rect(0, 0, 320, 60));
             // The label's own colour stays solid black; only the superview is faint. On screen
             // the text is a grey of about 204, some 1.6 to 1 on white.
             b->setAlpha(0.2);
             b->addSubview(label(Rect(10, 10, 200, 20), "Ghost", Color::blackColor()));
             return b;
         },
         true},
        {"white over a light picture",
         [&] {
             auto p = std::make_shared<ui::ImageView>(Rect(0, 0, 320, 60));
             p->setImage(picture({32, 6}, Color::rgb255(238, 234, 244), Color::rgb255(238, 234, 244)));
             auto holder = std::make_shared<ui::View>(Rect(0, 0, 320, 60));
             // Picture and label are siblings, so the ground has to be found among views drawn
             // earlier, not just among the label's superviews.
             holder->addSubview(p);
             holder->addSubview(label(Rect(10, 10, 200, 20), "Gift", Color::whiteColor()));
             return holder;
         },
         true},
        {"white half over a light strip of a dark picture",
         [&] {
             auto p = std::make_shared<ui::ImageView>(Rect(0, 0, 320, 40));
             // The light half covers y 0 to 20 and the label y 10 to 30, so the text stands half
             // on light and half on dark. Being readable on the dark half must not make up for the
             // other.
             p->setImage(picture({320, 40}, Color::rgb255(238, 234, 244), Color::rgb255(30, 28, 44), 0.5));
             auto holder = std::make_shared<ui::View>(Rect(0, 0, 320, 40));
             holder->addSubview(p);
             holder->addSubview(label(Rect(10, 10, 200, 20), "2Zu", Color::whiteColor()));
             return holder;
         },
         true},
        {"a label's own background counts",
         [&] {
             auto l = label(Rect(10, 10, 200, 20), "On its own colour", Color::whiteColor());
             // The window behind is white, so the white text passes only if this fill is taken as
             // its ground.
             l->setBackgroundColor(Color::rgb255(30, 28, 44));
             return l;
         },
         false},
        {"pale text under an opaque sheet drawn after it",
         [&] {
             auto holder = std::make_shared<ui::View>(Rect(0, 0, 320, 100));
             holder->addSubview(label(Rect(10, 10, 200, 20), "Hidden list", paleBlue));
             // Added last, opaque and larger than the label, so nothing of the pale text can be
             // seen and there is nothing to report.
             holder->addSubview(box(Rect(0, 0, 320, 100), Color::whiteColor()));
             return holder;
         },
         false},
        {"pale text under a translucent sheet drawn after it",
         [&] {
             auto holder = std::make_shared<ui::View>(Rect(0, 0, 320, 100));
             holder->addSubview(label(Rect(10, 10, 200, 20), "Shows through", paleBlue));
             // At half strength the sheet lets the label through, only paler, so the text is still
             // seen and its contrast is lower than without the sheet.
             holder->addSubview(box(Rect(0, 0, 320, 100), Color::whiteColor().withAlpha(0.5)));
             return holder;
         },
         true},
        {"a button's title over its picture",
         [&] {
             auto b = std::make_shared<ui::Button>(ui::ButtonType::Custom);
             b->setFrame(Rect(10, 10, 80, 30));
             // Ground and title belong to the same button, so the picture has to count as lying
             // behind the title.
             b->setBackgroundImage(picture({8, 3}, Color::rgb255(250, 245, 250), Color::rgb255(250, 245, 250)));
             b->setTitle("赠送");
             b->setTitleColor(Color::whiteColor());
             return std::static_pointer_cast<ui::View>(b);
         },
         true},
        {"black typed into a clear text view over a near-black picture",
         [&] { return textViewOver(Color::rgb255(22, 20, 30), Color::blackColor()); }, true},
        {"black typed into a clear text view over a light picture",
         [&] { return textViewOver(Color::rgb255(250, 250, 252), Color::blackColor()); }, false},
        {"a view's own drawn text, dark grey on a dark box",
         [&] {
             auto b = box(Rect(0, 0, 320, 60), Color::rgb255(30, 28, 44));
             // Grey 70 on this box gives about 1.8 to 1. The next row draws the same text in
             // white, which passes, so the colour used in drawRect is what decides.
             b->addSubview(std::make_shared<DrawnText>(Rect(10, 10, 200, 30), Color::rgb255(70, 70, 70)));
             return b;
         },
         true},
        {"a view's own drawn text, white on a dark box",
         [&] {
             auto b = box(Rect(0, 0, 320, 60), Color::rgb255(30, 28, 44));
             b->addSubview(std::make_shared<DrawnText>(Rect(10, 10, 200, 30), Color::whiteColor()));
             return b;
         },
         false},
        {"dark red drawn into a red picture",
         [&] {
             auto p = std::make_shared<ui::ImageView>(Rect(10, 10, 200, 30));
             // Text and ground are both pixels of one picture. The two reds differ plainly in
             // value but reach only about 2 to 1.
             p->setImage(pictureWithText(Color::rgb255(200, 30, 40), Color::rgb255(120, 0, 0)));
             return std::static_pointer_cast<ui::View>(p);
         },
         true},
        {"dark red drawn into a cream picture, shown at half size",
         [&] {
             auto p = std::make_shared<ui::ImageView>(Rect(10, 10, 100, 15));
             // Dark red on cream gives about 8.3 to 1. Scaling to half size blends the edges of
             // the letters with the ground, and those mixed pixels must not turn this into a
             // finding.
             p->setImage(pictureWithText(Color::rgb255(255, 244, 214), Color::rgb255(150, 0, 0)));
             return std::static_pointer_cast<ui::View>(p);
         },
         false},
        {"a pale label in a snapshot of a white view",
         [&] {
             auto shot = std::make_shared<ui::View>(Rect(0, 0, 200, 40));
             shot->setBackgroundColor(Color::whiteColor());
             shot->addSubview(label(Rect(10, 10, 180, 20), "Typed text", paleBlue));
             ui::Canvas canvas(shot->bounds().size);
             // The white view and its label are rendered into a canvas and are not added to the
             // window themselves; only the resulting picture is. The pale text must be found there
             // all the same.
             shot->layer().renderInContext(canvas);
             auto p = std::make_shared<ui::ImageView>(Rect(10, 10, 200, 40));
             p->setImage(canvas.makeImage());
             return std::static_pointer_cast<ui::View>(p);
         },
         true},
        {"a label's dark shadow is no text of its own",
         [&] {
             auto b = box(Rect(0, 0, 320, 60), Color::rgb255(30, 28, 44));
             auto l = label(Rect(10, 10, 200, 20), "Shadowed", Color::whiteColor());
             // Black on this box is only about 1.3 to 1, so a shadow taken for text would be
             // reported although the white letters above it read well.
             l->setShadowColor(Color::blackColor());
             l->setShadowOffset(ui::Size{1, 1});
             b->addSubview(l);
             return b;
         },
         false},
        {"typed text of a rounded field",
         [&] {
             auto f = std::make_shared<ui::TextField>(Rect(10, 10, 150, 30));
             // The case sets no background, so behind the typed text there is only what the field
             // draws for this style and the white window.
             f->setBorderStyle(ui::TextBorderStyle::RoundedRect);
             f->setTextColor(paleBlue);
             f->setText("hello there");
             return std::static_pointer_cast<ui::View>(f);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto subtree = c.build();
        window->addSubview(subtree);
        const auto found = contrast();
        // The count is exact: a text reported twice fails the row just as a missed one does. The
        // name from SCOPED_TRACE tells which row it was.
        EXPECT_EQ(found.size(), c.fails ? 1u : 0u) << lumora::checks::describe(found);
        // EXPECT_EQ carries on after a mismatch, so found[0] may be read only when there is one.
        if (!found.empty()) {
            EXPECT_EQ(found[0].kind, Finding::Kind::Contrast);
            EXPECT_LT(found[0].ratio, 4.5);
            EXPECT_EQ(found[0].screen, "Window");
        }
        // Otherwise this row's text would be reported again in the next row, or its box would
        // become part of the next ground.
        subtree->removeFromSuperview();
    }
}

// A finding has to say enough to write an allow-list line from it: the view with its text, and
// both colours.
TEST_F(ViewChecksTest, FindingsNameTheTextColoursAndRatio) {
    window->addSubview(label(Rect(10, 10, 200, 20), "Typed text", Color::rgb255(160, 215, 255)));
    const auto found = contrast();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(lumora::checks::hex(found[0].textColor), "#a0d7ff");
    EXPECT_EQ(lumora::checks::hex(found[0].background), "#ffffff");
    // About 1.54. The expected value comes from contrastRatio itself, so the number in a finding
    // and the function cannot drift apart.
    EXPECT_NEAR(found[0].ratio, lumora::checks::contrastRatio(Color::rgb255(160, 215, 255), Color::whiteColor()), 0.01);
    EXPECT_NE(found[0].describe().find("Label \"Typed text\""), std::string::npos) << found[0].describe();
}

// Layout: each case builds a tree and names the kinds it must report (empty: none).
TEST_F(ViewChecksTest, LayoutFindsCutSpillingOverlappingAndUnfittedViews) {
    using K = Finding::Kind;
    struct Case {
        const char* name;
        std::function<std::shared_ptr<ui::View>()> build;
        std::vector<K> expected;
    };
    // The picture is one solid colour, so the whole frame is visibly filled and its edges are the
    // edges that matter.
    auto image = [](const Rect& frame) {
        auto v = std::make_shared<ui::ImageView>(frame);
        v->setImage(picture({10, 10}, Color::redColor(), Color::redColor()));
        return v;
    };
    const Color ink = Color::blackColor();
    // Rows come in near pairs, one reported and one not, to pin where each rule begins. At the
    // window's edge a text that starts exactly at x 0 is expected as Clipped, like one that starts
    // at -30.
    const std::vector<Case> cases = {
        {"two labels side by side",
         [&] {
             auto v = std::make_shared<ui::View>(Rect(0, 0, 320, 40));
             v->addSubview(label(Rect(10, 10, 40, 20), "公聊", ink));
             v->addSubview(label(Rect(60, 10, 40, 20), "悄悄", ink));
             return v;
         },
         {}},
        {"two labels on one spot",
         [&] {
             auto v = std::make_shared<ui::View>(Rect(0, 0, 320, 40));
             v->addSubview(label(Rect(10, 10, 40, 20), "公聊", ink));
             // This frame begins at x 20 while the first one ends at 50, so the two share 30; in
             // the row before they were 10 apart.
             v->addSubview(label(Rect(20, 10, 40, 20), "悄悄", ink));
             return v;
         },
         {K::Overlap}},
        {"a label on a picture wholly behind it",
         [&] {
             auto v = std::make_shared<ui::View>(Rect(0, 0, 320, 40));
             v->addSubview(image(Rect(0, 0, 200, 40)));
             // The label lies wholly inside the picture and is drawn after it, which makes the
             // picture its ground and not a neighbour in its way.
             v->addSubview(label(Rect(10, 10, 100, 20), "on its tile", ink));
             return v;
         },
         {}},
        {"an icon over the start of a text",
         [&] {
             auto v = std::make_shared<ui::View>(Rect(0, 0, 320, 40));
             v->addSubview(label(Rect(10, 10, 100, 20), "•••••", ink, 20));
             // Drawn after the label and reaching from x 0 to 20, the icon covers the start of a
             // text whose frame begins at 10.
             v->addSubview(image(Rect(0, 8, 20, 20)));
             return v;
         },
         {K::Overlap}},
        {"an icon over the text of a field without a box",
         [&] {
             auto v = std::make_shared<ui::View>(Rect(0, 100, 320, 60));
             auto field = std::make_shared<ui::TextField>(Rect(55, 12, 240, 25));
             // No text is set, so the placeholder is the text in question. The field starts at x
             // 55 and the icon ends at 60, which leaves 5 shared.
             field->setPlaceholder("密码");
             v->addSubview(image(Rect(20, 5, 40, 40)));
             v->addSubview(field);
             return v;
         },
         {K::Overlap}},
        {"a counter placed below the end of a text view",
         [&] {
             auto text = std::make_shared<ui::TextView>(Rect(10, 13.5, 300, 130));
             // The label runs from 118.5 to 138.5 in a text view 130 high, so its last 8.5 lie
             // beyond the end.
             text->addSubview(label(Rect(245, 118.5, 40, 20), "50", ink));
             return std::static_pointer_cast<ui::View>(text);
         },
         {K::Clipped}},
        {"two pictures crossing",
         [&] {
             auto v = std::make_shared<ui::View>(Rect(0, 0, 320, 40));
             v->addSubview(image(Rect(0, 0, 30, 30)));
             // The pictures share x 20 to 30 and y 10 to 30, and neither contains the other. In
             // the next row the badge lies wholly inside the larger picture, which is allowed.
             v->addSubview(image(Rect(20, 10, 30, 30)));
             return v;
         },
         {K::Overlap}},
        {"a badge inside a picture",
         [&] {
             auto v = std::make_shared<ui::View>(Rect(0, 0, 320, 40));
             v->addSubview(image(Rect(0, 0, 40, 40)));
             v->addSubview(image(Rect(25, 0, 15, 15)));
             return v;
         },
         {}},
        {"a badge cut by its clipping superview",
         [&] {
             auto v = std::make_shared<ui::View>(Rect(0, 0, 300, 40));
             v->setClipsToBounds(true);
             // The picture reaches x 315 and the superview ends at 300, so half its width of 30 is
             // lost. The window goes on to 320 and is not what cuts it.
             v->addSubview(image(Rect(285, 10, 30, 20)));
             return v;
         },
         {K::Clipped}},
        {"a text past the window's left edge",
         [&] { return label(Rect(-30, 10, 120, 20), "每晚八点见", ink); }, {K::Clipped}},
        {"a text flush with the window's left edge",
         [&] { return label(Rect(0, 10, 150, 20), "每晚八点见", ink, 10); }, {K::Clipped}},
        {"a text too wide for its frame", [&] { return label(Rect(10, 10, 40, 20), "Red Singer", ink); }, {K::TextCut}},
        {"three lines in a frame for one and a half",
         [&] {
             auto l = label(Rect(10, 10, 130, 25), "举报成功，如经核实，该用户将被禁言或禁播", ink);
             // Zero means no limit on lines, so the text wraps. Twenty characters of about 14 each
             // need some 280, three lines at a width of 130, and a height of 25 has no room for
             // them.
             l->setNumberOfLines(0);
             return l;
         },
         {K::TextCut}},
        {"a text partly out of the box behind it",
         [&] {
             auto v = std::make_shared<ui::View>(Rect(0, 0, 320, 200));
             v->addSubview(box(Rect(85, 40, 150, 60), Color::blackColor().withAlpha(0.7)));
             // The label's frame runs from y 45 to 135 but the box ends at 100. The box is a
             // sibling, so it has to be matched to the text by position.
             auto l = label(Rect(95, 45, 130, 90), "举报成功，如经核实，该用户将被禁言或禁播", Color::whiteColor());
             l->setNumberOfLines(0);
             v->addSubview(l);
             return v;
         },
         {K::Spills}},
        {"a text out of the box drawn by its superview",
         [&] {
             auto b = box(Rect(10, 10, 150, 40), Color::rgb255(40, 40, 40));
             // The frame ends at 60 in a box 40 high. The box does not clip, so the text is seen
             // whole but partly off its ground: Spills, not Clipped.
             auto l = label(Rect(10, 30, 130, 30), "spills below", Color::whiteColor());
             b->addSubview(l);
             return b;
         },
         {K::Spills}},
        {"a text out of a clear container",
         [&] {
             // The container has no fill and no size, so it draws no box for the text to leave. As
             // it does not clip, the label still shows.
             auto b = std::make_shared<ui::View>(Rect(10, 10, 0, 0));
             b->addSubview(label(Rect(10, 30, 130, 30), "free", ink));
             return b;
         },
         {}},
        {"rows cut by the edge of a scroll view",
         [&] {
             auto s = std::make_shared<ui::ScrollView>(Rect(0, 0, 320, 100));
             s->setClipsToBounds(true);
             s->setContentSize(ui::Size{320, 400});
             // The row crosses the lower edge at 100, but the content is 400 high and the rest can
             // be scrolled into view, so the cut is no fault.
             s->addSubview(label(Rect(10, 90, 200, 20), "half a row", ink));
             return std::static_pointer_cast<ui::View>(s);
         },
         {}},
        {"rows scrolled out of sight",
         [&] {
             auto s = std::make_shared<ui::ScrollView>(Rect(0, 0, 320, 100));
             s->setClipsToBounds(true);
             s->setContentSize(ui::Size{320, 400});
             s->addSubview(label(Rect(10, 300, 200, 20), "far below", ink));
             // On the same spot as the label before it, which would be an overlap if either could
             // be seen; both start at 300, below the visible 100.
             s->addSubview(label(Rect(10, 300, 200, 20), "also far below", ink));
             return std::static_pointer_cast<ui::View>(s);
         },
         {}},
        {"hidden siblings",
         [&] {
             auto v = std::make_shared<ui::View>(Rect(0, 0, 320, 40));
             v->addSubview(label(Rect(10, 10, 40, 20), "公聊", ink));
             auto hidden = label(Rect(10, 10, 40, 20), "悄悄", ink);
             // Set on a label that shares its frame with a visible one; hidden views must not take
             // part in the overlap check.
             hidden->setHidden(true);
             v->addSubview(hidden);
             return v;
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto subtree = c.build();
        window->addSubview(subtree);
        const auto found = layout();
        std::vector<K> kinds;
        for (const auto& f : found) kinds.push_back(f.kind);
        // Whole vectors are compared, so an additional finding of a right or wrong kind fails the
        // row too.
        EXPECT_EQ(kinds, c.expected) << lumora::checks::describe(found);
        subtree->removeFromSuperview();
    }
}

// The readers the window tests use: what lies behind a text, the room between two views,
// what is drawn over a view.
TEST_F(ViewChecksTest, BackdropGapAndWhatIsDrawnOver) {
    auto plain = box(Rect(0, 0, 320, 40), Color::rgb255(30, 28, 44));
    auto onPlain = label(Rect(10, 10, 60, 20), "悄悄", Color::whiteColor());
    plain->addSubview(onPlain);
    auto twoTone = std::make_shared<ui::ImageView>(Rect(0, 50, 320, 40));
    // Shown at its own size, the picture is white from y 50 to 70 and black from 70 to 90; the
    // label at 60 to 80 stands on both halves.
    twoTone->setImage(picture({320, 40}, Color::whiteColor(), Color::blackColor(), 0.5));
    auto onTwoTone = label(Rect(10, 60, 60, 20), "公聊", Color::whiteColor());
    window->addSubview(plain);
    window->addSubview(twoTone);
    window->addSubview(onTwoTone);
    const auto quiet = lumora::checks::backdropOf(*onPlain);
    const auto busy = lumora::checks::backdropOf(*onTwoTone);
    // Both results can be empty and are dereferenced below, so the test has to stop here if one
    // is.
    ASSERT_TRUE(quiet && busy);
    // The label is white on a dark box. Counting its own pixels would push `lightest` up, so the
    // small spread also shows that the text is left out.
    EXPECT_LT(quiet->lightest - quiet->darkest, 0.01);
    EXPECT_EQ(lumora::checks::hex(quiet->mean), "#1e1c2c");
    EXPECT_GT(busy->lightest - busy->darkest, 0.9);

    const auto gap = lumora::checks::gapBetween(*onPlain, *onTwoTone);
    ASSERT_TRUE(gap);
    // The frames are 30 apart (y 30 to 60). A range is given because the drawn text need not fill
    // its frame, which shifts the measured gap a little.
    EXPECT_GT(*gap, 20);
    EXPECT_LT(*gap, 40);
    EXPECT_FALSE(lumora::checks::gapBetween(*plain, *window));  // the window shows nothing of its own

    // The picture and the window lie under the label and must not be listed; only what is drawn
    // later counts.
    EXPECT_TRUE(lumora::checks::drawnOver(*onTwoTone).empty());
    auto sheet = box(Rect(0, 55, 100, 30), Color::blackColor());
    // Added last, and covering the label fully: x 0 to 100 over 10 to 70, y 55 to 85 over 60 to
    // 80.
    window->addSubview(sheet);
    const auto over = lumora::checks::drawnOver(*onTwoTone);
    ASSERT_EQ(over.size(), 1u);
    EXPECT_EQ(over[0].other, "Window > View");
}

// Keeps the window of the base fixture, so a list read from a file can be tried on real findings.
class AllowListTest : public ViewChecksTest {
protected:
    std::filesystem::path write(const std::string& text) {
        const auto path = std::filesystem::path(::testing::TempDir()) / "allowed.txt";
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before the path is returned. The name is fixed and each call replaces the file, so load
        // one list before writing the next.
        std::ofstream(path) << text;
        return path;
    }
};

TEST_F(AllowListTest, AdmitsOnlyTheNamedScreenViewKindAndColours) {
    // Both labels have the same colours and differ only in their text, so an entry must go by the
    // view's name to tell them apart.
    window->addSubview(label(Rect(10, 10, 200, 20), "Given colours", Color::rgb255(160, 215, 255)));
    window->addSubview(label(Rect(10, 40, 200, 20), "Other text", Color::rgb255(160, 215, 255)));
    std::string error;
    // The fields are screen, view, kind, colours and reason. The first entry fits its label in
    // full; each of the other three misses "Other text" in a single field: background, screen or
    // text colour.
    const AllowList list = AllowList::load(write("# comment\n\n"
                                                 "Window | Label \"Given colours\" | contrast | #a0d7ff on #ffffff | both colours given\n"
                                                 "Window | Label \"Other text\" | contrast | #a0d7ff on #000000 | wrong background\n"
                                                 "Other | Label \"Other text\" | contrast | #a0d7ff on #ffffff | another screen\n"
                                                 "Window | Label \"Other text\" | contrast | #ffffff on * | another text colour\n"),
                                           &error);
    ASSERT_EQ(error, "");
    // Six lines give four entries, as the comment and the blank line are skipped.
    ASSERT_EQ(list.entries().size(), 4u);
    EXPECT_EQ(list.entries()[0].reason, "both colours given");
    const auto found = lumora::checks::checkContrast(*window, list);
    // "Given colours" is admitted; "Other text" remains, because three near misses do not add up
    // to a match.
    ASSERT_EQ(found.size(), 1u) << lumora::checks::describe(found);
    EXPECT_EQ(found[0].text, "Other text");

    // "*" admits the text colour over any background.
    const AllowList any = AllowList::load(write("Window | Label \"Other text\" | contrast | #a0d7ff on * | over photos\n"), &error);
    ASSERT_EQ(error, "");
    const auto rest = lumora::checks::checkContrast(*window, any);
    // This list names only "Other text", so the label admitted before is the one reported now.
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].text, "Given colours");
}

TEST_F(AllowListTest, MalformedLinesAreRefused) {
    // One fault per line: colours without a background, an unknown kind, a missing reason field,
    // and a reason field left blank.
    for (const char* bad : {"Window | Label | contrast | #a0d7ff | no background\n",
                            "Window | Label | sideways | | unknown kind\n", "Window | Label | overlap | other\n",
                            "Window | Label | overlap | other | \n"}) {
        SCOPED_TRACE(bad);
        std::string error;
        const AllowList list = AllowList::load(write(bad), &error);
        EXPECT_NE(error.find(":1: malformed"), std::string::npos) << error;
        // A refused line must leave no entry behind that could admit a finding.
        EXPECT_TRUE(list.entries().empty());
    }
}

// Needs no window, hence no fixture. Only the error text is looked at, so entries may come and go
// as long as every line can be parsed.
TEST(ViewChecksProjectList, TheProjectListLoads) {
    std::string error;
    AllowList::load(AllowList::standardFile(), &error);
    EXPECT_EQ(error, "");
}

}  // namespace
