// Shared by the room manager's source files: the logged-in user and the entered room as
// the manager reaches them, GB18030 texts for the kernel, and the room id the kernel takes.
#pragma once

#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/services/LMWebClientManager.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace lmroom {

inline std::shared_ptr<LMCurrentUserItem> currentUser() {
    return LMWebClientManager::defaultWebClient().currentUserItem();
}

inline std::shared_ptr<LMCurrentRoomItem> currentRoom() {
    const std::shared_ptr<LMCurrentUserItem> user = currentUser();
    return user ? user->currentRoomItem() : nullptr;
}

// The logged-in user's id; 0 without one.
inline int64_t ownId() {
    const std::shared_ptr<LMCurrentUserItem> user = currentUser();
    return user ? user->ID() : 0;
}

inline bool isOwn(int64_t userId) {
    const std::shared_ptr<LMCurrentUserItem> user = currentUser();
    return user && user->ID() == userId;
}

// The GB18030 bytes of a text for the kernel ("" for nil).
inline std::string gb18030(const std::optional<std::string>& text) {
    return text ? LMUitily::defaultUitily().exchangeC(*text) : std::string();
}

// A room id as the kernel takes it: 32 bits without sign travel in an int. An id beyond
// them has no kernel form (sending its low bits would enter another room).
inline std::optional<int> kernelRoomId(int64_t roomId) {
    if (roomId < 0 || roomId > int64_t(UINT32_MAX)) return std::nullopt;
    return static_cast<int>(static_cast<uint32_t>(roomId));
}

}  // namespace lmroom
