// The hall's cells: the anchors row and the load-more row, the grid rows of my home (with
// their badges, taps and the press), the two-room row, the search result row, the rankings
// row, and the tiles that no screen makes.
#include "tests/app-widgets/WidgetTestSupport.h"

#include "hall/LMHomeGridCells.h"
#include "hall/LMMainViewCell.h"
#include "hall/LMSquareHotUsersViewCell.h"
#include "hall/LMTopViewController.h"
#include "platform/ui/TestDriver.h"

#include <string>
#include <vector>

namespace {

using widget_test::WidgetTest;

// Sets just the fields the rows are tested on and leaves the others at the item's defaults. Tests
// that depend on the microphone or the hall pass their own values.
std::shared_ptr<LMHotUserItem> anchor(int64_t id, const std::string& name, int viewers, bool recommended = false,
                                      int mic = 1, int64_t hall = 10001) {
    auto made = std::make_shared<LMHotUserItem>();
    made->ID = id;
    made->name = name;
    made->curUserNum = viewers;
    made->is_recom = recommended;
    made->curmic = mic;
    made->hallid = hall;
    return made;
}

std::shared_ptr<LMRoomItem> room(int64_t id, const std::string& name) { return std::make_shared<LMRoomItem>(id, name); }

// Gives null for an unknown tag, for a view of another type and for the root itself, which
// viewWithTag may return when its own tag matches. The tests use the result unchecked, so a
// changed tag number in a cell shows up as a crash here.
template <class T>
T* tagged(ui::View& root, int tag) {
    ui::View* view = root.viewWithTag(tag);
    return view == &root ? nullptr : dynamic_cast<T*>(view);
}

// One object stands in for all five delegates, so calls of different kinds land in one list and
// their order can be compared. The words before the index tell the callbacks apart.
struct Recorder : LMSquareHotUsersViewCellDelegate,
                  LMAnchorsHomeViewCellDelegate,
                  LMRoomHomeViewCellDelegate,
                  LMSquareRoomViewCellDelegate,
                  LMMainViewCellDelegate {
    std::vector<std::string> calls;
    void squareHotUsersCellbuttonSelect(int i) override { calls.push_back("anchor " + std::to_string(i)); }
    void roomAnchorsViewCellbuttonSelect(int i) override { calls.push_back("home anchor " + std::to_string(i)); }
    void anchorsDelCellButtonSelect(int i) override { calls.push_back("remove anchor " + std::to_string(i)); }
    // A long press concerns the whole row and carries no index, unlike the taps.
    void longPressHotUsersButtonSelect() override { calls.push_back("press anchors"); }
    void roomHomeViewCellbuttonSelect(int i) override { calls.push_back("home room " + std::to_string(i)); }
    void roomDelCellButtonSelect(int i) override { calls.push_back("remove room " + std::to_string(i)); }
    void longPressButtonSelect() override { calls.push_back("press rooms"); }
    void squareRoomViewCellbuttonSelect(int i) override { calls.push_back("square room " + std::to_string(i)); }
    void mainCellbuttonSelect(int i) override { calls.push_back("main " + std::to_string(i)); }
};

class HallCellsTest : public WidgetTest {
protected:
    // Puts the cell on the window at the top left, laid out.
    template <class Cell>
    Cell& show(std::shared_ptr<Cell> cell, double width = 320, double height = 120) {
        // The frame has to be set before layoutIfNeeded, or the row would be laid out for another
        // size.
        cell->setFrame(ui::Rect(0, 0, width, height));
        window->addSubview(cell);
        cell->layoutIfNeeded();
        // Holding the pointer here keeps the returned reference valid until the test ends.
        shown_.push_back(cell);
        return *cell;
    }
    Recorder recorder;
    std::vector<std::shared_ptr<ui::View>> shown_;
};

// --- Anchors row ------------------------------------------------------------------------------------------

TEST_F(HallCellsTest, AnchorsRowShowsOneOrTwoTiles) {
    // One cell serves all the cases, as a table reuses its rows. Going from two anchors to none
    // therefore also checks that old tiles are hidden again.
    auto& cell = show(std::make_shared<LMSquareHotUsersViewCell>(ui::TableViewCellStyle::Default, "CellIdentifier2"));
    struct Case {
        std::vector<std::shared_ptr<LMHotUserItem>> anchors;
        bool left, right;
    };
    const Case cases[] = {
        {{anchor(1, "小雪", 120)}, true, false},
        {{anchor(1, "小雪", 120), anchor(2, "阿杰", 0)}, true, true},
        {{}, false, false},
    };
    for (const Case& c : cases) {
        // The filling cycle of these rows: startUpdate drops the former items, addDataArray
        // appends one item at a time and refresh puts them on the tiles. Without the first step
        // the items of the previous case would still count.
        cell.startUpdate();
        for (const auto& a : c.anchors) cell.addDataArray(a);
        cell.refresh();
        // The last digit of a tag is the tile: 1000 and 1400 belong to the left one, 1001 and 1401
        // to the right one. Both views of a tile must appear and vanish together.
        EXPECT_EQ(!tagged<ui::View>(cell, 1400)->isHidden(), c.left);
        EXPECT_EQ(!tagged<ui::View>(cell, 1000)->isHidden(), c.left);
        EXPECT_EQ(!tagged<ui::View>(cell, 1401)->isHidden(), c.right);
        EXPECT_EQ(!tagged<ui::View>(cell, 1001)->isHidden(), c.right);
    }
}

TEST_F(HallCellsTest, AnchorsRowTextsBadgeAndPlaceholder) {
    auto& cell = show(std::make_shared<LMSquareHotUsersViewCell>(ui::TableViewCellStyle::Default, "CellIdentifier2"));
    const auto rect = ui::Image::named("rect_image.png");
    // Needed for the comparison below: if the picture could not be loaded, a null rect would equal
    // the image of a badge that has none.
    ASSERT_TRUE(rect);
    struct Case {
        std::shared_ptr<LMHotUserItem> anchor;
        // The viewer number followed by 人, as in 120人 for 120. With 0 viewers the label is empty
        // instead of showing a zero.
        std::string count;
        bool badgeShown;
        // Expected only for an anchor that is recommended and has viewers: recommended with 0
        // viewers goes without, and so does 5 viewers without the recommendation.
        bool badgePicture;
    };
    // The badge of a reused cell stays shown but loses its picture.
    const Case cases[] = {
        {anchor(1, "小雪", 120, true), "120人", true, true},
        {anchor(2, "阿杰", 0, true), "", true, false},
        {anchor(3, "Luna", 5, false), "5人", true, false},
    };
    // The order of the cases matters. The first one makes the badge visible, and the two after it
    // expect to find it still shown.
    for (const Case& c : cases) {
        cell.startUpdate();
        cell.addDataArray(c.anchor);
        cell.refresh();
        EXPECT_EQ(tagged<ui::Label>(cell, 1100)->text(), *c.anchor->name);
        EXPECT_EQ(tagged<ui::Label>(cell, 1200)->text(), c.count);
        auto* badge = tagged<ui::ImageView>(cell, 1300);
        EXPECT_EQ(!badge->isHidden(), c.badgeShown) << *c.anchor->name;
        EXPECT_EQ(badge->image() == rect, c.badgePicture) << *c.anchor->name;
        // No picture reached the tile yet: the placeholder.
        EXPECT_EQ(tagged<ui::Button>(cell, 1000)->backgroundImageForState(ui::kControlStateNormal),
                  ui::Image::named("photo_cellone2_bg.png"));
    }
    // A cell that was never filled, in contrast to the reused one above.
    auto fresh = std::make_shared<LMSquareHotUsersViewCell>(ui::TableViewCellStyle::Default, "x");
    EXPECT_TRUE(tagged<ui::ImageView>(*fresh, 1300)->isHidden()) << "hidden at creation";
}

TEST_F(HallCellsTest, AnchorsRowReportsTheTappedAnchorsIndex) {
    auto& cell = show(std::make_shared<LMSquareHotUsersViewCell>(ui::TableViewCellStyle::Default, "CellIdentifier2"));
    cell.setDelegate(&recorder);
    // The index of the row's first item. A tile reports this base plus its own position, so the
    // left one gives 8 and the right one 8 + 1 = 9.
    cell.setCurrentTag(8);
    cell.addDataArray(anchor(1, "a", 1));
    cell.addDataArray(anchor(2, "b", 1));
    cell.refresh();
    // The right tile is tapped first, so the expected order differs from the order of the tiles.
    ASSERT_TRUE(driver->tap(*tagged<ui::Button>(cell, 1001)));
    ASSERT_TRUE(driver->tap(*tagged<ui::Button>(cell, 1000)));
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"anchor 9", "anchor 8"}));
}

