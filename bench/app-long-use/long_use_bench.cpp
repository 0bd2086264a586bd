// Long use in a few minutes: the application in this process, in its headless host,
// against the simulated service, with WebKit's pages on a private Xvfb. After the launch
// and a login, rounds of the same tour (20, 3 in a short run; LUMORA_BENCH_ROUNDS sets
// them): a room entered (its live picture waited for) and left, an in-app web page opened
// and closed, the web payment's pay page opened and closed, twice each. A room is left by its
// screen's own leave (the close, then the animated pop, frames drawn as a window draws them);
// for each leave it prints how long the close held the main loop and the part of that the
// main thread was off a core, the main loop's longest gap in the 3 s after the close (the time
// between two turns of a 1 ms timer: a task that holds the loop shows there), when that gap
// ended, the longest frame drawn after the close (with its part off a core), and when the
// freed-memory thread's trim ran (the allocator's release of unused pages, as the application
// runs it), with the main loop's longest gap and a main-thread allocation's longest wait
// meanwhile. It runs on the application's allocator (tcmalloc; glibc's in a build without it).
// At the end: the median of those gaps and the load average. After each round, back at rest on
// the home screen for a while, it prints
// (reported, not checked):
//
//   threads      of this process, with their names (/proc/self/task/*/comm)
//   RSS          of this process and of its child processes (WebKit's), /proc/<pid>/status;
//                this process's anonymous RSS (RssAnon) against the fresh start and round 1
//   heap         bytes malloc hands out and the free bytes in its arenas (FreedMemory's
//                heapFigures: under glibc free pages handed back still count here, not in RSS)
//   libraries    anonymous pages of the libraries' own mappings (relocated data) grown since
//                the fresh start: one-time holders such as Mesa's LLVM or WebKit
//   CPU at rest  time on a core per second over a window, this process and its children
//
// After the rounds, a stay in a room with chat flowing: 5 minutes of the world's time (1 in a
// short run), played fast by advancing the service's world clock, with the window drawn as
// frames draw it; it prints the anonymous RSS at the stay's start and end.
//
// At the end, a table of every round's heap in use, anonymous RSS and threads; in a run of
// more than 20 rounds (a one-off long run, not for CI: LUMORA_BENCH_ROUNDS=60, some 40
// minutes), heap in use after the last round against round 20 (goal: within 1 MB).
//
// LUMORA_BENCH_PAGES=<n> runs web pages only instead (a one-off, not for CI): n pages opened
// and closed after the launch, with this process's threads, WebKit's IPC receive queues,
// descriptors and web processes along the way and at rest (PagesOnly below). Pinned to one
// core beside a busy loop (taskset -c N beside stress-ng --cpu 1 --taskset N), it runs as on
// a loaded machine: 150 pages took 8 minutes here with the rest (load average 0.8 to 2.6).
//
// Goals: RSS after the later rounds at most 1.1 x round 1, and the same threads (a pooled kind up to its bound);
// anonymous RSS after the last round at most the fresh one + the libraries' growth + 30 MB;
// the median of the main loop's longest gaps after a leave's close at most one frame (16 ms).
#include "LumoraModel/model/LMRoomItem.h"
#include "LumoraModel/services/LMInAppPurchaseManager.h"
#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "LumoraModel/services/LMRoomWebClientManager.h"
#include "LumoraModel/services/LMWebClientManager.h"
#include "account/login/LMLoginViewController.h"
#include "account/purse/LMRechargeWebViewController.h"
#include "account/purse/MYWebViewController.h"
#include "bench/support/AppAgainstService.h"
#include "bench/support/InProcessApp.h"
#include "bench/support/Rounds.h"
#include "platform/foundation/FreedMemory.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "room/LMNewMediaViewController.h"
#include "room/LMShowVideoView.h"
#include "screenbase/LMHallBaseViewController.h"
#include "screenbase/LMNavigationController.h"
#include "screenbase/LMViewUitily.h"
#include "tests/support/PeerService.h"
#include "tests/window/support/XServer.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <typeinfo>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string readLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// A field of /proc/<pid>/status in MB ("VmRSS", "RssAnon", "RssFile"; 0 when it is gone).
double statusMb(const std::string& pid, const std::string& field = "VmRSS") {
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0) return std::strtod(line.c_str() + field.size() + 1, nullptr) / 1024.0;
    return 0;
}
double rssMb(const std::string& pid) { return statusMb(pid); }

// The processes whose parent is `parent`.
std::vector<std::string> children(const std::string& parent) {
    std::vector<std::string> found;
    std::error_code error;
    for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        const std::string pid = it->path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = readLine(it->path() / "stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        std::string state, ppid;
        rest >> state >> ppid;
        if (ppid == parent) found.push_back(pid);
    }
    return found;
}

// Seconds on a core of each thread of a process, by thread id.
std::map<std::string, double> cpuSeconds(const std::string& pid) {
    std::map<std::string, double> threads;
    std::error_code error;
    for (fs::directory_iterator it("/proc/" + pid + "/task", error), end; !error && it != end; it.increment(error)) {
        std::ifstream schedstat(it->path() / "schedstat");
        double ns = 0;
        if (schedstat >> ns) threads[it->path().filename().string()] = ns / 1e9;
    }
    return threads;
}

// What the threads alive at the end did since `before` (all of it for a thread born
// meanwhile); a thread that ended meanwhile is left out, so the sum never goes below zero.
double cpuSince(const std::map<std::string, double>& before, const std::map<std::string, double>& after) {
    double total = 0;
    for (const auto& [id, now] : after) {
        const auto then = before.find(id);
        total += now - (then == before.end() ? 0 : then->second);
    }
    return total;
}

