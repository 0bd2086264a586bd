// Task kit: units of work that a kernel's network thread posts and the application runs
// on the thread of its choice (the kernel's RunTasks), in posting order.
#pragma once

#include "RoomKernel/base/KernelLock.h"

#include <deque>
#include <tuple>
#include <utility>

class Task {
public:
    virtual ~Task() = default;
    virtual void Run() = 0;
};

class CancelableTask : public Task {
public:
    virtual void Cancel() = 0;
};

// Deletes every pointer of [begin, end), front to back.
template <class ForwardIterator>
void STLDeleteContainerPointers(ForwardIterator begin, ForwardIterator end) {
    for (; begin != end; ++begin)
        delete *begin;
}

template <class Container>
void STLDeleteElements(Container* container) {
    if (!container)
        return;
    STLDeleteContainerPointers(container->begin(), container->end());
    container->clear();
}

// A queue of tasks that is itself a task: Run runs what was pending when it started.
class TaskQueue : public Task {
public:
    TaskQueue() = default;
    ~TaskQueue() override;
    TaskQueue(const TaskQueue&) = delete;
    TaskQueue& operator=(const TaskQueue&) = delete;

    // Takes ownership; callable from any thread.
    void PostTask(Task* task);
    // Runs and deletes every task pending at the start, outside the queue's lock; tasks
    // posted meanwhile wait for the next Run.
    void Run() override;
    bool IsEmpty();

private:
    std::deque<Task*> m_tasks;
    CKernelMutex m_mutex;
};

// Frees a buffer when run; posted after the task that reads the buffer.
template <class T>
class DeleteTask : public CancelableTask {
public:
    explicit DeleteTask(T* buffer) : m_buffer(buffer) {}
    // A task deleted without running (a queue torn down) still frees its buffer.
    ~DeleteTask() override { delete[] m_buffer; }
    void Run() override {
        delete[] m_buffer;
        m_buffer = nullptr;
    }
    void Cancel() override { m_buffer = nullptr; }

private:
    T* m_buffer;
};

using Tuple0 = std::tuple<>;
template <class A>
using Tuple1 = std::tuple<A>;
template <class A, class B>
using Tuple2 = std::tuple<A, B>;
template <class A, class B, class C>
using Tuple3 = std::tuple<A, B, C>;
template <class A, class B, class C, class D>
using Tuple4 = std::tuple<A, B, C, D>;

template <class T>
class ScopedRunnableMethodFactory {
public:
    // Calls one member function of one object with stored arguments. The object is not
    // owned; a buffer passed as an argument belongs to the DeleteTask posted after it.
    template <class Method, class Params>
    class RunnableMethod : public CancelableTask {
    public:
        RunnableMethod(T* object, Method method, Params params)
            : m_object(object), m_method(method), m_params(std::move(params)) {}
        void Run() override {
            if (!m_object)
                return;
            std::apply([this](auto&... args) { (m_object->*m_method)(args...); }, m_params);
        }
        void Cancel() override {}

    private:
        T* m_object;
        Method m_method;
        Params m_params;
    };
};

// new RunnableMethod for object->method(args...), the arguments stored by value.
template <class T, class Method, class... Args>
CancelableTask* NewRunnableMethod(T* object, Method method, Args... args) {
    using Params = std::tuple<Args...>;
    return new typename ScopedRunnableMethodFactory<T>::template RunnableMethod<Method, Params>(
        object, method, Params(std::move(args)...));
}
