/*
 * Lays out a recharge record as a header bar with order number and success mark above a detail
 * text; the table's owner fills in the content through the accessors.
 */
#include "account/purse/LMPurchaseListCell.h"

#include "widgets/LMImageCategory.h"

LMPurchaseListCell::LMPurchaseListCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier) {
    background_ = std::make_shared<ui::ImageView>(ui::Rect(8, 0, 304, 50));
    background_->setBackgroundColor(ui::Color::clearColor());
    background_->setImage(LMImageCategory::imageWithName("BG_purchase_list_cell"));
    addSubview(background_);

    orderIDLabel_ = std::make_shared<ui::Label>(ui::Rect(25, 15, 240, 20));
    orderIDLabel_->setBackgroundColor(ui::Color::clearColor());
    orderIDLabel_->setTextColor(ui::Color::white(0.2));
    orderIDLabel_->setFont(ui::Font::boldSystem(14));
    addSubview(orderIDLabel_);

    sucImageView_ = std::make_shared<ui::ImageView>(ui::Rect(275, 14, 22, 22));
    sucImageView_->setBackgroundColor(ui::Color::clearColor());
    sucImageView_->setImage(LMImageCategory::imageWithName("Icon_suc"));
    // Hidden until the owner has put a record into the cell.
    sucImageView_->setHidden(true);
    addSubview(sucImageView_);

    detailLabel_ = std::make_shared<ui::Label>(ui::Rect(25, 60, 270, 40));
    detailLabel_->setBackgroundColor(ui::Color::clearColor());
    detailLabel_->setTextColor(ui::Color::white(0.4));
    detailLabel_->setFont(ui::Font::system(12));
    // Zero removes the line limit, so a long detail text wraps within the 40 point height.
    detailLabel_->setNumberOfLines(0);
    addSubview(detailLabel_);
}

void LMPurchaseListCell::layoutSubviews() {
    // The base layout runs first so that the frames set below are the ones that remain.
    ui::TableViewCell::layoutSubviews();
    // Turns table positions into row positions: in a row inset by 10 the shift is -10, so the
    // background goes to x -2 in the row, which is 8 from the table's edge. The numbers repeat
    // those of the constructor and have to be changed in both places.
    const double fromTableEdge = -frame().x();
    background_->setFrame(ui::Rect(8 + fromTableEdge, 0, 304, 50));
    orderIDLabel_->setFrame(ui::Rect(25 + fromTableEdge, 15, 240, 20));
    sucImageView_->setFrame(ui::Rect(275 + fromTableEdge, 14, 22, 22));
    detailLabel_->setFrame(ui::Rect(25 + fromTableEdge, 60, 270, 40));
}
