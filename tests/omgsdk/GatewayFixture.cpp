/*
 * Drives the account kernel through conversations with a simulated gateway and records what the
 * application is told. The test moves the kernel clock by hand, waits in real time for the
 * gateway's log to show its answers, and steps the clock again until the kernel has posted them.
 * Posting only queues a task; the callbacks run when the main loop does, and are kept as JSON
 * together with their thread. One gateway service is shared by the suite and reset before each
 * test, while the kernel is made anew.
 */
#include "tests/omgsdk/GatewayFixture.h"

#include <chrono>

namespace omgtest {

std::vector<json> TestProcess::Calls(const std::string& name) const {
    std::vector<json> selected;
    for (const auto& call : calls_) {
        // An empty name selects every call.
        if (name.empty() || call["call"] == name)
            selected.push_back(call);
    }
    return selected;
}

void TestProcess::Record(json call) {
    // The two lists grow together, so a call and its thread share an index. They have no lock:
    // callbacks are expected on the main loop's thread, which TearDown checks.
    calls_.push_back(std::move(call));
    threads_.push_back(std::this_thread::get_id());
}

void TestProcess::OnLoginResult(int result, long long userId, const char* reason, int newUser) {
    Record({{"call", "login"}, {"result", result}, {"user_id", userId}, {"reason", reason}, {"new_user", newUser}});
}

void TestProcess::OnUserInfo(long long userId, const char* name, unsigned short photoNumber, unsigned char sex,
                             unsigned totalOnlineTime, unsigned short birthYear, unsigned char birthMonth,
                             unsigned char birthDay, unsigned char country, const char* province, const char* city,
                             const char* introduction, const char* mood, const char* bloodType) {
    Record({{"call", "user_info"}, {"user_id", userId}, {"name", name}, {"photo", photoNumber}, {"sex", sex},
            {"online_time", totalOnlineTime}, {"birth_year", birthYear}, {"birth_month", birthMonth},
            {"birth_day", birthDay}, {"country", country}, {"province", province}, {"city", city},
            {"introduction", introduction}, {"mood", mood}, {"blood_type", bloodType}});
}

void TestProcess::OnChangeSelfInfoResult(unsigned char result, unsigned char option, long long userId) {
    Record({{"call", "change"}, {"result", result}, {"option", option}, {"user_id", userId}});
}

void TestProcess::OnHallRoomList(const STRU_OMG_HALLROOM_INFO* entries, int count) {
    json rooms = json::array();
    // The entries are copied into JSON here, so the record does not depend on the caller's array
    // after the callback.
    for (int i = 0; i < count; ++i)
        rooms.push_back({{"name", entries[i].roomName}, {"id", entries[i].roomId}});
    Record({{"call", "rooms"}, {"rooms", rooms}});
}

void TestProcess::OnUserValueInfo(long long userId, unsigned valueSum, const STRU_OMG_USERVALUE_ITEM* items,
                                  int count) {
    json list = json::array();
    for (int i = 0; i < count; ++i)
        list.push_back({{"service_type", items[i].serviceType}, {"level", items[i].userLevel},
                        {"grow", items[i].growValue}});
    Record({{"call", "values"}, {"user_id", userId}, {"value_sum", valueSum}, {"items", list}});
}

void TestProcess::OnStoreRoomResult(long long userId, unsigned roomId, unsigned char kind, const char* roomName) {
    Record({{"call", "store"}, {"user_id", userId}, {"room_id", roomId}, {"kind", kind}, {"room_name", roomName}});
}

void TestProcess::OnStatusChange(long long userId, int type) {
    Record({{"call", "status"}, {"user_id", userId}, {"type", type}});
}

lumora::testing::PeerService* GatewayTest::service_ = nullptr;

void GatewayTest::SetUpTestSuite() { service_ = new lumora::testing::PeerService(); }

void GatewayTest::TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
}

void GatewayTest::SetUp() {
    // A fatal failure in SetUp keeps the test body from running, but TearDown still runs.
    ASSERT_TRUE(service_->started()) << service_->error();
    ASSERT_TRUE(service_->reset().ok);
    for (int i = 0; i < 4; ++i)
        gateways_.push_back(service_->endpoint("gateway", size_t(i)));
    // Just the first three endpoints go into the configuration; the fourth is a gateway the kernel
    // is not told about.
    ASSERT_EQ(gateways_[3].host, "127.0.0.4");
    for (int i = 0; i < 3; ++i)
        config_.gatewayHosts[i] = gateways_[size_t(i)].host;
    config_.gatewayPort = uint16_t(gateways_[0].port);
    // The failover state is reset through a free function and not through a kernel, so it is
    // cleared before the new kernel starts and a test does not begin on a host an earlier one had
    // moved to.
    ResetOMGFailoverState();
    mainThread_ = std::this_thread::get_id();
    loop_.useVirtualClock();
    StartKernel(clock_);
}

