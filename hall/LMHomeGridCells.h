// Table cells of the my-home grid and the search results.
//
// The grid rows show items side by side, each slot a picture button with a caption; slot i
// shows list index currentTag + i. LMRoomHomeViewCell (three rooms) and
// LMAnchorsHomeViewCell (three anchors, with an online badge) also take a 1.0 s press on a
// filled slot (edit mode) and carry a delete badge per slot; LMSquareRoomViewCell (two rooms)
// has neither. Tags: slot button 1000 + i, caption 1100 + i, delete badge 1200 + i, online
// badge 1300 + i. Pictures come through the image loader.
//
// LMRoomListCell is one search result (a room or an anchor).
//
// Main thread.
#pragma once

#include "LumoraModel/model/LMHotUserItem.h"
#include "LumoraModel/model/LMRoomItem.h"
#include "widgets/LMImageView.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <vector>

class LMAnchorsHomeViewCellDelegate {
public:
    virtual ~LMAnchorsHomeViewCellDelegate() = default;
    virtual void roomAnchorsViewCellbuttonSelect(int /*index*/) {}
    virtual void anchorsDelCellButtonSelect(int /*index*/) {}
    virtual void longPressHotUsersButtonSelect() {}
};

class LMRoomHomeViewCellDelegate {
public:
    virtual ~LMRoomHomeViewCellDelegate() = default;
    virtual void roomHomeViewCellbuttonSelect(int /*index*/) {}
    virtual void roomDelCellButtonSelect(int /*index*/) {}
    virtual void longPressButtonSelect() {}
};

class LMSquareRoomViewCellDelegate {
public:
    virtual ~LMSquareRoomViewCellDelegate() = default;
    virtual void squareRoomViewCellbuttonSelect(int /*index*/) {}
};

// The slots every grid row shares.
class LMHomeGridCell : public ui::TableViewCell {
public:
    static constexpr int kSlotTag = 1000;
    static constexpr int kCaptionTag = 1100;
    static constexpr int kDeleteTag = 1200;
    static constexpr int kOnlineTag = 1300;
    static constexpr double kPressSeconds = 1.0;
    static constexpr const char* kPlaceholder = "photo_cellone2_bg.png";

    ~LMHomeGridCell() override;

    int currentTag() const { return currentTag_; }
    void setCurrentTag(int tag) { currentTag_ = tag; }
    int slots() const { return slots_; }

    ui::Button* slotButton(int slot) const;
    ui::Label* captionLabel(int slot) const;
    ui::Button* deleteBadge(int slot) const;
    ui::ImageView* onlineBadge(int slot) const;

    void buttonClick(const ui::Button& button);
    void delButtonClick(const ui::Button& button);
    void longPressBtn(ui::GestureRecognizer& recognizer);

protected:
    struct Layout {
        int slots = 3;
        double x0 = 5, step = 103, width = 103, height = 77;
        bool editable = true;      // delete badges and the press
        bool onlineBadge = false;  // anchors
        bool captionOnTop = false; // the two-room row: caption on black at the top
    };
    LMHomeGridCell(std::string reuseIdentifier, const Layout& layout);

    // The slot's picture and caption (the slot is then shown).
    void fillSlot(int slot, const std::string& pictureUrl, const std::string& caption);
    // Hides every slot and drops their picture loads.
    void hideSlots();

    virtual void slotTapped(int /*index*/) {}
    virtual void deleteTapped(int /*index*/) {}
    virtual void pressed() {}

private:
    int currentTag_ = 0;
    int slots_ = 0;
};

class LMAnchorsHomeViewCell : public LMHomeGridCell {
public:
    LMAnchorsHomeViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier);

    void startUpdate() { dataList_.clear(); }
    void addDataArray(std::shared_ptr<LMHotUserItem> anchor) { dataList_.push_back(std::move(anchor)); }
    const std::vector<std::shared_ptr<LMHotUserItem>>& dataList() const { return dataList_; }
    void setDataList(std::vector<std::shared_ptr<LMHotUserItem>> list) { dataList_ = std::move(list); }
    LMAnchorsHomeViewCellDelegate* delegate() const { return delegate_; }
    void setDelegate(LMAnchorsHomeViewCellDelegate* delegate) { delegate_ = delegate; }
    void refresh();

protected:
    void slotTapped(int index) override;
    void deleteTapped(int index) override;
    void pressed() override;

private:
    std::vector<std::shared_ptr<LMHotUserItem>> dataList_;
    LMAnchorsHomeViewCellDelegate* delegate_ = nullptr;
};

class LMRoomHomeViewCell : public LMHomeGridCell {
public:
    LMRoomHomeViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier);

    void startUpdate() { dataList_.clear(); }
    void addDataArray(std::shared_ptr<LMRoomItem> room) { dataList_.push_back(std::move(room)); }
    const std::vector<std::shared_ptr<LMRoomItem>>& dataList() const { return dataList_; }
    void setDataList(std::vector<std::shared_ptr<LMRoomItem>> list) { dataList_ = std::move(list); }
    LMRoomHomeViewCellDelegate* delegate() const { return delegate_; }
    void setDelegate(LMRoomHomeViewCellDelegate* delegate) { delegate_ = delegate; }
    void refresh();

protected:
    void slotTapped(int index) override;
    void deleteTapped(int index) override;
    void pressed() override;

private:
    std::vector<std::shared_ptr<LMRoomItem>> dataList_;
    LMRoomHomeViewCellDelegate* delegate_ = nullptr;
};

class LMSquareRoomViewCell : public LMHomeGridCell {
public:
    LMSquareRoomViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier);

    void startUpdate() { dataList_.clear(); }
    void addDataArray(std::shared_ptr<LMRoomItem> room) { dataList_.push_back(std::move(room)); }
    const std::vector<std::shared_ptr<LMRoomItem>>& dataList() const { return dataList_; }
    void setDataList(std::vector<std::shared_ptr<LMRoomItem>> list) { dataList_ = std::move(list); }
    LMSquareRoomViewCellDelegate* delegate() const { return delegate_; }
    void setDelegate(LMSquareRoomViewCellDelegate* delegate) { delegate_ = delegate; }
    void refresh();

protected:
    void slotTapped(int index) override;

private:
    std::vector<std::shared_ptr<LMRoomItem>> dataList_;
    LMSquareRoomViewCellDelegate* delegate_ = nullptr;
};

class LMRoomListCell : public ui::TableViewCell {
public:
    LMRoomListCell(ui::TableViewCellStyle style, std::string reuseIdentifier);
    ~LMRoomListCell() override;

    LMImageView& roomImageView() const { return *roomImageView_; }
    ui::ImageView& lockImageView() const { return *lockImageView_; }
    ui::Label& nameLabel() const { return *nameLabel_; }
    ui::Label& idLabel() const { return *idLabel_; }
    ui::Label& numLabel() const { return *numLabel_; }

private:
    std::shared_ptr<LMImageView> roomImageView_;
    std::shared_ptr<ui::ImageView> lockImageView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> idLabel_;
    std::shared_ptr<ui::Label> numLabel_;
};
