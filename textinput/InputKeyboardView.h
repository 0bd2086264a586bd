// The speech-and-input kit's keyboard: a 320 x 216 view of keys shown in place of the
// system keyboard for the text inputs it is attached to, optionally under a tool bar with
// a done button. Its keys type into its responder (set with changeResponder; while that
// one is not editing, into the input the window's keyboard serves). The mode key goes
// through the settings' input modes; the voice key, when the record delegate allows it,
// dictates into the responder. Main thread.
//
//   keyboard->attach(*field, true);       // the field shows the kit keyboard and tool bar
//   keyboard->changeResponder(field.get());
#pragma once

#include "platform/kits/SpeechInput.h"
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>
#include <vector>

// Not owned by the keyboard.
class InputKeyboardRecordDelegate {
public:
    virtual ~InputKeyboardRecordDelegate() = default;
    // Asked before voice input records; no keeps the microphone off.
    virtual bool shouldRecordStart() { return true; }
};

class InputKeyboardView : public ui::View, private kits::DictationDelegate {
public:
    static constexpr double kWidth = 320;
    static constexpr double kHeight = 216;
    static constexpr double kToolBarHeight = 40;

    // Titles of the keys that are not characters, and the modes' names on the mode key.
    static constexpr const char* kDeleteTitle = "删除";
    static constexpr const char* kSpaceTitle = "空格";
    static constexpr const char* kReturnTitle = "换行";
    static constexpr const char* kVoiceTitle = "语音";
    static constexpr const char* kListeningTitle = "说完了";
    static constexpr const char* kDoneTitle = "完成";

    InputKeyboardView(const ui::Rect& frame, ui::View* responder, kits::InputKeyboardSettings settings);
    ~InputKeyboardView() override;

    const kits::InputKeyboardSettings& settings() const { return settings_; }
    InputKeyboardRecordDelegate* recordDelegate() const { return recordDelegate_; }
    void setRecordDelegate(InputKeyboardRecordDelegate* delegate) { recordDelegate_ = delegate; }

    // Turns the keyboard on for a text input, with the tool bar above it or without.
    void attach(ui::EditableTextInput& input, bool showsToolBar);
    // The input the keys type into (null: none).
    void changeResponder(ui::View* responder);
    ui::View* responder() const;

    // The mode shown (one of settings().inputModes, or letters when the list has none).
    int inputMode() const { return modes_[modeIndex_]; }
    static std::string modeName(int mode);
    const std::shared_ptr<ui::View>& toolBar() const { return toolBar_; }
    // The voice input under way, or null.
    kits::Dictation* voiceInput() const { return voice_.get(); }

    // The keys' actions.
    void typeText(const std::string& text);
    void deleteBackward();
    void nextMode();
    void voiceKeyPressed();
    void donePressed();

    void layoutSubviews() override;

private:
    // The input typing goes to now, or null.
    ui::View* target() const;
    void buildKeys();
    std::shared_ptr<ui::Button> makeKey(const ui::Rect& frame, const std::string& title, bool dark);
    void dictationResults(kits::Dictation& dictation, const std::vector<foundation::Json>& results) override;
    void dictationEnded(kits::Dictation& dictation, const kits::DictationError& error) override;

    kits::InputKeyboardSettings settings_;
    std::vector<int> modes_;
    size_t modeIndex_ = 0;
    std::weak_ptr<ui::View> responder_;
    InputKeyboardRecordDelegate* recordDelegate_ = nullptr;
    std::vector<std::shared_ptr<ui::Button>> keys_;
    std::shared_ptr<ui::Button> voiceKey_;
    std::shared_ptr<ui::View> toolBar_;
    std::unique_ptr<kits::Dictation> voice_;
    double builtWidth_ = -1;
};
