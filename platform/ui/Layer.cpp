/*
 * Holds a view's visual properties, runs animations over them and paints the view tree. The
 * setters change the model values and mark rendering stale; animations leave the model alone.
 * AnimationEngine::add keeps a copy of an animation on the layer with timers for its start and
 * end, and presentation() works out the values of the moment by applying the running animations to
 * a copy of the model. LayerRenderer draws from those values, or from ones a frame filter
 * supplies, going down through the subviews. Code that changes the running list must report it
 * through runningChanged, which keeps the global count of animated layers right.
 */
#include "platform/ui/Layer.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/internal/AnimationEngine.h"
#include "platform/ui/internal/ViewTree.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace ui {

using foundation::RunLoop;

// One animation added to a layer. The layer's list shares ownership, while the timers hold weak
// pointers, so a timer cannot keep a removed entry alive.
struct Layer::Running {
    std::string key;
    std::shared_ptr<Animation> animation;
    double start = 0;  // clock time it was added
    // 0 means no timer is pending, and stop() then has nothing to cancel.
    RunLoop::TimerId stopTimer = 0;
    RunLoop::TimerId startTimer = 0;
    // Set once by stop(). An animation that stays on the layer after its end remains in the list
    // with this flag set.
    bool stopped = false;
    bool blocksInteraction = false;
    // The completion groups open when the animation was added. Each is told of the add and later
    // of the stop, so the two calls must stay paired.
    std::vector<std::shared_ptr<internal::CompletionGroup>> groups;
};

