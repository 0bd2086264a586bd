// The account kernel: one UDP socket to the gateway, a network thread, the task queue
// that carries received datagrams to the application's thread, reply tracking, the
// duplicate filter and the account operations.
//
// Threads: the network thread ("NetWorkThread") lives as long as the kernel and runs
// passes only while the kernel is started: send what is queued, read what arrived, post
// it as tasks, send the heartbeat every 30 s and log in again when no heartbeat reply
// came for 5 minutes. A pass waits on the quiet socket until a datagram comes, a send is
// queued or the heartbeat falls due, then pauses as before. Reply tracking's two workers
// run while the kernel is started. Every thread takes its time and pauses from the
// kernel's clock.
#pragma once

#include "omgSDK/DealRecvPack.h"
#include "omgSDK/GatewayFailover.h"
#include "omgSDK/NeedReplyPackMng.h"
#include "omgSDK/OBaseKernel.h"
#include "omgSDK/OMGInterface.h"
#include "omgSDK/OMGKernelService.h"
#include "omgSDK/ONetSocket.h"
#include "omgSDK/OThreadGroup.h"
#include "omgSDK/RecvPackFilter.h"
#include "omgSDK/SendPack.h"

#include "RoomKernel/base/KernelClock.h"
#include "RoomKernel/base/KernelEvent.h"
#include "RoomKernel/base/KernelLock.h"
#include "RoomKernel/base/Task.h"
#include "RoomKernel/base/pack/Blowfish.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <string>

// Sequence numbers of requests: 1 to 65535, never 0.
class CSequenceCounter {
public:
    explicit CSequenceCounter(uint16_t start) : m_counter(start) {}
    uint16_t Next();

private:
    CKernelMutex m_lock;
    uint16_t m_counter;
};

struct STRU_USERADDR_INFO {
    int64_t id = 2;
    std::string host;
    uint16_t port = 0;
};

struct OMGLoginCredentials {
    std::string name;
    std::string password;
    std::string version;
    std::string device;
    std::string channel;
    int value = 0;
};

class COMGKernel final : public IOKernelService, public IOMGKernel, private IONetSocketOwner {
public:
    enum LoginState : uint8_t { kLoggedOut = 0, kLoginSent = 1, kLoggedIn = 2 };

    static constexpr uint64_t kHeartbeatIntervalMs = 30000;
    static constexpr uint64_t kReloginAfterMs = 300000;
    static constexpr uint64_t kFailoverAfterMs = 5000;
    static constexpr uint32_t kPassPauseMs = 50;
    static constexpr uint32_t kSelectWaitMs = 3000;

    // A null clock is the system clock.
    explicit COMGKernel(const OMGKernelConfig& config = OMGKernelConfig(), IKernelClock* clock = nullptr);
    ~COMGKernel();
    COMGKernel(const COMGKernel&) = delete;
    COMGKernel& operator=(const COMGKernel&) = delete;

    // IOKernelService
    int SendPack(int server, int reserved, const char* data, int length, int needReply, int resends,
                 int timeoutSeconds, uint16_t sequence) override;
    int SendStoredPack(CSendPack* record) override;
    int Start() override;
    int Stop() override;

    // IOMGKernel
    bool QueryInterface(int id, void** out) override;
    void SetProcess(IOMGProcess* process) override;
    void RunTasks() override;

    void Configure(const OMGKernelConfig& config);
    IOBaseKernel* BaseKernel() { return &m_base; }

    // Account operations' side of the kernel.
    int Login(const OMGLoginCredentials& credentials, bool automatic);
    int Logout();
    // Login state 0: no heartbeat, no automatic login.
    void EndLogin();
    bool Session(int64_t* userId, uint32_t* ticket);

    // Message handlers' side: each answers whether the message acts.
    bool AcceptLoginResult(uint8_t result, int64_t userId, uint32_t ticket);
    void AcceptHeartbeatReply();
    bool AcceptRedirect(const std::string& host, uint16_t port);
    bool AcceptStatusNotice(int64_t userId);
    IOBaseProcess* BaseProcess();

    // A received datagram, as a task on the application's thread.
    void OnRecvPack(unsigned int address, unsigned short port, char* data, unsigned short length);

    // State, for the application's diagnostics and tests.
    bool IsStarted() const { return m_started.load(); }
    LoginState State();
    int64_t UserId();
    uint32_t Ticket();
    std::string RedirectHost();
    STRU_USERADDR_INFO Gateway();
    size_t WaitingReplies() { return m_replyMng.WaitingCount(); }

private:
    static void NetworkThreadFunc(void* self);
    void NetworkLoop();
    void NetworkPass();
    uint32_t QuietWaitMs();
    void PostRecvPack(uint32_t address, uint16_t port, const char* data, int length);
    void SendHeartbeat();
    // Rewrites the record's host while a login is outstanding and the gateway is silent
    // (called with the kernel's lock held).
    void SelectGateway(CSendPack& record);
    void OnHostResolved(const std::string& dotted) override;

    IKernelClock* m_clock;
    // Which gateway host a silent gateway's login moves to: one state for the process.
    COMGFailover* m_failover;

    // Session state, under m_lock.
    CKernelMutex m_lock;
    OMGKernelConfig m_config;
    std::shared_ptr<const CBlowfish> m_cipher;
    bool m_failoverArmed = false;
    uint64_t m_lastFailoverMs = 0;
    OMGLoginCredentials m_credentials;
    int64_t m_userId = 0;
    uint32_t m_ticket = 0;
    LoginState m_loginState = kLoggedOut;
    bool m_automaticLogin = false;
    bool m_anonymous = false;
    STRU_USERADDR_INFO m_gateway;
    std::string m_redirectHost;
    uint64_t m_lastHeartbeatMs = 0;
    uint64_t m_lastHeartbeatReplyMs = 0;
    std::minstd_rand m_random;

    CKernelMutex m_processLock;
    IOMGProcess* m_process = nullptr;
    IOBaseProcess* m_baseProcess = nullptr;

    CSequenceCounter m_sequence;
    TaskQueue m_tasks;
    CONetSocket m_socket;
    CONetSelect m_select;
    COBaseKernel m_base;
    CDealRecvPack m_dealer;
    CRecvPackFilter m_filter;
    CNeedReplyPackMng m_replyMng;

    // Held by each network pass and by Start/Stop, so a stop never meets a pass halfway.
    CKernelMutex m_passLock;
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_quit{false};
    CKernelWaitEvent m_runEvent{true};
    CKernelWaitEvent m_quitEvent{false};
    COThreadGroup m_networkThread;
};
