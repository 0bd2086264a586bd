// Editing steps shared by the text inputs (text fields and text views). Private to the UI
// layer.
#pragma once

#include "platform/foundation/Text.h"

#include <string>

namespace ui {
class Keyboard;
class View;
}  // namespace ui

namespace ui::internal {

// `text` with the UTF-16 units of `range` replaced; positions past the end count as the end.
std::string replaceUtf16Range(const std::string& text, foundation::Utf16Range range, const std::string& replacement);
// The UTF-16 units of the last character of a non-empty text.
foundation::Utf16Range lastCharacterRange(const std::string& text);

// Makes `input` first responder (the view's own step) while the keyboard stays up for it if
// another input is editing now; whether it became first responder.
bool becomeFirstResponderKeepingKeyboard(View& input, Keyboard& keyboard);
// Hides the window's keyboard while `input` is still first responder, then resigns it;
// `resigning` is set meanwhile, so that the input can ignore the window's lostFirstResponder
// call that resigning brings.
void resignFirstResponderHidingKeyboard(View& input, bool& resigning);

}  // namespace ui::internal