namespace {

using internal::composeTransform;
using internal::decomposeTransform;

// Looks a key path up in a set of values, giving nothing for an unknown key. Parts of the
// transform are found by decomposing the matrix.
std::optional<AnimationValue> read(const LayerValues& v, const std::string& key) {
    if (key == "position") return v.position;
    if (key == "position.x") return v.position.x;
    if (key == "position.y") return v.position.y;
    if (key == "bounds") return v.bounds;
    if (key == "bounds.size") return v.bounds.size;
    if (key == "bounds.origin") return v.bounds.origin;
    if (key == "transform") return v.transform;
    const internal::TransformParts d = decomposeTransform(v.transform);
    if (key == "transform.rotation" || key == "transform.rotation.z") return d.angle;
    // One number for both axes, so uneven scales are averaged: 1 and 3 read as 2. Writing the same
    // key sets both axes to the one value.
    if (key == "transform.scale") return (d.sx + d.sy) / 2;
    if (key == "transform.scale.x") return d.sx;
    if (key == "transform.scale.y") return d.sy;
    if (key == "transform.translation.x") return d.tx;
    if (key == "transform.translation.y") return d.ty;
    if (key == "opacity") return v.opacity;
    if (key == "backgroundColor") return v.backgroundColor;
    if (key == "cornerRadius") return v.cornerRadius;
    if (key == "borderWidth") return v.borderWidth;
    if (key == "shadowOpacity") return v.shadowOpacity;
    return std::nullopt;
}

template <class T>
const T* as(const AnimationValue& value) {
    return std::get_if<T>(&value);
}

// The counterpart of read(). The type of the value selects the branch first, so a key paired with
// a value of another type changes nothing. Opacities are clamped to 0 to 1 and lengths to 0 or
// more, since interpolation can overshoot its end values.
void write(LayerValues& v, const std::string& key, const AnimationValue& value) {
    if (const double* n = as<double>(value)) {
        // Changing one part means taking the matrix apart, replacing that part and composing it
        // again, which keeps the other parts set by earlier animations.
        internal::TransformParts d = decomposeTransform(v.transform);
        if (key == "position.x") v.position.x = *n;
        else if (key == "position.y") v.position.y = *n;
        else if (key == "transform.rotation" || key == "transform.rotation.z") d.angle = *n, v.transform = composeTransform(d);
        else if (key == "transform.scale") d.sx = d.sy = *n, v.transform = composeTransform(d);
        else if (key == "transform.scale.x") d.sx = *n, v.transform = composeTransform(d);
        else if (key == "transform.scale.y") d.sy = *n, v.transform = composeTransform(d);
        else if (key == "transform.translation.x") d.tx = *n, v.transform = composeTransform(d);
        else if (key == "transform.translation.y") d.ty = *n, v.transform = composeTransform(d);
        else if (key == "opacity") v.opacity = std::clamp(*n, 0.0, 1.0);
        else if (key == "cornerRadius") v.cornerRadius = std::max(0.0, *n);
        else if (key == "borderWidth") v.borderWidth = std::max(0.0, *n);
        else if (key == "shadowOpacity") v.shadowOpacity = std::clamp(*n, 0.0, 1.0);
    } else if (const Point* p = as<Point>(value)) {
        if (key == "position") v.position = *p;
        else if (key == "bounds.origin") v.bounds.origin = *p;
    } else if (const Size* s = as<Size>(value)) {
        if (key == "bounds.size") v.bounds.size = *s;
    } else if (const Rect* r = as<Rect>(value)) {
        if (key == "bounds") v.bounds = *r;
    } else if (const AffineTransform* t = as<AffineTransform>(value)) {
        if (key == "transform") v.transform = *t;
    } else if (const Color* c = as<Color>(value)) {
        if (key == "backgroundColor") v.backgroundColor = *c;
    }
}

std::optional<AnimationValue> keyframeValue(const KeyframeAnimation& a, double progress) {
    std::vector<AnimationValue> values;
    // A path takes precedence over the list of values.
    if (!a.path.empty()) {
        for (const Point& p : a.path) values.emplace_back(p);
    } else {
        values = a.values;
    }
    const size_t n = values.size();
    if (n == 0) return std::nullopt;
    if (n == 1) return values[0];
    std::vector<double> times = a.keyTimes;
    // Key times are used when there is one for each value; otherwise the whole list is replaced by
    // computed times.
    if (times.size() != n) {
        times.clear();
        // Paced times follow the distance travelled, for constant speed. Points (0,0), (30,0) and
        // (30,10) give running lengths 0, 30, 40 and so times 0, 0.75 and 1.
        if (a.calculationMode == CalculationMode::Paced && std::holds_alternative<Point>(values[0])) {
            std::vector<double> lengths{0};
            for (size_t i = 1; i < n; ++i) {
                const Point* p0 = as<Point>(values[i - 1]);
                const Point* p1 = as<Point>(values[i]);
                lengths.push_back(lengths.back() + (p0 && p1 ? std::hypot(p1->x - p0->x, p1->y - p0->y) : 0));
            }
            for (double l : lengths) times.push_back(lengths.back() > 0 ? l / lengths.back() : 0);
        } else {
            // Even spacing: three values get the times 0, 0.5 and 1. The single value case
            // returned earlier, so n - 1 is not 0.
            for (size_t i = 0; i < n; ++i) times.push_back(static_cast<double>(i) / static_cast<double>(n - 1));
        }
    }
    // Outside the range of the key times the first or last value holds.
    if (progress <= times.front()) return values.front();
    if (progress >= times.back()) return values.back();
    // Finds the segment that contains the progress. With times 0, 0.5 and 1, a progress of 0.75
    // stops at i = 1 and gives f = 0.5 within that segment.
    size_t i = 0;
    while (i + 1 < n && progress >= times[i + 1]) ++i;
    if (i + 1 >= n) return values.back();
    const double span = times[i + 1] - times[i];
    double f = span > 0 ? (progress - times[i]) / span : 1;
    // Each segment may have its own timing function; segments beyond the end of that list run
    // linearly.
    if (i < a.timingFunctions.size()) f = a.timingFunctions[i].evaluate(f);
    if (a.calculationMode == CalculationMode::Discrete) return values[i];
    return interpolate(values[i], values[i + 1], f);
}

}  // namespace

// Engine ---------------------------------------------------------------------------------

