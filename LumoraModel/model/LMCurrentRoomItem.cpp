/*
 * Holds the live state of an entered room: its users, managers, recent and private partners,
 * microphones, message lists and gift catalogue. Messages enter through addMessageItem, which
 * files them by chat type in the bounded public or speaker list, with a private partner, or both
 * publicly and privately. A private partner also lands in the recent list, and the newest
 * conversation stands first. The user list is kept twice, in order and in an index by id, and both
 * must change under the same lock. Calls to the room delegate are posted to the main run loop, so
 * they run after the change that caused them was started.
 */
#include "LumoraModel/model/LMCurrentRoomItem.h"

#include "LumoraModel/model/LMBaseMessageItem.h"
#include "LumoraModel/model/LMCurrentContext.h"
#include "LumoraModel/model/LMFormat.h"
#include "LumoraModel/model/LMGiftItem.h"
#include "LumoraModel/model/LMGiftMessageItems.h"
#include "LumoraModel/model/LMMicInfoItem.h"
#include "LumoraModel/model/LMServices.h"
#include "LumoraModel/model/LMStringCategory.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/model/LMUserItem.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"

#include <algorithm>
#include <tuple>

namespace {

using UserPtr = LMCurrentRoomItem::UserPtr;
using MessagePtr = LMCurrentRoomItem::MessagePtr;

// A null user matches no id, so the searches built on this need no null check of their own.
bool hasId(const UserPtr& user, int64_t userId) { return user && user->ID() == userId; }

// A user's place in the user lists' order, with its place in the list before the sort:
// equal users keep their order.
struct Keyed {
    LMUserItem::SortKey key;
    std::size_t at;
    // Two users with equal keys at places 2 and 5 are told apart by place, so the one from 2 stays
    // in front; std::sort alone does not promise that.
    bool operator<(const Keyed& b) const { return std::tie(key, at) < std::tie(b.key, b.at); }
};

// Sorts with the user lists' order; the logged-in user's id is read before the lock. Each
// user's fields are read once, then the keys are sorted, so a comparison reads no user.
void sortUsers(std::vector<UserPtr>& users, std::optional<int64_t> currentUserId) {
    std::vector<Keyed> keys;
    keys.reserve(users.size());
    // Dereferences each entry, which relies on addUserItem and addUserItemAtRecentUserList turning
    // null users away before they are listed.
    for (std::size_t at = 0; at < users.size(); ++at) keys.push_back(Keyed{users[at]->sortKey(currentUserId), at});
    std::sort(keys.begin(), keys.end());
    std::vector<UserPtr> sorted;
    sorted.reserve(users.size());
    // Leaves empty pointers behind in `users` until the assignment below, so the caller has to
    // hold the list's lock throughout.
    for (const Keyed& key : keys) sorted.push_back(std::move(users[key.at]));
    users = std::move(sorted);
}

// Appends and keeps the newest `limit`; answers the entries dropped, to be released
// after the lock.
std::vector<MessagePtr> appendBounded(std::vector<MessagePtr>& list, const MessagePtr& message, std::size_t limit) {
    list.push_back(message);
    std::vector<MessagePtr> dropped;
    if (list.size() > limit) {
        // With a limit of 3 and 4 entries after the push, the excess is 1: the entry at the front,
        // the oldest, moves to `dropped` and the other three close up.
        const auto excess = static_cast<std::ptrdiff_t>(list.size() - limit);
        dropped.assign(std::make_move_iterator(list.begin()), std::make_move_iterator(list.begin() + excess));
        list.erase(list.begin(), list.begin() + excess);
    }
    return dropped;
}

}  // namespace

// --- The user list's index -------------------------------------------------------------------------

void LMCurrentRoomItem::UserList::append(const UserPtr& user) {
    // The caller holds the list's mutex. The index files the user under the id it has at this
    // moment, so the id has to be set beforehand. Nothing checks for duplicates: an id can be
    // listed twice, and the lookups then choose the first or the last match.
    items.push_back(user);
    byId.add(user->ID(), user);
}

// --- Construction and settings ----------------------------------------------------------------------

LMCurrentRoomItem::LMCurrentRoomItem() = default;

LMCurrentRoomItem::LMCurrentRoomItem(int64_t roomId) { setID(roomId); }

// Copies the LMRoomItem part only; the lists of this class start as they do for a new room.
LMCurrentRoomItem::LMCurrentRoomItem(const LMRoomItem& room) : LMRoomItem(room) {}

LMCurrentRoomItem::~LMCurrentRoomItem() = default;

