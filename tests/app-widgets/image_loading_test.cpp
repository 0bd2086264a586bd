// The URL image view and button against a recording service stand-in: cache hits, queued
// downloads, the announcement that shows the picture, and only the last URL winning; and
// the image page control.
#include "WidgetTestSupport.h"

#include "LumoraModel/model/LMDownImageOperation.h"
#include "LumoraModel/model/LMUitily.h"
#include "widgets/ImagePageControl.h"
#include "widgets/LMButton.h"
#include "widgets/LMImageView.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/support/FifoReaderWatch.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace widget_test;
using ui::Color;
using ui::Rect;
using ui::Size;

std::string pngOf(Color color, Size size = Size{8, 8}) {
    const auto bytes = solidImage(size, color)->pngData();
    return std::string(bytes.begin(), bytes.end());
}

// What the download operation announces when an image arrives.
void announce(const std::string& url, std::string bytes) {
    auto image = std::make_shared<LMDownloadedImage>();
    image->imageUrl = url;
    image->data = std::move(bytes);
    foundation::NotificationCenter::defaultCenter().post(url, nullptr, std::shared_ptr<const LMDownloadedImage>(image));
}

// Stores a file where the cache of that save type keeps the URL's picture.
void cache(const std::string& url, int saveType, const std::string& bytes) {
    auto& utility = LMUitily::defaultUitily();
    const std::string name = LMDownImageOperation::localFileNameForUrl(url);
    switch (saveType) {
        case 1: ASSERT_TRUE(utility.saveFileAtDocmuent(bytes, name)); break;
        case 2: ASSERT_TRUE(utility.saveFileAtTemporary(bytes, name)); break;
        case 3:
            ASSERT_TRUE(utility.createFileAtDocmentWithName("userPhoto"));
            ASSERT_TRUE(utility.saveFileAtDocmuent(bytes, "userPhoto/" + name));
            break;
    }
    ASSERT_TRUE(LMDownImageOperation::localPathForUrl(url, saveType));
}

const uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kGray = 0xFF808080;

class ImageLoadingTest : public WidgetTest {};

// The service call a queued download records.
std::string download(const std::string& url, int type) { return "addDownImage:" + url + ":" + std::to_string(type); }

// The same rows for both classes: what shows, and which downloads are asked for.
template <class V>
uint32_t shown(V& view);
template <>
uint32_t shown(LMImageView& view) {
    return centreOf(view.image());
}
template <>
uint32_t shown(LMButton& button) {
    return centreOf(button.backgroundImageForState(ui::kControlStateNormal));
}

template <class V>
void placeholder(V& view);
template <>
void placeholder(LMImageView& view) {
    view.setImage(solidImage(Size{8, 8}, Color::grayColor()));
}
template <>
void placeholder(LMButton& button) {
    button.setBackgroundImage(solidImage(Size{8, 8}, Color::grayColor()), ui::kControlStateNormal);
}

template <class V>
void cacheAndDownloadRows(model_test::FakeServices& services, ui::TestDriver& driver,
                          const std::vector<bool>& looksUp) {
    for (int type = 0; type <= 4; ++type) {
        SCOPED_TRACE("save type " + std::to_string(type));
        const std::string url = "http://pic.lumora.example/rows/t" + std::to_string(type) + "/a.png";
        if (type >= 1 && type <= 3) cache(url, type, pngOf(Color::redColor()));
        services.clearCalls();
        auto view = std::make_shared<V>(Rect(0, 0, 8, 8));
        placeholder(*view);
        view->setImageViewWithPath(url, type);
        driver.settle();
        if (looksUp[type]) {
            // Found in its folder: shown at once, nothing downloaded or awaited.
            EXPECT_EQ(shown(*view), kRed);
            EXPECT_TRUE(services.calls().empty());
            EXPECT_TRUE(view->observedUrls().empty());
        } else {
            EXPECT_EQ(shown(*view), kGray);
            EXPECT_EQ(services.calls(), std::vector<std::string>{download(url, type)});
            EXPECT_EQ(view->observedUrls(), std::set<std::string>{url});
            announce(url, pngOf(Color::blueColor()));
            driver.settle();
            EXPECT_EQ(shown(*view), kBlue);
        }
    }
}

TEST_F(ImageLoadingTest, CacheHitsPerSaveType) {
    // The view looks in the folders of types 1 to 3; the button never in "userPhoto".
    cacheAndDownloadRows<LMImageView>(*services, *driver, {false, true, true, true, false});
    cacheAndDownloadRows<LMButton>(*services, *driver, {false, true, true, false, false});
}

