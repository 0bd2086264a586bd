/*
 * Carries one room session over the kernel service's connection. Network callbacks either act at
 * once or post a task; the task takes the dispatch lock, checks that its connection and room still
 * hold, and routes the body to a session handler here or to the sink table. Login is a chain in
 * which an answer triggers the next request: connect, visitor id when the user has none, hall
 * login, key agreement. Its state is the room id, where 0 means no room, and two connection
 * serials, one for the login and one for the agreed key, which stop counting once the connection
 * changes.
 */
#include "RoomKernel/RoomKernel.h"

#include "RoomKernel/base/KernelConsole.h"
#include "RoomKernel/messages/Envelope.h"
#include "RoomKernel/messages/RoomEntryMessages.h"

#include <cstring>

// If the thread cannot be started the modulus is made on the calling thread, so m_modulusReady is
// set either way.
CRoomKernel::CRoomKernel(IKernelService* kernel) : m_kernel(kernel) {
    // The modulus is made once, off the network thread; the first agreement waits for it.
    if (m_startup.Start(&CRoomKernel::MakeModulusThread, this, 1, "NetWorkThread", 0) != 1)
        MakeModulusThread(this);
}

// The modulus thread works through a raw pointer to this object, so it must end before any member
// is destroyed.
CRoomKernel::~CRoomKernel() { m_startup.JoinAll(); }

// Holds m_keyMutex for the whole computation, so whoever needs the key object meanwhile waits for
// it.
void CRoomKernel::MakeModulusThread(void* argument) {
    auto* self = static_cast<CRoomKernel*>(argument);
    std::lock_guard<std::mutex> lock(self->m_keyMutex);
    unsigned* words = nullptr;
    unsigned count = 0;
    if (self->m_keyExchange.MakeModulus(&words, &count) == 0 && words) {
        uint32_t copy[CKeyExchange::kWords];
        for (unsigned i = 0; i < CKeyExchange::kWords; ++i)
            copy[i] = words[i];
        CKeyExchange::WordsToBytes(copy, self->m_modulus);
        self->m_modulusWords = count;
    } else {
        KernelConsole("CRoomKernel: the key-agreement modulus could not be made");
    }
    CKeyExchange::FreeBuffer(words);
    // Set after a failure too: it means that the attempt is over, and m_modulusWords still being 0
    // tells that it failed. Otherwise StartKeyAgreement would wait forever while its caller holds
    // the dispatch lock.
    self->m_modulusReady = true;
    self->m_modulusMade.notify_all();
}

int CRoomKernel::ConnectRoom(int roomId, const char* ip, int port) {
    std::lock_guard<std::recursive_mutex> dispatching(m_dispatchMutex);
    if (roomId == m_roomId.load())
        return roomId;
    // Stored before connecting, because OnConnected closes a connection for which it finds no
    // current room.
    m_roomId.store(roomId);
    // Without this, IsLoggedIn could still hold for the new room while the old connection's serial
    // is the current one.
    m_loggedInSerial.store(0);
    const int result = m_kernel->ConnectRoomServer(ip, port);
    if (result < 0) {
        // No socket could be made at all: nothing is under way.
        m_roomId.store(0);
        return 0;
    }
    return result;
}

int CRoomKernel::DisconnectRoom(int roomId) {
    // The room stops being current before the wait for the dispatch lock: a body that has not
    // begun is dropped, however many the network thread still has queued, and the leave waits
    // only for the one under way.
    int current = roomId;
    // The compare-and-swap lets only one of two simultaneous leaves go on. With room 7 current,
    // leaving 7 succeeds, while leaving 8 returns 0 and touches nothing; 0 is refused first
    // because it would match the "no room" value.
    if (roomId == 0 || !m_roomId.compare_exchange_strong(current, 0))
        return 0;
    m_loggedInSerial.store(0);
    std::lock_guard<std::recursive_mutex> dispatching(m_dispatchMutex);
    // A room entered meanwhile from another thread keeps its connection.
    if (m_roomId.load() != 0)
        return 1;
    m_loggedInSerial.store(0);  // the body under way may have been a login result
    // Closed under the lock, so that ConnectRoom cannot open a new connection between the check
    // above and this call and have it closed here.
    m_kernel->CloseRoomServer();
    return 1;
}

void CRoomKernel::CopyValue(int value, int* out) {
    if (out)
        *out = value;
}

