#include "main_thread.hpp"

#include <glib.h>

namespace qh::host {

void run_on_main(std::function<void()> fn) {
    auto* heap = new std::function<void()>(std::move(fn));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
            (*static_cast<std::function<void()>*>(p))();
            return G_SOURCE_REMOVE;
        },
        heap, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

}  // namespace qh::host
