// Which of the three gateway hosts a login goes to next when the gateway does not
// answer. The state (current host, tried marks) belongs to the process and is kept
// across logins; Reset forgets it.
#pragma once

#include "RoomKernel/base/KernelLock.h"

#include <string>

class COMGFailover {
public:
    static constexpr int kHosts = 3;

    static COMGFailover& Process();

    // One failover step for a datagram addressed to `recordHost`: the host it goes to
    // instead, which becomes current. `odd` is the random choice used where the marks
    // leave two candidates.
    std::string Next(const std::string& recordHost, const std::string (&hosts)[kHosts], bool odd);
    std::string Current();
    void Reset();

    // The choice table: index of the next host after host `from` given the tried marks
    // (from's own mark already set); -1 for `from` outside the table gives host 0.
    static int Choose(int from, const bool (&tried)[kHosts], bool odd);

private:
    CKernelMutex m_mutex;
    std::string m_current;
    bool m_tried[kHosts] = {};
};
