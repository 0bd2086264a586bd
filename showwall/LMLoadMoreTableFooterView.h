// The pull-up load-more footer of the show wall's tables: a view the table's owner places
// under the content and feeds with the table's scrolls and ends of drags. Pulled up more
// than kTriggerDistance past the end of the content it offers to load; let go there, it
// asks its delegate to load the next page, keeps a bottom inset of kOpenInset and shows
// the spinner until told that loading finished. The delegate answers whether a load is
// under way (no new trigger then). Main thread.
#pragma once

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

#include <memory>

class LMLoadMoreTableFooterView;

// Not owned by the footer.
class LMLoadMoreTableFooterDelegate {
public:
    virtual ~LMLoadMoreTableFooterDelegate() = default;
    virtual void loadMoreTableFooterDidTriggerLoad(LMLoadMoreTableFooterView& footer) = 0;
    virtual bool loadMoreTableFooterDataSourceIsLoading(LMLoadMoreTableFooterView& footer) = 0;
};

class LMLoadMoreTableFooterView : public ui::View {
public:
    enum class State { Normal, Pulling, Loading };
    static constexpr double kTriggerDistance = 65;
    static constexpr double kOpenInset = 60;

    explicit LMLoadMoreTableFooterView(const ui::Rect& frame);
    ~LMLoadMoreTableFooterView() override;

    LMLoadMoreTableFooterDelegate* delegate() const { return delegate_; }
    void setDelegate(LMLoadMoreTableFooterDelegate* delegate) { delegate_ = delegate; }
    State state() const { return state_; }

    // How far the content is pulled up past its end (0 when it is not).
    static double pulledDistance(const ui::ScrollView& scrollView);

    void loadMoreScrollViewDidScroll(ui::ScrollView& scrollView);
    void loadMoreScrollViewDidEndDragging(ui::ScrollView& scrollView);
    void loadMoreScrollViewDataSourceDidFinishedLoading(ui::ScrollView& scrollView);

    // The footer's text (the owner may style it).
    ui::Label& statusLabel() const { return *statusLabel_; }
    ui::ActivityIndicatorView& activityView() const { return *activityView_; }

private:
    void setState(State state);
    bool loading();

    LMLoadMoreTableFooterDelegate* delegate_ = nullptr;
    State state_ = State::Normal;
    std::shared_ptr<ui::Label> statusLabel_;
    std::shared_ptr<ui::ActivityIndicatorView> activityView_;
};
