// What relays and proxies send back: relay byte streams cut into frames and their records,
// SOCKS5 datagram headers, proxy status lines and the relay settings file.
#include "avengine/net/AvsIni.h"
#include "avengine/net/AvsRelayFrame.h"
#include "avengine/net/AvsRelaySocket.h"
#include "avengine/net/AvsSocks5.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

// One run exercises one parser: the first byte modulo 4 picks it, and the bytes after it become
// its whole input. In the relay case bytes pass from the queue to frames and from frames to
// records, and each unpacked record is offered to three readers in turn. Refused input ends the
// run normally, while an abort means a result broke a size or range limit.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t selector = data[0];
    const uint8_t* rest = data + 1;
    const size_t n = size - 1;
    switch (selector % 4) {
    case 0: {
        // A relay stream arriving in pieces of varying size.
        AvsRelayQueue queue;
        std::vector<uint8_t> frame, record;
        size_t at = 0;
        // The upper six bits of the selector give a first piece of 1 to 64 bytes.
        size_t piece = (selector >> 2) + 1;
        while (at < n) {
            const size_t take = std::min(piece, n - at);
            queue.Append(rest + at, static_cast<int>(take));
            at += take;
            // The next size stays within 1 to 97, so the loop advances on every pass; starting
            // from 1 the sizes run 4, 13, 40, 24.
            piece = piece * 3 % 97 + 1;
            // One piece can complete several frames, so they are all taken out before more bytes
            // are appended and before the held amount is checked.
            while (queue.TakeFrame(&frame) == 1) {
                if (frame.size() < static_cast<size_t>(kAvsRelayOverhead))
                    std::abort();
                uint16_t sequence = 0;
                if (AvsRelayUnpack(frame.data(), frame.size(), &record, &sequence) == kAvsRelayFrameOk) {
                    AvsRelayDatagram d;
                    if (AvsRelayReadDatagram(record, &d) && d.data + d.length > record.data() + record.size())
                        std::abort();
                    AvsRelayHelloReply hello;
                    AvsRelayReadHelloReply(record, &hello);
                    uint8_t result = 0;
                    AvsRelayReadStreamReply(record, &result);
                }
            }
            if (queue.Held() > kAvsRelayCapacity)
                std::abort();
        }
        break;
    }
    case 1: {
        std::vector<uint8_t> datagram(rest, rest + n);
        AvsSocks5Source source;
        const int length = AvsSocks5StripHeader(datagram.data(), static_cast<int>(datagram.size()), &source);
        // Only a length above the input's own aborts; a negative result passes this check.
        if (length > static_cast<int>(n))
            std::abort();
        break;
    }
    case 2: {
        const int status = AvsHttpStatus(std::string_view(reinterpret_cast<const char*>(rest), n));
        if (status < 0)
            std::abort();
        break;
    }
    default: {
        std::string value;
        const std::string_view text(reinterpret_cast<const char*>(rest), n);
        AvsIniFind(text, "Server", "IP", &value);
        AvsIniFind(text, "Server", "Port", &value);
        break;
    }
    }
    return 0;
}