int CRoomKernel::SendRequest(const char* body, int length, KernelSendMark* mark) {
    if (!IsLoggedIn()) {
        KernelDebug("room request refused: no room is logged in");
        return 0;
    }
    // The length is narrowed to 16 bits below; 65536 would turn into 0.
    if (length <= 0 || length > 0xFFFF)
        return 0;
    return m_kernel->SendRoomData(body, uint16_t(length), mark) ? 1 : 0;
}

// A login counts only for the connection it was made on: logged in on serial 4, the answer becomes
// false as soon as the current serial is 5, without any reset. The test for 0 keeps "never logged
// in" from matching.
bool CRoomKernel::IsLoggedIn() const {
    const uint32_t serial = m_loggedInSerial.load();
    return serial != 0 && serial == m_kernel->RoomConnectionSerial() && m_roomId.load() != 0;
}

// A null root clears all three sinks. A refused query is set back to null in case it wrote to its
// output.
void CRoomKernel::SetProcess(ISdkProcess* root) {
    void* base = nullptr;
    void* media = nullptr;
    void* valueAdded = nullptr;
    if (root) {
        if (!root->QueryInterface(100, &base))
            base = nullptr;
        if (!root->QueryInterface(200, &media))
            media = nullptr;
        if (!root->QueryInterface(300, &valueAdded))
            valueAdded = nullptr;
    }
    // A cast from void* adjusts no address, so the application must have stored a pointer of
    // exactly this interface type.
    m_baseProcess.store(static_cast<IBaseProcess*>(base));
    m_mediaProcess.store(static_cast<IMediaProcess*>(media));
    m_valueAddedProcess.store(static_cast<IValueAddedProcess*>(valueAdded));
}

bool CRoomKernel::QueryInterface(int id, void** out) {
    if (!out)
        return false;
    switch (id) {
    // Cast to the interface before it becomes void*: the kernel classes have two bases, so the
    // interface may lie at another address than the object. The pointers refer to members and live
    // as long as this object.
    case 100: *out = static_cast<IBaseKernel*>(&m_baseKernel); return true;
    case 200: *out = static_cast<IMediaKernel*>(&m_mediaKernel); return true;
    case 300: *out = static_cast<IValueAddedKernel*>(&m_valueAddedKernel); return true;
    default: *out = nullptr; return false;
    }
}

// Sends without asking IsLoggedIn, because the visitor request and the hall login have to go out
// before any login exists.
template <class Record>
bool CRoomKernel::SendRecord(Record& record) {
    char body[CRS_SEND_BUFFER];
    const int length = PackWithType(record, body, sizeof(body));
    if (length <= 0) {
        KernelConsole("CRoomKernel: message %u does not fit its fields or the send buffer", unsigned(Record::kType));
        return false;
    }
    return m_kernel->SendRoomData(body, uint16_t(length), nullptr) != 0;
}

void CRoomKernel::OnConnected(uint32_t serial) {
    if (serial != m_kernel->RoomConnectionSerial())
        return;
    // The room was left while the connection was being made, so nobody wants it any more.
    if (m_roomId.load() == 0) {
        m_kernel->CloseRoomServer();
        return;
    }
    SendHallLogin();
}

// May run twice in one session: with user id 0 it only asks for a visitor id, and OnVisitorId
// calls it again once there is one.
void CRoomKernel::SendHallLogin() {
    const KernelUserInfo user = m_kernel->GetUserInfo();
    if (user.userId == 0) {
        STRU_KQ_COM_GAS_APPLY_VISITOR_ID_RQ request;
        SendRecord(request);
        return;
    }
    const CBaseKernel::LoginInfo info = m_baseKernel.GetLoginInfo();
    STRU_KQ_CL_CRS_LOGIN_HALL_RQ_2007 login;
    CopyText(login.clientVersion, info.version.c_str());
    login.roomId = uint32_t(m_roomId.load());
    login.userId = user.userId;
    CopyText(login.userName, user.userName.c_str());
    login.photoNumber = user.photoNumber;
    CopyText(login.roomPassword, info.roomPassword.c_str());
    login.product = info.product;
    login.clientFlag = info.flag != 0 ? 1 : 0;
    CopyText(login.passwordDigest, user.passwordDigest.c_str());
    login.SetProperties(info.deviceText);
    SendRecord(login);
}

void CRoomKernel::OnConnectAborted() {
    m_loggedInSerial.store(0);
    // If a leave has already cleared the room, the application hears nothing of the abort.
    if (m_roomId.exchange(0) == 0)
        return;
    // A task, so that the notice reaches the application after the messages before it.
    m_kernel->PostTask(NewRunnableMethod(m_baseProcess.load(), &IBaseProcess::OnConnectAborted));
}

