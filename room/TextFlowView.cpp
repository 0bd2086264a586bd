/*
 * Draws one line of text and, when it is wider than the view was at creation, moves it by a
 * repeating timer. Setting a text measures it and may start the timer; each tick shifts xOffset_
 * and asks for a redraw, and drawRect paints as many copies as the width needs. Coming back to a
 * window restarts the timer from the offset where it stopped.
 */
#include "room/TextFlowView.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/Screen.h"

#include <cstdlib>

namespace {

// Scrolling copies use this face from system version 7 on (the label's own font when the
// face is not installed).
constexpr const char* kFlowFace = "AmericanTypewriter";
constexpr double kFlowFaceSize = 18;

bool systemSevenOrLater() { return std::atof(ui::Device::currentDevice().systemVersion().c_str()) >= 7.0; }

}  // namespace

TextFlowView::TextFlowView(const ui::Rect& frame, const std::string& text)
    : ui::View(frame), font_(ui::Font::system(kFontSize)), frameAtCreation_(frame) {
    setBackgroundColor(ui::Color::clearColor());
    textCon_ = text;
    measure();
    if (textSize_.width > frameAtCreation_.width()) {
        needFlow_ = true;
        startRun();
    }
}

TextFlowView::~TextFlowView() { cancelRun(); }

void TextFlowView::measure() { textSize_ = font_.sizeOf(textCon_, ui::Size{10000, 100}, ui::LineBreakMode::WordWrap); }

void TextFlowView::setText(const std::string& text) {
    textCon_ = text;
    measure();
    if (textSize_.width > frameAtCreation_.width()) {
        needFlow_ = true;
        startRun();
    } else {
        setNeedsDisplay();
    }
}

void TextFlowView::startRun() {
    // Two live timers would double the speed, so a running one is cancelled first.
    cancelRun();
    timer_ = foundation::RunLoop::main().schedule(token_, "flow", kTick, [this] { scrollStep(); }, kTick);
}

void TextFlowView::cancelRun() {
    if (timer_ == 0) return;
    foundation::RunLoop::main().cancel(timer_);
    timer_ = 0;
}

void TextFlowView::scrollStep() {
    xOffset_ -= kStep;
    // For a 300-point text the offset goes from -300 to 30, just where the next copy stood, so the
    // loop shows no jump.
    if (xOffset_ + textSize_.width <= 0) xOffset_ += textSize_.width + kGap;
    setNeedsDisplay();
}

void TextFlowView::didMoveToWindow() {
    ui::View::didMoveToWindow();
    if (!window())
        cancelRun();
    else if (needFlow_ && timer_ == 0)
        startRun();
}

void TextFlowView::drawRect(ui::Canvas& canvas, const ui::Rect&) {
    if (textCon_.empty()) return;
    const double width = bounds().width(), height = bounds().height();
    canvas.setFillColor(ui::Color::whiteColor());
    const double y = (height - textSize_.height) / 2;
    if (!needFlow_) {
        canvas.drawText(textCon_, ui::Rect((width - textSize_.width) / 2, y, width, height), font_);
        return;
    }
    const std::string& version = ui::Device::currentDevice().systemVersion();
    // The face is looked up again only when the system version changes, not on each 0.03 s step.
    if (!faceChosen_ || version != faceVersion_) {
        faceChosen_ = true;
        faceVersion_ = version;
        face_ = systemSevenOrLater() ? ui::Font::named(kFlowFace, kFlowFaceSize) : std::nullopt;
    }
    const ui::Font& drawn = face_ ? *face_ : font_;
    // In a 200-point view with a 300-point text, offset -200 gives copies at -200 and 130; the
    // next, at 460, is past the edge.
    for (double x = xOffset_; x <= width; x += textSize_.width + kGap) {
        canvas.drawText(textCon_, ui::Rect(x, y, width - x, height - y), drawn, layouts_);
        // A step of zero or less would never get past the right edge.
        if (textSize_.width + kGap <= 0) break;
    }
}
