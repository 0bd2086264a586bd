/*
 * Drives the engine's entry functions against a simulated media server and gathers what both sides
 * saw, so that tests can compare the two records. One lazily started service serves every Engine;
 * the constructor resets it before opening the engine, after which a test connects, starts
 * microphones and streams jobs through posted commands. Engine callbacks append to the event log
 * and to mutex-guarded sinks, while the server's own record is read back by polling. Because
 * packets and callbacks arrive asynchronously, Flush and Barrier serve as fences, one for each
 * direction, before a test looks at the results.
 */
#include "tests/integration-media/support/PeerEngine.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace mediatest {

namespace {

// The log of the Engine now open, null outside its lifetime, when OnEvent drops what it gets.
// There is one slot, so two Engines must not be alive together: the second would take over the
// first one's events.
std::atomic<avstest::EventLog*> g_events{nullptr};

int OnEvent(int32_t, int32_t code, const void* data)
{
    if (auto* log = g_events.load())
        log->Add(code, data);
    return 0;
}

}  // namespace

lumora::testing::PeerService& Service()
{
    static std::unique_ptr<lumora::testing::PeerService> service;
    if (!service) {
        // A service that failed to start is kept, so the failure is reported here once and later
        // callers find started() false instead of launching again.
        service = std::make_unique<lumora::testing::PeerService>();
        if (!service->started())
            ADD_FAILURE() << "simulated service did not start: " << service->error();
    }
    return *service;
}

lumora::testing::Endpoint MediaServer(int index) { return Service().endpoint("media", static_cast<size_t>(index)); }

json Command(const std::string& command, const json& body)
{
    const auto reply = Service().post("/media/" + command, body);
    if (!reply.ok) {
        ADD_FAILURE() << "media/" << command << " " << body.dump() << " failed (" << reply.status
                      << "): " << reply.body.dump() << " " << reply.error;
        // A default-constructed json is null, which callers test with is_null() to tell failure
        // from an answer.
        return json();
    }
    return reply.body;
}

std::vector<json> Received(const std::string& kind, int server)
{
    std::vector<json> out;
    const json all = Service().received("media");
    if (!all.is_array())
        return out;
    for (const auto& e : all) {
        // The defaults keep an entry without the field from throwing; it counts as "" or -1 and so
        // matches no specific kind or server.
        if (!kind.empty() && e.value("kind", "") != kind)
            continue;
        if (server >= 0 && e.value("server", -1) != server)
            continue;
        out.push_back(e);
    }
    return out;
}

