// One entry of a room's message lists: a chat line, whisper, gift, flower or fireworks
// report, loudspeaker line, broadcast or room notice. It carries sender and receiver with
// their display names and levels resolved from the room's user list, the kind of entry
// (chatType), the text and its chat control string.
//
// Display texts mark every picture (level icons, faces, gift, flower and notice icons)
// with one U+0002 placeholder; positions and lengths count UTF-16 units, the placeholder
// as one.
//
// Chat control string (`control`): "TEXT|IMAGES", the image part and its "|" optional.
// TEXT is runs "LEN:FONT,SIZE,STYLE,COLOUR" separated by ";" (LEN in lower-case
// hexadecimal, colour BBGGRR, empty parts meaning the view's default); IMAGES is entries
// "LOC:NAME" separated by ";" (LOC the placeholder's position in upper-case hexadecimal).
#pragma once

#include "LumoraModel/model/LMAtomicProperty.h"
#include "LumoraModel/model/LMBaseItem.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// Posted on the main thread with an int userInfo: +1 for a new private message from
// someone else, -1 when one is marked read.
inline constexpr const char* kNewPrivateMessageNotification = "newPrivateMessage";

namespace LMChatType {
inline constexpr int32_t kPublic = 0;
inline constexpr int32_t kGiftMine = 1;       // gift sent or received by the current user
inline constexpr int32_t kWhisper = 2;
inline constexpr int32_t kLoudSpeaker = 3;
inline constexpr int32_t kNotStored = 4;
inline constexpr int32_t kPeerGreeting = 5;
inline constexpr int32_t kFlower = 6;
inline constexpr int32_t kBroadcast = 7;
inline constexpr int32_t kGiftOthers = 8;     // gift between two other users
inline constexpr int32_t kFireworks = 9;
inline constexpr int32_t kNotice = 10;
inline constexpr int32_t kAward = 11;
}  // namespace LMChatType

// What a screen made to show an item (its laid-out text, say), kept with the item so that
// showing it again, in a new row, makes nothing anew. Opaque to the model.
class LMItemLayout {
public:
    virtual ~LMItemLayout() = default;
};

class LMBaseMessageItem : public LMBaseItem {
public:
    using Date = std::chrono::system_clock::time_point;

    // Defaults; arrival time now.
    LMBaseMessageItem();
    ~LMBaseMessageItem() override;

    // Resolves display names and levels from the current room's users: copies the
    // receiver's and the sender's name and levels when the room knows them; receiver 0 is
    // "所有人", sender 1 "神秘人", the current user "我" (except in a peer greeting); any
    // name still missing is the id in decimal.
    void setValues();

    // Age text: the date for another day; for today "1分钟前" ... "5分钟前" under 60, 120,
    // 180, 240, 300 seconds, then the clock time.
    std::string newMessageTime() const;
    std::string newMessageTime(Date now) const;

    // Marking read a private message from someone else announces -1 (once).
    bool isRead() const { return isRead_.load(); }
    void setIsRead(bool read);
    // Posts "newPrivateMessage" with the number (int userInfo) on the calling thread.
    static void postNotificationNewPrivateMessage(int number);
    // The same, performed on the main thread without waiting.
    static void postNotificationNewPrivateMessageOnMainThread(int number);

    virtual std::optional<std::string> showHeadContent() const { return std::string(); }
    virtual std::optional<std::string> showMessageContent() const { return std::string(); }

    LM_ATOMIC_SCALAR(int64_t, fromID, setFromID, 0)
    LM_ATOMIC_SCALAR(int64_t, toID, setToID, 0)
    LM_ATOMIC_SCALAR(int32_t, chatType, setChatType, 0)
    LM_ATOMIC_SCALAR(bool, isMine, setIsMine, false)
    LM_ATOMIC_SCALAR(bool, isSend, setIsSend, true)
    LM_ATOMIC_SCALAR(bool, isPublic, setIsPublic, true)
    LM_ATOMIC_SCALAR(bool, isNew, setIsNew, true)
    LM_ATOMIC_TEXT(toName, setToName)
    LM_ATOMIC_TEXT(fromName, setFromName)
    LM_ATOMIC_SCALAR(int32_t, toVipLevel, setToVipLevel, 0)
    LM_ATOMIC_SCALAR(int32_t, toPeerLevel, setToPeerLevel, 0)
    LM_ATOMIC_SCALAR(int32_t, toPowerLevel, setToPowerLevel, 0)
    LM_ATOMIC_SCALAR(bool, toIsWeekStar, setToIsWeekStar, false)
    LM_ATOMIC_SCALAR(bool, toIsSeller, setToIsSeller, false)
    LM_ATOMIC_SCALAR(int32_t, fromVipLevel, setFromVipLevel, 0)
    LM_ATOMIC_SCALAR(int32_t, fromPeerLevel, setFromPeerLevel, 0)
    LM_ATOMIC_SCALAR(int32_t, fromPowerLevel, setFromPowerLevel, 0)
    LM_ATOMIC_SCALAR(bool, fromIsWeekStar, setFromIsWeekStar, false)
    LM_ATOMIC_SCALAR(bool, fromIsSeller, setFromIsSeller, false)
    LM_ATOMIC_TEXT(createTime, setCreateTime)
    LM_ATOMIC_OBJECT(Date, createDate, setCreateDate)
    LM_ATOMIC_TEXT(control, setControl)
    LM_ATOMIC_TEXT(content, setContent)
    LM_ATOMIC_SCALAR(float, contentHeight, setContentHeight, 0.0f)
    LM_ATOMIC_SCALAR(int32_t, packMark, setPackMark, 0)

public:
    // See LMItemLayout; none at first. A cache of the screens', kept through a const item too.
    std::shared_ptr<LMItemLayout> layout() const { return layout_.get(); }
    void setLayout(std::shared_ptr<LMItemLayout> layout) const { layout_.set(std::move(layout)); }

protected:
    // Stores the flag without announcing anything.
    void storeIsRead(bool read) { isRead_.store(read); }

private:
    std::atomic<bool> isRead_{false};
    mutable LMAtomicValue<std::shared_ptr<LMItemLayout>> layout_;
};
