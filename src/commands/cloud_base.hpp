// The commands of a cloud project's agreed structure: storing it (`project_set_cloud_base`),
// reading it back (`project_cloud_base`), and bringing the project file to a service structure
// (`project_apply_structure`). All run on the blocking pool under the project's lock.
#pragma once

#include <string>

#include "commands/mod.hpp"
#include "state/app_state.hpp"
#include "storage/project/cloud/structure.hpp"

namespace qh::commands {

// Null; refuses an unlinked project and a structure over the limits, and keeps the former base.
// The library index is not touched.
Result<nlohmann::ordered_json> project_set_cloud_base(state::AppState& state, const storage::cloud::CloudBaseInput& input);
// The stored structure in its written form, or null (no row, or a text that cannot be read).
CommandResult project_cloud_base(state::AppState& state, const std::string& project_id);
// The project's structure after the apply, read back from the file.
CommandResult project_apply_structure(state::AppState& state, const storage::cloud::ApplyStructureInput& input);

}  // namespace qh::commands
