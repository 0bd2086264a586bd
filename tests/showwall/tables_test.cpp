// The show wall's layout arithmetic: the ranking's sections for list lengths and the list
// index of every tile, the space feeds' row counts and heights, the tiles and counters of a
// dynamic, and the space background's parallax.
#include "tests/app-widgets/WidgetTestSupport.h"

#include "showwall/LMRankShowPhotoInfoCells.h"
#include "showwall/LMRankShowPhotoInfoViewController.h"
#include "showwall/LMRankShowPhotoViewController.h"

#include <set>

namespace {

using Ranking = LMRankShowPhotoViewController;
using Space = LMRankShowPhotoInfoViewController;
using Dynamic = LMRankShowPhotoInfo2Cell;

// Feeds the static layout functions lengths on either side of each step, then builds real cells
// and compares their frames, titles and tap reports with numbers written out here. A layout
// constant that changes in the widgets therefore has to change in these tables too. Ranking
// sections are row counts held as strings: section 0 has no rows, because indices 0 to 2 are not
// tiles, and later rows hold three tiles each. The makers diary(), upload() and textOfHeight()
// supply the entries for both the height arithmetic and the cell tests.
TEST(RankingLayoutTest, SectionRowsForListLengths) {
    struct Case {
        size_t users;
        std::vector<std::string> sections;
    };
    const Case cases[] = {{0, {"0"}},
                          {1, {"0"}},
                          {2, {"0"}},
                          {3, {"0"}},
                          {4, {"0", "1"}},
                          {15, {"0", "4"}},
                          {16, {"0", "4", "1"}},
                          {39, {"0", "4", "8"}},
                          {100, {"0", "4", "8", "8", "13"}},
                          {102, {"0", "4", "8", "8", "13"}},
                          // Rows beyond 33 are not shown.
                          {150, {"0", "4", "8", "8", "13"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.users);
        EXPECT_EQ(Ranking::sectionListFor(c.users), c.sections);
    }
}

// Walks the sections in display order and collects the indices that photoIndex gives. Comparing
// the whole list with 3, 4, 5 and so on catches a gap, a repeat or a wrong order at a section
// border, which single samples could miss.
TEST(RankingLayoutTest, EveryTileNamesTheNextPlaceInOrder) {
    for (size_t users : {4u, 16u, 39u, 100u, 102u, 150u}) {
        SCOPED_TRACE(users);
        const auto sections = Ranking::sectionListFor(users);
        std::vector<int> shown;
        // Section 0 has no tiles, so the walk starts at 1.
        for (size_t s = 1; s < sections.size(); ++s)
            for (int row = 0; row < std::stoi(sections[s]); ++row)
                for (int k = 0; k < 3; ++k) {
                    const int index = Ranking::photoIndex(sections, static_cast<int>(s), row, k);
                    // The last row may be only partly filled, and photoIndex still gives an index
                    // for its empty places. With 4 users the single row yields 3, 4 and 5, and
                    // only 3 is kept.
                    if (static_cast<size_t>(index) < users) shown.push_back(index);
                }
        std::vector<int> expected;
        // The list stops at 102 because 33 rows of three tiles follow the first three places: 3 +
        // 99. For 150 users the indices 102 to 149 are expected to be absent.
        for (size_t i = 3; i < std::min<size_t>(users, 102); ++i) expected.push_back(static_cast<int>(i));
        EXPECT_EQ(shown, expected);
    }
    // 100 users: the last row holds place 100 alone.
    const auto hundred = Ranking::sectionListFor(100);
    // The sections before this one have 4 + 8 + 8 = 20 rows, and 12 more rows precede this one, so
    // its first tile is 3 + 32 * 3 = 99. The next tile gives 100, which is past the end of a list
    // of 100, so callers must check the index against the length.
    EXPECT_EQ(Ranking::photoIndex(hundred, 4, 12, 0), 99);
    EXPECT_EQ(Ranking::photoIndex(hundred, 4, 12, 1), 100);
    EXPECT_EQ(Ranking::photoIndex(hundred, 1, 0, 0), 3);
    // Section 1 has 4 rows, or 12 tiles, holding indices 3 to 14, so section 2 starts at 15.
    EXPECT_EQ(Ranking::photoIndex(hundred, 2, 0, 0), 15);
}

// A text entry: type 1 is the one laid out with a text view.
std::shared_ptr<LMPhtotDynamicsItem> diary(const std::string& text) {
    auto item = std::make_shared<LMPhtotDynamicsItem>();
    item->dinamic_type = 1;
    item->dinamic_text = text;
    return item;
}

// A photo entry, type 2. The photo items stay default-constructed because the layout expectations
// depend only on how many there are.
std::shared_ptr<LMPhtotDynamicsItem> upload(size_t photos) {
    auto item = std::make_shared<LMPhtotDynamicsItem>();
    item->dinamic_type = 2;
    for (size_t i = 0; i < photos; ++i) item->dinamic_content.push_back(std::make_shared<LMPhotoItem>());
    return item;
}

// A text of about `height` points in the 14 pt font at width 250.
std::string textOfHeight(double height) {
    // Grows the text until one more character would exceed the height, so the result is the
    // longest run that still fits. The outcome is a little under the request and depends on the
    // font's line height, which is why callers measure it again. At least one character is
    // returned, even when that alone is taller.
    std::string text = "字";
    while (Dynamic::textHeight(text + "字") <= height) text += "字";
    return text;
}

TEST(SpaceFeedLayoutTest, DynamicRowHeights) {
    const std::string short60 = textOfHeight(60);
    const std::string long100 = textOfHeight(100);
    const double h60 = Dynamic::textHeight(short60);
    // The two samples must lie on either side of the 80 point limit, or the table below would test
    // the same branch twice.
    ASSERT_LE(h60, 80);
    ASSERT_GT(Dynamic::textHeight(long100), 80);
    struct Case {
        const char* name;
        std::shared_ptr<LMPhtotDynamicsItem> item;
        double height;
    };
    auto other = std::make_shared<LMPhtotDynamicsItem>();
    other->dinamic_type = 3;
    // A diary takes its text height plus 75, but a fixed 145 once the text is taller than 80.
    // Uploads of three or more take 145 for the first row of three and 85 for each further row: 4
    // photos give 145 + 85 = 230 and 9 give 145 + 170 = 315. Twelve give the same 315, since no
    // more than nine tiles are shown.
    const Case cases[] = {{"diary of about 60 points", diary(short60), h60 + 75},
                          {"diary over 80 points", diary(long100), 145},
                          {"diary without text", diary(""), 75},
                          {"upload of 0", upload(0), 60},
                          {"upload of 1", upload(1), 220},
                          {"upload of 2", upload(2), 140},
                          {"upload of 3", upload(3), 145},
                          {"upload of 4", upload(4), 230},
                          {"upload of 9", upload(9), 315},
                          {"upload of 12", upload(12), 315},
                          {"another type", other, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(Dynamic::rowHeight(*c.item), c.height);
    }
}

TEST(SpaceFeedLayoutTest, FeedRowsAndPages) {
    struct Case {
        int tab;
        size_t count;
        int rows;
    };
    // Tab 0 puts three entries in a row, tab 1 one and tab 2 six, and a started row counts as a
    // whole one: 25 entries in tab 0 need 9 rows, 31 in tab 2 need 6.
    const Case cases[] = {{0, 0, 0}, {0, 23, 8}, {0, 24, 8}, {0, 25, 9}, {1, 6, 6},
                          {2, 6, 1}, {2, 7, 2}, {2, 31, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tab) + "/" + std::to_string(c.count));
        EXPECT_EQ(Space::feedRows(c.tab, c.count), c.rows);
    }
    // In tabs 0 and 2 a full page ends on a full row: 24 is 8 rows of three and 30 is 5 rows of
    // six.
    EXPECT_EQ(Space::pageSize(0), 24);
    EXPECT_EQ(Space::pageSize(1), 5);
    EXPECT_EQ(Space::pageSize(2), 30);
}

TEST(SpaceFeedLayoutTest, ParallaxOfTheBackground) {
    struct Case {
        double tableOffset;
        double backgroundOffset;
    };
    // Pulled down, the background moves half as far, with halves rounded away from zero: -3 gives
    // -1.5 and so -2, -125 gives -63. Further down it follows point for point: the 75 points from
    // -125 to -200 take it from -63 to -138. Positive offsets pass through unchanged.
    const Case cases[] = {{-100, -50}, {-125, -63}, {-200, -138}, {-1, -1}, {-3, -2}, {0, 0}, {50, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tableOffset);
        EXPECT_DOUBLE_EQ(Space::parallaxOffset(c.tableOffset), c.backgroundOffset);
    }
}

// Adds nothing to WidgetTest; it gives the tests that build cells a suite of their own, apart from
// the static arithmetic above.
class DynamicCellTest : public widget_test::WidgetTest {};

TEST_F(DynamicCellTest, TilesAndCountersOfUploadsAndDiaries) {
    struct Case {
        const char* name;
        std::shared_ptr<LMPhtotDynamicsItem> item;
        size_t tiles;
        ui::Rect lastTile;
        double countersY;
    };
    // Counters sit 5 points below the last tile: one photo ends at 25 + 160 = 185, so they start
    // at 190. From three photos on, tiles are 80 square, 90 apart across and 85 apart down, so the
    // ninth is at x 60 + 2 * 90 = 240 and y 25 + 2 * 85 = 195.
    const Case cases[] = {{"one photo", upload(1), 1, ui::Rect(60, 25, 240, 160), 190},
                          {"two photos", upload(2), 2, ui::Rect(190, 25, 120, 80), 110},
                          {"four photos", upload(4), 4, ui::Rect(60, 110, 80, 80), 195},
                          {"twelve photos", upload(12), 9, ui::Rect(240, 195, 80, 80), 280},
                          {"no photos", upload(0), 0, ui::Rect(), 30},
                          {"diary of 100 points", diary(textOfHeight(100)), 0, ui::Rect(), 123}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        LMRankShowPhotoInfo2Cell cell(ui::TableViewCellStyle::Default, "d", c.item);
        ASSERT_EQ(cell.tiles().size(), c.tiles);
        // back() on an empty list is undefined, so entries without tiles skip this check and their
        // empty rectangle is never compared.
        if (c.tiles > 0) {
            EXPECT_EQ(cell.tiles().back()->frame(), c.lastTile);
        }
        // The tag is the tile's position, and a tap reports it as the photo's index.
        for (size_t k = 0; k < c.tiles; ++k) EXPECT_EQ(cell.tiles()[k]->tag(), static_cast<int>(k));
        ASSERT_TRUE(cell.cnumButton() && cell.pnumButton());
        EXPECT_DOUBLE_EQ(cell.cnumButton()->frame().y(), c.countersY);
        EXPECT_EQ(cell.cnumButton()->frame(), ui::Rect(200, c.countersY, 50, 20));
        EXPECT_EQ(cell.pnumButton()->frame(), ui::Rect(260, c.countersY, 50, 20));
    }
    LMRankShowPhotoInfo2Cell longDiary(ui::TableViewCellStyle::Default, "d", diary(textOfHeight(100)));
    ASSERT_TRUE(longDiary.contentTextView());
    // The long text's view ends at 30 + 83 = 113, and the counters follow 10 below, at the 123 in
    // the table.
    EXPECT_EQ(longDiary.contentTextView()->frame(), ui::Rect(60, 30, 250, 83));
    LMRankShowPhotoInfo2Cell emptyDiary(ui::TableViewCellStyle::Default, "d", diary(""));
    EXPECT_DOUBLE_EQ(emptyDiary.contentTextView()->frame().height(), 10);
    auto other = std::make_shared<LMPhtotDynamicsItem>();
    other->dinamic_type = 3;
    LMRankShowPhotoInfo2Cell plain(ui::TableViewCellStyle::Default, "d", other);
    // An entry of another type gets neither counters nor text, in line with its row height of 0.
    EXPECT_FALSE(plain.cnumButton());
    EXPECT_FALSE(plain.contentTextView());
}

TEST_F(DynamicCellTest, CounterTitlesFollowTheEntryAndTheNameLineMakesRoom) {
    auto item = upload(2);
    LMRankShowPhotoInfo2Cell cell(ui::TableViewCellStyle::Default, "d", item);
    struct Case {
        const char* cnum;
        const char* pnum;
        bool praised;
        const char* comments;
        const char* praises;
    };
    // Both "0" and an empty count show the plain word; another count replaces the word with the
    // number in brackets. The image follows the praised flag, not the count.
    const Case cases[] = {{"0", "0", false, "评论", "赞"}, {"12", "", false, "(12)", "赞"}, {"", "8", true, "评论", "(8)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.comments);
        item->dinamic_cnum = c.cnum;
        item->dinamic_pnum = c.pnum;
        item->ispraised = c.praised;
        cell.updateItem(*item);
        EXPECT_EQ(cell.cnumButton()->currentTitle(), c.comments);
        EXPECT_EQ(cell.pnumButton()->currentTitle(), c.praises);
        EXPECT_EQ(cell.pnumButton()->currentImage(), ui::Image::named(c.praised ? "showInfo_praise_select.png"
                                                                                : "showInfo_praise.png"));
    }
    cell.updateInfoLabelString(*item, "秀星1");
    // The name's width depends on the font, so it is read back and used in the expected frame
    // below.
    const double nameWidth = cell.nameLabel().frame().width();
    EXPECT_GT(nameWidth, 0);
    // The label starts 10 after the name and gives up width as the name grows, so its right edge
    // stays at 270. A name 50 wide gives x 120 and width 150.
    EXPECT_EQ(cell.infoLabel().frame(), ui::Rect(60 + nameWidth + 10, 5, 320 - 60 - nameWidth - 60, 20));
    EXPECT_EQ(cell.infoLabel().text(), "上传照片到相册");
    auto entry = diary("x");
    // The wording follows the entry passed in, not the one the cell was built with.
    cell.updateInfoLabelString(*entry, "秀星1");
    EXPECT_EQ(cell.infoLabel().text(), "发表日志");
}

// Serves as delegate for all three cell kinds and logs each tap as text, the leading digit telling
// which callback ran. One shared list keeps the order of taps across the cells.
struct Taps : LMRankShowPhotoInfo1CellDelegate, LMRankShowPhotoInfo2CellDelegate, LMRankShowPhotoInfo3CellDelegate {
    void photoInfo1CellbuttonSelect(int index) override { seen.push_back("1:" + std::to_string(index)); }
    void photoInfo2CellbuttonSelect(int index, const ui::IndexPath& path) override {
        seen.push_back("2:" + std::to_string(index) + "@" + std::to_string(path.row));
    }
    void photoInfo3CellbuttonSelect(int index) override { seen.push_back("3:" + std::to_string(index)); }
    std::vector<std::string> seen;
};

TEST_F(DynamicCellTest, RowsAndCounterViewLayoutAndTheirTapReports) {
    Taps taps;
    auto photos = std::make_shared<LMRankShowPhotoInfo1Cell>(ui::TableViewCellStyle::Default, "p");
    // Three buttons 105 wide with gaps of 2.5 fill the 320 points: 215 + 105 = 320.
    EXPECT_EQ(photos->photoButton2().frame(), ui::Rect(107.5, 0, 105, 79));
    EXPECT_EQ(photos->photoButton3().frame(), ui::Rect(215, 0, 105, 79));
    photos->setDelegate(&taps);
    photos->photoButton2().setTag(25);
    photos->photoButton2().sendActionsForControlEvents(ui::kControlEventTouchUpInside);

    auto visitors = std::make_shared<LMRankShowPhotoInfo3Cell>(ui::TableViewCellStyle::Default, "v");
    visitors->setDelegate(&taps);
    // The first avatar reports this tag as its index, hence "3:6" below.
    visitors->setCurrentTag(6);
    visitors->addDataArray(std::make_shared<LMPhotoUserItem>());
    visitors->refresh();
    EXPECT_FALSE(visitors->avatarButton(0).isHidden());
    EXPECT_TRUE(visitors->avatarButton(1).isHidden());
    EXPECT_EQ(visitors->avatarButton(5).frame(), ui::Rect(5 + 52 * 5, 0, 50, 50));
    visitors->avatarButton(0).sendActionsForControlEvents(ui::kControlEventTouchUpInside);
    // startUpdate() drops the users gathered so far, so the refresh finds nobody for the first
    // avatar and hides it.
    visitors->startUpdate();
    visitors->refresh();
    EXPECT_TRUE(visitors->avatarButton(0).isHidden());

    LMRankShowPhotoInfo2Cell upload4(ui::TableViewCellStyle::Default, "d", upload(4));
    upload4.setDelegate(&taps);
    upload4.setCellIndexPath(ui::IndexPath::forRow(3, 2));
    upload4.tiles()[2]->sendActionsForControlEvents(ui::kControlEventTouchUpInside);
    // The exact list also proves that each tap was reported once and that nothing else called the
    // delegate.
    EXPECT_EQ(taps.seen, (std::vector<std::string>{"1:25", "3:6", "2:2@3"}));

    // Without a delegate a tap reports nothing.
    photos->setDelegate(nullptr);
    photos->photoButton1().sendActionsForControlEvents(ui::kControlEventTouchUpInside);
    EXPECT_EQ(taps.seen.size(), 3u);

    LMRankShowInfoAView counter(ui::Rect(21, 0, 85, 63));
    // Child frames are relative to the counter view, so its own x of 21 does not appear in them.
    // The button is centred in the height of 63: 14 + 35 + 14.
    EXPECT_EQ(counter.buttonClick().frame(), ui::Rect(0, 14, 35, 35));
    EXPECT_EQ(counter.numLabel().frame(), ui::Rect(45, 14, 40, 20));
    EXPECT_EQ(counter.infoLabel().frame(), ui::Rect(45, 39, 40, 20));
}

}  // namespace
