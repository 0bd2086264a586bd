// The room screen's video pager: one page per microphone but microphone 0 and a last page
// for the recommended rooms; the watched microphone's video open at the media manager; the
// play button; frames for the watched microphone; the full-screen video.
#include "room/LMNewMediaViewController.h"

#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMMicInfoItem.h"
#include "LumoraModel/model/LMUserItem.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "screenbase/LMLocalized.h"
#include "screenbase/LMNavigationController.h"
#include "screenbase/LMViewUitily.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/Analytics.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "room/LMFullMediaViewController.h"
#include "room/LMShowVideoView.h"
#include "room/TextFlowView.h"

#include <cmath>
#include <cstdio>
#include <typeinfo>

namespace {

// The key that names the delayed audio opening when openAudioMicOfIndex schedules it on the main
// run loop.
constexpr const char* kAudioOpenKey = "openAudioMicOfIndexPart";
constexpr double kHintX = 270;
constexpr double kHintY = 200;

// The microphone a list entry stands for: its speaker's microphone index.
int speakerMic(const LMMicInfoItem& item) {
    // With no speaker on the microphone the entry's own index stands in, so the result is usable
    // for an empty microphone too. Page tags, the frame map and the frame filter take their number
    // from here and must keep doing so to match.
    auto speaker = item.speakerUserItem();
    return speaker ? speaker->micIndex() : item.micIndex();
}

// The page for an offset: written with "%.f" and read back as an integer.
int pageFor(double offsetX, double width) {
    // "%.f" rounds to the nearest whole page, with exact halves going to the even one under the
    // default rounding: at width 320 an offset of 500 gives 1.56 and page 2, while 160 gives 0.5
    // and page 0. A zero width prints as "inf" or "nan", which atoi reads as 0.
    char text[32];
    std::snprintf(text, sizeof text, "%.f", offsetX / width);
    return std::atoi(text);
}

}  // namespace

// Null means there is no room or the stored index lies past the end of the current list, which can
// happen after the list shrinks; callers must test for it.
std::shared_ptr<LMMicInfoItem> LMNewMediaViewController::watchedMic() const {
    auto current = room();
    if (!current) return nullptr;
    const auto mics = current->micList();
    const uint32_t index = current->currentMicIndex();
    return index < mics.size() ? mics[index] : nullptr;
}

// Looks the page up by its tag. The cast gives null when nothing carries the tag or the view found
// is of another type, so callers skip microphones without a video page.
LMShowVideoView* LMNewMediaViewController::videoViewForMic(int micIndex) const {
    if (!scrollView_) return nullptr;
    return dynamic_cast<LMShowVideoView*>(scrollView_->viewWithTag(kVideoViewTagBase + micIndex));
}

// Pages count from 0, so page 0 shows microphone 1. Without a pager the answer is 0 as well.
int LMNewMediaViewController::currentPage() const {
    return scrollView_ ? pageFor(scrollView_->contentOffset().x, scrollView_->bounds().width()) : 0;
}

// --- Building the pager ------------------------------------------------------------------------------

void LMNewMediaViewController::addvideoView() {
    // Added before the pager is first created, so it lies behind it and shows through the pager's
    // clear background wherever a page is empty.
    auto placeholder = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 320, 260));
    placeholder->setImage(ui::Image::named("BG_video_view.png"));
    placeholder->setTag(kVideoPlaceholderTag);
    view().addSubview(placeholder);
    if (!scrollView_) {
        scrollView_ = std::make_shared<ui::ScrollView>(ui::Rect(0, 0, kPagerWidth, kPagerHeight));
        scrollView_->setBackgroundColor(ui::Color::clearColor());
        scrollView_->setPagingEnabled(true);
        scrollView_->setDelegate(this);
        scrollView_->setShowsHorizontalScrollIndicator(false);
        scrollView_->setClipsToBounds(true);
        scrollView_->layer().setCornerRadius(5);
        scrollView_->layer().setMasksToBounds(true);
        addTapRecognizers(*scrollView_);
        view().addSubview(scrollView_);
    }
    if (foundation::UserDefaults::standard().integerForKey(kSwipeHintKey) != kSwipeHintDone) addSwipeHint();
}

