// One chat room as the directory lists show it: id, name, picture, capacity, online count,
// lock and the address of its chat-room server. Filled from the web directory replies (XML
// elements or JSON objects); the entered room (LMCurrentRoomItem) derives from it.
//
// Every field is atomic: the entered room is written on the room kernel's network thread
// while the screens read it.
#pragma once

#include "LumoraModel/model/LMBaseItem.h"
#include "LumoraModel/model/LMItemSupport.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Xml.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

class LMRoomItem : public LMBaseItem {
public:
    // init: defaults only (ID 0, password and ipString "", the rest nil/0/NO).
    LMRoomItem();
    // initWithRoomID:roomName: the picture is the activity picture "<base><id>.jpg".
    LMRoomItem(int64_t roomID, std::optional<std::string> roomName);
    // initWithDic: a directory reply object ("id", "max_user", "node", "name", "pic",
    // "property"); the picture's old host name is replaced by the current one.
    explicit LMRoomItem(const foundation::Json& dic);
    // initWithXML: a recommended-room element ("id", "name", "max_users", "pic",
    // "usercount", "property" bit 1 = locked); isRecommend YES.
    explicit LMRoomItem(const foundation::XmlNode& element);
    // initWithXML:pic: a room element of a theme list and its picture element, whose text
    // without line breaks is the picture URL; a null picture element leaves picURL nil.
    LMRoomItem(const foundation::XmlNode& element, const foundation::XmlNode* pic);
    // initWithRoomItem: copies ID, themeID, name, password, picURL, maxUser, curUser, port,
    // isLock and ipString; isRecommend NO; adress, isHide and isSupport keep their defaults.
    explicit LMRoomItem(const LMRoomItem& other);
    LMRoomItem& operator=(const LMRoomItem&) = delete;
    ~LMRoomItem() override;

    int64_t ID() const { return ID_.load(); }
    void setID(int64_t value) { ID_.store(value); }
    int64_t themeID() const { return themeID_.load(); }
    void setThemeID(int64_t value) { themeID_.store(value); }
    std::optional<std::string> name() const { return name_.get(); }
    void setName(std::optional<std::string> value) { name_.set(std::move(value)); }
    std::optional<std::string> adress() const { return adress_.get(); }
    void setAdress(std::optional<std::string> value) { adress_.set(std::move(value)); }
    // The password the user typed for the room.
    std::optional<std::string> password() const { return password_.get(); }
    void setPassword(std::optional<std::string> value) { password_.set(std::move(value)); }
    std::optional<std::string> picURL() const { return picURL_.get(); }
    void setPicURL(std::optional<std::string> value) { picURL_.set(std::move(value)); }
    int32_t maxUser() const { return maxUser_.load(); }
    void setMaxUser(int32_t value) { maxUser_.store(value); }
    int32_t curUser() const { return curUser_.load(); }
    void setCurUser(int32_t value) { curUser_.store(value); }
    int32_t port() const { return port_.load(); }
    void setPort(int32_t value) { port_.store(value); }
    bool isLock() const { return isLock_.load(); }
    void setIsLock(bool value) { isLock_.store(value); }
    std::optional<std::string> ipString() const { return ipString_.get(); }
    void setIpString(std::optional<std::string> value) { ipString_.set(std::move(value)); }
    bool isHide() const { return isHide_.load(); }
    void setIsHide(bool value) { isHide_.store(value); }
    bool isSupport() const { return isSupport_.load(); }
    void setIsSupport(bool value) { isSupport_.store(value); }
    bool isRecommend() const { return isRecommend_.load(); }
    void setIsRecommend(bool value) { isRecommend_.store(value); }

    // Live values of the room: "port", "ip", "lock" (boolean), "cur_user".
    void setValuesWithAnyamicDic(const foundation::Json& dic);
    // Does nothing.
    void openLock() {}

    // Rooms are the same room when their ids are equal; nothing else is compared.
    bool isEqual(const LMRoomItem& other) const { return ID() == other.ID(); }
    // Directory order: an unlocked room before a locked one, then more users online first;
    // -1 puts the receiver first, 0 for equal keys.
    int sortRoomListSelector(const LMRoomItem& other) const;

    // "<id>,Name-<name>".
    std::string description() const;
    // "" when nobody is online, else "［<n>人］ ".
    std::string roomcurUserNumAndMaxNumUser() const;
    std::string idString() const;

private:
    void initBase();

    std::atomic<int64_t> ID_{0};
    std::atomic<int64_t> themeID_{0};
    LMAtomicValue<std::optional<std::string>> name_;
    LMAtomicValue<std::optional<std::string>> adress_;
    LMAtomicValue<std::optional<std::string>> password_;
    LMAtomicValue<std::optional<std::string>> picURL_;
    std::atomic<int32_t> maxUser_{0};
    std::atomic<int32_t> curUser_{0};
    std::atomic<int32_t> port_{0};
    std::atomic<bool> isLock_{false};
    LMAtomicValue<std::optional<std::string>> ipString_;
    std::atomic<bool> isHide_{false};
    std::atomic<bool> isSupport_{false};
    std::atomic<bool> isRecommend_{false};
};