// Two settings are read out of the bits of roomState: bit 0 allows flowers and bit 1 allows public
// chat. A value of 2 thus gives chat without flowers, and 3 gives both. The whole number is still
// stored as the state.
void LMCurrentRoomItem::setValusWithToken(int32_t token, int32_t roomState, int64_t roomProperty,
                                          std::optional<std::string> topic, std::optional<std::string> salutatory) {
    setToken(token);
    setAllowFlowers((roomState & 0x1) != 0);
    setAllowPublicChat((roomState & 0x2) != 0);
    setState(roomState);
    setProperty(roomProperty);
    setTopic(std::move(topic));
    setSalutatory(std::move(salutatory));
}

// Overwrites all of these fields, also for keys that are absent: without "ip" (or with a null one)
// the address is cleared, and without "roomName" the name is. A partial object therefore does not
// work as an update of single fields.
void LMCurrentRoomItem::setValueWithDic(const foundation::Json& dic) {
    const foundation::Json* ip = foundation::json::member(dic, "ip");
    setIpString(ip && !ip->is_null() ? std::optional<std::string>(foundation::json::stringValue(*ip)) : std::nullopt);
    setPort(foundation::json::intValue(dic, "port"));
    setIsLock(foundation::json::boolValue(dic, "lock"));
    const foundation::Json* roomName = foundation::json::member(dic, "roomName");
    setName(roomName ? std::optional<std::string>(LMNSNULLCategory::currentAppLocatiString(*roomName)) : std::nullopt);
}

// A room named Lounge with the id 42 gives "Lounge(42)".
std::string LMCurrentRoomItem::navTitle() const { return LMFormat::format("%@(%lld)", {name(), ID()}); }

// A positive VIP level, peer level or power grants the right to speak and also stores it. The
// stored yes then outlasts a later loss of rank or a logout, until another value is stored. A user
// without rank, or no user at all, gets the stored value.
bool LMCurrentRoomItem::isCanSpeaker() {
    if (const auto me = LMCurrentContext::currentUser()) {
        if (me->vipLevel() > 0 || me->peerLevel() > 0 || me->power() > 0) {
            isCanSpeaker_.store(true);
            return true;
        }
    }
    return isCanSpeaker_.load();
}

std::shared_ptr<LMAVSInfoItem> LMCurrentRoomItem::avsInfoItem(const std::string& address, int32_t port) const {
    return avsInfoList_.withLock([&](const std::vector<std::shared_ptr<LMAVSInfoItem>>& servers) {
        for (const auto& server : servers) {
            // Address and port must both match, since one address may serve several ports and the
            // other way round. Null entries are passed over.
            if (server && server->voicePort() == port && server->avsInet_aton() == address) return server;
        }
        return std::shared_ptr<LMAVSInfoItem>();
    });
}

void LMCurrentRoomItem::setMediaRecommentListWithList(const std::vector<foundation::XmlNode>& rooms) {
    std::vector<std::shared_ptr<LMRoomItem>> built;
    for (const auto& element : rooms) {
        const int64_t roomId = foundation::longLongValue(element.attribute("id").value_or(""));
        // Entries without a positive id are left out; a missing name, by contrast, just leaves the
        // room's name unset.
        if (roomId <= 0) continue;
        auto room = std::make_shared<LMRoomItem>();
        room->setID(roomId);
        if (const auto roomName = element.attribute("name"))
            room->setName(LMStringCategory::currentAppLocatiString(*roomName));
        room->setCurUser(foundation::intValue(element.attribute("usercount").value_or("")));
        room->setPort(foundation::intValue(element.attribute("port").value_or("")));
        room->setIpString(element.attribute("ip"));
        room->setPicURL(element.attribute("pic"));
        built.push_back(std::move(room));
    }
    // The list is built apart and put in place in one step, so a reader sees the old rooms or the
    // new ones but no half-filled list. An empty input empties it.
    meadiaRecommnetList_.replace(std::move(built));
}

// Depends on elementName having been set for the element whose text arrives; without one the text
// is ignored, as it is for elements other than the three below.
void LMCurrentRoomItem::parserFoundCharacters(const std::string& text) {
    const std::optional<std::string> element = elementName();
    if (!element) return;
    if (*element == "addr") {
        setIpString(LMUitily::defaultUitily().exchangeIpToLongValue(text));
    } else if (*element == "port") {
        setPort(foundation::intValue(text));
    } else if (*element == "property") {
        // The value 71 sets the lock flag. Other values leave the flag as it is, so this does not
        // unlock a room.
        if (foundation::intValue(text) == 71) setIsLock(true);
    }
}

// --- Users ----------------------------------------------------------------------------------------

std::vector<UserPtr> LMCurrentRoomItem::userList() const {
    // Copies the pointers, so the caller can walk the result without the lock while users come and
    // go. The user objects themselves stay shared.
    std::lock_guard<std::mutex> lock(userList_.mutex);
    return userList_.items;
}

