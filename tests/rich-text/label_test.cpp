// Drawing the chain (plain text, boxed runs and their highlight, pictures in the middle
// of their line, pictures of the bundle's size), touches into delegate calls, and the
// placeholders no screen asks for. Emotion pictures and their downloads are
// emotion_service_test's.
#include "richtext/YXTextStyleLabel.h"
#include "platform/ui/TestDriver.h"
#include "tests/rich-text/RichTextSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using richtext::FakeMeasurer;
using richtext::Installed;
using richtext::PictureBundle;
using richtext::countColour;
using richtext::solidPng;

// The top byte of a pixel is its alpha, from 0 (nothing drawn) to 255 (fully covered).
int alphaAt(const ui::Image& image, int x, int y) { return static_cast<int>(image.pixel(x, y) >> 24); }

// A home, a bundle with the project's pictures and the test's own, and a window.
class LabelTest : public ::testing::Test {
protected:
    LabelTest()
        : bundle_(home_.root() / "pictures"),
          window_(std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480))),
          host_(window_) {}

    // Draws the label as the window shows it and returns its picture.
    ui::ImagePtr draw(YXTextStyleLabel& label) {
        // The label joins the window on its first draw and stays there for later ones.
        // shared_from_this() needs a label already owned by a shared_ptr, so one made on the stack
        // can't be passed. Marking it for display each time makes a second call draw again after a
        // style was changed directly. The picture returned is the label's own, so checks on it use
        // label coordinates.
        if (!label.window()) window_->addSubview(label.shared_from_this());
        label.setNeedsDisplay();
        host_.render();
        return label.drawnContents();
    }

    // The order of these members is the order they are built in: the bundle's directory lies in
    // the home, and the host takes the window. Moving one up would hand its neighbour something
    // not yet constructed.
    lumora::testing::TestHome home_;
    PictureBundle bundle_;
    std::shared_ptr<ui::Window> window_;
    ui::HeadlessHost host_;
};

TEST_F(LabelTest, AnImageLowerThanItsLineIsDrawnInItsMiddle) {
    // Has to be in place before endAddAttribution(), which measures the text and fixes the
    // rectangles checked below.
    Installed<FakeMeasurer> fake;
    bundle_.add("dot.png", solidPng(15, 15, ui::Color::redColor()));
    auto label = std::make_shared<YXTextStyleLabel>("我\x02");
    label->setFrame(ui::Rect(0, 0, 100, 30));
    label->setAttributionText(ui::Font::system(19), ui::Color::whiteColor(), YXRange{0, 1});
    label->setAttributionImage("dot.png", "png", std::nullopt, std::nullopt, 1, ui::Size{15, 15});
    label->endAddAttribution();
    auto* image = dynamic_cast<const YXImageStyle*>(label->rootStyle()->nextStyle().get());
    ASSERT_NE(image, nullptr);
    // The ideograph in a font of 19 takes 19 points, so the picture starts at x 19, and its line
    // is 20 high. The frame keeps y 0: the centring belongs to the drawing and is not stored here.
    ASSERT_EQ(image->frame(), ui::Rect(19, 0, 15, 15));
    ASSERT_EQ(image->lastLineHeight(), 20);
    const ui::ImagePtr picture = draw(*label);
    // 2.5 points down: the rows at 2 and 17 are half covered.
    EXPECT_EQ(alphaAt(*picture, 26, 1), 0);
    // Centred, the picture covers 2.5 to 17.5: rows 3 to 16 in full, rows 2 and 17 by half, which
    // is an alpha near 128. Column 26 lies inside the picture (19 to 34) and past the text, so no
    // glyph adds to it.
    EXPECT_NEAR(alphaAt(*picture, 26, 2), 128, 8);
    EXPECT_EQ(alphaAt(*picture, 26, 3), 255);
    EXPECT_EQ(alphaAt(*picture, 26, 16), 255);
    EXPECT_NEAR(alphaAt(*picture, 26, 17), 128, 8);
    EXPECT_EQ(alphaAt(*picture, 26, 18), 0);
}

