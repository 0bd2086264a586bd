// The push-message client: connects when given the server (with a user set), logs in as
// soon as the connection completes, follows the login answer (stay, move to another
// server, give up, or retry) and hands every pushed message to the application's
// IMpsProcess. A dropped connection is retried at once, then on a growing back-off capped
// at kMaximumBackoffMs; an accepted login resets the back-off. A Connect after the user
// changed makes the connection again, so its login names the user now set.
#pragma once

#include "RoomKernel/KernelService.h"
#include "RoomKernel/SdkKernel.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class CMpsKernel final : public IMpsKernel {
public:
    static constexpr uint64_t kNever = ~uint64_t{0};
    static constexpr uint32_t kMaximumBackoffMs = 30000;
    static constexpr uint16_t kDefaultAppType = 26;

    explicit CMpsKernel(IKernelService* kernel) : m_kernel(kernel) {}

    int Connect(const char* host, int port) override;
    int Close() override;
    void SetAppType(uint16_t appType) override { m_appType.store(appType); }

    // Kernel side, on the network thread.
    void SetProcess(ISdkProcess* root);
    void OnConnected(uint32_t serial);
    void OnConnectionLost(uint32_t serial);
    void OnReceive(uint32_t serial, const char* body, int length);
    void OnTimer(uint64_t nowMs);
    uint64_t NextDueMs();

    // Runs as a task: handles one received body of connection `serial`.
    void HandleMessage(uint32_t const& serial, char* body, unsigned short length);

    // Delay before the retry that follows `failures` failed attempts in a row.
    static uint32_t BackoffMs(int failures);

private:
    void ScheduleRetryLocked(uint64_t nowMs);
    void ReconnectNowLocked();

    IKernelService* m_kernel;
    std::atomic<IMpsProcess*> m_process{nullptr};
    std::atomic<uint16_t> m_appType{kDefaultAppType};
    std::atomic<int64_t> m_loginUserId{0};  // the user the open connection logged in as, 0 for none

    std::mutex m_mutex;  // guards the fields below
    std::string m_host;
    uint16_t m_port = 0;
    bool m_active = false;     // the application wants a connection
    int m_failures = 0;
    uint64_t m_retryDueMs = kNever;
};