std::size_t LMCurrentRoomItem::userCount() const {
    std::lock_guard<std::mutex> lock(userList_.mutex);
    return userList_.items.size();
}

// Fills up to three lists one after the other, each under its own lock, so another thread may
// briefly find a manager in the user list and not yet among the managers.
void LMCurrentRoomItem::addUserItem(const UserPtr& user) {
    if (!user) return;
    const int64_t userId = user->ID();
    UserPtr added = user;
    // A private partner keeps its conversation: refresh it from the new item and list it
    // instead. Done before any room lock is taken, since naming a user may ask the room.
    if (UserPtr partner = UserItemAtPrivateMessageList(userId); partner && partner != user) {
        // Skipped when both are the same object, as happens when addPrivateMessageItem lists a
        // partner it found in the private list; there is nothing to refresh from then.
        partner->setUserID(userId, user->name(), user->phoneNum(), user->power(), user->state(), user->vipLevel(), 0);
        added = partner;
    }
    // Asked of `added`, not `user`: when a partner took the new item's place, its own messages
    // decide whether it belongs in the recent list. Both answers are read before the lock.
    const bool isManager = added->power() > 0;
    const bool hasPrivateMessages = !added->privateMessageList().empty();
    {
        std::lock_guard<std::mutex> lock(userList_.mutex);
        userList_.append(added);
    }
    if (isManager) managerUserList_.append(added);
    if (hasPrivateMessages) addUserItemAtRecentUserList(added);  // once, like every other way in
}

// Matches by pointer, so another object with the same id stays listed. The recent and private
// lists are left alone, which lets a conversation outlive the partner's stay in the room.
void LMCurrentRoomItem::removeUserItem(const UserPtr& user) {
    if (!user) return;
    std::vector<UserPtr> removed;  // released after the locks
    {
        std::lock_guard<std::mutex> lock(userList_.mutex);
        auto& items = userList_.items;
        // std::remove leaves a tail as long as the number of entries it took out, so `removed` is
        // non-empty exactly when the user was listed, and the index is touched only in that case.
        const auto end = std::remove(items.begin(), items.end(), user);
        removed.assign(end, items.end());
        items.erase(end, items.end());
        // Filed under its id, unless that changed while it was listed.
        if (!removed.empty() && !userList_.byId.remove(user->ID(), user)) userList_.byId.removeEverywhere(user);
    }
    managerUserList_.withLock([&](std::vector<UserPtr>& managers) {
        managers.erase(std::remove(managers.begin(), managers.end(), user), managers.end());
    });
}

bool LMCurrentRoomItem::isExistUser(int64_t userId) const {
    std::lock_guard<std::mutex> lock(userList_.mutex);
    // The index proposes users by the id they were filed under, and hasId then checks the id they
    // have now. The logged-in user gets no special treatment here, unlike in userItemWithId.
    return userList_.byId.firstIf(userId, [userId](const UserPtr& user) { return hasId(user, userId); }) != nullptr;
}

UserPtr LMCurrentRoomItem::userItemWithId(int64_t userId) const {
    // The logged-in user is fetched before the overload takes the list's lock.
    return userItemWithId(userId, LMCurrentContext::currentUser());
}

UserPtr LMCurrentRoomItem::userItemWithId(int64_t userId, const UserPtr& currentUser) const {
    // The logged-in user's own item wins over a listed object with the same id, and is found even
    // when the room does not list it. With a null currentUser only the list is searched.
    if (currentUser && currentUser->ID() == userId) return currentUser;
    std::lock_guard<std::mutex> lock(userList_.mutex);
    return userList_.byId.firstIf(userId, [userId](const UserPtr& user) { return hasId(user, userId); });
}

// Takes the last match where userItemWithId takes the first, and does not consider the logged-in
// user separately. addPrivateMessageItem uses it, so with an id listed twice the later entry
// receives the message.
UserPtr LMCurrentRoomItem::lastUserWithId(int64_t userId) const {
    std::lock_guard<std::mutex> lock(userList_.mutex);
    return userList_.byId.lastIf(userId, [userId](const UserPtr& user) { return hasId(user, userId); });
}

std::optional<std::string> LMCurrentRoomItem::nameWithID(int64_t userId) const {
    // Id 0 means everyone and the logged-in user's id means "me". Both are answered with localized
    // words before the list is searched, so they work for users the room does not list.
    if (userId == 0) return LUMORA_LOCALIZED("FLOWER_MESSAGE16", "所有人");
    if (LMCurrentContext::isCurrentUser(userId)) return LUMORA_LOCALIZED("FLOWER_MESSAGE15", "我");
    std::lock_guard<std::mutex> lock(userList_.mutex);
    const UserPtr user = userList_.byId.firstIf(userId, [userId](const UserPtr& u) { return hasId(u, userId); });
    if (!user) return std::nullopt;
    return user->name();
}

