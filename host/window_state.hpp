// The window-state plugin's record and file (flags 7: size, position, maximised state).
//
// ".window-state.json" holds one object per window label:
// {"main": {"width": 1440, "height": 900, "x": 10, "y": 20, "maximized": false}}
// A size is taken only while the window is neither maximised nor minimised and both sides are
// above zero; a position only while it is neither maximised nor minimised. Visibility is never
// kept. Plain data; the owner serialises access (the main thread in the desktop host).
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "lib/result.hpp"

namespace qh::host {

struct WindowRecord {
    std::optional<int> width, height;
    std::optional<int> x, y;
    bool maximized {false};

    bool operator==(const WindowRecord&) const = default;
};

struct WindowGeometry {
    int width {0}, height {0}, x {0}, y {0};
    bool maximized {false}, minimized {false};
};

// Updates `record` from what the window reports, by the rule above.
void track_window(WindowRecord& record, const WindowGeometry& geometry);

using WindowStates = std::map<std::string, WindowRecord>;

// A missing or unreadable file gives an empty map (the window opens with its defaults).
WindowStates load_window_states(const std::filesystem::path& file);
// Written to a temporary file and renamed over the old one.
VoidResult save_window_states(const std::filesystem::path& file, const WindowStates& states);

}  // namespace qh::host
