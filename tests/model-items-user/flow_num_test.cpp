// Traffic counters: counting only on mobile data, on the main thread; day and month
// rollovers with every counter of the period starting again together; kilobyte texts;
// the archive written at every change.
#include "LumoraModel/model/LMFlowNumItem.h"
#include "LumoraModel/model/LMUitily.h"
#include "platform/foundation/RunLoop.h"

#include "tests/model-items-user/ItemsTestSupport.h"
#include "tests/model-utilities/TimeZone.h"

#include <gtest/gtest.h>

#include <thread>

using model_test::InstalledItemsFake;
using model_test::ScopedTimeZone;
using model_test::TestHome;
using model_test::localTime;

namespace {

// Drives a traffic counter item with a clock the tests move by hand. The item gets a callback that
// reads `now` whenever it is asked, so assigning `now` is enough to cross a day or month boundary.
// Counting calls only queue their work, so the count helpers make the call and then drain the main
// run loop before a test looks at the result. The mobile-data flag sits on the shared LMUitily
// object, so the constructor turns it on and the destructor turns it off for later tests. Results
// are read from the item's fields or from the archive under the test home.
class FlowNumTest : public ::testing::Test {
protected:
    FlowNumTest() {
        LMUitily::defaultUitily().setIsWWANStatu(true);
        item = std::make_shared<LMFlowNumItem>([this] { return now; });
        services->setFlowNumItem(item);
    }
    ~FlowNumTest() override { LMUitily::defaultUitily().setIsWWANStatu(false); }

    // Counts on the calling thread as the other threads do, then lets the main loop run.
    void countPic(int64_t bytes) {
        item->addFlowNumPic(bytes);
        foundation::RunLoop::main().runUntilIdle();
    }
    void countAudio(int32_t bytes) {
        item->addFlowNumAudio(bytes);
        foundation::RunLoop::main().runUntilIdle();
    }
    void countVideo(int32_t bytes) {
        item->addFlowNumVideo(bytes);
        foundation::RunLoop::main().runUntilIdle();
    }

    // Reads the stored copy back from the archive, so a test can tell what was written from what
    // the live item holds in memory. Callers check for null first.
    std::shared_ptr<LMFlowNumItem> archived() {
        return LMUitily::defaultUitily().localFlowNumItem().objectAs<LMFlowNumItem>();
    }

