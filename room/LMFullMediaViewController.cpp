/*
 * Shows one microphone's video on a landscape screen of its own and closes on a tap or a turn to
 * portrait. viewDidLoad builds the view and listens for rotation, the appear methods make the
 * screen the media delegate, and frames then arrive in playMicVideo. Two things are shared with
 * the engine thread: shouldShow_, which lets frames through from one second after appearing until
 * closing, and video_, guarded by videoLock_. updateVideoStates opens the watched microphone's
 * stream and closes the others, and runs again on list, network and foreground events.
 */
#include "room/LMFullMediaViewController.h"

#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMMicInfoItem.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/model/LMUserItem.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Screen.h"
#include "room/LMShowVideoView.h"

namespace {

constexpr const char* kFullPlayKey = "openShouldPlayVideo";

std::shared_ptr<LMCurrentRoomItem> currentRoom() {
    auto user = LMWebClientManager::defaultWebClient().currentUserItem();
    return user ? user->currentRoomItem() : nullptr;
}

}  // namespace

LMFullMediaViewController::LMFullMediaViewController() { shouldShow_.store(false); }

LMFullMediaViewController::~LMFullMediaViewController() {
    // Another screen may have become the delegate since; clearing it then would cut that one off.
    if (LMManagerSeam::mediaDelegate() == this) LMManagerSeam::setMediaDelegate(nullptr);
    if (generatesOrientation_) ui::Device::currentDevice().endGeneratingDeviceOrientationNotifications();
}

void LMFullMediaViewController::viewDidLoad() {
    LMRoomBaseViewController::viewDidLoad();
    showFullVideoView();
    view().setBackgroundColor(ui::Color::blackColor());
    ui::Device::currentDevice().beginGeneratingDeviceOrientationNotifications();
    generatesOrientation_ = true;
    foundation::NotificationCenter::defaultCenter().addObserver(
        token_, ui::kDeviceOrientationDidChangeNotification, nullptr,
        [this](const foundation::Notification&) { receivedRotate(); });
    ui::Application::sharedApplication().setStatusBarHidden(true);
}

void LMFullMediaViewController::showFullVideoView() {
    std::shared_ptr<LMMicInfoItem> watched;
    if (auto room = currentRoom()) {
        const auto mics = room->micList();
        if (room->currentMicIndex() < mics.size()) watched = mics[room->currentMicIndex()];
    }
    // The screen's height is taken as the landscape width: 568 gives (568 - 385) / 2 = 91.5.
    const double x = (ui::Screen::mainScreen().bounds().height() - kVideoWidth) / 2;
    auto video = LMShowVideoView::create(ui::Rect(x, 0, kVideoWidth, kVideoHeight), watched);
    if (video) {
        video->setBackgroundColor(ui::Color::blackColor());
        video->setTag(kVideoViewTag);
        view().addSubview(video);
    }
    // Without a video view the button still gets the full video size, so a tap can close the
    // screen.
    const ui::Size size = video ? video->frame().size : ui::Size{kVideoWidth, kVideoHeight};
    auto close = std::make_shared<ui::Button>(ui::Rect(0, 0, size.width, size.height));
    close->setBackgroundColor(ui::Color::clearColor());
    close->setTag(kCloseButtonTag);
    close->setAccessibilityLabel("close full screen");
    // The button belongs to this screen's view, so a strong pointer here would keep the screen
    // alive through its own button.
    std::weak_ptr<ui::ViewController> weakSelf = weak_from_this();
    close->addTarget(
        this,
        [weakSelf](ui::Control&, const ui::Event*) {
            if (auto me = std::dynamic_pointer_cast<LMFullMediaViewController>(weakSelf.lock())) me->closeFullView();
        },
        ui::kControlEventTouchUpInside);
    view().addSubview(close);
    // The view is built and added without the lock, which is held just for the swap, so a frame
    // does not wait for the layout.
    std::lock_guard<std::mutex> hold(videoLock_);
    video_ = std::move(video);
}

LMShowVideoView* LMFullMediaViewController::videoView() const {
    std::lock_guard<std::mutex> hold(videoLock_);
    return video_.get();
}

void LMFullMediaViewController::viewWillAppear(bool animated) {
    LMRoomBaseViewController::viewWillAppear(animated);
    LMManagerSeam::setMediaDelegate(this);
    ui::Application::sharedApplication().setStatusBarHidden(true);
}

