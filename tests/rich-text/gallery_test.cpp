// A headless gallery of chat lines as the model writes them (public chat with a face,
// a gift, an arrival, flowers, a broadcast, fireworks, a notice, a long wrapped line, an
// emotion picture) drawn by rich-text labels in a window: the bundle's faces, the default
// picture first and the one downloaded from the simulated service after it arrived, a
// touched name highlighted. Checked for content, and written to PNG files for a person to
// look at.
#include "richtext/YXTextStyleLabel.h"
#include "richtext/YXTextStyleParse.h"
#include "LumoraModel/model/LMGiftItem.h"
#include "LumoraModel/model/LMGiftMessageItems.h"
#include "LumoraModel/model/LMMessageItem.h"
#include "LumoraModel/model/LMPublicNoticeMessageItem.h"
#include "LumoraModel/model/LMServices.h"
#include "LumoraModel/model/LMStringCategory.h"
#include "platform/ui/TestDriver.h"
#include "tests/rich-text/RichTextSupport.h"
#include "tests/support/ServicesFixture.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using richtext::countColour;
using richtext::solidPng;

// One gallery line as labelFor() takes it. Positions and the name's range count UTF-16 units of
// `text`, so they must be taken from the same string that ends up in `text`. Without a `name` no
// boxed run is made and `tag` goes unused.
struct Line {
    std::string text;
    std::string control;
    std::vector<std::pair<uint32_t, std::string>> pictures;  // position, bundle picture
    std::optional<foundation::Utf16Range> name;
    int64_t tag = 0;
};

// Keeps the tags in the order they arrive. The labels get a raw pointer to it, so the test has to
// take it off them before it is destroyed.
class Recorder : public YXTextStyleLabelDelegate {
public:
    void styleSelected(int64_t tag) override { selected.push_back(tag); }
    std::vector<int64_t> selected;
};

std::optional<foundation::Utf16Range> rangeOf(const std::string& text, const std::string& part) {
    return foundation::rangeOf(text, part);
}

// Public chat: the head the item writes, then the content with its faces.
Line publicChat(const std::string& name, int64_t id, const std::string& typed) {
    LMMessageItem item;
    // The content is what remains once the face strings are taken out, or the typed text itself
    // when the call gives nothing. The control string has to be made from `typed`, since `content`
    // no longer shows where the faces stood.
    const std::string content = LMStringCategory::deleteChatFaceString(typed).value_or(typed);
    item.setMessageWithChatType(LMChatType::kPublic, id, 0, std::nullopt, LMStringCategory::chatFaceStringControl(typed),
                                content);
    item.setFromName(name);
    // The name is looked up in the head alone, so the same word typed in the content can't be
    // taken for it. The range still fits the whole text because the head stands at its start.
    const std::string head = item.showHeadContent().value_or("");
    Line line{item.showAllContent(), "", {}, rangeOf(head, name), id};
    const std::string control = item.control().value_or("");
    // What stands before the first '|' is dropped and the rest is kept with its bar. Its picture
    // positions count from the start of the content, so they are moved on by the head's length in
    // UTF-16 units; unmoved, a face would land inside the head. Without a bar the control stays
    // empty.
    const size_t bar = control.find('|');
    if (bar != std::string::npos) {
        line.control = LMStringCategory::backwardControlImageLocation(
            control.substr(bar), static_cast<int>(foundation::utf16Length(head)), true);
    }
    return line;
}

