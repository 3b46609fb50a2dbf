// The desktop host's start-up order and its plugin callbacks; the window, the host services,
// the asset scheme, the page's messages and the test-script driver live in their own files
// (see gtk_host.hpp).
#include "desktop.hpp"

#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

#include <glib-unix.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "config.hpp"
#include "crash_hook.hpp"
#include "gtk_host.hpp"
#include "lib/log.hpp"
#include "lib/start_gate.hpp"
#include "log_file.hpp"
#include "main_thread.hpp"
#include "paths.hpp"
#include "test_report.hpp"

namespace qh::host {

namespace {

constexpr std::string_view fallback_message = "Fenster wurde vom Frontend nicht angezeigt – Fallback greift";
constexpr std::string_view start_failure = "Anwendung konnte nicht gestartet werden";
constexpr std::string_view setup_failure = "Failed to setup app: error encountered during setup hook: ";
constexpr int start_failure_exit = 101;

gboolean on_second_launch(gint, GIOCondition, gpointer) {
    if (g_host->instance)
        if (auto launch = g_host->instance->read_launch()) focus_main_window_on_second_instance(launch->args, launch->cwd);
    return G_SOURCE_CONTINUE;
}

// ---- the context-creation thread --------------------------------------------------------

struct GeneratedContext {
    const AssetTable* assets {nullptr};
    std::string policy;
};

struct ContextJob {
    const AssetTable* assets;
    std::optional<GeneratedContext> result;
};

void* generated_context_thread_body(void* arg) {
    auto* job = static_cast<ContextJob*>(arg);
    try {
        GeneratedContext context;
        context.assets = job->assets ? job->assets : &embedded_assets();
        context.policy = content_security_policy();
        job->result = std::move(context);
    } catch (...) {
        job->result.reset();
    }
    return nullptr;
}

GtkWidget* message_box(GtkWindow* parent, GtkMessageType type, const std::string& text, const std::string& detail) {
    GtkWidget* box = gtk_message_dialog_new(parent, parent ? GTK_DIALOG_DESTROY_WITH_PARENT : GTK_DIALOG_MODAL, type,
                                            GTK_BUTTONS_OK, "%s", text.c_str());
    if (!detail.empty()) gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(box), "%s", detail.c_str());
    gtk_window_set_title(GTK_WINDOW(box), std::string(product_name).c_str());
    return box;
}

// A message box with `text` (and `detail` below it) and one button; returns when it is closed.
void tell_and_wait(const std::string& text, GtkMessageType type = GTK_MESSAGE_INFO, const std::string& detail = {}) {
    GtkWidget* box = message_box(nullptr, type, text, detail);
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    while (gtk_events_pending()) gtk_main_iteration();
}

}  // namespace

GtkHost* g_host = nullptr;

// ---- plugin callbacks -------------------------------------------------------------------

void focus_main_window_on_second_instance(const std::vector<std::string>&, const std::string&) {
    test_report("second-instance");
    if (!g_host || !g_host->window) return;
    GtkWindow* w = GTK_WINDOW(g_host->window);
    show_main(*g_host, "second-instance");
    gtk_window_deiconify(w);
    gtk_window_present(w);
}

void show_main_window_fallback() {
    std::this_thread::sleep_for(std::chrono::seconds(4));
    run_on_main_wait<bool>([] {
        if (!g_host || !g_host->window) return false;
        if (gtk_widget_get_visible(g_host->window)) return false;
        if (log_enabled(LogLevel::Warn)) log_warn("app_lib", fallback_message);
        show_main(*g_host, "fallback");
        return true;
    });
}

