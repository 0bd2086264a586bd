/*
 * Works out what an animation shows at a given moment and decides when a transaction's completion
 * runs. An animation's local time places elapsed time inside one repetition; timing functions bend
 * a fraction into progress, and interpolation mixes two values by such a fraction. Transactions
 * share one stack of frames, each holding a completion group: begin pushes a frame, and commit
 * removes the innermost explicit one and closes its group. A group fires once, when it is closed
 * and nothing in it is pending, so either the closing or the last stop can set it off.
 */
#include "platform/ui/Animation.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/internal/AnimationEngine.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

double lerp(double a, double b, double f) { return a + (b - a) * f; }
}  // namespace

// Timing ---------------------------------------------------------------------------------

double TimingFunction::evaluate(double t) const {
    t = std::clamp(t, 0.0, 1.0);
    // With both control points on the diagonal, x(s) equals y(s), so the search would only give t
    // back.
    if (x1_ == y1_ && x2_ == y2_) return t;  // linear
    auto bezier = [](double p1, double p2, double s) {
        double u = 1 - s;
        return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
    };
    // Find s with x(s) = t by bisection (x is monotonic), then return y(s).
    double lo = 0, hi = 1, s = t;
    // Sixty halvings narrow the interval to about the precision of a double, so no tolerance test
    // is needed.
    for (int i = 0; i < 60; ++i) {
        s = (lo + hi) / 2;
        if (bezier(x1_, x2_, s) < t) lo = s;
        else hi = s;
    }
    return bezier(y1_, y2_, s);
}

// Speed is left out here because localTime scales the elapsed time before comparing it with this
// length. A duration of 0.25 with autoreverse and a repeat count of 3 gives 0.25 * 2 * 3 = 1.5.
double Animation::activeDuration(double inherited) const {
    if (std::isinf(repeatCount)) return std::numeric_limits<double>::infinity();
    const double repeats = repeatCount > 0 ? repeatCount : 1;
    return simpleDuration(inherited) * (autoreverses ? 2 : 1) * repeats;
}

std::optional<double> Animation::localTime(double t, double inherited) const {
    const double rate = speed > 0 ? speed : 1;
    // The begin time comes off before scaling, so speed does not shorten the delay: with begin
    // time 1 and speed 2, t = 1.5 gives 1.
    double tt = (t - beginTime) * rate;
    const bool holdsBefore = fillMode == FillMode::Backwards || fillMode == FillMode::Both;
    const bool holdsAfter = fillMode == FillMode::Forwards || fillMode == FillMode::Both;
    if (tt < 0) {
        if (!holdsBefore) return std::nullopt;
        tt = 0;
    }
    const double simple = simpleDuration(inherited);
    const double active = activeDuration(inherited);
    if (tt >= active) {
        if (tt > active && !holdsAfter) return std::nullopt;
        // An autoreversing animation ends back where it started, so its last value is the one at
        // time 0.
        return autoreverses ? 0.0 : simple;
    }
    const double iteration = simple * (autoreverses ? 2 : 1);
    double m = std::fmod(tt, iteration);
    // The second half of an iteration counts back down: with a simple duration of 1, a time of 1.5
    // becomes 2 - 1.5 = 0.5.
    if (autoreverses && m > simple) m = iteration - m;
    return m;
}

BasicAnimation BasicAnimation::make(const std::string& keyPath) {
    BasicAnimation a;
    a.keyPath = keyPath;
    return a;
}

KeyframeAnimation KeyframeAnimation::make(const std::string& keyPath) {
    KeyframeAnimation a;
    a.keyPath = keyPath;
    return a;
}

// Copies deeply, cloning each child so that the two groups share no animation objects; null
// children are dropped.
AnimationGroup::AnimationGroup(const AnimationGroup& other) : Animation(other) {
    for (const auto& child : other.animations)
        if (child) animations.push_back(std::shared_ptr<Animation>(child->clone()));
}

std::unique_ptr<Animation> AnimationGroup::clone() const { return std::make_unique<AnimationGroup>(*this); }

// Values ---------------------------------------------------------------------------------

