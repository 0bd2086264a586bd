// Wall-clock runs against the simulated media server with the pass-through codec: sixteen
// microphones deliver every frame of every stream, and seeded random loss is repaired by
// resends. Counts and content only (each delivered frame against the CRC of the frame the
// server sent).
#include "tests/avengine/support/PassThroughCodec.h"
#include "tests/integration-media/support/PeerEngine.h"

#include <algorithm>
#include <string>

using namespace mediatest;
using avstest::ScopedPassThroughCodecs;

namespace {

constexpr int kSeconds = 15;

struct Delivered {
    size_t complete = 0;  // matched a frame of the plan, in order
    size_t foreign = 0;   // matched none
};

// Walks the delivered payloads along the plan; frames may be missing, never reordered.
Delivered Match(const std::vector<uint32_t>& plan, const std::vector<uint32_t>& got)
{
    Delivered d;
    size_t at = 0;
    for (uint32_t crc : got) {
        const auto hit = std::find(plan.begin() + static_cast<long>(at), plan.end(), crc);
        if (hit == plan.end()) {
            ++d.foreign;
            continue;
        }
        ++d.complete;
        at = static_cast<size_t>(hit - plan.begin()) + 1;
    }
    return d;
}

std::vector<uint32_t> PlanCrcs(const std::vector<json>& frames)
{
    std::vector<uint32_t> out;
    for (const auto& f : frames)
        out.push_back(f["crc32"].get<uint32_t>());
    return out;
}

std::vector<uint32_t> VideoCrcs(Sink& sink)
{
    std::vector<uint32_t> out;
    for (const auto& v : sink.Video())
        out.push_back(Crc32(v.bytes.data(), v.bytes.size()));
    return out;
}

std::vector<uint32_t> AudioCrcs(Sink& sink)
{
    std::vector<uint32_t> out;
    for (const auto& a : sink.Audio())
        out.push_back(Crc32(a.bytes.data(), a.bytes.size()));
    return out;
}

// Where a delivered list first departs from the plan, for a failure's message.
std::string Departure(const std::vector<uint32_t>& got, const std::vector<uint32_t>& plan)
{
    const size_t shorter = std::min(got.size(), plan.size());
    const auto end = got.begin() + static_cast<std::ptrdiff_t>(shorter);
    const size_t at = static_cast<size_t>(std::mismatch(got.begin(), end, plan.begin()).first - got.begin());
    const Delivered d = Match(plan, got);
    return "delivered " + std::to_string(got.size()) + " of " + std::to_string(plan.size()) +
           " planned, the first difference at frame " + std::to_string(at) + "; " + std::to_string(d.complete) +
           " in plan order, " + std::to_string(d.foreign) + " matching no planned frame";
}

uint32_t AudioChannel(int mic) { return 1000u + static_cast<uint32_t>(mic); }
uint32_t VideoChannel(int mic) { return 2000u + static_cast<uint32_t>(mic); }

// Waits until every microphone's sink holds as many frames as its video and audio plans.
void WaitForPlans(const std::vector<Sink*>& sinks, const std::vector<std::vector<uint32_t>>& video,
                  const std::vector<std::vector<uint32_t>>& audio, int timeoutMs)
{
    WaitFor(
        [&] {
            for (size_t mic = 0; mic < sinks.size(); ++mic)
                if (sinks[mic]->Videos() < video[mic].size() || sinks[mic]->Audios() < audio[mic].size())
                    return false;
            return true;
        },
        timeoutMs);
}

struct Loopback : ::testing::Test {
    ScopedPassThroughCodecs codecs;
    Engine client;  // on the system clock
    void SetUp() override
    {
        ASSERT_TRUE(Service().started()) << Service().error();
        ASSERT_TRUE(client.opened());
        ASSERT_EQ(client.Connect(), 1);
    }
    // Starts microphones 0 to count - 1 (audio AudioChannel(mic), video VideoChannel(mic)),
    // each into its own sink.
    void StartMics(int count)
    {
        for (int mic = 0; mic < count; ++mic)
            sinks.push_back(&client.NewSink());
        for (int mic = 0; mic < count; ++mic)
            ASSERT_NO_FATAL_FAILURE(client.StartMic(mic, sinks[static_cast<size_t>(mic)], AudioChannel(mic), VideoChannel(mic)));
    }
    std::vector<Sink*> sinks;
};

}  // namespace

