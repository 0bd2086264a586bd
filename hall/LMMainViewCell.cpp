/*
 * Provides a two-picture user row and two small composite views for the hall. LMMainViewCell
 * creates two tagged buttons once; refresh hides them, fills them from the list and shows those
 * that have a user, and a tap travels back to the delegate as a list index. LMPopularityAntorCell
 * and LMSquareOperateCell only arrange their subviews and leave the content to their owner.
 */
#include "hall/LMMainViewCell.h"

#include "widgets/WebImageLoader.h"
#include "hall/LMSquareHotUsersViewCell.h"

LMMainViewCell::LMMainViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier)) {
    for (int slot = 0; slot < 2; ++slot) {
        // The second button starts at 57, which leaves a 2-point gap after the first one (5 + 50 =
        // 55).
        auto button = std::make_shared<ui::Button>(ui::Rect(slot == 0 ? 5 : 57, 0, 50, 50));
        button->setTag(kButtonTag + slot);
        button->setBackgroundColor(ui::Color::clearColor());
        button->setHidden(true);
        button->addTarget(
            this, [this](ui::Control& sender, const ui::Event*) { buttonClick(static_cast<ui::Button&>(sender)); },
            ui::kControlEventTouchUpInside);
        contentView().addSubview(button);
    }
}

LMMainViewCell::~LMMainViewCell() {
    // Drops pending picture loads before the buttons they are meant for go away.
    for (int slot = 0; slot < 2; ++slot)
        if (ui::View* button = contentView().viewWithTag(kButtonTag + slot)) WebImageLoader::shared().cancelImageLoad(*button);
}

void LMMainViewCell::startUpdate() {
    // Without a list, clearing and adding both do nothing, so users added before a list exists are
    // not kept.
    if (dataList_) dataList_->clear();
}

void LMMainViewCell::addDataArray(std::shared_ptr<LMPhotoUserItem> user) {
    if (dataList_) dataList_->push_back(std::move(user));
}

void LMMainViewCell::refresh() {
    for (int slot = 0; slot < 2; ++slot)
        if (ui::View* button = contentView().viewWithTag(kButtonTag + slot)) button->setHidden(true);
    // Tested after the hiding loop, so a row without a list shows no buttons left over from its
    // previous use.
    if (!dataList_) return;
    for (size_t i = 0; i < dataList_->size() && i < 2; ++i) {
        auto* button = dynamic_cast<ui::Button*>(contentView().viewWithTag(kButtonTag + static_cast<int>(i)));
        // A null entry leaves a gap and nothing moves up: if entry 0 is null and entry 1 is set,
        // only the right button appears.
        if (!button || !(*dataList_)[i]) continue;
        WebImageLoader::shared().setBackgroundImage(*button, (*dataList_)[i]->space_acatar,
                                                    ui::Image::named(LMSquareHotUsersViewCell::kPlaceholder));
        button->setHidden(false);
    }
}

void LMMainViewCell::buttonClick(const ui::Button& button) {
    // The button's offset from kButtonTag is its slot, so the right button in a row with
    // currentTag 4 reports index 5.
    if (delegate_) delegate_->mainCellbuttonSelect(button.tag() + currentTag_ - kButtonTag);
}

LMPopularityAntorCell::LMPopularityAntorCell(const ui::Rect& frame) : ui::View(frame) {
    imageView_ = std::make_shared<LMImageView>(ui::Rect(0, 1, 106, 85));
    imageView_->setBackgroundColor(ui::Color::clearColor());
    addSubview(imageView_);
    nameLabel_ = std::make_shared<ui::Label>(ui::Rect(0, 70, 106, 15));
    nameLabel_->setBackgroundColor(ui::Color::clearColor());
    nameLabel_->setTextColor(ui::Color::whiteColor());
    nameLabel_->setFont(ui::Font::boldSystem(11));
    nameLabel_->setShadowColor(ui::Color::blackColor());
    nameLabel_->setShadowOffset(ui::Size{0.5, 0.5});
    // The label is a child of the picture, so its frame counts from the picture's corner: y = 70
    // to 85 is the bottom strip of the 85-point height.
    imageView_->addSubview(nameLabel_);
}

LMSquareOperateCell::LMSquareOperateCell(const ui::Rect& frame) : ui::View(frame) {
    imageView_ = std::make_shared<ui::Button>(ui::Rect(20.83, 5, 63, 69));
    imageView_->setBackgroundColor(ui::Color::clearColor());
    addSubview(imageView_);
    titleLabel_ = std::make_shared<ui::Label>(ui::Rect(0, 75, kWidth, 15));
    titleLabel_->setFont(ui::Font::system(12));
    titleLabel_->setTextAlignment(ui::TextAlignment::Center);
    titleLabel_->setTextColor(ui::Color::blackColor());
    titleLabel_->setAdjustsFontSizeToFitWidth(true);
    addSubview(titleLabel_);
    // Reaches from x = 51.67 to 91.67, overlapping the button's upper right part, and is added
    // last so that it is drawn on top. It stays hidden until the owner shows it.
    badgeView_ = std::make_shared<UIBadgeView>(ui::Rect(51.67, 0, 40, 25));
    badgeView_->setBadgeString("New");
    badgeView_->setBadgeColor(ui::Color::redColor());
    badgeView_->setHidden(true);
    addSubview(badgeView_);
}