AnimationValue interpolate(const AnimationValue& from, const AnimationValue& to, double f) {
    // Values of different types cannot be mixed, so the result jumps from one to the other
    // halfway.
    if (from.index() != to.index()) return f < 0.5 ? from : to;
    if (auto* a = std::get_if<double>(&from)) return lerp(*a, std::get<double>(to), f);
    if (auto* a = std::get_if<Point>(&from)) {
        const Point& b = std::get<Point>(to);
        return Point{lerp(a->x, b.x, f), lerp(a->y, b.y, f)};
    }
    if (auto* a = std::get_if<Size>(&from)) {
        const Size& b = std::get<Size>(to);
        return Size{lerp(a->width, b.width, f), lerp(a->height, b.height, f)};
    }
    if (auto* a = std::get_if<Rect>(&from)) {
        const Rect& b = std::get<Rect>(to);
        return Rect(lerp(a->x(), b.x(), f), lerp(a->y(), b.y(), f), lerp(a->width(), b.width(), f),
                    lerp(a->height(), b.height(), f));
    }
    // Transforms are blended by scale, angle and offset rather than entry by entry, which would
    // collapse a half turn to a zero matrix at its midpoint. Going from 170 to -170 degrees, the
    // difference of -340 becomes 20, so the midpoint is 180 and not 0.
    if (auto* a = std::get_if<AffineTransform>(&from)) {
        const internal::TransformParts x = internal::decomposeTransform(*a);
        const internal::TransformParts y = internal::decomposeTransform(std::get<AffineTransform>(to));
        // Turn the short way round.
        double delta = y.angle - x.angle;
        while (delta > kPi) delta -= 2 * kPi;
        while (delta < -kPi) delta += 2 * kPi;
        return internal::composeTransform({lerp(x.sx, y.sx, f), lerp(x.sy, y.sy, f), x.angle + delta * f, lerp(x.tx, y.tx, f),
                        lerp(x.ty, y.ty, f)});
    }
    const Color& a = std::get<Color>(from);
    const Color& b = std::get<Color>(to);
    if (a.isPattern() || b.isPattern()) return f < 0.5 ? a : b;
    return Color::rgb(lerp(a.red(), b.red(), f), lerp(a.green(), b.green(), f), lerp(a.blue(), b.blue(), f),
                      lerp(a.alpha(), b.alpha(), f));
}

// Mismatched types leave the first value unchanged. For transforms, adding means concatenation,
// where order matters.
AnimationValue addValues(const AnimationValue& a, const AnimationValue& b) {
    if (a.index() != b.index()) return a;
    if (auto* x = std::get_if<double>(&a)) return *x + std::get<double>(b);
    if (auto* x = std::get_if<Point>(&a)) return *x + std::get<Point>(b);
    if (auto* x = std::get_if<Size>(&a)) {
        const Size& y = std::get<Size>(b);
        return Size{x->width + y.width, x->height + y.height};
    }
    if (auto* x = std::get_if<Rect>(&a)) {
        const Rect& y = std::get<Rect>(b);
        return Rect(x->x() + y.x(), x->y() + y.y(), x->width() + y.width(), x->height() + y.height());
    }
    if (auto* x = std::get_if<AffineTransform>(&a)) return AffineTransform::concat(std::get<AffineTransform>(b), *x);
    const Color& x = std::get<Color>(a);
    const Color& y = std::get<Color>(b);
    return Color::rgb(x.red() + y.red(), x.green() + y.green(), x.blue() + y.blue(), x.alpha() + y.alpha());
}

AnimationValue subtractValues(const AnimationValue& a, const AnimationValue& b) {
    if (a.index() != b.index()) return a;
    if (auto* x = std::get_if<double>(&a)) return *x - std::get<double>(b);
    if (auto* x = std::get_if<Point>(&a)) return *x - std::get<Point>(b);
    if (auto* x = std::get_if<Size>(&a)) {
        const Size& y = std::get<Size>(b);
        return Size{x->width - y.width, x->height - y.height};
    }
    if (auto* x = std::get_if<Rect>(&a)) {
        const Rect& y = std::get<Rect>(b);
        return Rect(x->x() - y.x(), x->y() - y.y(), x->width() - y.width(), x->height() - y.height());
    }
    // Concatenating the inverse on the same side as addValues puts b lets a later addition of b
    // give a back, provided b can be inverted.
    if (auto* x = std::get_if<AffineTransform>(&a))
        return AffineTransform::concat(std::get<AffineTransform>(b).inverted(), *x);
    const Color& x = std::get<Color>(a);
    const Color& y = std::get<Color>(b);
    return Color::rgb(x.red() - y.red(), x.green() - y.green(), x.blue() - y.blue(), x.alpha() - y.alpha());
}

// Transactions ---------------------------------------------------------------------------