    // Has to stay ahead of `now`: members are built in declaration order, and the localTime call
    // that fills `now` must already see UTC.
    ScopedTimeZone zone{"UTC"};
    TestHome home;
    InstalledItemsFake services;
    LMFlowNumItem::Date now = localTime(2013, 5, 20, 10, 0, 0);
    // Filled in the constructor body, when every other member exists. The clock callback captures
    // `this`, so the item must not ask for the time after the fixture is gone.
    std::shared_ptr<LMFlowNumItem> item;
};

TEST_F(FlowNumTest, CountsOnMobileDataOnTheMainThread) {
    item->addFlowNumPic(300);
    item->addFlowNumAudio(200);
    item->addFlowNumVideo(100);
    EXPECT_EQ(item->todayFlowNum, 0) << "nothing is added before the main loop runs";
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(item->todayFlowNum, 600);
    EXPECT_EQ(item->monthFlowNum, 600);
    EXPECT_EQ(item->todayFlowNumPic, 300);
    EXPECT_EQ(item->todayFlowNumAudio, 200);
    EXPECT_EQ(item->todayFlowNumVideo, 100);
    EXPECT_EQ(item->todayFlowNumText, 0);

    // From another thread, as the download queue counts.
    std::thread worker([this] { item->addFlowNumPic(1000); });
    // Joining before the loop runs guarantees that the worker's count is already queued when
    // runUntilIdle starts; otherwise the loop could go idle too early.
    worker.join();
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(item->todayFlowNumPic, 1300);

    const auto stored = archived();
    ASSERT_NE(stored, nullptr);
    // The archive holds both rounds: 300 + 200 + 100 from the first and 1000 from the worker make
    // 1600.
    EXPECT_EQ(stored->todayFlowNum, 1600);
    EXPECT_EQ(stored->todayDate, "2013-05-20");
    EXPECT_EQ(stored->monthDate, "2013-05");
}

TEST_F(FlowNumTest, OtherNetworksAreNotCountedAndWriteNothing) {
    LMUitily::defaultUitily().setIsWWANStatu(false);
    countPic(500);
    countAudio(500);
    EXPECT_EQ(item->todayFlowNum, 0);
    EXPECT_EQ(item->monthFlowNum, 0);
    EXPECT_FALSE(std::filesystem::exists(home.home() / "Documents" / "path_flowNumItem"));
}

TEST_F(FlowNumTest, EveryDayCounterStartsAgainOnANewDay) {
    countAudio(500);
    countVideo(700);
    countPic(100);
    // One second past midnight is a new day in the same month, so only the day counters may
    // restart.
    now = localTime(2013, 5, 21, 0, 0, 1);
    countPic(40);
    EXPECT_EQ(item->todayDate, "2013-05-21");
    // The count that notices the new day is itself kept: the day restarts at 0 and then takes the
    // 40 bytes.
    EXPECT_EQ(item->todayFlowNum, 40);
    EXPECT_EQ(item->todayFlowNumPic, 40);
    EXPECT_EQ(item->todayFlowNumAudio, 0) << "yesterday's audio must not show as today's";
    EXPECT_EQ(item->todayFlowNumVideo, 0);
    // The month goes on.
    EXPECT_EQ(item->monthFlowNum, 1340);
    // The month spans both days: 500 audio + 700 video + 100 and 40 picture bytes give the total
    // of 1340, and the pictures alone give 140.
    EXPECT_EQ(item->monthFlowNumAudio, 500);
    EXPECT_EQ(item->monthFlowNumPic, 140);

    // Two counts on the same new day add up.
    countAudio(5);
    countAudio(6);
    EXPECT_EQ(item->todayFlowNumAudio, 11);
    EXPECT_EQ(item->todayFlowNum, 51);
}

TEST_F(FlowNumTest, MonthAndYearEndsStartBothPeriods) {
    struct Case {
        const char* name;
        LMFlowNumItem::Date before, after;
        const char* day;
        const char* month;
    };
    const Case cases[] = {
        {"month end", localTime(2013, 1, 31, 23, 59, 59), localTime(2013, 2, 1, 0, 0, 0), "2013-02-01", "2013-02"},
        {"leap day", localTime(2012, 2, 29, 12, 0, 0), localTime(2012, 3, 1, 12, 0, 0), "2012-03-01", "2012-03"},
        {"year end", localTime(2013, 12, 31, 23, 0, 0), localTime(2014, 1, 1, 1, 0, 0), "2014-01-01", "2014-01"},
        {"same day of the next month", localTime(2013, 4, 10, 8, 0, 0), localTime(2013, 5, 10, 8, 0, 0), "2013-05-10",
         "2013-05"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        now = c.before;
        // A new item for each case is built while `now` is still the earlier date, so it starts in
        // the old period with zero counters and nothing carries over from the previous case.
        item = std::make_shared<LMFlowNumItem>([this] { return now; });
        services->setFlowNumItem(item);
        countVideo(2000);
        countAudio(1000);
        now = c.after;
        // Only pictures are counted after the boundary, so the video and audio counters can reach
        // 0 only by being reset along with the totals, not by being counted again.
        countPic(10);
        EXPECT_EQ(item->todayDate, c.day);
        EXPECT_EQ(item->monthDate, c.month);
        EXPECT_EQ(item->todayFlowNum, 10);
        EXPECT_EQ(item->monthFlowNum, 10);
        EXPECT_EQ(item->todayFlowNumVideo, 0);
        EXPECT_EQ(item->monthFlowNumVideo, 0);
        EXPECT_EQ(item->monthFlowNumAudio, 0);
        EXPECT_EQ(item->monthFlowNumPic, 10);
    }
}

TEST_F(FlowNumTest, RefreshStartsDuePeriodsAndWritesOnlyThen) {
    countAudio(3000);
    const auto file = home.home() / "Documents" / "path_flowNumItem";
    // Removing the archive that countAudio wrote makes the file's presence afterwards proof that
    // refreshAllNum itself wrote it.
    std::filesystem::remove(file);
    item->refreshAllNum();
    EXPECT_FALSE(std::filesystem::exists(file)) << "nothing was due";
    EXPECT_EQ(item->todayFlowNumAudio, 3000);

    now = localTime(2013, 5, 22, 9, 0, 0);
    // No count and no loop run happen here: refreshAllNum changes the fields and writes the
    // archive before it returns.
    item->refreshAllNum();
    EXPECT_EQ(item->todayDate, "2013-05-22");
    EXPECT_EQ(item->todayFlowNum, 0);
    EXPECT_EQ(item->todayFlowNumAudio, 0);
    EXPECT_EQ(item->monthFlowNumAudio, 3000);
    ASSERT_NE(archived(), nullptr);
    EXPECT_EQ(archived()->todayFlowNum, 0);

    // The first of June starts a new day and a new month at once, so the 3000 audio bytes kept
    // through the day change now go too.
    now = localTime(2013, 6, 1, 9, 0, 0);
    item->refreshAllNum();
    EXPECT_EQ(item->monthDate, "2013-06");
    EXPECT_EQ(item->monthFlowNum, 0);
    EXPECT_EQ(item->monthFlowNumAudio, 0);
}

TEST_F(FlowNumTest, KilobyteTexts) {
    struct Case {
        int64_t bytes;
        const char* text;
    };
    // Whole kilobytes are rounded down: 1023 / 1024 gives 0, 2047 / 1024 gives 1, and 10 * 1024 *
    // 1024 bytes give 10240.
    for (const Case c : {Case{1023, "0"}, Case{1024, "1"}, Case{2047, "1"}, Case{0, "0"}, Case{10 * 1024 * 1024, "10240"}}) {
        SCOPED_TRACE(c.bytes);
        item->todayFlowNumPic = c.bytes;
        item->monthFlowNumPic = c.bytes;
        EXPECT_EQ(item->todayFlowNumPicString(), c.text);
        EXPECT_EQ(item->monthFlowNumPicString(), c.text);
    }
}

TEST_F(FlowNumTest, MediaTextsIncludeTheOpenMobilePeriod) {
    item->todayFlowNum = item->monthFlowNum = 4096;
    item->todayFlowNumAudio = item->monthFlowNumAudio = 1024;
    item->todayFlowNumVideo = item->monthFlowNumVideo = 2048;
    item->todayFlowNumPic = 1024;
    // The open period holds 1024 audio and 3072 video bytes not yet in the counters. The total
    // becomes 4096 + 1024 + 3072 = 8192, shown as 8; audio is 2048, shown as 2; video is 5120,
    // shown as 5. Pictures take no share and stay at 1.
    services->setOpenPeriod(1024, 3072);
    EXPECT_EQ(item->todayFlowNumString(), "8");
    EXPECT_EQ(item->monthFlowNumString(), "8");
    EXPECT_EQ(item->todayFlowNumAudioString(), "2");
    EXPECT_EQ(item->todayFlowNumVideoString(), "5");
    EXPECT_EQ(item->monthFlowNumVideoString(), "5");
    EXPECT_EQ(item->todayFlowNumPicString(), "1");

    // Off mobile data the open period is left out, so the texts fall back to the stored counters:
    // 4096 gives 4 and 2048 gives 2.
    LMUitily::defaultUitily().setIsWWANStatu(false);
    EXPECT_EQ(item->todayFlowNumString(), "4");
    EXPECT_EQ(item->todayFlowNumVideoString(), "2");
}

TEST_F(FlowNumTest, DescriptionListsEveryCounter) {
    // Two distinct values among zeros show that each lands behind its own label. The dates are
    // present without any count, since a new item already carries the current day and month.
    item->todayFlowNum = 1;
    item->monthFlowNumAudio = 10;
    EXPECT_EQ(item->description(),
              "LMFlowNumItem todayFlowNum-1\nmonthFlowNum-0\ntodayFlowNumPic-0\nmonthFlowNumPic-0\n"
              "todayFlowNumText-0\nmonthFlowNumText-0\ntodayFlowNumVideo-0\nmonthFlowNumVideo-0\n"
              "todayFlowNumAudio-0\nmonthFlowNumAudio-10\ntodayDate-2013-05-20\nmonthDate-2013-05");
}

}  // namespace
