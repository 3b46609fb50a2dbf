#include "desktop.hpp"

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include <gio/gio.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include "bridge_script.hpp"
#include "config.hpp"
#include "crash_hook.hpp"
#include "lib/host_services.hpp"
#include "lib/log.hpp"
#include "log_file.hpp"
#include "paths.hpp"
#include "plugins.hpp"
#include "single_instance.hpp"
#include "test_report.hpp"
#include "window_state.hpp"

namespace qh::host {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view fallback_message = "Fenster wurde vom Frontend nicht angezeigt – Fallback greift";
constexpr std::string_view start_failure = "Anwendung konnte nicht gestartet werden";
constexpr std::string_view setup_failure = "Failed to setup app: error encountered during setup hook: ";
constexpr int start_failure_exit = 101;

// ---- main-thread marshalling ------------------------------------------------------------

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

template <typename T>
T run_on_main_wait(std::function<T()> fn) {
    if (g_main_context_is_owner(g_main_context_default())) return fn();
    auto promise = std::make_shared<std::promise<T>>();
    std::future<T> future = promise->get_future();
    run_on_main([promise, fn = std::move(fn)] { promise->set_value(fn()); });
    return future.get();
}

bool is_app_uri(const char* uri) {
    if (!uri) return false;
    std::string prefix = app_origin() + "/";
    std::string_view u(uri);
    return u.starts_with(prefix) || u == app_origin();
}

bool is_web_uri(std::string_view uri) { return uri.starts_with("http://") || uri.starts_with("https://"); }

// ---- the host ---------------------------------------------------------------------------

class GtkHost;
GtkHost* g_host = nullptr;

class GtkWindowControl final : public WindowControl {
public:
    explicit GtkWindowControl(GtkHost& host) : m_host(host) {}
    void show() override;
    void set_focus() override;
    void unminimize() override;
    void set_title(const std::string& title) override;
    void set_theme(const std::optional<std::string>& theme) override;
    void destroy() override;
    bool is_visible() override;
    std::string title() override;
    std::string theme() override;
    bool is_focused() override;
    bool is_minimized() override;
    bool is_maximized() override;
    WindowSize inner_size() override;
    WindowSize outer_size() override;
    double scale_factor() override;

private:
    GtkWindow* window();
    GtkHost& m_host;
};

class GtkHostServices final : public HostServices {
public:
    explicit GtkHostServices(GtkHost& host) : m_host(host) {}
    void emit(const std::string& event, const nlohmann::json& payload) override;
    VoidResult open_url(const std::string& url) override;
    std::optional<fs::path> pick_open_file(const std::string& title, const std::vector<FileFilter>& filters) override;
    std::optional<fs::path> pick_save_file(const std::string& title, const std::string& suggested_name,
                                           const std::vector<FileFilter>& filters) override;
    void restart() override;

private:
    GtkHost& m_host;
};

class GtkHost {
public:
    explicit GtkHost(DesktopOptions options)
        : options(std::move(options)), window_control(*this), services(std::make_shared<GtkHostServices>(*this)),
          plugins(window_control, *services, events) {}

    DesktopOptions options;
    const AssetTable* assets {nullptr};
    std::string policy;
    ManagedState managed;
    EventRegistry events;
    GtkWindowControl window_control;
    std::shared_ptr<GtkHostServices> services;
    CorePlugins plugins;
    std::unique_ptr<Bridge> bridge;
    std::optional<SingleInstance> instance;

    GtkWidget* window {nullptr};
    // Until the window is first shown the view lives in an offscreen window: a hidden
    // toplevel would stop the page's animation frames, which the page waits for before it
    // asks to be shown.
    GtkWidget* offscreen {nullptr};
    WebKitWebView* view {nullptr};
    WindowStates states;
    fs::path state_file;
    gboolean system_prefers_dark {FALSE};
    std::string theme_override;  // empty: follow the system

