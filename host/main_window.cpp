// The main window: its control for the window plugin, its events and remembered state, the
// default icon, and building it with its view.
#include <algorithm>

#include "config.hpp"
#include "gtk_host.hpp"
#include "bridge_script.hpp"
#include "lib/log.hpp"
#include "test_report.hpp"

namespace qh::host {

void GtkHost::save_window_state() {
    if (state_file.empty()) return;
    if (VoidResult saved = save_window_states(state_file, states); !saved)
        log_warn("app_lib", "Fensterzustand nicht gespeichert: " + saved.error().message());
}

bool show_main(GtkHost& host, std::string_view by) {
    if (!host.window || host.start_failed) return false;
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
    if (!was_visible) {
        test_report("window-shown", std::string("by=") + std::string(by));
        if (!host.spell_checking_requested) {
            host.spell_checking_requested = true;
            enable_spell_checking_after_first_frame(host.window);
        }
    }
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

namespace {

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

}  // namespace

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

namespace {

// Whether the view may draw with the GPU: only when QUILLHAVEN_GPU is set.
bool gpu_requested() { return std::getenv("QUILLHAVEN_GPU") != nullptr; }

constexpr const char* dmabuf_renderer_variable = "WEBKIT_DISABLE_DMABUF_RENDERER";
bool g_dmabuf_renderer_turned_off = false;
constexpr const char* overlay_scrolling_variable = "GTK_OVERLAY_SCROLLING";
bool g_overlay_scrolling_turned_off = false;
}  // namespace

void choose_frame_transport() {
    // Scrollbars of the standard style, not overlay ones: WebKit shows overlay scrollbars on every
    // scroll and fades them out two seconds later, and each step of the fade draws a large part of
    // the page again, some 4 s at a third of the web process's main thread after each scroll with
    // the script at rest. A value the user set stays.
    if (!std::getenv(overlay_scrolling_variable)) {
        setenv(overlay_scrolling_variable, "0", 1);
        g_overlay_scrolling_turned_off = true;
    }
    // Without the GPU the page's frames reach the window through shared memory either way; the
    // DMA-BUF renderer would only load and probe the GL drivers in this process and in the web
    // process while they start, about 200 ms under software GL. A value the user set stays.
    if (gpu_requested() || std::getenv(dmabuf_renderer_variable)) return;
    setenv(dmabuf_renderer_variable, "1", 1);
    g_dmabuf_renderer_turned_off = true;
}

GAppLaunchContext* new_launch_context() {
    GAppLaunchContext* context = g_app_launch_context_new();
    if (g_dmabuf_renderer_turned_off) g_app_launch_context_unsetenv(context, dmabuf_renderer_variable);
    if (g_overlay_scrolling_turned_off) g_app_launch_context_unsetenv(context, overlay_scrolling_variable);
    return context;
}

void build_window(GtkHost& host) {
    const WindowRecord* saved = nullptr;
    if (auto it = host.states.find(std::string(main_window_label)); it != host.states.end()) saved = &it->second;
    int width = saved && saved->width ? *saved->width : main_window_width;
    int height = saved && saved->height ? *saved->height : main_window_height;

    // The view first: the web process starts with its first page while the main thread builds
    // the window around it.
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    g_signal_connect(content, "script-message-with-reply-received::quillhaven", G_CALLBACK(on_script_message), nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "quillhaven", nullptr);
    if (test_script_enabled()) {
        g_signal_connect(content, (std::string("script-message-with-reply-received::") + test_step_channel).c_str(),
                         G_CALLBACK(on_test_step), nullptr);
        webkit_user_content_manager_register_script_message_handler_with_reply(content, test_step_channel, nullptr);
        add_test_frame_probe(content);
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
    if (!gpu_requested())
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

    host.offscreen = gtk_offscreen_window_new();
    gtk_window_set_default_size(GTK_WINDOW(host.offscreen), width, height);
    gtk_container_add(GTK_CONTAINER(host.offscreen), GTK_WIDGET(host.view));
    gtk_widget_show_all(host.offscreen);  // the main window itself stays hidden

    std::string path = host.options.start_path.empty() ? std::string(start_path) : host.options.start_path;
    if (!path.starts_with("/")) path.insert(path.begin(), '/');
    webkit_web_view_load_uri(host.view, (app_origin() + path).c_str());

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    host.window = window;
    gtk_window_set_title(GTK_WINDOW(window), std::string(main_window_title).c_str());
    gtk_widget_set_name(window, std::string(main_window_label).c_str());
    GdkGeometry hints {};
    hints.min_width = main_window_min_width;
    hints.min_height = main_window_min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    if (saved && saved->x && saved->y) gtk_window_move(GTK_WINDOW(window), *saved->x, *saved->y);
    else gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    if (saved && saved->maximized) gtk_window_maximize(GTK_WINDOW(window));

    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "window { background-color: #141311; }", -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);

    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), nullptr);
    g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), nullptr);
    g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), nullptr);
    // Realized now, while the web process starts, and not when the page asks to be shown: the
    // show then only moves the view in and maps the window.
    gtk_widget_realize(window);
}

}  // namespace qh::host
