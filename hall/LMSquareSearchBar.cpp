/*
 * Makes the bar at the given frame, shared with the caller.
 */
#include "hall/LMSquareSearchBar.h"

namespace LMSquareSearchBar {

std::shared_ptr<Bar> make(const ui::Rect& frame) { return std::make_shared<Bar>(frame); }

void attachKeyboard(Bar&) {}

}  // namespace LMSquareSearchBar
