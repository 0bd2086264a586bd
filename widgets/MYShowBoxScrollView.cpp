/*
 * Builds a paged grid in steps. reloadData clears the old pages, works out the page count and adds
 * the first page; addAdditionalBoxView then reschedules itself until the last page is in place. A
 * page asks the delegate for its boxes when it is first drawn, not when it is added. Boxes and tap
 * buttons carry tags local to their page, and the page's own tag supplies the offset for the
 * global index. Grid and pages keep the delegate as a raw pointer, so it must be cleared through
 * the grid's setDelegate before it dies.
 */
#include "widgets/MYShowBoxScrollView.h"

#include "widgets/LMImageCategory.h"

#include <cmath>

// MYStyleBoxView ---------------------------------------------------------------------------

MYStyleBoxView::MYStyleBoxView(const ui::Rect& frame, int totalCount, int verticalCount, int levelCount,
                               ui::Size cellSize, MYShowBoxScrollViewDelegate* delegate, int tag)
    : ui::View(frame),
      delegate_(delegate),
      totalCount_(totalCount),
      verticalCount_(verticalCount),
      levelCount_(levelCount),
      cellSize_(cellSize) {
    setTag(tag);
}

void MYStyleBoxView::drawRect(ui::Canvas&, const ui::Rect&) {
    // Without this flag every redraw would add a second set of boxes; a fresh layout needs a new
    // page, which reloadData makes.
    if (laidOut_) return;
    laidOut_ = true;
    layoutBoxes();
}

void MYStyleBoxView::layoutBoxes() {
    if (verticalCount_ < 1) return;
    const int perPage = verticalCount_ * levelCount_;
    const int page = tag() - kPageTagBase;
    for (int r = 0; r < verticalCount_; ++r) {
        for (int c = 0; c < levelCount_; ++c) {
            const int i = r * levelCount_ + c;
            // totalCount_ is the number of boxes on this page, not in the grid. The break leaves
            // only the current row, but later rows start at higher indexes and stop at once.
            if (i >= totalCount_) break;
            if (!delegate_) continue;
            // The delegate gets the global index: in a 2 x 3 grid, box 2 of page 1 is 2 + 6 * 1 =
            // 8.
            std::shared_ptr<ui::View> box = delegate_->styleBoxViewCellWithIndex(i + perPage * page);
            if (!box) continue;
            const ui::Rect frame(c * cellSize_.width, r * cellSize_.height, cellSize_.width, cellSize_.height);
            box->setFrame(frame);
            box->setTag(i);
            addSubview(box);
            if (!shouldAddTapButton_) continue;
            // Added after the box with the same frame, so the clear button lies on top and
            // receives the touches.
            auto button = std::make_shared<ui::Button>(frame, ui::ButtonType::Custom);
            button->setBackgroundColor(ui::Color::clearColor());
            button->setTag(i);
            auto as = [](ui::Control& sender) -> ui::Button& { return static_cast<ui::Button&>(sender); };
            button->addTarget(this, [this, as](ui::Control& s, const ui::Event*) { itemTap(as(s)); },
                              ui::kControlEventTouchDown);
            button->addTarget(this, [this, as](ui::Control& s, const ui::Event*) { itemTapCancel(as(s)); },
                              ui::kControlEventTouchUpOutside);
            button->addTarget(this, [this, as](ui::Control& s, const ui::Event*) { itemSelected(as(s)); },
                              ui::kControlEventTouchUpInside);
            addSubview(button);
        }
    }
}

void MYStyleBoxView::updateItemInfo(int index) {
    ui::View* view = viewWithTag(index);
    if (view && delegate_) delegate_->updateBoxView(*view, index);
}

void MYStyleBoxView::itemSelected(ui::Button& button) {
    // Reverses the split made in layoutBoxes: button tag 2 on the page tagged 1001, with 2 x 3
    // boxes, gives 2 + 1 * 6 = 8.
    const int index = button.tag() + (tag() - kPageTagBase) * verticalCount_ * levelCount_;
    if (delegate_) delegate_->selectedItemIndex(index);
}

void MYStyleBoxView::itemTap(ui::Button&) {}
void MYStyleBoxView::itemTapCancel(ui::Button&) {}

// MYShowBoxScrollView ----------------------------------------------------------------------

