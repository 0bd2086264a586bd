// The kit keyboard and its holder: attached as input view with or without the tool bar,
// keys typing into the responder, the input modes, the tool bar's done button and voice
// input behind the record delegate.
#include "tests/app-widgets/WidgetTestSupport.h"

#include "textinput/InputKeyboardView.h"
#include "textinput/iFlyInputUtil.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace widget_test;
using foundation::Json;
using ui::Rect;

// Drives the kit keyboard inside a test window and checks what ends up in the field. The typing
// tests share one path: build a keyboard with its settings, attach it to a field, tap the field so
// it edits, let time pass, then find keys by title and tap them. Looking keys up by title also
// shows the keyboard's state, since the mode key and the voice key change title with it. Speech is
// fed in by hand through the one dictation that is listening, and a delegate with a fixed answer
// decides whether recording may start.
class Refusing : public InputKeyboardRecordDelegate {
public:
    bool shouldRecordStart() override {
        ++asked;
        return answer;
    }
    // A refusal unless the test changes it; the voice test sets it for each case before the key is
    // pressed.
    bool answer = false;
    // Counted apart from the answer, so a refused press can still be seen to have asked exactly
    // once.
    int asked = 0;
};

class KeyboardTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        uitest::virtualMainLoop();
        kits::Dictation::setServiceRoot("");
    }
    // Settings go in at construction, so a test that varies them makes a new keyboard for each
    // case. The size matches the holder's own keyboard.
    std::shared_ptr<InputKeyboardView> makeKeyboard(kits::InputKeyboardSettings settings = {}) {
        return std::make_shared<InputKeyboardView>(Rect(0, 0, 320, 216), nullptr, settings);
    }
    // The window holds the field as well as the caller. To make a field really go, a test must
    // both remove it from its superview and drop its own pointer.
    std::shared_ptr<ui::TextField> addField(double y) {
        auto field = std::make_shared<ui::TextField>(Rect(10, y, 300, 30));
        window->addSubview(field);
        return field;
    }
    // Taps the key with that title on the keyboard.
    bool press(const std::string& title) {
        // A missing key gives false instead of a null dereference, so a caller's ASSERT_TRUE
        // covers both a key that is not shown and a tap that does not land.
        ui::View* key = driver->findByTitle(title);
        return key && driver->tap(*key);
    }
    std::string modeKeyTitle() {
        // Tells the current mode by the mode key, whose title names the mode that comes next. An
        // empty result means none of the three titles is on screen, which is how the tests
        // recognise a hidden mode key.
        for (const char* name : {"abc", "123", "#+="})
            if (driver->findByTitle(name)) return name;
        return "";
    }
};

TEST_F(KeyboardTest, TheHolderMakesOneKeyboardWithItsSettings) {
    iFlyInputUtil& holder = iFlyInputUtil::sharedInstance();
    EXPECT_EQ(&holder, &iFlyInputUtil::sharedInstance());
    auto keyboard = holder.getKeyboardView();
    ASSERT_TRUE(keyboard);
    EXPECT_EQ(keyboard, holder.getKeyboardView());
    EXPECT_EQ(keyboard->frame(), Rect(0, 0, 320, 216));
    EXPECT_EQ(keyboard->responder(), nullptr);
    EXPECT_FALSE(keyboard->settings().voiceLanguage);
    EXPECT_TRUE(keyboard->settings().filterVoiceEndMarks);
    // The numbers are modes in the order the mode key visits them: 1 is letters, 0 digits, 2
    // symbols. Letters come first here, so the keyboard starts with them.
    EXPECT_EQ(keyboard->settings().inputModes, (std::vector<int>{1, 0, 2}));
    EXPECT_EQ(keyboard->inputMode(), kits::InputKeyboardSettings::kLetters);
    EXPECT_EQ(keyboard->recordDelegate(), &holder);
}

