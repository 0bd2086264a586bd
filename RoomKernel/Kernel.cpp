/*
 * Runs the network side of the room kernel: one thread polls the chat-room and push sockets, runs
 * the heartbeat and reconnect timers, and passes socket events to CRoomKernel and CMpsKernel
 * through static thunks. Those services call back into CKernel to connect, send and queue tasks,
 * which the application runs later through RunTasks. Each socket has a control mutex for
 * connecting and closing, and a serial that tells events of an older connection from those of the
 * current one.
 */
#include "RoomKernel/Kernel.h"

#include "RoomKernel/base/KernelConsole.h"
#include "RoomKernel/Common.h"

#include <sys/socket.h>

// m_room and m_mps receive this before the sockets, control mutexes and select are built, so their
// constructors must not use the connections yet.
CKernel::CKernel(const RoomKernelSettings& settings, IKernelClock* clock)
    : m_settings(settings),
      m_clock(clock ? clock : &m_systemClock),
      m_room(this),
      m_mps(this),
      m_roomPack(settings.packetKey.data(), int(settings.packetKey.size())) {
    m_select.SetCallback(&CKernel::OnCloseThunk, &CKernel::OnConnectThunk, &CKernel::OnReceiveThunk, this);
    m_roomSocket.SetNetPack(&m_roomPack);
    m_mpsSocket.SetNetPack(&m_mpsPack);
    m_lastHeartbeatCheck = m_clock->NowMs();
    m_wake.Create();
    // Paired with the Leave at the end of NetworkThread; when no thread starts, the branch below
    // has to do that Leave itself.
    m_clock->Enter();
    if (m_threads.Start(&CKernel::NetworkThread, this, 1, "NetWorkThread", 0) != 1) {
        m_clock->Leave();
        KernelConsole("CKernel: the network thread could not be started");
    }
}

CKernel::~CKernel() { Shutdown(); }

void CKernel::Shutdown() {
    std::call_once(m_shutdownOnce, [this] {
        // The application's objects may be going away too: no calls into them from here.
        SetProcess(nullptr);
        // The flag is set before Wake so that the woken loop sees it. The thread is joined before
        // the sockets close and m_wake is destroyed, because the loop uses both.
        m_stop.store(true);
        Wake();
        m_threads.JoinAll();
        {
            CKernelAutoLock lock(m_roomControl);
            CloseSocket(m_roomSocket);
        }
        {
            CKernelAutoLock lock(m_mpsControl);
            CloseSocket(m_mpsSocket);
        }
        m_wake.Destroy();
    });
}

void CKernel::NetworkThread(void* argument) {
    auto* kernel = static_cast<CKernel*>(argument);
    try {
        kernel->NetworkLoop();
    } catch (...) {
        KernelConsole("CKernel: the network thread ended by an exception");
    }
    // Reached after a normal end and after an exception alike, so the constructor's Enter stays
    // balanced.
    kernel->m_clock->Leave();
}

void CKernel::NetworkLoop() {
    while (!m_stop.load()) {
        if (m_select.GetFdNum() == 0) {
            // Idle: wait for a connect, a stop, or the next timer.
            const uint64_t due = m_mps.NextDueMs();
            uint32_t wait = IKernelClock::kInfinite;
            if (due != CMpsKernel::kNever) {
                const uint64_t now = m_clock->NowMs();
                // With due 11500 and now 10000 the wait is 1500 ms. A passed deadline gives 0
                // instead of an unsigned wrap, and the cap keeps a distant one from being
                // truncated by the cast.
                wait = due > now ? uint32_t(std::min<uint64_t>(due - now, 0x7FFFFFFF)) : 0;
            }
            if (wait > 0)
                m_clock->Wait(m_wake.Waitable(), wait);
            // Tested again because Shutdown may be what ended the wait, and the timers should not
            // run after it.
            if (m_stop.load())
                break;
            RunTimers();
            continue;
        }
        uint32_t selectWait = CNetSelect::kSelectTimeoutMs;
        const uint64_t due = m_mps.NextDueMs();
        if (due != CMpsKernel::kNever) {
            const uint64_t now = m_clock->NowMs();
            // A push retry due before the select timeout shortens the wait, so an open chat-room
            // connection does not delay it.
            selectWait = due > now ? uint32_t(std::min<uint64_t>(due - now, selectWait)) : 0;
        }
        const int ready = m_select.Select(0, m_clock->IoWaitMs(selectWait));
        m_select.Process(ready);
        RunTimers();
        m_passes.fetch_add(1);
        // Spaces the polling passes by up to kPauseMs, waiting on the same event that Wake sets.
        m_clock->Wait(m_wake.Waitable(), kPauseMs);
    }
}

