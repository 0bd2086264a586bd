// The fan-out menu: layouts of every type, the flight sequence on its timer, touches on the
// button, the items and the open menu's frame, and the choice.
#include "ShellTestSupport.h"

#include "widgets/LMImageCategory.h"
#include "screenbase/SpreadMenu.h"

#include <cmath>

namespace {

using namespace shell_test;

// Stands in as the menu's delegate: it keeps the indices it is told in order, together with the
// menu's expanding state as read inside the callback.
class ChoiceRecorder : public SpreadMenuDelegate {
public:
    void spreadMenuDidSelectIndex(SpreadMenu& menu, int index) override {
        chosen.push_back(index);
        expandingWhenTold = menu.isExpanding();
    }
    std::vector<int> chosen;
    // Starts true so that a later check for false passes only if the callback ran and found the
    // menu already closed.
    bool expandingWhenTold = true;
};

// Builds a fresh item object per turn, so two calls share no views; n = 0 gives an empty list.
SpreadMenu::Items makeItems(int n) {
    SpreadMenu::Items items;
    for (int i = 0; i < n; ++i)
        items.push_back(std::make_shared<SpreadMenuItem>(LMImageCategory::imageWithName("story-button"),
                                                         LMImageCategory::imageWithName("story-button-pressed"),
                                                         LMImageCategory::imageWithName("story-xiu"), nullptr));
    return items;
}

// The 0.01 tolerance covers expected values written with two decimals, such as 401.06 for 479 - 90
// * cos 30 = 401.058.
void expectPoint(Point actual, Point expected) {
    EXPECT_NEAR(actual.x, expected.x, 0.01) << "x";
    EXPECT_NEAR(actual.y, expected.y, 0.01) << "y";
}

class SpreadMenuTest : public ShellTest {
protected:
    // Replaces menu_, so item() reads from the newest menu afterwards. The start point is set
    // after construction, and the items' points must follow it. A test that calls this twice has
    // to take the former menu out of the window itself.
    SpreadMenu& makeMenu(int items, Point start = Point{25, 391}) {
        menu_ = std::make_shared<SpreadMenu>(window->bounds(), makeItems(items));
        menu_->setDelegate(&recorder_);
        menu_->setStartPoint(start);
        window->addSubview(menu_);
        driver->settle();
        return *menu_;
    }
    // No range check of its own: i must lie below the item count. The list is looked up afresh, so
    // after setMenusArray this gives the new items.
    SpreadMenuItem& item(int i) { return *menu_->menusArray()[static_cast<size_t>(i)]; }
    // Members are destroyed in reverse order, recorder_ before menu_, and the window may hold the
    // menu too. Clearing the delegate first keeps the menu from calling a recorder that is gone.
    void TearDown() override {
        if (menu_) menu_->setDelegate(nullptr);
        ShellTest::TearDown();
    }

    std::shared_ptr<SpreadMenu> menu_;
    ChoiceRecorder recorder_;
};

TEST_F(SpreadMenuTest, QuarterFanOfFourItems) {
    SpreadMenu& menu = makeMenu(4, Point{25, 479});
    // Four items share a quarter turn in 30 degree steps at radius 90, from straight up to
    // straight right, with y growing downwards. Index 1: x = 25 + 90 * sin 30 = 70, y = 479 - 90 *
    // cos 30 = 401.06.
    const Point ends[] = {{25, 389}, {70, 401.06}, {102.94, 434}, {115, 479}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(item(i).tag(), 1000 + i);
        expectPoint(item(i).endPoint(), ends[i]);
        expectPoint(item(i).startPoint(), Point{25, 479});
        expectPoint(item(i).center(), Point{25, 479});
    }
    // Closed items rest under the button.
    EXPECT_EQ(menu.subviews().back().get(), &menu.addButton());
    expectPoint(menu.addButton().center(), Point{25, 479});
}

TEST_F(SpreadMenuTest, EveryLayoutType) {
    const Point s{100, 200};
    // Sine and cosine of 45 degrees, about 0.7071. For type 0 the end point is thus near (163.64,
    // 136.36).
    const double a = std::sqrt(0.5);  // the middle of three items sits at 45 degrees
    const struct {
        int type;
        // The near point falls short of the end and the far point lies beyond it: 80, 90 and 104
        // from the start in the fans, 35, 50 and 70 in the lines.
        Point end, near, far;  // of the middle item (index 1 of 3)
    } cases[] = {
        {0, {s.x + 90 * a, s.y - 90 * a}, {s.x + 80 * a, s.y - 80 * a}, {s.x + 104 * a, s.y - 104 * a}},
        {1, {s.x - 90 * a, s.y - 90 * a}, {s.x - 80 * a, s.y - 80 * a}, {s.x - 104 * a, s.y - 104 * a}},
        {2, {s.x + 90 * a, s.y + 90 * a}, {s.x + 80 * a, s.y + 80 * a}, {s.x + 104 * a, s.y + 104 * a}},
        {3, {s.x - 90 * a, s.y + 90 * a}, {s.x - 80 * a, s.y + 80 * a}, {s.x - 104 * a, s.y + 104 * a}},
        {4, {s.x, s.y - 50}, {s.x, s.y - 35}, {s.x, s.y - 70}},
        {5, {s.x, s.y + 50}, {s.x, s.y + 35}, {s.x, s.y + 70}},
        {6, {s.x - 50, s.y}, {s.x - 35, s.y}, {s.x - 70, s.y}},
        {7, {s.x + 50, s.y}, {s.x + 35, s.y}, {s.x + 70, s.y}},
        // Outside 1-7: the type 0 fan.
        {9, {s.x + 90 * a, s.y - 90 * a}, {s.x + 80 * a, s.y - 80 * a}, {s.x + 104 * a, s.y - 104 * a}},
    };
    makeMenu(3, s);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // The same menu goes through the whole table, so a change of type must lay out the
        // existing items again.
        menu_->setType(c.type);
        // Type 9 also reads back as 9: the fallback affects the layout, not the stored value.
        EXPECT_EQ(menu_->type(), c.type);
        expectPoint(item(1).endPoint(), c.end);
        expectPoint(item(1).nearPoint(), c.near);
        expectPoint(item(1).farPoint(), c.far);
        expectPoint(item(1).center(), s);
    }
    // In the lines the first item rests on the start point; the third lies two steps out.
    menu_->setType(4);
    expectPoint(item(0).endPoint(), s);
    expectPoint(item(2).endPoint(), Point{s.x, s.y - 100});
}

