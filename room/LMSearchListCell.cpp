/*
 * Draws one user of the search list in a row of 320 by 40 points. The constructor builds the
 * subviews once, and updateWithUserItem refills them whenever the cell is given another user or
 * none. A photo can also arrive by notification: upadtePhotoImageView takes the image out of the
 * note and posts updatePhotoImageViewPart to the main loop under the cell's token.
 */
#include "room/LMSearchListCell.h"

#include "LumoraModel/model/LMUserItem.h"
#include "widgets/LMFontCategory.h"
#include "widgets/LMImageCategory.h"
#include "widgets/LMImageView.h"
#include "screenbase/LMViewUitily.h"
#include "platform/foundation/RunLoop.h"
#include "room/LMUserListCell.h"

// Every subview exists before the closing call to updateWithUserItem, which uses them without null
// checks. A null user is allowed and gives an empty row.
LMSearchListCell::LMSearchListCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier,
                                   const LMUserItem* user)
    : ui::TableViewCell(style, reuseIdentifier) {
    setBackgroundColor(ui::Color::clearColor());
    setClipsToBounds(true);
    setSelectionStyle(ui::TableViewCellSelectionStyle::Blue);
    iconImageView_ = std::make_shared<ui::ImageView>(ui::Rect(10, 10, 20, 20));
    sellerImageView_ = std::make_shared<ui::ImageView>(ui::Rect(10, 20, 20, 20));
    // The badge picture is set once here; later updates only show or hide the view.
    sellerImageView_->setImage(LMImageCategory::imageWithName(LMViewUitily::userSellerImageName(true).value_or("")));
    sellerImageView_->setHidden(true);
    photoImageView_ = std::make_shared<LMImageView>(ui::Rect(35, 5, 30, 30));
    photoImageView_->layer().setCornerRadius(5);
    photoImageView_->setClipsToBounds(true);
    nameLabel_ = std::make_shared<ui::Label>(ui::Rect(70, 5, 245, 15));
    nameLabel_->setFont(LMFontCategory::middleFont());
    nameLabel_->setAdjustsFontSizeToFitWidth(true);
    ucLabel_ = std::make_shared<ui::Label>(ui::Rect(70, 23, 130, 15));
    ucLabel_->setFont(LMFontCategory::minFont());
    ucLabel_->setTextColor(ui::Color::rgb255(146, 146, 146));
    ucLabel_->setAdjustsFontSizeToFitWidth(true);
    userListIconsView_ = std::make_shared<LMUserListIconsView>(nullptr);
    for (const std::shared_ptr<ui::View>& view :
         {std::shared_ptr<ui::View>(iconImageView_), std::shared_ptr<ui::View>(sellerImageView_),
          std::shared_ptr<ui::View>(photoImageView_), std::shared_ptr<ui::View>(nameLabel_),
          std::shared_ptr<ui::View>(ucLabel_), std::shared_ptr<ui::View>(userListIconsView_)}) {
        view->setBackgroundColor(ui::Color::clearColor());
        contentView().addSubview(view);
    }
    updateWithUserItem(user);
}

LMSearchListCell::~LMSearchListCell() = default;

// A reused cell still holds the last user's content, so both paths overwrite the texts, pictures,
// badge and icon row. Leaving one out would show a part of the former user.
void LMSearchListCell::updateWithUserItem(const LMUserItem* user) {
    if (!user) {
        iconImageView_->setImage(nullptr);
        sellerImageView_->setHidden(true);
        photoImageView_->setImage(nullptr);
        nameLabel_->setText("");
        ucLabel_->setText("");
        userListIconsView_->updateWithUserItem(nullptr);
        LMUserRows::updateHiddenBand(contentView(), false, kRowWidth);
        return;
    }
    // A user in the hermit state is drawn half transparent. The value is set for other users too,
    // or a reused cell would stay faded.
    const double alpha = user->isHermitState() ? 0.5 : 1.0;
    for (ui::View* view : {static_cast<ui::View*>(iconImageView_.get()), static_cast<ui::View*>(sellerImageView_.get()),
                           static_cast<ui::View*>(photoImageView_.get()), static_cast<ui::View*>(nameLabel_.get()),
                           static_cast<ui::View*>(ucLabel_.get()), static_cast<ui::View*>(userListIconsView_.get())})
        view->setAlpha(alpha);
    nameLabel_->setTextColor(LMUserRows::nameColour(user->vipLevel(), user->peerLevel(), ui::Color::blackColor()));
    const auto level = LMViewUitily::userLevelImageName(user->peerLevel(), user->vipLevel());
    iconImageView_->setImage(level ? LMImageCategory::imageWithName(*level) : nullptr);
    const bool seller = LMViewUitily::userSellerImageName(user->isSeller()).has_value();
    sellerImageView_->setHidden(!seller);
    // With the badge, the level icon fills 0 to 20 and the badge 20 to 40, the full row height.
    // Without it the icon moves to 10, the middle of the row.
    iconImageView_->setFrame(ui::Rect(10, seller ? 0 : 10, 20, 20));
    LMUserRows::fillPhoto(*photoImageView_, *user);
    nameLabel_->setText(user->name().value_or(""));
    ucLabel_->setText(user->idString());
    userListIconsView_->updateWithUserItem(user);
    // The frame is read after the icon row has been filled, so it is the current size that counts.
    // An icon row of 60 by 20 goes to x = 320 - 60 - 10 = 250 and y = (40 - 20) / 2 = 10.
    const ui::Rect icons = userListIconsView_->frame();
    userListIconsView_->setFrame(ui::Rect(kRowWidth - icons.width() - 10, (kRowHeight - icons.height()) / 2,
                                          icons.width(), icons.height()));
    LMUserRows::updateHiddenBand(contentView(), user->isHermitState(), kRowWidth);
}

// The image is copied out before posting, because the note is only a reference and may be gone
// when the posted call runs. A note without an image posts a null one, which empties the photo.
void LMSearchListCell::upadtePhotoImageView(const foundation::Notification& note) {
    ui::ImagePtr image;
    if (const auto* found = note.info<ui::ImagePtr>()) image = *found;
    foundation::RunLoop::main().post(token_, [this, image] { updatePhotoImageViewPart(image); });
}

void LMSearchListCell::updatePhotoImageViewPart(ui::ImagePtr image) { photoImageView_->setImage(std::move(image)); }
