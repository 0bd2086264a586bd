// An image view that plays a sequence of pictures once, each for its own time, then hides
// itself and posts "gifAnimationFinish" on the default notification centre with the
// caller's code (userInfo: int). Frames come from numbered bundle pictures or from GIF data.
// Main thread; the frame timers run on the main run loop and stop when the view goes.
#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/ui/ImageView.h"

#include <memory>
#include <string>
#include <vector>

class FrameGifImageFrame {
public:
    ui::ImagePtr image;
    double duration = 0;
};

class FrameGifImageView : public ui::ImageView {
public:
    static constexpr const char* kFinishNotification = "gifAnimationFinish";
    static constexpr double kBundleFrameSeconds = 0.1;
    static constexpr double kShortestGifDelay = 0.01;

    FrameGifImageView();
    explicit FrameGifImageView(const ui::Rect& frame);
    ~FrameGifImageView() override;

    // Plays the bundle pictures prefix1.png ... prefixN.png: N is 10 for "over_", 9 for
    // "chicken_", 20 otherwise. An empty prefix does nothing.
    void setImageName(const std::string& prefix, int gifState);
    // Plays the frames of GIF data; data of fewer than two frames shows as a still picture.
    void setData(const std::vector<uint8_t>& data, int gifState);
    // A still picture; any running animation ends without a notification.
    void setImage(ui::ImagePtr image);

    // Frames a prefix plays.
    static int frameCountForPrefix(const std::string& prefix);

    const std::vector<FrameGifImageFrame>& imageFrameArray() const { return imageFrameArray_; }
    bool isPlaying() const { return timer_ != 0; }
    int currentImageIndex() const { return currentImageIndex_; }
    int countOK() const { return countOK_; }
    int gifState() const { return gifState_; }

private:
    void start(int gifState);
    void play(std::vector<FrameGifImageFrame> frames);
    void showNextImage();
    void resetTimer();

    std::vector<FrameGifImageFrame> imageFrameArray_;
    foundation::RunLoop::TimerId timer_ = 0;
    int currentImageIndex_ = -1;
    int countOK_ = 0;
    int gifState_ = 0;
    foundation::OwnerToken token_;
};
