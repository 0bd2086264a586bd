// Records into the attribution list, the style chain, and the layout of runs and images
// with a fake measurer (an ideograph as wide as the font's size, ASCII half of it, one
// line the size high, ttLineHeight the size + 1): parts, rectangles, line tags, line
// heights and the content size. The run measurer must split exactly as measuring every
// prefix does, with a bounded number of layout passes per run.
#include "richtext/YXStringCategory.h"
#include "richtext/YXTextStyleLabel.h"
#include "tests/rich-text/RichTextSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>

namespace {

using richtext::FakeMeasurer;
using richtext::Installed;
using Records = std::vector<std::string>;

// A stream writes whole numbers without decimals, so expected texts can say 24 where
// std::to_string would give 24.000000.
std::string number(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

std::string rect(const ui::Rect& r) {
    return "(" + number(r.x()) + "," + number(r.y()) + "," + number(r.width()) + "," + number(r.height()) + ")";
}

std::vector<std::string> describeList(const YXTextStyleLabel& label) {
    std::vector<std::string> out;
    // A label that has no list yet gives the same result as one with an empty list, so a test that
    // must tell them apart has to look at attributionList() itself.
    if (!label.attributionList()) return out;
    for (const auto& record : *label.attributionList()) {
        // Neither a box nor an image means "T", so the letter doesn't prove the record's class.
        // Where that matters, the tests check attributionType().
        const char* kind = dynamic_cast<YXAttributionBoxText*>(record.get())  ? "B"
                           : dynamic_cast<YXAttributionImage*>(record.get()) ? "I"
                                                                              : "T";
        out.push_back(std::string(kind) + "(" + std::to_string(record->range().location) + "," +
                      std::to_string(record->range().length) + ")");
    }
    return out;
}

// One line per style: its parts with their rectangles, line tags, the height and right
// edge of its last line, and where the next style starts.
std::string describeStyle(const YXBaseStyle& style) {
    std::string out;
    if (auto* image = dynamic_cast<const YXImageStyle*>(&style)) {
        out = "image" + rect(image->frame());
    } else if (auto* text = dynamic_cast<const YXTextStyle*>(&style)) {
        // A boxed style passes the cast to a text style too, so it is told apart inside this
        // branch.
        out = dynamic_cast<const YXBoxTextStyle*>(&style) ? "box" : "text";
        // Parts that don't exist are left out, but the three tags below are written in any case. A
        // tag beside a missing part is just the value it was left with and says nothing about a
        // line.
        if (text->firstText()) out += " first '" + *text->firstText() + "'" + rect(text->firstRect());
        if (text->middleText()) out += " middle '" + *text->middleText() + "'" + rect(text->middleRect());
        if (text->endText()) out += " end '" + *text->endText() + "'" + rect(text->endRect());
        out += " tags " + std::to_string(text->firstLineTag()) + "/" + std::to_string(text->middleLineTag()) + "/" +
               std::to_string(text->endLineTag());
    }
    out += " line " + std::to_string(style.lineTag()) + " h " + number(style.lastLineHeight()) + " w " +
           number(style.lastLineWidht()) + " next (" + number(style.endPoint().x) + "," + number(style.endPoint().y) +
           ")";
    return out;
}

std::vector<std::string> describeChain(const YXTextStyleLabel& label) {
    std::vector<std::string> out;
    const YXBaseStyle* previous = nullptr;
    for (const YXBaseStyle* style = label.rootStyle().get(); style; style = style->nextStyle().get()) {
        // The links back are checked on every walk through this helper, so each layout case covers
        // them without stating it. A failure here does not stop the walk.
        EXPECT_EQ(style->parentStyle(), previous) << "parent links follow the chain";
        previous = style;
        out.push_back(describeStyle(*style));
    }
    return out;
}

// The texts of the chain's styles ("[img]" for images).
std::vector<std::string> chainTexts(const YXTextStyleLabel& label) {
    // Shows how the text was divided and nothing about where it lies, which lets the chain cases
    // do without rectangles. "(nil)" keeps a missing text apart from an empty one.
    std::vector<std::string> out;
    for (const YXBaseStyle* style = label.rootStyle().get(); style; style = style->nextStyle().get()) {
        if (auto* text = dynamic_cast<const YXTextStyle*>(style)) {
            out.push_back(text->text().value_or("(nil)"));
        } else {
            out.push_back("[img]");
        }
    }
    return out;
}

// A short form of one record for the tables below. `length` has no effect for an image, whose
// record takes one position whatever the table says.
struct Piece {
    char kind;  // 'T' text, 'B' boxed, 'I' image
    uint32_t location, length;
    double size = 12;  // font size of runs; width and height of images
};

// Runs a whole batch. The width has to be set before endAddAttribution(), which wraps the runs to
// it, and a fake measurer must be installed before this is called, because the rectangles are
// fixed by the time it returns. Records are added in the table's order, which matters when an
// image falls into an earlier run.
std::shared_ptr<YXTextStyleLabel> makeLabel(const std::string& text, double width, const std::vector<Piece>& runs) {
    auto label = std::make_shared<YXTextStyleLabel>(text);
    label->setFrame(ui::Rect(0, 0, width, 10));
    label->startAddAttribution();
    for (const Piece& run : runs) {
        const ui::Font font = ui::Font::system(run.size);
        switch (run.kind) {
            case 'T': label->setAttributionText(font, ui::Color::redColor(), YXRange{run.location, run.length}); break;
            case 'B':
                label->setAttributionBoxText(YXRange{run.location, run.length}, font, ui::Color::blueColor(),
                                             ui::Color::clearColor(), ui::Color::grayColor(), 7);
                break;
            case 'I':
                label->setAttributionImage("pic.png", "png", std::nullopt, std::nullopt, run.location,
                                           ui::Size{run.size, run.size});
                break;
        }
    }
    label->endAddAttribution();
    return label;
}

TEST(RichTextRecordsTest, InitialisersAndTypes) {
    const YXAttributionText plain;
    EXPECT_EQ(plain.attributionType(), kYXAttributionText);
    EXPECT_EQ(plain.range(), (YXRange{0, 0}));
    EXPECT_FALSE(plain.font() || plain.textColor());
    // The tag lies beyond 32 bits and is negative, so a narrower or unsigned field would change
    // it.
    const YXAttributionBoxText box(YXRange{2, 3}, ui::Font::system(12), ui::Color::redColor(), ui::Color::whiteColor(),
                                   ui::Color::grayColor(), -9000000000ll);
    EXPECT_EQ(box.attributionType(), kYXAttributionBoxText);
    EXPECT_EQ(box.tag(), -9000000000ll);
    EXPECT_FALSE(box.hyperLink().has_value());
    // An image gets its length of 1 from the initialiser, since it stands for one placeholder
    // character. The bare one below has no place yet and keeps an empty range.
    const YXAttributionImage image("a.png", "png", 7, ui::Size{15, 15});
    EXPECT_EQ(image.attributionType(), kYXAttributionImage);
    EXPECT_EQ(image.range(), (YXRange{7, 1}));
    EXPECT_FALSE(image.imageDownPath() || image.defaultImagePath());
    const YXAttributionImage bare;
    EXPECT_EQ(bare.attributionType(), kYXAttributionImage);
    EXPECT_EQ(bare.range(), (YXRange{0, 0}));
    EXPECT_FALSE(bare.imagePath().has_value());
    // The sum of the two largest 32-bit values; in 32 bits it would wrap to 4294967294 and the end
    // would come before the start.
    const YXAttribution base(YXRange{4294967295u, 4294967295u});
    EXPECT_EQ(base.range().end(), 8589934590ull) << "ends are 64-bit";
}

TEST(RichTextRecordsTest, ImagesGoIntoTheRunsTheyFallIn) {
    struct Case {
        const char* name;
        std::vector<Piece> runs;  // added in this order
        Records expected;
    };
    // The highest position a record can hold, used for the two cases where the part after an image
    // would begin past it.
    const uint32_t top = 4294967295u;
    // An image inside a run takes one of its characters and cuts it: T(0,5) with an image at 2
    // leaves 2 characters in front and 5 - 2 - 1 = 2 behind, from 3. A part of length 0 is not
    // kept, so a run of one character vanishes. In the last case the run begins at 4294967280, 15
    // characters stay in front, and what would follow the image has no 32-bit position and is
    // dropped.
    const Case cases[] = {
        {"inside a run", {{'T', 0, 5}, {'I', 2, 1}}, {"T(0,2)", "I(2,1)", "T(3,2)"}},
        {"first character of a one-character run", {{'T', 0, 1}, {'I', 0, 1}}, {"I(0,1)"}},
        {"first character of a longer run", {{'T', 0, 3}, {'I', 0, 1}}, {"I(0,1)", "T(1,2)"}},
        {"between runs", {{'T', 0, 2}, {'T', 5, 3}, {'I', 4, 1}}, {"T(0,2)", "I(4,1)", "T(5,3)"}},
        {"after the runs", {{'T', 0, 2}, {'T', 5, 3}, {'I', 9, 1}}, {"T(0,2)", "T(5,3)", "I(9,1)"}},
        {"right after a run", {{'T', 0, 3}, {'I', 3, 1}}, {"T(0,3)", "I(3,1)"}},
        {"an empty run is passed over", {{'T', 2, 0}, {'I', 2, 1}}, {"T(2,0)", "I(2,1)"}},
        {"into an empty list", {{'I', 6, 1}}, {"I(6,1)"}},
        {"before a later image", {{'I', 4, 1}, {'I', 2, 1}}, {"I(2,1)", "I(4,1)"}},
        {"same place as an image", {{'I', 4, 1}, {'I', 4, 1}}, {"I(4,1)", "I(4,1)"}},
        {"a boxed run keeps its box in front", {{'B', 0, 5}, {'I', 2, 1}}, {"B(0,2)", "I(2,1)", "T(3,2)"}},
        {"runs keep the callers' order", {{'T', 5, 2}, {'T', 0, 2}}, {"T(5,2)", "T(0,2)"}},
        {"the last position takes the run's first character", {{'T', top, 5}, {'I', top, 1}}, {"I(4294967295,1)"}},
        {"nothing after the last position", {{'T', top - 15, 32}, {'I', top, 1}}, {"T(4294967280,15)", "I(4294967295,1)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The batch is not ended here, so just the list is tested. Positions may lie past the ten
        // characters, as the list is not checked against the text.
        auto label = std::make_shared<YXTextStyleLabel>("abcdefghij");
        for (const Piece& run : c.runs) {
            if (run.kind == 'I') {
                label->setAttributionImage("x.png", std::nullopt, std::nullopt, std::nullopt, run.location, {});
            } else if (run.kind == 'B') {
                label->setAttributionBoxText(YXRange{run.location, run.length}, ui::Font::system(13),
                                             ui::Color::redColor(), std::nullopt, std::nullopt, 5);
            } else {
                label->setAttributionText(ui::Font::system(13), ui::Color::redColor(), YXRange{run.location, run.length});
            }
        }
        EXPECT_EQ(describeList(*label), c.expected);
    }

    // The part after the image is a plain run in the cut run's font and colour.
    auto label = std::make_shared<YXTextStyleLabel>("abcdefghij");
    label->setAttributionBoxText(YXRange{0, 5}, ui::Font::system(13), ui::Color::redColor(), ui::Color::whiteColor(),
                                 ui::Color::grayColor(), 5);
    label->setAttributionImage("x.png", std::nullopt, std::nullopt, std::nullopt, 2, {});
    // The list is now the box, the image and the rest of the run, so the rest is at 2.
    auto* after = dynamic_cast<YXAttributionText*>(label->attributionList()->at(2).get());
    ASSERT_NE(after, nullptr);
    // The rest is no longer a box, so it has no tag and can't be touched: after a picture inside a
    // name, only the part in front of it still selects the user.
    EXPECT_EQ(after->attributionType(), kYXAttributionText);
    EXPECT_EQ(after->font(), ui::Font::system(13));
    EXPECT_EQ(after->textColor(), ui::Color::redColor());

    // A new batch empties the list and drops the chain.
    label->endAddAttribution();
    // The chain is there once a batch has ended. The next one must drop it along with the list, or
    // a label would go on showing styles for records it no longer has.
    EXPECT_NE(label->rootStyle(), nullptr);
    label->startAddAttribution();
    EXPECT_TRUE(label->attributionList()->empty());
    EXPECT_EQ(label->rootStyle(), nullptr);
}

TEST(RichTextChainTest, StylesForRecordsAndTheTextBetweenThem) {
    Installed<FakeMeasurer> fake;
    struct Case {
        const char* name;
        std::string text;
        std::vector<Piece> runs;
        Records expected;
    };
    // Text not covered by a record gets styles of its own, but some records end the build early. A
    // run starting at the text's end leaves no chain at all, not even "abc", whereas an image
    // there still gets "abc" in front. An empty last run loses the "cdef" behind it. In the last
    // case the emoji takes two UTF-16 units and the range ends between them, so neither neighbour
    // gets it.
    const Case cases[] = {
        {"one run", "abcde", {{'T', 0, 5}}, {"abcde"}},
        {"no records: no chain", "abcde", {}, {}},
        {"text before, between and after", "abcdef", {{'T', 1, 1}, {'T', 3, 1}}, {"a", "b", "c", "d", "ef"}},
        {"a run past the end is cut", "abcdef", {{'T', 2, 10}}, {"ab", "cdef"}},
        {"a run at the end stops the build", "abc", {{'T', 3, 1}, {'I', 5, 1}}, {}},
        {"an image at the end still gets its style", "abc", {{'I', 3, 1}, {'T', 3, 1}}, {"abc", "[img]"}},
        {"a first image past a short text", "abc", {{'I', 5, 1}}, {"[img]"}},
        {"after an image past the text", "abcdef", {{'I', 10, 1}, {'T', 1, 1}}, {"[img]", "b", "cdef"}},
        {"an empty last run adds nothing after", "abcdef", {{'T', 0, 2}, {'T', 2, 0}}, {"ab"}},
        {"an empty first run at 0", "abcdef", {{'T', 0, 0}, {'T', 3, 1}}, {"d", "ef"}},
        {"an empty first run later", "abcdef", {{'T', 2, 0}, {'T', 3, 1}}, {"ab", "c", "d", "ef"}},
        {"boxed runs", "abcdef", {{'B', 0, 3}}, {"abc", "def"}},
        {"an image among runs", "ab\x02" "cd", {{'T', 0, 5}, {'I', 2, 1}}, {"ab", "[img]", "cd"}},
        {"an empty text", "", {{'T', 0, 1}, {'I', 0, 1}}, {"[img]"}},
        {"a character cut by a range is left out", "a\xF0\x9F\x98\x80" "b", {{'T', 0, 2}}, {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // At 300 points nothing wraps, and the result depends on the records alone.
        auto label = makeLabel(c.text, 300, c.runs);
        EXPECT_EQ(chainTexts(*label), c.expected);
    }

    // Runs without a font or colour take the label's; the styles between runs always do.
    auto label = std::make_shared<YXTextStyleLabel>("abcdef");
    label->setFont(ui::Font::system(20));
    label->setTextColor(ui::Color::greenColor());
    // The records cover 1 to 2 and 4, so the chain is "a", "bc", "d", "e", "f": five styles, with
    // the runs at 1 and 3. Each run lacks something different, this one its font and the box its
    // colour, so both fallbacks are seen apart.
    label->setAttributionText(std::nullopt, ui::Color::redColor(), YXRange{1, 2});
    label->setAttributionBoxText(YXRange{4, 1}, ui::Font::system(9), std::nullopt, std::nullopt, std::nullopt, 3);
    label->endAddAttribution();
    std::vector<const YXTextStyle*> styles;
    for (const YXBaseStyle* style = label->rootStyle().get(); style; style = style->nextStyle().get())
        styles.push_back(dynamic_cast<const YXTextStyle*>(style));
    // The checks below index into the list, so a wrong count has to stop the test here.
    ASSERT_EQ(styles.size(), 5u);
    EXPECT_EQ(styles[0]->font(), ui::Font::system(20));
    EXPECT_EQ(styles[1]->font(), ui::Font::system(20));
    EXPECT_EQ(styles[1]->textColor(), ui::Color::redColor());
    EXPECT_EQ(styles[3]->font(), ui::Font::system(9));
    EXPECT_EQ(styles[3]->textColor(), ui::Color::greenColor());
    auto* box = dynamic_cast<const YXBoxTextStyle*>(styles[3]);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->tag(), 3);
    EXPECT_FALSE(box->shouldHighLight());
}

TEST(RichTextLayoutTest, RunsAndImagesOnLines) {
    Installed<FakeMeasurer> fake;
    const std::string wo = "我";
    struct Case {
        const char* name;
        std::string text;
        double width;
        std::vector<Piece> runs;
        std::vector<std::string> chain;
        double contentHeight, contentWidth;
    };
    // Widths follow from the fake: at size 12 an ideograph takes 12, an ASCII letter 6, and a line
    // is 13. Five ideographs at width 25 go two to a line: the middle starts at 13, the end at 13
    // + 12 = 25, since a middle part adds its measured height, and the content ends at 25 + 13 =
    // 38. A run that wraps counts as wide as the label, hence 25 and not 24. A run starts a new
    // line unless more than its first character's width is free: 24 - 12 = 12 is too little, 24.5
    // - 12 is enough.
    const Case cases[] = {
        {"one line", "ab" + wo, 100, {{'T', 0, 3}},
         {"text first 'ab我'(0,0,24,12) tags 1/1/1 line 1 h 13 w 24 next (24,0)"}, 13, 24},
        {"first, middle and end", wo + wo + wo + wo + wo, 25, {{'T', 0, 5}},
         {"text first '我我'(0,0,24,12) middle '我我'(0,13,24,12) end '我'(0,25,12,12) tags 1/2/3 line 3 h 13 w 25 "
          "next (12,25)"},
         38, 25},
        {"two lines: no middle", wo + wo + wo, 25, {{'T', 0, 3}},
         {"text first '我我'(0,0,24,12) end '我'(0,13,12,12) tags 1/2/1 line 2 h 13 w 25 next (12,13)"}, 26, 25},
        {"room of exactly one 我 starts a new line", "ab" + wo, 24, {{'T', 0, 2}, {'T', 2, 1}},
         {"text first 'ab'(0,0,12,12) tags 1/1/1 line 1 h 13 w 12 next (12,0)",
          "text first '我'(0,13,12,12) tags 1/1/1 line 1 h 13 w 12 next (12,13)"},
         26, 12},
        {"a little more room keeps the line", "ab" + wo, 24.5, {{'T', 0, 2}, {'T', 2, 1}},
         {"text first 'ab'(0,0,12,12) tags 1/1/1 line 1 h 13 w 12 next (12,0)",
          "text first '我'(12,0,12,12) tags 1/1/1 line 1 h 13 w 24 next (24,0)"},
         13, 24},
        {"a taller run raises its line", "ab" + wo, 100, {{'T', 0, 2}, {'T', 2, 1, 20}},
         {"text first 'ab'(0,0,12,12) tags 1/1/1 line 1 h 21 w 12 next (12,0)",
          "text first '我'(12,0,20,20) tags 1/1/1 line 1 h 21 w 32 next (32,0)"},
         21, 32},
        {"a run moved down by the room check keeps its line tag", "ab" + wo + wo + wo, 40,
         {{'T', 0, 2}, {'T', 2, 1, 20}, {'T', 3, 2}},
         {"text first 'ab'(0,0,12,12) tags 1/1/1 line 1 h 21 w 12 next (12,0)",
          "text first '我'(12,0,20,20) tags 1/1/1 line 1 h 21 w 32 next (32,0)",
          "text first '我我'(0,21,24,12) tags 1/1/1 line 1 h 21 w 24 next (24,21)"},
         42, 24},
        {"an image lower than its line", wo + "\x02", 100, {{'T', 0, 1, 19}, {'I', 1, 1, 15}},
         {"text first '我'(0,0,19,19) tags 1/1/1 line 1 h 20 w 19 next (19,0)",
          "image(19,0,15,15) line 1 h 20 w 34 next (34,0)"},
         20, 34},
        {"an image that does not fit starts a line", wo + "\x02", 30, {{'T', 0, 1, 19}, {'I', 1, 1, 15}},
         {"text first '我'(0,0,19,19) tags 1/1/1 line 1 h 20 w 19 next (19,0)",
          "image(0,20,15,15) line 2 h 15 w 30 next (15,20)"},
         35, 30},
        {"a taller image raises its line", "ab\x02", 100, {{'T', 0, 2}, {'I', 2, 1, 30}},
         {"text first 'ab'(0,0,12,12) tags 1/1/1 line 1 h 30 w 12 next (12,0)",
          "image(12,0,30,30) line 1 h 30 w 42 next (42,0)"},
         30, 42},
        {"the first image never moves down", "\x02", 10, {{'I', 0, 1, 40}}, {"image(0,0,40,40) line 1 h 40 w 40 next (40,0)"},
         40, 40},
        {"placeholders take no room", "a\x02\x02" "b", 100, {{'T', 0, 4}},
         {"text first 'a\x02\x02" "b'(0,0,12,12) tags 1/1/1 line 1 h 13 w 12 next (12,0)"}, 13, 12},
    };
    // The chain is compared as text, so one failure shows all rectangles, tags and heights of the
    // case at once. A taller run or image must also change the line height of the styles before it
    // on its line: 'ab' is expected with 21 or 30 there, not with its own 13.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto label = makeLabel(c.text, c.width, c.runs);
        EXPECT_EQ(describeChain(*label), c.chain);
        EXPECT_EQ(label->contentHeight(), c.contentHeight);
        EXPECT_EQ(label->contentWdith(), c.contentWidth);
    }
}

TEST(RichTextLayoutTest, WithoutRecordsThePlainTextIsMeasured) {
    Installed<FakeMeasurer> fake;
    // Twenty ideographs of 12 points at width 100 go eight to a line, 96 wide, so there are three
    // lines. Without a chain the height is 3 * 12 = 36, the measured size itself; the extra point
    // per line belongs to styles.
    std::string text;
    for (int i = 0; i < 20; ++i) text += "我";
    auto label = makeLabel(text, 100, {});
    EXPECT_EQ(label->rootStyle(), nullptr);
    EXPECT_EQ(label->contentHeight(), 36) << "three lines of eight";
    EXPECT_EQ(label->contentWdith(), 96);
    auto empty = std::make_shared<YXTextStyleLabel>();
    empty->endAddAttribution();
    EXPECT_EQ(empty->contentHeight(), 0) << "a missing text measures nothing";
}

// The frame starts at 200 by 100 at (5, 6), and the origin must stay. An image 40 high leaves the
// height at 100, one of 140 raises it to 140, while the width goes down to 40 just as readily. The
// image is square, so one number gives both expected sizes.
TEST(RichTextLayoutTest, AutomaticHeightOnlyGrowsAndAutomaticWidthFollows) {
    Installed<FakeMeasurer> fake;
    struct Case {
        double imageHeight;
        bool autoHeight, autoWidth;
        ui::Rect expected;
    };
    const Case cases[] = {
        {40, true, false, ui::Rect(5, 6, 200, 100)},
        {140, true, false, ui::Rect(5, 6, 200, 140)},
        {140, false, false, ui::Rect(5, 6, 200, 100)},
        {40, false, true, ui::Rect(5, 6, 40, 100)},
        {140, true, true, ui::Rect(5, 6, 140, 140)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.imageHeight));
        auto label = std::make_shared<YXTextStyleLabel>("\x02");
        label->setFrame(ui::Rect(5, 6, 200, 100));
        label->setIsAutoAdjustHeight(c.autoHeight);
        label->setIsAutoAdjustWidht(c.autoWidth);
        label->setAttributionImage("p.png", "png", std::nullopt, std::nullopt, 0, ui::Size{c.imageHeight, c.imageHeight});
        label->endAddAttribution();
        EXPECT_EQ(label->frame(), c.expected);
    }
    // Width follows the content both ways.
    for (auto [width, expected] : {std::pair{3.0, 6.0}, std::pair{100.0, 12.0}}) {
        auto plain = std::make_shared<YXTextStyleLabel>("ab");
        plain->setFrame(ui::Rect(0, 0, width, 20));
        plain->setIsAutoAdjustWidht(true);
        plain->endAddAttribution();
        EXPECT_EQ(plain->frame().width(), expected);
    }
}

TEST(RichTextLayoutTest, InitialisersSetTheirDefaults) {
    // Three ways to make a label, with two sets of defaults: without arguments or with a text it
    // gets a font, a colour and control type 1, while a frame alone leaves font and colour unset
    // and the control type at 0. Code that uses the frame form has to set these itself before it
    // relies on them.
    const YXTextStyleLabel made;
    EXPECT_EQ(made.font(), ui::Font::system(12));
    EXPECT_EQ(made.textColor(), ui::Color::blackColor());
    EXPECT_EQ(made.controlType(), 1);
    EXPECT_FALSE(made.text().has_value());
    EXPECT_EQ(made.textParseType(), 0);
    EXPECT_FALSE(made.isParseText() || made.shouldUrlConnection() || made.isAutoAdjustHeight() ||
                 made.isAutoAdjustWidht());
    // There is no list before the first batch or record, so callers have to check for null.
    EXPECT_EQ(made.attributionList(), nullptr);
    EXPECT_EQ(made.imageSize(), ui::Size{});
    const YXTextStyleLabel withText(std::string("你好"));
    EXPECT_EQ(withText.text(), "你好");
    EXPECT_EQ(withText.font(), ui::Font::system(12));
    EXPECT_EQ(withText.controlType(), 1);
    const YXTextStyleLabel framed(ui::Rect(1, 2, 30, 40));
    EXPECT_EQ(framed.frame(), ui::Rect(1, 2, 30, 40));
    EXPECT_FALSE(framed.font().has_value());
    EXPECT_FALSE(framed.textColor().has_value());
    EXPECT_EQ(framed.controlType(), 0) << "decimal run lengths";
}

TEST(RichTextLayoutTest, AFrameInitialisedLabelReadsDecimalLengths) {
    auto label = std::make_shared<YXTextStyleLabel>(ui::Rect(0, 0, 100, 20));
    label->setText(std::string("abcdefghijklmnop"));
    // The same "10" is read twice. Type 0 takes it as decimal and gives a run of 10; type 1 takes
    // it as hex and gives 16, which is exactly the length of the text.
    label->setControl(std::string("10:,,,"));
    label->setTextParseType(YXTextStyleLabel::kParseControl);
    label->setIsParseText(true);
    label->endAddAttribution();
    EXPECT_EQ(describeList(*label), Records{"T(0,10)"});
    label->setControlType(1);
    // Text and control outlive a batch. Just the list is emptied, and ending the batch reads the
    // same control again under the new type.
    label->startAddAttribution();
    label->endAddAttribution();
    EXPECT_EQ(describeList(*label), Records{"T(0,16)"});
    // The HTML form reads nothing.
    label->startAddAttribution();
    label->setTextParseType(YXTextStyleLabel::kParseHTML);
    label->endAddAttribution();
    // The list is empty rather than left as it was: the records of the batch before must not show
    // through when nothing is read.
    EXPECT_EQ(describeList(*label), Records{});
}

TEST(RichTextLayoutTest, ResettingLineHeightsStopsAtTheLineBefore) {
    YXTextStyle first, second, third;
    second.setParentStyle(&first);
    third.setParentStyle(&second);
    first.setLineTag(1);
    first.setLastLineHeight(10);
    second.setLineTag(2);
    second.setLastLineHeight(10);
    third.setLineTag(2);
    third.setLastLineHeight(30);
    third.resetLastLineHeight(&third);
    EXPECT_EQ(second.lastLineHeight(), 30);
    EXPECT_EQ(first.lastLineHeight(), 10) << "another line";
    // The base style answers no to any touch, so code walking a chain can ask every style without
    // knowing its kind.
    YXBaseStyle base;
    EXPECT_FALSE(base.isTouch(ui::Point{0, 0}));
    EXPECT_EQ(base.styleType(), 0);
}

TEST(RichTextLayoutTest, FileNamesAndLineHeights) {
    struct Case {
        const char* text;
        const char* name;
        const char* type;
        const char* png;
    };
    // The name ends at the first dot and the type is all that follows it, so "a.b.gif" has the
    // type "b.gif" and becomes "a.png". Without a dot the name is empty, not the whole text, and
    // replacing the type of "smile" gives ".png".
    const Case cases[] = {
        {"smile.png", "smile", "png", "smile.png"}, {"smile", "", "", ".png"},
        {"a.b.gif", "a", "b.gif", "a.png"},         {".gif", "", "gif", ".png"},
        {"", "", "", ".png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(YXStringCategory::getImageName(c.text), c.name);
        EXPECT_EQ(YXStringCategory::getImageType(c.text), c.type);
        EXPECT_EQ(YXStringCategory::replaceImageType(c.text, "png"), c.png);
    }
    const ui::Font font = ui::Font::system(12);
    // No fake is installed in this test, so these are the real font's numbers, compared with the
    // font's own answers and not with fixed values.
    EXPECT_DOUBLE_EQ(YXFontCategory::ttLineHeight(font), font.lineHeight() + 1);
    EXPECT_EQ(YXStringCategory::sizeWithWidth(std::nullopt, 100, font), ui::Size{});
    // The height limit of 100000 is there to leave just the width as a real bound.
    EXPECT_EQ(YXStringCategory::sizeWithWidth(std::string("ab"), 100, font),
              font.sizeOf("ab", ui::Size{100, 100000}, ui::LineBreakMode::Clip));
}

// --- The run measurer against measuring every prefix -------------------------------------

std::vector<std::string> layOut(const std::string& text, double width, const std::vector<Piece>& runs) {
    // Gives the whole description of the chain, so two layouts count as equal only if parts,
    // rectangles, line tags, heights and end points all agree.
    return describeChain(*makeLabel(text, width, runs));
}

TEST(RichTextSplitTest, TheRunMeasurerSplitsAsEveryPrefixWouldWithTheFake) {
    Installed<FakeMeasurer> fake;
    // Every piece is one UTF-16 unit, so a split at any position falls between characters. The mix
    // has wide and narrow ones, spaces, and the placeholder, which takes no room and so leaves the
    // width of a prefix unchanged.
    const std::vector<std::string> pieces = {"我", "a", "b", " ", "\x02", "好", "W", "1"};
    // A fixed seed: this generator gives the same numbers on each platform, so a failing text
    // comes back on the next run.
    std::mt19937 random(5);
    int compared = 0;
    for (int i = 0; i < 300; ++i) {
        std::string text;
        const int length = 1 + static_cast<int>(random() % 60);
        for (int k = 0; k < length; ++k) text += pieces[random() % pieces.size()];
        const uint32_t units = static_cast<uint32_t>(foundation::utf16Length(text));
        // From 1 to one less than the length, so both runs have text. A text of one or two
        // characters goes into the first run as a whole, and the second is then an empty run at
        // the end.
        const uint32_t split = units > 2 ? 1 + static_cast<uint32_t>(random() % (units - 1)) : units;
        // Two sizes, so that the second run starts in the middle of a line and may also raise it.
        const std::vector<Piece> runs = {{'T', 0, split, 12}, {'T', split, units - split, 14}};
        // The narrowest width holds a 12-point ideograph but not a 14-point one, which tests a run
        // whose first character doesn't fit even on an empty line. The widest takes several words
        // to a line.
        for (double width : {13.0, 25.0, 40.0, 77.5, 160.0}) {
            SCOPED_TRACE(text + " at " + std::to_string(width));
            // Off, the layout measures each prefix and gives the reference; on, the same text and
            // runs go through the run measurer. Both share one fake, so any difference comes from
            // the way of splitting and not from the widths.
            fake->runs = false;
            const auto literal = layOut(text, width, runs);
            fake->runs = true;
            EXPECT_EQ(layOut(text, width, runs), literal);
            ++compared;
        }
    }
    // 300 texts at 5 widths. It guards against loops that end early and pass without comparing
    // anything.
    EXPECT_EQ(compared, 1500);
}

}  // namespace