    void save_window_state() {
        if (state_file.empty()) return;
        if (VoidResult saved = save_window_states(state_file, states); !saved)
            log_warn("app_lib", "Fensterzustand nicht gespeichert: " + saved.error().message());
    }
};

// ---- window control ---------------------------------------------------------------------

// Shows the main window (moving the view in from its offscreen parking place the first time).
bool show_main(GtkHost& host, std::string_view by) {
    if (!host.window) return false;
    if (host.offscreen && host.view) {
        GtkWidget* view = GTK_WIDGET(host.view);
        g_object_ref(view);
        gtk_container_remove(GTK_CONTAINER(host.offscreen), view);
        gtk_container_add(GTK_CONTAINER(host.window), view);
        g_object_unref(view);
        gtk_widget_destroy(host.offscreen);
        host.offscreen = nullptr;
    }
    bool was_visible = gtk_widget_get_visible(host.window);
    gtk_widget_show(host.window);
    if (!was_visible) test_report("window-shown", std::string("by=") + std::string(by));
    return !was_visible;
}

GtkWindow* GtkWindowControl::window() { return m_host.window ? GTK_WINDOW(m_host.window) : nullptr; }

void GtkWindowControl::show() { show_main(m_host, "page"); }
void GtkWindowControl::set_focus() {
    if (auto* w = window()) gtk_window_present(w);
}
void GtkWindowControl::unminimize() {
    if (auto* w = window()) gtk_window_deiconify(w);
}
void GtkWindowControl::set_title(const std::string& title) {
    if (auto* w = window()) gtk_window_set_title(w, title.c_str());
}
void GtkWindowControl::set_theme(const std::optional<std::string>& theme) {
    m_host.theme_override = theme.value_or("");
    gboolean dark = theme ? (*theme == "dark") : m_host.system_prefers_dark;
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark, nullptr);
}
void GtkWindowControl::destroy() {
    if (auto* w = window()) gtk_widget_destroy(GTK_WIDGET(w));
}
bool GtkWindowControl::is_visible() {
    auto* w = window();
    return w && gtk_widget_get_visible(GTK_WIDGET(w));
}
std::string GtkWindowControl::title() {
    auto* w = window();
    const char* t = w ? gtk_window_get_title(w) : nullptr;
    return t ? t : "";
}
std::string GtkWindowControl::theme() {
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return dark ? "dark" : "light";
}
bool GtkWindowControl::is_focused() {
    auto* w = window();
    return w && gtk_window_is_active(w);
}
bool GtkWindowControl::is_minimized() {
    auto* w = window();
    GdkWindow* g = w ? gtk_widget_get_window(GTK_WIDGET(w)) : nullptr;
    return g && (gdk_window_get_state(g) & GDK_WINDOW_STATE_ICONIFIED);
}
bool GtkWindowControl::is_maximized() {
    auto* w = window();
    return w && gtk_window_is_maximized(w);
}
WindowSize GtkWindowControl::inner_size() {
    WindowSize s;
    if (auto* w = window()) gtk_window_get_size(w, &s.width, &s.height);
    return s;
}
WindowSize GtkWindowControl::outer_size() {
    WindowSize s = inner_size();
    if (auto* w = window())
        if (GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(w))) {
            GdkRectangle frame;
            gdk_window_get_frame_extents(g, &frame);
            s = {frame.width, frame.height};
        }
    return s;
}
double GtkWindowControl::scale_factor() {
    auto* w = window();
    return w ? gtk_widget_get_scale_factor(GTK_WIDGET(w)) : 1.0;
}

// ---- host services ----------------------------------------------------------------------

void GtkHostServices::emit(const std::string& event, const nlohmann::json& payload) {
    test_report("event", event + " " + payload.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace));
    nlohmann::json message {{"event", event}, {"payload", payload}};
    std::string script = "window.__QUILLHAVEN_EVENT__&&window.__QUILLHAVEN_EVENT__(" +
                         message.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + ")";
    run_on_main([script = std::move(script)] {
        if (!g_host || !g_host->view) return;
        webkit_web_view_evaluate_javascript(g_host->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                            nullptr);
    });
}

VoidResult GtkHostServices::open_url(const std::string& url) {
    if (!is_web_uri(url)) return AppError::invalid_input(url_refusal(url));
    test_report("open-url", url);
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
        std::string message = error ? error->message : "unbekannter Fehler";
        if (error) g_error_free(error);
        return AppError::unavailable(message);
    }
    return {};
}

