// The share screen's length rule, its counter and the edit limit at 140 counted units.
#include "tests/app-shell/ShellTestSupport.h"

#include "account/tools/LMShareViewController.h"
#include "screenbase/LMNavigationController.h"

#include <memory>
#include <string>

namespace {

using namespace shell_test;

// Checks the counting rule by itself first, then its effect on the counter and on typing in a
// presented share screen. The table fits one formula: each wide UTF-16 unit counts 1, narrow
// letters and blanks together count half, rounded up, and text of blanks alone counts 0. So "a 你"
// is 1 for the character plus 1 for two narrow units, and "  hi  " is six narrow units, giving 3.
// The editor tests build on this count, with 140 as the limit.
TEST(ShareWordCount, TheLengthRule) {
    const struct {
        const char* what;
        std::string text;
        int count;
    } cases[] = {
        {"empty", "", 0},
        {"blanks only", "   \t ", 0},
        {"three narrow letters", "abc", 2},
        {"two narrow letters", "ab", 1},
        {"two Chinese characters", "你好", 2},
        {"narrow, blank, Chinese", "a 你", 2},
        {"two narrow with a blank between", "a b", 2},
        {"one narrow", "x", 1},
        {"a character outside the plane counts its two units", "😀", 2},
        {"outside the plane with narrow letters", "😀ab", 3},
        {"a no-break space is wide", "\u00a0", 1},
        {"blanks around a word", "  hi  ", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LMShareViewController::nimbraCountWord(c.text), c.count);
    }
}

// Each test runs in an application launched past its splash. The screen is presented from whatever
// is on top, so a test that shows several has to dismiss one before presenting the next.
class ShareEditorTest : public LaunchedShellTest {
protected:
    void SetUp() override {
        LaunchedShellTest::SetUp();
        launchPastSplash();
    }
    // A share screen of no service (nothing binds) with the text, presented like the openers do.
    std::shared_ptr<LMShareViewController> present(const std::string& text) {
        auto screen = std::make_shared<LMShareViewController>();
        screen->setShareText(text);
        auto navigation = std::make_shared<LMNavigationController>(screen);
        top()->presentViewController(navigation, false);
        driver->advance(0.5);
        return screen;
    }
    static std::string repeat(const char* piece, int times) {
        std::string text;
        for (int i = 0; i < times; ++i) text += piece;
        return text;
    }
    std::string counter(LMShareViewController& screen) { return screen.wordCountLabel()->text(); }
};

TEST_F(ShareEditorTest, TheCounterAndTheEditLimit) {
    const struct {
        const char* what;
        std::string text;
        std::string counter;
        // The counter shows 140 less the count, but not below 0: "abc" counts 2 and leaves 138,
        // while 141 characters still show 0. Typing is judged by the text before the change, so
        // 139 accepts one more and 140 does not. In the last row 280 letters count as 140.
        bool typingAccepted;
    } cases[] = {
        {"empty", "", "还可以输入140字", true},
        {"blanks only", "    ", "还可以输入140字", true},
        {"three letters", "abc", "还可以输入138字", true},
        {"139", repeat("字", 139), "还可以输入1字", true},
        {"exactly 140", repeat("字", 140), "还可以输入0字", false},
        {"141 after a paste", repeat("字", 141), "还可以输入0字", false},
        {"140 of letters", repeat("ab", 140), "还可以输入0字", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto screen = present(c.text);
        EXPECT_EQ(counter(*screen), c.counter);
        auto& editor = *screen->inputTextView();
        // An empty range at the end, measured in UTF-16 units, stands for typing after the last
        // character.
        const auto end = foundation::Utf16Range{foundation::utf16Length(c.text), 0};
        EXPECT_EQ(screen->textViewShouldChangeTextInRange(editor, end, "x"), c.typingAccepted);
        // Empty text has nothing to delete, and location - 1 would fall below zero.
        if (!c.text.empty()) {
            EXPECT_TRUE(screen->textViewShouldChangeTextInRange(editor, {end.location - 1, 1}, ""))
                << "deleting is always accepted";
        }
        screen->dismissViewControllerAnimated(false);
        driver->advance(0.5);
    }
}

TEST_F(ShareEditorTest, TypingRecountsAndThePasteCanPassTheLimit) {
    auto screen = present(repeat("字", 139));
    // The editor is in editing as soon as the screen is shown, so the text can be typed without a
    // tap.
    ASSERT_TRUE(screen->inputTextView()->isEditing());
    driver->typeText("好");
    EXPECT_EQ(screen->inputTextView()->text(), repeat("字", 139) + "好");
    EXPECT_EQ(counter(*screen), "还可以输入0字");
    driver->typeText("多");
    EXPECT_EQ(foundation::utf16Length(screen->inputTextView()->text()), 140u) << "refused at 140";
    // One paste before the limit carries the text past it; the counter stops at 0.
    screen->dismissViewControllerAnimated(false);
    driver->advance(0.5);
    screen = present(repeat("字", 138));
    // The text counts 138 before the insertion, which is under the limit, so all three characters
    // go in and make 141.
    screen->inputTextView()->insertText("一二三");
    EXPECT_EQ(LMShareViewController::nimbraCountWord(screen->inputTextView()->text()), 141);
    EXPECT_EQ(counter(*screen), "还可以输入0字");
}

TEST_F(ShareEditorTest, TheStripAndItsLabels) {
    auto screen = present("abc");
    EXPECT_EQ(screen->title(), "分享");
    EXPECT_EQ(screen->inputTextView()->inputAccessoryView(), screen->keyHeadView());
    EXPECT_EQ(screen->keyHeadView()->frame().size, (ui::Size{320, 33}));
    // Both labels fit the 320 by 33 strip without touching: the first ends at 85, the second runs
    // from 182 to 315, and both end at 27 downwards.
    EXPECT_EQ(screen->bangdingLabel()->frame(), ui::Rect(20, 6, 65, 21));
    EXPECT_EQ(screen->wordCountLabel()->frame(), ui::Rect(182, 6, 133, 21));
    EXPECT_FALSE(screen->isBand());
    // The keyboard shrinks the editor above it.
    EXPECT_EQ(screen->inputTextView()->frame().x(), 10);
    // Only the left edge and the width are checked, since the height depends on the keyboard; 10
    // plus 300 leaves a margin of 10 on the right too.
    EXPECT_EQ(screen->inputTextView()->frame().width(), 300);
}

}  // namespace
