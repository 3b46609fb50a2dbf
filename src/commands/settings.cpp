/*
 * Stores and returns settings as JSON text, one table row per key. A write takes its time stamp,
 * locks the library, checks the key, brings the value into canonical text, checks its size and
 * then inserts or replaces the row. A read takes the same lock and rebuilds one object from the
 * rows, skipping those whose text cannot be used, so one damaged setting does not hide the others.
 */
#include "commands/settings.hpp"

#include "commands/mod.hpp"
#include "lib/ascii.hpp"
#include "lib/clock.hpp"
#include "lib/json_depth.hpp"
#include "lib/log.hpp"
#include "lib/utf8.hpp"

namespace qh::commands {

namespace {

constexpr std::string_view library_log_target = "app_lib::storage::library";
constexpr std::string_view invalid_key_prefix = "Ungültiger Einstellungsschlüssel: ";

bool is_key_char(char c) {
    return is_ascii_alnum(c) || c == '-' || c == '.' || c == '_';
}

}  // namespace

// Length is counted in bytes. "editor.font-size" passes with 16, while "größe" fails at the first
// byte of its "ö".
bool is_settings_key(std::string_view key) {
    if (key.empty() || key.size() > settings_key_max_bytes) return false;
    for (char c : key)
        if (!is_key_char(c)) return false;
    return true;
}

Result<std::string> canonical_json_text(const nlohmann::json& value) {
    // nlohmann::json keeps object members in a std::map: ascending byte order, one per key.
    try {
        // -1 means no line breaks or indentation, `false` keeps non-ASCII unescaped, and `strict`
        // throws on invalid UTF-8 instead of altering the text. {"b":1,"a":2} is stored as
        // {"a":2,"b":1}.
        return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::exception& e) {
        return json_error_to_app_error(e.what());
    }
}

Result<nlohmann::ordered_json> read_settings(storage::Connection& conn) {
    storage::Statement stmt = QH_TRY(conn.prepare("SELECT key, value_json FROM settings ORDER BY key"));
    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    while (QH_TRY(stmt.step())) {
        std::string key = QH_TRY(stmt.column_text(0));
        std::string text = QH_TRY(stmt.column_text(1));
        // Runs on the raw text before parsing, so a value nested too deeply is never built.
        if (json_too_deep(text)) {
            log_warn(library_log_target, "Einstellung " + key + " ist beschädigt und wird ignoriert: " +
                                             std::string(json_too_deep_text));
            continue;
        }
        nlohmann::json value;
        try {
            value = nlohmann::json::parse(text);
        } catch (const nlohmann::json::exception& e) {
            log_warn(library_log_target,
                     "Einstellung " + key + " ist beschädigt und wird ignoriert: " + std::string(e.what()));
            continue;
        }
        // The ordered map keeps the query's key order, while members inside a value were already
        // sorted by the parse into plain `json`.
        map[key] = nlohmann::ordered_json(value);
    }
    return map;
}

Result<nlohmann::ordered_json> settings_get_all(state::AppState& state) {
    auto library = QH_TRY(state::lock_library(state));
    return read_settings(*library);
}

Result<nlohmann::ordered_json> settings_set_at(state::AppState& state, const std::string& key, const nlohmann::json& value,
                                               std::int64_t now) {
    // Locking comes first, so a failed lock is reported ahead of a bad key or value.
    auto library = QH_TRY(state::lock_library(state));
    if (!is_settings_key(key))
        return AppError::invalid_input(std::string(invalid_key_prefix) + utf8_prefix(key, settings_key_max_bytes));
    std::string text = QH_TRY(canonical_json_text(value));
    // Measures the stored text, quotes included: a string of 65,534 ASCII letters just fits.
    if (text.size() > settings_value_max_bytes)
        return AppError::invalid_input("Einstellung " + key + " ist zu groß.");
    // `excluded` is the row that could not be inserted, so an existing key takes over the new
    // value and time.
    storage::Statement stmt = QH_TRY(library->prepare(
        "INSERT INTO settings (key, value_json, updated_at) VALUES (?1, ?2, ?3) "
        "ON CONFLICT (key) DO UPDATE SET value_json = excluded.value_json, updated_at = excluded.updated_at"));
    QH_TRY(stmt.bind(1, key));
    QH_TRY(stmt.bind(2, text));
    QH_TRY(stmt.bind(3, now));
    QH_TRY(stmt.run());
    return nlohmann::ordered_json(nullptr);
}

Result<nlohmann::ordered_json> settings_set(state::AppState& state, std::string key, nlohmann::json value) {
    // `updated_at` thus records when the command began; a call that waits longer for the lock can
    // write last with an earlier time.
    std::int64_t now = now_ms();
    return settings_set_at(state, key, value, now);
}

void register_settings_commands(CommandTable& table) {
    table.add("settings_get_all", CommandKind::Blocking, settings_get_all, arg::state());
    table.add("settings_set", CommandKind::Blocking, settings_set, arg::state(), arg::string("key"), arg::any("value"));
}

}  // namespace qh::commands
