/*
 * Decides which plugin commands a call may use and words the refusals. The full name is looked up
 * in a sorted table built once, and the call must then be local and come from the window labelled
 * "main"; failing either test gives the default decision. Opening a URL is granted with a scope
 * attached, but the decision does not look at the URL: the caller has to pass both to
 * scope_allows_url. One glob matcher serves the window label and the URL patterns.
 */
#include "acl.hpp"

#include <algorithm>

namespace qh::host {

namespace {

struct Group {
    std::string_view name;
    std::vector<std::string_view> commands;
};

std::vector<std::string> build_table() {
    const std::vector<Group> groups = {
        // "runtime_version" is the host's own version query (the framework's, not the program's).
        {"app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
                 "supports_multiple_windows", "runtime_version", "version"}},
        {"event", {"emit", "emit_to", "listen", "unlisten"}},
        {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
        {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
                  "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
                  "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
                  "set_text", "text"}},
        {"opener", {"open_url"}},
        {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
                  "resolve_directory"}},
        {"resources", {"close"}},
        {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
                  "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
                  "set_visible"}},
        {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
        {"window", {"activity_name", "available_monitors", "current_monitor", "cursor_position", "destroy",
                    "get_all_windows", "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top",
                    "is_closable", "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable",
                    "is_maximized", "is_minimizable", "is_minimized", "is_resizable", "is_visible",
                    "monitor_from_point", "outer_position", "outer_size", "primary_monitor", "scale_factor",
                    "scene_identifier", "set_focus", "set_theme", "set_title", "show", "theme", "title",
                    "unminimize"}},
    };
    std::vector<std::string> keys;
    for (const auto& g : groups) {
        for (auto c : g.commands) {
            // Builds the full name that callers look up, for example "plugin:window|show".
            keys.push_back("plugin:" + std::string(g.name) + "|" + std::string(c));
        }
    }
    // check_plugin_command searches with binary_search, which needs this order; the groups above
    // can therefore be listed in any order.
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Must stay equal to the key that build_table makes for open_url. If the two differed, the command
// would be granted without its scope.
constexpr std::string_view opener_key = "plugin:opener|open_url";

}  // namespace

const std::vector<std::string>& granted_plugin_commands() {
    // Built on the first call, which C++ makes thread-safe for a local static, and kept until the
    // program ends, so the returned reference stays valid.
    static const std::vector<std::string> table = build_table();
    return table;
}

AclDecision check_plugin_command(std::string_view full_name, const CallOrigin& origin) {
    const auto& table = granted_plugin_commands();
    if (!std::binary_search(table.begin(), table.end(), full_name)) return {};
    // A pattern without "*" matches only the identical text, so "main2" and an empty label are
    // both turned down.
    if (!origin.local || !glob_match("main", origin.window_label)) return {};
    AclDecision decision {true, std::nullopt};
    if (full_name == opener_key) decision.scope = CommandScope {{"http://*", "https://*"}, {}};
    return decision;
}

std::string acl_refusal(std::string_view full_name) {
    return "Command " + std::string(full_name) + " not allowed by ACL";
}

std::string not_found_refusal(std::string_view name) { return "Command " + std::string(name) + " not found"; }

bool glob_match(std::string_view pattern, std::string_view text) {
    // Iterative match with one backtrack point per "*".
    std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        // The star is tested before the literal comparison. Otherwise a "*" in the text would use
        // up the pattern's star as a plain character, and "*" would fail on "*a".
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            // Lets the last star take one more character and tries again behind it. For "*ab" on
            // "aab", the "b" fails at index 1, the star takes the first "a", and "ab" then matches
            // the rest. Earlier stars need no second try, since the last one can take any text.
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // The text is used up here; a pattern with characters left over does not match, as with "main"
    // on "mai".
    return p == pattern.size();
}

bool scope_allows_url(const CommandScope& scope, std::string_view url) {
    // Deny patterns come first, so a URL that matches both lists is refused.
    for (const auto& d : scope.deny_urls)
        if (glob_match(d, url)) return false;
    for (const auto& a : scope.allow_urls)
        if (glob_match(a, url)) return true;
    return false;
}

std::string url_refusal(std::string_view url) { return "Not allowed to open url " + std::string(url); }

}  // namespace qh::host
