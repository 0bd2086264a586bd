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
    using CreateThread = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static constexpr size_t kStackSize = 2000000;

    // How a kernel labels its threads' records and reports a thread that did not start.
    struct Style {
        std::string (*label)(unsigned index, const char* name);
        void (*startFailed)(int error);
    };
    // The room kernel's: "<index>号<name>" (号 in GB18030) when a name is given, and a
    // console line with the system's text of the error.
    static const Style kRoomStyle;

    // `create` starts the threads (pthread_create; a test gives one that fails).
    explicit CThreadGroup(const Style& style = kRoomStyle, CreateThread create = &pthread_create)
        : m_style(style), m_create(create) {}
    ~CThreadGroup();
    CThreadGroup(const CThreadGroup&) = delete;
    CThreadGroup& operator=(const CThreadGroup&) = delete;

    // Starts count threads running function(argument); returns how many were started
    // (0 for a count of 0). The thread name is cut to the platform's 15 characters; the
    // record's label follows the style.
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

    const Style m_style;
    const CreateThread m_create;
    CKernelMutex m_mutex;
    std::list<Record*> m_records;
};