namespace {

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
    for (const auto& f : filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
        gtk_file_chooser_add_filter(chooser, filter);
    }
}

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

std::optional<fs::path> GtkHostServices::pick_open_file(const std::string& title, const std::vector<FileFilter>& filters) {
    return run_on_main_wait<std::optional<fs::path>>([&]() -> std::optional<fs::path> {
        GtkWindow* parent = g_host && g_host->window ? GTK_WINDOW(g_host->window) : nullptr;
        GtkFileChooserNative* dialog =
            gtk_file_chooser_native_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
        add_filters(GTK_FILE_CHOOSER(dialog), filters);
        return run_chooser(dialog);
    });
}

std::optional<fs::path> GtkHostServices::pick_save_file(const std::string& title, const std::string& suggested_name,
                                                        const std::vector<FileFilter>& filters) {
    return run_on_main_wait<std::optional<fs::path>>([&]() -> std::optional<fs::path> {
        GtkWindow* parent = g_host && g_host->window ? GTK_WINDOW(g_host->window) : nullptr;
        GtkFileChooserNative* dialog =
            gtk_file_chooser_native_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
        gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
        if (!suggested_name.empty()) gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), suggested_name.c_str());
        add_filters(GTK_FILE_CHOOSER(dialog), filters);
        return run_chooser(dialog);
    });
}

void GtkHostServices::restart() {
    run_on_main([] {
        if (!g_host) return;
        g_host->save_window_state();
        if (g_host->instance) g_host->instance->release();
        std::vector<char*> argv;
        for (auto& a : g_host->options.args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        log_error("app_lib", std::string("Neustart fehlgeschlagen: ") + std::strerror(errno));
    });
}

// ---- asset scheme -----------------------------------------------------------------------

void on_asset_request(WebKitURISchemeRequest* request, gpointer) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    Result<AssetResponse> answer = serve(*g_host->assets, path ? path : "", g_host->policy);
    if (!answer) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, answer.error().message().c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    test_report("asset", answer->key + " " + answer->content_type + (answer->content_security_policy ? " csp" : ""));
    auto* body = new std::string(std::move(answer->body));
    GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                               [](gpointer p) { delete static_cast<std::string*>(p); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, answer->content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (answer->content_security_policy)
        soup_message_headers_append(headers, "Content-Security-Policy", answer->content_security_policy->c_str());
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", app_origin().c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// ---- bridge -----------------------------------------------------------------------------

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
    // Both are taken now: the value's context ends with this signal unless it is held.
    struct Pending {
        JSCContext* context;
        WebKitScriptMessageReply* reply;
    };
    auto pending = std::make_shared<Pending>(
        Pending {JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))), webkit_script_message_reply_ref(reply)});
    auto answer = [pending](std::string text) {
        run_on_main([pending, text = std::move(text)] {
            JSCValue* result = jsc_value_new_string(pending->context, text.c_str());
            webkit_script_message_reply_return_value(pending->reply, result);
            g_object_unref(result);
            webkit_script_message_reply_unref(pending->reply);
            g_object_unref(pending->context);
        });
    };
    if (!jsc_value_is_string(value)) {
        answer(shape_reply(refusal(std::string(invalid_message_refusal))));
        return TRUE;
    }
    char* text = jsc_value_to_string(value);
    std::string message(text ? text : "");
    g_free(text);
    CallOrigin origin {std::string(main_window_label), is_app_uri(webkit_web_view_get_uri(g_host->view))};
    g_host->bridge->handle(message, origin, answer);
    return TRUE;
}

