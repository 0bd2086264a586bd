// The end of a WebKit view shown in an offscreen window of its own.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace ui {

// Ends the view's web process, then destroys `window` with every widget in it and drops the
// caller's reference to `view`, its child.
//
// The web process is ended here, not left to WebKit's own shutdown of a closed page: on a
// busy core that shutdown kept, after many pages, the thread that received from the process
// (a "ReceiveQueue" with the eventfd of its loop) for good, whatever GLib's loop did after.
// Ended by its view, the process's connection and that thread go every time.
//
// GTK destroys a container's children but not its internal ones; WebKit makes one of its own
// an internal child of the view (the text view that translates key bindings) and its dispose
// only forgets it, so that widget, with its style and text buffer, would outlive the view.
// The view's children, internal ones included, are destroyed first.
void destroyOffscreenView(GtkWidget* window, WebKitWebView* view);

}  // namespace ui
