// Reading back in a room's public chat: a drag that begins on a line's text scrolls the list
// and leaves the chat bar as it was (shown or hidden), and the list stays where the drag put
// it; a click on a line's text still brings the bar or takes it away.
#include "tests/window/support/RoomSteps.h"
#include "tests/window/support/WindowAppTest.h"

#include "platform/ui/TableView.h"
#include "richtext/YXTextStyleLabel.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace window_test;

class RoomChatDragWindowTest : public QuietWorldAppTest {
protected:
    // The highest public line wholly in view, and a point on its first row right of the
    // sender's name.
    bool topLineText(LMNewMediaViewController& room, ui::Point& at) {
        ui::TableView& table = *room.publicTableView();
        const ui::Rect shown = frameInWindow(table);
        YXTextStyleLabel* best = nullptr;
        ui::Rect bestFrame;
        for (auto* label : findAll<YXTextStyleLabel>(table)) {
            const ui::Rect r = frameInWindow(*label);
            if (!isShown(*label) || r.minY() < shown.minY() || r.maxY() > shown.maxY()) continue;
            if (!best || r.minY() < bestFrame.minY()) {
                best = label;
                bestFrame = r;
            }
        }
        if (!best) return false;
        at = ui::Point{bestFrame.maxX() - 20, bestFrame.minY() + 7};
        return viewAt(window(), at) == best;
    }
    // Logged in, in a streaming room whose public list holds 30 lines, at its end.
    void enterWithThirtyLines(LMNewMediaViewController*& room) {
        launch();
        ASSERT_TRUE(logIn(*this));
        room = enterStreamingRoom(*this);
        ASSERT_TRUE(room);
        const auto played = peers().post("/chatroom/public_lines", {{"kinds", {"chat"}}, {"repeat", 30}, {"with_users", false}});
        ASSERT_TRUE(played.ok) << played.error;
        ui::TableView& table = *room->publicTableView();
        ASSERT_TRUE(waitFor([&] { return table.numberOfRowsInSection(0) >= 30; })) << table.numberOfRowsInSection(0) << " lines";
        pass(1);
    }
    // The bar shown or hidden by a click on a line's text (a bar that shows takes the list to
    // its end).
    void barByClick(LMNewMediaViewController& room, bool shown) {
        if (room.isShowInputView() == shown) return;
        ui::Point at;
        ASSERT_TRUE(topLineText(room, at));
        click(at);
        pass(1);
        ASSERT_EQ(room.isShowInputView(), shown) << "a click on a line's text toggles the bar";
    }
};

TEST_F(RoomChatDragWindowTest, ADragOnALinesTextReadsBackAndLeavesTheBarAsItWas) {
    LMNewMediaViewController* room = nullptr;
    ASSERT_NO_FATAL_FAILURE(enterWithThirtyLines(room));
    ui::TableView& table = *room->publicTableView();
    const auto atEnd = [&] { return table.contentOffset().y >= table.maximumContentOffset().y - 1; };

    // Three drags towards older lines, 120 points in 0.8 s each, from a line's text: first
    // with the bar hidden, then with it shown (the bar brought by a click on a line's text,
    // which also takes the list to its end).
    for (const bool barShown : {false, true}) {
        SCOPED_TRACE(barShown ? "with the bar shown" : "with the bar hidden");
        ASSERT_NO_FATAL_FAILURE(barByClick(*room, barShown));
        ASSERT_TRUE(atEnd());
        ui::Point at;
        for (int drag = 1; drag <= 3; ++drag) {
            SCOPED_TRACE(drag);
            ASSERT_TRUE(topLineText(*room, at)) << "no line's text in view";
            const double before = table.contentOffset().y;
            dragPointer(at, ui::Point{at.x, at.y + 120}, 0.8, 16);
            pass(3);
            EXPECT_EQ(room->isShowInputView(), barShown);
            EXPECT_LT(table.contentOffset().y, before - 60) << "the list did not stay where the drag put it";
            if (table.contentOffset().y <= table.minimumContentOffset().y + 1) break;
        }
        writePicture(shownPicture(), "window-room-chat-drag", barShown ? "bar-shown" : "bar-hidden");
    }
}

// A mouse rests before it moves and eases in: such drags read back and leave the bar as it was.
TEST_F(RoomChatDragWindowTest, AnEasedDragOrOneAfterARestLeavesTheBarAsItWas) {
    LMNewMediaViewController* room = nullptr;
    ASSERT_NO_FATAL_FAILURE(enterWithThirtyLines(room));
    ui::TableView& table = *room->publicTableView();
    // The pointer's path, 120 points down: (seconds since the last step, offset). Eased in, it
    // passes the drag's 10 points only after the line has been handed the touch-down (at
    // 0.15 s).
    using Path = std::vector<std::pair<double, double>>;
    Path eased{{0.05, 1.3}, {0.05, 5.2}, {0.06, 11.1}};
    for (int i = 4; i <= 16; ++i) eased.push_back({0.05, 120 * (1 - std::cos(M_PI * i / 16)) / 2});
    Path afterRest(6, {0.05, 0.0});  // 0.3 s still
    for (int i = 1; i <= 16; ++i) afterRest.push_back({0.05, 7.5 * i});
    const std::pair<const char*, Path> paths[] = {{"eased", eased}, {"after a rest of 0.3 s", afterRest}};
    // Each path once with the bar hidden, then once with it shown, the bar set by a click on a
    // line's text before each (the click that brings it takes the list to its end).
    for (const bool barShown : {false, true}) {
        ui::Point at;
        for (const auto& [name, path] : paths) {
            SCOPED_TRACE(std::string(name) + (barShown ? ", bar shown" : ", bar hidden"));
            ASSERT_NO_FATAL_FAILURE(barByClick(*room, barShown));
            ASSERT_TRUE(topLineText(*room, at)) << "no line's text in view";
            const double before = table.contentOffset().y;
            x().moveTo(at);
            x().press();
            handled();
            for (const auto& [wait, d] : path) {
                pass(wait);
                x().moveTo(ui::Point{at.x, at.y + d});
                handled();
            }
            x().release();
            handled();
            pass(3);
            EXPECT_EQ(room->isShowInputView(), barShown);
            EXPECT_LT(table.contentOffset().y, before - 60) << "the list did not stay where the drag put it";
        }
    }
}

}  // namespace