// ---- navigation, dialogs, window events -------------------------------------------------

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string_view target = uri ? uri : "";
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        (is_app_uri(uri) || target == "about:blank" || target == "about:srcdoc")) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    // Everything else stays out of the window; a web link the user followed opens in the browser.
    if (is_web_uri(target) && webkit_navigation_action_is_user_gesture(action))
        (void)g_host->services->open_url(std::string(target));
    test_report("navigation-refused", target);
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
    WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
    GtkWidget* box = gtk_message_dialog_new(
        g_host->window ? GTK_WINDOW(g_host->window) : nullptr, GTK_DIALOG_MODAL,
        type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
        type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_BUTTONS_OK : GTK_BUTTONS_OK_CANCEL, "%s",
        webkit_script_dialog_get_message(dialog));
    gtk_window_set_title(GTK_WINDOW(box), std::string(product_name).c_str());
    gint response = gtk_dialog_run(GTK_DIALOG(box));
    if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM) webkit_script_dialog_confirm_set_confirmed(dialog, response == GTK_RESPONSE_OK);
    gtk_widget_destroy(box);
    return TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// ---- test-only page driving (QUILLHAVEN_TEST_SCRIPT) ------------------------------------

constexpr const char* test_step_channel = "quillhavenTest";

// A progress message of the test script; it becomes one report line so the test can act on it.
gboolean on_test_step(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
    char* text = jsc_value_to_string(value);
    test_report("script-step", text ? text : "");
    g_free(text);
    JSCValue* done = jsc_value_new_boolean(jsc_value_get_context(value), TRUE);
    webkit_script_message_reply_return_value(reply, done);
    g_object_unref(done);
    return TRUE;
}

void on_test_script_done(GObject* object, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(object), result, &error);
    if (!value) {
        test_report("script-error", error ? error->message : "the script failed without a message");
        g_clear_error(&error);
        return;
    }
    std::string text;
    if (jsc_value_is_string(value)) {
        char* s = jsc_value_to_string(value);
        text = s ? s : "";
        g_free(s);
    } else if (!jsc_value_is_undefined(value)) {
        char* json = jsc_value_to_json(value, 0);
        text = json ? json : "";
        g_free(json);
    }
    g_object_unref(value);
    test_report("script-ok", text);
}

// Runs the script once, as the body of an async function in the page's own world, after the
// first page of the app origin has loaded; the outcome is awaited and reported.
void run_test_script_once(WebKitWebView* view) {
    static bool started = false;
    if (started || !test_script_enabled() || !is_app_uri(webkit_web_view_get_uri(view))) return;
    started = true;
    Result<std::string> source = read_test_script();
    if (!source) {
        test_report("script-error", source.error().message());
        return;
    }
    webkit_web_view_call_async_javascript_function(view, source->c_str(), static_cast<gssize>(source->size()), nullptr,
                                                   nullptr, std::getenv("QUILLHAVEN_TEST_SCRIPT"), nullptr,
                                                   on_test_script_done, nullptr);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_STARTED) g_host->events.clear();
    if (event == WEBKIT_LOAD_FINISHED) {
        test_report("load-finished", webkit_web_view_get_uri(view));
        run_test_script_once(view);
    }
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer) {
    if (g_host->events.has_listeners(std::string(close_requested_event))) {
        g_host->services->emit(std::string(close_requested_event), nullptr);
        return TRUE;
    }
    return FALSE;
}

void track(GtkWidget* widget) {
    GtkWindow* w = GTK_WINDOW(widget);
    WindowGeometry g;
    GdkWindow* gdk = gtk_widget_get_window(widget);
    GdkWindowState state = gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
    g.maximized = gtk_window_is_maximized(w);
    g.minimized = state & GDK_WINDOW_STATE_ICONIFIED;
    gtk_window_get_size(w, &g.width, &g.height);
    gtk_window_get_position(w, &g.x, &g.y);
    track_window(g_host->states[std::string(main_window_label)], g);
}

gboolean on_configure(GtkWidget* widget, GdkEvent*, gpointer) {
    if (gtk_widget_get_visible(widget)) track(widget);
    return FALSE;
}

gboolean on_window_state(GtkWidget* widget, GdkEventWindowState*, gpointer) {
    if (gtk_widget_get_visible(widget)) track(widget);
    return FALSE;
}

void on_destroy(GtkWidget*, gpointer) {
    if (g_host->offscreen) gtk_widget_destroy(g_host->offscreen);
    g_host->offscreen = nullptr;
    g_host->window = nullptr;
    g_host->view = nullptr;
    gtk_main_quit();
}

gboolean on_second_launch(gint, GIOCondition, gpointer) {
    if (g_host->instance)
        if (auto launch = g_host->instance->read_launch()) focus_main_window_on_second_instance(launch->args, launch->cwd);
    return G_SOURCE_CONTINUE;
}