void LMFullMediaViewController::viewDidAppear(bool animated) {
    LMRoomBaseViewController::viewDidAppear(animated);
    ui::Application::sharedApplication().setStatusBarHidden(true);
    updateVideoStates();
    LMManagerSeam::setMediaDelegate(this);
    foundation::RunLoop::main().schedule(token_, kFullPlayKey, kPlayDelaySeconds, [this] { openShouldPlayVideo(); });
}

void LMFullMediaViewController::viewDidUnload() { LMRoomBaseViewController::viewDidUnload(); }

void LMFullMediaViewController::openShouldPlayVideo() { shouldShow_.store(true); }

void LMFullMediaViewController::closeFullView() {
    // Frames stop at once, and the delayed call must go as well: closing within the first second
    // would otherwise let it set shouldShow_ back to true.
    shouldShow_.store(false);
    foundation::RunLoop::main().cancel(token_, kFullPlayKey);
    dismissViewControllerAnimated(false);
}

void LMFullMediaViewController::receivedRotate() {
    const auto orientation = ui::Device::currentDevice().orientation();
    if (orientation == ui::DeviceOrientation::Portrait || orientation == ui::DeviceOrientation::PortraitUpsideDown)
        closeFullView();
}

bool LMFullMediaViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) {
    return orientation == ui::InterfaceOrientation::LandscapeRight ||
           orientation == ui::InterfaceOrientation::LandscapeLeft;
}

unsigned LMFullMediaViewController::supportedInterfaceOrientations() { return ui::kInterfaceOrientationMaskLandscape; }

void LMFullMediaViewController::updateVideoStates() {
    auto room = currentRoom();
    if (!room) return;
    const auto mics = room->micList();
    if (mics.size() < 2) return;
    // Entry 0 is left alone. With microphone numbers 0, 1, 2 and current index 2, entry 1 is
    // closed and entry 2 opened. The match is on micIndex(), while the stream is addressed by its
    // place in the list.
    for (size_t i = 1; i < mics.size(); ++i) {
        if (auto* video = videoView()) video->updateShowVideoType();
        if (static_cast<uint32_t>(mics[i]->micIndex()) == room->currentMicIndex())
            LMManagerSeam::openVideoMicOfIndex(static_cast<int>(i));
        else
            LMManagerSeam::closeVideoMicOfIndex(static_cast<int>(i));
    }
}

void LMFullMediaViewController::playMicVideo(const char* pixels, int width, int height, int micIndex) {
    if (!shouldShow_.load()) return;
    auto room = currentRoom();
    if (!room) return;
    if (room->currentMicIndex() == 0) room->setCurrentMicIndex(1);
    const auto mics = room->micList();
    const uint32_t watched = room->currentMicIndex();
    if (watched >= mics.size()) return;
    auto speaker = mics[watched]->speakerUserItem();
    // The frame must carry the number of the microphone the watched speaker holds: with that
    // speaker on 1, a frame for 2 is dropped.
    if (!speaker || speaker->micIndex() != micIndex) return;
    if (!LMUitily::defaultUitily().getUserSwitchViedoIndex()) return;
    std::lock_guard<std::mutex> hold(videoLock_);
    // setImageBuffer takes the height before the width, the reverse of this method. The lock stays
    // held through the call so the view cannot be replaced under it.
    if (video_) video_->setImageBuffer(reinterpret_cast<const uint8_t*>(pixels), height, width);
}

void LMFullMediaViewController::OnSpeakerList() { updateVideoStates(); }

void LMFullMediaViewController::OnMicList(const void*) { updateVideoStates(); }

void LMFullMediaViewController::OnApplicationDidEnterBackground() {
    // Closes the stream before the base class handles the change; the way back runs the base class
    // first and then reopens through updateVideoStates.
    if (auto room = currentRoom()) LMManagerSeam::closeVideoMicOfIndex(static_cast<int>(room->currentMicIndex()));
    LMRoomBaseViewController::OnApplicationDidEnterBackground();
}

void LMFullMediaViewController::OnApplicationWillEnterForeground() {
    LMRoomBaseViewController::OnApplicationWillEnterForeground();
    updateVideoStates();
}

void LMFullMediaViewController::OnNetWorkStatus(int networkType) {
    LMRoomBaseViewController::OnNetWorkStatus(networkType);
    // A network change in the background must not reopen the stream; coming back to the foreground
    // runs the update instead.
    if (!LMWebClientManager::defaultWebClient().isEnterBackground()) updateVideoStates();
}
