/*
 * Takes RGB24 frames from any thread and shows the newest one, or a state picture, on the main
 * thread. The frame setter and the state setters change shared data, the buffer under bufferLock_
 * and the state as an atomic, and then post a redraw that ends in drawView. Frames, the watchdog
 * and setShowVideoType respect the sticky states, while updateShowVideoType writes the state past
 * those rules. The GL context and its buffer objects are made once in create; the drawable's
 * storage follows later, from layout or drawing, and again when the view's size changes.
 */
#include "room/LMShowVideoView.h"

#include "LumoraModel/model/LMMicInfoItem.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/model/LMUserItem.h"
#include "LumoraModel/services/VideoGL.h"
#include "screenbase/LMShellEvents.h"
#include "widgets/LMImageCategory.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ImageView.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kRedrawKey = "redraw";
constexpr const char* kWatchdogKey = "endPlayAction";
constexpr const char* kCountsKey = "counts";

// The variable's presence is what counts: set to an empty value, it still turns the counting lines
// on.
bool countsWanted() { return std::getenv("LUMORA_VIDEO_COUNTS") != nullptr; }

// States that neither a new frame nor the watchdog's loading request may replace. They say why no
// video is shown, so a late frame must not wipe them out.
bool isSticky(int type) {
    return type == LMShowVideoView::kNotOpen || type == LMShowVideoView::kAudioOnlyOverFrame ||
           type == LMShowVideoView::kNotOpenOverFrame || type == LMShowVideoView::kAudioOnly;
}

// The state `requested` turns `current` into.
int nextType(int current, int requested) {
    using V = LMShowVideoView;
    if (requested == current) return current;
    const bool overFrame = current == V::kAudioOnlyOverFrame || current == V::kNotOpenOverFrame;
    // The audio-only states outrank the rest. kAudioOnlyOverFrame yields to no request,
    // kNotOpenOverFrame yields to kAudioOnlyOverFrame alone, and kAudioOnly yields to those two.
    // Leaving this group takes the direct store in updateShowVideoType.
    switch (requested) {
        case V::kLoading: return isSticky(current) ? current : V::kLoading;
        case V::kNotOpen: return overFrame || current == V::kAudioOnly ? current : V::kNotOpen;
        // Unlike kLoading, this request also releases kNotOpen: from state 2, a request for 1
        // stays at 2, but a request for 3 gives 1. The result is stored as kLoading, and the next
        // frame can then turn it into kVideo.
        case V::kLoadingAgain: return overFrame || current == V::kAudioOnly ? current : V::kLoading;
        case V::kAudioOnlyOverFrame: return V::kAudioOnlyOverFrame;
        case V::kNotOpenOverFrame: return current == V::kAudioOnlyOverFrame ? current : V::kNotOpenOverFrame;
        case V::kAudioOnly: return overFrame ? current : V::kAudioOnly;
        default: return isSticky(current) ? current : V::kVideo;
    }
}

// Whole points, as the view's size is written with "%.f" and read back.
int wholePoints(double value) { return static_cast<int>(std::nearbyint(value)); }

}  // namespace

LMShowVideoView::LMShowVideoView(const ui::Rect& frame) : ui::GLView(frame) {}

std::shared_ptr<LMShowVideoView> LMShowVideoView::create(const ui::Rect& frame,
                                                         std::shared_ptr<LMMicInfoItem> micInfoItem) {
    // The constructor is private, so make_shared cannot reach it.
    std::shared_ptr<LMShowVideoView> view(new LMShowVideoView(frame));
    view->imageView_ = nullptr;
    view->shouldPlay_.store(true);
    view->hasVideoData_.store(false);
    view->showBgImageView_ = true;
    view->setOpaque(true);
    // On failure setUpGL has dropped the context, so the destructor that runs here skips the GL
    // deletes.
    if (!view->setUpGL()) return nullptr;
    {
        std::lock_guard<std::mutex> hold(view->bufferLock_);
        // Starts with a black picture of 176 x 144 x 3 = 76032 bytes, so there is something to
        // draw before the first frame. size_ stays 0 until a frame is copied, which is how the two
        // counts differ.
        view->imageBuffer_.assign(static_cast<size_t>(kDefaultWidth) * kDefaultHeight * 3, 0);
        view->width_ = kDefaultWidth;
        view->height_ = kDefaultHeight;
    }
    view->setBackgroundColor(ui::Color::clearColor());
    view->setClipsToBounds(true);
    view->shouldShowWait_ = true;
    view->isLoadState_.store(true);
    view->setMicInfoItem(std::move(micInfoItem));
    view->periousShowVideoType_ = kVideo;
    if (countsWanted()) view->postCounts();
    return view;
}

