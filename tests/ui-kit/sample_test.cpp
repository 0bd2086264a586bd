// The sample screen driven headless the way a person uses it: scroll the list, open a
// room and come back, type into the chat field with the keyboard up, open the alert and
// answer it; the screen is written to PNG files on the way.
#include "SampleScreen.h"

#include "platform/ui/Keyboard.h"
#include "platform/ui/TestDriver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

using namespace ui;

namespace {

int channel(uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

TEST(SampleScreenTest, ADrivenSessionAndItsPictures) {
    auto s = sample::make();
    TestDriver driver(s.window);
    EXPECT_EQ(driver.navigationTitles(), (std::vector<std::string>{"直播间"}));
    ASSERT_TRUE(driver.findByText("房间 1"));
    EXPECT_TRUE(driver.findByText("直播间")) << "the navigation bar's title";
    const std::string first = driver.snapshot("ui-kit-sample-list");
    ASSERT_FALSE(first.empty());
    std::printf("sample screen written to %s\n", first.c_str());

    // A flick goes far down the list on recycled cells.
    driver.drag(Point{160, 400}, Point{160, 120}, 0.12, 6);
    driver.advance(5);
    EXPECT_GT(s.list->table->contentOffset().y, 500);
    EXPECT_LE(s.list->cellsMade, 12);
    EXPECT_EQ(driver.findByText("房间 1"), nullptr);

    // A room opens and the back button returns.
    ASSERT_TRUE(driver.tapRow(*s.list->table, IndexPath{0, 41}));
    driver.advance(1);
    EXPECT_EQ(driver.navigationTitles(), (std::vector<std::string>{"直播间", "房间 42"}));
    EXPECT_TRUE(driver.findByText("欢迎来到房间 42"));
    ASSERT_TRUE(driver.tap(*driver.findByTitle("直播间")));
    driver.advance(1);
    EXPECT_EQ(driver.topViewController(), s.list.get());
    EXPECT_FALSE(s.list->table->indexPathForSelectedRow().has_value()) << "deselected on selection";

    // Typing with the keyboard up; the field's delegate keeps the line to 20 units.
    ASSERT_TRUE(driver.typeInto(*s.list->chatField, "大家好，今天的节目真精彩！我们一起来聊聊吧"));
    EXPECT_EQ(foundation::utf16Length(s.list->chatField->text()), sample::RoomList::kMaxLength);
    driver.advance(1);
    EXPECT_EQ(s.window->keyboard().frame(), Rect(0, 480 - Keyboard::kHeight, 320, Keyboard::kHeight));
    const std::string typing = driver.snapshot("ui-kit-sample-keyboard");
    ASSERT_FALSE(typing.empty());
    driver.pressReturn();
    ASSERT_EQ(s.list->sent.size(), 1u);
    EXPECT_EQ(s.list->chatField->text(), "");

    // The alert.
    s.list->chatField->resignFirstResponder();
    ASSERT_TRUE(driver.tap(*driver.findByTitle("离开")));
    driver.advance(1);
    ASSERT_TRUE(driver.visibleAlert());
    EXPECT_EQ(driver.visibleAlert()->tag(), sample::RoomList::kAlertTag);
    const std::string alert = driver.snapshot("ui-kit-sample-alert");
    ImagePtr picture = Image::fromFile(alert);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), (Size{320, 480}));
    // The alert box is light in the middle; the dimmed list around it is darker than it.
    const uint32_t middle = picture->pixel(160, 240), edge = picture->pixel(5, 300);
    EXPECT_GT(channel(middle, 8), 200);
    EXPECT_LT(channel(edge, 8), channel(middle, 8));
    ASSERT_TRUE(driver.tapAlertButton("确定"));
    EXPECT_EQ(s.list->alertAnswers, (std::vector<int>{1}));
    EXPECT_EQ(driver.visibleAlert(), nullptr);

    // The same screen at scale 2.
    TestDriver sharp(s.window, 2);
    ImagePtr twice = sharp.host().render();
    EXPECT_EQ(twice->pixelWidth(), 640);
    EXPECT_EQ(twice->pixelHeight(), 960);
    s.window->setRootViewController(nullptr);
}

}  // namespace
