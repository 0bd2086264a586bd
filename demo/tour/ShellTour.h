// The headless tour of the application against the simulated service: the application is
// launched with its delegate in a headless host and driven step by step as a person would
// (splash, home, the menu opened by a drag, a login on the login screen, the menu's header, the fan-out menu,
// entering a room, its microphone pages, microphone 1's live picture, back to the hall, the room banner, leaving, a flower's strip tip), each
// step checked, pictured as a PNG and told in one line. A failed step ends the tour.
//
// Two clocks: on the virtual one (tests) time is stepped and only the service's answers
// are waited for, each with a bounded real wait; paced on the wall clock (scripts/demo),
// the same steps take their time for a person to watch.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

struct TourOptions {
    bool paced = false;
    // Where the step pictures go ("<nn>-<step>.png").
    std::filesystem::path pictures;
    // One line per step (and a few more).
    std::function<void(const std::string& line)> line;
    // The account the tour logs in with.
    std::string userName = "10086";
    std::string password = "secret";
    // The longest real wait for one answer of the service.
    double answerLimit = 15;
    // The room the tour enters.
    int64_t roomId = 10001;
    // Asks the service's push server to send a text notice (a flower) to the client; false
    // when it could not (yet): the tour asks again until its answer limit.
    std::function<bool(const std::string& text)> pushNotice;
    // Asks the service's chat room to play the three-microphone room (its singers on
    // microphones 1 to 3); false when it could not. Without it the room's microphone step
    // only pictures the pager as it stands.
    std::function<bool()> playThreeMicRoom;
    // Asks the chat room to open public chat in the room (the room's switch, as its anchor
    // turns it on); false when it could not. Without it the chat step sends as the room
    // stands.
    std::function<bool()> openPublicChat;
    // Has the service's chat room name its media server (first call) and the media server
    // stream the singers' pictures for a while; false until the stream started (the
    // client must have logged in to the media server first): the tour asks again until its
    // answer limit. Without it the tour skips the live picture.
    std::function<bool()> streamThreeMicRoom;
};

class ShellTour {
public:
    explicit ShellTour(TourOptions options);
    ~ShellTour();
    ShellTour(const ShellTour&) = delete;
    ShellTour& operator=(const ShellTour&) = delete;

    // Runs every step; 0 when all passed, else the number of the step that failed.
    int run();

private:
    struct State;
    std::unique_ptr<State> state_;
};
