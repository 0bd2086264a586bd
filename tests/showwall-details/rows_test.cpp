// The show wall's comment and message rows (which fields a row shows, its text, the text
// line's face images, heights and separators), a diary's line breaks, the pager's page
// from an offset, the bid from the wheels' rows and the rose count's edit.
#include "tests/app-widgets/WidgetTestSupport.h"

#include "LumoraModel/model/LMShowWallItems.h"
#include "richtext/YXAttribution.h"
#include "richtext/YXTextStyleLabel.h"
#include "showwall/LMRankShowBiddingViewController.h"
#include "showwall/LMRankShowCommentText.h"
#include "showwall/LMRankShowCommentsCell.h"
#include "showwall/LMRankShowDetailsSupport.h"
#include "showwall/LMRankShowGivingViewController.h"
#include "showwall/LMRankShowScrollPhotoViewController.h"

#include <string>
#include <vector>

namespace {

using widget_test::WidgetTest;

// Writer and replier get different nicks and avatars, so a row that picks the wrong one shows up
// in the comparison. Only the reply uid varies between cases.
LMPhotoMessagesItem item(const std::string& replyUid) {
    LMPhotoMessagesItem made;
    made.message_id = "m1";
    made.space_user_nick = "小雪";
    made.user_id = "900002";
    made.user_nick = "阿杰";
    made.user_avatar = "http://h/a.png";
    made.reply_uid = replyUid;
    made.reply_uid_nick = "小雨";
    made.reply_user_avatar = "http://h/r.png";
    made.message = "你好<img src=\"faces/1.gif\">";
    return made;
}

TEST(RowRule, ReplyRowsNameTheReplierAndAddressTheWriter) {
    struct Case {
        std::string replyUid;
        LMRankShowRowScreen screen;
        bool reply;
        std::string name, avatar, text;
        long long author;
    };
    // A reply uid of "0" or an empty one means a plain message: the writer 阿杰 is named and the
    // text addresses the space's owner 小雪. With 900003 the replier 小雨 is named, the text addresses
    // 阿杰, and the author id is the replier's. Both screens follow the same rule.
    const std::vector<Case> cases{
        {"0", LMRankShowRowScreen::Detail, false, "阿杰", "http://h/a.png", "对(小雪)说:你好<img src=\"faces/1.gif\">",
         900002},
        {"", LMRankShowRowScreen::Detail, false, "阿杰", "http://h/a.png", "对(小雪)说:你好<img src=\"faces/1.gif\">",
         900002},
        {"900003", LMRankShowRowScreen::Detail, true, "小雨", "http://h/r.png",
         "对(阿杰)说:你好<img src=\"faces/1.gif\">", 900003},
        {"0", LMRankShowRowScreen::Board, false, "阿杰", "http://h/a.png", "对(小雪)说:你好<img src=\"faces/1.gif\">",
         900002},
        {"900003", LMRankShowRowScreen::Board, true, "小雨", "http://h/r.png",
         "对(阿杰)说:你好<img src=\"faces/1.gif\">", 900003},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.replyUid);
        const LMPhotoMessagesItem made = item(c.replyUid);
        const LMRankShowRow row = LMRankShowRowFor(made, c.screen);
        EXPECT_EQ(row.isReply, c.reply);
        EXPECT_EQ(row.name, c.name);
        EXPECT_EQ(row.avatar, c.avatar);
        EXPECT_EQ(row.text, c.text);
        EXPECT_EQ(LMRankShowAuthorId(made), c.author);
    }
}

TEST(RowRule, HeightsAndLastPathComponents) {
    // Content up to 20 points keeps the minimum row of 60; above that the row is the content plus
    // 45. The height therefore jumps at the limit: 20 gives 60, but 20.5 gives 65.5.
    const std::vector<std::pair<double, double>> heights{{0, 60}, {20, 60}, {20.5, 65.5}, {30, 75}, {100, 145}};
    for (const auto& [content, row] : heights) EXPECT_EQ(LMRankShowRowHeight(content), row) << content;
    // Trailing and doubled slashes do not count as components, so "a//b//" gives "b". A lone slash
    // stays a slash, and an empty path stays empty.
    const std::vector<std::pair<std::string, std::string>> paths{
        {"smile.gif", "smile.gif"}, {"http://h/faces/1.gif", "1.gif"}, {"faces/", "faces"},
        {"/", "/"}, {"", ""}, {"a//b//", "b"}};
    for (const auto& [path, last] : paths) EXPECT_EQ(LMRankShowLastPathComponent(path), last) << path;
}

TEST(DiaryText, EveryRunOfBreaksBecomesOne) {
    // A break is either a real newline or the two characters backslash and n, and a run may mix
    // both. A backslash without an n after it stays, so two backslashes and an n become one
    // backslash and a newline.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"a\\nb", "a\nb"},
        {"a\\n\\n\\nb", "a\nb"},
        {"a\n\n\n\n\n\nb", "a\nb"},
        {std::string("a") + std::string(39, '\n') + "b", "a\nb"},
        {"a\\n\n\\nb\\", "a\nb\\"},
        {"\\\\n", "\\\n"},
        {"no breaks", "no breaks"},
        {"\\", "\\"},
    };
    for (const auto& [content, shown] : cases) EXPECT_EQ(LMRankShowDiaryText(content), shown) << content;
}

