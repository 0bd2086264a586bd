// Sixteen microphones streamed on loopback on the wall clock, decoded by the pass-through
// codec: every frame of every stream must reach its callback whole and in order.
#include "avengine/AvsApi.h"
#include "avengine/base/AvsKit.h"
#include "avengine/client/AvsClient.h"
#include "tests/avengine/support/FakeMediaServer.h"
#include "tests/avengine/support/LoopbackUdpPeer.h"
#include "tests/avengine/support/PassThroughCodec.h"
#include "tests/avengine/support/RtpBuild.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <random>
#include <set>
#include <thread>

using avstest::FakeMediaServer;
using avstest::Packetise;
using avstest::ScopedPassThroughCodecs;

namespace {

constexpr int kMics = 16;
constexpr int kVideoBytes = 2500;  // three packets a frame
constexpr int kAudioBytes = 180;

// Builds a payload that Check can rebuild from its first three bytes: microphone, then the number
// low byte first, then a pattern that changes with number and position. Frame 300 of microphone 2
// starts 2, 44, 1, 55, the last being 300 * 7 + 3 modulo 256.
std::vector<uint8_t> Frame(int mic, int number, int size)
{
    std::vector<uint8_t> f(static_cast<size_t>(size));
    f[0] = static_cast<uint8_t>(mic);
    f[1] = static_cast<uint8_t>(number);
    f[2] = static_cast<uint8_t>(number >> 8);
    for (int k = 3; k < size; ++k)
        f[static_cast<size_t>(k)] = static_cast<uint8_t>(number * 7 + k);
    return f;
}

// Frame numbers are kept in order of arrival, so in a perfect run entry i holds i. The mutex
// guards all three arrays, which the callbacks fill while the test thread polls them.
struct Received {
    std::mutex m;
    std::array<std::vector<int>, kMics> video, audio;
    std::array<int, kMics> corrupt{};
};
Received g_received;

// Rebuilds the expected frame from the number in the data and compares every byte. A damaged frame
// is still listed under the number it carries, so damage shows in the corrupt count and not as a
// missing frame.
int Check(const void* user, const uint8_t* data, size_t size, bool video)
{
    const int mic = static_cast<int>(reinterpret_cast<intptr_t>(user));
    const int number = data[1] | (data[2] << 8);
    const bool ok = size == static_cast<size_t>(video ? kVideoBytes : kAudioBytes) && data[0] == mic &&
                    Frame(mic, number, static_cast<int>(size)) == std::vector<uint8_t>(data, data + size);
    // Taken after the comparison, so streams don't wait for each other while frames are rebuilt.
    std::lock_guard<std::mutex> l(g_received.m);
    (video ? g_received.video : g_received.audio)[static_cast<size_t>(mic)].push_back(number);
    if (!ok)
        ++g_received.corrupt[static_cast<size_t>(mic)];
    return 0;
}

int OnVideo(const void* user, const AvsVideoFrame* frame)
{
    return frame ? Check(user, frame->data, frame->size, true) : 0;
}

int OnAudio(const void* user, const void* pcm, int32_t length)
{
    return pcm ? Check(user, static_cast<const uint8_t*>(pcm), static_cast<size_t>(length), false) : 0;
}

// Atomic because the event callback adds to it while the test thread polls it.
std::atomic<int> g_logins{0};
int OnEvent(int32_t, int32_t code, const void* data)
{
    if (code == 3 && *static_cast<const uint16_t*>(data) == 1)
        ++g_logins;
    return 0;
}

// Length of the streaming part of a run. The default of 15 gives 750 audio and 225 video frames
// for each microphone.
int Seconds()
{
    return std::getenv("LUMORA_LOOPBACK_SECONDS") ? std::atoi(std::getenv("LUMORA_LOOPBACK_SECONDS")) : 15;
}

// Opens the engine with nothing received yet, logs in to `server` and starts microphones
// 0 to mics - 1 (audio SSRC 1000 + mic, video 2000 + mic).
void StartMics(FakeMediaServer& server, int mics)
{
    {
        // The record is global and outlives a test, so frames of an earlier test must go before
        // the engine opens. The inner block releases the lock before any callback can need it.
        std::lock_guard<std::mutex> l(g_received.m);
        for (auto& v : g_received.video)
            v.clear();
        for (auto& a : g_received.audio)
            a.clear();
        g_received.corrupt.fill(0);
    }
    // Must be reset before the login, as the wait below asks for a count of exactly 1.
    g_logins = 0;
    ASSERT_EQ(AvsOpenMedia(), 1);
    AvsSetToken(1);
    // Set before the connection is asked for, so that the login event can't be missed.
    AvsSetEventCallback(&OnEvent, 0);
    ASSERT_EQ(AvsQueryConn(5, server.Host().c_str(), server.Port(), nullptr, 0, 99), 1);
    ASSERT_TRUE(server.WaitFor([] { return g_logins == 1; }));
    for (int mic = 0; mic < mics; ++mic) {
        ASSERT_EQ(AvsOpenMic(mic), 1);
        // The last field of each structure is the SSRC, which must agree with the ones Stream puts
        // in its packets.
        const RKN_STRU_AUDIO_INFO a{4, 44100, 32, 2, 16, static_cast<uint32_t>(1000 + mic)};
        const RKN_STRU_VIDEO_INFO v{7, 15, 352, 288, 24, static_cast<uint32_t>(2000 + mic)};
        AvsSetMicAudioInfo(mic, &a);
        AvsSetMicVideoInfo(mic, &v);
        // The microphone number itself travels as the user pointer and Check casts it back. For
        // microphone 0 that is a null pointer, which is a valid value here.
        const void* user = reinterpret_cast<const void*>(static_cast<intptr_t>(mic));
        ASSERT_EQ(AvsStartMic(mic, &OnVideo, user, &OnAudio, user), 1);
    }
}

// Paced on the wall clock: an audio frame every 20 ms and 15 video frames a second of
// microphones 0 to mics - 1, each frame's packets handed to `send`.
template <class Send>
void Stream(int mics, int audioFrames, int videoFrames, std::array<uint16_t, kMics>& audioSeq,
            std::array<uint16_t, kMics>& videoSeq, Send&& send)
{
    // Due times are all measured from this one start, so a late wake-up is caught up instead of
    // shifting the rest of the stream.
    const auto start = std::chrono::steady_clock::now();
    int nextAudio = 0, nextVideo = 0;
    while (nextAudio < audioFrames || nextVideo < videoFrames) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        // A loop rather than a single test, so that several overdue frames go out at once: at 45
        // ms frames 0, 1 and 2 are due.
        while (nextAudio < audioFrames && nextAudio * 20 <= elapsed) {
            for (int mic = 0; mic < mics; ++mic)
                send(Packetise(Frame(mic, nextAudio, kAudioBytes), 11, 1000u + mic, &audioSeq[static_cast<size_t>(mic)],
                               10000u + 20u * nextAudio, false));
            ++nextAudio;
        }
        // Integer division puts the frames at 0, 66, 133 and 200 ms, and the same expression gives
        // their timestamps. Audio and video both count milliseconds from 10000, which keeps them
        // on one time line.
        while (nextVideo < videoFrames && nextVideo * 1000 / 15 <= elapsed) {
            // The marker is set on frames 0, 15, 30 and so on, once a second.
            for (int mic = 0; mic < mics; ++mic)
                send(Packetise(Frame(mic, nextVideo, kVideoBytes), 29, 2000u + mic, &videoSeq[static_cast<size_t>(mic)],
                               10000u + static_cast<uint32_t>(nextVideo * 1000 / 15), nextVideo % 15 == 0));
            ++nextVideo;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

TEST(Loopback, SixteenMicrophonesDeliverEveryFrame)
{
    // With these codecs the callbacks get the very bytes that Frame made; real decoding would
    // leave Check nothing to compare.
    ScopedPassThroughCodecs codecs;
    FakeMediaServer server;
    const int seconds = Seconds();
    // A failed ASSERT in StartMics leaves only that function, so the test has to be stopped here.
    ASSERT_NO_FATAL_FAILURE(StartMics(server, kMics));

    const int audioFrames = seconds * 50;
    const int videoFrames = seconds * 15;
    std::array<uint16_t, kMics> videoSeq{}, audioSeq{};
    for (int mic = 0; mic < kMics; ++mic) {
        // Microphone 0 starts 536 packets before the wrap and, at three packets a frame, passes it
        // within frame 178 of a 15-second run. From microphone 6 on the cast has already wrapped
        // the start, to 64 for microphone 6.
        videoSeq[static_cast<size_t>(mic)] = static_cast<uint16_t>(65000 + 100 * mic);  // wraps during the run
        audioSeq[static_cast<size_t>(mic)] = static_cast<uint16_t>(mic * 1000);
    }
    Stream(kMics, audioFrames, videoFrames, audioSeq, videoSeq, [&](const std::vector<std::vector<uint8_t>>& packets) {
        for (const auto& p : packets)
            server.SendMedia(p);
    });
    // Wait for the playout to drain (delays of 1.2 to 1.4 s).
    server.WaitFor(
        [&] {
            std::lock_guard<std::mutex> l(g_received.m);
            // The result of the wait is not used: if 20 seconds are not enough, the counts checked
            // below name the microphone that fell short.
            for (int mic = 0; mic < kMics; ++mic)
                if (static_cast<int>(g_received.video[static_cast<size_t>(mic)].size()) < videoFrames ||
                    static_cast<int>(g_received.audio[static_cast<size_t>(mic)].size()) < audioFrames)
                    return false;
            return true;
        },
        20000);

    const auto closeStart = std::chrono::steady_clock::now();
    // Closed before g_received is locked for the checks, because a callback still running needs
    // that lock to finish.
    AvsCloseMedia();
    const auto closeMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - closeStart).count();
    // Reported, not judged: a hang is the test's time-out, and the time depends on the machine's load.
    RecordProperty("close_ms", static_cast<int>(closeMs));

    std::lock_guard<std::mutex> l(g_received.m);
    for (int mic = 0; mic < kMics; ++mic) {
        const auto& v = g_received.video[static_cast<size_t>(mic)];
        const auto& a = g_received.audio[static_cast<size_t>(mic)];
        EXPECT_EQ(static_cast<int>(v.size()), videoFrames) << "mic " << mic;
        EXPECT_EQ(static_cast<int>(a.size()), audioFrames) << "mic " << mic;
        EXPECT_EQ(g_received.corrupt[static_cast<size_t>(mic)], 0) << "mic " << mic;
        // A lost, doubled or swapped frame shows at the first index that differs from its number.
        // Without frame 7, entry 7 holds 8 and every later one is off too, so only the first is
        // reported.
        for (size_t i = 0; i < v.size(); ++i)
            if (v[i] != static_cast<int>(i)) {
                ADD_FAILURE() << "mic " << mic << " video frame " << i << " came as " << v[i];
                break;
            }
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i] != static_cast<int>(i)) {
                ADD_FAILURE() << "mic " << mic << " audio frame " << i << " came as " << a[i];
                break;
            }
    }
}

