// The frame player: frame counts and end times per prefix, the code posted once at the end,
// restarts and still pictures that end an animation silently, GIF frames and delays.
#include "room/FrameGifImageView.h"
#include "resources/images/generator/PictureWriter.h"
#include "tests/app-widgets/WidgetTestSupport.h"

#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using pictures::Frame;

// Fixture that puts one 100 by 100 player in the test window and records, in order, the code of
// each finish notification. The tests advance the driver's clock to just before and just after an
// expected end and compare the recorded codes, so a missing, early, repeated or stale post shows
// up.
class FrameGifTest : public widget_test::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        gif = std::make_shared<FrameGifImageView>(ui::Rect(0, 0, 100, 100));
        window->addSubview(gif);
        // Observing with a null sender hears the notification from whichever player posts it. The
        // block captures this fixture, so TearDown removes the observer by its token before the
        // base class tears down.
        foundation::NotificationCenter::defaultCenter().addObserver(
            token, FrameGifImageView::kFinishNotification, nullptr, [this](const foundation::Notification& n) {
                const int* code = n.info<int>();
                // A notification without an int is recorded as -1000, a value no test passes as a
                // code, so it fails the comparison instead of going unnoticed.
                posted.push_back(code ? *code : -1000);
            });
    }
    void TearDown() override {
        foundation::NotificationCenter::defaultCenter().removeObserver(token);
        WidgetTest::TearDown();
    }

    foundation::OwnerToken token;
    std::shared_ptr<FrameGifImageView> gif;
    std::vector<int> posted;
};

TEST_F(FrameGifTest, EachPrefixPlaysItsFramesThenHidesAndPostsItsCodeOnce) {
    struct Case {
        const char* prefix;
        int frames;
        bool bundled;  // the bundle has a picture for every frame
    };
    // A prefix outside the known four still gets 20 frames, with null pictures, so its end is
    // timed like the others.
    const Case cases[] = {
        {"over_", 10, true}, {"chicken_", 9, true}, {"up_", 20, true}, {"down_", 20, true}, {"anything_", 20, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix);
        // The same view and the same code 7 serve each case, so the previous post has to be
        // cleared first.
        posted.clear();
        gif->setImageName(c.prefix, 7);
        EXPECT_FALSE(gif->isHidden());
        ASSERT_EQ(static_cast<int>(gif->imageFrameArray().size()), c.frames);
        EXPECT_EQ(gif->currentImageIndex(), 0);
        for (const auto& frame : gif->imageFrameArray()) EXPECT_EQ(frame.image != nullptr, c.bundled);
        if (c.bundled) {
            EXPECT_EQ(gif->image(), gif->imageFrameArray().front().image);
            EXPECT_NE(gif->imageFrameArray().front().image, gif->imageFrameArray().back().image);
        }
        // Missing pictures still take their 0.1 s.
        driver->advance(c.frames * 0.1 - 0.05);
        EXPECT_TRUE(posted.empty());
        EXPECT_TRUE(gif->isPlaying());
        driver->advance(0.1);
        EXPECT_EQ(posted, std::vector<int>{7});
        EXPECT_TRUE(gif->isHidden());
        EXPECT_FALSE(gif->isPlaying());
        driver->advance(3);
        EXPECT_EQ(posted.size(), 1u);
    }
}

TEST_F(FrameGifTest, EmptyPrefixDoesNothing) {
    // Hidden beforehand, so a call that wrongly started an animation would show the view.
    gif->setHidden(true);
    gif->setImageName("", 3);
    EXPECT_TRUE(gif->isHidden());
    EXPECT_TRUE(gif->imageFrameArray().empty());
    driver->advance(5);
    EXPECT_TRUE(posted.empty());
}

