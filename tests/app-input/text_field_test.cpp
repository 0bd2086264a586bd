// The text field and text view of the screens with the kit keyboard and dictation, in the
// launched shell: the input method on and off, the microphone, what a dictation sends, how
// results are appended and how its end is told; pictures of the field with its microphone
// and the kit keyboard, and of the dialog.
#include "tests/app-input/TextInputFixture.h"

#include "screenbase/LMManagerSeam.h"
#include "textinput/XXYTextField.h"
#include "textinput/XXYUiTextView.h"
#include "textinput/iFlyInputUtil.h"
#include "platform/ui/Button.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace text_input_test;

// Covers the text inputs of the screens from creation to the end of a dictation. The stored input
// method decides at creation whether an input gets the kit keyboard, while a separate switch on
// the field decides whether its extension adds a microphone. Dictation goes from the microphone
// through the field's dialog to the single listening dictation; the tests deliver results or an
// end there, let the tip appear, and read text, tip and focus. The fixture also records the room's
// sound levels, which must drop once when listening starts and come back however it ends.
TEST_F(TextInputTest, TheInputMethodChoosesTheKitKeyboard) {
    using Make = std::function<std::shared_ptr<ui::View>()>;
    const ui::Rect frame(10, 80, 300, 30);
    const Make field = [frame] { return std::make_shared<XXYTextField>(frame); };
    // Adding the extension must give the same keyboard and tool bar as the plain constructor, so
    // this and the case before it expect equal rows.
    const Make extended = [frame] {
        auto made = std::make_shared<XXYTextField>(frame);
        made->addTextFieldExtension();
        return made;
    };
    // The only way in the table to get the kit keyboard without its tool bar; with the input
    // method off, the argument makes no difference.
    const Make withoutToolBar = [frame] {
        auto made = std::make_shared<XXYTextField>(frame);
        made->addTextFieldExtension(false);
        return made;
    };
    const Make textView = [] { return std::make_shared<XXYUiTextView>(ui::Rect(10, 80, 300, 90)); };
    const struct {
        const char* what;
        bool chosen;
        Make make;
        bool kit, toolBar;
    } cases[] = {
        {"field, chosen", true, field, true, true},
        {"field, not chosen", false, field, false, false},
        {"field extension, chosen", true, extended, true, true},
        {"field extension, not chosen", false, extended, false, false},
        {"extension without tool bar, chosen", true, withoutToolBar, true, false},
        {"extension without tool bar, not chosen", false, withoutToolBar, false, false},
        {"text view, chosen", true, textView, true, true},
        {"text view, not chosen", false, textView, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Stored before the view is made, because that is when the view picks its keyboard.
        chooseInputMethod(c.chosen);
        auto view = add(c.make());
        // Fields and text views come out of the table as plain views. The cast reaches the
        // interface they share, where the input view and the accessory view can be read.
        auto* input = dynamic_cast<ui::EditableTextInput*>(view.get());
        ASSERT_TRUE(input);
        EXPECT_EQ(input->inputView(), c.kit ? kitKeyboard() : nullptr);
        EXPECT_EQ(input->inputAccessoryView(), c.toolBar ? kitKeyboard()->toolBar() : nullptr);
        // Editing shows the kit keyboard or the system's.
        ASSERT_TRUE(driver->tap(*view));
        driver->advance(0.5);
        // The kit keyboard is in a window only while it is on screen. This shows which keyboard
        // the user really gets, beyond what the properties say.
        EXPECT_EQ(kitKeyboard()->window() != nullptr, c.kit);
        view->resignFirstResponder();
        driver->advance(0.5);
        view->removeFromSuperview();
    }
}

// The call without arguments adds the microphone if the switch is on. The call with a tool bar
// choice does not add it, even with the switch on. The input method has no say in the microphone;
// it only picks the keyboard.
TEST_F(TextInputTest, TheMicrophoneComesWithTheRecognizerSwitch) {
    const struct {
        const char* what;
        bool chosen, useRecognizer;
        std::function<void(XXYTextField&)> extend;
        bool microphone;
    } cases[] = {
        {"switch on, input method off", false, true, [](XXYTextField& f) { f.addTextFieldExtension(); }, true},
        {"switch on, input method on", true, true, [](XXYTextField& f) { f.addTextFieldExtension(); }, true},
        {"switch off", true, false, [](XXYTextField& f) { f.addTextFieldExtension(); }, false},
        {"tool bar choice only", false, true, [](XXYTextField& f) { f.addTextFieldExtension(true); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        chooseInputMethod(c.chosen);
        auto field = add(std::make_shared<XXYTextField>(ui::Rect(10, 80, 300, 30)));
        EXPECT_FALSE(field->isUseIFlyRecognizer());
        // Comes before the extension call: the switch alone adds nothing, and it is the extension
        // that acts on it.
        field->setIsUseIFlyRecognizer(c.useRecognizer);
        c.extend(*field);
        EXPECT_EQ(field->rightView() != nullptr, c.microphone);
        EXPECT_EQ(field->recognizerDialog() != nullptr, c.microphone);
        EXPECT_EQ(field->inputView(), c.chosen ? kitKeyboard() : nullptr);
        field->removeFromSuperview();
    }
}

TEST_F(TextInputTest, TheMicrophoneButtonAndTheDialog) {
    chooseInputMethod(false);
    auto field = add(std::make_shared<XXYTextField>(ui::Rect(10, 80, 250, 30)));
    // Adds the microphone directly, without the switch or the extension.
    field->addIFlyRecognizer();
    auto* microphone = dynamic_cast<ui::Button*>(field->rightView().get());
    ASSERT_TRUE(microphone);
    EXPECT_EQ(field->rightViewMode(), ui::TextFieldViewMode::UnlessEditing);
    EXPECT_EQ(microphone->bounds().size, (ui::Size{30, 30}));
    EXPECT_EQ(microphone->imageForState(ui::kControlStateNormal), ui::Image::named("search_voice.png"));
    EXPECT_EQ(microphone->imageForState(ui::kControlStateHighlighted), ui::Image::named("search_voice_select.png"));
    ASSERT_TRUE(ui::Image::named("search_voice.png"));
    auto dialog = field->recognizerDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->center(), app.window()->bounds().center());
    EXPECT_EQ(dialog->dictation().initParameters(), "appid=7c41d0fa");
    EXPECT_EQ(dialog->delegate(), field.get());

    // A tap on the microphone starts the dictation with the recogniser's parameters.
    ASSERT_TRUE(driver->tap(*microphone));
    driver->settle();
    EXPECT_EQ(kits::Dictation::listening(), &dialog->dictation());
    EXPECT_EQ(dialog->dictation().parameters(), (kits::Dictation::Parameters{
                                                    {"domain", "sms"},
                                                    {"sample_rate", "16000"},
                                                    {"vad_eos", "500"},
                                                    {"vad_bos", "3000"},
                                                    {"asr_ptt", "0"},
                                                }));
    // The dialog is in the window only while the dictation runs; the end delivered below takes it
    // out again.
    EXPECT_EQ(dialog->window(), app.window().get());
    EXPECT_TRUE(driver->findByText(DictationDialogView::kPrompt));
    listening().deliverEnd({0, ""});
    letTipsShow();
    EXPECT_EQ(dialog->window(), nullptr) << "the dialog leaves at the end";
}

TEST_F(TextInputTest, TheMicrophoneTakesTheKeyboardAway) {
    chooseInputMethod(true);
    auto field = dictationField("abc");
    ASSERT_TRUE(driver->tap(*field));
    driver->advance(0.5);
    ASSERT_TRUE(field->isEditing());
    // The right view is hidden by layout, so the layout has to run before visibility is checked.
    app.window()->layoutIfNeeded();
    EXPECT_FALSE(ui::TestDriver::isVisible(*field->rightView())) << "hidden while editing";
    // The microphone is hidden while the field edits and cannot be tapped, so its action is called
    // directly.
    field->speakerButtonClick(nullptr);
    driver->advance(0.5);
    EXPECT_FALSE(field->isEditing());
    EXPECT_FALSE(app.window()->keyboard().isVisible());
    EXPECT_TRUE(field->recognizerDialog()->isListening());
}

// Only the first dictionary counts, so "later" is dropped, and "x y z" loses its inner blanks to
// give "axyz". The pieces b and a stay in that order, where sorting would give "ab". An empty
// list, or an entry that is not a dictionary, leaves the text alone.
TEST_F(TextInputTest, ResultsAreAppendedWithoutBlanks) {
    const struct {
        const char* what;
        std::string before;
        std::vector<Json> results;
        std::string after;
    } cases[] = {
        {"two pieces, one with a leading blank", "我想说", {pieces({{"今天", 90}, {" 天气好", 80}})}, "我想说今天天气好"},
        {"into an empty field", "", {pieces({{"你好", 96}})}, "你好"},
        {"blanks inside pieces; only the first dictionary", "a", {pieces({{"x y z", 1}}), pieces({{"later", 1}})}, "axyz"},
        {"pieces in the recogniser's order", "", {pieces({{"b", 1}, {"a", 2}})}, "ba"},
        {"no dictionary", "a", {}, "a"},
        {"not a dictionary", "b", {Json("text")}, "b"},
    };
    chooseInputMethod(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto field = dictationField(c.before);
        field->speakerButtonClick(nullptr);
        ASSERT_TRUE(listening().deliverResults(c.results));
        listening().deliverEnd({0, ""});
        letTipsShow();
        EXPECT_EQ(field->text(), c.after);
        // Expected for every row, including those whose results add no text.
        EXPECT_TRUE(field->isEditing()) << "the field takes the focus again";
        EXPECT_EQ(tipAndWait(), c.after.empty() ? "无识别结果" : "");
        field->resignFirstResponder();
        driver->advance(0.5);
        field->removeFromSuperview();
    }
}

// The tip is built from a fixed start, the code, a space and the description, so code -1 with no
// description ends in a blank. Errors are told whatever the field holds; an end with code 0 is
// told only if the field is empty.
TEST_F(TextInputTest, TheEndIsToldAsATip) {
    const struct {
        const char* what;
        std::string text;
        kits::DictationError error;
        std::string tip;
    } cases[] = {
        {"nothing heard, empty field", "", {0, ""}, "无识别结果"},
        {"nothing heard, field with text", "有字", {0, ""}, ""},
        {"an error", "", {10118, "您好像没有说话哦"}, "发生错误：10118 您好像没有说话哦"},
        {"an error on a field with text", "有字", {20001, "网络连接异常"}, "发生错误：20001 网络连接异常"},
        {"a negative code without description", "", {-1, ""}, "发生错误：-1 "},
    };
    chooseInputMethod(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto field = dictationField(c.text);
        field->speakerButtonClick(nullptr);
        listening().deliverEnd(c.error);
        letTipsShow();
        EXPECT_EQ(tipAndWait(), c.tip);
        // An end without results must not touch the text, whether or not it carries an error.
        EXPECT_EQ(field->text(), c.text);
        field->removeFromSuperview();
    }
}

TEST_F(TextInputTest, TheDialogsCancelButtonOnAnEmptyField) {
    chooseInputMethod(false);
    for (const std::string text : {"", "写了"}) {
        SCOPED_TRACE(text);
        auto field = dictationField(text);
        // Tapped like a user would, so that the dialog and its cancel button are really on screen.
        ASSERT_TRUE(driver->tap(*field->rightView()));
        ui::View* cancel = driver->findByTitle(DictationDialogView::kCancelTitle);
        ASSERT_TRUE(cancel);
        ASSERT_TRUE(driver->tap(*cancel));
        // Cancelling stops the dictation at once, before any time passes.
        EXPECT_EQ(kits::Dictation::listening(), nullptr);
        letTipsShow();
        // Cancelling counts as an end with nothing heard: the tip comes on the empty field and not
        // on the one with text.
        EXPECT_EQ(tipAndWait(), text.empty() ? "无识别结果" : "");
        EXPECT_FALSE(driver->findByTitle(DictationDialogView::kCancelTitle));
        field->removeFromSuperview();
    }
}

TEST_F(TextInputTest, AFieldThatGoesWhileTheUserSpeaksStopsTheDictation) {
    chooseInputMethod(false);
    auto field = dictationField("x");
    field->speakerButtonClick(nullptr);
    // A weak pointer watches the dialog without keeping it alive; a shared one would make the
    // check on its lifetime below fail.
    std::weak_ptr<DictationDialogView> dialog = field->recognizerDialog();
    ASSERT_TRUE(kits::Dictation::listening());
    field->removeFromSuperview();
    // The last hold on the field goes while it listens. The dictation must stop right here, since
    // no time passes before the next check.
    field.reset();
    EXPECT_EQ(kits::Dictation::listening(), nullptr);
    letTipsShow();
    EXPECT_TRUE(dialog.expired()) << "the dialog left the window";
    EXPECT_EQ(tipAndWait(), "");
}

// Goes through the ways a dictation can finish: a result, a cancel, silence, an error, the field
// being destroyed, and the recogniser being replaced while it listens. Whichever it is, the level
// goes to 0.1 once and ends at 1.0.
TEST_F(TextInputTest, TheRoomIsTurnedDownOnlyWhileTheUserDictates) {
    using End = std::function<void(std::shared_ptr<XXYTextField>&)>;
    const struct {
        const char* what;
        std::string text;
        // Takes the pointer by reference, so a case can destroy the field by resetting the test's
        // own pointer.
        End end;
        std::vector<float> after;
    } cases[] = {
        {"a result", "",
         [this](auto&) {
             listening().deliverResults({pieces({{"好", 1}})});
             listening().deliverEnd({0, ""});
         },
         {0.1f, 1.0f}},
        {"cancelled on an empty field", "",
         [this](auto&) { driver->tap(*driver->findByTitle(DictationDialogView::kCancelTitle)); },
         {0.1f, 1.0f}},
        {"cancelled on a field with text", "有字",
         [this](auto&) { driver->tap(*driver->findByTitle(DictationDialogView::kCancelTitle)); },
         {0.1f, 1.0f}},
        {"nothing heard", "", [this](auto&) { listening().deliverEnd({0, ""}); }, {0.1f, 1.0f}},
        {"an error", "", [this](auto&) { listening().deliverEnd({10118, "没有说话"}); }, {0.1f, 1.0f}},
        {"the field goes", "",
         [](std::shared_ptr<XXYTextField>& field) {
             field->removeFromSuperview();
             field.reset();
         },
         {0.1f, 1.0f}},
        {"the recogniser made again", "",
         [](std::shared_ptr<XXYTextField>& field) { field->addIFlyRecognizer(); }, {0.1f, 1.0f}},
    };
    chooseInputMethod(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Levels pile up over the cases; without this the exact comparison below would see those
        // of the case before.
        gains.clear();
        auto field = dictationField(c.text);
        ASSERT_TRUE(driver->tap(*field->rightView()));
        ASSERT_TRUE(field->recognizerDialog()->isListening());
        EXPECT_EQ(gains, std::vector<float>{0.1f}) << "turned down while listening";
        c.end(field);
        letTipsShow();
        // The result restores the sound first; its end must not leave it down either.
        EXPECT_EQ(gains.back(), 1.0f);
        // Counts the drops and leaves the number of restores open, since a result and the end
        // after it may each turn the sound up.
        EXPECT_EQ(std::count(gains.begin(), gains.end(), 0.1f), 1);
        EXPECT_EQ(kits::Dictation::listening(), nullptr);
        // Gives late work time to run; the level is read once more afterwards, to catch a drop
        // that comes after the end.
        driver->advance(3);
        // The pointer is null in the case that destroyed the field.
        if (field) field->removeFromSuperview();
        EXPECT_EQ(gains.back(), 1.0f);
    }
}

TEST_F(TextInputTest, ASecondMicrophoneWhileTheFirstListensLeavesTheRoomDown) {
    chooseInputMethod(false);
    auto first = dictationField("一");
    auto second = dictationField("二");
    first->speakerButtonClick(nullptr);
    ASSERT_TRUE(first->recognizerDialog()->isListening());
    // The recording device is taken by the first field, so this start fails with the busy error
    // and is told as a tip.
    second->speakerButtonClick(nullptr);
    letTipsShow();
    EXPECT_EQ(tipAndWait(), "发生错误：" + std::to_string(kits::Dictation::kErrorBusy) + " 录音设备正忙");
    // The failed start must neither turn the sound down a second time nor bring it back: one 0.1
    // and no 1.0 while the first field listens.
    EXPECT_EQ(gains, std::vector<float>{0.1f}) << "the first still listens";
    EXPECT_EQ(kits::Dictation::listening(), &first->recognizerDialog()->dictation());
    listening().deliverEnd({0, ""});
    letTipsShow();
    // The level comes back once, at the end of the dictation that lowered it.
    EXPECT_EQ(gains, (std::vector<float>{0.1f, 1.0f}));
}

// Two fields are needed for one picture: the microphone shows only on a field that is not editing,
// and the kit keyboard only while some field is. The first keeps its microphone while the second
// is typed into.
TEST_F(TextInputTest, PictureOfTheFieldWithItsMicrophoneAndTheKitKeyboard) {
    chooseInputMethod(true);
    auto search = add(std::make_shared<XXYTextField>(ui::Rect(10, 76, 300, 30)));
    search->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    search->setPlaceholder("搜索主播或房间");
    search->setIsUseIFlyRecognizer(true);
    search->addTextFieldExtension();
    auto chat = add(std::make_shared<XXYTextField>(ui::Rect(10, 116, 300, 30)));
    chat->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    chat->addTextFieldExtension();
    ASSERT_TRUE(driver->tap(*chat));
    driver->advance(0.5);
    for (const char* key : {"n", "i", "h", "a", "o"}) ASSERT_TRUE(driver->tap(*driver->findByTitle(key)));
    EXPECT_EQ(chat->text(), "nihao");
    app.window()->layoutIfNeeded();
    EXPECT_TRUE(ui::TestDriver::isVisible(*search->rightView()));
    widget_test::expectSnapshotWithContent(*driver, "input-field-microphone-keyboard");
    // These titles show that the letter keys, the mode key, the voice and space keys and the tool
    // bar's done button are all there with the picture.
    for (const char* text : {"q", "123", InputKeyboardView::kVoiceTitle, InputKeyboardView::kSpaceTitle,
                             InputKeyboardView::kDoneTitle})
        EXPECT_TRUE(driver->findByTitle(text)) << text;
    EXPECT_TRUE(driver->findByText("nihao"));

    // The keyboard is closed first, so the second picture shows the dialog without it.
    chat->resignFirstResponder();
    driver->advance(0.5);
    search->speakerButtonClick(nullptr);
    driver->settle();
    widget_test::expectSnapshotWithContent(*driver, "input-dictation-dialog");
    EXPECT_TRUE(driver->findByText(DictationDialogView::kPrompt));
    EXPECT_TRUE(driver->findByTitle(DictationDialogView::kCancelTitle));
}

}  // namespace