TEST_F(HallCellsTest, LoadMoreRowCaptionsAndSpinner) {
    auto& cell = show(std::make_shared<LMMainMoreViewCell>(ui::TableViewCellStyle::Default, "CellIdentifier1"));
    cell.loadingMore(true);
    EXPECT_EQ(cell.label().text(), "正在加载...");
    EXPECT_TRUE(cell.activityView().isAnimating());
    EXPECT_FALSE(cell.activityView().isHidden());
    // The same row goes back to rest, so both the caption and the spinner have to be undone.
    cell.loadingMore(false);
    EXPECT_EQ(cell.label().text(), "加载更多");
    EXPECT_FALSE(cell.activityView().isAnimating());
    EXPECT_TRUE(cell.activityView().isHidden());
    // The row must still take touches after loading, or it could not be tapped for the next page.
    EXPECT_TRUE(cell.isUserInteractionEnabled());
}

// --- Grid rows -----------------------------------------------------------------------------------------------

TEST_F(HallCellsTest, GridRowShowsItsItemsOnly) {
    auto& cell = show(std::make_shared<LMAnchorsHomeViewCell>(ui::TableViewCellStyle::Default, "0ImageViewCell33"));
    struct Case {
        int items;
        std::vector<bool> shown;
    };
    // The counts go up and down on one reused cell: from 1 to 3 reveals slots, while from 3 to 2
    // and then to 0 must hide them again.
    const Case cases[] = {{1, {true, false, false}}, {3, {true, true, true}}, {2, {true, true, false}}, {0, {false, false, false}}};
    for (const Case& c : cases) {
        cell.startUpdate();
        for (int i = 0; i < c.items; ++i) cell.addDataArray(anchor(10 + i, "a" + std::to_string(i), 1));
        cell.refresh();
        // All three slots are checked, filled or not, since a leftover from a longer row would
        // only show in a slot that should be empty.
        for (int slot = 0; slot < 3; ++slot) {
            ui::Button* button = cell.slotButton(slot);
            ASSERT_TRUE(button);
            EXPECT_EQ(ui::TestDriver::isVisible(*button), c.shown[static_cast<size_t>(slot)]) << c.items << " " << slot;
            EXPECT_EQ(ui::TestDriver::isVisible(*cell.captionLabel(slot)), c.shown[static_cast<size_t>(slot)]);
            EXPECT_FALSE(ui::TestDriver::isVisible(*cell.deleteBadge(slot))) << "badges start hidden";
        }
    }
}