TEST_F(LabelTest, APictureOfZeroSizeTakesItsBundleSize) {
    bundle_.add("wide.png", solidPng(20, 10, ui::Color::greenColor()));
    auto label = std::make_shared<YXTextStyleLabel>("\x02\x02");
    label->setFrame(ui::Rect(0, 0, 100, 30));
    label->setAttributionImage("wide.png", "png", std::nullopt, std::nullopt, 0, ui::Size{});
    // No such picture is in the bundle, so there is no size to take. The style is still made and
    // keeps its place in the chain, with an empty frame at x 20, right after the first picture.
    label->setAttributionImage("none.png", "png", std::nullopt, std::nullopt, 1, ui::Size{});
    label->endAddAttribution();
    auto* wide = dynamic_cast<const YXImageStyle*>(label->rootStyle().get());
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->frame(), ui::Rect(0, 0, 20, 10));
    auto* none = dynamic_cast<const YXImageStyle*>(wide->nextStyle().get());
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->frame(), ui::Rect(20, 0, 0, 0)) << "a missing picture takes no room";
    const ui::ImagePtr picture = draw(*label);
    // The picture has 200 points; 150 leaves room for blended edges.
    EXPECT_GT(countColour(*picture, ui::Rect(0, 0, 20, 10), 0, 255, 0), 150);
}

TEST_F(LabelTest, TextRunsBoxesAndThePlainText) {
    // Without records: the whole text in the label's font and colour.
    auto plain = std::make_shared<YXTextStyleLabel>("你好你好");
    plain->setFrame(ui::Rect(0, 0, 100, 30));
    plain->setFont(ui::Font::system(20));
    plain->setTextColor(ui::Color::redColor());
    plain->endAddAttribution();
    EXPECT_GT(countColour(*draw(*plain), plain->bounds(), 255, 0, 0), 40);

    // A boxed run fills its parts with its background, or its highlight while touched.
    auto boxed = std::make_shared<YXTextStyleLabel>("名字名字名字名字 说的话");
    // Eight ideographs at 14 points need about 112, so in a width of 60 the name falls into a
    // first and an end part. The space after it and the words that follow lie outside the range of
    // 8 and get a style of their own.
    boxed->setFrame(ui::Rect(0, 0, 60, 80));
    boxed->setAttributionBoxText(YXRange{0, 8}, ui::Font::system(14), ui::Color::whiteColor(), ui::Color::blueColor(),
                                 ui::Color::greenColor(), 12345);
    boxed->endAddAttribution();
    auto* box = dynamic_cast<YXBoxTextStyle*>(boxed->rootStyle().get());
    ASSERT_NE(box, nullptr);
    // Both parts are needed below, because a box that filled just its first rectangle would pass
    // on a name that doesn't wrap.
    ASSERT_TRUE(box->firstText() && box->endText()) << "the name wraps";
    ui::ImagePtr picture = draw(*boxed);
    // The white glyphs cover some of the blue, so a modest count is asked for in each part.
    EXPECT_GT(countColour(*picture, box->firstRect(), 0, 0, 255), 20);
    EXPECT_GT(countColour(*picture, box->endRect(), 0, 0, 255), 20);
    // The highlight colour must not show anywhere before the flag is set.
    EXPECT_EQ(countColour(*picture, boxed->bounds(), 0, 255, 0), 0);
    // Set on the style itself, without a touch, so what is tested here is the drawing alone.
    box->setShouldHighLight(true);
    picture = draw(*boxed);
    EXPECT_GT(countColour(*picture, box->firstRect(), 0, 255, 0), 20);
    // No blue may be left in either part, so the highlight has to cover the whole background and
    // not just the first rectangle.
    EXPECT_EQ(countColour(*picture, boxed->bounds(), 0, 0, 255), 0);

    // setBackColor: grey when the run has no background.
    YXBoxTextStyle bare(std::string("x"), std::nullopt, std::nullopt, std::nullopt, std::nullopt, 1);
    bare.setBackColor();
    EXPECT_EQ(bare.backgroundColor(), ui::Color::grayColor());
    // A run that has a background of its own keeps it.
    box->setBackColor();
    EXPECT_EQ(box->backgroundColor(), ui::Color::blueColor());
}

