// The logged-in user and the entered room as the model items reach them: LMServices
// currentUserItem, then its currentRoomItem. Safe from any thread; each call reads the
// current state afresh and holds no lock when it returns.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class LMCurrentRoomItem;
class LMUserItem;

namespace LMCurrentContext {

// The logged-in user; null before login and after logout.
std::shared_ptr<LMUserItem> currentUser();
// Its id; nullopt without a logged-in user.
std::optional<int64_t> currentUserId();
// Whether a user is logged in and has this id.
bool isCurrentUser(int64_t userId);
// The entered room; null outside a room.
std::shared_ptr<LMCurrentRoomItem> currentRoom();

// The logged-in user and the room it entered, read together once.
struct Snapshot {
    std::shared_ptr<LMUserItem> user;
    std::shared_ptr<LMCurrentRoomItem> room;

    // The room's userItemWithId; null outside a room.
    std::shared_ptr<LMUserItem> userInRoom(int64_t userId) const;
    bool isCurrentUser(int64_t userId) const;
};
Snapshot snapshot();

// The entered room's userItemWithId, nameWithID and photoNumWithID; null, nullopt and 0
// outside a room.
std::shared_ptr<LMUserItem> userInCurrentRoom(int64_t userId);
std::optional<std::string> nameInCurrentRoom(int64_t userId);
int32_t photoNumInCurrentRoom(int64_t userId);

}  // namespace LMCurrentContext