// The microphone value alone decides: 2 gives the online picture, and 0 gives the offline one both
// for an anchor in hall 10002 and for one in hall 0.
TEST_F(HallCellsTest, OnlineBadgeFollowsTheMicrophone) {
    auto& cell = show(std::make_shared<LMAnchorsHomeViewCell>(ui::TableViewCellStyle::Default, "0ImageViewCell33"));
    cell.addDataArray(anchor(1, "on", 1, false, 2, 10001));
    cell.addDataArray(anchor(2, "off, in a room", 1, false, 0, 10002));
    cell.addDataArray(anchor(3, "off", 1, false, 0, 0));
    cell.refresh();
    EXPECT_EQ(cell.onlineBadge(0)->image(), ui::Image::named("user_online.png"));
    EXPECT_EQ(cell.onlineBadge(1)->image(), ui::Image::named("user_unonline.png"));
    EXPECT_EQ(cell.onlineBadge(2)->image(), ui::Image::named("user_unonline.png"));
    EXPECT_EQ(cell.captionLabel(1)->text(), "off, in a room");
    EXPECT_EQ(cell.slotButton(0)->backgroundImageForState(ui::kControlStateNormal), ui::Image::named("photo_cellone2_bg.png"));
}

TEST_F(HallCellsTest, GridRowTapsBadgesAndThePress) {
    auto& anchors = show(std::make_shared<LMAnchorsHomeViewCell>(ui::TableViewCellStyle::Default, "2ImageViewCell33"));
    anchors.setDelegate(&recorder);
    // Base index for the three slots, so slot 2 reports 6 + 2 = 8 and slot 0 reports 6. The delete
    // badge of a slot reports the same index as its button.
    anchors.setCurrentTag(6);
    for (int i = 0; i < 3; ++i) anchors.addDataArray(anchor(i, "a", 1));
    anchors.refresh();
    ASSERT_TRUE(driver->tap(*anchors.slotButton(2)));
    // Badges start hidden, so the test has to reveal this one before it can be tapped.
    anchors.deleteBadge(2)->setHidden(false);
    ASSERT_TRUE(driver->tap(*anchors.deleteBadge(2)));
    driver->longPress(*anchors.slotButton(0), 0.5);  // too short: a tap
    // Long enough to count as a press. It must yield the press call alone, with no tap on slot 1
    // added when the finger lifts.
    driver->longPress(*anchors.slotButton(1), 1.2);
    EXPECT_EQ(recorder.calls,
              (std::vector<std::string>{"home anchor 8", "remove anchor 8", "home anchor 6", "press anchors"}));

    // Clears the anchor calls, so that the rooms' calls are compared by themselves.
    recorder.calls.clear();
    auto& rooms = show(std::make_shared<LMRoomHomeViewCell>(ui::TableViewCellStyle::Default, "1ImageViewCell22"));
    // show() puts every cell at the top left, where the anchors row, 120 high, already lies.
    // Moving this one to y = 200 keeps the two from overlapping, so taps reach the right row.
    rooms.setFrame(ui::Rect(0, 200, 320, 81));
    rooms.setDelegate(&recorder);
    rooms.setCurrentTag(3);
    rooms.addDataArray(room(10001, "欢乐大厅"));
    rooms.addDataArray(room(10002, "夜色"));
    rooms.refresh();
    EXPECT_EQ(rooms.captionLabel(0)->text(), "欢乐大厅");
    EXPECT_EQ(rooms.captionLabel(1)->text(), "夜色");
    // Slot 1 on base 3 reports 4. The badge of slot 0, tapped next, reports 3.
    ASSERT_TRUE(driver->tap(*rooms.slotButton(1)));
    rooms.deleteBadge(0)->setHidden(false);
    ASSERT_TRUE(driver->tap(*rooms.deleteBadge(0)));
    driver->longPress(*rooms.slotButton(0), 1.2);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"home room 4", "remove room 3", "press rooms"}));
}

