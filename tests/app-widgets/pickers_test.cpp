// The picker-wheel stand-in, the amount picker on it, and the picker tool bar.
#include "WidgetTestSupport.h"

#include "widgets/CB_ToolbarView.h"
#include "widgets/DialTimePickerView.h"
#include "platform/ui/BarItem.h"
#include "platform/ui/Label.h"

#include <string>
#include <vector>

namespace {

using namespace widget_test;
using ui::Rect;

// Wheels of numbered labels, shaped by the fields.
class NumberWheels : public ui::PickerWheelDataSource, public ui::PickerWheelDelegate {
public:
    // On the 320-point wheel that wheelPicker makes, "1:3" splits into 4 shares of 80, so the two
    // wheels are 80 and 240 wide.
    std::string proportions = "1:3";
    std::vector<int> cells = {10, 30};
    int visible = 5;
    // While this is unset, the base class's own answer for the selection slot is used; setting it
    // overrides that for every wheel.
    std::optional<int> position;
    std::vector<std::pair<int, int>> chosen;  // (cell, wheel)

    std::string pickerWheelWidthProportions(ui::PickerWheel&) override { return proportions; }
    // A wheel with no entry in cells has no cells, so the width string may name more wheels than
    // the vector describes without a read past its end.
    int pickerWheelNumberOfCells(ui::PickerWheel&, int wheel) override {
        return wheel < static_cast<int>(cells.size()) ? cells[wheel] : 0;
    }
    int pickerWheelNumberOfVisibleCells(ui::PickerWheel&, int) override { return visible; }
    int pickerWheelSelectionPosition(ui::PickerWheel& picker, int wheel) override {
        return position ? *position : ui::PickerWheelDataSource::pickerWheelSelectionPosition(picker, wheel);
    }
    // The first call for a view has nothing to reuse, and the cast of a null pointer gives null,
    // so a label is made. A reused label still carries its old number, which is why the text is
    // set each time and not just on creation.
    std::shared_ptr<ui::View> pickerWheelViewForCell(ui::PickerWheel&, int cell, int, std::shared_ptr<ui::View> reusing) override {
        auto label = std::dynamic_pointer_cast<ui::Label>(reusing);
        if (!label) label = std::make_shared<ui::Label>();
        label->setText(std::to_string(cell));
        return label;
    }
    void pickerWheelDidSelectCell(ui::PickerWheel&, int cell, int wheel) override { chosen.push_back({cell, wheel}); }
};

class PickersTest : public WidgetTest {
protected:
    // The picker gets plain pointers to the source, and the window keeps the picker after the
    // test's own pointer is gone. A test must therefore take the picker out of the window before
    // its local source ends. The height of 200 is what makes the cell heights come out even: 4
    // visible cells are 50 each.
    std::shared_ptr<ui::PickerWheel> wheelPicker(NumberWheels& source) {
        auto picker = std::make_shared<ui::PickerWheel>(Rect(0, 200, 320, 200));
        picker->setDataSource(&source);
        picker->setDelegate(&source);
        window->addSubview(picker);
        driver->host().render();
        return picker;
    }
};

// Each width is 320 times the wheel's part over the sum of parts: "1:1.8" gives 320 / 2.8, about
// 114.3, and 205.7. The table also fixes the odd input: a part that is not a number, or is
// negative, counts as 1, so "x:1" halves the width and "1:-2:1" cuts it in thirds. An empty string
// means no wheels at all.
TEST_F(PickersTest, WheelShapesFromTheDataSource) {
    const struct {
        const char* proportions;
        std::vector<double> widths;
    } cases[] = {{"1:3", {80, 240}}, {"1:1.8", {320 / 2.8, 320 * 1.8 / 2.8}}, {"", {}}, {"x:1", {160, 160}},
                 {"2", {320}}, {"1:-2:1", {320 / 3.0, 320 / 3.0, 320 / 3.0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.proportions);
        NumberWheels source;
        source.proportions = c.proportions;
        // Three entries, enough for the widest case. The number of wheels still has to come from
        // the string alone, so "2" gives one wheel and "" none in spite of these cells.
        source.cells = {10, 30, 5};
        auto picker = wheelPicker(source);
        ASSERT_EQ(picker->numberOfWheels(), static_cast<int>(c.widths.size()));
        double x = 0;
        for (int w = 0; w < picker->numberOfWheels(); ++w) {
            // The first cell's left edge must equal the sum of the widths before it, which shows
            // that the wheels lie side by side without gaps.
            const Rect first = picker->rectForCell(0, w);
            EXPECT_NEAR(first.x(), x, 1e-6);
            EXPECT_NEAR(first.width(), c.widths[w], 1e-6);
            x += c.widths[w];
        }
        // The source ends with this pass of the loop, so the picker that points to it has to leave
        // the window first.
        picker->removeFromSuperview();
    }
}

TEST_F(PickersTest, SelectionSlotTurningAndReuse) {
    NumberWheels source;
    source.visible = 4;
    source.position = 1;
    auto picker = wheelPicker(source);
    // Cell height 50; the chosen cell sits in the second slot.
    EXPECT_EQ(picker->selectedCell(1), 0);
    EXPECT_EQ(picker->rectForCell(0, 1).y(), 50);
    // Two cells below the selected one: 50 for the slot plus 2 * 50.
    EXPECT_EQ(picker->rectForCell(2, 1).y(), 150);
    EXPECT_EQ(picker->numberOfCells(1), 30);
    // The default "1:3" makes wheels 0 and 1 only; asking for one that does not exist answers -1.
    EXPECT_EQ(picker->selectedCell(5), -1);

    // Turned by a finger: the delegate hears the cell it comes to rest on.
    ASSERT_TRUE(driver->turnPickerWheel(*picker, 7, 1));
    EXPECT_EQ(source.chosen, (std::vector<std::pair<int, int>>{{7, 1}}));
    auto* shown = dynamic_cast<ui::Label*>(picker->viewForCell(7, 1));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text(), "7");
    // A tap on the cell below the slot turns it into the slot.
    driver->tap(picker->convertPoint(picker->rectForCell(8, 1).center(), nullptr));
    // The wheel needs time to turn after the tap, so the selection is read only once the clock has
    // moved on.
    driver->advance(0.3);
    EXPECT_EQ(picker->selectedCell(1), 8);
    // No looping: a long pull past the end stops at the last cell.
    const ui::Point grab = picker->convertPoint(picker->rectForCell(8, 1).center(), nullptr);
    // From cell 8 there are 21 cells left, 21 * 50 = 1050 points, so a pull of 3000 would run far
    // past the end if nothing stopped it.
    driver->drag(grab, ui::Point{grab.x, grab.y - 3000}, 0.3, 20);
    driver->advance(0.3);
    EXPECT_EQ(picker->selectedCell(1), 29);
    // Turning the whole wheel made only a handful of cell views.
    EXPECT_LE(picker->viewsMade(1), 8);

    // In code: silent.
    const size_t heard = source.chosen.size();
    picker->selectCell(3, 0);
    EXPECT_EQ(picker->selectedCell(0), 3);
    // Wheel 0 has 10 cells, so 99 is brought back to the last one, 9. Neither this call nor the
    // one before it may add to the delegate's list, whose length was noted beforehand.
    picker->selectCell(99, 0, true);
    driver->advance(0.3);
    EXPECT_EQ(picker->selectedCell(0), 9);
    EXPECT_EQ(source.chosen.size(), heard);
    picker->removeFromSuperview();
}

// Writes into the caller's vector through a reference, so the test can read the reports without
// holding the delegate itself. The vector has to exist for as long as reports can arrive.
class AmountDelegate : public DialTimePickerViewDelegate {
public:
    explicit AmountDelegate(std::vector<std::string>& out) : out(out) {}
    void DialTimePickerViewSelect(const std::string& amount) override { out.push_back(amount); }
    std::vector<std::string>& out;
};

TEST_F(PickersTest, AmountPicker) {
    auto amount = std::make_shared<DialTimePickerView>(Rect(0, 44, 320, 216));
    std::vector<std::string> heard;
    // The picker keeps its delegate alive.
    amount->setDelegate(std::make_shared<AmountDelegate>(heard));
    window->addSubview(amount);
    driver->host().render();

    // Entry i holds the number i + 1, so index 98 is "99"; one empty entry follows as number 100
    // and lets the left side be blank.
    ASSERT_EQ(amount->hours().size(), 100u);
    EXPECT_EQ(amount->hours().front(), "1");
    EXPECT_EQ(amount->hours()[98], "99");
    EXPECT_EQ(amount->hours().back(), "");
    // For the first five entries the index equals the number of zeros. The blank at index 5 adds
    // nothing, just like the one at index 0.
    EXPECT_EQ(amount->minutes(), (std::vector<std::string>{"", "0", "00", "000", "0000", ""}));
    ui::PickerWheel& wheels = amount->picker();
    EXPECT_EQ(wheels.frame(), Rect(0, 0, 320, 216));
    EXPECT_EQ(amount->pickerWheelWidthProportions(wheels), "1:1.8");
    // The last row asks for a third wheel, which the picker does not have, and expects 0 cells.
    const struct {
        int wheel, cells;
    } counts[] = {{0, 100}, {1, 6}, {2, 0}};
    for (const auto& c : counts) EXPECT_EQ(amount->pickerWheelNumberOfCells(wheels, c.wheel), c.cells);
    EXPECT_EQ(amount->pickerWheelNumberOfVisibleCells(wheels, 0), 4);
    EXPECT_EQ(amount->pickerWheelSelectionPosition(wheels, 0), 1);
    auto* cell = dynamic_cast<ui::Label*>(wheels.viewForCell(0, 0));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->text(), "1");
    EXPECT_EQ(cell->font(), ui::Font::system(15));
    EXPECT_EQ(cell->textAlignment(), ui::TextAlignment::Center);

