// An ISendPacket that records what would go out.
#pragma once

#include "avengine/rtp/RtpDataTransfer.h"

#include <mutex>
#include <string>
#include <vector>

namespace avstest {

// Keeps a copy of each packet given to SendPacket(), so a test can check what would go out, above
// all which resends were asked for. The other send calls report success and record nothing.
class RecordingSender : public ISendPacket {
public:
    struct Sent {
        std::vector<uint8_t> bytes;
        std::string address;
        uint16_t port;
    };
    int SendPacket(const uint8_t* bytes, int len, const char* addr, uint16_t port, uint8_t) override
    {
        std::lock_guard<std::mutex> l(m);
        sent.push_back({std::vector<uint8_t>(bytes, bytes + len), addr ? addr : "", port});
        return 1;
    }
    int SendInternal(const void*, int, const char*, uint16_t, uint8_t, const AvsResendParam*) override { return 1; }
    int SendCommand(const void*, int, const char*, uint16_t, uint8_t, const AvsResendParam*) override { return 1; }
    void Stop() override {}
    int SendEcho(uint16_t, const char*, uint16_t, uint8_t) override { return 1; }

    // Sequence numbers asked for by resend requests, in order.
    std::vector<uint16_t> Requested()
    {
        std::lock_guard<std::mutex> l(m);
        // A resend request is 20 bytes: a 12-byte header and 8 of payload, with the missing number
        // at bytes 16 and 17, low byte first.
        std::vector<uint16_t> out;
        for (const auto& s : sent)
            if (s.bytes.size() == 20 && (s.bytes[1] & 0x7F) == 105)
                out.push_back(static_cast<uint16_t>(s.bytes[16] | (s.bytes[17] << 8)));
        // Drops all packets, not only requests, so the next call reports just the newer ones.
        sent.clear();
        return out;
    }

    std::mutex m;
    std::vector<Sent> sent;
};

}  // namespace avstest
