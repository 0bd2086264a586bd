/*
 * Files users under their ids in a hash table with linear probing, whose size is a power of two so
 * that a mask can wrap positions. Adding looks the id up first, then joins its slot or makes room
 * and claims a free one. Removal leaves a mark instead of an empty slot, and the next rebuild
 * sweeps the marks out. The counters must follow each slot change, since they decide when to
 * rebuild and whether reordering has work to do.
 */
#include "LumoraModel/model/LMUserIdIndex.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <unordered_map>
#include <utility>

const LMUserIdIndex::Slot* LMUserIdIndex::find(int64_t id) const {
    if (slots_.empty()) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    // Steps on from the home slot, wrapping from the last slot to 0. An Empty slot ends the
    // search, as add would have filled it; a Removed one is passed over and still carries its old
    // id, hence the state test.
    for (std::size_t at = Home(id, mask);; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        if (slot.state == State::Empty) return nullptr;
        if (slot.state == State::Used && slot.id == id) return &slot;
    }
}

void LMUserIdIndex::grow() {
    // At most three quarters taken (users and removal marks), so a search always ends.
    if (4 * (used_ + removed_ + 1) <= 3 * slots_.size()) return;
    std::vector<Slot> old = std::move(slots_);
    // Counts users only, so marks alone do not enlarge the table: 12 users in 16 slots move to 64,
    // but 5 users and 7 marks stay at 16.
    std::size_t size = 16;
    while (4 * (used_ + 1) > 3 * size / 2) size *= 2;  // room to grow before the next copy
    slots_ = std::vector<Slot>(size);
    removed_ = 0;
    const std::size_t mask = size - 1;
    for (Slot& slot : old) {
        if (slot.state != State::Used) continue;
        std::size_t at = Home(slot.id, mask);
        while (slots_[at].state != State::Empty) at = (at + 1) & mask;
        slots_[at] = std::move(slot);
    }
}

void LMUserIdIndex::add(int64_t id, const UserPtr& user) {
    if (Slot* existing = const_cast<Slot*>(find(id))) {
        if (existing->more.empty()) ++shared_;
        existing->more.push_back(user);
        return;
    }
    // Has to come before the mask is taken, as the size may change.
    grow();
    const std::size_t mask = slots_.size() - 1;
    // The id is known to be absent, so the first slot not in use will do, a Removed one included.
    std::size_t at = Home(id, mask);
    while (slots_[at].state == State::Used) at = (at + 1) & mask;
    Slot& slot = slots_[at];
    if (slot.state == State::Removed) --removed_;
    slot.id = id;
    slot.state = State::Used;
    slot.first = user;
    slot.more.clear();
    ++used_;
}

void LMUserIdIndex::clear() {
    slots_.clear();
    used_ = 0;
    removed_ = 0;
    shared_ = 0;
}

void LMUserIdIndex::dropFirst(Slot& slot) {
    if (!slot.more.empty()) {
        slot.first = std::move(slot.more.front());
        slot.more.erase(slot.more.begin());
        if (slot.more.empty()) --shared_;
        return;
    }
    slot.first.reset();
    // Marking it Empty would cut off ids filed further along the same run.
    slot.state = State::Removed;
    --used_;
    ++removed_;
}

bool LMUserIdIndex::remove(int64_t id, const UserPtr& user) {
    Slot* slot = const_cast<Slot*>(find(id));
    if (!slot) return false;
    const std::size_t before = slot->more.size();
    // Further users go first; otherwise dropFirst could move a repeat of the same user up and
    // leave it filed.
    dropFromMore(*slot, user);
    bool found = slot->more.size() != before;
    if (slot->first == user) {
        dropFirst(*slot);
        found = true;
    }
    return found;
}

void LMUserIdIndex::removeEverywhere(const UserPtr& user) {
    for (Slot& slot : slots_) {
        if (slot.state != State::Used) continue;
        dropFromMore(slot, user);
        if (slot.first == user) dropFirst(slot);
    }
}

void LMUserIdIndex::dropFromMore(Slot& slot, const UserPtr& user) {
    // An unshared slot must not lower shared_.
    if (slot.more.empty()) return;
    slot.more.erase(std::remove(slot.more.begin(), slot.more.end(), user), slot.more.end());
    if (slot.more.empty()) --shared_;
}

void LMUserIdIndex::followOrder(const std::vector<UserPtr>& list) {
    if (shared_ == 0) return;
    // The places in the list of the users filed under shared ids (the first, should one be
    // listed twice).
    constexpr std::size_t kUnlisted = std::numeric_limits<std::size_t>::max();
    std::unordered_map<const LMUserItem*, std::size_t> places;
    for (const Slot& slot : slots_) {
        if (slot.state != State::Used || slot.more.empty()) continue;
        places.emplace(slot.first.get(), kUnlisted);
        for (const UserPtr& user : slot.more) places.emplace(user.get(), kUnlisted);
    }
    for (std::size_t at = 0; at < list.size(); ++at) {
        const auto place = places.find(list[at].get());
        if (place != places.end() && place->second == kUnlisted) place->second = at;
    }
    std::vector<UserPtr> users;
    for (Slot& slot : slots_) {
        if (slot.state != State::Used || slot.more.empty()) continue;
        users.clear();
        users.push_back(std::move(slot.first));
        std::move(slot.more.begin(), slot.more.end(), std::back_inserter(users));
        // Users missing from the list hold the largest place and go last, in filing order: A, B, C
        // filed and C, X, A listed give C, A, B.
        std::stable_sort(users.begin(), users.end(), [&places](const UserPtr& a, const UserPtr& b) {
            return places.at(a.get()) < places.at(b.get());
        });
        slot.first = std::move(users.front());
        std::move(users.begin() + 1, users.end(), slot.more.begin());
    }
}
