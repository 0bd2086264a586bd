// A followed user: avatar, name, user id and room id, over a grey line. Main thread.
#pragma once

#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>

// The four views are made once in the constructor; the accessors give const references to the
// pointers, so a caller can change a view's content but not swap the view.
class LMRankShowFollowerCell : public ui::TableViewCell {
public:
    // Looking up and creating a cell must use this same key, or no cell would be found for reuse.
    static constexpr const char* kReuseIdentifier = "ImageViewCell";

    LMRankShowFollowerCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier);

    const std::shared_ptr<ui::ImageView>& photoImageView() const { return photoImageView_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::Label>& userIdLabel() const { return userIdLabel_; }
    const std::shared_ptr<ui::Label>& roomLabel() const { return roomLabel_; }

private:
    std::shared_ptr<ui::ImageView> photoImageView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> userIdLabel_;
    std::shared_ptr<ui::Label> roomLabel_;
};
