/*
 * Draws a black backdrop and, on the first draw, adds the photo at its starting rectangle and
 * animates it to the middle. The end of a touch plays the way back while the layer fades, then
 * detaches it.
 */
#include "widgets/XXYPhotoAnimation.h"

#include "platform/ui/Canvas.h"

XXYPhotoAnimation::XXYPhotoAnimation(const ui::Rect& frame, ui::ImagePtr image, const ui::Rect& pointRect)
    : ui::View(frame), photoImage_(std::move(image)), photoRect_(pointRect) {}

ui::Size XXYPhotoAnimation::zoomedSize() const {
    const ui::Size image = photoImage_ ? photoImage_->size() : ui::Size{};
    const ui::Rect b = bounds();
    // Each side is decided by itself: in bounds of 375 by 667, a 1000 by 500 picture becomes 300
    // by 500.
    return {image.width > b.width() ? 300 : image.width, image.height > b.height() ? b.height() - 20 : image.height};
}

void XXYPhotoAnimation::drawRect(ui::Canvas& canvas, const ui::Rect&) {
    const ui::Rect b = bounds();
    canvas.drawRadialGradient({{0, ui::Color::blackColor()}, {1, ui::Color::blackColor()}},
                              ui::Point{b.midX(), b.midY()}, 0, ui::Point{b.midX(), b.midY()},
                              std::max(b.width(), b.height()), ui::kGradientDrawsAfterEnd);
    // drawRect can run again at each redraw; the existing image view marks the zoom as started, so
    // it isn't added or animated twice.
    if (photoImageView_) return;
    photoImageView_ = std::make_shared<ui::ImageView>(photoRect_);
    photoImageView_->setImage(photoImage_);
    addSubview(photoImageView_);
    const ui::Size zoomed = zoomedSize();
    ui::View::animate(kZoomDuration, [this, zoomed] {
        photoImageView_->setFrame(ui::Rect(photoRect_.origin, zoomed));
        // The frame set above still has the starting origin, so the centre must be set after it.
        photoImageView_->setCenter(ui::Point{bounds().midX(), bounds().midY()});
    });
}

void XXYPhotoAnimation::touchesBegan(const ui::TouchSet&, const ui::Event&) {}

void XXYPhotoAnimation::touchesEnded(const ui::TouchSet&, const ui::Event&) {
    setAlpha(1);
    std::weak_ptr<ui::View> weak = weak_from_this();
    ui::View::animate(
        kZoomDuration,
        [this] {
            setAlpha(0);
            if (photoImageView_) photoImageView_->setFrame(photoRect_);
        },
        [weak](bool) {
            // The weak pointer makes this a no-op when the layer was released during the
            // animation.
            if (auto self = weak.lock()) self->removeFromSuperview();
        });
}
