// The media manager with the real engine: the room manager enters a room through the real
// room kernel on the simulated chat-room server, which then sends the room's users, speakers
// and media servers; the manager logs the engine in to the simulated media server and the
// microphones' pictures reach the room screen. The engine runs on a stepped clock, the
// managers on the main loop's virtual clock; the servers answer in real time.
#include "tests/services-room/RoomFixture.h"

#include "LumoraModel/model/LMRoomItem.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/services/LMMediaWebclientManger.h"
#include "avengine/client/AvsClient.h"
#include "tests/avengine/support/ManualClock.h"
#include "tests/avengine/support/TestMedia.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <unistd.h>

using namespace room_test;
using nlohmann::json;

namespace {

constexpr int64_t kOpenRoom = 10001;  // the directory's unlocked room
constexpr int32_t kRoomToken = 4242;
constexpr int64_t kSpeakers[] = {20001, 20002, 20003};  // on microphones 1, 2 and 3
constexpr uint32_t kLocalhost = 0x7F000001;             // 127.0.0.1, first octet highest

// A medium of the simulated media server: name, picture size.
struct Picture {
    const char* name;
    int width, height;
};
// One per microphone 1 to 3, each of its own size.
constexpr Picture kPictures[] = {{"cif", 352, 288}, {"room-qvga", 320, 240}, {"room-qcif", 176, 144}};
constexpr int kFramesChecked = 15;  // one second: starts with a key frame

// A UDP socket on the port of a "host:port" address a socket of this process just closed;
// bound() is false when another socket took the port first.
class HeldPort {
public:
    explicit HeldPort(const std::string& address) {
        const size_t colon = address.rfind(':');
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        at.sin_port = htons(static_cast<uint16_t>(colon == std::string::npos ? 0 : std::atoi(address.c_str() + colon + 1)));
        fd_ = at.sin_port == 0 ? -1 : socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~HeldPort() {
        if (fd_ >= 0) close(fd_);
    }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;
    bool bound() const { return fd_ >= 0; }
    // The datagrams that came here from loopback port `from`, up to `most`, each waited for
    // up to a second (a datagram from another sender is passed over).
    int Datagrams(int most, int from) {
        int got = 0;
        char buffer[2048];
        pollfd entry{fd_, POLLIN, 0};
        while (got < most && poll(&entry, 1, 1000) == 1) {
            sockaddr_in source{};
            socklen_t length = sizeof source;
            if (recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&source), &length) < 0) break;
            got += ntohs(source.sin_port) == from;
        }
        return got;
    }

private:
    int fd_ = -1;
};

uint32_t audioChannel(int mic) { return 600u + uint32_t(mic); }
uint32_t videoChannel(int mic) { return 700u + uint32_t(mic); }

// The visible room screen: every picture (copied) and every login result.
struct Screen : LMMediaWebclientMangerDelegate {
    struct Frame {
        int width, height;
        std::vector<uint8_t> pixels;
    };
    void playMicVideo(const char* pixels, int width, int height, int micIndex) override {
        const auto* bytes = reinterpret_cast<const uint8_t*>(pixels);
        std::lock_guard<std::mutex> lock(mutex);
        frames[micIndex].push_back({width, height, std::vector<uint8_t>(bytes, bytes + size_t(width) * size_t(height) * 3)});
    }
    void OnConnectionMediaResult(int result) override { results.push_back(result); }
    size_t count(int mic) {
        std::lock_guard<std::mutex> lock(mutex);
        return frames[mic].size();
    }
    size_t total() {
        std::lock_guard<std::mutex> lock(mutex);
        size_t n = 0;
        for (const auto& [mic, list] : frames) n += list.size();
        return n;
    }

    std::mutex mutex;
    std::map<int, std::vector<Frame>> frames;
    std::vector<int> results;  // main thread
};

