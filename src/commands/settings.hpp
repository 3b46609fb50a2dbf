// Settings commands: one JSON value per key in the library index's `settings` table.
// Keys are 1 to 100 bytes of ASCII letters, digits, "-", "." and "_"; a value is stored as its
// canonical compact JSON text (object members in ascending byte order at every depth, no
// white space, non-ASCII kept as UTF-8) of at most 65,536 bytes. Both commands run on the
// blocking pool and hold "Bibliothek" for the whole of their work.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/result.hpp"
#include "state/app_state.hpp"
#include "storage/connection.hpp"

namespace qh::commands {

class CommandTable;

inline constexpr std::size_t settings_key_max_bytes = 100;
inline constexpr std::size_t settings_value_max_bytes = 65536;

bool is_settings_key(std::string_view key);
// The stored form of a value; Storage "JSON: …" when the writer fails.
Result<std::string> canonical_json_text(const nlohmann::json& value);

// Every row whose value parses, key -> value, keys in byte order. A row that does not parse is
// logged at Warn ("app_lib::storage::library") and left out; a column that is not text fails
// the whole read. The caller holds "Bibliothek".
Result<nlohmann::ordered_json> read_settings(storage::Connection& conn);

Result<nlohmann::ordered_json> settings_get_all(state::AppState& state);
// `now` is taken before the lock is waited for.
Result<nlohmann::ordered_json> settings_set_at(state::AppState& state, const std::string& key, const nlohmann::json& value,
                                               std::int64_t now);
Result<nlohmann::ordered_json> settings_set(state::AppState& state, std::string key, nlohmann::json value);

void register_settings_commands(CommandTable& table);

}  // namespace qh::commands
