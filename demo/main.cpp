// lumora-demo: runs the client's stack against the simulated service and prints what
// happens. Until the screens exist this is the client's main job seen from the console:
// the account login, the room with its chat and gifts, the push message, and the video
// and audio of the speaking microphones.
//
//   lumora-demo --service '<the address line the service printed>' [--seconds N]
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/model/illegal/LMCheckIllegalManager.h"
#include "RoomKernel/RoomRequests.h"
#include "demo/Account.h"
#include "demo/Console.h"
#include "demo/Media.h"
#include "demo/Room.h"
#include "demo/ServiceScript.h"
#include "omgSDK/OMGInterface.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

namespace demo {
namespace {

constexpr double kStepSeconds = 10;  // longest wait for any one answer
constexpr const char* kUserName = "20001";
constexpr const char* kPassword = "demo-password";
constexpr const char* kDevice = "lumora-demo";

struct Options {
    std::string service;
    int seconds = 10;
};

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Demo {
public:
    Demo(ServiceScript& service, const Options& options) : service_(service), options_(options) {}

    int Run() {
        bool failed = false;
        try {
            Configure();
            LogIn();
            SetUpRoomKernel();
            ReceivePush();
            EnterRoom();
            WatchMicrophones();
        } catch (const std::exception& e) {
            Say("demo", std::string("FAILED: ") + e.what());
            failed = true;
        }
        Leave();
        Say("demo", failed ? "stopped after a failure" : "done");
        return failed ? 1 : 0;
    }

private:
    // Runs the main loop until `done` holds; throws after kStepSeconds.
    void Await(const std::string& what, const std::function<bool()>& done, double seconds = kStepSeconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            foundation::RunLoop::main().runUntilIdle();
            if (done())
                return;
            if (std::chrono::steady_clock::now() > deadline)
                throw Failure(Format("no %s within %.0f s", what.c_str(), seconds));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    void Configure() {
        OMGKernelConfig account;
        for (size_t i = 0; i < 3; ++i)
            account.gatewayHosts[i] = service_.Gateway(i).host;
        account.gatewayPort = uint16_t(service_.Gateway(0).port);
        ConfigureOMGKernel(account);
        ConfigureSdkKernel(LMUitily::defaultUitily().roomKernelSettings());
        // The bundled word list only: the demo keeps out of the application's home.
        LMCheckIllegalManager::setWordListPaths([] {
            const auto bundled = foundation::paths::pathForResource("Word_410", "kqw");
            return IllegalWordListPaths{"", bundled ? bundled->string() : ""};
        });
        Say("service", Format("gateway %s, %s, %s port %u; chat room %s:%d; push %s:%d; media %s:%d",
                              account.gatewayHosts[0].c_str(), account.gatewayHosts[1].c_str(),
                              account.gatewayHosts[2].c_str(), account.gatewayPort, service_.ChatRoom().host.c_str(),
                              service_.ChatRoom().port, service_.Push().host.c_str(), service_.Push().port,
                              service_.Media().host.c_str(), service_.Media().port));
        for (const char* medium : {"cif", "vga", "aac-lc"})
            Say("service", "medium ready: " + service_.PrepareMedium(medium));
    }

    void LogIn() {
        IOMGKernel* kernel = nullptr;
        if (!CreateOMGKernel(&kernel) || !kernel->QueryInterface(IOMGKernel::kBaseKernelId, reinterpret_cast<void**>(&account_)))
            throw Failure("the account kernel is not available");
        accountEvents_.Attach(kernel);
        Say("account", Format("logging in as %s", kUserName));
        if (account_->Login(kUserName, kPassword, "3.0.814.0", kDevice, "7,8", 12) != 1)
            throw Failure("the account kernel refused the login request");
        Await("account login result", [&] { return accountEvents_.loginResult.has_value(); });
        if (*accountEvents_.loginResult != 1)
            throw Failure(Format("account login refused (result %d): %s", *accountEvents_.loginResult,
                                 accountEvents_.loginReason.c_str()));
        loggedIn_ = true;
        LMCheckIllegalManager::checkIllegalManager();  // loads the word lists before any chat line
        account_->GetUserInfo(accountEvents_.userId);
        Await("user info", [&] { return accountEvents_.userInfoArrived; });
        account_->DownloadHallRoom();
        Await("stored room list", [&] { return accountEvents_.rooms.has_value(); });
        if (accountEvents_.rooms->empty())
            throw Failure("the account has no rooms to enter");
    }

    void SetUpRoomKernel() {
        CreateSdkKernel(&roomKernel_);
        roomEvents_ = std::make_unique<RoomEvents>(roomKernel_, accountEvents_.userId);
        roomKernel_->SetProcess(roomEvents_.get());
        if (!roomKernel_->QueryInterface(100, reinterpret_cast<void**>(&room_)) ||
            !roomKernel_->QueryInterface(400, reinterpret_cast<void**>(&push_)))
            throw Failure("the room kernel is not available");
        room_->SetClientInfo("2.41.390", 0, 12);
        roomKernel_->SetUserInfo(accountEvents_.userId, accountEvents_.userName.c_str(), kPassword,
                                 accountEvents_.photoNumber);
    }

    void ReceivePush() {
        const Endpoint server = service_.Push();
        Say("push", Format("connecting to %s:%d", server.host.c_str(), server.port));
        const int before = service_.LastConnection("push");
        push_->SetAppType(26);
        if (push_->Connect(server.host.c_str(), server.port) != 1)
            throw Failure("the room kernel refused to connect to the push server");
        pushConnected_ = true;
        Await("push login", [&] { return service_.PushLoggedIn(before); });
        Say("push", "logged in");
        service_.PushMessage("今晚八点：新主播开播，欢迎来看！");
        Await("push message", [&] { return roomEvents_->Snapshot().pushMessages > 0; });
    }

    void EnterRoom() {
        const AccountEvents::Room target = accountEvents_.rooms->front();
        const Endpoint server = service_.ChatRoom();
        roomId_ = int(target.id);
        const int before = service_.LastConnection("chatroom");
        Say("room", Format("entering %s (%u) at %s:%d", target.name.c_str(), target.id, server.host.c_str(), server.port));
        if (room_->LoginRoom(roomId_, server.host.c_str(), server.port, "", kDevice) == 0)
            throw Failure("the room kernel refused the room login");
        inRoom_ = true;
        Await("room login result", [&] { return roomEvents_->Snapshot().entry != RoomEvents::Entry::Waiting; });
        const RoomEvents::State state = roomEvents_->Snapshot();
        if (state.entry == RoomEvents::Entry::Failed)
            throw Failure(state.failure);
        Await("key agreement", [&] { return service_.KeyAgreed(before); });
        Say("room", "key agreed with the chat-room server: enciphered messages can flow");

        service_.PlayRoom();
        service_.AnnounceSpeakers();
        service_.SendForbiddenLine();
        // The service sends in this order on one connection: the filtered line comes last.
        Await("end of the room's script", [&] { return roomEvents_->Snapshot().heldBackLines > 0; });
        const RoomEvents::State played = roomEvents_->Snapshot();
        if (played.chatLines < 2 || played.gifts == 0 || played.speakers.size() < 3)
            throw Failure(Format("the room showed %d chat lines, %d gifts and %zu speakers", played.chatLines,
                                 played.gifts, played.speakers.size()));
    }

    void WatchMicrophones() {
        const RoomEvents::State state = roomEvents_->Snapshot();
        const Endpoint server = service_.Media();
        if (!media_.Open(int32_t(state.token)))
            throw Failure("the engine did not open");
        Say("media", Format("logging in to the media server %s:%d", server.host.c_str(), server.port));
        if (!media_.Connect(accountEvents_.userId, server.host, uint16_t(server.port), roomId_))
            throw Failure("the engine refused the media-server login");
        Await("media server login", [&] { return media_.LoginResult() >= 0; });
        if (media_.LoginResult() != 1)
            throw Failure(Format("the media server refused the login (result %d)", media_.LoginResult()));

        std::vector<MicFormats> mics;
        for (const auto& [index, mic] : state.speakers) {
            if (!media_.StartMic(mic))
                throw Failure(Format("mic %d did not start", index));
            mics.push_back(mic);
        }
        streams_ = service_.StreamMedia(mics, options_.seconds);
        for (const MicFormats& mic : mics)
            Say("service", Format("streaming mic %d: %d video frames, %d audio frames", mic.mic,
                                  streams_.videoFrames[mic.mic], streams_.audioFrames[mic.mic]));
        Await("end of the media streams", [&] { return !service_.StreamsRunning(streams_.job); },
              options_.seconds + kStepSeconds);
        // The engine plays out a little more than a second behind.
        const auto allPlayed = [&] {
            for (const auto& [mic, frames] : streams_.videoFrames)
                if (media_.Tally(mic).videoFrames.load() < frames)
                    return false;
            for (const auto& [mic, frames] : streams_.audioFrames)
                if (media_.Tally(mic).audioBlocks.load() < frames)
                    return false;
            return true;
        };
        try {
            Await("rest of the media", allPlayed, 5);
        } catch (const Failure&) {
            Say("media", "not every frame sent was played out");
        }
        for (const MicFormats& mic : mics) {
            const MicTally& t = media_.Tally(mic.mic);
            Say("summary", Format("mic %d: %d of %d video frames (%dx%d, %u bytes each), %d audio blocks "
                                  "(%lld bytes of PCM) for %d audio frames",
                                  mic.mic, t.videoFrames.load(), streams_.videoFrames[mic.mic], t.width.load(),
                                  t.height.load(), t.frameBytes.load(), t.audioBlocks.load(),
                                  static_cast<long long>(t.audioBytes.load()), streams_.audioFrames[mic.mic]));
        }
    }

    // Leaves in the order the application does: media, room, push, account.
    void Leave() {
        try {
            if (streams_.job)
                service_.StopStreams();
        } catch (const std::exception& e) {
            Say("service", e.what());
        }
        std::string done;
        if (media_.Close())
            done += ", closed the engine";
        if (inRoom_) {
            room_->LogoutRoom(roomId_);
            done += ", left the room";
        }
        if (pushConnected_) {
            push_->Close();
            done += ", closed the push connection";
        }
        if (roomKernel_)
            roomKernel_->SetProcess(nullptr);
        if (loggedIn_) {
            account_->Logout();
            done += ", logged out";
        }
        accountEvents_.Detach();
        foundation::RunLoop::main().runUntilIdle();
        if (!done.empty())
            Say("demo", done.substr(2));
    }

    ServiceScript& service_;
    const Options options_;
    AccountEvents accountEvents_{foundation::RunLoop::main()};
    IOBaseKernel* account_ = nullptr;
    ISdkKernel* roomKernel_ = nullptr;
    std::unique_ptr<RoomEvents> roomEvents_;
    IBaseKernel* room_ = nullptr;
    IMpsKernel* push_ = nullptr;
    MediaClient media_;
    ServiceScript::Streams streams_;
    int roomId_ = 0;
    bool loggedIn_ = false;
    bool pushConnected_ = false;
    bool inRoom_ = false;
};

const char kUsage[] = "usage: lumora-demo --service '<the address line of python3 -m peers>' [--seconds N]\n";

bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--service" || arg == "--seconds") && i + 1 >= argc) {
            error = arg + " needs a value";
            return false;
        }
        if (arg == "--service") {
            options.service = argv[++i];
        } else if (arg == "--seconds") {
            char* end = nullptr;
            const long seconds = std::strtol(argv[++i], &end, 10);
            if (*argv[i] == '\0' || *end != '\0' || seconds < 1 || seconds > 600) {
                error = std::string("--seconds takes a whole number from 1 to 600, not \"") + argv[i] + "\"";
                return false;
            }
            options.seconds = int(seconds);
        } else {
            error = "unknown argument \"" + arg + "\"";
            return false;
        }
    }
    if (options.service.empty()) {
        error = "--service is required";
        return false;
    }
    return true;
}

}  // namespace
}  // namespace demo

int main(int argc, char** argv) {
    demo::Options options;
    std::string error;
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(demo::kUsage, stdout);
        return 0;
    }
    if (!demo::ParseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "lumora-demo: %s\n%s", error.c_str(), demo::kUsage);
        return 2;
    }
    std::unique_ptr<demo::ServiceScript> service;
    try {
        service = std::make_unique<demo::ServiceScript>(options.service);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lumora-demo: --service is not the service's address line: %s\n", e.what());
        return 2;
    }
    foundation::RunLoop::main().bindToCurrentThread();
    demo::Demo run(*service, options);
    return run.Run();
}
