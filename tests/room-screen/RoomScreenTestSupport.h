// Shared by the room screen's tests: the application launched on the virtual clock, a
// logged-in user in a room with microphones built here, the room screen opened through
// the UI utility, the media manager's microphone switches heard through the seam, and
// RGB24 frames of one colour.
#pragma once

#include "tests/app-shell/ShellTestSupport.h"

#include "LumoraModel/model/LMCurrentRoomItem.h"
#include "LumoraModel/model/LMMicInfoItem.h"
#include "LumoraModel/model/LMUserItem.h"
#include "screenbase/LMManagerSeam.h"
#include "platform/ui/ScrollView.h"
#include "room/LMNewMediaViewController.h"
#include "room/LMShowVideoView.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace room_test {

struct Rgb {
    uint8_t r, g, b;
};

// A width x height RGB24 frame of one colour.
inline std::vector<char> solidFrame(int width, int height, Rgb colour) {
    std::vector<char> bytes(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        bytes[i] = static_cast<char>(colour.r);
        bytes[i + 1] = static_cast<char>(colour.g);
        bytes[i + 2] = static_cast<char>(colour.b);
    }
    return bytes;
}

inline bool near(uint32_t argb, Rgb colour, int tolerance = 24) {
    const int r = (argb >> 16) & 0xff, g = (argb >> 8) & 0xff, b = argb & 0xff;
    return std::abs(r - colour.r) <= tolerance && std::abs(g - colour.g) <= tolerance &&
           std::abs(b - colour.b) <= tolerance;
}

// A room of `count` microphones (0 to count - 1); the users in `speaking` speak on the
// microphone of their number, every microphone open (state bit 1).
inline std::shared_ptr<LMCurrentRoomItem> makeRoom(int64_t id, const std::string& name, int count,
                                                   const std::vector<int>& speaking) {
    auto room = std::make_shared<LMCurrentRoomItem>(id);
    room->setName(name);
    for (int i = 0; i < count; ++i)
        room->addMicInfoItem(std::make_shared<LMMicInfoItem>(i, true, LMMicInfoItem::kAudioOpenBit, 0, 0, 0));
    for (int mic : speaking) {
        if (mic >= count) continue;
        auto speaker = std::make_shared<LMUserItem>();
        speaker->setID(20000 + mic);
        speaker->setName("Singer " + std::to_string(mic));
        speaker->setMicIndex(mic);
        room->addUserItem(speaker);
        room->addSpeakerItem(speaker);
    }
    return room;
}

class RoomScreenTest : public shell_test::LaunchedShellTest {
protected:
    void SetUp() override {
        LaunchedShellTest::SetUp();
        previousSink_ = LMManagerSeam::setMediaCallSink([this](const std::string& call) {
            std::lock_guard<std::mutex> hold(callsLock_);
            calls_.push_back(call);
        });
        foundation::UserDefaults::standard().setInteger(LMNewMediaViewController::kSwipeHintKey,
                                                        LMNewMediaViewController::kSwipeHintDone);
    }
    void TearDown() override {
        LaunchedShellTest::TearDown();
        LMManagerSeam::setMediaDelegate(nullptr);
        LMManagerSeam::setMediaCallSink(previousSink_);
    }

    // Logged in (power as given) and inside a room of `count` microphones.
    std::shared_ptr<LMCurrentRoomItem> enterRoom(int count, const std::vector<int>& speaking = {1, 2, 3},
                                                 int power = 0) {
        user = shell_test::logInUser(10086, "tester");
        user->setPower(power);
        room = makeRoom(52001, "Music Hall", count, speaking);
        user->setCurrentRoomItem(room);
        return room;
    }
    // The room screen pushed by the UI utility, appeared.
    LMNewMediaViewController* openScreen() {
        LMViewUitily::defaultUitily().enterRoomHomeView();
        driver->advance(0.5);
        screen = dynamic_cast<LMNewMediaViewController*>(top());
        return screen;
    }
    // Launched past the splash, inside a room, on the room screen.
    LMNewMediaViewController* openRoom(int count, const std::vector<int>& speaking = {1, 2, 3}, int power = 0,
                                       double screenHeight = 480) {
        launchPastSplash(screenHeight);
        enterRoom(count, speaking, power);
        return openScreen();
    }

    std::vector<std::string> takeCalls() {
        std::lock_guard<std::mutex> hold(callsLock_);
        return std::exchange(calls_, {});
    }
    bool heard(const std::string& call) {
        std::lock_guard<std::mutex> hold(callsLock_);
        return std::find(calls_.begin(), calls_.end(), call) != calls_.end();
    }

    LMShowVideoView* videoOf(int mic) const { return screen ? screen->videoViewForMic(mic) : nullptr; }
    // Shows a page as a finished swipe does.
    void showPage(int page) {
        auto* pager = screen->scrollView();
        pager->setContentOffset(ui::Point{page * pager->bounds().width(), 0});
        screen->scrollViewDidEndDecelerating(*pager);
        driver->advance(0.1);
    }
    void sendFrame(int mic, Rgb colour, int width = 176, int height = 144) {
        const auto bytes = solidFrame(width, height, colour);
        LMManagerSeam::playMicVideo(bytes.data(), width, height, mic);
    }

    std::shared_ptr<LMCurrentUserItem> user;
    std::shared_ptr<LMCurrentRoomItem> room;
    LMNewMediaViewController* screen = nullptr;

private:
    std::mutex callsLock_;
    std::vector<std::string> calls_;
    LMManagerSeam::MediaCallSink previousSink_;
};

}  // namespace room_test