class MediaRoomPeerTest : public RoomTest {
protected:
    void SetUp() override {
        RoomTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(avstest::HaveTool("ffmpeg")) << "ffmpeg is missing; scripts/install-deps installs it";
        media().resetForTesting();  // the real engine, and the room manager's link to it again
        media().setDelegate(&screen);
        LMUitily::defaultUitily().setUserSwitchViedoIndex(true);
        manager().createRoomObject();
        Chatroom("login", {{"token", kRoomToken}});
    }
    void TearDown() override {
        media().setDelegate(nullptr);
        RoomTest::TearDown();
    }

    static LMMediaWebclientManger& media() { return LMMediaWebclientManger::defaultWebClient(); }

    void Chatroom(const std::string& command, const json& args = json::object()) {
        const lumora::testing::ControlReply reply = service().post("/chatroom/" + command, args);
        ASSERT_TRUE(reply.ok) << command << ": " << reply.error;
    }
    json Media(const std::string& command, const json& args = json::object()) {
        const lumora::testing::ControlReply reply = service().post("/media/" + command, args);
        EXPECT_TRUE(reply.ok) << command << ": " << reply.error << " " << reply.body.dump();
        return reply.ok ? reply.body : json();
    }
    // What the media servers received of one kind.
    std::vector<json> MediaRecords(const std::string& kind) {
        std::vector<json> kept;
        for (const json& record : service().received("media")) {
            if (record.value("kind", "") == kind) kept.push_back(record);
        }
        return kept;
    }

    // Enters the room as a hall screen does.
    void Enter() {
        ASSERT_TRUE(manager().loginRoom(std::make_shared<LMRoomItem>(kOpenRoom, std::string("Room"))));
        manager().setDelegate(&delegate);
        ASSERT_TRUE(waitUntil([&] { return delegate.count("succ") >= 1; }));
        room = own->currentRoomItem();
    }
    // The room's users and four microphones, with speakers on 1 to 3 and none on 0.
    void SendSpeakers() {
        json users = json::array(), mics = json::array(), speakers = json::array();
        for (int i = 0; i < 3; ++i) {
            users.push_back({{"user_id", kSpeakers[i]}, {"nickname", "Speaker " + std::to_string(i + 1)},
                             {"photo", 1}, {"user_state", 0}, {"power", 0}});
        }
        for (int mic = 0; mic < 4; ++mic) {
            mics.push_back({{"kind", 0}, {"index", mic}, {"has_video", 1}, {"audio_codec", 4}, {"sample_rate", 44100},
                            {"kbps", 96}, {"channels", 2}, {"bits", 16}, {"video_codec", 7}, {"fps", 15},
                            {"video_value", 0}, {"video_byte", 0}, {"state", 1}, {"time_length", 0},
                            {"manager_id", 0}, {"speak_time", 0}});
        }
        speakers.push_back({{"destination_id", 0}, {"mic_index", 0}, {"speaker_id", 0}});
        for (int mic = 1; mic <= 3; ++mic) {
            const Picture& picture = kPictures[mic - 1];
            speakers.push_back(
                {{"destination_id", 0},
                 {"mic_index", mic},
                 {"speaker_id", kSpeakers[mic - 1]},
                 {"has_audio", 1},
                 {"audio",
                  {{"codec", 4}, {"sample_rate", 44100}, {"kbps", 96}, {"channels", 2}, {"bits", 16},
                   {"channel_id", audioChannel(mic)}}},
                 {"has_video", 1},
                 {"video",
                  {{"codec", 7}, {"fps", 15}, {"width", picture.width}, {"height", picture.height},
                   {"bit_count", 24}, {"channel_id", videoChannel(mic)}}}});
        }
        Chatroom("send", {{"messages",
                           {{{"type", 5591}, {"fields", {{"last", 1}, {"kinds", json::array()}, {"users", users}}}},
                            {{"type", 5413}, {"fields", {{"mics", mics}}}},
                            {{"type", 5415}, {"fields", {{"speakers", speakers}}}}}}});
        ASSERT_TRUE(waitUntil([&] {
            const auto speaker = room ? room->speakerItemWithMicIndex(3) : nullptr;
            return speaker && speaker->ID() == kSpeakers[2];
        }));
    }
    // The room's media servers: name and the index of a simulated media server (-1: port 0).
    void SendServers(const std::vector<std::pair<std::string, int>>& servers) {
        json list = json::array();
        for (const auto& [name, index] : servers) {
            const int port = index < 0 ? 0 : service().endpoint("media", size_t(index)).port;
            list.push_back({{"name", name}, {"address", kLocalhost}, {"port", port}});
        }
        Chatroom("send", {{"messages", {{{"type", 5541}, {"fields", {{"change_type", 0}, {"servers", list}}}}}}});
    }
    // Runs the main loop until the login went out (or a result came back) and the engine
    // answered it.
    bool AwaitLoginResult(size_t results) {
        return waitUntil([&] { return screen.results.size() >= results; });
    }