void CKernel::RunTimers() {
    const uint64_t now = m_clock->NowMs();
    // The comparison is strict: 30000 ms after the last check nothing happens, at 30001 the
    // heartbeat runs. Restarting from now means a long delay leads to one heartbeat, not a burst
    // of missed ones.
    if (now - m_lastHeartbeatCheck > kHeartbeatCheckMs) {
        m_room.Heartbeat();
        m_lastHeartbeatCheck = now;
    }
    m_mps.OnTimer(now);
}

void CKernel::Wake() {
    // The loop may be blocked in Select or waiting on m_wake, so both are signalled.
    m_select.Wakeup();
    m_wake.Set();
}

KernelUserInfo CKernel::GetUserInfo() {
    std::lock_guard<std::mutex> lock(m_userMutex);
    return m_user;
}

void CKernel::SetUserInfo(int64_t userId, const char* userName, const char* password, uint16_t photoNumber) {
    char digest[33];
    const std::string secret = password ? password : "";
    CCommon::MakeMD5WithBuffer32(secret.data(), secret.size(), digest);
    std::lock_guard<std::mutex> lock(m_userMutex);
    m_user.userId = userId;
    m_user.userName = userName ? userName : "";
    m_user.password = secret;
    m_user.photoNumber = photoNumber;
    // Keeps characters 5 to 28 of the 32 hexadecimal digits, counted from 0: the first five and
    // the last three are dropped, leaving 24.
    m_user.passwordDigest.assign(digest + 5, 24);
}

void CKernel::SetVisitorIdentity(int64_t userId, const char* userName, uint16_t photoNumber) {
    std::lock_guard<std::mutex> lock(m_userMutex);
    m_user.userId = userId;
    m_user.userName = userName ? userName : "";
    m_user.photoNumber = photoNumber;
    m_user.password.clear();
}

void CKernel::PostTask(Task* task) {
    if (!task)
        return;
    // Queued before the notification, so an application that reacts at once finds the task. The
    // process pointer is loaded once, so a concurrent SetProcess(nullptr) cannot clear it between
    // the test and the call.
    m_tasks.PostTask(task);
    if (ISdkProcess* process = m_process.load())
        process->OnTaskPosted();
}

bool CKernel::QueryInterface(int id, void** out) {
    if (!out)
        return false;
    if (id == 400) {
        *out = static_cast<IMpsKernel*>(&m_mps);
        return true;
    }
    return m_room.QueryInterface(id, out);
}

void CKernel::SetProcess(ISdkProcess* process) {
    m_process.store(process);
    m_room.SetProcess(process);
    m_mps.SetProcess(process);
}

void CKernel::CloseSocket(CNetSocket& socket) {
    // Unregistered before the descriptor closes, because the system may reuse its number and the
    // select would then poll a stranger. Callers hold the socket's control mutex.
    m_select.Removefd(&socket);
    socket.Close(SHUT_RDWR);
}

int CKernel::ConnectSocket(CNetSocket& socket, const char* ip, int port) {
    // A socket left open is closed first, so no descriptor is left behind.
    if (socket.Descriptor() >= 0 || socket.State() != CNetSocket::kClosed)
        CloseSocket(socket);
    if (!socket.Create())
        return -1;  // nothing under way: no close will be reported
    socket.SetOption();
    const int result = socket.Connect(ip, port);
    // Registered only once the connect was issued; a connect that failed at once is
    // reported as a close by the next pass of the network thread.
    m_select.Addfd(&socket);
    Wake();
    return result;
}

int CKernel::SendRoomData(const char* body, uint16_t length, KernelSendMark* mark) {
    const int result = m_roomSocket.SendData(body, length, mark);
    // Lets a Select already in progress take notice of the new data before its timeout ends.
    if (result)
        m_select.Wakeup();
    return result;
}