int32_t LMCurrentRoomItem::photoNumWithID(int64_t userId) const {
    // The stored number: a user whose number is still to be looked up must not ask again.
    const UserPtr user = userItemWithId(userId);
    return user ? user->storedPhoneNum() : 0;
}

void LMCurrentRoomItem::sortUserList() {
    const std::optional<int64_t> me = LMCurrentContext::currentUserId();
    std::lock_guard<std::mutex> lock(userList_.mutex);
    sortUsers(userList_.items, me);
    // Has to happen under the same lock as the sort. The first and last match for an id listed
    // twice follow the list's order, and would contradict it if the index kept the old one.
    userList_.byId.followOrder(userList_.items);
}

void LMCurrentRoomItem::sortManagerUserList() {
    const std::optional<int64_t> me = LMCurrentContext::currentUserId();
    // No index belongs to this list or to the recent one, so sorting the entries is enough.
    managerUserList_.withLock([me](std::vector<UserPtr>& users) { sortUsers(users, me); });
}

void LMCurrentRoomItem::sortRecentUserList() {
    const std::optional<int64_t> me = LMCurrentContext::currentUserId();
    recentUserList_.withLock([me](std::vector<UserPtr>& users) { sortUsers(users, me); });
}

// Type 0 searches all users, 1 the managers and 2 the recent users. Another type gives nullopt,
// which a caller can tell from an empty result, meaning that nobody matched.
std::optional<std::vector<UserPtr>> LMCurrentRoomItem::searchResult(const std::string& key, int32_t searchType) const {
    const auto matching = [&key](const std::vector<UserPtr>& users) {
        std::vector<UserPtr> found;
        for (const auto& user : users) {
            const std::optional<std::string> name = user->name();
            // A user matches by a part of the name, regardless of case, or by a part of the
            // decimal id: "23" finds the id 1234. An empty key is contained in any id, so the id
            // test is left out for it.
            if ((name && foundation::containsCaseInsensitive(*name, key)) ||
                (!key.empty() && std::to_string(user->ID()).find(key) != std::string::npos))
                found.push_back(user);
        }
        return found;
    };
    switch (searchType) {
    case 0: {
        std::lock_guard<std::mutex> lock(userList_.mutex);
        return matching(userList_.items);
    }
    case 1:
        return managerUserList_.withLock(matching);
    case 2:
        return recentUserList_.withLock(matching);
    default:
        return std::nullopt;
    }
}

// Answers 1 when user1 belongs before user2 and 0 otherwise, never a negative number, so it is no
// three-way comparison. A higher peer level goes first, then sellers, higher power, higher VIP
// level and at last the smaller id. With all else equal, ids 10 and 20 give 1 and ids 20 and 10
// give 0.
int LMCurrentRoomItem::SortWithUser1(const LMUserItem& user1, const LMUserItem& user2) {
    if (user1.peerLevel() != user2.peerLevel()) return user2.peerLevel() < user1.peerLevel() ? 1 : 0;
    if (user1.isSeller() != user2.isSeller()) return user1.isSeller() ? 1 : 0;
    if (user1.power() != user2.power()) return user2.power() < user1.power() ? 1 : 0;
    if (user1.vipLevel() != user2.vipLevel()) return user2.vipLevel() < user1.vipLevel() ? 1 : 0;
    return user1.ID() < user2.ID() ? 1 : 0;
}

void LMCurrentRoomItem::OnUserEnter(int64_t userId) const {
    // Captures the id alone, so the waiting task keeps neither the room nor the user alive. The
    // services are looked up when the task runs.
    foundation::RunLoop::main().post([userId] { LMServices::current()->roomDelegateOnUserEnter(userId); });
}

UserPtr LMCurrentRoomItem::userItemWithGiftPackMark(int32_t packMark) const {
    return privateMessageList_.withLock([packMark](const std::vector<UserPtr>& partners) {
        // Goes from the most recent conversation to the oldest and stops at the first partner that
        // has the mark.
        for (const auto& partner : partners) {
            if (partner->containGiftPackMark(packMark)) return partner;
        }
        return UserPtr();
    });
}

// --- Private conversations -------------------------------------------------------------------------

