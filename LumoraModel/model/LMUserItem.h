// One user as the client knows them: a user of the entered room's lists, a microphone's
// speaker, a private-chat partner, and the base of the logged-in user. The room manager
// writes user items on the room kernel's network thread while screens read them, so every
// field is atomic; the private messages are guarded by the user's own lock.
//
// Also here: a microphone channel's media formats (LMAvsAudioInfoItem,
// LMAvsVideoInfoItem) and a media server's address (LMAVSInfoItem).
#pragma once

#include "LumoraModel/model/LMAtomicProperty.h"
#include "LumoraModel/model/LMBaseItem.h"
#include "LumoraModel/model/LMItemSupport.h"
#include "RoomKernel/base/MediaInfo.h"
#include "platform/foundation/KeyedArchiver.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

class LMBaseMessageItem;

// A microphone channel's audio format as the room server announced it.
class LMAvsAudioInfoItem : public LMBaseItem {
public:
    LMAvsAudioInfoItem() = default;
    explicit LMAvsAudioInfoItem(const RKN_STRU_AUDIO_INFO& info);

    LM_ATOMIC_SCALAR(uint8_t, mbyCodecType, setMbyCodecType, 0)
    LM_ATOMIC_SCALAR(int32_t, mlSamplesPerSec, setMlSamplesPerSec, 0)
    LM_ATOMIC_SCALAR(uint16_t, mwKBitsPerSec, setMwKBitsPerSec, 0)
    LM_ATOMIC_SCALAR(uint8_t, mbyChannels, setMbyChannels, 0)
    LM_ATOMIC_SCALAR(uint8_t, mbyBitsPerSample, setMbyBitsPerSample, 0)
    LM_ATOMIC_SCALAR(uint32_t, mulChannelID, setMulChannelID, 0)
};

// A microphone channel's video format as the room server announced it.
class LMAvsVideoInfoItem : public LMBaseItem {
public:
    LMAvsVideoInfoItem() = default;
    explicit LMAvsVideoInfoItem(const RKN_STRU_VIDEO_INFO& info);

    LM_ATOMIC_SCALAR(uint8_t, mbyCodecType, setMbyCodecType, 0)
    LM_ATOMIC_SCALAR(uint8_t, mbyFramePerSecond, setMbyFramePerSecond, 0)
    LM_ATOMIC_SCALAR(int16_t, mwFrameWidth, setMwFrameWidth, 0)
    LM_ATOMIC_SCALAR(int16_t, mwFrameHeight, setMwFrameHeight, 0)
    LM_ATOMIC_SCALAR(int16_t, mwBitCount, setMwBitCount, 0)
    LM_ATOMIC_SCALAR(uint32_t, mulChannelID, setMulChannelID, 0)
};

// A media server: name, IPv4 address as a host-order number ("1.2.3.4" is 16909060),
// voice port and the measured round-trip time.
class LMAVSInfoItem {
public:
    LMAVSInfoItem() = default;
    // initWithName:avsIp:avsPort:
    LMAVSInfoItem(std::optional<std::string> name, int32_t avsIp, uint16_t port);
    // initWithName:avsIpString:avsPort: (the dotted text through avsAton_Inet)
    LMAVSInfoItem(std::optional<std::string> name, const std::string& dottedIp, uint16_t port);
    LMAVSInfoItem(const LMAVSInfoItem&) = delete;
    LMAVSInfoItem& operator=(const LMAVSInfoItem&) = delete;

    // The host-order number of a dotted IPv4 text; 0 for a text that is no address.
    static int32_t avsAton_Inet(const std::string& dotted);
    // The address as dotted text.
    std::string avsInet_aton() const;

    LM_ATOMIC_TEXT(avsName, setAvsName)
    LM_ATOMIC_SCALAR(int32_t, avsIp, setAvsIp, 0)
    LM_ATOMIC_SCALAR(uint16_t, voicePort, setVoicePort, 0)
    LM_ATOMIC_SCALAR(int32_t, roundTripTime, setRoundTripTime, 0)
};

class LMUserItem : public LMBaseItem, public foundation::Codable {
public:
    FOUNDATION_CODABLE(LMUserItem)

    static constexpr int kMaxPrivateMessages = 100;
    // Photo numbers from this one on are uploaded photos, below it numbered avatars.
    static constexpr int32_t kFirstUploadedPhoto = 32000;

    LMUserItem();
    // initWithUserItem: copies the other user's fields. The private message list and the
    // two format items are shared with the other item (the list together with its lock);
    // micIndex, usePoint and picUrl are not copied.
    explicit LMUserItem(const LMUserItem& other);
    ~LMUserItem() override;
    LMUserItem& operator=(const LMUserItem&) = delete;

    // setUserID:userName:userPhoto:userPower:userState:vipLevel:loginSource:. A nil name
    // becomes the current room's name for the id, else the id in decimal. The login
    // source comes from the state word's top byte; the last argument is not read.
    void setUserID(int64_t userId, std::optional<std::string> userName, int32_t userPhoto, int32_t userPower,
                   int32_t userState, int32_t vipLevel, int32_t loginSource);

