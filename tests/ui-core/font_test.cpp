/*
 * Checks text measuring against exact numbers, which is possible because the font configuration is
 * pinned. The tests build on one another's facts: a CJK character is as wide as the font size, and
 * a line is as high as lineHeight(). Expected sizes for wrapped and truncated text are then worked
 * out from these two. Lookup by name is checked last, including names that have no font.
 */
#include "platform/ui/Font.h"

#include <gtest/gtest.h>

using namespace ui;

namespace {

// The exact widths below hold only under the pinned configuration, so look at this test first when
// many others fail together.
TEST(FontTest, TheConfigurationIsPinned) { EXPECT_TRUE(fontsArePinned()); }

TEST(FontTest, OneCjkCharacterIsOneEmWide) {
    const Size size = Font::system(12).sizeOf("我");
    EXPECT_DOUBLE_EQ(size.width, 12.0);
    EXPECT_DOUBLE_EQ(Font::system(16).sizeOf("我们").width, 32.0);
    EXPECT_DOUBLE_EQ(size.height, Font::system(12).lineHeight());
}

TEST(FontTest, PicturePlaceholderTakesNoRoom) {
    const Font font = Font::system(12);
    EXPECT_DOUBLE_EQ(font.sizeOf("\x02").width, 0.0);
    // The literal is split because a hex escape takes in every hex digit that follows: written in
    // one piece, "\x02c" would be the single character 0x2c.
    EXPECT_DOUBLE_EQ(font.sizeOf("ab\x02\x02" "c").width, font.sizeOf("abc").width);
    EXPECT_DOUBLE_EQ(font.sizeOf("我\x02").width, 12.0);
}

TEST(FontTest, MeasuresAreTheSameEveryTime) {
    const std::string text = "Hello 世界, 12345 — WenQuanYi";
    const Size first = Font::boldSystem(14).sizeOf(text, Size{100, 1000});
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Font::boldSystem(14).sizeOf(text, Size{100, 1000}), first);
}

TEST(FontTest, MetricsGiveTheLineHeight) {
    const Font font = Font::system(12);
    EXPECT_GT(font.ascender(), 0);
    EXPECT_LT(font.descender(), 0);
    // The descender is negative, so subtracting it adds the part below the baseline.
    EXPECT_DOUBLE_EQ(font.lineHeight(), font.ascender() - font.descender());
    EXPECT_NEAR(Font::system(24).lineHeight(), 2 * font.lineHeight(), 1e-6);
}

TEST(FontTest, ConstrainedMeasuringBreaksIntoLines) {
    const Font font = Font::system(12);
    const double line = font.lineHeight();
    struct Case {
        const char* text;
        Size constraint;
        LineBreakMode mode;
        // A width of -1 means that no exact width is expected; the result then only has to stay
        // within the constraint.
        Size expected;
    };
    const Case cases[] = {
        // Four CJK characters, two fit in 30 points: two lines of 24.
        {"我我我我", {30, 1000}, LineBreakMode::WordWrap, {24, 2 * line}},
        // The height keeps only the lines that fit, but always one.
        {"我我我我", {30, line * 1.5}, LineBreakMode::WordWrap, {24, line}},
        {"我我我我", {30, 1}, LineBreakMode::WordWrap, {24, line}},
        // Clipping lines break the same way (the rich-text layout relies on it).
        {"我我我我", {30, 1000}, LineBreakMode::Clip, {24, 2 * line}},
        // A room narrower than one character still places one per line.
        {"我我我", {5, 1000}, LineBreakMode::WordWrap, {12, 3 * line}},
        // A truncating mode shortens the last kept line to the width.
        {"我我我我我我", {40, 1}, LineBreakMode::TailTruncation, {-1, line}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Size size = font.sizeOf(c.text, c.constraint, c.mode);
        // A truncated line's width depends on the shortening mark and on how many characters are
        // left, so only its upper bound is checked.
        if (c.expected.width >= 0) EXPECT_DOUBLE_EQ(size.width, c.expected.width);
        else EXPECT_LE(size.width, c.constraint.width);
        EXPECT_NEAR(size.height, c.expected.height, 1e-6);
    }
}

TEST(FontTest, WordWrapKeepsWordsWholeAndCharacterWrapDoesNot) {
    const Font font = Font::system(12);
    // Just enough room for "hello wor"; the extra half point keeps rounding from pushing out the
    // last letter. Word wrap must then move "world" down whole, while character wrap splits it
    // into "wor" and "ld".
    const double width = font.sizeOf("hello wor").width + 0.5;
    const Size words = font.sizeOf("hello world", Size{width, 1000}, LineBreakMode::WordWrap);
    const Size chars = font.sizeOf("hello world", Size{width, 1000}, LineBreakMode::CharacterWrap);
    EXPECT_NEAR(words.height, 2 * font.lineHeight(), 1e-6);
    EXPECT_NEAR(chars.height, 2 * font.lineHeight(), 1e-6);
    EXPECT_LT(words.width, chars.width);  // "hello" alone vs "hello wor"
}

TEST(FontTest, EmptyTextMeasuresNothing) {
    EXPECT_EQ(Font::system(12).sizeOf(""), Size{});
    // Empty text has no height either, unlike other text, which keeps one line however small the
    // room.
    EXPECT_EQ(Font::system(12).sizeOf("", Size{100, 100}), Size{});
}

TEST(FontTest, NamedFontsExistOnlyWhenConfigured) {
    const Font system = Font::system(12);
    // The name a font reports must work for looking it up again, and the result must equal the
    // same font at the new size.
    auto again = Font::named(system.name(), 14);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, system.withSize(14));
    auto bold = Font::named(Font::boldSystem(10).name(), 10);
    ASSERT_TRUE(bold.has_value());
    EXPECT_TRUE(bold->isBold());
    // The face names the screens use map onto the pinned face.
    EXPECT_TRUE(Font::named("Marker Felt", 12).has_value());
    EXPECT_DOUBLE_EQ(Font::named("Marker Felt", 12)->sizeOf("我").width, 12.0);
    // An unknown name gives an empty optional and not a substitute font, so callers must check
    // before using the result.
    EXPECT_FALSE(Font::named("No Such Face", 12).has_value());
    EXPECT_FALSE(Font::named("", 12).has_value());
}

}  // namespace
