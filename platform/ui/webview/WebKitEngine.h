// The web engine behind ui::WebView by default: WebKitGTK 4.1, rendered in an offscreen
// GTK window and shown in the view by snapshots, its GLib loop run from the main run loop
// (webkit/GLibPump.h).
//
// - The engine is a module of its own (liblumora_webkit.so, from webkit/), loaded on the
//   first engine, so a program that opens no web page never loads GTK or WebKit. It is
//   taken from $LUMORA_WEBKIT_MODULE when set, else from where the build put it. The module
//   calls back into the program (the main run loop, JSON, URLs, pictures), whose symbols
//   are exported for it.
// - GTK starts on the first engine (it needs a display: $DISPLAY). Without one, or
//   without the module (a console line tells why), every load fails with domain "WebView",
//   code -1.
// - All views share one web context with an ephemeral store: cookies are accepted, kept
//   for the process's life and never written to disk. Each view has its own web process.
// - Every navigation goes through the view's decision (WebKit's decide-policy); a refused
//   one leaves the page as it was. A failed load never shows WebKit's error page; a
//   cancelled one (stop, or a newer load) fails with -999.
// - A POST is loaded as a self-submitting form on the target's origin: the form page's
//   own load is not reported, and the decision sees the caller's request. WebKit keeps no
//   body in a request it reports, so a POST that the page itself makes arrives without
//   one. Form fields go out as the page encodes them (UTF-8; a line break as CR LF).
// - Page scripts run at document start in the top frame of a document whose origin is that
//   of the navigation the view admitted for them; other documents run none.
// - Page dialogs (alert, confirm, prompt) are dismissed at once; window.external calls
//   that ask the view use prompt() on a channel named by a random token.
// - Pictures: a snapshot of the page after each finished load and after each change the
//   offscreen window reports (its damage), one at a time; the offscreen window's own surface
//   is not read (it holds GTK's background, not the page). Taps and keys reach the page as
//   GDK events.
#pragma once

#include "platform/ui/webview/WebView.h"

#include <memory>

namespace ui {

std::unique_ptr<WebEngine> makeWebKitEngine();

}  // namespace ui

// The module's entry point: a new engine, or null when GTK cannot start.
extern "C" ui::WebEngine* lumora_webkit_make_engine() noexcept;
