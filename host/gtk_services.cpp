// The host services of the desktop window: events into the page, links opened in the browser,
// the native file dialogs and the restart.
#include <cstring>

#include <unistd.h>

#include "gtk_host.hpp"
#include "lib/log.hpp"
#include "main_thread.hpp"
#include "test_report.hpp"

namespace qh::host {

// Builds the whole script on the calling thread and hands only the evaluation to the main thread,
// so workers may call this and neither argument has to outlive the call. The third dump argument
// escapes everything outside ASCII, and the replace handler turns invalid UTF-8 into U+FFFD where
// dump would otherwise throw.
void GtkHostServices::emit(const std::string& event, const nlohmann::json& payload) {
    test_report("event", event + " " + payload.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace));
    nlohmann::json message {{"event", event}, {"payload", payload}};
    // The && makes the script do nothing on a page that has not defined the receiving function.
    std::string script = "window.__QUILLHAVEN_EVENT__&&window.__QUILLHAVEN_EVENT__(" +
                         message.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + ")";
    run_on_main([script = std::move(script)] {
        // A queued script can run after the window's destroy handler has cleared the view; the
        // event is then dropped.
        if (!g_host || !g_host->view) return;
        webkit_web_view_evaluate_javascript(g_host->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                            nullptr);
    });
}

// Refuses anything is_web_uri() rejects before the desktop is involved. The lambda may hold url by
// reference because the caller blocks until it has run.
VoidResult GtkHostServices::open_url(const std::string& url) {
    if (!is_web_uri(url)) return AppError::invalid_input(url_refusal(url));
    test_report("open-url", url);
    // GIO's launch (its application lookup, a D-Bus activation) runs on the main thread, like
    // every other GLib object this host makes: the sign-in asks from a worker.
    return run_on_main_wait<VoidResult>([&url]() -> VoidResult {
        GError* error = nullptr;
        GAppLaunchContext* context = new_launch_context();
        bool launched = g_app_info_launch_default_for_uri(url.c_str(), context, &error);
        g_object_unref(context);
        if (!launched) {
            // The error text is copied before the GError that owns it is freed.
            std::string message = error ? error->message : "unbekannter Fehler";
            if (error) g_error_free(error);
            return AppError::unavailable(message);
        }
        return VoidResult {};
    });
}

namespace {

// Extensions come without the dot: "txt" becomes the pattern "*.txt". The chooser takes over each
// new filter's floating reference, so none is released here.
void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
    for (const auto& f : filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
        gtk_file_chooser_add_filter(chooser, filter);
    }
}

// Takes over the caller's reference to the dialog and drops it before returning. The run call
// spins a nested main loop, so other main-thread work, including queued run_on_main() calls, can
// happen while the dialog is open. Cancelling gives an empty result, and so does a choice without
// a local file name.
std::optional<fs::path> run_chooser(GtkFileChooserNative* dialog) {
    std::optional<fs::path> result;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        if (char* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            result = fs::path(file);
            g_free(file);
        }
    }
    g_object_unref(dialog);
    return result;
}

}  // namespace

namespace {

// A modal chooser over the main window, run on the main thread; `save` asks before it replaces.
std::optional<fs::path> choose_file(const std::string& title, GtkFileChooserAction action, const std::string& suggested_name,
                                    const std::vector<FileFilter>& filters, const fs::path& folder = {}) {
    // Capturing by reference is sound because run_on_main_wait() returns only after the dialog has
    // closed; a calling worker is blocked that long.
    return run_on_main_wait<std::optional<fs::path>>([&]() -> std::optional<fs::path> {
        GtkWindow* parent = g_host && g_host->window ? GTK_WINDOW(g_host->window) : nullptr;
        GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title.c_str(), parent, action, nullptr, nullptr);
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
        // The suggested name and the folder apply to saving only; empty ones leave GTK's defaults.
        if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
            gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
            if (!suggested_name.empty())
                gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), suggested_name.c_str());
            if (!folder.empty()) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), folder.c_str());
        }
        add_filters(GTK_FILE_CHOOSER(dialog), filters);
        return run_chooser(dialog);
    });
}

}  // namespace

std::optional<fs::path> GtkHostServices::pick_open_file(const std::string& title, const std::vector<FileFilter>& filters) {
    return choose_file(title, GTK_FILE_CHOOSER_ACTION_OPEN, {}, filters);
}

std::optional<fs::path> GtkHostServices::pick_save_file(const std::string& title, const std::string& suggested_name,
                                                        const std::vector<FileFilter>& filters, const fs::path& folder) {
    return choose_file(title, GTK_FILE_CHOOSER_ACTION_SAVE, suggested_name, filters, folder);
}

// A successful execv replaces the process image without running destructors, so whatever must
// outlast or precede it is done by hand first: the window state is written, then the
// single-instance hold is given up so that the new image can take it.
void GtkHostServices::restart() {
    run_on_main([] {
        if (!g_host) return;
        g_host->save_window_state();
        if (g_host->instance) g_host->instance->release();
        // The pointers refer to the host's own argument strings; execv needs the list to end with
        // a null pointer.
        std::vector<char*> argv;
        for (auto& a : g_host->options.args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        // Reached only when execv failed, as it does not return otherwise.
        log_error("app_lib", std::string("Neustart fehlgeschlagen: ") + std::strerror(errno));
    });
}

}  // namespace qh::host
