// The account kernel's UDP socket towards the gateway, its send and receive queues, and
// the readiness step the network thread runs every pass.
//
// Any thread queues datagrams (SendData); only the network thread sends them (Flush),
// reads (RecvFrom) and hands them on (RecvData). Received datagrams are taken only from
// gateway addresses this socket has sent to since it was opened.
#pragma once

#include "RoomKernel/base/KernelLock.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

// One queued datagram.
struct STRU_ONET_DATA_INFO {
    char* data = nullptr;  // owned by the queue
    int length = 0;
    uint32_t address = 0;  // sender (network order), received datagrams only
    std::string host;      // destination, sent datagrams only
    uint16_t port = 0;     // destination or sender, host order
};

// A FIFO of records.
template <class T>
class O_List {
public:
    int PushBack(const T& value) {
        m_items.push_back(value);
        return 1;
    }
    int PopFront(T& value) {
        if (m_items.empty())
            return 0;
        value = std::move(m_items.front());
        m_items.pop_front();
        return 1;
    }
    bool Empty() const { return m_items.empty(); }
    size_t Size() const { return m_items.size(); }

private:
    std::deque<T> m_items;
};

class IONetSocketOwner {
public:
    // A gateway host name was looked up; later sends may use the dotted address.
    virtual void OnHostResolved(const std::string& dotted) = 0;

protected:
    ~IONetSocketOwner() = default;
};

class CONetSocket {
public:
    static constexpr int kSocketBufferBytes = 10240;
    static constexpr int kRecvBufferBytes = 10240;

    explicit CONetSocket(IONetSocketOwner* owner) : m_owner(owner) {}
    ~CONetSocket();
    CONetSocket(const CONetSocket&) = delete;
    CONetSocket& operator=(const CONetSocket&) = delete;

    // Opens a new socket for a session: SendData works until Close(2).
    bool Open();
    bool Create();
    int SetOptions();
    // how 2 also drops both queues and ends the session; 1 keeps them (the next SendData
    // opens a new descriptor).
    int Close(int how);

    // Queues a copy; reopens a socket closed by an error first. 1, or 0 when the session
    // is closed or the socket cannot be opened.
    int SendData(const std::string& host, uint16_t port, const char* data, int length);
    // Sends the queued datagrams in order: 2 when nothing was queued, else the last SendTo.
    int Flush();
    // Bytes sent; 0 for EINTR/EAGAIN; -1 for a failed lookup or send; -2 when closed.
    int SendTo(const std::string& host, uint16_t port, const char* data, int length);
    // Reads one datagram if there is one: 0 for an empty datagram, 1 otherwise.
    int RecvFrom();
    // Takes the first received datagram into `buffer` (at most `capacity` bytes).
    bool RecvData(char* buffer, int capacity, int* length, uint32_t* address, uint16_t* port);

    int Descriptor() const { return m_descriptor.load(); }
    bool IsOpen() const { return m_descriptor.load() >= 0; }
    size_t QueuedToSend();
    size_t QueuedReceived();

private:
    bool IsGatewayPeer(uint32_t address, uint16_t port);
    void RememberGatewayPeer(uint32_t address, uint16_t port);
    static void FreeQueue(O_List<STRU_ONET_DATA_INFO>& queue);

    IONetSocketOwner* m_owner;
    std::atomic<int> m_descriptor{-1};
    bool m_session = false;  // under m_descriptorLock
    CKernelMutex m_descriptorLock;
    CKernelMutex m_sendLock;
    CKernelMutex m_recvLock;
    O_List<STRU_ONET_DATA_INFO> m_sendQueue;
    O_List<STRU_ONET_DATA_INFO> m_recvQueue;
    // Gateway addresses sent to this session (network order address, host order port).
    std::vector<std::pair<uint32_t, uint16_t>> m_gatewayPeers;
};

// Readiness of the socket for one pass of the network thread. The socket is watched for
// writability only while datagrams are queued, and a wake-up pipe lets other threads cut
// the wait short (a datagram queued, a stop), so a quiet session does not spin.
class CONetSelect {
public:
    CONetSelect();
    ~CONetSelect();
    CONetSelect(const CONetSelect&) = delete;
    CONetSelect& operator=(const CONetSelect&) = delete;

    void SetSocket(CONetSocket* socket) { m_socket = socket; }
    void Remove(CONetSocket* socket);
    // Cuts a running or the next wait short; callable from any thread.
    void Wakeup();
    // Waits up to waitMs for the socket (or a wake-up); 0 at once when skip is set; else
    // 1 when the socket is ready, 0 when it is not (or there is no open socket).
    int Select(int skip, uint32_t waitMs);
    // Acts on the readiness: -1 on error or a closed socket, 2 when a datagram was read,
    // 0 for nothing ready, 1 otherwise.
    int Process(int selectResult);

private:
    // Whether a wake-up came; empties the pipe.
    bool DrainWakeup(short revents);

    CONetSocket* m_socket = nullptr;
    short m_events = 0;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
};
