// The text inputs of the account screens: the program's text field for a frame, and the
// shared in-app keyboard moved to a field that is about to be edited. Main thread.
#pragma once

#include "platform/ui/TextField.h"

#include <memory>

namespace LMAccountInput {

// A field with the account screens' settings: no border, grey text, return key "Done",
// clear button while editing, the delegate given, handed to the in-app keyboard.
std::shared_ptr<ui::TextField> makeTextField(const ui::Rect& frame, double fontSize, ui::TextFieldDelegate* delegate);
// Points the in-app keyboard at the field (when the user chose it).
void moveKeyboardTo(ui::TextField& field);

}  // namespace LMAccountInput
