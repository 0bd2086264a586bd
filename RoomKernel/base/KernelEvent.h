// Events the kernels' threads sleep on.
//
// An automatic event releases every thread waiting when Set is called; a manual-reset event
// stays signalled until Reset. The events the kernels' own threads sleep on also remember a
// Set made while nobody waits (the next Wait returns at once, and an automatic event then
// forgets it): the room kernel's wake-up must not be lost when it comes before the network
// thread reaches its wait, and a kernel's Stop wakes threads that may be between two waits
// (on a test's stepped clock a lost wake-up would leave Stop waiting for good). The task
// kit's CKernelEvent does not remember: an automatic Set with nobody waiting is lost.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

// Told when an event is set; lets a test clock wake a thread it parked on the event.
class IKernelEventObserver {
public:
    virtual void OnEventSet() = 0;

protected:
    ~IKernelEventObserver() = default;
};

class CKernelWaitEvent {
public:
    static constexpr uint32_t kInfinite = 0xFFFFFFFFu;

    explicit CKernelWaitEvent(bool manualReset = false) : m_manualReset(manualReset) {}
    CKernelWaitEvent(const CKernelWaitEvent&) = delete;
    CKernelWaitEvent& operator=(const CKernelWaitEvent&) = delete;

    void SetManualReset(bool manualReset);
    // Whether an automatic event keeps a Set made while nobody waits (the default).
    void SetRemembersUnwaitedSet(bool remember);
    void Set();
    void Reset();
    // 0 when set (or already signalled), -1 when the time passed first.
    int WaitMs(uint32_t milliseconds);
    // Consumes a pending signal without blocking; true when there was one.
    bool TryConsume();
    bool IsSet();
    void SetObserver(IKernelEventObserver* observer);

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_manualReset;
    bool m_remember = true;
    bool m_signalled = false;
    uint64_t m_generation = 0;
    int m_waiters = 0;
    IKernelEventObserver* m_observer = nullptr;
};

// What both kernels' events share: Set, a timed Wait and the created flag over one
// automatic or manual event.
class CKernelEventBase {
public:
    void Set() { m_event.Set(); }
    // kInfinite waits for a Set and returns 0; otherwise -1 when the time passed first.
    int Wait(uint32_t milliseconds) { return m_event.WaitMs(milliseconds); }
    void Destroy() { m_created = false; }
    bool IsCreated() const { return m_created; }
    CKernelWaitEvent& Waitable() { return m_event; }

protected:
    CKernelWaitEvent m_event{false};
    bool m_created = false;
};

// The task kit's event: manual or automatic, waits without a time limit; an automatic Set
// wakes only the threads waiting at that moment.
class CKernelEvent : public CKernelEventBase {
public:
    int Create(bool manualReset) {
        m_event.SetManualReset(manualReset);
        m_event.SetRemembersUnwaitedSet(false);
        m_created = true;
        return 1;
    }
    void Reset() { m_event.Reset(); }
    using CKernelEventBase::Wait;
    int Wait() { return m_event.WaitMs(CKernelWaitEvent::kInfinite); }
};

// The room kernel's event: automatic, with an optional time limit.
class CRoomKernelEvent : public CKernelEventBase {
public:
    static constexpr uint32_t kInfinite = CKernelWaitEvent::kInfinite;

    int Create() {
        m_created = true;
        return 1;
    }
};
