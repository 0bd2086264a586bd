// A black full-screen layer that zooms a photo out of its on-screen rectangle to the
// middle and, on a tap, back again before removing itself. Main thread.
#pragma once

#include "platform/ui/ImageView.h"

class XXYPhotoAnimation : public ui::View {
public:
    static constexpr double kZoomDuration = 0.5;

    XXYPhotoAnimation(const ui::Rect& frame, ui::ImagePtr image, const ui::Rect& pointRect);

    void drawRect(ui::Canvas& canvas, const ui::Rect& rect) override;
    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;

    const ui::ImagePtr& photoImage() const { return photoImage_; }
    const ui::Rect& photoRect() const { return photoRect_; }
    const std::shared_ptr<ui::ImageView>& photoImageView() const { return photoImageView_; }
    // The photo's size once zoomed.
    ui::Size zoomedSize() const;

private:
    ui::ImagePtr photoImage_;
    ui::Rect photoRect_;
    std::shared_ptr<ui::ImageView> photoImageView_;
};