void LMCurrentRoomItem::addPrivateMessageItem(const MessagePtr& message) {
    if (!message) return;
    // The partner is the other side of the line: the receiver when the message is one's own,
    // otherwise the sender.
    const int64_t partnerId = message->isMine() ? message->toID() : message->fromID();
    if (UserPtr partner = lastUserWithId(partnerId)) {
        partner->addPrivateMessageItem(message);
        // Also called for a partner already in the list, since it moves that partner to the front.
        addUserItemAtPrivateMessageList(partner);
    } else {
        // A hidden user: listed under its id, so the conversation has somewhere to live.
        partner = UserItemAtPrivateMessageList(partnerId);
        // An earlier conversation with this id is taken up again; a new item is made only when
        // there is none.
        if (!partner) partner = std::make_shared<LMUserItem>();
        // Must come before addUserItem, which files the user in the index under the id it has at
        // that point.
        partner->setID(partnerId);
        addUserItem(partner);
        partner->setIsHermitState(true);
        // The message brings no name that is used here, so the id in digits serves as one: 1234 is
        // shown as "1234".
        partner->setName(std::to_string(partnerId));
        // The partner has just been added to the user list, so the delegate is told as for a user
        // who enters.
        OnUserEnter(partnerId);
        partner->addPrivateMessageItem(message);
        addUserItemAtPrivateMessageList(partner);
    }
    // Only a line that is unread when filed raises the count (its reading lowers it again).
    if (!LMCurrentContext::isCurrentUser(message->fromID()) && !message->isRead())
        LMBaseMessageItem::postNotificationNewPrivateMessageOnMainThread(1);
}

void LMCurrentRoomItem::addUserItemAtPrivateMessageList(const UserPtr& user) {
    if (!user) return;
    addUserItemAtRecentUserList(user);
    const int64_t userId = user->ID();
    std::vector<UserPtr> dropped;
    privateMessageList_.withLock([&](std::vector<UserPtr>& partners) {
        // Removes the user and any other object with the same id before inserting, so a partner is
        // listed once and moves to the front instead of appearing twice.
        partners.erase(std::remove_if(partners.begin(), partners.end(),
                                      [&](const UserPtr& partner) { return partner == user || hasId(partner, userId); }),
                       partners.end());
        partners.insert(partners.begin(), user);
        // The back holds the partners whose conversations were moved to the front longest ago, so
        // those go first. `dropped` keeps them alive past the lock.
        while (partners.size() > kMaxPrivatePartners) {
            dropped.push_back(std::move(partners.back()));
            partners.pop_back();
        }
    });
    // These partners no longer count in numUnreadMessage, so their lines are marked as read too.
    // This is done after the lock is released.
    for (const auto& partner : dropped) partner->setAllPrivateMessageRead();
}

// Changes the private list only: the partner stays among the recent users, and its messages keep
// their read state.
void LMCurrentRoomItem::removeUserItemAtPrivateMessageList(const UserPtr& user) {
    if (!user) return;
    const int64_t userId = user->ID();
    privateMessageList_.withLock([&](std::vector<UserPtr>& partners) {
        partners.erase(std::remove_if(partners.begin(), partners.end(),
                                      [&](const UserPtr& partner) { return partner == user || hasId(partner, userId); }),
                       partners.end());
    });
}

void LMCurrentRoomItem::addUserItemAtRecentUserList(const UserPtr& user) {
    if (!user) return;
    const int64_t userId = user->ID();
    recentUserList_.withLock([&](std::vector<UserPtr>& recent) {
        // An id that is already listed keeps its first object and its place. Unlike the private
        // list, this one does not move a returning user; its order is that of arrival until
        // sortRecentUserList runs.
        if (std::none_of(recent.begin(), recent.end(), [userId](const UserPtr& other) { return hasId(other, userId); }))
            recent.push_back(user);
    });
}

bool LMCurrentRoomItem::isExistAtRecentUserList(int64_t userId) const {
    return recentUserList_.withLock([userId](const std::vector<UserPtr>& recent) {
        return std::any_of(recent.begin(), recent.end(), [userId](const UserPtr& user) { return hasId(user, userId); });
    });
}

bool LMCurrentRoomItem::isExistAtPrivateMessageList(int64_t userId) const {
    return indexOfPrivateMessageList(userId) >= 0;
}

// Position 0 is the latest conversation and -1 means none. The position holds only until the list
// changes, as each new private message may move a partner to the front.
int32_t LMCurrentRoomItem::indexOfPrivateMessageList(int64_t userId) const {
    return privateMessageList_.withLock([userId](const std::vector<UserPtr>& partners) {
        for (std::size_t i = 0; i < partners.size(); ++i) {
            if (hasId(partners[i], userId)) return static_cast<int32_t>(i);
        }
        return int32_t{-1};
    });
}