TEST_F(LabelTest, PlaceholdersForImageRecords) {
    struct Case {
        const char* text;
        std::vector<uint32_t> locations;
        const char* expected;
    };
    // The literals are split after \x02 because a hex escape takes in every hex digit that
    // follows, and b and c are such digits. For the positions 0 and 3, "abc" first grows to four
    // characters, and 3 then falls between b and c. A position equal to the length still gets its
    // placeholder, as the empty text shows; one beyond it gets none.
    const Case cases[] = {
        {"abc", {1}, "a\x02" "bc"},
        {"abc", {0, 3}, "\x02" "ab\x02" "c"},  // each position in the text as it has grown
        {"abc", {9}, "abc"},  // past the end: no place for it
        {"", {0}, "\x02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto label = std::make_shared<YXTextStyleLabel>(c.text);
        // A text record among the images: it must not bring a placeholder of its own.
        label->setAttributionText(std::nullopt, std::nullopt, YXRange{0, 1});
        for (uint32_t at : c.locations) label->setAttributionImage("p.png", "png", std::nullopt, std::nullopt, at, {});
        // Called directly, without ending the batch, so the text's change is checked apart from
        // any layout.
        label->addImageStationChars();
        EXPECT_EQ(label->text(), c.expected);
    }
}

// --- Touches ----------------------------------------------------------------------------

class Recorder : public YXTextStyleLabelDelegate {
public:
    // Every call goes into one list as a string, so the tests check the order between different
    // methods as well as their arguments.
    void styleSelected(int64_t tag) override { calls.push_back("selected " + std::to_string(tag)); }
    void styleSelectedWithUrlString(const std::optional<std::string>& url) override {
        calls.push_back("url " + url.value_or("nil"));
    }
    void styleNotSelected() override { calls.push_back("not selected"); }
    void textStyleLabelTap() override { calls.push_back("tap"); }
    std::vector<std::string> calls;
};

// Records the touches that reach it through the responder chain.
class Backdrop : public ui::View {
public:
    using ui::View::View;
    // A view behind the label that shows which touches the label passes on and which it keeps to
    // itself.
    void touchesBegan(const ui::TouchSet&, const ui::Event&) override { calls.push_back("began"); }
    void touchesEnded(const ui::TouchSet&, const ui::Event&) override { calls.push_back("ended"); }
    void touchesCancelled(const ui::TouchSet&, const ui::Event&) override { calls.push_back("cancelled"); }
    std::vector<std::string> calls;
};

TEST_F(LabelTest, TouchesOnBoxedRuns) {
    struct Case {
        const char* name;
        bool downOnName;
        std::optional<bool> upOnName;  // nothing: cancelled
        std::vector<std::string> delegate;
        std::vector<std::string> passedOn;
    };
    // A touch that starts on the name is kept, so no "began" goes on. Lifted on the name it
    // selects, and the view behind gets a cancel; lifted elsewhere it becomes a plain tap and the
    // end is passed on. A touch that starts off the name can't select, even if it is lifted on it.
    // A cancelled one reports nothing to either side.
    const Case cases[] = {
        {"on the name, lifted on it", true, true, {"selected 12345", "url nil"}, {"cancelled"}},
        {"on the name, lifted elsewhere", true, false, {"tap"}, {"ended"}},
        {"on plain text", false, false, {"not selected", "tap"}, {"began", "ended"}},
        {"on plain text, lifted on the name", false, true, {"not selected", "tap"}, {"began", "ended"}},
        {"on the name, cancelled", true, std::nullopt, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window, backdrop and recorder for each case, so that both lists start empty.
        auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
        auto backdrop = std::make_shared<Backdrop>(ui::Rect(0, 0, 320, 480));
        window->addSubview(backdrop);
        auto label = std::make_shared<YXTextStyleLabel>("张三：大家好");
        label->setFrame(ui::Rect(10, 100, 300, 40));
        label->setAttributionBoxText(YXRange{0, 2}, ui::Font::system(16), ui::Color::blueColor(), std::nullopt,
                                     ui::Color::grayColor(), 12345);
        label->endAddAttribution();
        // The label goes inside the backdrop, which makes the backdrop its next responder; side by
        // side in the window it would not get the label's touches.
        backdrop->addSubview(label);
        Recorder recorder;
        label->setDelegate(&recorder);
        ui::TestDriver driver(window);

        auto* name = dynamic_cast<YXBoxTextStyle*>(label->rootStyle().get());
        ASSERT_NE(name, nullptr);
        // The rectangles are in the label's coordinates, so its origin of (10, 100) is added by
        // hand. The other point is at 200 in the label, to the right of the six characters but
        // still within its width of 300.
        const ui::Point onName{10 + name->firstRect().midX(), 100 + name->firstRect().midY()};
        const ui::Point onText{10 + 200, 100 + name->firstRect().midY()};
        driver.host().touchDown(c.downOnName ? onName : onText);
        // Checked straight after the touch, with no time passed: the highlight doesn't wait for a
        // render.
        EXPECT_EQ(name->shouldHighLight(), c.downOnName);
        if (c.upOnName) {
            driver.host().touchUp(*c.upOnName ? onName : onText);
        } else {
            driver.host().touchCancel();
        }
        EXPECT_FALSE(name->shouldHighLight());
        EXPECT_EQ(recorder.calls, c.delegate);
        EXPECT_EQ(backdrop->calls, c.passedOn);
        // The recorder is declared after the label and goes first, so the pointer to it is cleared
        // here.
        label->setDelegate(nullptr);
    }
}

TEST_F(LabelTest, HighlightAndItsClearingByPoint) {
    auto label = std::make_shared<YXTextStyleLabel>("甲乙丙丁");
    label->setFrame(ui::Rect(0, 0, 300, 40));
    label->setAttributionBoxText(YXRange{0, 1}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 1);
    label->setAttributionBoxText(YXRange{2, 1}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 3, "http://x/3");
    label->endAddAttribution();
    Recorder recorder;
    label->setDelegate(&recorder);
    std::vector<YXBoxTextStyle*> boxes;
    // The unboxed characters between and after the runs have styles too, so the chain is longer
    // than the two boxes kept here. The pointers belong to the chain and hold until the next batch
    // drops it.
    for (YXBaseStyle* style = label->rootStyle().get(); style; style = style->nextStyle().get())
        if (auto* box = dynamic_cast<YXBoxTextStyle*>(style)) boxes.push_back(box);
    ASSERT_EQ(boxes.size(), 2u);
    const ui::Point first = boxes[0]->firstRect().center();
    const ui::Point third = boxes[1]->firstRect().center();

    // Inside the frame of 300 by 40 but past the text, so there is no box to highlight.
    EXPECT_FALSE(label->setStyleHighLightColor(ui::Point{299, 39}));
    EXPECT_TRUE(label->setStyleHighLightColor(third));
    EXPECT_TRUE(boxes[1]->shouldHighLight());
    // Clearing goes by the highlighted box and selecting by the point: the third character's box
    // loses its highlight though the point is on the first, and the delegate hears nothing.
    EXPECT_FALSE(label->setStyleUnHighLightColor(first)) << "highlighted elsewhere: cleared, not selected";
    EXPECT_FALSE(boxes[1]->shouldHighLight());
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_TRUE(label->setStyleHighLightColor(third));
    EXPECT_TRUE(label->setStyleUnHighLightColor(third));
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"selected 3", "url http://x/3"}));
    // The same point selected a moment ago. Selecting depends on a highlight set before, so a
    // second lift can't report the user twice.
    EXPECT_FALSE(label->setStyleUnHighLightColor(third)) << "nothing highlighted";
    EXPECT_TRUE(label->setStyleHighLightColor(first));
    label->setAllStyleUnHighLightColor();
    EXPECT_FALSE(boxes[0]->shouldHighLight());
    EXPECT_FALSE(boxes[0]->isTouch(ui::Point{-1, -1}));
    label->setDelegate(nullptr);
}

}  // namespace

