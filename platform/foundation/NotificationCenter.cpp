/*
 * Keeps a list of observer entries behind one mutex and delivers a notification by calling the
 * matching handlers on the caller's thread. Registration appends an entry to the shared State;
 * post copies the matching entries under the lock, releases it, then calls them one by one.
 * Removal takes an entry off the list and also sets its removed flag, which is how a delivery
 * already holding a copy learns to skip it. Observation handles refer to State weakly, so they may
 * outlive the center.
 */
#include "platform/foundation/NotificationCenter.h"

#include "platform/foundation/Log.h"

#include <atomic>
#include <exception>
#include <new>
#include <utility>

namespace foundation {

// An entry is either tied to an OwnerToken (owned is true) or to an Observation handle. The flag
// is needed because an empty weak_ptr reports expired: without it, handle entries would look as if
// their owner had gone. removed is atomic because post reads it without the mutex.
struct NotificationCenter::Entry {
    uint64_t id = 0;
    std::string name;
    const void* object = nullptr;
    Handler handler;
    std::weak_ptr<void> owner;
    bool owned = false;
    uint64_t ownerId = 0;
    std::atomic<bool> removed{false};

    bool ownerGone() const { return owned && owner.expired(); }
    bool live() const { return !removed.load(std::memory_order_acquire) && !ownerGone(); }
};

struct NotificationCenter::State {
    mutable std::mutex mutex;
    std::vector<std::shared_ptr<Entry>> entries;
    uint64_t nextId = 1;

    // Lock held. Drops entries whose owner token is gone.
    void purge() {
        // Entries with a dead owner stay in the list until the next add or post gets here, so code
        // that reads the list in between has to test ownerGone itself, as observerCount does.
        std::erase_if(entries, [](const std::shared_ptr<Entry>& entry) {
            if (!entry->ownerGone()) return false;
            entry->removed.store(true, std::memory_order_release);
            return true;
        });
    }

    // The predicate runs with the mutex held, so it must not call back into the center.
    template <class Predicate>
    void removeIf(Predicate predicate) {
        std::lock_guard<std::mutex> lock(mutex);
        std::erase_if(entries, [&](const std::shared_ptr<Entry>& entry) {
            if (!predicate(*entry)) return false;
            entry->removed.store(true, std::memory_order_release);
            return true;
        });
    }

    uint64_t add(std::shared_ptr<Entry> entry) {
        std::lock_guard<std::mutex> lock(mutex);
        purge();
        // Ids start at 1 and are not reused, which leaves 0 free to mean "no observer" in a
        // default-made or moved-from Observation.
        entry->id = nextId++;
        uint64_t id = entry->id;
        entries.push_back(std::move(entry));
        return id;
    }
};

// The source is left with an empty state and id 0, so its destructor removes nothing.
NotificationCenter::Observation::Observation(Observation&& other) noexcept
    : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0)) {}

