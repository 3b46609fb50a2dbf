// The desktop host's parts, shared by its files: the host object with the window, the view and
// the plugins, and the handlers each file provides. Everything here runs on the GTK main thread
// unless it says otherwise.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "bridge.hpp"
#include "desktop.hpp"
#include "lib/host_services.hpp"
#include "plugins.hpp"
#include "serial_worker.hpp"
#include "single_instance.hpp"
#include "window_state.hpp"

namespace qh::host {

namespace fs = std::filesystem;

class GtkHost;
// The one running host, set by run_desktop; touched on the main thread only.
extern GtkHost* g_host;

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
                                           const std::vector<FileFilter>& filters, const fs::path& folder) override;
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
    // Parses the page's messages off the main thread (page_messages.cpp).
    std::unique_ptr<SerialWorker> parser;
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
    bool spell_checking_requested {false};
    // Counts the main frame's loads: a call's reply goes to the page that made the call only.
    std::uint64_t page_loads {0};
    // What run_desktop returns once the loop ends: set when a late setup failed.
    int exit_code {0};
    // The setup failed: the window is never shown.
    bool start_failed {false};

    void save_window_state();
};

// ---- the window (main_window.cpp) ----
// Chooses how WebKit hands its frames over and the scrollbars' style, before the toolkit starts;
// see main_window.cpp.
void choose_frame_transport();
// A launch context for the programs this one starts (the browser): without the environment
// entries choose_frame_transport() set for this process only.
GAppLaunchContext* new_launch_context();
// Shows the main window, moving the view in from its offscreen parking place the first time;
// true when it was hidden before.
bool show_main(GtkHost& host, std::string_view by);
void set_default_icon(const AssetTable& assets);
// The main window (hidden) with its view, which starts loading the first page.
void build_window(GtkHost& host);

// ---- the web context and the asset scheme (asset_scheme.cpp) ----
WebKitWebContext* make_web_context();

// ---- the spell checker (spell_check.cpp) ----
void enable_spell_checking(WebKitWebContext* context);
// Loading the dictionaries holds the main thread for a while: the checker is turned on once
// the shown window has drawn its first frame.
void enable_spell_checking_after_first_frame(GtkWidget* window);

// ---- script messages and navigation policy (page_messages.cpp) ----
bool is_app_uri(const char* uri);
bool is_web_uri(std::string_view uri);
gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer);
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer);
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer);
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer);
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer);

// ---- the test-script driver, QUILLHAVEN_TEST_SCRIPT (test_driver.cpp) ----
inline constexpr const char* test_step_channel = "quillhavenTest";
gboolean on_test_step(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer);
// In test runs only: the probe a test's frames call the bridge with (test_driver.cpp).
void add_test_frame_probe(WebKitUserContentManager* content);
// Runs the test script once, after the first page of the app origin has loaded.
void run_test_script_once(WebKitWebView* view);

}  // namespace qh::host
