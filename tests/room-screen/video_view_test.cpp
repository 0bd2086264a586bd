// The microphone video view (states, frames, buffer, still pictures, watchdog), the
// scrolling label and the touch-forwarding table, each on its own in a window.
#include "RoomScreenTestSupport.h"

#include "LumoraModel/model/LMUitily.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "room/LMTouchTableView.h"
#include "room/TextFlowView.h"
#include "screenbase/LMShellEvents.h"
#include "tests/app-widgets/WidgetTestSupport.h"

namespace {

using namespace room_test;
using V = LMShowVideoView;

// Fixture for one video view at a time in a window. Tests hand frames over directly and move time
// with driver->advance, so the checks around the watchdog state exact intervals and need no real
// waiting.
class VideoViewTest : public widget_test::WidgetTest {
protected:
    void SetUp() override {
        uitest::virtualMainLoop();
        WidgetTest::SetUp();
    }
    // A mic with somebody on it, open, video switched on.
    static std::shared_ptr<LMMicInfoItem> liveMic(int index = 1) {
        // The room is asked for index + 1 microphones so that position index exists in the list;
        // liveMic(2) makes three and returns the last one. The room itself is local, and only the
        // shared pointer to the microphone leaves this function.
        auto room = makeRoom(1, "r", index + 1, {index});
        return room->micList()[static_cast<size_t>(index)];
    }
    // The default argument is evaluated on each call, so views made without a microphone don't
    // share one, and closing one view's microphone can't change another's state.
    std::shared_ptr<V> makeView(std::shared_ptr<LMMicInfoItem> mic = liveMic()) {
        auto view = V::create(ui::Rect(0, 0, 320, 260), std::move(mic));
        // A fatal ASSERT can't be used in a function that returns a value, so a failed creation is
        // only recorded here. The null view is still returned, and callers must check it before
        // use.
        EXPECT_TRUE(view) << "no GL context";
        if (view) window->addSubview(view);
        return view;
    }
    static void frame(V& view, Rgb colour, int width = 176, int height = 144) {
        const auto bytes = solidFrame(width, height, colour);
        // The height goes before the width here, the reverse of this helper's own parameters. The
        // bytes die when the helper returns, so the view has to have copied them by then; later
        // checks of the buffer and the drawn picture depend on that.
        view.setImageBuffer(reinterpret_cast<const uint8_t*>(bytes.data()), height, width);
    }
};

TEST_F(VideoViewTest, StateRequestsFollowTheStickyRules) {
    // {current, requested, result}; every current state is reached from the video state.
    struct Case {
        int current, requested, result;
    };
    // States 4, 5 and 6 rank above the rest: 4 is never left, 5 gives way only to 4, and 6 only to
    // 4 or 5. State 2 ignores requests for 0 and 1. A request for 3 is stored as 1 from 0, 1 or 2,
    // and the unknown values 7 and 9 end as 0.
    const Case cases[] = {
        {0, 0, 0}, {0, 1, 1}, {0, 2, 2}, {0, 3, 1}, {0, 4, 4}, {0, 5, 5}, {0, 6, 6}, {0, 7, 0},
        {1, 0, 0}, {1, 1, 1}, {1, 2, 2}, {1, 3, 1}, {1, 4, 4}, {1, 5, 5}, {1, 6, 6}, {1, 9, 0},
        {2, 0, 2}, {2, 1, 2}, {2, 3, 1}, {2, 4, 4}, {2, 5, 5}, {2, 6, 6},
        {4, 0, 4}, {4, 1, 4}, {4, 2, 4}, {4, 3, 4}, {4, 5, 4}, {4, 6, 4},
        {5, 0, 5}, {5, 1, 5}, {5, 2, 5}, {5, 3, 5}, {5, 4, 4}, {5, 6, 5},
        {6, 0, 6}, {6, 1, 6}, {6, 2, 6}, {6, 3, 6}, {6, 4, 4}, {6, 5, 5},
    };
    for (const Case& c : cases) {
        // A new view for each case is needed because the sticky states can't be undone: once a
        // view is in 4, no request in the table brings it back to a state from which the next case
        // could start.
        auto view = makeView();
        ASSERT_TRUE(view);
        view->setShowVideoType(c.current);
        ASSERT_EQ(view->showVideoType(), c.current);
        view->setShowVideoType(c.requested);
        EXPECT_EQ(view->showVideoType(), c.result) << "current " << c.current << ", asked " << c.requested;
        view->removeFromSuperview();
    }
}

TEST_F(VideoViewTest, StateFromTheMicrophoneAndTheSettings) {
    struct Case {
        const char* name;
        bool videoOn, wwan, stopOnWwan, somebody, micOpen;
        int state;
    };
    // The settings are decided before the microphone. Video switched off, or mobile data together
    // with the stop setting, gives kAudioOnly; mobile data alone changes nothing. Only then does
    // an empty or closed microphone give kNotOpen, and what is left is kLoading. The last row has
    // both causes at once and pins that order.
    const Case cases[] = {
        {"live", true, false, false, true, true, V::kLoading},
        {"video switched off", false, false, false, true, true, V::kAudioOnly},
        {"mobile data, video stopped there", true, true, true, true, true, V::kAudioOnly},
        {"mobile data, video kept", true, true, false, true, true, V::kLoading},
        {"nobody on it", true, false, false, false, true, V::kNotOpen},
        {"microphone closed", true, false, false, true, false, V::kNotOpen},
        {"switched off beats closed", false, false, false, false, false, V::kAudioOnly},
    };
    auto& settings = LMUitily::defaultUitily();
    for (const Case& c : cases) {
        auto mic = liveMic();
        mic->setLocalVideoOpenState(c.videoOn);
        // An empty microphone is one with a placeholder speaker, not one with a null speaker.
        if (!c.somebody) mic->setSpeakerUserItem(LMMicInfoItem::makePlaceholderSpeaker(1));
        mic->switchMicOpenState(c.micOpen);
        settings.setIsWWANStatu(c.wwan);
        settings.setStopReceiveVideoWhenWWAN(c.stopOnWwan);
        auto view = makeView(mic);
        ASSERT_TRUE(view);
        frame(*view, {0, 0, 255});  // a frame first: the derived state is stored as it is
        view->updateShowVideoType();
        EXPECT_EQ(view->showVideoType(), c.state) << c.name;
        view->removeFromSuperview();
    }
    // These settings belong to a shared object that outlives the test. Left on, the two flags
    // together would make views in later tests derive kAudioOnly.
    settings.setIsWWANStatu(false);
    settings.setStopReceiveVideoWhenWWAN(false);
}

TEST_F(VideoViewTest, FramesThatAreCopiedAndFramesThatAreNot) {
    struct Case {
        const char* name;
        bool bytes;
        int width, height;
        bool copied;
    };
    const Case cases[] = {
        {"whole frame", true, 320, 240, true},
        {"no bytes", false, 320, 240, false},
        {"zero width", true, 0, 240, false},
        {"negative height", true, 320, -2, false},
    };
    for (const Case& c : cases) {
        auto view = makeView();
        ASSERT_TRUE(view);
        const auto bytes = solidFrame(320, 240, {255, 0, 0});
        // The source always holds a whole 320 by 240 frame, and only the arguments are spoiled, so
        // a refused case is refused for its pointer or its dimensions.
        view->setImageBuffer(c.bytes ? reinterpret_cast<const uint8_t*>(bytes.data()) : nullptr, c.height, c.width);
        // A copied frame takes three bytes a pixel, 320 * 240 * 3 = 230400. A refused one leaves
        // the view as created: size 0, no video data and the default width of 176.
        EXPECT_EQ(view->size(), c.copied ? 320 * 240 * 3 : 0) << c.name;
        EXPECT_EQ(view->hasVideoData(), c.copied) << c.name;
        EXPECT_EQ(view->frameWidth(), c.copied ? 320 : 176) << c.name;
        // Every frame call re-arms the watchdog, even one that is not copied.
        driver->advance(1.9);
        // The two advances bracket the watchdog's limit: 1.9 s after the frame call the view is
        // not yet loading, at 2.1 s it is. A change of the timeout beyond that range fails one of
        // the two checks.
        EXPECT_NE(view->showVideoType(), V::kLoading) << c.name;
        driver->advance(0.2);
        EXPECT_EQ(view->showVideoType(), V::kLoading) << c.name;
        view->removeFromSuperview();
    }
}

TEST_F(VideoViewTest, TheBufferIsReallocatedOnlyOnASizeChange) {
    auto view = makeView();
    ASSERT_TRUE(view);
    // The buffer exists before any frame arrives, sized for the default 176 by 144 picture: 176 *
    // 144 * 3 = 76032 bytes.
    EXPECT_EQ(view->bufferCapacity(), 76032u);
    const uint8_t* first = view->imageBuffer();
    frame(*view, {1, 2, 3});  // the default size: kept
    EXPECT_EQ(view->imageBuffer(), first);
    frame(*view, {1, 2, 3}, 320, 240);
    EXPECT_EQ(view->bufferCapacity(), 320u * 240 * 3);
    const uint8_t* second = view->imageBuffer();
    frame(*view, {4, 5, 6}, 320, 240);
    EXPECT_EQ(view->imageBuffer(), second);
    // The address is unchanged but the first byte is now the new frame's red value, so a frame of
    // the same size is written over the old one in place.
    EXPECT_EQ(view->imageBuffer()[0], 4);
    frame(*view, {4, 5, 6}, 352, 288);
    EXPECT_EQ(view->bufferCapacity(), 352u * 288 * 3);
    EXPECT_EQ(view->frameHeight(), 288);
}

TEST_F(VideoViewTest, AFrameIsDrawnInItsColourAndTheStatePicturesCoverIt) {
    auto view = makeView();
    ASSERT_TRUE(view);
    int posted = 0;
    foundation::OwnerToken token;
    foundation::NotificationCenter::defaultCenter().addObserver(
        token, V::kUpdateVideoBGImageViewNotification, nullptr, [&](const foundation::Notification&) { ++posted; });
    // Layout comes before the first state change so that the pictures and the frame are drawn into
    // a view that has its final size.
    driver->host().render();  // laid out
    view->updateShowVideoType();
    driver->advance(0.05);
    EXPECT_TRUE(view->viewWithTag(V::kOverlayTag));
    EXPECT_TRUE(driver->find<ui::ActivityIndicatorView>());
    // The notification is counted once for each state picture: 1 after loading. The move to video
    // below removes the overlay without posting, which is why the closed microphone later brings
    // the count to just 2.
    EXPECT_EQ(posted, 1);

    frame(*view, {230, 20, 20});
    driver->advance(0.05);
    EXPECT_EQ(view->showVideoType(), V::kVideo);
    EXPECT_FALSE(view->viewWithTag(V::kOverlayTag));
    EXPECT_TRUE(near(widget_test::centreOf(driver->host().render()), {230, 20, 20}));

    // The not-open state stays while frames keep coming; its picture is drawn once.
    view->micInfoItem()->switchMicOpenState(false);
    view->updateShowVideoType();
    driver->advance(0.05);
    // Five frames arrive while the microphone is closed. If each of them redrew the state picture,
    // posted would climb past 2; if one of them switched the state back to video, the overlay
    // would be gone and the centre red.
    for (int i = 0; i < 5; ++i) frame(*view, {230, 20, 20});
    driver->advance(0.05);
    EXPECT_EQ(view->showVideoType(), V::kNotOpen);
    EXPECT_TRUE(view->viewWithTag(V::kOverlayTag));
    EXPECT_EQ(posted, 2);
    EXPECT_FALSE(near(widget_test::centreOf(driver->host().render()), {230, 20, 20}));
}

TEST_F(VideoViewTest, OverFrameStatesKeepTheLastFrameVisible) {
    auto view = makeView();
    ASSERT_TRUE(view);
    frame(*view, {20, 200, 20});
    driver->advance(0.05);
    view->setShowVideoType(V::kAudioOnlyOverFrame);
    driver->advance(0.05);
    // The overlay view is present in this state too, so its presence alone doesn't tell whether
    // the frame is hidden; that depends on whether it carries an image.
    auto* overlay = dynamic_cast<ui::ImageView*>(view->viewWithTag(V::kOverlayTag));
    ASSERT_TRUE(overlay);
    EXPECT_FALSE(overlay->image());  // clear: the frame shows through
    view->setShowVideoType(V::kAudioOnly);  // 4 is not left for 6
    EXPECT_EQ(view->showVideoType(), V::kAudioOnlyOverFrame);
}

TEST_F(VideoViewTest, StillPictureOnlyOfAVideoFrameAndUpright) {
    auto view = makeView();
    ASSERT_TRUE(view);
    // Bottom-up rows: the first row in the buffer is the picture's bottom row.
    std::vector<char> bytes(16 * 8 * 3, 0);
    // Only the first byte of each pixel in buffer row 0 is set, which makes that row red and the
    // other seven black. The picture must therefore be flipped: buffer row 0 comes out as row 7,
    // and row 0 of the picture is black.
    for (int x = 0; x < 16; ++x) bytes[static_cast<size_t>(x) * 3] = static_cast<char>(250);  // red bottom row
    view->setImageBuffer(reinterpret_cast<const uint8_t*>(bytes.data()), 8, 16);
    auto still = view->createCurrentImage();
    ASSERT_TRUE(still);
    EXPECT_EQ(still->pixelWidth(), 16);
    EXPECT_EQ(still->pixelHeight(), 8);
    EXPECT_TRUE(near(still->pixel(3, 7), {250, 0, 0}));
    EXPECT_TRUE(near(still->pixel(3, 0), {0, 0, 0}));
    view->setShowVideoType(V::kNotOpen);
    // The frame just handed in was good enough for a picture a moment ago; the state alone now
    // makes the result null, so callers must expect null whenever the view isn't showing video.
    EXPECT_FALSE(view->createCurrentImage());
}

TEST_F(VideoViewTest, NothingIsDrawnWhileNotPlaying) {
    auto view = makeView();
    ASSERT_TRUE(view);
    // A known background makes the centre pixel clearly different from the red frame if nothing is
    // drawn.
    view->setBackgroundColor(ui::Color::blackColor());
    view->setShouldPlay(false);
    frame(*view, {230, 20, 20});
    driver->advance(0.05);
    EXPECT_EQ(view->size(), 176 * 144 * 3);  // kept
    EXPECT_FALSE(near(widget_test::centreOf(driver->host().render()), {230, 20, 20}));
    view->setShouldPlay(true);
    // A new frame is handed over after playing resumes, so this covers drawing of later frames and
    // says nothing about the frame kept during the pause.
    frame(*view, {230, 20, 20});
    driver->advance(0.05);
    EXPECT_TRUE(near(widget_test::centreOf(driver->host().render()), {230, 20, 20}));
}

TEST_F(VideoViewTest, CountLinesTellFramesHandedAndDrawnWhenAskedFor) {
    std::vector<std::string> lines;
    // The sink writes to a local vector, so the previous sink is kept here and put back before the
    // checks, while the vector still exists.
    const auto previous = LMShellEvents::setSink([&](const std::string& line) { lines.push_back(line); });
    auto quiet = makeView();
    ::setenv("LUMORA_VIDEO_COUNTS", "1", 1);
    // Only this view is created while the variable is set. The variable is gone again before any
    // frame arrives, yet the lines still come, so the choice is made at creation and holds for the
    // view's life.
    auto view = makeView(liveMic(2));
    ::unsetenv("LUMORA_VIDEO_COUNTS");
    ASSERT_TRUE(view && quiet);
    driver->host().render();  // laid out: the layout's drawing counts too
    driver->advance(0.05);
    frame(*view, {230, 20, 20});
    driver->advance(0.05);
    // Two frames before the main loop turns: both handed, the latest drawn once.
    frame(*view, {20, 230, 20});
    frame(*view, {20, 20, 230});
    driver->advance(0.05);
    // Handed while not playing: not drawn.
    view->setShouldPlay(false);
    frame(*view, {230, 20, 20});
    // Together with the three earlier steps of 0.05 s this reaches 1.000 s, when the first line is
    // due. The next advance of 1.05 s passes the second one at 2.000 s but not a third.
    driver->advance(0.85);
    frame(*quiet, {230, 20, 20});
    driver->advance(1.05);
    LMShellEvents::setSink(previous);
    ASSERT_EQ(lines.size(), 2u) << "one line a second, from the view that was asked only";
    // Four received are the red frame, the two handed together and the one handed while not
    // playing. Three drawn are the layout's drawing, the red frame and the later of the pair. The
    // second line repeats both numbers because they are running totals, not counts for that
    // second.
    EXPECT_EQ(lines[0], "video view mic 2: 4 received, 3 drawn, 1.000 s");
    EXPECT_EQ(lines[1], "video view mic 2: 4 received, 3 drawn, 2.000 s");
}

TEST_F(VideoViewTest, LoadFlagIsStored) {
    auto view = makeView();
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->isLoadState());
    view->setIsLoadState(false);
    EXPECT_FALSE(view->isLoadState());
}

