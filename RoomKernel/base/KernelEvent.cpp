/*
 * Implements an event with a signalled flag for threads that come later and a generation counter
 * for those already waiting. Set advances the counter, which releases all current waiters, and
 * raises the flag only where the signal must outlast the call.
 */
#include "RoomKernel/base/KernelEvent.h"

#include <chrono>

void CKernelWaitEvent::SetManualReset(bool manualReset) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_manualReset = manualReset;
}

void CKernelWaitEvent::SetRemembersUnwaitedSet(bool remember) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_remember = remember;
}

void CKernelWaitEvent::Set() {
    IKernelEventObserver* observer;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A thread parked on the stepped clock is not counted in m_waiters; it polls TryConsume,
        // so it sees a Set only if the flag is raised here.
        if (m_manualReset || (m_waiters == 0 && m_remember))
            m_signalled = true;
        ++m_generation;
        observer = m_observer;
        m_condition.notify_all();
    }
    // Called after the mutex is released: the stepped clock takes its own mutex here, and its
    // threads call TryConsume while holding that one, so calling under the lock could deadlock.
    if (observer)
        observer->OnEventSet();
}

void CKernelWaitEvent::Reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_signalled = false;
}

int CKernelWaitEvent::WaitMs(uint32_t milliseconds) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_signalled) {
        if (!m_manualReset)
            m_signalled = false;
        return 0;
    }
    // With two waiters at generation 5, one Set makes it 6 and both return 0, although an
    // automatic event leaves the flag down.
    const uint64_t generation = m_generation;
    auto released = [&] { return m_generation != generation || m_signalled; };
    ++m_waiters;
    bool set = true;
    if (milliseconds == kInfinite) {
        m_condition.wait(lock, released);
    } else {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        set = m_condition.wait_until(lock, deadline, released);
    }
    --m_waiters;
    if (set && !m_manualReset)
        m_signalled = false;
    return set ? 0 : -1;
}

bool CKernelWaitEvent::TryConsume() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_signalled)
        return false;
    if (!m_manualReset)
        m_signalled = false;
    return true;
}

bool CKernelWaitEvent::IsSet() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_signalled;
}

void CKernelWaitEvent::SetObserver(IKernelEventObserver* observer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_observer = observer;
}
