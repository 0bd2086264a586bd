// Multiplexes the room kernel's two sockets on its network thread: Select waits for
// readiness (poll), Process completes connects, reads and flushes, then reports what
// happened through three callbacks. Callbacks run with none of this object's or the
// sockets' locks held, so they may send, connect or close.
//
// A socket is watched for writability only while it connects or has output queued, and a
// wake-up pipe lets other threads cut a wait short (new output, a connect, a stop), so an
// idle connection does not make the thread spin.
#pragma once

#include "RoomKernel/base/KernelLock.h"
#include "RoomKernel/net/NetSocket.h"

#include <cstdint>
#include <vector>

class CNetSelect {
public:
    static constexpr int DEF_FD_SIZE = 2;
    static constexpr uint32_t kSelectTimeoutMs = 3000;

    using OnCloseFunc = void (*)(void* context, CNetSocket* socket, uint32_t serial);
    using OnConnectFunc = void (*)(void* context, CNetSocket* socket, uint32_t serial);
    using OnReceiveFunc = void (*)(void* context, CNetSocket* socket, uint32_t serial, const char* body, int length);

    CNetSelect();
    ~CNetSelect();
    CNetSelect(const CNetSelect&) = delete;
    CNetSelect& operator=(const CNetSelect&) = delete;

    void SetCallback(OnCloseFunc onClose, OnConnectFunc onConnect, OnReceiveFunc onReceive, void* context);
    // Registers a socket whose connect was issued; 0 when null, already there or full.
    int Addfd(CNetSocket* socket);
    // 1, also when the socket was not registered.
    int Removefd(CNetSocket* socket);
    int GetFdNum();
    // Cuts a running or the next wait short; callable from any thread.
    void Wakeup();

    // Waits up to timeoutMs for readiness of the registered sockets (0 at once when none
    // is registered or stop is set); returns the number of ready descriptors.
    int Select(int stop, uint32_t timeoutMs);
    // Handles what the last Select found: 1 when a connect completed, -1 when a socket was
    // reported closed, else 0.
    int Process(int count);

private:
    struct Watched {
        CNetSocket* socket;
        uint32_t serial;
        short revents;
    };
    struct Event {
        enum Kind { kConnect, kReceive, kClose } kind;
        CNetSocket* socket;
        uint32_t serial;
        std::vector<char> body;
    };
    void DrainWakeup();

    CKernelMutex m_mutex;  // guards the slots and the count
    CNetSocket* m_slots[DEF_FD_SIZE] = {};
    int m_currentFdNum = 0;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    std::vector<Watched> m_watched;  // network thread only
    OnCloseFunc m_onClose = nullptr;
    OnConnectFunc m_onConnect = nullptr;
    OnReceiveFunc m_onReceive = nullptr;
    void* m_context = nullptr;
};
