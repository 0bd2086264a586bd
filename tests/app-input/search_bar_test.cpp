// The search bar with its voice button, the holder's keyboard settings and its record
// permission, and the input-method settings screen, in the launched shell.
#include "tests/app-input/TextInputFixture.h"

#include "account/settings/SogouInputSetViewController.h"
#include "textinput/XXYSearchBar.h"
#include "platform/kits/AudioSession.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace text_input_test;

// Exercises the search bar's own dictation, the holder's answer to the kit keyboard's voice key,
// and the switch that picks the keyboard. A bar reads the stored input method when it is made, so
// the tests choose the method first and create the bar afterwards. Dictation runs from the voice
// button through the bar's dialog to the one listening dictation, where the tests deliver results
// and an end and then read the text and the tip. Microphone answers come from another thread, so
// they are waited for before time is advanced on the main loop.
class SearchBarTest : public TextInputTest {
protected:
    void TearDown() override {
        // The holder and the session live for the process: give the next test a granted microphone.
        kits::AudioSession::shared().setRecordPermission(kits::AudioSession::RecordPermission::Granted);
        iFlyInputUtil::sharedInstance().shouldRecordStart();
        kits::AudioSession::shared().waitUntilDelivered();
        TextInputTest::TearDown();
    }
    // Lays the bar out at once, so a test can look at its field and voice button without letting
    // the loop run first.
    std::shared_ptr<XXYSearchBar> searchBar(const std::string& text = "") {
        auto bar = add(std::make_shared<XXYSearchBar>(ui::Rect(0, 64, 320, 44)));
        bar->setText(text);
        bar->layoutIfNeeded();
        return bar;
    }
    // The press may send an ask to the audio session. Waiting for its answer and then advancing
    // lets the work that answer causes on the main loop finish before the caller looks for an
    // alert.
    void pressVoiceKey() {
        ASSERT_TRUE(driver->tap(*driver->findByTitle(InputKeyboardView::kVoiceTitle)));
        kits::AudioSession::shared().waitUntilDelivered();
        driver->advance(0.5);
    }
};

TEST_F(SearchBarTest, TheVoiceButtonIsTheFieldsRightView) {
    chooseInputMethod(false);
    auto bar = searchBar();
    ASSERT_TRUE(bar->searchField());
    // The bar's own searchField() hides the base one and gives a pointer; the qualified call
    // reaches the base version, and both must name the same field.
    EXPECT_EQ(bar->searchField().get(), &bar->ui::SearchBar::searchField());
    auto* voice = dynamic_cast<ui::Button*>(bar->searchField()->rightView().get());
    ASSERT_TRUE(voice);
    EXPECT_EQ(voice, bar->voiceButton().get());
    EXPECT_EQ(bar->searchField()->rightViewMode(), ui::TextFieldViewMode::UnlessEditing);
    EXPECT_EQ(voice->bounds().size, (ui::Size{30, 30}));
    EXPECT_EQ(voice->imageForState(ui::kControlStateNormal), ui::Image::named("search_voice.png"));
    EXPECT_EQ(voice->imageForState(ui::kControlStateHighlighted), ui::Image::named("search_voice_select.png"));
    // Every layout keeps the one button.
    bar->setNeedsLayout();
    bar->layoutIfNeeded();
    EXPECT_EQ(bar->searchField()->rightView().get(), voice);

    auto dialog = bar->recognizerDialog();
    // The dialog is centred in the window, not over the bar that owns it.
    EXPECT_EQ(dialog->center(), app.window()->bounds().center());
    EXPECT_EQ(dialog->dictation().initParameters(), "appid=7c41d0fa");
    EXPECT_EQ(dialog->delegate(), bar.get());
}

