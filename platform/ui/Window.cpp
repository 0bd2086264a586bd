/*
 * Turns batches of finger changes into calls on gesture recognisers and views, and keeps the key
 * window, the first responder and the drawing of the view tree. A batch passes from sendTouches,
 * which applies the ignoring of input, to dispatchTouches, which updates the open touches, runs
 * the recognisers, settles those that wait on each other and only then tells the views.
 * Recognisers taking part in a gesture stay in active_ until it is over, and touches whose
 * delivery is postponed sit in held_. Both lists can change inside callbacks, so loops that make
 * such calls mostly walk a copy.
 */
#include "platform/ui/Window.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/internal/ViewTree.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
// Not owned: the window's destructor clears it, so it does not outlive the window it names.
Window* gKeyWindow = nullptr;
// A nesting depth shared by all windows: input flows again once every begin has had its end.
int gIgnoringInteraction = 0;
// Stretches of ignored input begun so far: a touch down before the latest one is cancelled.
uint64_t gIgnoringStarts = 0;

// A recogniser in one of these states takes no further touches until forgetRecognizer puts it back
// to Possible.
bool terminal(GestureState s) {
    return s == GestureState::Ended || s == GestureState::Cancelled || s == GestureState::Failed;
}

// A gesture in progress: it keeps its touches against a recogniser that wants them later, unless
// the two may run together.
bool ongoing(GestureState s) { return s == GestureState::Began || s == GestureState::Changed; }

// Compares addresses, so two touches with the same finger id still count as different.
bool contains(const TouchSet& set, const Touch* touch) {
    return std::any_of(set.begin(), set.end(), [&](const auto& t) { return t.get() == touch; });
}

bool sharesTouch(const TouchSet& aTouches, const TouchSet& bTouches) {
    for (const auto& t : aTouches)
        if (contains(bTouches, t.get())) return true;
    return false;
}
}  // namespace

Window::Window(const Rect& frame) : View(frame) { window_ = this; }

Window::~Window() {
    // The pointers are cleared directly, without setFirstResponder, so no change is reported from
    // a window being destroyed. Recognisers may be owned elsewhere and live on, so their touches
    // are emptied before active_ lets them go.
    if (gKeyWindow == this) gKeyWindow = nullptr;
    firstResponder_ = nullptr;
    for (auto& recognizer : active_) recognizer->touches_.clear();
    active_.clear();
    // Subviews leave while the window is still whole, so their hooks see a live window.
    for (auto& sub : std::vector<std::shared_ptr<View>>(subviews_)) sub->removeFromSuperview();
    window_ = nullptr;
}

Window* Window::keyWindow() { return gKeyWindow; }
void Window::makeKeyWindow() { gKeyWindow = this; }

void Window::makeKeyAndVisible() {
    makeKeyWindow();
    setHidden(false);
}

void Window::beginIgnoringInteractionEvents() {
    ++gIgnoringInteraction;
    // This counter is not lowered by the matching end, which is how a touch can tell later that a
    // stretch began and finished while it was down.
    ++gIgnoringStarts;
}
void Window::endIgnoringInteractionEvents() {
    // A surplus end has no effect; a negative count would swallow the next begin.
    if (gIgnoringInteraction > 0) --gIgnoringInteraction;
}
bool Window::isIgnoringInteractionEvents() { return gIgnoringInteraction > 0; }

void Window::setScale(double scale) {
    // Zero and negative scales are refused, and setting the same scale again causes no redraw.
    if (scale > 0 && scale != scale_) {
        scale_ = scale;
        invalidateRendering();
    }
}

void Window::layoutAndDisplayIfNeeded() { internal::layoutAndDisplayTree(*this, scale_); }