// Prints running totals with the elapsed time, not rates per second. framesDrawn_ is a plain long
// because it is touched on the main thread alone; framesReceived_ is atomic because frames come
// from other threads. A view without a microphone item prints -1.
void LMShowVideoView::postCounts() {
    auto& loop = foundation::RunLoop::main();
    countsStart_ = loop.now();
    loop.schedule(
        token_, kCountsKey, 1.0,
        [this, &loop] {
            const auto item = micInfoItem();
            char line[128];
            std::snprintf(line, sizeof line, "video view mic %d: %ld received, %ld drawn, %.3f s",
                          item ? static_cast<int>(item->micIndex()) : -1, framesReceived_.load(), framesDrawn_,
                          loop.now() - countsStart_);
            LMShellEvents::post(line);
        },
        1.0);
}

bool LMShowVideoView::setUpGL() {
    context_ = ui::GLContext::create();
    if (!context_ || !ui::GLContext::setCurrentContext(context_.get())) {
        context_.reset();
        return false;
    }
    ui::glGenFramebuffersOES(1, &viewFramebuffer_);
    ui::glGenRenderbuffersOES(1, &viewRenderbuffer_);
    ui::glBindFramebufferOES(GL_FRAMEBUFFER_OES, viewFramebuffer_);
    ui::glBindRenderbufferOES(GL_RENDERBUFFER_OES, viewRenderbuffer_);
    // The renderbuffer is attached while it still has no storage; reshapeFramebuffer allocates
    // that from the view's size.
    ui::glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES,
                                     viewRenderbuffer_);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrthof(0, kDefaultWidth, 0, kDefaultHeight, -1, 1);
    // With the projection above, this makes the unit square fill the viewport: a vertex at (1, 1)
    // becomes (176, 144), the top right corner. The mapping therefore does not depend on the size
    // of later frames.
    glScalef(kDefaultWidth, kDefaultHeight, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    initGL();
    return true;
}

LMShowVideoView::~LMShowVideoView() {
    // GL names belong to a context, so this view's own must be current before they are deleted. It
    // is then unset rather than replaced by the one that was current before; drawView makes its
    // own context current again before drawing.
    if (context_ && ui::GLContext::setCurrentContext(context_.get())) {
        releaseGL();
        ui::glDeleteRenderbuffersOES(1, &viewRenderbuffer_);
        ui::glDeleteFramebuffersOES(1, &viewFramebuffer_);
    }
    if (context_ && ui::GLContext::currentContext() == context_.get()) ui::GLContext::setCurrentContext(nullptr);
    std::lock_guard<std::mutex> hold(bufferLock_);
    imageBuffer_.clear();
    imageBuffer_.shrink_to_fit();
}

// Returns a shared owner taken under the lock, so the item stays alive for the caller even if
// setMicInfoItem replaces it meanwhile.
std::shared_ptr<LMMicInfoItem> LMShowVideoView::micInfoItem() const {
    std::lock_guard<std::mutex> hold(itemLock_);
    return micInfoItem_;
}

void LMShowVideoView::setMicInfoItem(std::shared_ptr<LMMicInfoItem> item) {
    std::lock_guard<std::mutex> hold(itemLock_);
    micInfoItem_ = std::move(item);
}

// This getter and the four below lock bufferLock_ themselves. The mutex is not recursive, so a
// caller already holding bufferLock() must not call them.
size_t LMShowVideoView::bufferCapacity() const {
    std::lock_guard<std::mutex> hold(bufferLock_);
    return imageBuffer_.size();
}

