// One microphone's live video: keeps the latest RGB24 frame (rows bottom-up) in its own
// buffer and draws it with OpenGL ES 1.1 in a context of its own, or shows a state picture
// over the video (tag 6000) while the microphone is loading, not open or playing audio only.
// A watchdog turns the view to the loading picture when no frame came for 2 seconds.
//
// Threads: setImageBuffer, setShowVideoType and setIsLoadState may be called from any
// thread (frames come on the engine's video playout thread); they copy under bufferLock
// and redraw through the main run loop. Everything else runs on the main thread. Whoever
// hands frames to a view must make sure the view is not destroyed during the call.
//
// With LUMORA_VIDEO_COUNTS set, each view counts the frames handed to it and the frames it
// drew, and prints them once a second as a shell line for benchmarks:
// "video view mic <n>: <received> received, <drawn> drawn, <seconds> s".
#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/ui/GLView.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class LMMicInfoItem;

namespace ui {
class ImageView;
}

class LMShowVideoView : public ui::GLView {
public:
    // Display states.
    enum VideoType : int {
        kVideo = 0,
        kLoading = 1,
        kNotOpen = 2,
        kLoadingAgain = 3,  // asked for as "loading" by older callers
        kAudioOnlyOverFrame = 4,
        kNotOpenOverFrame = 5,
        kAudioOnly = 6,
    };
    static constexpr int kOverlayTag = 6000;
    static constexpr int kDefaultWidth = 176;
    static constexpr int kDefaultHeight = 144;
    static constexpr double kWatchdogSeconds = 2.0;
    static constexpr double kIndicatorSide = 35;
    static constexpr double kIconSide = 50;
    // Posted on the main thread (object nil) whenever a state picture is drawn.
    static constexpr const char* kUpdateVideoBGImageViewNotification = "updateVideoBGImageView";

    // initWithFrame:micInfoItem: null when no GL context can be made current.
    static std::shared_ptr<LMShowVideoView> create(const ui::Rect& frame, std::shared_ptr<LMMicInfoItem> micInfoItem);
    ~LMShowVideoView() override;

    // A frame of `width` x `height` RGB24 pixels (any thread): the bytes are copied before
    // the call returns.
    void setImageBuffer(const uint8_t* pixels, int height, int width);
    // The state from the microphone item and the user's settings (main thread).
    void updateShowVideoType();
    // A state change under the sticky rules (any thread).
    void setShowVideoType(int type);
    int showVideoType() const { return showVideoType_.load(); }
    void setIsLoadState(bool on);
    bool isLoadState() const { return isLoadState_.load(); }

    void redraw();
    void drawView();
    void reshapeFramebuffer();
    // The watchdog's end.
    void endPlayAction();

    // A still picture of the last frame (upright), only in the video state; null otherwise.
    ui::ImagePtr createCurrentImage();
    ui::ImagePtr glToUIImage();
    static ui::ImagePtr rotate(const ui::ImagePtr& image);

    void clearImageBuffer();
    void removeAllSubviews();
    void addActivityIndicatorView();

    void layoutSubviews() override;

    // Properties.
    bool shouldPlay() const { return shouldPlay_.load(); }
    void setShouldPlay(bool on) { shouldPlay_.store(on); }
    const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }
    void setImageView(std::shared_ptr<ui::ImageView> view) { imageView_ = std::move(view); }
    std::shared_ptr<LMMicInfoItem> micInfoItem() const;
    void setMicInfoItem(std::shared_ptr<LMMicInfoItem> item);
    std::mutex& bufferLock() const { return bufferLock_; }
    ui::GLContext* context() const { return context_.get(); }
    bool hasVideoData() const { return hasVideoData_.load(); }
    void setHasVideoData(bool on) { hasVideoData_.store(on); }
    bool showBgImageView() const { return showBgImageView_; }
    void setShowBgImageView(bool on) { showBgImageView_ = on; }
    bool shouldShowWait() const { return shouldShowWait_; }

    // What the buffer holds (under bufferLock): its byte count, the frame's size, the last
    // frame's byte count.
    size_t bufferCapacity() const;
    const uint8_t* imageBuffer() const;
    int frameWidth() const;
    int frameHeight() const;
    int64_t size() const;
    int periousShowVideoType() const { return periousShowVideoType_; }
    int backingWidth() const { return backingWidth_; }
    int backingHeight() const { return backingHeight_; }

private:
    explicit LMShowVideoView(const ui::Rect& frame);
    bool setUpGL();
    void postRedraw();
    void postCounts();

    mutable std::mutex bufferLock_;
    std::vector<uint8_t> imageBuffer_;  // guarded by bufferLock_
    int64_t size_ = 0;                   // guarded
    int width_ = kDefaultWidth;          // guarded
    int height_ = kDefaultHeight;        // guarded

    std::shared_ptr<ui::ImageView> imageView_;
    std::atomic<int> showVideoType_{kVideo};
    bool shouldShowWait_ = true;
    std::atomic<bool> isLoadState_{true};
    std::atomic<bool> shouldPlay_{true};
    mutable std::mutex itemLock_;
    std::shared_ptr<LMMicInfoItem> micInfoItem_;  // guarded by itemLock_
    GLuint viewRenderbuffer_ = 0;
    GLuint viewFramebuffer_ = 0;
    GLint backingWidth_ = 0;
    GLint backingHeight_ = 0;
    std::shared_ptr<ui::GLContext> context_;
    int periousShowVideoType_ = kVideo;
    std::atomic<bool> hasVideoData_{false};
    std::atomic<bool> redrawPosted_{false};
    bool showBgImageView_ = true;
    ui::Size laidOutSize_;  // the size of the last layout
    ui::Size storageSize_;  // the size the drawable was made for
    std::atomic<long> framesReceived_{0};  // counted with LUMORA_VIDEO_COUNTS
    long framesDrawn_ = 0;
    double countsStart_ = 0;

    foundation::OwnerToken token_;  // last: the redraws and the watchdog die with the view
};