TEST_F(KeyboardTest, AttachedWithOrWithoutTheToolBar) {
    auto keyboard = makeKeyboard();
    // One keyboard serves both passes. The second attaches it to a new field without the bar, so a
    // bar left over from the first pass would show up in the accessory view and in the height.
    for (bool toolBar : {true, false}) {
        SCOPED_TRACE(toolBar ? "tool bar" : "keys only");
        auto field = addField(100);
        keyboard->attach(*field, toolBar);
        EXPECT_EQ(field->inputView(), keyboard);
        EXPECT_EQ(field->inputAccessoryView(), toolBar ? keyboard->toolBar() : nullptr);
        driver->tap(*field);
        driver->advance(0.5);
        ui::Keyboard& shown = window->keyboard();
        ASSERT_TRUE(shown.isVisible());
        EXPECT_TRUE(keyboard->isDescendantOf(shown.view()));
        EXPECT_EQ(shown.frame().height(), 216 + (toolBar ? InputKeyboardView::kToolBarHeight : 0));
        // The tool bar adds to the height of the shown keyboard but not to this view, whose own
        // size stays the same in both passes.
        EXPECT_EQ(keyboard->bounds().size, (ui::Size{320, 216}));
        field->resignFirstResponder();
        driver->advance(0.5);
        field->removeFromSuperview();
    }
    // The text view is not put in the window; only the wiring that attach does for this second
    // kind of input is checked.
    auto text = std::make_shared<ui::TextView>(Rect(10, 10, 300, 80));
    keyboard->attach(*text, true);
    EXPECT_EQ(text->inputView(), keyboard);
    EXPECT_EQ(text->inputAccessoryView(), keyboard->toolBar());
}

TEST_F(KeyboardTest, KeysTypeIntoTheEditingResponder) {
    auto keyboard = makeKeyboard();
    auto a = addField(60), b = addField(100);
    keyboard->attach(*a, true);
    keyboard->attach(*b, true);
    driver->tap(*a);
    driver->advance(0.5);
    // The e is typed and then deleted, so five presses leave "qw " with its trailing space.
    for (const char* key : {"q", "w", InputKeyboardView::kSpaceTitle, "e", InputKeyboardView::kDeleteTitle})
        ASSERT_TRUE(press(key)) << key;
    EXPECT_EQ(a->text(), "qw ");
    // Pointed at b, which is not editing: the keys keep typing into the editing field.
    keyboard->changeResponder(b.get());
    EXPECT_EQ(keyboard->responder(), b.get());
    ASSERT_TRUE(press("r"));
    EXPECT_EQ(a->text(), "qw r");
    EXPECT_EQ(b->text(), "");
    // Only now does editing move from a to b, and the next key follows it.
    driver->tap(*b);
    driver->advance(0.5);
    ASSERT_TRUE(press("t"));
    EXPECT_EQ(b->text(), "t");
    // A responder that goes is forgotten.
    b->resignFirstResponder();
    b->removeFromSuperview();
    // With the window's hold gone too, this drops the last pointer to the field. The null
    // responder that follows shows that the keyboard does not keep its responder alive.
    b.reset();
    EXPECT_EQ(keyboard->responder(), nullptr);
    keyboard->typeText("x");  // nothing edits: nowhere to type
    EXPECT_EQ(a->text(), "qw r");
}

// Counts the returns that reach the field's delegate and answers false to each, so the test can
// tell that the key asks the delegate and leaves the text empty.
class ReturnCounter : public ui::TextFieldDelegate {
public:
    bool textFieldShouldReturn(ui::TextField&) override {
        ++returns;
        return false;
    }
    int returns = 0;
};

TEST_F(KeyboardTest, ReturnAndDone) {
    auto keyboard = makeKeyboard();
    auto field = addField(100);
    ReturnCounter counter;
    field->setDelegate(&counter);
    keyboard->attach(*field, true);
    driver->tap(*field);
    driver->advance(0.5);
    ASSERT_TRUE(press(InputKeyboardView::kReturnTitle));
    EXPECT_EQ(counter.returns, 1);
    EXPECT_EQ(field->text(), "");
    ASSERT_TRUE(press(InputKeyboardView::kDoneTitle));
    driver->advance(0.5);
    EXPECT_FALSE(field->isEditing());
    EXPECT_FALSE(window->keyboard().isVisible());
    // The window still holds the field after the test body, while the counter lives on the stack;
    // clearing the delegate keeps the field from pointing at a dead object.
    field->setDelegate(nullptr);
}

