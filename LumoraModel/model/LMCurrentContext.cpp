/*
 * Finds the logged-in user and the room that user has entered by asking LMServices anew on each
 * call. The single questions about a user's name, photo number or item go through currentRoom and
 * fall back to an empty answer when there is no room. snapshot reads the pair once, for callers
 * that ask several things and need the answers to concern the same user and room.
 */
#include "LumoraModel/model/LMCurrentContext.h"

#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMServices.h"

namespace LMCurrentContext {

std::shared_ptr<LMUserItem> currentUser() { return LMServices::current()->currentUserItem(); }

std::optional<int64_t> currentUserId() {
    const std::shared_ptr<LMUserItem> user = currentUser();
    if (!user) return std::nullopt;
    return user->ID();
}

bool isCurrentUser(int64_t userId) {
    const std::optional<int64_t> me = currentUserId();
    // An empty optional matches no id, not even 0.
    return me && *me == userId;
}

std::shared_ptr<LMCurrentRoomItem> currentRoom() {
    const std::shared_ptr<LMCurrentUserItem> user = LMServices::current()->currentUserItem();
    return user ? user->currentRoomItem() : nullptr;
}

Snapshot snapshot() {
    std::shared_ptr<LMCurrentUserItem> user = LMServices::current()->currentUserItem();
    std::shared_ptr<LMCurrentRoomItem> room = user ? user->currentRoomItem() : nullptr;
    return Snapshot{std::move(user), std::move(room)};
}

std::shared_ptr<LMUserItem> Snapshot::userInRoom(int64_t userId) const {
    // Handing over the snapshot's own user keeps the room from looking up the logged-in user
    // again.
    return room ? room->userItemWithId(userId, user) : nullptr;
}

bool Snapshot::isCurrentUser(int64_t userId) const { return user && user->ID() == userId; }

std::shared_ptr<LMUserItem> userInCurrentRoom(int64_t userId) {
    const auto room = currentRoom();
    return room ? room->userItemWithId(userId) : nullptr;
}

std::optional<std::string> nameInCurrentRoom(int64_t userId) {
    const auto room = currentRoom();
    return room ? room->nameWithID(userId) : std::nullopt;
}

int32_t photoNumInCurrentRoom(int64_t userId) {
    const auto room = currentRoom();
    return room ? room->photoNumWithID(userId) : 0;
}

}  // namespace LMCurrentContext
