// Named notifications delivered synchronously, on the posting thread, to the observers
// registered for that name (and, when they asked, that sender).
//
// A notification carries `object`, the sender's identity (observers may filter on it),
// and `userInfo`, any copyable value: where a notification hands over a value (an image,
// a number, a finished request, an error), it travels in userInfo, typically as a
// std::shared_ptr<const T>; read it with info<T>().
//
// Observers are removed by their owner (removeObserver), when the owner's OwnerToken is
// destroyed, or when the Observation handle returned by observe() is destroyed. An
// observer removed while a notification is being delivered is not called afterwards by
// that delivery; observers added during a delivery are first called by the next one.
// No lock is held while an observer runs. Across threads, removal guarantees that no
// call starts afterwards, not that a call already running on another thread has ended:
// observers of notifications posted from worker threads move to the main loop with
// RunLoop::post(owner, ...).
#pragma once

#include "platform/foundation/RunLoop.h"

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {

struct Notification {
    std::string name;
    const void* object = nullptr;
    std::any userInfo;

    template <class T>
    const T* info() const {
        return std::any_cast<T>(&userInfo);
    }
};

class NotificationCenter {
    struct State;

public:
    using Handler = std::function<void(const Notification&)>;

    // Removes its observer when destroyed or reset. Movable, not copyable.
    class Observation {
    public:
        Observation() = default;
        Observation(Observation&& other) noexcept;
        Observation& operator=(Observation&& other) noexcept;
        Observation(const Observation&) = delete;
        Observation& operator=(const Observation&) = delete;
        ~Observation();

        void reset();
        bool active() const;

    private:
        friend class NotificationCenter;
        Observation(std::weak_ptr<State> state, uint64_t id) : state_(std::move(state)), id_(id) {}
        std::weak_ptr<State> state_;
        uint64_t id_ = 0;
    };

    static NotificationCenter& defaultCenter();

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // An empty name observes every name; a null object observes every sender.
    void addObserver(const OwnerToken& owner, std::string name, const void* object, Handler handler);
    [[nodiscard]] Observation observe(std::string name, const void* object, Handler handler);

    // Removes the owner's observers; with a name (non-empty) only those registered for
    // it, with an object only those registered for that sender.
    void removeObserver(const OwnerToken& owner);
    void removeObserver(const OwnerToken& owner, std::string_view name, const void* object = nullptr);

    void post(std::string name, const void* object = nullptr, std::any userInfo = {});
    void post(const Notification& notification);

    // Live observers (for tests and leak checks).
    size_t observerCount() const;

private:
    struct Entry;
    std::shared_ptr<State> state_;
};

}  // namespace foundation
