/*
 * Drives the tracker that resends unanswered requests, on a clock the tests step by hand, so many
 * seconds of waiting pass without real delay. Requests go in through AddNeedReplyPack, the
 * tracker's two workers decide when they are due, and the resends come back through SendStoredPack
 * into a recording service stamped with virtual time. Tests advance the clock and then compare
 * what was recorded. The workers must have settled on the clock before a start time is read,
 * otherwise the measured intervals would be off.
 */
#include "omgSDK/NeedReplyPackMng.h"
#include "omgSDK/OMGKernelService.h"
#include "tests/omgsdk/CountingKernelClock.h"
#include "tests/support/ProcessCounts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace {

// Records the resends handed back to the send path, with their virtual time.
class RecordingService : public IOKernelService {
public:
    explicit RecordingService(IKernelClock& clock) : clock_(clock) {}
    struct Sent {
        uint16_t sequence;
        uint64_t atMs;
    };
    int SendPack(int, int, const char*, int, int, int, int, uint16_t) override { return 0; }
    int SendStoredPack(CSendPack* record) override {
        // Called from a tracker worker while the test thread may read the list, hence the lock.
        // Only the sequence and the time are kept, so nothing depends on how long the record
        // lives.
        std::lock_guard<std::mutex> lock(mutex_);
        sent_.push_back({record->sequence, clock_.NowMs()});
        return 1;
    }
    int Start() override { return 1; }
    int Stop() override { return 0; }
    // Returns a copy taken under the lock, which a test can walk while workers go on recording.
    std::vector<Sent> sent() {
        std::lock_guard<std::mutex> lock(mutex_);
        return sent_;
    }

private:
    IKernelClock& clock_;
    std::mutex mutex_;
    std::vector<Sent> sent_;
};

// The stepped clock, counting the workers' waits: one wait per pass.
using CountingClock = omgtest::CountingKernelClock<CManualKernelClock>;

// A timeout of 5 makes a request due 6 s after its last send, since more than 5 whole seconds must
// have passed. With two resends left it goes out at about 6 s and 12 s.
CSendPack Request(uint16_t sequence) {
    CSendPack request;
    request.sequence = sequence;
    request.needReply = 1;
    request.timeout = 5;
    request.resendsLeft = 2;
    request.payload = {0xF4, 0x01};
    return request;
}

class ReplyTracking : public ::testing::Test {
protected:
    // Declaration order matters: the service and the tracker both use the clock. Members are
    // destroyed in reverse, so the tracker goes first, while the service and clock still exist.
    CManualKernelClock clock;
    RecordingService service{clock};
    CNeedReplyPackMng tracker{&service, &clock};
    uint64_t start = 0;

    void SetUp() override {
        tracker.Start();
        // Waits for the new workers to come to rest on the clock before the start time is taken.
        clock.Settle();
        start = clock.NowMs();
    }
};

TEST_F(ReplyTracking, UnansweredRequestIsResentTwiceSixSecondsApartThenForgotten) {
    CSendPack request = Request(300);
    tracker.AddNeedReplyPack(&request);

    // One 100 ms pass short of the 6 s mark.
    clock.Advance(5900);
    EXPECT_TRUE(service.sent().empty()) << "not due before 6 whole seconds";
    // Runs to 35.9 s, far beyond the second resend, so an unwanted third one would show up.
    clock.Advance(30000);

    const auto sent = service.sent();
    ASSERT_EQ(sent.size(), 2u);
    // Each falls due at the checker's pass 6 s after the last send; the resend worker
    // takes it on the same pass or the next one.
    EXPECT_EQ(sent[0].sequence, 300);
    EXPECT_GE(sent[0].atMs - start, 6000u);
    EXPECT_LE(sent[0].atMs - start, 6100u);
    EXPECT_GE(sent[1].atMs - start, 12000u);
    EXPECT_LE(sent[1].atMs - start, 12100u);
    EXPECT_EQ(tracker.WaitingCount(), 0u) << "forgotten once its resends are used";
}

TEST_F(ReplyTracking, RemovedRequestsAreNotResentAndUnknownNumbersChangeNothing) {
    CSendPack answered = Request(1);
    CSendPack waiting = Request(2);
    tracker.AddNeedReplyPack(&answered);
    tracker.AddNeedReplyPack(&waiting);
    // Request 1 is removed halfway to its due time. The further 4 s bring the clock to 7 s, past
    // the 6 s at which request 2 falls due.
    clock.Advance(3000);
    tracker.RemovePack(1);
    tracker.RemovePack(999);
    clock.Advance(4000);

    const auto sent = service.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].sequence, 2);
}

