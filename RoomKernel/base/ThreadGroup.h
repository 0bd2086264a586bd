// Starts a kernel's threads (2,000,000-byte stacks, named) and joins them on shutdown.
#pragma once

#include "RoomKernel/base/KernelLock.h"

#include <cstdint>
#include <list>
#include <pthread.h>
#include <string>

class CThreadGroup {
public:
    using ThreadFunc = void (*)(void* argument);
    static constexpr size_t kStackSize = 2000000;

    CThreadGroup() = default;
    ~CThreadGroup();
    CThreadGroup(const CThreadGroup&) = delete;
    CThreadGroup& operator=(const CThreadGroup&) = delete;

    // Starts count threads running function(argument); returns how many were started
    // (0 for a count of 0). The thread name is cut to the platform's 15 characters.
    unsigned Start(ThreadFunc function, void* argument, unsigned count, const char* name, int value);
    // Waits for every started thread to end. Must not be called from one of them.
    void JoinAll();

private:
    struct Record {
        ThreadFunc function;
        void* argument;
        unsigned index;
        int value;
        std::string label;
        uint64_t startMs;
        pthread_t thread;
    };
    static void* Trampoline(void* record);

    CKernelMutex m_mutex;
    std::list<Record*> m_records;
};