// Three versions give three looks: 6.1 hides the background and whitens the field, 7.0 only clears
// the tint, and 7.1 only hides the background. A plain check for "7 or later" would therefore not
// be enough.
TEST_F(SearchBarTest, TheLookFollowsTheSystemVersion) {
    const struct {
        const char* version;
        bool backgroundHidden, tintClear, whiteField;
    } cases[] = {
        {"6.1", true, false, true},
        {"7.0", false, true, false},
        {"7.1", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        // Set before the bar is made, since the bar takes its look from the version it finds then.
        // The device is shared, so the version is put back after the loop.
        ui::Device::currentDevice().setSystemVersion(c.version);
        auto bar = searchBar();
        EXPECT_EQ(bar->backgroundHidden(), c.backgroundHidden);
        EXPECT_EQ(bar->tintColor() == ui::Color::clearColor(), c.tintClear);
        EXPECT_EQ(bar->searchField()->backgroundColor() == ui::Color::whiteColor(), c.whiteField);
        bar->removeFromSuperview();
    }
    ui::Device::currentDevice().setSystemVersion("7.0");
}

TEST_F(SearchBarTest, TheVoiceButtonDictatesWithItsParameters) {
    chooseInputMethod(false);
    auto bar = searchBar();
    ASSERT_TRUE(driver->tap(*bar->searchField()));
    driver->advance(0.5);
    ASSERT_TRUE(bar->searchField()->isEditing());
    // Called directly because the button is the field's right view only while the field is not
    // editing, so there is nothing to tap at this point.
    bar->speakerButtonClick(nullptr);
    driver->advance(0.5);
    EXPECT_FALSE(bar->searchField()->isEditing()) << "the keyboard closes";
    EXPECT_FALSE(app.window()->keyboard().isVisible());
    EXPECT_EQ(kits::Dictation::listening(), &bar->recognizerDialog()->dictation());
    // The whole map is compared, so a parameter too many fails as well as a missing or changed
    // one.
    EXPECT_EQ(bar->recognizerDialog()->dictation().parameters(), (kits::Dictation::Parameters{
                                                                     {"domain", "sms"},
                                                                     {"sample_rate", "16000"},
                                                                     {"vad_eos", "500"},
                                                                     {"vad_bos", "3000"},
                                                                     {"asr_ptt", "0"},
                                                                 }));
    EXPECT_TRUE(driver->findByText(DictationDialogView::kPrompt));
}

// The first case gives "周 杰", "a" and " 伦" and expects "周杰a伦" after the old text: blanks go
// wherever they stand, and the pieces keep their order. Sorting them by key would put " 伦" first.
// An error is told even after a result, and the text already heard stays. Hearing nothing is told
// only on an empty bar.
TEST_F(SearchBarTest, ResultsAppendInSpokenOrderAndTheEndIsTold) {
    const struct {
        const char* what;
        std::string before;
        std::vector<Json> results;
        kits::DictationError end;
        std::string after, tip;
    } cases[] = {
        {"pieces in spoken order, blanks gone", "主播", {pieces({{"周 杰", 1}, {"a", 2}, {" 伦", 3}})}, {0, ""},
         "主播周杰a伦", ""},
        {"into an empty bar", "", {pieces({{"你好", 96}})}, {0, ""}, "你好", ""},
        {"nothing heard on an empty bar", "", {}, {0, ""}, "", "无识别结果"},
        {"nothing heard on a bar with text", "有字", {}, {0, ""}, "有字", ""},
        {"an error", "", {}, {10118, "您好像没有说话哦"}, "", "发生错误：10118 您好像没有说话哦"},
        {"an error after a result", "", {pieces({{"半句", 1}})}, {20001, "网络连接异常"}, "半句",
         "发生错误：20001 网络连接异常"},
    };
    chooseInputMethod(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto bar = searchBar(c.before);
        bar->speakerButtonClick(nullptr);
        // Cases without results get an end alone, as when the user says nothing; only a delivered
        // result is expected to bring the focus back.
        if (!c.results.empty()) {
            ASSERT_TRUE(listening().deliverResults(c.results));
        }
        listening().deliverEnd(c.end);
        letTipsShow();
        EXPECT_EQ(bar->text(), c.after);
        if (!c.results.empty()) {
            EXPECT_TRUE(bar->isFirstResponder()) << "the bar takes the focus";
        }
        EXPECT_EQ(tipAndWait(), c.tip);
        // The focus taken by a result is given up, and the keyboard gets time to close before the
        // next case makes its bar.
        bar->resignFirstResponder();
        driver->advance(0.5);
        bar->removeFromSuperview();
    }
}

TEST_F(SearchBarTest, ABarThatGoesWhileTheUserSpeaksStopsTheDictation) {
    chooseInputMethod(false);
    auto bar = searchBar("x");
    bar->speakerButtonClick(nullptr);
    ASSERT_TRUE(kits::Dictation::listening());
    bar->removeFromSuperview();
    // Both holds have to go, the superview's and this one, for the bar to be destroyed in the
    // middle of listening.
    bar.reset();
    EXPECT_EQ(kits::Dictation::listening(), nullptr);
    letTipsShow();
    // No tip appears, not even the one for nothing heard, because the bar it would have been told
    // for is gone.
    EXPECT_EQ(tipAndWait(), "");
}

TEST_F(SearchBarTest, TheKeyboardSettingsOfTheHolder) {
    const kits::InputKeyboardSettings& setting = iFlyInputUtil::sharedInstance().getKeyboardSetting();
    // Addresses are compared: the holder hands out the keyboard's own settings and not a copy, so
    // both always read the same values.
    EXPECT_EQ(&setting, &kitKeyboard()->settings());
    EXPECT_FALSE(setting.voiceLanguage);
    EXPECT_TRUE(setting.filterVoiceEndMarks);
    EXPECT_EQ(setting.inputModes, (std::vector<int>{1, 0, 2}));
    EXPECT_EQ(kitKeyboard()->recordDelegate(), &iFlyInputUtil::sharedInstance());
}

TEST_F(SearchBarTest, ARefusedMicrophoneKeepsTheVoiceKeyFromRecording) {
    chooseInputMethod(true);
    // Undetermined makes the session prompt, and the prompt is answered with a refusal. That
    // answer comes back later than the ask, which is what the two presses below rely on.
    kits::AudioSession::shared().setRecordPermission(kits::AudioSession::RecordPermission::Undetermined);
    kits::AudioSession::shared().setPromptAnswer(false);
    auto bar = searchBar();
    // The voice key belongs to the kit keyboard, so the rest of the test needs the bar to have it
    // as input view.
    ASSERT_EQ(bar->searchField()->inputView(), kitKeyboard());
    ASSERT_TRUE(driver->tap(*bar->searchField()));
    driver->advance(0.5);

    // The first ask returns before the user has answered the prompt.
    pressVoiceKey();
    // The refusal is in by now, but it came after the ask had returned; the alert belongs to the
    // next ask.
    EXPECT_EQ(driver->visibleAlert(), nullptr);
    ASSERT_TRUE(kitKeyboard()->voiceInput());
    kitKeyboard()->voiceKeyPressed();  // the second press stops listening
    driver->settle();
    // Either there is no voice input any more or it has stopped. Listening must be over here, or
    // the check after the second press could not tell a new recording from the old one.
    ASSERT_FALSE(kitKeyboard()->voiceInput() && kitKeyboard()->voiceInput()->isListening());

    // With the refusal known, the next press shows it and does not record.
    pressVoiceKey();
    ui::AlertView* alert = driver->visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "麦克风未开启");
    EXPECT_EQ(alert->message(), "请到设置程序中开启");
    // Without a delegate the alert calls nobody back, so it may outlive whatever caused it.
    EXPECT_EQ(alert->delegate(), nullptr);
    EXPECT_EQ(kits::Dictation::listening(), nullptr);
    ASSERT_TRUE(driver->tapAlertButton("OK"));
    driver->advance(0.5);

    // Granted again in the platform's settings: the next ask may still see the refusal (its
    // own answer can come first or later); once that answer is in, the one after records.
    kits::AudioSession::shared().setRecordPermission(kits::AudioSession::RecordPermission::Granted);
    iFlyInputUtil::sharedInstance().shouldRecordStart();
    kits::AudioSession::shared().waitUntilDelivered();
    driver->advance(0.5);
    if (driver->visibleAlert()) {
        // An alert left open here would make the last check, that the granted ask shows none, fail
        // for the wrong reason.
        ASSERT_TRUE(driver->tapAlertButton("OK"));
    }
    driver->advance(0.5);
    EXPECT_TRUE(iFlyInputUtil::sharedInstance().shouldRecordStart());
    kits::AudioSession::shared().waitUntilDelivered();
    driver->advance(0.5);
    EXPECT_EQ(driver->visibleAlert(), nullptr);
}

