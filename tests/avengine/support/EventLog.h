// Records engine events (code, tick and a copy of the data that matters) for tests.
#pragma once

#include "avengine/AvsTypes.h"
#include "avengine/base/AvsKit.h"

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

namespace avstest {

// One flat record serves all event kinds. An event fills the one field that belongs to its code
// and the others stay zero, so look at the code before trusting a field.
struct EventRecord {
    int code = 0;
    uint32_t tick = 0;
    uint16_t u16 = 0;                 // events 3, 5, 9
    AvsChannelStats stats{};          // event 2
    AvsPacketCounter counter{};       // event 8
    AvsSwitchConfirm sw{};            // event 7
    std::vector<uint8_t> list;        // event 10: the first 34 bytes
    int32_t rtt = 0;                  // event 6
};

// The mutex lets the engine's threads add events while a test reads. Of and All return copies, so
// a test can walk the result without holding the lock.
class EventLog {
public:
    void Add(int code, const void* data)
    {
        // The record is filled before the lock is taken, so the lock covers just the append, and
        // the tick is the moment Add was called.
        EventRecord r;
        r.code = code;
        r.tick = AvsTickMs();
        switch (code) {
        case 2: std::memcpy(&r.stats, data, sizeof r.stats); break;
        case 3: case 5: case 9: r.u16 = *static_cast<const uint16_t*>(data); break;
        case 6: r.rtt = static_cast<const AvsRttResult*>(data)->rttMs; break;
        case 7: std::memcpy(&r.sw, data, sizeof r.sw); break;
        case 8: std::memcpy(&r.counter, data, sizeof r.counter); break;
        case 10: {
            const auto* p = static_cast<const uint8_t*>(data);
            // Copies 34 bytes without knowing the real length, so the data behind this event must
            // be at least that long.
            r.list.assign(p, p + 34);
            break;
        }
        // Other codes keep only their number and tick, and their data pointer is not read.
        default: break;
        }
        std::lock_guard<std::mutex> l(m_);
        events_.push_back(r);
        cond_.notify_all();
    }
    std::vector<EventRecord> Of(int code)
    {
        std::lock_guard<std::mutex> l(m_);
        std::vector<EventRecord> out;
        for (const auto& e : events_)
            if (e.code == code)
                out.push_back(e);
        return out;
    }
    std::vector<EventRecord> All()
    {
        std::lock_guard<std::mutex> l(m_);
        return events_;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> l(m_);
        events_.clear();
    }
    // Transfer-style callback (user = EventLog*).
    static int Thunk(void* self, int code, const void* data)
    {
        static_cast<EventLog*>(self)->Add(code, data);
        return 0;
    }

private:
    std::mutex m_;
    std::condition_variable cond_;
    std::vector<EventRecord> events_;
};

}  // namespace avstest