void Window::render(Canvas& canvas) {
    layoutAndDisplayIfNeeded();
    canvas.save();
    canvas.setFillColor(Color::blackColor());
    // Filled before the translation, so the black covers the canvas from its own origin whatever
    // the window's position.
    canvas.fillRect(Rect(Point{}, canvas.size()));
    // Takes the window's own position out: one whose frame starts at (20, 10) is shifted by (-20,
    // -10) and lands at the canvas's origin.
    canvas.translate(-frame().x(), -frame().y());
    internal::renderViewTree(*this, canvas);
    canvas.restore();
}

namespace {
bool anyAnimation(const View& view) {
    if (view.layer().hasAnimations()) return true;
    for (const auto& sub : view.subviews())
        if (anyAnimation(*sub)) return true;
    return false;
}
}  // namespace

// The shared count is tested first, so the walk through the tree is skipped when no layer is
// animated.
bool Window::hasRunningAnimations() const { return Layer::animatedLayers() > 0 && anyAnimation(*this); }

// First responder ------------------------------------------------------------------------

void Window::setFirstResponder(Responder* responder) {
    if (firstResponder_ == responder) return;
    // While one responder replaces another, the old one giving up its place only empties the
    // pointer: neither the hook nor the keyboard hears of a moment without a responder.
    if (switchingFirstResponder_ && !responder) {
        firstResponder_ = nullptr;  // the switch reports old -> new in one change
        return;
    }
    // The new responder is stored before anyone is told, so callbacks that ask for the first
    // responder get the new one.
    Responder* old = firstResponder_;
    firstResponder_ = responder;
    firstResponderChanged(old, responder);
    if (keyboard_) keyboard_->firstResponderChanged(old, responder);
}

void Window::firstResponderChanged(Responder*, Responder*) {}

void Window::viewLeaving(View* view) {
    if (!view) return;
    // The cast yields null for a first responder that is not a view, and such a responder keeps
    // its place.
    if (auto* responder = dynamic_cast<View*>(firstResponder_); responder && responder->isDescendantOf(view)) {
        responder->resignFirstResponder();
        // If the responder still holds its place after being asked to resign, it is removed by
        // force, so the window keeps no pointer into a subtree that has left.
        if (firstResponder_ == responder) setFirstResponder(nullptr);
    }
    for (auto& recognizer : std::vector<std::shared_ptr<GestureRecognizer>>(active_)) {
        if (recognizer->view_ && recognizer->view_->isDescendantOf(view)) forgetRecognizer(recognizer.get());
    }
}

// Ends a recogniser's part in the gesture and makes it ready for the next one. Both a view leaving
// and a finished gesture come through here; a recogniser not in active_ is left untouched.
void Window::forgetRecognizer(GestureRecognizer* recognizer) {
    auto it = std::find_if(active_.begin(), active_.end(), [&](const auto& r) { return r.get() == recognizer; });
    if (it == active_.end()) return;
    // Keeps the recogniser alive for the rest of the method, as the entry in active_ may have been
    // its last owner.
    auto keep = *it;
    active_.erase(it);
    // A gesture in progress reports Cancelled before its touches are cleared, so whoever is told
    // can still read them.
    if (ongoing(keep->state_)) keep->applyState(GestureState::Cancelled);
    // A timer left running from this gesture would otherwise fire into the next one.
    foundation::RunLoop::main().cancelAll(keep->timers_);
    keep->touches_.clear();
    keep->lastTouches_.clear();
    keep->gestureTouches_.clear();
    keep->waiting_.reset();
    keep->holdingBegan_ = false;
    // Set directly rather than through applyState: returning to Possible is preparation, not a
    // step of the gesture.
    keep->state_ = GestureState::Possible;
    keep->reset();
}

// Typing ---------------------------------------------------------------------------------

bool Window::sendText(const std::string& text) {
    // Casting a null first responder gives null too, so this one test covers both no responder and
    // one that takes no keys.
    auto* input = dynamic_cast<KeyInput*>(firstResponder_);
    if (!input) return false;
    input->insertText(text);
    return true;
}

