// The feedback screen; its text view is closed before the side menu opens over it. Main
// thread.
#pragma once

#include "app/LMHallBaseViewController.h"
#include "platform/ui/TextView.h"

#include <memory>

class LMFeedBackViewController : public LMHallBaseViewController {
public:
    LMFeedBackViewController();
    ~LMFeedBackViewController() override;

    void viewDidLoad() override;
    const std::shared_ptr<ui::TextView>& inputTextView() const { return inputTextView_; }

private:
    std::shared_ptr<ui::TextView> inputTextView_;
};
