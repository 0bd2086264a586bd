// The kernel's send path and run state, as the account operations and reply tracking
// see it.
#pragma once

#include <cstdint>

class CSendPack;

class IOKernelService {
public:
    // Sends one account message to the gateway: 1 when queued, 0 when refused (payload
    // empty or larger than a datagram holds, kernel stopped, no gateway). A sequence of 0
    // takes the next number; needReply 1 tracks the request for resends.
    virtual int SendPack(int server, int reserved, const char* data, int length, int needReply, int resends,
                         int timeoutSeconds, uint16_t sequence) = 0;
    // Frames, routes and queues one datagram (first sends and resends).
    virtual int SendStoredPack(CSendPack* record) = 0;
    virtual int Start() = 0;
    virtual int Stop() = 0;

protected:
    ~IOKernelService() = default;
};