MYShowBoxScrollView::MYShowBoxScrollView(const ui::Rect& frame, int totalCount, int verticalCount, int levelCount,
                                         ui::Size size, MYShowBoxScrollViewDelegate* delegate)
    : ui::View(frame),
      delegate_(delegate),
      totalCount_(totalCount),
      verticalCount_(verticalCount),
      levelCount_(levelCount),
      cellSize_(size) {
    setBackgroundColor(ui::Color::whiteColor());
    const ui::Rect inside(0, 0, frame.width(), frame.height());

    // The order of adding sets the layers: background at the bottom, scroll view above it,
    // activity indicator on top.
    backgroundImageView_ = std::make_shared<ui::ImageView>(inside);
    backgroundImageView_->setBackgroundColor(ui::Color::clearColor());
    addSubview(backgroundImageView_);

    scrollView_ = std::make_shared<ui::ScrollView>(inside);
    scrollView_->setBackgroundColor(ui::Color::clearColor());
    scrollView_->setScrollEnabled(true);
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setDelegate(this);
    addSubview(scrollView_);

    activetyView_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::Gray);
    activetyView_->setFrame(ui::Rect(0, 0, 50, 50));
    activetyView_->setCenter(ui::Point{inside.midX(), inside.midY()});
    activetyView_->setHidesWhenStopped(true);
    addSubview(activetyView_);
}

MYShowBoxScrollView::~MYShowBoxScrollView() {
    // The check leaves alone a delegate that someone else has set on the scroll view since.
    if (scrollView_ && scrollView_->delegate() == this) scrollView_->setDelegate(nullptr);
}

void MYShowBoxScrollView::setDelegate(MYShowBoxScrollViewDelegate* delegate) {
    delegate_ = delegate;
    if (!scrollView_) return;
    for (const auto& sub : scrollView_->subviews())
        if (auto* page = dynamic_cast<MYStyleBoxView*>(sub.get())) page->setDelegate(delegate);
}

// The setters for counts, sizes and scroll direction only store their values; they take effect
// here or at an explicit reloadData.
void MYShowBoxScrollView::drawRect(ui::Canvas&, const ui::Rect&) { reloadData(); }

void MYShowBoxScrollView::reloadData() {
    // A build chain still running from an earlier load stops here.
    foundation::RunLoop::main().cancelAll(timers_);
    scrollView_->setPagingEnabled(pagingEnabled_);
    removeAllCellView();
    x_ = 0;
    // The top offset comes from yDistance_, cut to whole points, so a value given to setY does not
    // survive a reload.
    y_ = static_cast<int>(yDistance_);
    currentPage_ = 0;
    pageCount_ = 0;
    // A grid without rows or columns has nothing to divide its boxes into.
    if (totalCount_ < 1 || boxesPerPage() < 1) {
        startActivity();
        return;
    }
    // Rounds up: 14 boxes at 6 per page give 2 full pages and a third for the last 2.
    pageCount_ = totalCount_ / boxesPerPage() + (totalCount_ % boxesPerPage() ? 1 : 0);
    endActivity();
    // Only the first page is built before this returns; the page control already shows the full
    // count, since it goes by pageCount_.
    addAdditionalBoxView();
    addPageView();
}

// currentPage_ counts the pages built so far, not the page on view. The call scheduled after the
// last page finds it equal to pageCount_ and ends the chain.
void MYShowBoxScrollView::addAdditionalBoxView() {
    if (currentPage_ >= pageCount_ || boxesPerPage() < 1) return;
    const int perPage = boxesPerPage();
    int boxes = perPage, rows = verticalCount_;
    // The last page may be shorter: 14 boxes at 2 x 3 leave 14 % 6 = 2 boxes in 1 row. With 12 the
    // remainder 0 means a full page of 6.
    if (currentPage_ + 1 == pageCount_) {
        boxes = totalCount_ % perPage == 0 ? perPage : totalCount_ % perPage;
        rows = boxes / levelCount_ + (boxes % levelCount_ ? 1 : 0);
    }
    auto page = std::make_shared<MYStyleBoxView>(
        ui::Rect(x_, y_, cellSize_.width * levelCount_, cellSize_.height * rows), boxes, verticalCount_, levelCount_,
        cellSize_, delegate_, MYStyleBoxView::kPageTagBase + currentPage_);
    page->setShouldAddTapButton(shouldAddTapButton_);
    page->setBackgroundColor(ui::Color::clearColor());
    scrollView_->addSubview(page);
    ++currentPage_;
    // Stacked pages follow each other directly by their row height. Side by side, each page starts
    // a full scroll view width after the last, whatever its cells take up, which matches the
    // paging step.
    if (isVerticalScroll_) {
        y_ = static_cast<int>(y_ + rows * cellSize_.height);
    } else {
        x_ = static_cast<int>(x_ + scrollView_->frame().width());
    }
    // The content grows page by page, so the user can scroll only as far as the pages built so
    // far.
    scrollView_->setContentSize(ui::Size{static_cast<double>(x_), static_cast<double>(y_)});
    foundation::RunLoop::main().schedule(timers_, "addAdditionalBoxView", kPageDelay, [this] { addAdditionalBoxView(); });
}