UserPtr LMCurrentRoomItem::UserItemAtPrivateMessageList(int64_t userId) const {
    return privateMessageList_.withLock([userId](const std::vector<UserPtr>& partners) {
        for (const auto& partner : partners) {
            if (hasId(partner, userId)) return partner;
        }
        return UserPtr();
    });
}

void LMCurrentRoomItem::setAllPrivateMessageRead() {
    // Works on a copy, so the list's lock is not held while the partners mark their messages. A
    // partner added in the meantime is not covered.
    for (const auto& partner : privateMessageList_.snapshot()) partner->setAllPrivateMessageRead();
}

int32_t LMCurrentRoomItem::numUnreadMessage() const {
    return privateMessageList_.withLock([](const std::vector<UserPtr>& partners) {
        int32_t unread = 0;
        // Only partners still in the private list are counted, which leaves out those removed or
        // dropped at the limit.
        for (const auto& partner : partners) unread += partner->unReadMessageNum();
        return unread;
    });
}

bool LMCurrentRoomItem::isExistUnreadMessage() const {
    return privateMessageList_.withLock([](const std::vector<UserPtr>& partners) {
        // Stops at the first partner with an unread line instead of adding them all up.
        return std::any_of(partners.begin(), partners.end(),
                           [](const UserPtr& partner) { return partner->unReadMessageNum() > 0; });
    });
}

void LMCurrentRoomItem::postNotificationNewPrivateMessage(int number) {
    LMBaseMessageItem::postNotificationNewPrivateMessage(number);
}

// --- Microphones ----------------------------------------------------------------------------------

void LMCurrentRoomItem::addMicInfoItem(const std::shared_ptr<LMMicInfoItem>& mic) {
    if (!mic) return;
    // The placeholder goes in before the mic is listed, so a reader does not meet a new mic
    // without a speaker. It replaces whatever speaker the mic had.
    mic->setSpeakerUserItem(LMMicInfoItem::makePlaceholderSpeaker(mic->micIndex()));
    micList_.append(mic);
}

void LMCurrentRoomItem::replaceMicInfoItems(std::vector<std::shared_ptr<LMMicInfoItem>> mics) {
    // Nulls go first, because the loop below dereferences each mic. The placeholders are then set
    // before the list is exchanged, so the new mics appear complete.
    mics.erase(std::remove(mics.begin(), mics.end(), nullptr), mics.end());
    for (const auto& mic : mics) mic->setSpeakerUserItem(LMMicInfoItem::makePlaceholderSpeaker(mic->micIndex()));
    micList_.replace(std::move(mics));
}

int32_t LMCurrentRoomItem::numMic() const { return static_cast<int32_t>(micList_.size()); }

// Uses the user's mic index as a position in the list, whereas speakerItemWithMicIndex compares
// the number each mic carries. The two agree as long as the mics are listed in the order of their
// numbers, starting at 0.
bool LMCurrentRoomItem::addSpeakerItem(const UserPtr& user) {
    if (!user) return false;
    const int32_t index = user->micIndex();
    return micList_.withLock([&](std::vector<std::shared_ptr<LMMicInfoItem>>& mics) {
        // With three mics the indexes 0 to 2 are accepted; -1 and 3 answer false and change
        // nothing.
        if (index < 0 || static_cast<std::size_t>(index) >= mics.size() || !mics[index]) return false;
        mics[index]->setSpeakerUserItem(user);
        return true;
    });
}

UserPtr LMCurrentRoomItem::speakerItemWithMicIndex(int32_t micIndex) const {
    return micList_.withLock([micIndex](const std::vector<std::shared_ptr<LMMicInfoItem>>& mics) {
        for (const auto& mic : mics) {
            // A mic that nobody has taken answers the placeholder it got when it was listed, so a
            // result is not proof of a real speaker.
            if (mic && mic->micIndex() == micIndex) return mic->speakerUserItem();
        }
        return UserPtr();
    });
}

UserPtr LMCurrentRoomItem::speakerItemWithChannelID(uint32_t channelId) const {
    return micList_.withLock([channelId](const std::vector<std::shared_ptr<LMMicInfoItem>>& mics) {
        for (const auto& mic : mics) {
            UserPtr speaker = mic ? mic->speakerUserItem() : nullptr;
            // A speaker has separate channels for sound and picture, and either one identifies it.
            if (speaker && (speaker->getAudioChannelID() == channelId || speaker->getVideoChannelID() == channelId))
                return speaker;
        }
        return UserPtr();
    });
}

void LMCurrentRoomItem::setMicOpenState(bool open, int32_t index) {
    micList_.withLock([&](std::vector<std::shared_ptr<LMMicInfoItem>>& mics) {
        // The index is a position in the list, as in addSpeakerItem; one that is out of range is
        // ignored without notice.
        if (index >= 0 && static_cast<std::size_t>(index) < mics.size() && mics[index]) mics[index]->switchMicOpenState(open);
    });
}

