/*
 * Creates the text view in the constructor, so inputTextView() is non-null even before the view
 * loads; viewDidLoad just attaches it.
 */
#include "account/LMFeedBackViewController.h"

LMFeedBackViewController::LMFeedBackViewController()
    : inputTextView_(std::make_shared<ui::TextView>(ui::Rect(10, 10, 300, 150))) {}

LMFeedBackViewController::~LMFeedBackViewController() = default;

void LMFeedBackViewController::viewDidLoad() {
    LMHallBaseViewController::viewDidLoad();
    setTitle("意见反馈");
    view().addSubview(inputTextView_);
}
