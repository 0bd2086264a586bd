#include "LumoraModel/model/LMCurrentContext.h"

#include "LumoraModel/model/LMServices.h"
#include "LumoraModel/model/LMUserItem.h"

#if __has_include("LumoraModel/model/LMCurrentUserItem.h") && __has_include("LumoraModel/model/LMRoomItem.h")
#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#define LM_HAS_CURRENT_USER_ITEM 1
#endif

namespace LMCurrentContext {

#ifdef LM_HAS_CURRENT_USER_ITEM
std::shared_ptr<LMUserItem> currentUser() { return LMServices::current()->currentUserItem(); }
#else
// Until the current-user item is built, nobody is logged in.
std::shared_ptr<LMUserItem> currentUser() { return nullptr; }
#endif

std::optional<int64_t> currentUserId() {
    const std::shared_ptr<LMUserItem> user = currentUser();
    if (!user) return std::nullopt;
    return user->ID();
}

bool isCurrentUser(int64_t userId) {
    const std::optional<int64_t> me = currentUserId();
    return me && *me == userId;
}

#ifdef LM_HAS_CURRENT_USER_ITEM
std::shared_ptr<LMCurrentRoomItem> currentRoom() {
    const std::shared_ptr<LMCurrentUserItem> user = LMServices::current()->currentUserItem();
    return user ? user->currentRoomItem() : nullptr;
}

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
#else
std::shared_ptr<LMCurrentRoomItem> currentRoom() { return nullptr; }
std::shared_ptr<LMUserItem> userInCurrentRoom(int64_t) { return nullptr; }
std::optional<std::string> nameInCurrentRoom(int64_t) { return std::nullopt; }
int32_t photoNumInCurrentRoom(int64_t) { return 0; }
#endif

}  // namespace LMCurrentContext