namespace internal {

// One unfinished animation makes the whole group report unfinished. Before the group is closed,
// reaching zero does not fire it, since more animations may still join.
void CompletionGroup::stopped(bool finished) {
    if (!finished) allFinished_ = false;
    if (pending_ > 0) --pending_;
    if (closed_ && pending_ == 0) fire();
}

void CompletionGroup::close() {
    if (closed_) return;
    closed_ = true;
    if (pending_ == 0) {
        // The posted call holds a reference because the frame that owned the group may be gone by
        // then. Posting also keeps the handler from running inside close, while a caller is still
        // working on the stack.
        auto self = shared_from_this();
        foundation::RunLoop::main().post([self] { self->fire(); });
    }
}

void CompletionGroup::fire() {
    // A stop arriving between close and its posted call can get here first; the flag makes the
    // second call do nothing. The handler is moved out before it runs, so the group no longer
    // holds on to what it captured.
    if (fired_) return;
    fired_ = true;
    auto handler = std::move(done);
    done = nullptr;
    if (handler) handler(allFinished_);
}

std::vector<TransactionFrame>& transactionStack() {
    // Never deleted, so the stack stays usable while other static objects are destroyed at exit.
    static auto* stack = new std::vector<TransactionFrame>();
    return *stack;
}

std::vector<std::shared_ptr<CompletionGroup>> openCompletionGroups() {
    std::vector<std::shared_ptr<CompletionGroup>> groups;
    for (auto& frame : transactionStack()) groups.push_back(frame.group);
    return groups;
}

double animationClock() { return foundation::RunLoop::main().now(); }

TransformParts decomposeTransform(const AffineTransform& t) {
    double sx = std::hypot(t.a, t.b);
    double angle = sx > 0 ? std::atan2(t.b, t.a) : 0;
    // Dividing the determinant by sx keeps its sign, so a mirrored transform gets a negative sy.
    // For a = 0, b = 2, c = -3, d = 0 this gives sx = 2, an angle of 90 degrees and sy = 3. Skew
    // has no part of its own and is lost.
    double sy = sx > 0 ? (t.a * t.d - t.b * t.c) / sx : std::hypot(t.c, t.d);
    return {sx, sy, angle, t.tx, t.ty};
}

AffineTransform composeTransform(const TransformParts& parts) {
    AffineTransform t =
        AffineTransform::concat(AffineTransform::scale(parts.sx, parts.sy), AffineTransform::rotation(parts.angle));
    t.tx = parts.tx;
    t.ty = parts.ty;
    return t;
}

namespace {
// The transaction that setCompletionBlock outside begin/commit opens: it closes at the
// end of the current turn of the run loop.
TransactionFrame& currentFrame() {
    // The returned reference is good only until the stack next changes.
    auto& stack = transactionStack();
    if (stack.empty()) {
        TransactionFrame frame;
        frame.implicit = true;
        stack.push_back(frame);
        foundation::RunLoop::main().post([] {
            auto& s = transactionStack();
            for (auto it = s.begin(); it != s.end(); ++it) {
                // Searched for by flag, since explicit transactions still open may lie above it.
                // There is at most one, because it is made only when the stack is empty.
                if (it->implicit) {
                    it->group->close();
                    s.erase(it);
                    break;
                }
            }
        });
    }
    return stack.back();
}
}  // namespace

}  // namespace internal

double currentMediaTime() { return internal::animationClock(); }

void Transaction::begin() { internal::transactionStack().push_back(internal::TransactionFrame{}); }

void Transaction::commit() {
    auto& stack = internal::transactionStack();
    // The implicit transaction is not closed by an explicit commit.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if (!it->implicit) {
            // Keeps the group alive once its frame is erased.
            auto group = it->group;
            stack.erase(std::next(it).base());
            group->close();
            return;
        }
    }
}

// Replaces any completion set earlier in the same transaction. The finished flag is dropped, so
// the block also runs when animations were removed early.
void Transaction::setCompletionBlock(std::function<void()> completion) {
    internal::currentFrame().group->done = [completion = std::move(completion)](bool) {
        if (completion) completion();
    };
}

void Transaction::setDisableActions(bool disable) { internal::currentFrame().disableActions = disable; }

// One disabling frame at any depth is enough: an inner transaction that sets false does not lift
// an outer true.
bool Transaction::disableActions() {
    for (const auto& frame : internal::transactionStack())
        if (frame.disableActions) return true;
    return false;
}

}  // namespace ui
