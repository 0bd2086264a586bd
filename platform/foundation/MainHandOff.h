// Work that other threads hand to a run loop, run there in the order it was handed and in
// batches: one task of the loop runs every call handed before the batch began, so what came
// in while the loop was busy costs it one turn, and what each call asks of a screen (a
// reload, say) can be done once for the whole batch (atBatchEnd).
//
//   MainHandOff handOff(512);
//   handOff.hand([item] { delegate->OnLine(item); }, MainHandOff::Wait::ForRoom);  // any thread
//
//   // In a call of a batch, on the loop's thread: the reload runs once, after the batch.
//   if (MainHandOff::atBatchEnd(token_, "reload", [this] { reload(); })) return;
//
// Bounded: at most `capacity` calls wait, reservations counted among them (a place taken for
// work still on its way, on a worker queue say). A thread that hands with Wait::ForRoom, or
// reserves so, waits while that many do: a flood is held back where it comes from (a socket
// that is not read meanwhile) instead of piling up in memory, and no call is dropped. The
// loop's own thread never waits, nor does Wait::Never. A loop thread that is about to wait for
// a thread that may be held here (joining it, or taking a lock that thread holds while it
// hands work) calls open() first: no thread waits from then until the next batch begins.
// After openForGood() no thread waits again (the process is ending: no batch will run).
//
// The hand-off outlives the threads that hand to it.
#pragma once

#include "platform/foundation/RunLoop.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace foundation {

class MainHandOff {
public:
    using Call = std::function<void()>;
    enum class Wait { Never, ForRoom };

    // A place among the capacity, held until the reservation goes (or is reset).
    class Reservation {
    public:
        Reservation() = default;
        ~Reservation() { reset(); }
        Reservation(Reservation&& other) noexcept : owner_(other.owner_) { other.owner_ = nullptr; }
        Reservation& operator=(Reservation&& other) noexcept;
        Reservation(const Reservation&) = delete;
        Reservation& operator=(const Reservation&) = delete;

        void reset();
        explicit operator bool() const { return owner_ != nullptr; }

    private:
        friend class MainHandOff;
        explicit Reservation(MainHandOff* owner) : owner_(owner) {}
        MainHandOff* owner_ = nullptr;
    };

    explicit MainHandOff(size_t capacity, RunLoop& loop = RunLoop::main());
    ~MainHandOff();
    MainHandOff(const MainHandOff&) = delete;
    MainHandOff& operator=(const MainHandOff&) = delete;

    // Any thread: `call` runs on the loop's thread after everything handed before it.
    void hand(Call call, Wait wait = Wait::Never);
    // Any thread: a place among the capacity for work that will be handed later.
    Reservation reserve(Wait wait = Wait::Never);

    // Loop's thread: no thread waits until the next batch begins.
    void open();
    // No thread waits from now on.
    void openForGood();
    // Whether no thread waits now: open() since the current batch began, or openForGood().
    bool isOpen() const;
    // Loop's thread: the calls not yet run are dropped (reservations stay), as a reset drops
    // what was posted for it.
    void discardPending();

    size_t capacity() const { return capacity_; }
    // Calls waiting for a batch and reservations held.
    size_t waiting() const;
    // The most that ever waited (calls and reservations).
    size_t mostWaiting() const;
    // Threads waiting for room now.
    size_t heldThreads() const;

    // Loop's thread: whether a batch of any hand-off is running.
    static bool inBatch();
    // Loop's thread, inside a batch: `task` runs once after the batch's last call (one per
    // owner and key; skipped when the owner is gone by then). False outside a batch, where
    // nothing is kept.
    static bool atBatchEnd(const OwnerToken& owner, const std::string& key, RunLoop::Task task);

    // Defined with the hand-off's code.
    struct Batch;

private:
    // The batch running on this thread (the loop's), if any.
    static Batch*& running();
    bool fullLocked() const;
    void waitForRoom(std::unique_lock<std::mutex>& lock);
    void notedLocked();
    void runBatch();

    const size_t capacity_;
    RunLoop& loop_;
    mutable std::mutex mutex_;
    std::condition_variable room_;
    std::deque<Call> calls_;
    size_t reserved_ = 0;
    size_t most_ = 0;
    size_t held_ = 0;
    bool scheduled_ = false;  // a batch is posted to the loop
    bool open_ = false;
    bool openForGood_ = false;
    OwnerToken token_;  // last: a posted batch does not run once this is gone
};

}  // namespace foundation