void LMCurrentRoomItem::setVideoOpenState(bool open, int32_t index) {
    micList_.withLock([&](std::vector<std::shared_ptr<LMMicInfoItem>>& mics) {
        if (index >= 0 && static_cast<std::size_t>(index) < mics.size() && mics[index])
            mics[index]->switchVideoOpenState(open);
    });
}

// --- Messages -------------------------------------------------------------------------------------

std::vector<MessagePtr> LMCurrentRoomItem::publicMessageList() const {
    std::lock_guard<std::mutex> lock(messageLists_.mutex);
    return messageLists_.publicMessages;
}

std::vector<MessagePtr> LMCurrentRoomItem::speakerMessageList() const {
    std::lock_guard<std::mutex> lock(messageLists_.mutex);
    return messageLists_.speakerMessages;
}

void LMCurrentRoomItem::appendPublicMessage(const MessagePtr& message) {
    // Declared before the lock on purpose: locals are destroyed in reverse order, so the mutex is
    // released first and the dropped messages are freed afterwards. Swapping the two lines would
    // free them under the lock.
    std::vector<MessagePtr> dropped;
    std::lock_guard<std::mutex> lock(messageLists_.mutex);
    dropped = appendBounded(messageLists_.publicMessages, message, kMaxPublicMessages);
}

void LMCurrentRoomItem::appendSpeakerMessage(const MessagePtr& message) {
    // Stands ahead of the lock for the same reason as in appendPublicMessage.
    std::vector<MessagePtr> dropped;
    std::lock_guard<std::mutex> lock(messageLists_.mutex);
    dropped = appendBounded(messageLists_.speakerMessages, message, kMaxSpeakerMessages);
}

void LMCurrentRoomItem::addMessageItem(const MessagePtr& message) {
    if (!message) return;
    switch (message->chatType()) {
    case LMChatType::kGiftMine:
    case LMChatType::kWhisper:
    case LMChatType::kAward:
        // These kinds go to the private conversation only and do not show up in the public list.
        addPrivateMessageItem(message);
        break;
    case LMChatType::kLoudSpeaker:
        appendSpeakerMessage(message);
        break;
    // A flower always goes to the public list, and to a private conversation as well when the
    // logged-in user received or sent it. One between two other users is only public.
    case LMChatType::kFlower: {
        bool filed = false;
        if (LMCurrentContext::isCurrentUser(message->toID())) {
            addPrivateMessageItem(message);
            filed = true;
        } else if (LMCurrentContext::isCurrentUser(message->fromID())) {
            // Files the line directly instead of through addPrivateMessageItem, so a receiver who
            // is not in the room is not created as a hidden user; the flower is then only public.
            if (UserPtr receiver = userItemWithId(message->toID())) {
                receiver->addPrivateMessageItem(message);
                addUserItemAtPrivateMessageList(receiver);
                filed = true;
            }
        }
        // The delegate hears only of flowers that reached a conversation. The task holds the
        // message, which therefore lives until the call is made.
        if (filed) {
            foundation::RunLoop::main().post(
                [message] { LMServices::current()->roomDelegateOnPrivateChatNotify(message); });
        }
        appendPublicMessage(message);
        break;
    }
    case LMChatType::kFireworks: {
        const auto* fireworks = dynamic_cast<const LMFireWorksMessageItem*>(message.get());
        // Fireworks from someone else that bring points also go to the private conversation with
        // the sender. With 0 points, or when they are one's own, they are only public, as is a
        // message of this kind whose class is not LMFireWorksMessageItem.
        if (fireworks && fireworks->gainPoint() > 0 && !LMCurrentContext::isCurrentUser(message->fromID()))
            addPrivateMessageItem(message);
        appendPublicMessage(message);
        break;
    }
    case LMChatType::kPublic:
    case LMChatType::kPeerGreeting:
    case LMChatType::kBroadcast:
    case LMChatType::kGiftOthers:
    case LMChatType::kNotice:
        appendPublicMessage(message);
        break;
    default:  // kNotStored and unknown kinds
        break;
    }
}

// Empties what depends on who is in the room: users, managers, recent users, mics and gifts. The
// message lists and private conversations remain; clearUserDataForSwitchUser clears those as well.
void LMCurrentRoomItem::clearUserData() {
    std::vector<UserPtr> users;
    {
        std::lock_guard<std::mutex> lock(userList_.mutex);
        // The users move to a local that outlives the lock, so the list's references to them are
        // let go after it. List and index are emptied together to stay in step.
        users.swap(userList_.items);
        userList_.byId.clear();
    }
    managerUserList_.clear();
    recentUserList_.clear();
    micList_.clear();
    micOrderList_.clear();
    sourceGiftList_.clear();
}