uint32_t Crc32(const uint8_t* data, size_t size)
{
    // Table for the reflected CRC-32 used by zlib, built on the first call. Entry 1 comes out as
    // 0x77073096, and the ASCII digits "123456789" give 0xCBF43926; an empty block gives 0, as the
    // two inversions cancel.
    static const auto table = [] {
        std::vector<uint32_t> t(256);
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the deadline, so it runs at least once even with a zero
    // time-out, and once more after the last sleep. The steady clock keeps this wait independent
    // of a stepped engine clock.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// ---- sinks ----

int Sink::OnVideo(const void* user, const AvsVideoFrame* frame)
{
    // StartMic registers a non-const Sink, so casting the const away to write to it is well
    // defined.
    auto* self = static_cast<Sink*>(const_cast<void*>(user));
    if (!frame || !frame->data)
        return 0;
    // The picture is copied before the lock is taken, which keeps the critical section down to a
    // move.
    VideoCall call{AvsTickMs(), frame->channelId, frame->width, frame->height,
                   std::vector<uint8_t>(frame->data, frame->data + frame->size)};
    std::lock_guard<std::mutex> l(self->m_);
    self->video_.push_back(std::move(call));
    return 0;
}

int Sink::OnAudio(const void* user, const void* pcm, int32_t length)
{
    auto* self = static_cast<Sink*>(const_cast<void*>(user));
    if (!pcm || length <= 0)
        return 0;
    const auto* p = static_cast<const uint8_t*>(pcm);
    AudioCall call{AvsTickMs(), std::vector<uint8_t>(p, p + length)};
    std::lock_guard<std::mutex> l(self->m_);
    self->audio_.push_back(std::move(call));
    return 0;
}

size_t Sink::Videos()
{
    std::lock_guard<std::mutex> l(m_);
    return video_.size();
}

size_t Sink::Audios()
{
    std::lock_guard<std::mutex> l(m_);
    return audio_.size();
}

std::vector<VideoCall> Sink::Video()
{
    // Returns a copy, so a test can walk the result while callbacks go on appending.
    std::lock_guard<std::mutex> l(m_);
    return video_;
}

std::vector<AudioCall> Sink::Audio()
{
    std::lock_guard<std::mutex> l(m_);
    return audio_;
}

// ---- engine ----

Engine::Engine()
{
    if (!Service().started())
        return;
    // Clears the previous test's records first; Flush and Received count entries from here on.
    const auto reset = Service().reset();
    if (!reset.ok) {
        ADD_FAILURE() << "reset failed: " << reset.error;
        return;
    }
    // Set before the callback is registered, so the first event already finds its log.
    g_events = &events;
    if (AvsOpenMedia() != 1) {
        ADD_FAILURE() << "AvsOpenMedia failed";
        return;
    }
    AvsSetToken(kToken);
    AvsSetEventCallback(&OnEvent, 0);
    opened_ = true;
}

Engine::~Engine()
{
    // Closing comes before clearing the pointer, so events raised by the close are still logged.
    // The log and the sinks are members and outlive this body.
    AvsCloseMedia();
    g_events = nullptr;
}

Sink& Engine::NewSink()
{
    // The engine holds the Sink's address as its user pointer; owning it through unique_ptr keeps
    // that address fixed when the vector grows.
    sinks_.push_back(std::make_unique<Sink>());
    return *sinks_.back();
}

int Engine::Connect(int server, bool waitForLogin)
{
    const auto at = MediaServer(server);
    // Counted before the request goes out, so an earlier login is not taken for this one.
    const size_t before = events.Of(kAvsEventLogin).size();
    const int r = AvsQueryConn(kUser, at.host.c_str(), static_cast<uint16_t>(at.port), nullptr, 0, kRoom);
    if (r == 1 && waitForLogin) {
        EXPECT_TRUE(WaitFor([&] { return events.Of(kAvsEventLogin).size() > before; })) << "no event 3";
    }
    return r;
}

void Engine::StartMic(int index, Sink* sink, uint32_t audioChannel, uint32_t videoChannel,
                      const RKN_STRU_AUDIO_INFO& audio, const RKN_STRU_VIDEO_INFO& video)
{
    // A failed ASSERT leaves just this function; callers wrap the call in ASSERT_NO_FATAL_FAILURE
    // to stop the test as well.
    ASSERT_EQ(AvsOpenMic(index), 1);
    RKN_STRU_AUDIO_INFO a = audio;
    a.channelId = audioChannel;
    RKN_STRU_VIDEO_INFO v = video;
    v.channelId = videoChannel;
    ASSERT_EQ(AvsSetMicAudioInfo(index, &a), 1);
    ASSERT_EQ(AvsSetMicVideoInfo(index, &v), 1);
    ASSERT_EQ(AvsStartMic(index, sink ? &Sink::OnVideo : nullptr, sink, sink ? &Sink::OnAudio : nullptr, sink), 1);
}

bool Engine::WaitPacketsIn(int64_t n, int timeoutMs)
{
    return WaitFor([&] { return PacketsIn() >= n; }, timeoutMs);
}

uint16_t Engine::LastControlSequence()
{
    CTransfer* transfer = EndPoint() ? EndPoint()->Transfer() : nullptr;
    CKQTransfer* working = transfer ? transfer->Working() : nullptr;
    CRTPDataTransfer* rtp = working ? working->Rtp() : nullptr;
    return rtp ? rtp->LastSequence() : 0;
}

std::vector<json> Engine::Flush()
{
    const auto at = MediaServer(0);
    std::vector<json> all;
    if (AvsCalcRTT(0, at.host.c_str(), static_cast<uint16_t>(at.port), 0, 0) != 1) {
        ADD_FAILURE() << "AvsCalcRTT failed";
        return all;
    }
    // The server's record is cumulative: the third Flush waits for three probe entries. This holds
    // while Flush is the sole sender of probes to server 0.
    ++probes_;
    const bool arrived = WaitFor([&] {
        all = Received();
        size_t probes = 0;
        for (const auto& e : all)
            probes += e.value("kind", "") == "probe" && e.value("server", -1) == 0;
        return probes >= probes_;
    });
    EXPECT_TRUE(arrived) << "the probe never reached the media server";
    return all;
}

void Engine::Barrier()
{
    // Type 0xFFFF means nothing to the session; the transfer ECHOes it all the same.
    const json sent = Command("send_control", {{"payload", "ffff"}, {"reliable", true}});
    if (sent.is_null())
        return;
    // The defaults -1 here and -2 below differ, so two missing numbers cannot pass for a match.
    const int seq = sent.value("seq", -1);
    const bool echoed = WaitFor([&] {
        for (const auto& e : Received("echo", 0))
            if (e.value("rtp_seq", -2) == seq)
                return true;
        return false;
    });
    EXPECT_TRUE(echoed) << "no ECHO of the barrier packet " << seq;
}

std::string Engine::ClientAddress()
{
    const json state = Command("state");
    if (state.is_null())
        return "";
    const json& client = state["servers"][0]["client"];
    return client.is_string() ? client.get<std::string>() : "";
}

json StreamAndWait(const json& job, int timeoutSeconds)
{
    json answer = Command("stream", job);
    if (answer.is_null())
        return answer;
    // The control channel answers within 10 s: wait in shorter turns.
    const int id = answer["job"].get<int>();
    // Counts turns of 5 s rather than elapsed time, so a limit of 12 allows three turns.
    for (int waited = 0; waited < timeoutSeconds; waited += 5) {
        const json state = Command("wait", {{"job", id}, {"timeout", 5}});
        if (state.is_null())
            return state;
        for (const auto& j : state["jobs"])
            if (j["job"] == id && j["state"] != "running") {
                // The final state is added to the first answer, so callers read both "job" and
                // "status" from one object.
                answer["status"] = j;
                return answer;
            }
    }
    ADD_FAILURE() << "job " << id << " still running after " << timeoutSeconds << " s";
    return json();
}

std::vector<json> FrameList(int job, uint32_t ssrc)
{
    const json all = Command("streams", {{"job", job}, {"detail", true}});
    if (all.is_null())
        return {};
    for (const auto& j : all["jobs"])
        for (const auto& s : j["streams"])
            if (s.value("ssrc", 0u) == ssrc)
                return s["frame_list"].get<std::vector<json>>();
    return {};
}

}  // namespace mediatest
