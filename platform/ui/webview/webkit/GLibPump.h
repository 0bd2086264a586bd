// GLib's default main context run from foundation::RunLoop::main().
//
// While a Use is alive, the main loop's thread owns the default context and dispatches its
// sources from posted tasks: a poller thread waits on the context's descriptors and
// timeout and posts one dispatch to the main loop when something is ready; the dispatch
// checks, dispatches and hands the next descriptor set back to the poller. GLib code
// (GTK, WebKit) therefore runs on the main thread, between the loop's other tasks, under
// run(), runUntilIdle() and advance() alike. GLib keeps its own (real) clock.
//
//   ui::GLibPump::Use pump;            // on the main thread
//   g_idle_add(...); ui::GLibPump::kick();
//
// A source that the main thread adds outside a dispatch does not wake a poll already
// waiting: call kick() after such calls (sources added from other threads wake it by
// themselves). The last Use to go stops the poller and joins it; when that happens inside
// a dispatch, the stop completes after the dispatch returns.
#pragma once

namespace ui {

class GLibPump {
public:
    class Use {
    public:
        Use();
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
    };

    static void kick();
    static bool running();
};

}  // namespace ui