int run_desktop(DesktopOptions options) {
    // Crash hook.
    install_crash_hook();
    test_report("start");
    // Before the process has a second thread: `setenv` may move the array `getenv` reads.
    choose_frame_transport();
    GtkHost host(std::move(options));
    g_host = &host;

    // The invoke key, and the bridge that checks it.
    host.bridge = std::make_unique<Bridge>(make_invoke_key(), host.options.commands, host.plugins);
    host.parser = std::make_unique<SerialWorker>("bridge-parse");
    if (test_report_enabled())
        host.bridge->set_observer([](const std::string& name, const Reply& reply) {
            test_report(reply.ok ? "invoke-ok" : "invoke-error",
                        name + " " + reply_value(reply).dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace)
                                         .substr(0, 200));
        });

    // Single instance and window state (log, dialog, opener and process need no set-up here).
    if (host.options.single_instance) {
        char cwd[4096];
        LaunchMessage launch {host.options.args, getcwd(cwd, sizeof cwd) ? cwd : ""};
        Result<SingleInstance> instance = SingleInstance::acquire(runtime_dir(), std::string(identifier), launch);
        if (instance && instance->role() == SingleInstance::Role::Secondary) {
            g_host = nullptr;
            return 0;
        }
        if (instance) host.instance.emplace(std::move(instance).value());
        else std::fprintf(stderr, "single instance: %s\n", instance.error().message().c_str());
    }
    if (Result<fs::path> dir = config_dir(); dir) {
        host.state_file = *dir / std::string(window_state_file_name);
        host.states = load_window_states(host.state_file);
    }

    // Managed state.
    host.managed.manage<HostServices>(host.services);
    if (host.options.manage_start_state) host.options.manage_start_state(host.managed);

    // The generated context, on a thread with an 8 MiB stack, while the toolkit starts.
    ContextJob job {host.options.assets, std::nullopt};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 8u * 1024u * 1024u);
    pthread_t thread;
    int created = pthread_create(&thread, &attr, generated_context_thread_body, &job);
    pthread_attr_destroy(&attr);
    if (created != 0) {
        report_crash(std::string("unable to create thread with 8MiB stack: ") + std::strerror(created));
        return start_failure_exit;
    }
    pthread_setname_np(thread, "gen-context");

    // The toolkit, the logger, the window.
    bool toolkit = gtk_init_check(nullptr, nullptr);
    pthread_join(thread, nullptr);
    if (!toolkit) {
        report_crash(std::string(start_failure) + ": the display could not be opened");
        return start_failure_exit;
    }
    test_report("toolkit-ready");
    if (host.options.prepare_main_thread) host.options.prepare_main_thread();
    if (!job.result) {
        std::fprintf(stderr, "the generated application context failed during creation\n");
        return start_failure_exit;
    }
    host.assets = job.result->assets;
    host.policy = job.result->policy;
    if (VoidResult logged = install_log_plugin(); !logged)
        std::fprintf(stderr, "log: %s\n", logged.error().message().c_str());
    // A library that another program (in another session) is using is left to it.
    if (host.options.claim_library) {
        if (std::optional<std::string> refusal = host.options.claim_library(host.managed)) {
            test_report("library-in-use", *refusal);
            if (log_enabled(LogLevel::Warn)) log_warn("app_lib", *refusal);
            tell_and_wait(*refusal);
            g_host = nullptr;
            return 0;
        }
    }
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &host.system_prefers_dark, nullptr);
    if (host.instance && host.instance->listen_fd() >= 0)
        g_unix_fd_add(host.instance->listen_fd(), G_IO_IN, on_second_launch, nullptr);

    // The setup hook runs once, on a thread of its own, while the window is built and the web
    // process starts and loads the page. Until it has put the library in, the calls that need
    // the library wait at the start gate; the others are answered meanwhile. Its failure ends
    // the start as before, from the main thread.
    auto start_fallback = [] { std::thread(show_main_window_fallback).detach(); };
    std::thread setup_thread;
    if (host.options.setup) {
        auto gate = std::make_shared<StartGate>();
        host.managed.manage<StartGate>(gate);
        setup_thread = std::thread([&host, gate, start_fallback] {
            pthread_setname_np(pthread_self(), "setup-hook");
            // The fallback the hook asks for starts with the loop, as it did when the hook ran
            // just before it.
            auto fallback_asked = std::make_shared<bool>(false);
            auto setup = std::make_shared<VoidResult>([&]() -> VoidResult {
                try {
                    return host.options.setup(host.managed, [fallback_asked] { *fallback_asked = true; });
                } catch (...) {
                    return AppError::internal(current_exception_description());
                }
            }());
            // Queued until the loop runs.
            run_on_main([gate, setup, fallback_asked, start_fallback] {
                if (!g_host) return;
                if (!*setup) {
                    const std::string reason = display_app_error(setup->error());
                    report_crash(std::string(setup_failure) + reason);
                    g_host->exit_code = start_failure_exit;
                    // Started from a desktop, nobody reads standard error: the reason is told
                    // before the program ends, and the page cannot show the window meanwhile.
                    g_host->start_failed = true;
                    if (g_host->window) gtk_widget_hide(g_host->window);
                    test_report("setup-failed", reason);
                    tell_and_wait(std::string(start_failure), GTK_MESSAGE_ERROR, reason);
                    gtk_main_quit();
                    return;
                }
                test_report("setup-done");
                gate->open();
                if (*fallback_asked) start_fallback();
            });
        });
    }

    build_window(host);
    set_default_icon(*host.assets);
    test_report("window-built");
    // A termination request ends the program the way closing the window does.
    auto end_on_signal = [](gpointer) -> gboolean {
        if (g_host && g_host->window) gtk_widget_destroy(g_host->window);
        else gtk_main_quit();
        return G_SOURCE_CONTINUE;
    };
    g_unix_signal_add(SIGTERM, end_on_signal, nullptr);
    g_unix_signal_add(SIGINT, end_on_signal, nullptr);
    if (!host.options.setup) start_fallback();
    test_report("ready");
    gtk_main();

    // A setup still running (the window was closed early) ends before its state goes; so does
    // the work of calls still queued or running. Their answers and events are queued for a loop
    // that no longer runs.
    if (setup_thread.joinable()) setup_thread.join();
    if (host.exit_code == 0) host.save_window_state();
    // A launch meanwhile starts a program of its own rather than handing its arguments over.
    if (host.instance) host.instance->release();
    if (host.options.finish_work && !host.options.finish_work()) end_under_running_work(host.exit_code);
    g_host = nullptr;
    return host.exit_code;
}

}  // namespace qh::host
