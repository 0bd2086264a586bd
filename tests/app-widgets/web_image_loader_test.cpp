// The image loader against the simulated picture host: the placeholder at once, one request
// per picture, the memory and disk caches and their clearing, a reused view that never
// takes a picture meant for its earlier item, and answers that are no picture.
#include "PictureHostTest.h"

#include "widgets/WebImageLoader.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"

#include <filesystem>

namespace {

using namespace picture_host;
using widget_test::centreOf;

class WebImageLoaderTest : public PictureHostTest {
protected:
    void SetUp() override {
        PictureHostTest::SetUp();
        loader().resetForTesting();
        loader().clearDisk();
    }
    void TearDown() override {
        webCommand("release");
        waitUntil([&] { return loader().loadsInFlight() == 0; });
        loader().waitUntilIdle();
        loader().resetForTesting();
        PictureHostTest::TearDown();
    }
    static WebImageLoader& loader() { return WebImageLoader::shared(); }
    std::shared_ptr<ui::ImageView> view() {
        auto made = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 4, 4));
        views.push_back(made);
        return made;
    }
    bool settled() {
        const bool done = waitUntil([&] { return loader().loadsInFlight() == 0; }, 20);
        loader().waitUntilIdle();
        return done;
    }
    std::vector<std::shared_ptr<ui::ImageView>> views;
};

TEST_F(WebImageLoaderTest, PlaceholderAtOnceThenThePictureFetchedOnce) {
    auto first = view(), second = view();
    loader().setImage(*first, pictureUrl(3), placeholder());
    loader().setImage(*second, pictureUrl(3), placeholder());
    EXPECT_EQ(first->image(), placeholder());
    EXPECT_EQ(loader().pendingUrl(*first), pictureUrl(3));
    ASSERT_TRUE(settled());
    EXPECT_EQ(centreOf(first->image()), colourOf(3));
    EXPECT_EQ(centreOf(second->image()), colourOf(3));
    EXPECT_EQ(loader().pendingUrl(*first), "");
    EXPECT_EQ(webRequests("pictures", "3.png").size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(loader().diskPath(pictureUrl(3))));
    EXPECT_TRUE(loader().diskPath(pictureUrl(3)).string().find(foundation::paths::caches().string()) == 0)
        << "the disk cache lives in the application home";

    // From memory: at once, with no request and no wait.
    auto third = view();
    loader().setImage(*third, pictureUrl(3), placeholder());
    EXPECT_EQ(centreOf(third->image()), colourOf(3));
    EXPECT_EQ(loader().loadsInFlight(), 0u);
}

TEST_F(WebImageLoaderTest, ClearingTheCaches) {
    auto shown = view();
    loader().setImage(*shown, pictureUrl(4), placeholder());
    ASSERT_TRUE(settled());
    struct Case {
        const char* name;
        bool clearMemory, clearDisk;
        bool atOnce;
        size_t requests;  // in all, after the case
    };
    const Case cases[] = {
        {"both kept", false, false, true, 1},
        {"memory cleared: from the disk", true, false, false, 1},
        {"both cleared: downloaded again", true, true, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.clearMemory) loader().clearMemory();
        if (c.clearDisk) loader().clearDisk();
        EXPECT_EQ(std::filesystem::exists(loader().diskPath(pictureUrl(4))), !c.clearDisk);
        auto again = view();
        loader().setImage(*again, pictureUrl(4), placeholder());
        EXPECT_EQ(again->image() == placeholder(), !c.atOnce);
        ASSERT_TRUE(settled());
        EXPECT_EQ(centreOf(again->image()), colourOf(4));
        EXPECT_EQ(webRequests("pictures", "4.png").size(), c.requests);
    }
}

TEST_F(WebImageLoaderTest, AReusedViewNeverTakesItsEarlierItemsPicture) {
    script({{"route", "pictures/5.png"}, {"delay", 30}});
    auto cell = std::make_shared<ui::Button>(ui::Rect(0, 0, 4, 4));
    loader().setBackgroundImage(*cell, pictureUrl(5), placeholder());
    ASSERT_TRUE(waitUntil([&] { return webRequests("pictures", "5.png").size() == 1; }));
    // Reused for the next row before row 5's picture came.
    loader().setBackgroundImage(*cell, pictureUrl(6), placeholder());
    ASSERT_TRUE(waitUntil([&] { return centreOf(cell->backgroundImageForState(ui::kControlStateNormal)) == colourOf(6); }));
    webCommand("release");
    ASSERT_TRUE(settled());
    EXPECT_EQ(centreOf(cell->backgroundImageForState(ui::kControlStateNormal)), colourOf(6));

    // A row without a picture also drops the wait; so does cancelling.
    script({{"route", "pictures/7.png"}, {"delay", 30}});
    auto photo = view(), other = view();
    loader().setImage(*photo, pictureUrl(7), placeholder());
    loader().setImage(*other, pictureUrl(7), placeholder());
    loader().setImage(*photo, "", placeholder());
    loader().cancelImageLoad(*other);
    EXPECT_EQ(loader().pendingUrl(*other), "");
    // The download goes on for the cache; released once the host holds it.
    ASSERT_TRUE(waitUntil([&] { return webRequests("pictures", "7.png").size() == 1; }));
    webCommand("release");
    ASSERT_TRUE(settled());
    EXPECT_EQ(photo->image(), placeholder());
    EXPECT_EQ(other->image(), placeholder());
    EXPECT_TRUE(loader().memoryImage(pictureUrl(7))) << "the picture still came to the cache";
}

TEST_F(WebImageLoaderTest, AnswersThatAreNoPictureLeaveThePlaceholder) {
    struct Case {
        const char* name;
        nlohmann::json script;
    };
    const Case cases[] = {
        {"404", {{"route", "pictures/8.png"}, {"status", 404}, {"body", "missing"}}},
        {"text", {{"route", "pictures/8.png"}, {"body", "<html>not a picture</html>"}, {"type", "text"}}},
        {"cut short", {{"route", "pictures/8.png"}, {"fault", "truncate"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script(c.script);
        auto shown = view();
        loader().setImage(*shown, pictureUrl(8), placeholder());
        ASSERT_TRUE(settled());
        EXPECT_EQ(shown->image(), placeholder());
        EXPECT_FALSE(loader().memoryImage(pictureUrl(8)));
        EXPECT_FALSE(std::filesystem::exists(loader().diskPath(pictureUrl(8))));
        webCommand("clear");
    }
    auto unreachable = view();
    loader().setImage(*unreachable, "not a url", placeholder());
    ASSERT_TRUE(settled());
    EXPECT_EQ(unreachable->image(), placeholder());
}

TEST_F(WebImageLoaderTest, AViewGoneBeforeItsPictureIsLeftAlone) {
    script({{"route", "pictures/9.png"}, {"delay", 30}});
    {
        auto gone = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 4, 4));
        loader().setImage(*gone, pictureUrl(9), placeholder());
        ASSERT_TRUE(waitUntil([&] { return webRequests("pictures", "9.png").size() == 1; }));
    }
    int answered = 0;
    auto load = loader().loadImage(pictureUrl(9), [&](ui::ImagePtr image) { answered += image ? 1 : 100; });
    webCommand("release");
    ASSERT_TRUE(settled());
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(webRequests("pictures", "9.png").size(), 1u) << "the second load joined the first";
}

}  // namespace
