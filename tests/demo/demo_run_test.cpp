// Runs lumora-demo against the simulated service and reads what it printed.
#include "tests/support/PeerService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <map>
#include <poll.h>
#include <regex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// POSIX leaves this declaration to the program. RunDemo passes it to posix_spawn, so the demo runs
// with the environment of the test itself.
extern char** environ;

namespace {

using lumora::testing::PeerService;

// What RunDemo returns. exitCode keeps its -1 when the pipe or the spawn fails and when a signal
// ends the demo, so comparing it with 0, 1 or 2 fails in all of those cases.
struct DemoRun {
    int exitCode = -1;  // -1: killed or not started
    std::string output; // stdout and stderr together
};

// Runs the demo with `args`; kills it when it has not ended within `seconds`.
DemoRun RunDemo(const std::vector<std::string>& args, int seconds = 90) {
    DemoRun run;
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 1 and 2 share one pipe, so a single read loop gets both streams.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    // The child has no use for the read end. If it kept a copy, its writes would not fail once the
    // test had closed its own.
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    const std::string demo = lumora::testing::builtProgram("LUMORA_DEMO");
    std::vector<std::string> all{demo};
    all.insert(all.end(), args.begin(), args.end());
    // These pointers borrow the characters held in `all`, so `all` is filled completely first and
    // must stay unchanged until the spawn. A later push_back there could move the strings and
    // leave the pointers dangling.
    std::vector<char*> argv;
    for (auto& arg : all)
        argv.push_back(arg.data());
    // posix_spawn finds the end of the argument list by this null pointer.
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, demo.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end before reading. While it stayed open, read would never
    // report end of file and each run would last until the deadline.
    close(pipeFds[1]);
    // posix_spawn returns an error number instead of setting errno. No child exists here, so there
    // is nothing to reap, only the read end to close.
    if (spawned != 0) {
        close(pipeFds[0]);
        return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    char buffer[4096];
    for (;;) {
        // Computed afresh on each pass, so all the waits share one deadline: 60 s into a 90 s run,
        // poll may wait 30000 ms at most.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            // Put into the output so that a failed check, which prints it, also shows that time
            // ran out.
            run.output += "\n[the demo was killed after " + std::to_string(seconds) + " s]\n";
            break;
        }
        pollfd fd{pipeFds[0], POLLIN, 0};
        // A time-out or an interrupted poll goes back to the top, where the deadline check decides
        // whether to go on.
        if (poll(&fd, 1, int(left.count())) <= 0)
            continue;
        const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
        // Zero means that every write end is closed, normally because the demo ended. A read error
        // ends the loop as well.
        if (got <= 0)
            break;
        run.output.append(buffer, size_t(got));
    }
    close(pipeFds[0]);
    int status = 0;
    // Also needed after the SIGKILL, since a killed child stays a zombie until it is waited for.
    waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    return run;
}

// Searches anywhere in the output, so a pattern needs no match for what a line starts with.
// Literal parentheses and brackets must be escaped.
bool Has(const std::string& output, const std::string& pattern) {
    return std::regex_search(output, std::regex(pattern));
}

class DemoRunTest : public ::testing::Test {
protected:
    // One service is started for the whole suite and shared by its tests. SetUp resets it before
    // each one, so no test inherits what another configured.
    static void SetUpTestSuite() { service_ = new PeerService(); }
    static void TearDownTestSuite() {
        delete service_;
        service_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(service_->started()) << service_->error();
        ASSERT_TRUE(service_->reset().ok);
    }
    void TearDown() override { service_->expectAlive(); }

    static std::string AddressLine() { return service_->addresses().dump(); }

