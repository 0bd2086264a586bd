// A grid of equally sized boxes laid out as pages of rows x columns in a scroll view, side
// by side (with a page control under them) or stacked downwards. The delegate builds each
// box on demand and hears taps and refreshes by the box's global index (counted over all
// pages, row by row). Pages are built when the grid is first drawn (or reloaded): the first
// at once, each further one 0.3 s after the one before. Main thread.
#pragma once

#include "widgets/ImagePageControl.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"

#include <memory>

class MYShowBoxScrollViewDelegate {
public:
    virtual ~MYShowBoxScrollViewDelegate() = default;
    // The view of the box with that global index; null leaves its place empty.
    virtual std::shared_ptr<ui::View> styleBoxViewCellWithIndex(int index) = 0;
    // The grid's own tap button of a box was tapped.
    virtual void selectedItemIndex(int /*index*/) {}
    // reloadDataWithIndex: found this view for the index.
    virtual void updateBoxView(ui::View& /*view*/, int /*index*/) {}
};

// One page of the grid; tag 1000 + its page number.
class MYStyleBoxView : public ui::View {
public:
    static constexpr int kPageTagBase = 1000;

    MYStyleBoxView(const ui::Rect& frame, int totalCount, int verticalCount, int levelCount, ui::Size cellSize,
                   MYShowBoxScrollViewDelegate* delegate, int tag);

    // Lays out the page's boxes (the first time it is drawn).
    void drawRect(ui::Canvas& canvas, const ui::Rect& rect) override;
    // Hands the view tagged `index` inside this page to the delegate's updateBoxView.
    void updateItemInfo(int index);
    // A tap on a box's tap button.
    void itemSelected(ui::Button& button);
    void itemTap(ui::Button& button);
    void itemTapCancel(ui::Button& button);

    MYShowBoxScrollViewDelegate* delegate() const { return delegate_; }
    void setDelegate(MYShowBoxScrollViewDelegate* delegate) { delegate_ = delegate; }
    int totalCount() const { return totalCount_; }
    int verticalCount() const { return verticalCount_; }
    int levelCount() const { return levelCount_; }
    ui::Size cellSize() const { return cellSize_; }
    bool shouldAddTapButton() const { return shouldAddTapButton_; }
    void setShouldAddTapButton(bool add) { shouldAddTapButton_ = add; }

private:
    void layoutBoxes();

    MYShowBoxScrollViewDelegate* delegate_;
    int totalCount_;
    int verticalCount_;
    int levelCount_;
    ui::Size cellSize_;
    bool shouldAddTapButton_ = true;
    bool laidOut_ = false;
};

class MYShowBoxScrollView : public ui::View, public ui::ScrollViewDelegate {
public:
    static constexpr double kPageDelay = 0.3;

    MYShowBoxScrollView(const ui::Rect& frame, int totalCount, int verticalCount, int levelCount, ui::Size size,
                        MYShowBoxScrollViewDelegate* delegate);
    ~MYShowBoxScrollView() override;

    // Discards every page and builds them again from the first.
    void reloadData();
    void reloadDataWithIndex(int index);
    void updateData();
    void startActivity();
    void endActivity();
    void removeAllCellView();
    // Build steps: the next page, and the page control.
    void addAdditionalBoxView();
    void addPageView();
    void addBoxViewAtScrolleView(std::shared_ptr<ui::View> view);

    void drawRect(ui::Canvas& canvas, const ui::Rect& rect) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

    MYShowBoxScrollViewDelegate* delegate() const { return delegate_; }
    // Pages already built follow the new delegate too: a cleared delegate is never called.
    void setDelegate(MYShowBoxScrollViewDelegate* delegate);
    int totalCount() const { return totalCount_; }
    void setTotalCount(int count) { totalCount_ = count; }
    int verticalCount() const { return verticalCount_; }
    int levelCount() const { return levelCount_; }
    ui::Size cellSize() const { return cellSize_; }
    void setCellSize(ui::Size size) { cellSize_ = size; }
    int X() const { return x_; }
    int Y() const { return y_; }
    void setY(int y) { y_ = y; }
    double yDistance() const { return yDistance_; }
    void setYDistance(double y) { yDistance_ = y; }
    int currentPage() const { return currentPage_; }
    int pageCount() const { return pageCount_; }
    bool shouldShowActivetyView() const { return shouldShowActivetyView_; }
    void setShouldShowActivetyView(bool show) { shouldShowActivetyView_ = show; }
    bool isVerticalScroll() const { return isVerticalScroll_; }
    void setIsVerticalScroll(bool vertical) { isVerticalScroll_ = vertical; }
    bool pagingEnabled() const { return pagingEnabled_; }
    void setPagingEnabled(bool paging) { pagingEnabled_ = paging; }
    bool shouldAddTapButton() const { return shouldAddTapButton_; }
    void setShouldAddTapButton(bool add) { shouldAddTapButton_ = add; }

    const std::shared_ptr<ui::ImageView>& backgroundImageView() const { return backgroundImageView_; }
    void setBackgroundImageView(std::shared_ptr<ui::ImageView> view) { backgroundImageView_ = std::move(view); }
    const std::shared_ptr<ui::ScrollView>& scrollView() const { return scrollView_; }
    void setScrollView(std::shared_ptr<ui::ScrollView> view) { scrollView_ = std::move(view); }
    const std::shared_ptr<ui::ActivityIndicatorView>& activetyView() const { return activetyView_; }
    void setActivetyView(std::shared_ptr<ui::ActivityIndicatorView> view) { activetyView_ = std::move(view); }
    const std::shared_ptr<ImagePageControl>& pageControl() const { return pageControl_; }
    void setPageControl(std::shared_ptr<ImagePageControl> control) { pageControl_ = std::move(control); }

private:
    int boxesPerPage() const { return verticalCount_ * levelCount_; }

    MYShowBoxScrollViewDelegate* delegate_;
    int totalCount_;
    int verticalCount_;
    int levelCount_;
    ui::Size cellSize_;
    std::shared_ptr<ui::ImageView> backgroundImageView_;
    std::shared_ptr<ui::ScrollView> scrollView_;
    std::shared_ptr<ui::ActivityIndicatorView> activetyView_;
    std::shared_ptr<ImagePageControl> pageControl_;
    int x_ = 0;
    int y_ = 0;
    double yDistance_ = 0;
    int currentPage_ = 0;
    int pageCount_ = 0;
    bool shouldShowActivetyView_ = false;
    bool isVerticalScroll_ = false;
    bool pagingEnabled_ = true;
    bool shouldAddTapButton_ = true;
    foundation::OwnerToken timers_;  // last: the delayed page builds die first
};