TEST(Loopback, SeededLossIsRepairedByResends)
{
    ScopedPassThroughCodecs codecs;
    FakeMediaServer server;
    const int seconds = Seconds();
    constexpr int kLossyMics = 4;
    ASSERT_NO_FATAL_FAILURE(StartMics(server, kLossyMics));
    // The fixed seed repeats the sequence of draws; which packets they hit still depends on how
    // audio and video interleave on the wall clock.
    std::mt19937 rng(20261212);
    int dropped = 0;
    const int videoFrames = seconds * 15;
    const int audioFrames = seconds * 50;
    std::array<uint16_t, kMics> vseq{}, aseq{};
    // A stream's very first packet is never impaired: nothing before it shows its loss,
    // so no resend can be asked for.
    std::set<uint32_t> started;
    const auto send = [&](const std::vector<std::vector<uint8_t>>& packets) {
        for (const auto& p : packets) {
            // Bytes 8 to 11 of an RTP header are the SSRC. It serves only as a key to tell streams
            // apart, so the byte order makes no difference.
            const uint32_t ssrc = p[8] | (p[9] << 8) | (p[10] << 16) | (static_cast<uint32_t>(p[11]) << 24);
            // Each packet has a 5 in 100 chance of being picked. The set is touched only for a
            // picked packet, so the first pick of each stream is spared, wherever it falls, and
            // drops begin with the second.
            const bool drop = rng() % 100 < 5 && !started.insert(ssrc).second;
            dropped += drop;
            server.SendMedia(p, drop);  // kept for the resend answer either way
        }
    };
    Stream(kLossyMics, audioFrames, videoFrames, aseq, vseq, send);
    const auto complete = [&] {
        std::lock_guard<std::mutex> l(g_received.m);
        size_t n = 0;
        for (int mic = 0; mic < kLossyMics; ++mic)
            n += g_received.video[static_cast<size_t>(mic)].size() + g_received.audio[static_cast<size_t>(mic)].size();
        return n;
    };
    const size_t sent = static_cast<size_t>(kLossyMics * (videoFrames + audioFrames));
    server.WaitFor([&] { return complete() >= sent; }, 10000);
    AvsCloseMedia();
    RecordProperty("dropped_packets", dropped);
    RecordProperty("resend_requests", static_cast<int>(server.ResendRequests().size()));
    // Without a single drop the run would prove nothing about resends.
    EXPECT_GT(dropped, 0);
    // At 15 seconds 3900 frames are sent, so at least 3897 must arrive.
    EXPECT_GE(static_cast<double>(complete()), 0.999 * static_cast<double>(sent));
    // Locked only after the last call of complete(), which takes the same non-recursive mutex.
    std::lock_guard<std::mutex> l(g_received.m);
    for (int mic = 0; mic < kLossyMics; ++mic) {
        EXPECT_EQ(g_received.corrupt[static_cast<size_t>(mic)], 0);
        RecordProperty("mic" + std::to_string(mic),
                       std::to_string(g_received.video[static_cast<size_t>(mic)].size()) + " video, " +
                           std::to_string(g_received.audio[static_cast<size_t>(mic)].size()) + " audio");
    }
}

