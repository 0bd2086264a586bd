// Date texts in the local time zone.
#include "LumoraModel/model/LMDateCategory.h"

#include "tests/model-utilities/TimeZone.h"

#include <gtest/gtest.h>

using model_test::ScopedTimeZone;
using model_test::localTime;

namespace {

TEST(DateCategory, FixedFormatsInTheLocalZone) {
    // The zone must be in place before localTime runs, because mktime reads the wall-clock time in
    // the current TZ. It stays for the whole test, so the formatters work in the same zone.
    ScopedTimeZone zone("Asia/Shanghai");
    // Month, day, hour, minute and second are single digits, so a missing leading zero would show
    // in the texts.
    const auto morning = localTime(2013, 1, 5, 9, 5, 3);
    EXPECT_EQ(LMDateCategory::dateString(morning), "2013-01-05 09:05:03");
    EXPECT_EQ(LMDateCategory::timeString(morning), "09:05:03");
    EXPECT_EQ(LMDateCategory::dateDayString(morning), "2013-01-05");
    EXPECT_EQ(LMDateCategory::dateMonthString(morning), "2013-01");
    EXPECT_EQ(LMDateCategory::datYearString(morning), "2013");
    EXPECT_EQ(LMDateCategory::timeString(localTime(2013, 1, 5, 23, 0, 0)), "23:00:00");
}

TEST(DateCategory, SameDayFollowsLocalMidnight) {
    struct Case {
        std::chrono::system_clock::time_point a, b;
        bool same;
    };
    const char* zones[] = {"Asia/Shanghai", "America/New_York"};
    for (const char* name : zones) {
        SCOPED_TRACE(name);
        ScopedTimeZone zone(name);
        // The cases are built inside the loop, after the zone is set, since the same wall-clock
        // time is another instant in each zone. The first pair is one minute apart across
        // midnight; the second spans almost 24 hours within one day.
        const Case cases[] = {
            {localTime(2013, 6, 1, 23, 59, 30), localTime(2013, 6, 2, 0, 0, 30), false},
            {localTime(2013, 6, 1, 0, 0, 0), localTime(2013, 6, 1, 23, 59, 59), true},
            {localTime(2013, 12, 31, 23, 59, 59), localTime(2014, 1, 1, 0, 0, 0), false},
        };
        for (const Case& c : cases) EXPECT_EQ(LMDateCategory::isSameDay(c.a, c.b), c.same);
    }
    // The same instant is one day in Shanghai and two in New York.
    const auto instant = [] {
        // The UTC zone lasts until both instants are made, and then the previous TZ returns.
        ScopedTimeZone utc("UTC");
        return std::make_pair(localTime(2013, 6, 1, 15, 0, 0), localTime(2013, 6, 1, 17, 0, 0));
    }();
    {
        ScopedTimeZone zone("Asia/Shanghai");  // 23:00 and 01:00 next day
        EXPECT_FALSE(LMDateCategory::isSameDay(instant.first, instant.second));
    }
    {
        ScopedTimeZone zone("America/New_York");  // 11:00 and 13:00
        EXPECT_TRUE(LMDateCategory::isSameDay(instant.first, instant.second));
    }
}

TEST(DateCategory, CurrentDay) {
    const auto now = std::chrono::system_clock::now();
    EXPECT_TRUE(LMDateCategory::isCurrentDay(now));
    // Going back 49 hours leaves the current day even when a clock change makes a day 25 hours
    // long.
    EXPECT_FALSE(LMDateCategory::isCurrentDay(now - std::chrono::hours(49)));
}

}  // namespace
