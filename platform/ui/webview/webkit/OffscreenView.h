// The end of a WebKit view shown in an offscreen window of its own.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace ui {

// Destroys `window` with every widget in it and drops the caller's reference to `view`, its
// child. GTK destroys a container's children but not its internal ones; WebKit makes one of
// its own an internal child of the view (the text view that translates key bindings) and
// its dispose only forgets it, so that widget, with its style and text buffer, would
// outlive the view. The view's children, internal ones included, are destroyed first.
void destroyOffscreenView(GtkWidget* window, WebKitWebView* view);

}  // namespace ui
