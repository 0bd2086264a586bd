// Shows an image placed by the content mode; a highlighted image while highlighted; or a
// sequence of images as a frame animation on the main run loop's clock. Image views take
// no touches unless told to.
#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

#include <vector>

namespace ui {

class ImageView : public View {
public:
    ImageView();
    explicit ImageView(const Rect& frame);
    // Framed at the origin with the image's size.
    explicit ImageView(ImagePtr image, ImagePtr highlightedImage = nullptr);
    ~ImageView() override;

    const ImagePtr& image() const { return image_; }
    void setImage(ImagePtr image);
    const ImagePtr& highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(ImagePtr image);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);

    // Frame animation: the images in turn over `animationDuration` seconds (0: 1/30 s per
    // image), `animationRepeatCount` times (0: until stopped). The still image shows again
    // when it stops.
    const std::vector<ImagePtr>& animationImages() const { return animationImages_; }
    void setAnimationImages(std::vector<ImagePtr> images);
    double animationDuration() const { return animationDuration_; }
    void setAnimationDuration(double seconds) { animationDuration_ = seconds; }
    int animationRepeatCount() const { return animationRepeatCount_; }
    void setAnimationRepeatCount(int count) { animationRepeatCount_ = count; }
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    // The picture on screen now.
    ImagePtr shownImage() const { return layer().contents(); }

    Size sizeThatFits(Size size) const override;

private:
    void showCurrent();
    void showFrame();

    ImagePtr image_;
    ImagePtr highlightedImage_;
    bool highlighted_ = false;
    std::vector<ImagePtr> animationImages_;
    double animationDuration_ = 0;
    int animationRepeatCount_ = 0;
    bool animating_ = false;
    size_t frame_ = 0;
    int loops_ = 0;
    foundation::OwnerToken timers_;
};

}  // namespace ui