TEST(PagerAndWheels, PageFromOffsetAndBidFromRows) {
    struct Offset {
        double x, width;
        int page;
    };
    // The offset is rounded to the nearest page: 159 of 320 is still page 0, 160 is page 1. An
    // offset left of the first page gives -1, so the result is not clamped here, and a width of 0
    // gives page 0.
    for (const Offset& c : std::vector<Offset>{{0, 320, 0}, {159, 320, 0}, {160, 320, 1}, {320, 320, 1},
                                               {479, 320, 1}, {960, 320, 3}, {-200, 320, -1}, {100, 0, 0}})
        EXPECT_EQ(LMRankShowScrollPhotoViewController::pageForOffset(c.x, c.width), c.page) << c.x;
    struct Bid {
        int left, right;
        std::string text;
    };
    // The left row plus one is the number and the right row is how many zeros follow: 98 and 1
    // give "990". A left row past the end gives no bid at all, while a right row past the end just
    // adds no zeros.
    for (const Bid& c : std::vector<Bid>{{0, 0, "1"}, {98, 4, "990000"}, {4, 0, "5"}, {98, 1, "990"},
                                         {99, 0, ""}, {0, 5, "1"}})
        EXPECT_EQ(LMRankShowBiddingViewController::bidText(c.left, c.right), c.text) << c.left << "," << c.right;
}

TEST(RoseCount, EditHonoursItsRange) {
    struct Case {
        std::string text;
        size_t location, length;
        std::string replacement, result;
    };
    // The range's characters are replaced, not merely added to: "123" with one character at 1
    // replaced by nothing gives "13". A range beyond the end is pulled back to it, so "12" edited
    // at 9 gives "123".
    const std::vector<Case> cases{
        {"5", 1, 0, "0", "50"}, {"5", 0, 0, "1", "15"}, {"123", 1, 0, "9", "1923"},
        {"123", 1, 1, "", "13"}, {"123", 0, 3, "7", "7"}, {"12", 9, 4, "3", "123"}, {"", 0, 0, "30", "30"}};
    for (const Case& c : cases)
        EXPECT_EQ(LMRankShowGivingViewController::textAfterEdit(c.text, {c.location, c.length}, c.replacement),
                  c.result)
            << c.text;
    // A refresh asks for as many rows as are held, here 40 and not 20; an empty list asks for a
    // page, because a count of 0 would fetch nothing.
    EXPECT_EQ(showwall_details::refreshCount(0, 10), 10);
    EXPECT_EQ(showwall_details::refreshCount(40, 20), 40);
}

class CellTest : public WidgetTest {};

TEST_F(CellTest, TextLineImagesAndSeparators) {
    LMRankShowCommentsCell comment(ui::TableViewCellStyle::Default, "ImageViewCell0");
    LMRankShowRaviewCell board(ui::TableViewCellStyle::Default, "ImageViewCell0");
    EXPECT_EQ(comment.userNameLabel()->frame().x(), 55);
    EXPECT_EQ(board.userNameLabel()->frame().x(), 60);

    const std::string faces = "ab<img src=\"http://h/faces/1.gif\">c<img src=\"2.gif\">";
    const double c = comment.updateWithMessageItem1(faces);
    // Each image tag is replaced by one \x02 character. The literal is split because "\x02c" would
    // be read as a single, longer hex escape.
    EXPECT_EQ(comment.styleLabel()->text().value_or(""), "ab\x02" "c\x02");
    std::vector<std::pair<std::string, uint32_t>> images;
    for (const auto& attribution : *comment.styleLabel()->attributionList())
        if (auto* image = dynamic_cast<YXAttributionImage*>(attribution.get())) {
            images.emplace_back(image->imagePath().value_or(""), image->range().location);
            EXPECT_EQ(image->imageSize(), (ui::Size{15, 15}));
            EXPECT_EQ(image->imageType().value_or(""), "gif");
        }
    // Locations count in the replaced text "ab?c?", with ? for the placeholder, hence 2 and 4. The
    // path is cut to its last component, so a full address and a bare name are treated alike.
    EXPECT_EQ(images, (std::vector<std::pair<std::string, uint32_t>>{{"1.gif", 2}, {"2.gif", 4}}));
    EXPECT_EQ(comment.styleLabel()->frame().y(), 35);
    EXPECT_LE(c, 20);
    // The separator is the last point of the row: y 59 in the minimum row of 60.
    EXPECT_EQ(comment.theImageViewLine()->frame(), ui::Rect(0, 59, 320, 1));

    // A plain text adds no image; the comment cell's list starts anew each time.
    comment.updateWithMessageItem1("plain");
    for (const auto& attribution : *comment.styleLabel()->attributionList())
        EXPECT_EQ(dynamic_cast<YXAttributionImage*>(attribution.get()), nullptr);

    const std::string tall(400, 'x');
    const double ct = comment.updateWithMessageItem1(tall);
    const double bt = board.updateWithMessageItem1(tall);
    // Makes sure the text is tall enough to leave the minimum height. The separators then follow
    // the content, and the board's sits five points lower than the comment cell's for the same
    // content height.
    ASSERT_GT(ct + 40, 60);
    EXPECT_EQ(comment.theImageViewLine()->frame().y(), ct + 39);
    EXPECT_EQ(board.theImageViewLine()->frame().y(), bt + 44);
}

}  // namespace
