// The web view's built-in spell checker, with the dictionaries of the script languages.
#include "gtk_host.hpp"

namespace qh::host {

namespace {

gboolean enable_when_idle(gpointer) {
    if (g_host && g_host->view) enable_spell_checking(webkit_web_view_get_context(g_host->view));
    return G_SOURCE_REMOVE;
}

gboolean on_first_draw(GtkWidget* window, cairo_t*, gpointer) {
    g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(on_first_draw), nullptr);
    g_idle_add(enable_when_idle, nullptr);
    return FALSE;
}

}  // namespace

void enable_spell_checking(WebKitWebContext* context) {
    // German and English scripts; a language without an installed dictionary is skipped by
    // the checker.
    static const char* const languages[] = {"de_DE", "en_US", nullptr};
    webkit_web_context_set_spell_checking_enabled(context, TRUE);
    webkit_web_context_set_spell_checking_languages(context, languages);
}

void enable_spell_checking_after_first_frame(GtkWidget* window) {
    g_signal_connect_after(window, "draw", G_CALLBACK(on_first_draw), nullptr);
}

}  // namespace qh::host