// Thread names of this process, with their counts.
std::map<std::string, int> threadNames() {
    std::map<std::string, int> names;
    std::error_code error;
    for (fs::directory_iterator it("/proc/self/task", error), end; !error && it != end; it.increment(error))
        ++names[readLine(it->path() / "comm")];
    return names;
}

// This process's descriptors, and of them the eventfds (each thread with a GLib main context
// of its own, as WebKit's receive queues have, holds one).
struct Descriptors {
    int all = 0;
    int eventfds = 0;
};
Descriptors descriptors() {
    Descriptors found;
    std::error_code error;
    for (fs::directory_iterator it("/proc/self/fd", error), end; !error && it != end; it.increment(error)) {
        ++found.all;
        std::error_code unreadable;
        if (fs::read_symlink(it->path(), unreadable).string() == "anon_inode:[eventfd]") ++found.eventfds;
    }
    return found;
}

// Anonymous MB of each file's own mappings of this process (a library's relocated data and
// written pages), from /proc/self/smaps.
std::map<std::string, double> fileAnonymousMb() {
    std::map<std::string, double> files;
    std::ifstream smaps("/proc/self/smaps");
    std::string line, file;
    while (std::getline(smaps, line)) {
        if (line.rfind("Anonymous:", 0) == 0) {
            if (!file.empty()) files[file] += std::strtod(line.c_str() + 10, nullptr) / 1024.0;
            continue;
        }
        // A mapping's head: "start-end perms offset dev inode [path]"; fields are "Name: value".
        const size_t space = line.find(' ');
        if (space == std::string::npos || space == 0 || line[space - 1] == ':') continue;
        std::istringstream head(line);
        std::string range, perms, offset, device, inode;
        head >> range >> perms >> offset >> device >> inode;
        file.clear();
        std::getline(head >> std::ws, file);
        if (inode == "0") file.clear();
    }
    return files;
}

struct Reading {
    std::map<std::string, int> threads;
    int threadCount = 0;
    double rss = 0;          // this process, MB
    double rssAnon = 0;      // of which anonymous (heap, stacks)
    double heapInUse = 0;    // handed out by malloc, MB
    double heapFree = 0;     // free in malloc's arenas, resident or not, MB
    double heapReleased = 0; // of which handed back to the system (tcmalloc), MB
    double heapCached = 0;   // of which in the threads' caches (tcmalloc), MB
    double heapCentral = 0;  // of which in the central caches (tcmalloc), MB
    std::map<std::string, double> fileAnon;  // anonymous MB by mapped file
    double childRss = 0;     // its children, MB
    std::vector<std::string> childNames;
    double cpu = 0;          // this process, ms on a core per second at rest
    double childCpu = 0;     // its children
};

// Time on a core of the calling thread, ms.
double threadCpuMs() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The main loop's longest gap while this lives: a timer every millisecond notes the time
// between its turns, and when the longest ended. Each turn also times an allocation above the
// thread cache, which takes the lock a trim may hold (glibc holds the main arena's for the
// whole trim of that arena; tcmalloc its page heap's for one free span's release).
// The gaps of over a millisecond and the allocation waits of over 0.1 ms are kept, with the
// main thread's time on a core in them.
class LoopGaps {
public:
    struct Stretch {
        Clock::time_point start, end;
        double cpuMs = 0;
        bool allocation = false;  // an allocation's wait, not a gap between turns
        double ms() const { return std::chrono::duration<double, std::milli>(end - start).count(); }
        double offCore() const { return ms() > 0 ? std::clamp(1.0 - cpuMs / ms(), 0.0, 1.0) : 0.0; }
    };

    explicit LoopGaps(foundation::RunLoop& loop) : last_(Clock::now()), lastCpuMs_(threadCpuMs()) {
        loop.schedule(token_, "tick", kTick, [this] { tick(); }, kTick);
    }
    // Gaps are counted from now on: a turn that is running is left out.
    void restart() {
        last_ = Clock::now();
        lastCpuMs_ = threadCpuMs();
        longest_ = 0;
    }
    double longestMs() const { return longest_ * 1e3; }
    Clock::time_point longestEnded() const { return longestEnded_; }
    // The longest kept gap (or allocation wait) that overlapped [from, to].
    std::optional<Stretch> longestWithin(Clock::time_point from, Clock::time_point to, bool allocation) const {
        std::optional<Stretch> longest;
        for (const Stretch& stretch : stretches_)
            if (stretch.allocation == allocation && stretch.end >= from && stretch.start <= to &&
                (!longest || stretch.ms() > longest->ms()))
                longest = stretch;
        return longest;
    }
    // The longest allocation wait since this began, ms.
    double longestAllocationMs() const { return longestAllocation_; }

private:
    static constexpr double kTick = 0.001;
    // Above the thread cache: glibc's serves up to 1032 bytes, tcmalloc's up to 256 KiB.
    const size_t probeBytes_ = foundation::FreedMemory::runsOnTcmalloc() ? 512 * 1024 : 4096;
    static constexpr size_t kMaxKept = 4096;
    void keep(const Stretch& stretch) {
        if (stretch.ms() > (stretch.allocation ? 0.1 : 1.0) && stretches_.size() < kMaxKept) stretches_.push_back(stretch);
    }
    void tick() {
        const auto now = Clock::now();
        const double cpu = threadCpuMs();
        const double gap = std::chrono::duration<double>(now - last_).count();
        if (gap > longest_) longest_ = gap, longestEnded_ = now;
        keep({last_, now, cpu - lastCpuMs_});
        void* volatile probe = std::malloc(probeBytes_);  // volatile: the pair is not optimised away
        const auto allocated = Clock::now();
        std::free(probe);
        keep({now, allocated, threadCpuMs() - cpu, true});
        longestAllocation_ = std::max(longestAllocation_, std::chrono::duration<double, std::milli>(allocated - now).count());
        last_ = Clock::now();
        lastCpuMs_ = threadCpuMs();
    }
    foundation::OwnerToken token_;  // its timer goes with it
    Clock::time_point last_;
    double lastCpuMs_;
    Clock::time_point longestEnded_;
    double longest_ = 0;
    double longestAllocation_ = 0;
    std::vector<Stretch> stretches_;
};

