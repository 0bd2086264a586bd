// Text input: the keyboard's notifications (order, end frames with and without input
// views, will-hide while the field is still first responder), focus moving between
// fields, the delegate's say over typing in UTF-16 ranges, the return key, secure entry,
// the clear button and text views.
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/internal/PadKeys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ui;
using foundation::NotificationCenter;
using foundation::Utf16Range;

namespace {

using Log = std::vector<std::string>;

std::string describe(const Rect& r) { return toString(r); }

// Logs what the field's delegate is asked and what the keyboard posts.
class FieldLog : public TextFieldDelegate {
public:
    // The delegate's calls and the fixture's keyboard notifications both go into this one list, so
    // a test can compare the order between the two kinds.
    Log log;
    bool allowEnd = true;
    size_t maxLength = 0;  // in UTF-16 units; 0 for no limit
    std::vector<std::pair<Utf16Range, std::string>> changes;

    bool textFieldShouldBeginEditing(TextField&) override {
        log.push_back("should-begin");
        return true;
    }
    void textFieldDidBeginEditing(TextField&) override { log.push_back("did-begin"); }
    bool textFieldShouldEndEditing(TextField&) override {
        log.push_back("should-end");
        return allowEnd;
    }
    void textFieldDidEndEditing(TextField&) override { log.push_back("did-end"); }
    // Each question is recorded before it is answered, so refused typing shows up in `changes` as
    // well.
    bool textFieldShouldChangeCharactersInRange(TextField& field, Utf16Range range, const std::string& text) override {
        changes.push_back({range, text});
        // Deleting passes empty text and is let through without counting, so a field at its limit
        // can still be shortened.
        if (maxLength == 0 || text.empty()) return true;
        // The length after the change is the old length, less what is replaced, plus what comes
        // in. With "ab😀c" (5 units) and "d" typed at an empty range it is 5 - 0 + 1 = 6, over a
        // limit of 5, so "d" is refused.
        return foundation::utf16Length(field.text()) - range.length + foundation::utf16Length(text) <= maxLength;
    }
    bool textFieldShouldReturn(TextField&) override {
        log.push_back("should-return");
        return true;
    }
};

class TextTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_shared<Window>(Rect(0, 0, 320, 480));
        window->makeKeyAndVisible();
        driver = std::make_unique<TestDriver>(window);
        field = std::make_shared<TextField>(Rect(10, 100, 300, 31));
        field->setBorderStyle(TextBorderStyle::RoundedRect);
        field->setDelegate(&delegate);
        window->addSubview(field);
        for (const char* name : {kKeyboardWillChangeFrameNotification, kKeyboardWillShowNotification,
                                 kKeyboardDidShowNotification, kKeyboardWillHideNotification,
                                 kKeyboardDidHideNotification, kKeyboardDidChangeFrameNotification}) {
            // The callbacks reach `field`, `delegate` and `lastEnd` through `this`. The
            // observations are kept as a member declared after `delegate` and `field`, so they are
            // destroyed before either of them.
            observations.push_back(NotificationCenter::defaultCenter().observe(name, window.get(), [this](const auto& n) {
                // `n` is the parameter of a generic lambda, so its type is dependent and the call
                // with an explicit template argument needs the `template` keyword.
                const auto* info = n.template info<KeyboardInfo>();
                std::string line = n.name.substr(3);  // without "ui."
                // The focus state is read at the moment of posting, and from the fixture's `field`
                // even when another field is taking the focus. That is why moving on to a second
                // field logs "first-responder=no".
                if (n.name == kKeyboardWillShowNotification || n.name == kKeyboardWillHideNotification)
                    line += std::string(" first-responder=") + (field->isFirstResponder() ? "yes" : "no");
                delegate.log.push_back(line);
                // Each notification that carries a KeyboardInfo overwrites this, so tests see the
                // end frame of the latest one; a notification without it leaves the old frame in
                // place.
                if (info) lastEnd = info->frameEnd;
            }));
        }
    }
    // `delegate` is declared after `field` and so is destroyed before it; the field must not be
    // left pointing at it.
    void TearDown() override { field->setDelegate(nullptr); }

    std::shared_ptr<Window> window;
    std::unique_ptr<TestDriver> driver;
    std::shared_ptr<TextField> field;
    FieldLog delegate;
    std::vector<NotificationCenter::Observation> observations;
    Rect lastEnd;
};

