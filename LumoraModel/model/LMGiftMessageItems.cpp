/*
 * Builds the display lines of gift, flower and firework chat entries from their stored fields. The
 * lines are put together anew on each call, so a later change of chatType, a name or a count shows
 * the next time one is asked for. The picture's position is found by measuring the line that ends
 * in its placeholder, \x02. Longer messages put that line first, which keeps the position valid in
 * them too.
 */
#include "LumoraModel/model/LMGiftMessageItems.h"

#include "LumoraModel/model/LMDownImageOperation.h"

#include "LumoraModel/model/LMFormat.h"
#include "LumoraModel/model/LMGiftItem.h"
#include "LumoraModel/model/LMServiceConfig.h"
#include "LumoraModel/model/LMStringCategory.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Text.h"

#include <cstdio>

namespace {

std::string said() { return LUMORA_LOCALIZED("FLOWER_MESSAGE2", "说"); }
std::string saidTo() { return LUMORA_LOCALIZED("FLOWER_MESSAGE1", "对"); }
// Shared by gifts and fireworks. Arguments are filled in by order, so a translation must keep the
// line ahead of the points, and at the very start for the picture's position to hold.
std::string pointsGained() { return LUMORA_LOCALIZED("FIRE_WORK_MESSAGE2", "%@,您获得了 %lld Zu"); }

// Counts UTF-16 units: "\x02\x02\x02Amy 说：\x02" has 10, so its last placeholder is at 9. A nil or
// empty text gives -1.
int32_t lastPosition(const std::optional<std::string>& text) {
    return static_cast<int32_t>(LMFormat::length(text.value_or(""))) - 1;
}

}  // namespace

// --- Gifts -----------------------------------------------------------------------------------------

LMGiftMessagetItem::LMGiftMessagetItem() { setChatType(1); }

void LMGiftMessagetItem::setFromId(int64_t fromId, std::optional<std::string> fromName, int64_t toId,
                                   std::optional<std::string> toName, std::shared_ptr<LMGiftItem> giftItem,
                                   int32_t useCount, int32_t recvCount) {
    setFromID(fromId);
    setFromName(std::move(fromName));
    setToID(toId);
    setToName(std::move(toName));
    setGiftItem(std::move(giftItem));
    setUseCount(useCount);
    storeIsRead(false);
    setRecvCount(recvCount);
    // Resolves names from the room, so it runs after the ids are stored.
    setValues();
}

// Falls back to the default word only when the gift or its unit is nil. The local pointer keeps
// the gift alive should the entry be given another one meanwhile.
std::string LMGiftMessagetItem::countingWord() const {
    const auto gift = giftItem();
    if (const std::optional<std::string> unit = gift ? gift->unit() : std::nullopt)
        return LMStringCategory::currentAppLocatiString(*unit);
    return LUMORA_LOCALIZED("FLOWER_MESSAGE3", "个");
}

// The sender's own line shows recvCount, the other lines useCount. With useCount 3, no unit and
// the name Rose, the default texts give "送给您3个 Rose" and the placeholder. A missing gift leaves
// the name blank but keeps the placeholder.
std::optional<std::string> LMGiftMessagetItem::giftPicLocationString() const {
    const auto gift = giftItem();
    const std::optional<std::string> giftName = gift ? gift->name() : std::nullopt;
    switch (chatType()) {
    case 1:
        if (isMine())
            return LMFormat::format("%@%d%@ %@\x02", {LUMORA_LOCALIZED("FLOWER_MESSAGE5", "您送了"), recvCount(),
                                                      countingWord(), giftName});
        return LMFormat::format("%@%d%@ %@\x02",
                                {LUMORA_LOCALIZED("FLOWER_MESSAGE6", "送给您"), useCount(), countingWord(), giftName});
    case 8:
        // Three placeholders precede each user name. In these literals \x02 must not be followed
        // directly by a hexadecimal digit, which would become part of the escape.
        return LMFormat::format("\x02\x02\x02%@ %@ \x02\x02\x02%@ %d%@ %@\x02",
                                {fromName(), LUMORA_LOCALIZED("FLOWER_MESSAGE4", "送给"), toName(), useCount(),
                                 countingWord(), giftName});
    default:
        return std::nullopt;
    }
}

int32_t LMGiftMessagetItem::giftPicLocation() const { return lastPosition(giftPicLocationString()); }

int64_t LMGiftMessagetItem::getUPoint() const {
    const auto gift = giftItem();
    if (!gift) return 0;
    const float points = gift->userDiv() * gift->price() * static_cast<float>(useCount());
    char text[64];
    std::snprintf(text, sizeof text, "%.f", static_cast<double>(points));
    return foundation::longLongValue(text);
}

