// Inline pictures of rich-text labels against the simulated service and the real
// services: chat faces from the bundle, emotion pictures downloaded through the web
// manager's queue (the default picture first, one request per address for many labels,
// none more after an answer that brought no picture), names that stay one path segment,
// and labels drawing and going while downloads finish on the queue's threads.
#include "richtext/YXTextStyleLabel.h"
#include "richtext/YXTextStyleParse.h"
#include "LumoraModel/model/LMDownImageOperation.h"
#include "LumoraModel/model/LMServices.h"
#include "LumoraModel/model/LMUitily.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/TestDriver.h"
#include "tests/rich-text/RichTextSupport.h"
#include "tests/support/ServicesFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

using richtext::countColour;
using richtext::kDefaultFace;
using richtext::kFaceSkin;

struct Rgb {
    int red, green, blue;
};
constexpr Rgb kRed{255, 0, 0};          // first frame of smile.gif (then green)
constexpr Rgb kWave{0, 120, 255};       // first frame of wave.gif
constexpr Rgb kHeart{230, 30, 80};      // heart.png
constexpr Rgb kSkin{kFaceSkin[0], kFaceSkin[1], kFaceSkin[2]};
constexpr Rgb kGrey{kDefaultFace[0], kDefaultFace[1], kDefaultFace[2]};

class EmotionServiceTest : public lumora::testing::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        bundle_.emplace(home().root() / "pictures");
        window_ = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
        host_.emplace(window_);
    }

    void TearDown() override {
        webCommand("release");  // a stalled download ends before the queue is emptied
        finishDownloads();
        host_.reset();
        window_.reset();
        bundle_.reset();
        ServicesTest::TearDown();
    }

    // Draws the label as the window shows it and returns its picture.
    ui::ImagePtr draw(YXTextStyleLabel& label) {
        if (!label.window()) window_->addSubview(label.shared_from_this());
        label.setNeedsDisplay();
        host_->render();
        return label.drawnContents();
    }

    // A label showing the picture of the control string at character 0, 15 points wide.
    static std::shared_ptr<YXTextStyleLabel> pictureLabel(const std::string& name) {
        auto label = std::make_shared<YXTextStyleLabel>("\x02 hi");
        label->setFrame(ui::Rect(0, 0, 120, 30));
        label->setImageSize(ui::Size{15, 15});
        label->setControl("ff:,B,0,0|0:" + name);
        label->setTextParseType(YXTextStyleLabel::kParseControl);
        label->endAddAttribution();
        return label;
    }

    // Whether the label's picture area is mostly that colour: as drawn now, or as drawn
    // last.
    bool shows(YXTextStyleLabel& label, Rgb colour) { return showsDrawn(*draw(label), colour); }
    bool showsDrawn(const ui::Image& drawn, Rgb colour) const {
        return countColour(drawn, kPicture, colour.red, colour.green, colour.blue) > 100;
    }

    // Waits for the download queue, then delivers what it posted to the main thread.
    static void finishDownloads() {
        LMServices::current()->downImageQueue().waitUntilAllOperationsAreFinished();
        foundation::RunLoop::main().runUntilIdle();
    }

    // The service's records of emotion pictures (of one name).
    nlohmann::json emotionRequests(const std::optional<std::string>& name = std::nullopt) {
        nlohmann::json matching = nlohmann::json::array();
        for (const auto& entry : webRequests("kq"))
            if (!name || entry.value("emotion", "") == *name) matching.push_back(entry);
        return matching;
    }

    const ui::Rect kPicture{0, 0, 15, 15};
    std::optional<richtext::PictureBundle> bundle_;
    std::shared_ptr<ui::Window> window_;
    std::optional<ui::HeadlessHost> host_;
};

TEST_F(EmotionServiceTest, AChatFaceDrawsFromTheBundleAndAsksForNothing) {
    auto label = pictureLabel("face01.gif");
    EXPECT_TRUE(shows(*label, kSkin));
    finishDownloads();
    EXPECT_TRUE(emotionRequests().empty());
    EXPECT_EQ(LMServices::current()->downImageQueue().operationCount(), 0u);
}

TEST_F(EmotionServiceTest, AnEmotionPictureShowsTheDefaultUntilItsDownloadArrives) {
    auto label = pictureLabel("smile.gif");
    const std::string address = YXTextStyleParse::emotionImageAddress("smile.gif");
    EXPECT_TRUE(shows(*label, kGrey)) << "the default picture";
    draw(*label);

    finishDownloads();
    const nlohmann::json requests = emotionRequests();
    ASSERT_EQ(requests.size(), 1u) << "a redraw while it was missing asked for nothing more";
    EXPECT_EQ(requests[0]["rawPath"], "/kq/EmotionsImage/smile.gif");
    EXPECT_EQ(requests[0]["served"], "gif");
    EXPECT_TRUE(label->needsDisplay()) << "the arrival asked for a redraw";
    EXPECT_TRUE(LMDownImageOperation::localPathForUrl(address, LMDownImageOperation::kSaveAtDocuments));
    EXPECT_FALSE(label->PathAtDocument("smile.gif")) << "stored under the download's name, not the server's";
    EXPECT_TRUE(shows(*label, kRed)) << "the stored picture's first frame";
    finishDownloads();
    EXPECT_EQ(emotionRequests().size(), 1u);
}

