/*
 * Keeps a still image, a highlighted one and a list of animation images, and puts the one that
 * applies into the layer's contents. The setters go through showCurrent(), which does nothing
 * during an animation; stopAnimating() clears the flag before calling it, so a change made
 * meanwhile shows at the end.
 */
#include "platform/ui/ImageView.h"

namespace ui {

using foundation::RunLoop;

ImageView::ImageView() { setUserInteractionEnabled(false); }

ImageView::ImageView(const Rect& frame) : ImageView() { setFrame(frame); }

ImageView::ImageView(ImagePtr image, ImagePtr highlightedImage) : ImageView() {
    if (image) setFrame(Rect(Point{}, image->size()));
    image_ = std::move(image);
    highlightedImage_ = std::move(highlightedImage);
    showCurrent();
}

ImageView::~ImageView() = default;

void ImageView::setImage(ImagePtr image) {
    image_ = std::move(image);
    showCurrent();
}

void ImageView::setHighlightedImage(ImagePtr image) {
    highlightedImage_ = std::move(image);
    showCurrent();
}

void ImageView::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    showCurrent();
}

void ImageView::showCurrent() {
    if (animating_) return;
    layer().setContents(highlighted_ && highlightedImage_ ? highlightedImage_ : image_);
}

void ImageView::setAnimationImages(std::vector<ImagePtr> images) {
    // Remembered because stopAnimating() clears the flag. A running animation starts over with the
    // new images; an empty list leaves the still image showing.
    const bool wasAnimating = animating_;
    stopAnimating();
    animationImages_ = std::move(images);
    if (wasAnimating) startAnimating();
}

void ImageView::startAnimating() {
    if (animationImages_.empty()) return;
    // A second start begins again at the first image; without the cancel, two timers would advance
    // the same frame counter.
    RunLoop::main().cancelAll(timers_);
    animating_ = true;
    frame_ = 0;
    loops_ = 0;
    // Ten images over 2 seconds give a step of 0.2 seconds.
    const double step = animationDuration_ > 0 ? animationDuration_ / animationImages_.size() : 1.0 / 30;
    showFrame();
    RunLoop::main().schedule(timers_, "frames", step, [this] {
        if (++frame_ >= animationImages_.size()) {
            frame_ = 0;
            // Loops are counted only under a positive repeat count. With 3 images and a count of
            // 2, the third tick goes back to the first image and the sixth stops.
            if (animationRepeatCount_ > 0 && ++loops_ >= animationRepeatCount_) {
                stopAnimating();
                return;
            }
        }
        showFrame();
    }, step);
}

void ImageView::stopAnimating() {
    if (!animating_) return;
    RunLoop::main().cancelAll(timers_);
    animating_ = false;
    showCurrent();
}

void ImageView::showFrame() {
    if (frame_ < animationImages_.size()) layer().setContents(animationImages_[frame_]);
}

Size ImageView::sizeThatFits(Size) const { return image_ ? image_->size() : Size{}; }

}  // namespace ui