TEST_F(HallCellsTest, TwoRoomRow) {
    auto& cell = show(std::make_shared<LMSquareRoomViewCell>(ui::TableViewCellStyle::Default, "rooms"));
    cell.setDelegate(&recorder);
    cell.setCurrentTag(4);
    EXPECT_EQ(cell.slots(), 2);
    // This row is built without delete badges, so the accessor gives null and not a hidden view.
    EXPECT_FALSE(cell.deleteBadge(0));
    EXPECT_EQ(cell.slotButton(1)->frame(), ui::Rect(157, 0, 150, 50));
    // One item for two slots: the second button must stay invisible, while the first reports the
    // base index 4 unchanged.
    cell.addDataArray(room(1, "一"));
    cell.refresh();
    EXPECT_EQ(cell.captionLabel(0)->text(), "一");
    EXPECT_TRUE(ui::TestDriver::isVisible(*cell.captionLabel(0)));
    EXPECT_FALSE(ui::TestDriver::isVisible(*cell.slotButton(1)));
    ASSERT_TRUE(driver->tap(*cell.slotButton(0)));
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"square room 4"}));
}

TEST_F(HallCellsTest, SearchResultRowAtCreation) {
    // The cell is neither filled nor put on a window, so these are the values its constructor
    // sets.
    LMRoomListCell cell(ui::TableViewCellStyle::Subtitle, "SearchRoomCell");
    EXPECT_EQ(cell.roomImageView().image(), ui::Image::named("user_defaut_image.png"));
    EXPECT_TRUE(cell.lockImageView().isHidden());
    EXPECT_EQ(cell.lockImageView().frame(), ui::Rect(275, 14, 20, 20));
    EXPECT_EQ(cell.selectionStyle(), ui::TableViewCellSelectionStyle::Blue);
    EXPECT_TRUE(cell.clipsToBounds());
}

