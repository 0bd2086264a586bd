/*
 * Runs the network thread's wait-and-handle pass over a small table of sockets. Select copies the
 * registered sockets with their serial numbers under the lock, polls that copy without the lock,
 * and leaves the results in m_watched. Process must follow on the same thread with Select's return
 * value; it checks each entry against the table again, does the socket work and gathers events,
 * and calls the callbacks only after the last socket is done. Other threads may change the table
 * meanwhile, which is why a pass works from a copy and compares serials.
 */
#include "RoomKernel/net/NetSelect.h"

#include "RoomKernel/base/KernelConsole.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

CNetSelect::CNetSelect() {
    int fds[2];
    // Both ends must be non-blocking: DrainWakeup reads until nothing is left, and Wakeup may meet
    // a full pipe. If the pipe cannot be made, both stay -1, Wakeup does nothing and poll ignores
    // the negative descriptor, so a wait ends only by readiness, a signal or the time-out.
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
        m_wakeRead = fds[0];
        m_wakeWrite = fds[1];
    }
}

CNetSelect::~CNetSelect() {
    if (m_wakeRead >= 0)
        close(m_wakeRead);
    if (m_wakeWrite >= 0)
        close(m_wakeWrite);
}

void CNetSelect::SetCallback(OnCloseFunc onClose, OnConnectFunc onConnect, OnReceiveFunc onReceive, void* context) {
    // All four values change under one lock, so Process never pairs a new function with an old
    // context.
    CKernelAutoLock lock(m_mutex);
    m_onClose = onClose;
    m_onConnect = onConnect;
    m_onReceive = onReceive;
    m_context = context;
}

int CNetSelect::Addfd(CNetSocket* socket) {
    if (!socket)
        return 0;
    CKernelAutoLock lock(m_mutex);
    for (CNetSocket* slot : m_slots) {
        if (slot == socket)
            return 0;
    }
    if (m_currentFdNum >= DEF_FD_SIZE) {
        KernelConsole("CNetSelect::Addfd  m_currentFdNum %d DEF_FD_SIZE %d", m_currentFdNum, DEF_FD_SIZE);
        return 0;
    }
    for (CNetSocket*& slot : m_slots) {
        if (!slot) {
            slot = socket;
            ++m_currentFdNum;
            break;
        }
    }
    // A running poll knows only the sockets copied before it began; ending it lets the next Select
    // include this one.
    Wakeup();
    return 1;
}

// Does not interrupt a running wait; Process drops the socket later because it is no longer in a
// slot. A pass already past that check still uses the pointer, so the object must outlive the
// pass.
int CNetSelect::Removefd(CNetSocket* socket) {
    if (!socket)
        return 0;
    CKernelAutoLock lock(m_mutex);
    for (CNetSocket*& slot : m_slots) {
        if (slot == socket) {
            slot = nullptr;
            --m_currentFdNum;
        }
    }
    return 1;
}

int CNetSelect::GetFdNum() {
    CKernelAutoLock lock(m_mutex);
    return m_currentFdNum;
}

void CNetSelect::Wakeup() {
    if (m_wakeWrite < 0)
        return;
    const char byte = 1;
    ssize_t ignored = write(m_wakeWrite, &byte, 1);  // a full pipe is already a pending wake-up
    (void)ignored;
}

void CNetSelect::DrainWakeup() {
    char bytes[64];
    while (m_wakeRead >= 0 && read(m_wakeRead, bytes, sizeof(bytes)) > 0) {
    }
}

