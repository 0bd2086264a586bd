// An in-process IUDP: sends are recorded, receives come from a queue the test fills.
#pragma once

#include "avengine/net/AvsSocket.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace avstest {

struct Datagram {
    std::vector<uint8_t> bytes;
    std::string address;
    uint16_t port = 0;
};

class FakeUdp final : public IUDP {
public:
    FakeUdp() = default;
    ~FakeUdp() = default;

    // Queues a datagram for the receiving thread.
    void Deliver(const std::vector<uint8_t>& bytes, const std::string& address = "127.0.0.1", uint16_t port = 9000);
    // Returns a copy, so the test can go through it while other threads keep sending.
    std::vector<Datagram> Sent();
    void ClearSent();
    // Waits until the queue was read empty (the receiver took every datagram).
    void WaitDrained();

    // References are not counted and Release() never deletes, so the object's lifetime stays with
    // whoever created it.
    int AddRef() override { return 1; }
    int Release() override { return 1; }
    int SetMode(uint16_t) override { return 1; }
    int SetProxy(const char*, uint16_t, const char*, const char*) override { return 1; }
    int Create() override { return 1; }
    int Prepare() override { return 1; }
    // Opens the socket again after Close(). Address and port are ignored.
    int Bind(const char*, uint16_t) override { open_ = true; return 1; }
    int SendTo(const void* data, int len, const char* host, uint16_t port) override;
    int SendTo(const void* data, int len, uint32_t, uint16_t port) override { return SendTo(data, len, "0.0.0.0", port); }
    int SendToDirect(const void* data, int len, const char* host, uint16_t port) override { return SendTo(data, len, host, port); }
    int SendToDirect(const void* data, int len, uint32_t addr, uint16_t port) override { return SendTo(data, len, addr, port); }
    int RecvFrom(void* buf, int* size, char* addr, uint16_t* port, uint8_t* direct) override;
    int RecvFrom(void* buf, int* size, uint32_t*, uint16_t* port, uint8_t* direct) override
    {
        // The text overload writes up to index 19, so it needs all 20 bytes. The numeric address
        // output is left unwritten.
        char a[20];
        return RecvFrom(buf, size, a, port, direct);
    }
    int SetOption(int, int, const void*, int) override { return 1; }
    int Close() override;
    int Destroy() override { return 1; }
    void SetTimeout(uint16_t) override {}
    uint16_t GetTimeout() override { return 2000; }
    uint16_t GetLastError() override { return 0; }
    const char* GetLocalAddress() override { return ""; }
    uint16_t GetUnusedPort() override { return 0; }
    const char* GetPeerAddress() override { return ""; }
    uint16_t GetPeerPort() override { return 0; }
    uint16_t GetBoundPort() override { return 4410; }
    int IsOpen() override { return open_ ? 1 : 0; }
    const char* GetHostAddress(int) override { return "127.0.0.1"; }
    int GetHostAddressCount() override { return 1; }
    const char* GetHostName() override { return "localhost"; }
    const char* GetLastHostAddress() override { return "127.0.0.1"; }
    uint16_t GetPort() override { return 4410; }
    int IsProxyAlive() override { return 0; }
    int IsRelay() override { return 0; }
    int HasSocket() override { return 1; }

private:
    std::mutex mutex_;
    std::condition_variable cond_;
    std::deque<Datagram> inbox_;
    std::vector<Datagram> sent_;
    // True from the start, so sending and receiving work without Bind().
    bool open_ = true;
    // Set while the receiver handles a datagram it has taken; its next RecvFrom() clears it.
    bool busy_ = false;
};

}  // namespace avstest
