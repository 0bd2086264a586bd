// The chat entries of gifts, flowers and fireworks. Their display texts end with a
// placeholder where the picture is drawn.
#pragma once

#include "LumoraModel/model/LMBaseMessageItem.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class LMGiftItem;

class LMGiftMessagetItem : public LMBaseMessageItem {
public:
    // chatType 1 (the room manager sets 8 for a gift between two other users).
    LMGiftMessagetItem();

    // setFromId:fromName:toId:toName:giftItem:useCount:recvCount: stores the fields, marks
    // the entry unread and resolves names from the room.
    void setFromId(int64_t fromId, std::optional<std::string> fromName, int64_t toId, std::optional<std::string> toName,
                   std::shared_ptr<LMGiftItem> giftItem, int32_t useCount, int32_t recvCount);

    // The gift line ending in the gift picture's placeholder; nil for other types.
    std::optional<std::string> giftPicLocationString() const;
    // Position of that last placeholder.
    int32_t giftPicLocation() const;
    // Points the receiver gains: div x price x count, rounded to a whole number.
    int64_t getUPoint() const;
    std::optional<std::string> showMessageContent() const override;

    LM_ATOMIC_SCALAR(int32_t, useCount, setUseCount, 0)
    LM_ATOMIC_SCALAR(int32_t, recvCount, setRecvCount, 0)
    LM_ATOMIC_OBJECT(std::shared_ptr<LMGiftItem>, giftItem, setGiftItem)

private:
    std::string countingWord() const;
};

class LMFlowerMessageItem : public LMBaseMessageItem {
public:
    LMFlowerMessageItem() = default;
    // initWithFromID:toID:flowerIndex: chatType 6, names resolved.
    LMFlowerMessageItem(int64_t fromId, int64_t toId, int32_t flowerIndex);

    // Bundle picture "flower<index mod 5>.png".
    std::string flowerPath() const;
    // The cheer picture on the image server: the chat-face folder, the index, ".gif".
    std::string flowerPicUrl() const;
    std::string flowerPicLocationString() const;
    int32_t flowerPicLocation() const;
    std::optional<std::string> showMessageContent() const override;

    LM_ATOMIC_SCALAR(int32_t, flowerIndex, setFlowerIndex, 0)
};

class LMFireWorksMessageItem : public LMBaseMessageItem {
public:
    static constexpr int32_t kBigFireworksGift = 100000172;
    static constexpr int32_t kSmallFireworksGift = 100000173;

    LMFireWorksMessageItem() = default;
    // initWithUserID:userName:giftID:useCount:gainpoint: chatType 9, the fireworks' name
    // and picture addresses, names resolved.
    LMFireWorksMessageItem(int64_t userId, std::optional<std::string> userName, int32_t giftID, int32_t useCount,
                           int64_t gainPoint);

    // "发了 <n> 个 <name>◆"
    std::string showMessageContentFirst() const;
    // "<first>,您获得了 <points> Zu"
    std::optional<std::string> showMessageContent() const override;
    // "◆◆◆<from>发了 <n> 个 <name>◆"
    std::string showPublicMessageContent() const;

    LM_ATOMIC_SCALAR(int32_t, giftID, setGiftID, 0)
    LM_ATOMIC_SCALAR(int32_t, useCount, setUseCount, 0)
    LM_ATOMIC_SCALAR(int64_t, gainPoint, setGainPoint, 0)
    LM_ATOMIC_TEXT(giftName, setGiftName)
    LM_ATOMIC_TEXT(giftPicUrl, setGiftPicUrl)
    LM_ATOMIC_TEXT(giftPicLocalPath, setGiftPicLocalPath)
};