// With one item there is no gap to divide the quarter turn by, so this is the edge case of the
// fan: 300 - 90 = 210 for the end, 300 - 104 = 196 for the far point.
TEST_F(SpreadMenuTest, ASingleItemFansStraightUp) {
    makeMenu(1, Point{50, 300});
    expectPoint(item(0).endPoint(), Point{50, 210});
    expectPoint(item(0).farPoint(), Point{50, 196});
}

TEST_F(SpreadMenuTest, ItemsFlyOutOneAfterAnotherAndBack) {
    SpreadMenu& menu = makeMenu(4);
    menu.setExpanding(true);
    // Checks fall half-way between the ticks.
    driver->advance(SpreadMenu::kStepInterval / 2);
    EXPECT_TRUE(menu.isExpanding());
    // The angle is recovered from the matrix: an eighth of a turn, negative. It must be in place
    // half a step after opening, before the first item leaves.
    EXPECT_NEAR(std::atan2(menu.addButton().transform().b, menu.addButton().transform().a), -M_PI / 4, 1e-9);
    EXPECT_EQ(menu.addButton().image().get(), LMImageCategory::imageWithName("story-add-button-pressed").get());
    for (int tick = 0; tick < 4; ++tick) {
        SCOPED_TRACE(tick);
        driver->advance(SpreadMenu::kStepInterval);
        for (int i = 0; i < 4; ++i) {
            // The checks come 1.5, 2.5, 3.5 and 4.5 steps after opening; item 0 is out at the
            // first, and one more item at each later one.
            const bool out = i <= tick;
            // The centre is the model value and jumps to the end point when the flight starts, so
            // no position in between is expected.
            expectPoint(item(i).center(), out ? item(i).endPoint() : item(i).startPoint());
            EXPECT_EQ(item(i).layer().animationForKey("Expand") != nullptr, out);
        }
    }
    driver->advance(0.2);
    EXPECT_FALSE(menu.isSequenceRunning());

    // Closing counts down from the sixth place: two empty ticks before the fourth item.
    menu.setExpanding(false);
    driver->advance(SpreadMenu::kStepInterval / 2);
    EXPECT_EQ(menu.addButton().image().get(), LMImageCategory::imageWithName("story-add-button").get());
    // Now 2.5 steps into closing: the ticks for places 5 and 4 have passed without an item to
    // move. The third tick brings item 3 home, and ticks 4 to 6 bring items 2, 1 and 0.
    driver->advance(2 * SpreadMenu::kStepInterval);
    expectPoint(item(3).center(), item(3).endPoint());
    driver->advance(SpreadMenu::kStepInterval);
    expectPoint(item(3).center(), item(3).startPoint());
    EXPECT_TRUE(item(3).layer().animationForKey("Close"));
    expectPoint(item(2).center(), item(2).endPoint());
    driver->advance(3 * SpreadMenu::kStepInterval);
    for (int i = 0; i < 4; ++i) expectPoint(item(i).center(), item(i).startPoint());
    // One tick more than the last item needs, 7.5 steps in all, before the sequence counts as
    // stopped.
    driver->advance(SpreadMenu::kStepInterval);
    EXPECT_FALSE(menu.isSequenceRunning());
}

// Pins a state in which isExpanding() is false and the button is upright while the items stand at
// their end points, so isExpanding() alone does not tell where the items are.
TEST_F(SpreadMenuTest, TwoQuickTouchesOnTheButtonLeaveTheItemsOutWhileClosed) {
    SpreadMenu& menu = makeMenu(4);
    EXPECT_TRUE(driver->tap(menu.addButton()));
    driver->advance(0.1);
    EXPECT_TRUE(driver->tap(menu.addButton()));
    driver->advance(1);
    EXPECT_FALSE(menu.isExpanding());
    EXPECT_TRUE(menu.addButton().transform().isIdentity());
    for (int i = 0; i < 4; ++i) expectPoint(item(i).center(), item(i).endPoint());
}