// The load averages over 1, 5 and 15 minutes, as /proc/loadavg gives them.
std::string loadAverages() {
    std::istringstream line(readLine("/proc/loadavg"));
    std::string one, five, fifteen;
    line >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// When the freed-memory thread last trimmed (as in the application, timed), so a
// leave's longest gap can be set beside it.
class TrimTimes {
public:
    TrimTimes() {
        foundation::FreedMemory::setTrim([this] {
            const auto start = Clock::now();
            foundation::FreedMemory::trimNow();
            std::lock_guard<std::mutex> lock(mutex_);
            last_ = {start, Clock::now()};
        });
    }
    ~TrimTimes() { foundation::FreedMemory::setTrim({}); }
    // The last trim's start and end, in ms after `from` (nothing when none began after it).
    std::optional<std::pair<double, double>> since(Clock::time_point from) const {
        std::lock_guard<std::mutex> lock(mutex_);
        if (last_.first < from) return std::nullopt;
        const auto ms = [&](Clock::time_point t) { return std::chrono::duration<double, std::milli>(t - from).count(); };
        return std::make_pair(ms(last_.first), ms(last_.second));
    }

private:
    mutable std::mutex mutex_;
    std::pair<Clock::time_point, Clock::time_point> last_;
};

// What a leave held the main loop for, ms.
struct Leave {
    double closeMs = 0;       // the close's turn (the close, and the pop's start)
    double closeBlocked = 0;  // share of it the main thread was off a core
    double gapMs = 0;         // the longest gap in the 3 s after the close
    double trimGapMs = 0;     // the main loop's longest gap while the trim ran
    double trimWaitMs = 0;    // a main-thread allocation's longest wait while the trim ran
    double trimMs = 0;        // the trim's own length
    double waitMs = 0;        // a main-thread allocation's longest wait in the leave's watch
    double frameMs = 0;       // the longest frame drawn in the 3 s after the close
};

// A stay in a room with chat flowing.
struct Stay {
    double minutes = 0;     // of the world's time
    int chatLines = 0;      // the service played in the room meanwhile
    int rows = 0;           // on the room's public chat list at the end
    double anonStart = 0;   // MB, once the room's picture is live
    double anonEnd = 0;
};

class LongUse : private lumora_bench::InProcessApp {
public:
    explicit LongUse(lumora::testing::PeerService& service) : InProcessApp(0.02), service_(service) {}

    bool launch(std::string& why) {
        start();
        passLoginPrompt();
        pass(0.5);
        LMViewUitily::defaultUitily().enterLoginViewWithType(0);
        pass(1.0);
        auto* presented = stack() ? dynamic_cast<ui::NavigationController*>(stack()->presentedViewController()) : nullptr;
        auto* login = presented ? dynamic_cast<LMLoginViewController*>(presented->topViewController()) : nullptr;
        if (!login) return (why = "no login screen"), false;
        login->nameTextField()->setText("10086");
        login->passwordTextField()->setText("secret");
        ui::View* send = buttonTitled(login->view(), "登录");
        if (!send) return (why = "no login button"), false;
        touch(centre(*send));
        if (!waitFor([] { return LMOMGWebClientManager::defaultWebClient().isLogin(); }, 20))
            return (why = "no login"), false;
        pass(2.0);
        return true;
    }

    using InProcessApp::finish;

    // One round of the tour; "" when every step passed, else the step that did not.
    std::string round() {
        for (int visit = 0; visit < 2; ++visit) {
            if (std::string failed = room(); !failed.empty()) return failed;
            if (std::string failed = page(); !failed.empty()) return failed;
            if (std::string failed = recharge(); !failed.empty()) return failed;
        }
        return {};
    }

    // The n-th page of a pages-only run: the in-app page and the web payment's pay page in
    // turn, each loaded to the end and closed. "" or the step that failed.
    std::string pageInTurn(int n) { return n % 2 == 0 ? page() : recharge(); }

    // The main loop run for `seconds`, nothing else done.
    void idle(double seconds) { pass(seconds); }

    Reading rest(double settle, double window) {
        pass(settle);
        Reading reading;
        reading.threads = threadNames();
        for (const auto& [name, count] : reading.threads) reading.threadCount += count;
        const std::string self = std::to_string(::getpid());
        reading.rss = rssMb(self);
        reading.rssAnon = statusMb(self, "RssAnon");
        const foundation::FreedMemory::HeapFigures heap = foundation::FreedMemory::heapFigures();
        reading.heapInUse = static_cast<double>(heap.inUse) / (1024.0 * 1024.0);
        reading.heapFree = static_cast<double>(heap.free) / (1024.0 * 1024.0);
        reading.heapReleased = static_cast<double>(heap.released) / (1024.0 * 1024.0);
        reading.heapCached = static_cast<double>(heap.cached) / (1024.0 * 1024.0);
        reading.heapCentral = static_cast<double>(heap.centralCached) / (1024.0 * 1024.0);
        reading.fileAnon = fileAnonymousMb();
        const std::vector<std::string> kids = children(self);
        for (const std::string& kid : kids) {
            reading.childRss += rssMb(kid);
            reading.childNames.push_back(readLine("/proc/" + kid + "/comm") + "(" + kid + ", " +
                                         std::to_string(static_cast<int>(rssMb(kid))) + " MB)");
        }
        const auto before = cpuSeconds(self);
        std::map<std::string, std::map<std::string, double>> kidsBefore;
        for (const std::string& kid : kids) kidsBefore[kid] = cpuSeconds(kid);
        const auto start = Clock::now();
        pass(window);
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        reading.cpu = cpuSince(before, cpuSeconds(self)) * 1e3 / elapsed;
        for (const auto& [kid, then] : kidsBefore) reading.childCpu += cpuSince(then, cpuSeconds(kid)) * 1e3 / elapsed;
        return reading;
    }

    // A stay in room 10001 with chat flowing: `minutes` of the world's time played in steps of
    // 3 s, 20 times as fast as it runs, the window drawn 60 times a second as a window's frames
    // draw it; then the room is left. "" or the step that failed.
    std::string stay(double minutes, Stay& out) {
        constexpr int64_t id = 10001;
        constexpr double step = 3.0, pace = 20.0, frame = 1.0 / 60;
        LMNewMediaViewController* screen = nullptr;
        if (std::string failed = enter(id, screen); !failed.empty()) return failed;
        std::string failed;
        {
            foundation::OwnerToken frames;
            loop().schedule(frames, "frame", frame, [this] { window().layoutAndDisplayIfNeeded(); }, frame);
            pass(3.0);
            const std::string self = std::to_string(::getpid());
            out.minutes = minutes;
            out.anonStart = statusMb(self, "RssAnon");
            for (double played = 0; played < minutes * 60; played += step) {
                // Answers {played: {room id: {kind: count}}}.
                const lumora::testing::ControlReply reply = service_.post("/world/clock", {{"advance", step}});
                if (!reply.ok) {
                    failed = "the world's clock did not move: " + reply.error;
                    break;
                }
                const nlohmann::json* counts = &reply.body;
                for (const std::string& key : {std::string("played"), std::to_string(id), std::string("chat")})
                    counts = counts && counts->is_object() && counts->contains(key) ? &(*counts)[key] : nullptr;
                if (counts && counts->is_number_integer()) out.chatLines += counts->get<int>();
                pass(step / pace);
            }
            pass(2.0);
            out.anonEnd = statusMb(self, "RssAnon");
            if (ui::TableView* chat = screen->publicTableView()) out.rows = chat->numberOfRowsInSection(0);
        }
        if (!failed.empty()) return failed;
        return leave(*screen, id);
    }

private:
    ui::View* buttonTitled(ui::View& root, const std::string& title) const {
        return findFirst(
            [&](const ui::View& view) { return dynamic_cast<const ui::Button*>(&view) && view.displayedTitle() == title; },
            &root);
    }
    // The texts on the screen, for a step that did not pass.
    std::string texts() const {
        std::string all;
        std::vector<ui::View*> pending{&window()};
        while (!pending.empty()) {
            ui::View* view = pending.back();
            pending.pop_back();
            if (ui::TestDriver::isVisible(*view) && !view->displayedText().empty()) all += view->displayedText() + " | ";
            for (const auto& sub : view->subviews()) pending.push_back(sub.get());
        }
        return all;
    }
    void popToHall() {
        while (stack() && stack()->viewControllers().size() > 1) {
            stack()->popViewControllerAnimated(false);
            pass(0.3);
        }
    }

    // The room entered, its screen on top with a live picture; "" or the step that failed.
    std::string enter(int64_t id, LMNewMediaViewController*& screen) {
        auto* hall = dynamic_cast<LMBaseViewController*>(stack()->topViewController());
        if (!hall) return "no hall screen";
        auto item = std::make_shared<LMRoomItem>(id, std::string("房间"));
        LMViewUitily::defaultUitily().loginRoomWithRoomItem(item, hall, 1);
        screen = nullptr;
        if (!waitFor([&] { return (screen = dynamic_cast<LMNewMediaViewController*>(stack()->topViewController())); },
                     20))
            return std::string("the room screen did not open: on top ") +
                   (stack()->topViewController() ? typeid(*stack()->topViewController()).name() : "nothing") +
                   (stack()->presentedViewController() ? ", a screen presented" : "") + "; shows: " + texts();
        const auto live = [&] {
            for (int m = 1; m <= 3; ++m)
                if (LMShowVideoView* v = screen->videoViewForMic(m); v && v->hasVideoData()) return true;
            return false;
        };
        if (waitFor(live, 10)) return {};
        // The watched microphone (the first) may have lost its singer: swipe on through the
        // pages, as a person would, to one that plays.
        if (ui::ScrollView* pages = screen->scrollView()) {
            const double width = pages->bounds().width();
            const int count = width > 0 ? static_cast<int>(pages->contentSize().width / width) : 0;
            for (int page = 1; page < count; ++page) {
                pages->setContentOffset(ui::Point{page * width, 0});
                screen->scrollViewDidEndDecelerating(*pages);
                if (waitFor(live, 8)) return {};
            }
        }
        return "no live picture in the room";
    }

    // Out of the room by the room screen's own leave (the close, then the animated pop to the
    // hall), the window drawn as frames draw it meanwhile. The main loop is watched from before
    // the close: how long the close's turn (the close, and the pop's start) held it, the part of
    // that the main thread was off a core (waiting on the engine's threads or a lock), then its
    // longest gap in the 3 s after.
    std::string leave(LMNewMediaViewController& screen, int64_t id) {
        const std::weak_ptr<ui::ViewController> roomScreen = screen.weak_from_this();
        LoopGaps gaps(loop());
        uint64_t drawn = 0;  // the render generation last drawn
        std::optional<Clock::time_point> left;
        double longestFrameMs = 0, longestFrameAtMs = 0, longestFrameCpuMs = 0;  // after the close
        int framesDrawn = 0;
        foundation::OwnerToken frames;
        loop().schedule(frames, "frame", kFrame, [&] {
            if (ui::View::renderGeneration() == drawn && !window().hasRunningAnimations()) return;
            const auto start = Clock::now();
            const double cpu = threadCpuMs();
            host().render();
            drawn = ui::View::renderGeneration();
            if (!left) return;
            const auto end = Clock::now();
            ++framesDrawn;
            if (const double ms = std::chrono::duration<double, std::milli>(end - start).count(); ms > longestFrameMs) {
                longestFrameMs = ms;
                longestFrameCpuMs = threadCpuMs() - cpu;
                longestFrameAtMs = std::chrono::duration<double, std::milli>(end - *left).count();
            }
        }, kFrame);
        double closeMs = 0, closeCpuMs = 0;
        foundation::OwnerToken leaving;
        loop().post(leaving, [&] {
            auto room = std::dynamic_pointer_cast<LMBaseViewController>(roomScreen.lock());
            if (!room) return;
            const auto start = Clock::now();
            const double cpu = threadCpuMs();
            room->logOutRoom();
            left = Clock::now();
            closeCpuMs = threadCpuMs() - cpu;
            closeMs = std::chrono::duration<double, std::milli>(*left - start).count();
            gaps.restart();
        });
        if (!waitFor([&] { return left && !LMRoomWebClientManager::defaultWebClient().isSuc(); }, 10))
            return "the room stayed";
        pass(std::max(0.0, kAfterLeave - std::chrono::duration<double>(Clock::now() - *left).count()));
        if (!dynamic_cast<LMHallBaseViewController*>(stack()->topViewController())) return "not back in the hall";
        Leave figures;
        figures.closeMs = closeMs;
        figures.closeBlocked = closeMs > 0 ? std::clamp(1.0 - closeCpuMs / closeMs, 0.0, 1.0) : 0.0;
        figures.gapMs = gaps.longestMs();
        figures.frameMs = longestFrameMs;
        figures.waitMs = gaps.longestAllocationMs();
        leaves_.push_back(figures);
        const double endedMs = std::chrono::duration<double, std::milli>(gaps.longestEnded() - *left).count();
        char trim[256] = "no trim";
        if (const auto ran = trims_.since(*left)) {
            const auto at = [&](double ms) {
                return *left + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(ms));
            };
            leaves_.back().trimMs = ran->second - ran->first;
            char gap[64] = "none over 1 ms";
            if (const auto held = gaps.longestWithin(at(ran->first), at(ran->second), false)) {
                leaves_.back().trimGapMs = held->ms();
                std::snprintf(gap, sizeof gap, "%.1f ms, %.0f%% of it off a core", held->ms(), held->offCore() * 100);
            }
            char wait[64] = "none over 0.1 ms";
            if (const auto held = gaps.longestWithin(at(ran->first), at(ran->second), true)) {
                leaves_.back().trimWaitMs = held->ms();
                std::snprintf(wait, sizeof wait, "%.2f ms", held->ms());
            }
            std::snprintf(trim, sizeof trim,
                          "the trim ran %.0f-%.0f ms; meanwhile the main loop's longest gap %s, an allocation's"
                          " longest wait %s",
                          ran->first, ran->second, gap, wait);
        }
        std::printf("  leave %zu (room %lld): the close's turn held the main loop %.1f ms (%.0f%% of it off a core); the"
                    " longest gap in the %.0f s after it %.1f ms, ending %.0f ms after the close; its longest frame"
                    " of %d %.1f ms (%.0f%% of it off a core), ending %.0f ms after the close (%s)\n",
                    leaves_.size(), static_cast<long long>(id), figures.closeMs, figures.closeBlocked * 100,
                    kAfterLeave, figures.gapMs, endedMs, framesDrawn, figures.frameMs,
                    longestFrameMs > 0 ? std::clamp(1.0 - longestFrameCpuMs / longestFrameMs, 0.0, 1.0) * 100 : 0.0,
                    longestFrameAtMs, trim);
        std::fflush(stdout);
        if (!roomScreen.expired()) ++outlived_;
        return {};
    }

    std::string room() {
        // Two open rooms of the service's directory in turn.
        const int64_t id = rooms_++ % 2 == 0 ? 10001 : 10003;
        LMNewMediaViewController* screen = nullptr;
        if (std::string failed = enter(id, screen); !failed.empty()) return failed;
        pass(3.0);
        return leave(*screen, id);
    }

    std::string page() {
        const std::string url = service_.addresses()["web"][0]["roots"]["main"].get<std::string>() + "page.html";
        LMViewUitily::defaultUitily().enterWebViewWithTitle("活动", url, ui::Rect(0, 0, 320, 416));
        pass(0.5);
        auto* screen = dynamic_cast<MYWebViewController*>(stack()->topViewController());
        if (!screen || !screen->webView()) return "the web page screen did not open";
        if (!waitFor([&] { return !screen->webView()->isLoading(); }, 20)) return "the web page did not load";
        pass(1.0);
        const std::weak_ptr<ui::WebView> web = screen->webView();
        popToHall();
        pass(0.5);
        if (!web.expired()) ++outlived_;
        return {};
    }

    std::string recharge() {
        const auto catalogue = LMInAppPurchaseManager::channelCatalogue();
        if (catalogue.empty()) return "no products";
        auto product = catalogue.front();
        product->setCurrentPayType(2);
        stack()->pushViewController(std::make_shared<LMRechargeWebViewController>(product), false);
        pass(0.5);
        auto* screen = dynamic_cast<LMRechargeWebViewController*>(stack()->topViewController());
        if (!screen || !screen->webView()) return "the web payment screen did not open";
        if (!waitFor([&] { return !screen->webView()->isLoading(); }, 20)) return "the pay page did not load";
        pass(1.0);
        const std::weak_ptr<ui::WebView> web = screen->webView();
        popToHall();
        pass(0.5);
        if (!web.expired()) ++outlived_;
        return {};
    }

    static constexpr double kAfterLeave = 3.0;  // seconds of the main loop watched after a leave
    static constexpr double kFrame = 1.0 / 60;   // a window's frame interval

    lumora::testing::PeerService& service_;
    int rooms_ = 0;
    int outlived_ = 0;  // screens and web views still held after they were closed
    std::vector<Leave> leaves_;
    TrimTimes trims_;

public:
    int outlived() const { return outlived_; }
    const std::vector<Leave>& leaves() const { return leaves_; }
};