// The lock ends with the return. The pointer holds until a frame of another size or
// clearImageBuffer replaces the storage, and the bytes behind it change with each frame copied.
const uint8_t* LMShowVideoView::imageBuffer() const {
    std::lock_guard<std::mutex> hold(bufferLock_);
    return imageBuffer_.empty() ? nullptr : imageBuffer_.data();
}

int LMShowVideoView::frameWidth() const {
    std::lock_guard<std::mutex> hold(bufferLock_);
    return width_;
}

int LMShowVideoView::frameHeight() const {
    std::lock_guard<std::mutex> hold(bufferLock_);
    return height_;
}

int64_t LMShowVideoView::size() const {
    std::lock_guard<std::mutex> hold(bufferLock_);
    return size_;
}

// --- Frames (any thread) -------------------------------------------------------------------------

void LMShowVideoView::setImageBuffer(const uint8_t* pixels, int height, int width) {
    auto& loop = foundation::RunLoop::main();
    // Cancelling first leaves one pending watchdog, counted from the latest call. This comes
    // before the picture is checked, so a call with null pixels also puts the loading picture off
    // by 2 seconds.
    loop.cancel(token_, kWatchdogKey);
    loop.schedule(token_, kWatchdogKey, kWatchdogSeconds, [this] { endPlayAction(); });

    // A byte count beyond an int is no picture the engine makes: not copied either.
    const bool usable = pixels && width > 0 && height > 0 &&
                        static_cast<int64_t>(width) * height * 3 <= static_cast<int64_t>(INT_MAX);
    if (usable) {
        framesReceived_.fetch_add(1, std::memory_order_relaxed);
        hasVideoData_.store(true);
        int current = showVideoType_.load();
        // A failed exchange reloads current and the conditions are tested again, so a sticky state
        // set by another thread in between is kept.
        while (!isSticky(current) && current != kVideo && !showVideoType_.compare_exchange_weak(current, kVideo)) {
        }
        std::lock_guard<std::mutex> hold(bufferLock_);
        const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
        // The dimensions are compared as well as the byte count, since 176 x 144 and 144 x 176
        // take the same number of bytes. The old storage is freed before the new is allocated, so
        // the two do not exist side by side.
        if (height != height_ || width != width_ || imageBuffer_.size() != bytes) {
            clearImageBuffer();
            imageBuffer_.assign(bytes, 0);
        }
        height_ = height;
        width_ = width;
        size_ = static_cast<int64_t>(bytes);
        std::memcpy(imageBuffer_.data(), pixels, bytes);
    }
    postRedraw();
}

// Takes no lock, because setImageBuffer calls it with bufferLock_ held and locking again would
// deadlock. Other callers must hold bufferLock() themselves. The width and height keep their old
// values.
void LMShowVideoView::clearImageBuffer() {
    imageBuffer_.clear();
    imageBuffer_.shrink_to_fit();
}

void LMShowVideoView::setShowVideoType(int type) {
    int current = showVideoType_.load();
    // A failed exchange puts the newer state into current, and nextType is worked out again from
    // it, so the rules apply to the state really replaced.
    while (!showVideoType_.compare_exchange_weak(current, nextType(current, type))) {
    }
    postRedraw();
}

void LMShowVideoView::setIsLoadState(bool on) {
    isLoadState_.store(on);
    postRedraw();
}

// One redraw waits on the main loop at a time: it draws the latest frame and state, so
// frames that come faster than the main thread draws do not pile up redraws.
void LMShowVideoView::postRedraw() {
    if (redrawPosted_.exchange(true)) return;
    foundation::RunLoop::main().post(token_, [this] {
        // Cleared before drawing: a frame that arrives during redraw then posts another one.
        // Cleared afterwards, that frame could stay undrawn until the next post.
        redrawPosted_.store(false);
        redraw();
    });
}

// Goes through the sticky rules, so it turns kVideo into kLoading but leaves a not-open or
// audio-only picture up.
void LMShowVideoView::endPlayAction() { setShowVideoType(kLoading); }