bool Window::sendDeleteBackward() {
    auto* input = dynamic_cast<KeyInput*>(firstResponder_);
    if (!input) return false;
    input->deleteBackward();
    return true;
}

// Touches --------------------------------------------------------------------------------

void Window::sendTouches(const std::vector<TouchInput>& inputs) {
    // New fingers are refused while input is ignored. A finger that was down when input began
    // to be ignored is cancelled at its next change, inside the stretch or after it: no control
    // stays pressed or acts for a screen that slid away, no pan rests mid-drag, and no open
    // touch keeps the next press out.
    const bool ignoring = isIgnoringInteractionEvents();
    std::vector<TouchInput> kept;
    for (const TouchInput& input : inputs) {
        if (input.phase == TouchPhase::Began) {
            if (!ignoring) kept.push_back(input);
            continue;
        }
        auto it = touches_.find(input.id);
        // A finger without an open touch, such as one whose start was refused, has its later
        // changes dropped as well.
        if (it == touches_.end()) continue;
        TouchInput change = input;
        // A touch that went down at count 3 carries 3. A begin raises the count to 4 and the end
        // leaves it there, so the touch's next change finds 3 against 4 and becomes a cancel, even
        // after input is accepted again.
        if (it->second->ignoringStartsAtDown_ != gIgnoringStarts) change.phase = TouchPhase::Cancelled;
        kept.push_back(change);
    }
    if (!kept.empty()) dispatchTouches(kept);
}