    static PeerService* service_;
};

PeerService* DemoRunTest::service_ = nullptr;

TEST_F(DemoRunTest, ShowsLoginRoomChatGiftsPushAndMediaOfEveryMicrophoneThenLeaves) {
    const DemoRun run = RunDemo({"--service", AddressLine(), "--seconds", "3"});
    const std::string& out = run.output;
    // An assertion, because after a failed run the many checks below would only repeat that one
    // failure.
    ASSERT_EQ(run.exitCode, 0) << out;

    EXPECT_TRUE(Has(out, "account +logged in: user 20001\n")) << out;
    EXPECT_TRUE(Has(out, "account +user 20001 is \"tester\"")) << out;
    EXPECT_TRUE(Has(out, "push +notice: 今晚八点")) << out;
    EXPECT_TRUE(Has(out, "hall +\\d+ rooms in the top list")) << out;
    EXPECT_TRUE(Has(out, "room +entered room 10001 \"欢乐大厅\", token \\d+")) << out;
    EXPECT_TRUE(Has(out, "room +key agreed")) << out;
    // Enciphered lines reach the screen; names come from the room's user list.
    EXPECT_TRUE(Has(out, "chat +Anchor Lin \\(10001\\) -> everyone: Welcome everyone")) << out;
    EXPECT_TRUE(Has(out, "chat +小明 \\(10002\\) -> you \\(20001\\): 你好")) << out;
    // Goes with the next check: the notice must appear and the filtered words must not, so neither
    // printing both nor dropping the line silently passes.
    EXPECT_TRUE(Has(out, "notice +\\[警告\\]：系统过滤")) << "the filtered line is held back:\n" << out;
    EXPECT_FALSE(Has(out, "测试禁词")) << "a filtered line was printed:\n" << out;
    EXPECT_TRUE(Has(out, "gift +Fan Three \\(10003\\) gives 1 x car to Anchor Lin \\(10001\\)")) << out;
    EXPECT_TRUE(Has(out, "flowers +小明 \\(10002\\) gives flowers")) << out;
    EXPECT_TRUE(Has(out, "user +Anchor Lin \\(10001\\) enters the room")) << out;
    EXPECT_TRUE(Has(out, "user +10004 leaves the room")) << out;
    EXPECT_TRUE(Has(out, "chat +you \\(20001\\) -> everyone: 大家好")) << "the demo's own line:\n" << out;
    EXPECT_TRUE(Has(out, "chat +the line went out \\(-1\\)")) << out;
    EXPECT_TRUE(Has(out, "media +media server login: accepted")) << out;

    // One summary per streamed microphone, each with decoded pictures of the size its
    // speaker announced and decoded sound, never more than the service sent.
    const std::map<int, std::pair<int, int>> sizes = {{0, {352, 288}}, {1, {640, 480}}, {2, {352, 288}}};
    // Groups in order: 1 microphone, 2 frames decoded, 3 frames sent, 4 width, 5 height, 6 bytes
    // per picture, 7 audio blocks, 8 PCM bytes, 9 audio frames sent. A new group in the middle
    // shifts the indexes used below.
    const std::regex summary(
        "summary +mic (\\d+): (\\d+) of (\\d+) video frames \\((\\d+)x(\\d+), (\\d+) bytes each\\), (\\d+) audio "
        "blocks \\((\\d+) bytes of PCM\\) for (\\d+) audio frames");
    std::map<int, bool> seen;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), summary); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        const int mic = std::stoi(m[1]);
        const int frames = std::stoi(m[2]), framesSent = std::stoi(m[3]);
        const int width = std::stoi(m[4]), height = std::stoi(m[5]), frameBytes = std::stoi(m[6]);
        const int blocks = std::stoi(m[7]), audioSent = std::stoi(m[9]);
        // Must come before sizes.at(mic), which throws for a microphone not in the table.
        ASSERT_TRUE(sizes.count(mic)) << m.str();
        seen[mic] = true;
        EXPECT_GT(framesSent, 0) << m.str();
        EXPECT_GT(frames, 0) << m.str();
        EXPECT_LE(frames, framesSent) << m.str();
        EXPECT_EQ(std::make_pair(width, height), sizes.at(mic)) << m.str();
        // Three bytes per pixel without row padding: 352 x 288 x 3 = 304128, and 640 x 480 x 3 =
        // 921600.
        EXPECT_EQ(frameBytes, width * height * 3) << "RGB24 pictures: " << m.str();
        EXPECT_GT(audioSent, 0) << m.str();
        EXPECT_GT(blocks, 0) << m.str();
        EXPECT_LE(blocks, audioSent) << m.str();
        EXPECT_GT(std::stoll(m[8]), 0) << m.str();
    }
    // Unknown microphones were stopped above and a repeated summary sets the same key, so equal
    // sizes mean that each expected microphone was reported.
    EXPECT_EQ(seen.size(), sizes.size()) << out;

    EXPECT_TRUE(Has(out, "demo +closed the engine, left the room, closed the push connection, logged out\n"
                         "[^\n]*demo +done\n$"))
        << out;
    EXPECT_FALSE(Has(out, "FAILED")) << out;
}

