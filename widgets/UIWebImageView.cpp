/*
 * Builds a picture tile from four subviews made once in the constructor; each load then only moves
 * and refills them. The constructor's frames fit a square picture, and loadImageWithUrl lays
 * everything out again from the real picture height before it starts the load.
 */
#include "widgets/UIWebImageView.h"

#include "LumoraModel/model/LMDownImageOperation.h"
#include "widgets/LMFontCategory.h"
#include "widgets/LMImageCategory.h"

UIWebImageView::UIWebImageView(const ui::Rect& frame) : ui::View(frame) {
    setBackgroundColor(ui::Color::whiteColor());
    layer().setShadowColor(ui::Color::lightGrayColor());
    layer().setShadowOffset(ui::Size{0.1, 0.1});
    layer().setShadowOpacity(0.5);
    imageView_ = std::make_shared<LMImageView>(ui::Rect(5, 2.5, kImageWidth, kImageWidth));
    addSubview(imageView_);
    titleLabel_ = std::make_shared<ui::Label>(ui::Rect(5, 95, kImageWidth, 15));
    titleLabel_->setFont(LMFontCategory::minFont());
    titleLabel_->setBackgroundColor(ui::Color::clearColor());
    addSubview(titleLabel_);
    badyIconImageView_ = std::make_shared<ui::ImageView>(ui::Rect(5, 112, 12, 12));
    badyIconImageView_->setImage(LMImageCategory::imageWithName("Icon_he"));
    addSubview(badyIconImageView_);
    subTitleLabe_ = std::make_shared<ui::Label>(ui::Rect(20, 112, kImageWidth - 15, 12));
    subTitleLabe_->setFont(LMFontCategory::minMinFont());
    subTitleLabe_->setTextColor(ui::Color::grayColor());
    subTitleLabe_->setBackgroundColor(ui::Color::clearColor());
    addSubview(subTitleLabe_);
}

void UIWebImageView::loadImageWithUrl(const std::string& url, const std::string& title, int badyNum,
                                      double imageHeight) {
    imageView_->setFrame(ui::Rect(5, 2.5, kImageWidth, imageHeight));
    // The other parts hang from this line. A picture 120 high gives 125.5 for the title and 142.5
    // for the icon and count, which end at 154.5. The tile's own frame is not changed here, so the
    // caller must make it tall enough.
    const double below = 2.5 + imageHeight + 3;
    titleLabel_->setFrame(ui::Rect(5, below, kImageWidth, 15));
    titleLabel_->setText(title);
    badyIconImageView_->setFrame(ui::Rect(5, below + 17, 12, 12));
    subTitleLabe_->setFrame(ui::Rect(20, below + 17, kImageWidth - 15, 12));
    subTitleLabe_->setText(std::to_string(badyNum));
    imageView_->setImageViewWithPath(url, LMDownImageOperation::kSaveAtTemporaryRoomPic);
}
