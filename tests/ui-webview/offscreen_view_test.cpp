// A WebKit view's end in its offscreen window: no widget of the view outlives it, WebKit's
// internal ones included, and no thread of its web process's connection, also on a busy core
// (a web page opened and closed again and again must not pile them up).
#include "platform/ui/webview/webkit/OffscreenView.h"

#include "ChildProcesses.h"
#include "tests/support/TestDisplay.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Objects not finalized yet, counted by weak references.
struct Alive {
    int count = 0;

    void watch(gpointer object) {
        ++count;
        g_object_weak_ref(
            G_OBJECT(object), [](gpointer self, GObject*) { --static_cast<Alive*>(self)->count; }, this);
    }
};

// Turns GLib's default context until `done` or `limit` seconds passed (WebKit's teardown
// comes in real time).
bool turnUntil(const std::function<bool()>& done, double limit) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        g_usleep(10'000);
    }
    return true;
}

// This process's threads named `name`.
int threadsNamed(const std::string& name) {
    int count = 0;
    std::error_code error;
    for (fs::directory_iterator it("/proc/self/task", error), end; !error && it != end; it.increment(error)) {
        std::ifstream comm(it->path() / "comm");
        std::string line;
        std::getline(comm, line);
        count += line == name ? 1 : 0;
    }
    return count;
}

// This process's eventfds (a thread's GLib loop holds one).
int eventfds() {
    int count = 0;
    std::error_code error;
    for (fs::directory_iterator it("/proc/self/fd", error), end; !error && it != end; it.increment(error)) {
        std::error_code unreadable;
        count += fs::read_symlink(it->path(), unreadable) == "anon_inode:[eventfd]" ? 1 : 0;
    }
    return count;
}

// As the engine's pages have it: a web context whose site data (cookies, caches, storage)
// stays in memory, so a test writes nothing under the home's cache and data folders.
struct EphemeralContext {
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);

    EphemeralContext() = default;
    EphemeralContext(const EphemeralContext&) = delete;
    EphemeralContext& operator=(const EphemeralContext&) = delete;
    ~EphemeralContext() {
        g_object_unref(context);
        g_object_unref(data);
    }
};

// While it lives, every thread of this process, and each one it starts (WebKit's processes
// among them), runs on one core beside a thread that keeps that core busy: the main loop is
// held back as on a loaded machine.
class BusyCore {
public:
    BusyCore() {
        CPU_ZERO(&before_);
        sched_getaffinity(0, sizeof before_, &before_);
        int core = sched_getcpu();  // one this thread may run on
        for (int cpu = 0; core < 0 && cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &before_)) core = cpu;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(core, &one);
        pin(one);
        spinner_ = std::thread([this] {
            while (!stop_.load(std::memory_order_relaxed)) {
            }
        });
    }
    ~BusyCore() {
        stop_ = true;
        spinner_.join();
        pin(before_);
    }

private:
    static void pin(const cpu_set_t& set) {
        std::error_code error;
        for (fs::directory_iterator it("/proc/self/task", error), end; !error && it != end; it.increment(error))
            sched_setaffinity(std::stoi(it->path().filename().string()), sizeof set, &set);
    }
    cpu_set_t before_;
    std::atomic<bool> stop_{false};
    std::thread spinner_;
};

TEST(OffscreenViewTest, NoWidgetOfTheViewOutlivesIt) {
    ASSERT_TRUE(lumora::testing::useTestDisplay()) << "no X display (the lumora_display fixture starts one)";
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    // As the engine holds its view: its own reference, in an offscreen window shown.
    EphemeralContext ephemeral;
    auto* view = WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new_with_context(ephemeral.context)));
    GtkWidget* window = gtk_offscreen_window_new();
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
    webkit_web_view_load_html(view, "<p>hello</p>", "http://127.0.0.1/");
    turnUntil([&] { return !webkit_web_view_is_loading(view); }, 20);

    Alive alive;
    alive.watch(view);
    gtk_container_forall(
        GTK_CONTAINER(view), [](GtkWidget* child, gpointer watcher) { static_cast<Alive*>(watcher)->watch(child); },
        &alive);
    ASSERT_GT(alive.count, 1) << "the view has no widget of its own inside";

    ui::destroyOffscreenView(window, view);
    EXPECT_TRUE(turnUntil([&] { return alive.count == 0; }, 10)) << alive.count << " of the view's widgets stay";
}

// Pages opened, loaded and closed one after another on a busy core: each closed view's web
// process ends, and so does the thread that received from it (WebKit's "ReceiveQueue", with
// the eventfd of its loop), whatever the order WebKit's threads then run in.
TEST(OffscreenViewTest, AClosedViewsConnectionEndsWithItOnABusyCore) {
    ASSERT_TRUE(lumora::testing::useTestDisplay()) << "no X display (the lumora_display fixture starts one)";
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    BusyCore busy;
    // As the engine's pages: one ephemeral context, a view of its own for each page, drawn
    // without acceleration.
    EphemeralContext ephemeral;
    WebKitWebContext* const context = ephemeral.context;
    const auto page = [&] {
        auto* view =
            WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr)));
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        GtkWidget* window = gtk_offscreen_window_new();
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
        gtk_widget_show_all(window);
        webkit_web_view_load_html(view, "<p>hello</p>", "http://127.0.0.1/");
        const bool loaded = turnUntil([&] { return !webkit_web_view_is_loading(view); }, 20);
        ui::destroyOffscreenView(window, view);
        return loaded && turnUntil([] { return webtest::childProcessesNamed("WebKitWebProcess") == 0; }, 10);
    };
    ASSERT_TRUE(page());
    const int queues = threadsNamed("ReceiveQueue");  // the network process's, kept for the context
    const int descriptors = eventfds();
    constexpr int kPages = 10;
    for (int n = 2; n <= kPages; ++n) ASSERT_TRUE(page()) << "page " << n << " did not load or its web process stayed";
    turnUntil([&] { return threadsNamed("ReceiveQueue") == queues && eventfds() == descriptors; }, 5);
    EXPECT_EQ(threadsNamed("ReceiveQueue"), queues) << "after " << kPages << " pages";
    EXPECT_EQ(eventfds(), descriptors) << "after " << kPages << " pages";
}

}  // namespace
