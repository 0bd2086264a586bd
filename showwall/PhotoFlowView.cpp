/*
 * Lays photos out in three columns and keeps image cells only near the visible part. setImages
 * turns the photos into records with fixed places and makes the first cells; from then on each
 * reported scroll runs reloadImageViews, which drops cells that left the view and makes those that
 * entered it from the records. The view is its own scroll delegate, and the same callbacks drive
 * the pull to refresh, which lasts until the owner calls endRefresh.
 */
#include "showwall/PhotoFlowView.h"

#include "screenbase/LMLocalized.h"
#include "platform/ui/Font.h"

#include <algorithm>

namespace {

// Element i of a photo's array; null when missing.
const foundation::Json& element(const foundation::Json& photo, size_t i) {
    // Static because a reference to it is returned; a local value would be gone by the time the
    // caller reads it.
    static const foundation::Json none = nullptr;
    return photo.is_array() && i < photo.size() ? photo[i] : none;
}

std::string pullText() { return LMLocalizedString("PUSH_TITLE_ONE", "向下拉动刷新"); }

}  // namespace

LLWaterFlowCell::LLWaterFlowCell(std::string identifier)
    : UIWebImageView(ui::Rect()), strReuseIndentifier_(std::move(identifier)) {}

LLWaterFlowCell::~LLWaterFlowCell() = default;

PhotoFlowView::PhotoFlowView(const ui::Rect& frame, ui::ViewController* target, Action action)
    : ui::ScrollView(frame), target_(target), action_(std::move(action)) {
    // This is the scroll view's delegate, apart from flowDelegate_, which hears only of refreshes.
    setDelegate(this);
    setBackgroundColor(ui::Color::rgb255(252, 252, 252));
    backgroundImageView_ = std::make_shared<ui::ImageView>(ui::Rect(0, 0, frame.width(), frame.height()));
    backgroundImageView_->setBackgroundColor(ui::Color::clearColor());
    addSubview(backgroundImageView_);
    // Label and spinner have negative y, above the content, so they show only when the list is
    // pulled down or its top inset is open.
    refreshLabel_ = std::make_shared<ui::Label>(ui::Rect(10, -30, 310, 30));
    refreshLabel_->setBackgroundColor(ui::Color::clearColor());
    refreshLabel_->setTextAlignment(ui::TextAlignment::Center);
    refreshLabel_->setFont(ui::Font::system(12));
    refreshLabel_->setTextColor(ui::Color::blackColor());
    refreshLabel_->setText(pullText());
    addSubview(refreshLabel_);
    activityView_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::Gray);
    activityView_->setFrame(ui::Rect(80, -20, 15, 15));
    activityView_->setHidesWhenStopped(true);
    addSubview(activityView_);
}

PhotoFlowView::~PhotoFlowView() {
    flowDelegate_ = nullptr;
    // The scroll view base outlives this part of the object, and a scroll reported then would
    // reach members already destroyed.
    setDelegate(nullptr);
}

std::shared_ptr<LLWaterFlowCell> PhotoFlowView::makeCell(size_t index, const Record& record) {
    auto cell = std::make_shared<LLWaterFlowCell>(kCellIdentifier);
    cell->setFrame(ui::Rect(record.x, record.y, kTileWidth, record.height));
    cell->setTag(kTagBase + static_cast<int>(index));
    // The record's height includes the caption, which is taken off again for the image: 150 gives
    // 120.
    cell->loadImageWithUrl(record.url, record.title, record.badge, record.height - kCaptionHeight);
    // The tap handler copies target and action instead of keeping this view. The target is a bare
    // pointer, so the controller must outlive the tiles.
    ui::ViewController* target = target_;
    Action action = action_;
    cell->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([target, action](ui::GestureRecognizer& tap) {
        if (target && action) action(*target, tap);
    }));
    addSubview(cell);
    onScreenCells_.push_back(cell);
    return cell;
}

