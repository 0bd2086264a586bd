/*
 * Shows the strings of typeArray_ as a list in a bubble placed around a point, and reports how it
 * was closed. The rows and the arrow value must be set before showView, which computes the height
 * and frames from them. The popover is its own table's data source and delegate, so a row tap
 * comes back to it as a selection, while taps elsewhere arrive in touchesBegan. Both ways out pass
 * through closeKeepingAlive.
 */
#include "widgets/XXYPoPoverView.h"

#include "widgets/LMImageCategory.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/TableViewCell.h"

XXYPoPoverView::XXYPoPoverView(const ui::Rect& frame) : ui::View(frame) { typeArray_.reserve(10); }

XXYPoPoverView::~XXYPoPoverView() {
    if (tableView_) {
        // The table is shared through tableView() and may outlive the popover, so its pointers
        // back to this object are cleared.
        tableView_->setDataSource(nullptr);
        tableView_->setDelegate(nullptr);
    }
}

double XXYPoPoverView::listHeightForRows(size_t rows) {
    if (rows == 0) return 160;
    // Three rows give 100 points and five give 166, the same height that longer lists keep while
    // their remaining rows scroll.
    if (rows <= 5) return kRowHeight * static_cast<double>(rows) + 1;
    return 166;
}

void XXYPoPoverView::showView(ui::Point point) {
    tableViewHeight_ = listHeightForRows(typeArray_.size());
    const double x = point.x, y = point.y, h = tableViewHeight_;
    ui::Rect bubbleFrame, listFrame;
    ui::ImagePtr bubbleImage;
    // With 1 the bubble hangs below the point, with 2 it stands above it, and x - 60 centres its
    // 120 points. For point (200, 300) and three rows, 1 puts the bubble at y 300 and the list at
    // 310; 2 puts both at 200, the list ending at 300 and the bubble at 315.
    if (popverArrow_ == 1) {
        bubbleImage = LMImageCategory::imageWithName("PopoverbomArrowTop");
        if (bubbleImage) bubbleImage = bubbleImage->stretchable(8, 15);
        bubbleFrame = ui::Rect(x - 60, y, kBubbleWidth, h + 15);
        listFrame = ui::Rect(x - 60, y + 10, kBubbleWidth, h);
    } else if (popverArrow_ == 2) {
        bubbleImage = LMImageCategory::imageWithName("PopoverbomArrowLeft");
        if (bubbleImage) bubbleImage = bubbleImage->stretchable(0, 15);
        bubbleFrame = ui::Rect(x - 60, y - h, kBubbleWidth, h + 15);
        listFrame = ui::Rect(x - 60, y - h, kBubbleWidth, h);
    } else {
        // No bubble and no list: the clear layer still takes the next tap.
        return;
    }
    auto bubble = std::make_shared<ui::ImageView>(bubbleFrame);
    bubble->setImage(bubbleImage);
    addSubview(bubble);
    setBackgroundColor(ui::Color::clearColor());
    if (!tableView_) {
        tableView_ = std::make_shared<ui::TableView>(listFrame);
        tableView_->setBackgroundColor(ui::Color::clearColor());
        tableView_->setDataSource(this);
        tableView_->setDelegate(this);
        addSubview(tableView_);
    }
    setAlpha(0);
    tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    ui::View::animate(0.4, [this] { setAlpha(1); });
}

int XXYPoPoverView::tableViewNumberOfRowsInSection(ui::TableView&, int) { return static_cast<int>(typeArray_.size()); }

double XXYPoPoverView::tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) { return kRowHeight; }

std::shared_ptr<ui::TableViewCell> XXYPoPoverView::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                                  const ui::IndexPath& path) {
    static const std::string kIdentifier = "identifier";
    auto cell = table.dequeueReusableCellWithIdentifier(kIdentifier);
    // The styles and the divider are set up only for a new cell; a reused one still has them, and
    // adding the line again would stack copies. At y 31 and 2 points high, it fills the bottom of
    // the 33-point row.
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kIdentifier);
        cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        cell->setBackgroundColor(ui::Color::clearColor());
        auto line = std::make_shared<ui::ImageView>(ui::Rect(0, 31, table.frame().width(), 2));
        line->setImage(LMImageCategory::imageWithName("popCellLine"));
        cell->contentView().addSubview(line);
    }
    ui::Label* label = cell->textLabel();
    label->setBackgroundColor(ui::Color::clearColor());
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setTextColor(ui::Color::whiteColor());
    label->setFont(ui::Font::system(10));
    const size_t row = static_cast<size_t>(path.row);
    label->setText(row < typeArray_.size() ? typeArray_[row] : std::string());
    return cell;
}

void XXYPoPoverView::closeKeepingAlive() {
    auto self = shared_from_this();
    removeFromSuperview();
    // Leaving the superview may drop the last outside owner. The empty task holds a reference
    // until the main loop runs it, after the current event has unwound.
    foundation::RunLoop::main().post([self] {});
}

void XXYPoPoverView::tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) {
    selectIndexPath_ = path;
    // The selection is stored before the delegate hears of it, and this reference keeps the
    // popover valid for the call, which comes after it has left the screen.
    auto self = shared_from_this();
    closeKeepingAlive();
    if (delegate_) delegate_->selectCellTypeid(path.row, this);
}

void XXYPoPoverView::touchesBegan(const ui::TouchSet& touches, const ui::Event&) {
    if (touches.empty()) return;
    // Without a list, as after an arrow value other than 1 or 2, a tap at any point closes the
    // layer.
    if (tableView_ && tableView_->bounds().contains(touches.front()->locationInView(tableView_.get()))) return;
    // Here the delegate is called before closing, so the reference covers a delegate that lets go
    // of the popover during the call.
    auto self = shared_from_this();
    if (delegate_) delegate_->selectCellTypeid(-1, nullptr);
    closeKeepingAlive();
}

void XXYPoPoverView::touchesMoved(const ui::TouchSet&, const ui::Event&) {}
void XXYPoPoverView::touchesEnded(const ui::TouchSet&, const ui::Event&) {}
void XXYPoPoverView::touchesCancelled(const ui::TouchSet&, const ui::Event&) {}
