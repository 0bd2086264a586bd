// The room screen in the launched application on the virtual clock: the title, the pager's
// pages for the microphone list, the watched microphone's frames and video, the play
// button, the bars, the full-screen video, the application events, the tabs and panes, the
// room menu and leaving the room. The media manager is heard through the manager seam.
#include "RoomScreenTestSupport.h"

#include "LumoraModel/model/LMHotUserItem.h"
#include "LumoraModel/model/LMMessageItem.h"
#include "LumoraModel/model/LMUitily.h"
#include "screenbase/LMLocalized.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "room/LMFullMediaViewController.h"
#include "room/TextFlowView.h"
#include "tests/app-widgets/WidgetTestSupport.h"

#include <algorithm>

namespace {

using namespace room_test;
using V = LMShowVideoView;
using S = LMNewMediaViewController;

// Each colour has one dominant channel, so near() can tell them apart. Some checks below use
// single components instead: a first buffer byte of 40 means blue, because red starts with 230 and
// green with 30.
constexpr Rgb kRed{230, 30, 30}, kGreen{30, 210, 40}, kBlue{40, 60, 230};

// Helpers over the base fixture's screen, room, user and driver. They read what is on the screen
// now. changeMicrophones swaps the fixture's room for a new object, so microphone pointers taken
// before it still belong to the old room.
class RoomScreen : public RoomScreenTest {
protected:
    // The pager's pages, left to right: the microphone of a video page, or -1 for the
    // recommended-rooms page.
    std::vector<std::pair<int, double>> pages() const {
        // The result is compared as a whole with expected lists, so it carries both the microphone
        // and the x position of a page; a page that is missing, doubled or misplaced changes the
        // vector.
        std::vector<std::pair<int, double>> out;
        for (const auto& page : screen->scrollView()->subviews()) {
            // A video page stores its microphone in its tag, so a tag of base + 2 gives 2. A
            // subview that is not a video view gives -1, whatever its tag.
            const int mic = dynamic_cast<V*>(page.get()) ? page->tag() - S::kVideoViewTagBase : -1;
            out.emplace_back(mic, page->frame().x());
        }
        // Subviews come in the order they were added, which need not be the order on the screen.
        // Sorting by x keeps the expected lists independent of how the pager was rebuilt.
        std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.second < b.second; });
        return out;
    }
    // A new microphone list from the room manager.
    void changeMicrophones(int count, const std::vector<int>& speaking = {1, 2, 3}) {
        // Builds a whole new room with the same id and name instead of editing the present one, so
        // a test that needs a microphone after this call has to fetch it from room again.
        auto next = makeRoom(room->ID(), room->name().value_or(""), count, speaking);
        // The watched index is copied unchanged, even when the new list is too short for it. With
        // index 3 and a count of 3 the screen gets an index past the end and has to correct it.
        next->setCurrentMicIndex(room->currentMicIndex());
        room = next;
        // The new room must be the user's current one before OnMicList runs: the callback is given
        // null, so the screen cannot take the list from its argument.
        user->setCurrentRoomItem(room);
        screen->OnMicList(nullptr);
        driver->advance(0.1);
    }
    // The centre colour of the pager as drawn.
    uint32_t pagerCentre() {
        // Pages are 320 wide, so x = 160 is the middle of whichever page is showing. The host is
        // rendered anew at each call, so the colour is that of the present state and not of an
        // earlier drawing.
        auto picture = driver->host().render();
        return picture->pixel(160, 130);
    }
    std::string caption() const { return screen->currentSpickerLabel()->textCon(); }
    std::string tipText() {
        // Looks for the tip first, so that no tip gives an empty string and a test can compare the
        // text without a separate check.
        auto* tip = driver->findByTag(LMBaseViewController::kTipTag);
        return tip ? driver->textInViewWithTag(LMBaseViewController::kTipTag) : std::string();
    }
    bool playButtonShows(const char* picture) const {
        // Compares the picture objects and not their pixels, so it holds only while
        // ui::Image::named hands out the same object for the same name.
        return screen->playButton()->imageForState(ui::kControlStateNormal).get() == ui::Image::named(picture).get();
    }
};

// A list of four holds indices 0 to 3. Index 0 gets no page, so three video pages stand at 0, 320
// and 640, and the recommended page follows at 960. That makes four pages of 320, or 1280 in all.
TEST_F(RoomScreen, OpensTitledWithThePagesOfItsMicrophones) {
    ASSERT_TRUE(openRoom(4));
    EXPECT_EQ(screen->textPaoma()->textCon(), "Music Hall (52001)");
    EXPECT_TRUE(ui::Application::sharedApplication().isStatusBarHidden() == false);  // bars shown at first
    EXPECT_TRUE(stack()->isNavigationBarHidden());
    const std::vector<std::pair<int, double>> expected = {{1, 0}, {2, 320}, {3, 640}, {-1, 960}};
    EXPECT_EQ(pages(), expected);
    EXPECT_EQ(screen->scrollView()->contentSize().width, 1280);
    EXPECT_EQ(screen->currentSpeakerCount(), 3);
    EXPECT_EQ(caption(), "1麦 Singer 1");
    // Appearing opened the watched microphone and closed the others.
    EXPECT_TRUE(heard("openVideo 1"));
    EXPECT_TRUE(heard("closeVideo 2"));
    EXPECT_TRUE(heard("closeVideo 3"));
}

// A list of n gives n - 1 video pages and then the recommended page; an empty list gives no page
// at all, not even the recommended one.
TEST_F(RoomScreen, PagesFollowTheMicrophoneList) {
    ASSERT_TRUE(openRoom(4));
    struct Case {
        int count;
        std::vector<std::pair<int, double>> pages;
    };
    // The cases run on one open screen, so the list goes from 4 to 2, 0, 1 and back to 4. Each
    // step must remove the pages of the step before, and the last must build them again from
    // almost nothing.
    const Case cases[] = {
        {2, {{1, 0}, {-1, 320}}},
        {0, {}},
        {1, {{-1, 0}}},
        {4, {{1, 0}, {2, 320}, {3, 640}, {-1, 960}}},
    };
    for (const Case& c : cases) {
        changeMicrophones(c.count);
        EXPECT_EQ(pages(), c.pages) << c.count << " microphones";
        // The recommended page makes up for index 0, which has none, so the width is simply the
        // count times 320: 640 for two microphones and 0 for an empty list.
        EXPECT_EQ(screen->scrollView()->contentSize().width, 320.0 * c.count) << c.count << " microphones";
        // Frames find the new pages (and none of the old).
        for (int mic = 1; mic <= 3; ++mic)
            EXPECT_EQ(videoOf(mic) != nullptr, mic < c.count) << c.count << " microphones, mic " << mic;
    }
}

// Here the list of one is in place before the screen opens, while the test above reaches the same
// list by a change on an open screen. Both ways must end with the recommended page alone at 0.
TEST_F(RoomScreen, OnlyMicrophoneZeroStillGetsItsLastPage) {
    launchPastSplash();
    enterRoom(1);
    ASSERT_TRUE(openScreen());
    const std::vector<std::pair<int, double>> expected = {{-1, 0}};
    EXPECT_EQ(pages(), expected);
}

