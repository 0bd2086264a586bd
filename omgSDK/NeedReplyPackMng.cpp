/*
 * Repeats requests until they are answered or their resends run out. AddNeedReplyPack stores a
 * copy, CheckPass finds the overdue ones and queues further copies, and ResendPass hands those to
 * the kernel. The checker takes m_waitingLock before m_resendLock, and new code must keep that
 * order. Start and Stop are serialized by m_stateLock, which the workers do not take, so Stop can
 * join them while holding it.
 */
#include "omgSDK/NeedReplyPackMng.h"

#include <algorithm>

#include "omgSDK/OMGCommon.h"
#include "omgSDK/OMGKernelService.h"

CNeedReplyPackMng::CNeedReplyPackMng(IOKernelService* kernel, IKernelClock* clock)
    : m_kernel(kernel), m_clock(clock) {}

CNeedReplyPackMng::~CNeedReplyPackMng() { Stop(); }

void CNeedReplyPackMng::AddNeedReplyPack(const CSendPack* request) {
    if (!request)
        return;
    auto copy = std::make_unique<CSendPack>(*request);
    copy->lastSentMs = m_clock->NowMs();
    {
        CKernelAutoLock lock(m_waitingLock);
        // std::move is just a cast here: the sequence is read before the assignment itself takes
        // the record over.
        m_waiting[copy->sequence] = std::move(copy);
    }
    // The checker sleeps until the earliest request falls due: it looks again.
    m_checkWake.Set();
}

void CNeedReplyPackMng::RemovePack(uint16_t sequence) {
    CKernelAutoLock lock(m_waitingLock);
    m_waiting.erase(sequence);
}

size_t CNeedReplyPackMng::WaitingCount() {
    CKernelAutoLock lock(m_waitingLock);
    return m_waiting.size();
}

int CNeedReplyPackMng::Start() {
    CKernelAutoLock lock(m_stateLock);
    if (m_started)
        return 1;
    // Stop leaves the flag set, and workers started with it still set would leave their loops at
    // once.
    m_stopRequested.store(false);
    m_checkWake.Reset();
    m_resendWake.Reset();
    // Enter is paired with the Leave at the end of the worker's loop; when the thread does not
    // start, it is undone here.
    m_clock->Enter();
    if (m_checkThread.Start(&CheckPackThreadFunc, this, 1, "CheckPackThreadFunc", 0) != 1)
        m_clock->Leave();
    m_clock->Enter();
    if (m_resendThread.Start(&ReSendPackThreadFunc, this, 1, "ReSendPackThreadFunc", 0) != 1)
        m_clock->Leave();
    m_started = true;
    return 1;
}

int CNeedReplyPackMng::Stop() {
    CKernelAutoLock lock(m_stateLock);
    if (!m_started)
        return 1;
    // The flag is set before the events, so a woken worker sees it. The caller must not hold the
    // kernel's m_lock, because the resend worker being joined may need it in SendStoredPack.
    m_stopRequested.store(true);
    m_checkWake.Set();
    m_resendWake.Set();
    m_checkThread.JoinAll();
    m_resendThread.JoinAll();
    {
        CKernelAutoLock waiting(m_waitingLock);
        m_waiting.clear();
    }
    {
        CKernelAutoLock resend(m_resendLock);
        m_resendQueue.clear();
    }
    m_started = false;
    return 1;
}

void CNeedReplyPackMng::CheckPackThreadFunc(void* self) { static_cast<CNeedReplyPackMng*>(self)->CheckLoop(); }

void CNeedReplyPackMng::ReSendPackThreadFunc(void* self) { static_cast<CNeedReplyPackMng*>(self)->ResendLoop(); }

void CNeedReplyPackMng::CheckLoop() {
    try {
        while (!m_stopRequested.load())
            m_clock->Wait(m_checkWake, CheckPass());
    } catch (...) {
        OMG_CONSOLE("reply checker ended by an exception");
    }
    m_clock->Leave();
}

void CNeedReplyPackMng::ResendLoop() {
    try {
        while (!m_stopRequested.load())
            m_clock->Wait(m_resendWake, ResendPass() ? kPassMs : IKernelClock::kInfinite);
    } catch (...) {
        OMG_CONSOLE("resend worker ended by an exception");
    }
    m_clock->Leave();
}

uint32_t CNeedReplyPackMng::CheckPass() {
    uint64_t next = IKernelClock::kInfinite;
    bool queued = false;
    CKernelAutoLock lock(m_waitingLock);
    // Read under the lock: a request stamped after an earlier reading would look overdue.
    const uint64_t now = m_clock->NowMs();
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        CSendPack& request = *it->second;
        // Whole seconds: a 5-second timeout falls due once 6 seconds have passed.
        const uint64_t elapsedSeconds = (now - request.lastSentMs) / 1000;
        // A negative timeout does not fall due: the request waits for its reply, a replacement or
        // Stop.
        if (request.timeout < 0) {
            ++it;
            continue;
        }
        if (elapsedSeconds <= uint64_t(request.timeout)) {
            // Sent at 10000 ms with a timeout of 5, a request is due at 16000; a pass at 12300
            // asks for a wait of 3700.
            const uint64_t due = request.lastSentMs + (uint64_t(request.timeout) + 1) * 1000;
            next = std::min(next, due - now);
            ++it;
            continue;
        }
        // The last resend also gets its full timeout. With 2 resends and a timeout of 5, copies go
        // out after about 6 and 12 seconds and the request is dropped after 18.
        if (request.resendsLeft == 0) {
            it = m_waiting.erase(it);
            continue;
        }
        --request.resendsLeft;
        request.lastSentMs = now;
        next = std::min<uint64_t>(next, (uint64_t(request.timeout) + 1) * 1000);
        {
            CKernelAutoLock resend(m_resendLock);
            // The queue gets its own copy, since a reply may erase the waiting request before the
            // resend worker reaches it.
            m_resendQueue.push_back(std::make_unique<CSendPack>(request));
        }
        queued = true;
        ++it;
    }
    if (queued)
        m_resendWake.Set();
    // Never sooner than one pass: requests falling due together go out in one pass.
    return uint32_t(std::max<uint64_t>(next, kPassMs));
}

bool CNeedReplyPackMng::ResendPass() {
    std::unique_ptr<CSendPack> record;
    bool more;
    {
        CKernelAutoLock lock(m_resendLock);
        if (m_resendQueue.empty())
            return false;
        record = std::move(m_resendQueue.front());
        m_resendQueue.pop_front();
        more = !m_resendQueue.empty();
    }
    // Sent with m_resendLock released; otherwise a slow send would hold up the checker, and with
    // it callers needing m_waitingLock.
    if (m_kernel)
        m_kernel->SendStoredPack(record.get());
    return more;
}
