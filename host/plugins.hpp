// The host's plugin commands behind the ACL: window actions and queries, events, the app's
// identity and the opener. Window work goes to a `WindowControl` (GTK in the desktop host,
// a stand-in in the dev host); the opener and event emission go to HostServices.
// Called on the main thread (where the bridge receives calls); responds synchronously.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "bridge.hpp"
#include "lib/host_services.hpp"

namespace qh::host {

struct WindowSize {
    int width {0};
    int height {0};
};

class WindowControl {
public:
    virtual ~WindowControl() = default;
    virtual void show() = 0;
    virtual void set_focus() = 0;
    virtual void unminimize() = 0;
    virtual void set_title(const std::string& title) = 0;
    // "light", "dark", or nullopt to follow the system.
    virtual void set_theme(const std::optional<std::string>& theme) = 0;
    virtual void destroy() = 0;
    virtual bool is_visible() = 0;
    virtual std::string title() = 0;
    virtual std::string theme() = 0;  // the effective theme, "light" or "dark"
    virtual bool is_focused() = 0;
    virtual bool is_minimized() = 0;
    virtual bool is_maximized() = 0;
    virtual WindowSize inner_size() = 0;
    virtual WindowSize outer_size() = 0;
    virtual double scale_factor() = 0;
};

// Which events the page listens to (the close request is only held back while it does).
class EventRegistry {
public:
    std::uint64_t listen(const std::string& event);
    void unlisten(const std::string& event, std::uint64_t id);
    bool has_listeners(const std::string& event) const;
    void clear();  // a new page load drops every listener

private:
    mutable std::mutex m_mutex;
    std::uint64_t m_next {1};
    std::map<std::string, std::set<std::uint64_t>> m_listeners;
};

inline constexpr std::string_view close_requested_event = "window://close-requested";

class CorePlugins final : public PluginHandler {
public:
    CorePlugins(WindowControl& window, HostServices& services, EventRegistry& events)
        : m_window(window), m_services(services), m_events(events) {}

    void call_plugin(const std::string& group, const std::string& command, const nlohmann::json& args,
                     const AclDecision& decision, Responder respond) override;

private:
    std::optional<Reply> window_command(const std::string& command, const nlohmann::json& args);
    std::optional<Reply> event_command(const std::string& command, const nlohmann::json& args);

    WindowControl& m_window;
    HostServices& m_services;
    EventRegistry& m_events;
};

}  // namespace qh::host
