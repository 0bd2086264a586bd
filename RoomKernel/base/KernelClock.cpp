/*
 * Reads the monotonic time and implements the stepped clock, whose time moves only when a test
 * advances it. A thread that sleeps or waits lists a record from its own stack and blocks on one
 * shared condition variable. Advance moves time to the earliest deadline, marks the due records
 * released and lets their threads run until all entered threads are parked again. The list, the
 * counts and the time are guarded by one mutex.
 */
#include "RoomKernel/base/KernelClock.h"

#include <algorithm>
#include <chrono>
#include <thread>

uint64_t GetTickMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void CSystemKernelClock::SleepMs(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

CManualKernelClock::CManualKernelClock(uint64_t startMs) : m_now(startMs) {}

CManualKernelClock::~CManualKernelClock() = default;

uint64_t CManualKernelClock::NowMs() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_now;
}

int CManualKernelClock::Participants() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_participants;
}

void CManualKernelClock::Enter() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_participants;
    m_changed.notify_all();
}

void CManualKernelClock::Leave() {
    std::lock_guard<std::mutex> lock(m_mutex);
    --m_participants;
    m_changed.notify_all();
}

void CManualKernelClock::OnEventSet() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_changed.notify_all();
}

// Parks the calling thread until its deadline comes (Advance releases it) or its event
// is set. Returns 0 for the event, -1 for the deadline.
int CManualKernelClock::ParkLocked(std::unique_lock<std::mutex>& lock, Parked& parked) {
    m_parked.push_back(&parked);
    ++m_parkedCount;
    m_changed.notify_all();
    int result;
    for (;;) {
        // The event is tried before the deadline, so a thread that finds both has its signal
        // consumed and returns 0.
        if (parked.event && parked.event->TryConsume()) {
            result = 0;
            break;
        }
        if (parked.released) {
            result = -1;
            break;
        }
        m_changed.wait(lock);
    }
    // The record lives on the caller's stack, so it must leave the list before this method
    // returns.
    m_parked.remove(&parked);
    // Advance already lowered the count when it released this record; lowering it again would
    // count the thread twice.
    if (!parked.released)
        --m_parkedCount;
    m_changed.notify_all();
    return result;
}

void CManualKernelClock::SleepMs(uint32_t milliseconds) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Even SleepMs(0) parks: its deadline equals the current time, and the thread goes on only
    // when a test calls Advance, for which Advance(0) is enough.
    Parked parked{m_now + milliseconds, nullptr};
    ParkLocked(lock, parked);
}

int CManualKernelClock::Wait(CKernelWaitEvent& event, uint32_t milliseconds) {
    event.SetObserver(this);
    int result;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // An untimed wait gets the largest possible deadline, which Advance takes as nothing
        // pending, so only the event can end it.
        Parked parked{milliseconds == kInfinite ? kNoDeadline : m_now + milliseconds, &event};
        result = ParkLocked(lock, parked);
    }
    event.SetObserver(nullptr);
    return result;
}

bool CManualKernelClock::SettledLocked() {
    if (m_parkedCount < m_participants)
        return false;
    for (Parked* parked : m_parked) {
        // The event is set but its thread has not consumed it yet, so that thread is about to run
        // although it still counts as parked.
        if (!parked->released && parked->event && parked->event->IsSet())
            return false;
    }
    return true;
}

void CManualKernelClock::WaitSettledLocked(std::unique_lock<std::mutex>& lock) {
    // A thread woken by an event it does not wait on through this clock (or one still on
    // its way to its first park) is waited for; the short timed wait covers a Set whose
    // observer was not registered yet.
    while (!SettledLocked())
        m_changed.wait_for(lock, std::chrono::milliseconds(1));
}

void CManualKernelClock::Settle() {
    std::unique_lock<std::mutex> lock(m_mutex);
    WaitSettledLocked(lock);
}

void CManualKernelClock::Advance(uint64_t milliseconds) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const uint64_t target = m_now + milliseconds;
    for (;;) {
        WaitSettledLocked(lock);
        uint64_t next = kNoDeadline;
        for (Parked* parked : m_parked) {
            if (!parked->released)
                next = std::min(next, parked->deadline);
        }
        // Deadlines are searched again after each step, as a released thread may park anew. From
        // 1000, Advance(100) with one thread sleeping 30 repeatedly stops at 1030, 1060 and 1090,
        // then ends at 1100.
        if (next == kNoDeadline || next > target) {
            m_now = target;
            return;
        }
        m_now = std::max(m_now, next);
        for (Parked* parked : m_parked) {
            if (!parked->released && parked->deadline <= m_now) {
                parked->released = true;
                // Lowered here and not when the thread wakes, so the next settle check fails until
                // that thread has parked again or left.
                --m_parkedCount;
            }
        }
        m_changed.notify_all();
    }
}