// For chatType 1 the points are added only when the gift is not the user's own.
std::optional<std::string> LMGiftMessagetItem::showMessageContent() const {
    switch (chatType()) {
    case 1:
        if (isMine()) return giftPicLocationString();
        return LMFormat::format(pointsGained(), {giftPicLocationString(), getUPoint()});
    case 8: {
        const auto gift = giftItem();
        // A missing gift is treated like one of a kind other than 2, so recvCount alone decides.
        const bool showsReceived = (!gift || gift->giftType() != 2) && recvCount() > 0;
        if (!showsReceived) return giftPicLocationString();
        return LMFormat::format("%@，%@%d%@", {giftPicLocationString(), LUMORA_LOCALIZED("FLOWER_MESSAGE7", "已收到"),
                                              recvCount(), countingWord()});
    }
    default:
        // An empty text here, whereas giftPicLocationString() answers nil for the same types.
        return std::string();
    }
}

// --- Flowers ---------------------------------------------------------------------------------------

LMFlowerMessageItem::LMFlowerMessageItem(int64_t fromId, int64_t toId, int32_t flowerIndex) {
    setFromID(fromId);
    setToID(toId);
    setFlowerIndex(flowerIndex);
    setChatType(6);
    setValues();
}

// Index 7 gives "flower2.png". The remainder keeps the sign of the index, so only indexes from 0
// up map to pictures 0 to 4.
std::string LMFlowerMessageItem::flowerPath() const {
    return LMFormat::format("flower%d.%@", {flowerIndex() % 5, "png"});
}

// Uses the full index, not the remainder: 7 gives "7.gif".
std::string LMFlowerMessageItem::flowerPicUrl() const {
    return LMServiceConfig::chatFaceImageFolder() + std::to_string(flowerIndex()) + ".gif";
}

// A toID of 0 means there is no receiver, and the line then names the sender alone.
std::string LMFlowerMessageItem::flowerPicLocationString() const {
    if (toID() != 0)
        return LMFormat::format("\x02\x02\x02%@ %@ \x02\x02\x02%@ %@：\x02", {fromName(), saidTo(), toName(), said()});
    return LMFormat::format("\x02\x02\x02%@ %@：\x02", {fromName(), said()});
}

int32_t LMFlowerMessageItem::flowerPicLocation() const { return lastPosition(flowerPicLocationString()); }

std::optional<std::string> LMFlowerMessageItem::showMessageContent() const { return flowerPicLocationString(); }

// --- Fireworks -------------------------------------------------------------------------------------

LMFireWorksMessageItem::LMFireWorksMessageItem(int64_t userId, std::optional<std::string> userName, int32_t giftID,
                                               int32_t useCount, int64_t gainPoint) {
    setFromID(userId);
    setFromName(std::move(userName));
    setGiftID(giftID);
    setUseCount(useCount);
    setGainPoint(gainPoint);
    setChatType(9);
    if (giftID == kBigFireworksGift) {
        setGiftName(LUMORA_LOCALIZED("FIRE_BIG_TITLE", "大烟花"));
    } else if (giftID == kSmallFireworksGift) {
        setGiftName(LUMORA_LOCALIZED("FIRE_SM_TITLE", "小烟花"));
    } else {
        // Other gift ids get an empty name; the lines still keep their count and placeholder.
        setGiftName(std::string());
    }
    const std::string url = LMServiceConfig::giftImageFolder() + std::to_string(giftID) + "_a_t.png";
    setGiftPicUrl(url);
    // Must be derived from the same address as giftPicUrl, because downloads are stored under a
    // name made from the whole address.
    setGiftPicLocalPath(LMDownImageOperation::localFileNameForUrl(url));
    setValues();
}

// A translation has to keep the count before the name, since a name reaching "%d" would be parsed
// as a number.
std::string LMFireWorksMessageItem::showMessageContentFirst() const {
    return LMFormat::format(LUMORA_LOCALIZED("FIRE_WORK_MESSAGE", "发了 %d 个 %@\x02"), {useCount(), giftName()});
}

std::optional<std::string> LMFireWorksMessageItem::showMessageContent() const {
    return LMFormat::format(pointsGained(), {showMessageContentFirst(), gainPoint()});
}

// Names the sender and leaves out the points, unlike showMessageContent().
std::string LMFireWorksMessageItem::showPublicMessageContent() const {
    return LMFormat::format(LUMORA_LOCALIZED("FIRE_WORK_MESSAGE1", "\x02\x02\x02%@发了 %d 个 %@\x02"),
                            {fromName(), useCount(), giftName()});
}
