// The application's one holder of the speech-and-input kit's keyboard view, made on first
// use and kept for the process's life; the holder is the keyboard's record delegate. Text
// inputs attach themselves to the keyboard when the user has chosen the in-app input
// method (the user default "inputMethod"). Main thread, except sharedInstance.
#pragma once

#include "textinput/InputKeyboardView.h"

#include <atomic>
#include <memory>

class iFlyInputUtil : public InputKeyboardRecordDelegate {
public:
    // The user default that chooses the in-app keyboard.
    static constexpr const char* kInputMethodKey = "inputMethod";

    static iFlyInputUtil& sharedInstance();

    // The kit keyboard (0, 0, 320, 216), made on the first call with no responder, the
    // voice-language setting off, voice end marks filtered and the input modes 1, 0, 2.
    std::shared_ptr<InputKeyboardView> getKeyboardView();
    // The kit's settings the keyboard was made with (makes the keyboard when needed).
    const kits::InputKeyboardSettings& getKeyboardSetting();

    // Asked before the keyboard records: asks the audio session for the right to record
    // and answers what the platform has reported by the time the request returned; a
    // refusal known by then shows "麦克风未开启". The answer itself may come later, on the
    // session's thread, and is kept for the next ask.
    bool shouldRecordStart() override;

    // "inputMethod" as stored now.
    static bool inputMethodChosen();

private:
    iFlyInputUtil() = default;

    std::shared_ptr<InputKeyboardView> keyboardView_;
    std::atomic<bool> recordAllowed_{true};
};
