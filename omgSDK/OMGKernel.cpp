/*
 * Runs the gateway client. SendPack builds a record, SendStoredPack packs it and queues it on the
 * socket, and the network thread waits on that socket, posts received datagrams as tasks and
 * watches heartbeats. RunTasks decodes those tasks on the application's thread, and handlers
 * report back through the Accept methods. m_passLock keeps opening, closing and network passes
 * apart, m_lock guards session and gateway state, and m_processLock guards the application's
 * pointers. Where both are needed, m_passLock is taken before m_lock.
 */
#include "omgSDK/OMGKernel.h"

#include "omgSDK/OMGCommon.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>

namespace {

// A kernel built without a clock calls this in its constructor, so the clock is complete before a
// static kernel is and is destroyed after it.
IKernelClock& SystemClock() {
    static CSystemKernelClock clock;
    return clock;
}

// May give 0, which is harmless as a start because Next counts up before it returns a number.
uint16_t RandomSequenceStart() {
    std::random_device device;
    return uint16_t(device() + 1);
}

// A name of digits only is the user id; another name gives 0; an empty one changes nothing.
bool UserIdFromName(const std::string& name, int64_t* userId) {
    if (name.empty())
        return false;
    if (name.find_first_not_of("0123456789") != std::string::npos) {
        *userId = 0;
        return true;
    }
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would turn
    // a valid id into 0.
    errno = 0;
    const long long value = std::strtoll(name.c_str(), nullptr, 10);
    *userId = errno == ERANGE ? 0 : value;
    return true;
}

// Copies at most size - 1 bytes of a text into a field.
template <size_t N>
void CopyCut(char (&field)[N], const std::string& text) {
    const size_t length = text.size() < N - 1 ? text.size() : N - 1;
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

std::shared_ptr<const CBlowfish> MakeCipher(const std::string& key) {
    return std::make_shared<const CBlowfish>(key.data(), int(key.size()));
}

}  // namespace

// After 65535 comes 1: 0 is left out because SendPack reads it as a request to pick a number.
uint16_t CSequenceCounter::Next() {
    CKernelAutoLock lock(m_lock);
    m_counter = m_counter == 0xFFFF ? 1 : uint16_t(m_counter + 1);
    return m_counter;
}

COMGKernel::COMGKernel(const OMGKernelConfig& config, IKernelClock* clock)
    : m_clock(clock ? clock : &SystemClock()),
      m_failover(&COMGFailover::Process()),
      m_random(std::random_device{}()),
      m_sequence(RandomSequenceStart()),
      m_socket(this),
      m_base(this),
      m_dealer(this),
      m_filter(m_clock),
      m_replyMng(this, m_clock) {
    // Configure keeps the previous cipher when the key is empty, so there has to be one before it
    // runs.
    m_cipher = MakeCipher(CBlowfish::kDefaultPacketKey);
    Configure(config);
    const uint64_t now = m_clock->NowMs();
    m_lastFailoverMs = now;
    m_lastHeartbeatMs = now;
    m_lastHeartbeatReplyMs = now;
    m_select.SetSocket(&m_socket);
    // Matched by the Leave at the end of NetworkLoop, or by the one below if the thread fails to
    // start. The thread then sleeps on m_runEvent until Start.
    m_clock->Enter();
    if (m_networkThread.Start(&NetworkThreadFunc, this, 1, "NetWorkThread", 0) != 1) {
        m_clock->Leave();
        OMG_CONSOLE("cannot start the network thread");
    }
}

COMGKernel::~COMGKernel() {
    Stop();
    // The network thread may be waiting on the run event, the quit event or the select, so all
    // three are woken once the flag is set. It is joined before the members it uses are destroyed.
    m_quit.store(true);
    m_quitEvent.Set();
    m_runEvent.Set();
    m_select.Wakeup();
    m_networkThread.JoinAll();
    m_select.Remove(&m_socket);
}

void COMGKernel::Configure(const OMGKernelConfig& config) {
    CKernelAutoLock lock(m_lock);
    m_config = config;
    if (config.packetKey.empty()) {
        OMG_CONSOLE("empty packet key; keeping the previous one");
    } else {
        // Replaces the pointer and leaves the old cipher untouched, so a send or receive that
        // already took it can finish with it.
        m_cipher = MakeCipher(config.packetKey);
    }
    m_gateway = STRU_USERADDR_INFO{2, config.gatewayHosts[0], config.gatewayPort};
    m_redirectHost.clear();
}

// COBaseKernel has two bases, so the pointer is converted to IOBaseKernel before it becomes void*;
// the caller must cast it back to exactly that type.
bool COMGKernel::QueryInterface(int id, void** out) {
    if (!out)
        return false;
    *out = id == IOMGKernel::kBaseKernelId ? static_cast<IOBaseKernel*>(&m_base) : nullptr;
    return *out != nullptr;
}

void COMGKernel::SetProcess(IOMGProcess* process) {
    CKernelAutoLock lock(m_processLock);
    m_process = process;
    // Cleared first, so an application that offers no IOBaseProcess does not leave the previous
    // one's pointer in use.
    m_baseProcess = nullptr;
    if (process) {
        void* base = nullptr;
        if (process->QueryInterface(IOMGKernel::kBaseKernelId, &base))
            m_baseProcess = static_cast<IOBaseProcess*>(base);
    }
}

IOBaseProcess* COMGKernel::BaseProcess() {
    CKernelAutoLock lock(m_processLock);
    return m_baseProcess;
}

void COMGKernel::RunTasks() { m_tasks.Run(); }

int COMGKernel::Start() {
    // Ends a select in progress, whose pass would otherwise keep m_passLock until its wait ran
    // out.
    m_select.Wakeup();
    CKernelAutoLock pass(m_passLock);
    if (m_started.load())
        return 1;
    if (!m_socket.Open()) {
        OMG_CONSOLE("cannot open the gateway socket; not started");
        return 0;
    }
    m_replyMng.Start();
    // Set once the socket and reply workers are ready, because SendPack accepts requests from here
    // on.
    m_started.store(true);
    m_runEvent.Set();
    return 1;
}

int COMGKernel::Stop() {
    // A pass waiting on a quiet socket ends its wait; the stop then takes the pass lock.
    m_select.Wakeup();
    CKernelAutoLock pass(m_passLock);
    if (!m_started.load())
        return 0;
    // Sends the network thread back to its wait at the top of the loop until the next Start.
    m_runEvent.Reset();
    m_started.store(false);
    // The resend worker is joined before the socket closes, so it cannot send on a closed one.
    // That worker takes m_lock, which is why no caller of Stop may hold it.
    m_replyMng.Stop();
    m_socket.Close(2);
    return 0;
}

int COMGKernel::SendPack(int, int, const char* data, int length, int needReply, int resends, int timeoutSeconds,
                         uint16_t sequence) {
    // A payload begins with its two-byte message type, so anything shorter cannot be a message.
    if (!data || length < 2 || length > omg::kMaxSendPayload) {
        OMG_CONSOLE("request of %d bytes refused (a datagram holds at most %d)", length, omg::kMaxSendPayload);
        return 0;
    }
    if (!m_started.load()) {
        OMG_CONSOLE("kernel stopped; request not sent");
        return 0;
    }
    CSendPack record;
    {
        CKernelAutoLock lock(m_lock);
        // A redirect or resolved address takes precedence over the configured host name.
        record.host = m_redirectHost.empty() ? m_gateway.host : m_redirectHost;
        record.port = m_gateway.port;
        record.userId = m_userId;
    }
    if (record.host.empty()) {
        OMG_CONSOLE("no gateway host configured; request not sent");
        return 0;
    }
    record.sequence = sequence ? sequence : m_sequence.Next();
    record.kind = omg::kKindRequest;
    record.needReply = needReply == 1 ? 1 : 0;
    record.payload.assign(data, data + length);
    record.timeout = timeoutSeconds;
    record.resendsLeft = resends < 0 ? 0u : unsigned(resends);
    // Registered before the send, so that even an immediate reply finds the request to remove.
    if (record.needReply)
        m_replyMng.AddNeedReplyPack(&record);
    return SendStoredPack(&record);
}

int COMGKernel::SendStoredPack(CSendPack* record) {
    if (!record)
        return 0;
    std::shared_ptr<const CBlowfish> cipher;
    std::string host;
    uint16_t port;
    {
        CKernelAutoLock lock(m_lock);
        cipher = m_cipher;
        // Runs for first sends and resends alike: a login that gets no answer moves to another
        // host when one of its resends comes through here.
        SelectGateway(*record);
        host = record->host;
        port = record->port;
    }
    char buffer[omg::kSendBufferSize];
    const int length = PackGatewayDatagram(*record, *cipher, buffer, sizeof(buffer));
    if (length < 0) {
        OMG_CONSOLE("request %u does not fit a datagram; not sent", unsigned(record->sequence));
        return 0;
    }
    const int queued = m_socket.SendData(host, port, buffer, length);
    // The network thread may be deep in a quiet wait, and this makes it notice the queued datagram
    // at once.
    if (queued)
        m_select.Wakeup();
    return queued;
}

// Redirects a record while a login is unanswered. The caller holds m_lock. Login arms it; an
// accepted result or Logout disarms it, after which records keep the host they were given.
void COMGKernel::SelectGateway(CSendPack& record) {
    if (!m_failoverArmed)
        return;
    const uint64_t now = m_clock->NowMs();
    if (now - m_lastFailoverMs > kFailoverAfterMs) {
        const bool odd = (m_random() & 1) != 0;
        const std::string chosen = m_failover->Next(record.host, m_config.gatewayHosts, odd);
        if (!chosen.empty()) {
            record.host = chosen;
            // The gateway hosts share the configured port, also after a redirect elsewhere.
            record.port = m_config.gatewayPort;
            m_gateway.port = m_config.gatewayPort;
            m_redirectHost.clear();
        }
        // Stamped even when the chosen host was empty, so the next attempt again waits the full
        // interval.
        m_lastFailoverMs = now;
    }
    const std::string current = m_failover->Current();
    // Also applies between steps, as a resent record still names the host it was created with.
    // Storing the host in m_gateway keeps later requests on it after the failover is disarmed. A
    // redirect takes precedence until a failover step clears it.
    if (!current.empty() && m_redirectHost.empty()) {
        record.host = current;
        m_gateway.host = current;
    }
}

// Later requests go to this address instead of the host name, until a failover step, a redirect or
// Configure changes it.
void COMGKernel::OnHostResolved(const std::string& dotted) {
    CKernelAutoLock lock(m_lock);
    m_redirectHost = dotted;
}

int COMGKernel::Login(const OMGLoginCredentials& credentials, bool automatic) {
    {
        CKernelAutoLock lock(m_lock);
        // Checked before Stop, so a login that has nowhere to go leaves a running session
        // undisturbed.
        if (m_gateway.host.empty() && m_redirectHost.empty()) {
            OMG_CONSOLE("no gateway host configured; login not sent");
            return 0;
        }
    }
    // The restart drops the waiting requests and queued resends of the previous login, so they
    // cannot mix with the new one.
    Stop();
    if (!Start())
        return 0;

    STRU_KQ_CL_ACS_LGI_RQ request;
    CopyCut(request.userName, credentials.name);
    request.format = 24;
    char digest[33];
    COCommon::MakeMD5WithBuffer32(reinterpret_cast<const unsigned char*>(credentials.password.data()),
                                  unsigned(credentials.password.size()), reinterpret_cast<unsigned char*>(digest));
    // Keeps the first 24 of the 32 hexadecimal characters.
    digest[24] = '\0';
    CopyCut(request.passwordDigest, digest);
    CopyCut(request.device, credentials.device);
    CopyCut(request.version, credentials.version);
    CopyCut(request.channel, credentials.channel);
    request.anonymous = credentials.name.empty() && credentials.password.empty() ? 1 : 0;
    request.value = credentials.value;
    for (auto& copy : request.devices)
        CopyCut(copy, credentials.device);

    {
        CKernelAutoLock lock(m_lock);
        // State is set before the request leaves, since AcceptLoginResult ignores an answer unless
        // a login is marked as sent. The fresh stamp gives the first host a full interval before
        // failover.
        m_failoverArmed = true;
        m_lastFailoverMs = m_clock->NowMs();
        m_loginState = kLoginSent;
        m_automaticLogin = automatic;
        // Kept for a redirect or a missing heartbeat reply, both of which repeat the login without
        // the application.
        m_credentials = credentials;
        m_anonymous = request.anonymous != 0;
        // The name "12345" sets id 12345 before the gateway answers; an empty name keeps the
        // earlier id.
        UserIdFromName(credentials.name, &m_userId);
    }
    return m_base.AutoSendPack(request, true, COBaseKernel::kResends);
}

int COMGKernel::Logout() {
    {
        CKernelAutoLock lock(m_lock);
        // Done first, so a network pass running before the stop finds no login to keep alive.
        m_failoverArmed = false;
        m_loginState = kLoggedOut;
        m_automaticLogin = false;
    }
    {
        // What was queued before the logout (the offline status notice) leaves first.
        m_select.Wakeup();
        // Holding the pass lock keeps the socket open between the check and the flush.
        CKernelAutoLock pass(m_passLock);
        if (m_started.load())
            m_socket.Flush();
    }
    Stop();
    return 1;
}

// Ends heartbeats and automatic logins, because NetworkPass looks at the state, but leaves the
// socket and reply workers running. Logout is the full stop.
void COMGKernel::EndLogin() {
    CKernelAutoLock lock(m_lock);
    m_loginState = kLoggedOut;
    m_automaticLogin = false;
}

// Both outputs are written even when the result is false, so callers must test the result before
// using them.
bool COMGKernel::Session(int64_t* userId, uint32_t* ticket) {
    CKernelAutoLock lock(m_lock);
    if (userId)
        *userId = m_userId;
    if (ticket)
        *ticket = m_ticket;
    return m_userId > 0;
}

bool COMGKernel::AcceptLoginResult(uint8_t result, int64_t userId, uint32_t ticket) {
    CKernelAutoLock lock(m_lock);
    // A repeated result, or one that arrives after a logout, finds another state and changes
    // nothing.
    if (m_loginState != kLoginSent)
        return false;
    m_failoverArmed = false;
    m_automaticLogin = false;
    if (result == 1) {
        m_loginState = kLoggedIn;
        m_userId = userId;
        m_ticket = ticket;
        // Heartbeats count from the login.
        const uint64_t now = m_clock->NowMs();
        m_lastHeartbeatMs = now;
        m_lastHeartbeatReplyMs = now;
    } else {
        // A refusal also cleared m_automaticLogin above, so the network thread does not repeat the
        // login.
        m_loginState = kLoggedOut;
    }
    return true;
}

void COMGKernel::AcceptHeartbeatReply() {
    CKernelAutoLock lock(m_lock);
    m_lastHeartbeatReplyMs = m_clock->NowMs();
}

bool COMGKernel::AcceptRedirect(const std::string& host, uint16_t port) {
    OMGLoginCredentials credentials;
    bool automatic;
    {
        CKernelAutoLock lock(m_lock);
        if (m_loginState != kLoginSent)
            return false;
        m_redirectHost = host;
        // The host stays empty because the target is in m_redirectHost, which is enough for the
        // check in Login; the port has no separate redirect field.
        m_gateway = STRU_USERADDR_INFO{2, std::string(), port};
        credentials = m_credentials;
        automatic = m_automaticLogin;
    }
    // Called with m_lock released: Login stops the kernel and joins the resend worker, which may
    // itself be waiting for m_lock.
    Login(credentials, automatic);
    return true;
}

// A notice for another user, or one that comes while no user id is known, is refused. An accepted
// one overwrites the ticket and leaves the login state and user id alone.
bool COMGKernel::AcceptStatusNotice(int64_t userId) {
    CKernelAutoLock lock(m_lock);
    if (m_userId <= 0 || userId != m_userId)
        return false;
    m_ticket = 0xFFFFFFFFu;
    return true;
}

COMGKernel::LoginState COMGKernel::State() {
    CKernelAutoLock lock(m_lock);
    return m_loginState;
}

int64_t COMGKernel::UserId() {
    CKernelAutoLock lock(m_lock);
    return m_userId;
}

uint32_t COMGKernel::Ticket() {
    CKernelAutoLock lock(m_lock);
    return m_ticket;
}

std::string COMGKernel::RedirectHost() {
    CKernelAutoLock lock(m_lock);
    return m_redirectHost;
}

STRU_USERADDR_INFO COMGKernel::Gateway() {
    CKernelAutoLock lock(m_lock);
    return m_gateway;
}

void COMGKernel::NetworkThreadFunc(void* self) { static_cast<COMGKernel*>(self)->NetworkLoop(); }

void COMGKernel::NetworkLoop() {
    for (;;) {
        m_clock->Wait(m_runEvent, IKernelClock::kInfinite);
        if (m_quit.load())
            break;
        try {
            CKernelAutoLock pass(m_passLock);
            // Checked again under the lock, since a Stop may have come between the wait and this
            // point.
            if (m_started.load())
                NetworkPass();
        } catch (...) {
            OMG_CONSOLE("network pass ended by an exception");
        }
        if (m_quit.load())
            break;
        // Pauses with the pass lock free, which gives Start, Stop and Logout their chance to take
        // it; the destructor cuts the pause short.
        m_clock->Wait(m_quitEvent, kPassPauseMs);
    }
    m_clock->Leave();
}

uint32_t COMGKernel::QuietWaitMs() {
    // A quiet socket is waited on until the heartbeat or the re-login falls due (at most
    // the select limit); a datagram, a queued send or a stop ends the wait at once.
    const uint64_t now = m_clock->NowMs();
    uint64_t wait = kSelectWaitMs;
    CKernelAutoLock lock(m_lock);
    // The extra millisecond matches the strict comparison in NetworkPass. With an interval of 1000
    // and a stamp of 5000, nothing is due at 6000, so waking then would be one pass too early;
    // 6001 is right.
    for (uint64_t due : {m_lastHeartbeatMs + kHeartbeatIntervalMs + 1, m_lastHeartbeatReplyMs + kReloginAfterMs + 1})
        wait = std::min(wait, due > now ? due - now : 0);
    return uint32_t(wait);
}

void COMGKernel::NetworkPass() {
    const int selected = m_select.Select(0, m_clock->IoWaitMs(QuietWaitMs()));
    if (m_select.Process(selected) == 2) {
        char buffer[omg::kMaxRecvDatagram];
        int length = 0;
        uint32_t address = 0;
        uint16_t port = 0;
        // Drains the socket, so a burst of datagrams is posted in one pass.
        while (m_socket.RecvData(buffer, int(sizeof(buffer)), &length, &address, &port))
            PostRecvPack(address, port, buffer, length);
    }

    bool heartbeat = false;
    bool relogin = false;
    OMGLoginCredentials credentials;
    {
        CKernelAutoLock lock(m_lock);
        // Read under the lock: a login answer on the main thread stamps its time under it too.
        // A stamp later than this reading counts as no time passed, never as an unsigned wrap.
        const uint64_t now = m_clock->NowMs();
        const auto since = [now](uint64_t stamp) { return now > stamp ? now - stamp : 0; };
        if (since(m_lastHeartbeatMs) > kHeartbeatIntervalMs) {
            // Moves on even when no heartbeat is sent; otherwise QuietWaitMs would keep finding it
            // overdue and cut its wait to 0.
            m_lastHeartbeatMs = now;
            heartbeat = m_loginState == kLoggedIn && m_userId != 0;
        }
        // Only a login that succeeded (or its automatic renewal) is kept alive; a refused
        // login is not retried by itself.
        const bool alive = m_loginState == kLoggedIn || (m_loginState == kLoginSent && m_automaticLogin);
        if (alive && since(m_lastHeartbeatReplyMs) > kReloginAfterMs) {
            // Gives the new login a full period. If it stays unanswered it still counts as alive,
            // so the login is repeated once per period.
            m_lastHeartbeatReplyMs = now;
            relogin = true;
            credentials = m_credentials;
        }
    }
    // Both actions wait until m_lock is released, and Login takes a copy of the credentials
    // because it joins a worker that may need that lock.
    if (heartbeat)
        SendHeartbeat();
    if (relogin) {
        OMG_CONSOLE("no heartbeat reply for %llu s; logging in again", (unsigned long long)(kReloginAfterMs / 1000));
        // This thread still holds m_passLock, and Stop and Start inside Login take it again, so
        // the mutex must allow repeated locking by its owner.
        Login(credentials, true);
    }
}

void COMGKernel::SendHeartbeat() {
    STRU_KQ_CL_ACS_HEARTBEAT_RQ heartbeat;
    Session(&heartbeat.userId, &heartbeat.ticket);
    if (heartbeat.userId == 0)
        return;
    m_base.AutoSendPack(heartbeat, true, COBaseKernel::kResends);
}

void COMGKernel::PostRecvPack(uint32_t address, uint16_t port, const char* data, int length) {
    if (length <= 0 || length > omg::kMaxRecvDatagram)
        return;
    // The caller reuses its buffer for the next datagram, while the task runs later on another
    // thread.
    char* copy = new char[size_t(length)];
    std::memcpy(copy, data, size_t(length));
    m_tasks.PostTask(NewRunnableMethod(this, &COMGKernel::OnRecvPack, (unsigned int)address, (unsigned short)port,
                                       copy, (unsigned short)length));
    // Frees the copy after OnRecvPack has used it, so tasks must run in the order they were
    // posted.
    m_tasks.PostTask(new DeleteTask<char>(copy));
    // Held during the callback, so once SetProcess has returned on another thread, no call into
    // the old object is still running. The callback must not wait for a thread that is inside
    // SetProcess.
    CKernelAutoLock lock(m_processLock);
    if (m_process)
        m_process->OnTaskPosted();
}

void COMGKernel::OnRecvPack(unsigned int address, unsigned short port, char* data, unsigned short length) {
    std::shared_ptr<const CBlowfish> cipher;
    {
        CKernelAutoLock lock(m_lock);
        cipher = m_cipher;
    }
    CSendPack pack;
    if (!ReadGatewayDatagram(*cipher, data, length, pack)) {
        OMG_CONSOLE("dropped a malformed datagram of %u bytes", unsigned(length));
        return;
    }
    char dotted[INET_ADDRSTRLEN] = {};
    in_addr source{};
    // in_addr holds network byte order, so the address must arrive here unconverted.
    source.s_addr = address;
    inet_ntop(AF_INET, &source, dotted, sizeof(dotted));
    pack.host = dotted;
    pack.port = port;

    // Comes before the payload checks: a reply that is later dropped or does not decode still ends
    // the resends of its request.
    if (pack.kind == omg::kKindReply || pack.kind == omg::kKindAck)
        m_replyMng.RemovePack(pack.sequence);
    if (pack.kind == omg::kKindAck)
        return;
    if (pack.payload.size() < 2) {
        OMG_CONSOLE("dropped a datagram without a message type");
        return;
    }
    if (m_filter.Check(pack, address) < 0)
        return;
    const unsigned short type = pack.MessageType();
    // Called without any kernel lock, because a handler may log in again through AcceptRedirect,
    // which restarts the kernel.
    const int result = m_dealer.DealPack(reinterpret_cast<const char*>(pack.payload.data()),
                                         (unsigned short)pack.payload.size(), type, pack.sequence, pack.userId,
                                         pack.host.c_str(), pack.port);
    if (result < 0)
        OMG_CONSOLE("dropped message %u that did not decode", unsigned(type));
}

namespace {

COMGKernel& ProcessKernel() {
    // The first call starts the network thread through the constructor; at exit the destructor
    // joins it.
    static COMGKernel kernel;
    return kernel;
}

}  // namespace

bool CreateOMGKernel(IOMGKernel** out) {
    if (!out)
        return false;
    *out = &ProcessKernel();
    return true;
}

void ConfigureOMGKernel(const OMGKernelConfig& config) { ProcessKernel().Configure(config); }

// Reaches the failover state directly, so it does not create the kernel.
void ResetOMGFailoverState() { COMGFailover::Process().Reset(); }
