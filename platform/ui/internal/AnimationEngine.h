// Shared state of the animation machinery: completion groups (transactions and view
// animation blocks) and the stack of open transactions. Private to the UI layer.
#pragma once

#include "platform/ui/Animation.h"
#include "platform/ui/Layer.h"

#include <functional>
#include <memory>
#include <vector>

namespace ui::internal {

// Counts the animations of one transaction or view animation block; once it is closed
// and all of them stopped, `done` runs once with whether all of them finished.
class CompletionGroup : public std::enable_shared_from_this<CompletionGroup> {
public:
    std::function<void(bool finished)> done;

    void add() { ++pending_; }
    // One animation stopped; runs `done` when it was the last one of a closed group.
    void stopped(bool finished);
    // No more animations join; with none pending, `done` is posted to the run loop.
    void close();
    bool isClosed() const { return closed_; }

private:
    void fire();
    int pending_ = 0;
    bool allFinished_ = true;
    bool closed_ = false;
    bool fired_ = false;
};

struct TransactionFrame {
    std::shared_ptr<CompletionGroup> group = std::make_shared<CompletionGroup>();
    bool disableActions = false;
    bool implicit = false;
};

// Open transactions, innermost last.
std::vector<TransactionFrame>& transactionStack();
// The groups an animation added now belongs to (every open transaction).
std::vector<std::shared_ptr<CompletionGroup>> openCompletionGroups();
double animationClock();

// A transform as scale, rotation and translation: the parts that key paths such as
// "transform.scale.x" address and that transform animations interpolate one by one.
struct TransformParts {
    double sx, sy, angle, tx, ty;
};
TransformParts decomposeTransform(const AffineTransform& t);
AffineTransform composeTransform(const TransformParts& parts);

}  // namespace ui::internal

namespace ui {

// Adding, timing and stopping the animations of layers, and what they show.
struct AnimationEngine {
    // Starts a copy of the animation now; `blocksInteraction` keeps touches off the view
    // while it runs (view animation blocks without AllowUserInteraction).
    static std::shared_ptr<Layer::Running> add(Layer& layer, const Animation& animation, const std::string& key,
                                               bool blocksInteraction);
    static void stop(const std::shared_ptr<Layer::Running>& running, bool finished);
    static void finishedRunning(Layer& layer, const std::shared_ptr<Layer::Running>& running);
    static void apply(const Animation& animation, double t, LayerValues& values, const LayerValues& model,
                      double inheritedDuration = 0.25);

    // How the layer's running animations move what it draws: not at all (opacity, colours,
    // corners, border, shadow, fades), only turning it about its centre, or otherwise.
    enum class Motion { None, Turning, Moving };
    static Motion motion(const Layer& layer);
    // Whether one of the layer's running animations changes its opacity (or fades it in).
    static bool fades(const Layer& layer);
};

}  // namespace ui
