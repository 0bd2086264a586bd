#include "widgets/PullRefreshControl.h"

#include "platform/ui/GestureRecognizer.h"

std::shared_ptr<PullRefreshControl> PullRefreshControl::attach(ui::ScrollView& scrollView) {
    auto control = std::make_shared<PullRefreshControl>(scrollView);
    scrollView.insertSubview(control, 0);
    return control;
}

PullRefreshControl::PullRefreshControl(ui::ScrollView& scrollView)
    : ui::Control(ui::Rect(0, -kHeight, scrollView.bounds().width(), kHeight)),
      scrollView_(scrollView.weak_from_this()) {
    setBackgroundColor(ui::Color::clearColor());
    setAutoresizingMask(ui::kAutoresizingFlexibleWidth);
    spinner_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::Gray);
    spinner_->setFrame(ui::Rect((frame().width() - 20) / 2, (kHeight - 20) / 2, 20, 20));
    spinner_->setAutoresizingMask(ui::kAutoresizingFlexibleLeftMargin | ui::kAutoresizingFlexibleRightMargin);
    // Shown while the content is pulled below its top, so the pull shows what it will do;
    // turning while refreshing.
    spinner_->setHidesWhenStopped(false);
    spinner_->setHidden(true);
    addSubview(spinner_);
    scrollView.setAlwaysBounceVertical(true);
    // The scroll view's own handling runs first; this one only watches (and may outlive
    // the control, so it holds it weakly).
    scrollView.panGestureRecognizer().addTarget([this, alive = std::weak_ptr<bool>(alive_)](ui::GestureRecognizer& pan) {
        if (!alive.expired()) panChanged(pan);
    });
}

PullRefreshControl::~PullRefreshControl() = default;

void PullRefreshControl::panChanged(ui::GestureRecognizer& pan) {
    auto scroll = std::dynamic_pointer_cast<ui::ScrollView>(scrollView_.lock());
    if (!scroll || refreshing_) return;
    switch (pan.state()) {
    case ui::GestureState::Began:
    case ui::GestureState::Changed:
        armed_ = scroll->contentOffset().y <= -kTriggerOffset;
        spinner_->setHidden(scroll->contentOffset().y >= -scroll->contentInset().top);
        break;
    case ui::GestureState::Ended:
        if (armed_) {
            armed_ = false;
            beginRefreshing();
            sendActionsForControlEvents(ui::kControlEventValueChanged);
            break;
        }
        spinner_->setHidden(true);
        break;
    default:
        armed_ = false;
        spinner_->setHidden(true);
        break;
    }
}

void PullRefreshControl::beginRefreshing() {
    if (refreshing_) return;
    auto scroll = std::dynamic_pointer_cast<ui::ScrollView>(scrollView_.lock());
    refreshing_ = true;
    spinner_->setHidden(false);
    spinner_->startAnimating();
    if (!scroll) return;
    ui::EdgeInsets insets = scroll->contentInset();
    insetBefore_ = insets.top;
    insets.top = insetBefore_ + kHeight;
    scroll->setContentInset(insets);
    const ui::Point offset = scroll->contentOffset();
    // Held open from the top (a pull ends above it; its bounce went to the old top).
    if (offset.y <= 0) scroll->setContentOffset(ui::Point{offset.x, -insets.top}, true);
}

void PullRefreshControl::endRefreshing() {
    if (!refreshing_) return;
    refreshing_ = false;
    spinner_->stopAnimating();
    spinner_->setHidden(true);
    auto scroll = std::dynamic_pointer_cast<ui::ScrollView>(scrollView_.lock());
    if (!scroll) return;
    // The close first, so it is animated: a scroll view at rest would take an inset that
    // leaves its offset outside as a jump to the nearest edge.
    const ui::Point offset = scroll->contentOffset();
    if (offset.y < -insetBefore_) scroll->setContentOffset(ui::Point{offset.x, -insetBefore_}, true);
    ui::EdgeInsets insets = scroll->contentInset();
    insets.top = insetBefore_;
    scroll->setContentInset(insets);
}