    // Plays on the engine clock until every microphone 1 to 3 has `frames` pictures.
    bool PlayUntilFrames(size_t frames) {
        for (int step = 0; step < 2000; ++step) {
            if (screen.count(1) >= frames && screen.count(2) >= frames && screen.count(3) >= frames) return true;
            engineClock.clock.Advance(20);
        }
        return false;
    }
    // Streams each microphone's medium (with its audio) for one second and waits until the
    // engine took every packet.
    void StreamPictures() {
        json streams = json::array();
        for (int mic = 1; mic <= 3; ++mic) {
            streams.push_back({{"ssrc", audioChannel(mic)}, {"media", "aac-lc"}, {"seconds", 1}});
            streams.push_back({{"ssrc", videoChannel(mic)}, {"media", kPictures[mic - 1].name}, {"frames", kFramesChecked}});
        }
        const int64_t before = PacketsIn();
        const json job = Media("stream", {{"streams", streams}, {"pace", "wall"}, {"wait", true}, {"timeout", 30}});
        ASSERT_FALSE(job.is_null());
        int64_t packets = 0;
        for (const json& stream : job["status"]["streams"]) packets += stream["packets_sent"].get<int64_t>();
        ASSERT_TRUE(waitUntil([&] { return PacketsIn() >= before + packets; }))
            << "every packet arrives";
    }
    static int64_t PacketsIn() {
        CEndPoint* endPoint = CAvsClient::Instance().EndPoint();
        return endPoint ? endPoint->ReceivedPacketCount() : 0;
    }
    // ffmpeg's own decode of a medium, bottom-up RGB24, frame after frame.
    std::vector<uint8_t> Reference(const Picture& picture) {
        const json info = picture.name == std::string("cif")
                              ? Media("media", {{"name", "cif"}})
                              : Media("media", {{"name", picture.name}, {"kind", "video"}, {"width", picture.width},
                                                {"height", picture.height}, {"fps", 15}, {"seconds", 2}, {"gop", 30}});
        if (info.is_null()) return {};
        avstest::TempDir dir;
        const std::string rgb = dir.Path("ref.rgb");
        if (!avstest::DecodeRgbReference(info["path"].get<std::string>(), rgb)) return {};
        return avstest::ReadFile(rgb);
    }

    avstest::ScopedEngineClock engineClock{500000};
    Screen screen;
};

