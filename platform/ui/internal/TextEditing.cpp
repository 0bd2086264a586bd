/*
 * Edits UTF-8 strings by UTF-16 positions and orders the steps by which a text input gains or
 * loses first responder along with the keyboard.
 */
#include "platform/ui/internal/TextEditing.h"

#include "platform/ui/Keyboard.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <string_view>

namespace ui::internal {

std::string replaceUtf16Range(const std::string& text, foundation::Utf16Range range, const std::string& replacement) {
    // For "aéb" and the range {1, 1} the bytes run from 1 to 3, as é is one unit but two bytes.
    const size_t from = foundation::byteOffsetOfUtf16(text, range.location).value_or(text.size());
    const size_t to = foundation::byteOffsetOfUtf16(text, range.location + range.length).value_or(text.size());
    return text.substr(0, from) + replacement + text.substr(to);
}

foundation::Utf16Range lastCharacterRange(const std::string& text) {
    size_t start = text.size();
    while (start > 0) {
        --start;
        // Continuation bytes look like 10xxxxxx, so the walk back ends at a lead byte. A four-byte
        // emoji after "a" gives start 1 and the range {1, 2}.
        if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) break;
    }
    const size_t units = foundation::utf16Length(std::string_view(text).substr(start));
    return {foundation::utf16Length(text) - units, units};
}

bool becomeFirstResponderKeepingKeyboard(View& input, Keyboard& keyboard) {
    keyboard.beginHandover();
    // The handover must be open before the responder changes and is closed whether or not the
    // input took over. The call names View:: so that an override in the input is bypassed.
    const bool became = input.View::becomeFirstResponder();
    keyboard.endHandover();
    return became;
}

void resignFirstResponderHidingKeyboard(View& input, bool& resigning) {
    resigning = true;
    if (Window* w = input.window()) w->keyboard().hide();
    input.View::resignFirstResponder();
    resigning = false;
}

}  // namespace ui::internal