void AnimationEngine::apply(const Animation& animation, double t, LayerValues& values, const LayerValues& model,
                            double inheritedDuration) {
    // No local time means the animation has no effect at this moment, and the values stay as they
    // were.
    std::optional<double> local = animation.localTime(t, inheritedDuration);
    if (!local) return;
    const double simple = animation.simpleDuration(inheritedDuration);
    // An animation without duration counts as complete at once, which also avoids dividing by 0.
    double progress = simple > 0 ? *local / simple : 1;
    if (animation.timingFunction) progress = animation.timingFunction->evaluate(progress);

    if (const auto* group = dynamic_cast<const AnimationGroup*>(&animation)) {
        // Children run on the group's eased time and take its duration as the one they inherit.
        // Halfway through a 2 second group they are evaluated at 1 second.
        for (const auto& child : group->animations)
            if (child) apply(*child, progress * simple, values, model, simple);
        return;
    }
    if (const auto* basic = dynamic_cast<const BasicAnimation*>(&animation)) {
        // Missing end points come from the model, not from the values being built, so they do not
        // depend on which animations were applied before.
        std::optional<AnimationValue> current = read(model, basic->keyPath);
        if (!current) return;
        AnimationValue from = *current, to = *current;
        // Two given values settle both ends, and a single one is completed from the model. To 100
        // by 30 runs from 70 to 100; by 10 alone on a model value of 5 runs from 5 to 15; from
        // alone ends at the model value.
        if (basic->fromValue && basic->toValue) from = *basic->fromValue, to = *basic->toValue;
        else if (basic->fromValue && basic->byValue) from = *basic->fromValue, to = addValues(from, *basic->byValue);
        else if (basic->byValue && basic->toValue) to = *basic->toValue, from = subtractValues(to, *basic->byValue);
        else if (basic->fromValue) from = *basic->fromValue;
        else if (basic->toValue) to = *basic->toValue;
        else if (basic->byValue) to = addValues(from, *basic->byValue);
        write(values, basic->keyPath, interpolate(from, to, progress));
        return;
    }
    if (const auto* keyframe = dynamic_cast<const KeyframeAnimation*>(&animation)) {
        // Transitions match none of these casts and write nothing here; transitionState() handles
        // them.
        if (auto value = keyframeValue(*keyframe, progress)) write(values, keyframe->keyPath, *value);
    }
}

std::shared_ptr<Layer::Running> AnimationEngine::add(Layer& layer, const Animation& animation,
                                                     const std::string& key, bool blocksInteraction) {
    // A key names one animation per layer, so a new one replaces the old. Animations with an empty
    // key are not replaced and can pile up.
    if (!key.empty()) layer.removeAnimation(key);
    auto running = std::make_shared<Layer::Running>();
    running->key = key;
    running->animation = std::shared_ptr<Animation>(animation.clone());
    running->start = internal::animationClock();
    running->blocksInteraction = blocksInteraction;
    running->groups = internal::openCompletionGroups();
    for (auto& group : running->groups) group->add();
    // Read after the removal above, which has already counted itself, and before the push, so that
    // runningChanged sees the real change.
    const bool had = layer.hasAnimations();
    layer.running_.push_back(running);
    layer.runningChanged(had);

    const Animation& a = *running->animation;
    // The end timer divides by this, so a speed of 0 or less is treated as 1.
    const double rate = a.speed > 0 ? a.speed : 1;
    std::weak_ptr<Layer::Running> weak = running;
    Layer* target = &layer;
    if (a.didStart) {
        running->startTimer = RunLoop::main().schedule(std::max(0.0, a.beginTime), [weak] {
            if (auto r = weak.lock(); r && !r->stopped && r->animation->didStart) r->animation->didStart();
        });
    }
    // A begin time of 0.5 and an active duration of 2 at speed 2 end after 1.5 seconds. An endless
    // animation gets no end timer and runs until it is removed.
    const double end = a.beginTime + a.activeDuration() / rate;
    if (std::isfinite(end)) {
        // Layers cancel these timers before they go, so `target` is alive when one fires.
        running->stopTimer = RunLoop::main().schedule(std::max(0.0, end), [weak, target] {
            if (auto r = weak.lock()) finishedRunning(*target, r);
        });
    }
    layer.changed();
    return running;
}

