/*
 * A text view that checks the input-method choice once, when it is constructed.
 */
#include "textinput/XXYUiTextView.h"

#include "textinput/iFlyInputUtil.h"

XXYUiTextView::XXYUiTextView(const ui::Rect& frame) : ui::TextView(frame) {
    if (iFlyInputUtil::inputMethodChosen()) iFlyInputUtil::sharedInstance().getKeyboardView()->attach(*this, true);
}
