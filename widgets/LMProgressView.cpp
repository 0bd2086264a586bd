/*
 * Moves the bar by a repeating main-loop timer that setProgress starts and step cancels on
 * arrival.
 */
#include "widgets/LMProgressView.h"

#include <algorithm>
#include <cmath>

LMProgressView::LMProgressView(const ui::Rect& frame) : ui::ProgressView(frame) { ui::ProgressView::setProgress(0); }

LMProgressView::~LMProgressView() = default;

void LMProgressView::setProgress(double progress) {
    target_ = std::clamp(progress, 0.0, 1.0);
    foundation::RunLoop::main().cancel(token_, "climb");
    // A target at or below the shown value starts no timer: at 0.6, setting 0.3 leaves the bar at
    // 0.6.
    if (shown_ < target_)
        foundation::RunLoop::main().schedule(
            token_, "climb", kStepInterval, [this] { step(); }, kStepInterval);
}

void LMProgressView::step() {
    // Whole steps, so that 100 of them reach 1 exactly.
    shown_ = std::min(target_, std::round((shown_ + kStep) / kStep) * kStep);
    ui::ProgressView::setProgress(shown_);
    if (shown_ >= target_) foundation::RunLoop::main().cancel(token_, "climb");
}
