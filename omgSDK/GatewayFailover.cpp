/*
 * Steps a login through the three gateway hosts. Next finds the current host, marks it tried and
 * lets Choose name the following one, which stays current until another step or Reset. Next,
 * Current and Reset lock the shared state, while Choose depends on its arguments alone.
 */
#include "omgSDK/GatewayFailover.h"

namespace {

// The two other hosts of each host, in the order the choice table names them.
constexpr int kOthers[COMGFailover::kHosts][2] = {{1, 2}, {2, 0}, {1, 0}};

}  // namespace

COMGFailover& COMGFailover::Process() {
    static COMGFailover failover;
    return failover;
}

int COMGFailover::Choose(int from, const bool (&tried)[kHosts], bool odd) {
    if (from < 0 || from >= kHosts)
        return 0;
    const int first = kOthers[from][0];
    const int second = kOthers[from][1];
    if (!tried[first] && tried[second])
        return first;
    if (tried[first] && !tried[second])
        return second;
    return odd ? first : second;
}

std::string COMGFailover::Next(const std::string& recordHost, const std::string (&hosts)[kHosts], bool odd) {
    CKernelAutoLock lock(m_mutex);
    std::string from = recordHost;
    if (m_current.empty())
        m_current = recordHost;
    else
        from = m_current;
    int index = -1;
    for (int i = 0; i < kHosts; ++i) {
        if (!hosts[i].empty() && hosts[i] == from) {
            index = i;
            break;
        }
    }
    if (index >= 0) {
        // From a fresh state with odd true, host 0 leads to 1, then to 2 as the one left untried;
        // once all three are marked, a new round begins here.
        if (m_tried[0] && m_tried[1] && m_tried[2])
            m_tried[0] = m_tried[1] = m_tried[2] = false;
        m_tried[index] = true;
    }
    m_current = hosts[Choose(index, m_tried, odd)];
    return m_current;
}

std::string COMGFailover::Current() {
    CKernelAutoLock lock(m_mutex);
    return m_current;
}

void COMGFailover::Reset() {
    CKernelAutoLock lock(m_mutex);
    m_current.clear();
    m_tried[0] = m_tried[1] = m_tried[2] = false;
}