// Microphone 3 is watched in a list of 0 to 3, then the list shrinks to 0 to 2. The index drops to
// 2, the last valid one, and the pager moves to that microphone's page at (2 - 1) * 320 = 320.
TEST_F(RoomScreen, AWatchedMicrophoneBeyondTheListMovesToItsEnd) {
    launchPastSplash();
    enterRoom(4);
    room->setCurrentMicIndex(3);
    ASSERT_TRUE(openScreen());
    changeMicrophones(3);
    EXPECT_EQ(room->currentMicIndex(), 2u);
    EXPECT_EQ(screen->scrollView()->contentOffset().x, 320);
}

// The cases share one screen and one clock, so their order matters: the waits add up to 0.9 s
// after appearing for the first and 1.1 s for the rest. Only the first is refused for its time;
// the next two are refused for their microphone.
TEST_F(RoomScreen, FramesReachOnlyTheWatchedMicrophonesView) {
    ASSERT_TRUE(openRoom(4));
    auto* one = videoOf(1);
    ASSERT_TRUE(one);
    struct Case {
        const char* name;
        double wait;
        int mic;
        bool drawn;
    };
    // The screen appeared 0.5 s ago; frames count from 1.0 s after that.
    const Case cases[] = {
        {"in the first second", 0.4, 1, false},
        {"another microphone", 0.2, 2, false},
        {"microphone 0", 0, 0, false},
        {"the watched one", 0, 1, true},
    };
    for (const Case& c : cases) {
        driver->advance(c.wait);
        // Acceptance is read as a change in the size of page 1 across the call. It is measured on
        // page 1 even when the frame names another microphone, which shows that a foreign frame
        // does not land there.
        const int64_t before = one->size();
        sendFrame(c.mic, kRed, 320, 240);
        EXPECT_EQ(one->size() != before, c.drawn) << c.name;
        // Also holds for the frame that names microphone 2: its own page takes nothing, because
        // microphone 1 is the watched one.
        EXPECT_FALSE(videoOf(2)->hasVideoData()) << c.name;
    }
    // The loop looked only at the view's data. After a short step of the clock the pixel shows
    // that the accepted frame was drawn as well.
    driver->advance(0.05);
    EXPECT_TRUE(near(pagerCentre(), kRed));
    // A watched index of 0 becomes 1 with the first frame.
    room->setCurrentMicIndex(0);
    sendFrame(1, kGreen);
    EXPECT_EQ(room->currentMicIndex(), 1u);
}

// Follows one swipe through its effects: the page tag, the watched index, the caption, the manager
// calls, the stored hint mark and the frames that are let through. It then moves on to the
// recommended page, which must leave the watched microphone as it is.
TEST_F(RoomScreen, ASwipeWatchesTheNextMicrophoneAndTheLastPageKeepsIt) {
    ASSERT_TRUE(openRoom(4));
    driver->advance(1);
    sendFrame(1, kRed);
    driver->advance(0.05);
    EXPECT_TRUE(near(pagerCentre(), kRed));
    // Empties the record. Opening the screen has already logged "closeVideo 2", so without taking
    // the old calls first, the check on the last page that no such call was made would fail.
    takeCalls();

    // Clears the mark first, so that finding kSwipeHintDone further down proves that this swipe
    // wrote it.
    foundation::UserDefaults::standard().removeObjectForKey(S::kSwipeHintKey);
    driver->swipe(*screen->scrollView(), ui::kSwipeLeft, 200);
    driver->advance(1);
    // This tag counts pages from 1, while showPage counts from 0. After one swipe the second page
    // shows, so the tag is 2, which here equals its microphone.
    EXPECT_EQ(screen->currentScrollViewTag(), 2);
    EXPECT_EQ(room->currentMicIndex(), 2u);
    EXPECT_EQ(caption(), "2麦 Singer 2");
    auto calls = takeCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "openVideo 2"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "closeVideo 1"), calls.end());
    EXPECT_EQ(foundation::UserDefaults::standard().integerForKey(S::kSwipeHintKey), S::kSwipeHintDone);
    sendFrame(1, kRed);  // no longer watched
    sendFrame(2, kGreen);
    driver->advance(0.05);
    EXPECT_TRUE(near(pagerCentre(), kGreen));
    widget_test::expectSnapshotWithContent(*driver, "room-video-bars-hidden");

    // Index 3 is the fourth page, the recommended one at x = 960. The caption changes to that
    // page's title, but the watched index stays 2.
    showPage(3);
    EXPECT_EQ(caption(), "猜你喜欢");
    EXPECT_EQ(room->currentMicIndex(), 2u);
    calls = takeCalls();
    // Unlike a swipe between two video pages, going to the recommended page must not close the
    // microphone that was left, since it goes on being watched.
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "closeVideo 2"), calls.end());
    // Frames of the kept microphone still reach its page.
    sendFrame(2, kBlue);
    // Page 2 is off the screen now, so its buffer is read instead of a pixel. A first byte of 40
    // is the red part of kBlue; the green frame before it would give 30. The constant 0xff283ce6
    // is the same blue packed: 0x28 = 40, 0x3c = 60, 0xe6 = 230.
    EXPECT_TRUE(near(videoOf(2)->imageBuffer()[0] == 40 ? 0xff283ce6u : 0u, kBlue));
}

// Opens the screen in separate steps, because the stored mark must be removed after the launch and
// before the screen is made; that is when the hint is decided on.
TEST_F(RoomScreen, TheSwipeHintShowsUntilTheFirstSwipe) {
    launchPastSplash();
    foundation::UserDefaults::standard().removeObjectForKey(S::kSwipeHintKey);
    enterRoom(4);
    ASSERT_TRUE(openScreen());
    auto* hint = dynamic_cast<ui::ImageView*>(screen->view().viewWithTag(S::kSwipeHintTag));
    ASSERT_TRUE(hint);
    EXPECT_TRUE(hint->isAnimating());
    // The hint lies on the screen together with the pager. If it took touches, it could swallow
    // the very swipe it asks for.
    EXPECT_FALSE(hint->isUserInteractionEnabled());
    showPage(1);
    EXPECT_FALSE(screen->view().viewWithTag(S::kSwipeHintTag));
}