// A step the service does not let through stops the demo with its reason; it then undoes
// exactly what it had done.
TEST_F(DemoRunTest, AFailedStepStopsTheDemoWithItsReasonAndUndoesWhatWasDone) {
    // `failure` and `undone` are spliced into a regular expression, which is why the parentheses
    // in them are escaped.
    const struct {
        const char* command;
        nlohmann::json body;
        const char* failure;
        const char* undone;  // the leaving line, "" when there is nothing to undo
    } cases[] = {
        {"/gateway/login", {{"result", 0}, {"reason", "no such user"}, {"always", true}},
         "account login refused \\(result 0\\): no such user", ""},
        // The room manager's own time-out: four attempts of three seconds.
        {"/chatroom/faults", {{"silent", true}}, "the room refused the entry \\(2\\): 连接服务器超时[^\n]*",
         "left the room, closed the push connection, logged out"},
        {"/media/session", {{"login", "fail"}}, "the media server refused the login \\(result 2\\)",
         "closed the engine, left the room, closed the push connection, logged out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // Clears the fault set by the previous case, so each run meets only its own.
        ASSERT_TRUE(service_->reset().ok);
        ASSERT_TRUE(service_->post(c.command, c.body).ok);
        const DemoRun run = RunDemo({"--service", AddressLine(), "--seconds", "1"});
        EXPECT_EQ(run.exitCode, 1) << run.output;
        // With an empty `undone` the pattern wants the "stopped" line directly after the failure,
        // so a demo that claimed to undo something after a refused login would not match.
        const std::string undone = *c.undone ? std::string("[^\n]*demo +") + c.undone + "\n" : "";
        EXPECT_TRUE(Has(run.output, std::string("demo +FAILED: ") + c.failure + "\n" + undone +
                                        "[^\n]*demo +stopped after a failure\n$"))
            << run.output;
    }
    // Takes the last case's fault off the shared service again.
    EXPECT_TRUE(service_->reset().ok);
}

// Uses no fixture, because these runs should end while the arguments are read, before any service
// is needed. Exit code 2 sets them apart from a failed step, which gives 1.
TEST(DemoArguments, BadArgumentsAreRefusedWithTheReason) {
    const struct {
        std::vector<std::string> args;
        const char* reason;
    } cases[] = {
        {{}, "--service is required"},
        {{"--service"}, "--service needs a value"},
        {{"--service", "{}", "--seconds", "0"}, "--seconds takes a whole number from 1 to 600"},
        {{"--service", "{}", "--seconds", "5x"}, "--seconds takes a whole number from 1 to 600"},
        {{"--service", "{}", "--loud"}, "unknown argument \"--loud\""},
        {{"--service", "127.0.0.1:4000"}, "not the service's address line: not JSON"},
        {{"--service", "{\"control\": {\"host\": \"127.0.0.1\", \"port\": 1}}"}, "no \"gateway\" address"},
    };
    for (const auto& c : cases) {
        const DemoRun run = RunDemo(c.args, 20);
        EXPECT_EQ(run.exitCode, 2) << c.reason << "\n" << run.output;
        // A plain text search, so the quotes, dots and brackets in the reasons need no escaping.
        EXPECT_NE(run.output.find(c.reason), std::string::npos) << run.output;
    }
}

}  // namespace
