// The text view screens use for typed input: with the in-app input method chosen it shows
// the kit keyboard with its tool bar instead of the system keyboard. Main thread.
#pragma once

#include "platform/ui/TextView.h"

class XXYUiTextView : public ui::TextView {
public:
    // Attaches the kit keyboard with its tool bar when "inputMethod" is on.
    explicit XXYUiTextView(const ui::Rect& frame);
};
