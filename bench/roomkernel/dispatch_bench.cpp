// Decoding and dispatching a mix of received chat-room frames (enciphered and framed as on
// the wire) to sinks that do nothing, as a ratio to OpenSSL's Blowfish deciphering the same
// packet bytes; the two alternate round by round (bench/support/Rounds.h). Messages per
// second are reported beside the ratio.
#include "RoomKernel/RoomKernel.h"
#include "RoomKernel/base/pack/NetPack.h"
#include "RoomKernel/messages/Envelope.h"
#include "bench/support/Rounds.h"
#include "tests/roomkernel/NullSinks.h"

#include <benchmark/benchmark.h>
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Builds a message body byte by byte. Each writer appends to bytes and returns the same object, so
// a chain of calls reads in wire order, and swapping two calls changes the layout.
class Body {
public:
    Body& u8(uint64_t v) { return put(v, 1); }
    Body& u16(uint64_t v) { return put(v, 2); }
    Body& u32(uint64_t v) { return put(v, 4); }
    Body& i64(int64_t v) { return put(uint64_t(v), 8); }
    // The length goes first in 16 bits, so s must stay under 65,536 bytes: a longer one would be
    // appended whole behind a wrapped length. dp differs only in its 32-bit length.
    Body& text(const std::string& s) { return u16(s.size()).raw(s); }
    Body& dp(const std::string& s) { return u32(s.size()).raw(s); }
    Body& raw(const std::string& s) {
        bytes += s;
        return *this;
    }
    std::string bytes;

private:
    // Writes the low n bytes of v, lowest first, whatever the host's byte order: u16(5383), which
    // is 0x1507, gives 07 15. n is at most 8, which keeps the shift below 64.
    Body& put(uint64_t v, int n) {
        for (int i = 0; i < n; ++i)
            bytes += char(v >> (8 * i));
        return *this;
    }
};

std::string Chat(int i) {
    const std::string content = "chat line number " + std::to_string(i) + " with some words in it";
    const std::string control = "ff:,B,0,0|";
    // The 21 equals the fixed fields counted with the two strings: 2 + 2 before them and 8 + 8 + 1
    // after. For i = 0 that makes 21 + 10 + 40 = 71; the last i64 lies outside the count.
    return Body()
        .u16(5383).u32(7).i64(0).u16(21 + control.size() + content.size()).u16(0).u16(control.size()).raw(control)
        .raw(content).i64(1000 + i).i64(0).u8(0).i64(1000 + i).bytes;
}

// Each run of 20 holds 8 chat lines, 3, 2, 2 and 2 of the next four kinds and one each of the last
// three, so 100 bodies contain 40 chat lines. Nothing is random, so every run measures the same
// bytes.
std::vector<std::string> RecordedMix() {
    std::vector<std::string> mix;
    for (int i = 0; i < 100; ++i) {
        switch (i % 20) {
        case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: mix.push_back(Chat(i)); break;
        case 8: case 9: case 10:
            mix.push_back(Body().u16(5408).u32(0).i64(5).i64(6).u8(0).u32(i).bytes);
            break;
        case 11: case 12:
            mix.push_back(Body().u16(5587).i64(1).i64(2).u32(101).dp("rose").u32(10).u32(2).u32(7).u32(8).u32(1)
                              .dp("sender").dp("target").u8(1).dp("").u32(0).bytes);
            break;
        case 13: case 14: {
            Body users;
            users.u16(5591).u8(0).u32(5).u32(0);
            for (int u = 0; u < 5; ++u) {
                // Built apart because its size must be written before it: 8 + (4 + 8) + 2 + 4 + 1
                // + 1 = 28 bytes for "visitor0".
                Body record;
                record.i64(2000 + u).dp("visitor" + std::to_string(u)).u16(3).u32(8).u8(0).u8(1);
                users.u32(record.bytes.size()).raw(record.bytes);
            }
            mix.push_back(users.bytes);
            break;
        }
        case 15: case 16:
            // The six zero bytes need the count constructor; a literal of zeros would end at its
            // first one.
            mix.push_back(Body().u16(5530).i64(5).text("speaker").i64(0).text("").raw(std::string(6, '\0'))
                              .u16(21 + 3 + 20).u16(0).u16(3).raw("ctl").raw("a loudspeaker line!!").i64(5).i64(0)
                              .u8(0).bytes);
            break;
        case 17: {
            Body mics;
            mics.u16(5413).u16(3);
            for (int m = 0; m < 3; ++m) {
                mics.u8(1).u8(m).u8(1).u8(4).u32(44100).u16(32).u8(2).u8(16).u8(7).u8(15).u32(300000).u8(0).u16(1)
                    .u16(60).i64(77).u32(0);
            }
            mix.push_back(mics.bytes);
            break;
        }
        case 18: mix.push_back(Body().u16(5382).u32(0).i64(5).u8(1).text("left").bytes); break;
        default: mix.push_back(Body().u16(5529).i64(88).u32(1000).u8(0).u32(0).bytes); break;
        }
    }
    return mix;
}

