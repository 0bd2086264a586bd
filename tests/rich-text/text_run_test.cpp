// ui::TextRun against Font::sizeOf on the pinned font: whatever the run says it knows
// (one line with its size, or more lines) is what measuring the characters says; what it
// cannot know (separators, tabs, clusters, right-to-left text) it leaves to measuring.
#include "platform/ui/TextRun.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using ui::Font;
using ui::Size;
using ui::TextRun;
using Fit = TextRun::Fit;

constexpr double kLimit = 100000;

Size measured(const TextRun& run, size_t from, size_t to, double width) {
    const std::string part = run.text().substr(run.byteOffset(from), run.byteOffset(to) - run.byteOffset(from));
    return run.font().sizeOf(part, Size{width, kLimit}, ui::LineBreakMode::Clip);
}

// Every claim the run makes about a range holds for the measured characters.
void expectClaimsHold(const TextRun& run, double width) {
    for (size_t from = 0; from < run.characterCount(); ++from) {
        for (size_t to = from + 1; to <= run.characterCount(); ++to) {
            Size size;
            const Fit fit = run.fitOnOneLine(from, to, width, &size);
            if (fit == Fit::Unknown) continue;
            const Size real = measured(run, from, to, width);
            SCOPED_TRACE("[" + std::to_string(from) + "," + std::to_string(to) + ") at " + std::to_string(width));
            if (fit == Fit::OneLine) {
                EXPECT_EQ(size, real);
            } else {
                EXPECT_GE(real.height, 2 * run.lineHeight());
            }
        }
    }
}

TEST(TextRunTest, WhatItKnowsIsWhatMeasuringSays) {
    const Font font = Font::system(12);
    const char* texts[] = {
        "hello world foo bar",  // word wrapping
        "你好世界，我们在这里。",
        "ab  cd   ef",          // white space that may hang at a line's end
        "a\x02\x02\x62\x02",    // placeholders take no room
        "end.  Next 一二 三",
        "\xE3\x80\x80\xE3\x80\x80x",  // ideographic spaces
        "w!M(x)\"q\"",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const TextRun run(text, font);
        for (double width : {1.0, 7.5, 13.0, 20.2, 33.0, 64.0, 200.0}) expectClaimsHold(run, width);
    }
}

TEST(TextRunTest, RandomChatLikeTexts) {
    const std::vector<std::string> pieces = {"我", "好", "a", "W", "i", " ", " ", "，", "\x02", "1", "-", "!", "(", "\xC2\xA0"};
    std::mt19937 random(17);
    for (double size : {12.0, 15.0}) {
        const Font font = Font::system(size);
        for (int i = 0; i < 60; ++i) {
            std::string text;
            const int length = 2 + static_cast<int>(random() % 12);
            for (int k = 0; k < length; ++k) text += pieces[random() % pieces.size()];
            SCOPED_TRACE(text);
            const TextRun run(text, font);
            for (double width : {4.0, 15.5, 31.0, 52.7}) expectClaimsHold(run, width);
        }
    }
}

TEST(TextRunTest, WhatItLeavesToMeasuring) {
    const Font font = Font::system(12);
    struct Case {
        const char* text;
        size_t from, to;
        Fit expected;
    };
    const Case cases[] = {
        {"ab\ncd", 0, 5, Fit::MoreLines},  // a forced break inside
        {"ab\n", 0, 3, Fit::Unknown},      // a separator at the end
        {"a\tb", 0, 3, Fit::Unknown},      // tab stops
        {"e\xCC\x81x", 0, 2, Fit::Unknown},  // half a cluster
        {"\xD7\x90\xD7\x91", 0, 2, Fit::Unknown},  // right to left
        {"\xFF" "ab", 0, 3, Fit::Unknown},  // not UTF-8
        {"abc", 1, 1, Fit::OneLine},
        {"abc", 0, 3, Fit::OneLine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TextRun run(c.text, font);
        EXPECT_EQ(run.fitOnOneLine(c.from, c.to, 300, nullptr), c.expected);
    }
    const TextRun run("ab\ncd", font);
    EXPECT_TRUE(run.plain(0, 2));
    EXPECT_FALSE(run.plain(0, 3));
    EXPECT_EQ(run.characterCount(), 5u);
    EXPECT_EQ(run.byteOffset(5), 5u);
    EXPECT_DOUBLE_EQ(run.width(0, 2), font.sizeOf("ab").width);
}

TEST(TextRunTest, LinesAtAWidthMeasureAsSizeOfDoes) {
    const Font font = Font::system(14);
    std::string text;
    for (int i = 0; i < 40; ++i) text += i % 3 ? "直播间" : " chat line ";
    const TextRun run(text, font);
    for (double width : {30.0, 90.0, 333.0}) {
        for (size_t from : {size_t{0}, size_t{7}, run.characterCount() - 3}) {
            SCOPED_TRACE(std::to_string(width) + " from " + std::to_string(from));
            const TextRun::Lines lines = run.linesAt(from, width, kLimit);
            EXPECT_EQ(lines.size, measured(run, from, run.characterCount(), width));
            ASSERT_FALSE(lines.starts.empty());
            EXPECT_EQ(lines.starts.front(), from);
            EXPECT_TRUE(lines.uniform);
            EXPECT_DOUBLE_EQ(lines.size.height, static_cast<double>(lines.starts.size()) * run.lineHeight());
            // Each line laid out alone takes one line.
            for (size_t i = 0; i + 1 < lines.starts.size(); ++i) {
                EXPECT_LE(measured(run, lines.starts[i], lines.starts[i + 1], width).height, run.lineHeight());
            }
        }
    }
    // Kept lines stop at the height limit, as sizeOf keeps them.
    const TextRun::Lines capped = run.linesAt(0, 30, 50);
    EXPECT_EQ(capped.size, font.sizeOf(text, Size{30, 50}, ui::LineBreakMode::Clip));
    EXPECT_EQ(capped.starts.size(), static_cast<size_t>(50 / run.lineHeight()));
    EXPECT_TRUE(run.linesAt(run.characterCount(), 30, kLimit).starts.empty());
}

}  // namespace