// One tap turns off both the local video and the local audio of the watched microphone, and the
// next tap turns both on again. The button shows noPlayButton.png while they are on and
// playButton.png while they are off.
TEST_F(RoomScreen, ThePlayButtonSwitchesVideoAndAudioTogether) {
    ASSERT_TRUE(openRoom(4));
    driver->advance(1);
    auto mic = room->micList()[1];
    EXPECT_TRUE(playButtonShows("noPlayButton.png"));
    takeCalls();
    ASSERT_TRUE(driver->tap(*screen->playButton()));
    driver->advance(0.1);
    EXPECT_FALSE(mic->localVideoOpenState());
    EXPECT_FALSE(mic->localAudioOpenState());
    EXPECT_EQ(videoOf(1)->showVideoType(), V::kAudioOnly);
    EXPECT_TRUE(playButtonShows("playButton.png"));
    // The call names do not tell the direction: the tap that switches off is also expected to log
    // openAudio for all three microphones and openVideo for the watched one. Whether it is on or
    // off shows in the local flags checked above.
    const auto calls = takeCalls();
    for (const char* call : {"openAudio 1", "openAudio 2", "openAudio 3", "openVideo 1"})
        EXPECT_NE(std::find(calls.begin(), calls.end(), call), calls.end()) << call;
    widget_test::expectSnapshotWithContent(*driver, "room-audio-only");

    ASSERT_TRUE(driver->tap(*screen->playButton()));
    driver->advance(0.1);
    EXPECT_TRUE(mic->localVideoOpenState());
    EXPECT_TRUE(mic->localAudioOpenState());
    // No frame was sent in this test, so switching the video on again leads to the loading picture
    // and not to kVideo.
    EXPECT_EQ(videoOf(1)->showVideoType(), V::kLoading);
    EXPECT_TRUE(playButtonShows("noPlayButton.png"));
}

// Checks the limit from both sides: 1.9 s after the last frame the page still counts as video, and
// at 2.0 s it shows loading. One frame is sent first, so that there is a stream that can stop.
TEST_F(RoomScreen, AStoppedStreamShowsLoadingTwoSecondsLater) {
    ASSERT_TRUE(openRoom(4));
    driver->advance(1);
    sendFrame(1, kRed);
    driver->advance(1.9);
    EXPECT_EQ(videoOf(1)->showVideoType(), V::kVideo);
    driver->advance(0.1);
    EXPECT_EQ(videoOf(1)->showVideoType(), V::kLoading);
    widget_test::expectSnapshotWithContent(*driver, "room-loading");
}

// A frame arrives before the microphone is closed, so the page really leaves the video state. The
// closed state must then win over the frames that follow.
TEST_F(RoomScreen, AMicrophoneClosedByTheRoomShowsNotOpenWhileFramesArrive) {
    ASSERT_TRUE(openRoom(4));
    driver->advance(1);
    sendFrame(1, kRed);
    // Changing the room's state alone is not the whole step: OnSpeakerList then tells the screen
    // that the states changed.
    room->setMicOpenState(false, 1);
    screen->OnSpeakerList();
    // Three rounds of a frame and a clock step, since a single late frame could switch the page
    // back to video. The state is read only after the last of them.
    for (int i = 0; i < 3; ++i) {
        sendFrame(1, kRed);
        driver->advance(0.1);
    }
    EXPECT_EQ(videoOf(1)->showVideoType(), V::kNotOpen);
    EXPECT_FALSE(near(pagerCentre(), kRed));
    widget_test::expectSnapshotWithContent(*driver, "room-not-open");
}

TEST_F(RoomScreen, TheBarsHideAfterFiveSecondsOrAtATap) {
    ASSERT_TRUE(openRoom(4));
    widget_test::expectSnapshotWithContent(*driver, "room-video-bars-shown");
    // isShowState reads the other way round from its name: false while the bars are visible, true
    // once they are hidden. The checks in this and later tests depend on that sense.
    EXPECT_FALSE(screen->isShowState());
    EXPECT_EQ(screen->topNavView()->alpha(), 1);
    EXPECT_EQ(screen->controlVideoView()->alpha(), 1);
    driver->advance(4.4);  // 4.9 s after they were shown
    EXPECT_FALSE(screen->isShowState());
    // Reaches 5.1 s after the bars were shown, just past the five seconds. At 4.9 s they were
    // still there, so the two checks enclose the limit.
    driver->advance(0.2);
    EXPECT_TRUE(screen->isShowState());
    EXPECT_EQ(screen->topNavView()->alpha(), 0);
    EXPECT_TRUE(ui::Application::sharedApplication().isStatusBarHidden());

    // tapVideo works as a switch: with the bars hidden it shows them. The same gesture with the
    // bars visible hides them, as the tap below does.
    screen->tapVideo();  // shown again
    driver->advance(0.5);
    EXPECT_EQ(screen->controlVideoView()->alpha(), 1);
    driver->tap(ui::Point{160, 130});  // a tap on the video hides them at once
    // Only 0.85 s have passed since the bars came back, far less than their five seconds, so it
    // must be the tap that hid them and not the timer.
    driver->advance(0.35);
    EXPECT_TRUE(screen->isShowState());
    EXPECT_EQ(screen->controlVideoView()->alpha(), 0);
}

// The recommended page is known by its place at the end of the list and not by a fixed number:
// with two microphones it is page 2, which would be a video page in a list of four.
TEST_F(RoomScreen, OnTheLastPageTheBarsAppearAtOnceWithoutTheControlBar) {
    // Two microphones: the last page is the second one (not the fourth).
    ASSERT_TRUE(openRoom(2));
    // Outlasts the five seconds, so the bars are hidden before the page changes and showing them
    // starts from the hidden state.
    driver->advance(6);
    showPage(1);
    driver->advance(0.5);
    EXPECT_EQ(screen->currentScrollViewTag(), 2);
    screen->showTopNavAndcontrolVideoView();
    EXPECT_EQ(screen->topNavView()->alpha(), 1);
    // An empty list of animation keys means the alpha was set directly. The clock is not advanced
    // in between, so a fade that had already ended cannot pass for none.
    EXPECT_TRUE(screen->topNavView()->layer().animationKeys().empty());
    EXPECT_EQ(screen->controlVideoView()->alpha(), 0);
    // On a video page they fade in.
    showPage(0);
    screen->showTopNavAndcontrolVideoView();
    // On a video page an animation must be under way. The alpha already reads 1, because the
    // property holds the end value while the fade runs.
    EXPECT_FALSE(screen->controlVideoView()->layer().animationKeys().empty());
    EXPECT_EQ(screen->controlVideoView()->alpha(), 1);
}

// With the keyboard up a tap has one effect only. The field loses the focus, and the bars stay as
// they were.
TEST_F(RoomScreen, ATapWithTheKeyboardUpOnlyClosesTheKeyboard) {
    ASSERT_TRUE(openRoom(4));
    screen->showInputView();
    driver->advance(0.8);
    ui::TextField* field = screen->chatTextField();
    field->becomeFirstResponder();
    driver->advance(0.5);
    // Remembers the state instead of expecting a fixed value, since opening the input view and
    // waiting may have changed the bars. Only the tap itself must leave them alone.
    const bool barsHidden = screen->isShowState();
    screen->tapVideo();
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(screen->isShowState(), barsHidden);
}

