// The chat-room service of the room kernel: remembers the current room, opens and closes
// its connection, and turns every received body into a task that the application runs
// (the dispatcher then calls the application's sinks).
//
// Everything received is tied to the connection it came on (its serial number): work of
// an older connection, or of a room left since, is dropped.
#pragma once

#include "RoomKernel/KernelService.h"
#include "RoomKernel/SdkProcess.h"

#include <atomic>
#include <cstdint>

class CRoomKernel {
public:
    explicit CRoomKernel(IKernelService* kernel);
    ~CRoomKernel();
    CRoomKernel(const CRoomKernel&) = delete;
    CRoomKernel& operator=(const CRoomKernel&) = delete;

    // Application side.
    int ConnectRoom(int roomId, const char* ip, int port);
    int DisconnectRoom(int roomId);
    int GetCurrRoomID() const { return m_roomId.load(); }
    bool QueryInterface(int id, void** out);
    void SetProcess(ISdkProcess* root);

    // Network thread.
    void OnConnected(uint32_t serial);
    void OnConnectAborted();
    void OnReceive(uint32_t serial, const char* body, uint16_t length);
    void Heartbeat();

    // Runs as a task: one message body received on connection `serial`.
    void DispatchPack(uint32_t const& serial, char* body, unsigned short length);

private:
    IKernelService* m_kernel;
    std::atomic<int> m_roomId{0};
    std::atomic<IBaseProcess*> m_baseProcess{nullptr};
    std::atomic<IMediaProcess*> m_mediaProcess{nullptr};
    std::atomic<IValueAddedProcess*> m_valueAddedProcess{nullptr};
};