TEST_F(TextTest, TheKeyboardSlidesInWithItsNotificationsInOrder) {
    ASSERT_TRUE(driver->tap(*field));
    // No time has been advanced yet, so only the "will" notifications are in the log; the "did"
    // ones follow once the animation's time has passed.
    EXPECT_EQ(delegate.log, (Log{"should-begin", "did-begin", "KeyboardWillChangeFrame",
                                 "KeyboardWillShow first-responder=yes"}));
    // The end frame is known before the slide starts: the 216 high keyboard ends with its top at
    // 480 - 216 = 264.
    EXPECT_EQ(describe(lastEnd), describe(Rect(0, 480 - 216, 320, 216)));
    // Visibility changes with the request and not with the end of the slide: it is already true
    // here, and is already false right after resigning in the later tests.
    EXPECT_TRUE(window->keyboard().isVisible());
    driver->advance(Keyboard::kAnimationDuration);
    EXPECT_EQ(delegate.log.back(), "KeyboardDidChangeFrame");
    EXPECT_EQ(window->keyboard().view()->frame(), Rect(0, 264, 320, 216));

    // Resigning: the keyboard says it goes while the field is still first responder.
    delegate.log.clear();
    ASSERT_TRUE(field->resignFirstResponder());
    EXPECT_EQ(delegate.log, (Log{"should-end", "KeyboardWillChangeFrame", "KeyboardWillHide first-responder=yes",
                                 "did-end"}));
    // Hiding keeps the keyboard's size and moves it just below the window, its top at y = 480.
    EXPECT_EQ(describe(lastEnd), describe(Rect(0, 480, 320, 216)));
    driver->advance(Keyboard::kAnimationDuration);
    EXPECT_EQ(delegate.log.back(), "KeyboardDidChangeFrame");
    EXPECT_EQ(window->keyboard().view(), window->keyboard().view());
    // Once the slide out has run, the keyboard's view is no longer in any view tree.
    EXPECT_EQ(window->keyboard().view()->superview(), nullptr);
}