void LMNewMediaViewController::addTapRecognizers(ui::View& pager) {
    // The screen holds the pager, the pager its recognizers, and they hold these closures. A
    // strong pointer here would close that ring and keep the screen alive for good; with the weak
    // one, a tap after the screen is gone does nothing.
    std::weak_ptr<ui::ViewController> weakSelf = weak_from_this();
    auto me = [weakSelf] { return std::dynamic_pointer_cast<LMNewMediaViewController>(weakSelf.lock()); };
    auto twice = std::make_shared<ui::TapGestureRecognizer>([me](ui::GestureRecognizer&) {
        if (auto screen = me()) screen->tapVideoTwo();
    });
    // Both recognizers leave touches uncancelled, so views inside the pages still receive the
    // taps.
    twice->numberOfTapsRequired = 2;
    twice->setCancelsTouchesInView(false);
    twice->setDelegate(this);
    pager.addGestureRecognizer(twice);
    auto once = std::make_shared<ui::TapGestureRecognizer>([me](ui::GestureRecognizer&) {
        if (auto screen = me()) screen->tapVideo();
    });
    once->numberOfTapsRequired = 1;
    once->setCancelsTouchesInView(false);
    once->setDelegate(this);
    pager.addGestureRecognizer(once);
}

// The swipe hint: the animated picture "rightgo.gif" until the first page swipe.
void LMNewMediaViewController::addSwipeHint() {
    auto picture = ui::Image::named("rightgo.gif");
    if (!picture) return;
    auto hint = std::make_shared<ui::ImageView>(ui::Rect(kHintX, kHintY, picture->size().width, picture->size().height));
    hint->setImage(picture);
    // A picture with a single frame is simply shown still. Otherwise one pass lasts the sum of the
    // frame delays, for example 0.1 + 0.1 + 0.3 = 0.5 seconds.
    if (picture->frames().size() > 1) {
        hint->setAnimationImages(picture->frames());
        double total = 0;
        for (double delay : picture->frameDelays()) total += delay;
        hint->setAnimationDuration(total);
        hint->startAnimating();
    }
    // The hint lies above the pager and would otherwise take the very swipe it asks for.
    hint->setUserInteractionEnabled(false);
    hint->setBackgroundColor(ui::Color::clearColor());
    hint->setOpaque(false);
    // scrollViewDidEndDecelerating finds the hint again by this tag to remove it.
    hint->setTag(kSwipeHintTag);
    view().addSubview(hint);
}

void LMNewMediaViewController::removePages() {
    // Frames lose their way to the pages before the pages go.
    {
        std::lock_guard<std::mutex> hold(videoViewsLock_);
        videoViews_.clear();
    }
    // Walks a copy of the list, because removeFromSuperview changes the pager's own list during
    // the loop. The recommendation view survives its removal through recomendView_ and is added
    // again by the next build.
    for (const auto& page : std::vector<std::shared_ptr<ui::View>>(scrollView_->subviews())) page->removeFromSuperview();
    pagesBuilt_ = false;
}

