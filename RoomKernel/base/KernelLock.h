// Recursive mutex and scoped lock shared by the kernels.
#pragma once

#include <mutex>

// A recursive mutex: the thread that holds it may lock it again.
class CKernelMutex {
public:
    CKernelMutex() = default;
    CKernelMutex(const CKernelMutex&) = delete;
    CKernelMutex& operator=(const CKernelMutex&) = delete;

    void Lock() { m_mutex.lock(); }
    void Unlock() { m_mutex.unlock(); }

    // For std::lock_guard / std::unique_lock.
    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};

// Locks a CKernelMutex for the scope it lives in.
class CKernelAutoLock {
public:
    explicit CKernelAutoLock(CKernelMutex* mutex) : m_mutex(mutex) { m_mutex->Lock(); }
    explicit CKernelAutoLock(CKernelMutex& mutex) : m_mutex(&mutex) { m_mutex->Lock(); }
    ~CKernelAutoLock() { m_mutex->Unlock(); }
    CKernelAutoLock(const CKernelAutoLock&) = delete;
    CKernelAutoLock& operator=(const CKernelAutoLock&) = delete;

private:
    CKernelMutex* m_mutex;
};
