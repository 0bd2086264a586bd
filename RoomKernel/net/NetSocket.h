// One non-blocking TCP connection of the room kernel: a send cache flushed when the socket
// is writable, and a receive cache from which whole frames are cut with the frame packer.
//
// Sending may happen on any thread; reading, flushing and completing a connect happen on
// the network thread. Every connection attempt gets a new serial number, and Close gives
// another, so work found for an older connection can be recognised and dropped.
//
// Keep-alive probes and a user time-out find a peer that went away without a close (a host
// down, a forgotten NAT entry) or stopped reading what we send; the connection then fails
// like one the peer reset. Each connection counts the bytes queued and written on it, so a
// body's end in the stream can be compared with what the peer acknowledged, also once the
// connection has ended.
#pragma once

#include "RoomKernel/base/KernelLock.h"
#include "RoomKernel/base/KernelSendMark.h"
#include "RoomKernel/base/pack/NetPack.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

class CNetSocket {
public:
    enum State { kConnecting = 5, kConnected = 6, kClosed = 7 };
    static constexpr int kSendCacheSize = 10240;
    static constexpr int kRecvChunk = 10240;
    static constexpr int RECV_CATCH_LEN = 13241;
    static constexpr int kSocketBufferSize = 10240;
    // Dead-peer detection. Nothing received for 15 s starts probes, one every 3 s; the
    // connection fails once nothing at all was received for 30 s while a probe waits for an
    // answer (five unanswered probes), or once data we sent has waited 30 s unacknowledged
    // (the user time-out: some seven resends with the usual back-off). That wait counts a
    // closed receive window too: a peer whose application stops reading for 30 s while we
    // have data for it is cut although its TCP still answers. A peer that reads answers
    // probes and data within one round trip, however quiet its application is. The probe
    // count matches the user time-out for systems that lack it.
    static constexpr int kKeepIdleSeconds = 15;
    static constexpr int kKeepIntervalSeconds = 3;
    static constexpr int kKeepCount = 5;
    static constexpr unsigned kUserTimeoutMs = 30000;
    static_assert(kKeepIdleSeconds + kKeepIntervalSeconds * kKeepCount == int(kUserTimeoutMs / 1000),
                  "probes alone give the user time-out's verdict");
    static_assert(kKeepCount >= 3, "a lost probe or answer alone never cuts a live link");

    CNetSocket() = default;
    ~CNetSocket();
    CNetSocket(const CNetSocket&) = delete;
    CNetSocket& operator=(const CNetSocket&) = delete;

    void SetNetPack(CNetPack* pack) { m_pNetPack = pack; }

    // Opens an IPv4 stream socket; 1 when the descriptor is valid.
    int Create();
    // Non-blocking, 10240-byte socket buffers, keep-alive with the timings above; 1 on
    // success (the keep-alive settings are not checked).
    int SetOption();
    // Starts connecting to a dotted IPv4 address; 1 when connected or in progress (state 6
    // or 5), 0 on any other failure or an unreadable address.
    int Connect(const char* ip, int port);

    // Frames the body and queues it; 0 when the frame could not be built or the socket is
    // not open (nothing is kept for a later connection). `mark`, when given, receives where
    // the frame ends in this connection's stream.
    int SendData(const char* body, int length, KernelSendMark* mark = nullptr);
    // Whether the peer acknowledged the stream up to `mark`: 1 it did; 0 it had not when the
    // connection ended (the body never reached it); -1 not yet known (the connection is
    // still open) or a connection older than the last one ended.
    int Delivered(const KernelSendMark& mark);
    // The flush on writability: 3 not writable, 2 nothing queued, 1 would block (rest kept),
    // 0 all sent, -1 the connection failed.
    int SendData();
    // The read on readability of connection `serial`: 1 keep the connection, 0 close it
    // (a newer connection is left alone: 1).
    int RecvData(uint32_t serial);
    // Moves the bodies cut so far (oldest first) into `bodies`.
    void TakeReceived(std::vector<std::vector<char>>* bodies);

    // A pending connect of connection `serial` reported ready: 1 connected now, 0 still
    // pending (or a newer connection), -1 failed.
    int FinishConnect(uint32_t serial);
    int Close(int how);

    int State() const { return m_state.load(); }
    int Descriptor() const { return m_fd.load(); }
    uint32_t Serial() const { return m_serial.load(); }
    bool WantsWrite();
    void SetWritable(bool writable) { m_writable.store(writable); }

private:
    int SendCacheData();
    int CutFrames();
    // Bytes of this connection the peer acknowledged (send lock held).
    uint64_t AcknowledgedBytes(int fd) const;

    std::atomic<int> m_state{kClosed};
    std::atomic<int> m_fd{-1};
    std::atomic<bool> m_writable{false};
    std::atomic<uint32_t> m_serial{0};

    // Guarded by m_sendLock.
    char m_sendCache[kSendCacheSize + 1] = {};
    int miResendLength = 0;
    std::deque<std::vector<char>> m_sendOverflow;
    uint64_t m_queuedBytes = 0;   // framed on the current connection
    uint64_t m_writtenBytes = 0;  // handed to the system on the current connection
    uint32_t m_endedSerial = 0;   // the last connection closed, and what its peer acknowledged
    uint64_t m_endedAcknowledged = 0;

    // Guarded by m_recvLock.
    std::deque<std::vector<char>> m_received;
    char m_recvCache[RECV_CATCH_LEN] = {};
    int miRecvCacheLength = 0;

    CNetPack* m_pNetPack = nullptr;
    CKernelMutex m_sendLock;  // taken before m_recvLock when both are needed
    CKernelMutex m_recvLock;
};
