// GLib's default main context run as a source of foundation::RunLoop::main().
//
// While a Use is alive, the main loop's thread owns the default context. Each time the
// loop is about to sleep (a wait observer), the pump checks and dispatches what became
// ready since its last turn, then prepares the context again: the loop watches the
// descriptors GLib asks for, and a timer descriptor wakes it at GLib's next timeout (GLib
// keeps its own real clock, whatever the loop's). GLib code (GTK, WebKit) therefore runs on
// the main thread, between the loop's other tasks, under run(), runUntilIdle() and
// advance() alike, and no thread of its own waits for GLib.
//
//   ui::GLibPump::Use pump;            // on the main thread
//   g_idle_add(...); ui::GLibPump::kick();
//
// Sources that the main thread adds are seen before the loop next sleeps; kick() wakes
// the loop for one more turn of GLib (sources added from other threads wake it by
// themselves). The last Use to go stops the pump; when that happens inside a dispatch,
// the stop completes after the dispatch returns.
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
