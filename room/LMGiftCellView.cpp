/*
 * Builds a tile for one gift and fills it whenever setGiftItem hands it a new one. The picture
 * takes one of two paths: a readable file in the documents folder is shown at once, otherwise a
 * download is requested and loading_ passes the arriving image to the image view. Until then the
 * default picture stands. The gift is kept so that its owner can read it back from the tile.
 */
#include "room/LMGiftCellView.h"

#include "LumoraModel/model/LMDownImageOperation.h"
#include "LumoraModel/model/LMGiftItem.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "widgets/LMFontCategory.h"
#include "widgets/LMImageCategory.h"
#include "screenbase/LMLocalized.h"
#include "platform/foundation/Paths.h"
#include "room/LMRoomSidePage.h"

#include <filesystem>

namespace gift_cell {

std::shared_ptr<ui::Label> makeGiftCellLabel(const ui::Rect& frame) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setFont(LMFontCategory::minFont());
    label->setTextColor(ui::Color::grayColor());
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setBackgroundColor(ui::Color::clearColor());
    return label;
}

}  // namespace gift_cell
using namespace gift_cell;

LMGiftCellView::LMGiftCellView(const ui::Rect& frame)
    : ui::View(frame), loading_([this](ui::ImagePtr image) {
          // An empty image leaves the picture already shown in place.
          if (image) imageView_->setImage(std::move(image));
      }) {
    setBackgroundColor(ui::Color::clearColor());
    // Centred in the 75-point width: 12.5 + 50 + 12.5.
    imageView_ = std::make_shared<ui::ImageView>(ui::Rect(12.5, 5, 50, 50));
    imageView_->setImage(LMImageCategory::imageWithName("Default_gift"));
    addSubview(imageView_);
    nameLabel_ = makeGiftCellLabel(ui::Rect(0, 62.5, 75, 15));
    addSubview(nameLabel_);
    priceLabel_ = makeGiftCellLabel(ui::Rect(0, 80, 75, 15));
    addSubview(priceLabel_);
    // Added last, so it lies over the picture and labels and takes the touches of the tile.
    button_ = std::make_shared<ui::Button>(ui::Rect(0, 0, frame.width(), frame.height()));
    button_->setBackgroundColor(ui::Color::clearColor());
    button_->setTitleColor(ui::Color::blackColor());
    button_->titleLabel().setFont(ui::Font::system(10));
    addSubview(button_);
}

LMGiftCellView::~LMGiftCellView() = default;

void LMGiftCellView::setGiftItem(std::shared_ptr<LMGiftItem> gift) {
    giftItem_ = std::move(gift);
    // A null gift is stored too, but the name, price and picture shown stay as they were.
    if (!giftItem_) return;
    nameLabel_->setText(giftItem_->name().value_or(""));
    priceLabel_->setText(LMRoomSidePage::fill(LMLocalizedString("BALANCEPOINTSHORT", "%dZu"),
                                              {std::to_string(static_cast<int>(giftItem_->price()))}));
    // Reset first, so a reused tile does not show the previous gift's picture while the new one
    // loads.
    imageView_->setImage(LMImageCategory::imageWithName("Default_gift"));
    const std::string url = giftItem_->giftImageURLPath();
    const auto file = foundation::paths::documents() / giftItem_->giftImageDocPath();
    // With an error code the check reports a failure as false instead of throwing, which leads on
    // to the download.
    std::error_code error;
    if (std::filesystem::is_regular_file(file, error)) {
        if (auto image = ui::Image::fromFile(file.string())) {
            imageView_->setImage(image);
            return;
        }
    }
    // The observer is registered before the request, so even an immediate answer finds it in
    // place.
    loading_.addObserverOfImage(url);
    LMWebClientManager::defaultWebClient().addDownImageWithImageUrl(url, LMDownImageOperation::kSaveAtDocuments,
                                                                    giftItem_);
}
