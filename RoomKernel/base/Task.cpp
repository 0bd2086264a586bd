/*
 * Tasks collect in a locked deque until Run swaps the whole batch into a local one and works
 * through it front to back; tasks never run are deleted by the destructor.
 */
#include "RoomKernel/base/Task.h"

TaskQueue::~TaskQueue() {
    CKernelAutoLock lock(m_mutex);
    STLDeleteElements(&m_tasks);
}

void TaskQueue::PostTask(Task* task) {
    if (!task)
        return;
    CKernelAutoLock lock(m_mutex);
    m_tasks.push_back(task);
}

bool TaskQueue::IsEmpty() {
    CKernelAutoLock lock(m_mutex);
    return m_tasks.empty();
}

void TaskQueue::Run() {
    std::deque<Task*> ready;
    {
        CKernelAutoLock lock(m_mutex);
        if (m_tasks.empty())
            return;
        ready.swap(m_tasks);
    }
    while (!ready.empty()) {
        Task* task = ready.front();
        ready.pop_front();
        // An exception from one task is swallowed here, so that task is still deleted and the ones
        // behind it still run.
        try {
            task->Run();
        } catch (...) {
        }
        delete task;
    }
}
