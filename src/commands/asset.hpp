// The image store: every image of a project is kept once in the project file's table `assets`
// under the lower-case hex SHA-256 of its bytes. `asset_put` stores a JPEG or PNG of at most
// 12 MiB and answers its id; `asset_load` answers an image by its id. Rows are never changed or
// deleted here (a second put of the same bytes leaves the first row as it is), the project's
// time stamp and the library index are not touched.
// Both commands open the project and hold its "Projekt" lock for their whole work; any thread
// may call them (they run on the blocking pool). Oversized payloads are refused before decoding.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/result.hpp"
#include "state/app_state.hpp"
#include "storage/connection.hpp"

namespace qh::commands {

class CommandTable;

inline constexpr std::size_t asset_max_base64_chars = 16777223;  // base64 of 12 MiB, plus 7
inline constexpr std::size_t asset_max_bytes = 12582912;         // 12 MiB, inclusive

inline constexpr std::string_view asset_too_large_text = "Das Bild ist zu groß (höchstens 12 MB).";
inline constexpr std::string_view asset_not_encoded_text = "Das Bild ist nicht gültig kodiert.";
inline constexpr std::string_view asset_empty_or_large_text = "Das Bild ist leer oder zu groß (höchstens 12 MB).";
inline constexpr std::string_view asset_wrong_kind_text = "Nur JPEG- und PNG-Bilder werden gespeichert.";
inline constexpr std::string_view asset_invalid_id_prefix = "Ungültige Bild-ID: ";
inline constexpr std::string_view asset_not_found_text = "Das Bild gibt es in diesem Projekt nicht.";

// 64 lower-case hex digits of a SHA-256 digest, high nibble first.
std::string sha256_hex(const std::array<std::uint8_t, 32>& digest);
// SHA-256 of `bytes`.
std::array<std::uint8_t, 32> sha256(std::string_view bytes);

struct PutAssetInput {
    std::string project_id;
    std::string mime;
    std::string data;
};

// Reader of the "input" argument: all three fields required.
Result<PutAssetInput> read_put_asset_input(const nlohmann::json& value);

// The bodies after the project is opened and locked (exposed for tests).
Result<nlohmann::ordered_json> asset_put_locked(storage::Connection& conn, const PutAssetInput& input, std::int64_t now);
Result<nlohmann::ordered_json> asset_load_locked(storage::Connection& conn, std::string_view asset_id);

// {"id"} and {"mime", "data"}.
Result<nlohmann::ordered_json> asset_put(state::AppState& state, PutAssetInput input);
Result<nlohmann::ordered_json> asset_load(state::AppState& state, std::string project_id, std::string asset_id);

void register_asset_commands(CommandTable& table);

}  // namespace qh::commands