// --- Main thread -----------------------------------------------------------------------------------

void LMShowVideoView::updateShowVideoType() {
    auto item = micInfoItem();
    auto& settings = LMUitily::defaultUitily();
    // kVideo is not chosen here: when nothing forbids video the state becomes kLoading, and the
    // next usable frame turns it into kVideo.
    int type = kLoading;
    const bool videoOff = !item || !item->localVideoOpenState();
    if (videoOff || (settings.isWWANStatu() && settings.getStopReceiveVideoWhenWWAN())) {
        type = kAudioOnly;
    } else {
        auto speaker = item->speakerUserItem();
        if (settings.isNotUserItem(speaker ? speaker->ID() : 0) || !item->getMicStateOpenState()) type = kNotOpen;
    }
    // A plain store past nextType, so that a sticky state can end once the item or the settings
    // allow video again.
    showVideoType_.store(type);
    postRedraw();
}

void LMShowVideoView::redraw() {
    const int type = showVideoType_.load();
    // A state picture already up is not rebuilt, which keeps its indicator running. kVideo passes
    // each time, because the frame may be new although the state is not.
    if (type != kVideo && type == periousShowVideoType_) return;
    periousShowVideoType_ = type;
    drawView();
}

void LMShowVideoView::removeAllSubviews() {
    // Iterates over a copy, since removing a view changes the list being walked.
    for (const auto& sub : std::vector<std::shared_ptr<ui::View>>(subviews())) sub->removeFromSuperview();
}

void LMShowVideoView::addActivityIndicatorView() {
    const double w = bounds().width(), h = bounds().height();
    auto indicator = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::White);
    // Centred: in a 176 x 144 view the 35-point indicator starts at (70.5, 54.5).
    indicator->setFrame(ui::Rect((w - kIndicatorSide) / 2, (h - kIndicatorSide) / 2, kIndicatorSide, kIndicatorSide));
    indicator->startAnimating();
    addSubview(indicator);
}

void LMShowVideoView::drawView() {
    // Removes whatever subviews the view has, including any added from outside, so the GL picture
    // is uncovered in the video state.
    removeAllSubviews();
    const int type = showVideoType_.load();
    const double w = bounds().width(), h = bounds().height();
    if (type != kVideo) {
        auto overlay = std::make_shared<ui::ImageView>(ui::Rect(0, 0, w, h));
        overlay->setTag(kOverlayTag);
        overlay->setBackgroundColor(ui::Color::clearColor());
        bool frameKept = false;
        {
            std::lock_guard<std::mutex> hold(bufferLock_);
            frameKept = !imageBuffer_.empty();
        }
        const bool overFrame = type == kAudioOnlyOverFrame || type == kNotOpenOverFrame;
        // The two over-frame states leave the overlay clear, so the last presented picture shows
        // through, unless the buffer was emptied.
        if (!overFrame || !frameKept) overlay->setImage(LMImageCategory::imageWithName("BG_video_view"));
        addSubview(overlay);
        // Posted when the overlay is already a subview, but before the indicator or icon is added.
        foundation::NotificationCenter::defaultCenter().post(kUpdateVideoBGImageViewNotification);
        const char* icon = nullptr;
        if (type == kLoading || type == kLoadingAgain) addActivityIndicatorView();
        if (type == kNotOpen || type == kNotOpenOverFrame) icon = "Icon_setting_not_open";
        if (type == kAudioOnlyOverFrame || type == kAudioOnly) icon = "Icon_setting_only_audioB";
        if (icon) {
            auto picture = std::make_shared<ui::ImageView>(
                ui::Rect((w - kIconSide) / 2, (h - kIconSide) / 2, kIconSide, kIconSide));
            picture->setImage(LMImageCategory::imageWithName(icon, "png"));
            addSubview(picture);
        }
        return;
    }
    if (!context_) return;
    // Each view has its own context, so another view may have left a different one current.
    if (ui::GLContext::currentContext() != context_.get()) ui::GLContext::setCurrentContext(context_.get());
    const int viewWidth = wholePoints(w), viewHeight = wholePoints(h);
    // The drawable follows the view's size (also before the first layout in a window).
    if (backingWidth_ == 0 || storageSize_.width != w || storageSize_.height != h) reshapeFramebuffer();
    // Held through the draw and the present, so a frame thread cannot replace the storage while GL
    // reads it; setImageBuffer waits that long.
    std::lock_guard<std::mutex> hold(bufferLock_);
    // With shouldPlay off nothing is presented, and frames are still copied into the buffer.
    if (imageBuffer_.empty() || !shouldPlay_.load()) return;
    // The view's size in whole points stands in while the drawable has not reported a size.
    drawGL(width_, height_, imageBuffer_.data(), backingWidth_ > 0 ? backingWidth_ : viewWidth,
           backingHeight_ > 0 ? backingHeight_ : viewHeight);
    if (ui::GLContext::currentContext() == context_.get()) context_->presentRenderbuffer(GL_RENDERBUFFER_OES);
    ++framesDrawn_;
}

