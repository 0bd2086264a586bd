// Building blocks of the model items' conventions.
//
// Fields that one thread writes while another reads:
//   - scalars (ids, counters, flags): std::atomic<T>; a 64-bit id is one 8-byte unit, so a
//     reader never sees half of an old and half of a new value;
//   - texts, data and sub-items: LMAtomicValue<T>, which copies the value in and out under
//     its own small lock.
// Lists that two threads touch: LMGuardedList<T>, one lock per list, not recursive. The
// item exposes it under the list's name and its lock under "<list>Lock"
// (privateMessageListLock()); screens read snapshots taken under the lock.
//
// Never call out of an item (delegates, notifications, another list's lock) while holding
// a list lock: take what is needed under the lock, release it, then call.
#pragma once

#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

template <class T>
class LMAtomicValue {
public:
    LMAtomicValue() = default;
    explicit LMAtomicValue(T value) : value_(std::move(value)) {}
    LMAtomicValue(const LMAtomicValue&) = delete;
    LMAtomicValue& operator=(const LMAtomicValue&) = delete;

    T get() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return value_;
    }
    void set(T value) {
        std::lock_guard<std::mutex> lock(mutex_);
        value_ = std::move(value);
    }
    // Sets `value` and returns the value it replaced.
    T exchange(T value) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::swap(value_, value);
        return value;
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

template <class T>
class LMGuardedList {
public:
    LMGuardedList() = default;
    LMGuardedList(const LMGuardedList&) = delete;
    LMGuardedList& operator=(const LMGuardedList&) = delete;

    // The list's own lock, for callers that must hold it across several steps (then use
    // the *Locked accessors, or withLock).
    std::mutex& lock() const { return mutex_; }

    std::vector<T> snapshot() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return items_;
    }
    std::size_t size() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return items_.size();
    }
    bool empty() const { return size() == 0; }
    void append(T item) {
        std::lock_guard<std::mutex> lock(mutex_);
        items_.push_back(std::move(item));
    }
    void replace(std::vector<T> items) {
        std::lock_guard<std::mutex> lock(mutex_);
        items_.swap(items);
        // the old items go when `items` leaves this scope, after the lock
    }
    void clear() { replace({}); }

    // Runs f(items) with the lock held and answers its result. f must not call out of the
    // item (see above).
    template <class F>
    decltype(auto) withLock(F&& f) {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::forward<F>(f)(items_);
    }
    template <class F>
    decltype(auto) withLock(F&& f) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::forward<F>(f)(static_cast<const std::vector<T>&>(items_));
    }

    // With lock() already held by the caller.
    std::vector<T>& itemsLocked() { return items_; }
    const std::vector<T>& itemsLocked() const { return items_; }

private:
    mutable std::mutex mutex_;
    std::vector<T> items_;
};
