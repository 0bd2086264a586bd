/*
 * Fills in how a room message entry is shown: who sent and received it, how old it is, and whether
 * it still counts as unread. setValues() works from the ids and chatType, so these must be set
 * before it is called. Marking an entry read may queue a notification on the main run loop,
 * whichever thread does the marking.
 */
#include "LumoraModel/model/LMBaseMessageItem.h"

#include "LumoraModel/model/LMCurrentContext.h"
#include "LumoraModel/model/LMDateCategory.h"
#include "LumoraModel/model/LMUserItem.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

#include <chrono>

LMBaseMessageItem::LMBaseMessageItem() {
    const Date now = std::chrono::system_clock::now();
    setCreateDate(now);
    setCreateTime(LMDateCategory::timeString(now));
}

LMBaseMessageItem::~LMBaseMessageItem() = default;

void LMBaseMessageItem::setValues() {
    const LMCurrentContext::Snapshot context = LMCurrentContext::snapshot();
    if (const auto receiver = context.userInRoom(toID())) {
        setToName(receiver->name());
        setToVipLevel(receiver->vipLevel());
        setToPeerLevel(receiver->peerLevel());
        setToPowerLevel(receiver->power());
        setToIsWeekStar(receiver->isWeekStar());
        setToIsSeller(receiver->isSeller());
    }
    if (const auto sender = context.userInRoom(fromID())) {
        setFromName(sender->name());
        setFromVipLevel(sender->vipLevel());
        setFromPeerLevel(sender->peerLevel());
        setFromPowerLevel(sender->power());
        setFromIsWeekStar(sender->isWeekStar());
        setFromIsSeller(sender->isSeller());
    }
    // The fixed names come after the room lookup so that they replace a name found there.
    if (toID() == 0) setToName(LUMORA_LOCALIZED("BASE_MESSAGE_TITLE1", "所有人"));
    if (fromID() == 1) setFromName(LUMORA_LOCALIZED("BASE_MESSAGE_TITLE2", "神秘人"));
    if (chatType() != 5 && context.isCurrentUser(fromID()))
        setFromName(LUMORA_LOCALIZED("BASE_MESSAGE_TITLE3", "我"));
    // Only a name that is not set at all falls back to the id; an empty one stays.
    if (!toName()) setToName(std::to_string(toID()));
    if (!fromName()) setFromName(std::to_string(fromID()));
}

std::string LMBaseMessageItem::newMessageTime() const { return newMessageTime(std::chrono::system_clock::now()); }

std::string LMBaseMessageItem::newMessageTime(Date now) const {
    const Date created = createDate();
    // Tested before the age: a message from 23:59 shows its date at 00:01, not a minute count.
    if (!LMDateCategory::isSameDay(created, now)) return LMDateCategory::dateDayString(created);
    const double elapsed = std::chrono::duration<double>(now - created).count();
    // The minutes are rounded up: 59 seconds gives "1分钟前" and exactly 60 gives "2分钟前". A creation
    // time slightly ahead of `now` also lands in the first step.
    if (elapsed < 60) return LUMORA_LOCALIZED("TITME_TITLE1", "1分钟前");
    if (elapsed < 120) return LUMORA_LOCALIZED("TITME_TITLE2", "2分钟前");
    if (elapsed < 180) return LUMORA_LOCALIZED("TITME_TITLE3", "3分钟前");
    if (elapsed < 240) return LUMORA_LOCALIZED("TITME_TITLE4", "4分钟前");
    if (elapsed < 300) return LUMORA_LOCALIZED("TITME_TITLE5", "5分钟前");
    return LMDateCategory::timeString(created);
}

void LMBaseMessageItem::setIsRead(bool read) {
    // exchange() sets the flag and fetches the old value in one step, so of two threads marking
    // the entry read only one announces it.
    const bool wasRead = isRead_.exchange(read);
    if (read && !wasRead && !LMCurrentContext::isCurrentUser(fromID())) postNotificationNewPrivateMessageOnMainThread(-1);
}

void LMBaseMessageItem::postNotificationNewPrivateMessage(int number) {
    foundation::NotificationCenter::defaultCenter().post(kNewPrivateMessageNotification, nullptr, number);
}

void LMBaseMessageItem::postNotificationNewPrivateMessageOnMainThread(int number) {
    foundation::RunLoop::main().post([number] { postNotificationNewPrivateMessage(number); });
}