// The order matters to the test, which reaches labels by place: the first has a face and a name to
// touch, the eighth is the long line, the last is the emotion. A line put in before the eighth
// would move the wrapping check onto another label.
std::vector<Line> chatLines(const std::string& emotionAddressName) {
    std::vector<Line> lines;
    lines.push_back(publicChat("小明", 10001, "大家好/微笑 今天真热闹"));

    LMGiftMessagetItem gift;
    auto rose = std::make_shared<LMGiftItem>();
    rose->setName(std::string("玫瑰"));
    gift.setFromId(10002, std::string("小红"), 10003, std::string("我"), rose, 3, 3);
    const std::string giftText = gift.showMessageContent().value_or("");
    lines.push_back({giftText, "", {{static_cast<uint32_t>(gift.giftPicLocation()), "gift.png"}}, std::nullopt, 0});

    LMMessageItem arrival;
    arrival.setMessageWithChatType(LMChatType::kPeerGreeting, 10004, 0, std::nullopt, std::nullopt, std::nullopt);
    arrival.setFromName(std::string("大卫"));
    const std::string arrivalText = arrival.showMessageContent().value_or("");
    lines.push_back({arrivalText, "", {}, rangeOf(arrivalText, "大卫"), 10004});

    // flowerPath() has to give the name of a picture the test adds to its bundle (flower2.png), or
    // the count of pink pixels fails.
    LMFlowerMessageItem flower(10005, 10001, 2);
    flower.setFromName(std::string("花花"));
    flower.setToName(std::string("小明"));
    const std::string flowerText = flower.showMessageContent().value_or("");
    lines.push_back(
        {flowerText, "", {{static_cast<uint32_t>(flower.flowerPicLocation()), flower.flowerPath()}}, std::nullopt, 0});

    LMMessageItem broadcast;
    broadcast.setMessageWithChatType(LMChatType::kBroadcast, 10006, 0, std::nullopt, std::nullopt,
                                     std::string("今晚八点有精彩演出，不要错过！"));
    broadcast.setFromName(std::string("房管"));
    const std::string broadcastText = broadcast.showMessageContent().value_or("");
    lines.push_back({broadcastText, "", {{0, "broadcast.png"}}, rangeOf(broadcastText, "房管"), 10006});

    LMFireWorksMessageItem fireworks(10007, std::string("大老板"), LMFireWorksMessageItem::kBigFireworksGift, 2, 5000);
    const std::string fireworksText = fireworks.showPublicMessageContent();
    lines.push_back({fireworksText, "", {}, rangeOf(fireworksText, "大老板"), 10007});

    LMPublicNoticeMessageItem notice(10008, 10009, 12, std::nullopt);
    notice.setFromName(std::string("管理员甲"));
    notice.setToName(std::string("捣蛋鬼"));
    const std::string noticeText = notice.showMessageContent().value_or("");
    // The highlighted name and the tag are those of the user the notice is about (10009), not of
    // the one who sent it (10008).
    lines.push_back({noticeText, "", {}, rangeOf(noticeText, "捣蛋鬼"), 10009});

    lines.push_back(publicChat("话痨", 10010,
                               "这是一条很长很长的聊天消息，用来看看文字在标签里面是怎么折行的，"
                               "with some English words mixed in as well, 还有/色表情和标点符号！"));

    // The control is written by hand over the one publicChat() made. The position is taken before
    // the placeholder is appended, so it is the index the placeholder then gets: a text of 26
    // units gives "|1A:" and the picture's name, in hex because the label is made with control
    // type 1.
    Line emotion = publicChat("表情帝", 10011, "看我跳舞 ");
    emotion.control = "|" + LMStringCategory::hexUpper(static_cast<unsigned>(foundation::utf16Length(emotion.text))) +
                      ":" + emotionAddressName;
    emotion.text += "\x02";
    lines.push_back(emotion);
    return lines;
}

// Builds a finished label. startAddAttribution() empties the list, so it comes before the records;
// width, font, colour and picture size come before endAddAttribution(), which lays the batch out
// with them. The height of 10 is just a start, which the automatic height lets grow.
std::shared_ptr<YXTextStyleLabel> labelFor(const Line& line, double y, YXTextStyleLabelDelegate* delegate) {
    auto label = std::make_shared<YXTextStyleLabel>();
    label->setFrame(ui::Rect(10, y, 300, 10));
    label->setImageSize(ui::Size{18, 18});
    label->setFont(ui::Font::system(14));
    label->setTextColor(ui::Color::rgb255(60, 60, 60));
    label->setIsAutoAdjustHeight(true);
    label->startAddAttribution();
    label->setText(line.text);
    label->setControl(line.control);
    label->setTextParseType(YXTextStyleLabel::kParseControl);
    // The two colours that matter later are the text's (30, 90, 200), counted among the written
    // pixels, and the highlight's (255, 200, 0), which must show up on touch. The background is
    // clear, so an untouched name adds no other colour.
    if (line.name) {
        label->setAttributionBoxText(
            YXRange{static_cast<uint32_t>(line.name->location), static_cast<uint32_t>(line.name->length)},
            ui::Font::boldSystem(14), ui::Color::rgb255(30, 90, 200), ui::Color::clearColor(),
            ui::Color::rgb255(255, 200, 0), line.tag);
    }
    for (const auto& [at, picture] : line.pictures)
        label->setAttributionImage(picture, "png", std::nullopt, std::nullopt, at, ui::Size{18, 18});
    label->endAddAttribution();
    label->setDelegate(delegate);
    label->redraw();
    return label;
}

// Where the first picture of a label is drawn (in the middle of its line), in window
// coordinates.
std::optional<ui::Rect> pictureRect(const YXTextStyleLabel& label) {
    for (const YXBaseStyle* style = label.rootStyle().get(); style; style = style->nextStyle().get()) {
        if (auto* picture = dynamic_cast<const YXImageStyle*>(style)) {
            ui::Rect drawn = picture->frame();
            // frame() has the picture at the top of its line, while drawing centres it, so half
            // the spare height is added: 15 high in a line of 20 moves down 2.5. A picture as high
            // as its line or higher stays where it is.
            drawn.origin.y += std::max(0.0, (picture->lastLineHeight() - drawn.height()) / 2);
            return label.convertRect(drawn, nullptr);
        }
    }
    return std::nullopt;
}

class RichTextGalleryTest : public lumora::testing::ServicesTest {};