TEST_F(FrameGifTest, RestartPostsOnlyTheNewCodeTimedFromTheRestart) {
    gif->setImageName("over_", 1);
    // The first run would end at 1.0 s. The restart comes at 0.55 s and lasts 20 * 0.1 = 2.0 s of
    // its own, so 1.9 s later the old end has long passed and neither code may be posted; 0.2 s
    // more brings only code 2.
    driver->advance(0.55);
    gif->setImageName("up_", 2);
    EXPECT_EQ(gif->countOK(), 1);
    driver->advance(1.9);
    EXPECT_TRUE(posted.empty());
    driver->advance(0.2);
    EXPECT_EQ(posted, std::vector<int>{2});
}

TEST_F(FrameGifTest, StillPictureEndsTheAnimationSilently) {
    gif->setImageName("up_", 4);
    driver->advance(0.3);
    auto still = widget_test::solidImage({10, 10}, ui::Color::redColor());
    gif->setImage(still);
    EXPECT_FALSE(gif->isPlaying());
    EXPECT_TRUE(gif->imageFrameArray().empty());
    EXPECT_EQ(gif->image(), still);
    driver->advance(5);
    EXPECT_TRUE(posted.empty());
}

TEST_F(FrameGifTest, GifFramesKeepTheirDelaysRaisedToTheShortest) {
    auto paint = [](ui::Color color) {
        return [color](ui::Canvas& canvas) {
            canvas.setFillColor(color);
            canvas.fillRect(ui::Rect(0, 0, 8, 8));
        };
    };
    const auto bytes = pictures::encode(pictures::animated(
        "three.gif", 8, 8,
        {Frame{0.2, paint(ui::Color::redColor())}, Frame{0.5, paint(ui::Color::greenColor())},
         Frame{0.3, paint(ui::Color::blueColor())}}));
    ASSERT_FALSE(bytes.empty());
    gif->setData(bytes, 9);
    ASSERT_EQ(gif->imageFrameArray().size(), 3u);
    EXPECT_DOUBLE_EQ(gif->imageFrameArray()[1].duration, 0.5);
    EXPECT_EQ(widget_test::centreOf(gif->image()), 0xFFFF0000u);
    // The frames end at 0.2, 0.7 and 1.0 s. At 0.25 s the green one shows, at 0.95 s the last is
    // still running, and at 1.05 s the code is posted.
    driver->advance(0.25);
    EXPECT_EQ(widget_test::centreOf(gif->image()), 0xFF00FF00u);
    driver->advance(0.7);
    EXPECT_TRUE(posted.empty());
    driver->advance(0.1);
    EXPECT_EQ(posted, std::vector<int>{9});
}

TEST_F(FrameGifTest, SingleFrameDataShowsStillAndPostsNothing) {
    const auto png = pictures::encode(pictures::still("one.png", 6, 6, [](ui::Canvas& canvas) {
        canvas.setFillColor(ui::Color::blueColor());
        canvas.fillRect(ui::Rect(0, 0, 6, 6));
    }));
    ASSERT_FALSE(png.empty());
    // An animation is already running when the single picture arrives, so the wait below shows
    // that neither its code 1 nor the new code 5 is posted.
    gif->setImageName("up_", 1);
    gif->setData(png, 5);
    EXPECT_FALSE(gif->isPlaying());
    EXPECT_TRUE(gif->imageFrameArray().empty());
    EXPECT_EQ(widget_test::centreOf(gif->image()), 0xFF0000FFu);
    driver->advance(5);
    EXPECT_TRUE(posted.empty());
    gif->setData({}, 3);
    driver->advance(1);
    EXPECT_TRUE(posted.empty());
}

TEST_F(FrameGifTest, ViewGoingAwayStopsItsTimer) {
    gif->setImageName("up_", 6);
    // The window was handed the same shared pointer in SetUp, so the view is taken out of it
    // before the test drops its own. The observer stays registered, so a timer that outlived the
    // view would still be recorded.
    gif->removeFromSuperview();
    gif.reset();
    driver->advance(5);
    EXPECT_TRUE(posted.empty());
}

}  // namespace