// Follows the video from the room screen to the full screen and back. The media delegate moves
// with it, so frames reach just the screen that is in front.
TEST_F(RoomScreen, LandscapeOpensTheFullScreenWithTheWatchedMicrophone) {
    ASSERT_TRUE(openRoom(4));
    LMUitily::defaultUitily().setUserSwitchViedoIndex(true);
    driver->advance(1);
    showPage(1);
    ui::Device::currentDevice().setOrientation(ui::DeviceOrientation::LandscapeLeft);
    driver->advance(0.1);
    auto* full = dynamic_cast<LMFullMediaViewController*>(top());
    ASSERT_TRUE(full);
    // While it is covered, the room screen gives up both playing and closing the video, as the
    // full screen now shows the same microphone. After the turn back, closing is allowed again at
    // 0.1 s, and playing is checked only after another 1.1 s.
    EXPECT_FALSE(screen->shouldCloseVideo());
    EXPECT_FALSE(screen->shouldPlayVideo());
    EXPECT_EQ(LMManagerSeam::mediaDelegate(), full);
    ASSERT_TRUE(full->videoView());
    // Page index 1 is microphone 2, so the full screen must hold entry 2 of the list. Entry 0 has
    // no page, which is why the two numbers differ by one.
    EXPECT_EQ(full->videoView()->micInfoItem(), room->micList()[2]);
    EXPECT_EQ(full->view().viewWithTag(LMFullMediaViewController::kCloseButtonTag)->frame(),
              ui::Rect(0, 0, 385, 320));
    // Frames count 1.0 s after it appeared.
    driver->advance(0.8);
    sendFrame(2, kGreen);
    EXPECT_FALSE(full->videoView()->hasVideoData());
    driver->advance(0.2);
    sendFrame(2, kGreen);
    // The frame of the unwatched microphone comes last on purpose: if it were let through, it
    // would replace the green one and the second buffer byte would be 30 instead of 210.
    sendFrame(1, kRed);
    driver->advance(0.05);
    EXPECT_TRUE(full->videoView()->hasVideoData());
    // The second byte is the green part, 210 in kGreen. The constant 0xff1ed228 is that colour
    // packed: 0x1e = 30, 0xd2 = 210, 0x28 = 40.
    EXPECT_TRUE(near(full->videoView()->imageBuffer()[1] == kGreen.g ? 0xff1ed228u : 0u, kGreen));
    widget_test::expectSnapshotWithContent(*driver, "room-full-screen", 2);

    ui::Device::currentDevice().setOrientation(ui::DeviceOrientation::Portrait);
    driver->advance(0.1);
    EXPECT_EQ(top(), screen);
    EXPECT_EQ(LMManagerSeam::mediaDelegate(), screen);
    EXPECT_TRUE(screen->shouldCloseVideo());
    driver->advance(1.1);
    EXPECT_TRUE(screen->shouldPlayVideo());
}

// Opens the full screen by its method and without turning the device, then calls its callbacks
// directly. The manager must follow the room's current index, while the picture stays with the
// microphone it was opened for.
TEST_F(RoomScreen, TheFullScreensCloseButtonAndItsStateUpdates) {
    ASSERT_TRUE(openRoom(4));
    driver->advance(1);
    screen->showFullVideoView();
    driver->advance(0.1);
    auto* full = dynamic_cast<LMFullMediaViewController*>(top());
    ASSERT_TRUE(full);
    EXPECT_EQ(full->supportedInterfaceOrientations(), 24u);
    EXPECT_TRUE(full->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::LandscapeLeft));
    EXPECT_FALSE(full->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::Portrait));
    takeCalls();
    // A microphone change keeps the shown microphone; the states follow the room.
    room->setCurrentMicIndex(3);
    full->OnMicList(nullptr);
    EXPECT_TRUE(heard("openVideo 3"));
    EXPECT_TRUE(heard("closeVideo 1"));
    EXPECT_EQ(full->videoView()->micInfoItem(), room->micList()[1]);
    // Background closes the room's current microphone, which is 3 by now, and not microphone 1,
    // whose view is still on the screen.
    full->OnApplicationDidEnterBackground();
    EXPECT_TRUE(heard("closeVideo 3"));
    room->setCurrentMicIndex(1);
    // Keeps the controller alive past its dismissal. Without this reference the last check could
    // read an object that went away when the button closed the screen.
    auto kept = std::dynamic_pointer_cast<LMFullMediaViewController>(full->shared_from_this());
    ASSERT_TRUE(driver->tap(*full->view().viewWithTag(LMFullMediaViewController::kCloseButtonTag)));
    driver->advance(0.1);
    EXPECT_EQ(top(), screen);
    EXPECT_FALSE(kept->shouldShow());
}

// After the refusal the room screen stops listening for turns. This differs from the full-screen
// button in the next test, which gives the same tip but leaves the listening on.
TEST_F(RoomScreen, LandscapeWithTheVideoSwitchedOffOnlyTips) {
    ASSERT_TRUE(openRoom(4));
    driver->advance(1);
    room->micList()[1]->setLocalVideoOpenState(false);
    ui::Device::currentDevice().setOrientation(ui::DeviceOrientation::LandscapeLeft);
    driver->advance(0.1);
    EXPECT_EQ(top(), screen);
    EXPECT_EQ(tipText(), "当前麦没有视频，请稍后尝试！");
    // Orientation changes are not heard again until the screen shows again.
    room->micList()[1]->setLocalVideoOpenState(true);
    ui::Device::currentDevice().setOrientation(ui::DeviceOrientation::Portrait);
    // The video is switched on again by now, so this turn would open the full screen if the room
    // screen still heard it. Staying on the room screen is the proof that it does not.
    ui::Device::currentDevice().setOrientation(ui::DeviceOrientation::LandscapeRight);
    driver->advance(0.1);
    EXPECT_EQ(top(), screen);
}

// The refused button press must not cost the user the next turn: once the video is on again,
// landscape opens the full screen as usual.
TEST_F(RoomScreen, TheFullScreenButtonWithTheVideoOffKeepsListening) {
    ASSERT_TRUE(openRoom(4));
    driver->advance(1);
    room->micList()[1]->setLocalVideoOpenState(false);
    screen->showFullVideoView();
    EXPECT_EQ(tipText(), "当前麦没有视频，请稍后尝试！");
    room->micList()[1]->setLocalVideoOpenState(true);
    ui::Device::currentDevice().setOrientation(ui::DeviceOrientation::LandscapeLeft);
    driver->advance(0.1);
    EXPECT_TRUE(dynamic_cast<LMFullMediaViewController*>(top()));
}

// Valid entries here are 0 to 3, so index 9 has no microphone behind it. Each of the three calls
// has to check the range before it reads the list, and do nothing.
TEST_F(RoomScreen, AWatchedIndexOutsideTheListOpensNothing) {
    ASSERT_TRUE(openRoom(4));
    room->setCurrentMicIndex(9);
    screen->showFullVideoView();
    screen->switchIsOpenVideo();
    screen->saveAnchors();
    driver->advance(0.1);
    EXPECT_EQ(top(), screen);
    // Switching the video flips a microphone's local flag, so all the flags still being on shows
    // that no other entry was taken in place of the missing one.
    for (const auto& mic : room->micList()) EXPECT_TRUE(mic->localVideoOpenState());
}