TEST(Loopback, ArrivalIsWhenTheDatagramCameNotWhenItWasTaken)
{
    // Datagrams are taken in batches; the jitter statistics use the time each one came.
    avstest::LoopbackUdpPeer peer;
    void* out = nullptr;
    ASSERT_EQ(AvsCreateSocket("UDP", &out), 1);
    IUDP* udp = static_cast<IUDP*>(out);
    ASSERT_EQ(udp->Create(), 1);
    ASSERT_EQ(udp->Bind(nullptr, 0), 1);
    // Binding to port 0 lets the system choose, so the port has to be looked up.
    const uint16_t to = peer.PortOf(udp);
    ASSERT_NE(to, 0);
    // The kernel turns its receive time stamps on some time after the first socket asks
    // (deferred work): until then a datagram is stamped as it is taken. A few tries.
    uint32_t age = 0;
    for (int attempt = 0; attempt < 20 && age < 25; ++attempt) {
        peer.SendTo({1, 2, 3}, to);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the datagram waits in the socket
        char buf[16];
        // Set anew on each try, so every call starts from the full buffer size.
        int size = sizeof buf;
        char addr[20];
        uint16_t port = 0;
        ASSERT_EQ(udp->RecvFrom(buf, &size, addr, &port, nullptr), 1);
        const uint32_t arrival = AvsArrivalTickMs();  // read before now: a pause in between only adds
        // About 30 when the datagram was stamped on arrival and about 0 when stamped as it was
        // taken; the limit of 25 leaves room for coarse ticks and timers.
        age = AvsTickMs() - arrival;
    }
    EXPECT_GE(age, 25u);
    AvsNoteArrivalAge(-1);
    // Read before the arrival tick: the difference is unsigned, so an arrival earlier than now
    // would wrap to a huge value and fail, while one tick passing in between is allowed.
    const uint32_t now = AvsTickMs();
    EXPECT_LE(AvsArrivalTickMs() - now, 1u) << "without a noted age, arrival is now";
    udp->Release();
}
