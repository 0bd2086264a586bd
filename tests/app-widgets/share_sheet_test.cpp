// The share sheet view: display names of known platforms only, cancel last, and the chosen
// platform (none for cancel) handed over.
#include "widgets/LMShareSheetView.h"
#include "tests/app-widgets/WidgetTestSupport.h"

#include "platform/kits/ShareKit.h"

#include <gtest/gtest.h>

namespace {

using widget_test::WidgetTest;

TEST_F(WidgetTest, ShareSheetListsKnownPlatformsAndHandsOverTheChoice) {
    // Each entry is optional, so that a cancel, which has no platform, can be recorded beside real
    // choices.
    std::vector<std::optional<std::string>> chosen;
    auto sheet = std::make_shared<LMShareSheetView>(
        std::vector<std::string>{kits::ShareKit::kQzone, "nowhere", kits::ShareKit::kWechatSession},
        [&](const std::optional<std::string>& platform) { chosen.push_back(platform); });
    // The unknown "nowhere" is dropped and the order of the rest is kept. Two platforms and the
    // cancel button make three, which puts cancel at index 2.
    EXPECT_EQ(sheet->platforms(), (std::vector<std::string>{"qzone", "wxsession"}));
    ASSERT_EQ(sheet->numberOfButtons(), 3);
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), *kits::ShareKit::displayNameOf("qzone"));
    EXPECT_EQ(sheet->buttonTitleAtIndex(2), "取消");
    EXPECT_EQ(sheet->cancelButtonIndex(), 2);
    sheet->showInView(*window);
    driver->advance(0.5);
    widget_test::expectSnapshotWithContent(*driver, "share-sheet");
    ASSERT_TRUE(driver->tapActionSheetButton(*kits::ShareKit::displayNameOf("wxsession")));
    driver->advance(0.5);
    // The same sheet is shown a second time, after the clock has let the first showing close. Both
    // choices land in one list, the platform first and then the empty value for cancel.
    sheet->showInView(*window);
    driver->advance(0.5);
    ASSERT_TRUE(driver->tapActionSheetButton("取消"));
    EXPECT_EQ(chosen, (std::vector<std::optional<std::string>>{std::string("wxsession"), std::nullopt}));
}

}  // namespace
