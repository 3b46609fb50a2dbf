#include "main_thread.hpp"

#include <cstdio>
#include <cstdlib>

#include <glib.h>

#include "lib/log.hpp"

namespace qh::host {

void run_on_main(std::function<void()> fn) {
    GMainContext* main = g_main_context_default();
    if (g_main_context_is_owner(main)) {
        fn();
        return;
    }
    // Queued even while no thread runs the loop (before it starts, after it ended): the context
    // would otherwise be taken by this thread and `fn` run here, beside the main thread.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer p) -> gboolean {
            (*static_cast<std::function<void()>*>(p))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(fn)), [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
    g_source_attach(source, main);
    g_source_unref(source);
}

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

void end_under_running_work(int code) {
    if (log_enabled(LogLevel::Warn)) log_warn("app_lib", "Beim Beenden lief noch Arbeit; das Programm endet ohne sie");
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace qh::host
