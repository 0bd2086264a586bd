#include "platform/ui/webview/webkit/GLibPump.h"

#include "platform/foundation/RunLoop.h"

#include <glib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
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
        if (!running_) return;
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
    }

    bool running() const { return running_; }

private:
    void start() {
        context_ = g_main_context_default();
        if (!g_main_context_acquire(context_)) {
            std::fprintf(stderr, "GLibPump: another thread owns GLib's default context\n");
            return;
        }
        wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wakeFd_ < 0) {
            g_main_context_release(context_);
            std::fprintf(stderr, "GLibPump: no eventfd\n");
            return;
        }
        token_ = std::make_unique<foundation::OwnerToken>();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = false;
            hasRequest_ = false;
        }
        running_ = true;
        poller_ = std::thread([this] { pollLoop(); });
        cycle();
    }

    void stop() {
        running_ = false;
        stopPending_ = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
        poller_.join();
        ::close(wakeFd_);
        wakeFd_ = -1;
        token_.reset();  // a dispatch already posted does not run
        g_main_context_release(context_);
    }

    // Main thread: prepares the context and hands its descriptors to the poller.
    void cycle() {
        g_main_context_prepare(context_, &priority_);
        std::vector<GPollFD> fds(16);
        gint timeout = -1;
        for (;;) {
            const gint needed = g_main_context_query(context_, priority_, &timeout, fds.data(),
                                                     static_cast<gint>(fds.size()));
            if (needed <= static_cast<gint>(fds.size())) {
                fds.resize(static_cast<size_t>(needed));
                break;
            }
            fds.resize(static_cast<size_t>(needed));
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            request_ = std::move(fds);
            timeout_ = timeout;
            hasRequest_ = true;
        }
        wake_.notify_all();
    }

    // Main thread: what the poller saw.
    void dispatch(std::vector<GPollFD> polled) {
        if (!running_) return;
        inDispatch_ = true;
        if (g_main_context_check(context_, priority_, polled.data(), static_cast<gint>(polled.size()))) {
            g_main_context_dispatch(context_);
        }
        inDispatch_ = false;
        if (stopPending_ && users_ == 0) {
            stop();
            return;
        }
        stopPending_ = false;
        cycle();
    }

    void pollLoop() {
        for (;;) {
            std::vector<GPollFD> fds;
            int timeout = -1;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return hasRequest_ || quit_; });
                if (quit_) return;
                fds = std::move(request_);
                timeout = timeout_;
                hasRequest_ = false;
            }
            std::vector<pollfd> waiting(fds.size() + 1);
            for (size_t i = 0; i < fds.size(); ++i) {
                waiting[i] = pollfd{fds[i].fd, static_cast<short>(fds[i].events), 0};
            }
            waiting.back() = pollfd{wakeFd_, POLLIN, 0};
            int result;
            do {
                result = ::poll(waiting.data(), waiting.size(), timeout);
            } while (result < 0 && errno == EINTR);
            if (waiting.back().revents & POLLIN) {
                uint64_t count = 0;
                [[maybe_unused]] const ssize_t got = ::read(wakeFd_, &count, sizeof count);
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (quit_) return;
            }
            for (size_t i = 0; i < fds.size(); ++i) fds[i].revents = static_cast<gushort>(waiting[i].revents);
            foundation::RunLoop::main().post(*token_, [this, fds = std::move(fds)]() mutable {
                dispatch(std::move(fds));
            });
        }
    }

    // Main thread only.
    int users_ = 0;
    bool running_ = false;
    bool inDispatch_ = false;
    bool stopPending_ = false;
    GMainContext* context_ = nullptr;
    gint priority_ = 0;
    std::unique_ptr<foundation::OwnerToken> token_;
    std::thread poller_;
    int wakeFd_ = -1;

    // Shared with the poller.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<GPollFD> request_;
    int timeout_ = -1;
    bool hasRequest_ = false;
    bool quit_ = false;
};

}  // namespace

GLibPump::Use::Use() { Pump::instance().retain(); }
GLibPump::Use::~Use() { Pump::instance().release(); }

void GLibPump::kick() { Pump::instance().kick(); }
bool GLibPump::running() { return Pump::instance().running(); }

}  // namespace ui
