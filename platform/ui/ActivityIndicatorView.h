// Activity indicators (the turning spinner) and progress bars.
#pragma once

#include "platform/ui/View.h"

#include <optional>

namespace ui {

enum class ActivityIndicatorViewStyle { WhiteLarge, White, Gray };

// Twelve spokes turning in steps while animating; 37 x 37 points in the large style,
// 20 x 20 otherwise.
class ActivityIndicatorView : public View {
public:
    explicit ActivityIndicatorView(ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::White);
    explicit ActivityIndicatorView(const Rect& frame);

    ActivityIndicatorViewStyle activityIndicatorViewStyle() const { return style_; }
    void setActivityIndicatorViewStyle(ActivityIndicatorViewStyle style);
    // The spokes' colour (none: white, or grey in the gray style).
    const std::optional<Color>& color() const { return color_; }
    void setColor(const std::optional<Color>& color);
    // Hidden while stopped (yes at first).
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }

    Size sizeThatFits(Size size) const override;
    void drawRect(Canvas& canvas, const Rect& rect) override;

private:
    ActivityIndicatorViewStyle style_;
    std::optional<Color> color_;
    bool hidesWhenStopped_ = true;
    bool animating_ = false;
};

enum class ProgressViewStyle { Default, Bar };

// A track with a filled part from 0 to 1.
class ProgressView : public View {
public:
    explicit ProgressView(ProgressViewStyle style = ProgressViewStyle::Default);
    explicit ProgressView(const Rect& frame);

    ProgressViewStyle progressViewStyle() const { return style_; }
    void setProgressViewStyle(ProgressViewStyle style);
    // Clamped to 0...1.
    double progress() const { return progress_; }
    void setProgress(double progress, bool animated = false);
    const std::optional<Color>& progressTintColor() const { return progressTint_; }
    void setProgressTintColor(const std::optional<Color>& color);
    const std::optional<Color>& trackTintColor() const { return trackTint_; }
    void setTrackTintColor(const std::optional<Color>& color);

    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    void drawRect(Canvas& canvas, const Rect& rect) override;

private:
    ProgressViewStyle style_;
    double progress_ = 0;
    std::optional<Color> progressTint_;
    std::optional<Color> trackTint_;
    std::shared_ptr<View> fill_;
};

}  // namespace ui