void PhotoFlowView::setImages(const std::optional<std::vector<foundation::Json>>& images) {
    // Once the list is scrolled down 20 points or more the call changes nothing, and the old
    // photos stay.
    if (contentOffset().y >= 20) return;
    // The superview holds the cells too, so clearing the vector alone would leave them on screen.
    for (const auto& cell : onScreenCells_) cell->removeFromSuperview();
    onScreenCells_.clear();
    imageArray_.clear();
    if (!images) return;
    y1_ = y2_ = y3_ = kTopMargin;
    const double viewHeight = bounds().height();
    for (size_t index = 0; index < images->size(); ++index) {
        const foundation::Json& photo = (*images)[index];
        // An entry that is no array or has no elements gets no record and takes no room in a
        // column.
        if (!photo.is_array() || photo.empty()) continue;
        // Strict comparisons give ties to the left column. With image heights 120, 60, 60 and 90,
        // the first three photos go to columns 0, 1 and 2 and leave the bottoms at 158, 98 and 98;
        // the fourth goes to column 1 at y 98.
        int column = y2_ < y1_ ? 1 : 0;
        const double lowest = column == 1 ? y2_ : y1_;
        if (y3_ < lowest) column = 2;
        // A reference, so that the new bottom set below lands in y1_, y2_ or y3_ itself.
        double& bottom = column == 0 ? y1_ : column == 1 ? y2_ : y3_;
        Record record;
        record.x = 5 + kColumnStep * column;
        record.y = bottom;
        record.height = foundation::json::doubleValue(element(photo, 0)) + kCaptionHeight;
        record.url = foundation::json::stringValue(element(photo, 1));
        record.title = foundation::json::stringValue(element(photo, 2));
        record.badge = foundation::json::intValue(element(photo, 3));
        bottom = record.y + record.height + kGap;
        imageArray_.push_back(record);
        if (!(y1_ > viewHeight && y2_ > viewHeight && y3_ > viewHeight)) makeCell(index, record);
    }
    const double tallest = std::max({y1_, y2_, y3_});
    // The content is at least one point taller than the view, so a short list can still be
    // scrolled and pulled: in a view 416 high, a tallest column of 158 gives 417.
    setContentSize(ui::Size{bounds().width(), tallest > viewHeight ? tallest : viewHeight + 1});
}

void PhotoFlowView::reloadImageViews() {
    const double o = contentOffset().y;
    const double v = bounds().height();
    // Cells wholly above or below the view go first, so the search by tag below sees only those
    // that stay. The 0.0001 absorbs rounding at the edges.
    std::erase_if(onScreenCells_, [&](const std::shared_ptr<LLWaterFlowCell>& cell) {
        const ui::Rect f = cell->frame();
        const bool gone = f.maxY() - o < 0.0001 || f.y() - v - o > 0.0001;
        if (gone) cell->removeFromSuperview();
        return gone;
    });
    for (size_t index = 0; index < imageArray_.size(); ++index) {
        const Record& record = imageArray_[index];
        // A tile is wanted if the view's top edge cuts it or if it begins within the view. At
        // offset 200 in a view 400 high, a tile from 150 to 300 passes the first test, one
        // beginning at 500 the second, and one from 40 to 190 neither.
        const bool crosses = record.y <= o && o <= record.y + record.height;
        const bool starts = o <= record.y && record.y <= o + v;
        if (!crosses && !starts) continue;
        const int tag = kTagBase + static_cast<int>(index);
        const bool shown = std::any_of(onScreenCells_.begin(), onScreenCells_.end(),
                                       [tag](const auto& cell) { return cell->tag() == tag; });
        if (!shown) makeCell(index, record);
    }
}

void PhotoFlowView::endRefresh() {
    if (activityView_->isAnimating()) activityView_->stopAnimating();
    refreshLabel_->setText(pullText());
    // Replaces the insets of all four sides, not only the top one opened for the refresh.
    setContentInset(ui::EdgeInsets{});
}

// Only stores the cell under its identifier; it is not taken out of its superview.
void PhotoFlowView::addCellToReuseQueue(const std::shared_ptr<LLWaterFlowCell>& cell) {
    if (!cell || cell->strReuseIndentifier().empty()) return;
    if (!dicReuseCells_) dicReuseCells_.emplace();
    (*dicReuseCells_)[cell->strReuseIndentifier()].push_back(cell);
}

std::shared_ptr<LLWaterFlowCell> PhotoFlowView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    if (identifier.empty() || !dicReuseCells_) return nullptr;
    auto found = dicReuseCells_->find(identifier);
    if (found == dicReuseCells_->end() || found->second.empty()) return nullptr;
    // The cell stored last comes back first, with its old frame, tag and content, so the caller
    // must set them anew.
    auto cell = found->second.back();
    found->second.pop_back();
    return cell;
}

void PhotoFlowView::scrollViewDidScroll(ui::ScrollView&) {
    reloadImageViews();
    if (!shouldShowRefreshView_) {
        refreshLabel_->setText("");
        return;
    }
    const double y = contentOffset().y;
    // At -50 the text already offers release, the same limit at which letting go refreshes; from 0
    // on the text stays as it was.
    if (y <= -kPullDistance) {
        refreshLabel_->setText(LMLocalizedString("PUSH_TITLE_TWO", "释放立即刷新"));
    } else if (y < 0) {
        refreshLabel_->setText(pullText());
    }
}

void PhotoFlowView::scrollViewDidEndScrollingAnimation(ui::ScrollView&) { reloadImageViews(); }

void PhotoFlowView::scrollViewDidEndDragging(ui::ScrollView&, bool) {
    if (!shouldShowRefreshView_ || contentOffset().y > -kPullDistance) return;
    refreshLabel_->setText(LMLocalizedString("NETWORK_LOADING_NOW", "正在加载..."));
    activityView_->startAnimating();
    if (flowDelegate_) {
        flowDelegate_->refreshShouldStart();
        setContentInset(ui::EdgeInsets{kRefreshInset, 0, 0, 0});
    }
}