struct Wire {
    std::string stream;                  // the frames back to back
    std::vector<unsigned char> packets;  // the enciphered packets alone
    size_t messages = 0;
};

Wire Frame(const std::vector<std::string>& bodies) {
    CNetPackCRS pack;
    Wire wire;
    for (const std::string& body : bodies) {
        const std::string envelope = Body().u16(5326).u32(0).u16(body.size()).raw(body).bytes;
        char frame[DEF_MAX_BUFFER_LEN];
        // Goes in as the room in frame and comes back as the frame's length, so it is set anew for
        // each body.
        int length = DEF_MAX_BUFFER_LEN;
        // A body that fails to pack is left out of stream, packets and count alike, which keeps
        // the three in step.
        if (pack.Pack(envelope.data(), int(envelope.size()), frame, &length) <= 0)
            continue;
        wire.stream.append(frame, size_t(length));
        // Drops the frame's first 8 and last 5 bytes, so the anchor deciphers packet bytes only.
        wire.packets.insert(wire.packets.end(), frame + 8, frame + length - 5);
        ++wire.messages;
    }
    return wire;
}

void BM_DispatchRecordedMix(benchmark::State& state) {
    const Wire wire = Frame(RecordedMix());
    NullSinks sinks;
    RoomKernelSettings settings;
    const CRoomKernel::Sinks routes{&sinks, &sinks, &sinks, 88, &settings};

    // Anchor: OpenSSL's Blowfish deciphering the same packet bytes (the standard key of
    // the default packet key: 6F 6D 3B 00 76 61 54 00).
    const unsigned char key[8] = {0x6F, 0x6D, 0x3B, 0x00, 0x76, 0x61, 0x54, 0x00};
    // The key schedule is set up once, outside the timed lambda, so the anchor pays for
    // deciphering alone.
    BF_KEY bf;
    BF_set_key(&bf, 8, key);
    // A separate output leaves the packets unchanged, so each call deciphers the same input.
    std::vector<unsigned char> scratch(wire.packets.size());
    auto decipher = [&] {
        for (size_t offset = 0; offset + 8 <= wire.packets.size(); offset += 8)
            BF_ecb_encrypt(wire.packets.data() + offset, scratch.data() + offset, &bf, BF_DECRYPT);
        benchmark::DoNotOptimize(scratch.data());
    };

    CNetPackCRS pack;
    // One call walks the whole stream, unpacking a frame, opening its envelope and dispatching the
    // body inside, then moving on by the bytes consumed.
    auto dispatch = [&] {
        const char* at = wire.stream.data();
        int left = int(wire.stream.size());
        while (left > 0) {
            char body[DEF_MAX_BUFFER_LEN];
            int bodyLength = DEF_MAX_BUFFER_LEN;
            int consumed = 0;
            // Any result but 1 ends the pass early. The rate below divides by wire.messages, so it
            // holds only while every frame unpacks.
            if (pack.Unpack(at, left, body, &bodyLength, &consumed) != 1)
                break;
            STRU_CRS_CL_ENVELOPE envelope;
            if (envelope.Unpack(body, bodyLength))
                CRoomKernel::DispatchToSinks(routes, envelope.body, envelope.bodyLength);
            at += consumed;
            left -= consumed;
        }
    };
    lumora_bench::RatioRounds rounds;
    std::vector<double> figures;
    for (auto _ : state) {
        const double figure = lumora_bench::SecondsPerCall(dispatch);
        figures.push_back(figure);
        rounds.Add(figure, lumora_bench::SecondsPerCall(decipher));
    }
    std::sort(figures.begin(), figures.end());
    // figures holds seconds per pass over the stream, so the median pass gives the rate: 100
    // messages in 0.5 ms would be 200,000 per second. The sort must come first, and at least one
    // round must have run.
    state.counters["messages_per_s"] = double(wire.messages) / figures[figures.size() / 2];
    rounds.Report(state, "dispatch", "recorded mix: unpack + dispatch / OpenSSL Blowfish", 0);
    benchmark::DoNotOptimize(sinks.touched);
}
// An iteration is one round, timing both dispatch and anchor, so the library's own time column
// covers the two together; the ratio comes from rounds.
BENCHMARK(BM_DispatchRecordedMix)->Iterations(lumora_bench::Rounds())->Unit(benchmark::kMillisecond);

}  // namespace

LUMORA_BENCH_MAIN();