NotificationCenter::Observation& NotificationCenter::Observation::operator=(Observation&& other) noexcept {
    if (this != &other) {
        // The observer held so far is removed first; otherwise it would stay registered with no
        // handle left to remove it. The self-assignment test above keeps this from dropping the
        // observer being assigned.
        reset();
        state_ = std::move(other.state_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

NotificationCenter::Observation::~Observation() { reset(); }

void NotificationCenter::Observation::reset() {
    // The lock fails when the center is gone or the handle is empty, and then there is nothing to
    // remove. A second reset is harmless for the same reason.
    if (auto state = state_.lock()) {
        uint64_t id = id_;
        state->removeIf([id](const Entry& entry) { return entry.id == id; });
    }
    state_.reset();
    id_ = 0;
}

bool NotificationCenter::Observation::active() const {
    auto state = state_.lock();
    if (!state) return false;
    std::lock_guard<std::mutex> lock(state->mutex);
    for (const auto& entry : state->entries) {
        if (entry->id == id_) return true;
    }
    return false;
}

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

NotificationCenter::NotificationCenter() : state_(std::make_shared<State>()) {}

NotificationCenter::~NotificationCenter() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // An observer may destroy the center in the middle of a delivery: post then works from its own
    // copies, and this mark makes it skip the remaining ones.
    for (auto& entry : state_->entries) entry->removed.store(true, std::memory_order_release);
    state_->entries.clear();
}

void NotificationCenter::addObserver(const OwnerToken& owner, std::string name, const void* object, Handler handler) {
    auto entry = std::make_shared<Entry>();
    entry->name = std::move(name);
    entry->object = object;
    entry->handler = std::move(handler);
    // The weak reference tells when the token has died; the id kept beside it lets removeObserver
    // find the entries of a token that is still alive.
    entry->owner = owner.weak();
    entry->owned = true;
    entry->ownerId = owner.id();
    state_->add(std::move(entry));
}

NotificationCenter::Observation NotificationCenter::observe(std::string name, const void* object, Handler handler) {
    auto entry = std::make_shared<Entry>();
    entry->name = std::move(name);
    entry->object = object;
    entry->handler = std::move(handler);
    uint64_t id = state_->add(std::move(entry));
    return Observation(state_, id);
}

void NotificationCenter::removeObserver(const OwnerToken& owner) {
    uint64_t ownerId = owner.id();
    state_->removeIf([ownerId](const Entry& entry) { return entry.owned && entry.ownerId == ownerId; });
}

// Matching is exact here, unlike in post: removing for name "a" leaves the owner's observer of all
// names in place, and removing for one sender leaves an observer registered with a null object.
void NotificationCenter::removeObserver(const OwnerToken& owner, std::string_view name, const void* object) {
    uint64_t ownerId = owner.id();
    state_->removeIf([&](const Entry& entry) {
        return entry.owned && entry.ownerId == ownerId && (name.empty() || entry.name == name) &&
               (object == nullptr || entry.object == object);
    });
}

void NotificationCenter::post(std::string name, const void* object, std::any userInfo) {
    post(Notification{std::move(name), object, std::move(userInfo)});
}

void NotificationCenter::post(const Notification& notification) {
    // A name has few observers as a rule: the first ones are gathered on the stack, only
    // the slots used being made and destroyed.
    constexpr size_t kInPlace = 8;
    struct InPlace {
        // The union keeps the eight shared_ptrs from being constructed, so the struct has to
        // destroy by hand exactly the first made slots.
        union {
            std::shared_ptr<Entry> at[kInPlace];
        };
        size_t made = 0;
        InPlace() {}
        ~InPlace() {
            for (size_t i = 0; i < made; ++i) at[i].~shared_ptr();
        }
    } first;
    std::vector<std::shared_ptr<Entry>> more;
    size_t count = 0;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->purge();
        for (const auto& entry : state_->entries) {
            if ((entry->name.empty() || entry->name == notification.name) &&
                (entry->object == nullptr || entry->object == notification.object)) {
                if (count < kInPlace) {
                    new (&first.at[count]) std::shared_ptr<Entry>(entry);
                    first.made = count + 1;
                } else {
                    // With ten matches, slots 0 to 7 are in first and matches 8 and 9 become
                    // more[0] and more[1], which is what the index i - kInPlace below undoes.
                    more.push_back(entry);
                }
                ++count;
            }
        }
    }
    for (size_t i = 0; i < count; ++i) {
        const std::shared_ptr<Entry>& entry = i < kInPlace ? first.at[i] : more[i - kInPlace];
        // Tested just before the call, since an earlier handler in this same loop may have removed
        // this entry or destroyed its owner. The copied shared_ptr keeps the handler alive even
        // when it removes itself while running.
        if (!entry->live()) continue;
        // An exception stops at the observer that threw it, so the later ones are still called.
        try {
            entry->handler(notification);
        } catch (const std::exception& error) {
            logLine("NotificationCenter: observer of \"%s\" threw: %s", redactUrl(notification.name).c_str(),
                    error.what());
        } catch (...) {
            logLine("NotificationCenter: observer of \"%s\" threw", redactUrl(notification.name).c_str());
        }
    }
}

size_t NotificationCenter::observerCount() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    size_t count = 0;
    for (const auto& entry : state_->entries) count += entry->ownerGone() ? 0 : 1;
    return count;
}

}  // namespace foundation