    // Nothing reported before a wheel turns.
    EXPECT_TRUE(heard.empty());
    // Both strings already match cell 0 of their wheels, though the delegate has heard nothing
    // yet.
    EXPECT_EQ(amount->leftString(), "1");
    EXPECT_EQ(amount->righteString(), "");

    // The rows build on each other, since a turn moves one wheel and leaves the other where the
    // last row put it. The report is the left entry followed by the right one: cell 11 is "12",
    // then cell 2 on the right adds "00" for "1200". Changing the order of rows changes the
    // expected strings.
    const struct {
        int cell, wheel;
        const char* reported;
    } turns[] = {
        {11, 0, "12"},    // 12 and nothing
        {2, 1, "1200"},   // two zeros
        {5, 1, "12"},     // the empty last entry on the right
        {3, 1, "12000"},  // three zeros
        {99, 0, "000"},   // the empty last entry on the left: the zeros alone
    };
    for (const auto& t : turns) {
        SCOPED_TRACE(t.reported);
        ASSERT_TRUE(driver->turnPickerWheel(wheels, t.cell, t.wheel));
        ASSERT_FALSE(heard.empty());
        EXPECT_EQ(heard.back(), t.reported);
    }
    // One report for each of the five turns, with none extra while a wheel passes over the cells
    // in between.
    EXPECT_EQ(heard.size(), 5u);
    // Turning the 100-entry wheel end to end made only a few cell views.
    EXPECT_LE(wheels.viewsMade(0), 8);
}

