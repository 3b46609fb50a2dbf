// The program's built-in description of itself: identity, the main window, the page's
// content-security policy and the names of the asset scheme. Constants only; safe anywhere.
#pragma once

#include <string>
#include <string_view>

namespace qh::host {

inline constexpr std::string_view product_name = "Quillhaven";
inline constexpr std::string_view identifier = "net.quillhaven.desktop";
inline constexpr std::string_view package_version = QH_VERSION;
inline constexpr std::string_view package_description = "Desktop screenwriting application";

// The main window.
inline constexpr std::string_view main_window_label = "main";
inline constexpr std::string_view main_window_title = "Quillhaven";
inline constexpr int main_window_width = 1440;
inline constexpr int main_window_height = 900;
inline constexpr int main_window_min_width = 1024;
inline constexpr int main_window_min_height = 640;
inline constexpr unsigned char background_rgb[3] = {0x14, 0x13, 0x11};
inline constexpr std::string_view start_path = "index.html";

// The app origin: the embedded interface is served under this scheme and host.
inline constexpr std::string_view asset_scheme = "quillhaven";
inline constexpr std::string_view asset_host = "localhost";
std::string app_origin();  // "quillhaven://localhost"

// The service's WebSocket origin (a deployment value, set at build time).
#ifndef QH_SERVICE_WS_ORIGIN
#define QH_SERVICE_WS_ORIGIN "wss://api.quillhaven.net"
#endif
inline constexpr std::string_view service_ws_origin = QH_SERVICE_WS_ORIGIN;

// The delivered page's policy: ten directives joined by "; ".
std::string content_security_policy();
// The policy of the development server address "http://localhost:1420/".
std::string development_content_security_policy();
inline constexpr std::string_view development_url = "http://localhost:1420/";

// Log and window-state names.
inline constexpr std::string_view window_state_file_name = ".window-state.json";
inline constexpr unsigned window_state_flags = 7;  // size | position | maximised

}  // namespace qh::host
