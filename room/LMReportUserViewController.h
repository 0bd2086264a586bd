// Reports a user of the current room: the user's and the room's ids, a reason of at most 25
// characters, one report text sent through the account manager. Main thread.
#pragma once

#include "screenbase/LMHallBaseViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PlaceholderTextView.h"

#include <memory>
#include <string>

// The page is its own text view delegate, so edits of the reason come back to it through the two
// textView methods below. Sending and answering are apart: submitFeedBack starts the report and
// OnFeedBackResult, an override, receives the outcome.
class LMReportUserViewController : public LMHallBaseViewController, public ui::TextViewDelegate {
public:
    static constexpr size_t kReasonLimit = 25;
    static constexpr double kTipY = 30;

    LMReportUserViewController();
    ~LMReportUserViewController() override;

    const std::string& reportUserId() const { return reportUserId_; }
    // Only stores the id: no view is refreshed and nothing is sent from here.
    void setReportUserId(std::string id) { reportUserId_ = std::move(id); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidUnload() override;

    void submitFeedBack();
    void OnFeedBackResult(bool success) override;

    // range counts UTF-16 units while replacement is a byte string. In UTF-8 a Chinese character
    // is three bytes but one unit, so the range must not be used to index the bytes of a
    // std::string.
    bool textViewShouldChangeTextInRange(ui::TextView& textView, foundation::Utf16Range range,
                                         const std::string& replacement) override;
    void textViewDidChange(ui::TextView& textView) override;

    const std::shared_ptr<ui::PlaceholderTextView>& inputTextView() const { return inputTextView_; }
    const std::shared_ptr<ui::Label>& wordNumLabel() const { return wordNumLabel_; }
    const std::shared_ptr<ui::Button>& submitButton() const { return submitButton_; }

private:
    std::string reportUserId_;
    std::shared_ptr<ui::PlaceholderTextView> inputTextView_;
    std::shared_ptr<ui::Label> wordNumLabel_;
    std::shared_ptr<ui::Button> submitButton_;
};
