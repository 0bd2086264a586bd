/*
 * Runs a fresh kernel per test against one peer service, which a global environment creates before
 * the first test and deletes after the last. SetUp resets the service; the test then drives the
 * kernel through Await, which moves virtual time, or PassUntil, which holds it still. What the
 * servers saw comes back as JSON through Records, and RoomMessages filters on top of that.
 * TearDown shuts the kernel down before checking that the service survived.
 */
#include "tests/integration-room/PeerKernelFixture.h"

#include <chrono>
#include <set>
#include <thread>

namespace room_integration {

namespace {

lumora::testing::PeerService* g_service = nullptr;

class ServiceEnvironment final : public ::testing::Environment {
public:
    void SetUp() override { g_service = new lumora::testing::PeerService(); }
    void TearDown() override {
        delete g_service;
        g_service = nullptr;
    }
};

// Initializing this pointer registers the environment during static initialization, before main
// runs the tests. GoogleTest owns the environment and deletes it.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new ServiceEnvironment);

}  // namespace

lumora::testing::PeerService& Service() { return *g_service; }

PeerKernelTest::PeerKernelTest(const RoomKernelSettings& settings)
    : kernel(std::make_unique<CKernel>(settings, &clock)), process(kernel.get()) {
    kernel->SetProcess(&process);
}

// Members are destroyed in reverse order, process before kernel, so the kernel has to stop while
// process still exists. After a normal TearDown this is a repeated Shutdown.
PeerKernelTest::~PeerKernelTest() { kernel->Shutdown(); }

void PeerKernelTest::SetUp() {
    ASSERT_NE(g_service, nullptr);
    ASSERT_TRUE(Service().started()) << Service().error();
    auto reply = Service().reset();
    ASSERT_TRUE(reply.ok) << reply.error;
    // The world's rooms and push notices stay out of the scripted exchanges.
    ASSERT_TRUE(Service().post("/world/quiet").ok);
}

void PeerKernelTest::TearDown() {
    kernel->Shutdown();
    Service().expectAlive();
}

bool PeerKernelTest::Await(const std::function<bool()>& done, int wallMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wallMs);
    clock.Settle();
    for (;;) {
        // Tested before the deadline, so a condition that already holds returns true without
        // moving the clock.
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        clock.Advance(CKernel::kPauseMs);
        // Give the servers a moment, so virtual time does not race ahead of them.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool PeerKernelTest::PassUntil(const std::function<bool()>& done, int wallMs) {
    const uint64_t now = clock.NowMs();
    const bool held = WaitWall([&] {
        kernel->Wake();
        clock.Settle();
        return done();
    }, wallMs);
    EXPECT_EQ(clock.NowMs(), now);
    return held;
}

bool PeerKernelTest::WaitWall(const std::function<bool()>& done, int wallMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wallMs);
    for (;;) {
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

json PeerKernelTest::Post(const std::string& path, const json& body) {
    auto reply = Service().post(path, body);
    if (!reply.ok) {
        ADD_FAILURE() << reply.error;
        return json();
    }
    return reply.body;
}

json PeerKernelTest::Records(const std::string& peer, const std::string& kind) {
    // Connections of earlier tests may still log their end after the reset: only
    // connections accepted since then count.
    json all = Service().received(peer);
    // Built from the whole log, before the filter on kind, since a request for "message" would
    // otherwise find no sessions. With a session logged for conn 4 only, a late record of conn 3
    // is dropped, while records without a conn are kept.
    std::set<int> current;
    for (auto& record : all) {
        if (record.value("kind", "") == "session")
            current.insert(record.value("conn", 0));
    }
    json kept = json::array();
    for (auto& record : all) {
        if (record.contains("conn") && !current.count(record.value("conn", 0)))
            continue;
        if (kind.empty() || record.value("kind", "") == kind)
            kept.push_back(record);
    }
    return kept;
}

json PeerKernelTest::RoomMessages(int type, int conn) {
    json kept = json::array();
    for (auto& record : Records("chatroom", "message")) {
        if (record.value("type", -1) == type && (conn == 0 || record.value("conn", 0) == conn))
            kept.push_back(record);
    }
    return kept;
}

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Unsigned, because a negative char would index before digits; 0xD3 gives "d3".
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

std::vector<int> Connections(const json& records) {
    std::vector<int> conns;
    for (const auto& record : records)
        conns.push_back(record.value("conn", 0));
    return conns;
}

}  // namespace room_integration