// Anonymous MB of the files' own mappings grown since `fresh`, the files of at least 0.5 MB.
std::map<std::string, double> grownFiles(const Reading& r, const Reading& fresh) {
    std::map<std::string, double> grown;
    for (const auto& [file, mb] : r.fileAnon) {
        const auto then = fresh.fileAnon.find(file);
        const double more = mb - (then == fresh.fileAnon.end() ? 0 : then->second);
        if (more >= 0.5) grown[file] = more;
    }
    return grown;
}

double sum(const std::map<std::string, double>& values) {
    double total = 0;
    for (const auto& [name, value] : values) total += value;
    return total;
}

void print(int round, const Reading& r, const Reading& first, const Reading& fresh) {
    std::printf("\nafter round %d: %d threads, RSS %.1f MB (%.2f x round 1; %+.1f MB on the fresh start), children %zu"
                " with %.1f MB, at rest %.1f ms/s on a core (children %.1f ms/s)\n",
                round, r.threadCount, r.rss, first.rss > 0 ? r.rss / first.rss : 1.0, r.rss - fresh.rss,
                r.childNames.size(), r.childRss, r.cpu, r.childCpu);
    std::printf("  anonymous %.1f MB (%+.1f MB on the fresh start, %+.1f MB on round 1); heap in use %.1f MB, free in"
                " its arenas %.1f MB",
                r.rssAnon, r.rssAnon - fresh.rssAnon, r.rssAnon - first.rssAnon, r.heapInUse, r.heapFree);
    if (foundation::FreedMemory::runsOnTcmalloc())
        std::printf(" (handed back %.1f MB, in the threads' caches %.1f MB, in the central ones %.1f MB)", r.heapReleased,
                    r.heapCached, r.heapCentral);
    std::printf("\n");
    const auto grown = grownFiles(r, fresh);
    std::printf("  libraries' anonymous pages since the fresh start: %.1f MB", sum(grown));
    for (const auto& [file, mb] : grown)
        std::printf(" %s %.1f", fs::path(file).filename().c_str(), mb);
    std::printf("\n");
    std::printf("  threads:");
    for (const auto& [name, count] : r.threads) std::printf(" %s x%d", name.c_str(), count);
    std::printf("\n  children:");
    for (const auto& name : r.childNames) std::printf(" %s", name.c_str());
    std::printf("\n");
    std::fflush(stdout);
}