// Calls the application callbacks on the screen itself. The screen and the page view each have
// their own play flag, and both must fall in the background and rise again in the foreground.
TEST_F(RoomScreen, BackgroundClosesAndForegroundReopensTheVideo) {
    ASSERT_TRUE(openRoom(4));
    driver->advance(1);
    showPage(1);
    takeCalls();
    screen->OnApplicationDidEnterBackground();
    EXPECT_TRUE(heard("closeVideo 2"));
    EXPECT_FALSE(screen->shouldPlayVideo());
    EXPECT_FALSE(videoOf(2)->shouldPlay());
    takeCalls();
    screen->OnApplicationWillEnterForeground();
    EXPECT_TRUE(heard("openVideo 2"));
    // Playing is allowed at once here, with no step of the clock, unlike the return from the full
    // screen, where the test waits more than a second before it checks.
    EXPECT_TRUE(screen->shouldPlayVideo());
    EXPECT_TRUE(videoOf(2)->shouldPlay());
    // Losing the active state is enough to stop playing; the application need not reach the
    // background.
    screen->OnApplicationWillResignActive();
    EXPECT_FALSE(screen->shouldPlayVideo());
}

// Going back only leaves the screen. The watched video is closed and the delegate cleared, but the
// user keeps the room item, whereas leaving through the confirmed alert removes it.
TEST_F(RoomScreen, TheBackButtonKeepsTheRoomAndClosesTheVideo) {
    ASSERT_TRUE(openRoom(4));
    driver->advance(1);
    takeCalls();
    screen->dismissView();
    driver->advance(0.5);
    EXPECT_NE(top(), screen);
    EXPECT_TRUE(heard("closeVideo 1"));
    EXPECT_EQ(LMManagerSeam::mediaDelegate(), nullptr);
    EXPECT_FALSE(ui::Application::sharedApplication().isStatusBarHidden());
    EXPECT_EQ(user->currentRoomItem(), room);
}

TEST_F(RoomScreen, AFailedRoomLoginTipsAndReturnsToTheHall) {
    struct Case {
        std::optional<std::string> reason;
        const char* tip;
    };
    // A reason from the server is shown word for word. With none given, a fixed text stands in, so
    // the user never returns to the hall without an explanation.
    const Case cases[] = {{std::string("房间已满"), "房间已满"}, {std::nullopt, "未知错误，请您重新尝试连接！"}};
    launchPastSplash();
    for (const Case& c : cases) {
        // Each round enters the room and opens the screen again, because the failed login of the
        // round before has taken the screen off the stack.
        enterRoom(4);
        ASSERT_TRUE(openScreen());
        screen->OnLoginRoomFailed(3, c.reason);
        driver->advance(1);
        EXPECT_NE(top(), screen);
        EXPECT_EQ(stack()->viewControllers().size(), 1u);
        // The reason shows on the hall: the room's view has left the window.
        ui::View* tip = top()->view().viewWithTag(LMBaseViewController::kTipTag);
        // The search by tag may answer with the view it starts from, so the second condition makes
        // sure that a real tip inside the hall's view was found.
        ASSERT_TRUE(tip && tip != &top()->view());
        EXPECT_EQ(tip->subviews().back()->displayedText(), c.tip);
        driver->advance(2);
    }
}

// Moves to page 2 and picks the user list first, so there is something to reset. The pager and the
// open cards start afresh, but the chosen tab is kept.
TEST_F(RoomScreen, AnotherRoomsLoginResetsThePagerAndTheOpenCards) {
    ASSERT_TRUE(openRoom(4));
    showPage(1);
    driver->advance(0.5);
    ASSERT_TRUE(driver->tap(*screen->leftView()->viewWithTag(S::kUserListTab)));
    screen->OnLoginRoomSucc();
    EXPECT_EQ(screen->scrollView()->contentOffset().x, 0);
    EXPECT_EQ(screen->scrollView()->contentSize().width, 0);
    EXPECT_EQ(screen->currentLeftButtonTag(), S::kUserListTab);
    EXPECT_FALSE(screen->isChatView());
    EXPECT_FALSE(screen->isUserInfo());
    // After the login the pager is empty with a width of 0, and only the next microphone list
    // fills it again: three entries give 3 * 320 = 960.
    changeMicrophones(3);
    EXPECT_EQ(screen->scrollView()->contentSize().width, 960);
}

TEST_F(RoomScreen, ThePlaceholderGoesWhenAViewDrawsAState) {
    // With no microphones there is no video page that could draw a state, so the placeholder
    // stays. The list of two adds one video page, and its first state removes it.
    ASSERT_TRUE(openRoom(0));
    EXPECT_TRUE(screen->view().viewWithTag(S::kVideoPlaceholderTag));
    changeMicrophones(2);
    driver->advance(0.1);
    EXPECT_FALSE(screen->view().viewWithTag(S::kVideoPlaceholderTag));
}

TEST_F(RoomScreen, StreamPlayerEventsOpenTheNextAudioAndEndLoading) {
    ASSERT_TRUE(openRoom(4));
    takeCalls();
    // The start of microphone 1's sound opens the next one, 1 + 1 = 2, after a delay. It has not
    // happened at 0.9 s and has at 1.1 s.
    screen->OnAudioMessageStart(1);
    driver->advance(0.9);
    EXPECT_FALSE(heard("openAudio 2"));
    driver->advance(0.2);
    EXPECT_TRUE(heard("openAudio 2"));
    screen->OnMediaMessageStart(1);
    driver->advance(0.1);
    // The event names microphone 1, but the loading state ends on all three pages.
    for (int mic = 1; mic <= 3; ++mic) EXPECT_FALSE(videoOf(mic)->isLoadState());
}

TEST_F(RoomScreen, AGoneScreenHearsNoNotificationOrTurn) {
    ASSERT_TRUE(openRoom(4));
    driver->advance(1);
    screen->showFullVideoView();
    driver->advance(1.5);
    ASSERT_TRUE(dynamic_cast<LMFullMediaViewController*>(top()));
    // The room screen and its full screen go while their delayed calls are pending.
    screen->showTopNavAndcontrolVideoView();
    stack()->popToRootViewControllerAnimated(false);
    top()->dismissViewControllerAnimated(false);
    driver->advance(0.5);
    // The fixture's pointer is cleared as well, since the screen it named has been popped.
    screen = nullptr;
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.post(LMShowVideoView::kUpdateVideoBGImageViewNotification);
    center.post("newPrivateMessage");
    ui::Device::currentDevice().setOrientation(ui::DeviceOrientation::LandscapeLeft);
    ui::Device::currentDevice().setOrientation(ui::DeviceOrientation::Portrait);
    // Outlasts the five-second delay of the bars. The notifications, the turns and this wait must
    // all pass without reaching one of the two screens.
    driver->advance(6);
    EXPECT_EQ(LMManagerSeam::mediaDelegate(), nullptr);
    sendFrame(1, kRed);  // nobody to hear it
}

// --- Tabs and panes ------------------------------------------------------------------------------

