/*
 * Builds a theme and its rooms from XML elements, keeps the theme's online total, and archives the
 * theme's own fields without its rooms. The three list setters work alike: they change the rooms
 * first and then post a notice carrying only the theme id to the main run loop. Picture elements
 * have to be stored before the room list is rebuilt, because rooms and pictures are matched by
 * position. The online total is a stored number that rebuilding the list or applying live counts
 * leaves alone, so it follows those changes only after updateOnlinePeopleNum.
 */
#include "LumoraModel/model/LMRoomThemeItem.h"

#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMRoomItem.h"
#include "LumoraModel/model/LMServices.h"
#include "LumoraModel/model/LMStringCategory.h"
#include "LumoraModel/model/LMServiceConfig.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"

#include <algorithm>

namespace {

// The closure copies the id and not the item, so it does not depend on the item still existing
// when the main loop runs it.
void tellRoomListRefresh(int64_t themeId) {
    foundation::RunLoop::main().post([themeId] { LMServices::current()->webDelegateOnRoomListRefresh(themeId); });
}

}  // namespace

FOUNDATION_REGISTER_CODABLE(LMRoomThemeItem);

LMRoomThemeItem::LMRoomThemeItem() = default;

LMRoomThemeItem::LMRoomThemeItem(const foundation::XmlNode& element) {
    nodeID_ = foundation::longLongValue(LMBaseItem::attributeText(element, "id"));
    nodeName_ = LMStringCategory::currentAppLocatiString(LMBaseItem::attributeText(element, "name"));
    dispOrder_ = foundation::intValue(LMBaseItem::attributeText(element, "order"));
    picUrl_ = LMServiceConfig::themeIconBase() + "mobile" + LMBaseItem::attributeText(element, "icon") + ".png";
    onlinePeopleNum_ = foundation::intValue(LMBaseItem::attributeText(element, "usercount"));
}

LMRoomThemeItem::~LMRoomThemeItem() = default;

void LMRoomThemeItem::setRoomListArray(const std::vector<foundation::XmlNode>& rooms) {
    std::vector<std::shared_ptr<LMRoomItem>> list;
    list.reserve(rooms.size());
    for (std::size_t i = 0; i < rooms.size(); ++i) {
        // Pairs by position: with three rooms and two pictures, the third room gets nullptr. The
        // picture elements stay stored after the rebuild, so a later list needs its own set first
        // or it is matched with the earlier one.
        const foundation::XmlNode* pic = i < roomListArrayPic_.size() ? &roomListArrayPic_[i] : nullptr;
        list.push_back(std::make_shared<LMRoomItem>(rooms[i], pic));
    }
    // The new list is built aside and moved in whole, so an exception while a room is constructed
    // leaves the earlier list in place.
    roomList_ = std::move(list);
    tellRoomListRefresh(nodeID_);
}

void LMRoomThemeItem::setRoomListRecommentArray(const std::vector<foundation::XmlNode>& rooms) {
    std::vector<std::shared_ptr<LMRoomItem>> list;
    list.reserve(rooms.size());
    for (const foundation::XmlNode& room : rooms) list.push_back(std::make_shared<LMRoomItem>(room));
    roomListRecommentArray_ = std::move(list);
    tellRoomListRefresh(nodeID_);
}

void LMRoomThemeItem::setRoomAnyamicInfoArray(const std::vector<foundation::XmlNode>& counts) {
    for (const foundation::XmlNode& count : counts) {
        const int64_t id = foundation::longLongValue(LMBaseItem::attributeText(count, "id"));
        const int32_t users = foundation::intValue(LMBaseItem::attributeText(count, "count"));
        const bool locked = foundation::boolValue(LMBaseItem::attributeText(count, "lock"));
        // The scan goes on after a match, so rooms that share an id are all updated. A count whose
        // id is not listed changes nothing.
        for (const auto& room : roomList_) {
            if (room->ID() != id) continue;
            room->setCurUser(users);
            room->setIsLock(locked);
        }
    }
    const int64_t themeId = nodeID_;
    foundation::RunLoop::main().post(
        [themeId] { LMServices::current()->webDelegateOnUpdateRoomDynamicInfoView(themeId); });
}

int LMRoomThemeItem::sortWithDispOrder(const LMRoomThemeItem& other) const {
    if (dispOrder_ > other.dispOrder_) return 1;
    if (dispOrder_ < other.dispOrder_) return -1;
    return 0;
}

// Walks back from the last room to the nearest unlocked one. For unlocked, unlocked, locked,
// locked, i goes 3, 2, 1; room 1 is unlocked, so the result is 2. If the last room is unlocked, i
// + 1 equals the count and the result is -1.
int32_t LMRoomThemeItem::lockFirstIndex() const {
    const std::size_t count = roomList_.size();
    for (std::size_t i = count; i-- > 1;) {
        if (roomList_[i]->isLock()) continue;
        return i + 1 == count ? -1 : static_cast<int32_t>(i + 1);
    }
    return -1;
}

// Recounts from zero and replaces the stored total, dropping whatever the theme element or earlier
// additions had put there. Without a current user only the listed rooms count.
void LMRoomThemeItem::updateOnlinePeopleNum() {
    int64_t total = 0;
    for (const auto& room : roomList_) total += room->curUser();
    if (auto user = LMServices::current()->currentUserItem()) {
        for (const auto& room : user->hideRoomList()) {
            if (room && room->themeID() == nodeID_) total += room->curUser();
        }
    }
    onlinePeopleNum_ = total;
}

// Null is refused because the loops and the sort here dereference the entries unchecked. The users
// are added before the move, which leaves room empty.
void LMRoomThemeItem::addRoomItemAtRoomList(std::shared_ptr<LMRoomItem> room) {
    if (!room) return;
    onlinePeopleNum_ += room->curUser();
    roomList_.push_back(std::move(room));
}

void LMRoomThemeItem::sortRoomList() {
    std::stable_sort(roomList_.begin(), roomList_.end(),
                     [](const auto& a, const auto& b) { return a->sortRoomListSelector(*b) < 0; });
}

std::string LMRoomThemeItem::description() const {
    return "ID-" + std::to_string(nodeID_) + ",nodeName-" + nodeName_.value_or("(null)") + ",picURL-" +
           picUrl_.value_or("(null)") + ",roomCount-" + std::to_string(roomList_.size());
}

void LMRoomThemeItem::encodeWithCoder(foundation::KeyedArchiver& coder) const {
    coder.encodeInt64(nodeID_, "nodeID");
    coder.encodeBool(isHide_, "isHide");
    coder.encodeInt32(dispOrder_, "dispOrder");
    coder.encodeObject(nodeName_, "nodeName");
    coder.encodeObject(picUrl_, "picUrl");
    coder.encodeInt64(onlinePeopleNum_, "onlinePeopleNum");
}

// The key strings and value types must match those in encodeWithCoder; change both together.
void LMRoomThemeItem::initWithCoder(const foundation::KeyedUnarchiver& coder) {
    nodeID_ = coder.decodeInt64ForKey("nodeID");
    isHide_ = coder.decodeBoolForKey("isHide");
    dispOrder_ = coder.decodeInt32ForKey("dispOrder");
    nodeName_ = coder.decodeStringForKey("nodeName");
    picUrl_ = coder.decodeStringForKey("picUrl");
    onlinePeopleNum_ = coder.decodeInt64ForKey("onlinePeopleNum");
}
