/*
 * Sets the row up once, at construction: the message view in list form, with the small body font,
 * joins the content view there, and is afterwards reached through publicMessageView(), so a reused
 * row keeps its view.
 */
#include "room/LMPublicMessageCell.h"

#include "widgets/LMFontCategory.h"

LMPublicMessageCell::LMPublicMessageCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier)) {
    setBackgroundColor(ui::Color::clearColor());
    publicMessageView_ = std::make_shared<LMShowPublicMessageView>(ui::Rect(0, 0, kViewWidth, 20), nullptr,
                                                                   ui::Color::blackColor(),
                                                                   LMShowPublicMessageView::kListForm);
    publicMessageView_->setBodyFont(LMFontCategory::minFont());
    contentView().addSubview(publicMessageView_);
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
}
