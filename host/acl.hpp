// Permissions of the page's plugin commands ("plugin:<group>|<command>").
//
// The table is fixed: 99 granted commands, each for the window label "main" and for the
// program's own content only; `plugin:opener|open_url` carries scope 1 (http://*, https://*).
// Refusal texts are the framework's: "Command <name> not allowed by ACL". Names without the
// "plugin:" prefix are not checked here. Immutable; callable from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qh::host {

struct CommandScope {
    std::vector<std::string> allow_urls;  // glob patterns: "*" matches any run, "/" included
    std::vector<std::string> deny_urls;
};

struct CallOrigin {
    std::string window_label;  // the calling window's label
    bool local {false};        // the call comes from the app origin's top frame
};

struct AclDecision {
    bool allowed {false};
    std::optional<CommandScope> scope;
};

// The 99 granted keys in ascending order.
const std::vector<std::string>& granted_plugin_commands();

// Looks `full_name` ("plugin:window|show") up for a call from `origin`.
AclDecision check_plugin_command(std::string_view full_name, const CallOrigin& origin);

std::string acl_refusal(std::string_view full_name);      // "Command … not allowed by ACL"
std::string not_found_refusal(std::string_view name);     // "Command … not found"

// Glob match where "*" matches any run of characters.
bool glob_match(std::string_view pattern, std::string_view text);

// The opener's scope check: allowed when some allow pattern matches and no deny pattern does.
bool scope_allows_url(const CommandScope& scope, std::string_view url);
std::string url_refusal(std::string_view url);            // "Not allowed to open url …"

}  // namespace qh::host
