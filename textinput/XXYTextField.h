// The text field screens use for typed input. With the in-app input method chosen it shows
// the kit keyboard (with its tool bar) instead of the system keyboard. When asked, it
// carries a microphone button that opens the kit's dictation dialog: the room's playback
// goes down to 0.1 while the user speaks, and the recognised text is appended to the
// field. Main thread.
//
//   auto field = std::make_shared<XXYTextField>(frame);
//   field->setIsUseIFlyRecognizer(true);
//   field->addTextFieldExtension();       // kit keyboard (when chosen) and microphone
#pragma once

#include "textinput/DictationDialogView.h"
#include "platform/ui/TextField.h"

#include <memory>
#include <string>
#include <vector>

class XXYTextField : public ui::TextField, public DictationDialogDelegate {
public:
    static constexpr double kMicrophoneSize = 30;
    static constexpr float kDictationGain = 0.1f;
    static constexpr float kFullGain = 1.0f;

    // Attaches the kit keyboard with its tool bar when "inputMethod" is on.
    explicit XXYTextField(const ui::Rect& frame);
    ~XXYTextField() override;

    // Yes: addTextFieldExtension adds the microphone (no by default).
    bool isUseIFlyRecognizer() const { return isUseIFlyRecognizer_; }
    void setIsUseIFlyRecognizer(bool use) { isUseIFlyRecognizer_ = use; }

    // The kit keyboard with its tool bar when "inputMethod" is on, then the microphone
    // when isUseIFlyRecognizer.
    void addTextFieldExtension();
    // The kit keyboard with or without its tool bar when "inputMethod" is on.
    void addTextFieldExtension(bool showsToolBar);
    // Makes the dictation dialog (centred on the application window) and puts the
    // microphone button in the right view, shown while the field is not being edited.
    void addIFlyRecognizer();
    // The microphone: keyboard away, recogniser parameters, dialog on, and the room's
    // playback down while it listens (back to full at its result and at every end).
    void speakerButtonClick(ui::Control* sender);

    // The dialog, once addIFlyRecognizer made it.
    const std::shared_ptr<DictationDialogView>& recognizerDialog() const { return dialog_; }

    void onResult(DictationDialogView& view, const std::vector<foundation::Json>& theResult) override;
    void onEnd(DictationDialogView& view, const kits::DictationError& theError) override;

    // The text of a result: the pieces of its first dictionary, in order, without blanks.
    static std::string recognizedText(const std::vector<foundation::Json>& result);

private:
    // Lets the dialog go; one that listens is cancelled without telling the field.
    void dropDialog();

    bool isUseIFlyRecognizer_ = false;
    std::shared_ptr<DictationDialogView> dialog_;
};