namespace {
// Classes an animation by how much it moves the layer on screen. Changes of colour, opacity,
// border or shadow strength do not move it, and rotation has a class of its own.
AnimationEngine::Motion motionOf(const Animation& animation) {
    using Motion = AnimationEngine::Motion;
    if (const auto* property = dynamic_cast<const PropertyAnimation*>(&animation)) {
        const std::string& key = property->keyPath;
        if (key == "opacity" || key == "backgroundColor" || key == "cornerRadius" || key == "borderWidth" ||
            key == "shadowOpacity")
            return Motion::None;
        if (key == "transform.rotation" || key == "transform.rotation.z") return Motion::Turning;
        return Motion::Moving;
    }
    if (const auto* group = dynamic_cast<const AnimationGroup*>(&animation)) {
        // The strongest child decides. Taking the maximum relies on the enumerators being declared
        // in rising order, as motion() below does too.
        Motion most = Motion::None;
        for (const auto& child : group->animations)
            if (child) most = std::max(most, motionOf(*child));
        return most;
    }
    if (const auto* transition = dynamic_cast<const Transition*>(&animation))
        return transition->type == TransitionType::Fade ? Motion::None : Motion::Moving;
    // An unrecognised kind is assumed to move the layer.
    return Motion::Moving;
}

bool fadesOpacity(const Animation& animation) {
    if (const auto* property = dynamic_cast<const PropertyAnimation*>(&animation)) return property->keyPath == "opacity";
    if (const auto* group = dynamic_cast<const AnimationGroup*>(&animation))
        return std::any_of(group->animations.begin(), group->animations.end(),
                           [](const auto& child) { return child && fadesOpacity(*child); });
    // Transitions of any type count as fading here, including those that slide.
    return dynamic_cast<const Transition*>(&animation) != nullptr;
}
}  // namespace

bool AnimationEngine::fades(const Layer& layer) {
    return std::any_of(layer.running_.begin(), layer.running_.end(),
                       [](const auto& r) { return fadesOpacity(*r->animation); });
}

// Looks at everything in the list, including animations still waiting for their begin time and
// those kept after their end.
AnimationEngine::Motion AnimationEngine::motion(const Layer& layer) {
    Motion most = Motion::None;
    for (const auto& r : layer.running_) most = std::max(most, motionOf(*r->animation));
    return most;
}

void AnimationEngine::finishedRunning(Layer& layer, const std::shared_ptr<Layer::Running>& running) {
    // The timer that led here has already fired, so stop() must not cancel it.
    running->stopTimer = 0;
    // An animation that is not removed stays in the list and goes on contributing to
    // presentation().
    if (running->animation->removedOnCompletion) {
        auto& list = layer.running_;
        const bool had = layer.hasAnimations();
        list.erase(std::remove(list.begin(), list.end(), running), list.end());
        layer.runningChanged(had);
    }
    layer.changed();
    // Comes last because the callbacks run inside this call and may do anything, even drop the
    // layer; nothing touches the layer afterwards.
    stop(running, true);
}

void AnimationEngine::stop(const std::shared_ptr<Layer::Running>& running, bool finished) {
    // Makes stopping happen once. The flag is set before the callbacks run, so a callback that
    // removes the same animation does not report it twice.
    if (running->stopped) return;
    running->stopped = true;
    if (running->stopTimer) RunLoop::main().cancel(running->stopTimer);
    if (running->startTimer) RunLoop::main().cancel(running->startTimer);
    // Captures the animation and its groups rather than the layer, so a posted report still works
    // after the layer is gone.
    auto report = [animation = running->animation, groups = running->groups, finished] {
        if (animation->didStop) animation->didStop(finished);
        for (auto& group : groups) group->stopped(finished);
    };
    if (finished) report();                   // already on the run loop, at the end time
    else RunLoop::main().post(std::move(report));  // removal: reported on the next turn
}

// Layer ----------------------------------------------------------------------------------

Layer::Layer(View& view) : view_(view) {}

// Converts from the outermost layer inwards, each one applying its own begin time, speed and
// offset. With no parent, time 10, begin 2, speed 0.5 and offset 1 give (10 - 2) * 0.5 + 1 = 5.
double Layer::convertTime(double mediaTime) const {
    const View* parent = view_.superview();
    const double parentTime = parent ? parent->layer().convertTime(mediaTime) : mediaTime;
    return (parentTime - beginTime_) * speed_ + timeOffset_;
}

namespace {
std::atomic<int> gAnimatedLayers{0};
}  // namespace

int Layer::animatedLayers() { return gAnimatedLayers.load(); }

void Layer::runningChanged(bool hadAnimations) {
    // Counts layers, not animations: the number moves when a layer gains its first animation or
    // loses its last, and a second one on the same layer leaves it alone.
    if (hadAnimations != hasAnimations()) gAnimatedLayers += hadAnimations ? -1 : 1;
}

Layer::~Layer() {
    const bool had = hasAnimations();
    // The list is emptied before the entries are stopped. Stopping cancels their timers, which
    // hold a plain pointer to this layer, and reports them as unfinished on a later turn of the
    // run loop.
    auto running = std::move(running_);
    running_.clear();
    runningChanged(had);
    for (auto& r : running) AnimationEngine::stop(r, false);
}