void Window::dispatchTouches(const std::vector<TouchInput>& inputs) {
    const double now = foundation::RunLoop::main().now();
    auto event = std::make_shared<Event>();
    event->timestamp_ = now;
    TouchSet changed;

    for (const TouchInput& input : inputs) {
        if (input.phase == TouchPhase::Began) {
            // A second start for a finger already down is ignored, so the open touch and its
            // recognisers stay as they are.
            if (touches_.count(input.id)) continue;
            auto touch = std::make_shared<Touch>();
            touch->id_ = input.id;
            touch->phase_ = TouchPhase::Began;
            touch->timestamp_ = touch->downTimestamp_ = now;
            touch->location_ = touch->previous_ = touch->downLocation_ = input.location;
            touch->window_ = this;
            touch->ignoringStartsAtDown_ = gIgnoringStarts;
            View* hit = hitTest(input.location, event.get());
            if (hit) {
                touch->view_ = hit->weak_from_this();
                // A view that takes one finger at a time sees only the first.
                if (!hit->isMultipleTouchEnabled())
                    for (auto& [otherId, other] : touches_)
                        if (other->view() == hit && !other->viewCancelled_) touch->viewCancelled_ = true;
            }
            const double dx = input.location.x - lastTapLocation_.x, dy = input.location.y - lastTapLocation_.y;
            // Measured from the last release, in both time and distance. A press close enough to a
            // release that counted 1 gets 2, and the next gets 3; too late or too far starts again
            // at 1. The initial time of -1e9 makes the first press count 1.
            const bool again = now - lastTapTime_ <= GestureRecognizer::kMultiTapInterval &&
                               std::hypot(dx, dy) <= GestureRecognizer::kTapDistance;
            touch->tapCount_ = again ? lastTapCount_ + 1 : 1;
            // Climbs from the hit view to the root, so recognisers of enclosing views also get the
            // touch, after those of the inner ones.
            for (View* v = hit; v; v = v->superview()) {
                for (const auto& recognizer : v->gestureRecognizers()) {
                    // A finished recogniser whose other fingers are still down must not take a new
                    // finger into the old gesture.
                    if (!recognizer->enabled_ || terminal(recognizer->state_)) continue;
                    if (recognizer->delegate_ && !recognizer->delegate_->gestureRecognizerShouldReceiveTouch(*recognizer, *touch))
                        continue;
                    touch->recognizers_.push_back(recognizer);
                    // Three lists with different lives: touches_ loses fingers as they lift,
                    // lastTouches_ keeps the latest set that was not empty, and gestureTouches_
                    // keeps every touch of the gesture until forgetRecognizer.
                    recognizer->touches_.push_back(touch);
                    recognizer->lastTouches_ = recognizer->touches_;
                    recognizer->gestureTouches_.push_back(touch);
                    if (std::find(active_.begin(), active_.end(), recognizer) == active_.end()) active_.push_back(recognizer);
                }
            }
            touches_[input.id] = touch;
            changed.push_back(touch);
        } else {
            auto it = touches_.find(input.id);
            if (it == touches_.end()) continue;
            auto& touch = it->second;
            touch->previous_ = touch->location_;
            touch->location_ = input.location;
            touch->timestamp_ = now;
            touch->phase_ = input.phase;
            changed.push_back(touch);
        }
    }
    if (changed.empty()) return;
    for (auto& [id, touch] : touches_) {
        // The event lists all open touches, so those without news in this batch must not show the
        // phase of an earlier one.
        if (!contains(changed, touch.get())) touch->phase_ = TouchPhase::Stationary;
        event->touches_.push_back(touch);
    }

    // Recognisers first, in the order they were collected (innermost view first).
    dispatching_ = true;
    // While dispatching_ is set, recognizerChanged returns at once, so results are settled after
    // every recogniser has seen the batch and not halfway through.
    for (auto& recognizer : std::vector<std::shared_ptr<GestureRecognizer>>(active_)) {
        TouchSet began, moved, ended, cancelled;
        for (const auto& touch : changed) {
            if (!recognizer->isTracking(touch.get())) continue;
            switch (touch->phase_) {
            case TouchPhase::Began: began.push_back(touch); break;
            case TouchPhase::Moved:
            case TouchPhase::Stationary: moved.push_back(touch); break;
            case TouchPhase::Ended: ended.push_back(touch); break;
            case TouchPhase::Cancelled: cancelled.push_back(touch); break;
            }
        }
        const bool listening = !terminal(recognizer->state_) && recognizer->enabled_;
        if (listening && !began.empty()) recognizer->touchesBegan(began, *event);
        // The state is read again because touchesBegan just above may already have finished the
        // recogniser.
        if (listening && !terminal(recognizer->state_) && !moved.empty()) recognizer->touchesMoved(moved, *event);
        // Lifted touches are removed even from a finished recogniser. Otherwise its touches_ would
        // not empty and resetFinishedRecognizers would keep it out of later gestures.
        if (!ended.empty() || !cancelled.empty()) {
            if (!terminal(recognizer->state_) && !ended.empty()) recognizer->touchesEnded(ended, *event);
            if (!terminal(recognizer->state_) && !cancelled.empty()) recognizer->touchesCancelled(cancelled, *event);
            auto& tracked = recognizer->touches_;
            // Saved before the removal, so the position of the last finger can still be read once
            // touches_ is empty.
            if (!tracked.empty()) recognizer->lastTouches_ = tracked;
            tracked.erase(std::remove_if(tracked.begin(), tracked.end(),
                                         [&](const auto& t) { return contains(ended, t.get()) || contains(cancelled, t.get()); }),
                          tracked.end());
        }
    }
    dispatching_ = false;
    // Must come before the views are told: a recogniser that wins here marks its touches
    // viewCancelled_, and deliverToViews then skips them.
    settle();
    deliverToViews(changed);

    for (const auto& touch : changed) {
        if (touch->phase_ != TouchPhase::Ended && touch->phase_ != TouchPhase::Cancelled) continue;
        // Closed only after recognisers and views were told, so the events they received still
        // list the lifted finger.
        touches_.erase(touch->id_);
        // Cancelled touches leave the tap record alone, so they neither start nor extend a series
        // of taps.
        if (touch->phase_ == TouchPhase::Ended) {
            lastTapLocation_ = touch->location_;
            lastTapTime_ = now;
            lastTapCount_ = touch->tapCount_;
        }
    }
    resetFinishedRecognizers();
}

