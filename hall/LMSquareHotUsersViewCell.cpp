/*
 * Draws up to two anchors as the tiles of one list row, and in the second class the row that loads
 * more. The constructor builds the views of both tiles once, tagged and with their containers
 * hidden; after that they are only looked up by tag and refilled. A caller empties the row with
 * startUpdate, adds its anchors with addDataArray and then calls refresh, without which the new
 * anchors do not show. A tap travels back through the button's tag to the delegate as an index.
 */
#include "hall/LMSquareHotUsersViewCell.h"

#include "widgets/LMFontCategory.h"
#include "screenbase/LMLocalized.h"
#include "widgets/WebImageLoader.h"
#include "platform/ui/ImageView.h"

namespace {

// viewWithTag can answer with the view it is asked on, when that view carries the tag itself. Such
// a hit is not a tile part, so it counts as not found and callers skip it.
ui::View* hotCellTagged(ui::View& root, int tag) {
    ui::View* view = root.viewWithTag(tag);
    return view == &root ? nullptr : view;
}

}  // namespace

LMSquareHotUsersViewCell::LMSquareHotUsersViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier)) {
    dataList_.reserve(10);
    setBackgroundColor(ui::Color::whiteColor());
    for (int slot = 0; slot < 2; ++slot) {
        // The two slots differ so that the photos sit 2 apart: the left one spans 2 to 154, and
        // the right one starts at the edge of its container, spanning 156 to 308 of the 310 the
        // containers cover.
        auto container = std::make_shared<ui::View>(ui::Rect(slot == 0 ? 0 : 156, 0, slot == 0 ? 156 : 154, 116));
        container->setBackgroundColor(ui::Color::whiteColor());
        container->setTag(kContainerTag + slot);
        container->setHidden(true);
        contentView().addSubview(container);

        auto button = std::make_shared<ui::Button>(ui::Rect(slot == 0 ? 2 : 0, 2, 152, 114));
        button->setTag(kButtonTag + slot);
        button->setHidden(true);
        button->addTarget(
            this, [this](ui::Control& sender, const ui::Event*) { buttonClick(static_cast<ui::Button&>(sender)); },
            ui::kControlEventTouchUpInside);
        container->addSubview(button);

        auto badge = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 27, 30));
        badge->setTag(kBadgeTag + slot);
        badge->setHidden(true);
        button->addSubview(badge);

        const ui::Rect buttonFrame = button->frame();
        // The strip lies along the photo's foot, at y 114 - 15 = 99. It is a child of the button,
        // so it hides with it, and name and count go with the strip.
        auto strip = std::make_shared<ui::ImageView>(ui::Rect(0, buttonFrame.height() - 15, buttonFrame.width(), 15));
        strip->setImage(ui::Image::named("cell_text_bg.png"));
        button->addSubview(strip);

        auto name = std::make_shared<ui::Label>(ui::Rect(5, 1, 80, 13));
        name->setTag(kNameTag + slot);
        name->setTextColor(ui::Color::whiteColor());
        name->setBackgroundColor(ui::Color::clearColor());
        name->setTextAlignment(ui::TextAlignment::Left);
        name->setFont(LMFontCategory::minFont());
        strip->addSubview(name);

        auto count = std::make_shared<ui::Label>(ui::Rect(strip->frame().width() - 45, 1, 40, 13));
        count->setTag(kCountTag + slot);
        count->setTextColor(ui::Color::white(1, 0.4));
        count->setBackgroundColor(ui::Color::clearColor());
        count->setTextAlignment(ui::TextAlignment::Right);
        count->setFont(LMFontCategory::minFont());
        strip->addSubview(count);
    }
}

LMSquareHotUsersViewCell::~LMSquareHotUsersViewCell() {
    // The image loader is shared and goes on after this cell, so loads still meant for its buttons
    // are called off here.
    for (int slot = 0; slot < 2; ++slot)
        if (ui::View* button = hotCellTagged(*this, kButtonTag + slot)) WebImageLoader::shared().cancelImageLoad(*button);
}