// Entry i of the list gets the page at (i - 1) * width, and i == n is the recommendation page.
// With four entries at width 320, microphones 1 to 3 sit at 0, 320 and 640, and the
// recommendations at 960. An unchanged count keeps the built pages and only places them again.
void LMNewMediaViewController::setUpVideoViews() {
    if (!scrollView_) return;
    auto current = room();
    const auto mics = current ? current->micList() : std::vector<std::shared_ptr<LMMicInfoItem>>{};
    const int n = static_cast<int>(mics.size());
    const double width = scrollView_->bounds().width(), height = scrollView_->bounds().height();
    auto placePages = [&] {
        scrollView_->setContentSize(ui::Size{n * width, height});
        // Microphone 0 has no page, so the offset is left alone for it; microphone 3 scrolls to
        // two widths.
        if (current && current->currentMicIndex() != 0)
            scrollView_->setContentOffset(ui::Point{width * (static_cast<double>(current->currentMicIndex()) - 1), 0});
    };
    // The pages stand when their count matches; a list whose pages were never built (only
    // microphone 0 at the first layout) gets them now.
    if (n == currentSpeakerCount_ + 1 && (n == 0 || pagesBuilt_)) {
        placePages();
    } else {
        // Holds the list size less one, which is why the test above adds one back. An empty list
        // stores -1.
        currentSpeakerCount_ = n - 1;
        // Pulls the watched index back into a shortened list: index 5 with four entries becomes 3.
        // This must come before placePages, which scrolls to that index.
        if (current && n != 0 && current->currentMicIndex() >= static_cast<uint32_t>(n))
            current->setCurrentMicIndex(static_cast<uint32_t>(n - 1));
        // The flag is set once a page is made and cleared by OnMicList, so a changed count
        // rebuilds the pages only after a new microphone list has been announced.
        if (!isSetUpVideoView_) {
            removePages();
            // The map is filled locally and moved in under the lock at the end, so the engine
            // thread sees either no pages or the full set, and waits only for the move.
            std::map<int, std::shared_ptr<LMShowVideoView>> made;
            for (int i = 1; i <= n; ++i) {
                const double x = (i - 1) * width;
                isSetUpVideoView_ = true;
                pagesBuilt_ = true;
                if (i == n) {
                    if (!recomendView_) {
                        recomendView_ = std::make_shared<LMRecommendView>(ui::Rect(x, 0, 320, kPageHeight));
                        recomendView_->createUI();
                    }
                    recomendView_->setBackgroundColor(ui::Color::blackColor());
                    recomendView_->setDelegate(this);
                    // A view kept from an earlier build still has its old place: when the list
                    // goes from four entries to three, it must move from 960 to 640 at width 320.
                    recomendView_->setFrame(ui::Rect(x, 0, 320, kPageHeight));
                    scrollView_->addSubview(recomendView_);
                    continue;
                }
                const int mic = speakerMic(*mics[i]);
                auto video = LMShowVideoView::create(ui::Rect(x, 0, 320, kPageHeight), mics[i]);
                if (!video) continue;  // no GL: the page stays empty
                video->setTag(kVideoViewTagBase + mic);
                video->updateShowVideoType();
                video->setClipsToBounds(true);
                scrollView_->addSubview(video);
                made[mic] = video;
            }
            std::lock_guard<std::mutex> hold(videoViewsLock_);
            videoViews_ = std::move(made);
        }
        placePages();
    }
    // Asked for on every call with a room, even when the pages were left standing.
    if (current) LMWebClientManager::defaultWebClient().getMediaRecommentList(current->ID());
}

// --- Video and audio states ---------------------------------------------------------------------------

void LMNewMediaViewController::updateVideoStates() {
    auto current = room();
    if (!current) return;
    const auto mics = current->micList();
    const int n = static_cast<int>(mics.size());
    if (viewDidAppearYES_ && n >= 2) {
        // Starts at 1 because microphone 0 has no video page.
        for (int i = 1; i < n; ++i) {
            if (auto* video = videoViewForMic(i)) {
                video->setMicInfoItem(mics[i]);
                video->updateShowVideoType();
            }
            if (static_cast<uint32_t>(mics[i]->micIndex()) == current->currentMicIndex())
                LMManagerSeam::openVideoMicOfIndex(i);
            else
                LMManagerSeam::closeVideoMicOfIndex(i);
        }
    }
    const uint32_t watched = current->currentMicIndex();
    if (watched < static_cast<uint32_t>(n) && playButton_)
        playButton_->setImage(ui::Image::named(mics[watched]->localVideoOpenState() ? "noPlayButton.png"
                                                                                                 : "playButton.png"));
}

// Unlike video, audio is opened for each microphone from 1 up, whichever one is watched. The play
// button then follows the watched entry's audio flag.
void LMNewMediaViewController::updateAudioStates() {
    auto current = room();
    if (!current) return;
    const auto mics = current->micList();
    const int n = static_cast<int>(mics.size());
    for (int i = 1; i < n; ++i) LMManagerSeam::openAudioMicOfIndex(i);
    const uint32_t watched = current->currentMicIndex();
    if (watched < static_cast<uint32_t>(n) && playButton_)
        playButton_->setImage(ui::Image::named(mics[watched]->localAudioOpenState() ? "noPlayButton.png"
                                                                                                 : "playButton.png"));
}

void LMNewMediaViewController::updateCurrentSpickerInfo() {
    if (!scrollView_ || !currentSpickerLabel_) return;
    // On the recommendation page the label carries that page's title and must not be overwritten.
    // With four pages of 320 the content is 1280 wide, so this page is at 1280 - 320 = 960.
    if (scrollView_->contentOffset().x == scrollView_->contentSize().width - scrollView_->bounds().width()) return;
    auto mic = watchedMic();
    if (!mic) return;
    auto speaker = mic->speakerUserItem();
    if (!speaker) return;
    char number[16];
    std::snprintf(number, sizeof number, "%d", static_cast<int>(speaker->micIndex()));
    currentSpickerLabel_->setText(std::string(number) + LMLocalizedString("LMNewMediaViewController23", "麦") + " " +
                                  speaker->name().value_or(""));
}