void Window::deliver(const TouchSet& touches, TouchPhase phase, double timestamp) {
    // One call per view, with that view's touches.
    std::vector<std::pair<std::shared_ptr<View>, TouchSet>> byView;
    for (const auto& touch : touches) {
        // The locked pointer is kept in byView, so a view removed by an earlier callback stays
        // alive until its own call. Touches whose view is already gone are skipped.
        auto view = touch->view_.lock();
        if (!view) continue;
        auto it = std::find_if(byView.begin(), byView.end(), [&](const auto& e) { return e.first == view; });
        if (it == byView.end()) byView.push_back({view, {touch}});
        else it->second.push_back(touch);
    }
    Event event;
    event.timestamp_ = timestamp;
    for (auto& [id, touch] : touches_) event.touches_.push_back(touch);
    for (auto& [view, set] : byView) {
        switch (phase) {
        case TouchPhase::Began: view->touchesBegan(set, event); break;
        case TouchPhase::Moved:
        case TouchPhase::Stationary: view->touchesMoved(set, event); break;
        case TouchPhase::Ended: view->touchesEnded(set, event); break;
        case TouchPhase::Cancelled: view->touchesCancelled(set, event); break;
        }
    }
}

// A recogniser of the gesture the touch belongs to is still undecided and asks the view
// to wait.
bool Window::waitsFor(const Touch& touch, bool forBegan) const {
    for (const auto& weak : touch.gestureRecognizers()) {
        auto r = weak.lock();
        if (!r || !r->view_ || r->state_ != GestureState::Possible) continue;
        // A recogniser reset since this touch went down is Possible again, but for another
        // gesture. Without this check it would hold back a touch it no longer follows.
        if (std::find(active_.begin(), active_.end(), r) == active_.end() || !contains(r->gestureTouches_, &touch))
            continue;
        if (forBegan ? r->delaysTouchesBegan_ || r->holdingBegan_ : r->delaysTouchesEnded_) return true;
    }
    return false;
}

void Window::recognizerChanged() {
    // dispatchTouches settles and resets by itself once its loop over the recognisers is done.
    if (dispatching_) return;
    settle();
    resetFinishedRecognizers();
}

void Window::deliverToViews(const TouchSet& changed) {
    const double now = foundation::RunLoop::main().now();
    TouchSet began, moved, ended, cancelled;
    for (const auto& touch : changed) {
        // Sorting comes first and the calls follow at the end, so each touch's flags are up to
        // date before view code runs.
        if (touch->viewCancelled_ || !touch->view()) continue;
        switch (touch->phase_) {
        case TouchPhase::Began:
            if (waitsFor(*touch, true)) {
                touch->beganHeld_ = true;
                if (!contains(held_, touch.get())) held_.push_back(touch);
            } else {
                touch->viewBegan_ = true;
                began.push_back(touch);
            }
            break;
        case TouchPhase::Moved:
        case TouchPhase::Stationary:
            // Moves made while the touch-down is held are not stored. The view later gets the
            // touch-down with the touch's current position.
            if (touch->viewBegan_) moved.push_back(touch);
            break;
        case TouchPhase::Ended:
            // A release must also wait while its touch-down is held, or the view would see the end
            // before the beginning.
            if (touch->beganHeld_ || waitsFor(*touch, false)) {
                touch->endHeld_ = true;
                if (!contains(held_, touch.get())) held_.push_back(touch);
            } else if (touch->viewBegan_) {
                touch->endDelivered_ = true;
                ended.push_back(touch);
            }
            break;
        case TouchPhase::Cancelled:
            // A view that was not told of the touch-down needs no cancel; clearing the flags lets
            // settle take the touch out of held_.
            if (touch->viewBegan_) cancelled.push_back(touch);
            touch->beganHeld_ = touch->endHeld_ = false;
            break;
        }
    }
    if (!began.empty()) deliver(began, TouchPhase::Began, now);
    if (!moved.empty()) deliver(moved, TouchPhase::Moved, now);
    if (!ended.empty()) deliver(ended, TouchPhase::Ended, now);
    if (!cancelled.empty()) deliver(cancelled, TouchPhase::Cancelled, now);
}

