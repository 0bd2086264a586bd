/*
 * Keeps the push connection logged in and delivers its messages to the application. Connect stores
 * the address and starts the attempt, OnConnected sends the login, and a lost connection sets
 * m_retryDueMs, which the network thread reads through NextDueMs and acts on through OnTimer.
 * Received bodies are copied and queued, so HandleMessage runs later, when the application runs
 * its tasks. m_mutex guards the address and retry state; methods ending in Locked expect it to be
 * held.
 */
#include "RoomKernel/MpsKernel.h"

#include "RoomKernel/base/KernelConsole.h"
#include "RoomKernel/messages/MpsMessages.h"

#include <arpa/inet.h>
#include <cctype>
#include <cstring>
#include <netdb.h>

namespace {

// Host names are resolved to their first IPv4 address; dotted text is kept as it is.
bool ResolveHost(const char* host, std::string* dotted) {
    if (!host || !*host)
        return false;
    if (!std::isalpha(static_cast<unsigned char>(host[0]))) {
        *dotted = host;
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &result) != 0 || !result)
        return false;
    char text[INET_ADDRSTRLEN] = {};
    // The AF_INET hint limits the results to IPv4, which makes this cast valid.
    const auto* address = reinterpret_cast<const sockaddr_in*>(result->ai_addr);
    inet_ntop(AF_INET, &address->sin_addr, text, sizeof(text));
    freeaddrinfo(result);
    *dotted = text;
    return true;
}

}  // namespace

// Returns 0 for no failures, then 1000, 2000 and 4000 ms for one, two and three, up to
// kMaximumBackoffMs. The loop stops at the cap, so a large count cannot overflow the delay.
uint32_t CMpsKernel::BackoffMs(int failures) {
    if (failures <= 0)
        return 0;
    uint64_t delay = 1000;
    for (int i = 1; i < failures && delay < kMaximumBackoffMs; ++i)
        delay *= 2;
    return uint32_t(delay < kMaximumBackoffMs ? delay : kMaximumBackoffMs);
}

int CMpsKernel::Connect(const char* host, int port) {
    std::string dotted;
    if (!ResolveHost(host, &dotted) || port <= 0 || port > 0xFFFF) {
        KernelConsole("CMpsKernel::Connect: cannot resolve the push server");
        return 0;
    }
    // Taken after the host is resolved: getaddrinfo can block, and the network thread needs this
    // mutex on each pass.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_host = dotted;
    m_port = uint16_t(port);
    const int64_t userId = m_kernel->GetUserInfo().userId;
    if (userId == 0)
        return 0;
    // Logged in as someone else (another account, or the guest a reconnect found set):
    // pushes for this user would never come.
    const int64_t loggedIn = m_loginUserId.load();
    if (loggedIn != 0 && loggedIn != userId) {
        // ConnectMpsServer leaves an open socket alone, so without this close the old login would
        // stay in use.
        m_kernel->CloseMpsServer();
        m_loginUserId.store(0);
    }
    m_active = true;
    m_failures = 0;
    m_retryDueMs = kNever;
    const int result = m_kernel->ConnectMpsServer(m_host.c_str(), m_port);
    // A negative result means no socket was made and no close will be reported, so the retry is
    // scheduled here. A result of 0 comes back through OnConnectionLost.
    if (result < 0) {
        ScheduleRetryLocked(m_kernel->Clock().NowMs());
        return 0;
    }
    return result;
}

int CMpsKernel::Close() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Cleared before the socket closes, so a loss reported meanwhile schedules no retry.
        m_active = false;
        m_retryDueMs = kNever;
        m_loginUserId.store(0);
    }
    return m_kernel->CloseMpsServer();
}

void CMpsKernel::SetProcess(ISdkProcess* root) {
    void* sink = nullptr;
    // A process without this interface leaves the sink null, and HandleMessage then drops pushes.
    if (!root || !root->QueryInterface(400, &sink))
        sink = nullptr;
    m_process.store(static_cast<IMpsProcess*>(sink));
}

void CMpsKernel::ScheduleRetryLocked(uint64_t nowMs) {
    if (!m_active)
        return;
    // The delay uses the count before it is raised: after a reset the first retry is due at once,
    // the second after 1000 ms. Wake makes the network thread read the new deadline, as it may be
    // sleeping without one.
    m_retryDueMs = nowMs + BackoffMs(m_failures);
    ++m_failures;
    m_kernel->Wake();
}