namespace {

using richtext::CountingMeasurer;

// One batch of a public chat line's kind on `label`, at `width`.
void fill(YXTextStyleLabel& label, const std::string& text, double width, int64_t tag = 7) {
    // The batch is left open: the caller ends it, with a kept layout or without one. Two calls
    // make equal batches when text, width and tag are equal, as the rest is fixed here.
    label.setFrame(ui::Rect(0, 0, width, 20));
    label.startAddAttribution();
    label.setText(text);
    label.setControl(std::string("4:,B,0,0|"));
    label.setTextParseType(YXTextStyleLabel::kParseControl);
    label.setAttributionBoxText(YXRange{0, 5}, ui::Font::boldSystem(12), ui::Color::whiteColor(),
                                ui::Color::clearColor(), ui::Color::grayColor(), tag);
}

// Adds up the layouts the text styles made for drawing; pictures are passed over. Two equal sums
// around a draw mean that it reused what was there.
int drawingLayouts(const YXTextLayout& layout) {
    int made = 0;
    for (const YXBaseStyle* style = layout.rootStyle().get(); style; style = style->nextStyle().get())
        if (const auto* text = dynamic_cast<const YXTextStyle*>(style)) made += text->drawingLayoutsMade();
    return made;
}

// A batch's layout kept and given back: a label given the same batch at the same width takes
// it as it is (the same chain, nothing measured, and drawing it again lays nothing out); any
// change of the batch or the width makes a new one; and a label's next batch leaves the kept
// one as it was.
TEST_F(LabelTest, AKeptLayoutServesTheSameBatchAtTheSameWidthOnly) {
    Installed<CountingMeasurer> counting;
    const std::string line = "Alice 说：a line long enough to take more than one line of the label";
    auto first = std::make_shared<YXTextStyleLabel>(std::string());
    fill(*first, line, 200);
    // Without a layout to reuse, a new one is made and returned; the test holds on to it as a
    // cache would.
    const std::shared_ptr<YXTextLayout> kept = first->endAddAttribution(nullptr);
    ASSERT_TRUE(kept);
    ASSERT_TRUE(kept->rootStyle());
    EXPECT_GT(kept->contentHeight(), 20);
    const std::string drawnText = first->text().value_or("");
    const size_t records = first->attributionList()->size();
    draw(*first);
    // Read after the first draw, so that the later comparison sees just what the second label
    // adds.
    const int drawn = drawingLayouts(*kept);
    EXPECT_GT(drawn, 0);

    // Read after the first label is laid out and drawn, so any measuring by the second shows up in
    // the difference.
    const int passes = counting->passes;
    auto second = std::make_shared<YXTextStyleLabel>(std::string());
    fill(*second, line, 200);
    EXPECT_EQ(second->endAddAttribution(kept), kept);
    EXPECT_EQ(counting->passes, passes);
    EXPECT_EQ(second->rootStyle(), kept->rootStyle());
    EXPECT_EQ(second->contentHeight(), kept->contentHeight());
    EXPECT_EQ(second->text().value_or(""), drawnText);
    EXPECT_EQ(second->attributionList()->size(), records);
    draw(*second);
    // Both labels share one chain, so the drawing layouts made for the first serve the second.
    EXPECT_EQ(drawingLayouts(*kept), drawn);

    struct Change {
        const char* what;
        std::string text;
        double width;
        int64_t tag;
    };
    // One thing differs in each row. The tag changes no measure, yet a reused chain would carry
    // tag 7 and report the wrong one when touched, so it must give a new layout too.
    for (const Change& change : {Change{"text", line + "!", 200, 7}, Change{"width", line, 180, 7},
                                 Change{"attribution", line, 200, 8}}) {
        auto other = std::make_shared<YXTextStyleLabel>(std::string());
        fill(*other, change.text, change.width, change.tag);
        const auto made = other->endAddAttribution(kept);
        EXPECT_NE(made, kept) << change.what;
        EXPECT_NE(other->rootStyle(), kept->rootStyle()) << change.what;
    }

    // The label's next batch empties its own list, not the kept one.
    first->startAddAttribution();
    // An empty batch on the label that made the kept layout. If it still shared the list, emptying
    // its own would empty the kept one, and the third label would find no records.
    first->endAddAttribution();
    auto third = std::make_shared<YXTextStyleLabel>(std::string());
    fill(*third, line, 200);
    EXPECT_EQ(third->endAddAttribution(kept), kept);
    EXPECT_EQ(third->attributionList()->size(), records);
}

}  // namespace