void LMCurrentRoomItem::clearUserDataForSwitchUser() {
    std::vector<MessagePtr> publicMessages;
    std::vector<MessagePtr> speakerMessages;
    {
        std::lock_guard<std::mutex> lock(messageLists_.mutex);
        // Both lists are emptied under one lock, so a reader cannot find one cleared and the other
        // still full as a result of this step. The messages are released when the method ends.
        publicMessages.swap(messageLists_.publicMessages);
        speakerMessages.swap(messageLists_.speakerMessages);
    }
    privateMessageList_.clear();
    clearUserData();
}

// --- Gift catalogue ------------------------------------------------------------------------------------

void LMCurrentRoomItem::setSourceGiftListWithXMLData(const foundation::Json& categories) {
    // Takes categories that are already parsed JSON. A category whose "gift_item" is missing or no
    // list is kept with an empty gift list, while single entries that are no objects are skipped
    // and logged.
    std::vector<std::shared_ptr<LMSourceGiftCategoryItem>> built;
    if (categories.is_array()) {
        for (const auto& entry : categories) {
            if (!entry.is_object()) {
                LUMORA_LOG("gift list: a category that is no object is left out");
                continue;
            }
            auto category = std::make_shared<LMSourceGiftCategoryItem>(entry);
            std::vector<std::shared_ptr<LMGiftItem>> gifts;
            if (const foundation::Json* items = foundation::json::member(entry, "gift_item"); items && items->is_array()) {
                for (const auto& gift : *items) {
                    if (gift.is_object()) {
                        gifts.push_back(std::make_shared<LMGiftItem>(gift));
                    } else {
                        LUMORA_LOG("gift list: a gift that is no object is left out");
                    }
                }
            }
            category->setGiftList(std::move(gifts));
            built.push_back(std::move(category));
        }
    } else if (!categories.is_null()) {
        LUMORA_LOG("gift list: the categories are no list");
    }
    sourceGiftList_.replace(std::move(built));
    setIsSucGetGiftList(true);
    // Has to follow the replacement above, because it compares the local gifts with the catalogue
    // it reads back from sourceGiftList_.
    updateLocalGiftList();
}

std::vector<std::shared_ptr<LMGiftItem>> LMCurrentRoomItem::combineGiftCategoryList() const {
    std::vector<std::shared_ptr<LMGiftItem>> gifts;
    for (const auto& category : sourceGiftList_.snapshot()) {
        // Keeps the order of the categories and of the gifts within each. A gift listed in two
        // categories appears twice.
        for (auto& gift : category->giftList()) gifts.push_back(std::move(gift));
    }
    return gifts;
}

std::shared_ptr<LMGiftItem> LMCurrentRoomItem::giftItemWithId(int64_t giftId) const {
    // Searches a copy of the category list and answers the first gift with the id, or null when no
    // category has it.
    for (const auto& category : sourceGiftList_.snapshot()) {
        for (const auto& gift : category->giftList()) {
            if (gift->ID() == giftId) return gift;
        }
    }
    return nullptr;
}

void LMCurrentRoomItem::updateLocalGiftList() {
    // The catalogue is collected before the local list is opened for changes, so the two are not
    // worked on at once.
    const std::vector<std::shared_ptr<LMGiftItem>> catalogue = combineGiftCategoryList();
    LMGiftItem::modifyLocalGiftList([&catalogue](std::vector<std::shared_ptr<LMGiftItem>>& local) {
        bool changed = false;
        for (std::size_t i = 0; i < local.size();) {
            bool removed = false;
            for (const auto& gift : catalogue) {
                // Goes on only for the same gift with a different picture checksum. A local gift
                // that the catalogue lacks, or whose checksum is unchanged, stays.
                if (gift->ID() != local[i]->ID() || gift->at_pic_md5() == local[i]->at_pic_md5()) continue;
                // The entry is removed only once its picture file is deleted. If that fails it
                // stays listed, and the next update tries again.
                if (LMUitily::defaultUitily().deleteFileAtDocmuent(gift->giftImageDocPath())) {
                    local.erase(local.begin() + static_cast<std::ptrdiff_t>(i));
                    removed = changed = true;
                    // Position i now holds another gift, or none if the last was erased, so the
                    // comparison must not go on with it.
                    break;
                }
            }
            // After an erase the next entry has slid into place i: taking B out of A, B, C at i =
            // 1 puts C there. Advancing as well would skip C.
            if (!removed) ++i;
        }
        return changed;
    });
}
