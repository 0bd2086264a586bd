// Responders, touches and touch events, and the key-input interface of text inputs.
#pragma once

#include "platform/ui/Geometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class View;
class Window;
class GestureRecognizer;
class Touch;
class Event;

using TouchSet = std::vector<std::shared_ptr<Touch>>;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

// One finger on the screen, the same object from touch-down to lift-off.
class Touch {
public:
    TouchPhase phase() const { return phase_; }
    double timestamp() const { return timestamp_; }
    // Consecutive taps at about the same place: 1 for a single tap, 2 for the second of a
    // double tap...
    int tapCount() const { return tapCount_; }
    // The view hit when the touch began (null once that view is gone).
    View* view() const;
    Window* window() const { return window_; }
    // In the view's coordinates; the window's when the view is null.
    Point locationInView(const View* view) const;
    Point previousLocationInView(const View* view) const;
    // Where and when the finger went down, whenever its touch-down reaches a view.
    Point downLocationInView(const View* view) const;
    double downTimestamp() const { return downTimestamp_; }
    const std::vector<std::weak_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }
    int identifier() const { return id_; }

private:
    friend class Window;
    int id_ = 0;
    TouchPhase phase_ = TouchPhase::Began;
    double timestamp_ = 0;
    int tapCount_ = 1;
    Point location_;      // window coordinates
    Point previous_;      // window coordinates
    Point downLocation_;  // window coordinates
    double downTimestamp_ = 0;
    std::weak_ptr<View> view_;
    Window* window_ = nullptr;
    std::vector<std::weak_ptr<GestureRecognizer>> recognizers_;
    bool viewCancelled_ = false;  // a recogniser took the touch from its view
    bool viewBegan_ = false;      // the view has seen the touch begin
    bool beganHeld_ = false;      // touch-down held back for a recogniser (delaysTouchesBegan)
    bool endHeld_ = false;        // lift-off held back for a recogniser (delaysTouchesEnded)
    bool endDelivered_ = false;
    uint64_t ignoringStartsAtDown_ = 0;  // the window's count of ignoring stretches at touch-down
};

class Event {
public:
    double timestamp() const { return timestamp_; }
    const TouchSet& allTouches() const { return touches_; }
    TouchSet touchesForView(const View* view) const;

private:
    friend class Window;
    double timestamp_ = 0;
    TouchSet touches_;
};

class Responder {
public:
    Responder() = default;
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;
    virtual ~Responder() = default;

    // Views answer their controller (when one owns them) or their superview; a window its
    // application (see Window::setNextResponder).
    virtual Responder* nextResponder() const { return nullptr; }

    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder() { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    virtual bool resignFirstResponder() { return true; }
    virtual bool isFirstResponder() const { return false; }

    // The defaults pass the touches along the responder chain.
    virtual void touchesBegan(const TouchSet& touches, const Event& event);
    virtual void touchesMoved(const TouchSet& touches, const Event& event);
    virtual void touchesEnded(const TouchSet& touches, const Event& event);
    virtual void touchesCancelled(const TouchSet& touches, const Event& event);
};

// What a first responder that takes typing implements (text fields and text views). The
// hosts and the test driver send typed text here; the return key arrives as "\n".
class KeyInput {
public:
    virtual ~KeyInput() = default;
    virtual bool hasText() const = 0;
    virtual void insertText(const std::string& text) = 0;
    virtual void deleteBackward() = 0;
};

}  // namespace ui