TEST_F(Loopback, SixteenMicrophonesDeliverEveryFrame)
{
    constexpr int kMics = 16;
    ASSERT_NO_FATAL_FAILURE(StartMics(kMics));
    json streams = json::array();
    for (int mic = 0; mic < kMics; ++mic) {
        // Each microphone plays another part of the media; video starts at a key frame.
        streams.push_back({{"ssrc", AudioChannel(mic)}, {"media", "aac-lc"}, {"first_frame", 20 * mic}});
        streams.push_back({{"ssrc", VideoChannel(mic)}, {"media", "cif"}, {"first_frame", 30 * (mic % 10)}});
    }
    // Video sequence numbers wrap during the run.
    for (int mic = 0; mic < kMics; ++mic)
        streams[static_cast<size_t>(2 * mic + 1)]["start_seq"] = 65000 + 20 * mic;
    const json job = StreamAndWait({{"streams", streams}, {"seconds", kSeconds}, {"pace", "wall"}});
    ASSERT_FALSE(job.is_null());
    ASSERT_EQ(job["status"]["state"], "done");

    std::vector<std::vector<uint32_t>> video(kMics), audio(kMics);
    for (int mic = 0; mic < kMics; ++mic) {
        video[static_cast<size_t>(mic)] = PlanCrcs(FrameList(job["job"].get<int>(), VideoChannel(mic)));
        audio[static_cast<size_t>(mic)] = PlanCrcs(FrameList(job["job"].get<int>(), AudioChannel(mic)));
        ASSERT_EQ(video[static_cast<size_t>(mic)].size(), static_cast<size_t>(15 * kSeconds));
        ASSERT_GE(audio[static_cast<size_t>(mic)].size(), static_cast<size_t>(43 * kSeconds));
    }
    // The playout runs up to 1.4 s behind the arrival.
    WaitForPlans(sinks, video, audio, 15000);
    AvsCloseMedia();
    for (int mic = 0; mic < kMics; ++mic) {
        SCOPED_TRACE("microphone " + std::to_string(mic));
        const std::vector<uint32_t> gotVideo = VideoCrcs(*sinks[static_cast<size_t>(mic)]);
        const std::vector<uint32_t> gotAudio = AudioCrcs(*sinks[static_cast<size_t>(mic)]);
        EXPECT_EQ(gotVideo, video[static_cast<size_t>(mic)]) << Departure(gotVideo, video[static_cast<size_t>(mic)]);
        EXPECT_EQ(gotAudio, audio[static_cast<size_t>(mic)]) << Departure(gotAudio, audio[static_cast<size_t>(mic)]);
    }
}

TEST_F(Loopback, SeededRandomLossIsRepairedByResends)
{
    constexpr int kMics = 4;
    ASSERT_NO_FATAL_FAILURE(StartMics(kMics));
    json lead = json::array();
    for (int mic = 0; mic < kMics; ++mic) {
        lead.push_back({{"ssrc", AudioChannel(mic)}, {"media", "aac-lc"}});
        lead.push_back({{"ssrc", VideoChannel(mic)}, {"media", "cif"}});
    }
    // A stream's first frame goes out whole: no earlier packet could show its loss. The
    // rest follows with 5 % of its packets dropped, at random from a fixed seed.
    const json first = StreamAndWait({{"streams", lead}, {"frames", 1}, {"pace", "wall"}});
    ASSERT_FALSE(first.is_null());
    json rest = json::array();
    for (const auto& s : first["streams"])
        rest.push_back({{"ssrc", s["ssrc"]},
                        {"media", s["media"]},
                        {"first_frame", 1},
                        {"start_seq", s["next_seq"]},
                        {"start_ts", s["next_ts"]}});
    const json job = StreamAndWait({{"streams", rest},
                                    {"seconds", kSeconds},
                                    {"pace", "wall"},
                                    {"seed", 20261212},
                                    {"impair", {{{"type", "drop"}, {"rate", 0.05}}}}});
    ASSERT_FALSE(job.is_null());
    ASSERT_EQ(job["status"]["state"], "done");

    size_t planned = 0;
    std::vector<std::vector<uint32_t>> video(kMics), audio(kMics);
    for (int mic = 0; mic < kMics; ++mic) {
        for (auto [channel, plan] : {std::pair{VideoChannel(mic), &video[static_cast<size_t>(mic)]},
                                     std::pair{AudioChannel(mic), &audio[static_cast<size_t>(mic)]}}) {
            *plan = PlanCrcs(FrameList(first["job"].get<int>(), channel));
            const auto more = PlanCrcs(FrameList(job["job"].get<int>(), channel));
            plan->insert(plan->end(), more.begin(), more.end());
            planned += plan->size();
        }
    }
    int dropped = 0;
    for (const auto& s : job["status"]["streams"])
        dropped += s["impaired"].value("drop", 0);
    EXPECT_GT(dropped, static_cast<int>(planned / 20)) << "5 % of the packets, frames of several packets included";

    WaitForPlans(sinks, video, audio, 10000);
    AvsCloseMedia();
    size_t complete = 0, foreign = 0;
    for (int mic = 0; mic < kMics; ++mic) {
        for (const auto& d : {Match(video[static_cast<size_t>(mic)], VideoCrcs(*sinks[static_cast<size_t>(mic)])),
                              Match(audio[static_cast<size_t>(mic)], AudioCrcs(*sinks[static_cast<size_t>(mic)]))}) {
            complete += d.complete;
            foreign += d.foreign;
        }
    }
    const auto requests = Received("resend_request", 0);
    RecordProperty("dropped_packets", dropped);
    RecordProperty("resend_requests", static_cast<int>(requests.size()));
    RecordProperty("complete_frames", std::to_string(complete) + " of " + std::to_string(planned));
    EXPECT_EQ(foreign, 0u) << "a delivered frame that was never sent";
    EXPECT_GE(static_cast<double>(complete), 0.999 * static_cast<double>(planned)) << complete << " of " << planned;
}
