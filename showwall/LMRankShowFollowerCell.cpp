/*
 * Lays out one row of the followed-users list at fixed positions: a picture on the left, three
 * lines of text beside it and a rule below. The constructor only creates the views; the screen
 * fills them through the accessors, and has to set each of them again when a cell is reused.
 */
#include "showwall/LMRankShowFollowerCell.h"

#include "widgets/LMFontCategory.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace {

std::shared_ptr<ui::Label> line(const ui::Rect& frame, const ui::Font& font, const ui::Color& colour) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setFont(font);
    label->setTextColor(colour);
    label->setTextAlignment(ui::TextAlignment::Left);
    // Must stay clear: the user id's frame (y 35 to 55) and the room's (50 to 70) overlap by 5.
    label->setBackgroundColor(ui::Color::clearColor());
    return label;
}

}  // namespace

LMRankShowFollowerCell::LMRankShowFollowerCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier) {
    photoImageView_ = std::make_shared<ui::ImageView>(ui::Rect(10, 15, 40, 40));
    photoImageView_->setBackgroundColor(ui::Color::clearColor());
    contentView().addSubview(photoImageView_);
    nameLabel_ = line(ui::Rect(60, 12, 200, 20), LMFontCategory::maxBoldFont(), ui::Color::rgb255(255, 102, 102));
    contentView().addSubview(nameLabel_);
    userIdLabel_ = line(ui::Rect(60, 35, 200, 20), LMFontCategory::middleFont(), ui::Color::rgb255(100, 100, 100));
    contentView().addSubview(userIdLabel_);
    roomLabel_ = line(ui::Rect(60, 50, 200, 20), LMFontCategory::middleFont(), ui::Color::rgb255(100, 100, 100));
    contentView().addSubview(roomLabel_);
    // Covers y 74 to 75, so the layout fits a row 75 high.
    auto separator = std::make_shared<ui::View>(ui::Rect(0, 74, 320, 1));
    separator->setBackgroundColor(ui::Color::rgb255(226, 226, 226));
    contentView().addSubview(separator);
}