TEST_F(SearchBarTest, TheSettingsSwitchChangesTheKeyboardOfBarsMadeAfterwards) {
    chooseInputMethod(false);
    auto before = searchBar();
    // A null input view means the system keyboard.
    EXPECT_EQ(before->searchField()->inputView(), nullptr);
    before->removeFromSuperview();

    auto settings = std::make_shared<SogouInputSetViewController>();
    stack()->pushViewController(settings, false);
    driver->advance(0.5);
    EXPECT_EQ(settings->title(), "设置");
    EXPECT_EQ(settings->view().frame().size, (ui::Size{320, 480 - 64}));
    ASSERT_TRUE(settings->myTableView());
    EXPECT_EQ(settings->myTableView()->tag(), SogouInputSetViewController::kTableTag);
    EXPECT_EQ(settings->myTableView()->style(), ui::TableViewStyle::Grouped);
    EXPECT_TRUE(driver->findByText("输入法开关"));
    auto* toggle = dynamic_cast<ui::Switch*>(driver->findByTag(SogouInputSetViewController::kSwitchTag));
    ASSERT_TRUE(toggle);
    EXPECT_FALSE(toggle->isOn());
    widget_test::expectSnapshotWithContent(*driver, "input-method-settings");

    ASSERT_TRUE(driver->tap(*toggle));
    driver->settle();
    EXPECT_TRUE(foundation::UserDefaults::standard().boolForKey("inputMethod"));
    // The row was reloaded and may hold a new switch, so it is looked up again; the earlier
    // pointer must not be used after the tap.
    toggle = dynamic_cast<ui::Switch*>(driver->findByTag(SogouInputSetViewController::kSwitchTag));
    ASSERT_TRUE(toggle);
    EXPECT_TRUE(toggle->isOn()) << "the reloaded row shows the stored state";
    // A tap on the row changes nothing.
    ASSERT_TRUE(driver->tapRow(*settings->myTableView(), ui::IndexPath{0, 0}));
    driver->settle();
    EXPECT_TRUE(foundation::UserDefaults::standard().boolForKey("inputMethod"));
    // The settings screen goes first, so that the next bar is added to the screen underneath it.
    stack()->popViewControllerAnimated(false);
    driver->advance(0.5);

    auto after = searchBar();
    EXPECT_EQ(after->searchField()->inputView(), kitKeyboard());
    EXPECT_EQ(after->searchField()->inputAccessoryView(), kitKeyboard()->toolBar());
    after->removeFromSuperview();

    // Off again: a new bar gets the system keyboard.
    chooseInputMethod(false);
    auto last = searchBar();
    EXPECT_EQ(last->searchField()->inputView(), nullptr);
}

TEST_F(SearchBarTest, PictureOfTheSearchBarWithItsVoiceButton) {
    chooseInputMethod(false);
    auto bar = searchBar();
    bar->setPlaceholder("搜索主播或房间");
    driver->settle();
    // Layout is brought up to date before the button's visibility is read.
    app.window()->layoutIfNeeded();
    EXPECT_TRUE(ui::TestDriver::isVisible(*bar->voiceButton()));
    widget_test::expectSnapshotWithContent(*driver, "input-search-bar-voice");
}

}  // namespace
