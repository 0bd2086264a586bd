// Shared by the screens' readability tests: both checks of ViewChecks.h on the window as it
// stands, its picture written as ui-snapshots/readability-<name>.png.
#pragma once

#include "tests/support/ViewChecks.h"

#include "platform/ui/TestDriver.h"
#include "screenbase/LMBaseViewController.h"

#include <gtest/gtest.h>

#include <string>

namespace readability_test {

// Lets pending work and animations end, writes the picture and expects no finding. The
// service's notices come as strip tips over whatever screen shows, at any moment and for a
// few seconds: the screen is checked once none covers it.
inline void expectReadable(ui::TestDriver& driver, const std::string& name) {
    driver.advance(1);
    for (int step = 0; step < 50 && driver.window().viewWithTag(LMBaseViewController::kStripTipTag); ++step)
        driver.advance(0.1);
    const auto found = lumora::checks::checkReadability(driver.window());
    const std::string picture = driver.snapshot("readability-" + name);
    EXPECT_FALSE(picture.empty()) << name;
    EXPECT_TRUE(found.empty()) << name << " (" << picture << "):\n" << lumora::checks::describe(found);
}

// The checks as the window stands, letting no time pass (for states that last a moment).
inline void expectReadableNow(ui::TestDriver& driver, const std::string& name) {
    const auto found = lumora::checks::checkReadability(driver.window());
    const std::string picture = driver.snapshot("readability-" + name);
    EXPECT_FALSE(picture.empty()) << name;
    EXPECT_TRUE(found.empty()) << name << " (" << picture << "):\n" << lumora::checks::describe(found);
}

}  // namespace readability_test
