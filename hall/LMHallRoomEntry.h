// How the hall screens that start a room entry answer the room manager: success opens the
// room screen, failure shows why; either way the full-screen loading goes. Main thread.
#pragma once

#include <optional>
#include <string>

class LMBaseViewController;

namespace LMHallRoomEntry {

void OnLoginRoomSucc(LMBaseViewController& screen);
// 1001: the no-network tip; otherwise the reason, or the unknown-error text without one.
void OnLoginRoomFailed(LMBaseViewController& screen, int code, const std::optional<std::string>& error);

}  // namespace LMHallRoomEntry
