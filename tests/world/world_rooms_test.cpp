// The simulated service as it runs by itself: nothing is asked of its control channel
// before the clock steps at the end. The client logs in, takes the rooms the directory
// lists and enters three of them through the real managers, kernels and engine: in each,
// users, a speaker's moving pictures, sound and chat lines arrive. Then the world's clock
// leaps twenty minutes: every room goes on at the pace of its first minute, with another
// crowd.
#include "tests/services-media/LoopbackAudio.h"
#include "tests/services-room/RoomFixture.h"
#include "tests/support/MainLoopWait.h"
#include "tests/support/PeerService.h"
#include "tests/support/TestHome.h"

#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMRoomItem.h"
#include "LumoraModel/model/LMServiceConfig.h"
#include "LumoraModel/model/LMServices.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/services/LMManagerReset.h"
#include "LumoraModel/services/LMMediaWebclientManger.h"
#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "LumoraModel/services/LMRoomWebClientManager.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <mutex>
#include <set>

namespace {

using lumora::testing::PeerService;
using nlohmann::json;

// The rooms of the directory's top list.
struct Hall : LMWebClientDelegate {
    void OnRoomTopCountList(const RoomList& list) override {
        if (list) rooms = *list;
    }
    std::vector<std::shared_ptr<LMRoomItem>> rooms;
};

// The pictures of each microphone: how many came and how many differed from the one before.
struct Pictures : LMMediaWebclientMangerDelegate {
    void playMicVideo(const char* pixels, int width, int height, int mic) override {
        const size_t size = size_t(width) * size_t(height) * 3;
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<uint8_t>& last = lastFrame[mic];
        if (!last.empty() && (last.size() != size || std::memcmp(last.data(), pixels, size) != 0)) ++changes[mic];
        last.assign(pixels, pixels + size);
        ++frames[mic];
    }
    int changed(int mic) {
        std::lock_guard<std::mutex> lock(mutex);
        return changes[mic];
    }
    int framesOf(int mic) {
        std::lock_guard<std::mutex> lock(mutex);
        return frames[mic];
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex);
        lastFrame.clear();
        changes.clear();
        frames.clear();
    }
    std::mutex mutex;
    std::map<int, std::vector<uint8_t>> lastFrame;
    std::map<int, int> changes, frames;
};

// What the room showed of each kind: chat lines, gifts between others, arrivals.
struct Counts {
    int chat = 0, gifts = 0, arrivals = 0;
};

class WorldRoomsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { service_ = new PeerService(); }
    static void TearDownTestSuite() {
        delete service_;
        service_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(service_->started()) << service_->error();
        home_ = std::make_unique<lumora::testing::TestHome>();
        std::error_code error;
        std::filesystem::copy(std::filesystem::path(lumora::testing::sourceDir()) / "resources", home_->resources(),
                              std::filesystem::copy_options::recursive, error);
        ASSERT_FALSE(error) << error.message();
        foundation::RunLoop& loop = foundation::RunLoop::main();
        loop.bindToCurrentThread();
        loop.useVirtualClock(true);
        foundation::Reachability::shared().setOverride(foundation::NetworkStatus::ReachableViaWiFi);
        const std::filesystem::path file = home_->root() / "services.json";
        ASSERT_TRUE(LMServiceConfig::write(file, LMServiceConfig::forSimulatedService(service_->addresses())));
        LMServiceConfig::useFile(file);
        LMWebClientManager::defaultWebClient();
        LMManagerReset::resetAll();
        LMWebClientManager::installServices();
        media().resetForTesting();
        media().setPlayerMaker([this](int sources) {
            device_ = media_test::openLoopbackDevice();
            return ALPlayerCreateWithDevice(device_, media_test::loopbackAttributes(), sources);
        });
        media().openPlayerPart();
        media().setDelegate(&pictures_);
        LMUitily::defaultUitily().setUserSwitchViedoIndex(true);
    }
    void TearDown() override {
        rooms().LogOutRoom();
        media().setDelegate(nullptr);
        foundation::RunLoop::main().runUntilIdle();
        LMManagerReset::resetAll();
        media().setPlayerMaker(nullptr);
        foundation::RunLoop::main().runUntilIdle();
        LMServices::install(nullptr);
        LMServiceConfig::useFile(std::nullopt);
        foundation::Reachability::shared().setOverride(std::nullopt);
        home_.reset();
    }

    static LMRoomWebClientManager& rooms() { return LMRoomWebClientManager::defaultWebClient(); }
    static LMMediaWebclientManger& media() { return LMMediaWebclientManger::defaultWebClient(); }
    static bool waitUntil(const std::function<bool()>& done, double seconds = 60) {
        return lumora::testing::runMainLoopUntil(done, seconds);
    }
    static std::shared_ptr<LMCurrentRoomItem> room() {
        auto user = LMWebClientManager::defaultWebClient().currentUserItem();
        return user ? user->currentRoomItem() : nullptr;
    }

    // What the room showed so far.
    Counts counts() const {
        Counts c;
        c.chat = int(delegate_.count("public:0"));
        c.gifts = int(delegate_.count("public:8"));
        c.arrivals = int(delegate_.matching("enter:").size());
        return c;
    }
    // The world's clock moves on; the room's share of what it played, once the room has
    // shown all of it.
    Counts advance(double seconds, int64_t roomId) {
        const Counts before = counts();
        const lumora::testing::ControlReply reply = service_->post("/world/clock", {{"advance", seconds}});
        EXPECT_TRUE(reply.ok) << reply.error;
        const json played = reply.body["played"].value(std::to_string(roomId), json::object());
        Counts due;
        due.chat = played.value("chat", 0);
        due.gifts = played.value("gift", 0);
        due.arrivals = played.value("arrival", 0);
        EXPECT_TRUE(waitUntil([&] {
            const Counts now = counts();
            return now.chat - before.chat >= due.chat && now.gifts - before.gifts >= due.gifts &&
                   now.arrivals - before.arrivals >= due.arrivals;
        })) << "the room shows what the world played: " << played.dump() << "; it showed " << counts().chat - before.chat
            << " chat lines, " << counts().gifts - before.gifts << " gifts, " << counts().arrivals - before.arrivals
            << " arrivals";
        return due;
    }
    std::set<int64_t> crowd() const {
        std::set<int64_t> ids;
        if (auto current = room())
            for (const auto& user : current->userList())
                if (user) ids.insert(user->ID());
        return ids;
    }

    static PeerService* service_;
    std::unique_ptr<lumora::testing::TestHome> home_;
    room_test::RecordingRoomDelegate delegate_;
    Pictures pictures_;
    ALCdevice* device_ = nullptr;
};

