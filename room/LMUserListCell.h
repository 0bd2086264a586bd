// Rows of the room's user list: the user row (photo, level icon, seller badge, name coloured
// by rank, number, icon row, and a grey band over hidden users) and the icon row at its
// right end (power icon, then the camera slot). Main thread.
#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Color.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>

class LMImageView;
class LMUserItem;

namespace LMUserRows {
// Tag of the grey band over a hidden user's row.
inline constexpr int kHiddenBandTag = 1009;
// VIP 1-127 red, 128-136 purple, else red from peer level 1 and `plain` below it.
ui::Color nameColour(int vipLevel, int peerLevel, const ui::Color& plain);
// The photo: the bundle default first, then the user's picture (save type 3 for photo
// numbers below 32000, else 2).
void fillPhoto(LMImageView& view, const LMUserItem& user);
int photoSaveType(int phoneNum);
// Adds the band once for a hidden user, removes it for any other.
void updateHiddenBand(ui::View& cell, bool hidden, double width);
}  // namespace LMUserRows

class LMUserListIconsView : public ui::View {
public:
    static constexpr double kSide = 20;
    // Null builds an empty camera slot only.
    explicit LMUserListIconsView(const LMUserItem* user);
    void updateWithUserItem(const LMUserItem* user);
    void removeAllSubViews();

private:
    void build(const LMUserItem* user);
};

class LMUserListCell : public ui::TableViewCell {
public:
    static constexpr double kRowWidth = 270;
    static constexpr double kRowHeight = 40;
    // A null user builds the views and leaves them empty.
    LMUserListCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier, const LMUserItem* user);
    ~LMUserListCell() override;
    void updateWithUserItem(const LMUserItem* user);
    void upadtePhotoImageView(const foundation::Notification& note);
    void updatePhotoImageViewPart(ui::ImagePtr image);
    void setSelected(bool selected, bool animated = false) override { ui::TableViewCell::setSelected(selected, animated); }
    void setHighlighted(bool highlighted, bool animated = false) override {
        ui::TableViewCell::setHighlighted(highlighted, animated);
    }

    LMImageView* photoImageView() const { return photoImageView_.get(); }
    ui::ImageView* iconImageView() const { return iconImageView_.get(); }
    ui::ImageView* sellerImageView() const { return sellerImageView_.get(); }
    ui::Label* nameLabel() const { return nameLabel_.get(); }
    ui::Label* kqLabel() const { return kqLabel_.get(); }
    LMUserListIconsView* userListIconsView() const { return userListIconsView_.get(); }

private:
    std::shared_ptr<LMImageView> photoImageView_;
    std::shared_ptr<ui::ImageView> iconImageView_;
    std::shared_ptr<ui::ImageView> sellerImageView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> kqLabel_;
    std::shared_ptr<LMUserListIconsView> userListIconsView_;
    foundation::OwnerToken token_;
};
