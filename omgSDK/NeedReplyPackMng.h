// Reply tracking: requests sent with the need-reply flag wait here under their sequence
// number until a reply or bare acknowledgement removes them. A checker worker queues a
// resend when a request's timeout passed (up to its resend count, then forgets it
// silently); a resend worker hands one queued resend per pass to the kernel's send path.
//
// Both workers run on the kernel's clock while the manager is started, one pass at most
// every 100 ms; with nothing to do they sleep: the checker until the earliest waiting
// request falls due (a new request wakes it), the resend worker until the checker queues
// a resend. Stop wakes and joins them before the waiting requests are freed.
#pragma once

#include "omgSDK/OThreadGroup.h"
#include "omgSDK/SendPack.h"

#include "RoomKernel/base/KernelClock.h"
#include "RoomKernel/base/KernelEvent.h"
#include "RoomKernel/base/KernelLock.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>

class IOKernelService;

class CNeedReplyPackMng {
public:
    static constexpr uint32_t kPassMs = 100;

    CNeedReplyPackMng(IOKernelService* kernel, IKernelClock* clock);
    ~CNeedReplyPackMng();
    CNeedReplyPackMng(const CNeedReplyPackMng&) = delete;
    CNeedReplyPackMng& operator=(const CNeedReplyPackMng&) = delete;

    // Keeps a copy under its sequence number (replacing an earlier one), sent now.
    void AddNeedReplyPack(const CSendPack* request);
    void RemovePack(uint16_t sequence);
    int Start();
    // Joins both workers, then drops every waiting request and queued resend.
    int Stop();

    size_t WaitingCount();

private:
    static void CheckPackThreadFunc(void* self);
    static void ReSendPackThreadFunc(void* self);
    void CheckLoop();
    void ResendLoop();
    // Milliseconds until the checker's next pass (kInfinite when nothing waits).
    uint32_t CheckPass();
    // Sends one queued resend; true when more are queued.
    bool ResendPass();

    IOKernelService* m_kernel;
    IKernelClock* m_clock;

    CKernelMutex m_stateLock;
    std::atomic<bool> m_stopRequested{false};
    bool m_started = false;

    CKernelMutex m_waitingLock;
    std::map<uint16_t, std::unique_ptr<CSendPack>> m_waiting;

    CKernelMutex m_resendLock;
    std::deque<std::unique_ptr<CSendPack>> m_resendQueue;

    CKernelWaitEvent m_checkWake{false};
    CKernelWaitEvent m_resendWake{false};
    COThreadGroup m_checkThread;
    COThreadGroup m_resendThread;
};
