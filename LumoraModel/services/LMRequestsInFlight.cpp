/*
 * Finds a request by walking from the slot its hash selects up to the first free one. insert and
 * erase keep each run of occupied slots unbroken, since a gap would hide the requests behind it.
 */
#include "LumoraModel/services/LMRequestsInFlight.h"

#include <utility>

namespace {

constexpr size_t kFirstSize = 16;

}  // namespace

void LMRequestsInFlight::insert(size_t hash, std::shared_ptr<LMHttpRequest> request) {
    if (!request) return;
    // Counts the new entry as well: with 16 slots the ninth request gives 18 > 16 and doubles the
    // table. The free half is what ends every probe loop.
    if (2 * (count_ + 1) > slots_.size()) grow();
    size_t at = hash & mask();
    while (slots_[at].request) at = (at + 1) & mask();
    slots_[at].hash = hash;
    slots_[at].request = std::move(request);
    ++count_;
}

std::shared_ptr<LMHttpRequest> LMRequestsInFlight::erase(size_t hash, const LMHttpRequest* request) {
    if (slots_.empty()) return nullptr;
    size_t at = hash & mask();
    while (slots_[at].request && slots_[at].request.get() != request) at = (at + 1) & mask();
    if (!slots_[at].request) return nullptr;
    std::shared_ptr<LMHttpRequest> erased = std::move(slots_[at].request);
    --count_;
    // Backward shift: a later slot of the run moves into the hole unless its home lies
    // cyclically after the hole (then it is still reached from its home).
    size_t hole = at;
    for (size_t next = (hole + 1) & mask(); slots_[next].request; next = (next + 1) & mask()) {
        const size_t home = slots_[next].hash & mask();
        // The second case covers runs that wrap round the end. With 16 slots, hole 14 and next 1,
        // an entry with home 15 stays, and one with home 14 moves into the hole.
        const bool reachable = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
        if (reachable) continue;
        slots_[hole] = std::move(slots_[next]);
        hole = next;
    }
    return erased;
}

void LMRequestsInFlight::clear() {
    for (Slot& slot : slots_) slot.request.reset();
    count_ = 0;
}

void LMRequestsInFlight::grow() {
    const size_t size = slots_.empty() ? kFirstSize : 2 * slots_.size();
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(size));
    count_ = 0;
    // Slots depend on the table size, so entries are placed anew from their stored hashes; insert
    // counts them again from zero.
    for (Slot& slot : old) {
        if (slot.request) insert(slot.hash, std::move(slot.request));
    }
}
