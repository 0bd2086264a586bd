/*
 * Creates threads from a plain function pointer and keeps one heap record per started thread until
 * it is joined. Start fills the record and passes it to the new thread, Trampoline reads it there,
 * and JoinAll deletes it only after the thread has ended, so the record outlives its reader. The
 * destructor joins too, and therefore blocks until the thread functions return.
 */
#include "RoomKernel/base/ThreadGroup.h"

#include "RoomKernel/base/KernelClock.h"
#include "RoomKernel/base/KernelConsole.h"

#include <cassert>
#include <cstring>
#include <string>

namespace {

std::string RoomLabel(unsigned index, const char* name) {
    if (!name || !*name)
        return {};
    return std::to_string(index) + "\xBA\xC5" + name;  // 号
}

void RoomStartFailed(int error) { KernelConsole("CThreadGroup::Start cannot create a thread: %s", std::strerror(error)); }

}  // namespace

const CThreadGroup::Style CThreadGroup::kRoomStyle{&RoomLabel, &RoomStartFailed};

CThreadGroup::~CThreadGroup() { JoinAll(); }

void* CThreadGroup::Trampoline(void* argument) {
    Record* record = static_cast<Record*>(argument);
    // An exception leaving a thread's entry function would terminate the process, so it is stopped
    // and logged here.
    try {
        record->function(record->argument);
    } catch (...) {
        KernelConsole("CThreadGroup: thread %s ended by an exception", record->label.c_str());
    }
    return nullptr;
}

unsigned CThreadGroup::Start(ThreadFunc function, void* argument, unsigned count, const char* name, int value) {
    assert(function && "apThreadFunc");
    if (!function || count == 0)
        return 0;
    CKernelAutoLock lock(m_mutex);
    unsigned started = 0;
    for (unsigned index = 0; index < count; ++index) {
        auto* record = new Record{function, argument, index, value, m_style.label(index, name), GetTickMs(), {}};
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, kStackSize);
        const int error = m_create(&record->thread, &attributes, &CThreadGroup::Trampoline, record);
        pthread_attr_destroy(&attributes);
        // One failure does not end the loop: a request for 3 threads may start 2, and the return
        // value tells.
        if (error != 0) {
            m_style.startFailed(error);
            delete record;
            continue;
        }
        if (name && *name) {
            char shortName[16] = {};
            std::strncpy(shortName, name, sizeof(shortName) - 1);
            pthread_setname_np(record->thread, shortName);
        }
        m_records.push_back(record);
        ++started;
    }
    return started;
}

void CThreadGroup::JoinAll() {
    std::list<Record*> records;
    {
        // Only the swap is done under the lock, so Start is not held up during the joins and a
        // second JoinAll finds an empty list.
        CKernelAutoLock lock(m_mutex);
        records.swap(m_records);
    }
    for (Record* record : records) {
        pthread_join(record->thread, nullptr);
        delete record;
    }
}
