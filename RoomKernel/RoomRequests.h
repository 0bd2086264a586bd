// Request interfaces of the chat room that the application calls (from ISdkKernel::
// QueryInterface: 100 IBaseKernel, 200 IMediaKernel, 300 IValueAddedKernel). Requests run
// on the caller's thread and do not wait for an answer; answers arrive through the sinks.
#pragma once

#include <cstdint>

class IBaseKernel {
public:
    // Stored for the hall login: client version text, client flag byte, product byte.
    virtual void SetClientInfo(const char* version, uint8_t flag, uint8_t product) = 0;
    // Enters a room: connects to its chat-room server; the hall login follows when the
    // connection completes. Returns the room id when it is already current, 0 on failure.
    virtual int LoginRoom(int roomId, const char* ip, int port, const char* roomPassword, const char* deviceText) = 0;
    virtual int LogoutRoom(int roomId) = 0;

protected:
    ~IBaseKernel() = default;
};

class IMediaKernel {
protected:
    ~IMediaKernel() = default;
};

class IValueAddedKernel {
protected:
    ~IValueAddedKernel() = default;
};
