/*
 * Answers the page's plugin calls by turning a group and command name into window actions, event
 * bookkeeping, service calls or fixed values. The dispatcher picks the group and lets a helper
 * build the reply; an empty result means that the command is unknown and becomes a refusal at the
 * end. Each call is thus answered once, before the dispatcher returns. The listener registry
 * guards its map and id counter with one mutex, so it can also be queried from other threads.
 */
#include "plugins.hpp"

#include "config.hpp"

namespace qh::host {

std::uint64_t EventRegistry::listen(const std::string& event) {
    std::lock_guard lock(m_mutex);
    // Ids are shared by all events and not restarted by clear(): after ids 1 and 2 and a clear,
    // the next is 3. A late unlisten with an old id therefore cannot remove a newer listener.
    std::uint64_t id = m_next++;
    m_listeners[event].insert(id);
    return id;
}

// An unknown event, or an id registered under another event, changes nothing.
void EventRegistry::unlisten(const std::string& event, std::uint64_t id) {
    std::lock_guard lock(m_mutex);
    auto it = m_listeners.find(event);
    if (it == m_listeners.end()) return;
    it->second.erase(id);
    // has_listeners() only looks for the key, so an empty set left behind would still count as
    // listening.
    if (it->second.empty()) m_listeners.erase(it);
}

bool EventRegistry::has_listeners(const std::string& event) const {
    std::lock_guard lock(m_mutex);
    return m_listeners.contains(event);
}

void EventRegistry::clear() {
    std::lock_guard lock(m_mutex);
    m_listeners.clear();
}

namespace {

Reply ok(nlohmann::ordered_json value = nullptr) { return Reply {true, std::move(value)}; }

// A value of the wrong type gives the same nullopt as an absent one, so callers report both as a
// missing key. Arguments that are no JSON object also end here, as find() then returns end().
std::optional<std::string> string_arg(const nlohmann::json& args, const char* key) {
    auto it = args.find(key);
    if (it == args.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

Reply missing_key(const std::string& command, const char* key) {
    return refusal("command " + command + " missing required key " + key);
}

nlohmann::ordered_json size_json(WindowSize s) { return {{"width", s.width}, {"height", s.height}}; }

}  // namespace

std::optional<Reply> CorePlugins::window_command(const std::string& command, const nlohmann::json& args) {
    // The comma runs the window action first and then yields the null success reply.
    if (command == "show") return m_window.show(), ok();
    if (command == "set_focus") return m_window.set_focus(), ok();
    if (command == "unminimize") return m_window.unminimize(), ok();
    if (command == "destroy") return m_window.destroy(), ok();
    if (command == "set_title") {
        auto title = string_arg(args, "value");
        if (!title) return missing_key(command, "value");
        m_window.set_title(*title);
        return ok();
    }
    if (command == "set_theme") {
        auto it = args.find("value");
        // An absent value means the same as null: follow the system.
        if (it == args.end() || it->is_null()) {
            m_window.set_theme(std::nullopt);
            return ok();
        }
        // The type is tested before the text, so get<std::string>() below cannot throw. "dark"
        // passes; "Dark" and 1 are refused.
        if (!it->is_string() || (*it != "light" && *it != "dark"))
            return refusal("invalid args `value` for command `set_theme`: expected \"light\", \"dark\" or null");
        m_window.set_theme(it->get<std::string>());
        return ok();
    }
    if (command == "is_visible") return ok(m_window.is_visible());
    if (command == "title") return ok(m_window.title());
    if (command == "theme") return ok(m_window.theme());
    if (command == "is_focused") return ok(m_window.is_focused());
    if (command == "is_minimized") return ok(m_window.is_minimized());
    if (command == "is_maximized") return ok(m_window.is_maximized());
    if (command == "inner_size") return ok(size_json(m_window.inner_size()));
    if (command == "outer_size") return ok(size_json(m_window.outer_size()));
    if (command == "scale_factor") return ok(m_window.scale_factor());
    // These answers are constants; the window is not asked.
    if (command == "is_enabled" || command == "is_closable" || command == "is_decorated" ||
        command == "is_resizable" || command == "is_maximizable" || command == "is_minimizable")
        return ok(true);
    if (command == "is_fullscreen" || command == "is_always_on_top") return ok(false);
    if (command == "get_all_windows") return ok(nlohmann::ordered_json::array({std::string(main_window_label)}));
    return std::nullopt;
}

std::optional<Reply> CorePlugins::event_command(const std::string& command, const nlohmann::json& args) {
    // Read before the command is matched, so even an unknown command is refused for a missing
    // event name first.
    auto event = string_arg(args, "event");
    if (!event) return missing_key(command, "event");
    if (command == "listen") return ok(m_events.listen(*event));
    if (command == "unlisten") {
        auto id = args.find("eventId");
        // Only integers stored as unsigned pass: 3 is accepted, while -1, 3.0 and "3" are refused
        // as a missing key. The tree built by read_json_quickly() keeps non-negative integers
        // unsigned, which this test relies on.
        if (id == args.end() || !id->is_number_unsigned()) return missing_key(command, "eventId");
        m_events.unlisten(*event, id->get<std::uint64_t>());
        return ok();
    }
    // Both commands emit alike, and no target is read from the arguments. An absent payload is
    // sent as null.
    if (command == "emit" || command == "emit_to") {
        auto payload = args.find("payload");
        m_services.emit(*event, payload == args.end() ? nlohmann::json(nullptr) : *payload);
        return ok();
    }
    return std::nullopt;
}

void CorePlugins::call_plugin(const std::string& group, const std::string& command, const nlohmann::json& args,
                              const AclDecision& decision, Responder respond) {
    std::optional<Reply> reply;
    if (group == "window") {
        reply = window_command(command, args);
    } else if (group == "event") {
        reply = event_command(command, args);
    } else if (group == "app") {
        if (command == "name") reply = ok(std::string(product_name));
        else if (command == "version") reply = ok(std::string(package_version));
        else if (command == "identifier") reply = ok(std::string(identifier));
        else if (command == "runtime_version") reply = ok(std::string(package_version));
        else if (command == "supports_multiple_windows") reply = ok(false);
        else if (command == "bundle_type") reply = ok(nullptr);
        else if (command == "register_listener" || command == "remove_listener") reply = ok();
    } else if (group == "opener" && command == "open_url") {
        // The order matters: open_url() runs only once the URL is present and the decision's scope
        // allows it. A decision without a scope refuses every URL.
        auto url = string_arg(args, "url");
        if (!url) reply = missing_key(command, "url");
        else if (!decision.scope || !scope_allows_url(*decision.scope, *url)) reply = refusal(url_refusal(*url));
        else if (VoidResult opened = m_services.open_url(*url); !opened) reply = refusal(opened.error().message());
        else reply = ok();
    } else if (group == "resources" && command == "close") {
        reply = ok();
    }
    // Still empty for an unknown group or command, such as "Command plugin:window|foo not
    // implemented".
    if (!reply) reply = refusal("Command plugin:" + group + "|" + command + " not implemented");
    respond(std::move(*reply));
}

}  // namespace qh::host
