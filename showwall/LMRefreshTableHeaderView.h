// The pull-down refresh header of the show wall's tables: a view placed above the table's
// content (its bottom edge at content y 0) that the table's owner feeds with the table's
// scrolls and ends of drags. Pulled past kTriggerDistance it offers to refresh; let go
// there, it asks its delegate to refresh, stays open (top inset kOpenInset) and shows the
// spinner until told that loading finished. The delegate answers whether a load is under
// way (no new trigger then) and when the data was last updated. Main thread.
#pragma once

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

#include <chrono>
#include <memory>
#include <string>

class LMRefreshTableHeaderView;

// Not owned by the header.
class LMRefreshTableHeaderDelegate {
public:
    virtual ~LMRefreshTableHeaderDelegate() = default;
    virtual void refreshTableHeaderDidTriggerRefresh(LMRefreshTableHeaderView& header) = 0;
    virtual bool refreshTableHeaderDataSourceIsLoading(LMRefreshTableHeaderView& header) = 0;
    virtual std::chrono::system_clock::time_point refreshTableHeaderDataSourceLastUpdated(
        LMRefreshTableHeaderView& /*header*/) {
        return std::chrono::system_clock::now();
    }
};

class LMRefreshTableHeaderView : public ui::View {
public:
    enum class State { Normal, Pulling, Loading };
    static constexpr double kTriggerDistance = 65;
    static constexpr double kOpenInset = 60;

    explicit LMRefreshTableHeaderView(const ui::Rect& frame);
    ~LMRefreshTableHeaderView() override;

    LMRefreshTableHeaderDelegate* delegate() const { return delegate_; }
    void setDelegate(LMRefreshTableHeaderDelegate* delegate) { delegate_ = delegate; }
    State state() const { return state_; }

    // Shows the delegate's last update date (nothing without a delegate).
    void refreshLastUpdatedDate();
    void refreshScrollViewDidScroll(ui::ScrollView& scrollView);
    void refreshScrollViewDidEndDragging(ui::ScrollView& scrollView);
    void refreshScrollViewDataSourceDidFinishedLoading(ui::ScrollView& scrollView);

    ui::Label& statusLabel() const { return *statusLabel_; }
    ui::Label& lastUpdatedLabel() const { return *lastUpdatedLabel_; }
    ui::ActivityIndicatorView& activityView() const { return *activityView_; }

private:
    void setState(State state);
    bool loading();

    LMRefreshTableHeaderDelegate* delegate_ = nullptr;
    State state_ = State::Normal;
    std::shared_ptr<ui::Label> statusLabel_;
    std::shared_ptr<ui::Label> lastUpdatedLabel_;
    std::shared_ptr<ui::ActivityIndicatorView> activityView_;
};
