// The splash's progress bar: setting a value does not jump there; the value the bar shows
// (what progress() reads) climbs by 0.01 every 0.008 s, from 0 at first, until it reaches
// the value set. Main thread; the climb runs on the main run loop's clock.
#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/ui/ActivityIndicatorView.h"

class LMProgressView : public ui::ProgressView {
public:
    static constexpr double kStep = 0.01;
    static constexpr double kStepInterval = 0.008;

    explicit LMProgressView(const ui::Rect& frame);
    ~LMProgressView() override;

    // The value shown now.
    double progress() const { return shown_; }
    // The value the bar climbs to (clamped to 0...1).
    double targetProgress() const { return target_; }
    void setProgress(double progress);

private:
    void step();

    double shown_ = 0;
    double target_ = 0;
    foundation::OwnerToken token_;
};
