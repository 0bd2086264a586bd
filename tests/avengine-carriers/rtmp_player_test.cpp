// The player's entry functions around the stream description: the stream list's answer,
// the description's parsing, which microphone gets which address, and the entries' guards.
#include "avengine/rtmp/RtmpPlayer.h"
#include "avengine/rtmp/RtmpSdp.h"
#include "tests/avengine-carriers/support/Daemon.h"
#include "tests/avengine-carriers/support/ScriptedServer.h"
#include "tests/support/RefusingPort.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace carrierstest;

// The two media lines differ in kind, port and formats, so a value stored under the wrong one
// shows up. The first attribute of the audio line must be rtpmap, which proves that the a= line
// before any media was not added to it.
TEST(RtmpSdp, ParsesConnectionMediaAndAttributes)
{
    const std::string text =
        "v=0\r\n"
        "o=- 0 0 IN IP4 10.0.0.1\r\n"
        "a=rtmp:rtmp://ignored/session_0\r\n"  // before any media: belongs to none
        "c=IN IP4 10.1.2.3\r\n"
        "m=audio 1935 RTMP 97 98\r\n"
        "a=rtpmap:97 MPEG4-GENERIC/44100\r\n"
        "a=url:rtmp://10.1.2.3/live/hall7_1\r\n"
        "m=video 1936 RTMP 96\r\n"
        "a=recvonly\r\n"
        "a=url:rtmp://10.1.2.3/live/hall7_0\n"  // a bare LF ends a line too
        "a=url:rtmp://10.1.2.3/live/hall7_2x\r\n";
    RtmpSdp sdp;
    ASSERT_TRUE(RtmpParseSdp(text, &sdp));
    EXPECT_EQ(sdp.connection, "10.1.2.3");
    ASSERT_EQ(sdp.media.size(), 2u);
    EXPECT_EQ(sdp.media[0].kind, 0);
    EXPECT_EQ(sdp.media[0].port, 1935);
    EXPECT_EQ(sdp.media[0].formats, (std::vector<int>{97, 98}));
    // The name ends at the first colon and the rest is the value, spaces included. An attribute
    // without a colon, such as recvonly below, gets an empty value.
    EXPECT_EQ(sdp.media[0].attributes[0], (std::pair<std::string, std::string>{"rtpmap", "97 MPEG4-GENERIC/44100"}));
    EXPECT_EQ(sdp.media[1].kind, 1);
    EXPECT_EQ(sdp.media[1].attributes[0], (std::pair<std::string, std::string>{"recvonly", ""}));

    // Microphone 0 has its address under the second media line and microphone 1 under the first,
    // so the search must cover all media and go by the number at the end of the address, not by
    // position.
    const struct {
        int mic;
        const char* url;
    } urls[] = {
        {0, "rtmp://10.1.2.3/live/hall7_0"},
        {1, "rtmp://10.1.2.3/live/hall7_1"},
        {2, ""},  // "_2x" is not the number 2
    };
    for (const auto& u : urls)
        EXPECT_EQ(RtmpUrlForMic(sdp, u.mic), u.url) << u.mic;

    // The text must begin with v=0 at its very first byte: even one leading space is refused.
    for (const char* notSdp : {"", "v=1\r\n", "HTTP/1.1 200 OK\r\n", " v=0\r\n"})
        EXPECT_FALSE(RtmpParseSdp(notSdp, &sdp)) << notSdp;
}