TEST_F(RoomScreen, TabButtonsAreSpacedByTheScreenHeight) {
    struct Case {
        double height, spacing;
    };
    // Heights 480 and 568 give steps of 60 and 78, so the four buttons stand at 5, 65, 125 and
    // 185, or at 5, 83, 161 and 239.
    for (const Case& c : {Case{480, 60}, Case{568, 78}}) {
        ASSERT_TRUE(openRoom(4, {1, 2, 3}, 0, c.height));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(screen->leftView()->viewWithTag(S::kPublicTab + i)->frame().y(), 5 + i * c.spacing) << c.height;
        // The badge lies level with the second button, so it must move with the same spacing: 65
        // on the lower screen and 83 on the taller one.
        EXPECT_EQ(screen->chatMegTagImageView()->frame().y(), 5 + c.spacing);
        EXPECT_EQ(screen->mainView()->frame().height(), c.height - 260);
        // Lets the five-second hiding of the bars run out before the screen is popped, so that
        // nothing is left waiting when the next height opens.
        driver->advance(6);
        stack()->popToRootViewControllerAnimated(false);
        driver->advance(0.5);
    }
}

TEST_F(RoomScreen, EachTabShowsItsPaneBuiltOnce) {
    ASSERT_TRUE(openRoom(4));
    EXPECT_EQ(screen->currentLeftButtonTag(), S::kPublicTab);
    EXPECT_EQ(screen->publicView()->superview(), screen->rightView());
    EXPECT_TRUE(dynamic_cast<LMTouchTableView*>(screen->rightView()->viewWithTag(S::kPublicTableTag)));
    widget_test::expectSnapshotWithContent(*driver, "room-tab-public");
    struct Case {
        int tag;
        const char* snapshot;
    };
    for (const Case& c : {Case{S::kPrivateTab, "room-tab-private"}, Case{S::kUserListTab, "room-tab-users"},
                          Case{S::kAppsTab, "room-tab-apps"}}) {
        ASSERT_TRUE(driver->tap(*screen->leftView()->viewWithTag(c.tag)));
        driver->advance(0.6);
        EXPECT_EQ(screen->currentLeftButtonTag(), c.tag);
        // Read 0.6 s after the tap, when the old pane has left. Exactly one subview means that
        // panes replace each other and do not pile up.
        EXPECT_EQ(screen->rightView()->subviews().size(), 1u) << c.tag;
        auto* button = dynamic_cast<ui::Button*>(screen->leftView()->viewWithTag(c.tag));
        EXPECT_EQ(button->imageForState(ui::kControlStateNormal).get(),
                  ui::Image::named("leftbutton" + std::to_string(c.tag - S::kPublicTab) + ".png").get());
        widget_test::expectSnapshotWithContent(*driver, c.snapshot);
    }
    // Going back reuses the pane; a tap on the selected tab changes nothing.
    ui::View* users = screen->userListView();
    ASSERT_TRUE(driver->tap(*screen->leftView()->viewWithTag(S::kUserListTab)));
    ASSERT_TRUE(driver->tap(*screen->leftView()->viewWithTag(S::kUserListTab)));
    // The first of the two taps may still have its transition running, so either no animation or
    // the one keyed "animation" is accepted.
    EXPECT_TRUE(screen->rightView()->layer().animationKeys().empty() ||
                screen->rightView()->layer().animationForKey("animation"));
    // The same address as before shows that the pane was kept and put back, not built a second
    // time.
    EXPECT_EQ(screen->userListView(), users);
    EXPECT_EQ(users->superview(), screen->rightView());
    // A tag outside the four is stored, and no pane changes.
    screen->creatLeftButtonView(7);
    EXPECT_EQ(screen->currentLeftButtonTag(), 7);
    EXPECT_EQ(users->superview(), screen->rightView());
}

TEST_F(RoomScreen, TheUserListHeaderHoldsItsUnderlinesApartFromTheSearchButton) {
    ASSERT_TRUE(openRoom(4));
    ASSERT_TRUE(driver->tap(*screen->leftView()->viewWithTag(S::kUserListTab)));
    ui::View* pane = screen->userListView();
    // A search by tag can return any view that carries the tag, so this cast fails if an underline
    // shares the search button's tag. The underlines are reached through their own list instead.
    EXPECT_TRUE(dynamic_cast<ui::Button*>(pane->viewWithTag(S::kSearchButtonTag)));
    ASSERT_EQ(screen->userListLines().size(), 3u);
    EXPECT_EQ(screen->userListLines()[0]->frame(), ui::Rect(0, 27, 82, 2));
    EXPECT_EQ(screen->userListLines()[1]->tag(), S::kManagerLineTag);
    EXPECT_EQ(screen->userListLines()[2]->tag(), S::kEverybodyLineTag);
    auto* everybody = dynamic_cast<ui::Button*>(pane->viewWithTag(S::kEverybodyButtonTag));
    ASSERT_TRUE(everybody);
    EXPECT_EQ(everybody->titleForState(ui::kControlStateNormal), "全部(" + std::to_string(room->userList().size()) + ")");
    // The search bar belongs to the screen's own view and not to the pane, and it waits there
    // fully transparent until it is needed.
    EXPECT_EQ(screen->searchBar()->superview(), &screen->view());
    EXPECT_EQ(screen->searchBar()->alpha(), 0);
    EXPECT_EQ(screen->userListTableView()->tag(), S::kUserListTableTag);
}