void CMpsKernel::ReconnectNowLocked() {
    // Cleared first so that a deadline fires once; left in the past, it would make the network
    // loop run with zero waits.
    m_retryDueMs = kNever;
    if (!m_active || m_host.empty())
        return;
    // A failed connect comes back as a lost connection; only a socket that could not be
    // made at all needs its retry scheduled here.
    if (m_kernel->ConnectMpsServer(m_host.c_str(), m_port) < 0)
        ScheduleRetryLocked(m_kernel->Clock().NowMs());
}

void CMpsKernel::OnConnected(uint32_t serial) {
    if (serial != m_kernel->MpsConnectionSerial())
        return;
    STRU_CL_TCP_MPS_PKG_LOGIN_RQ login;
    // Read at connect time, so a reconnect logs in as whoever is the user now. The id is kept
    // afterwards for Connect to compare.
    login.userId = m_kernel->GetUserInfo().userId;
    login.appType = m_appType.load();
    char body[6144];
    const int length = login.Pack(body, sizeof(body));
    if (length > 0) {
        m_kernel->SendMpsData(body, uint16_t(length));
        m_loginUserId.store(login.userId);
    }
}

void CMpsKernel::OnConnectionLost(uint32_t serial) {
    (void)serial;
    // The serial needs no check here, as CKernel::OnCloseThunk compared it before closing the
    // socket.
    m_loginUserId.store(0);
    std::lock_guard<std::mutex> lock(m_mutex);
    ScheduleRetryLocked(m_kernel->Clock().NowMs());
}

void CMpsKernel::OnTimer(uint64_t nowMs) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_retryDueMs != kNever && nowMs >= m_retryDueMs)
        ReconnectNowLocked();
}

uint64_t CMpsKernel::NextDueMs() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_active ? m_retryDueMs : kNever;
}

void CMpsKernel::OnReceive(uint32_t serial, const char* body, int length) {
    if (length < 0 || length > 0xFFFF)
        return;
    // The tasks run after this call returns, so they need their own copy of the body. The second
    // task frees it and must stay queued behind the first; HandleMessage must not delete or keep
    // the pointer.
    char* copy = new char[length > 0 ? length : 1];
    if (length > 0)
        std::memcpy(copy, body, size_t(length));
    m_kernel->PostTask(NewRunnableMethod(this, &CMpsKernel::HandleMessage, serial, copy, (unsigned short)length));
    m_kernel->PostTask(new DeleteTask<char>(copy));
}

void CMpsKernel::HandleMessage(uint32_t const& serial, char* body, unsigned short length) {
    // Checked again because the connection may have changed while the task was queued; an old
    // refusal must not close a new connection.
    if (serial != m_kernel->MpsConnectionSerial())
        return;
    switch (MpsMessageType(body, length)) {
    case MPS_TYPE_PUSH_MSG: {
        STRU_CL_TCP_MPS_PKG_PUSH_MSG message;
        if (!message.Unpack(body, length)) {
            KernelConsole("CMpsKernel: dropped a malformed push message of %u bytes", unsigned(length));
            return;
        }
        IMpsProcess* process = m_process.load();
        if (!process)
            return;
        // The added zero lets the receiver read the data as a C string, while the length passed on
        // does not count it. m_mutex is not held here, so the callback may call Connect or Close.
        message.data.push_back(0);
        process->OnMpsMessage(message.charset, reinterpret_cast<const char*>(message.data.data()),
                              int(message.length));
        return;
    }
    case MPS_TYPE_LOGIN_ACK: {
        STRU_CL_TCP_MPS_PKG_LOGIN_ACK answer;
        if (!answer.Unpack(body, length)) {
            KernelConsole("CMpsKernel: dropped a malformed login answer of %u bytes", unsigned(length));
            return;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        std::string host;
        uint16_t port = 0;
        if (answer.result == STRU_CL_TCP_MPS_PKG_LOGIN_ACK::kAccepted) {
            // The next loss is then retried without delay.
            m_failures = 0;
        } else if (answer.result == STRU_CL_TCP_MPS_PKG_LOGIN_ACK::kRedirect && answer.RedirectTarget(&host, &port) &&
                   port != 0) {
            // The new address replaces the stored one, so later retries go there too. The close
            // must come first, since ConnectMpsServer does nothing while the socket is open.
            m_host = host;
            m_port = port;
            m_kernel->CloseMpsServer();
            ReconnectNowLocked();
        } else if (answer.result == STRU_CL_TCP_MPS_PKG_LOGIN_ACK::kRefused) {
            // A refusal ends the retries until Connect is called again.
            m_active = false;
            m_retryDueMs = kNever;
            m_kernel->CloseMpsServer();
        } else {
            // Other results, and a redirect without a usable target, are retried with the growing
            // delay.
            m_kernel->CloseMpsServer();
            ScheduleRetryLocked(m_kernel->Clock().NowMs());
        }
        return;
    }
    default:
        return;
    }
}