TEST(RtmpSdp, OnlyRtmpAddressesEndingInTheMicNumber)
{
    RtmpSdp sdp;
    ASSERT_TRUE(RtmpParseSdp("v=0\r\nm=video 0 RTMP 96\r\n"
                             "a=url:http://host/live/a_0\r\n"
                             "a=url:rtmp://host/live/a_02\r\n"
                             "a=url:rtmp://host/live/a_2\r\n"
                             "a=url:rtmp://host/live/b_2\r\n"
                             "a=x:rtmp://host/live/nounderscore\r\n",
                             &sdp));
    // The only address ending in _0 is an http one, so microphone 0 gets nothing.
    EXPECT_EQ(RtmpUrlForMic(sdp, 0), "");
    EXPECT_EQ(RtmpUrlForMic(sdp, 1), "");
    // The ending is compared as a number, not as text: 02 reads as 2, and that address stands
    // before a_2 and b_2.
    EXPECT_EQ(RtmpUrlForMic(sdp, 2), "rtmp://host/live/a_02") << "the first that reads as 2";
}

TEST(RtmpSdp, HttpAnswers)
{
    // Status 0 stands for anything that is not a finished HTTP header with a numeric status. The
    // body is compared only for the other cases.
    const struct {
        const char* answer;
        int status;
        const char* body;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nv=0", 200, "v=0"},
        {"HTTP/1.0 404 Not Found\r\n\r\n", 404, ""},
        {"HTTP/1.1 200 OK\r\n", 0, ""},  // header not finished
        {"ICY 200 OK\r\n\r\nv=0", 0, ""},
        {"HTTP/1.1 2x0 OK\r\n\r\n", 0, ""},
    };
    for (const auto& c : cases) {
        std::string_view body;
        EXPECT_EQ(RtmpHttpAnswer(c.answer, &body), c.status) << c.answer;
        if (c.status) {
            EXPECT_EQ(body, c.body) << c.answer;
        }
    }
}

namespace {

// Collects statuses from the player for the test thread to wait on, with the mutex guarding
// entries. The player holds a bare pointer to it, so the log must outlive the player: the tests
// close the player before the log goes out of scope.
struct StatusLog {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<int, int>> entries;  // code, microphone

    // Waits until the status has come count times.
    bool WaitFor(int code, int mic, size_t count = 1, int timeoutMs = 10000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The condition is checked before the first wait and counts from the start of the log, so
        // a status that came earlier is not missed. To wait for a repeat, pass the total: 2 for
        // the second one.
        return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            size_t seen = 0;
            for (const auto& e : entries)
                seen += e.first == code && e.second == mic;
            return seen >= count;
        });
    }
    std::vector<std::pair<int, int>> Snapshot()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return entries;
    }
};

// Casts user without a check, so it needs a live StatusLog whenever a status is raised.
void OnStatus(int32_t code, void* user, const void*, int32_t mic)
{
    auto* log = static_cast<StatusLog*>(user);
    std::lock_guard<std::mutex> lock(log->mutex);
    log->entries.emplace_back(code, mic);
    log->changed.notify_all();
}

// Serves one stream-list answer and keeps the request line.
struct StreamListStub {
    // Declared before server so that it exists before the handler can write to it and is destroyed
    // after the server. The handler keeps this, so a stub must stay where it was built.
    std::string requestLine;
    ScriptedServer server;
    explicit StreamListStub(std::string answer)
        : server([this, answer](Conversation& c) {
              const std::string header = c.ReadHttpHeader();
              requestLine = header.substr(0, header.find("\r\n"));
              c.Send(answer);
          })
    {
        // The port is known only once the server exists, hence the call in the body. The setting
        // belongs to no player and outlasts the stub.
        media_set_stream_list_host("127.0.0.1", server.port());
    }
};

std::string Ok(const std::string& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/sdp\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

}  // namespace

