// The floor of the start-up benchmark (bench/host-startup.sh): a bare GTK window with a WebKit
// view and a one-line page that follows the program's show rule. The view waits in an
// offscreen window, the page asks to be shown after two animation frames, and the view then
// moves into the shown window. Its milestones go into the test report under the program's names
// (start, toolkit-ready, window-built, load-committed, load-finished, window-shown), so that each stage
// of the program's start has a floor.
// With QUILLHAVEN_BENCH_PAGE naming an HTML file, the view loads that page instead of the one-line
// page (the benchmark's React floor); the page asks to be shown through the same message.
// A page can report through the program's test channel (quillhavenTest): each message becomes a
// "script-step" line of the test report, as the program's test driver writes it (the typing
// benchmark's floor, bench/desktop-typing.mjs).
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "gtk_host.hpp"
#include "test_report.hpp"

namespace {

GtkWidget* g_window = nullptr;
GtkWidget* g_offscreen = nullptr;

gboolean on_show(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer view) {
    if (g_offscreen) {
        g_object_ref(view);
        gtk_container_remove(GTK_CONTAINER(g_offscreen), GTK_WIDGET(view));
        gtk_container_add(GTK_CONTAINER(g_window), GTK_WIDGET(view));
        g_object_unref(view);
        gtk_widget_destroy(g_offscreen);
        g_offscreen = nullptr;
        gtk_widget_show(g_window);
        qh::host::test_report("window-shown", "by=page");
    }
    JSCValue* done = jsc_value_new_boolean(jsc_value_get_context(value), TRUE);
    webkit_script_message_reply_return_value(reply, done);
    g_object_unref(done);
    return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_COMMITTED) qh::host::test_report("load-committed");
    if (event == WEBKIT_LOAD_FINISHED) qh::host::test_report("load-finished");
}

}  // namespace

int main() {
    qh::host::test_report("start");
    // The program's frame transport (host/main_window.cpp): shared memory unless QUILLHAVEN_GPU is set.
    if (!std::getenv("QUILLHAVEN_GPU")) setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
    // Its scrollbars' style too: the standard one, not overlay scrollbars.
    setenv("GTK_OVERLAY_SCROLLING", "0", 0);
    if (!gtk_init_check(nullptr, nullptr)) return 101;
    qh::host::test_report("toolkit-ready");
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    g_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(g_window), 1280, 800);
    g_signal_connect(g_window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    // The program's settings: no accelerated compositing unless QUILLHAVEN_GPU is set.
    WebKitSettings* settings = webkit_settings_new();
    if (!std::getenv("QUILLHAVEN_GPU"))
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    auto* view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, "settings", settings, nullptr));
    g_object_unref(settings);
    g_signal_connect(content, "script-message-with-reply-received::show", G_CALLBACK(on_show), view);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "show", nullptr);
    g_signal_connect(content, (std::string("script-message-with-reply-received::") + qh::host::test_step_channel).c_str(),
                     G_CALLBACK(qh::host::on_test_step), nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, qh::host::test_step_channel, nullptr);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    g_offscreen = gtk_offscreen_window_new();
    gtk_window_set_default_size(GTK_WINDOW(g_offscreen), 1280, 800);
    gtk_container_add(GTK_CONTAINER(g_offscreen), GTK_WIDGET(view));
    gtk_widget_show_all(g_offscreen);
    std::string page =
        "<!DOCTYPE html><html><body style=\"background:#141311\"><p>Quillhaven</p><script>"
        "requestAnimationFrame(() => requestAnimationFrame(() => "
        "window.webkit.messageHandlers.show.postMessage('')));</script></body></html>";
    if (const char* file = std::getenv("QUILLHAVEN_BENCH_PAGE"); file && *file) {
        std::ifstream in(file, std::ios::binary);
        if (!in) return 102;
        page.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    webkit_web_view_load_html(view, page.c_str(), "https://floor.invalid/");
    qh::host::test_report("window-built");
    g_unix_signal_add(SIGTERM, [](gpointer) -> gboolean { gtk_main_quit(); return G_SOURCE_REMOVE; }, nullptr);
    gtk_main();
    return 0;
}
