/*
 * Draws a centred row of page pictures and turns touches into page changes. The setters store a
 * value and, in most cases, ask for a redraw; drawRect then places each picture with
 * squareForPage. The current page is kept within the page count, and a touch ends by sending the
 * value-changed action to the registered targets.
 */
#include "widgets/ImagePageControl.h"

#include "platform/ui/Canvas.h"

#include <algorithm>

ImagePageControl::ImagePageControl() : ui::Control(ui::Rect()) { setBackgroundColor(ui::Color::clearColor()); }

ImagePageControl::ImagePageControl(const ui::Rect&) : ImagePageControl() {}

std::shared_ptr<ImagePageControl> ImagePageControl::initWithType(int type) {
    auto control = std::make_shared<ImagePageControl>();
    control->type_ = type;
    return control;
}

void ImagePageControl::setFrame(const ui::Rect& frame) {
    // While the flag is up, setBounds lets calls through, so the base class can size the control
    // from its frame; at other times setBounds does nothing.
    settingFrame_ = true;
    ui::Control::setFrame(frame);
    settingFrame_ = false;
}

void ImagePageControl::setBounds(const ui::Rect& bounds) {
    if (settingFrame_) ui::Control::setBounds(bounds);
}

void ImagePageControl::setNumberOfPages(int pages) {
    numberOfPages_ = std::max(0, pages);
    // A smaller count pulls the current page back: page 4 of 5 becomes page 2 when 3 pages remain.
    // With no pages the upper limit is -1, and so is the current page until a later count lifts it
    // to 0.
    currentPage_ = std::min(std::max(currentPage_, 0), numberOfPages_ - 1);
    setNeedsDisplay();
    setHidden(hidesForSinglePage_ && numberOfPages_ <= 1);
}

void ImagePageControl::setCurrentPage(int page) {
    if (page == currentPage_) return;
    currentPage_ = std::min(std::max(page, 0), numberOfPages_ - 1);
    // With deferral on, the new page is stored but stays undrawn until updateCurrentPageDisplay is
    // called.
    if (!defersCurrentPageDisplay_) setNeedsDisplay();
}

void ImagePageControl::updateCurrentPageDisplay() {
    if (defersCurrentPageDisplay_) setNeedsDisplay();
}

void ImagePageControl::setHidesForSinglePage(bool hides) {
    hidesForSinglePage_ = hides;
    if (hides && numberOfPages_ <= 1) setHidden(true);
}

void ImagePageControl::setIndicatorDiameter(double diameter) {
    indicatorDiameter_ = diameter;
    setNeedsDisplay();
}

void ImagePageControl::setIndicatorSpace(double space) {
    indicatorSpace_ = space;
    setNeedsDisplay();
}

void ImagePageControl::setType(int type) {
    type_ = type;
    setNeedsDisplay();
}

void ImagePageControl::setOnColor(std::optional<ui::Color> color) {
    onColor_ = std::move(color);
    setNeedsDisplay();
}

void ImagePageControl::setOffColor(std::optional<ui::Color> color) {
    offColor_ = std::move(color);
    setNeedsDisplay();
}

ui::Size ImagePageControl::sizeForNumberOfPages(int pages) const {
    const double d = effectiveDiameter(), s = effectiveSpace();
    // Three pages with the default sizes need 3 * 4 + 2 * 12 = 36 by 8.
    return {pages * d + (pages - 1) * s, d + 4};
}

ui::Rect ImagePageControl::squareForPage(int page) const {
    const double d = effectiveDiameter(), s = effectiveSpace();
    const int n = numberOfPages_;
    const ui::Rect b = bounds();
    // Half the row's width is taken from the middle: in bounds 100 wide, three default pages start
    // at 50 - 18 = 32, and page 1 at 48.
    const double left = b.midX() - (d * n + s * (n - 1)) / 2;
    return ui::Rect(left + page * (d + s), b.midY() - d / 2, d, d);
}

void ImagePageControl::drawRect(ui::Canvas& canvas, const ui::Rect&) {
    canvas.save();
    canvas.setShouldAntialias(true);
    for (int page = 0; page < numberOfPages_; ++page) {
        const ui::ImagePtr& image = page == currentPage_ ? selectedImage_ : unselectedImage_;
        if (image) canvas.drawImage(*image, squareForPage(page));
    }
    canvas.restore();
}

void ImagePageControl::touchesEnded(const ui::TouchSet& touches, const ui::Event& event) {
    ui::Control::touchesEnded(touches, event);
    if (touches.empty()) return;
    const ui::Point at = touches.front()->locationInView(this);
    if (at.x < bounds().width() / 2) {
        setCurrentPage(std::max(currentPage_ - 1, 0));
    } else {
        setCurrentPage(std::min(currentPage_ + 1, numberOfPages_ - 1));
    }
    // Sent after the page is stored, and also when a touch at either end leaves the page
    // unchanged.
    sendActionsForControlEvents(ui::kControlEventValueChanged);
}