// --- The scrolling label ----------------------------------------------------------------------

class TextFlowTest : public widget_test::WidgetTest {
protected:
    void SetUp() override {
        uitest::virtualMainLoop();
        WidgetTest::SetUp();
    }
    std::shared_ptr<TextFlowView> label(const std::string& text, double width) {
        auto view = std::make_shared<TextFlowView>(ui::Rect(0, 0, width, 25), text);
        window->addSubview(view);
        return view;
    }
};

TEST_F(TextFlowTest, ScrollsOnlyATextWiderThanItsFrame) {
    const std::string text = "Music Hall (52001)";
    // Measured in a box far wider than the text so that it can't wrap. The font must match the
    // label's own, or the one-point margins below would miss the real limit.
    const double width = ui::Font::system(16).sizeOf(text, ui::Size{10000, 100}, ui::LineBreakMode::WordWrap).width;
    EXPECT_FALSE(label(text, width + 1)->needFlow());
    EXPECT_FALSE(label(text, width)->needFlow());  // exactly as wide
    auto flowing = label(text, width - 1);
    EXPECT_TRUE(flowing->needFlow());
    EXPECT_TRUE(flowing->isRunning());
}

TEST_F(TextFlowTest, MovesOnePointPerTickAndWrapsWithAGap) {
    auto view = label("a long caption that needs scrolling", 60);
    const double textWidth = view->textSize().width;
    // The extra millisecond puts the clock past the tenth tick, so rounding in the multiplication
    // can't leave it at nine.
    driver->advance(TextFlowView::kTick * 10 + 0.001);
    EXPECT_DOUBLE_EQ(view->xOffset(), -10);
    // Once the first copy has left, the offset moves on by the text and the gap.
    const int ticks = static_cast<int>(std::ceil(textWidth)) - 10;
    for (int i = 0; i < ticks; ++i) view->scrollStep();
    EXPECT_GT(view->xOffset(), 0);
    EXPECT_LE(view->xOffset(), TextFlowView::kGap);
}

