/*
 * Moves a footer between three states as its owner reports scrolling, the end of a drag and the
 * end of loading. Dragging only switches between Normal and Pulling; letting go beyond the trigger
 * distance enters Loading and calls the delegate. The owner must report the finish, since nothing
 * else here leaves Loading.
 */
#include "showwall/LMLoadMoreTableFooterView.h"

#include "screenbase/LMLocalized.h"
#include "platform/ui/Font.h"

#include <algorithm>

LMLoadMoreTableFooterView::LMLoadMoreTableFooterView(const ui::Rect& frame) : ui::View(frame) {
    setBackgroundColor(ui::Color::clearColor());
    statusLabel_ = std::make_shared<ui::Label>(ui::Rect(0, 0, frame.size.width, 40));
    statusLabel_->setFont(ui::Font::system(14));
    statusLabel_->setBackgroundColor(ui::Color::clearColor());
    statusLabel_->setTextAlignment(ui::TextAlignment::Center);
    addSubview(statusLabel_);
    activityView_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::Gray);
    activityView_->setFrame(ui::Rect(25, 10, 20, 20));
    addSubview(activityView_);
    // Needs both subviews, as it sets the label's text and stops the spinner.
    setState(State::Normal);
}

LMLoadMoreTableFooterView::~LMLoadMoreTableFooterView() = default;

bool LMLoadMoreTableFooterView::loading() {
    return delegate_ != nullptr && delegate_->loadMoreTableFooterDataSourceIsLoading(*this);
}

double LMLoadMoreTableFooterView::pulledDistance(const ui::ScrollView& scrollView) {
    // The end of the content is its height, or the view's height when the content is shorter.
    const double end = std::max(scrollView.contentSize().height, scrollView.bounds().size.height);
    // Content 1000 high in a view of 500 with offset 580 gives 580 + 500 - 1000 = 80.
    return std::max(0.0, scrollView.contentOffset().y + scrollView.bounds().size.height - end);
}

void LMLoadMoreTableFooterView::setState(State state) {
    switch (state) {
    case State::Normal:
        statusLabel_->setText(LMLocalizedString("PUSH_TITLE_MORE_ONE", "上拉加载更多"));
        activityView_->stopAnimating();
        break;
    case State::Pulling: statusLabel_->setText(LMLocalizedString("PUSH_TITLE_MORE_TWO", "释放立即加载")); break;
    case State::Loading:
        statusLabel_->setText(LMLocalizedString("NETWORK_LOADING_NOW", "正在加载..."));
        activityView_->startAnimating();
        break;
    }
    state_ = state;
}

void LMLoadMoreTableFooterView::loadMoreScrollViewDidScroll(ui::ScrollView& scrollView) {
    if (state_ == State::Loading || !scrollView.isDragging()) return;
    const double pulled = pulledDistance(scrollView);
    // Both comparisons are strict, so at exactly 65 the state stays as it is.
    if (state_ == State::Pulling && pulled < kTriggerDistance && !loading()) {
        setState(State::Normal);
    } else if (state_ == State::Normal && pulled > kTriggerDistance && !loading()) {
        setState(State::Pulling);
    }
}

void LMLoadMoreTableFooterView::loadMoreScrollViewDidEndDragging(ui::ScrollView& scrollView) {
    if (pulledDistance(scrollView) <= kTriggerDistance || loading() || state_ == State::Loading) return;
    // State and inset are set before the delegate is called, so a finish reported from within that
    // call is not overwritten afterwards.
    setState(State::Loading);
    ui::EdgeInsets inset = scrollView.contentInset();
    inset.bottom = kOpenInset;
    scrollView.setContentInset(inset);
    if (delegate_) delegate_->loadMoreTableFooterDidTriggerLoad(*this);
}

void LMLoadMoreTableFooterView::loadMoreScrollViewDataSourceDidFinishedLoading(ui::ScrollView& scrollView) {
    ui::EdgeInsets inset = scrollView.contentInset();
    // Clears the bottom inset alone; the other three sides keep the owner's values.
    inset.bottom = 0;
    scrollView.setContentInset(inset);
    setState(State::Normal);
}
