// The account kernel on a stepped clock against the simulated gateway, with the
// application's side played by a process object whose tasks run on a test main loop.
#pragma once

#include "omgSDK/OMGKernel.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/PeerService.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace omgtest {

using nlohmann::json;

// The application's process object: tasks posted by the kernel run on the loop, as the
// main thread would run them; every callback is recorded as JSON with its thread.
class TestProcess final : public IOMGProcess, public IOBaseProcess {
public:
    explicit TestProcess(foundation::RunLoop& loop) : loop_(loop) {}

    void Attach(IOMGKernel* kernel) {
        kernel_ = kernel;
        kernel->SetProcess(this);
    }
    int Posted() const { return posted_.load(); }
    std::vector<json> Calls(const std::string& name = "") const;
    const std::vector<std::thread::id>& Threads() const { return threads_; }

    bool QueryInterface(int, void** out) override {
        *out = static_cast<IOBaseProcess*>(this);
        return true;
    }
    void OnTaskPosted() override {
        posted_.fetch_add(1);
        IOMGKernel* kernel = kernel_;
        loop_.post([kernel] { kernel->RunTasks(); });
    }

    void OnLoginResult(int result, long long userId, const char* reason, int newUser) override;
    void OnUserInfo(long long userId, const char* name, unsigned short photoNumber, unsigned char sex,
                    unsigned totalOnlineTime, unsigned short birthYear, unsigned char birthMonth, unsigned char birthDay,
                    unsigned char country, const char* province, const char* city, const char* introduction,
                    const char* mood, const char* bloodType) override;
    void OnChangeSelfInfoResult(unsigned char result, unsigned char option, long long userId) override;
    void OnHallRoomList(const STRU_OMG_HALLROOM_INFO* entries, int count) override;
    void OnUserValueInfo(long long userId, unsigned valueSum, const STRU_OMG_USERVALUE_ITEM* items,
                         int count) override;
    void OnStoreRoomResult(long long userId, unsigned roomId, unsigned char kind, const char* roomName) override;
    void OnStatusChange(long long userId, int type) override;

private:
    void Record(json call);

    foundation::RunLoop& loop_;
    IOMGKernel* kernel_ = nullptr;
    std::atomic<int> posted_{0};
    std::vector<json> calls_;
    std::vector<std::thread::id> threads_;
};

class GatewayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // The gateway's log since the last reset, and its entries of one kind.
    json Log();
    std::vector<json> Entries(const std::string& kind);
    std::vector<json> Entries(const json& log, const std::string& kind);
    // Polls the log (real time, bounded) until `done` holds; fails the test otherwise.
    json AwaitLog(const std::function<bool(const json&)>& done, const std::string& what);
    // Waits until the gateway has sent `answers` datagrams since the reset.
    void AwaitAnswers(size_t answers);
    // Steps the network thread until `posted` datagrams have reached the application
    // (counting from the kernel's start), then runs the main loop.
    void Deliver(int posted);
    // Sends what the kernel queued, waits for `answers` in total, delivers `posted`.
    void Converse(size_t answers, int posted);
    // Advances the kernel clock and runs the main loop.
    void Step(uint64_t milliseconds);
    // Makes a new kernel on `clock` (clock_ itself, or one that wraps it) in place of the
    // one there is.
    void StartKernel(IKernelClock& clock);
    // Logs in as "12345" and waits for the result.
    void LogIn(const char* name = "12345");

    json Post(const std::string& path, const json& body = json::object());
    std::string Host(int index) const { return gateways_[index].host; }

    static lumora::testing::PeerService* service_;
    std::vector<lumora::testing::Endpoint> gateways_;
    OMGKernelConfig config_;
    CManualKernelClock clock_;
    foundation::RunLoop loop_;
    TestProcess process_{loop_};
    std::unique_ptr<COMGKernel> kernel_;
    IOBaseKernel* base_ = nullptr;
    std::thread::id mainThread_;
};

}  // namespace omgtest
