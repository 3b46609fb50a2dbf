// The page script of the bridge (host/bridge.js, compiled in) and its instantiation.
#pragma once

#include <string>
#include <string_view>

namespace qh::host {

extern const std::string_view bridge_script_source;

// The script with its configuration applied: transport "webkit" or "http".
std::string bridge_script(std::string_view key, std::string_view transport);

}  // namespace qh::host
