// The text inputs of the account screens: the program's text field for a frame, and the
// shared in-app keyboard moved to a field that is about to be edited. Main thread.
#pragma once

#include "textinput/XXYTextField.h"

#include <memory>

namespace LMAccountInput {

// A field with the account screens' settings: no border, grey text, return key "Done",
// clear button while editing, the delegate given, handed to the in-app keyboard.
std::shared_ptr<XXYTextField> makeTextField(const ui::Rect& frame, double fontSize, ui::TextFieldDelegate* delegate);
// Points the shared in-app keyboard's typing at the field.
void moveKeyboardTo(ui::TextField& field);

}  // namespace LMAccountInput
