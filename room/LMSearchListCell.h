// The row of the room's user list while the user search runs: photo, level icon, seller
// badge, name coloured by rank, the user's number and the icon row. Main thread.
#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>

class LMImageView;
class LMUserItem;
class LMUserListIconsView;

class LMSearchListCell : public ui::TableViewCell {
public:
    static constexpr double kRowWidth = 320;
    static constexpr double kRowHeight = 40;
    // The subviews are always built (a cell made without a user is reused later); a null
    // user leaves them empty.
    LMSearchListCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier, const LMUserItem* user);
    ~LMSearchListCell() override;
    void updateWithUserItem(const LMUserItem* user);
    void upadtePhotoImageView(const foundation::Notification& note);
    void updatePhotoImageViewPart(ui::ImagePtr image);

    ui::ImageView* iconImageView() const { return iconImageView_.get(); }
    ui::ImageView* sellerImageView() const { return sellerImageView_.get(); }
    LMImageView* photoImageView() const { return photoImageView_.get(); }
    ui::Label* nameLabel() const { return nameLabel_.get(); }
    ui::Label* ucLabel() const { return ucLabel_.get(); }
    LMUserListIconsView* userListIconsView() const { return userListIconsView_.get(); }

private:
    std::shared_ptr<ui::ImageView> iconImageView_;
    std::shared_ptr<ui::ImageView> sellerImageView_;
    std::shared_ptr<LMImageView> photoImageView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> ucLabel_;
    std::shared_ptr<LMUserListIconsView> userListIconsView_;
    foundation::OwnerToken token_;  // observers and posts leave with the cell
};
