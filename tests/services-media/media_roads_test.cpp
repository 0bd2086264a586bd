// The media manager's roads that nothing in the program starts, each driven directly: the
// own room (servers and microphone configuration from the simulated web services, the long
// login form, the engine's microphone list), the stream player (its stream list a scripted
// server), the round-trip probe and the PCM dump.
#include "tests/services-media/MediaFixture.h"

#include "LumoraModel/model/LMServices.h"
#include "LumoraModel/model/LMUitily.h"
#include "platform/foundation/Paths.h"
#include "tests/avengine-carriers/support/ScriptedServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

using namespace media_test;
using carrierstest::Conversation;
using carrierstest::ScriptedServer;

namespace {

using Strings = std::vector<std::string>;
constexpr int64_t kOwnRoom = 10001;  // known to the simulated directory: its server is port 9001

class MediaRoadsTest : public MediaTest {
protected:
    // Event 10's list: microphone i's {user, audio channel, video channel} at 2 + 16 (i - 1).
    static std::vector<uint8_t> MicList(const std::vector<std::tuple<int64_t, uint32_t, uint32_t>>& users) {
        std::vector<uint8_t> list(2 + 16 * users.size() + 16, 0);
        for (size_t i = 0; i < users.size(); ++i) {
            const auto& [user, audio, video] = users[i];
            std::memcpy(&list[2 + 16 * i], &user, 8);
            std::memcpy(&list[2 + 16 * i + 8], &audio, 4);
            std::memcpy(&list[2 + 16 * i + 12], &video, 4);
        }
        return list;
    }
};

TEST_F(MediaRoadsTest, TheOwnRoomFindsItsServerAndMicrophonesThroughTheWebServices) {
    own->setCurrentRoomItem(nullptr);  // the road's room is the manager's own
    engine->roomMicCount = 3;
    KnowCarrier(1);
    manager().openAvsMediaWithOurRoom(kOwnRoom, 2);
    EXPECT_EQ(manager().currentRoomID(), kOwnRoom);
    EXPECT_EQ(manager().currentMicIndex(), 2u);
    const std::string device = LMServices::current()->uniqueGlobalDeviceIdentifier();
    EXPECT_EQ(engine->calls(), (Strings{"AvsOpenMedia", "AvsSetLoginInfo(0," + device + ",12)"}));
    ASSERT_TRUE(waitUntil([&] { return !engine->callsOf("AvsQueryConn").empty() && manager().isGetRoomMicInfo(); }));
    // The media-address service names the service's first media server.
    EXPECT_EQ(engine->callsOf("AvsQueryConn"),
              Strings{"AvsQueryConn(88,127.0.0.1," + std::to_string(service().endpoint("media").port) + ",10001)"});
    ASSERT_EQ(manager().avsInfoList().size(), 1u);
    EXPECT_EQ(manager().avsInfoList()[0]->avsName(), std::optional<std::string>("电信10001"));
    ASSERT_EQ(engine->callsOf("AvsSetRoomMicConfig").size(), 1u);
    EXPECT_NE(engine->callsOf("AvsSetRoomMicConfig")[0].find("mic_count=3"), std::string::npos);
    EXPECT_EQ(manager().roomMicNum(), 3);
    EXPECT_FALSE(manager().isNeedGetRoomMicInfo());
    EXPECT_EQ(engine->callsOf("AvsGetMicAudioConfig"),
              (Strings{"AvsGetMicAudioConfig(0)", "AvsGetMicAudioConfig(1)", "AvsGetMicAudioConfig(2)"}));
    // The engine's configuration went into the manager's own microphones.
    const auto mic1 = manager().avsMicInfoList()[1];
    EXPECT_EQ(mic1->speakerUserItem()->audioInfoItem()->mlSamplesPerSec(), 22050);
    EXPECT_EQ(mic1->bitsPerSec(), 256);

    // Logged in, the engine lists the microphones' users: real users are opened, the rest
    // closed.
    const uint16_t ok = 1;
    avsMediaMsgBus(0, 3, &ok);
    RunPosted();
    engine->clear();
    const std::vector<uint8_t> list = MicList({{5001, 31, 41}, {0, 0, 0}});
    EXPECT_EQ(avsMediaMsgBus(0, 10, list.data()), 0);
    RunPosted();
    EXPECT_TRUE(manager().isMicChangeNotify());
    const auto speaker1 = manager().avsMicInfoList()[1]->speakerUserItem();
    EXPECT_EQ(speaker1->ID(), 5001);
    EXPECT_EQ(speaker1->getAudioChannelID(), 31u);
    EXPECT_EQ(speaker1->getVideoChannelID(), 41u);
    EXPECT_EQ(engine->callsOf("AvsStartMic"), Strings{"AvsStartMic(1,1)"});
    EXPECT_EQ(engine->callsOf("AvsCloseMic"), (Strings{"AvsCloseMic(1)", "AvsCloseMic(2)"}));
    EXPECT_EQ(engine->callsOf("AvsSetMicAudioInfo"), Strings{"AvsSetMicAudioInfo(1,4,22050,32,1,16,31)"});

    manager().closeAvsMedia();
    EXPECT_EQ(manager().currentRoomID(), 0);
    engine->clear();
    avsMediaMsgBus(0, 10, list.data());
    RunPosted();
    EXPECT_TRUE(engine->calls().empty()) << "the list is ignored once the road is closed";
}

TEST_F(MediaRoadsTest, TheOwnRoomsLookupsAreTriedThreeTimes) {
    own->setCurrentRoomItem(nullptr);
    const struct {
        const char* name;
        const char* route;
        std::string result;  // the delegate's
    } rows[] = {
        {"the server lookup", "mediaAddress/fcgi_bin/get_multavs_crs_info.fcgi", "result:12"},
        {"the microphone configuration", "roomInfo/fcgi_bin/get_hall_info.fcgi", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        screen.events.clear();
        engine->clear();
        script({{"route", row.route}, {"fault", "500"}, {"count", 3}});
        const std::string role = std::string(row.route).substr(0, std::string(row.route).find('/'));
        const size_t before = webRequests(role).size();
        manager().openAvsMediaWithOurRoom(kOwnRoom, 1);
        ASSERT_TRUE(waitUntil([&] { return webRequests(role).size() >= before + 3; }));
        settle(0.3);
        EXPECT_EQ(webRequests(role).size(), before + 3);
        EXPECT_EQ(screen.events, row.result.empty() ? Strings{} : Strings{row.result});
        manager().closeAvsMedia();
    }
    // A room the directory does not know has no server either.
    screen.events.clear();
    manager().openAvsMediaWithOurRoom(999, 1);
    ASSERT_TRUE(waitUntil([&] { return !screen.events.empty(); }));
    EXPECT_EQ(screen.events, Strings{"result:12"});
}

TEST_F(MediaRoadsTest, ValueListsReadKeyValueLinesAndPairs) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    const struct {
        const char* text;
        Pairs values;
    } rows[] = {
        {"ip=1.2.3.4\nport=9000\n", {{"ip", "1.2.3.4"}, {"port", "9000"}}},
        {"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
        {" name = 电信 \r\nnothing\n=no key\nempty=", {{"name", "电信"}, {"empty", ""}}},
        {"x=a=b", {{"x", "a=b"}}},
        {"", {}},
    };
    for (const auto& row : rows) EXPECT_EQ(LMMediaWebclientManger::valueListWithString(row.text), row.values) << row.text;
}

// The stream player of the room: the stream list names microphone 2 (the player's 1) only,
// at a server that closes every connection, so it fails and is reconnected 3 s later.
TEST_F(MediaRoadsTest, TheStreamPlayerPlaysTheRoomsMicrophonesAndReconnectsAFailedOne) {
    std::atomic<int> rtmpConnections{0};
    ScriptedServer rtmp([&](Conversation& c) {
        ++rtmpConnections;
        c.Read(1);
    }, 2);
    std::string requestLine;
    const std::string body = "v=0\r\nm=video 0 RTMP 96\r\na=url:rtmp://127.0.0.1:" + std::to_string(rtmp.port()) +
                             "/live/hall_1\r\n";
    ScriptedServer streamList([&](Conversation& c) {
        const std::string header = c.ReadHttpHeader();
        requestLine = header.substr(0, header.find("\r\n"));
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    });
    nlohmann::json settings = config();
    settings["streamList"] = {{"host", "127.0.0.1"}, {"port", streamList.port()}};
    writeConfig(settings);

    manager().createMedia();
    ASSERT_TRUE(waitUntil([&] { return manager().streamPlayerExists() && rtmpConnections.load() == 1; }));
    streamList.Join();
    EXPECT_EQ(requestLine, "GET /interface/inf_tms_hall.php?hall=90&entry=0 HTTP/1.0");
    settle(0.3);
    EXPECT_EQ(rtmpConnections.load(), 1);
    advance(LMMediaWebclientManger::kStreamReconnectSeconds);
    ASSERT_TRUE(waitUntil([&] { return rtmpConnections.load() == 2; }));

    // A queued state change runs on the queue; closing the media ends the player.
    auto operation = std::make_shared<LMSetMicStateOperation>(1, 1, 0);
    manager().setMicStateQueue().addOperation(operation);
    manager().setMicStateQueue().waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(operation->isFinished());
    manager().closeMedia();
    EXPECT_FALSE(manager().streamPlayerExists());
    rtmp.Join();

    // Without a room there is nothing to play.
    own->setCurrentRoomItem(nullptr);
    manager().createMedia();
    settle(0.2);
    EXPECT_FALSE(manager().streamPlayerExists());
}

TEST_F(MediaRoadsTest, TheStreamPlayersCallbacksReachTheScreenAndThePlayer) {
    // Status 3: the microphone's audio; 4: its picture size, then its pictures.
    OnRtmpPlayerEvent(kRtmpStatusAudioReady, nullptr, nullptr, 2);
    const RtmpVideoInfo size{3, 2, 12, 10};
    OnRtmpPlayerEvent(kRtmpStatusVideoSize, nullptr, &size, 0);
    OnRtmpPlayerEvent(kRtmpStatusVideoSize, nullptr, nullptr, 0);
    RunPosted();
    EXPECT_EQ(screen.events, (Strings{"audio:2", "media:1"}));
    EXPECT_EQ(room->micList()[1]->videoWidth(), 3);
    EXPECT_EQ(room->micList()[1]->videoHeight(), 2);

    const std::vector<char> pixels(18, 7);
    OnRtmpPlayerVideo("1", pixels.data(), 18);
    OnRtmpPlayerVideo("1", pixels.data(), 17);  // not a whole picture of that size
    OnRtmpPlayerVideo("2", pixels.data(), 18);  // microphone 2 has no size yet
    OnRtmpPlayerVideo("0", pixels.data(), 18);
    ASSERT_EQ(screen.frames().size(), 1u);
    EXPECT_EQ(screen.frames()[0].micIndex, 1);

    // PCM plays on the source of its context and re-arms the background timer.
    UseLoopbackPlayer();
    NotificationCounter posted;
    manager().applicationDidEnterBackground();
    RunPosted();
    advance(1000);
    int source = 2;
    for (int id = 1; id <= 4; ++id) {
        const std::vector<uint8_t> block = idBlock(id);
        OnRtmpPlayerAudio(&source, block.data(), static_cast<int32_t>(block.size()));
    }
    int beyond = 3;
    const std::vector<uint8_t> block = idBlock(9);
    OnRtmpPlayerAudio(&beyond, block.data(), static_cast<int32_t>(block.size()));
    RunPosted();
    EXPECT_EQ(heardIds(Render(kBlockFrames * 24)), (std::vector<int>{1, 2, 3, 4}));
    advance(1000);
    RunPosted();
    EXPECT_EQ(posted.count(), 0) << "re-armed at 1000 s";
    advance(800);
    RunPosted();
    EXPECT_EQ(posted.count(), 1);
    manager().applicationWillEnterForeground();
}

TEST_F(MediaRoadsTest, TheRoundTripProbeAndThePcmDump) {
    EXPECT_EQ(manager().CalcRTTAvs("127.0.0.2", 9001, 7), 1);
    EXPECT_EQ(engine->calls(), Strings{"AvsCalcRTT(7,127.0.0.2,9001)"});

    const std::filesystem::path dump = foundation::paths::documents() / "audioData.pem";
    EXPECT_TRUE(manager().writeAudioData("abc", 3));
    EXPECT_TRUE(manager().writeAudioData("de", 2));
    EXPECT_FALSE(manager().writeAudioData(nullptr, 4));
    EXPECT_FALSE(manager().writeAudioData("x", 0));
    EXPECT_EQ(lumora::testing::readFile(dump), "abcde");
}

}  // namespace
