// The media manager against a recording engine: its state after init and after closing,
// the media-server login (carrier, server choice, refusals), the engine's events, the
// microphone channels and the switches of their audio and video, the background timer on
// the virtual clock, the mobile-data accounting, and the room manager's link to it.
#include "tests/services-media/MediaFixture.h"

#include "LumoraModel/model/LMFlowNumItem.h"
#include "LumoraModel/model/LMServices.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/services/LMRoomWebClientManager.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

using namespace media_test;

namespace {

using Strings = std::vector<std::string>;

class MediaManagerTest : public MediaTest {};

struct RoomScreen : LMRoomWebClientDelegate {
    std::vector<int> lossReports;
    void OnNetworkLostRateWithMicIndex(int mic) override { lossReports.push_back(mic); }
};

TEST_F(MediaManagerTest, ANewManagerIsClosedWithFourPlaceholderMicrophones) {
    LMMediaWebclientManger& media = manager();
    EXPECT_FALSE(media.isOpenAvsSuc());
    EXPECT_FALSE(media.needQueryAvsSuc());
    EXPECT_FALSE(media.isQueryAvsSuc());
    EXPECT_FALSE(media.isEnterRoom());
    EXPECT_FALSE(media.isStartTimingOfNoAudio());
    EXPECT_FALSE(media.startAudio());
    EXPECT_EQ(media.currentRoomID(), 0);
    EXPECT_EQ(media.currentMicIndex(), 1u);
    EXPECT_EQ(media.audioFlowNumWWANStart(), 0);
    EXPECT_EQ(media.videoFlowNumWWANStart(), 0);
    EXPECT_TRUE(media.avsInfoList().empty());
    EXPECT_EQ(media.setMicStateQueue().maxConcurrentOperationCount(), 1);
    ASSERT_EQ(media.avsMicInfoList().size(), 4u);
    for (int i = 0; i < 4; ++i) {
        const auto& mic = media.avsMicInfoList()[size_t(i)];
        SCOPED_TRACE(i);
        EXPECT_EQ(mic->micIndex(), i);
        EXPECT_TRUE(mic->supportVideo());
        EXPECT_EQ(mic->micState(), 0xffff);
        EXPECT_EQ(mic->micTimeLen(), 1000);
        EXPECT_EQ(mic->managerUserID(), 0);
        EXPECT_EQ(mic->deltaSpeakTime(), 1000);
        // Placeholders carry a real speaker object with id 0 and both info items, so reading their
        // channels gives 0 instead of meeting a null.
        const auto speaker = mic->speakerUserItem();
        ASSERT_TRUE(speaker);
        EXPECT_EQ(speaker->ID(), 0);
        ASSERT_TRUE(speaker->audioInfoItem());
        ASSERT_TRUE(speaker->videoInfoItem());
        EXPECT_EQ(speaker->getAudioChannelID(), 0u);
        EXPECT_EQ(speaker->getVideoChannelID(), 0u);
    }
    LMMediaWebclientManger::deleteWebClient();
    // Deleting leaves the singleton at the same address, so references taken earlier, such as
    // media, still name the current manager.
    EXPECT_EQ(&LMMediaWebclientManger::defaultWebClient(), &media);
}

// What the room manager and the web manager call reaches this manager.
TEST_F(MediaManagerTest, TheRoomLinkAndTheLookupListenerAreInstalled) {
    EXPECT_EQ(LMWebClientManager::defaultWebClient().mediaLookupListener(), &manager());
    const auto link = LMRoomWebClientManager::defaultWebClient().mediaLink();
    ASSERT_TRUE(link);
    link->setIsEnterRoom(true);
    EXPECT_TRUE(manager().isEnterRoom());
    link->setAvsInfoList({std::make_shared<LMAVSInfoItem>(std::string("电信"), std::string("127.0.0.1"), 9000)});
    ASSERT_EQ(manager().avsInfoList().size(), 1u);
    KnowCarrier(1);
    link->createAvsMeaia();
    RunPosted();
    EXPECT_EQ(engine->callsOf("AvsQueryConn"), Strings{"AvsQueryConn(88,127.0.0.1,9000,90)"});
    // Event 3 carries the login result as a 16-bit number, and 1 means accepted. Without it the
    // open below would send nothing, since microphone calls wait for the login.
    const uint16_t ok = 1;
    avsMediaMsgBus(0, 3, &ok);
    RunPosted();
    engine->clear();
    link->openAvsMicWithIndexNum(2);
    EXPECT_EQ(engine->callsOf("AvsStartMic"), Strings{"AvsStartMic(2,2)"});
    link->closeAvsMicWithIndexNum(2);
    EXPECT_EQ(engine->callsOf("AvsCloseMic").back(), "AvsCloseMic(2)");
    link->closeAvsMedia();
    EXPECT_FALSE(manager().isOpenAvsSuc());
    link->setIsEnterRoom(false);
    EXPECT_FALSE(manager().isEnterRoom());
    link->closeMedia();
}

TEST_F(MediaManagerTest, LoginOpensTheEngineWithTheRoomsTokenAndWaitsForTheCarrier) {
    SetServers({{"电信一", "127.0.0.1", 9000}});
    ASSERT_FALSE(LMWebClientManager::defaultWebClient().isGetNerWorkType());
    manager().createAvsMeaia();
    // These two calls happen inside createAvsMeaia itself; the login is left for posted work,
    // which is why RunPosted follows.
    EXPECT_EQ(engine->calls(), (Strings{"AvsOpenMedia", "AvsSetToken(4242)"}));
    EXPECT_TRUE(manager().isOpenAvsSuc());
    EXPECT_TRUE(manager().needQueryAvsSuc());
    RunPosted();
    EXPECT_TRUE(engine->callsOf("AvsQueryConn").empty()) << "not before the carrier is known";
    ASSERT_TRUE(waitUntil([&] { return !engine->callsOf("AvsQueryConn").empty(); }));
    EXPECT_EQ(webRequests("carrier").size(), 1u);
    // The event callback goes in before the login, so the engine has somewhere to report the
    // result when it comes.
    EXPECT_EQ(engine->calls(), (Strings{"AvsOpenMedia", "AvsSetToken(4242)", "AvsSetEventCallback(bus,0)",
                                        "AvsQueryConn(88,127.0.0.1,9000,90)"}));
    EXPECT_FALSE(manager().isQueryAvsSuc()) << "the login result comes as event 3";

    // Known from now on: the next login asks no carrier.
    engine->clear();
    manager().createAvsMeaia();
    RunPosted();
    EXPECT_EQ(engine->callsOf("AvsQueryConn").size(), 1u);
    EXPECT_EQ(webRequests("carrier").size(), 1u);
}

// A carrier lookup that fails answers too (type 0): the login goes on.
TEST_F(MediaManagerTest, AFailedCarrierLookupStillLogsIn) {
    script({{"route", "carrier/cgi-bin/query_isp.fcgi"}, {"fault", "500"}});
    // The "电信" server is put second so that picking it shows the carrier default at work; falling
    // back to the first server would have chosen 127.0.0.2.
    SetServers({{"联通", "127.0.0.2", 9001}, {"电信", "127.0.0.1", 9000}});
    manager().createAvsMeaia();
    ASSERT_TRUE(waitUntil([&] { return !engine->callsOf("AvsQueryConn").empty(); }));
    EXPECT_FALSE(LMWebClientManager::defaultWebClient().isGetNerWorkType());
    EXPECT_EQ(engine->callsOf("AvsQueryConn"), Strings{"AvsQueryConn(88,127.0.0.1,9000,90)"}) << "\"电信\" by default";
}

TEST_F(MediaManagerTest, TheServerOfTheUsersCarrierIsChosen) {
    using Servers = std::vector<std::tuple<std::string, std::string, int>>;
    const struct {
        const char* name;
        int isp;  // 4 and 5 are "联通", the rest "电信"
        Servers servers;
        std::string login;  // "" when none is made
    } rows[] = {
        {"the carrier's server", 1, {{"联通A", "10.0.0.1", 1}, {"电信B", "10.0.0.2", 2}}, "10.0.0.2,2"},
        {"the other carrier", 4, {{"电信A", "10.0.0.1", 1}, {"网通联通", "10.0.0.2", 2}}, "10.0.0.2,2"},
        {"the first that matches", 5, {{"联通A", "10.0.0.1", 1}, {"联通B", "10.0.0.2", 2}}, "10.0.0.1,1"},
        {"a server without a name serves every carrier", 1, {{"联通A", "10.0.0.1", 1}, {"", "10.0.0.3", 3}, {"电信", "10.0.0.2", 2}}, "10.0.0.3,3"},
        {"none matches: the first", 1, {{"联通A", "10.0.0.1", 1}, {"联通B", "10.0.0.2", 2}}, "10.0.0.1,1"},
        {"no server", 1, {}, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        engine->clear();
        screen.events.clear();
        // Closing empties the server list, so it is set afresh for each row.
        SetServers(row.servers);
        KnowCarrier(row.isp);
        manager().createAvsMeaia();
        RunPosted();
        if (row.login.empty()) {
            EXPECT_TRUE(engine->callsOf("AvsQueryConn").empty());
            EXPECT_EQ(screen.events, Strings{"result:12"});
        } else {
            EXPECT_EQ(engine->callsOf("AvsQueryConn"), Strings{"AvsQueryConn(88," + row.login + ",90)"});
            EXPECT_TRUE(screen.events.empty());
        }
        manager().closeAvsMedia();
    }
}

TEST_F(MediaManagerTest, ALoginWithoutUserRoomOrEngineAnswersTwelve) {
    // Result 12 covers both a login that was not sent and one the engine refused; the login column
    // tells them apart. In the fourth row the user has no room, so the manager's own room number
    // 555 goes to the engine instead. Port 0 is not filtered beforehand: it reaches the engine,
    // which refuses it.
    const struct {
        const char* name;
        std::function<void()> arrange;
        std::string login;  // the AvsQueryConn made, "" for none
        std::string result;
    } rows[] = {
        {"no user", [] { LMWebClientManager::defaultWebClient().setCurrentUserItem(nullptr); }, "", "result:12"},
        {"no room", [this] { own->setCurrentRoomItem(nullptr); }, "", "result:12"},
        {"a room id of 0", [this] { room->setID(0); }, "", "result:12"},
        {"no room, but the own-room road's id",
         [this] {
             own->setCurrentRoomItem(nullptr);
             manager().setCurrentRoomID(555);
         },
         "AvsQueryConn(88,127.0.0.1,9000,555)", ""},
        {"the engine refuses (port 0)", [this] { SetServers({{"电信", "127.0.0.1", 0}}); },
         "AvsQueryConn(88,127.0.0.1,0,90)", "result:12"},
        {"the engine refuses", [this] { engine->queryConn = 0; }, "AvsQueryConn(88,127.0.0.1,9000,90)", "result:12"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Undoes what an earlier row changed: the user, the room, the engine's answer and the
        // servers. The room is read again from the user so that the row setting its id to 0
        // changes the one the login will look at. arrange has to come last, or these defaults
        // would overwrite it.
        LMWebClientManager::defaultWebClient().setCurrentUserItem(own);
        own->setUpCurrentRoomItemWithRoomItem(LMRoomItem(kRoomId, std::string("Room 90")));
        room = own->currentRoomItem();
        engine->queryConn = 1;
        engine->clear();
        screen.events.clear();
        SetServers({{"电信", "127.0.0.1", 9000}});
        KnowCarrier(1);
        row.arrange();
        manager().createAvsMeaia();
        RunPosted();
        const Strings logins = engine->callsOf("AvsQueryConn");
        EXPECT_EQ(logins, row.login.empty() ? Strings{} : Strings{row.login});
        EXPECT_EQ(screen.events, row.result.empty() ? Strings{} : Strings{row.result});
        manager().closeAvsMedia();
    }
}

TEST_F(MediaManagerTest, ALoginNotWantedAnswersElevenAndAFailedOpenIsStillLoggedIn) {
    SetServers({{"电信", "127.0.0.1", 9000}});
    // Called without createAvsMeaia first, so no login has been marked as wanted and the answer is
    // 11 instead of a request to the engine.
    manager().queryConnAvs();
    RunPosted();
    EXPECT_EQ(screen.events, Strings{"result:11"});
    EXPECT_TRUE(engine->callsOf("AvsQueryConn").empty());

    engine->openMedia = 0;
    screen.events.clear();
    KnowCarrier(1);
    manager().createAvsMeaia();
    RunPosted();
    EXPECT_FALSE(manager().isOpenAvsSuc());
    EXPECT_TRUE(engine->callsOf("AvsSetToken").empty());
    EXPECT_EQ(engine->callsOf("AvsQueryConn").size(), 1u) << "the login is attempted all the same";
}

TEST_F(MediaManagerTest, LoginResultOneOpensTheRealSpeakersMicrophones) {
    // Mic 3 keeps its placeholder; a system user on it is no speaker either.
    auto system = std::make_shared<LMUserItem>();
    system->setID(8001);
    system->setMicIndex(3);
    // Has to be in the room before LogIn, because handling result 1 is what opens the microphones.
    room->addSpeakerItem(system);
    LogIn(1);
    EXPECT_TRUE(manager().isQueryAvsSuc());
    // The texts are the microphone numbers as decimal strings, which the engine's callbacks hand
    // back to say which microphone a frame belongs to.
    EXPECT_EQ(engine->startTexts(), (Strings{"0", "1", "2"}));
    EXPECT_EQ(screen.events, Strings{"result:1"});
}

TEST_F(MediaManagerTest, AnotherLoginResultOpensNothingAndIsPassedOn) {
    LogIn(2);
    EXPECT_FALSE(manager().isQueryAvsSuc());
    EXPECT_TRUE(engine->callsOf("AvsOpenMic").empty());
    // The delegate gets the engine's number unchanged, while the login flag stays false and so
    // keeps microphone calls from being sent.
    EXPECT_EQ(screen.events, Strings{"result:2"});
}

TEST_F(MediaManagerTest, OpeningAMicrophoneSetsItUpInTheEngine) {
    LogIn();
    engine->clear();
    manager().openAvsMicWithIndex(1);
    // A stop and close come first, so opening a microphone that is already open starts it over.
    // Formats are set between open and start, and the video switch follows the start. Of the audio
    // values, 44100, 2 and 16 are the speaker's rate, channels and bits from AddSpeaker; the last
    // numbers, 101 and 201, are 100 and 200 plus the microphone.
    EXPECT_EQ(engine->calls(), (Strings{"AvsStopMic(1)", "AvsCloseMic(1)", "AvsOpenMic(1)",
                                        "AvsSetMicAudioInfo(1,4,44100,96,2,16,101)",
                                        "AvsSetMicVideoInfo(1,7,15,352,288,24,201)", "AvsStartMic(1,1)",
                                        "AvsSwitchMicVideo(1,1,0)"}));

    // The failures cut the sequence at different points: a refused open leaves out everything
    // after AvsOpenMic, a refused start just the video switch. Microphone 9 has no speaker, so no
    // format or video switch is sent, yet its channel is still started. Sixteen is the first
    // number past the valid 0 to 15 and sends nothing.
    const struct {
        const char* name;
        std::function<void()> arrange;
        int mic;
        Strings calls;
    } rows[] = {
        {"the engine has no channel for it", [this] { engine->openMic = 0; }, 1,
         {"AvsStopMic(1)", "AvsCloseMic(1)", "AvsOpenMic(1)"}},
        {"the engine does not start it", [this] { engine->startMic = 0; }, 1,
         {"AvsStopMic(1)", "AvsCloseMic(1)", "AvsOpenMic(1)", "AvsSetMicAudioInfo(1,4,44100,96,2,16,101)",
          "AvsSetMicVideoInfo(1,7,15,352,288,24,201)", "AvsStartMic(1,1)"}},
        {"no speaker on the microphone", [] {}, 9, {"AvsStopMic(9)", "AvsCloseMic(9)", "AvsOpenMic(9)", "AvsStartMic(9,9)"}},
        {"not one of the engine's sixteen channels", [] {}, 16, {}},
        {"not logged in", [] { manager().setIsQueryAvsSuc(false); }, 1, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Restored per row because the rows switch these off; clear comes after arrange so the
        // comparison starts at the call under test.
        manager().setIsQueryAvsSuc(true);
        engine->openMic = 1;
        engine->startMic = 1;
        row.arrange();
        engine->clear();
        manager().openAvsMicWithIndexNum(row.mic);
        EXPECT_EQ(engine->calls(), row.calls);
    }
    manager().setIsQueryAvsSuc(false);
    engine->clear();
    manager().closeAvsMicWithIndexNum(1);
    EXPECT_TRUE(engine->calls().empty()) << "closing too waits for the login";
}

// Without a current room the speaker comes from the manager's own microphones.
TEST_F(MediaManagerTest, UpdatingAMicrophoneWithoutARoomReadsThePlaceholders) {
    LogIn();
    own->setCurrentRoomItem(nullptr);
    engine->clear();
    manager().updateAvsMicInfoWithIndex(2);
    // The placeholder's formats and channels are zero, and the update sends just the two info
    // calls, without restarting the channel.
    EXPECT_EQ(engine->calls(), (Strings{"AvsSetMicAudioInfo(2,0,0,0,0,0,0)", "AvsSetMicVideoInfo(2,0,0,0,0,0,0)"}));
    engine->clear();
    // The manager has placeholders 0 to 3, so 4 finds no microphone and nothing is sent.
    manager().updateAvsMicInfoWithIndex(4);
    EXPECT_TRUE(engine->calls().empty());
}

TEST_F(MediaManagerTest, TheVideoSwitchFollowsMicrophoneUserAndMobileDataSettings) {
    LogIn();
    LMUitily& settings = LMUitily::defaultUitily();
    struct Row {
        bool micOn, userOn, wwan, stopOnWwan;
        int on;
    };
    // The expected value is micOn && userOn && !(wwan && stopOnWwan). The fourth row has both
    // switches on but is on mobile data with the stop set, so it gives 0; the second has the stop
    // set without mobile data and stays 1.
    const Row rows[] = {
        {true, true, false, false, 1},  {true, true, false, true, 1},  {true, true, true, false, 1},
        {true, true, true, true, 0},    {false, true, false, false, 0}, {true, false, false, false, 0},
        {false, false, true, true, 0},  {true, false, true, false, 0},
    };
    const auto mic = room->micList()[1];
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "mic " << row.micOn << " user " << row.userOn << " wwan " << row.wwan
                                        << " stop " << row.stopOnWwan);
        mic->setLocalVideoOpenState(row.micOn);
        settings.setUserSwitchViedoIndex(row.userOn);
        settings.setIsWWANStatu(row.wwan);
        settings.setStopReceiveVideoWhenWWAN(row.stopOnWwan);
        engine->clear();
        manager().openVideoMicOfIndex(1);
        // Opening still sends a call when the answer is off, with 0, so the engine is told to stop
        // video rather than left as it was.
        EXPECT_EQ(engine->calls(), Strings{"AvsSwitchMicVideo(1," + std::to_string(row.on) + ",0)"});
        engine->clear();
        manager().closeVideoMicOfIndex(1);
        EXPECT_EQ(engine->calls(), Strings{"AvsSwitchMicVideo(1,0,0)"});
    }
    settings.setIsWWANStatu(false);
    settings.setUserSwitchViedoIndex(true);
}

TEST_F(MediaManagerTest, TheAudioSwitchFollowsTheMicrophonesOwnState) {
    LogIn();
    const auto mic = room->micList()[2];
    // Opening sends the microphone's own local state, so with it off openAudioMicOfIndex sends 0,
    // the same as a close.
    for (const bool on : {true, false}) {
        mic->setLocalAudioOpenState(on);
        engine->clear();
        manager().openAudioMicOfIndex(2);
        EXPECT_EQ(engine->calls(), Strings{std::string("AvsSwitchMicAudio(2,") + (on ? "1" : "0") + ",0)"});
    }
    engine->clear();
    manager().closeAudioMicOfIndex(2);
    EXPECT_EQ(engine->calls(), Strings{"AvsSwitchMicAudio(2,0,0)"});
}

// Microphone numbers at or above the room's count, and switches before the login, are not
// sent.
TEST_F(MediaManagerTest, SwitchesOutsideTheRoomsMicrophonesOrBeforeLoginAreNotSent) {
    const std::vector<std::function<void(int)>> switches = {
        [](int i) { manager().openVideoMicOfIndex(i); }, [](int i) { manager().closeVideoMicOfIndex(i); },
        [](int i) { manager().openAudioMicOfIndex(i); }};
    LogIn();
    engine->clear();
    // The room has microphones 0 to 3, so 4 is one past the last. The engine takes an unsigned
    // index, so a -1 let through would turn into 4294967295.
    for (const auto& flip : switches) {
        flip(4);
        flip(-1);
    }
    EXPECT_TRUE(engine->calls().empty());
    manager().setIsQueryAvsSuc(false);
    for (const auto& flip : switches) flip(1);
    manager().closeAudioMicOfIndex(1);
    EXPECT_TRUE(engine->calls().empty());
}

TEST_F(MediaManagerTest, UpdatingAllMicrophonesSwitchesOneToTheLastByTheUsersSwitches) {
    LogIn();
    LMUitily& settings = LMUitily::defaultUitily();
    // The update starts at microphone 1, leaving out 0, and runs to the last one, 3, even though
    // it holds a placeholder. With the user's switch off the calls are still made, carrying 0.
    const struct {
        bool on;
        Strings audio, video;
    } rows[] = {
        {true,
         {"AvsSwitchMicAudio(1,1,0)", "AvsSwitchMicAudio(2,1,0)", "AvsSwitchMicAudio(3,1,0)"},
         {"AvsSwitchMicVideo(1,1,0)", "AvsSwitchMicVideo(2,1,0)", "AvsSwitchMicVideo(3,1,0)"}},
        {false,
         {"AvsSwitchMicAudio(1,0,0)", "AvsSwitchMicAudio(2,0,0)", "AvsSwitchMicAudio(3,0,0)"},
         {"AvsSwitchMicVideo(1,0,0)", "AvsSwitchMicVideo(2,0,0)", "AvsSwitchMicVideo(3,0,0)"}},
    };
    for (const auto& row : rows) {
        settings.setUserSwitchAudioIndex(row.on ? 1 : 0);
        settings.setUserSwitchViedoIndex(row.on);
        engine->clear();
        manager().updateAllAudioMic();
        EXPECT_EQ(engine->calls(), row.audio);
        engine->clear();
        manager().updateAllVideoMic();
        EXPECT_EQ(engine->calls(), row.video);
    }
    settings.setUserSwitchAudioIndex(1);
    settings.setUserSwitchViedoIndex(true);
}

TEST_F(MediaManagerTest, ClosingForgetsTheLoginAndClosesTheEngineOnce) {
    LogIn();
    // Values unlike the resting ones, so the resets show below: room 7 goes to 0, microphone 3 to
    // 1, the count 4 to 0.
    manager().setCurrentRoomID(7);
    manager().setCurrentMicIndex(3);
    manager().setRoomMicNum(4);
    manager().setIsGetRoomMicInfo(true);
    engine->clear();
    manager().closeAvsMedia();
    // Three microphones are open at this point, yet no stop or close is sent for them; closing the
    // engine as a whole is the single call.
    EXPECT_EQ(engine->calls(), Strings{"AvsCloseMedia"});
    EXPECT_FALSE(manager().isOpenAvsSuc());
    EXPECT_FALSE(manager().needQueryAvsSuc());
    EXPECT_FALSE(manager().isQueryAvsSuc());
    // The list is gone after a close, so a caller has to hand the servers over again before the
    // next login.
    EXPECT_TRUE(manager().avsInfoList().empty());
    EXPECT_EQ(manager().currentRoomID(), 0);
    EXPECT_EQ(manager().currentMicIndex(), 1u);
    EXPECT_EQ(manager().roomMicNum(), 0);
    EXPECT_FALSE(manager().isGetRoomMicInfo());
    manager().closeAvsMedia();
    EXPECT_EQ(engine->calls(), Strings{"AvsCloseMedia"}) << "a closed engine is not closed again";
}

TEST_F(MediaManagerTest, EventTwoReportsASpeakersLossToTheRoomScreen) {
    RoomScreen roomScreen;
    LMRoomWebClientManager::defaultWebClient().setDelegate(&roomScreen);
    const auto speaker = room->speakerItemWithMicIndex(2);
    AvsChannelStats stats{};
    // Speakers are found by channel number: audio channel 102 belongs to microphone 2, and that
    // microphone number is what the screen is told.
    stats.channelId = audioChannel(2);
    stats.lossRatio = 0.25f;
    avsMediaMsgBus(0, 2, &stats);
    RunPosted();
    EXPECT_FLOAT_EQ(speaker->audioLostRate(), 0.25f);
    EXPECT_TRUE(roomScreen.lossReports.empty()) << "one report is not yet a trend";
    // The first report stored the rate; the second in a row brings the screen callback.
    avsMediaMsgBus(0, 2, &stats);
    RunPosted();
    EXPECT_EQ(roomScreen.lossReports, std::vector<int>{2});
    stats.channelId = 999;  // no speaker
    // Neither an unknown channel nor a null payload may add a report, so the list stays at one
    // entry.
    avsMediaMsgBus(0, 2, &stats);
    avsMediaMsgBus(0, 2, nullptr);
    RunPosted();
    EXPECT_EQ(roomScreen.lossReports, std::vector<int>{2});
    // The delegate was set as a plain pointer to roomScreen, a local, so it is cleared before the
    // test returns.
    LMRoomWebClientManager::defaultWebClient().setDelegate(nullptr);
}

TEST_F(MediaManagerTest, EventSixStoresTheServersRoundTripTime) {
    SetServers({{"电信", "127.0.0.1", 9000}, {"联通", "127.0.0.2", 9001}});
    // The result names the second server, so its entry takes the 38 and the first stays at 0. It
    // is stored within the call; no posted work has to run first.
    AvsRttResult rtt{"127.0.0.2", 9001, 38, nullptr};
    avsMediaMsgBus(0, 6, &rtt);
    EXPECT_EQ(manager().avsInfoList()[1]->roundTripTime(), 38);
    EXPECT_EQ(manager().avsInfoList()[0]->roundTripTime(), 0);
    rtt.address = nullptr;
    EXPECT_EQ(avsMediaMsgBus(0, 6, &rtt), 0);
}

// A lost media link, a repeated login result, the microphone list outside the own-room road
// and unknown events change nothing.
TEST_F(MediaManagerTest, OtherEventsAreIgnored) {
    LogIn();
    engine->clear();
    screen.events.clear();
    const uint16_t zero = 0;
    const uint8_t list[64] = {};
    // Code 10 gets a zeroed 64-byte block and the others a 16-bit zero, since the event code
    // decides how the payload is read. Codes 2, 3 and 6 are left out of the loop, having effects
    // of their own.
    for (int code : {0, 1, 4, 5, 7, 8, 9, 10, 11, 99}) EXPECT_EQ(avsMediaMsgBus(0, code, code == 10 ? list : (const void*)&zero), 0);
    EXPECT_EQ(avsMediaMsgBus(0, 3, nullptr), 0);
    RunPosted();
    EXPECT_TRUE(manager().isQueryAvsSuc());
    EXPECT_TRUE(manager().isOpenAvsSuc());
    EXPECT_TRUE(engine->calls().empty());
    EXPECT_TRUE(screen.events.empty());
}

TEST_F(MediaManagerTest, TheBackgroundTimerPostsOnceAfter1800Seconds) {
    NotificationCounter posted;
    // In the row with two background entries the first timer, had it survived, would fire 800 s
    // after the second entry and the count would be two; the second fires at 1000 + 800 = 1800 s
    // after its own start. In the row above it, the 1000 s before the return do not count, so the
    // full 1799 + 1 is needed again.
    const struct {
        const char* name;
        std::vector<std::pair<const char*, double>> steps;  // "bg", "fg" or "wait" with seconds
        int notifications;
    } rows[] = {
        {"1800 s in the background", {{"bg", 0}, {"wait", 1799.9}, {"wait", 0.1}}, 1},
        {"back at 1799 s", {{"bg", 0}, {"wait", 1799}, {"fg", 0}, {"wait", 10}}, 0},
        {"the next background period arms again", {{"bg", 0}, {"wait", 1000}, {"fg", 0}, {"bg", 0}, {"wait", 1799}, {"wait", 1}}, 1},
        {"background twice in a row: one timer from the second", {{"bg", 0}, {"wait", 1000}, {"bg", 0}, {"wait", 1000}, {"wait", 800}}, 1},
        {"fired once, never again", {{"bg", 0}, {"wait", 1800}, {"wait", 3600}}, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        posted.reset();
        for (const auto& [step, seconds] : row.steps) {
            if (std::string(step) == "bg") manager().applicationDidEnterBackground();
            if (std::string(step) == "fg") manager().applicationWillEnterForeground();
            // Runs what the step posted before the clock moves, so a timer armed there counts the
            // full wait; the second run delivers what a fired timer has posted.
            RunPosted();
            advance(seconds);
            RunPosted();
        }
        EXPECT_EQ(posted.count(), row.notifications);
        // Ends the background period so no timer reaches the next row.
        manager().applicationWillEnterForeground();
    }
}

TEST_F(MediaManagerTest, ReceivedAudioDoesNotRearmTheBackgroundTimer) {
    NotificationCounter posted;
    UseLoopbackPlayer();
    manager().applicationDidEnterBackground();
    RunPosted();
    const std::vector<uint8_t> block = idBlock(1);
    // Eighteen rounds of 100 s make exactly 1800 s, with a block of audio after each. If audio
    // restarted the countdown it would never get past 100 s and the count would stay 0.
    for (int second = 0; second < 1800; second += 100) {
        advance(100);
        OnAvsAudioFrame("1", block.data(), kBlockBytes);
        RunPosted();
    }
    EXPECT_EQ(posted.count(), 1);
}

TEST_F(MediaManagerTest, MobileDataPeriodsAddNothingWithoutTrafficCounters) {
    const auto flow = LMWebClientManager::defaultWebClient().flowNumItem();
    ASSERT_TRUE(flow);
    // The day's totals may already hold something, so they are compared with their values before
    // the period rather than with 0.
    const int64_t audio = flow->todayFlowNumAudio, video = flow->todayFlowNumVideo;
    const std::shared_ptr<LMServices> services = LMServices::current();
    EXPECT_EQ(services->getFlowAudio(), 0);
    EXPECT_EQ(services->getFlowVideo(), 0);
    // Nonzero marks, so that isWWANStart replacing them with the counters' reading of 0 can be
    // seen.
    manager().setAudioFlowNumWWANStart(5);
    manager().setVideoFlowNumWWANStart(7);
    services->isWWANStart();  // the settings utility's slots reach the manager
    EXPECT_EQ(manager().audioFlowNumWWANStart(), 0);
    EXPECT_EQ(manager().videoFlowNumWWANStart(), 0);
    // Mobile data is marked as in use while the period ends. Start marks and counters are both 0,
    // so there is nothing to add to the day's totals.
    LMUitily::defaultUitily().setIsWWANStatu(true);
    services->isWWANEnd();
    RunPosted();
    EXPECT_EQ(flow->todayFlowNumAudio, audio);
    EXPECT_EQ(flow->todayFlowNumVideo, video);
    LMUitily::defaultUitily().setIsWWANStatu(false);
}

}  // namespace
