/*
 * Checks that an audio session keeps its settings and answers its callers on a thread other than
 * theirs. The tests report interruptions or ask for the record permission, call
 * waitUntilDelivered(), and only then look at what the callbacks noted. Callbacks and test share
 * that record, so it is an atomic or sits behind a mutex. The last test leaves out the wait and
 * relies on the destructor to deliver what is pending.
 */
#include "platform/kits/AudioSession.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using kits::AudioSession;

namespace {

// What a listener heard: the state, the client data and whether it came on the thread
// that made the report.
struct Heard {
    // Guards the fields that record() writes on the session's thread and the test reads on its
    // own.
    std::mutex lock;
    std::vector<uint32_t> states;
    std::vector<void*> clientData;
    bool onCallingThread = false;
    // Set when the object is made, so a Heard must be created on the thread that will report.
    std::thread::id caller = std::this_thread::get_id();
};

// The client data is the Heard itself, so each test chooses where its reports are noted. Storing
// the pointer as well lets the test check that it came through unchanged.
void record(void* clientData, uint32_t state) {
    auto* heard = static_cast<Heard*>(clientData);
    std::lock_guard<std::mutex> guard(heard->lock);
    heard->states.push_back(state);
    heard->clientData.push_back(clientData);
    if (std::this_thread::get_id() == heard->caller) heard->onCallingThread = true;
}

TEST(AudioSession, CategoryAndActivationAreKept) {
    AudioSession session;
    EXPECT_EQ(session.category(), AudioSession::Category::SoloAmbient);
    EXPECT_FALSE(session.isActive());
    EXPECT_TRUE(session.setCategory(AudioSession::Category::Playback));
    EXPECT_TRUE(session.setActive(true));
    EXPECT_EQ(session.category(), AudioSession::Category::Playback);
    EXPECT_TRUE(session.isActive());
    EXPECT_TRUE(session.setActive(false));
    EXPECT_FALSE(session.isActive());
}

TEST(AudioSession, InterruptionsReachTheFirstListenerOnTheSessionsThread) {
    AudioSession session;
    Heard heard[2];
    // Without a listener the report is dropped and not kept for later: after initialising, the
    // listener hears just the two reports made below.
    session.reportInterruption(AudioSession::kBeginInterruption);  // no listener yet
    session.waitUntilDelivered();
    EXPECT_FALSE(session.isInitialized());

    EXPECT_EQ(session.initialize(record, &heard[0]), AudioSession::kNoError);
    // Initialising again changes nothing: the first listener keeps its client data.
    EXPECT_EQ(session.initialize(record, &heard[1]), AudioSession::kAlreadyInitialized);
    EXPECT_TRUE(session.isInitialized());
    session.reportInterruption(AudioSession::kBeginInterruption);
    session.reportInterruption(AudioSession::kEndInterruption);
    session.waitUntilDelivered();

    std::lock_guard<std::mutex> guard(heard[0].lock);
    EXPECT_EQ(heard[0].states, (std::vector<uint32_t>{AudioSession::kBeginInterruption, AudioSession::kEndInterruption}));
    EXPECT_EQ(heard[0].clientData, (std::vector<void*>{&heard[0], &heard[0]}));
    EXPECT_FALSE(heard[0].onCallingThread);
    EXPECT_TRUE(heard[1].states.empty());
}

// The application's use: the listener only raises a flag, which the main thread reads
// while reports keep arriving.
TEST(AudioSession, AFlagRaisedByTheListenerIsSeenByTheMainThread) {
    AudioSession session;
    // Static, so the lambda can use it without a capture and still converts to a plain function
    // pointer, as `record` does.
    static std::atomic<int> raised{0};
    // A static outlives the test, so a repeated run in one process has to start from zero again.
    raised = 0;
    session.initialize([](void*, uint32_t) { raised.fetch_add(1); }, nullptr);
    for (int i = 0; i < 50; ++i) {
        session.reportInterruption(i % 2 ? AudioSession::kEndInterruption : AudioSession::kBeginInterruption);
        (void)raised.load();
    }
    session.waitUntilDelivered();
    // All 50 reports are delivered one by one; 25 begins and 25 ends are not merged.
    EXPECT_EQ(raised.load(), 50);
}

TEST(AudioSession, RecordPermissionIsAnsweredOnAnotherThread) {
    using P = AudioSession::RecordPermission;
    struct Row {
        std::string name;
        P before;
        // In the rows decided before, this is the opposite of the expected answer, so a prompt
        // shown by mistake would change the result.
        bool promptAnswer;
        bool granted;
        P after;
    };
    const std::vector<Row> rows = {
        {"not yet asked, the user allows", P::Undetermined, true, true, P::Granted},
        {"not yet asked, the user refuses", P::Undetermined, false, false, P::Denied},
        {"allowed before: the prompt is not shown", P::Granted, false, true, P::Granted},
        {"refused before: the prompt is not shown", P::Denied, true, false, P::Denied},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AudioSession session;
        session.setRecordPermission(row.before);
        session.setPromptAnswer(row.promptAnswer);
        EXPECT_EQ(session.recordPermission(), row.before);
        std::mutex lock;
        std::vector<bool> answers;
        bool onCallingThread = false;
        const auto caller = std::this_thread::get_id();
        // Both requests are made before any wait, so the second may be queued while the first is
        // still unanswered.
        for (int i = 0; i < 2; ++i) {
            session.requestRecordPermission([&](bool granted) {
                std::lock_guard<std::mutex> guard(lock);
                answers.push_back(granted);
                // Once true it stays true, so one answer on the calling thread is enough to fail.
                onCallingThread = onCallingThread || std::this_thread::get_id() == caller;
            });
        }
        session.waitUntilDelivered();
        std::lock_guard<std::mutex> guard(lock);
        // The second request gets the answer the first one left behind.
        EXPECT_EQ(answers, (std::vector<bool>{row.granted, row.granted}));
        EXPECT_FALSE(onCallingThread);
        EXPECT_EQ(session.recordPermission(), row.after);
    }
}

TEST(AudioSession, AnAnswerWithoutAResponseAndTheSharedSession) {
    AudioSession session;
    // With no response to call, the request must still settle the permission; a new session with
    // nothing set ends as Granted.
    session.requestRecordPermission(nullptr);
    session.waitUntilDelivered();
    EXPECT_EQ(session.recordPermission(), AudioSession::RecordPermission::Granted);
    EXPECT_EQ(&AudioSession::shared(), &AudioSession::shared());
}

// A session destroyed with answers still to come delivers them first.
TEST(AudioSession, DestroyingTheSessionWaitsForItsAnswers) {
    // Declared outside the block so that it outlives the session, whose destructor may still be
    // running answers that use it.
    std::atomic<int> answered{0};
    {
        AudioSession session;
        for (int i = 0; i < 20; ++i) session.requestRecordPermission([&](bool) { answered.fetch_add(1); });
    }
    EXPECT_EQ(answered.load(), 20);
}

}  // namespace