// Runs after a change to what the layer shows, so that the next frame is drawn anew.
void Layer::changed() { View::invalidateRendering(); }

void Layer::setPosition(Point position) {
    model_.position = position;
    changed();
}

void Layer::setBounds(const Rect& bounds) {
    model_.bounds = Rect(bounds.origin, Size{std::max(0.0, bounds.width()), std::max(0.0, bounds.height())});
    changed();
}

void Layer::setTransform(const AffineTransform& transform) {
    model_.transform = transform;
    changed();
}

void Layer::setOpacity(double opacity) {
    model_.opacity = std::clamp(opacity, 0.0, 1.0);
    changed();
}

void Layer::setHidden(bool hidden) {
    hidden_ = hidden;
    if (!hidden) View::workRequested();  // a view shown may have drawing pending
    changed();
}

void Layer::setBackgroundColor(const Color& color) {
    model_.backgroundColor = color;
    changed();
}

void Layer::setMasksToBounds(bool masks) {
    masksToBounds_ = masks;
    changed();
}

void Layer::setCornerRadius(double radius) {
    model_.cornerRadius = std::max(0.0, radius);
    changed();
}

void Layer::setBorderWidth(double width) {
    model_.borderWidth = std::max(0.0, width);
    changed();
}

void Layer::setBorderColor(const Color& color) {
    borderColor_ = color;
    changed();
}

void Layer::setShadowColor(const Color& color) {
    shadowColor_ = color;
    changed();
}

void Layer::setShadowOpacity(double opacity) {
    model_.shadowOpacity = std::clamp(opacity, 0.0, 1.0);
    changed();
}

void Layer::setShadowOffset(Size offset) {
    shadowOffset_ = offset;
    changed();
}

void Layer::setShadowRadius(double radius) {
    shadowRadius_ = std::max(0.0, radius);
    changed();
}

void Layer::setShadowPath(const std::optional<Rect>& path) {
    shadowPath_ = path;
    changed();
}

void Layer::setContents(ImagePtr image) {
    contents_ = std::move(image);
    changed();
}

void Layer::addAnimation(const Animation& animation, const std::string& key) {
    AnimationEngine::add(*this, animation, key, false);
}

void Layer::removeAnimation(const std::string& key) {
    auto it = std::find_if(running_.begin(), running_.end(), [&](const auto& r) { return r->key == key; });
    if (it == running_.end()) return;
    // Keeps the entry alive past the erase, because stop() still needs it.
    auto running = *it;
    running_.erase(it);
    runningChanged(true);
    changed();
    AnimationEngine::stop(running, false);
}

void Layer::removeAllAnimations() {
    const bool had = hasAnimations();
    auto running = std::move(running_);
    running_.clear();
    runningChanged(had);
    changed();
    for (auto& r : running) AnimationEngine::stop(r, false);
}

const Animation* Layer::animationForKey(const std::string& key) const {
    for (const auto& r : running_)
        if (r->key == key) return r->animation.get();
    return nullptr;
}

std::vector<std::string> Layer::animationKeys() const {
    std::vector<std::string> keys;
    for (const auto& r : running_)
        if (!r->key.empty()) keys.push_back(r->key);
    return keys;
}

// Entries that have ended but stay on the layer no longer block touches.
bool Layer::blocksInteraction() const {
    for (const auto& r : running_)
        if (r->blocksInteraction && !r->stopped) return true;
    return false;
}

LayerValues Layer::presentation() const {
    LayerValues values = model_;
    if (running_.empty()) return values;
    const double now = internal::animationClock();
    // Applied in the order they were added, so a later animation overrides an earlier one on the
    // same key. One clock reading serves them all, which keeps them in step.
    for (const auto& r : running_) AnimationEngine::apply(*r->animation, now - r->start, values, model_);
    return values;
}

