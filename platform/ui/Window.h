// The window: root of a view tree, the place where touches are hit-tested and handed to
// gesture recognisers and views, holder of the first responder, and the unit a host
// draws. Hosts feed it touches and typed text.
#pragma once

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"

#include <map>
#include <memory>
#include <vector>

namespace ui {

class Canvas;
class Keyboard;
class ViewController;

// One finger's change, in window coordinates.
struct TouchInput {
    int id = 0;
    TouchPhase phase = TouchPhase::Began;
    Point location;
};

class Window : public View {
public:
    explicit Window(const Rect& frame);
    ~Window() override;

    // The window typed text goes to; the last one made key.
    static Window* keyWindow();
    void makeKeyWindow();
    void makeKeyAndVisible();
    bool isKeyWindow() const { return keyWindow() == this; }

    Responder* nextResponder() const override { return next_; }
    void setNextResponder(Responder* responder) { next_ = responder; }
    Responder* firstResponder() const { return firstResponder_; }

    // While ignored (counted), new touches are dropped and a touch already down is cancelled
    // at its next move or release.
    static void beginIgnoringInteractionEvents();
    static void endIgnoringInteractionEvents();
    static bool isIgnoringInteractionEvents();

    // One event: all fingers that changed at the main run loop's current time.
    void sendTouches(const std::vector<TouchInput>& inputs);
    // Typing for the first responder when it takes key input; false when nothing took it.
    bool sendText(const std::string& text);
    bool sendDeleteBackward();

    // Pixels per point this window is drawn at (set by its host).
    double scale() const { return scale_; }
    void setScale(double scale);
    // Runs pending layout and drawRect calls (repeatedly while they cause more).
    void layoutAndDisplayIfNeeded();
    // Draws the whole window at the canvas's origin (the screen behind is black).
    void render(Canvas& canvas);
    bool hasRunningAnimations() const;

    // The controller whose view fills the window; its view is added (and the previous
    // one's removed) with the appearance calls. Defined with the view controllers.
    void setRootViewController(std::shared_ptr<ViewController> controller);
    const std::shared_ptr<ViewController>& rootViewController() const { return rootViewController_; }
    // The on-screen keyboard that text inputs of this window show and hide.
    Keyboard& keyboard();

protected:
    // Called after the first responder changed (old or new may be null).
    virtual void firstResponderChanged(Responder* oldResponder, Responder* newResponder);

private:
    friend class View;
    friend class GestureRecognizer;

    void setFirstResponder(Responder* responder);
    void viewLeaving(View* view);
    void forgetRecognizer(GestureRecognizer* recognizer);
    void dispatchTouches(const std::vector<TouchInput>& inputs);
    void deliver(const TouchSet& touches, TouchPhase phase, double timestamp);
    void recognizerWantsState(GestureRecognizer& recognizer, GestureState state);
    void settle();
    void deliverToViews(const TouchSet& changed);
    void cancelTouchesForView(GestureRecognizer& recognizer);
    // Touches whose touch-down the recogniser held back never reach their view.
    void dropHeldTouches(GestureRecognizer& recognizer);
    bool simultaneous(GestureRecognizer& a, GestureRecognizer& b) const;
    void resetFinishedRecognizers();
    bool waitsFor(const Touch& touch, bool forBegan) const;
    // After a recogniser changed state outside touch dispatch (timers).
    void recognizerChanged();

    Responder* next_ = nullptr;
    Responder* firstResponder_ = nullptr;
    std::shared_ptr<ViewController> rootViewController_;
    std::shared_ptr<Keyboard> keyboard_;
    double scale_ = 1;
    std::map<int, std::shared_ptr<Touch>> touches_;
    std::vector<std::shared_ptr<GestureRecognizer>> active_;
    TouchSet held_;  // touches whose delivery to their view waits for a recogniser
    // Where and when the last touch ended, for tap counts.
    Point lastTapLocation_;
    double lastTapTime_ = -1e9;
    int lastTapCount_ = 0;
    bool settling_ = false;
    bool dispatching_ = false;
    bool switchingFirstResponder_ = false;
};

}  // namespace ui
