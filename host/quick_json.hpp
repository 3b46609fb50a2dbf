// A fast reader for the page's large messages (a save carries the whole script): the text is
// parsed with simdjson and the tree built as the JSON library's own. It answers nullopt for
// every text it does not take (invalid ones, numbers out of range, raw control characters),
// and the caller then parses with the JSON library, so both readers give the same result.
// The caller bounds the nesting first. Safe from any thread.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qh::host {

std::optional<nlohmann::json> read_json_quickly(std::string_view text);

}  // namespace qh::host
