// The users of a room's list by id: an open-addressed table on the id whose slot holds the
// first user filed under that id (further ones beside it), so a look-up in a room of
// thousands reads one slot and the user it names. Not locked; the room's list lock guards it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class LMUserItem;

class LMUserIdIndex {
public:
    using UserPtr = std::shared_ptr<LMUserItem>;

    void add(int64_t id, const UserPtr& user);
    void clear();
    // The first (or last) user filed under `id`, in filing order, for which `accept` holds;
    // null when none.
    template <class Accept>
    UserPtr firstIf(int64_t id, Accept accept) const {
        const Slot* slot = find(id);
        if (!slot) return nullptr;
        if (accept(slot->first)) return slot->first;
        for (const UserPtr& user : slot->more)
            if (accept(user)) return user;
        return nullptr;
    }
    template <class Accept>
    UserPtr lastIf(int64_t id, Accept accept) const {
        const Slot* slot = find(id);
        if (!slot) return nullptr;
        for (auto user = slot->more.rbegin(); user != slot->more.rend(); ++user)
            if (accept(*user)) return *user;
        return accept(slot->first) ? slot->first : nullptr;
    }
    // Takes `user` out of the users filed under `id`; true when it was there.
    bool remove(int64_t id, const UserPtr& user);
    // Takes `user` out wherever it is filed.
    void removeEverywhere(const UserPtr& user);
    // After the list was reordered (it holds the users filed, in their new order): the users
    // of each id filed more than once take their order in `list`. An id filed once has no
    // order to keep, so while no id is shared this costs nothing.
    void followOrder(const std::vector<UserPtr>& list);

private:
    enum class State : uint8_t { Empty, Used, Removed };
    struct Slot {
        int64_t id = 0;
        State state = State::Empty;
        UserPtr first;
        std::vector<UserPtr> more;
    };

    static std::size_t Home(int64_t id, std::size_t mask) {
        return std::size_t((uint64_t(id) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    }
    const Slot* find(int64_t id) const;
    // The slot's last user leaves: the slot is freed or the next one moves up.
    void dropFirst(Slot& slot);
    // Takes `user` out of the slot's further users.
    void dropFromMore(Slot& slot, const UserPtr& user);
    void grow();

    std::vector<Slot> slots_;
    std::size_t used_ = 0;     // slots holding users
    std::size_t removed_ = 0;  // slots freed by a removal (a search passes over them)
    std::size_t shared_ = 0;   // slots holding more than one user
};
