/*
 * Fills reusable list rows from an LMUserItem. The cell builds its subviews once in the
 * constructor; updateWithUserItem then overwrites their images, texts, alpha and frames, so
 * whatever it changes for one user it must set back for the next. The icon row rebuilds and
 * resizes itself first, and the cell then places it by its new width. An image from a notification
 * reaches the photo by way of the main run loop.
 */
#include "room/LMUserListCell.h"

#include "LumoraModel/model/LMUserItem.h"
#include "widgets/LMFontCategory.h"
#include "widgets/LMImageCategory.h"
#include "widgets/LMImageView.h"
#include "screenbase/LMViewUitily.h"
#include "platform/foundation/RunLoop.h"

#include <cstdio>

namespace LMUserRows {

// The peer level counts only when the VIP level lies outside 1 to 136. VIP 130 with peer level 5
// gives purple, VIP 0 with peer level 5 gives red, and VIP 137 with peer level 0 gives `plain`.
ui::Color nameColour(int vipLevel, int peerLevel, const ui::Color& plain) {
    if (vipLevel >= 1 && vipLevel <= 127) return ui::Color::redColor();
    if (vipLevel >= 128 && vipLevel <= 136) return ui::Color::purpleColor();
    return peerLevel >= 1 ? ui::Color::redColor() : plain;
}

int photoSaveType(int phoneNum) { return phoneNum < 32000 ? 3 : 2; }

void fillPhoto(LMImageView& view, const LMUserItem& user) {
    // Set first so that a reused row drops the previous user's photo before the new path is handed
    // over.
    view.setImage(LMImageCategory::imageWithName("Default_user_photo"));
    view.setImageViewWithPath(user.photoUrl(), photoSaveType(user.phoneNum()));
}

void updateHiddenBand(ui::View& cell, bool hidden, double width) {
    if (hidden) {
        // A second band would deepen the tint, and the removal below takes off just one.
        if (cell.viewWithTag(kHiddenBandTag)) return;
        auto band = std::make_shared<ui::View>(ui::Rect(0, 5, width, 30));
        band->setBackgroundColor(ui::Color::grayColor());
        band->setAlpha(0.3);
        band->setTag(kHiddenBandTag);
        cell.addSubview(band);
    } else if (auto band = cell.sharedViewWithTag(kHiddenBandTag); band && band.get() != &cell) {
        band->removeFromSuperview();
    }
}

}  // namespace LMUserRows

// --- Icon row -----------------------------------------------------------------------------------

LMUserListIconsView::LMUserListIconsView(const LMUserItem* user) : ui::View(ui::Rect(0, 0, 0, kSide)) {
    setBackgroundColor(ui::Color::clearColor());
    build(user);
}

void LMUserListIconsView::removeAllSubViews() {
    // Walks a copy, because each removal changes the view's own list. Subviews that are not image
    // views stay.
    for (const auto& sub : std::vector<std::shared_ptr<ui::View>>(subviews()))
        if (dynamic_cast<ui::ImageView*>(sub.get())) sub->removeFromSuperview();
}

void LMUserListIconsView::updateWithUserItem(const LMUserItem* user) {
    removeAllSubViews();
    build(user);
}

// `width` is both the next icon's x and the total so far. With a power icon the camera slot lands
// at x 20 and the row is 40 wide; without one it lands at 0 and the row is 20 wide. Old icons must
// be removed before this runs.
void LMUserListIconsView::build(const LMUserItem* user) {
    double width = 0;
    auto append = [&](ui::ImagePtr image) {
        auto icon = std::make_shared<ui::ImageView>(ui::Rect(width, 0, kSide, kSide));
        icon->setImage(std::move(image));
        addSubview(icon);
        width += kSide;
    };
    if (user) {
        if (auto power = user->showPower()) append(LMImageCategory::imageWithName(*power, "png"));
    }
    append(user && user->hasCamera() ? LMImageCategory::imageWithName("Icon_user_photo", "png") : nullptr);
    // This also puts the origin back to 0, 0, so the owner has to position the view again after an
    // update.
    setFrame(ui::Rect(0, 0, width, kSide));
}

// --- User row --------------------------------------------------------------------------------------