// Keeps a page control only for several pages side by side, reusing one from an earlier load, and
// removes it otherwise.
void MYShowBoxScrollView::addPageView() {
    if (pageCount_ > 1 && !isVerticalScroll_) {
        if (!pageControl_) {
            pageControl_ = std::make_shared<ImagePageControl>();
            pageControl_->setDefersCurrentPageDisplay(false);
            pageControl_->setIndicatorDiameter(10);
            pageControl_->setIndicatorSpace(5);
            pageControl_->setSelectedImage(LMImageCategory::imageWithName("Icon_page_selected"));
            pageControl_->setUnselectedImage(LMImageCategory::imageWithName("Icon_page_unselected"));
            addSubview(pageControl_);
        }
        // Each page takes 15 points, a diameter of 10 plus a space of 5: 3 pages in a 320 wide
        // view give a width of 45 at x 137.5, just under the rows.
        pageControl_->setFrame(ui::Rect((frame().width() - 15.0 * pageCount_) / 2,
                                        yDistance_ + verticalCount_ * cellSize_.height, 15.0 * pageCount_, 15));
        pageControl_->setNumberOfPages(pageCount_);
        pageControl_->setCurrentPage(0);
        return;
    }
    if (pageControl_) {
        pageControl_->removeFromSuperview();
        pageControl_.reset();
    }
}

void MYShowBoxScrollView::reloadDataWithIndex(int index) {
    const int perPage = boxesPerPage();
    if (perPage < 1) return;
    // The page number counts from 1 here, hence the 999 below: with 6 per page, index 5 gives page
    // 1 and tag 1000, index 6 gives page 2 and tag 1001.
    const int page = (index + 1) / perPage + ((index + 1) % perPage ? 1 : 0);
    for (const auto& sub : scrollView_->subviews()) {
        if (sub->tag() != page + 999) continue;
        if (auto* box = dynamic_cast<MYStyleBoxView*>(sub.get())) {
            box->updateItemInfo(index);
            return;
        }
    }
}

void MYShowBoxScrollView::updateData() {
    // Indexes on pages that are not built yet match no tag and are passed over.
    for (int i = 0; i < totalCount_; ++i) reloadDataWithIndex(i);
}

void MYShowBoxScrollView::startActivity() {
    // The indicator runs only for an empty grid that asked for it; in the other cases a running
    // one is stopped.
    if (shouldShowActivetyView_ && totalCount_ <= 0) {
        activetyView_->startAnimating();
        return;
    }
    endActivity();
}

void MYShowBoxScrollView::endActivity() {
    if (activetyView_->isAnimating()) activetyView_->stopAnimating();
}

void MYShowBoxScrollView::removeAllCellView() {
    // Loops over a copy, because removing a page changes the scroll view's own list. Other views,
    // such as those from addBoxViewAtScrolleView, stay.
    const auto subviews = scrollView_->subviews();
    for (const auto& sub : subviews)
        if (dynamic_cast<MYStyleBoxView*>(sub.get())) sub->removeFromSuperview();
}

void MYShowBoxScrollView::addBoxViewAtScrolleView(std::shared_ptr<ui::View> view) {
    if (!view) return;
    view->setNeedsDisplay();
    scrollView_->addSubview(std::move(view));
}

void MYShowBoxScrollView::scrollViewDidScroll(ui::ScrollView& scrollView) {
    const double width = scrollView.frame().width();
    if (!pageControl_ || width <= 0) return;
    // The fraction is dropped: at a width of 320, offset 319 is still page 0 and 320 is page 1.
    // The guard above also keeps a zero width out of this division.
    pageControl_->setCurrentPage(static_cast<int>(scrollView.contentOffset().x / width));
}
