// Alerts, action sheets and pickers: button indexes for the ways they are made, the
// delegate calls of a press, alerts with secure text fields, stacked alerts, picker
// selections reported by row and component, and the date picker's limits.
#include "platform/ui/AlertView.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/TestDriver.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

using namespace ui;

namespace {

using Log = std::vector<std::string>;

// Turns delegate calls into lines of text, so a test can compare a whole order of calls with one
// vector. Sheet lines begin with "sheet", which keeps them apart from alert lines. Showing an
// alert writes lines too, so tests clear the log before the step they check.
class DialogLog : public AlertViewDelegate, public ActionSheetDelegate {
public:
    Log log;
    std::string typed;  // the alert's first field when a button is pressed
    // Tests set this before show(), so that the answer is in place when the alert asks for it.
    bool enableFirstOther = true;

    void alertViewClickedButtonAtIndex(AlertView& alert, int index) override {
        log.push_back("clicked " + std::to_string(index) + " tag " + std::to_string(alert.tag()));
        // The text is copied during the click call, before the dismissal calls arrive. An alert
        // without fields gives null here, and `typed` then keeps its earlier value.
        if (TextField* f = alert.textFieldAtIndex(0)) typed = f->text();
    }
    void willPresentAlertView(AlertView&) override { log.push_back("will-present"); }
    void didPresentAlertView(AlertView&) override { log.push_back("did-present"); }
    void alertViewWillDismissWithButtonIndex(AlertView&, int index) override {
        log.push_back("will-dismiss " + std::to_string(index));
    }
    void alertViewDidDismissWithButtonIndex(AlertView&, int index) override {
        log.push_back("did-dismiss " + std::to_string(index));
    }
    bool alertViewShouldEnableFirstOtherButton(AlertView&) override { return enableFirstOther; }

    void actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) override {
        log.push_back("sheet clicked " + std::to_string(index) + " tag " + std::to_string(sheet.tag()));
    }
    void actionSheetDidDismissWithButtonIndex(ActionSheet&, int index) override {
        log.push_back("sheet did-dismiss " + std::to_string(index));
    }
};

// Googletest makes a new fixture object for each test, so a test starts with its own window,
// driver and empty log.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_shared<Window>(Rect(0, 0, 320, 480));
        window->makeKeyAndVisible();
        driver = std::make_unique<TestDriver>(window);
    }
    std::shared_ptr<Window> window;
    std::unique_ptr<TestDriver> driver;
    DialogLog delegate;
};