TEST_F(EmotionServiceTest, FiftyLabelsOfOneAddressMakeOneRequest) {
    std::vector<std::shared_ptr<YXTextStyleLabel>> labels;
    for (int i = 0; i < 50; ++i) labels.push_back(pictureLabel("wave.gif"));
    // The picture may arrive while they draw: labels drawn after it was stored show it at
    // once, the others when its notification makes them redraw.
    for (auto& label : labels) window_->addSubview(label);
    host_->render();
    host_->render();
    finishDownloads();
    host_->render();
    for (auto& label : labels) EXPECT_TRUE(showsDrawn(*label->drawnContents(), kWave));
    finishDownloads();
    EXPECT_EQ(emotionRequests("wave.gif").size(), 1u);
    EXPECT_EQ(emotionRequests().size(), 1u);
}

// A draw finds the picture missing, another label's download stores it, then the draw asks
// for it: the label redraws with the stored picture and nothing is requested again.
TEST_F(EmotionServiceTest, AskingForAPictureStoredSinceItWasFoundMissingRequestsNothing) {
    const std::string address = YXTextStyleParse::emotionImageAddress("heart.png");
    auto first = pictureLabel("heart.png");
    draw(*first);
    finishDownloads();
    ASSERT_TRUE(LMDownImageOperation::localPathForUrl(address, LMDownImageOperation::kSaveAtDocuments));

    auto late = pictureLabel("heart.png");
    window_->addSubview(late);
    host_->render();
    ASSERT_FALSE(late->needsDisplay());
    late->downloadImage(address);
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(late->needsDisplay()) << "a redraw was asked for";
    finishDownloads();
    EXPECT_EQ(LMServices::current()->downImageQueue().operationCount(), 0u);
    EXPECT_EQ(emotionRequests("heart.png").size(), 1u);
    EXPECT_TRUE(shows(*late, kHeart));
}

TEST_F(EmotionServiceTest, AnswersWithoutAPictureLeaveTheDefaultAndAreNotAskedForAgain) {
    struct Case {
        const char* name;
        const char* answer;             // scripted for the first request; nullptr: none
        std::optional<Rgb> nextBatch;   // shown after a new batch asked again
    };
    const Case cases[] = {
        {"nothing.gif", nullptr, std::nullopt},  // not in the service's set: 404
        {"smile.gif", "404", kRed},
        {"wave.gif", "notImage", kWave},
        {"heart.png", "truncate", kHeart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.answer) webCommand("emotionAnswer", {{"name", c.name}, {"answer", c.answer}});
        auto label = pictureLabel(c.name);
        draw(*label);
        finishDownloads();
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(shows(*label, kGrey));
        finishDownloads();
        ASSERT_EQ(emotionRequests(c.name).size(), 1u);
        EXPECT_EQ(emotionRequests(c.name)[0]["status"], c.answer && std::string(c.answer) != "404" ? 200 : 404);
        EXPECT_FALSE(LMDownImageOperation::localPathForUrl(YXTextStyleParse::emotionImageAddress(c.name),
                                                           LMDownImageOperation::kSaveAtDocuments))
            << "nothing stored";

        // A new batch may ask once more.
        label->startAddAttribution();
        label->endAddAttribution();
        draw(*label);
        draw(*label);
        finishDownloads();
        EXPECT_EQ(emotionRequests(c.name).size(), 2u);
        EXPECT_TRUE(shows(*label, c.nextBatch.value_or(kGrey)));
    }
}

TEST_F(EmotionServiceTest, AStalledDownloadIsAskedForOnceUntilItEnds) {
    webCommand("emotionAnswer", {{"name", "smile.gif"}, {"answer", "stall"}});
    auto label = pictureLabel("smile.gif");
    draw(*label);
    ASSERT_TRUE(waitUntil([&] { return emotionRequests().size() == 1; }));
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(shows(*label, kGrey));
        foundation::RunLoop::main().runUntilIdle();
    }
    EXPECT_EQ(LMServices::current()->downImageQueue().operationCount(), 1u) << "no second download queued";
    EXPECT_EQ(emotionRequests().size(), 1u);

    // Released, the connection closes without an answer. The transport sends the request
    // once more when the connection was one it had used before; that one gets the picture.
    webCommand("release");
    finishDownloads();
    const size_t sent = emotionRequests().size();
    ASSERT_LE(sent, 2u);
    EXPECT_TRUE(shows(*label, sent == 1 ? kGrey : kRed));
    EXPECT_TRUE(shows(*label, sent == 1 ? kGrey : kRed));
    finishDownloads();
    EXPECT_EQ(emotionRequests().size(), sent) << "later redraws ask for nothing";
}

