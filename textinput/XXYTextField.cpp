/*
 * A text field that can use the shared keyboard and own a dictation dialog. Starting dictation
 * lowers the room's gain and records the field in the file-wide pointer dictating. onResult raises
 * the gain again, while onEnd and dropDialog raise it and also clear the pointer. Since all fields
 * share that pointer, only the field it names may restore the gain.
 */
#include "textinput/XXYTextField.h"

#include "LumoraModel/model/LMServiceConfig.h"
#include "screenbase/LMManagerSeam.h"
#include "screenbase/LMViewUitily.h"
#include "textinput/iFlyInputUtil.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cstdio>

namespace {
// The field whose dictation turned the room down, until that dictation ends. Main thread.
XXYTextField* dictating = nullptr;
}  // namespace

XXYTextField::XXYTextField(const ui::Rect& frame) : ui::TextField(frame) {
    if (iFlyInputUtil::inputMethodChosen()) iFlyInputUtil::sharedInstance().getKeyboardView()->attach(*this, true);
}

XXYTextField::~XXYTextField() { dropDialog(); }

// Used by the destructor and before a new dialog is made; without a dialog it does nothing.
void XXYTextField::dropDialog() {
    if (!dialog_) return;
    // Detached before cancel, so onEnd cannot run on a field being destroyed, where
    // shared_from_this would fail. That is why the gain has to be restored here as well.
    dialog_->setDelegate(nullptr);
    if (dialog_->isListening()) dialog_->cancel();
    // Gone while the user speaks: the room's sound comes back.
    if (dictating == this) {
        dictating = nullptr;
        LMManagerSeam::setGain(kFullGain);
    }
    dialog_.reset();
}

void XXYTextField::addTextFieldExtension() {
    addTextFieldExtension(true);
    // The flag is read at this moment, so it must be set before the call for the microphone to
    // appear.
    if (isUseIFlyRecognizer_) addIFlyRecognizer();
}

void XXYTextField::addTextFieldExtension(bool showsToolBar) {
    if (iFlyInputUtil::inputMethodChosen())
        iFlyInputUtil::sharedInstance().getKeyboardView()->attach(*this, showsToolBar);
}

void XXYTextField::addIFlyRecognizer() {
    ui::Point centre = ui::Screen::mainScreen().bounds().center();
    if (ui::Window* window = LMViewUitily::defaultUitily().currentWindow()) centre = window->bounds().center();
    // On a repeated call the earlier dialog is cancelled and the gain given back before the new
    // one takes its place.
    dropDialog();
    dialog_ = std::make_shared<DictationDialogView>(centre, "appid=" + LMServiceConfig::dictationAppId());
    dialog_->setDelegate(this);

    auto microphone = std::make_shared<ui::Button>(
        ui::Rect(frame().width() - kMicrophoneSize, 0, kMicrophoneSize, kMicrophoneSize));
    microphone->setImage(ui::Image::named("search_voice.png"));
    microphone->setImage(ui::Image::named("search_voice_select.png"), ui::kControlStateHighlighted);
    microphone->addTarget(this, [this](ui::Control& sender, const ui::Event*) { speakerButtonClick(&sender); },
                          ui::kControlEventTouchUpInside);
    setRightView(microphone);
    setRightViewMode(ui::TextFieldViewMode::UnlessEditing);
}

void XXYTextField::speakerButtonClick(ui::Control*) {
    resignFirstResponder();
    // Without addIFlyRecognizer there is no dialog, and the press only ends editing.
    if (!dialog_) return;
    dialog_->setParameter("domain", "sms");
    dialog_->setParameter("sample_rate", "16000");
    dialog_->setParameter("vad_eos", "500");
    dialog_->setParameter("vad_bos", "3000");
    dialog_->setParameter("asr_ptt", "0");
    // Turned down only for a dictation that starts: not while another holds the microphone.
    if (!dialog_->start()) return;
    dictating = this;
    LMManagerSeam::setGain(kDictationGain);
}

std::string XXYTextField::recognizedText(const std::vector<foundation::Json>& result) {
    std::string text = kits::Dictation::firstResultText(result);
    // Moves the kept characters forward, then cuts the leftover tail: "ni hao" becomes "nihao".
    // Only the plain space is removed; tabs and line breaks stay.
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

void XXYTextField::onResult(DictationDialogView&, const std::vector<foundation::Json>& theResult) {
    // Holds the field through the calls below, in case one of them drops its last other owner.
    auto keep = shared_from_this();
    setText(text() + recognizedText(theResult));
    becomeFirstResponder();
    // The pointer stays set, as the dictation is over only at onEnd, which clears it.
    if (dictating == this) LMManagerSeam::setGain(kFullGain);
}

void XXYTextField::onEnd(DictationDialogView&, const kits::DictationError& theError) {
    auto keep = shared_from_this();
    std::string message;
    // A failure is reported with its code and description even if the field has text; an ending
    // without error is reported only when the field is empty.
    if (theError.code != 0) {
        message = "发生错误：" + std::to_string(theError.code) + " " + theError.description;
    } else if (text().empty()) {
        message = "无识别结果";
    }
    if (!message.empty()) LMViewUitily::defaultUitily().titleAlert(message);
    // Every ending gives the room its sound back, also one without a result.
    if (dictating == this) {
        dictating = nullptr;
        LMManagerSeam::setGain(kFullGain);
    }
}