// Flips the video flag, then the audio flag through switchIsOpenAudio. The audio pass runs last,
// so its flag decides the button's final picture. Each flag is flipped on its own, so two that
// differ beforehand still differ afterwards.
void LMNewMediaViewController::switchIsOpenVideo() {
    kits::Analytics::shared().event("ROOM_SWITCH_OPEN");
    if (auto mic = watchedMic()) mic->setLocalVideoOpenState(!mic->localVideoOpenState());
    updateVideoStates();
    switchIsOpenAudio();
}

void LMNewMediaViewController::switchIsOpenAudio() {
    if (auto mic = watchedMic()) mic->setLocalAudioOpenState(!mic->localAudioOpenState());
    updateAudioStates();
}

// Lets playMicVideo draw again after showFullVideoView has stopped it.
void LMNewMediaViewController::openShouldPlayVideo() { shouldPlayVideo_.store(true); }

void LMNewMediaViewController::OnMicList(const void*) {
    // Must be cleared before setUpVideoViews, or a changed count would not rebuild the pages. The
    // label and the video states come after, since the build may correct the watched index they
    // read.
    isSetUpVideoView_ = false;
    setUpVideoViews();
    updateCurrentSpickerInfo();
    updateVideoStates();
}

// Speakers can change without the list changing, so the pages stay and only the label and states
// are refreshed.
void LMNewMediaViewController::OnSpeakerList() {
    updateCurrentSpickerInfo();
    updateVideoStates();
}

// --- Frames (engine thread) ---------------------------------------------------------------------------

void LMNewMediaViewController::playMicVideo(const char* pixels, int width, int height, int micIndex) {
    if (!shouldPlayVideo_.load()) return;
    auto current = room();
    if (!current) return;
    // Microphone 0 has no page to draw on, so watching moves to the first one that has.
    if (current->currentMicIndex() == 0) current->setCurrentMicIndex(1);
    const auto mics = current->micList();
    const uint32_t watched = current->currentMicIndex();
    if (watched >= mics.size() || speakerMic(*mics[watched]) != micIndex) return;
    // Held until the frame is handed over, so removePages on the main thread cannot drop the page
    // from the map in the middle of it.
    std::lock_guard<std::mutex> hold(videoViewsLock_);
    auto found = videoViews_.find(micIndex);
    if (found == videoViews_.end()) return;
    // Height goes before width here, the reverse of this method's own parameters.
    found->second->setImageBuffer(reinterpret_cast<const uint8_t*>(pixels), height, width);
}

// --- Stream-player events --------------------------------------------------------------------------------

void LMNewMediaViewController::OnAudioMessageStart(int micIndex) {
    // Moves the event to the main run loop, where openAudioMicOfIndex then schedules the opening
    // after its delay.
    foundation::RunLoop::main().post(token_, [this, micIndex] { openAudioMicOfIndex(micIndex); });
}

void LMNewMediaViewController::openAudioMicOfIndex(int micIndex) {
    foundation::RunLoop::main().schedule(token_, kAudioOpenKey, kAudioOpenDelaySeconds,
                                         [this, micIndex] { openAudioMicOfIndexPart(micIndex); });
}

// The manager is given the number plus one: 0 opens microphone 1.
void LMNewMediaViewController::openAudioMicOfIndexPart(int micIndex) { LMManagerSeam::openAudioMicOfIndex(micIndex + 1); }

void LMNewMediaViewController::OnMediaMessageStart(int) {
    foundation::RunLoop::main().post(token_, [this] {
        updateVideoStates();
        if (!scrollView_) return;
        for (const auto& page : scrollView_->subviews())
            if (auto* video = dynamic_cast<LMShowVideoView*>(page.get())) video->setIsLoadState(false);
    });
}

// --- Page changes and the conversation's pull ----------------------------------------------------------

void LMNewMediaViewController::scrollViewDidEndDecelerating(ui::ScrollView& scroll) {
    // Accepts exactly ui::ScrollView; a class derived from it has another typeid and is turned
    // away, so its scrolling never counts as a page change.
    if (typeid(scroll) != typeid(ui::ScrollView)) return;
    auto& defaults = foundation::UserDefaults::standard();
    if (defaults.integerForKey(kSwipeHintKey) != kSwipeHintDone) {
        // Stored in the user defaults so that addvideoView no longer adds the hint on later
        // visits.
        defaults.setInteger(kSwipeHintKey, kSwipeHintDone);
        if (auto hint = view().sharedViewWithTag(kSwipeHintTag); hint && hint.get() != &view()) hint->removeFromSuperview();
    }
    const int page = pageFor(scroll.contentOffset().x, scroll.bounds().width());
    // currentScrollViewTag_ is the page plus one, so a swipe that springs back to the same page
    // changes nothing: tag 3 against page 2.
    if (page != currentScrollViewTag_ - 1) {
        hideTopNavAndcontrolVideoView();
        updateScrollViewOfSet();
    }
}

