// What the stand-in keyboard's pads have keys for (shared by the keyboard and the X11 host,
// whose computer keys stand for the on-screen keys).
#pragma once

#include "platform/ui/Keyboard.h"

#include <string>

namespace ui::internal {

// Whether the keyboard of that type has keys for `text`: a pad has its ten digits and its
// one extra key ("." decimal, "+" phone) only; the other keyboards type any text.
bool keyboardTypes(KeyboardType type, const std::string& text);

}  // namespace ui::internal