int CKernel::ConnectRoomServer(const char* ip, int port) {
    if (m_stop.load())
        return -1;
    CKernelAutoLock lock(m_roomControl);
    m_roomConnects.fetch_add(1);
    return ConnectSocket(m_roomSocket, ip, port);
}

int CKernel::CloseRoomServer() {
    CKernelAutoLock lock(m_roomControl);
    CloseSocket(m_roomSocket);
    return m_select.GetFdNum();
}

int CKernel::SendMpsData(const char* body, uint16_t length) {
    const int result = m_mpsSocket.SendData(body, length);
    if (result)
        m_select.Wakeup();
    return result;
}

int CKernel::ConnectMpsServer(const char* ip, int port) {
    if (m_stop.load())
        return -1;
    CKernelAutoLock lock(m_mpsControl);
    // Unlike ConnectRoomServer, this does not replace an open connection, so CMpsKernel calls
    // CloseMpsServer first when it changes the user or the server.
    if (m_mpsSocket.State() != CNetSocket::kClosed)
        return m_mpsSocket.State();
    m_mpsConnects.fetch_add(1);
    return ConnectSocket(m_mpsSocket, ip, port);
}

int CKernel::CloseMpsServer() {
    CKernelAutoLock lock(m_mpsControl);
    CloseSocket(m_mpsSocket);
    return m_select.GetFdNum();
}

void CKernel::OnCloseThunk(void* context, CNetSocket* socket, uint32_t serial) {
    auto* kernel = static_cast<CKernel*>(context);
    if (socket == &kernel->m_roomSocket) {
        {
            CKernelAutoLock lock(kernel->m_roomControl);
            // Compared under the control mutex, so a connection made since the event was reported
            // is not closed by mistake.
            if (socket->Serial() != serial)
                return;  // closed or reconnected meanwhile
            kernel->CloseSocket(*socket);
        }
        kernel->m_room.OnConnectAborted();
    } else if (socket == &kernel->m_mpsSocket) {
        {
            CKernelAutoLock lock(kernel->m_mpsControl);
            if (socket->Serial() != serial)
                return;
            kernel->CloseSocket(*socket);
        }
        // Called with m_mpsControl released: CMpsKernel takes its own mutex first and m_mpsControl
        // second when it connects, so holding the latter here could deadlock.
        kernel->m_mps.OnConnectionLost(serial);
    }
}

void CKernel::OnConnectThunk(void* context, CNetSocket* socket, uint32_t serial) {
    auto* kernel = static_cast<CKernel*>(context);
    if (socket == &kernel->m_roomSocket)
        kernel->m_room.OnConnected(serial);
    else if (socket == &kernel->m_mpsSocket)
        kernel->m_mps.OnConnected(serial);
}

void CKernel::OnReceiveThunk(void* context, CNetSocket* socket, uint32_t serial, const char* body, int length) {
    auto* kernel = static_cast<CKernel*>(context);
    // Both services narrow the length to 16 bits; 65536 would become 0.
    if (length < 0 || length > 0xFFFF)
        return;
    if (socket == &kernel->m_roomSocket)
        kernel->m_room.OnReceive(serial, body, uint16_t(length));
    else if (socket == &kernel->m_mpsSocket)
        kernel->m_mps.OnReceive(serial, body, length);
}

namespace {
std::mutex g_processKernelMutex;
RoomKernelSettings g_processKernelSettings;
bool g_processKernelMade = false;
}  // namespace

bool ConfigureSdkKernel(const RoomKernelSettings& settings) {
    std::lock_guard<std::mutex> lock(g_processKernelMutex);
    // Settings are copied into the kernel when it is built, so a later change would have no effect
    // and is refused.
    if (g_processKernelMade)
        return false;
    g_processKernelSettings = settings;
    return true;
}

ISdkKernel* CreateSdkKernel(ISdkKernel** out) {
    KernelDebug("SDKKernel Version 1.0.0.3 Build");
    static CKernel* kernel = [] {
        // The lock is held through construction, so a concurrent ConfigureSdkKernel either
        // finishes first and is used or finds the flag set and returns false. The static
        // initializer runs this once, even with several first callers.
        std::lock_guard<std::mutex> lock(g_processKernelMutex);
        g_processKernelMade = true;
        static CKernel instance(g_processKernelSettings);
        return &instance;
    }();
    if (out)
        *out = kernel;
    return kernel;
}
