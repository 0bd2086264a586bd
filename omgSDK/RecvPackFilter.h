// Drops a datagram seen within the last 48 seconds: same user id, sequence, sender,
// port and payload length. A duplicate refreshes its entry's time.
#pragma once

#include "omgSDK/SendPack.h"

#include "RoomKernel/base/KernelClock.h"
#include "RoomKernel/base/KernelLock.h"

#include <cstdint>
#include <list>
#include <vector>

class CRecvPackFilter {
public:
    static constexpr uint32_t kLifetimeSeconds = 48;
    static constexpr size_t kBuckets = 8192;

    explicit CRecvPackFilter(IKernelClock* clock);

    // -1 for a duplicate, 1 for a new datagram. address: sender, network order.
    int Check(const CSendPack& received, uint32_t address);

private:
    struct Entry {
        int64_t userId;
        uint16_t sequence;
        uint32_t address;
        uint16_t port;
        uint16_t payloadLength;
        uint64_t seenMs;
    };

    IKernelClock* m_clock;
    CKernelMutex m_mutex;
    std::vector<std::list<Entry>> m_buckets;
};
