/*
 * Ends a view's process, children and window in turn, dropping the caller's reference last so the
 * pointer stays valid.
 */
#include "platform/ui/webview/webkit/OffscreenView.h"

namespace ui {

void destroyOffscreenView(GtkWidget* window, WebKitWebView* view) {
    webkit_web_view_terminate_web_process(view);
    gtk_container_forall(
        GTK_CONTAINER(view), [](GtkWidget* child, gpointer) { gtk_widget_destroy(child); }, nullptr);
    gtk_widget_destroy(window);
    g_object_unref(view);
}

}  // namespace ui
