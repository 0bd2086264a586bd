// Input: datagrams, each preceded by a 2-byte length. Every datagram goes through the
// packet parser, a stream ring (store, loss scan) and a jitter ring (insert, pull).
#include "avengine/endpoint/RemoteStream.h"
#include "avengine/rtp/RtpTransferBuffer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {
// Runs one sequence of datagrams through a transfer ring and two remote streams that live for the
// whole input, so later datagrams meet the state left by earlier ones. The ring sends through a
// stub that reports success and transmits nothing, which keeps the run off the network. After each
// datagram the ring is scanned for losses and both streams are pulled once.
struct NullSender : ISendPacket {
    int SendPacket(const uint8_t*, int, const char*, uint16_t, uint8_t) override { return 1; }
    int SendInternal(const void*, int, const char*, uint16_t, uint8_t, const AvsResendParam*) override { return 1; }
    int SendCommand(const void*, int, const char*, uint16_t, uint8_t, const AvsResendParam*) override { return 1; }
    void Stop() override {}
    int SendEcho(uint16_t, const char*, uint16_t, uint8_t) override { return 1; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    NullSender sender;
    CRTPTransferBuffer ring;
    ring.Init(64, &sender);
    STRU_EndpointInfo ep{};
    ep.port = 1;
    ring.SetEndpoint(&ep);
    AvsAudioClock clock;
    CRemoteStream video(1, 0, &clock), audio(1, 0, &clock);
    video.ConfigureRing(1, 40, 0, 100);
    audio.ConfigureRing(0, 40, 0, 60);
    std::vector<uint8_t> out(8192);
    size_t at = 0;
    while (at + 2 <= size) {
        // The length is little-endian and reduced to 0 to 1399, so the bytes 0x78 0x05 (1400) give
        // an empty datagram. A length past the input ends the run instead of being cut.
        const size_t len = static_cast<size_t>(data[at] | (data[at + 1] << 8)) % 1400;
        at += 2;
        if (len > size - at)
            break;
        const uint8_t* p = data + at;
        at += len;
        CRtpPacket packet;
        // The ring stores just what the parser accepts, while both streams below receive the raw
        // bytes either way.
        if (packet.Assign(p, len)) {
            ring.Store(packet);
            (void)packet.ExtensionKind();
        }
        ring.ScanLosses();
        video.Insert(p, static_cast<int>(len));
        audio.Insert(p, static_cast<int>(len));
        int got = 0;
        bool marker = false;
        video.Pull(out.data(), static_cast<int>(out.size()), &got, &marker);
        audio.CatchUp();
        // A limit of 100 bytes and a null marker exercise the pull with little room, unlike the
        // video pull with its 8192 bytes.
        audio.Pull(out.data(), 100, &got, nullptr);
    }
    return 0;
}
