// The request core's requests in flight by the hash of their URL, for the duplicate check:
// an open-addressing table (linear probing, a power-of-two size at most half full), so
// listing and unlisting a request allocate nothing once the table has grown and no
// division picks a slot. Not synchronised: the core holds its list lock.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

class LMHttpRequest;

class LMRequestsInFlight {
public:
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

    // Lists `request` under `hash` (a request may share its hash with others).
    void insert(size_t hash, std::shared_ptr<LMHttpRequest> request);
    // Unlists `request` listed under `hash` and hands its pointer back (null when it is
    // not listed there).
    std::shared_ptr<LMHttpRequest> erase(size_t hash, const LMHttpRequest* request);
    // The first request under `hash` for which `match` says true, else null.
    template <class Match>
    const std::shared_ptr<LMHttpRequest>* find(size_t hash, Match match) const {
        if (slots_.empty()) return nullptr;
        for (size_t at = hash & mask(); slots_[at].request; at = (at + 1) & mask()) {
            if (slots_[at].hash == hash && match(*slots_[at].request)) return &slots_[at].request;
        }
        return nullptr;
    }
    template <class Visit>
    void forEach(Visit visit) const {
        for (const Slot& slot : slots_) {
            if (slot.request) visit(slot.request);
        }
    }
    void clear();

private:
    struct Slot {
        size_t hash = 0;
        std::shared_ptr<LMHttpRequest> request;  // null: free
    };
    size_t mask() const { return slots_.size() - 1; }
    void grow();

    std::vector<Slot> slots_;
    size_t count_ = 0;
};