template <class V>
void lastUrlWins(model_test::FakeServices& services, ui::TestDriver& driver) {
    const std::string first = "http://pic.lumora.example/last/first.png";
    const std::string second = "http://pic.lumora.example/last/second.png";
    const std::string cached = "http://pic.lumora.example/last/cached.png";
    cache(cached, 2, pngOf(Color::greenColor()));
    const struct {
        const char* what;
        std::function<void(V&)> act;  // after the first URL was given
        uint32_t expected;
    } cases[] = {
        // A second URL that downloads: the first one's picture never shows.
        {"second download", [&](V& v) {
             v.setImageViewWithPath(second, 2);
             announce(first, pngOf(Color::redColor()));
             driver.settle();
             EXPECT_EQ(shown(v), kGray);
             announce(second, pngOf(Color::blueColor()));
         }, kBlue},
        // The same the other way round: the first arriving late changes nothing.
        {"first arrives late", [&](V& v) {
             v.setImageViewWithPath(second, 2);
             announce(second, pngOf(Color::blueColor()));
             driver.settle();
             announce(first, pngOf(Color::redColor()));
         }, kBlue},
        // A reused cell given a cached picture: the earlier download does not replace it.
        {"cache hit after", [&](V& v) {
             v.setImageViewWithPath(cached, 2);
             announce(first, pngOf(Color::redColor()));
         }, kGreen},
        // The first picture already on its way to the main thread when the URL changes.
        {"in flight", [&](V& v) {
             announce(first, pngOf(Color::redColor()));  // delivery queued, not yet run
             v.setImageViewWithPath(cached, 2);
         }, kGreen},
        // An empty URL ends the wait for the earlier one and keeps the placeholder.
        {"empty url", [&](V& v) {
             v.setImageViewWithPath("", 2);
             announce(first, pngOf(Color::redColor()));
         }, kGray},
        // A failed download announces nothing; data that is no picture shows nothing.
        {"not a picture", [&](V&) { announce(first, "<html>not found</html>"); }, kGray},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto view = std::make_shared<V>(Rect(0, 0, 8, 8));
        placeholder(*view);
        view->setImageViewWithPath(first, 2);
        c.act(*view);
        driver.settle();
        EXPECT_EQ(shown(*view), c.expected);
    }
    (void)services;
}

TEST_F(ImageLoadingTest, OnlyTheLastUrlReachesTheView) {
    lastUrlWins<LMImageView>(*services, *driver);
    lastUrlWins<LMButton>(*services, *driver);
}

// A kept picture that cannot be shown is asked for again, as if it were missing: one that
// no longer decodes, and a FIFO in its place, which is never opened (its open would wait for
// a writer). The download then writes over it.
TEST_F(ImageLoadingTest, AKeptPictureThatCannotBeShownIsFetchedAgain) {
    const struct {
        const char* what;
        bool fifo;
    } cases[] = {{"bytes that no longer decode", false}, {"a FIFO", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string url = std::string("http://pic.lumora.example/kept/") + (c.fifo ? "fifo" : "damaged") + ".png";
        cache(url, 2, "not a picture");
        std::optional<lumora::testing::FifoReaderWatch> readers;
        if (c.fifo) {
            const auto path = LMDownImageOperation::localPathForUrl(url, 2);
            ASSERT_TRUE(path);
            ASSERT_TRUE(lumora::testing::putFifoAt(*path));
            readers.emplace(*path);
        }
        services->clearCalls();
        auto view = std::make_shared<LMImageView>(Rect(0, 0, 8, 8));
        placeholder(*view);
        view->setImageViewWithPath(url, 2);
        driver->settle();
        EXPECT_EQ(shown(*view), kGray);
        EXPECT_EQ(services->calls(), std::vector<std::string>{download(url, 2)});
        announce(url, pngOf(Color::blueColor()));
        driver->settle();
        EXPECT_EQ(shown(*view), kBlue);
        if (readers) {
            EXPECT_EQ(readers->readersSeen(), 0) << "the FIFO was opened";
        }
    }
}

TEST_F(ImageLoadingTest, ObserversAndTheirEnd) {
    const std::string url = "http://pic.lumora.example/observe/a.png";
    auto& centre = foundation::NotificationCenter::defaultCenter();
    const size_t before = centre.observerCount();
    auto one = std::make_shared<LMImageView>(Rect(0, 0, 8, 8));
    auto two = std::make_shared<LMButton>(Rect(0, 0, 8, 8));
    one->addObserverOfImage("");
    EXPECT_EQ(centre.observerCount(), before);
    one->addObserverOfImage(url);
    two->addObserverOfImage(url);
    EXPECT_EQ(centre.observerCount(), before + 2);
    // One announcement reaches every view waiting for the URL.
    announce(url, pngOf(Color::redColor()));
    driver->settle();
    EXPECT_EQ(shown(*one), kRed);
    EXPECT_EQ(shown(*two), kRed);
    EXPECT_EQ(centreOf(one->willImage()), kRed);

    // The direct members.
    foundation::Notification note{url, nullptr, std::shared_ptr<const LMDownloadedImage>()};
    one->updateImageWithNoti(note);  // nothing carried: nothing changes
    driver->settle();
    EXPECT_EQ(shown(*one), kRed);
    two->setWillImage(solidImage(Size{8, 8}, Color::greenColor()));
    two->updateImageWithNotiPart();
    EXPECT_EQ(shown(*two), kGreen);

    // A view that goes while its picture is on its way: nothing runs for it afterwards.
    announce(url, pngOf(Color::blueColor()));
    one.reset();
    two.reset();
    driver->settle();
    EXPECT_EQ(centre.observerCount(), before);
}

TEST_F(ImageLoadingTest, PageControlBasics) {
    auto control = std::make_shared<ImagePageControl>(Rect(10, 10, 100, 100));
    EXPECT_EQ(control->frame(), Rect());
    EXPECT_TRUE(control->backgroundColor().isClear());
    EXPECT_EQ(ImagePageControl::initWithType(3)->type(), 3);
    control->setFrame(Rect(0, 100, 320, 20));
    EXPECT_EQ(control->frame(), Rect(0, 100, 320, 20));
    control->setBounds(Rect(0, 0, 10, 10));
    EXPECT_EQ(control->bounds(), Rect(0, 0, 320, 20));

    // Pages and the current page.
    const struct {
        int pages, current;
        int expectedPages, expectedCurrent;
    } cases[] = {{3, 1, 3, 1}, {3, 7, 3, 2}, {3, -4, 3, 0}, {0, 0, 0, -1}, {-2, 0, 0, -1}, {1, 0, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pages) + " pages, page " + std::to_string(c.current));
        control->setNumberOfPages(5);
        control->setCurrentPage(4);
        control->setNumberOfPages(c.pages);
        control->setCurrentPage(c.current);
        EXPECT_EQ(control->numberOfPages(), c.expectedPages);
        EXPECT_EQ(control->currentPage(), c.expectedCurrent);
    }
    // The defaults of a diameter and space of 0.
    EXPECT_EQ(control->sizeForNumberOfPages(3), (Size{3 * 4 + 2 * 12, 8}));
    control->setIndicatorDiameter(10);
    control->setIndicatorSpace(5);
    EXPECT_EQ(control->sizeForNumberOfPages(3), (Size{40, 14}));

    control->setHidesForSinglePage(true);
    control->setNumberOfPages(1);
    EXPECT_TRUE(control->isHidden());
    control->setNumberOfPages(2);
    EXPECT_FALSE(control->isHidden());
    control->setHidesForSinglePage(false);
}