TEST_F(ReplyTracking, RequestsDueTogetherGoOutInSequenceOrderOnePerPass) {
    // Added out of order and including the largest 16-bit number, so neither insertion order nor a
    // signed comparison would give the expected result.
    for (uint16_t sequence : {40, 7, 65535, 12}) {
        CSendPack request = Request(sequence);
        request.resendsLeft = 1;
        tracker.AddNeedReplyPack(&request);
    }
    // Four sends at 100 ms intervals starting near 6 s are over well before 7 s.
    clock.Advance(7000);
    const auto sent = service.sent();
    ASSERT_EQ(sent.size(), 4u);
    const uint16_t expected[] = {7, 12, 40, 65535};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(sent[i].sequence, expected[i]);
        if (i > 0) {
            EXPECT_EQ(sent[i].atMs - sent[i - 1].atMs, 100u);
        }
    }
}

TEST_F(ReplyTracking, StopJoinsBothWorkersAndDropsWhatWaits) {
    CSendPack request = Request(5);
    tracker.AddNeedReplyPack(&request);
    EXPECT_EQ(clock.Participants(), 2);
    tracker.Stop();
    EXPECT_EQ(clock.Participants(), 0) << "both workers ended before Stop returned";
    EXPECT_EQ(tracker.WaitingCount(), 0u);
    clock.Advance(20000);
    EXPECT_TRUE(service.sent().empty());
    tracker.RemovePack(5);  // a late reply finds nothing
}

TEST_F(ReplyTracking, RestartsDoNotPileUpWorkers) {
    // SetUp has already started the workers; they are stopped first so that the baseline thread
    // count does not include them.
    tracker.Stop();
    const int threadsBefore = process_counts::threadCount();
    for (int cycle = 0; cycle < 200; ++cycle) {
        tracker.Start();
        ASSERT_EQ(clock.Participants(), 2) << "cycle " << cycle;
        tracker.Stop();
    }
    EXPECT_EQ(clock.Participants(), 0);
    EXPECT_EQ(process_counts::threadCountSettledAt(threadsBefore), threadsBefore);

    // After a restart exactly one checker and one resend worker serve the manager.
    tracker.Start();
    clock.Settle();
    const uint64_t restart = clock.NowMs();
    CSendPack request = Request(8);
    // A single resend makes the expected count exactly one.
    request.resendsLeft = 1;
    tracker.AddNeedReplyPack(&request);
    clock.Advance(7000);
    const auto sent = service.sent();
    ASSERT_EQ(sent.size(), 1u);
    // Measured from the restart, because the fixture's start time belongs to the earlier run.
    EXPECT_LE(sent[0].atMs - restart, 6100u);
}

TEST(ReplyTrackingIdle, WorkersPassOnlyWhenARequestIsAddedOrFallsDue) {
    // Uses its own clock instead of the fixture's because the waits have to be counted from the
    // very first pass. The stepped clock is reached through inner.
    CountingClock clock;
    RecordingService service{clock};
    CNeedReplyPackMng tracker{&service, &clock};
    tracker.Start();
    clock.inner.Settle();
    EXPECT_EQ(clock.waits, 2) << "one pass each at the start";
    clock.inner.Advance(60000);
    EXPECT_EQ(clock.waits, 2) << "nothing waits: no passes";

    CSendPack request = Request(9);
    tracker.AddNeedReplyPack(&request);
    clock.inner.Settle();
    EXPECT_EQ(clock.waits, 3) << "the checker looks at the new request";
    // The total builds up from 3: two passes at 6 s, two at 12 s and one at 18 s make 8. Advancing
    // 30 s leaves 12 s in which a needless pass would raise it.
    clock.inner.Advance(30000);
    // At 6 s and 12 s a pass of each worker (resend queued, resend sent); at 18 s the
    // checker forgets the request. Then nothing.
    EXPECT_EQ(clock.waits, 8);
    EXPECT_EQ(service.sent().size(), 2u);
    EXPECT_EQ(tracker.WaitingCount(), 0u);
    tracker.Stop();
}

}  // namespace