// ---- building the window ----------------------------------------------------------------

std::vector<std::string> preferred_languages() {
    std::vector<std::string> out;
    for (const char* const* name = g_get_language_names(); name && *name; ++name) {
        std::string n(*name);
        if (n == "C" || n == "POSIX" || n.find('.') != std::string::npos || n.find('@') != std::string::npos) continue;
        for (char& c : n)
            if (c == '_') c = '-';
        if (std::find(out.begin(), out.end(), n) == out.end()) out.push_back(n);
    }
    return out;
}

void set_default_icon(const AssetTable& assets) {
    const AssetTable::Record* record = assets.find("/icons/icon-192.png");
    if (!record) {
        log_warn("app_lib", "failed to load the default window icon from the application icon resource: "
                            "kein Symbol eingebettet");
        return;
    }
    Result<std::string> png = brotli_decompress(record->compressed, record->plain_size);
    if (!png) return;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    GError* error = nullptr;
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png->data()), png->size(), &error) &&
        gdk_pixbuf_loader_close(loader, &error)) {
        gtk_window_set_default_icon(gdk_pixbuf_loader_get_pixbuf(loader));
    } else {
        log_warn("app_lib", std::string("failed to load the default window icon from the application icon resource: ") +
                                (error ? error->message : ""));
        if (error) g_error_free(error);
    }
    g_object_unref(loader);
}

