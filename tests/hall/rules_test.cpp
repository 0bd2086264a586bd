// The hall's rules on their own: rows of the anchors lists, the bar's thresholds, which
// activity addresses open inside, the hot words' rows, the search history, my home's grid
// rows and header stretch, the rankings' captions, and the themes' display order.
#include "screenbase/LMHotUserThemeOrder.h"
#include "hall/LMAnchorListViewController.h"
#include "hall/LMSquareViewController.h"
#include "hall/LMTopViewController.h"
#include "hall/LMUserHomeViewController.h"
#include "hall/XXYBannerView.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Step = LMAnchorListViewController::BarStep;

// The rows hold two entries apiece, so 9 entries take 5 rows. A load-more row is added only when
// the flag is set and the count is even: 10 entries fill rows 0 to 4 and row 5 loads more, while 9
// with the flag set stay at 5 rows with no such row. With no entries at all the flag alone yields
// one row, row 0.
TEST(AnchorRows, RowsAndTheLoadMoreRow) {
    struct Case {
        int n;
        bool more;
        int rows;
        int moreRow;  // -1: none
    };
    const Case cases[] = {
        {0, false, 0, -1}, {0, true, 1, 0},    {9, false, 5, -1},  {9, true, 5, -1},
        {10, false, 5, -1}, {10, true, 6, 5},  {13, false, 7, -1}, {13, true, 7, -1},
        {20, true, 11, 10}, {1, true, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "n " << c.n << " more " << c.more);
        EXPECT_EQ(LMAnchorListViewController::anchorRows(c.n, c.more), c.rows);
        // Rows are probed one by one, so a second load-more row would fail too. With moreRow at -1
        // the right side is false for each row.
        for (int row = 0; row < c.rows; ++row)
            EXPECT_EQ(LMAnchorListViewController::isLoadMoreRow(row, c.n, c.more), row == c.moreRow) << row;
    }
}

// The two directions use different limits. Hiding needs an offset more than 25 past the last one
// and an overflow above 65; showing needs an offset more than 25 before the last one and below the
// overflow. So {0, 26, 1} shows the bar on a list whose overflow is far too small to hide it.
TEST(AnchorRows, BarThresholds) {
    struct Case {
        int y;
        double last;
        double overflow;
        Step step;
    };
    const Case cases[] = {
        {-30, 0, 500, Step::None},   // pulled past the top
        {25, 0, 500, Step::None},    // not more than 25 down
        {26, 0, 500, Step::Hide},    // down on a long list
        {26, 0, 65, Step::None},     // a short list keeps the bar
        {26, 0, 66, Step::Hide},
        {100, 126, 500, Step::Show},  // 26 up with the offset below the overflow...
        {100, 126, 101, Step::Show},
        {100, 126, 100, Step::None},  // ...not at it
        {100, 125, 500, Step::None},  // ...and more than 25 up
        {0, 26, 0, Step::None},
        {0, 26, 1, Step::Show},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LMAnchorListViewController::barStep(c.y, c.last, c.overflow), c.step)
            << "y " << c.y << " last " << c.last << " overflow " << c.overflow;
}

