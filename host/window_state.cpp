/*
 * Keeps each window's last normal size and position, and moves these records between memory and a
 * JSON file. Loading drops what it cannot use piece by piece, so one bad entry does not cost the
 * others; saving writes a complete new file before replacing the old one.
 */
#include "window_state.hpp"

#include <fstream>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

namespace qh::host {

namespace fs = std::filesystem;

void track_window(WindowRecord& record, const WindowGeometry& g) {
    record.maximized = g.maximized;
    // Only the maximised flag changes in these states, so the record still holds the size and
    // place to return to.
    if (g.maximized || g.minimized) return;
    // A report of 0 by 0 at 10, 20 keeps the old size but still takes the position.
    if (g.width > 0 && g.height > 0) {
        record.width = g.width;
        record.height = g.height;
    }
    record.x = g.x;
    record.y = g.y;
}

WindowStates load_window_states(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::stringstream text;
    text << in.rdbuf();
    nlohmann::json doc = nlohmann::json::parse(text.str(), nullptr, false);
    WindowStates states;
    if (!doc.is_object()) return states;
    for (const auto& [label, value] : doc.items()) {
        if (!value.is_object()) continue;
        WindowRecord record;
        // A missing key and a value that is not an integer, such as 10.5 or "10", both count as
        // absent.
        auto number = [&](const char* key) -> std::optional<int> {
            auto it = value.find(key);
            if (it == value.end() || !it->is_number_integer()) return std::nullopt;
            return it->get<int>();
        };
        record.width = number("width");
        record.height = number("height");
        // Width and height stand or fall together: 1440 with no height reads as 1440 and 0, and
        // both are dropped.
        if (record.width.value_or(0) <= 0 || record.height.value_or(0) <= 0) record.width = record.height = std::nullopt;
        record.x = number("x");
        record.y = number("y");
        // Unlike sizes, zero and negative coordinates are valid, so only a missing half drops the
        // pair.
        if (!record.x || !record.y) record.x = record.y = std::nullopt;
        auto max = value.find("maximized");
        record.maximized = max != value.end() && max->is_boolean() && max->get<bool>();
        states[label] = record;
    }
    return states;
}

VoidResult save_window_states(const fs::path& file, const WindowStates& states) {
    // The ordered type writes keys in the order they are set below; the labels come sorted from
    // the map.
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    for (const auto& [label, r] : states) {
        nlohmann::ordered_json entry = nlohmann::ordered_json::object();
        if (r.width && r.height) {
            entry["width"] = *r.width;
            entry["height"] = *r.height;
        }
        if (r.x && r.y) {
            entry["x"] = *r.x;
            entry["y"] = *r.y;
        }
        entry["maximized"] = r.maximized;
        doc[label] = entry;
    }
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec) return AppError::storage("Dateisystem: " + ec.message());
    fs::path tmp = file;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << doc.dump(2);
        if (!out) return AppError::storage("Dateisystem: " + tmp.filename().string() + " nicht schreibbar");
    }
    fs::rename(tmp, file, ec);
    if (ec) return AppError::storage("Dateisystem: " + ec.message());
    return {};
}

}  // namespace qh::host
