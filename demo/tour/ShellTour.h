// The headless tour of the application against the simulated service as it runs by itself
// (its living world; the tour scripts nothing unless askForNotice is given): the
// application is launched with its delegate in a headless host and driven step by step as
// a person would (splash, home, the menu opened by a drag, a login on the login screen, the
// menu's header, the fan-out menu, entering a room on air, its microphone pages, a
// speaker's live picture, public chat, a gift, back to the hall, the room banner, leaving,
// a flower's strip tip from the push server), each step checked, pictured as a PNG and told
// in one line. A failed step ends the tour.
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
    // Called at the flower step to have the service send a flower notice at once (tests ask
    // its control channel); without it the tour waits for the world's own next notice.
    std::function<void()> askForNotice;
    // The longest real wait for the push server's next flower notice (the world sends one
    // every two to four minutes).
    double noticeLimit = 300;
    // The room the tour enters (a room of the service's directory, on air).
    int64_t roomId = 10001;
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
