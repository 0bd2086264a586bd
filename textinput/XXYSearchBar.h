// The search bar with the kit's dictation: a microphone button as its field's right view
// opens the dictation dialog and appends the recognised text to the bar. With the in-app
// input method chosen the kit keyboard (with its tool bar) serves the field. Main thread.
//
//   auto bar = std::make_shared<XXYSearchBar>(ui::Rect(0, 0, 320, 44));
#pragma once

#include "textinput/DictationDialogView.h"
#include "platform/ui/Button.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TextField.h"

#include <memory>
#include <string>
#include <vector>

class XXYSearchBar : public ui::SearchBar, public DictationDialogDelegate {
public:
    static constexpr double kVoiceButtonSize = 30;

    // Makes the dictation dialog centred on the application window.
    explicit XXYSearchBar(const ui::Rect& frame);
    ~XXYSearchBar() override;

    // The bar's inner field, once a layout found it.
    const std::shared_ptr<ui::TextField>& searchField() const { return searchField_; }
    // The voice button, once a layout made it.
    const std::shared_ptr<ui::Button>& voiceButton() const { return voiceButton_; }
    const std::shared_ptr<DictationDialogView>& recognizerDialog() const { return iFlyRecognizerView_; }

    // Every pass: the look, the voice button, the kit keyboard when chosen, then the bar's
    // own layout.
    void layoutSubviews() override;
    // Keyboard away, the recogniser's parameters, the dialog on.
    void speakerButtonClick(ui::Control* sender);

    void onResult(DictationDialogView& view, const std::vector<foundation::Json>& theResult) override;
    void onEnd(DictationDialogView& view, const kits::DictationError& theError) override;

private:
    std::shared_ptr<ui::TextField> searchField_;
    std::shared_ptr<ui::Button> voiceButton_;
    std::shared_ptr<DictationDialogView> iFlyRecognizerView_;
};