TEST_F(RoomScreen, RoomApplicationsByPower) {
    struct Case {
        int power;
        std::vector<std::pair<std::string, int>> apps;
    };
    // Power 6 adds the entry with tag 31. Without it the tags jump from 30 to 32, so a tag names
    // its application and not its place in the grid.
    const Case cases[] = {
        {5, {{"凿金蛋", 30}, {"背包", 32}, {"充值中心", 33}, {"秀舞台", 34}}},
        {6, {{"凿金蛋", 30}, {"领工资", 31}, {"背包", 32}, {"充值中心", 33}, {"秀舞台", 34}}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(openRoom(4, {1, 2, 3}, c.power));
        ASSERT_TRUE(driver->tap(*screen->leftView()->viewWithTag(S::kAppsTab)));
        std::vector<std::pair<std::string, int>> shown;
        for (const auto& sub : screen->otherAPPView()->subviews())
            if (auto* button = dynamic_cast<ui::Button*>(sub.get()))
                shown.emplace_back(button->accessibilityLabel(), button->tag());
        EXPECT_EQ(shown, c.apps) << "power " << c.power;
        // Row 1 starts at the fourth item.
        if (auto* fourth = screen->otherAPPView()->viewWithTag(c.apps[3].second)) {
            // Three items fill a row, so the fourth starts the second one. Which application that
            // is depends on the power: tag 34 at power 5, and tag 33 at power 6.
            EXPECT_EQ(fourth->frame(), ui::Rect(40, 85, 50, 50));
        }
        driver->advance(6);
        stack()->popToRootViewControllerAnimated(false);
        driver->advance(0.5);
    }
}

TEST_F(RoomScreen, TheChatTargetIsChosenOnceAndRevisited) {
    ASSERT_TRUE(openRoom(4));
    // The input bar starts with everybody.
    ASSERT_EQ(screen->recentArray().size(), 1u);
    ui::Button* button = screen->msgUserListbutton();
    // Adds the person behind the id, selects that entry and puts the name on the button. Everybody
    // holds place 0, so the first person chosen gets place 1.
    screen->addRecentOBJ(20002);
    EXPECT_EQ(screen->recentArray().size(), 2u);
    EXPECT_EQ(screen->currentRecentTag(), 1);
    EXPECT_EQ(button->titleForState(ui::kControlStateNormal), "Singer 2");
    screen->addRecentOBJ(20003);
    screen->addRecentOBJ(20002);
    EXPECT_EQ(screen->recentArray().size(), 3u);
    // Choosing 20002 again finds the old entry at place 1. The list stays at three, and the
    // selection moves back from 20003.
    EXPECT_EQ(screen->currentRecentTag(), 1);
    screen->addRecentOBJ(777);  // not in the room
    EXPECT_EQ(screen->recentArray().size(), 3u);
    EXPECT_EQ(screen->currentRecentTag(), 1);
}

// --- Room menu and leaving ------------------------------------------------------------------------

TEST_F(RoomScreen, MenuItemsForGuestsMembersAndPowerUsers) {
    struct Case {
        bool guest;
        int power;
        bool anchorSaved, roomSaved, filterOn, hidden;
        int tag;
        std::vector<std::string> items;
    };
    // Guests may only leave. Power 6 puts the hiding entry in front, which moves every other entry
    // down by one. A saved anchor and a saved room both read "取消收藏", so only the position tells
    // them apart.
    const Case cases[] = {
        {true, 0, false, false, false, false, 9997, {"退出房间"}},
        {false, 5, false, false, false, false, 9999, {"收藏主播", "收藏房间", "开启过滤信息", "退出房间"}},
        {false, 5, true, true, true, false, 9999, {"取消收藏", "取消收藏", "关闭过滤信息", "退出房间"}},
        {false, 6, false, false, false, false, 9998, {"隐身", "收藏主播", "收藏房间", "开启过滤信息", "退出房间"}},
        {false, 6, false, false, false, true, 9998, {"取消隐身", "收藏主播", "收藏房间", "开启过滤信息", "退出房间"}},
    };
    ASSERT_TRUE(openRoom(4));
    for (const Case& c : cases) {
        // One open screen serves all the cases, so each sets or undoes every state itself;
        // otherwise a saved anchor or room would carry over into the next case.
        user->setIsGuest(c.guest);
        user->setPower(c.power);
        user->setIsHermitState(c.hidden);
        if (c.anchorSaved) {
            auto anchor = std::make_shared<LMHotUserItem>();
            anchor->ID = 20001;
            user->addStoreAnchors(anchor);
        } else {
            user->removeStoreAnchors(20001);
        }
        if (c.roomSaved)
            user->addStoreRoom(room->ID(), room->name());
        else
            user->removeStoreRoom(room->ID());
        LMUitily::defaultUitily().setLimitGiftShow(c.filterOn);
        const auto menu = screen->roomMenu();
        EXPECT_EQ(menu.tag, c.tag);
        EXPECT_EQ(menu.items, c.items) << "power " << c.power;
    }
    ASSERT_TRUE(driver->tap(*driver->findByAccessibilityLabel("room menu")));
    driver->advance(0.5);
    auto* sheet = driver->visibleActionSheet();
    ASSERT_TRUE(sheet);
    // The sheet reflects the last case of the table, power 6 and hidden, whose state is still set
    // on the user; hence the tag 9998.
    EXPECT_EQ(sheet->tag(), 9998);
    EXPECT_EQ(sheet->buttonTitleAtIndex(sheet->cancelButtonIndex()), "取消");
    widget_test::expectSnapshotWithContent(*driver, "room-menu");
    ASSERT_TRUE(driver->tapActionSheetButton("取消"));
    driver->advance(0.5);
    EXPECT_EQ(top(), screen);
}

TEST_F(RoomScreen, EachMenuItemRunsItsAction) {
    // What an item did: the filter switched, the hidden state switched, the no-network
    // tip (saving the room offline), the room left, or nothing seen.
    struct Case {
        bool guest;
        int power;
        int index;
        const char* effect;
    };
    // The index is the position in the menu for that power. Saving the room is item 1 at power 5
    // but item 2 at power 6, because the hiding entry comes first there.
    const Case cases[] = {
        {true, 0, 0, "left"},
        {false, 5, 0, "nothing"}, {false, 5, 1, "no network"}, {false, 5, 2, "filter"}, {false, 5, 3, "left"},
        {false, 6, 0, "hidden"}, {false, 6, 1, "nothing"}, {false, 6, 2, "no network"}, {false, 6, 3, "filter"},
        {false, 6, 4, "left"},
    };
    launchPastSplash();
    for (const Case& c : cases) {
        enterRoom(4, {1, 2, 3}, c.power);
        user->setIsGuest(c.guest);
        user->setVipLevel(1);
        ASSERT_TRUE(openScreen());
        // The filter is an application-wide setting, so a round that switched it on would
        // otherwise show up as the effect of the next one.
        LMUitily::defaultUitily().setLimitGiftShow(false);
        ASSERT_TRUE(driver->tap(*driver->findByAccessibilityLabel("room menu")));
        driver->advance(0.5);
        ASSERT_TRUE(driver->tapActionSheetButton(c.index));
        driver->advance(0.5);
        // Later checks overrule earlier ones, and having left the room overrules them all.
        // "nothing" remains only if none of them applies.
        std::string effect = "nothing";
        if (LMUitily::defaultUitily().getLimitGiftShow()) effect = "filter";
        if (user->isHermitState()) effect = "hidden";
        if (driver->findByText("无法连接网络，请配置您的网络重新尝试！")) effect = "no network";
        if (top() != screen) effect = "left";
        EXPECT_EQ(effect, c.effect) << "power " << c.power << " item " << c.index;
        driver->advance(6);
        stack()->popToRootViewControllerAnimated(false);
        driver->advance(0.5);
    }
}

TEST_F(RoomScreen, SavingTheRoomReportsItsResult) {
    struct Case {
        const char* name;
        int savedRooms, vipLevel;
        bool network;
        const char* tip;
    };
    // The limit depends on the level: ten rooms without one and twenty at level 1, each with its
    // own text, since only the first can be raised by upgrading. The last case has a network, but
    // the request cannot be sent.
    const Case cases[] = {
        {"full, no levels", 10, 0, true, "您收藏的房间已经达到上限，升级为秀星获得更大容量"},
        {"full, a member", 20, 1, true, "您收藏的房间已经达到上限！"},
        {"no network", 0, 0, false, "无法连接网络，请配置您的网络重新尝试！"},
        {"not sent", 0, 0, true, "操作异常，请您重新尝试！"},
    };
    ASSERT_TRUE(openRoom(4));
    for (const Case& c : cases) {
        for (const auto& saved : user->saveRoomList())
            for (const auto& [id, name] : saved.items()) user->removeStoreRoom(std::stoll(id));
        // Ids from 900 up keep the open room, 52001, out of the saved ones, so the limit alone can
        // be the reason for the refusal.
        for (int i = 0; i < c.savedRooms; ++i) user->addStoreRoom(900 + i, "saved");
        user->setVipLevel(c.vipLevel);
        foundation::Reachability::shared().setOverride(c.network ? foundation::NetworkStatus::ReachableViaWiFi
                                                                 : foundation::NetworkStatus::NotReachable);
        screen->saveRoom();
        EXPECT_TRUE(driver->findByText(c.tip)) << c.name;
        // Gives the tip time to go, so that the next case cannot find the text of this one.
        driver->advance(5);
    }
    // The sent request shows nothing.
    EXPECT_EQ(S::saveRoomTip(1, 0, 0), "");
}

TEST_F(RoomScreen, TheGiftFilterIsForMembersAndEmptiesTheMarquee) {
    ASSERT_TRUE(openRoom(4));
    auto& settings = LMUitily::defaultUitily();
    settings.setLimitGiftShow(false);
    screen->limitGift();
    EXPECT_FALSE(settings.getLimitGiftShow());
    EXPECT_TRUE(driver->findByText("请开通会员后使用该功能"));
    // Membership is the only thing that changes between the refused and the accepted call.
    user->setPeerLevel(1);
    // Makes the marquee visible by hand, as its alpha dropping to 0 is the sign that switching the
    // filter on emptied it.
    screen->subTitleView()->setAlpha(1);
    screen->limitGift();
    EXPECT_TRUE(settings.getLimitGiftShow());
    EXPECT_EQ(screen->subTitleView()->alpha(), 0);
    screen->subTitleView()->setAlpha(1);
    screen->limitGift();  // off again: the marquee is left alone
    EXPECT_FALSE(settings.getLimitGiftShow());
    EXPECT_EQ(screen->subTitleView()->alpha(), 1);
}

TEST_F(RoomScreen, LeavingWithUnreadMessagesAsksFirst) {
    ASSERT_TRUE(openRoom(4));
    auto partner = room->userItemWithId(20002);
    auto unread = std::make_shared<LMMessageItem>("hello", user->ID(), 2);
    unread->setIsRead(false);
    partner->addPrivateMessageItem(unread);
    // An unread conversation has two parts: the message held by the partner, and the partner filed
    // on the room's private list.
    room->addUserItemAtPrivateMessageList(partner);
    LMUitily::defaultUitily().setUserTipUnReadSetting(true);
    screen->tipLogOutAlertView();
    driver->advance(0.5);
    auto* alert = driver->visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->tag(), 2002);
    EXPECT_EQ(alert->message(), "您还有未读消息，退出房间消息将被清除，确定退出？");
    widget_test::expectSnapshotWithContent(*driver, "room-leave-alert");
    ASSERT_TRUE(driver->tapAlertButton("取消"));
    driver->advance(0.5);
    EXPECT_EQ(top(), screen);

    // Asks a second time: cancelling has neither marked the message as read nor turned the warning
    // off.
    screen->tipLogOutAlertView();
    driver->advance(0.5);
    ASSERT_TRUE(driver->tapAlertButton("确定"));
    driver->advance(1);
    EXPECT_EQ(stack()->viewControllers().size(), 1u);
    EXPECT_FALSE(user->currentRoomItem());
}

