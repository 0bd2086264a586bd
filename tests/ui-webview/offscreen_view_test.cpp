// A WebKit view's end in its offscreen window: no widget of the view outlives it, WebKit's
// internal ones included (a web page opened and closed again and again must not pile them up).
#include "platform/ui/webview/webkit/OffscreenView.h"

#include "tests/support/TestDisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace {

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

TEST(OffscreenViewTest, NoWidgetOfTheViewOutlivesIt) {
    ASSERT_TRUE(lumora::testing::useTestDisplay()) << "no X display (the lumora_display fixture starts one)";
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    // As the engine holds its view: its own reference, in an offscreen window shown.
    auto* view = WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new()));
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

}  // namespace