TEST(RtmpPlayerCreate, AsksTheStreamListAndRefusesWhatIsNotADescription)
{
    const struct {
        const char* name;
        std::string answer;
        bool created;
    } cases[] = {
        {"a description", Ok("v=0\r\nm=video 0 RTMP 96\r\n"), true},
        {"not starting with v=0", Ok("<html>v=0</html>"), false},
        {"not found", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", false},
        {"closed without an answer", "", false},
        {"not HTTP", "v=0\r\n", false},
    };
    for (const auto& c : cases) {
        StreamListStub stub(c.answer);
        StatusLog log;
        RtmpPlayer* player = media_create(42, 77, &OnStatus, &log, 3);
        // The handler writes requestLine on the server's side, so the conversation must be over
        // before the test reads it.
        stub.server.Join();
        EXPECT_EQ(player != nullptr, c.created) << c.name;
        // The second argument, 77, becomes hall and the last, 3, becomes entry. The 42 does not
        // appear in the request.
        EXPECT_EQ(stub.requestLine, "GET /interface/inf_tms_hall.php?hall=77&entry=3 HTTP/1.0") << c.name;
        // For the refused cases player is null here, so media_close has to accept that.
        media_close(player, 0);
    }
    // Clears the address left by the last stub, so that this creation fails for want of a stream
    // list.
    media_set_stream_list_host("", 0);
    EXPECT_EQ(media_create(42, 77, &OnStatus, nullptr, 3), nullptr) << "no stream list configured";
}

TEST(RtmpPlayerCreate, MicrophonesGetOnlyTheirOwnAddresses)
{
    // Nothing listens on closedPort: a microphone with an address fails to connect (6); one
    // without never tries. The address of microphone 0 lies past the first 1024 bytes.
    const lumora::testing::RefusingPort refusing;
    const int closedPort = refusing.port();
    const std::string url = "rtmp://127.0.0.1:" + std::to_string(closedPort) + "/live/hall_";
    // The padding pushes the address of microphone 0 out of reach: with a five-digit port, 72
    // bytes come before the 1000 letters, so its line starts after byte 1072. Microphone 1 has no
    // line at all.
    std::string body = "v=0\r\nm=video 0 RTMP 96\r\na=url:" + url + "2\r\na=pad:" + std::string(1000, 'p') +
                       "\r\na=url:" + url + "0\r\n";
    StreamListStub stub(Ok(body));
    StatusLog log;
    RtmpPlayer* player = media_create(42, 77, &OnStatus, &log, 0);
    ASSERT_NE(player, nullptr);
    for (uint16_t mic = 0; mic < 3; ++mic)
        EXPECT_EQ(media_start_mic(player, mic, nullptr, nullptr, nullptr, nullptr, 64), 0);
    // Waits for the failure before stopping, since a stop could otherwise come before the attempt
    // has ended.
    EXPECT_TRUE(log.WaitFor(kRtmpStatusFailed, 2));
    for (int32_t mic = 0; mic < 3; ++mic)
        EXPECT_EQ(media_stop_mic(player, mic), 0);
    // Compares the whole log, so a status from microphone 0 or 1, or a second one from microphone
    // 2, would fail the test.
    EXPECT_EQ(log.Snapshot(), (std::vector<std::pair<int, int>>{{kRtmpStatusFailed, 2}}))
        << "microphones 0 and 1 have no address";

    EXPECT_EQ(media_start_mic(player, 2, nullptr, nullptr, nullptr, nullptr, 64), 0) << "a restart";
    // The log still holds the first failure, so the restart is proved only by a count of 2.
    EXPECT_TRUE(log.WaitFor(kRtmpStatusFailed, 2, 2));

    // Microphone 3 is one past the last. Starting it still returns 0, while setting its state or
    // stopping it returns -1, so a 0 from the start does not prove that a receiver exists.
    EXPECT_EQ(media_start_mic(player, 3, nullptr, nullptr, nullptr, nullptr, 64), 0) << "no receiver";
    EXPECT_EQ(media_set_mic_state(player, 3, 1, 0), -1);
    EXPECT_EQ(media_set_mic_state(player, 1, 1, 0), 0);
    EXPECT_EQ(media_stop_mic(player, -1), -1);
    EXPECT_EQ(media_stop_mic(player, 3), -1);
    // Microphone 2 was started again and not stopped, so this also covers closing a player with a
    // microphone still started.
    media_close(player, 0);
    media_close(nullptr, 0);
}