TEST_F(EmotionServiceTest, AServersNameStaysOnePathSegment) {
    webCommand("emotionPictures", {{"pictures", {{{"name", "q?x=1.gif"}, {"frames", {{255, 0, 0}}}},
                                                  {{"name", "h#t .gif"}, {"frames", {{255, 0, 0}}}}}}});
    struct Case {
        const char* name;
        bool served;
    };
    const Case cases[] = {
        {"q?x=1.gif", true}, {"h#t .gif", true}, {"../smile.gif", false}, {"..", false},
        {"a/b/smile.gif", false}, {"%2e%2e", false}, {"笑脸.gif", false},
    };
    std::vector<std::shared_ptr<YXTextStyleLabel>> labels;
    for (const Case& c : cases) {
        labels.push_back(pictureLabel(c.name));
        draw(*labels.back());
    }
    finishDownloads();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const nlohmann::json requests = emotionRequests(c.name);
        ASSERT_EQ(requests.size(), 1u);
        const std::string raw = requests[0]["rawPath"];
        EXPECT_EQ(std::count(raw.begin(), raw.end(), '/'), 3) << raw;
        EXPECT_EQ(raw.find_first_of("?#"), std::string::npos) << raw;
        EXPECT_TRUE(requests[0]["query"].empty());
        EXPECT_TRUE(shows(*labels[i], c.served ? kRed : kGrey));
    }
    EXPECT_EQ(emotionRequests().size(), std::size(cases));
    EXPECT_TRUE(emotionRequests("smile.gif").empty()) << "no name reached the folder's own pictures";
}

TEST_F(EmotionServiceTest, ALabelGoneBeforeItsPictureArrivesIsNotReached) {
    auto label = pictureLabel("smile.gif");
    draw(*label);
    label.reset();
    finishDownloads();
    EXPECT_EQ(emotionRequests().size(), 1u);
    foundation::NotificationCenter::defaultCenter().post(YXTextStyleParse::emotionImageAddress("smile.gif"));
    foundation::RunLoop::main().runUntilIdle();
}

TEST_F(EmotionServiceTest, DownloadsFinishWhileLabelsDrawAndGo) {
    nlohmann::json pictures = nlohmann::json::array();
    for (int i = 0; i < 12; ++i)
        pictures.push_back({{"name", "busy" + std::to_string(i) + ".gif"}, {"frames", {{255, 0, 0}, {0, 0, 255}}}});
    webCommand("emotionPictures", {{"pictures", pictures}});
    std::vector<std::shared_ptr<YXTextStyleLabel>> labels;
    for (int i = 0; i < 24; ++i) labels.push_back(pictureLabel("busy" + std::to_string(i % 12) + ".gif"));
    for (auto& label : labels) window_->addSubview(label);
    for (int round = 0; round < 12; ++round) {
        for (auto& label : labels)
            if (label) label->setNeedsDisplay();
        host_->render();
        if (round == 3) {
            for (size_t i = 0; i < labels.size(); i += 3) {
                labels[i]->removeFromSuperview();
                labels[i].reset();
            }
        }
        foundation::RunLoop::main().runUntilIdle();
    }
    finishDownloads();
    for (auto& label : labels) {
        if (label) {
            EXPECT_TRUE(shows(*label, kRed));
        }
    }
    finishDownloads();
    EXPECT_EQ(emotionRequests().size(), 12u);
}

TEST_F(EmotionServiceTest, DownloadingAPictureOnTheCallingThread) {
    auto label = std::make_shared<YXTextStyleLabel>("hi");
    label->setFrame(ui::Rect(0, 0, 120, 30));
    window_->addSubview(label);
    host_->render();
    const std::string address = YXTextStyleParse::emotionImageAddress("heart.png");
    EXPECT_TRUE(label->downloadImagePart(address));
    EXPECT_TRUE(LMDownImageOperation::localPathForUrl(address, LMDownImageOperation::kSaveAtDocuments));
    EXPECT_FALSE(label->needsDisplay());
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(label->needsDisplay()) << "a redraw was asked for";
    auto shown = pictureLabel("heart.png");
    EXPECT_TRUE(shows(*shown, kHeart));
    finishDownloads();
    EXPECT_EQ(emotionRequests().size(), 1u) << "found, so nothing is queued";
    EXPECT_FALSE(label->downloadImagePart(YXTextStyleParse::emotionImageAddress("missing.gif")));
    EXPECT_FALSE(label->downloadImagePart(""));
    EXPECT_EQ(emotionRequests().size(), 2u);

    // PathAtDocument finds plain files of Documents only.
    ASSERT_TRUE(LMUitily::defaultUitily().saveFileAtDocmuent("bytes", "note.txt"));
    EXPECT_EQ(label->PathAtDocument("note.txt"), LMUitily::defaultUitily().PathAtDocument("note.txt"));
    EXPECT_FALSE(label->PathAtDocument("../note.txt"));
    YXImageStyle style;
    EXPECT_TRUE(style.PathAtDocument("note.txt"));
    EXPECT_FALSE(style.PathAtDocument("nothing.txt"));
}

}  // namespace