void CRoomKernel::OnReceive(uint32_t serial, const char* body, uint16_t length) {
    if (CrsMessageType(body, length) != CRS_TYPE_ENVELOPE)
        return;
    STRU_CRS_CL_ENVELOPE envelope;
    if (!envelope.Unpack(body, length)) {
        KernelConsole("CRoomKernel: dropped a malformed envelope of %u bytes", unsigned(length));
        return;
    }
    // The task runs after this call has returned, so it needs bytes of its own.
    char* copy = new char[envelope.bodyLength > 0 ? envelope.bodyLength : 1];
    std::memcpy(copy, envelope.body, envelope.bodyLength);
    m_kernel->PostTask(
        NewRunnableMethod(this, &CRoomKernel::DispatchPack, serial, copy, (unsigned short)envelope.bodyLength));
    // Frees the copy on every path, including the early returns of DispatchPack. It must be posted
    // after the dispatch task and relies on tasks running in posting order.
    m_kernel->PostTask(new DeleteTask<char>(copy));
}

void CRoomKernel::Heartbeat() {
    if (!IsLoggedIn())
        return;
    STRU_CL_CRS_ROOM_HEARTBEAT_ID heartbeat;
    heartbeat.userId = m_kernel->GetUserInfo().userId;
    heartbeat.roomId = uint32_t(m_roomId.load());
    SendRecord(heartbeat);
}

void CRoomKernel::DispatchPack(uint32_t const& serial, char* body, unsigned short length) {
    // A body of a room being left is dropped without the lock, so the leave waiting for it is
    // not kept out by the rest of a burst.
    if (m_roomId.load() == 0)
        return;
    std::lock_guard<std::recursive_mutex> dispatching(m_dispatchMutex);
    // Checked again because the wait for the lock may have been long. If the room was left and
    // another entered, the room id is not 0, but a body from serial 4 no longer matches serial 5.
    if (serial != m_kernel->RoomConnectionSerial() || m_roomId.load() == 0)
        return;
    Dispatch(serial, body, length, 0);
}

void CRoomKernel::Dispatch(uint32_t serial, const char* body, int length, int depth) {
    switch (CrsMessageType(body, length)) {
    case STRU_CRS_CL_VISITOR_ID_RS::kType: OnVisitorId(body, length); return;
    case STRU_CRS_CL_LOGIN_HALL_RS::kType: OnLoginResult(serial, body, length); return;
    case STRU_CRS_CL_KEY_EXCHANGE_RS::kType: OnKeyExchange(serial, body, length); return;
    case STRU_CRS_CL_ENCRYPTED_DATA::kType: OnEncrypted(serial, body, length, depth); return;
    default: break;
    }
    // The sinks are read once per body, so a SetProcess during the dispatch affects only later
    // ones. The values must keep the field order of Sinks.
    const Sinks sinks{m_baseProcess.load(), m_mediaProcess.load(), m_valueAddedProcess.load(),
                      m_kernel->GetUserInfo().userId, &m_kernel->Settings()};
    DispatchToSinks(sinks, body, length);
}

void CRoomKernel::OnVisitorId(const char* body, int length) {
    STRU_CRS_CL_VISITOR_ID_RS visitor;
    if (!Unpack(visitor, body, length)) {
        KernelConsole("CRoomKernel: dropped a malformed visitor id");
        return;
    }
    if (IBaseProcess* process = m_baseProcess.load())
        process->OnVisitorUserInfo(visitor.visitorId, visitor.nickname, visitor.photoNumber);
    // Must precede SendHallLogin, which reads the user record afresh. A visitor id of 0 stops
    // here, since the login would only ask for an id again.
    m_kernel->SetVisitorIdentity(visitor.visitorId, visitor.nickname, visitor.photoNumber);
    if (visitor.visitorId != 0)
        SendHallLogin();
}

void CRoomKernel::OnLoginResult(uint32_t serial, const char* body, int length) {
    STRU_CRS_CL_LOGIN_HALL_RS result;
    if (!Unpack(result, body, length)) {
        KernelConsole("CRoomKernel: dropped a malformed login result");
        return;
    }
    IBaseProcess* process = m_baseProcess.load();
    // A refusal itself neither leaves the room nor closes the connection; it is only reported.
    if (result.result != 0) {
        if (process)
            process->OnLoginFailed(STRU_CRS_CL_LOGIN_HALL_RS::FailureCode(result.result), result.reason);
        return;
    }
    // Set before the callback, so that requests sent from inside OnLoginSucc are accepted.
    m_loggedInSerial.store(serial);
    if (process) {
        process->OnLoginSucc(result.token, result.roomState, result.roomProperty, result.topic, result.salutatory,
                             result.roomPassword);
    }
    StartKeyAgreement(serial);
}

