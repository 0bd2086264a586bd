/*
 * Keeps recently received datagrams in buckets chosen by sequence number; each Check, under one
 * mutex, drops expired entries it passes and searches just that bucket.
 */
#include "omgSDK/RecvPackFilter.h"

CRecvPackFilter::CRecvPackFilter(IKernelClock* clock) : m_clock(clock), m_buckets(kBuckets) {}

int CRecvPackFilter::Check(const CSendPack& received, uint32_t address) {
    const uint64_t now = m_clock->NowMs();
    const Entry seen{received.userId, received.sequence, address, received.port,
                     uint16_t(received.payload.size()), now};
    CKernelAutoLock lock(m_mutex);
    // A 16-bit sequence divided by 8 gives 0 to 8191, matching kBuckets: 17 lands in bucket 2 with
    // 16 to 23.
    auto& bucket = m_buckets[received.sequence / 8];
    for (auto it = bucket.begin(); it != bucket.end();) {
        // Expiry is tested before equality, so a repeat after more than 48000 ms counts as new.
        if (now - it->seenMs > uint64_t(kLifetimeSeconds) * 1000) {
            it = bucket.erase(it);
            continue;
        }
        if (it->userId == seen.userId && it->sequence == seen.sequence && it->address == seen.address &&
            it->port == seen.port && it->payloadLength == seen.payloadLength) {
            bucket.erase(it);
            bucket.push_back(seen);
            return -1;
        }
        ++it;
    }
    bucket.push_back(seen);
    return 1;
}
