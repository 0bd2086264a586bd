// A 64 KiB run (ideographs, Latin words, faces' placeholders) needs a few layout passes
// at most, counted through the measurer: the run measurer, not one measure per prefix.
#include "richtext/YXTextStyleLabel.h"
#include "tests/rich-text/RichTextSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using richtext::FakeMeasurer;
using richtext::Installed;

// Lays out one attribution over the whole text. The range length is in UTF-16 units, so 65556
// bytes of ideographs make a run of 21852 units; a byte count would reach past the end of the
// text.
std::shared_ptr<YXTextStyleLabel> runOf(const std::string& text, double width) {
    auto label = std::make_shared<YXTextStyleLabel>(text);
    label->setFrame(ui::Rect(0, 0, width, 10));
    label->setAttributionText(ui::Font::system(12), ui::Color::redColor(),
                              YXRange{0, static_cast<uint32_t>(foundation::utf16Length(text))});
    label->endAddAttribution();
    return label;
}

TEST(RichTextSplitTest, LongRunsNeedAFewPassesAtMost) {
    // The loops below compare bytes, and each stops at the first whole phrase at or past 65536.
    std::string cjk, latin, placeholders;
    while (cjk.size() < 65536) cjk += "我们在直播间聊天，";
    while (latin.size() < 65536) latin += "words of a chat line, ";
    while (placeholders.size() < 65536) placeholders += "我\x02\x02\x02\x02\x02\x02\x02";
    struct Case {
        const char* name;
        // Held by reference, so copying a Case still points at the same string; the data()
        // comparison further down depends on that.
        const std::string& text;
    };
    const Case cases[] = {{"ideographs", cjk}, {"Latin words", latin}, {"placeholders", placeholders}};
    {
        Installed<FakeMeasurer> fake;
        for (const Case& c : cases) {
            for (double width : {40.0, 320.0}) {
                SCOPED_TRACE(std::string(c.name) + " (fake) at " + std::to_string(width));
                // Cleared before each label is built, so the limit of 6 applies to one text at one
                // width.
                fake->sizeCalls = fake->runCalls = fake->linesCalls = 0;
                auto label = runOf(c.text, width);
                EXPECT_LE(fake->sizeCalls + fake->runCalls + fake->linesCalls, 6);
                // Read after the counters, so its own work is not counted; a positive height shows
                // that something was laid out.
                EXPECT_GT(label->contentHeight(), 0);
            }
        }
    }
    // Pango takes a while over 64 KiB: two of them, each at the width where it wraps most.
    Installed<richtext::CountingMeasurer> pango;
    for (const Case& c : {cases[0], cases[1]}) {
        // A list of one width: 320 for the Latin words, 40 for the ideographs.
        for (double width : {c.text.data() == latin.data() ? 320.0 : 40.0}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(width));
            pango->passes = 0;
            auto label = runOf(c.text, width);
            EXPECT_LE(pango->passes, 6);
            auto* style = dynamic_cast<const YXTextStyle*>(label->rootStyle().get());
            ASSERT_NE(style, nullptr);
            // All three pieces must exist, so a low count cannot come from a run that was never
            // split.
            EXPECT_TRUE(style->firstText() && style->middleText() && style->endText());
            std::printf("%s at %.0f: %d layout passes\n", c.name, width, pango->passes.load());
        }
    }
}

}  // namespace
