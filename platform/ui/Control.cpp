/*
 * Turns touches into control events and keeps the enabled, highlighted and selected state that
 * goes with them. Each touch handler updates the inside and tracking flags, calls the matching
 * tracking hook while tracking is on, then sends event bits to the registered actions. While the
 * control is disabled, touches go to View instead.
 */
#include "platform/ui/Control.h"

#include "platform/ui/GestureRecognizer.h"

#include <algorithm>

namespace ui {

Control::Control() = default;

Control::Control(const Rect& frame) : View(frame) {}

// Registrations are appended without a check for duplicates, so adding the same action twice makes
// it run twice per event.
void Control::addTarget(const void* target, Action action, unsigned events) {
    if (!action || events == 0) return;
    actions_.push_back({target, std::move(action), events});
}

// A null target matches every registration. Only the given bits are cleared: removing 0b01 from a
// registration for 0b11 leaves it listening for 0b10, and it is erased once no bits remain.
void Control::removeTarget(const void* target, unsigned events) {
    for (auto& r : actions_)
        if (!target || r.target == target) r.events &= ~events;
    actions_.erase(std::remove_if(actions_.begin(), actions_.end(), [](const Registration& r) { return r.events == 0; }),
                   actions_.end());
}

unsigned Control::allControlEvents() const {
    unsigned all = 0;
    for (const auto& r : actions_) all |= r.events;
    return all;
}

void Control::sendActionsForControlEvents(unsigned events) { sendActions(events, nullptr); }

void Control::sendActions(unsigned events, const Event* event) {
    // An action may remove registrations or the control itself.
    auto keep = shared_from_this();
    // Looping over a copy means an action added during the send waits for the next one, while one
    // removed during it still runs this time. A registration matching several of the sent bits
    // runs once.
    const auto registered = actions_;
    for (const auto& r : registered)
        if (r.events & events) r.action(*this, event);
}

void Control::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // Later touches of the current sequence go to View, so the handlers below would not clear
    // these flags.
    if (!enabled) {
        tracking_ = false;
        highlighted_ = false;
    }
    stateChanged();
}

void Control::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    stateChanged();
}

// The early return spares a layout and redraw on each move that stays on the same side of the
// boundary.
void Control::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    stateChanged();
}

unsigned Control::state() const {
    unsigned s = kControlStateNormal;
    if (highlighted_) s |= kControlStateHighlighted;
    if (!enabled_) s |= kControlStateDisabled;
    if (selected_) s |= kControlStateSelected;
    return s;
}

void Control::setContentHorizontalAlignment(ContentHorizontalAlignment alignment) {
    horizontal_ = alignment;
    setNeedsLayout();
}

void Control::setContentVerticalAlignment(ContentVerticalAlignment alignment) {
    vertical_ = alignment;
    setNeedsLayout();
}

void Control::stateChanged() {
    setNeedsLayout();
    setNeedsDisplay();
}

// Negative insets widen the bounds, so a finger may stray slightly outside and still count as
// inside.
bool Control::isInsideForTracking(Point local) const {
    return bounds().insetBy(-kTrackingSlop, -kTrackingSlop).contains(local);
}

bool Control::beginTrackingWithTouch(const Touch&, const Event&) { return true; }
bool Control::continueTrackingWithTouch(const Touch&, const Event&) { return true; }
void Control::endTrackingWithTouch(const Touch*, const Event*) {}
void Control::cancelTrackingWithEvent(const Event*) {}

void Control::touchesBegan(const TouchSet& touches, const Event& event) {
    // A disabled control lets its touches go up the responder chain (a row under it).
    if (!enabled_) {
        View::touchesBegan(touches, event);
        return;
    }
    const Touch& touch = *touches.front();
    touchInside_ = true;
    // A false result only stops the later tracking hooks; control events are still sent.
    tracking_ = beginTrackingWithTouch(touch, event);
    setHighlighted(true);
    sendActions(touch.tapCount() > 1 ? (kControlEventTouchDown | kControlEventTouchDownRepeat) : kControlEventTouchDown,
                &event);
}

void Control::touchesMoved(const TouchSet& touches, const Event& event) {
    if (!enabled_) {
        View::touchesMoved(touches, event);
        return;
    }
    const Touch& touch = *touches.front();
    const bool wasInside = touchInside_;
    touchInside_ = isInsideForTracking(touch.locationInView(this));
    setHighlighted(touchInside_);
    // Once the hook returns false it is not asked again for this touch, and endTrackingWithTouch
    // is skipped too.
    if (tracking_) tracking_ = continueTrackingWithTouch(touch, event);
    unsigned events = touchInside_ ? kControlEventTouchDragInside : kControlEventTouchDragOutside;
    // A crossing is added to the drag event: moving out sends DragOutside and DragExit together.
    if (wasInside != touchInside_) events |= touchInside_ ? kControlEventTouchDragEnter : kControlEventTouchDragExit;
    sendActions(events, &event);
}

void Control::touchesEnded(const TouchSet& touches, const Event& event) {
    if (!enabled_) {
        View::touchesEnded(touches, event);
        return;
    }
    const Touch& touch = *touches.front();
    touchInside_ = isInsideForTracking(touch.locationInView(this));
    // The flag is saved and cleared first, so the hook and the actions already see tracking as
    // over.
    const bool wasTracking = tracking_;
    tracking_ = false;
    setHighlighted(false);
    if (wasTracking) endTrackingWithTouch(&touch, &event);
    sendActions(touchInside_ ? kControlEventTouchUpInside : kControlEventTouchUpOutside, &event);
    touchInside_ = false;
}

void Control::touchesCancelled(const TouchSet& touches, const Event& event) {
    if (!enabled_) {
        View::touchesCancelled(touches, event);
        return;
    }
    const bool wasTracking = tracking_;
    tracking_ = false;
    touchInside_ = false;
    setHighlighted(false);
    if (wasTracking) cancelTrackingWithEvent(&event);
    sendActions(kControlEventTouchCancel, &event);
}

bool Control::gestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
    if (recognizer.view() == this) return true;
    // An enabled control refuses another view's one-finger single tap, which would compete with
    // its own touch handling; a double tap may still begin.
    if (auto* tap = dynamic_cast<TapGestureRecognizer*>(&recognizer))
        return !(enabled_ && tap->numberOfTapsRequired == 1 && tap->numberOfTouchesRequired == 1);
    return true;
}

}  // namespace ui