void LMNewMediaViewController::updateScrollViewOfSet() {
    auto current = room();
    const int n = current ? static_cast<int>(current->micList().size()) : 0;
    if (current && n > 0 && current->currentMicIndex() >= static_cast<uint32_t>(n))
        current->setCurrentMicIndex(static_cast<uint32_t>(n - 1));
    // The tag equals the microphone index of the page. With four entries, page 2 gives tag 3 and
    // watches microphone 3; page 3 gives tag 4, which is the recommendation page, and the watched
    // microphone stays as it was.
    currentScrollViewTag_ = currentPage() + 1;
    if (current && currentScrollViewTag_ < n) {
        current->setCurrentMicIndex(static_cast<uint32_t>(currentScrollViewTag_));
        updateCurrentSpickerInfo();
        updateVideoStates();
    } else if (currentSpickerLabel_) {
        currentSpickerLabel_->setText(LMLocalizedString("LMNewMediaViewController24", "猜你喜欢"));
    }
}

// The pager and the conversation share this delegate, so the source is told apart by address.
void LMNewMediaViewController::scrollViewWillBeginDragging(ui::ScrollView& scroll) {
    if (&scroll == chatTableView_.get()) isDragging_ = true;
}

void LMNewMediaViewController::scrollViewDidScroll(ui::ScrollView& scroll) {
    if (&scroll != chatTableView_.get() || !refreshLabel_) return;
    const double y = scroll.contentOffset().y;
    // Only a pull past the top, where the offset turns negative, concerns the label; ordinary
    // reading below it returns here.
    if (y > 0) return;
    // The animation block gets its own shared pointer, so the label stays alive while the block
    // needs it, even if the member is replaced.
    auto label = refreshLabel_;
    ui::View::animate(0.2, [label, y] {
        label->setText(y < -48 ? LMLocalizedString("LMNewMediaViewController25", "松手后查看用户资料")
                               : LMLocalizedString("LMNewMediaViewController26", "下拉查看用户资料"));
    });
}

void LMNewMediaViewController::scrollViewDidEndDragging(ui::ScrollView& scroll, bool) {
    if (&scroll != chatTableView_.get()) return;
    // The offset at release decides: a pull to -60 opens the user's details, one to -20 does not.
    if (scroll.contentOffset().y <= -48) {
        userItem_ = chatUserItem_;
        createUserInfoView();
    }
    isDragging_ = false;
}

// --- Full-screen video -----------------------------------------------------------------------------------

void LMNewMediaViewController::receivedRotate() {
    const auto orientation = ui::Device::currentDevice().orientation();
    // Portrait, flat and unknown positions return here and leave the observer in place for a later
    // turn.
    if (orientation != ui::DeviceOrientation::LandscapeLeft && orientation != ui::DeviceOrientation::LandscapeRight) return;
    hideTopNavAndcontrolVideoView();
    showFullVideoView();
    // One landscape turn uses up the observer, so further turns do not present the full screen
    // again; observesRotation_ records that it is gone.
    foundation::NotificationCenter::defaultCenter().removeObserver(token_, ui::kDeviceOrientationDidChangeNotification);
    observesRotation_ = false;
}

void LMNewMediaViewController::showFullVideoView() {
    kits::Analytics::shared().event("ROOM_FULL_VIDEO");
    auto mic = watchedMic();
    if (!mic) return;
    if (!mic->localVideoOpenState()) {
        addTipView(LMLocalizedString("ERROR_VIDEO_NOT_OPEN", "当前麦没有视频，请稍后尝试！"));
        return;
    }
    // Stops frames to the pager before the full screen is presented; they resume only through
    // openShouldPlayVideo. The early returns above leave the pager playing.
    shouldPlayVideo_.store(false);
    auto full = std::make_shared<LMFullMediaViewController>();
    full->setShouldShowBaseImageView(false);
    shouldCloseVideo_ = false;
    if (auto* nav = LMViewUitily::defaultUitily().currentNavigationController()) nav->presentViewController(full, false);
}
