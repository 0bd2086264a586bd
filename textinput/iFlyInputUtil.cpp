#include "textinput/iFlyInputUtil.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/AudioSession.h"
#include "platform/ui/AlertView.h"

iFlyInputUtil& iFlyInputUtil::sharedInstance() {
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
        keyboardView_->setRecordDelegate(this);
    }
    return keyboardView_;
}

bool iFlyInputUtil::inputMethodChosen() {
    return foundation::UserDefaults::standard().boolForKey(kInputMethodKey);
}

const kits::InputKeyboardSettings& iFlyInputUtil::getKeyboardSetting() { return getKeyboardView()->settings(); }

bool iFlyInputUtil::shouldRecordStart() {
    // This ask goes by the answer known before it; its own answer, delivered on the
    // platform's thread, counts from the next ask on. The holder lives as long as the
    // process, so a late answer always has its flag.
    const bool allowed = recordAllowed_.load();
    kits::AudioSession::shared().requestRecordPermission([this](bool granted) {
        recordAllowed_.store(granted);
        LUMORA_LOG("granted = %d", granted ? 1 : 0);
    });
    if (!allowed) {
        auto alert = std::make_shared<ui::AlertView>("麦克风未开启", "请到设置程序中开启", nullptr, "OK");
        alert->show();
    }
    return allowed;
}