Layer::TransitionState Layer::transitionState() const {
    TransitionState state;
    const double now = internal::animationClock();
    for (const auto& r : running_) {
        const auto* transition = dynamic_cast<const Transition*>(r->animation.get());
        if (!transition) continue;
        std::optional<double> local = transition->localTime(now - r->start);
        if (!local) continue;
        double progress = *local / transition->simpleDuration();
        if (transition->timingFunction) progress = transition->timingFunction->evaluate(progress);
        // What is left of the slide. A push from the right on a layer 320 wide, a quarter done,
        // has rest 0.75 and draws the layer 240 to the right of its place.
        const double w = model_.bounds.width(), h = model_.bounds.height(), rest = 1 - progress;
        switch (transition->type) {
        // Fades multiply and slides add up, so transitions running together combine.
        case TransitionType::Fade: state.fade *= progress; break;
        case TransitionType::Push:
        case TransitionType::MoveIn:
        case TransitionType::Reveal:
            switch (transition->subtype) {
            case TransitionSubtype::FromRight: state.offset.x += w * rest; break;
            case TransitionSubtype::FromLeft: state.offset.x -= w * rest; break;
            case TransitionSubtype::FromTop: state.offset.y -= h * rest; break;
            case TransitionSubtype::FromBottom: state.offset.y += h * rest; break;
            }
            break;
        }
    }
    return state;
}

std::optional<AnimationValue> Layer::valueForKeyPath(const std::string& keyPath) const { return read(model_, keyPath); }

std::optional<AnimationValue> Layer::presentationValueForKeyPath(const std::string& keyPath) const {
    return read(presentation(), keyPath);
}

// Rendering ------------------------------------------------------------------------------

namespace internal {
// Places an image in a box. The aspect modes scale it, and the modes after them keep its size and
// align it, so a large image can extend past the box.
Rect contentPlacement(ContentMode mode, Size image, const Rect& box) {
    const double w = box.width(), h = box.height();
    switch (mode) {
    case ContentMode::ScaleToFill:
    case ContentMode::Redraw: return box;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        // An empty image has no aspect ratio, and the divisions below need sizes above 0.
        if (image.width <= 0 || image.height <= 0) return box;
        const double sx = w / image.width, sy = h / image.height;
        // A 100 by 50 image in a 200 by 200 box has scales 2 and 4. Fit takes 2 and gives 200 by
        // 100 with 50 free above and below; fill takes 4 and gives 400 by 200, cut off by the box
        // only when the layer masks.
        const double s = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        const double iw = image.width * s, ih = image.height * s;
        return Rect(box.x() + (w - iw) / 2, box.y() + (h - ih) / 2, iw, ih);
    }
    case ContentMode::Center: return Rect(box.x() + (w - image.width) / 2, box.y() + (h - image.height) / 2, image.width, image.height);
    case ContentMode::Top: return Rect(box.x() + (w - image.width) / 2, box.y(), image.width, image.height);
    case ContentMode::Bottom: return Rect(box.x() + (w - image.width) / 2, box.maxY() - image.height, image.width, image.height);
    case ContentMode::Left: return Rect(box.x(), box.y() + (h - image.height) / 2, image.width, image.height);
    case ContentMode::Right: return Rect(box.maxX() - image.width, box.y() + (h - image.height) / 2, image.width, image.height);
    case ContentMode::TopLeft: return Rect(box.x(), box.y(), image.width, image.height);
    case ContentMode::TopRight: return Rect(box.maxX() - image.width, box.y(), image.width, image.height);
    case ContentMode::BottomLeft: return Rect(box.x(), box.maxY() - image.height, image.width, image.height);
    case ContentMode::BottomRight: return Rect(box.maxX() - image.width, box.maxY() - image.height, image.width, image.height);
    }
    return box;
}
}  // namespace internal