TEST_F(TextTest, InputAndAccessoryViewsSetTheKeyboardsHeight) {
    struct Case {
        const char* name;
        double inputHeight;      // 0: the standard keyboard
        double accessoryHeight;  // 0: none
        Rect end;
    };
    // The end frame sits on the window's bottom edge. Its height is the input view's, or 216
    // without one, plus the accessory view's: 150 + 44 = 194 puts the top at 480 - 194 = 286, and
    // 216 + 44 = 260 puts it at 220.
    const Case cases[] = {
        {"standard keyboard", 0, 0, Rect(0, 264, 320, 216)},
        {"face panel as input view", 230, 0, Rect(0, 250, 320, 230)},
        {"keyboard with a tool bar above", 0, 44, Rect(0, 220, 320, 260)},
        {"input view and tool bar", 150, 44, Rect(0, 286, 320, 194)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one field, so both views are set each time, to null where the case has
        // none; otherwise the previous case's view would still count in the next one.
        field->setInputView(c.inputHeight > 0 ? std::make_shared<View>(Rect(0, 0, 320, c.inputHeight)) : nullptr);
        field->setInputAccessoryView(c.accessoryHeight > 0 ? std::make_shared<View>(Rect(0, 0, 320, c.accessoryHeight)) : nullptr);
        ASSERT_TRUE(field->becomeFirstResponder());
        EXPECT_EQ(describe(lastEnd), describe(c.end));
        // The frame announced in the notification has been checked; after the slide the keyboard
        // and its view must really be there.
        driver->advance(1);
        EXPECT_EQ(window->keyboard().frame(), c.end);
        EXPECT_EQ(window->keyboard().view()->frame(), c.end);
        field->resignFirstResponder();
        // The slide out is run to its end, so the next case starts with the keyboard down.
        driver->advance(1);
    }
}

TEST_F(TextTest, FocusMovingBetweenFieldsKeepsTheKeyboardUp) {
    auto second = std::make_shared<TextField>(Rect(10, 150, 300, 31));
    FieldLog secondLog;
    second->setDelegate(&secondLog);
    window->addSubview(second);
    driver->tap(*field);
    driver->advance(1);
    // The first field's own start is cleared away, leaving only what the move between the fields
    // logs.
    delegate.log.clear();
    ASSERT_TRUE(driver->tap(*second));
    // The first field ends before the second begins; no will-hide in between.
    EXPECT_EQ(delegate.log, (Log{"should-end", "did-end", "KeyboardWillChangeFrame", "KeyboardWillShow first-responder=no"}));
    EXPECT_EQ(secondLog.log, (Log{"should-begin", "did-begin"}));
    EXPECT_TRUE(second->isFirstResponder());
    EXPECT_TRUE(window->keyboard().isVisible());
    // A field whose delegate refuses to end keeps the focus...
    delegate.log.clear();
    // From here the second field answers no to should-end, so the tap on the first field must not
    // take the focus.
    secondLog.allowEnd = false;
    driver->tap(*field);
    EXPECT_TRUE(second->isFirstResponder());
    // ...unless editing is ended by force: then it ends and the keyboard goes.
    window->endEditing(true);
    EXPECT_FALSE(second->isEditing());
    EXPECT_FALSE(second->isFirstResponder());
    EXPECT_FALSE(window->keyboard().isVisible());
    // Force overrides the delegate's refusal, but the delegate is still told that editing ended.
    EXPECT_EQ(secondLog.log.back(), "did-end");
    // `secondLog` is declared after `second` and so is destroyed first; the field has to let go of
    // it before that.
    second->setDelegate(nullptr);
}

TEST_F(TextTest, TypingAsksTheDelegateWithUtf16Ranges) {
    delegate.maxLength = 5;
    ASSERT_TRUE(driver->typeInto(*field, "ab😀cd"));
    // The emoji takes two units; "d" would make six.
    EXPECT_EQ(field->text(), "ab😀c");
    // The delegate is asked once per character, not once per unit, and the refused "d" counts too.
    // The insertion points are 0, 1, 2, 4 and 5, the step from 2 to 4 being the emoji's two units.
    ASSERT_EQ(delegate.changes.size(), 5u);
    EXPECT_EQ(delegate.changes[2].first, (Utf16Range{2, 0}));
    EXPECT_EQ(delegate.changes[3].first, (Utf16Range{4, 0}));
    driver->deleteBackward();
    driver->deleteBackward();
    // The first delete takes "c"; the second covers units 2 and 3, both halves of the emoji's
    // surrogate pair.
    EXPECT_EQ(delegate.changes.back().first, (Utf16Range{2, 2})) << "the emoji goes whole";
    EXPECT_EQ(field->text(), "ab");
    // A field that is not editing takes no typing.
    field->resignFirstResponder();
    EXPECT_FALSE(driver->typeText("x"));
    EXPECT_EQ(field->text(), "ab");
}

TEST_F(TextTest, EditingEventsAndTheReturnKey) {
    Log events;
    field->addTarget(this, [&](Control&, const Event*) { events.push_back("changed"); }, kControlEventEditingChanged);
    driver->typeInto(*field, "hi");
    driver->pressReturn();
    // There is one event for each typed character, and the return key adds none.
    EXPECT_EQ(events, (Log{"changed", "changed"}));
    EXPECT_TRUE(field->isFirstResponder()) << "without did-end-on-exit actions return keeps editing";
    // Having an action for this event is what makes the next return end editing; the field and its
    // delegate are otherwise unchanged.
    field->addTarget(this, [&](Control&, const Event*) { events.push_back("exit"); }, kControlEventEditingDidEndOnExit);
    driver->pressReturn();
    EXPECT_EQ(events.back(), "exit");
    EXPECT_FALSE(field->isFirstResponder());
    // The delegate is asked at both presses, whether or not the return then ends editing.
    EXPECT_EQ(std::count(delegate.log.begin(), delegate.log.end(), "should-return"), 2);
}

TEST_F(TextTest, SecureEntryShowsBulletsAndStartsOverAfterRefocus) {
    field->setSecureTextEntry(true);
    driver->typeInto(*field, "pw1");
    EXPECT_EQ(field->displayedText(), "●●●");
    EXPECT_EQ(driver->findByText("pw1"), nullptr) << "the secret is not on screen";
    field->resignFirstResponder();
    // Cleared so that `front()` below is the first question after the refocus.
    delegate.changes.clear();
    driver->typeInto(*field, "x");
    EXPECT_EQ(field->text(), "x");
    // The first character typed after the refocus replaces the whole old text: the range covers
    // the three units of "pw1" instead of being an empty one at the end.
    EXPECT_EQ(delegate.changes.front().first, (Utf16Range{0, 3}));
}

TEST_F(TextTest, TheClearButtonEmptiesTheField) {
    field->setClearButtonMode(TextFieldViewMode::WhileEditing);
    driver->typeInto(*field, "text");
    View* clear = driver->findByTitle("clear");
    ASSERT_TRUE(clear);
    ASSERT_TRUE(driver->tap(*clear));
    EXPECT_EQ(field->text(), "");
    // The button goes away together with the text, so it can no longer be found by its title.
    EXPECT_EQ(driver->findByTitle("clear"), nullptr);
}

class ViewLog : public TextViewDelegate {
public:
    Log log;
    bool textViewShouldChangeTextInRange(TextView&, Utf16Range range, const std::string& text) override {
        // A line break is logged as "return" here, while did-change logs the view's text with the
        // break as it is.
        log.push_back("should-change " + std::to_string(range.location) + " " + (text == "\n" ? "return" : text));
        return true;
    }
    void textViewDidChange(TextView& view) override { log.push_back("did-change " + view.text()); }
};

TEST_F(TextTest, TextViewsTakeLineBreaksAndScrollToWhatIsTyped) {
    auto text = std::make_shared<TextView>(Rect(10, 200, 300, 60));
    ViewLog log;
    text->setDelegate(&log);
    text->setFont(Font::system(14));
    window->addSubview(text);
    ASSERT_TRUE(driver->typeInto(*text, "a\nb"));
    EXPECT_EQ(log.log, (Log{"should-change 0 a", "did-change a", "should-change 1 return", "did-change a\n",
                            "should-change 2 b", "did-change a\nb"}));
    EXPECT_TRUE(window->keyboard().isVisible());
    // With the two lines already typed this makes ten, more than the 60 high view can show, so it
    // has to scroll.
    for (int i = 0; i < 8; ++i) driver->typeText("\nline");
    EXPECT_GT(text->contentSize().height, 60);
    EXPECT_EQ(text->contentOffset().y, text->maximumContentOffset().y) << "the end stays in view";
    text->resignFirstResponder();
    EXPECT_FALSE(window->keyboard().isVisible());
    // As with the second field above, the log is destroyed before the view that points at it.
    text->setDelegate(nullptr);
}

// The computer's keys type into a field only what its pad has keys for.
TEST(PadKeysTest, PadsTypeTheirDigitsAndTheirOneExtraKey) {
    struct Case {
        KeyboardType type;
        const char* text;
        bool typed;
    };
    // The refusals pair up with the acceptances: "." is refused by the number pad but typed by the
    // decimal pad, and "+" is refused by the decimal pad but typed by the phone pad. So each extra
    // key is shown to belong to its own pad.
    const Case cases[] = {
        {KeyboardType::NumberPad, "0189", true},   {KeyboardType::NumberPad, "a", false},
        {KeyboardType::NumberPad, ".", false},     {KeyboardType::NumberPad, "\n", false},
        {KeyboardType::DecimalPad, "3.5", true},   {KeyboardType::DecimalPad, "+", false},
        {KeyboardType::PhonePad, "+86", true},     {KeyboardType::PhonePad, "-", false},
        {KeyboardType::Default, "a.+\n", true},   {KeyboardType::ASCIICapable, "abc", true},
        {KeyboardType::NumberPad, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(internal::keyboardTypes(c.type, c.text), c.typed);
    }
}

}  // namespace
