// The feedback screen: a text of at most 50 characters sent to the service, with a turning
// sending picture, then a success or failure picture for 1.0 s (told by a tip as well when
// the side menu has moved the screen aside); its text view is closed before the side menu
// opens over it. Main thread.
#pragma once

#include "screenbase/LMHallBaseViewController.h"
#include "textinput/XXYUiTextView.h"
#include "platform/ui/Label.h"

#include <memory>

class LMFeedBackViewController : public LMHallBaseViewController, public ui::TextViewDelegate {
public:
    static constexpr int kMaxLength = 50;
    static constexpr int kBoxCoverTag = 7006;
    static constexpr int kHolderTag = 7005;
    static constexpr int kLoadingPictureTag = 700;
    static constexpr int kErrorPictureTag = 701;
    static constexpr int kBoxLabelTag = 70;
    static constexpr double kResultSeconds = 1.0;
    static constexpr const char* kQQGroupNumber = "247183295";

    LMFeedBackViewController();
    ~LMFeedBackViewController() override;

    void loadView() override;
    void viewDidLoad() override;

    const std::shared_ptr<XXYUiTextView>& inputTextView() const { return inputTextView_; }
    const std::shared_ptr<ui::Label>& wordNumLabel() const { return wordNumLabel_; }
    bool isLoading() const { return isloading(); }

    void submitFeedBack();
    void addloadingview();
    // Turns the holder while sending; once the send is over its rotation is reset.
    void startAnimation();
    void updateImageView();
    void updateImgeViewSus();
    void hideLoadView();

    void OnFeedBackResult(bool success) override;
    bool textViewShouldBeginEditing(ui::TextView& textView) override;
    bool textViewShouldChangeTextInRange(ui::TextView& textView, foundation::Utf16Range range,
                                         const std::string& text) override;
    void textViewDidChange(ui::TextView& textView) override;

private:
    void hideLoadViewLater();

    std::shared_ptr<XXYUiTextView> inputTextView_;
    std::shared_ptr<ui::Label> wordNumLabel_;
};
