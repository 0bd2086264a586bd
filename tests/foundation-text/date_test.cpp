/*
 * Checks formatDate and parseDate in fixed time zones, with instants given as seconds since 1970.
 * The fixture sets TZ for the whole process before each test and puts it back afterwards, and a
 * test may switch zones in between. The expected texts therefore depend on the zone in force at
 * the moment of the call.
 */
#include "platform/foundation/Date.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace foundation {
namespace {

std::chrono::system_clock::time_point at(long long secondsSinceEpoch) {
    return std::chrono::system_clock::from_time_t(static_cast<std::time_t>(secondsSinceEpoch));
}

// Runs each test in a fixed zone, given as a POSIX TZ rule so no zone database is needed.
class DateTest : public testing::Test {
protected:
    void useZone(const char* tz) {
        setenv("TZ", tz, 1);
        // Makes the C library take up the new value of TZ.
        tzset();
    }
    void SetUp() override {
        // The text is copied before useZone runs, because setenv may invalidate the pointer that
        // getenv returned.
        const char* old = std::getenv("TZ");
        if (old) savedTz_ = old;
        // The sign in a POSIX rule is the reverse of the usual one: -8 means eight hours ahead of
        // UTC.
        useZone("CST-8");  // UTC+8 all year
    }
    void TearDown() override {
        if (savedTz_) setenv("TZ", savedTz_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    // Empty if TZ was not set at all, in which case TearDown removes it again instead of setting
    // an empty value.
    std::optional<std::string> savedTz_;
};

TEST_F(DateTest, FormatsInTheLocalZone) {
    const auto morning = at(1367802303);  // 2013-05-06 01:05:03 UTC
    // 01:05:03 UTC is 09:05:03 here. A single letter drops the leading zero, text between quotes
    // is copied, and two quotes in a row stand for one.
    struct Case {
        std::string_view pattern;
        const char* text;
    } cases[] = {
        {date_format::kDateTime, "2013-05-06 09:05:03"},
        {date_format::kDay, "2013-05-06"},
        {date_format::kMonth, "2013-05"},
        {date_format::kYear, "2013"},
        {date_format::kTime, "09:05:03"},
        {"yy/M/d H:m:s", "13/5/6 9:5:3"},
        {"'at' HH'h' ''mm''", "at 09h '05'"},
        {"yyyyMMdd", "20130506"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatDate(morning, c.pattern), c.text) << c.pattern;
    // Sub-second parts do not round up.
    EXPECT_EQ(formatDate(morning + std::chrono::milliseconds(999), date_format::kTime), "09:05:03");
}

TEST_F(DateTest, DayTextsChangeAtLocalMidnight) {
    // Local midnight is 1388505600, or 16:00 UTC. The two instants lie 30 seconds on either side,
    // so in UTC both fall on 31 December.
    EXPECT_EQ(formatDate(at(1388505570), date_format::kDateTime), "2013-12-31 23:59:30");
    EXPECT_EQ(formatDate(at(1388505630), date_format::kDateTime), "2014-01-01 00:00:30");
    EXPECT_NE(formatDate(at(1388505570), date_format::kDay), formatDate(at(1388505630), date_format::kDay));
    useZone("UTC0");
    EXPECT_EQ(formatDate(at(1388505570), date_format::kDay), formatDate(at(1388505630), date_format::kDay));
}

TEST_F(DateTest, TimesBefore1970RoundDown) {
    useZone("UTC0");
    EXPECT_EQ(formatDate(at(-1), date_format::kDateTime), "1969-12-31 23:59:59");
    // Half a second before 1970 belongs to the second before it. Cutting the fraction off towards
    // zero would give 1970-01-01 00:00:00.
    EXPECT_EQ(formatDate(at(0) - std::chrono::milliseconds(500), date_format::kDateTime), "1969-12-31 23:59:59");
    EXPECT_EQ(formatDate(at(-2208988800LL), date_format::kDay), "1900-01-01");
}

TEST_F(DateTest, UnsupportedPatternsGiveNothing) {
    // Names of days and months, the 12-hour clock, an unclosed quote and too many letters in a
    // field. The whole pattern is refused; no part of it is formatted.
    for (std::string_view pattern : {"EEE", "yyyy-MMM", "hh:mm a", "'open", "yyyyy", "ddd"}) {
        EXPECT_EQ(formatDate(at(0), pattern), "") << pattern;
        EXPECT_EQ(parseDate("2013", pattern), std::nullopt) << pattern;
    }
}

TEST_F(DateTest, ParsesWhatItFormats) {
    const auto morning = at(1367802303);
    for (std::string_view pattern : {date_format::kDateTime, std::string_view("yyyyMMddHHmmss")})
        EXPECT_EQ(parseDate(formatDate(morning, pattern), pattern), morning) << pattern;
    // 1367769600 is 16:00 UTC on 5 May, which is 00:00 on 6 May at UTC+8.
    EXPECT_EQ(parseDate("2013-05-06", date_format::kDay), at(1367769600));  // local midnight
    EXPECT_EQ(parseDate("2013-5-6", date_format::kDay), at(1367769600));   // unpadded fields read
    // A pattern without a day reads as the first of the month.
    EXPECT_EQ(parseDate("2013-05", date_format::kMonth), parseDate("2013-05-01", date_format::kDay));
}

TEST_F(DateTest, RefusesTextsThatDoNotFit) {
    // Days are checked against the month and the leap year, and the whole text must be used up: a
    // trailing x or a five-digit year is refused.
    for (const char* text : {"", "2013-02-29", "2012-02-30", "2013-13-01", "2013-00-10", "2013-04-31", "2013-05-06x",
                             "2013/05/06", "20130-05-06", "2013-05-", "-2013-05-06"})
        EXPECT_EQ(parseDate(text, date_format::kDay), std::nullopt) << text;
    EXPECT_NE(parseDate("2012-02-29", date_format::kDay), std::nullopt);
    // Hour 24, minute 60 and second 60 are out of range and do not roll over; the last text lacks
    // its seconds.
    for (const char* text : {"2013-05-06 24:00:00", "2013-05-06 23:60:00", "2013-05-06 23:59:60", "2013-05-06 1:2"})
        EXPECT_EQ(parseDate(text, date_format::kDateTime), std::nullopt) << text;
}

TEST_F(DateTest, RepeatedHourReadsAsTheEarlierInstant) {
    // Five hours behind UTC, with daylight time from the second Sunday in March to the first
    // Sunday in November, which in 2013 was the 3rd.
    useZone("EST5EDT,M3.2.0,M11.1.0");
    // 01:30 on 3 November 2013 happened at 05:30 UTC (daylight time) and again at 06:30 UTC.
    EXPECT_EQ(formatDate(at(1383456600), date_format::kTime), "01:30:00");
    EXPECT_EQ(formatDate(at(1383460200), date_format::kTime), "01:30:00");
    // Both instants above print as 01:30:00, so the text alone cannot tell them apart; the parser
    // has to settle on the first.
    EXPECT_EQ(parseDate("2013-11-03 01:30:00", date_format::kDateTime), at(1383456600));
    // Noon is 16:00 UTC here, as daylight time is four hours behind.
    EXPECT_EQ(parseDate("2013-07-01 12:00:00", date_format::kDateTime), at(1372694400));  // daylight time
}

}  // namespace
}  // namespace foundation