void GatewayTest::StartKernel(IKernelClock& clock) {
    // On a restart the new kernel is built before the assignment destroys the old one.
    kernel_ = std::make_unique<COMGKernel>(config_, &clock);
    process_.Attach(kernel_.get());
    void* base = nullptr;
    // base_ points into the kernel just made, so it has to be fetched again for each new one.
    ASSERT_TRUE(kernel_->QueryInterface(IOMGKernel::kBaseKernelId, &base));
    base_ = static_cast<IOBaseKernel*>(base);
    clock_.Settle();
}

void GatewayTest::TearDown() {
    // The kernel goes first, so that callbacks made while it shuts down are among the threads
    // checked below. base_ must not be used after this.
    kernel_.reset();
    for (auto thread : process_.Threads())
        EXPECT_EQ(thread, mainThread_) << "every callback runs on the main loop's thread";
    service_->expectAlive();
}

json GatewayTest::Log() { return service_->received("gateway"); }

std::vector<json> GatewayTest::Entries(const json& log, const std::string& kind) {
    std::vector<json> selected;
    for (const auto& entry : log) {
        if (entry.value("kind", "") == kind)
            selected.push_back(entry);
    }
    return selected;
}

std::vector<json> GatewayTest::Entries(const std::string& kind) { return Entries(Log(), kind); }

json GatewayTest::AwaitLog(const std::function<bool(const json&)>& done, const std::string& what) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    json log = Log();
    while (!done(log)) {
        // The failure is not fatal: the last log is returned and the caller carries on with it.
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the gateway never logged " << what << "; log:\n" << log.dump(1);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        log = Log();
    }
    return log;
}

void GatewayTest::AwaitAnswers(size_t answers) {
    // The count covers all answers since the reset, not those since the previous call.
    AwaitLog([&](const json& log) { return Entries(log, "sent").size() >= answers; },
             std::to_string(answers) + " answers");
}

void GatewayTest::Deliver(int posted) {
    // The gateway's answers are already on their way; a few passes read them. Between
    // passes the wait is in real time, so a slow delivery does not move the kernel clock.
    for (int step = 0; step < 40 && process_.Posted() < posted; ++step) {
        // Each pass is followed by up to 100 waits of 1 ms, so 40 passes give a delivery at least
        // 4 seconds before the test fails.
        clock_.Advance(COMGKernel::kPassPauseMs);
        for (int wait = 0; wait < 100 && process_.Posted() < posted; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GE(process_.Posted(), posted) << "datagrams never reached the application";
    // Until this runs, the posted tasks are only queued and no callback has been recorded.
    loop_.runUntilIdle();
}

void GatewayTest::Converse(size_t answers, int posted) {
    // One pass lets the network thread send what is queued; without it there would be nothing for
    // the gateway to answer.
    clock_.Advance(COMGKernel::kPassPauseMs);
    AwaitAnswers(answers);
    Deliver(posted);
}

void GatewayTest::Step(uint64_t milliseconds) {
    clock_.Advance(milliseconds);
    loop_.runUntilIdle();
}

void GatewayTest::LogIn(const char* name) {
    // Earlier traffic has left entries in the log, so the totals to wait for start from the
    // present counts: one more answer and one more posted datagram.
    const size_t answers = Entries("sent").size();
    // A failed ASSERT leaves this helper only; the calling test goes on.
    ASSERT_EQ(base_->Login(name, "secret", "3.0.814.0", "dev-1", "7,8", 12), 1);
    Converse(answers + 1, process_.Posted() + 1);
    ASSERT_EQ(kernel_->State(), COMGKernel::kLoggedIn);
}

json GatewayTest::Post(const std::string& path, const json& body) {
    auto reply = service_->post(path, body);
    EXPECT_TRUE(reply.ok) << path << ": " << reply.error << reply.body.dump();
    return reply.body;
}

}  // namespace omgtest
