// The room kernel: owns the chat-room and push sockets with their frame packers, the
// select loop, the task queue of received work, the user record, the chat-room service
// and the push service, and one network thread ("NetWorkThread") that drives them.
//
// The application reaches the process-wide kernel through CreateSdkKernel; tests build
// their own with a manual clock and shut it down explicitly (threads joined).
#pragma once

#include "RoomKernel/KernelService.h"
#include "RoomKernel/KernelSettings.h"
#include "RoomKernel/MpsKernel.h"
#include "RoomKernel/RoomKernel.h"
#include "RoomKernel/SdkKernel.h"
#include "RoomKernel/base/KernelEvent.h"
#include "RoomKernel/base/ThreadGroup.h"
#include "RoomKernel/base/pack/NetPack.h"
#include "RoomKernel/net/NetSelect.h"
#include "RoomKernel/net/NetSocket.h"

#include <atomic>
#include <memory>
#include <mutex>

class CKernel final : public IKernelService, public ISdkKernel {
public:
    static constexpr uint32_t kPauseMs = 20;
    static constexpr uint64_t kHeartbeatCheckMs = 30000;
    // A heartbeat sent just before a link died starts the socket's silence count at most one
    // period late: a dead link is still found within a minute.
    static_assert(CNetSocket::kUserTimeoutMs + kHeartbeatCheckMs <= 60000, "dead link found within a minute");

    // clock: not owned, must outlive the kernel; null uses the system clock.
    explicit CKernel(const RoomKernelSettings& settings = RoomKernelSettings(), IKernelClock* clock = nullptr);
    ~CKernel();
    CKernel(const CKernel&) = delete;
    CKernel& operator=(const CKernel&) = delete;

    // Stops the network thread, waits for it and closes both connections. Idempotent.
    void Shutdown();

    // IKernelService
    void SetLastError(unsigned code) override { m_lastError.store(code); }
    KernelUserInfo GetUserInfo() override;
    void PostTask(Task* task) override;
    int SendRoomData(const char* body, uint16_t length, KernelSendMark* mark) override;
    int RoomDataDelivered(const KernelSendMark& mark) override { return m_roomSocket.Delivered(mark); }
    int ConnectRoomServer(const char* ip, int port) override;
    int CloseRoomServer() override;
    uint32_t RoomConnectionSerial() override { return m_roomSocket.Serial(); }
    int SendMpsData(const char* body, uint16_t length) override;
    int ConnectMpsServer(const char* ip, int port) override;
    int CloseMpsServer() override;
    uint32_t MpsConnectionSerial() override { return m_mpsSocket.Serial(); }
    void SetVisitorIdentity(int64_t userId, const char* userName, uint16_t photoNumber) override;
    IKernelClock& Clock() override { return *m_clock; }
    const RoomKernelSettings& Settings() override { return m_settings; }
    void Wake() override;

    // ISdkKernel
    unsigned GetLastError() override { return m_lastError.load(); }
    bool QueryInterface(int id, void** out) override;
    void SetProcess(ISdkProcess* process) override;
    void RunTasks() override { m_tasks.Run(); }
    void SetUserInfo(int64_t userId, const char* userName, const char* password, uint16_t photoNumber) override;
    void Release() override {}

    CRoomKernel& Room() { return m_room; }
    CMpsKernel& Mps() { return m_mps; }
    // Passes of the network loop that polled sockets (idle waits not counted).
    uint64_t LoopPasses() const { return m_passes.load(); }
    // Connection attempts made on the push socket and on the chat-room socket.
    uint64_t MpsConnectAttempts() const { return m_mpsConnects.load(); }
    uint64_t RoomConnectAttempts() const { return m_roomConnects.load(); }
    int RoomSocketState() const { return m_roomSocket.State(); }
    int MpsSocketState() const { return m_mpsSocket.State(); }

private:
    static void NetworkThread(void* argument);
    void NetworkLoop();
    void RunTimers();
    int ConnectSocket(CNetSocket& socket, const char* ip, int port);
    void CloseSocket(CNetSocket& socket);

    static void OnCloseThunk(void* context, CNetSocket* socket, uint32_t serial);
    static void OnConnectThunk(void* context, CNetSocket* socket, uint32_t serial);
    static void OnReceiveThunk(void* context, CNetSocket* socket, uint32_t serial, const char* body, int length);

    RoomKernelSettings m_settings;
    CSystemKernelClock m_systemClock;
    IKernelClock* m_clock;

    std::mutex m_userMutex;
    KernelUserInfo m_user;
    std::atomic<unsigned> m_lastError{0};

    CRoomKernel m_room;
    CMpsKernel m_mps;
    std::atomic<ISdkProcess*> m_process{nullptr};

    CNetPackCRS m_roomPack;
    CNetPackMPS m_mpsPack;
    CNetSocket m_mpsSocket;
    CNetSocket m_roomSocket;
    CKernelMutex m_roomControl;  // connect/close of the chat-room socket
    CKernelMutex m_mpsControl;   // connect/close of the push socket
    CNetSelect m_select;

    CRoomKernelEvent m_wake;
    TaskQueue m_tasks;
    std::atomic<bool> m_stop{false};
    std::atomic<uint64_t> m_passes{0};
    std::atomic<uint64_t> m_mpsConnects{0};
    std::atomic<uint64_t> m_roomConnects{0};
    uint64_t m_lastHeartbeatCheck;
    CThreadGroup m_threads;
    std::once_flag m_shutdownOnce;
};