TEST_F(ImageLoadingTest, PageControlDrawsItsSquaresAndTakesTouches) {
    auto control = std::make_shared<ImagePageControl>();
    control->setFrame(Rect(0, 100, 320, 20));
    control->setIndicatorDiameter(10);
    control->setIndicatorSpace(5);
    control->setSelectedImage(solidImage(Size{10, 10}, Color::redColor()));
    control->setUnselectedImage(solidImage(Size{10, 10}, Color::blueColor()));
    window->addSubview(control);
    int changes = 0;
    control->addTarget(nullptr, [&](ui::Control&, const ui::Event*) { ++changes; }, ui::kControlEventValueChanged);

    // Nothing drawn without pages.
    control->setNumberOfPages(0);
    auto empty = driver->host().render();
    EXPECT_EQ(countPixels(*empty, [](uint32_t p) { return p == 0xFFFF0000 || p == 0xFF0000FF; }), 0);

    // Three squares spanning 40 points, centred.
    control->setNumberOfPages(3);
    control->setCurrentPage(0);
    auto picture = driver->host().render();
    EXPECT_EQ(control->squareForPage(0), Rect(140, 5, 10, 10));
    EXPECT_EQ(picture->pixel(145, 110), kRed);
    EXPECT_EQ(picture->pixel(160, 110), kBlue);
    EXPECT_EQ(picture->pixel(175, 110), kBlue);
    for (int x : {137, 152, 167, 182}) {  // outside the squares and in their gaps
        EXPECT_NE(picture->pixel(x, 110), kRed) << x;
        EXPECT_NE(picture->pixel(x, 110), kBlue) << x;
    }

    // Setting the page it already shows neither changes nor redraws.
    EXPECT_FALSE(control->needsDisplay());
    control->setCurrentPage(0);
    EXPECT_FALSE(control->needsDisplay());

    // Deferred display: drawn only at updateCurrentPageDisplay.
    control->setDefersCurrentPageDisplay(true);
    control->setCurrentPage(1);
    EXPECT_FALSE(control->needsDisplay());
    control->updateCurrentPageDisplay();
    EXPECT_TRUE(control->needsDisplay());
    control->setDefersCurrentPageDisplay(false);

    // Touches: right of the middle forward (not past the last), left back.
    const struct {
        double x;
        int expected;
    } touches[] = {{250, 2}, {250, 2}, {50, 1}, {50, 0}, {50, 0}};
    for (const auto& t : touches) {
        driver->tap(ui::Point{t.x, 110});
        EXPECT_EQ(control->currentPage(), t.expected);
    }
    EXPECT_EQ(changes, 5);  // every touch sends value changed, even one that moved nothing
}

}  // namespace