// Threads that come and go in a pool, by name, and the most of each kind allowed at rest.
// WebKit's IPC receive queues: one per connection WebKit keeps to one of its processes. At
// rest only the network process's is left: a closed page's web process ends with its view,
// and the queue of its connection with it.
const std::map<std::string, int> kPooledThreads = {{"ReceiveQueue", 1}};

int threadsNamed(const Reading& r, const std::string& name) {
    const auto found = r.threads.find(name);
    return found == r.threads.end() ? 0 : found->second;
}

// The same threads as `first`: as many of each kind, a pooled kind at most its bound.
bool sameThreadsAs(const Reading& r, const Reading& first) {
    std::map<std::string, int> kinds = first.threads;
    kinds.insert(r.threads.begin(), r.threads.end());
    for (const auto& [name, unused] : kinds) {
        const auto pooled = kPooledThreads.find(name);
        if (pooled != kPooledThreads.end() ? threadsNamed(r, name) > pooled->second
                                           : threadsNamed(r, name) != threadsNamed(first, name))
            return false;
    }
    return true;
}

// Each round's heap in use, anonymous RSS and threads in a table; the pooled threads' most
// after any round; heap in use after the last round against round 20.
void printRounds(const std::vector<Reading>& rounds) {
    std::printf("\nround  heap in use MB  anonymous MB  threads");
    for (const auto& [name, bound] : kPooledThreads) std::printf("  %s", name.c_str());
    std::printf("\n");
    for (size_t i = 0; i < rounds.size(); ++i) {
        std::printf("%5zu  %14.2f  %12.1f  %7d", i + 1, rounds[i].heapInUse, rounds[i].rssAnon, rounds[i].threadCount);
        for (const auto& [name, bound] : kPooledThreads)
            std::printf("  %*d", static_cast<int>(name.size()), threadsNamed(rounds[i], name));
        std::printf("\n");
    }
    for (const auto& [name, bound] : kPooledThreads) {
        int most = 0;
        for (const Reading& r : rounds) most = std::max(most, threadsNamed(r, name));
        std::printf("pooled threads %s: at most %d after a round (bound %d)\n", name.c_str(), most, bound);
    }
    constexpr size_t kSettled = 20;
    if (rounds.size() > kSettled) {
        const double grown = rounds.back().heapInUse - rounds[kSettled - 1].heapInUse;
        std::printf("heap in use after round %zu: %+.2f MB on round %zu (goal <= 1: %s)\n", rounds.size(), grown,
                    kSettled, grown <= 1 ? "met" : "NOT MET");
    }
    std::fflush(stdout);
}