TEST_F(TextFlowTest, AShortTextAfterALongOneKeepsScrolling) {
    auto view = label("a long caption that needs scrolling", 60);
    // The new text would fit in 60 points, but a label that already flows keeps flowing when its
    // text changes. The second label, which never flowed, stays still with the same text.
    view->setText("2麦 A");
    EXPECT_TRUE(view->needFlow());
    EXPECT_TRUE(view->isRunning());
    auto still = label("", 200);
    still->setText("2麦 A");
    EXPECT_FALSE(still->needFlow());
    EXPECT_FALSE(still->isRunning());
}

TEST_F(TextFlowTest, TheTimerStopsOutOfTheWindow) {
    auto view = label("a long caption that needs scrolling", 60);
    // The test's own pointer keeps the label alive outside the window, so the same object can be
    // put back and its timer seen to start again.
    view->removeFromSuperview();
    EXPECT_FALSE(view->isRunning());
    window->addSubview(view);
    EXPECT_TRUE(view->isRunning());
}

// The copies keep their layouts from step to step: the picture at every step of three
// rounds equals that of a label made at that step, whose layouts are all made there.
TEST_F(TextFlowTest, KeptLayoutsDrawTheSamePictureAtEveryStep) {
    for (const std::string text : {"正在演唱：夜色里的歌声 (52001)", "Now singing: Rainy night songs, all three"}) {
        SCOPED_TRACE(text);
        auto running = label(text, 110);
        const double cycle = running->textSize().width + TextFlowView::kGap;
        const int steps = static_cast<int>(std::ceil(cycle * 3));
        for (int step = 0; step < steps; ++step) {
            // The fresh label is never put in a window, so no timer moves it; it is stepped by
            // hand from the start to the same position. The running one is in the window, but time
            // isn't advanced in this loop, so it too moves only by scrollStep.
            auto fresh = std::make_shared<TextFlowView>(running->frame(), text);
            for (int i = 0; i < step; ++i) fresh->scrollStep();
            // Exact equality of doubles is fair here, since both labels went through the same
            // sequence of additions.
            ASSERT_EQ(fresh->xOffset(), running->xOffset());
            ui::Canvas kept(running->bounds().size, 2), made(running->bounds().size, 2);
            running->drawRect(kept, running->bounds());
            fresh->drawRect(made, fresh->bounds());
            const ui::ImagePtr a = kept.makeImage(), b = made.makeImage();
            int differing = 0, inked = 0;
            for (int y = 0; y < a->pixelHeight(); ++y)
                for (int x = 0; x < a->pixelWidth(); ++x) {
                    differing += a->pixel(x, y) != b->pixel(x, y);
                    inked += a->pixel(x, y) != 0;
                }
            ASSERT_EQ(differing, 0) << "step " << step;
            // Two blank pictures would also be equal, so each step must show some text. This also
            // means that the gap never leaves the whole label empty.
            ASSERT_GT(inked, 0) << "step " << step;
            running->scrollStep();
        }
    }
    // The copies' face follows the system version between draws.
    const std::string before = ui::Device::currentDevice().systemVersion();
    auto running = label("正在演唱：夜色里的歌声 (52001)", 110);
    // The version goes away from 7.0 and back while the same label lives on, so layouts kept from
    // the previous version would show up as a difference in either direction.
    for (const char* version : {"7.0", "6.1", "7.0"}) {
        ui::Device::currentDevice().setSystemVersion(version);
        auto fresh = std::make_shared<TextFlowView>(running->frame(), running->textCon());
        ui::Canvas kept(running->bounds().size), made(running->bounds().size);
        running->drawRect(kept, running->bounds());
        fresh->drawRect(made, fresh->bounds());
        const ui::ImagePtr a = kept.makeImage(), b = made.makeImage();
        for (int y = 0; y < a->pixelHeight(); ++y)
            for (int x = 0; x < a->pixelWidth(); ++x) {
                ASSERT_EQ(a->pixel(x, y), b->pixel(x, y)) << version;
            }
    }
    // The device object is shared, so the version is put back for the tests that follow.
    ui::Device::currentDevice().setSystemVersion(before);
}

