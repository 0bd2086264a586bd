/*
 * Gives a search bar a voice button and a dictation dialog. The dialog is made with the bar, but
 * the inner field and the button are only picked up in layoutSubviews, which also styles the bar
 * by system version. A press on the button sets up and starts the dialog; its text returns through
 * onResult and its ending through onEnd.
 */
#include "textinput/XXYSearchBar.h"

#include "LumoraModel/model/LMServiceConfig.h"
#include "widgets/DeviceIdentity.h"
#include "screenbase/LMViewUitily.h"
#include "textinput/XXYTextField.h"
#include "textinput/iFlyInputUtil.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

XXYSearchBar::XXYSearchBar(const ui::Rect& frame) : ui::SearchBar(frame) {
    ui::Point centre = ui::Screen::mainScreen().bounds().center();
    // The screen's centre serves only when there is no current window.
    if (ui::Window* window = LMViewUitily::defaultUitily().currentWindow()) centre = window->bounds().center();
    iFlyRecognizerView_ = std::make_shared<DictationDialogView>(centre, "appid=" + LMServiceConfig::dictationAppId());
    iFlyRecognizerView_->setDelegate(this);
}

XXYSearchBar::~XXYSearchBar() {
    // The delegate goes first, so a callback caused by cancel cannot reach a bar that is being
    // destroyed.
    iFlyRecognizerView_->setDelegate(nullptr);
    if (iFlyRecognizerView_->isListening()) iFlyRecognizerView_->cancel();
}

void XXYSearchBar::layoutSubviews() {
    const float version = DeviceIdentity::getSystemVersion();
    ui::TextField& inner = ui::SearchBar::searchField();
    // Shares ownership of the field with the bar. It is set before the version branches because
    // the one below 7.0 uses it.
    searchField_ = std::static_pointer_cast<ui::TextField>(inner.shared_from_this());
    if (version >= 7.0f) {
        setBackgroundColor(ui::Color::clearColor());
        if (version >= 7.1f) {
            setBackgroundHidden(true);
        } else {
            setTintColor(ui::Color::clearColor());
        }
    } else {
        cancelButton().setTitleColor(ui::Color::whiteColor());
        searchField_->setBorderStyle(ui::TextBorderStyle::RoundedRect);
        searchField_->setBackgroundColor(ui::Color::whiteColor());
        setBackgroundHidden(true);
    }

    if (searchField_) {
        // Layout runs many times, so the button and its handler are made once; later passes only
        // move it to the current width.
        if (!voiceButton_) {
            voiceButton_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
            voiceButton_->setImage(ui::Image::named("search_voice.png"));
            if (version >= 7.0f)
                voiceButton_->setImage(ui::Image::named("search_voice_select.png"), ui::kControlStateHighlighted);
            voiceButton_->addTarget(this, [this](ui::Control& sender, const ui::Event*) { speakerButtonClick(&sender); },
                                    ui::kControlEventTouchUpInside);
        }
        voiceButton_->setFrame(ui::Rect(bounds().width() - kVoiceButtonSize, 0, kVoiceButtonSize, kVoiceButtonSize));
        // Set only when it differs, so repeated passes do not install the same view again.
        if (searchField_->rightView() != voiceButton_) searchField_->setRightView(voiceButton_);
        searchField_->setRightViewMode(ui::TextFieldViewMode::UnlessEditing);
    }

    if (iFlyInputUtil::inputMethodChosen() && searchField_)
        iFlyInputUtil::sharedInstance().getKeyboardView()->attach(*searchField_, true);

    // Runs last, so the bar's own layout already sees the right view and the keyboard set above.
    ui::SearchBar::layoutSubviews();
}

void XXYSearchBar::speakerButtonClick(ui::Control*) {
    becomeFirstResponder();
    if (searchField_) searchField_->resignFirstResponder();
    // The parameters are given anew on each press and have to be in place before start.
    iFlyRecognizerView_->setParameter("domain", "sms");
    iFlyRecognizerView_->setParameter("sample_rate", "16000");
    iFlyRecognizerView_->setParameter("vad_eos", "500");
    iFlyRecognizerView_->setParameter("vad_bos", "3000");
    iFlyRecognizerView_->setParameter("asr_ptt", "0");
    iFlyRecognizerView_->start();
}

void XXYSearchBar::onResult(DictationDialogView&, const std::vector<foundation::Json>& theResult) {
    // Keeps the bar alive while the calls below run, in case one of them leads to its release.
    auto keep = shared_from_this();
    // Appends instead of replacing: "ab" in the bar and a result "c d" give "abcd".
    setText(text() + XXYTextField::recognizedText(theResult));
    becomeFirstResponder();
}

void XXYSearchBar::onEnd(DictationDialogView&, const kits::DictationError& theError) {
    auto keep = shared_from_this();
    std::string message;
    // An error code takes precedence over the empty-text message; code 0 with text in the bar
    // shows nothing.
    if (theError.code != 0) {
        message = "发生错误：" + std::to_string(theError.code) + " " + theError.description;
    } else if (text().empty()) {
        message = "无识别结果";
    }
    if (!message.empty()) LMViewUitily::defaultUitily().titleAlert(message);
}