// This process's threads, WebKit's receive queues among them, its descriptors, eventfds among
// them, and its web processes; printed as one line with the load average.
struct Counts {
    int threads = 0, queues = 0, descriptors = 0, eventfds = 0, webProcesses = 0;
};
Counts counts() {
    Counts c;
    const auto names = threadNames();
    for (const auto& [name, count] : names) c.threads += count;
    const auto queues = names.find("ReceiveQueue");
    c.queues = queues == names.end() ? 0 : queues->second;
    const Descriptors d = descriptors();
    c.descriptors = d.all;
    c.eventfds = d.eventfds;
    for (const std::string& kid : children(std::to_string(::getpid())))
        if (readLine("/proc/" + kid + "/comm") == "WebKitWebProces") ++c.webProcesses;
    return c;
}
void printCounts(const std::string& when, const Counts& c) {
    std::printf("%-28s %3d threads, %3d receive queues, %3d descriptors (%3d eventfds), %d web processes; load %s\n",
                when.c_str(), c.threads, c.queues, c.descriptors, c.eventfds, c.webProcesses, loadAverages().c_str());
    std::fflush(stdout);
}

// A pages-only run (LUMORA_BENCH_PAGES=<n>): after the launch, n pages opened, loaded to the
// end and closed, the in-app page and the web payment's pay page in turn, with the counts 5 s
// after the first page and after every tenth; then at rest for 2 minutes, and one more page.
// Goal: receive queues and descriptors at rest within 2 of their counts after the first page.
void PagesOnly(benchmark::State& state, LongUse& use, int pages) {
    // The first reading is at rest too: the 7 files WebKit's memory monitor keeps open
    // (/proc/meminfo, /proc/zoneinfo, the process's cgroup and 4 of the memory cgroup's) were
    // not open yet just after the first page.
    constexpr double kSettle = 5.0;
    Counts first;
    std::vector<Counts> rests;
    for (auto _ : state) {
        for (int n = 1; n <= pages; ++n) {
            if (std::string failed = use.pageInTurn(n); !failed.empty())
                return state.SkipWithError(("page " + std::to_string(n) + ": " + failed).c_str());
            if (n == 1) {
                use.idle(kSettle);
                first = counts();
                printCounts("page 1, 5 s at rest:", first);
            } else if (n % 10 == 0 || n == pages) {
                printCounts("after page " + std::to_string(n) + ":", counts());
            }
        }
        double waited = 0;
        for (const double seconds : {kSettle, 30.0, 120.0}) {
            use.idle(seconds - waited);
            waited = seconds;
            rests.push_back(counts());
            printCounts("at rest " + std::to_string(static_cast<int>(seconds)) + " s:", rests.back());
        }
        if (std::string failed = use.pageInTurn(pages + 1); !failed.empty())
            return state.SkipWithError(("one more page: " + failed).c_str());
        use.idle(kSettle);
        rests.push_back(counts());
        printCounts("one more page, 5 s at rest:", rests.back());
    }
    int queues = 0, descriptors = 0;
    for (const Counts& c : rests) {
        queues = std::max(queues, c.queues);
        descriptors = std::max(descriptors, c.descriptors);
    }
    const bool met = queues <= first.queues + 2 && descriptors <= first.descriptors + 2;
    std::printf("after %d pages, at rest: at most %d receive queues (%d after the first page), %d descriptors (%d)"
                " (goal within 2: %s)\n",
                pages, queues, first.queues, descriptors, first.descriptors, met ? "met" : "NOT MET");
    state.counters["pages"] = pages;
    state.counters["first_queues"] = first.queues;
    state.counters["rest_queues_max"] = queues;
    state.counters["first_descriptors"] = first.descriptors;
    state.counters["rest_descriptors_max"] = descriptors;
}

