// The application's one holder of the speech-and-input kit's keyboard view, made on first
// use and kept for the process's life; the holder is the keyboard's record delegate. Text
// inputs attach themselves to the keyboard when the user has chosen the in-app input
// method (the user default "inputMethod"). Main thread, except sharedInstance.
#pragma once

#include "app/InputKeyboardView.h"

#include <memory>

class iFlyInputUtil : public InputKeyboardRecordDelegate {
public:
    // The user default that chooses the in-app keyboard.
    static constexpr const char* kInputMethodKey = "inputMethod";

    static iFlyInputUtil& sharedInstance();

    // The kit keyboard (0, 0, 320, 216), made on the first call with no responder, the
    // voice-language setting off, voice end marks filtered and the input modes 1, 0, 2.
    std::shared_ptr<InputKeyboardView> getKeyboardView();

    // "inputMethod" as stored now.
    static bool inputMethodChosen();

private:
    iFlyInputUtil() = default;

    std::shared_ptr<InputKeyboardView> keyboardView_;
};
