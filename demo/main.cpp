// lumora-demo: runs the client's stack against the simulated service and prints what
// happens. Until the screens exist this is the client's main job seen from the console,
// through the managers the screens call: the account login, the room found in the hall's
// top list with its chat, flowers and gifts, the push message, and the video and audio of
// the speaking microphones.
//
//   lumora-demo --service '<the address line the service printed>' [--seconds N]
//
// The service configuration is the one scripts/demo writes ($LUMORA_SERVICES), else one
// made from the address line; the application home is a fresh temporary folder.
#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMMicInfoItem.h"
#include "LumoraModel/model/LMRoomItem.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/model/LMUserItem.h"
#include "LumoraModel/model/illegal/LMCheckIllegalManager.h"
#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "LumoraModel/services/LMRoomWebClientManager.h"
#include "LumoraModel/model/LMServiceConfig.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "demo/Console.h"
#include "demo/Media.h"
#include "demo/Screens.h"
#include "demo/ServiceScript.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

namespace demo {
namespace {

constexpr double kStepSeconds = 10;  // longest wait for any one answer
constexpr const char* kUserName = "20001";
constexpr const char* kPassword = "demo-password";
constexpr int kTopRooms = 4;

// `service` holds the JSON address line itself, not a file name. `seconds` is how long the media
// is streamed; ParseOptions keeps it within 1 to 600.
struct Options {
    std::string service;
    int seconds = 10;
};

// A type of its own lets WatchMicrophones catch a wait that ran out while other errors, such as a
// failed control request, still end the run.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

LMOMGWebClientManager& account() { return LMOMGWebClientManager::defaultWebClient(); }
LMRoomWebClientManager& room() { return LMRoomWebClientManager::defaultWebClient(); }
LMWebClientManager& web() { return LMWebClientManager::defaultWebClient(); }

std::shared_ptr<LMCurrentRoomItem> currentRoom() {
    const auto user = web().currentUserItem();
    return user ? user->currentRoomItem() : nullptr;
}

// What the room announced for a microphone's speaker, as the engine takes it.
std::optional<MicFormats> FormatsOf(int micIndex, const LMUserItem& speaker) {
    const auto audio = speaker.audioInfoItem();
    const auto video = speaker.videoInfoItem();
    // Speaker id 0 marks an empty microphone. Without a speaker or any format there is nothing for
    // the engine to open, so callers leave the microphone out.
    if (speaker.ID() == 0 || (!audio && !video)) return std::nullopt;
    MicFormats mic;
    mic.mic = micIndex;
    mic.speakerId = speaker.ID();
    // Channel 0 means that this kind is not sent. hasAudio then stays false and StreamMedia asks
    // for no audio stream; the video part below works the same way.
    if (audio && audio->mulChannelID() != 0) {
        mic.hasAudio = true;
        mic.audioCodec = audio->mbyCodecType();
        mic.sampleRate = audio->mlSamplesPerSec();
        mic.kbps = audio->mwKBitsPerSec();
        mic.channels = audio->mbyChannels();
        mic.bitsPerSample = audio->mbyBitsPerSample();
        mic.audioChannel = audio->mulChannelID();
    }
    if (video && video->mulChannelID() != 0) {
        mic.hasVideo = true;
        mic.videoCodec = video->mbyCodecType();
        mic.fps = video->mbyFramePerSecond();
        // Narrowed to the 16-bit fields of MicFormats; a size such as 640 by 480 fits unchanged.
        mic.width = uint16_t(video->mwFrameWidth());
        mic.height = uint16_t(video->mwFrameHeight());
        mic.bitCount = uint16_t(video->mwBitCount());
        mic.videoChannel = video->mulChannelID();
    }
    // Returned even when both channels are 0, with both flags false, so such a speaker still
    // counts in Speakers().
    return mic;
}

// One run of the demo from set-up to clean-up, each step building on state the earlier ones left.
// It hands the managers pointers to its own screens, so it must stay in place during the run, and
// Leave has to take those pointers back before the object goes away.
class Demo {
public:
    // The service is held by reference and must outlive this object; the options are copied.
    Demo(ServiceScript& service, const Options& options) : service_(service), options_(options) {}

