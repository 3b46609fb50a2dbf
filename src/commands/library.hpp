// The library listing: every project the library index knows, most recently used first, with a
// flag for a project file that is missing from the projects folder. Reads the index alone (no
// project file is opened) and holds "Bibliothek" for the query and every file test.
#pragma once

#include <nlohmann/json.hpp>

#include "commands/mod.hpp"
#include "lib/result.hpp"
#include "state/app_state.hpp"

namespace qh::commands {

// [{"id","title","kind","createdAt","updatedAt","lastOpenedAt","stats","missing","cloudOwnerId"}, …]
Result<nlohmann::ordered_json> library_list_projects(state::AppState& state);
// The same answer as ready text: the body the table runs for library_list_projects.
CommandResult library_list_projects_text(state::AppState& state);

// Enters library_list_projects in the dispatcher's table (blocking pool, no arguments).
void register_library_commands(CommandTable& table);

}  // namespace qh::commands
