/*
 * Creates the shared keyboard on demand and reads the user's input method choice from the
 * defaults.
 */
#include "app/iFlyInputUtil.h"

#include "platform/foundation/UserDefaults.h"

iFlyInputUtil& iFlyInputUtil::sharedInstance() {
    // Initialization of a function's static is thread-safe, so concurrent first calls get the same
    // object.
    static iFlyInputUtil* const holder = new iFlyInputUtil;  // the keyboard lives as long as the process
    return *holder;
}

std::shared_ptr<InputKeyboardView> iFlyInputUtil::getKeyboardView() {
    if (!keyboardView_) {
        kits::InputKeyboardSettings setting;
        setting.voiceLanguage = false;
        setting.filterVoiceEndMarks = true;
        setting.inputModes = {1, 0, 2};
        keyboardView_ = std::make_shared<InputKeyboardView>(
            ui::Rect(0, 0, InputKeyboardView::kWidth, InputKeyboardView::kHeight), nullptr, setting);
        // The holder is never deleted, so this pointer cannot dangle.
        keyboardView_->setRecordDelegate(this);
    }
    return keyboardView_;
}

bool iFlyInputUtil::inputMethodChosen() {
    return foundation::UserDefaults::standard().boolForKey(kInputMethodKey);
}
