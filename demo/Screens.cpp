/*
 * Turns manager callbacks into console lines and keeps the few results that the demo's steps poll
 * from the main loop. The hall part stores the login answer and the room list; the room part
 * stores the entry result, message counters and send results. Optional members mean "no answer
 * yet" while they hold no value, so a refusal or an empty list still ends a wait. Chat messages
 * are counted by chat type and then handed to sayMessage, which picks the form of the line. Names,
 * balances and microphone lists are read from the web manager's current user at the time of the
 * callback, so the code allows for a missing user or room.
 */
#include "demo/Screens.h"

#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMGiftItem.h"
#include "LumoraModel/model/LMGiftMessageItems.h"
#include "LumoraModel/model/LMMessageItem.h"
#include "LumoraModel/model/LMMicInfoItem.h"
#include "LumoraModel/model/LMPublicNoticeMessageItem.h"
#include "LumoraModel/model/LMRoomItem.h"
#include "LumoraModel/model/LMUserItem.h"
#include "demo/Console.h"

#include <any>
#include <cinttypes>

namespace demo {
namespace {

// Returns a copy, so a c_str() taken from it inside a Format call lives until that whole statement
// ends. Absent and empty texts look the same afterwards.
std::string orEmpty(const std::optional<std::string>& text) { return text.value_or(""); }

// A display text with its picture placeholders left out.
std::string shown(const std::optional<std::string>& text) {
    std::string out;
    for (char c : orEmpty(text)) {
        // Only this one byte is dropped and the rest keeps its order: "a\x02b" becomes "ab".
        if (c != '\x02') out += c;
    }
    return out;
}

// Looked up afresh on every call instead of being cached, because the user and the room come and
// go. Null without a user or a room, so callers test the result.
std::shared_ptr<LMCurrentRoomItem> currentRoom() {
    const auto user = LMWebClientManager::defaultWebClient().currentUserItem();
    return user ? user->currentRoomItem() : nullptr;
}

}  // namespace

// --- Hall --------------------------------------------------------------------------------------

void HallScreen::OnLoginWithType(int code, int64_t user, const std::optional<std::string>& reason) {
    // Stored for refusals too: the login step waits for loginCode to hold any value and only then
    // compares it with 1.
    loginCode = code;
    userId = user;
    loginReason = orEmpty(reason);
    if (code == 1) {
        Say("account", Format("logged in: user %" PRId64, user));
    } else {
        Say("account", Format("login refused (result %d): %s", code, loginReason.c_str()));
    }
}

void HallScreen::OnUserInfo(int64_t user) {
    const auto item = LMWebClientManager::defaultWebClient().currentUserItem();
    Say("account", Format("user %" PRId64 " is \"%s\", photo %d", user, item ? orEmpty(item->name()).c_str() : "",
                          item ? item->phoneNum() : 0));
}

void HallScreen::OnOMGUserBalance() {
    const auto item = LMWebClientManager::defaultWebClient().currentUserItem();
    Say("account", Format("balance now %" PRId64 " Zu", item ? item->userBalance() : 0));
}

void HallScreen::OnRoomTopCountList(const RoomList& list) {
    // An absent list is stored as an empty one. The optional then has a value after any answer,
    // which lets the entry step tell "no answer yet" from "no rooms".
    rooms = list.value_or(std::vector<std::shared_ptr<LMRoomItem>>{});
    Say("hall", Format("%zu rooms in the top list", rooms->size()));
}

// --- Room --------------------------------------------------------------------------------------

RoomScreen::RoomScreen() {
    foundation::NotificationCenter& center = foundation::NotificationCenter::defaultCenter();
    // The handler captures this, so the screen must stay where it is for as long as the handler
    // can be called; the observation is kept in the member for that time.
    observations_.push_back(center.observe(kFlowerNotifcationNotification, nullptr, [this](const foundation::Notification& n) {
        ++pushNotices;
        // The pointer form of any_cast gives null instead of throwing when userInfo holds another
        // type. Such a notice is still counted, since the increment comes first, and prints with
        // an empty text.
        const std::string* text = std::any_cast<std::string>(&n.userInfo);
        Say("push", "notice: " + (text ? *text : std::string()));
    }));
    observations_.push_back(center.observe(kRoomLostReConnectionNotification, nullptr, [](const foundation::Notification&) {
        Say("room", "connection lost: reconnecting");
    }));
}

void RoomScreen::OnLoginRoomSucc() {
    // Ends the wait in EnterRoom; the line below is only for the console and falls back to zeros
    // and empty texts without a room.
    entered = true;
    const auto room = currentRoom();
    Say("room", Format("entered room %" PRId64 " \"%s\", token %d: %s", room ? room->ID() : 0,
                       room ? orEmpty(room->name()).c_str() : "", room ? room->token() : 0,
                       room ? orEmpty(room->topic()).c_str() : ""));
}

void RoomScreen::OnLoginRoomFailed(int code, const std::optional<std::string>& reason) {
    entered = false;
    // Kept as well as printed, because EnterRoom throws it as the reason of its failure.
    failure = Format("the room refused the entry (%d): %s", code, orEmpty(reason).c_str());
    Say("room", failure);
}

void RoomScreen::OnNeedInputRoomPassword() { Say("room", "the room asks for a password"); }

void RoomScreen::OnExceptionInfo(const std::string& text, int) { Say("room", text); }

void RoomScreen::OnUserEnter(int64_t userId) {
    const auto room = currentRoom();
    const auto user = room ? room->userItemWithId(userId) : nullptr;
    // A user the room does not list yet, or a missing room, shows as "?" with the id, so the entry
    // is reported either way.
    Say("user", Format("%s (%" PRId64 ") enters the room", user ? orEmpty(user->name()).c_str() : "?", userId));
}

void RoomScreen::OnUserLeave(int64_t userId) { Say("user", Format("%" PRId64 " leaves the room", userId)); }

void RoomScreen::OnMicList(const void*) {
    const auto room = currentRoom();
    Say("room", Format("%zu microphones", room ? room->micList().size() : 0));
}

void RoomScreen::OnSpeakerList() {
    const auto room = currentRoom();
    if (!room) return;
    for (const auto& mic : room->micList()) {
        const auto speaker = mic->speakerUserItem();
        // A microphone without a speaker item gets no line, so fewer lines than microphones is
        // normal.
        if (!speaker) continue;
        Say("room", Format("mic %d: %s", mic->micIndex(), orEmpty(speaker->name()).c_str()));
    }
}

void RoomScreen::OnMicOrderList() {
    const auto room = currentRoom();
    Say("room", Format("%zu users wait for a microphone", room ? room->micOrderList().size() : 0));
}

namespace {

// "Name (id)", "everyone" for 0, "you (id)" for the logged-in user.
std::string who(int64_t id, const std::optional<std::string>& name) {
    // Tested before the user lookup, so 0 means everyone even when nobody is logged in. With user
    // 5 logged in, id 5 gives "you (5)" and id 7 named "Ann" gives "Ann (7)".
    if (id == 0) return "everyone";
    const auto user = LMWebClientManager::defaultWebClient().currentUserItem();
    if (user && user->ID() == id) return Format("you (%" PRId64 ")", id);
    return Format("%s (%" PRId64 ")", orEmpty(name).c_str(), id);
}

// Needs a non-null message, which its callers check. The chat type chooses the form, and the cases
// that need more than the base item cast to the derived class first.
void sayMessage(const LMRoomWebClientDelegate::MessagePtr& message) {
    const std::string from = who(message->fromID(), message->fromName());
    const std::string to = who(message->toID(), message->toName());
    switch (message->chatType()) {
    case LMChatType::kPublic:
    case LMChatType::kWhisper:
        Say("chat", from + " -> " + to + ": " + shown(message->content()));
        break;
    case LMChatType::kGiftOthers:
    case LMChatType::kGiftMine:
        // The cast guards against a gift type on a message of another class: that message prints
        // nothing.
        if (auto gift = std::dynamic_pointer_cast<LMGiftMessagetItem>(message)) {
            const auto item = gift->giftItem();
            Say("gift", Format("%s gives %d x %s to %s", from.c_str(), gift->useCount(),
                               item ? orEmpty(item->name()).c_str() : "?", to.c_str()));
        }
        break;
    case LMChatType::kFlower:
        Say("flowers", from + " gives flowers to " + to);
        break;
    case LMChatType::kFireworks:
        if (auto fireworks = std::dynamic_pointer_cast<LMFireWorksMessageItem>(message))
            Say("fireworks", from + ": " + shown(fireworks->showMessageContentFirst()));
        break;
    default:
        Say("room", shown(message->showMessageContent()));
        break;
    }
}

}  // namespace

void RoomScreen::OnPublicChatNotify(const MessagePtr& message) {
    if (!message) return;
    // These counters go by chat type alone and run before the notice test below, whatever class
    // the message has.
    if (message->chatType() == LMChatType::kPublic) ++chatLines;
    if (message->chatType() == LMChatType::kGiftOthers) ++gifts;
    if (auto notice = std::dynamic_pointer_cast<LMPublicNoticeMessageItem>(message)) {
        // EnterRoom takes the first of these as the end of the room's script, so the count has to
        // rise here even though the line itself is withheld.
        if (notice->noticeType() == 1004) ++heldBackLines;
        Say("notice", shown(notice->showMessageContent()));
        // Without this return the notice would be printed a second time by sayMessage.
        return;
    }
    sayMessage(message);
}

void RoomScreen::OnPrivateChatNotify(const MessagePtr& message) {
    if (!message) return;
    // Gifts are counted here under kGiftMine and in the public callback under kGiftOthers; both
    // feed the same total.
    if (message->chatType() == LMChatType::kGiftMine) ++gifts;
    if (message->chatType() == LMChatType::kWhisper) ++whispers;
    if (message->chatType() == LMChatType::kFireworks) return;  // shown as fireworks already
    sayMessage(message);
}

void RoomScreen::OnSendChatResult(int result) {
    // Appended in order of arrival: TalkInTheRoom reads the front element as the answer to its one
    // chat line.
    sendResults.push_back(result);
    Say("chat", Format("the line went out (%d)", result));
}

void RoomScreen::OnSendGiftResult(int result) { Say("gift", Format("the room answered the gift: %d", result)); }

void RoomScreen::OnBalanceNotify() {
    const auto user = LMWebClientManager::defaultWebClient().currentUserItem();
    Say("room", Format("balance %" PRId64 " Zu", user ? user->userBalance() : 0));
}

void RoomScreen::OnFireWorksNotify(const std::shared_ptr<LMFireWorksMessageItem>& item) {
    // Goes through the same switch as other messages, so the fireworks form is used when the
    // item's chat type is kFireworks.
    if (item) sayMessage(item);
}

void RoomScreen::OnUserBeOperatedNotify(int64_t, int64_t, int, const std::string& text) { Say("room", text); }

void RoomScreen::OnGetGiftListSuc() {
    const auto room = currentRoom();
    Say("room", Format("%zu gifts in the catalogue", room ? room->combineGiftCategoryList().size() : 0));
}

}  // namespace demo