void RoundsOfUse(benchmark::State& state) {
    const std::string loadAtStart = loadAverages();
    window_test::XServer x;
    std::string why;
    if (!x.start(why)) return state.SkipWithError(("Xvfb: " + why).c_str());
    ::setenv("DISPLAY", x.display().c_str(), 1);
    const int count = std::getenv("LUMORA_BENCH_ROUNDS") ? lumora_bench::Rounds() : lumora_bench::ShortRun() ? 3 : 20;
    // The full run took some 12 minutes here; a round takes 35-45 s on a loaded machine.
    lumora::testing::PeerService service(std::max(3600.0, 600.0 + 90.0 * count));
    if (!service.started() || !service.reset().ok)
        return state.SkipWithError(("simulated service: " + service.error()).c_str());
    lumora_bench::AppAgainstService setup(service);
    if (!setup.ready()) return state.SkipWithError("cannot write the service configuration");
    setup.setInThisProcess();
    LongUse use(service);
    if (!use.launch(why)) return state.SkipWithError(("launch: " + why).c_str());
    if (const char* pages = std::getenv("LUMORA_BENCH_PAGES")) {
        PagesOnly(state, use, std::max(1, std::atoi(pages)));
        use.finish();
        return;
    }
    // Long enough for a closed page's teardown (3 s) to end.
    const double settle = lumora_bench::ShortRun() ? 4.0 : 5.0;
    const double window = lumora_bench::ShortRun() ? 2.0 : 5.0;
    std::printf("allocator: %s\n", foundation::FreedMemory::runsOnTcmalloc() ? "tcmalloc" : "glibc");
    const Reading fresh = use.rest(settle, window);
    print(0, fresh, fresh, fresh);
    std::vector<Reading> rounds;
    Stay stay;
    for (auto _ : state) {
        for (int round = 1; round <= count; ++round) {
            if (std::string failed = use.round(); !failed.empty()) {
                use.finish();
                return state.SkipWithError(("round " + std::to_string(round) + ": " + failed).c_str());
            }
            rounds.push_back(use.rest(settle, window));
            print(round, rounds.back(), rounds.front(), fresh);
            // Only the last round's mappings are compared again: the earlier ones go, so that
            // the bench's own records do not grow the heap it measures.
            if (rounds.size() > 1) rounds[rounds.size() - 2].fileAnon.clear();
        }
        std::printf("\n");
        if (std::string failed = use.stay(lumora_bench::ShortRun() ? 1.0 : 5.0, stay); !failed.empty()) {
            use.finish();
            return state.SkipWithError(("the stay in a room: " + failed).c_str());
        }
        std::printf("stay in a room with chat flowing, %.0f min of the world's time (%d chat lines, %d rows on"
                    " the list): anonymous %.1f MB at its start, %.1f MB at its end (%+.1f MB)\n",
                    stay.minutes, stay.chatLines, stay.rows, stay.anonStart, stay.anonEnd,
                    stay.anonEnd - stay.anonStart);
    }
    use.finish();
    const Reading& first = rounds.front();
    bool sameThreads = true;
    double worst = 0;
    for (const Reading& r : rounds) {
        sameThreads = sameThreads && sameThreadsAs(r, first);
        worst = std::max(worst, r.rss / first.rss);
    }
    printRounds(rounds);
    state.counters["fresh_threads"] = fresh.threadCount;
    state.counters["fresh_rss_mb"] = fresh.rss;
    state.counters["round1_threads"] = first.threadCount;
    state.counters["round1_rss_mb"] = first.rss;
    state.counters["last_round_threads"] = rounds.back().threadCount;
    state.counters["last_round_rss_mb"] = rounds.back().rss;
    state.counters["rest_cpu_ms_per_s"] = rounds.back().cpu;
    state.counters["fresh_anon_mb"] = fresh.rssAnon;
    state.counters["round1_anon_mb"] = first.rssAnon;
    state.counters["last_round_anon_mb"] = rounds.back().rssAnon;
    state.counters["stay_anon_growth_mb"] = stay.anonEnd - stay.anonStart;
    const Reading& last = rounds.back();
    const double libraries = sum(grownFiles(last, fresh));
    const double unexplained = last.rssAnon - fresh.rssAnon - libraries;
    std::printf("\nscreens or web views held after they were closed: %d\n", use.outlived());
    std::printf("RSS after the later rounds at most %.2f x round 1 (goal <= 1.10: %s); threads as after round 1: %s\n",
                worst, worst <= 1.10 ? "met" : "NOT MET", sameThreads ? "yes" : "NO");
    std::printf("anonymous RSS after round %zu: %.1f MB = fresh %.1f + libraries' pages %.1f + %.1f MB beyond them"
                " (goal <= 30: %s)\n",
                rounds.size(), last.rssAnon, fresh.rssAnon, libraries, unexplained,
                unexplained <= 30 ? "met" : "NOT MET");
    const std::vector<Leave>& leaves = use.leaves();
    std::vector<double> gaps, closes, frames, trims, trimWaits, waits;
    double longestTrimGap = 0;
    for (const Leave& leave : leaves) {
        gaps.push_back(leave.gapMs);
        closes.push_back(leave.closeMs);
        frames.push_back(leave.frameMs);
        trims.push_back(leave.trimMs);
        trimWaits.push_back(leave.trimWaitMs);
        waits.push_back(leave.waitMs);
        longestTrimGap = std::max(longestTrimGap, leave.trimGapMs);
    }
    const auto median = [](std::vector<double> values) {
        if (values.empty()) return 0.0;
        std::sort(values.begin(), values.end());
        const size_t half = values.size() / 2;
        return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
    };
    const auto largest = [](const std::vector<double>& values) {
        return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
    };
    const double gapMedian = median(gaps);
    state.counters["leave_gap_median_ms"] = gapMedian;
    state.counters["leave_gap_max_ms"] = largest(gaps);
    state.counters["leave_close_median_ms"] = median(closes);
    state.counters["trim_gap_max_ms"] = longestTrimGap;
    state.counters["trim_alloc_wait_max_ms"] = largest(trimWaits);
    state.counters["alloc_wait_max_ms"] = largest(waits);
    std::printf("the close's turn held the main loop %.1f ms at the median, %.1f at most, over %zu leaves\n", median(closes),
                largest(closes), leaves.size());
    std::printf("the main loop's longest gap in the 3 s after a close: %.1f ms at the median, %.1f at most (goal for"
                " the median <= 16: %s); load average %s at the start, %s at the end\n",
                gapMedian, largest(gaps), gapMedian <= 16 ? "met" : "NOT MET", loadAtStart.c_str(),
                loadAverages().c_str());
    std::printf("the trim (%s) took %.1f ms at the median, %.1f at most; meanwhile a main-thread allocation's longest"
                " wait %.2f ms at the median, %.2f at most (0: none over 0.1 ms), and the main loop's longest gap %.1f ms\n",
                foundation::FreedMemory::runsOnTcmalloc() ? "tcmalloc's release in steps" : "malloc_trim", median(trims),
                largest(trims), median(trimWaits), largest(trimWaits), longestTrimGap);
    std::printf("a main-thread allocation's longest wait in a leave's watch (the close to 3 s after): %.2f ms at the"
                " median, %.2f at most\n", median(waits), largest(waits));
    std::printf("the longest frame drawn in the 3 s after a close: %.1f ms at the median, %.1f at most\n",
                median(frames), largest(frames));
    state.counters["leave_frame_median_ms"] = median(frames);
}

BENCHMARK(RoundsOfUse)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
