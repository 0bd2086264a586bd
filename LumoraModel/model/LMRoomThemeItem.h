// One theme (a node of the hall's theme tree) with the rooms listed under it. It turns the
// XML elements of a theme's room list into room items and tells the web manager's delegate,
// on the main thread, that the list changed.
//
// Theme items live in the current user's theme dictionary. They are built and changed on
// the thread that parses the directory reply and hold no lock.
#pragma once

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Xml.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LMRoomItem;

class LMRoomThemeItem : public foundation::Codable {
public:
    FOUNDATION_CODABLE(LMRoomThemeItem)

    LMRoomThemeItem();
    // initWithXML: a theme element ("id", "name", "order", "icon", "usercount").
    explicit LMRoomThemeItem(const foundation::XmlNode& element);
    ~LMRoomThemeItem() override;
    LMRoomThemeItem(const LMRoomThemeItem&) = delete;
    LMRoomThemeItem& operator=(const LMRoomThemeItem&) = delete;

    int64_t fatherID() const { return fatherID_; }
    int64_t rootID() const { return rootID_; }
    int64_t nodeID() const { return nodeID_; }
    bool isHide() const { return isHide_; }
    int32_t nodeLevel() const { return nodeLevel_; }
    int32_t dispOrder() const { return dispOrder_; }
    const std::optional<std::string>& nodeName() const { return nodeName_; }
    const std::optional<std::string>& picUrl() const { return picUrl_; }
    void setPicUrl(std::optional<std::string> value) { picUrl_ = std::move(value); }
    const std::vector<std::shared_ptr<LMRoomItem>>& roomList() const { return roomList_; }
    const std::vector<std::shared_ptr<LMRoomItem>>& roomListRecommentArray() const { return roomListRecommentArray_; }
    int32_t firstLockRoomIndex() const { return firstLockRoomIndex_; }
    void setFirstLockRoomIndex(int32_t value) { firstLockRoomIndex_ = value; }
    int64_t onlinePeopleNum() const { return onlinePeopleNum_; }

    // The room elements and the live-count elements: their setters below do not keep
    // their arguments, so these stay as the theme element left them (empty).
    const std::vector<foundation::XmlNode>& roomListArray() const { return roomListArray_; }
    const std::vector<foundation::XmlNode>& roomAnyamicInfoArray() const { return roomAnyamicInfoArray_; }
    // The picture elements of the next room list, one per room element in the same order;
    // set before setRoomListArray.
    const std::vector<foundation::XmlNode>& roomListArrayPic() const { return roomListArrayPic_; }
    void setRoomListArrayPic(std::vector<foundation::XmlNode> pictures) { roomListArrayPic_ = std::move(pictures); }
    // Rebuilds roomList from room elements (element i with picture element i; a room
    // without a picture element gets no picture address), then tells the delegate
    // OnRoomListRefresh with nodeID on the main thread. The elements are not kept.
    void setRoomListArray(const std::vector<foundation::XmlNode>& rooms);
    // Rebuilds roomListRecommentArray from recommended-room elements; the same notice.
    void setRoomListRecommentArray(const std::vector<foundation::XmlNode>& rooms);
    // Applies live counts ("id", "count", "lock") to the rooms of roomList, then tells the
    // delegate OnUpdateRoomDynamicInfoView with nodeID on the main thread.
    void setRoomAnyamicInfoArray(const std::vector<foundation::XmlNode>& counts);

    // Ascending display order: 1 when this one's is greater, -1 when smaller, 0 equal.
    int sortWithDispOrder(const LMRoomThemeItem& other) const;
    // With roomList sorted unlocked first: the index where the trailing run of locked rooms
    // starts, or -1 when the last room is unlocked, every room from index 1 on is locked,
    // or there are fewer than two rooms. Index 0 is never examined.
    int32_t lockFirstIndex() const;
    // The users online in roomList plus those of the current user's hidden rooms of this
    // theme.
    void updateOnlinePeopleNum();
    // Appends a room (creating the list) and adds its users to onlinePeopleNum.
    void addRoomItemAtRoomList(std::shared_ptr<LMRoomItem> room);
    // Sorts roomList in directory order (LMRoomItem::sortRoomListSelector), stable.
    void sortRoomList();

    // "ID-<id>,nodeName-<name>,picURL-<url>,roomCount-<n>".
    std::string description() const;

    // Archived: nodeID, isHide, dispOrder, nodeName, picUrl, onlinePeopleNum.
    void encodeWithCoder(foundation::KeyedArchiver& coder) const override;
    void initWithCoder(const foundation::KeyedUnarchiver& coder) override;

private:
    int64_t fatherID_ = 0;
    int64_t rootID_ = 0;
    int64_t nodeID_ = 0;
    bool isHide_ = false;
    int32_t nodeLevel_ = 0;
    int32_t dispOrder_ = 0;
    std::optional<std::string> nodeName_;
    std::optional<std::string> picUrl_;
    std::vector<std::shared_ptr<LMRoomItem>> roomList_;
    std::vector<std::shared_ptr<LMRoomItem>> roomListRecommentArray_;
    int32_t firstLockRoomIndex_ = 0;
    int64_t onlinePeopleNum_ = 0;
    std::vector<foundation::XmlNode> roomListArray_;
    std::vector<foundation::XmlNode> roomListArrayPic_;
    std::vector<foundation::XmlNode> roomAnyamicInfoArray_;
};