TEST_F(RichTextGalleryTest, ChatLinesInAWindow) {
    // The faces and the default picture are the bundle's; the gift, flowers and broadcast
    // pictures the test's own; the emotion picture the simulated service's (green).
    richtext::PictureBundle bundle(home().root() / "pictures");
    bundle.add("gift.png", solidPng(18, 18, ui::Color::rgb255(220, 0, 60)));
    bundle.add("flower2.png", solidPng(18, 18, ui::Color::rgb255(255, 105, 180)));
    bundle.add("broadcast.png", solidPng(18, 18, ui::Color::rgb255(255, 140, 0)));

    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 568));
    window->setBackgroundColor(ui::Color::whiteColor());
    ui::TestDriver driver(window);
    Recorder recorder;
    const std::vector<Line> lines = chatLines("dance.png");
    std::vector<std::shared_ptr<YXTextStyleLabel>> labels;
    double y = 10;
    for (const Line& line : lines) {
        auto label = labelFor(line, y, &recorder);
        window->addSubview(label);
        labels.push_back(label);
        // The height is final as soon as labelFor() returns, so the next label can be placed 6
        // points below this one without a render in between.
        y += label->frame().height() + 6;
    }
    driver.advance(0.1);
    // Taken before the download queue is waited for, because this picture has to show the default
    // face in the emotion's place.
    const ui::ImagePtr first = driver.host().render();
    std::printf("gallery written to %s\n", driver.snapshot("rich-text-gallery-default").c_str());

    for (const Line& line : lines) {
        SCOPED_TRACE(line.text);
        EXPECT_NE(driver.findByText(line.text), nullptr);
    }
    auto near = [](const ui::Image& image, const ui::Rect& area, int red, int green, int blue) {
        return countColour(image, area, red, green, blue, 30);
    };
    // Both colours go into one sum, so this proves that plenty of text is drawn but does not tell
    // labels' text from names.
    const int written = near(*first, window->bounds(), 60, 60, 60) + near(*first, window->bounds(), 30, 90, 200);
    EXPECT_GT(written, 1500) << "texts and names are drawn";
    const auto [skinRed, skinGreen, skinBlue] = richtext::kFaceSkin;
    // An 18 by 18 picture covers 324 points. The limits below that leave room for a face's other
    // colours and for edges blended when the centring falls between pixels.
    EXPECT_GT(near(*first, *pictureRect(*labels[0]), skinRed, skinGreen, skinBlue), 150) << "the face";
    EXPECT_GT(near(*first, window->bounds(), 220, 0, 60), 200) << "the gift";
    EXPECT_GT(near(*first, window->bounds(), 255, 105, 180), 200) << "the flowers";
    const YXTextStyleLabel& longest = *labels[7];
    EXPECT_GT(longest.contentHeight(), 3 * 14) << "the long line wraps";
    // Holds because the frame started at 10, lower than the content; the automatic height doesn't
    // shrink a frame.
    EXPECT_EQ(longest.frame().height(), longest.contentHeight());

    // Found once and used for both renders, so the downloaded picture has to appear exactly where
    // the default one was.
    const std::optional<ui::Rect> emotionArea = pictureRect(*labels.back());
    ASSERT_TRUE(emotionArea);
    const auto [greyRed, greyGreen, greyBlue] = richtext::kDefaultFace;
    EXPECT_GT(near(*first, *emotionArea, greyRed, greyGreen, greyBlue), 150) << "the default picture while it downloads";
    // The order counts: first the queue is drained, then the clock moves on, and the render comes
    // last, so that it shows the arrived picture.
    LMServices::current()->downImageQueue().waitUntilAllOperationsAreFinished();
    driver.advance(0.1);
    const ui::ImagePtr second = driver.host().render();
    std::printf("gallery written to %s\n", driver.snapshot("rich-text-gallery-downloaded").c_str());
    EXPECT_LT(near(*second, *emotionArea, greyRed, greyGreen, greyBlue), 40) << "at most blended edges";
    EXPECT_GT(near(*second, *emotionArea, 0, 200, 0), 250) << "the downloaded picture";
    // Two renders and a finished download must have cost a single request.
    EXPECT_EQ(webRequests("kq").size(), 1u);

    // A finger on the first name highlights it; lifting it there selects the user.
    auto* name = dynamic_cast<YXBoxTextStyle*>(labels[0]->rootStyle()->nextStyle().get());
    // The name is the chain's second style because the head has text in front of it.
    ASSERT_NE(name, nullptr);
    ASSERT_EQ(name->tag(), 10001);
    // firstRect() is in the label's coordinates, and the host takes touches in the window's.
    const ui::Rect nameRect = labels[0]->convertRect(name->firstRect(), nullptr);
    driver.host().touchDown(nameRect.center());
    driver.advance(0.05);
    // Rendered while the finger is still down, since lifting it clears the highlight.
    const ui::ImagePtr touched = driver.host().render();
    std::printf("gallery written to %s\n", driver.snapshot("rich-text-gallery-touched").c_str());
    EXPECT_GT(near(*touched, nameRect, 255, 200, 0), 20) << "the highlight";
    driver.host().touchUp(nameRect.center());
    EXPECT_EQ(recorder.selected, std::vector<int64_t>{10001});
    // The window still holds the labels when `recorder`, declared after it, is destroyed, so their
    // pointers to it are cleared first.
    for (auto& label : labels) label->setDelegate(nullptr);
}

}  // namespace