WebKitWebContext* make_web_context() {
    std::string data = (local_data_dir().ok() ? local_data_dir().value() / "webview" : fs::path()).string();
    std::string cache = (cache_dir().ok() ? cache_dir().value() / "webview" : fs::path()).string();
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data.empty() ? nullptr : data.c_str(), "base-cache-directory",
        cache.empty() ? nullptr : cache.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    std::string scheme(asset_scheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_asset_request, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    std::vector<std::string> languages = preferred_languages();
    if (!languages.empty()) {
        std::vector<const char*> list;
        for (const auto& l : languages) list.push_back(l.c_str());
        list.push_back(nullptr);
        webkit_web_context_set_preferred_languages(context, list.data());
    }
    return context;
}

void build_window(GtkHost& host) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    host.window = window;
    gtk_window_set_title(GTK_WINDOW(window), std::string(main_window_title).c_str());
    gtk_widget_set_name(window, std::string(main_window_label).c_str());
    GdkGeometry hints {};
    hints.min_width = main_window_min_width;
    hints.min_height = main_window_min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);

    const WindowRecord* saved = nullptr;
    if (auto it = host.states.find(std::string(main_window_label)); it != host.states.end()) saved = &it->second;
    int width = saved && saved->width ? *saved->width : main_window_width;
    int height = saved && saved->height ? *saved->height : main_window_height;
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    if (saved && saved->x && saved->y) gtk_window_move(GTK_WINDOW(window), *saved->x, *saved->y);
    else gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    if (saved && saved->maximized) gtk_window_maximize(GTK_WINDOW(window));

    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "window { background-color: #141311; }", -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    g_signal_connect(content, "script-message-with-reply-received::quillhaven", G_CALLBACK(on_script_message), nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "quillhaven", nullptr);
    if (test_script_enabled()) {
        g_signal_connect(content, (std::string("script-message-with-reply-received::") + test_step_channel).c_str(),
                         G_CALLBACK(on_test_step), nullptr);
        webkit_user_content_manager_register_script_message_handler_with_reply(content, test_step_channel, nullptr);
    }
    std::string source = "if (location.protocol === \"" + std::string(asset_scheme) + ":\" && location.host === \"" +
                         std::string(asset_host) + "\" && window.top === window) " +
                         bridge_script(host.bridge->invoke_key(), "webkit");
    std::string allow = app_origin() + "/*";
    const char* allow_list[] = {allow.c_str(), nullptr};
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, std::getenv("QUILLHAVEN_DEVTOOLS") != nullptr);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // The view is moved from its offscreen parking place into the window when it is first
    // shown; with accelerated compositing the web process then rebuilds its surface and the
    // window shows an empty background for a moment. The interface is light enough to draw
    // without it; QUILLHAVEN_GPU=1 turns it back on.
    if (!std::getenv("QUILLHAVEN_GPU"))
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    WebKitWebContext* context = make_web_context();
    host.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                             content, "settings", settings, nullptr));
    g_object_unref(context);
    g_object_unref(content);
    g_object_unref(settings);
    GdkRGBA background {background_rgb[0] / 255.0, background_rgb[1] / 255.0, background_rgb[2] / 255.0, 1.0};
    webkit_web_view_set_background_color(host.view, &background);

    g_signal_connect(host.view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(host.view, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
    g_signal_connect(host.view, "create", G_CALLBACK(on_create), nullptr);
    g_signal_connect(host.view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), nullptr);
    g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), nullptr);
    g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), nullptr);

    host.offscreen = gtk_offscreen_window_new();
    gtk_window_set_default_size(GTK_WINDOW(host.offscreen), width, height);
    gtk_container_add(GTK_CONTAINER(host.offscreen), GTK_WIDGET(host.view));
    gtk_widget_show_all(host.offscreen);  // the main window itself stays hidden

    std::string path = host.options.start_path.empty() ? std::string(start_path) : host.options.start_path;
    if (!path.starts_with("/")) path.insert(path.begin(), '/');
    webkit_web_view_load_uri(host.view, (app_origin() + path).c_str());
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

}  // namespace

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
    // 1. crash hook
    install_crash_hook();
    test_report("start");
    GtkHost host(std::move(options));
    g_host = &host;

    // 2. the invoke key, and the bridge that checks it
    host.bridge = std::make_unique<Bridge>(make_invoke_key(), host.options.commands, host.plugins);
    if (test_report_enabled())
        host.bridge->set_observer([](const std::string& name, const Reply& reply) {
            test_report(reply.ok ? "invoke-ok" : "invoke-error",
                        name + " " + reply.value.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace)
                                         .substr(0, 200));
        });

    // 3. plugins: single instance, window state (log, dialog, opener and process need no set-up here)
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

    // 4. managed state
    host.managed.manage<HostServices>(host.services);
    if (host.options.manage_start_state) host.options.manage_start_state(host.managed);

    // 7. the generated context, on a thread with an 8 MiB stack
    ContextJob job {host.options.assets, std::nullopt};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 8u * 1024u * 1024u);
    pthread_t thread;
    if (int rc = pthread_create(&thread, &attr, generated_context_thread_body, &job); rc != 0) {
        report_crash(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
        return start_failure_exit;
    }
    pthread_setname_np(thread, "gen-context");
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    if (!job.result) {
        std::fprintf(stderr, "the generated application context failed during creation\n");
        return start_failure_exit;
    }
    host.assets = job.result->assets;
    host.policy = job.result->policy;

    // 8. build: the toolkit, the logger, the window
    if (!gtk_init_check(nullptr, nullptr)) {
        report_crash(std::string(start_failure) + ": the display could not be opened");
        return start_failure_exit;
    }
    test_report("toolkit-ready");
    if (VoidResult logged = install_log_plugin(); !logged)
        std::fprintf(stderr, "log: %s\n", logged.error().message().c_str());
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &host.system_prefers_dark, nullptr);
    set_default_icon(*host.assets);
    if (host.instance && host.instance->listen_fd() >= 0)
        g_unix_fd_add(host.instance->listen_fd(), G_IO_IN, on_second_launch, nullptr);

    // 9. the event loop: the window exists (hidden), then the setup hook runs once, on this
    // thread, before the loop delivers the page's first call.
    build_window(host);
    test_report("window-built");
    auto start_fallback = [] { std::thread(show_main_window_fallback).detach(); };
    if (host.options.setup) {
        VoidResult setup = [&]() -> VoidResult {
            try {
                return host.options.setup(host.managed, start_fallback);
            } catch (...) {
                return AppError::internal(current_exception_description());
            }
        }();
        if (!setup) {
            report_crash(std::string(setup_failure) + display_app_error(setup.error()));
            return start_failure_exit;
        }
    }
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

    host.save_window_state();
    g_host = nullptr;
    return 0;
}

}  // namespace qh::host
