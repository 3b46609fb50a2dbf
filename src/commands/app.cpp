/*
 * Copies facts about the running app from AppState into an ordered JSON object, whose insertion
 * order is the key order of the reply.
 */
#include "commands/app.hpp"

#include "commands/mod.hpp"
#include "lib/utf8.hpp"

namespace qh::commands {

std::string path_to_text(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

Result<nlohmann::ordered_json> app_info(state::AppState& state) {
    nlohmann::ordered_json reply = nlohmann::ordered_json::object();
    reply["version"] = state.version;
    // Folder names may hold bytes that are not UTF-8, and the JSON library by default throws on
    // those when dumping.
    reply["libraryDir"] = path_to_text(state.paths.library_dir);
    reply["projectsDir"] = path_to_text(state.paths.projects_dir);
    reply["legacyLibraryPending"] = state.legacy_library_pending;
    // The page tells it in the interface's language.
    reply["diskFullAtStart"] = state.disk_full_at_start;
    return reply;
}

void register_app_commands(CommandTable& table) {
    table.add("app_info", CommandKind::Task, app_info, arg::state());
}

}  // namespace qh::commands
