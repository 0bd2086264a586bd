/*
 * Checks a task queue that owns what is posted to it, helpers that delete the objects behind
 * containers of pointers, and MD5 digests. In PostFrame a handler task borrows a heap buffer and a
 * DeleteTask posted behind it frees that buffer, so posting order keeps the data alive. Run takes
 * the tasks waiting when it starts and executes them without holding the lock, so tasks and other
 * threads may post meanwhile; those posts wait for a later Run.
 */
#include "RoomKernel/base/Md5.h"
#include "RoomKernel/base/Task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include <string>
#include <thread>
#include <vector>

namespace {

// Records what handlers saw, as a kernel's receive handler would read its buffer.
struct Receiver {
    // Holds copies of the bytes, because the next task frees the buffer.
    std::vector<std::string> seen;
    void OnFrame(char* data, unsigned short length) { seen.emplace_back(data, length); }
    // The id is a reference while the test passes the literal 7, whose temporary is gone when the
    // queue runs, so the task must keep its own copy.
    void OnConnection(int const& id, char* data, unsigned short length) {
        seen.push_back(std::to_string(id) + ":" + std::string(data, length));
    }
    void Nothing() { seen.push_back("called"); }
};

void PostFrame(TaskQueue& queue, Receiver* receiver, const std::string& text) {
    char* copy = new char[text.size()];
    std::memcpy(copy, text.data(), text.size());
    queue.PostTask(NewRunnableMethod(receiver, &Receiver::OnFrame, copy, (unsigned short)text.size()));
    // Must be posted after the handler's task; the other way round the handler would read freed
    // memory.
    queue.PostTask(new DeleteTask<char>(copy));
}

TEST(TaskQueue, RunsFramesInPostingOrderAndFreesTheirBuffers) {
    TaskQueue queue;
    Receiver receiver;
    queue.Run();  // empty queue: nothing happens
    for (const char* text : {"one", "two", "three"})
        PostFrame(queue, &receiver, text);
    char* connectionCopy = new char[2]{'h', 'i'};
    queue.PostTask(NewRunnableMethod(&receiver, &Receiver::OnConnection, 7, connectionCopy, (unsigned short)2));
    queue.PostTask(new DeleteTask<char>(connectionCopy));
    queue.Run();
    EXPECT_EQ(receiver.seen, (std::vector<std::string>{"one", "two", "three", "7:hi"}));
    EXPECT_TRUE(queue.IsEmpty());
}

TEST(TaskQueue, TaskPostedDuringRunWaitsForTheNextRun) {
    TaskQueue queue;
    Receiver receiver;
    struct Reposter : Task {
        TaskQueue* queue;
        Receiver* receiver;
        void Run() override { queue->PostTask(NewRunnableMethod(receiver, &Receiver::Nothing)); }
    };
    auto* reposter = new Reposter;
    reposter->queue = &queue;
    reposter->receiver = &receiver;
    queue.PostTask(reposter);
    queue.Run();
    // A Run that went on until the queue was empty would already show a call here, and would never
    // return for a task that reposts itself.
    EXPECT_TRUE(receiver.seen.empty());
    queue.Run();
    EXPECT_EQ(receiver.seen.size(), 1u);
}

TEST(TaskQueue, NullObjectCancelAndTeardown) {
    TaskQueue queue;
    queue.PostTask(NewRunnableMethod(static_cast<Receiver*>(nullptr), &Receiver::Nothing));
    char* kept = new char[4];
    auto* cancelled = new DeleteTask<char>(kept);
    // Cancelling leaves the buffer with the test, while the queue still owns the task object.
    cancelled->Cancel();
    queue.PostTask(cancelled);
    queue.Run();  // neither call crashes; the cancelled task leaves `kept` alone
    kept[0] = 1;
    delete[] kept;

    // Tasks still queued when the queue goes away are deleted without running, and their
    // buffers freed (LeakSanitizer checks this in the sanitizer build).
    auto* pending = new TaskQueue;
    Receiver receiver;
    PostFrame(*pending, &receiver, "never run");
    delete pending;
    EXPECT_TRUE(receiver.seen.empty());
}

TEST(TaskQueue, PostsFromSeveralThreadsAllRunOnce) {
    TaskQueue queue;
    std::atomic<int> runs{0};
    struct Count : Task {
        std::atomic<int>* runs;
        void Run() override { ++*runs; }
    };
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t) {
        posters.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                auto* task = new Count;
                // Set before posting, since the main thread may run and delete the task as soon as
                // it is queued.
                task->runs = &runs;
                queue.PostTask(task);
            }
        });
    }
    // These runs overlap with the posting on purpose. The Run after the joins collects the rest,
    // so 4 * 500 tasks must give exactly 2000.
    for (int i = 0; i < 100; ++i)
        queue.Run();
    for (auto& poster : posters)
        poster.join();
    queue.Run();
    EXPECT_EQ(runs.load(), 2000);
}

TEST(TaskQueue, TasksRunWithoutTheQueueLock) {
    // A running task waits for another thread that posts to the same queue: this would
    // hang if Run held the queue's lock while running tasks.
    TaskQueue queue;
    Receiver receiver;
    struct WaitForPoster : Task {
        TaskQueue* queue;
        Receiver* receiver;
        void Run() override {
            std::thread poster([this] { queue->PostTask(NewRunnableMethod(receiver, &Receiver::Nothing)); });
            poster.join();
        }
    };
    auto* task = new WaitForPoster;
    task->queue = &queue;
    task->receiver = &receiver;
    queue.PostTask(task);
    queue.Run();
    queue.Run();
    EXPECT_EQ(receiver.seen.size(), 1u);
}

TEST(StlDelete, PointersOfARangeFrontToBackAndTheWholeContainer) {
    std::vector<int> order;
    struct Noted {
        std::vector<int>* order;
        int n;
        ~Noted() { order->push_back(n); }
    };
    std::vector<Noted*> items{new Noted{&order, 1}, new Noted{&order, 2}, new Noted{&order, 3}};
    STLDeleteContainerPointers(items.begin() + 1, items.end());
    EXPECT_EQ(order, (std::vector<int>{2, 3}));
    EXPECT_EQ(items.size(), 3u) << "the range's container is left as it is";
    // Drops the two pointers whose objects are already deleted; otherwise STLDeleteElements would
    // delete them a second time.
    items.resize(1);
    STLDeleteElements(&items);
    EXPECT_EQ(order, (std::vector<int>{2, 3, 1}));
    EXPECT_TRUE(items.empty());
    STLDeleteElements(static_cast<std::vector<Noted*>*>(nullptr));
}

TEST(Md5, KnownDigests) {
    const struct {
        // The 80-digit input is longer than MD5's 64-byte block, so it also covers carrying state
        // from one block to the next.
        std::string input;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        // 32 hex digits and the terminating zero.
        char hex[33];
        CMd5::HexDigest(c.input.data(), c.input.size(), hex);
        EXPECT_STREQ(hex, c.digest) << c.input;
    }
}

}  // namespace