void Window::cancelTouchesForView(GestureRecognizer& recognizer) {
    TouchSet cancel;
    for (const auto& touch : recognizer.gestureTouches_) {
        if (touch->viewCancelled_) continue;
        touch->viewCancelled_ = true;
        // Only a view that saw the touch begin and not end gets a cancel. In a recognised tap, the
        // recogniser acts on the release before the views do, so a pressed view receives Cancelled
        // in place of Ended.
        const bool seen = touch->viewBegan_ && !touch->endDelivered_;
        touch->beganHeld_ = touch->endHeld_ = false;
        if (seen) cancel.push_back(touch);
    }
    if (!cancel.empty()) deliver(cancel, TouchPhase::Cancelled, foundation::RunLoop::main().now());
}

void Window::dropHeldTouches(GestureRecognizer& recognizer) {
    for (const auto& touch : recognizer.gestureTouches_) {
        if (!touch->beganHeld_) continue;
        touch->viewCancelled_ = true;
        touch->beganHeld_ = touch->endHeld_ = false;
    }
}

bool Window::simultaneous(GestureRecognizer& a, GestureRecognizer& b) const {
    // One consenting delegate is enough. Each is asked with its own recogniser first.
    return (a.delegate_ && a.delegate_->gestureRecognizerShouldRecognizeSimultaneously(a, b)) ||
           (b.delegate_ && b.delegate_->gestureRecognizerShouldRecognizeSimultaneously(b, a));
}

void Window::recognizerWantsState(GestureRecognizer& recognizer, GestureState state) {
    // Waiting on recognisers that must fail first.
    bool waiting = false;
    for (const auto& weak : recognizer.mustFail_) {
        auto other = weak.lock();
        if (!other || !other->view_) continue;
        const bool tracked = std::find(active_.begin(), active_.end(), other) != active_.end();
        // A recogniser outside active_ has no part in the current gesture, so waiting for it to
        // fail could last forever.
        if (other->state_ == GestureState::Possible && tracked) waiting = true;
        // The other one has succeeded instead of failing, so this one loses at once, even if
        // others are still undecided.
        if (ongoing(other->state_) || other->state_ == GestureState::Ended) {
            recognizer.waiting_.reset();
            recognizer.applyState(GestureState::Failed);
            return;
        }
    }
    if (waiting) {
        // Only the wish is stored and the state stays Possible; settle asks again when nothing
        // blocks it any more.
        recognizer.waiting_ = state;
        return;
    }
    recognizer.waiting_.reset();

    const TouchSet& mine = recognizer.gestureTouches_;
    View* touched = mine.empty() ? nullptr : mine.front()->view();
    // The delegate and the view under the gesture's first touch can each refuse, and a refusal
    // counts as a failure.
    if ((recognizer.delegate_ && !recognizer.delegate_->gestureRecognizerShouldBegin(recognizer)) ||
        (touched && !touched->gestureRecognizerShouldBegin(recognizer))) {
        recognizer.applyState(GestureState::Failed);
        return;
    }
    for (const auto& other : active_) {
        // The gesture already running wins over the newcomer when they share a touch and neither
        // delegate allows both.
        if (other.get() == &recognizer || !ongoing(other->state_) || simultaneous(recognizer, *other)) continue;
        if (sharesTouch(mine, other->gestureTouches_)) {
            recognizer.applyState(GestureState::Failed);
            return;
        }
    }
    // Remembered before it is cleared, because the touches held for this recogniser are dropped
    // only after it has taken its new state.
    const bool wasHolding = recognizer.holdingBegan_;
    recognizer.holdingBegan_ = false;
    recognizer.applyState(state);
    if (wasHolding) dropHeldTouches(recognizer);
    // A recognised gesture stops continuous ones that have not begun on the same touches.
    for (const auto& other : std::vector<std::shared_ptr<GestureRecognizer>>(active_)) {
        // Discrete recognisers are passed over and stay Possible, so they can still recognise on
        // these touches.
        if (other.get() == &recognizer || other->state_ != GestureState::Possible || other->isDiscrete() ||
            simultaneous(recognizer, *other))
            continue;
        if (sharesTouch(mine, other->gestureTouches_)) other->applyState(GestureState::Failed);
    }
    if (recognizer.cancelsTouchesInView_) cancelTouchesForView(recognizer);
}