    // --- Identity and state -----------------------------------------------------------------

    LM_ATOMIC_SCALAR(int64_t, ID, setID, 0)
public:
    std::optional<std::string> name() const { return name_.get(); }
    virtual void setName(std::optional<std::string> name);

    // The state word; setting it sets isLimitSpeak (bit 0), isHermitState (bit 1),
    // isVisitor (bit 3 set, bit 2 clear), hasCamera (bit 4), allowPublicChat (bit 11),
    // allowPrivateChat (bit 12) and allowSendFlower (bit 13).
    int32_t state() const { return state_.load(); }
    void setState(int32_t state);

    // The avatar photo number. A stored -1 means "ask the current room": the getter does,
    // and keeps the answer. storedPhoneNum() reads the number without asking.
    int32_t phoneNum() const;
    int32_t storedPhoneNum() const { return phoneNum_.load(); }
    virtual void setPhoneNum(int32_t number);

    // The stored URL is kept but not read: the getter answers photoImageURL(phoneNum).
    std::string photoUrl() const;
    void setPhotoUrl(std::optional<std::string> url) { photoUrl_.set(std::move(url)); }
    // "<n>.png" below 32000, else "<id>_<n>.png".
    std::string photoImageString(int32_t number) const;
    // The avatar URL (numbered avatars) or the uploaded photo's URL.
    std::string photoImageURL(int32_t number) const;

    // When unset, builds "<year>-<month>-<day>" and keeps it. Storing a text also sets
    // birthYear from its leading digits.
    std::optional<std::string> brithdayString() const;
    void setBrithdayString(std::optional<std::string> text);

    std::string idString() const;
    std::string sexString() const;   // "男" for 0, "女" otherwise
    std::string ageString() const;   // "" without a birth year, else "<n>岁"
    // "<province> <city>"; a province or city of "1" or "0" first becomes "北京".
    std::string areaString();
    // "Icon_user_power<n>" for a power above 0.
    std::optional<std::string> showPower() const;
    std::string peerLevelTitle() const;
    std::string description() const;

    // Order of the room's user lists: -1 puts this user first. The logged-in user comes
    // first; then members before visitors, higher crown level, sellers, higher power,
    // higher VIP level, and at last the smaller id.
    int sortUserListSelector(const LMUserItem& other) const;
    // The same with the logged-in user's id given (nullopt: nobody is logged in).
    int sortUserListSelector(const LMUserItem& other, std::optional<int64_t> currentUserId) const;
    // That order as one key, its fields read once: the smaller key goes first.
    using SortKey = std::tuple<bool, bool, int64_t, bool, int64_t, int64_t, int64_t>;
    SortKey sortKey(std::optional<int64_t> currentUserId) const;

    LM_ATOMIC_SCALAR(int32_t, power, setPower, 0)
    LM_ATOMIC_SCALAR(int32_t, vipLevel, setVipLevel, 0)
    LM_ATOMIC_SCALAR(int32_t, peerLevel, setPeerLevel, 0)
    LM_ATOMIC_SCALAR(int32_t, loginSource, setLoginSource, 13)
    LM_ATOMIC_SCALAR(bool, isHermitState, setIsHermitState, false)
    LM_ATOMIC_SCALAR(bool, isVisitor, setIsVisitor, false)
    LM_ATOMIC_SCALAR(bool, isLimitSpeak, setIsLimitSpeak, false)
    LM_ATOMIC_SCALAR(bool, hasCamera, setHasCamera, false)
    LM_ATOMIC_SCALAR(bool, allowPublicChat, setAllowPublicChat, true)
    LM_ATOMIC_SCALAR(bool, allowPrivateChat, setAllowPrivateChat, true)
    LM_ATOMIC_SCALAR(bool, allowSendFlower, setAllowSendFlower, true)
    LM_ATOMIC_SCALAR(bool, isSeller, setIsSeller, false)
    LM_ATOMIC_SCALAR(bool, isWeekStar, setIsWeekStar, false)
    LM_ATOMIC_SCALAR(bool, isGuest, setIsGuest, false)
    LM_ATOMIC_SCALAR(int32_t, micIndex, setMicIndex, 0)
    LM_ATOMIC_TEXT(usePoint, setUsePoint)
    LM_ATOMIC_TEXT(picUrl, setPicUrl)
    LM_ATOMIC_SCALAR(int32_t, babyCount, setBabyCount, 0)
    LM_ATOMIC_SCALAR(int32_t, applaudCount, setApplaudCount, 0)
    LM_ATOMIC_SCALAR(int32_t, masterCount, setMasterCount, 0)
    LM_ATOMIC_SCALAR(int32_t, wealthGodCount, setWealthGodCount, 0)
    LM_ATOMIC_SCALAR(int32_t, proType, setProType, 0)
    LM_ATOMIC_SCALAR(int32_t, proLebel, setProLebel, 0)
    LM_ATOMIC_SCALAR(int32_t, proGrowValue, setProGrowValue, 0)
    LM_ATOMIC_SCALAR(int32_t, totalOnlineTime, setTotalOnlineTime, 0)
    LM_ATOMIC_SCALAR(int32_t, birthYear, setBirthYear, 0)
    LM_ATOMIC_SCALAR(int32_t, birthMonth, setBirthMonth, 0)
    LM_ATOMIC_SCALAR(int32_t, birthDay, setBirthDay, 0)
    LM_ATOMIC_SCALAR(int32_t, country, setCountry, 0)
    LM_ATOMIC_TEXT(province, setProvince)
    LM_ATOMIC_TEXT(city, setCity)
    LM_ATOMIC_TEXT(bloodType, setBloodType)
    LM_ATOMIC_TEXT(moodContent, setMoodContent)
    LM_ATOMIC_TEXT(userIntro, setUserIntro)
    // 0 male, any other value female.
    LM_ATOMIC_SCALAR(int32_t, sexType, setSexType, 0)

