// The speech-and-input kit's dictation dialog: a dark box centred on a point with the
// microphone, a prompt and a cancel button. Started, it shows itself on the key window and
// listens (kits::Dictation); it reports the result (a list of dictionaries whose keys are
// the recognised text pieces) and then the end, and leaves the window at the end. Main
// thread.
//
//   auto dialog = std::make_shared<DictationDialogView>(window->center(), "appid=0a1b2c3d");
//   dialog->setDelegate(this);
//   dialog->setParameter("domain", "sms");
//   dialog->start();
#pragma once

#include "platform/kits/SpeechInput.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>
#include <vector>

class DictationDialogView;

// Not owned by the dialog.
class DictationDialogDelegate {
public:
    virtual ~DictationDialogDelegate() = default;
    virtual void onResult(DictationDialogView& /*view*/, const std::vector<foundation::Json>& /*theResult*/) {}
    virtual void onEnd(DictationDialogView& /*view*/, const kits::DictationError& /*theError*/) {}
};

class DictationDialogView : public ui::View, private kits::DictationDelegate {
public:
    static constexpr double kWidth = 240;
    static constexpr double kHeight = 170;
    static constexpr const char* kPrompt = "请说话";
    static constexpr const char* kCancelTitle = "取消";

    DictationDialogView(ui::Point center, std::string initParameters);
    ~DictationDialogView() override;

    DictationDialogDelegate* delegate() const { return delegate_; }
    void setDelegate(DictationDialogDelegate* delegate) { delegate_ = delegate; }

    // One recogniser parameter.
    void setParameter(const std::string& key, const std::string& value) { dictation_.setParameter(key, value); }
    // Shows the dialog on the key window and listens; false when it already listens or
    // the microphone is taken (the end then follows with the kit's busy code).
    bool start();
    // The cancel button: stops listening; the end follows with code 0.
    void cancel();

    bool isListening() const { return dictation_.isListening(); }
    const kits::Dictation& dictation() const { return dictation_; }
    kits::Dictation& dictation() { return dictation_; }

private:
    void dictationResults(kits::Dictation& dictation, const std::vector<foundation::Json>& results) override;
    void dictationEnded(kits::Dictation& dictation, const kits::DictationError& error) override;

    DictationDialogDelegate* delegate_ = nullptr;
    std::shared_ptr<ui::Label> prompt_;
    std::shared_ptr<ui::Button> cancelButton_;
    kits::Dictation dictation_;
};