// The host decides, not the text of the whole address. It has to equal the domain or end in a dot
// and the domain, regardless of case and port: "a.b.lumora.example" passes, while
// "evillumora.example" merely ends in the same letters. User names, queries, paths and fragments
// that mention the domain do not count, and a scheme other than http or https is refused.
TEST(Banner, OnlyHttpAddressesOnTheOwnDomainOpenInside) {
    struct Case {
        const char* url;
        bool inside;
    };
    const Case cases[] = {
        {"http://lumora.example/event/1.html", true},
        {"https://lumora.example/", true},
        {"HTTP://Lumora.Example/a", true},
        {"http://www.lumora.example/a?x=1", true},
        {"http://a.b.lumora.example:8080/a", true},
        {"http://evillumora.example/a", false},
        {"http://lumora.example.evil.example/a", false},
        {"https://evil.example/?d=lumora.example", false},
        {"https://evil.example/lumora.example/a", false},
        {"http://lumora.example@evil.example/", false},
        // the web page reads the backslash as the path's start: its host is evil.example
        {"http://evil.example\\@lumora.example/", false},
        {"http://evil.example#lumora.example", false},
        {"ftp://lumora.example/a", false},
        {"javascript:alert('lumora.example')", false},
        {"lumora.example/a", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(XXYBannerView::opensInApp(c.url, "lumora.example"), c.inside) << c.url;
    EXPECT_FALSE(XXYBannerView::opensInApp("http://lumora.example/", "")) << "no domain configured";
    // A numeric host is matched whole, with its port left out. The second host is the configured
    // one plus a digit, so a comparison of beginnings would wrongly accept it.
    EXPECT_TRUE(XXYBannerView::opensInApp("http://127.0.0.1:4000/main/a", "127.0.0.1"));
    EXPECT_FALSE(XXYBannerView::opensInApp("http://127.0.0.10/main/a", "127.0.0.1"));
}

// A row takes words while their widths, added up as whole numbers, plus 10 for each gap between
// them stay within 280. Two of 135 make 270 + 10 = 280 and fit; two of 140 make 290 and split. For
// 130.6 and 139.6 the sum runs 130, then 269, and 279 fits, although the exact widths would give
// 280.2. Once a word wider than the panel comes up, it and all later words stay in the current
// row.
TEST(HotWords, RowsByWidth) {
    using Rows = std::vector<std::vector<int>>;
    struct Case {
        const char* name;
        std::vector<double> widths;
        Rows rows;
    };
    const Case cases[] = {
        {"three of 80", {80, 80, 80}, {{0, 1, 2}}},
        {"three of 100", {100, 100, 100}, {{0, 1}, {2}}},
        {"two of 130", {130, 130}, {{0, 1}}},
        {"two of 140", {140, 140}, {{0}, {1}}},
        {"four of 60", {60, 60, 60, 60}, {{0, 1, 2, 3}}},
        {"an overlong word ends the splitting", {20, 300, 20}, {{0, 1, 2}}},
        {"an overlong word after a closed row", {140, 140, 300, 5}, {{0}, {1, 2, 3}}},
        {"exactly 280 with the narrow gaps", {135, 135}, {{0, 1}}},
        {"one word of 280", {280}, {{0}}},
        {"fractions truncate as they add up", {130.6, 139.6}, {{0, 1}}},
        {"three of 90.9", {90.9, 90.9, 90.9}, {{0, 1}, {2}}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(LMSquareViewController::splitRows(c.widths), c.rows) << c.name;
}

// The words themselves, grouped as the widths of their 14 pt titles split.
TEST(HotWords, SplitMethodGroupsTheWords) {
    // The groups below rest on this width: nine ideographs make 126 and ten make 140. Two of 126
    // with their gap take 262 of the 280, two of 140 would take 290. With other font metrics the
    // expected groups would mean nothing, so the test stops here.
    ASSERT_EQ(LMSquareViewController::wordWidth("一"), 14) << "one ideograph is 14 wide at 14 pt";
    using Rows = std::vector<std::vector<std::string>>;
    const std::string a = "一二三四五六七八九", b = "甲乙丙丁戊己庚辛壬", c = "春夏秋冬东南西北中";  // 126 wide
    const std::string d = "子丑寅卯辰巳午未申酉", e = "金木水火土日月星辰风";  // 140 wide
    struct Case {
        const char* name;
        std::vector<std::string> words;
        Rows rows;
    };
    const Case cases[] = {
        {"two of 126 share a row, the third starts the next", {a, b, c}, {{a, b}, {c}}},
        {"two of 140 each take a row", {d, e}, {{d}, {e}}},
        {"none", {}, {}},
    };
    const LMSquareViewController screen;
    for (const Case& k : cases) EXPECT_EQ(screen.splitMethod(k.words), k.rows) << k.name;
}

// The space left in the 280 panel is divided by the number of words, not by the number of gaps
// between them, so one share stays to the right of the last word. For three of 80 the last word
// starts at 211 and ends at 291, which is 14 before the panel's end at 305.
TEST(HotWords, PositionsInARow) {
    // Gap (280 - 240) / 3 = 13: 25, 25 + 13 + 80, ...
    EXPECT_EQ(LMSquareViewController::rowPositions({80, 80, 80}), (std::vector<int>{25, 118, 211}));
    // Widths add up truncated: 100.7 + 100.7 -> 200, gap 40.
    EXPECT_EQ(LMSquareViewController::rowPositions({100.7, 100.7}), (std::vector<int>{25, 165}));
    // Wider than the panel after an overlong word: no gap, never a negative one.
    EXPECT_EQ(LMSquareViewController::rowPositions({20, 300, 20}), (std::vector<int>{25, 45, 345}));
    // With no words the gap's divisor would be 0, so an empty row has to give an empty result
    // before any division.
    EXPECT_TRUE(LMSquareViewController::rowPositions({}).empty());
}

TEST(SearchHistory, NewestFirstWithoutDuplicatesAtMostFive) {
    using History = std::vector<foundation::Json>;
    // Joins text and state into one string such as "f/0", so that a single comparison covers
    // order, texts and states.
    auto texts = [](const History& history) {
        std::vector<std::string> out;
        for (const auto& entry : history) out.push_back(entry.value("text", "") + "/" + entry.value("state", ""));
        return out;
    };
    History anchors;
    // The function returns the new list, and each result is fed back in as the next input. The
    // sixth text, "f", pushes out "a", the oldest of the five.
    for (const char* text : {"a", "b", "c", "d", "e", "f"}) anchors = LMSquareViewController::recordedHistory(anchors, text, false);
    EXPECT_EQ(texts(anchors), (std::vector<std::string>{"f/0", "e/0", "d/0", "c/0", "b/0"}));
    // A text already in the list moves to the front: "c" leaves its fourth place, the others keep
    // their order and the length stays 5.
    anchors = LMSquareViewController::recordedHistory(anchors, "c", false);
    EXPECT_EQ(texts(anchors), (std::vector<std::string>{"c/0", "f/0", "e/0", "d/0", "b/0"}));
    anchors = LMSquareViewController::recordedHistory(anchors, "", false);
    EXPECT_EQ(texts(anchors).front(), "c/0") << "an empty text is not recorded";
    // The last argument ends up in the entry's state, "1" for true and "0" for false.
    const History rooms = LMSquareViewController::recordedHistory({}, "大厅", true);
    EXPECT_EQ(texts(rooms), (std::vector<std::string>{"大厅/1"}));
}

// The grid has three columns, so the count is divided by 3 and rounded up: 3 entries take 1 row, 4
// take 2 and 7 take 3.
TEST(UserHome, GridRowsAndHeaderStretch) {
    const int rows[] = {0, 1, 1, 1, 2, 2, 2, 3};
    for (int n = 0; n < 8; ++n) EXPECT_EQ(LMUserHomeViewController::gridRows(n), rows[n]) << n;

    struct Case {
        double y;
        double offset;
        std::optional<double> scale;
    };
    // From 0 upwards the offset passes through and there is no scale. Between 0 and -197 the
    // offset is halved and rounded down, -101 giving -51, and the scale grows by |y| / 197. From
    // -197 on the scale is gone and the offset is y + 98. Both formulas give -99 at -197, so the
    // offset does not jump where they meet.
    const Case cases[] = {
        {0, 0, std::nullopt},        {40, 40, std::nullopt},  {-1, -1, 1 + 1.0 / 197},
        {-100, -50, 1 + 100.0 / 197}, {-101, -51, 1 + 101.0 / 197}, {-196, -98, 1 + 196.0 / 197},
        {-197, -99, std::nullopt},   {-250, -152, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto stretch = LMUserHomeViewController::stretchForOffset(c.y);
        EXPECT_DOUBLE_EQ(stretch.offset, c.offset) << c.y;
        // This has to stop the test on a mismatch, because the scale is dereferenced below.
        ASSERT_EQ(stretch.scale.has_value(), c.scale.has_value()) << c.y;
        if (c.scale) {
            EXPECT_NEAR(*stretch.scale, *c.scale, 1e-9) << c.y;
        }
    }
    EXPECT_NEAR(*LMUserHomeViewController::stretchForOffset(-100).scale, 1.51, 0.01);
}

// Periods 0 to 3 have captions. The values just outside, 4 and -1, give an empty text instead of
// reading past the captions.
TEST(TopList, PeriodCaptions) {
    const char* gifts[] = {"昨日消费", "本周消费", "本月消费", "累计消费", ""};
    const char* rooms[] = {"昨日累计", "本周累计", "本月累计", "累计", ""};
    for (int d = 0; d < 5; ++d) {
        EXPECT_EQ(LMTopViewCell::giftCaption(d), gifts[d]) << d;
        EXPECT_EQ(LMTopViewCell::roomCaption(d), rooms[d]) << d;
    }
    EXPECT_EQ(LMTopViewCell::giftCaption(-1), "");
}

// Themes sort by ascending dispOrder. "33" and "40" share order 2 and are expected in the order of
// their ids.
TEST(Themes, DisplayOrder) {
    LMHotUserThemeOrder::Themes themes;
    // The id serves both as the map's key and as the item's own field; the lookup by index is
    // checked through the latter.
    auto add = [&](const std::string& id, int order) {
        auto theme = std::make_shared<LMHotUserThemeItem>();
        theme->hotUserThemeId = id;
        theme->dispOrder = order;
        themes[id] = theme;
    };
    add("31", 3);
    add("32", 1);
    add("33", 2);
    add("40", 2);
    EXPECT_EQ(LMHotUserThemeOrder::roomThemeIDList(themes), (std::vector<std::string>{"32", "33", "40", "31"}));
    EXPECT_EQ(LMHotUserThemeOrder::roomThemeItemWithIndex(themes, 0)->hotUserThemeId, "32");
    // The index counts places in the sorted list, 0 to 3 here. One outside that range gives an
    // empty pointer, so callers have to test the result before using it.
    EXPECT_FALSE(LMHotUserThemeOrder::roomThemeItemWithIndex(themes, 4));
    EXPECT_FALSE(LMHotUserThemeOrder::roomThemeItemWithIndex(themes, -1));
    EXPECT_TRUE(LMHotUserThemeOrder::roomThemeIDList({}).empty());
}

}  // namespace