// --- Rankings row -------------------------------------------------------------------------------------------

TEST_F(HallCellsTest, RankingRowTexts) {
    auto user = std::make_shared<LMUserItem>();
    user->setID(900001);
    user->setName("富豪甲");
    user->setUsePoint("3000");
    LMRoomItem hall(10001, "欢乐大厅");
    // The number that must come back inside the room's info text, 本周累计35人观看.
    hall.setCurUser(35);
    struct Case {
        bool isRoom;
        // The type selects the list: user names appear for 0 and 1, room names for 2. The date
        // selects the words before the amount, where 2 gives 本月消费, 3 gives 累计消费 and 7 gives none.
        // The row counts from 0 and is shown plus one.
        int type, date, row;
        std::string name, info;
        // True for the first three places only: row 2 still has a medal, row 3 has none.
        bool medal;
    };
    // Two cases hand over an item that does not suit the list, a user with type 2 and a room with
    // type 0. Name and info then stay empty, but number, medal and photo are still set.
    const Case cases[] = {
        {false, 0, 0, 0, "富豪甲(900001)", "", true},
        {false, 1, 2, 1, "富豪甲(900001)", "本月消费3000Zu", true},
        {false, 1, 3, 3, "富豪甲(900001)", "累计消费3000Zu", false},
        {false, 1, 7, 4, "富豪甲(900001)", "3000Zu", false},
        {false, 2, 0, 0, "", "", true},
        {true, 2, 1, 2, "欢乐大厅(10001)", "本周累计35人观看", true},
        {true, 0, 1, 2, "", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " date " << c.date << " row " << c.row);
        // A fresh cell for each case, so no text or picture is carried over. The identifier has to
        // fit the type because the constructor arranges the row by it, as RankingRowLayoutsByList
        // shows.
        LMTopViewCell cell(ui::TableViewCellStyle::Default, LMTopViewCell::identifierForType(c.type));
        if (c.isRoom)
            cell.updateCellWithRoomItem(hall, c.type, c.date, c.row);
        else
            cell.updateCellWithUserItem(*user, c.type, c.date, c.row);
        EXPECT_EQ(cell.numLabel().text(), std::to_string(c.row + 1));
        EXPECT_EQ(cell.nikeNameLabel().text(), c.name);
        EXPECT_EQ(cell.infoLabel().text(), c.info);
        EXPECT_EQ(!cell.numImageView().isHidden(), c.medal);
        if (c.medal) {
            // Row 0 uses top1, row 2 uses top3.
            EXPECT_EQ(cell.numImageView().image(), ui::Image::named("top" + std::to_string(c.row + 1)));
            EXPECT_EQ(cell.nikeNameLabel().textColor(), ui::Color::rgb255(255, 60, 0));
        } else {
            EXPECT_EQ(cell.nikeNameLabel().textColor(), ui::Color::blackColor());
        }
        // The placeholder follows the kind of the item and not the type, so a room in list 0 still
        // gets the room picture.
        EXPECT_EQ(cell.photoImageView().image(),
                  ui::Image::named(c.isRoom ? "Default_room_pic.png" : "Default_user_photo"));
    }
}

TEST_F(HallCellsTest, RankingRowLayoutsByList) {
    LMTopViewCell rich(ui::TableViewCellStyle::Default, "CellActivity0");
    EXPECT_TRUE(rich.infoLabel().isHidden());
    // With the info label hidden the name sits lower, at 12. Where the info is shown, as in the
    // next cell, the name moves up to -0.5 to make room for it.
    EXPECT_EQ(rich.nikeNameLabel().frame().y(), 12);
    LMTopViewCell gifts(ui::TableViewCellStyle::Default, "CellActivity1", true);
    EXPECT_FALSE(gifts.infoLabel().isHidden());
    EXPECT_EQ(gifts.nikeNameLabel().frame().y(), -0.5);
    EXPECT_EQ(gifts.accessoryType(), ui::TableViewCellAccessoryType::None);
    // The arrow needs both the rooms list and the true argument: CellActivity1 with true has none,
    // and neither has CellActivity2 with false.
    LMTopViewCell rooms(ui::TableViewCellStyle::Default, "CellActivity2", true);
    EXPECT_EQ(rooms.accessoryType(), ui::TableViewCellAccessoryType::DisclosureIndicator);
    EXPECT_EQ(rooms.selectionStyle(), ui::TableViewCellSelectionStyle::Blue);
    LMTopViewCell closed(ui::TableViewCellStyle::Default, "CellActivity2", false);
    EXPECT_EQ(closed.accessoryType(), ui::TableViewCellAccessoryType::None);
    EXPECT_EQ(closed.selectionStyle(), ui::TableViewCellSelectionStyle::None);
}