void Window::settle() {
    // Callbacks made from here can lead back to this method; the outer run picks up their effects
    // in its next round.
    if (settling_) return;
    settling_ = true;
    // One decision can free another. If C waits for B and B waits for A, A's failure frees B in
    // one round, and C, when it stands before B in active_, in the next. Rounds end as soon as
    // nothing changes, and the limit of 16 stops callbacks that keep causing changes.
    for (int round = 0; round < 16; ++round) {
        bool progress = false;
        for (auto& recognizer : std::vector<std::shared_ptr<GestureRecognizer>>(active_)) {
            if (!recognizer->waiting_ || recognizer->state_ != GestureState::Possible) continue;
            // Copied, because recognizerWantsState clears waiting_ before it uses the state passed
            // in.
            const GestureState wanted = *recognizer->waiting_;
            bool stillWaiting = false;
            for (const auto& weak : recognizer->mustFail_) {
                auto other = weak.lock();
                if (!other || !other->view_) continue;
                const bool tracked = std::find(active_.begin(), active_.end(), other) != active_.end();
                if (other->state_ == GestureState::Possible && tracked) stillWaiting = true;
            }
            if (stillWaiting) continue;
            recognizerWantsState(*recognizer, wanted);
            progress = true;
        }
        // Touches held back for recognisers that have now decided.
        for (auto& touch : TouchSet(held_)) {
            if (touch->viewCancelled_) {
                held_.erase(std::remove(held_.begin(), held_.end(), touch), held_.end());
                progress = true;
                continue;
            }
            if (touch->beganHeld_ && !waitsFor(*touch, true)) {
                touch->beganHeld_ = false;
                touch->viewBegan_ = true;
                deliver({touch}, TouchPhase::Began, touch->timestamp_);
                progress = true;
            }
            // Checked after the touch-down was handled, so a quick tap that was held gets both its
            // beginning and its end in one pass, in that order.
            if (touch->endHeld_ && !touch->beganHeld_ && !waitsFor(*touch, false)) {
                touch->endHeld_ = false;
                touch->endDelivered_ = true;
                // Tested again, since the touch-down delivered just above may have led to the
                // touch being cancelled for its view.
                if (touch->viewBegan_ && !touch->viewCancelled_) deliver({touch}, TouchPhase::Ended, touch->timestamp_);
                progress = true;
            }
            if (!touch->beganHeld_ && !touch->endHeld_) {
                held_.erase(std::remove(held_.begin(), held_.end(), touch), held_.end());
                progress = true;
            }
        }
        if (!progress) break;
    }
    settling_ = false;
}

void Window::resetFinishedRecognizers() {
    for (auto& recognizer : std::vector<std::shared_ptr<GestureRecognizer>>(active_)) {
        // A finished recogniser with fingers still down stays in active_ in its final state, so
        // the rest of that gesture cannot start it anew. It is reset when the last finger lifts.
        if (!terminal(recognizer->state_) || !recognizer->touches_.empty()) continue;
        forgetRecognizer(recognizer.get());
    }
}

}  // namespace ui