int CNetSelect::Select(int stop, uint32_t timeoutMs) {
    m_watched.clear();
    if (stop)
        return 0;
    std::vector<pollfd> fds;
    {
        CKernelAutoLock lock(m_mutex);
        if (m_currentFdNum == 0)
            return 0;
        for (CNetSocket* socket : m_slots) {
            if (!socket)
                continue;
            // Read before the descriptor. If the socket is closed in between, the old serial makes
            // Process skip the entry; the other order could join an old descriptor to a new
            // serial.
            const uint32_t serial = socket->Serial();
            const int fd = socket->Descriptor();
            if (fd < 0 || socket->State() == CNetSocket::kClosed)
                continue;
            short events = POLLIN;
            if (socket->WantsWrite())
                events |= POLLOUT;
            fds.push_back(pollfd{fd, events, 0});
            m_watched.push_back(Watched{socket, serial, 0});
        }
    }
    // Added last so that fds[i] and m_watched[i] describe the same socket for every index of
    // m_watched.
    fds.push_back(pollfd{m_wakeRead, POLLIN, 0});
    // Values that do not fit an int become -1, which poll takes as no time limit.
    const int timeout = timeoutMs > 0x7FFFFFFF ? -1 : int(timeoutMs);
    int ready = poll(fds.data(), nfds_t(fds.size()), timeout);
    if (ready < 0) {
        m_watched.clear();
        return errno == EINTR ? 0 : -1;
    }
    // The pipe is not a socket result. With one socket and the pipe ready, poll gives 2 and Select
    // returns 1; with the pipe alone it returns 0 and Process does nothing.
    if (fds.back().revents) {
        DrainWakeup();
        --ready;
    }
    for (size_t i = 0; i < m_watched.size(); ++i)
        m_watched[i].revents = fds[i].revents;
    return ready;
}

int CNetSelect::Process(int count) {
    if (count < 1) {
        m_watched.clear();
        return 0;
    }
    std::vector<Event> events;
    int result = 0;
    for (const Watched& watched : m_watched) {
        CNetSocket* socket = watched.socket;
        if (!watched.revents)
            continue;
        {
            // Skip sockets removed, closed or reconnected since the wait began.
            CKernelAutoLock lock(m_mutex);
            bool registered = false;
            for (CNetSocket* slot : m_slots)
                registered |= slot == socket;
            if (!registered || socket->Serial() != watched.serial)
                continue;
        }
        const uint32_t serial = watched.serial;
        const bool failed = (watched.revents & (POLLERR | POLLNVAL)) != 0;
        // A completed connect is handled before any read of the same pass.
        if (socket->State() == CNetSocket::kConnecting) {
            const int connected = socket->FinishConnect(serial);
            if (connected == 0)
                continue;
            // Process only reports a close and never calls Close itself; that is left to the
            // receiver of the event.
            if (connected < 0) {
                events.push_back(Event{Event::kClose, socket, serial, {}});
                result = -1;
                continue;
            }
            events.push_back(Event{Event::kConnect, socket, serial, {}});
            // A failure already seen on another socket keeps its -1.
            if (result == 0)
                result = 1;
        }
        bool closing = false;
        // Hang-up and error also lead to a read, so bytes that arrived before the end are still
        // collected.
        if (watched.revents & (POLLIN | POLLHUP | POLLERR))
            closing = socket->RecvData(serial) == 0;
        std::vector<std::vector<char>> bodies;
        // Done even when closing, so complete bodies are queued ahead of the close event.
        socket->TakeReceived(&bodies);
        for (auto& body : bodies)
            events.push_back(Event{Event::kReceive, socket, serial, std::move(body)});
        if (!closing && failed)
            closing = true;
        // Without POLLOUT the flush still goes ahead if an earlier pass marked the socket writable
        // and no send has blocked since; otherwise SendData returns 3.
        if (!closing && ((watched.revents & POLLOUT) || socket->WantsWrite())) {
            if (watched.revents & POLLOUT)
                socket->SetWritable(true);
            closing = socket->SendData() == -1;
        }
        if (closing) {
            events.push_back(Event{Event::kClose, socket, serial, {}});
            result = -1;
        }
    }
    m_watched.clear();

    OnCloseFunc onClose;
    OnConnectFunc onConnect;
    OnReceiveFunc onReceive;
    void* context;
    {
        CKernelAutoLock lock(m_mutex);
        onClose = m_onClose;
        onConnect = m_onConnect;
        onReceive = m_onReceive;
        context = m_context;
    }
    // Events run in the order gathered: for one socket connect, then bodies, then close. A body
    // belongs to this vector, so the callback must copy what it wants to keep.
    for (Event& event : events) {
        switch (event.kind) {
        case Event::kConnect:
            if (onConnect)
                onConnect(context, event.socket, event.serial);
            break;
        case Event::kReceive:
            if (onReceive)
                onReceive(context, event.socket, event.serial, event.body.data(), int(event.body.size()));
            break;
        case Event::kClose:
            if (onClose)
                onClose(context, event.socket, event.serial);
            break;
        }
    }
    return result;
}
