// What the room kernel offers its services (the chat room and the push client).
#pragma once

#include "RoomKernel/KernelSettings.h"
#include "RoomKernel/base/KernelClock.h"
#include "RoomKernel/base/KernelSendMark.h"
#include "RoomKernel/base/Task.h"

#include <cstdint>
#include <string>

// The kernel's user record, read as a copy taken under the record's lock.
struct KernelUserInfo {
    int64_t userId = 0;
    uint16_t photoNumber = 0;
    std::string userName;
    std::string password;
    std::string passwordDigest;  // 24 lowercase hexadecimal characters
};

class IKernelService {
public:
    virtual void SetLastError(unsigned code) = 0;
    virtual KernelUserInfo GetUserInfo() = 0;
    // Queues the task and tells the application (ISdkProcess::OnTaskPosted).
    virtual void PostTask(Task* task) = 0;

    // Chat-room connection. A connection is identified by its serial number; what a
    // service receives for an older serial is stale. Connecting returns 1 when under way,
    // 0 when the connect failed (reported as a close by the network thread) and -1 when no
    // socket could be made (nothing will be reported). A send given a mark fills it with
    // where the body ends in the connection's stream; RoomDataDelivered then tells whether
    // the server acknowledged it (CNetSocket::Delivered).
    virtual int SendRoomData(const char* body, uint16_t length, KernelSendMark* mark) = 0;
    virtual int RoomDataDelivered(const KernelSendMark& mark) = 0;
    virtual int ConnectRoomServer(const char* ip, int port) = 0;
    virtual int CloseRoomServer() = 0;
    virtual uint32_t RoomConnectionSerial() = 0;

    // Push connection: ConnectMpsServer connects only while the push socket is closed and
    // otherwise returns its state.
    virtual int SendMpsData(const char* body, uint16_t length) = 0;
    virtual int ConnectMpsServer(const char* ip, int port) = 0;
    virtual int CloseMpsServer() = 0;
    virtual uint32_t MpsConnectionSerial() = 0;

    // A visitor identity replaces the user, with an empty password.
    virtual void SetVisitorIdentity(int64_t userId, const char* userName, uint16_t photoNumber) = 0;
    virtual IKernelClock& Clock() = 0;
    virtual const RoomKernelSettings& Settings() = 0;
    // Makes the network thread take a pass soon (a timer changed).
    virtual void Wake() = 0;

protected:
    ~IKernelService() = default;
};
