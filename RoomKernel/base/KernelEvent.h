// Events the kernels' threads sleep on.
//
// Unlike a bare condition variable, both events remember a Set made while nobody waits:
// the next Wait returns at once (an automatic event then forgets it). An automatic event
// releases every thread waiting when Set is called; a manual-reset event stays signalled
// until Reset.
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

// The account kernel's event: manual or automatic, waits without a time limit.
class CKernelEvent : public CKernelEventBase {
public:
    int Create(bool manualReset) {
        m_event.SetManualReset(manualReset);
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