// The same unread message as in the test above. Only the setting differs, so it alone decides
// whether the alert comes up.
TEST_F(RoomScreen, WithTheWarningOffLeavingNeedsNoConfirmation) {
    ASSERT_TRUE(openRoom(4));
    auto partner = room->userItemWithId(20002);
    auto unread = std::make_shared<LMMessageItem>("hello", user->ID(), 2);
    unread->setIsRead(false);
    partner->addPrivateMessageItem(unread);
    room->addUserItemAtPrivateMessageList(partner);
    LMUitily::defaultUitily().setUserTipUnReadSetting(false);
    screen->tipLogOutAlertView();
    driver->advance(1);
    EXPECT_FALSE(driver->visibleAlert());
    EXPECT_EQ(stack()->viewControllers().size(), 1u);
}

TEST_F(RoomScreen, TheRegisterAlertAndTheFlowerPicture) {
    ASSERT_TRUE(openRoom(4));
    // With no flower view set there is nothing to take a picture of, and the result is null.
    EXPECT_FALSE(screen->screenshotForViewController());
    struct Probe : S {
        using S::setFlowerView;
    };
    auto flower = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 40, 30));
    flower->setBackgroundColor(ui::Color::redColor());
    static_cast<Probe*>(screen)->setFlowerView(flower);
    auto picture = screen->screenshotForViewController();
    ASSERT_TRUE(picture);
    // The picture is as wide as the flower view, 40 points, and not as wide as the screen, so only
    // that view was drawn.
    EXPECT_EQ(picture->pixelWidth(), 40);
    EXPECT_TRUE(near(picture->pixel(20, 15), {255, 0, 0}));
    screen->showRegisterAlert();
    driver->advance(0.5);
    EXPECT_TRUE(driver->visibleAlert());
}

TEST_F(RoomScreen, TheConversationsPullOpensTheUserCard) {
    ASSERT_TRUE(openRoom(4));
    struct Probe : S {
        using S::setChatUserItem;
        using S::setChatView;
        using S::setRefreshLabel;
        int cards = 0;
    };
    auto* probe = static_cast<Probe*>(screen);
    auto table = std::make_shared<ui::TableView>(ui::Rect(0, 0, 270, 200), ui::TableViewStyle::Plain);
    auto label = std::make_shared<ui::Label>(ui::Rect(0, 0, 270, 20));
    probe->setChatView(std::make_shared<ui::View>(), table);
    probe->setRefreshLabel(label);
    probe->setChatUserItem(room->userItemWithId(20003));
    // A negative offset is a pull past the top of the table. At 30 points the label still asks for
    // more, and at 50 it asks to let go, so the turning point lies between the two.
    table->setContentOffset(ui::Point{0, -30});
    screen->scrollViewWillBeginDragging(*table);
    EXPECT_TRUE(screen->isDragging());
    screen->scrollViewDidScroll(*table);
    EXPECT_EQ(label->text(), "下拉查看用户资料");
    table->setContentOffset(ui::Point{0, -50});
    screen->scrollViewDidScroll(*table);
    EXPECT_EQ(label->text(), "松手后查看用户资料");
    // The finger lifts while the table is still pulled 50 points, past the turning point, so this
    // ends the drag and opens the card of the conversation's partner, 20003.
    screen->scrollViewDidEndDragging(*table, false);
    EXPECT_FALSE(screen->isDragging());
    EXPECT_EQ(screen->userItem(), room->userItemWithId(20003));
}

}  // namespace
