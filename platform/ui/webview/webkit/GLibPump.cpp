#include "platform/ui/webview/webkit/GLibPump.h"

#include "platform/foundation/RunLoop.h"

#include <glib.h>
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

namespace ui {

namespace {

class Pump {
public:
    static Pump& instance() {
        static Pump* const pump = new Pump;  // used until the process ends
        return *pump;
    }

    void retain() {
        if (users_++ == 0 && !running_) start();
    }

    void release() {
        if (users_ == 0 || --users_ > 0 || !running_) return;
        if (inDispatch_) {
            stopPending_ = true;  // finished when the dispatch returns
        } else {
            stop();
        }
    }

    void kick() const {
        if (running_) g_main_context_wakeup(context_);
    }

    bool running() const { return running_; }

private:
    using RunLoop = foundation::RunLoop;

    // A descriptor GLib asked for, watched by the main loop.
    struct Watch {
        RunLoop::SourceId source = 0;
        short events = 0;
        short revents = 0;  // seen since the last query
    };

    void start() {
        context_ = g_main_context_default();
        if (!g_main_context_acquire(context_)) {
            std::fprintf(stderr, "GLibPump: another thread owns GLib's default context\n");
            return;
        }
        timerFd_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
        if (timerFd_ < 0) {
            g_main_context_release(context_);
            std::fprintf(stderr, "GLibPump: no timerfd\n");
            return;
        }
        running_ = true;
        prepared_ = false;
        timer_ = RunLoop::main().addDescriptor(timerFd_, POLLIN, [this](short) {
            uint64_t expirations = 0;
            [[maybe_unused]] const ssize_t got = ::read(timerFd_, &expirations, sizeof expirations);
        });
        observer_ = RunLoop::main().addWaitObserver([this] { cycle(); });
    }

    void stop() {
        running_ = false;
        stopPending_ = false;
        prepared_ = false;
        RunLoop& loop = RunLoop::main();
        loop.removeWaitObserver(observer_);
        loop.removeDescriptor(timer_);
        for (auto& [fd, watch] : watches_) loop.removeDescriptor(watch.source);
        watches_.clear();
        ::close(timerFd_);
        timerFd_ = -1;
        g_main_context_release(context_);
    }

    // Before the main loop sleeps: dispatches what became ready since the last turn, then
    // prepares the next one. While GLib has more ready at once, a few more rounds run here,
    // so a burst of GLib's messages does not wait for one turn of the loop each.
    void cycle() {
        if (!running_ || inDispatch_) return;  // a nested loop inside a dispatch
        for (int round = 1;; ++round) {
            if (prepared_ && !dispatch()) return;  // the pump stopped
            const bool ready = prepare();
            if (round == kRoundsPerTurn || !(ready || pollNow())) return;
        }
    }

    // False when the pump stopped meanwhile.
    bool dispatch() {
        prepared_ = false;
        for (GPollFD& fd : fds_) {
            const auto found = watches_.find(fd.fd);
            fd.revents = found == watches_.end() ? 0
                                                 : static_cast<gushort>(found->second.revents &
                                                                        (fd.events | POLLERR | POLLHUP | POLLNVAL));
        }
        inDispatch_ = true;
        if (g_main_context_check(context_, priority_, fds_.data(), static_cast<gint>(fds_.size()))) {
            g_main_context_dispatch(context_);
        }
        inDispatch_ = false;
        if (stopPending_ && users_ == 0) {
            stop();
            return false;
        }
        stopPending_ = false;
        return true;
    }

    // Whether a source is ready at once.
    bool prepare() {
        const bool ready = g_main_context_prepare(context_, &priority_);
        gint timeout = -1;
        fds_.resize(std::max<size_t>(fds_.size(), 8));
        for (;;) {
            const gint needed = g_main_context_query(context_, priority_, &timeout, fds_.data(),
                                                     static_cast<gint>(fds_.size()));
            const bool fits = needed <= static_cast<gint>(fds_.size());
            fds_.resize(static_cast<size_t>(needed));
            if (fits) break;
        }
        prepared_ = true;
        watchDescriptors();
        armTimer(timeout);
        return ready || timeout == 0;
    }

    // Whether a watched descriptor is ready now (without waiting); what it reports is kept.
    bool pollNow() {
        std::vector<pollfd> now;
        now.reserve(watches_.size());
        for (const auto& [fd, watch] : watches_) now.push_back(pollfd{fd, watch.events, 0});
        if (::poll(now.data(), now.size(), 0) <= 0) return false;
        for (const pollfd& fd : now) {
            if (fd.revents != 0) watches_[fd.fd].revents |= fd.revents;
        }
        return true;
    }

    // The loop watches exactly the descriptors of the last query, each with the union of the
    // events asked for it.
    void watchDescriptors() {
        std::map<int, short> wanted;
        for (const GPollFD& fd : fds_) wanted[fd.fd] |= static_cast<short>(fd.events);
        RunLoop& loop = RunLoop::main();
        for (auto it = watches_.begin(); it != watches_.end();) {
            if (wanted.count(it->first) == 0) {
                loop.removeDescriptor(it->second.source);
                it = watches_.erase(it);
            } else {
                ++it;
            }
        }
        for (const auto& [fd, events] : wanted) {
            auto found = watches_.find(fd);
            if (found == watches_.end()) {
                Watch watch;
                watch.events = events;
                watch.source = loop.addDescriptor(fd, events, [this, fd = fd](short revents) {
                    const auto seen = watches_.find(fd);
                    if (seen != watches_.end()) seen->second.revents |= revents;
                });
                watches_.emplace(fd, watch);
            } else {
                if (found->second.events != events) loop.setDescriptorEvents(found->second.source, events);
                found->second.events = events;
                found->second.revents = 0;
            }
        }
    }

    // GLib's next timeout, in real time whatever the main loop's clock: 0 wakes at once.
    void armTimer(gint timeout) {
        itimerspec spec{};
        if (timeout == 0) {
            spec.it_value.tv_nsec = 1;
        } else if (timeout > 0) {
            spec.it_value.tv_sec = timeout / 1000;
            spec.it_value.tv_nsec = static_cast<long>(timeout % 1000) * 1000000L;
        }
        timerfd_settime(timerFd_, 0, &spec, nullptr);
    }

    static constexpr int kRoundsPerTurn = 8;

    // Main thread only.
    int users_ = 0;
    bool running_ = false;
    bool prepared_ = false;
    bool inDispatch_ = false;
    bool stopPending_ = false;
    GMainContext* context_ = nullptr;
    gint priority_ = 0;
    std::vector<GPollFD> fds_;
    std::map<int, Watch> watches_;
    int timerFd_ = -1;
    RunLoop::SourceId timer_ = 0;
    RunLoop::SourceId observer_ = 0;
};

}  // namespace

GLibPump::Use::Use() { Pump::instance().retain(); }
GLibPump::Use::~Use() { Pump::instance().release(); }

void GLibPump::kick() { Pump::instance().kick(); }
bool GLibPump::running() { return Pump::instance().running(); }

}  // namespace ui
