// Shared by the screens' readability tests: both checks of ViewChecks.h on the window as it
// stands, its picture written as ui-snapshots/readability-<name>.png.
#pragma once

#include "tests/support/ViewChecks.h"

#include "platform/ui/TestDriver.h"

#include <gtest/gtest.h>

#include <string>

namespace readability_test {

// Lets pending work and animations end, writes the picture and expects no finding.
inline void expectReadable(ui::TestDriver& driver, const std::string& name) {
    driver.advance(1);
    const auto found = lumora::checks::checkReadability(driver.window());
    const std::string picture = driver.snapshot("readability-" + name);
    EXPECT_FALSE(picture.empty()) << name;
    EXPECT_TRUE(found.empty()) << name << " (" << picture << "):\n" << lumora::checks::describe(found);
}

}  // namespace readability_test