    // The steps depend on their order: the login needs the configuration, the room list needs the
    // login, and the media needs the speakers the room announced. The first exception skips the
    // remaining steps, but Leave runs on both paths. The result is the process's exit code.
    int Run() {
        bool failed = false;
        try {
            Configure();
            LogIn();
            ReceivePush();
            EnterRoom();
            TalkInTheRoom();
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
        // A steady clock, so a change of the system time neither shortens nor extends the wait.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            // Runs before the test, because callbacks reach the screens through this loop; without
            // it a condition on a screen's members would never change. The test in turn comes
            // before the deadline check, so an answer that arrives in the last round still counts.
            foundation::RunLoop::main().runUntilIdle();
            if (done())
                return;
            // Checked only between rounds: a condition that itself asks the service can block and
            // carry the wait past the limit.
            if (std::chrono::steady_clock::now() > deadline)
                throw Failure(Format("no %s within %.0f s", what.c_str(), seconds));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // The order matters. The home folder is set before anything is written to it, the service
    // configuration is in place before installServices, and the delegates are set before the login
    // can call them.
    void Configure() {
        std::string folder = (std::filesystem::temp_directory_path() / "lumora-demo-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs the string's own writable
        // buffer, and `folder` then holds the real name.
        if (::mkdtemp(folder.data()) == nullptr)
            throw Failure("cannot make a home folder");
        // Set only once the folder exists, so Leave removes nothing but a folder made here.
        home_ = folder;
        foundation::paths::setHomeOverride(home_);
        // The managers' console lines would break up the demo's own; the demo prints events.
        foundation::setLogSink([](std::string_view) {});
        // Without the configuration scripts/demo writes, one pointed at the service.
        if (const char* named = std::getenv("LUMORA_SERVICES"); named == nullptr || *named == '\0') {
            // Lies in the home folder, so it disappears with it in Leave.
            const std::filesystem::path file = std::filesystem::path(home_) / "services.json";
            if (!LMServiceConfig::write(file, LMServiceConfig::forSimulatedService(service_.Addresses())))
                throw Failure("cannot write the service configuration");
            LMServiceConfig::useFile(file);
        }
        // The bundled word list only.
        LMCheckIllegalManager::setWordListPaths([] {
            // When the resource is not found, the path handed over is empty.
            const auto bundled = foundation::paths::pathForResource("Word_410", "kqw");
            return IllegalWordListPaths{"", bundled ? bundled->string() : ""};
        });
        LMWebClientManager::installServices();
        // One screen serves as delegate of both managers, as the login answer and the room list
        // belong to the same hall.
        web().setDelegate(&hall_);
        account().setDelegate(&hall_);
        room();  // made now: it listens to the room lookups from the start
        // The media manager (it links itself to the room manager), its player at launch, and
        // the user's video switch on.
        media_.Start();
        LMUitily::defaultUitily().setUserSwitchViedoIndex(true);
        Say("service", Format("gateway %s port %d; chat room %s:%d; push %s:%d; media %s:%d; home %s",
                              service_.Gateway(0).host.c_str(), service_.Gateway(0).port,
                              service_.ChatRoom().host.c_str(), service_.ChatRoom().port,
                              service_.Push().host.c_str(), service_.Push().port, service_.Media().host.c_str(),
                              service_.Media().port, home_.c_str()));
        // Done before the login because making the files can take minutes the first time, far more
        // than a step's wait allows. The names are those StreamMedia asks for: 640 by 480 uses
        // "vga", other sizes "cif", and audio "aac-lc".
        for (const char* medium : {"cif", "vga", "aac-lc"})
            Say("service", "medium ready: " + service_.PrepareMedium(medium));
    }

    void LogIn() {
        Say("account", Format("logging in as %s", kUserName));
        // Taken before the login, since the push connection may open as soon as the login
        // succeeds. If the log ends at connection 4, ReceivePush accepts only a login on 5 or
        // later.
        pushBefore_ = service_.LastConnection("push");
        const int code = account().loginWithUserName(kUserName, kPassword);
        // 101 says only that the request was taken. The account's real answer comes later through
        // OnLoginWithType, where 1 means success.
        if (code != 101)
            throw Failure(Format("the account manager refused the login (%d)", code));
        Await("account login result", [&] { return hall_.loginCode.has_value(); });
        if (*hall_.loginCode != 1)
            throw Failure(Format("account login refused (result %d): %s", *hall_.loginCode, hall_.loginReason.c_str()));
        // Set only after a successful answer, so Leave logs out only when there is a login to end.
        loggedIn_ = true;
        LMCheckIllegalManager::checkIllegalManager();  // loads the word lists before any chat line
        Await("room kernel", [] { return LMRoomWebClientManager::roomKernel() != nullptr; });
    }

    void ReceivePush() {
        // The message is sent only after the push server has accepted this run's login; sent
        // earlier, it would find no connection of this client.
        Await("push login", [&] { return service_.PushLoggedIn(pushBefore_); });
        Say("push", "logged in");
        service_.PushMessage("<msg><msg_type>2</msg_type><msg_text>今晚八点：新主播开播，欢迎来看！</msg_text></msg>");
        // The counter is raised by the notification handler that RoomScreen registers in its
        // constructor, so it works before the room delegate is set.
        Await("push message", [&] { return screen_.pushNotices > 0; });
    }

    void EnterRoom() {
        web().getRoomTopCountList(kTopRooms);
        // Waits for an answer, not for rooms: an empty list ends the wait and is reported below as
        // its own failure.
        Await("room list", [&] { return hall_.rooms.has_value(); });
        if (hall_.rooms->empty())
            throw Failure("the hall lists no room to enter");
        const std::shared_ptr<LMRoomItem> target = hall_.rooms->front();
        // Noted before the entry so that KeyAgreed looks only at the connection this entry opens,
        // not at one left in the log by an earlier run.
        const int before = service_.LastConnection("chatroom");
        // Must precede loginRoom, because it applies to rooms entered from now on.
        service_.OpenRooms();
        Say("room", Format("entering %s (%lld)", target->name().value_or("").c_str(), (long long)target->ID()));
        if (!room().loginRoom(target))
            throw Failure("the room manager refused the room entry");
        // The main loop is not run here between loginRoom and this line, so a result delivered
        // through the loop finds the delegate in place.
        room().setDelegate(&screen_);
        // Set before the result is known, so Leave also logs out of the room when the entry fails
        // or never gets an answer.
        inRoom_ = true;
        // Twice the usual limit, 20 seconds, for the entry.
        Await("room login result", [&] { return screen_.entered.has_value(); }, 2 * kStepSeconds);
        if (!*screen_.entered)
            throw Failure(screen_.failure);
        // The whisper and the filtered line below are enciphered with the agreed key, so they must
        // not be sent before this holds.
        Await("key agreement", [&] { return service_.KeyAgreed(before); });
        Say("room", "key agreed with the chat-room server: enciphered messages can flow");

        // The script plays first because AnnounceSpeakers then clears the microphones it filled
        // and sets the known formats. The filtered line goes last and serves as the end mark for
        // the wait below.
        service_.PlayRoom();
        service_.AnnounceSpeakers();
        service_.AnnounceMediaServers();
        service_.SendWhisper(hall_.userId);
        service_.SendForbiddenLine();
        // The service sends in this order on one connection: the filtered line comes last.
        Await("end of the room's script", [&] { return screen_.heldBackLines > 0; });
        const auto entered = currentRoom();
        // Checked after the end mark, when everything sent before it should have been handled.
        // Three speakers is the number AnnounceSpeakers puts on microphones 0 to 2.
        if (screen_.chatLines < 1 || screen_.whispers < 1 || screen_.gifts == 0 || !entered || Speakers().size() < 3)
            throw Failure(Format("the room showed %d chat lines, %d whispers, %d gifts and %zu speakers",
                                 screen_.chatLines, screen_.whispers, screen_.gifts, Speakers().size()));
    }

    // A line, a flower and a gift, as the room screen sends them.
    void TalkInTheRoom() {
        const int sent = room().SendChat(0, 0, std::string("大家好！"), true);
        // The return value only tells that the line was queued; whether it went out arrives later
        // through OnSendChatResult.
        if (sent != LMRoomWebClientManager::kChatQueued)
            throw Failure(Format("the room manager refused the chat line (%d)", sent));
        Await("chat line sent", [&] { return !screen_.sendResults.empty(); });
        // This is the only line the demo sends, so the first result belongs to it.
        if (screen_.sendResults.front() != LMRoomWebClientManager::kChatSent)
            throw Failure(Format("the chat line was not sent (%d)", screen_.sendResults.front()));
        const std::vector<MicFormats> speakers = Speakers();
        // The first speaker in microphone order, 10001 on microphone 0 as announced, or 0 when
        // there is none.
        const int64_t anchor = speakers.empty() ? 0 : speakers.front().speakerId;
        // The scripted room's state word lets this user send no flowers (3).
        Say("room", Format("flower to %lld: %d", (long long)anchor, room().SendFlowerWithToID(anchor, 3)));
        const int gift = room().SendGift(anchor, 3, std::string("玫瑰"), 1);
        // 1 means the manager took the gift. The room's own answer comes through OnSendGiftResult
        // and is printed but not waited for.
        if (gift != 1)
            throw Failure(Format("the room manager refused the gift (%d)", gift));
        Say("room", Format("sent a gift to %lld", (long long)anchor));
    }

    // The speaking microphones the room announced, from the current room.
    std::vector<MicFormats> Speakers() {
        std::vector<MicFormats> mics;
        const auto entered = currentRoom();
        // Without a room the list is empty, which callers handle like a room without speakers.
        if (!entered) return mics;
        const auto list = entered->micList();
        for (size_t i = 0; i < list.size(); ++i) {
            // The position in the list is used as the microphone index, so the result is ordered
            // by microphone and leaves out the empty ones.
            const auto speaker = entered->speakerItemWithMicIndex(int32_t(i));
            if (!speaker) continue;
            if (std::optional<MicFormats> mic = FormatsOf(int(i), *speaker)) mics.push_back(*mic);
        }
        return mics;
    }

    // The room's media servers came with the room: the media manager logs the engine in and
    // opens the speakers' microphones; the service then streams to them.
    void WatchMicrophones() {
        Say("media", Format("the media manager logs in to the room's server %s:%d", service_.Media().host.c_str(),
                            service_.Media().port));
        // The result is negative until the server has answered; 1 is success and other values end
        // the step.
        Await("media server login", [&] { return media_.LoginResult() >= 0; });
        if (media_.LoginResult() != 1)
            throw Failure(Format("the media server refused the login (result %d)", media_.LoginResult()));
        // Read once and reused, so the microphones awaited, streamed and summed up are the same
        // set even if the room changes meanwhile.
        const std::vector<MicFormats> speakers = Speakers();
        // Compares counts only. The loop below then looks for each microphone by number, as the
        // count could also be reached with other ones.
        Await("the speakers' microphones", [&] { return media_.StartedMics().size() >= speakers.size(); });
        std::vector<MicFormats> mics;
        for (const MicFormats& mic : speakers) {
            const std::vector<int> started = media_.StartedMics();
            if (std::find(started.begin(), started.end(), mic.mic) == started.end())
                throw Failure(Format("mic %d did not start", mic.mic));
            mics.push_back(mic);
        }
        // Started only now, with every microphone open, so that no frames are sent to a channel
        // the client does not play yet.
        streams_ = service_.StreamMedia(mics, options_.seconds);
        // Reading the maps with [] adds a 0 for a microphone without a stream of that kind.
        // allPlayed then finds that entry met at once, since no count is below 0.
        for (const MicFormats& mic : mics)
            Say("service", Format("streaming mic %d: %d video frames, %d audio frames", mic.mic,
                                  streams_.videoFrames[mic.mic], streams_.audioFrames[mic.mic]));
        // Each round asks the service for the job's state. The limit is the stream's length plus
        // 10 seconds, so 20 for the default of 10.
        Await("end of the media streams", [&] { return !service_.StreamsRunning(streams_.job); },
              options_.seconds + kStepSeconds);
        // The engine plays out a little more than a second behind.
        const auto allPlayed = [&] {
            // Holds only when every microphone has played at least as many video frames, and below
            // as many audio blocks, as the service said it would send.
            for (const auto& [mic, frames] : streams_.videoFrames)
                if (media_.Tally(mic).videoFrames.load() < frames)
                    return false;
            for (const auto& [mic, frames] : streams_.audioFrames)
                if (media_.Tally(mic).audioBlocks.load() < frames)
                    return false;
            return true;
        };
        // Missing frames are reported without failing the run: only the expired wait is caught,
        // and the summary below still shows how many arrived.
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
        // Caught here so that a service that no longer answers cannot keep the rest of the
        // clean-up from running. Job 0 means that no stream was started.
        try {
            if (streams_.job)
                service_.StopStreams();
        } catch (const std::exception& e) {
            Say("service", e.what());
        }
        std::string done;
        if (media_.Close())
            done += ", closed the engine";
        // The flags tell how far the run got, as Leave is also called after a failure in any step,
        // even before the login.
        if (inRoom_) {
            room().LogOutRoom();
            done += ", left the room";
        }
        if (loggedIn_) {
            // The push connection is closed before the account is logged out.
            room().closeConnectMPS();
            done += ", closed the push connection";
            account().logOut();
            done += ", logged out";
        }
        // The delegates are cleared before the last turn of the loop, so callbacks still queued
        // there do not reach the screens through the managers, and the managers keep no pointer to
        // members that are about to be destroyed.
        room().setDelegate(nullptr);
        media_.Stop();
        account().setDelegate(nullptr);
        web().setDelegate(nullptr);
        // A last turn for work the closing calls have queued, while the objects it may use still
        // exist.
        foundation::RunLoop::main().runUntilIdle();
        // Each entry begins with a comma and a space, so the first two characters are cut: ", left
        // the room, logged out" prints as "left the room, logged out".
        if (!done.empty())
            Say("demo", done.substr(2));
        if (!home_.empty()) {
            // This overload of remove_all reports errors through the code instead of throwing, so
            // a leftover folder does not change the result of the run.
            std::error_code ignored;
            std::filesystem::remove_all(home_, ignored);
        }
    }

    ServiceScript& service_;
    const Options options_;
    HallScreen hall_;
    RoomScreen screen_;
    MediaClient media_;
    ServiceScript::Streams streams_;
    std::string home_;
    // The newest push connection before the login, or -1 when the log had none.
    int pushBefore_ = -1;
    bool loggedIn_ = false;
    bool inRoom_ = false;
};

const char kUsage[] = "usage: lumora-demo --service '<the address line of python3 -m peers>' [--seconds N]\n";

// Reads the arguments from left to right; a repeated option keeps its last value. On false,
// `error` holds the text for the user and `options` may be partly filled.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Tested ahead of the branches, so that argv[++i] below stays within the arguments.
        if ((arg == "--service" || arg == "--seconds") && i + 1 >= argc) {
            error = arg + " needs a value";
            return false;
        }
        if (arg == "--service") {
            options.service = argv[++i];
        } else if (arg == "--seconds") {
            char* end = nullptr;
            const long seconds = std::strtol(argv[++i], &end, 10);
            // strtol stops at the first character that is not part of a number, so "10s" leaves
            // `end` on "s" and is refused. Empty text is refused by the first test, and a number
            // too large for long comes back as its limit, which the range test rejects.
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
    // An empty value is treated like a missing option.
    if (options.service.empty()) {
        error = "--service is required";
        return false;
    }
    return true;
}

}  // namespace
}  // namespace demo

// Exits with 0 after a good run or the help text, 1 when a step failed and 2 when the arguments
// cannot be used.
int main(int argc, char** argv) {
    // The media player needs no sound card; set before any thread reads the environment.
    ::setenv("ALSOFT_DRIVERS", "null", 0);
    demo::Options options;
    std::string error;
    // Help is recognised only as the sole argument; next to others it is reported as unknown.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(demo::kUsage, stdout);
        return 0;
    }
    if (!demo::ParseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "lumora-demo: %s\n%s", error.c_str(), demo::kUsage);
        return 2;
    }
    // Held by pointer because the constructor can throw and needs its own message here, while the
    // object has to live on after the try block.
    std::unique_ptr<demo::ServiceScript> service;
    try {
        service = std::make_unique<demo::ServiceScript>(options.service);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lumora-demo: --service is not the service's address line: %s\n", e.what());
        return 2;
    }
    // Must come before the demo is built and run, since its waits turn the main loop on this
    // thread.
    foundation::RunLoop::main().bindToCurrentThread();
    // Declared after `service`, so it is destroyed first and its reference stays valid throughout.
    demo::Demo run(*service, options);
    return run.Run();
}