// --- Tiles no screen makes -------------------------------------------------------------------------------------

TEST_F(HallCellsTest, AvatarRowNeedsTheListItsCreatorGives) {
    // The row keeps its items in a list that its creator supplies and shares, so the test can
    // watch that list from outside.
    auto& cell = show(std::make_shared<LMMainViewCell>(ui::TableViewCellStyle::Default, "main"));
    cell.setDelegate(&recorder);
    // Added while there is no list, so the item is dropped. The size of 1 further down proves that
    // it was not kept for later.
    cell.addDataArray(std::make_shared<LMPhotoUserItem>("1", "a", "http://127.0.0.1:1/none.png", true));
    cell.refresh();
    EXPECT_FALSE(ui::TestDriver::isVisible(*tagged<ui::Button>(cell, 1000))) << "no list given: nothing shown";
    auto list = std::make_shared<LMMainViewCell::DataList>();
    // The list must be set before any item is added.
    cell.setDataList(list);
    cell.setCurrentTag(2);
    cell.addDataArray(std::make_shared<LMPhotoUserItem>("1", "a", "http://127.0.0.1:1/none.png", true));
    cell.refresh();
    ASSERT_EQ(list->size(), 1u);
    auto* first = tagged<ui::Button>(cell, 1000);
    EXPECT_TRUE(ui::TestDriver::isVisible(*first));
    EXPECT_FALSE(ui::TestDriver::isVisible(*tagged<ui::Button>(cell, 1001)));
    EXPECT_EQ(first->frame(), ui::Rect(5, 0, 50, 50));
    // No picture has been loaded for the item, so the tile shows the placeholder.
    EXPECT_EQ(first->backgroundImageForState(ui::kControlStateNormal), ui::Image::named("photo_cellone2_bg.png"));
    ASSERT_TRUE(driver->tap(*first));
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"main 2"}));
    // Empties the creator's own list and not a copy of it, so whoever shares the list sees its
    // items vanish.
    cell.startUpdate();
    EXPECT_TRUE(list->empty());
}

TEST_F(HallCellsTest, PictureAndIconTiles) {
    LMPopularityAntorCell picture(ui::Rect(0, 0, 106, 87));
    // The picture leaves one point free above and below: 87 - 2 = 85.
    EXPECT_EQ(picture.imageView().frame(), ui::Rect(0, 1, 106, 85));
    EXPECT_EQ(picture.nameLabel().superview(), &picture.imageView());
    // Measured inside the picture, since the label is its child: 85 - 15 = 70 puts the name along
    // the bottom edge.
    EXPECT_EQ(picture.nameLabel().frame(), ui::Rect(0, 70, 106, 15));
    EXPECT_EQ(picture.nameLabel().textColor(), ui::Color::whiteColor());
    picture.setRoomName("大厅");
    EXPECT_EQ(picture.roomName(), "大厅");
    // The room name is only stored; the tile creates no label to show it.
    EXPECT_FALSE(picture.roomNameLabel());

    LMSquareOperateCell icon(ui::Rect(0, 0, LMSquareOperateCell::kWidth, 95));
    // The badge already has its text and colour at creation but stays hidden until something shows
    // it.
    EXPECT_EQ(icon.badgeView().badgeString(), "New");
    EXPECT_TRUE(icon.badgeView().isHidden());
    EXPECT_EQ(icon.badgeView().badgeColor(), ui::Color::redColor());
    // A third of a 320 point row, compared as a fraction: a width rounded to 106 or 107 would
    // fail.
    EXPECT_EQ(icon.titleLabel().frame().width(), 320.0 / 3);
    EXPECT_EQ(icon.titleLabel().textAlignment(), ui::TextAlignment::Center);
    EXPECT_TRUE(icon.titleLabel().adjustsFontSizeToFitWidth());
}

}  // namespace
