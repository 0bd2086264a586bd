/*
 * Fills a directory room from its different sources and orders rooms for display. Each constructor
 * first calls initBase for a common starting state and then overwrites what its source supplies.
 * Values that change while the room is listed, such as its server address and online count, come
 * later through setValuesWithAnyamicDic, and sortRoomListSelector compares by the lock and count
 * current at that time.
 */
#include "LumoraModel/model/LMRoomItem.h"

#include "LumoraModel/model/LMStringCategory.h"
#include "LumoraModel/model/LMServiceConfig.h"
#include "platform/foundation/Text.h"


LMRoomItem::LMRoomItem() { initBase(); }

LMRoomItem::LMRoomItem(int64_t roomID, std::optional<std::string> roomName) {
    initBase();
    setID(roomID);
    setName(std::move(roomName));
    // Room 123 gets "<base>123.jpg".
    setPicURL(LMServiceConfig::activityPictureBase() + std::to_string(roomID) + ".jpg");
}

LMRoomItem::LMRoomItem(const foundation::Json& dic) {
    initBase();
    namespace json = foundation::json;
    setID(json::longLongValue(dic, "id"));
    setMaxUser(json::intValue(dic, "max_user"));
    setThemeID(json::longLongValue(dic, "node"));
    // A missing name and a JSON null both leave the name nil.
    if (const foundation::Json* name = json::member(dic, "name"); name != nullptr && !name->is_null())
        setName(json::stringValue(*name));
    if (const foundation::Json* pic = json::member(dic, "pic"); pic != nullptr && !pic->is_null()) {
        const std::string oldHost = LMServiceConfig::roomPictureOldHost();
        const std::string text = json::stringValue(*pic);
        // Without a configured old host there is nothing to search for, so the address is taken
        // unchanged.
        setPicURL(oldHost.empty() ? text
                                  : LMStringCategory::replaceAllString(text, oldHost, LMServiceConfig::roomPictureHost()));
    }
    // In this reply "property" is read as a yes/no value for hiding, while the recommended-room
    // element below uses a bit of it as the lock. The lock stays off here until the live values
    // arrive.
    setIsHide(json::boolValue(dic, "property"));
    setIsRecommend(false);
}

LMRoomItem::LMRoomItem(const foundation::XmlNode& element) {
    initBase();
    setID(foundation::longLongValue(attributeText(element, "id")));
    setName(LMStringCategory::currentAppLocatiString(attributeText(element, "name")));
    setMaxUser(foundation::intValue(attributeText(element, "max_users")));
    if (auto pic = element.attribute("pic")) setPicURL(*pic);
    setCurUser(foundation::intValue(attributeText(element, "usercount")));
    // Only bit 0x2 counts: a property of 3 means locked, 1 means not locked.
    setIsLock((foundation::intValue(attributeText(element, "property")) & 0x2) != 0);
    setIsRecommend(true);
    setIsHide(false);
}

LMRoomItem::LMRoomItem(const foundation::XmlNode& element, const foundation::XmlNode* pic) {
    initBase();
    setID(foundation::longLongValue(attributeText(element, "id")));
    setName(LMStringCategory::currentAppLocatiString(attributeText(element, "name")));
    setMaxUser(foundation::intValue(attributeText(element, "max_users")));
    setThemeID(foundation::longLongValue(attributeText(element, "dynamic_node")));
    // The text may be broken over lines, and a line feed left inside would spoil the URL.
    if (pic != nullptr) setPicURL(foundation::replaceAll(pic->text(), "\n", ""));
    setCurUser(foundation::intValue(attributeText(element, "usercount")));
    setIsRecommend(false);
}

// The base part starts fresh and is not copied from the other room. Fields are read one after
// another, so copying a room that is being written can mix older and newer values.
LMRoomItem::LMRoomItem(const LMRoomItem& other) : LMBaseItem() {
    initBase();
    setID(other.ID());
    setThemeID(other.themeID());
    setName(other.name());
    setPassword(other.password());
    setPicURL(other.picURL());
    setMaxUser(other.maxUser());
    setCurUser(other.curUser());
    setPort(other.port());
    setIsLock(other.isLock());
    setIpString(other.ipString());
    setIsRecommend(false);
}

LMRoomItem::~LMRoomItem() = default;

// ID is not reset here; it has its 0 from the member initializer, and the constructors call this
// before they set it.
void LMRoomItem::initBase() {
    setThemeID(0);
    setName(std::nullopt);
    setAdress(std::nullopt);
    setPassword(std::string());
    setPicURL(std::nullopt);
    setMaxUser(0);
    setCurUser(0);
    setPort(0);
    setIsLock(false);
    setIpString(std::string());
    setIsHide(false);
    setIsSupport(false);
    setIsRecommend(false);
}

// All four values are overwritten on each call, even when the reply lacks them: without an "ip"
// the address becomes nil and the earlier one is lost. The other fields stay.
void LMRoomItem::setValuesWithAnyamicDic(const foundation::Json& dic) {
    namespace json = foundation::json;
    setPort(json::intValue(dic, "port"));
    const foundation::Json* ip = json::member(dic, "ip");
    setIpString(ip == nullptr || ip->is_null() ? std::nullopt : std::optional<std::string>(json::stringValue(*ip)));
    setIsLock(json::boolValue(dic, "lock"));
    setCurUser(json::intValue(dic, "cur_user"));
}

// Each value is read once, so both tests on it agree even if another thread changes it. An
// unlocked room with 3 users precedes a locked one with 50; between two unlocked rooms the one
// with 50 comes first.
int LMRoomItem::sortRoomListSelector(const LMRoomItem& other) const {
    const bool mineLocked = isLock();
    const bool otherLocked = other.isLock();
    if (mineLocked != otherLocked) return mineLocked ? 1 : -1;
    const int32_t mine = curUser();
    const int32_t theirs = other.curUser();
    if (mine > theirs) return -1;
    if (mine < theirs) return 1;
    return 0;
}

std::string LMRoomItem::description() const {
    return std::to_string(ID()) + ",Name-" + name().value_or("(null)");
}

// Only the online count is shown, not the capacity: 12 users give "［12人］ ", with a trailing space.
std::string LMRoomItem::roomcurUserNumAndMaxNumUser() const {
    const int32_t users = curUser();
    if (users <= 0) return std::string();
    return "［" + std::to_string(users) + "人］ ";
}

std::string LMRoomItem::idString() const { return std::to_string(ID()); }
