#include "RoomKernel/RoomKernel.h"

#include "RoomKernel/base/KernelConsole.h"
#include "RoomKernel/messages/Envelope.h"

#include <cstring>

CRoomKernel::CRoomKernel(IKernelService* kernel) : m_kernel(kernel) {}

CRoomKernel::~CRoomKernel() = default;

int CRoomKernel::ConnectRoom(int roomId, const char* ip, int port) {
    if (roomId == m_roomId.load())
        return roomId;
    m_roomId.store(roomId);
    return m_kernel->ConnectRoomServer(ip, port);
}

int CRoomKernel::DisconnectRoom(int roomId) {
    int current = roomId;
    if (roomId == 0 || !m_roomId.compare_exchange_strong(current, 0))
        return 0;
    m_kernel->CloseRoomServer();
    return 1;
}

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
    m_baseProcess.store(static_cast<IBaseProcess*>(base));
    m_mediaProcess.store(static_cast<IMediaProcess*>(media));
    m_valueAddedProcess.store(static_cast<IValueAddedProcess*>(valueAdded));
}

bool CRoomKernel::QueryInterface(int, void** out) {
    if (out)
        *out = nullptr;
    return false;
}

void CRoomKernel::OnConnected(uint32_t serial) {
    if (serial != m_kernel->RoomConnectionSerial())
        return;
    if (m_roomId.load() == 0)
        m_kernel->CloseRoomServer();
}


void CRoomKernel::OnConnectAborted() {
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
    char* copy = new char[envelope.bodyLength > 0 ? envelope.bodyLength : 1];
    std::memcpy(copy, envelope.body, envelope.bodyLength);
    m_kernel->PostTask(NewRunnableMethod(this, &CRoomKernel::DispatchPack, serial, copy, (unsigned short)envelope.bodyLength));
    m_kernel->PostTask(new DeleteTask<char>(copy));
}

void CRoomKernel::Heartbeat() {}

void CRoomKernel::DispatchPack(uint32_t const& serial, char* body, unsigned short length) {
    if (serial != m_kernel->RoomConnectionSerial() || m_roomId.load() == 0)
        return;
    (void)body;
    (void)length;
}
