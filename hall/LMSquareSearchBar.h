// The search screen's bar, in one place: the toolkit's search bar for now, with the hook
// that hands the in-app keyboard to its text field when a search starts (nothing to hand
// yet). Main thread.
#pragma once

#include "platform/ui/SearchBar.h"

#include <memory>

namespace LMSquareSearchBar {

using Bar = ui::SearchBar;

std::shared_ptr<Bar> make(const ui::Rect& frame);
// The in-app keyboard now serves the bar's text field.
void attachKeyboard(Bar& bar);

}  // namespace LMSquareSearchBar
