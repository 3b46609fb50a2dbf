// The app_info command: version, library folders, the postponed take-over and whether the
// library was opened on a full disk, as the setup hook fixed them. Reads only immutable fields of AppState; takes no lock; never fails.
#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "lib/result.hpp"
#include "state/app_state.hpp"

namespace qh::commands {

class CommandTable;

// A path as text: valid UTF-8 runs copied, each invalid sequence one U+FFFD; nothing else changes.
std::string path_to_text(const std::filesystem::path& path);

// {"version","libraryDir","projectsDir","legacyLibraryPending","diskFullAtStart"} in this order.
Result<nlohmann::ordered_json> app_info(state::AppState& state);

void register_app_commands(CommandTable& table);

}  // namespace qh::commands