// Each case lists one step more than it has usable modes, to show that the round starts again.
// With {1, 0, 2} the first keys are q, 1, [ and then q once more. An empty list falls back to
// letters, and {7, 2, -1} keeps only the symbols; with a single mode left there is no mode key.
TEST_F(KeyboardTest, TheModeKeyGoesThroughTheSettingsModes) {
    const struct {
        const char* what;
        std::vector<int> modes;
        // The first key of each mode in turn, and the mode key's title there ("" hidden).
        std::vector<std::pair<std::string, std::string>> steps;
    } cases[] = {
        {"letters, digits, symbols", {1, 0, 2}, {{"q", "123"}, {"1", "#+="}, {"[", "abc"}, {"q", "123"}}},
        {"digits first", {0, 1}, {{"1", "abc"}, {"q", "123"}, {"1", "abc"}}},
        {"no modes: letters only", {}, {{"q", ""}, {"q", ""}}},
        {"unknown modes are left out", {7, 2, -1}, {{"[", ""}, {"[", ""}}},
    };
    auto field = addField(100);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kits::InputKeyboardSettings settings;
        settings.inputModes = c.modes;
        auto keyboard = makeKeyboard(settings);
        keyboard->attach(*field, false);
        driver->tap(*field);
        driver->advance(0.5);
        for (const auto& [firstKey, modeTitle] : c.steps) {
            EXPECT_TRUE(driver->findByTitle(firstKey)) << firstKey;
            EXPECT_EQ(modeKeyTitle(), modeTitle);
            // Called directly because the cases with a single mode have no mode key to tap; there
            // the call must leave the keys as they are.
            keyboard->nextMode();
            driver->settle();
        }
        field->resignFirstResponder();
        driver->advance(0.5);
    }
}

TEST_F(KeyboardTest, VoiceInputAsksTheRecordDelegateAndTypesWhatIsHeard) {
    const struct {
        const char* what;
        bool allowed;
        bool voiceLanguage;
        bool filterMarks;
        std::string typed;
    } cases[] = {
        {"refused: nothing records", false, false, true, ""},
        {"end marks filtered", true, false, true, "你好世界"},
        {"end marks kept, language named", true, true, false, "你好。世界，"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kits::InputKeyboardSettings settings;
        settings.voiceLanguage = c.voiceLanguage;
        settings.filterVoiceEndMarks = c.filterMarks;
        auto keyboard = makeKeyboard(settings);
        // A new delegate for each case starts its count at zero, so one ask is expected every
        // time.
        Refusing delegate;
        delegate.answer = c.allowed;
        keyboard->setRecordDelegate(&delegate);
        auto field = addField(100);
        keyboard->attach(*field, false);
        driver->tap(*field);
        driver->advance(0.5);
        ASSERT_TRUE(press(InputKeyboardView::kVoiceTitle));
        EXPECT_EQ(delegate.asked, 1);
        kits::Dictation* voice = kits::Dictation::listening();
        EXPECT_EQ(voice != nullptr, c.allowed);
        if (voice) {
            EXPECT_EQ(voice, keyboard->voiceInput());
            // The language is sent only when the setting is on; otherwise the parameter must be
            // absent, not empty.
            EXPECT_EQ(voice->parameter("language"), c.voiceLanguage ? std::optional<std::string>("zh_cn") : std::nullopt);
            EXPECT_TRUE(driver->findByTitle(InputKeyboardView::kListeningTitle));
            // Each key is a piece of heard text. With filtering on, the mark at the end of every
            // piece goes, not just the last one: "你好。" and "世界，" become "你好世界".
            Json pieces = Json::object();
            pieces["你好。"] = 90;
            pieces["世界，"] = 80;
            voice->deliverResults({pieces});
            // Code 0 with no description is an ordinary end; the key then shows its voice title
            // again.
            voice->deliverEnd({0, ""});
            driver->settle();
            EXPECT_TRUE(driver->findByTitle(InputKeyboardView::kVoiceTitle));
        }
        EXPECT_EQ(field->text(), c.typed);
        field->resignFirstResponder();
        driver->advance(0.5);
        field->removeFromSuperview();
    }
}

// No record delegate is set here, and the keyboard records without asking anyone. The key's title
// changes while it listens, so the second press has to look for the other title.
TEST_F(KeyboardTest, TheVoiceKeyStopsListeningWhenPressedAgain) {
    auto keyboard = makeKeyboard();
    auto field = addField(100);
    keyboard->attach(*field, false);
    driver->tap(*field);
    driver->advance(0.5);
    ASSERT_TRUE(press(InputKeyboardView::kVoiceTitle));
    ASSERT_TRUE(kits::Dictation::listening());
    ASSERT_TRUE(press(InputKeyboardView::kListeningTitle));
    // Checked before the loop settles: the press itself stops the dictation, not some later step.
    EXPECT_EQ(kits::Dictation::listening(), nullptr);
    driver->settle();
    EXPECT_TRUE(driver->findByTitle(InputKeyboardView::kVoiceTitle));
    EXPECT_EQ(field->text(), "");
}

}  // namespace
