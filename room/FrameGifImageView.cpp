/*
 * Shows a list of frames one after another on a run loop timer, then hides the view and posts the
 * finish notification. setImageName and setData both call start() to clear the old run, build the
 * frames and hand them to play(), which starts showNextImage(); that method reschedules itself
 * until countOK_ passes the frame count. Inside the class pictures are set through
 * ui::ImageView::setImage, since the class's own setImage stops the timer and empties the frames.
 */
#include "room/FrameGifImageView.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Screen.h"

#include <cstdio>

namespace {
constexpr const char* kFrameTimerKey = "frame";
}

FrameGifImageView::FrameGifImageView() = default;

FrameGifImageView::FrameGifImageView(const ui::Rect& frame) : ui::ImageView(frame) {}

// The pending timer call holds a bare `this`, so it must be cancelled before the view goes.
FrameGifImageView::~FrameGifImageView() { resetTimer(); }

int FrameGifImageView::frameCountForPrefix(const std::string& prefix) {
    if (prefix == "over_") return 10;
    if (prefix == "chicken_") return 9;
    return 20;
}

void FrameGifImageView::resetTimer() {
    if (timer_ != 0) foundation::RunLoop::main().cancel(timer_);
    timer_ = 0;
}

void FrameGifImageView::start(int gifState) {
    setHidden(false);
    gifState_ = gifState;
    countOK_ = 0;
    resetTimer();
}

void FrameGifImageView::setImageName(const std::string& prefix, int gifState) {
    if (prefix.empty()) return;
    start(gifState);
    const int count = frameCountForPrefix(prefix);
    std::vector<FrameGifImageFrame> frames;
    frames.reserve(static_cast<size_t>(count));
    for (int n = 1; n <= count; ++n) {
        char name[160];
        std::snprintf(name, sizeof name, "%s%d.png", prefix.c_str(), n);
        // A missing picture keeps its place as an empty frame.
        frames.push_back({ui::Image::named(name), kBundleFrameSeconds});
    }
    play(std::move(frames));
}

void FrameGifImageView::setData(const std::vector<uint8_t>& data, int gifState) {
    if (data.empty()) return;
    start(gifState);
    auto image = ui::Image::fromData(data.data(), data.size(), ui::Screen::mainScreen().scale());
    std::vector<FrameGifImageFrame> frames;
    if (image) {
        auto pictures = image->frames();
        const auto& delays = image->frameDelays();
        for (size_t i = 0; i < pictures.size(); ++i) {
            double delay = i < delays.size() ? delays[i] : 0;
            // Written as a negated test so that a NaN delay is raised to the shortest one too,
            // like a zero or missing delay.
            if (!(delay >= kShortestGifDelay)) delay = kShortestGifDelay;
            frames.push_back({pictures[i], delay});
        }
    }
    // Data that gives no image also ends here, with the picture cleared and no notification.
    if (frames.size() < 2) {
        imageFrameArray_.clear();
        ui::ImageView::setImage(image);
        return;
    }
    play(std::move(frames));
}

void FrameGifImageView::setImage(ui::ImagePtr image) {
    resetTimer();
    imageFrameArray_.clear();
    ui::ImageView::setImage(std::move(image));
}

void FrameGifImageView::play(std::vector<FrameGifImageFrame> frames) {
    if (frames.size() <= 1) {
        imageFrameArray_.clear();
        ui::ImageView::setImage(frames.empty() ? nullptr : frames.front().image);
        return;
    }
    imageFrameArray_ = std::move(frames);
    currentImageIndex_ = -1;
    showNextImage();
}

void FrameGifImageView::showNextImage() {
    if (imageFrameArray_.empty()) return;
    const int count = static_cast<int>(imageFrameArray_.size());
    currentImageIndex_ = (currentImageIndex_ + 1) % count;
    const auto& frame = imageFrameArray_[static_cast<size_t>(currentImageIndex_)];
    ui::ImageView::setImage(frame.image);
    ++countOK_;
    resetTimer();
    // Three frames are shown as 0, 1, 2 and then 0 again: the fourth call has countOK_ at 4, so it
    // ends the run. The last frame thus keeps its full time.
    if (countOK_ <= count) {
        timer_ = foundation::RunLoop::main().schedule(token_, kFrameTimerKey, frame.duration,
                                                      [this] {
                                                          timer_ = 0;
                                                          showNextImage();
                                                      });
        return;
    }
    // Hide first: an observer that starts a new animation during the post would otherwise have it
    // hidden again.
    setHidden(true);
    const int code = gifState_;
    foundation::NotificationCenter::defaultCenter().post(kFinishNotification, nullptr, std::any(code));
}
