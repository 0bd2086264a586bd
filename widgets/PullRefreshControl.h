// A spinner header over a scroll view: the spinner shows while the content is pulled down;
// pulling past the trigger distance and letting go starts refreshing (the header stays
// open, the spinner turns) and sends the value-changed event once; endRefreshing closes it. Made over a scroll view it adds itself
// above the content and lets the view bounce vertically. Main thread.
#pragma once

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Control.h"
#include "platform/ui/ScrollView.h"

#include <memory>

class PullRefreshControl : public ui::Control {
public:
    static constexpr double kHeight = 44;
    // How far above the top the content must be when the finger lifts (content offset).
    static constexpr double kTriggerOffset = 50;

    // Adds the control to the scroll view (which must live in a shared_ptr).
    static std::shared_ptr<PullRefreshControl> attach(ui::ScrollView& scrollView);
    explicit PullRefreshControl(ui::ScrollView& scrollView);
    ~PullRefreshControl() override;

    bool isRefreshing() const { return refreshing_; }
    // Opens the header and turns the spinner without the value-changed event.
    void beginRefreshing();
    // Closes the header (animated) and stops the spinner; nothing when not refreshing.
    void endRefreshing();

    ui::ActivityIndicatorView& spinner() const { return *spinner_; }

private:
    void panChanged(ui::GestureRecognizer& pan);

    std::weak_ptr<ui::View> scrollView_;
    std::shared_ptr<ui::ActivityIndicatorView> spinner_;
    bool refreshing_ = false;
    bool armed_ = false;  // pulled far enough while the finger is down
    double insetBefore_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // for the scroll view's recogniser
};