// The cancel button takes index 0 when it has a title, the others follow in order, and buttons
// added later go to the end.
TEST_F(DialogTest, AlertButtonIndexes) {
    struct Case {
        const char* name;
        std::string cancel;
        std::vector<std::string> others;
        std::vector<std::string> added;
        std::vector<std::string> expected;  // titles by index
        int cancelIndex;
        // -1 here means that there is no such button, as in the case with a cancel button alone.
        int firstOther;
    };
    const Case cases[] = {
        {"cancel and others", "取消", {"确定", "更多"}, {}, {"取消", "确定", "更多"}, 0, 1},
        {"no cancel", "", {"确定"}, {}, {"确定"}, -1, 0},
        {"cancel only", "OK", {}, {}, {"OK"}, 0, -1},
        {"buttons added after making", "取消", {}, {"A", "B"}, {"取消", "A", "B"}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto alert = std::make_shared<AlertView>("提示", "message", &delegate, c.cancel, c.others);
        // The returned index counts the buttons already there. With a cancel button and no others,
        // "A" gives 0 + 0 + 1 = 1 and "B" gives 2.
        for (size_t i = 0; i < c.added.size(); ++i) EXPECT_EQ(alert->addButtonWithTitle(c.added[i]), int(c.others.size() + i + (c.cancel.empty() ? 0 : 1)));
        // A wrong count ends the test here, before titles are read by index.
        ASSERT_EQ(alert->numberOfButtons(), static_cast<int>(c.expected.size()));
        for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(alert->buttonTitleAtIndex(static_cast<int>(i)), c.expected[i]);
        EXPECT_EQ(alert->cancelButtonIndex(), c.cancelIndex);
        // Buttons added later count as others too: with "取消" at 0, the added "A" at 1 is the first
        // other button.
        EXPECT_EQ(alert->firstOtherButtonIndex(), c.firstOther);
        // The longest case has three buttons, so 7 is out of range in all of them, and the lookup
        // must still return.
        EXPECT_EQ(alert->buttonTitleAtIndex(7), "");
    }
}

TEST_F(DialogTest, PressingAnAlertButtonReportsItsIndexThenDismisses) {
    auto alert = std::make_shared<AlertView>("升级", "有新版本", &delegate, "稍后升级", std::vector<std::string>{"现在升级"});
    alert->setTag(8002);
    alert->show();
    // will-present comes with show(), but did-present waits for the clock to move.
    driver->advance(1);
    EXPECT_EQ(delegate.log, (Log{"will-present", "did-present"}));
    ASSERT_EQ(driver->visibleAlert(), alert.get());
    EXPECT_TRUE(driver->findByText("有新版本"));
    // Nothing behind the alert takes touches.
    EXPECT_EQ(window->hitTest(Point{5, 5}, nullptr), alert.get());
    // Drops the two lines from showing, so that the next comparison holds just the press.
    delegate.log.clear();
    ASSERT_TRUE(driver->tapAlertButton("现在升级"));
    // The clock isn't moved after the tap, so the whole dismissal must be over when tapAlertButton
    // returns. The click comes first, while the alert is still up.
    EXPECT_EQ(delegate.log, (Log{"clicked 1 tag 8002", "will-dismiss 1", "did-dismiss 1"}));
    EXPECT_EQ(driver->visibleAlert(), nullptr);
    EXPECT_FALSE(alert->isVisible());
    // The alert has left the window, but the test's own pointer keeps it alive, so it can be shown
    // again below.
    EXPECT_EQ(alert->superview(), nullptr);
    // Dismissing in code skips the clicked call.
    delegate.log.clear();
    alert->show();
    alert->dismissWithClickedButtonIndex(0, false);
    // There is no did-present line, because the alert is dismissed before the clock moves after
    // show().
    EXPECT_EQ(delegate.log, (Log{"will-present", "will-dismiss 0", "did-dismiss 0"}));
}

TEST_F(DialogTest, APasswordAlertHasASecureFieldThatTakesTheKeyboard) {
    auto alert = std::make_shared<AlertView>("请输入密码", "          ", &delegate, "取消", std::vector<std::string>{"确定"});
    alert->setTag(2001);
    alert->setAlertViewStyle(AlertViewStyle::SecureTextInput);
    // Setting the style makes the field. It exists before show(), and the later lines dereference
    // it, so a null one ends the test here.
    ASSERT_TRUE(alert->textFieldAtIndex(0));
    EXPECT_EQ(alert->textFieldAtIndex(1), nullptr);
    EXPECT_TRUE(alert->textFieldAtIndex(0)->isSecureTextEntry());
    alert->show();
    driver->advance(1);
    // Nobody has tapped the field: showing the alert gives it the focus, which is why typeText
    // below needs no target.
    EXPECT_TRUE(alert->textFieldAtIndex(0)->isFirstResponder());
    EXPECT_TRUE(window->keyboard().isVisible());
    driver->typeText("s3cret");
    // What a secure field shows must not contain the typed characters, while text() still gives
    // them to the delegate.
    EXPECT_EQ(driver->findByText("s3cret"), nullptr);
    // Index 1 is "确定", since the cancel button holds 0.
    driver->tapAlertButton(1);
    EXPECT_EQ(delegate.typed, "s3cret");
    EXPECT_FALSE(window->keyboard().isVisible());
    // The login style has a plain and a secure field.
    auto login = std::make_shared<AlertView>("Login", "", nullptr, "Cancel");
    // This alert is never shown and has no delegate; its two fields must come from the style
    // alone.
    login->setAlertViewStyle(AlertViewStyle::LoginAndPasswordInput);
    EXPECT_FALSE(login->textFieldAtIndex(0)->isSecureTextEntry());
    EXPECT_TRUE(login->textFieldAtIndex(1)->isSecureTextEntry());
}

TEST_F(DialogTest, TheDelegateCanDisableTheFirstOtherButton) {
    delegate.enableFirstOther = false;
    auto alert = std::make_shared<AlertView>("t", "m", &delegate, "Cancel", std::vector<std::string>{"OK"});
    alert->show();
    driver->advance(1);
    EXPECT_FALSE(alert->buttonAtIndex(1)->isEnabled());
    // Clears the lines from showing, so that an empty log after the tap proves that the press was
    // ignored.
    delegate.log.clear();
    // Index 1 is the first other button, because "Cancel" holds 0.
    driver->tap(*alert->buttonAtIndex(1));
    EXPECT_TRUE(delegate.log.empty());
    EXPECT_TRUE(alert->isVisible());
}

// Both alerts share one delegate and one button title, so the tag in the log is what tells which
// of them answered.
TEST_F(DialogTest, ANewerAlertShowsOverAnOlderOneUntilItGoes) {
    auto first = std::make_shared<AlertView>("first", "", &delegate, "OK");
    auto second = std::make_shared<AlertView>("second", "", &delegate, "OK");
    first->setTag(1);
    second->setTag(2);
    first->show();
    second->show();
    driver->advance(1);
    EXPECT_EQ(driver->visibleAlert(), second.get());
    // The older alert is hidden rather than dismissed, so it can come back without another show().
    EXPECT_TRUE(first->isHidden());
    delegate.log.clear();
    driver->tapAlertButton("OK");
    // Just the first line is checked, as the dismissal writes more lines after the click.
    EXPECT_EQ(delegate.log.front(), "clicked 0 tag 2");
    // The older alert must be back as soon as the tap returns, without moving the clock.
    EXPECT_EQ(driver->visibleAlert(), first.get());
    driver->tapAlertButton(0);
    EXPECT_EQ(driver->visibleAlert(), nullptr);
}

// A sheet made with all kinds puts the destructive button first, then the others, then cancel: 删除
// 0, 回复 1, 举报 2, 取消 3. An alert puts cancel first instead.
TEST_F(DialogTest, ActionSheetButtonIndexesPutCancelLast) {
    struct Case {
        const char* name;
        std::string cancel, destructive;
        std::vector<std::string> others;
        std::vector<std::string> added;
        std::vector<std::string> expected;
        // -1 means that the sheet has no button of that kind.
        int cancelIndex, destructiveIndex, firstOther;
    };
    const Case cases[] = {
        {"all kinds", "取消", "删除", {"回复", "举报"}, {}, {"删除", "回复", "举报", "取消"}, 3, 0, 1},
        {"no destructive", "取消", "", {"收藏房间", "屏蔽礼物"}, {}, {"收藏房间", "屏蔽礼物", "取消"}, 2, -1, 0},
        {"cancel alone", "取消", "", {}, {}, {"取消"}, 0, -1, -1},
        // Buttons added after making come after the cancel button, as on the platform.
        {"added later", "取消", "", {}, {"微博", "微信"}, {"取消", "微博", "微信"}, 0, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sheet = std::make_shared<ActionSheet>("", &delegate, c.cancel, c.destructive, c.others);
        for (const auto& t : c.added) sheet->addButtonWithTitle(t);
        ASSERT_EQ(sheet->numberOfButtons(), static_cast<int>(c.expected.size()));
        for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(sheet->buttonTitleAtIndex(static_cast<int>(i)), c.expected[i]);
        EXPECT_EQ(sheet->cancelButtonIndex(), c.cancelIndex);
        EXPECT_EQ(sheet->destructiveButtonIndex(), c.destructiveIndex);
        // For "added later" the cancel button already holds 0, so the first other button is 1, not
        // 0 as in "no destructive".
        EXPECT_EQ(sheet->firstOtherButtonIndex(), c.firstOther);
    }
    // Made without a cancel button, with one added last and marked: the share sheet's way.
    auto share = std::make_shared<ActionSheet>("", &delegate, "", "", std::vector<std::string>{"微博", "微信"});
    // addButtonWithTitle returns the new button's index, which goes straight on as the cancel
    // index. With two buttons already there, that is 2.
    share->setCancelButtonIndex(share->addButtonWithTitle("取消"));
    EXPECT_EQ(share->cancelButtonIndex(), 2);
}

TEST_F(DialogTest, PressingASheetButtonReportsItsIndex) {
    auto host = std::make_shared<View>(Rect(0, 0, 320, 480));
    window->addSubview(host);
    auto sheet = std::make_shared<ActionSheet>("", &delegate, "取消", "", std::vector<std::string>{"收藏房间", "离开房间"});
    sheet->setTag(9997);
    sheet->showInView(*host);
    driver->advance(1);
    ASSERT_EQ(driver->visibleActionSheet(), sheet.get());
    ASSERT_TRUE(driver->tapActionSheetButton("离开房间"));
    // DialogLog doesn't override the sheet's presenting calls, so a press leaves just these two
    // lines and no clearing is needed before it.
    EXPECT_EQ(delegate.log, (Log{"sheet clicked 1 tag 9997", "sheet did-dismiss 1"}));
    EXPECT_EQ(driver->visibleActionSheet(), nullptr);
    delegate.log.clear();
    // A dismissed sheet can be shown again.
    sheet->showInView(*host);
    driver->advance(1);
    driver->tapActionSheetButton("取消");
    // Cancel is reported through the same clicked call as the others, with its own index: 2, after
    // the two others.
    EXPECT_EQ(delegate.log.front(), "sheet clicked 2 tag 9997");
}

// Two wheels: "1" to "99" and an empty entry; "", "0" ... "0000" and an empty entry.
class AmountWheels : public PickerViewDataSource, public PickerViewDelegate {
public:
    std::vector<std::pair<int, int>> selections;  // (row, component)

    int numberOfComponentsInPickerView(PickerView&) override { return 2; }
    // The counts must agree with the titles below: 99 numbers and one more entry, and the six
    // entries of `zeros`, which is indexed by row without a check.
    int pickerViewNumberOfRowsInComponent(PickerView&, int component) override { return component == 0 ? 100 : 6; }
    std::optional<std::string> pickerViewTitleForRow(PickerView&, int row, int component) override {
        // Rows count from 0 and amounts from 1, so row 11 reads "12" and row 98 reads "99".
        if (component == 0) return row < 99 ? std::to_string(row + 1) : "";
        static const char* zeros[] = {"", "0", "00", "000", "0000", ""};
        return std::string(zeros[row]);
    }
    // Nothing is filtered out, so a repeated report would show up as an extra pair.
    void pickerViewDidSelectRow(PickerView&, int row, int component) override { selections.push_back({row, component}); }
};

TEST_F(DialogTest, APickerReportsTheRowAndComponentTheUserTurnedTo) {
    AmountWheels wheels;
    auto picker = std::make_shared<PickerView>(Rect(0, 264, 320, 216));
    picker->setDataSource(&wheels);
    picker->setDelegate(&wheels);
    window->addSubview(picker);
    EXPECT_EQ(picker->numberOfComponents(), 2);
    EXPECT_EQ(picker->numberOfRowsInComponent(0), 100);
    EXPECT_EQ(picker->selectedRowInComponent(0), 0);
    // Selecting in code reports nothing.
    picker->selectRow(4, 0, false);
    EXPECT_TRUE(wheels.selections.empty());

    ASSERT_TRUE(driver->turnPicker(*picker, 11, 0));
    ASSERT_TRUE(driver->turnPicker(*picker, 2, 1));
    // The pairs are in the order of turning, row before component, like the arguments of
    // turnPicker.
    EXPECT_EQ(wheels.selections, (std::vector<std::pair<int, int>>{{11, 0}, {2, 1}}));
    ASSERT_TRUE(picker->viewForRow(11, 0));
    EXPECT_EQ(picker->viewForRow(11, 0)->displayedText(), "12");
    // A tap on the row under the middle one turns the wheel there.
    const Rect below = picker->rectForRow(3, 1);
    // rectForRow gives picker coordinates, while the driver taps in window coordinates; a null
    // view in convertPoint stands for the window.
    driver->tap(picker->convertPoint(below.center(), nullptr));
    // The wheel turns on the clock, so the selection is read after it has moved.
    driver->advance(1);
    EXPECT_EQ(wheels.selections.back(), (std::pair<int, int>{3, 1}));
    // Turning back to the same row reports nothing new.
    const size_t count = wheels.selections.size();
    driver->turnPicker(*picker, 3, 1);
    EXPECT_EQ(wheels.selections.size(), count);
    // The window still holds the picker when this test returns, while `wheels` is a local. The
    // picker must let go of its plain pointers first.
    picker->setDataSource(nullptr);
    picker->setDelegate(nullptr);
}

TEST_F(DialogTest, TheDatePickerKeepsWithinItsLimits) {
    // day() builds its times in UTC, so the local zone is set to match; elsewhere midnight UTC
    // could fall on the day before.
    setenv("TZ", "UTC", 1);
    tzset();
    auto picker = std::make_shared<DatePicker>(Rect(0, 264, 320, 216));
    picker->setDatePickerMode(DatePickerMode::Date);
    window->addSubview(picker);
    int changes = 0;
    // Counts the changes that the picker reports, to tell the user's turns from dates set in code.
    picker->addTarget(this, [&](Control&, const Event*) { ++changes; }, kControlEventValueChanged);
    auto day = [](int y, int m, int d) {
        std::tm t{};
        // std::tm counts years from 1900 and months from 0, so 20 May 2014 is stored as 114, 4,
        // 20.
        t.tm_year = y - 1900;
        t.tm_mon = m - 1;
        t.tm_mday = d;
        return std::chrono::system_clock::from_time_t(timegm(&t));
    };
    picker->setMaximumDate(day(2014, 5, 20));
    picker->setDate(day(2014, 1, 31));
    // The year wheel starts at 1900, which puts 2014 at row 114.
    EXPECT_EQ(picker->pickerView().selectedRowInComponent(0), 2014 - 1900);
    EXPECT_EQ(changes, 0);
    // February has no 31st: the last day of the month is taken.
    ASSERT_TRUE(driver->turnPicker(picker->pickerView(), 1, 1));
    // The turn moves the month and also cuts the day from 31 to 28, yet it counts as one change.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(picker->date(), day(2014, 2, 28));
    // Past the latest allowed date, the wheels turn back to it.
    driver->turnPicker(picker->pickerView(), 7, 1);
    // Row 7 is August, and 28 August lies after the limit of 20 May. The whole date becomes the
    // limit, not just its month.
    EXPECT_EQ(picker->date(), day(2014, 5, 20));
    // The date is corrected at once, but the wheels turn back on the clock.
    driver->advance(1);
    // Month and day rows count from 0: May is row 4 and the 20th is row 19.
    EXPECT_EQ(picker->pickerView().selectedRowInComponent(1), 4);
    EXPECT_EQ(picker->pickerView().selectedRowInComponent(2), 19);
}

}  // namespace
