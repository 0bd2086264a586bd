// The signature editor: a text of at most 40 characters with a counter, submitted as
// profile change type 12; a success goes back to the personal data editor. Main thread.
#pragma once

#include "screenbase/LMHallBaseViewController.h"
#include "textinput/XXYUiTextView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

#include <memory>

class LMChangeUserMoodViewController : public LMHallBaseViewController, public ui::TextViewDelegate {
public:
    static constexpr int kMoodType = 12;
    static constexpr int kMaxLength = 40;

    LMChangeUserMoodViewController();
    ~LMChangeUserMoodViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    const std::shared_ptr<XXYUiTextView>& textView() const { return textView_; }
    const std::shared_ptr<ui::Label>& wordNumLabel() const { return wordNumLabel_; }
    const std::shared_ptr<ui::Button>& submitButton() const { return submitButton_; }

    void submitAcition();

    bool textViewShouldBeginEditing(ui::TextView& textView) override;
    void textViewDidChange(ui::TextView& textView) override;
    void OnChgUserInfo(bool success, const std::string& reason, int type) override;

private:
    std::shared_ptr<XXYUiTextView> textView_;
    std::shared_ptr<ui::Label> wordNumLabel_;
    std::shared_ptr<ui::Button> submitButton_;
    bool focused_ = false;
};