TEST_F(SpreadMenuTest, TouchOnTheOpenMenuOutsideTheItemsCloses) {
    SpreadMenu& menu = makeMenu(4);
    // Closed, only the button's frame takes touches.
    EXPECT_FALSE(menu.pointInside(Point{200, 100}, nullptr));
    EXPECT_TRUE(menu.pointInside(menu.addButton().center(), nullptr));
    menu.setExpanding(true);
    driver->advance(1);
    EXPECT_TRUE(menu.pointInside(Point{200, 100}, nullptr));
    // Far from the items: with the start at (25, 391) and radius 90 their centres have x of at
    // most 115 and y of at least 301.
    driver->tap(Point{250, 100});
    EXPECT_FALSE(menu.isExpanding());
    driver->advance(1);
    for (int i = 0; i < 4; ++i) expectPoint(item(i).center(), item(i).startPoint());
}

TEST_F(SpreadMenuTest, ATouchEndingNearTheItemStillChoosesIt) {
    const struct {
        // Distance past the item's right edge, in item widths. The values 0.45 and 0.55 bracket a
        // limit of half a width: for an item 40 wide they end 38 and 42 from its centre.
        double beyondEdge;
        bool chosen;
    } cases[] = {{0, true}, {0.45, true}, {0.55, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.beyondEdge);
        SpreadMenu& menu = makeMenu(4);
        recorder_.chosen.clear();
        menu.setExpanding(true);
        driver->advance(1);
        SpreadMenuItem& target = item(1);
        const Point centre = driver->centerInWindow(target);
        const double w = target.bounds().width();
        driver->host().touchDown(centre);
        EXPECT_TRUE(target.isHighlighted());
        EXPECT_TRUE(target.contentImageView().isHighlighted());
        const Point end{centre.x + w / 2 + c.beyondEdge * w, centre.y};
        driver->advance(0.05);
        driver->host().touchMove(end);
        // The highlight already follows the move, before the finger lifts, and goes out once the
        // touch leaves the enlarged area.
        EXPECT_EQ(target.isHighlighted(), c.chosen);
        driver->host().touchUp(end);
        EXPECT_FALSE(target.isHighlighted());
        EXPECT_EQ(recorder_.chosen, c.chosen ? std::vector<int>{1} : std::vector<int>{});
        driver->advance(1);
        // The next case adds its own menu to the same window; this one must not stay there and
        // take touches.
        menu_->removeFromSuperview();
    }
}

TEST_F(SpreadMenuTest, TheChoiceBurstsAndSnapsEveryItemBack) {
    SpreadMenu& menu = makeMenu(4);
    menu.setExpanding(true);
    driver->advance(1);
    ASSERT_TRUE(driver->tap(item(2)));
    ASSERT_EQ(recorder_.chosen, std::vector<int>{2});
    // The menu has to close before it tells its delegate, so a delegate that reads its state sees
    // it closed.
    EXPECT_FALSE(recorder_.expandingWhenTold);
    EXPECT_TRUE(item(2).layer().animationForKey("blowup"));
    for (int i : {0, 1, 3}) EXPECT_TRUE(item(i).layer().animationForKey("shrink")) << i;
    // No time has passed since the tap: the model positions are back at once, while the blowup and
    // shrink animations are still attached.
    for (int i = 0; i < 4; ++i) expectPoint(item(i).center(), item(i).startPoint());
    driver->advance(0.3);
    EXPECT_TRUE(menu.addButton().transform().isIdentity());
    // A touch on the button is no choice.
    menu.spreadMenuItemTouchesEnd(menu.addButton());
    EXPECT_EQ(recorder_.chosen.size(), 1u);
}

TEST_F(SpreadMenuTest, NewItemsReplaceTheOldOnes) {
    SpreadMenu& menu = makeMenu(4, Point{60, 300});
    // A downward line, chosen so that the fan found below can only come from the new items' own
    // layout and not from the type set before.
    menu.setType(5);
    auto fresh = makeItems(2);
    menu.setMenusArray(fresh);
    int tagged = 0;
    // Items carry tags from 1000 up, so this counts item views. Two means that the four old ones
    // have left the menu.
    for (const auto& sub : menu.subviews()) tagged += sub->tag() > 999 ? 1 : 0;
    EXPECT_EQ(tagged, 2);
    EXPECT_EQ(menu.menusArray(), fresh);
    // Laid out as a type 0 fan around the current start point.
    expectPoint(item(0).endPoint(), Point{60, 210});
    expectPoint(item(1).endPoint(), Point{150, 300});
    EXPECT_EQ(menu.subviews().back().get(), &menu.addButton());
    // Old and new items are the same objects here; taking out the old ones must not empty the list
    // being set.
    menu.setMenusArray(fresh);
    EXPECT_EQ(menu.menusArray(), fresh);
}

}  // namespace
