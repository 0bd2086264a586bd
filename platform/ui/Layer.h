// The visual side of a view: geometry, opacity, corner radius and clipping, border,
// shadow, background colour, an image as content, and the animations that run on it.
// Every view has exactly one layer; view properties (frame, alpha, background colour)
// are views onto it.
#pragma once

#include "platform/ui/Animation.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class Canvas;
class View;

// The animatable values of a layer.
struct LayerValues {
    Point position;
    Rect bounds;
    AffineTransform transform;
    double opacity = 1;
    Color backgroundColor = Color::clearColor();
    double cornerRadius = 0;
    double borderWidth = 0;
    double shadowOpacity = 0;
};

class Layer {
public:
    explicit Layer(View& view);
    ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    View& view() const { return view_; }

    // Model values. position is the centre of the layer in its superlayer's bounds.
    Point position() const { return model_.position; }
    void setPosition(Point position);
    Rect bounds() const { return model_.bounds; }
    void setBounds(const Rect& bounds);
    const AffineTransform& transform() const { return model_.transform; }
    void setTransform(const AffineTransform& transform);
    double opacity() const { return model_.opacity; }
    void setOpacity(double opacity);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    const Color& backgroundColor() const { return model_.backgroundColor; }
    void setBackgroundColor(const Color& color);

    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool masks);
    // Rounds the background and border; content and sublayers too when masking to bounds.
    double cornerRadius() const { return model_.cornerRadius; }
    void setCornerRadius(double radius);
    double borderWidth() const { return model_.borderWidth; }
    void setBorderWidth(double width);
    const Color& borderColor() const { return borderColor_; }
    void setBorderColor(const Color& color);

    // A blurred shadow of the layer's content (or of the shadow path), under it. Not drawn
    // when the layer masks to its bounds.
    const Color& shadowColor() const { return shadowColor_; }
    void setShadowColor(const Color& color);
    double shadowOpacity() const { return model_.shadowOpacity; }
    void setShadowOpacity(double opacity);
    Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(Size offset);
    double shadowRadius() const { return shadowRadius_; }
    void setShadowRadius(double radius);
    // A rectangle in the layer's coordinates (rounded by the corner radius) whose shadow is
    // drawn instead of the content's.
    const std::optional<Rect>& shadowPath() const { return shadowPath_; }
    void setShadowPath(const std::optional<Rect>& path);

    // An image shown over the background, placed by the view's content mode.
    const ImagePtr& contents() const { return contents_; }
    void setContents(ImagePtr image);

    // The layer's clock. Its local time is (parent time - beginTime) * speed + timeOffset,
    // where the parent time is the superlayer's local time and, for a layer without one,
    // the media time (currentMediaTime()). A speed of 0 stops the clock at timeOffset.
    // These values say what time it is for the layer; running animations keep the main
    // run loop's clock.
    double speed() const { return speed_; }
    void setSpeed(double speed) { speed_ = speed; }
    double timeOffset() const { return timeOffset_; }
    void setTimeOffset(double offset) { timeOffset_ = offset; }
    double beginTime() const { return beginTime_; }
    void setBeginTime(double time) { beginTime_ = time; }
    // The layer's local time at the given media time.
    double convertTime(double mediaTime) const;

    // Animations. The layer keeps a copy; an animation added under a key in use replaces
    // the one there (which stops, not finished).
    void addAnimation(const Animation& animation, const std::string& key);
    void removeAnimation(const std::string& key);
    void removeAllAnimations();
    const Animation* animationForKey(const std::string& key) const;
    std::vector<std::string> animationKeys() const;
    bool hasAnimations() const { return !running_.empty(); }
    // Layers with animations, in or out of a window: none means no tree has any.
    static int animatedLayers();

    // The values shown at this moment of the main run loop's clock.
    LayerValues presentation() const;
    // Fade (0..1) and slide (points) of a transition running now.
    struct TransitionState {
        double fade = 1;
        Point offset;
    };
    TransitionState transitionState() const;

    // Draws the layer and its sublayers (the view's subviews) into the canvas, in the
    // layer's own coordinates; pending layout and drawing are done first.
    void renderInContext(Canvas& canvas);

    // Values of animatable properties by key path (see PropertyAnimation): the model's,
    // and what shows now.
    std::optional<AnimationValue> valueForKeyPath(const std::string& keyPath) const;
    std::optional<AnimationValue> presentationValueForKeyPath(const std::string& keyPath) const;

    // Animations started by view animation blocks that block touches while they run.
    bool blocksInteraction() const;

    struct Running;  // private to the animation engine

private:
    friend struct AnimationEngine;
    void changed();
    // Counts the layer in or out of animatedLayers() after running_ changed.
    void runningChanged(bool hadAnimations);

    View& view_;
    LayerValues model_;
    bool hidden_ = false;
    bool masksToBounds_ = false;
    Color borderColor_ = Color::blackColor();
    Color shadowColor_ = Color::blackColor();
    Size shadowOffset_{0, -3};
    double shadowRadius_ = 3;
    std::optional<Rect> shadowPath_;
    ImagePtr contents_;
    std::vector<std::shared_ptr<Running>> running_;
    double speed_ = 1;
    double timeOffset_ = 0;
    double beginTime_ = 0;
};

}  // namespace ui