void CRoomKernel::StartKeyAgreement(uint32_t serial) {
    STRU_CL_CRS_KEY_EXCHANGE_RQ request;
    {
        std::unique_lock<std::mutex> lock(m_keyMutex);
        // The wait releases m_keyMutex, which MakeModulusThread needs to finish.
        m_modulusMade.wait(lock, [this] { return m_modulusReady; });
        if (m_modulusWords == 0)
            return;
        // From here until the new agreement succeeds, OnEncrypted refuses enciphered bodies.
        m_keySerial.store(0);
        // Kept so that step 2 carries the same user id as step 1.
        m_keyUserId = m_kernel->GetUserInfo().userId;
        request.step = 1;
        request.userId = m_keyUserId;
        request.wordCount = m_modulusWords;
        request.length = CKeyExchange::kBytes;
        request.material.assign(m_modulus, m_modulus + CKeyExchange::kBytes);
    }
    (void)serial;
    SendRecord(request);
}

void CRoomKernel::OnKeyExchange(uint32_t serial, const char* body, int length) {
    STRU_CRS_CL_KEY_EXCHANGE_RS answer;
    if (!Unpack(answer, body, length)) {
        KernelConsole("CRoomKernel: dropped a malformed key-agreement step");
        return;
    }
    if (answer.step != 1)
        return;
    // BytesToWords gets a bare pointer without a length, so a short value has to be stopped here.
    if (answer.material.size() < size_t(CKeyExchange::kBytes)) {
        KernelConsole("CRoomKernel: refused a key-agreement value of %zu bytes", answer.material.size());
        return;
    }
    STRU_CL_CRS_KEY_EXCHANGE_RQ reply;
    {
        std::lock_guard<std::mutex> lock(m_keyMutex);
        uint32_t peer[CKeyExchange::kWords];
        CKeyExchange::BytesToWords(answer.material.data(), peer);
        unsigned char* publicValue = nullptr;
        // Goes in as a number of words and is used afterwards as the number of bytes in
        // publicValue.
        int publicLength = int(CKeyExchange::kWords);
        if (m_keyExchange.ComputeKey(peer, &publicValue, &publicLength) != 0 || !publicValue) {
            CKeyExchange::FreeBuffer(publicValue);
            m_keySerial.store(0);
            KernelConsole("CRoomKernel: refused the server's key-agreement value");
            return;
        }
        // Set before the reply is sent, so an enciphered body that follows the reply is already
        // accepted.
        m_keySerial.store(serial);
        reply.step = 2;
        reply.userId = m_keyUserId;
        reply.wordCount = m_modulusWords;
        reply.length = uint32_t(publicLength);
        reply.material.assign(publicValue, publicValue + publicLength);
        CKeyExchange::FreeBuffer(publicValue);
    }
    SendRecord(reply);
}

void CRoomKernel::OnEncrypted(uint32_t serial, const char* body, int length, int depth) {
    // Allows one level of enciphering, which also bounds the recursion through Dispatch.
    if (depth > 0) {
        KernelConsole("CRoomKernel: dropped an enciphered message inside another");
        return;
    }
    if (m_keySerial.load() != serial) {
        KernelConsole("CRoomKernel: dropped an enciphered message before the key agreement");
        return;
    }
    STRU_CRS_CL_ENCRYPTED_DATA message;
    if (!Unpack(message, body, length)) {
        KernelConsole("CRoomKernel: dropped a malformed enciphered message");
        return;
    }
    unsigned char* plain = nullptr;
    // Goes in as the enciphered size and comes back as the plain size.
    int plainLength = int(message.data.size());
    {
        std::lock_guard<std::mutex> lock(m_keyMutex);
        // The lock covers only this call. The plain body may be a login result or key-agreement
        // step, whose handler locks the same non-recursive mutex and would deadlock.
        plain = m_keyExchange.Decrypt(message.data.data(), &plainLength);
    }
    if (!plain)
        return;
    Dispatch(serial, reinterpret_cast<const char*>(plain), plainLength, depth + 1);
    // Freed once the handlers have returned, so the plain bytes are valid only during their calls.
    CKeyExchange::FreeBuffer(plain);
}
