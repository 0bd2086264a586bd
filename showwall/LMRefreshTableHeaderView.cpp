/*
 * Turns the scroll offsets its owner reports into three states, with setState as the one place
 * that changes the status text and the spinner. While a finger drags, the offset moves the header
 * between Normal and Pulling. The end of a drag far enough down makes it Loading, and from there
 * only the owner's call on finish leads back to Normal. The delegate is asked afresh before a drag
 * changes the state, so a load begun elsewhere holds the header still.
 */
#include "showwall/LMRefreshTableHeaderView.h"

#include "screenbase/LMLocalized.h"
#include "platform/foundation/Date.h"
#include "platform/ui/Font.h"

#include <algorithm>

namespace {
const ui::Color kTextColor = ui::Color::rgb255(87, 108, 137);
}

LMRefreshTableHeaderView::LMRefreshTableHeaderView(const ui::Rect& frame) : ui::View(frame) {
    setBackgroundColor(ui::Color::clearColor());
    // The rows are measured up from the bottom edge, so they come into sight first: in a header 60
    // high the date lies at 30 to 50 and the status at 12 to 32.
    const double width = frame.size.width;
    const double height = frame.size.height;
    lastUpdatedLabel_ = std::make_shared<ui::Label>(ui::Rect(0, height - 30, width, 20));
    lastUpdatedLabel_->setFont(ui::Font::system(12));
    lastUpdatedLabel_->setTextColor(kTextColor);
    lastUpdatedLabel_->setBackgroundColor(ui::Color::clearColor());
    lastUpdatedLabel_->setTextAlignment(ui::TextAlignment::Center);
    addSubview(lastUpdatedLabel_);
    statusLabel_ = std::make_shared<ui::Label>(ui::Rect(0, height - 48, width, 20));
    statusLabel_->setFont(ui::Font::boldSystem(13));
    statusLabel_->setTextColor(kTextColor);
    statusLabel_->setBackgroundColor(ui::Color::clearColor());
    statusLabel_->setTextAlignment(ui::TextAlignment::Center);
    addSubview(statusLabel_);
    activityView_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::Gray);
    activityView_->setFrame(ui::Rect(25, height - 38, 20, 20));
    addSubview(activityView_);
    // Comes last because setState uses the status label and the spinner, which must exist by then.
    setState(State::Normal);
}

LMRefreshTableHeaderView::~LMRefreshTableHeaderView() = default;

bool LMRefreshTableHeaderView::loading() {
    return delegate_ != nullptr && delegate_->refreshTableHeaderDataSourceIsLoading(*this);
}

void LMRefreshTableHeaderView::refreshLastUpdatedDate() {
    if (!delegate_) return;
    const auto when = delegate_->refreshTableHeaderDataSourceLastUpdated(*this);
    lastUpdatedLabel_->setText(LMLocalizedString("PUSH_LAST_UPDATE", "最后更新: ") +
                               foundation::formatDate(when, "yyyy-MM-dd HH:mm"));
}

void LMRefreshTableHeaderView::setState(State state) {
    switch (state) {
    case State::Normal:
        statusLabel_->setText(LMLocalizedString("PUSH_TITLE_ONE", "向下拉动刷新"));
        activityView_->stopAnimating();
        // state_ still holds the old state here, so the date is asked for again only when a load
        // ends, not when a pull is given up.
        if (state_ == State::Loading) refreshLastUpdatedDate();
        break;
    case State::Pulling: statusLabel_->setText(LMLocalizedString("PUSH_TITLE_TWO", "释放立即刷新")); break;
    case State::Loading:
        statusLabel_->setText(LMLocalizedString("NETWORK_LOADING_NOW", "正在加载..."));
        activityView_->startAnimating();
        break;
    }
    state_ = state;
}

void LMRefreshTableHeaderView::refreshScrollViewDidScroll(ui::ScrollView& scrollView) {
    const double y = scrollView.contentOffset().y;
    if (state_ == State::Loading) {
        // Keeps the open header in view while the content scrolls over it.
        ui::EdgeInsets inset = scrollView.contentInset();
        // The inset follows the visible part of the header, between 0 and 60: offset -100 gives
        // 60, -40 gives 40, and 20 gives 0.
        inset.top = std::min(std::max(-y, 0.0), kOpenInset);
        scrollView.setContentInset(inset);
        return;
    }
    if (!scrollView.isDragging()) return;
    // At exactly -65 neither branch applies, so the state does not flicker on the border.
    if (state_ == State::Pulling && y > -kTriggerDistance && y < 0 && !loading()) {
        setState(State::Normal);
    } else if (state_ == State::Normal && y < -kTriggerDistance && !loading()) {
        setState(State::Pulling);
    }
    if (scrollView.contentInset().top != 0) {
        ui::EdgeInsets inset = scrollView.contentInset();
        inset.top = 0;
        scrollView.setContentInset(inset);
    }
}

void LMRefreshTableHeaderView::refreshScrollViewDidEndDragging(ui::ScrollView& scrollView) {
    // The offset decides here, not the Pulling state, so letting go at exactly -65 already
    // refreshes.
    if (scrollView.contentOffset().y > -kTriggerDistance || loading() || state_ == State::Loading) return;
    setState(State::Loading);
    ui::EdgeInsets inset = scrollView.contentInset();
    inset.top = kOpenInset;
    scrollView.setContentInset(inset);
    // Told last: a delegate that finishes within this call finds the header Loading and open, and
    // its closing is not undone by the lines above.
    if (delegate_) delegate_->refreshTableHeaderDidTriggerRefresh(*this);
}

void LMRefreshTableHeaderView::refreshScrollViewDataSourceDidFinishedLoading(ui::ScrollView& scrollView) {
    // The header closes in an animation, begun before the inset goes (at rest, the list would
    // take the inset's change as a jump to the new top).
    const ui::Point offset = scrollView.contentOffset();
    if (offset.y < 0) scrollView.setContentOffset(ui::Point{offset.x, 0}, true);
    ui::EdgeInsets inset = scrollView.contentInset();
    inset.top = 0;
    scrollView.setContentInset(inset);
    // Leaving Loading is also what renews the date.
    setState(State::Normal);
}
