// Controls: views that track a finger and turn it into events (touch down, up inside or
// outside, value changed, editing) for the actions registered on them. State (enabled,
// selected, highlighted) decides how subclasses look.
#pragma once

#include "platform/ui/View.h"

#include <functional>
#include <string>
#include <vector>

namespace ui {

// A combination of these bits; Normal is none of them.
enum ControlState : unsigned {
    kControlStateNormal = 0,
    kControlStateHighlighted = 1 << 0,
    kControlStateDisabled = 1 << 1,
    kControlStateSelected = 1 << 2,
};

enum ControlEvents : unsigned {
    kControlEventTouchDown = 1 << 0,
    kControlEventTouchDownRepeat = 1 << 1,  // a second (third...) tap in a row
    kControlEventTouchDragInside = 1 << 2,
    kControlEventTouchDragOutside = 1 << 3,
    kControlEventTouchDragEnter = 1 << 4,
    kControlEventTouchDragExit = 1 << 5,
    kControlEventTouchUpInside = 1 << 6,
    kControlEventTouchUpOutside = 1 << 7,
    kControlEventTouchCancel = 1 << 8,
    kControlEventValueChanged = 1 << 12,
    kControlEventEditingDidBegin = 1 << 16,
    kControlEventEditingChanged = 1 << 17,
    kControlEventEditingDidEnd = 1 << 18,
    kControlEventEditingDidEndOnExit = 1 << 19,  // the return key
    kControlEventAllTouchEvents = 0x0FFF,
    kControlEventAllEditingEvents = 0xF0000,
    kControlEventAllEvents = 0xFFFFFFFF,
};

enum class ContentHorizontalAlignment { Center, Left, Right, Fill };
enum class ContentVerticalAlignment { Center, Top, Bottom, Fill };

class Control : public View {
public:
    // Runs for the events it was registered for; `event` is the touch event when a touch
    // caused it (null for value changes made in code).
    using Action = std::function<void(Control& sender, const Event* event)>;

    Control();
    explicit Control(const Rect& frame);

    // `target` only identifies the registration for removeTarget (it is never called or
    // owned); null is allowed.
    void addTarget(const void* target, Action action, unsigned events);
    // Removes the target's actions for those events; a null target removes everyone's.
    void removeTarget(const void* target, unsigned events);
    // Events that have at least one action.
    unsigned allControlEvents() const;
    void sendActionsForControlEvents(unsigned events);

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    // The state bits now.
    unsigned state() const;

    ContentHorizontalAlignment contentHorizontalAlignment() const { return horizontal_; }
    void setContentHorizontalAlignment(ContentHorizontalAlignment alignment);
    ContentVerticalAlignment contentVerticalAlignment() const { return vertical_; }
    void setContentVerticalAlignment(ContentVerticalAlignment alignment);

    bool isTracking() const { return tracking_; }
    bool isTouchInside() const { return touchInside_; }

    // Tracking hooks for subclasses; returning false from begin or continue stops tracking.
    virtual bool beginTrackingWithTouch(const Touch& touch, const Event& event);
    virtual bool continueTrackingWithTouch(const Touch& touch, const Event& event);
    virtual void endTrackingWithTouch(const Touch* touch, const Event* event);
    virtual void cancelTrackingWithEvent(const Event* event);

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
    // Single-tap recognisers of superviews do not take a control's taps.
    bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;

    // How far outside its bounds a finger may move and still count as inside.
    static constexpr double kTrackingSlop = 70;

protected:
    // Called after enabled, selected or highlighted changed.
    virtual void stateChanged();
    bool isInsideForTracking(Point local) const;

private:
    struct Registration {
        const void* target;
        Action action;
        unsigned events;
    };
    void sendActions(unsigned events, const Event* event);

    std::vector<Registration> actions_;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
    bool touchInside_ = false;
    ContentHorizontalAlignment horizontal_ = ContentHorizontalAlignment::Center;
    ContentVerticalAlignment vertical_ = ContentVerticalAlignment::Center;
};

}  // namespace ui
