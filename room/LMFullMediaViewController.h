// The watched microphone's video alone, in landscape, presented over the room screen. It
// is a room screen of its own while shown: the delegate of the room, account and media
// managers, so frames and microphone events come here. A tap on the video or a turn back
// to portrait closes it.
//
// Threads: playMicVideo comes on the engine's video playout thread; everything else runs
// on the main thread. The video view lives as long as the screen, and the screen leaves
// the media manager (which waits for a frame call in progress) before it goes.
#pragma once

#include "screenbase/LMManagerSeam.h"
#include "screenbase/LMRoomBaseViewController.h"
#include "platform/foundation/RunLoop.h"

#include <atomic>
#include <memory>
#include <mutex>

class LMShowVideoView;

class LMFullMediaViewController : public LMRoomBaseViewController, public LMMediaWebclientMangerDelegate {
public:
    static constexpr int kVideoViewTag = 7021;
    static constexpr int kCloseButtonTag = 7022;
    static constexpr double kVideoWidth = 385;
    static constexpr double kVideoHeight = 320;
    static constexpr double kPlayDelaySeconds = 1.0;

    LMFullMediaViewController();
    ~LMFullMediaViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidUnload() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) override;
    unsigned supportedInterfaceOrientations() override;
    bool shouldAutorotate() override { return true; }

    void showFullVideoView();
    void openShouldPlayVideo();
    void closeFullView();
    void receivedRotate();
    void updateVideoStates();

    // Engine thread.
    void playMicVideo(const char* pixels, int width, int height, int micIndex) override;

    void OnSpeakerList() override;
    void OnMicList(const void* nil) override;
    void OnApplicationDidEnterBackground() override;
    void OnApplicationWillEnterForeground() override;
    void OnNetWorkStatus(int networkType) override;

    bool shouldShow() const { return shouldShow_.load(); }
    LMShowVideoView* videoView() const;

private:
    std::atomic<bool> shouldShow_{false};
    mutable std::mutex videoLock_;
    std::shared_ptr<LMShowVideoView> video_;  // guarded by videoLock_
    bool generatesOrientation_ = false;
    foundation::OwnerToken token_;  // last: the delayed call and the observer die with the screen
};
