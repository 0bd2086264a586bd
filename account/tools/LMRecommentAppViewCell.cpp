/*
 * Lays out one list row in fixed frames and recolours its texts on highlight. The owner fills the
 * texts and the picture through the getters.
 */
#include "account/tools/LMRecommentAppViewCell.h"

#include "widgets/LMFontCategory.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

// Passes kReuseIdentifier to the base, which lets the list find this cell again when it dequeues
// by the same name.
LMRecommentAppViewCell::LMRecommentAppViewCell()
    : ui::TableViewCell(ui::TableViewCellStyle::Subtitle, kReuseIdentifier) {
    setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    setSelectionStyle(ui::TableViewCellSelectionStyle::Blue);
    setBackgroundColor(ui::Color::clearColor());

    picImageView_ = std::make_shared<LMImageView>(ui::Rect(10, 5, 40, 40));
    picImageView_->setImage(ui::Image::named("icon.png"));
    picImageView_->setBackgroundColor(ui::Color::clearColor());
    contentView().addSubview(picImageView_);

    // Adds the label to the content view as well as returning it, so callers only store it.
    auto makeLabel = [this](const ui::Rect& frame, const ui::Color& colour) {
        auto label = std::make_shared<ui::Label>(frame);
        label->setFont(LMFontCategory::minFont());
        label->setAdjustsFontSizeToFitWidth(true);
        label->setTextColor(colour);
        label->setBackgroundColor(ui::Color::clearColor());
        contentView().addSubview(label);
        return label;
    };
    nameLabel_ = makeLabel(ui::Rect(60, 10, 250, 15), ui::Color::blackColor());
    introLabel_ = makeLabel(ui::Rect(60, 30, 250, 15), ui::Color::grayColor());

    // Covers the last point of a row 50 high (49 to 50); the list turns the table's own separators
    // off.
    auto line = std::make_shared<ui::ImageView>(ui::Rect(10, 49, 280, 1));
    line->setImage(ui::Image::named("Image_LineF.png"));
    contentView().addSubview(line);
}

// The unhighlighted colours must match those given in the constructor, or a row would change
// colour after its first touch.
void LMRecommentAppViewCell::setHighlighted(bool highlighted, bool animated) {
    ui::TableViewCell::setHighlighted(highlighted, animated);
    nameLabel_->setTextColor(highlighted ? ui::Color::whiteColor() : ui::Color::blackColor());
    introLabel_->setTextColor(highlighted ? ui::Color::whiteColor() : ui::Color::grayColor());
}