TEST_F(MediaRoomPeerTest, TheRoomsSpeakersAndServersBringThePicturesOfThreeMicrophones) {
    std::vector<std::vector<uint8_t>> references;
    for (const Picture& picture : kPictures) references.push_back(Reference(picture));
    for (const auto& reference : references) ASSERT_FALSE(reference.empty()) << "the reference decode";

    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_NO_FATAL_FAILURE(SendSpeakers());
    EXPECT_TRUE(MediaRecords("login").empty()) << "no servers yet";
    ASSERT_FALSE(LMWebClientManager::defaultWebClient().isGetNerWorkType());
    // The carrier (1) picks the second server; the login waits for the carrier's answer.
    SendServers({{"联通一", 1}, {"电信二", 0}});
    ASSERT_TRUE(AwaitLoginResult(1));
    EXPECT_EQ(screen.results, std::vector<int>{1});
    EXPECT_EQ(webRequests("carrier").size(), 1u);
    EXPECT_TRUE(LMWebClientManager::defaultWebClient().isGetNerWorkType());
    const std::vector<json> logins = MediaRecords("login");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0]["server"], 0);
    EXPECT_EQ(logins[0]["user"], kOwnId);
    EXPECT_EQ(logins[0]["token"], kRoomToken);
    EXPECT_TRUE(media().isQueryAvsSuc());

    // The speakers' microphones were opened and their pictures switched on; the empty
    // microphone 0 was left alone.
    ASSERT_TRUE(waitUntil([&] { return MediaRecords("switch").size() >= 3; }));
    std::set<int> switchedOn;
    for (const json& request : MediaRecords("switch")) {
        EXPECT_NE(request.value("mic", -1), 0);
        if (request.value("on", 0) == 1) switchedOn.insert(request.value("mic", -1));
    }
    EXPECT_EQ(switchedOn, (std::set<int>{1, 2, 3}));

    ASSERT_NO_FATAL_FAILURE(StreamPictures());
    ASSERT_TRUE(PlayUntilFrames(kFramesChecked));
    for (int mic = 1; mic <= 3; ++mic) {
        SCOPED_TRACE(mic);
        const Picture& picture = kPictures[mic - 1];
        const size_t bytes = size_t(picture.width) * size_t(picture.height) * 3;
        const std::vector<uint8_t>& reference = references[size_t(mic - 1)];
        std::lock_guard<std::mutex> lock(screen.mutex);
        const auto& frames = screen.frames[mic];
        ASSERT_GE(frames.size(), size_t(kFramesChecked));
        ASSERT_GE(reference.size(), kFramesChecked * bytes);
        for (size_t k = 0; k < size_t(kFramesChecked); ++k) {
            ASSERT_EQ(frames[k].width, picture.width);
            ASSERT_EQ(frames[k].height, picture.height);
            int maxDiff = 0;
            EXPECT_GE(avstest::Psnr(frames[k].pixels.data(), reference.data() + k * bytes, bytes, &maxDiff), 45.0)
                << "frame " << k;
        }
    }
    EXPECT_EQ(screen.count(0), 0u);

    // Leaving the room closes the engine: what the server sends afterwards to where the
    // engine was reaches no screen. The engine's former port is held here meanwhile, so what
    // is sent there reaches no other program's socket either (when another took the port
    // first, nothing is sent).
    const std::string former = Media("state")["servers"][0].value("client", "");
    manager().LogOutRoom();
    drain();
    EXPECT_FALSE(media().isOpenAvsSuc());
    EXPECT_FALSE(media().isQueryAvsSuc());
    EXPECT_EQ(CAvsClient::Instance().EndPoint(), nullptr);
    const size_t seen = screen.total();
    HeldPort held(former);
    if (held.bound()) {
        const json job = Media("stream", {{"streams", {{{"ssrc", videoChannel(1)}, {"media", "cif"}, {"frames", 5}}}},
                                          {"pace", "burst"}, {"wait", true}});
        ASSERT_FALSE(job.is_null());
        const int sent = job["status"]["streams"][0]["datagrams"].get<int>();
        EXPECT_EQ(held.Datagrams(sent, service().endpoint("media").port), sent) << "the server sent them there";
    } else {
        RecordProperty("former_port_taken", former);  // the after-leave burst was not sent
        std::printf("[ note ] the engine's former port %s was taken meanwhile: no burst sent there\n", former.c_str());
    }
    engineClock.clock.Advance(1000);
    EXPECT_EQ(screen.total(), seen);
}

