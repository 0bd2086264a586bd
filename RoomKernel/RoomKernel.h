// The chat-room service of the room kernel: remembers the current room, opens and closes
// its connection, and turns every received body into a task that the application runs
// (the dispatcher then calls the application's sinks).
//
// Everything received is tied to the connection it came on (its serial number): work of
// an older connection, or of a room left since, is dropped. A body's check and its calls
// into the application are one step: ConnectRoom and DisconnectRoom wait for a body being
// dispatched, so once a leave returns no call of the left room runs or follows (a sink
// therefore never waits for another thread that enters or leaves a room). A leave makes the
// room stop being current before it waits: the bodies queued behind the one under way are
// dropped, not dispatched. A session is:
// connect, hall login (or first a visitor id), login result, key agreement; enciphered
// messages are accepted only once the key of the same connection was agreed.
#pragma once

#include "RoomKernel/KernelService.h"
#include "RoomKernel/RoomOperations.h"
#include "RoomKernel/SdkProcess.h"
#include "RoomKernel/base/ThreadGroup.h"
#include "RoomKernel/crypto/KeyExchange.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// The room service as the chat room sees it: the kernel's error, user record and room
// connection, and the current room.
class IRoomKernelService {
public:
    virtual void SetLastError(unsigned code) = 0;
    virtual KernelUserInfo GetUserInfo() = 0;
    // Sends a body on the room connection as it stands.
    virtual int SendData(const char* body, uint16_t length) = 0;
    // Makes the room current and connects; nothing when it already is.
    virtual int ConnectRoom(int roomId, const char* ip, int port) = 0;
    // Leaves the room and closes the connection when it is the current one.
    virtual int DisconnectRoom(int roomId) = 0;
    virtual int GetCurrRoomID() const = 0;
    virtual void CopyValue(int value, int* out) = 0;
    virtual void CopyValue2(int value, int* out) = 0;

protected:
    ~IRoomKernelService() = default;
};

class CRoomKernel final : public IRoomKernelService {
public:
    explicit CRoomKernel(IKernelService* kernel);
    ~CRoomKernel();
    CRoomKernel(const CRoomKernel&) = delete;
    CRoomKernel& operator=(const CRoomKernel&) = delete;

    // Application side.
    void SetLastError(unsigned code) override { m_kernel->SetLastError(code); }
    KernelUserInfo GetUserInfo() override { return m_kernel->GetUserInfo(); }
    int SendData(const char* body, uint16_t length) override { return m_kernel->SendRoomData(body, length, nullptr); }
    int ConnectRoom(int roomId, const char* ip, int port) override;
    int DisconnectRoom(int roomId) override;
    int GetCurrRoomID() const override { return m_roomId.load(); }
    void CopyValue(int value, int* out) override;
    void CopyValue2(int value, int* out) override { CopyValue(value, out); }
    bool QueryInterface(int id, void** out);
    void SetProcess(ISdkProcess* root);

    // Network thread.
    void OnConnected(uint32_t serial);
    void OnConnectAborted();
    void OnReceive(uint32_t serial, const char* body, uint16_t length);
    void Heartbeat();

    // Runs as a task: one message body received on connection `serial`.
    void DispatchPack(uint32_t const& serial, char* body, unsigned short length);

    // True while the current connection's hall login succeeded.
    bool IsLoggedIn() const;
    // Sends a request body while logged in; 1 sent, 0 refused. `mark`: see SendRoomData.
    int SendRequest(const char* body, int length, KernelSendMark* mark = nullptr);
    IKernelService* Kernel() { return m_kernel; }

    // What a received-message handler may call.
    struct Sinks {
        IBaseProcess* base;
        IMediaProcess* media;
        IValueAddedProcess* valueAdded;
        int64_t ownId;
        const RoomKernelSettings* settings;
    };
    // Every type the dispatcher handles (the session's own types first, then the table).
    static std::vector<uint16_t> ReceivedTypes();
    // Decodes one body of a table type and calls its sink; false for a type not in the table.
    static bool DispatchToSinks(const Sinks& sinks, const char* body, int length);

private:
    static void MakeModulusThread(void* argument);
    void Dispatch(uint32_t serial, const char* body, int length, int depth);
    void SendHallLogin();
    void OnVisitorId(const char* body, int length);
    void OnLoginResult(uint32_t serial, const char* body, int length);
    void StartKeyAgreement(uint32_t serial);
    void OnKeyExchange(uint32_t serial, const char* body, int length);
    void OnEncrypted(uint32_t serial, const char* body, int length, int depth);
    template <class Record>
    bool SendRecord(Record& record);
    // Received-message handlers (one per type) and their table.
    using Handler = void (*)(const Sinks& sinks, const char* body, int length);
    struct Route {
        uint16_t type;
        Handler handler;
    };
    static const Route* Routes(size_t* count);

    IKernelService* m_kernel;
    CBaseKernel m_baseKernel{this};
    CMediaKernel m_mediaKernel{this};
    CValueAddedKernel m_valueAddedKernel{this};
    // Held across a body's check and dispatch, and by ConnectRoom and DisconnectRoom (the
    // latter once the room is no longer current). Recursive: a sink may leave the room from
    // inside a dispatch.
    std::recursive_mutex m_dispatchMutex;
    std::atomic<uint32_t> m_loggedInSerial{0};
    std::atomic<uint32_t> m_keySerial{0};

    std::mutex m_keyMutex;  // guards the key-agreement object and the modulus copy
    std::condition_variable m_modulusMade;
    CKeyExchange m_keyExchange;
    bool m_modulusReady = false;
    unsigned char m_modulus[CKeyExchange::kBytes] = {};
    unsigned m_modulusWords = 0;
    int64_t m_keyUserId = 0;
    std::atomic<int> m_roomId{0};
    std::atomic<IBaseProcess*> m_baseProcess{nullptr};
    std::atomic<IMediaProcess*> m_mediaProcess{nullptr};
    std::atomic<IValueAddedProcess*> m_valueAddedProcess{nullptr};
    CThreadGroup m_startup;  // last: joined first on destruction
};
