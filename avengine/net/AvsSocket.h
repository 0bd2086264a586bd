// Reference-counted socket transports made by name: "UDP" (IUDP) and "TCP" (ITCP),
// each wrapping one plain IPv4 socket object.
#pragma once

#include <atomic>
#include <memory>
#include <cstdint>

enum AvsTransportError : uint16_t {
    kAvsErrNone = 0,
    kAvsErrOption = 4,
    kAvsErrCreated = 5,
    kAvsErrNotCreated = 6,
    kAvsErrOpen = 7,
    kAvsErrNotOpen = 8,
    kAvsErrRelay = 19,
};

// Carrier modes of both transports: SOCKS5, the relay through an HTTP CONNECT tunnel, the
// relay over a direct TCP connection; any other mode is the plain socket.
enum : uint16_t { kAvsCarrierSocks5 = 2, kAvsCarrierHttpTunnel = 6, kAvsCarrierTcpRelay = 7 };

// Size of the address texts a socket object's Bind may fill.
constexpr int kAvsAddressText = 258;

class IUDP {
public:
    virtual int AddRef() = 0;
    virtual int Release() = 0;
    virtual int SetMode(uint16_t mode) = 0;
    virtual int SetProxy(const char* host, uint16_t port, const char* user, const char* password) = 0;
    virtual int Create() = 0;
    virtual int Prepare() = 0;
    virtual int Bind(const char* addr, uint16_t port) = 0;
    virtual int SendTo(const void* data, int len, const char* host, uint16_t port) = 0;
    virtual int SendTo(const void* data, int len, uint32_t addr, uint16_t port) = 0;
    virtual int SendToDirect(const void* data, int len, const char* host, uint16_t port) = 0;
    virtual int SendToDirect(const void* data, int len, uint32_t addr, uint16_t port) = 0;
    // addr receives at most 20 bytes of dotted text, terminated.
    virtual int RecvFrom(void* buf, int* size, char* addr, uint16_t* port, uint8_t* direct) = 0;
    virtual int RecvFrom(void* buf, int* size, uint32_t* addr, uint16_t* port, uint8_t* direct) = 0;
    virtual int SetOption(int level, int name, const void* value, int len) = 0;
    virtual int Close() = 0;
    virtual int Destroy() = 0;
    virtual void SetTimeout(uint16_t ms) = 0;
    virtual uint16_t GetTimeout() = 0;
    virtual uint16_t GetLastError() = 0;
    virtual const char* GetLocalAddress() = 0;
    virtual uint16_t GetUnusedPort() = 0;
    virtual const char* GetPeerAddress() = 0;
    virtual uint16_t GetPeerPort() = 0;
    virtual uint16_t GetBoundPort() = 0;
    virtual int IsOpen() = 0;
    virtual const char* GetHostAddress(int i) = 0;
    virtual int GetHostAddressCount() = 0;
    virtual const char* GetHostName() = 0;
    virtual const char* GetLastHostAddress() = 0;
    virtual uint16_t GetPort() = 0;
    virtual int IsProxyAlive() = 0;
    virtual int IsRelay() = 0;
    virtual int HasSocket() = 0;

protected:
    ~IUDP() = default;
};

class ITCP {
public:
    virtual int AddRef() = 0;
    virtual int Release() = 0;
    virtual int SetMode(uint16_t mode) = 0;
    virtual int SetProxy(const char* host, uint16_t port, const char* user, const char* password) = 0;
    virtual int Create(uint16_t mode, const char* host, uint16_t port, const char* user, const char* password) = 0;
    virtual int Bind(const char* addr, uint16_t* port) = 0;
    virtual int Accept() = 0;
    virtual int Connect(const char* host, uint16_t* port) = 0;
    virtual int Send(const void* data, int len) = 0;
    virtual int Recv(void* buf, int size) = 0;
    virtual int Close() = 0;
    virtual int Destroy() = 0;
    virtual void SetTimeout(uint16_t ms) = 0;
    virtual uint16_t GetTimeout() = 0;
    virtual uint16_t GetLastError() = 0;
    virtual const char* GetLocalAddress() = 0;
    virtual uint16_t GetUnusedPort() = 0;
    virtual const char* GetPeerAddress() = 0;
    virtual uint16_t GetPeerPort() = 0;
    virtual int IsOpen() = 0;
    virtual int SetOption(int level, int name, const void* value, int len) = 0;
    virtual int GetSocket() = 0;
    virtual int Reset() = 0;
    virtual int SetError() = 0;

protected:
    ~ITCP() = default;
};

// Resolves dotted text or a host name to an IPv4 address in network order; false when
// the lookup fails.
bool AvsResolveHost(const char* host, uint32_t* addrNetOrder);

class CUDPSocket {
public:
    CUDPSocket() = default;
    virtual ~CUDPSocket();
    virtual int Create();
    virtual int SetProxy() { return 1; }
    // Takes a system-chosen local port at the first send; with port 0 reads it back.
    // addr holds kAvsAddressText bytes; the relay carriers put their public address there.
    virtual int Bind(char* addr, uint16_t* port);
    virtual int IsRelay() { return 0; }
    virtual int SendTo(const char* host, uint16_t port, const void* data, int len);
    virtual int SendTo(uint32_t addr, uint16_t port, const void* data, int len);
    // One datagram. The plain socket takes what is queued in batches and, while
    // datagrams keep coming, pauses before the next batch (GatherPause of the engine
    // clock) so that one wake-up takes a whole burst or several, rather than one for
    // each burst and more for the datagrams of a burst still being sent; a datagram
    // waits at most kGatherMs for the pause to end. One thread receives at a time. A
    // batch slot holds kBatchSlotBytes: a longer datagram taken in a batch is cut
    // there, so a socket is read with one buffer size at most that large, or with a
    // larger one only (which bypasses the batch).
    virtual int RecvFrom(char* addr, uint16_t* port, void* buf, int size);
    virtual int RecvFrom(uint32_t* addr, uint16_t* port, void* buf, int size);
    // Wakes a thread blocked in recvfrom and ends every later receive and send; the
    // descriptor stays allocated until Close, after that thread is gone.
    void Shutdown();
    void Close();
    int Descriptor() const { return fd_.load(); }

    static constexpr int kBatchDatagrams = 32;
    static constexpr int kBatchSlotBytes = 2048;  // receives asking for more bypass the batch
    static constexpr uint32_t kGatherMs = 40;  // the pause while datagrams keep coming
    // "Keep coming": the last two waits found datagrams less than this apart.
    static constexpr uint32_t kSteadyMs = 50;

protected:
    std::atomic<int> fd_{-1};
    bool created_ = false;

private:
    struct Batch;
    // Fills the batch: what is queued, after a pause while traffic is steady, else
    // blocking for the first datagram. False on shutdown or error.
    bool FillBatch(int fd);
    std::unique_ptr<Batch> batch_;
};

class CTCPSocket {
public:
    CTCPSocket();
    virtual ~CTCPSocket();
    virtual int Connect(const char* host, uint16_t port);
    int Create();
    void Close();
    int Send(const void* data, int len);
    int Recv(void* buf, int size);
    int Bind() { return 1; }
    int Listen();
    int Accept();
    int Descriptor() const { return fd_; }

protected:
    int fd_ = -1;
    int lastRecv_ = 0;
    bool created_ = false;
};

// "UDP" makes a CUDP, "TCP" a CTCP; 0 for a null kind, 1 otherwise (also for an
// unknown kind, which makes nothing).
int AvsCreateSocket(const char* kind, void** out);
