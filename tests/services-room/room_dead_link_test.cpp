// A room whose link dies without a close: the simulated service and this test run in a
// network namespace of their own, whose loopback is taken down under an entered room. The
// real room kernel must find the dead link by itself (in real time, with its production
// timings), the room must show its reconnecting tip, and the lines sent into the dead link
// must read unsent while the line the server had stays sent.
//
// ctest starts the program in the shared namespace; the test then runs itself again under
// `unshare -n` (`-rn` when not root) and reports the outcome of that run. Where unshare is
// refused the test is skipped with the reason.
#include "tests/services-room/RoomFixture.h"

#include "LumoraModel/model/LMMessageItem.h"
#include "LumoraModel/model/LMRoomItem.h"
#include "tests/support/TestMain.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace room_test;
using nlohmann::json;

namespace {

constexpr const char* kInNamespace = "LUMORA_TEST_IN_NETNS";
constexpr int64_t kOpenRoom = 10001;
constexpr double kDeadLinkBoundSeconds = 90;

// Sets the loopback interface of this process's network namespace up or down.
bool SetLoopback(bool up, std::string* why) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *why = std::strerror(errno);
        return false;
    }
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool done = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (done) {
        request.ifr_flags = short(up ? request.ifr_flags | IFF_UP : request.ifr_flags & ~IFF_UP);
        done = ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    if (!done) *why = std::strerror(errno);
    close(fd);
    return done;
}

// Runs a shell command; its exit status (-1 when it could not run) and its output.
int RunCommand(const std::string& command, std::string* output) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    char chunk[4096];
    size_t read;
    while ((read = fread(chunk, 1, sizeof chunk, pipe)) > 0) output->append(chunk, read);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Bytes not yet acknowledged on all this process's TCP connections.
int UnacknowledgedBytes() {
    int total = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (dirent* entry = readdir(dir)) {
            const int fd = std::atoi(entry->d_name);
            sockaddr_in peer{};
            socklen_t length = sizeof(peer);
            int unacknowledged = 0;
            if (fd > 2 && getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 &&
                peer.sin_family == AF_INET && ioctl(fd, SIOCOUTQ, &unacknowledged) == 0)
                total += unacknowledged;
        }
        closedir(dir);
    }
    return total;
}

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

class RoomDeadLinkTest : public RoomTest {
protected:
    static bool InNamespace() { return std::getenv(kInNamespace) != nullptr; }

    void SetUp() override {
        if (!InNamespace()) return;  // the run in the namespace does the work
        std::string why;
        ASSERT_TRUE(SetLoopback(true, &why)) << "loopback up: " << why;
        RoomTest::SetUp();
        if (HasFatalFailure()) return;
        manager().createRoomObject();
    }
    void TearDown() override {
        if (!InNamespace()) return;
        std::string why;
        EXPECT_TRUE(SetLoopback(true, &why)) << why;  // the service's control channel needs it
        RoomTest::TearDown();
    }

    // Runs this test in a private network namespace and takes on its outcome.
    void RunInNamespace() {
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        const std::string unshare = geteuid() == 0 ? "unshare -n" : "unshare -rn";
        std::string refusal;
        if (RunCommand(unshare + " true", &refusal) != 0) GTEST_SKIP() << unshare << " is refused here: " << refusal;
        char self[4096];
        const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
        ASSERT_GT(length, 0);
        const std::string command = unshare + " env " + kInNamespace + "=1 " +
                                    Quoted(std::string(self, size_t(length))) + " " +
                                    Quoted(std::string("--gtest_filter=") + test->test_suite_name() + "." +
                                           test->name());
        std::string output;
        const int status = RunCommand(command, &output);
        std::printf("%s", output.c_str());
        if (status == lumora::testing::kSkippedExitStatus) GTEST_SKIP() << "skipped in the namespace";
        ASSERT_EQ(status, 0) << "the run in the namespace failed";
        ASSERT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << "the run in the namespace ran nothing";
    }

    bool Enter() {
        if (!manager().loginRoom(std::make_shared<LMRoomItem>(kOpenRoom, std::string("Room")))) return false;
        manager().setDelegate(&delegate);
        room = own->currentRoomItem();
        return waitUntil([&] { return delegate.count("succ") >= 1; });
    }

    // The contents of the chat lines the chat-room server received.
    std::vector<std::string> LinesReceived() {
        std::vector<std::string> lines;
        for (const json& record : service().received("chatroom")) {
            if (record.value("kind", "") == "message" && record.value("type", 0) == 5383)
                lines.push_back(record["fields"].value("content", ""));
        }
        return lines;
    }

    // The public line of ours filed with this content.
    std::shared_ptr<LMMessageItem> Filed(const std::string& content) {
        for (const auto& message : delegate.publicMessages) {
            auto line = std::dynamic_pointer_cast<LMMessageItem>(message);
            if (line && line->fromID() == kOwnId && line->content() == content) return line;
        }
        return nullptr;
    }
};

TEST_F(RoomDeadLinkTest, ADeadLinkShowsTheReconnectingTipAndLinesSentIntoItReadUnsent) {
    if (!InNamespace()) {
        RunInNamespace();
        return;
    }
    ASSERT_TRUE(service().post("/chatroom/login", {{"room_state", 3}}).ok);  // public chat allowed
    ASSERT_TRUE(Enter());
    const std::string tip = "exception:" + LMRoomWebClientManager::reconnectionText() + "|0";
    ASSERT_EQ(manager().SendChat(0, 0, std::string("before"), true), LMRoomWebClientManager::kChatQueued);
    ASSERT_TRUE(waitUntil([&] { return LinesReceived() == std::vector<std::string>{"before"}; }))
        << service().received("chatroom").dump();
    // The server's acknowledgement may be held back a moment after it read the line.
    ASSERT_TRUE(waitUntil([] { return UnacknowledgedBytes() == 0; }));

    std::string why;
    ASSERT_TRUE(SetLoopback(false, &why)) << "loopback down: " << why;
    const auto down = std::chrono::steady_clock::now();
    for (const char* line : {"into the dead link", "and another"})
        ASSERT_EQ(manager().SendChat(0, 0, std::string(line), true), LMRoomWebClientManager::kChatQueued);
    drain();
    for (const char* line : {"before", "into the dead link", "and another"}) {
        ASSERT_TRUE(Filed(line)) << line;
        EXPECT_TRUE(Filed(line)->isSend()) << line << ": the kernel took it";
    }
    EXPECT_EQ(delegate.count(tip), 0u);

    ASSERT_TRUE(waitUntil([&] { return delegate.count(tip) == 1; }, kDeadLinkBoundSeconds))
        << "the dead link went unnoticed";
    drain();
    std::printf("the dead link was found after %.1f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - down).count());
    EXPECT_FALSE(manager().isSuc());
    EXPECT_TRUE(Filed("before")->isSend()) << "the server acknowledged it";
    EXPECT_FALSE(Filed("into the dead link")->isSend());
    EXPECT_FALSE(Filed("and another")->isSend());
    EXPECT_EQ(delegate.count("unsent"), 1u);
}

}  // namespace