// --- The touch-forwarding table -----------------------------------------------------------------

// One log for both sides: the table's own handling ("s" for a selected row) and what its
// touch delegate hears (b, m, e, c).
struct TouchLog : TouchTableViewDelegate, ui::TableViewDataSource, ui::TableViewDelegate {
    void tableViewTouchesBegan(LMTouchTableView&, const ui::TouchSet&, const ui::Event&) override { events += "b"; }
    void tableViewTouchesMoved(LMTouchTableView&, const ui::TouchSet&, const ui::Event&) override { events += "m"; }
    void tableViewTouchesEnded(LMTouchTableView&, const ui::TouchSet&, const ui::Event&) override { events += "e"; }
    void tableViewTouchesCancelled(LMTouchTableView&, const ui::TouchSet&, const ui::Event&) override { events += "c"; }
    // Thirty rows make the content taller than the 200-point table; without that the drags below
    // would have nothing to scroll.
    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return 30; }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override {
        return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "row");
    }
    void tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { events += "s"; }
    std::string events;
};

// The table handles every touch itself first (a tap selects its row, a drag scrolls), then
// tells its touch delegate; a drag from the first move on never begins a touch there.
TEST_F(TextFlowTest, TheTableHandlesATouchThenTellsItsTouchDelegate) {
    auto table = std::make_shared<LMTouchTableView>(ui::Rect(0, 0, 320, 200), ui::TableViewStyle::Plain);
    TouchLog log;
    table->setDataSource(&log);
    table->setDelegate(&log);
    table->setTouchDelegate(&log);
    window->addSubview(table);
    table->reloadData();
    driver->settle();
    driver->tap(ui::Point{100, 20});
    // The selection falls between the two delegate calls: the table handles the end of the touch,
    // and selects the row, before it passes the end on.
    EXPECT_EQ(log.events, "bse");
    log.events.clear();
    driver->drag(ui::Point{100, 150}, ui::Point{100, 50}, 0.3, 5);
    driver->advance(1);
    EXPECT_GT(table->contentOffset().y, 0) << "the table scrolled";
    EXPECT_EQ(log.events, "");
    // A finger that rests first begins a touch, which the drag after it cancels.
    table->setContentOffset(ui::Point{0, 0}, false);  // at rest: the drag left it gliding
    driver->host().touchDown(ui::Point{100, 150});
    // The finger rests long enough for the touch to be delivered as begun. The moves then turn it
    // into a scroll, which sends a cancel in place of moves and an end, hence "bc".
    driver->advance(0.3);
    for (int y = 130; y >= 50; y -= 20) {
        driver->advance(0.05);
        driver->host().touchMove(ui::Point{100, double(y)});
    }
    driver->host().touchUp(ui::Point{100, 50});
    driver->advance(1);
    EXPECT_GT(table->contentOffset().y, 0) << "the table scrolled";
    EXPECT_EQ(log.events, "bc") << "a drag selects nothing";
    table->setTouchDelegate(nullptr);
    log.events.clear();
    table->setContentOffset(ui::Point{0, 0}, false);
    driver->tap(ui::Point{100, 20});
    EXPECT_EQ(log.events, "s");
    // The window still holds the table when the log on the stack is destroyed, so the remaining
    // pointers to the log are cleared first. The touch delegate was already cleared above.
    table->setDataSource(nullptr);
    table->setDelegate(nullptr);
}

}  // namespace
