// The media-server address answer ("name", "ip" and "port" lines) on the media manager's
// own-room road: the manager opens the room's media, asks the web manager for the room's
// server (the input is every answer the service gives) and logs the engine in to it, or
// gives up after its lookups. The engine is a stand-in that records the login.
#include "fuzz/support/ManagersHarness.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMUserItem.h"
#include "LumoraModel/services/LMMediaWebclientManger.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "LumoraModel/services/LMWebDirectoryAddresses.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"

#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace {

constexpr int64_t kRoom = 10001;

// Nothing reaches the real engine; the login is recorded.
struct Engine : LMAvsEngine {
    int logins = 0;
    std::string address;
    uint16_t port = 0;

    int AvsOpenMedia() override { return 1; }
    int AvsSetToken(int32_t) override { return 1; }
    int AvsSetLoginInfo(int32_t, const char*, int32_t) override { return 1; }
    int AvsSetEventCallback(AvsEventCallback, int32_t) override { return 1; }
    int AvsQueryConn(int64_t, const char* to, uint16_t at, const AvsProxyInfo*, int32_t, int64_t) override {
        ++logins;
        address = to ? to : "";
        port = at;
        return 1;
    }
    void AvsCloseMedia() override {}
    int AvsOpenMic(int32_t) override { return 1; }
    int AvsCloseMic(int32_t) override { return 1; }
    int AvsStartMic(int32_t, AvsVideoCallback, const void*, AvsAudioCallback, const void*) override { return 1; }
    int AvsStopMic(int32_t) override { return 1; }
    int AvsSetMicAudioInfo(int32_t, const RKN_STRU_AUDIO_INFO*) override { return 1; }
    int AvsSetMicVideoInfo(int32_t, const RKN_STRU_VIDEO_INFO*) override { return 1; }
    int AvsGetMicAudioConfig(int32_t, RKN_STRU_AUDIO_INFO*) override { return 0; }
    int AvsGetMicVideoConfig(int32_t, AvsVideoConfig*) override { return 0; }
    int AvsSwitchMicAudio(uint32_t, int32_t, int32_t) override { return 1; }
    int AvsSwitchMicVideo(uint32_t, int32_t, int32_t) override { return 1; }
    int AvsCalcRTT(int64_t, const char*, uint16_t) override { return 1; }
    int AvsSetRoomMicConfig(const char*, int32_t* count, char* bigVideo) override {
        *count = 3;
        *bigVideo = 0;
        return 1;
    }
};

struct Screen : LMMediaWebclientMangerDelegate {
    int refused = 0;
    void OnConnectionMediaResult(int result) override {
        if (result != LMMediaWebclientManger::kLoginImpossible) __builtin_trap();
        ++refused;
    }
};

std::string g_answer;
int g_lookups = 0;
std::shared_ptr<Engine> g_engine;
Screen g_screen;

void prepare() {
    fuzz_support::FuzzHome("lumora-media-address-fuzz");
    fuzz_support::StartManagers([](foundation::HttpRequest request, foundation::HttpClient::Completion done) {
        foundation::HttpResponse response;
        response.status = 200;
        if (request.url.find(lm_web_directory::mediaAddressPrefix()) == 0) {
            ++g_lookups;
            response.body = g_answer;
        } else {
            // The room's microphone configuration, as the simulated service gives it.
            response.body = "hall_id=10001\nhall_name=Music Hall\nmic_count=3\nmic_video=1,1,1\n";
        }
        foundation::RunLoop::main().post([done, response] { done(response); });
    });
    LMWebClientManager& web = LMWebClientManager::defaultWebClient();
    // The carrier is known: the login follows the server's answer at once.
    web.setNetworkType(1);
    web.setIsGetNerWorkType(true);
    auto user = std::make_shared<LMCurrentUserItem>();
    user->setID(88);
    user->setName(std::string("fuzz"));
    web.setCurrentUserItem(user);
    g_engine = std::make_shared<Engine>();
    LMMediaWebclientManger& media = LMMediaWebclientManger::defaultWebClient();
    media.setEngine(g_engine);
    media.setDelegate(&g_screen);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static const bool ready = (prepare(), true);
    (void)ready;
    g_answer.assign(reinterpret_cast<const char*>(bytes), size);
    g_lookups = 0;
    g_engine->logins = 0;
    g_screen.refused = 0;
    LMMediaWebclientManger& media = LMMediaWebclientManger::defaultWebClient();
    media.openAvsMediaWithOurRoom(kRoom, 1);
    foundation::RunLoop::main().runUntilIdle();

    // One outcome: a login to a server of the answer, or a refusal after every lookup.
    if (g_lookups < 1 || g_lookups > LMMediaWebclientManger::kLookupAttempts) __builtin_trap();
    if (g_engine->logins + g_screen.refused != 1) __builtin_trap();
    if (g_screen.refused == 1 && g_lookups != LMMediaWebclientManger::kLookupAttempts) __builtin_trap();
    if (g_engine->logins == 1) {
        in_addr parsed{};
        if (inet_pton(AF_INET, g_engine->address.c_str(), &parsed) != 1 || parsed.s_addr == 0) __builtin_trap();
        if (g_engine->port == 0) __builtin_trap();
        // The address and port are texts of the answer (ASCII survives its decoding as is).
        if (g_answer.find(g_engine->address) == std::string::npos) __builtin_trap();
        if (g_answer.find(std::to_string(g_engine->port)) == std::string::npos) __builtin_trap();
        const auto servers = media.avsInfoList();
        if (servers.size() != 1) __builtin_trap();
        if (const auto name = servers.front()->avsName(); name && !foundation::isValidUtf8(*name)) __builtin_trap();
    }
    media.closeAvsMedia();
    if (!LMWebClientManager::defaultWebClient().requestList().empty()) __builtin_trap();
    return 0;
}