void LMShowVideoView::reshapeFramebuffer() {
    if (!context_ || ui::GLContext::currentContext() != context_.get()) return;
    ui::glBindRenderbufferOES(GL_RENDERBUFFER_OES, viewRenderbuffer_);
    // On failure storageSize_ keeps its old value, so the next drawView in the video state sees
    // the mismatch and tries again.
    if (!context_->renderbufferStorage(GL_RENDERBUFFER_OES, *this)) return;
    ui::glGetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_WIDTH_OES, &backingWidth_);
    ui::glGetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_HEIGHT_OES, &backingHeight_);
    storageSize_ = bounds().size;
}

void LMShowVideoView::layoutSubviews() {
    ui::GLView::layoutSubviews();
    // Only a new size needs a new drawable and picture: drawing adds subviews, which asks
    // for another layout, so drawing on every layout would never settle.
    if (laidOutSize_.width == bounds().width() && laidOutSize_.height == bounds().height()) return;
    laidOutSize_ = bounds().size;
    // Does nothing while another context is current. drawView makes up for it in the video state,
    // comparing storageSize_ with the bounds after switching contexts.
    reshapeFramebuffer();
    drawView();
}

// --- Still pictures (main thread) ----------------------------------------------------------------

ui::ImagePtr LMShowVideoView::createCurrentImage() {
    if (showVideoType_.load() != kVideo) return nullptr;
    return glToUIImage();
}

ui::ImagePtr LMShowVideoView::glToUIImage() {
    std::vector<uint8_t> upright;
    int width = 0, height = 0;
    {
        std::lock_guard<std::mutex> hold(bufferLock_);
        width = width_;
        height = height_;
        const size_t row = static_cast<size_t>(width) * 3;
        // clearImageBuffer empties the bytes but leaves the dimensions, so the size must be
        // checked before the rows are read.
        if (imageBuffer_.size() < row * static_cast<size_t>(height)) return nullptr;
        upright.resize(row * static_cast<size_t>(height));
        // Frames are stored bottom-up, so the rows are reversed: for a height of 144, output row 0
        // comes from stored row 143.
        for (int y = 0; y < height; ++y)
            std::memcpy(upright.data() + static_cast<size_t>(y) * row,
                        imageBuffer_.data() + static_cast<size_t>(height - 1 - y) * row, row);
    }
    return rotate(ui::Image::fromRGB24(upright.data(), width, height, false));
}

// Turns nothing: it redraws the picture at its own pixel size and scale 1 into a new canvas. The
// upright order comes from the row copy in glToUIImage.
ui::ImagePtr LMShowVideoView::rotate(const ui::ImagePtr& image) {
    if (!image) return nullptr;
    ui::Canvas canvas(ui::Size{static_cast<double>(image->pixelWidth()), static_cast<double>(image->pixelHeight())}, 1);
    canvas.drawImage(*image, ui::Rect(0, 0, image->pixelWidth(), image->pixelHeight()));
    return canvas.makeImage();
}