void LMSquareHotUsersViewCell::refresh() {
    // Both tiles are hidden first, so a reused row that now has one anchor does not keep showing
    // its earlier second one. Anchors past the second are ignored, and entries must not be null
    // because they are dereferenced below.
    for (int slot = 0; slot < 2; ++slot) {
        if (ui::View* button = hotCellTagged(*this, kButtonTag + slot)) button->setHidden(true);
        if (ui::View* container = hotCellTagged(*this, kContainerTag + slot)) container->setHidden(true);
    }
    for (size_t i = 0; i < dataList_.size() && i < 2; ++i) {
        const LMHotUserItem& anchor = *dataList_[i];
        const int slot = static_cast<int>(i);
        if (ui::View* container = hotCellTagged(*this, kContainerTag + slot)) container->setHidden(false);
        if (auto* button = dynamic_cast<ui::Button*>(hotCellTagged(*this, kButtonTag + slot))) {
            WebImageLoader::shared().setBackgroundImage(*button, anchor.picURL.value_or(""),
                                                        ui::Image::named(kPlaceholder));
            button->setHidden(false);
        }
        if (auto* name = dynamic_cast<ui::Label*>(hotCellTagged(*this, kNameTag + slot))) {
            name->setText(anchor.name.value_or(""));
            name->setHidden(false);
        }
        if (auto* count = dynamic_cast<ui::Label*>(hotCellTagged(*this, kCountTag + slot))) {
            count->setText(anchor.curUserNum != 0 ? std::to_string(anchor.curUserNum) + "人" : "");
            count->setHidden(false);
        }
        if (auto* badge = dynamic_cast<ui::ImageView*>(hotCellTagged(*this, kBadgeTag + slot))) {
            // The badge needs both the recommendation and at least one viewer counted. Otherwise
            // its picture is taken away, which clears a reused tile even though the view itself is
            // not hidden again.
            if (anchor.is_recom && anchor.curUserNum != 0) {
                badge->setImage(ui::Image::named("rect_image.png"));
                badge->setHidden(false);
            } else {
                badge->setImage(nullptr);
            }
        }
    }
    // A tile that is not filled keeps no load for an earlier anchor.
    for (size_t i = dataList_.size(); i < 2; ++i)
        if (ui::View* button = hotCellTagged(*this, kButtonTag + static_cast<int>(i)))
            WebImageLoader::shared().cancelImageLoad(*button);
}

void LMSquareHotUsersViewCell::buttonClick(const ui::Button& button) {
    // currentTag_ must hold the list index of the row's left anchor. With currentTag_ 6, the right
    // tile's tag 1001 gives 1001 + 6 - 1000 = 7.
    if (delegate_) delegate_->squareHotUsersCellbuttonSelect(button.tag() + currentTag_ - kButtonTag);
}

// --- Load-more row ------------------------------------------------------------------------------------------

LMMainMoreViewCell::LMMainMoreViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier)) {
    activityView_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::Gray);
    activityView_->setFrame(ui::Rect(90, 20, 20, 20));
    activityView_->setHidesWhenStopped(true);
    contentView().addSubview(activityView_);
    label_ = std::make_shared<ui::Label>(ui::Rect(0, 10, 320, 40));
    label_->setTextAlignment(ui::TextAlignment::Center);
    label_->setTextColor(ui::Color::whiteColor());
    label_->setBackgroundColor(ui::Color::clearColor());
    label_->setFont(LMFontCategory::middleFont());
    contentView().addSubview(label_);
}

void LMMainMoreViewCell::loadingMore(bool loading) {
    // Only the stopped state switches touches on; starting to load leaves them as the caller set
    // them.
    if (loading) {
        label_->setText(LMLocalizedString("MAIN_MORE_CELL_TEXT1", "正在加载..."));
        activityView_->startAnimating();
    } else {
        label_->setText(LMLocalizedString("MAIN_MORE_CELL_TEXT2", "加载更多"));
        activityView_->stopAnimating();
        setUserInteractionEnabled(true);
    }
}