// Puts both callbacks into one list, so the test can check their order as well as their number.
class ToolbarDelegate : public CB_ToolbarViewDelegate {
public:
    explicit ToolbarDelegate(std::vector<std::string>& out) : out(out) {}
    void didFinashed(CB_ToolbarView&) override { out.push_back("done"); }
    void didCanceled(CB_ToolbarView&) override { out.push_back("cancel"); }
    std::vector<std::string>& out;
};

TEST_F(PickersTest, ToolbarPanel) {
    // The frame passed in is ignored: the panel is 320 by 260 with its top at the screen's height,
    // just out of sight below the bottom edge. The 568 row shows that the position follows the
    // screen and is not fixed at 480.
    const struct {
        double screenHeight;
        Rect given;
    } frames[] = {{480, Rect(5, 6, 7, 8)}, {480, Rect()}, {568, Rect(0, 0, 320, 260)}};
    for (const auto& f : frames) {
        // The screen is shared, and its height has to be set before the panel is built, because
        // the panel's starting frame is checked against it straight away.
        ui::Screen::mainScreen().configure(f.screenHeight, 1);
        CB_ToolbarView panel(f.given);
        EXPECT_EQ(panel.frame(), Rect(0, f.screenHeight, 320, 260));
        EXPECT_EQ(panel.backgroundColor(), ui::Color::whiteColor());
    }
    // The last row left the screen at 568. The positions below count on 480, where an open panel
    // has its top at 480 - 260 = 220.
    ui::Screen::mainScreen().configure(480, 1);

    auto panel = std::make_shared<CB_ToolbarView>(Rect());
    const auto& items = panel->myToolbar()->items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->title(), "取消");
    EXPECT_EQ(items[1]->systemItem(), ui::BarButtonSystemItem::FlexibleSpace);
    EXPECT_EQ(items[2]->title(), "完成");
    EXPECT_EQ(panel->myToolbar()->frame(), Rect(0, 0, 320, 44));
    window->addSubview(panel);

    panel->showToolbarView(true);
    // Gives the slide time to end before the frame is read.
    driver->advance(0.35);
    EXPECT_EQ(panel->frame(), Rect(0, 220, 320, 260));
    driver->host().render();  // the tool bar joins the panel when it is drawn
    EXPECT_EQ(panel->myToolbar()->superview(), panel.get());

    // Without a delegate both buttons do nothing; with one each says its word.
    std::vector<std::string> heard;
    ASSERT_TRUE(driver->tap(*driver->findByTitle("取消")));
    ASSERT_TRUE(driver->tap(*driver->findByTitle("完成")));
    EXPECT_TRUE(heard.empty());
    panel->setDelegate(std::make_shared<ToolbarDelegate>(heard));
    ASSERT_TRUE(driver->tap(*driver->findByTitle("取消")));
    ASSERT_TRUE(driver->tap(*driver->findByTitle("完成")));
    EXPECT_EQ(heard, (std::vector<std::string>{"cancel", "done"}));

    // Hiding puts the panel back at y 480, the same place it had when new, so it can be shown
    // again.
    panel->showToolbarView(false);
    driver->advance(0.35);
    EXPECT_EQ(panel->frame(), Rect(0, 480, 320, 260));
}

}  // namespace
