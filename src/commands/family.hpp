// What the header of a command family declares its records and bodies with: results, JSON
// values, texts and lists, and the app state and the command table, only declared.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/result.hpp"

namespace qh::state {
struct AppState;
}  // namespace qh::state

namespace qh::commands {
class CommandTable;
}  // namespace qh::commands