LMUserListCell::LMUserListCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier,
                               const LMUserItem* user)
    : ui::TableViewCell(style, reuseIdentifier) {
    setBackgroundColor(ui::Color::clearColor());
    setClipsToBounds(true);
    sellerImageView_ = std::make_shared<ui::ImageView>(ui::Rect(10, 20, 20, 20));
    sellerImageView_->setImage(LMImageCategory::imageWithName(LMViewUitily::userSellerImageName(true).value_or("")));
    sellerImageView_->setHidden(true);
    iconImageView_ = std::make_shared<ui::ImageView>(ui::Rect(10, 10, 20, 20));
    photoImageView_ = std::make_shared<LMImageView>(ui::Rect(35, 5, 30, 30));
    photoImageView_->layer().setCornerRadius(5);
    photoImageView_->setClipsToBounds(true);
    nameLabel_ = std::make_shared<ui::Label>(ui::Rect(70, 5, 195, 15));
    nameLabel_->setFont(LMFontCategory::middleFont());
    nameLabel_->setAdjustsFontSizeToFitWidth(true);
    nameLabel_->setBackgroundColor(ui::Color::clearColor());
    kqLabel_ = std::make_shared<ui::Label>(ui::Rect(70, 23, 130, 15));
    kqLabel_->setFont(LMFontCategory::minFont());
    kqLabel_->setTextColor(ui::Color::whiteColor());
    kqLabel_->setAdjustsFontSizeToFitWidth(true);
    kqLabel_->setBackgroundColor(ui::Color::clearColor());
    userListIconsView_ = std::make_shared<LMUserListIconsView>(nullptr);
    auto line = std::make_shared<ui::ImageView>(ui::Rect(1, 38, kRowWidth, 1));
    line->setImage(ui::Image::named("userListcellLine.png"));
    auto selected = std::make_shared<ui::ImageView>(ui::Rect(0, 0, kRowWidth, kRowHeight));
    selected->setImage(ui::Image::named("cellbackView.png"));
    selected->setBackgroundColor(ui::Color::clearColor());
    setSelectedBackgroundView(selected);
    for (const std::shared_ptr<ui::View>& view :
         {std::shared_ptr<ui::View>(sellerImageView_), std::shared_ptr<ui::View>(iconImageView_),
          std::shared_ptr<ui::View>(photoImageView_), std::shared_ptr<ui::View>(nameLabel_),
          std::shared_ptr<ui::View>(kqLabel_), std::shared_ptr<ui::View>(userListIconsView_),
          std::shared_ptr<ui::View>(line)})
        contentView().addSubview(view);
    updateWithUserItem(user);
}

LMUserListCell::~LMUserListCell() = default;

void LMUserListCell::updateWithUserItem(const LMUserItem* user) {
    if (!user) {
        // A row without a user draws empty.
        iconImageView_->setImage(nullptr);
        sellerImageView_->setHidden(true);
        photoImageView_->setImage(nullptr);
        nameLabel_->setText("");
        kqLabel_->setText("");
        userListIconsView_->updateWithUserItem(nullptr);
        // Clears a band left by the row's former user. Alpha, name colour and the level icon's
        // position keep their old values here; the next non-null user sets them all.
        LMUserRows::updateHiddenBand(contentView(), false, kRowWidth);
        return;
    }
    const auto level = LMViewUitily::userLevelImageName(user->peerLevel(), user->vipLevel());
    iconImageView_->setImage(level ? LMImageCategory::imageWithName(*level) : nullptr);
    const double alpha = user->isHermitState() ? 0.5 : 1.0;
    // Written for visible users too, or a reused row would stay faded after a hidden one.
    for (ui::View* view : {static_cast<ui::View*>(iconImageView_.get()), static_cast<ui::View*>(sellerImageView_.get()),
                           static_cast<ui::View*>(photoImageView_.get()), static_cast<ui::View*>(nameLabel_.get()),
                           static_cast<ui::View*>(userListIconsView_.get()), static_cast<ui::View*>(kqLabel_.get())})
        view->setAlpha(alpha);
    nameLabel_->setTextColor(LMUserRows::nameColour(user->vipLevel(), user->peerLevel(), ui::Color::whiteColor()));
    const bool seller = LMViewUitily::userSellerImageName(user->isSeller()).has_value();
    sellerImageView_->setHidden(!seller);
    // With a badge the level icon moves up to y 0 to 20, right above the badge at 20 to 40; alone
    // it sits at 10, centred in the 40-point row.
    iconImageView_->setFrame(ui::Rect(10, seller ? 0 : 10, 20, 20));
    LMUserRows::fillPhoto(*photoImageView_, *user);
    nameLabel_->setText(user->name().value_or(""));
    kqLabel_->setText(user->idString());
    userListIconsView_->updateWithUserItem(user);
    const ui::Rect icons = userListIconsView_->frame();
    // Keeps a right margin of 10: icons 40 wide go to x 270 - 40 - 10 = 220, icons 20 wide to 240.
    // The y is (40 - 20) / 2 = 10.
    userListIconsView_->setFrame(ui::Rect(kRowWidth - icons.width() - 10, (kRowHeight - icons.height()) / 2,
                                          icons.width(), icons.height()));
    LMUserRows::updateHiddenBand(contentView(), user->isHermitState(), kRowWidth);
}

void LMUserListCell::upadtePhotoImageView(const foundation::Notification& note) {
    ui::ImagePtr image;
    // Without an image in the note, `image` stays null and the photo is cleared.
    if (const auto* found = note.info<ui::ImagePtr>()) image = *found;
    // The image is captured by value, so the task does not depend on the note still existing when
    // it runs.
    foundation::RunLoop::main().post(token_, [this, image] { updatePhotoImageViewPart(image); });
}

void LMUserListCell::updatePhotoImageViewPart(ui::ImagePtr image) { photoImageView_->setImage(std::move(image)); }
