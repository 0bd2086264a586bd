// The rows of the anchors lists: two anchor tiles per row (LMSquareHotUsersViewCell) and the
// load-more row (LMMainMoreViewCell). A tile is found by its tags: container 1400 + slot,
// photo button 1000 + slot (the picture comes through the image loader), recommendation
// badge 1300 + slot, name 1100 + slot, viewer count 1200 + slot. Main thread.
#pragma once

#include "LumoraModel/model/LMHotUserItem.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <vector>

class LMSquareHotUsersViewCellDelegate {
public:
    virtual ~LMSquareHotUsersViewCellDelegate() = default;
    // The tapped anchor's index in the screen's list.
    virtual void squareHotUsersCellbuttonSelect(int /*index*/) {}
};

class LMSquareHotUsersViewCell : public ui::TableViewCell {
public:
    static constexpr int kButtonTag = 1000;
    static constexpr int kNameTag = 1100;
    static constexpr int kCountTag = 1200;
    static constexpr int kBadgeTag = 1300;
    static constexpr int kContainerTag = 1400;
    static constexpr const char* kPlaceholder = "photo_cellone2_bg.png";

    LMSquareHotUsersViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier);
    ~LMSquareHotUsersViewCell() override;

    void startUpdate() { dataList_.clear(); }
    void addDataArray(std::shared_ptr<LMHotUserItem> anchor) { dataList_.push_back(std::move(anchor)); }
    const std::vector<std::shared_ptr<LMHotUserItem>>& dataList() const { return dataList_; }
    int currentTag() const { return currentTag_; }
    void setCurrentTag(int tag) { currentTag_ = tag; }
    LMSquareHotUsersViewCellDelegate* delegate() const { return delegate_; }
    void setDelegate(LMSquareHotUsersViewCellDelegate* delegate) { delegate_ = delegate; }

    void refresh();
    void buttonClick(const ui::Button& button);

private:
    std::vector<std::shared_ptr<LMHotUserItem>> dataList_;
    int currentTag_ = 0;
    LMSquareHotUsersViewCellDelegate* delegate_ = nullptr;
};

class LMMainMoreViewCell : public ui::TableViewCell {
public:
    LMMainMoreViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier);

    // YES: "正在加载..." with the spinner turning; NO: "加载更多", the spinner stopped.
    void loadingMore(bool loading);

    ui::ActivityIndicatorView& activityView() const { return *activityView_; }
    ui::Label& label() const { return *label_; }

private:
    std::shared_ptr<ui::ActivityIndicatorView> activityView_;
    std::shared_ptr<ui::Label> label_;
};
