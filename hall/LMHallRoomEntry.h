// What the hall screens share about entering rooms and answering logins: a picked anchor or
// room goes to the room login (recorded as a visit to the anchor or to the room), and the
// room manager's and the automatic login's answers become the same tips everywhere.
// Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class LMBaseViewController;
class LMHotUserItem;
class LMRoomItem;

namespace LMHallRoomEntry {

// An anchor that is not live (room 0) gives the tip "当前主播不在线" and nothing else;
// otherwise the anchor becomes the current anchor, the login is recorded as an anchor visit
// and the anchor's room is entered at the anchor's microphone. False when nothing started.
bool enterAnchorRoom(LMBaseViewController& screen, const std::shared_ptr<LMHotUserItem>& anchor);
// A room, recorded as a room visit, at that microphone.
void enterRoom(LMBaseViewController& screen, const std::shared_ptr<LMRoomItem>& room, int micIndex);

void OnLoginRoomSucc(LMBaseViewController& screen);
// 1001: the no-network tip; otherwise the reason, or the unknown-error text without one.
void OnLoginRoomFailed(LMBaseViewController& screen, int code, const std::optional<std::string>& error);

// The automatic login's answer on the anchors screens: 1 nothing; 2, 5, a member's 1000 and
// every other failure a tip and then the login screen; a guest's 1000 logs in again quietly.
void OnAutoLoginAnswer(LMBaseViewController& screen, int code, const std::optional<std::string>& failReason);

}  // namespace LMHallRoomEntry
