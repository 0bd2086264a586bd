// The rows of a personal space's feeds and the counters of its header:
//   LMRankShowPhotoInfo1Cell  a row of three photos (the screen sets image, tag, visibility);
//   LMRankShowPhotoInfo2Cell  one dynamic (a diary entry or a photo upload of up to nine
//                             tiles) with its comment and praise counters;
//   LMRankShowPhotoInfo3Cell  a row of up to six visitor avatars;
//   LMRankShowInfoAView       a button with a large number and a caption.
// Each cell reports taps to a delegate it does not own. Main thread.
#pragma once

#include "LumoraModel/model/LMPhotoItem.h"
#include "LumoraModel/model/LMPhotoUserItem.h"
#include "LumoraModel/model/LMShowWallItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextView.h"

#include <memory>
#include <string>
#include <vector>

class LMRankShowPhotoInfo1CellDelegate {
public:
    virtual ~LMRankShowPhotoInfo1CellDelegate() = default;
    virtual void photoInfo1CellbuttonSelect(int index) = 0;
};

class LMRankShowPhotoInfo2CellDelegate {
public:
    virtual ~LMRankShowPhotoInfo2CellDelegate() = default;
    virtual void photoInfo2CellbuttonSelect(int index, const ui::IndexPath& cellForRowAtIndexPath) = 0;
};

class LMRankShowPhotoInfo3CellDelegate {
public:
    virtual ~LMRankShowPhotoInfo3CellDelegate() = default;
    virtual void photoInfo3CellbuttonSelect(int index) = 0;
};

class LMRankShowPhotoInfo1Cell : public ui::TableViewCell {
public:
    static constexpr double kRowHeight = 81;

    LMRankShowPhotoInfo1Cell(ui::TableViewCellStyle style, std::string reuseIdentifier);
    ~LMRankShowPhotoInfo1Cell() override;

    LMRankShowPhotoInfo1CellDelegate* delegate() const { return delegate_; }
    void setDelegate(LMRankShowPhotoInfo1CellDelegate* delegate) { delegate_ = delegate; }
    ui::Button& photoButton1() const { return *buttons_[0]; }
    ui::Button& photoButton2() const { return *buttons_[1]; }
    ui::Button& photoButton3() const { return *buttons_[2]; }
    ui::Button& photoButton(int k) const { return *buttons_[static_cast<size_t>(k)]; }

private:
    LMRankShowPhotoInfo1CellDelegate* delegate_ = nullptr;
    std::vector<std::shared_ptr<ui::Button>> buttons_;
};

class LMRankShowPhotoInfo2Cell : public ui::TableViewCell {
public:
    static constexpr int kMaxTiles = 9;
    static constexpr double kTextWidth = 250;

    // The height of a diary text in the 14 pt system font at width 250 with word wrap.
    static double textHeight(const std::string& text);
    // The row height of an entry in the dynamics feed.
    static double rowHeight(const LMPhtotDynamicsItem& item);
    // The frame of tile k of an upload of n photos.
    static ui::Rect tileFrame(size_t n, size_t k);

    LMRankShowPhotoInfo2Cell(ui::TableViewCellStyle style, std::string reuseIdentifier,
                             std::shared_ptr<LMPhtotDynamicsItem> item);
    ~LMRankShowPhotoInfo2Cell() override;

    LMRankShowPhotoInfo2CellDelegate* delegate() const { return delegate_; }
    void setDelegate(LMRankShowPhotoInfo2CellDelegate* delegate) { delegate_ = delegate; }
    // The entry the layout was built for.
    const std::shared_ptr<LMPhtotDynamicsItem>& item() const { return item_; }

    void updateItem(const LMPhtotDynamicsItem& item);
    void updateInfoLabelString(const LMPhtotDynamicsItem& item, const std::string& withNameString);

    ui::ImageView& phtotImageView() const { return *phtotImageView_; }
    ui::Label& nameLabel() const { return *nameLabel_; }
    ui::Label& infoLabel() const { return *infoLabel_; }
    ui::Label& timeLable() const { return *timeLable_; }
    ui::TextView* contentTextView() const { return contentTextView_.get(); }
    ui::Button* cnumButton() const { return cnumButton_.get(); }
    ui::Button* pnumButton() const { return pnumButton_.get(); }
    const std::vector<std::shared_ptr<ui::Button>>& tiles() const { return tiles_; }
    const ui::IndexPath& cellIndexPath() const { return cellIndexPath_; }
    void setCellIndexPath(const ui::IndexPath& path) { cellIndexPath_ = path; }

private:
    void addCounters(double y);

    LMRankShowPhotoInfo2CellDelegate* delegate_ = nullptr;
    std::shared_ptr<LMPhtotDynamicsItem> item_;
    std::shared_ptr<ui::ImageView> phtotImageView_;
    std::shared_ptr<ui::Label> nameLabel_, infoLabel_, timeLable_;
    std::shared_ptr<ui::TextView> contentTextView_;
    std::shared_ptr<ui::Button> cnumButton_, pnumButton_;
    std::vector<std::shared_ptr<ui::Button>> tiles_;
    ui::IndexPath cellIndexPath_{};
};

class LMRankShowPhotoInfo3Cell : public ui::TableViewCell {
public:
    static constexpr int kPerRow = 6;
    static constexpr int kButtonTag = 1000;
    static constexpr double kRowHeight = 52;

    LMRankShowPhotoInfo3Cell(ui::TableViewCellStyle style, std::string reuseIdentifier);
    ~LMRankShowPhotoInfo3Cell() override;

    LMRankShowPhotoInfo3CellDelegate* delegate() const { return delegate_; }
    void setDelegate(LMRankShowPhotoInfo3CellDelegate* delegate) { delegate_ = delegate; }
    const std::vector<std::shared_ptr<LMPhotoUserItem>>& dataList() const { return dataList_; }
    int currentTag() const { return currentTag_; }
    void setCurrentTag(int tag) { currentTag_ = tag; }
    ui::Button& avatarButton(int k) const { return *buttons_[static_cast<size_t>(k)]; }

    void startUpdate() { dataList_.clear(); }
    void addDataArray(std::shared_ptr<LMPhotoUserItem> user) { dataList_.push_back(std::move(user)); }
    void refresh();

private:
    LMRankShowPhotoInfo3CellDelegate* delegate_ = nullptr;
    std::vector<std::shared_ptr<LMPhotoUserItem>> dataList_;
    int currentTag_ = 0;
    std::vector<std::shared_ptr<ui::Button>> buttons_;
};

class LMRankShowInfoAView : public ui::View {
public:
    explicit LMRankShowInfoAView(const ui::Rect& frame);
    ~LMRankShowInfoAView() override;

    ui::Button& buttonClick() const { return *buttonClick_; }
    ui::Label& numLabel() const { return *numLabel_; }
    ui::Label& infoLabel() const { return *infoLabel_; }

    // The number and the caption are part of the button: a touch on them is the button's.
    ui::View* hitTest(ui::Point point, const ui::Event* event) override;

private:
    std::shared_ptr<ui::Button> buttonClick_;
    std::shared_ptr<ui::Label> numLabel_, infoLabel_;
};