PeerService* WorldRoomsTest::service_ = nullptr;

TEST_F(WorldRoomsTest, ThreeRoomsOfTheDirectoryAreLiveAndStayLiveTwentyMinutesOn) {
    auto& account = LMOMGWebClientManager::defaultWebClient();
    ASSERT_EQ(account.loginWithUserName("10086", "secret"), 101) << "sent";
    ASSERT_TRUE(waitUntil([&] { return account.isLogin() && LMWebClientManager::defaultWebClient().currentUserItem(); }));

    Hall hall;
    LMWebClientManager::defaultWebClient().setDelegate(&hall);
    LMWebClientManager::defaultWebClient().getRoomTopCountList(4);
    ASSERT_TRUE(waitUntil([&] { return hall.rooms.size() >= 3; })) << hall.rooms.size() << " rooms listed";
    LMWebClientManager::defaultWebClient().setDelegate(nullptr);

    for (size_t index = 0; index < 3; ++index) {
        const std::shared_ptr<LMRoomItem> listed = hall.rooms[index];
        SCOPED_TRACE(listed->ID());
        delegate_.clear();
        pictures_.clear();
        ASSERT_TRUE(rooms().loginRoom(std::make_shared<LMRoomItem>(*listed)));
        rooms().setDelegate(&delegate_);
        // A locked room asks for its password first (the service takes any).
        ASSERT_TRUE(waitUntil([&] { return delegate_.count("succ") + delegate_.count("password") >= 1; }))
            << "no answer: " << ::testing::PrintToString(delegate_.events);
        if (delegate_.count("password") > 0) rooms().enterRoomWithPassword("1234");
        ASSERT_TRUE(waitUntil([&] { return delegate_.count("succ") >= 1; }))
            << "not entered: " << ::testing::PrintToString(delegate_.events);

        // Users with names.
        ASSERT_TRUE(waitUntil([&] { return crowd().size() >= 5; })) << crowd().size() << " users";
        for (const auto& user : room()->userList()) EXPECT_FALSE(user->name().value_or("").empty()) << user->ID();
        const std::set<int64_t> firstCrowd = crowd();

        // A speaker's pictures, changing from one to the next. The world moves a singer off a
        // microphone now and then, so any microphone's pictures count, not only those of the
        // first one taken when the room was entered.
        auto speaking = [&] {
            std::vector<int> mics;
            for (int mic = 1; mic <= 3; ++mic)
                if (auto speaker = room()->speakerItemWithMicIndex(mic); speaker && speaker->ID() > 0)
                    mics.push_back(mic);
            return mics;
        };
        ASSERT_TRUE(waitUntil([&] { return !speaking().empty(); })) << "nobody on a microphone";
        ASSERT_TRUE(waitUntil([&] {
            for (int mic = 1; mic <= 3; ++mic)
                if (pictures_.changed(mic) >= 3) return true;
            return false;
        }, 180)) << "pictures of microphones 1 to 3: " << pictures_.framesOf(1) << ", " << pictures_.framesOf(2)
                 << ", " << pictures_.framesOf(3) << "; speaking now: " << ::testing::PrintToString(speaking());

        // Sound: the speakers' audio blocks play on the device.
        ASSERT_TRUE(waitUntil([&] { return media_test::loudFrames(media_test::renderSamples(device_, 4410)) > 0; }))
            << "no sound";

        // Chat lines of the room's people.
        ASSERT_TRUE(waitUntil([&] { return counts().chat >= 1; })) << "no chat line";

        // Twenty minutes on: as lively as the first minute, and other people there. The
        // world's clock moves only when advanced meanwhile, so each minute is played whole.
        ASSERT_TRUE(service_->post("/world/clock", {{"pause", true}}).ok);
        const Counts first = advance(60, listed->ID());
        advance(20 * 60, listed->ID());
        const Counts later = advance(60, listed->ID());
        EXPECT_GE(later.chat, 1);
        EXPECT_GE(later.gifts, 1);
        EXPECT_GE(later.arrivals, 1);
        EXPECT_GE(later.chat * 3, first.chat) << "chat lines per minute";
        EXPECT_GE(later.gifts * 3, first.gifts) << "gifts per minute";
        EXPECT_GE(later.arrivals * 3, first.arrivals) << "arrivals per minute";
        EXPECT_NE(crowd(), firstCrowd) << "the crowd changed";
        ASSERT_TRUE(service_->post("/world/clock", {{"pause", false}}).ok);

        rooms().LogOutRoom();
        foundation::RunLoop::main().runUntilIdle();
    }
}

}  // namespace