    // --- Media ---------------------------------------------------------------------------------

public:
    std::shared_ptr<LMAvsAudioInfoItem> audioInfoItem() const { return audioInfoItem_.get(); }
    void setAudioInfoItem(std::shared_ptr<LMAvsAudioInfoItem> item);
    std::shared_ptr<LMAvsVideoInfoItem> videoInfoItem() const { return videoInfoItem_.get(); }
    void setVideoInfoItem(std::shared_ptr<LMAvsVideoInfoItem> item);
    std::mutex& audioInfoLock() const { return audioInfoLock_; }
    std::mutex& videoInfoLock() const { return videoInfoLock_; }

    // The format item's channel id; 0 without one.
    uint32_t getAudioChannelID() const;
    uint32_t getVideoChannelID() const;
    // One loss report of the engine: stores the rate for the matching channel and steps
    // numLostRate 0, 1, 2, 1, 2 ...; every second report refreshes the average.
    void setNetworkState(float lostRate, uint32_t channelId);
    void updateAvgLostRate();

    LM_ATOMIC_SCALAR(float, videoLostRate, setVideoLostRate, -1.0f)
    LM_ATOMIC_SCALAR(float, audioLostRate, setAudioLostRate, -1.0f)
    LM_ATOMIC_SCALAR(float, avgLostRate, setAvgLostRate, -1.0f)
    LM_ATOMIC_SCALAR(int32_t, numLostRate, setNumLostRate, 0)

    // --- Private messages ------------------------------------------------------------------
    // Messages exchanged with this user, oldest first, at most 100. Every operation takes
    // privateMessageListLock itself and calls nothing outside the user while holding it, so
    // the room may call these while it holds one of its own list locks.

public:
    std::vector<std::shared_ptr<LMBaseMessageItem>> privateMessageList() const;
    std::mutex& privateMessageListLock() const { return privateMessages_->lock(); }
    // Appends; beyond 100 messages the oldest are dropped and marked read.
    void addPrivateMessageItem(std::shared_ptr<LMBaseMessageItem> message);
    void addPrivateMessageItemPart(std::shared_ptr<LMBaseMessageItem> message) {
        addPrivateMessageItem(std::move(message));
    }
    int32_t unReadMessageNum() const;
    // Marks every unread message read; how many changed.
    int32_t setAllPrivateMessageRead();
    // The first message's age text, "" without messages.
    std::string newMessageTime() const;
    // Whether a gift message with that pack mark is in the list.
    bool containGiftPackMark(int32_t packMark) const;

    // --- Archiving ----------------------------------------------------------------------------
    // "phoneNum", "ID", "sexType" (0 or 1), "name", "brithdayString", "province", "city",
    // "moodContent"; the other fields keep their defaults.

public:
    void encodeWithCoder(foundation::KeyedArchiver& coder) const override;
    void initWithCoder(const foundation::KeyedUnarchiver& coder) override;

private:
    using MessageList = LMGuardedList<std::shared_ptr<LMBaseMessageItem>>;

    LMAtomicValue<std::optional<std::string>> name_;
    std::atomic<int32_t> state_{0};
    mutable std::atomic<int32_t> phoneNum_{0};
    LMAtomicValue<std::optional<std::string>> photoUrl_;
    mutable LMAtomicValue<std::optional<std::string>> brithdayString_;
    LMAtomicValue<std::shared_ptr<LMAvsAudioInfoItem>> audioInfoItem_;
    LMAtomicValue<std::shared_ptr<LMAvsVideoInfoItem>> videoInfoItem_;
    mutable std::mutex audioInfoLock_;
    mutable std::mutex videoInfoLock_;
    // Shared with copies made by the copying constructor, lock and all.
    std::shared_ptr<MessageList> privateMessages_;
};