struct LayerRenderer {
    // Paints a layer in its own coordinates, with the top left corner at 0,0: background, image,
    // subviews, then the border on top of them.
    static void content(const View& view, Canvas& canvas, const LayerValues& values,
                        const internal::FrameFilter* filter = nullptr) {
        const Layer& layer = view.layer();
        const Rect local(0, 0, values.bounds.width(), values.bounds.height());
        const double radius = values.cornerRadius;
        if (!values.backgroundColor.isClear()) {
            canvas.setFillColor(values.backgroundColor);
            canvas.beginPath();
            canvas.addRoundedRect(local, radius);
            canvas.fillPath();
        }
        // Limits the clip and the scroll offset below to the image and subviews; the border is
        // stroked after the restore and is not clipped by this layer's own mask.
        canvas.save();
        if (layer.masksToBounds()) {
            canvas.beginPath();
            canvas.addRoundedRect(local, radius);
            canvas.clip();
        }
        // An image set on the layer replaces what the view drew itself.
        if (const ImagePtr& image = layer.contents() ? layer.contents() : view.drawnContents()) {
            canvas.drawImage(*image, internal::contentPlacement(view.contentMode(), image->size(), local));
        }
        // Scrolls the subviews by the bounds origin. It comes after the background and image,
        // which therefore stay in place.
        canvas.translate(-values.bounds.x(), -values.bounds.y());
        for (const auto& sub : view.subviews()) render(*sub, canvas, filter);
        canvas.restore();
        if (values.borderWidth > 0 && !layer.borderColor().isClear()) {
            canvas.save();
            canvas.setStrokeColor(layer.borderColor());
            canvas.setLineWidth(values.borderWidth);
            canvas.beginPath();
            // A stroke is centred on its path, so moving the path in by half the width keeps the
            // border inside the layer. Width 2 and radius 8 give an inset of 1 and a radius of 7.
            canvas.addRoundedRect(local.insetBy(values.borderWidth / 2, values.borderWidth / 2),
                                  std::max(0.0, radius - values.borderWidth / 2));
            canvas.strokePath();
            canvas.restore();
        }
    }

    // Draws a view and its subtree into the parent's coordinates. A hidden or fully transparent
    // layer ends the descent, so its subviews are not drawn either.
    static void render(const View& view, Canvas& canvas, const internal::FrameFilter* filter = nullptr) {
        const Layer& layer = view.layer();
        if (layer.isHidden()) return;
        const internal::FrameValues* taken = nullptr;
        if (filter) {
            bool draw = true;
            // The filter can skip this subtree or supply values taken beforehand; when it gives
            // none, the live animation values are used.
            taken = filter->valuesFor(view, draw);
            if (!draw) return;
        }
        const LayerValues values = taken ? taken->values : layer.presentation();
        const Layer::TransitionState transition = taken ? taken->transition : layer.transitionState();
        const double opacity = values.opacity * transition.fade;
        if (opacity <= 0) return;
        canvas.save();
        // The position is the layer's centre, so the transform must come between the two
        // translations to turn and scale about that centre. Position (100,50) with size 40 by 20
        // puts the untransformed top left corner at (80,40).
        canvas.translate(values.position.x + transition.offset.x, values.position.y + transition.offset.y);
        if (!values.transform.isIdentity()) canvas.concat(values.transform);
        canvas.translate(-values.bounds.width() / 2, -values.bounds.height() / 2);
        const bool shadow = values.shadowOpacity > 0 && !layer.masksToBounds() && !layer.shadowColor().isClear();
        // Opacity and shadow apply to the layer and its subviews as one picture. Without the
        // group, overlapping subviews would show through one another and cast separate shadows.
        const bool group = opacity < 1 || shadow;
        if (group) {
            canvas.setAlpha(opacity);
            if (shadow) {
                const Color color = layer.shadowColor().withAlpha(layer.shadowColor().alpha() * values.shadowOpacity);
                // With a path, the shadow is painted by itself from that rectangle, and the
                // restore drops the shadow setting before the group begins, so the content does
                // not cast a second one.
                if (layer.shadowPath()) {
                    canvas.save();
                    canvas.setShadow(layer.shadowOffset(), layer.shadowRadius(), color);
                    canvas.beginPath();
                    canvas.addRoundedRect(*layer.shadowPath(), values.cornerRadius);
                    canvas.fillPathShadow();
                    canvas.restore();
                } else {
                    canvas.setShadow(layer.shadowOffset(), layer.shadowRadius(), color);
                }
            }
            canvas.beginTransparencyLayer();
        }
        content(view, canvas, values, filter);
        if (group) canvas.endTransparencyLayer();
        canvas.restore();
    }
};

// Lays out and displays the tree first, so pending drawing is included. It then paints the content
// at the canvas origin, leaving out this layer's own position, transform, opacity and shadow;
// subviews keep theirs.
void Layer::renderInContext(Canvas& canvas) {
    internal::layoutAndDisplayTree(view_, canvas.scale());
    LayerRenderer::content(view_, canvas, presentation());
}

namespace internal {
void renderViewTree(const View& view, Canvas& canvas) { LayerRenderer::render(view, canvas); }
void renderViewTree(const View& view, Canvas& canvas, const FrameFilter& filter) {
    LayerRenderer::render(view, canvas, &filter);
}
}  // namespace internal

}  // namespace ui