// Which server the login goes to, and the logins that cannot be made, with the list the
// chat-room server sends; the carrier is 1 ("电信").
TEST_F(MediaRoomPeerTest, TheServerIsChosenByTheCarrierAndImpossibleLoginsAnswerTwelve) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    const auto user = LMWebClientManager::defaultWebClient().currentUserItem();
    const struct {
        const char* name;
        std::vector<std::pair<std::string, int>> servers;
        std::function<void()> arrange;
        int server;  // the media server logged in to; -1 none
        int result;
    } rows[] = {
        {"the name holds the carrier", {{"联通一", 1}, {"电信二", 0}}, [] {}, 0, 1},
        {"a server without a name counts", {{"联通一", 1}, {"", 0}, {"电信", 1}}, [] {}, 0, 1},
        {"none matches: the first", {{"联通一", 1}, {"移动二", 0}}, [] {}, 1, 1},
        {"an empty list", {}, [] {}, -1, 12},
        {"no user", {{"电信", 0}}, [] { LMWebClientManager::defaultWebClient().setCurrentUserItem(nullptr); }, -1, 12},
        {"no room", {{"电信", 0}}, [this] { own->setCurrentRoomItem(nullptr); }, -1, 12},
        {"the engine refuses the address", {{"电信", -1}}, [] {}, -1, 12},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        screen.results.clear();
        const size_t logins = MediaRecords("login").size();
        row.arrange();
        SendServers(row.servers);
        ASSERT_TRUE(AwaitLoginResult(1));
        EXPECT_EQ(screen.results, std::vector<int>{row.result});
        const std::vector<json> made = MediaRecords("login");
        if (row.server < 0) {
            EXPECT_EQ(made.size(), logins);
        } else {
            ASSERT_EQ(made.size(), logins + 1);
            EXPECT_EQ(made.back()["server"], row.server);
        }
        LMWebClientManager::defaultWebClient().setCurrentUserItem(user);
        own->setCurrentRoomItem(room);
        media().closeAvsMedia();
    }
}

// A lost media link (engine event 5) is left alone: the manager keeps its login and makes no
// new one; the next room login brings the media back.
TEST_F(MediaRoomPeerTest, ALostMediaLinkWaitsForTheNextRoomLogin) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_NO_FATAL_FAILURE(SendSpeakers());
    Media("session", {{"keepalive", "silent"}});
    SendServers({{"电信", 0}});
    ASSERT_TRUE(AwaitLoginResult(1));
    ASSERT_EQ(screen.results, std::vector<int>{1});
    ASSERT_TRUE(waitUntil([&] { return MediaRecords("switch").size() >= 3; }));
    Media("token_push", {{"token", 5151}});
    // Three starved windows without a keep-alive answer after a token push: the link is lost.
    for (int step = 0; step < 400; ++step) engineClock.clock.Advance(50);
    settle(0.2);
    size_t starved = 0;
    for (const json& keepAlive : MediaRecords("keepalive")) starved += keepAlive.value("value", 0) == 100 ? 1 : 0;
    ASSERT_GE(starved, 9u) << "three windows of three keep-alives went unanswered";
    EXPECT_EQ(MediaRecords("login").size(), 1u);
    EXPECT_EQ(screen.results, std::vector<int>{1});
    EXPECT_TRUE(media().isQueryAvsSuc());
    EXPECT_TRUE(media().isOpenAvsSuc());

    Media("session", {{"keepalive", "answer"}});
    manager().LogOutRoom();
    drain();
    delegate.clear();
    ASSERT_NO_FATAL_FAILURE(Enter());
    SendServers({{"电信", 0}});
    ASSERT_TRUE(AwaitLoginResult(2));
    EXPECT_EQ(screen.results, (std::vector<int>{1, 1}));
    EXPECT_EQ(MediaRecords("login").size(), 2u);
}

}  // namespace
