// A gift tile of 75 x 85 points: the gift's picture (the default gift picture until the
// file is in the Documents folder or its download arrives), its name and its price in Zu,
// under a clear button the size of the tile. Main thread.
#pragma once

#include "widgets/LMImageLoading.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <memory>

class LMGiftItem;

class LMGiftCellView : public ui::View {
public:
    static constexpr double kWidth = 75;
    static constexpr double kHeight = 85;

    explicit LMGiftCellView(const ui::Rect& frame = ui::Rect(0, 0, kWidth, kHeight));
    ~LMGiftCellView() override;

    // Shows the gift: its picture (downloaded with save type 1 when it is not there yet,
    // the download carrying the gift), name and price.
    void setGiftItem(std::shared_ptr<LMGiftItem> gift);
    const std::shared_ptr<LMGiftItem>& giftItem() const { return giftItem_; }

    ui::ImageView* imageView() const { return imageView_.get(); }
    ui::Label* nameLabel() const { return nameLabel_.get(); }
    ui::Label* priceLabel() const { return priceLabel_.get(); }
    ui::Button* button() const { return button_.get(); }

private:
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> priceLabel_;
    std::shared_ptr<ui::Button> button_;
    std::shared_ptr<LMGiftItem> giftItem_;
    LMImageLoading loading_;
};
