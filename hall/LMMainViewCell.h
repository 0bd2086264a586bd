// Three tiles of the anchors family that no screen makes: a row of two show-wall avatars
// (LMMainViewCell), a room picture with its name (LMPopularityAntorCell) and an icon with a
// title and a "New" badge (LMSquareOperateCell). Their creators fill them. Main thread.
#pragma once

#include "LumoraModel/model/LMPhotoUserItem.h"
#include "widgets/LMImageView.h"
#include "widgets/UIBadgeView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class LMMainViewCellDelegate {
public:
    virtual ~LMMainViewCellDelegate() = default;
    virtual void mainCellbuttonSelect(int /*index*/) {}
};

class LMMainViewCell : public ui::TableViewCell {
public:
    static constexpr int kButtonTag = 1000;
    using DataList = std::vector<std::shared_ptr<LMPhotoUserItem>>;

    LMMainViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier);
    ~LMMainViewCell() override;

    // Given by the creator; the cell makes none (the calls below do nothing without one).
    const std::shared_ptr<DataList>& dataList() const { return dataList_; }
    void setDataList(std::shared_ptr<DataList> list) { dataList_ = std::move(list); }
    int currentTag() const { return currentTag_; }
    void setCurrentTag(int tag) { currentTag_ = tag; }
    LMMainViewCellDelegate* delegate() const { return delegate_; }
    void setDelegate(LMMainViewCellDelegate* delegate) { delegate_ = delegate; }

    void startUpdate();
    void addDataArray(std::shared_ptr<LMPhotoUserItem> user);
    void refresh();
    void buttonClick(const ui::Button& button);

private:
    std::shared_ptr<DataList> dataList_;
    int currentTag_ = 0;
    LMMainViewCellDelegate* delegate_ = nullptr;
};

class LMPopularityAntorCell : public ui::View {
public:
    explicit LMPopularityAntorCell(const ui::Rect& frame);

    LMImageView& imageView() const { return *imageView_; }
    ui::Label& nameLabel() const { return *nameLabel_; }
    // Kept, never laid out.
    const std::shared_ptr<ui::Label>& roomNameLabel() const { return roomNameLabel_; }
    void setRoomNameLabel(std::shared_ptr<ui::Label> label) { roomNameLabel_ = std::move(label); }
    const std::optional<std::string>& roomName() const { return roomName_; }
    void setRoomName(std::optional<std::string> name) { roomName_ = std::move(name); }

private:
    std::shared_ptr<LMImageView> imageView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> roomNameLabel_;
    std::optional<std::string> roomName_;
};

class LMSquareOperateCell : public ui::View {
public:
    static constexpr double kWidth = 320.0 / 3;

    explicit LMSquareOperateCell(const ui::Rect& frame);

    ui::Button& imageView() const { return *imageView_; }
    ui::Label& titleLabel() const { return *titleLabel_; }
    UIBadgeView& badgeView() const { return *badgeView_; }

private:
    std::shared_ptr<ui::Button> imageView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<UIBadgeView> badgeView_;
};
