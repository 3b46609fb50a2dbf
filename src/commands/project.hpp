// The project commands: opening and closing, creation, renaming, seasons and episodes, moving,
// the episode trash and the parallel drafts. Each body takes the application state and its
// already read input, runs on a blocking worker, and answers the project's whole structure as
// JSON (keys in the structure's order) or an AppError; project_close answers null.
//
// The input readers turn the request's parsed arguments into the inputs: a structured argument
// is an object (keys in any order, others ignored) or an array of its field values in field
// order; a missing field, null or a wrong JSON type is refused with a plain-text message.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/mod.hpp"
#include "lib/result.hpp"
#include "state/app_state.hpp"
#include "storage/project/create.hpp"
#include "storage/project/structure.hpp"

namespace qh::commands {

class CommandTable;

struct RenameInput {
    std::string project_id;
    storage::RenameTarget target;
    std::string title;
};

struct MoveEpisodeInput {
    std::string project_id;
    std::string episode_id;
    std::string season_id;
    std::uint32_t index {0};
};

struct EpisodeInput {
    std::string project_id;
    std::string episode_id;
};

struct CreateDraftInput {
    std::string project_id;
    std::string source_document_id;
    std::string name;
    std::string source_name;
    storage::NewDocument document;
    std::string state;  // standard base64 with padding
};

struct RenameDraftInput {
    std::string project_id;
    std::string document_id;
    std::string name;
};

struct DraftInput {
    std::string project_id;
    std::string document_id;
};

// ---- Input readers (a failure is the refusal text, as InvalidInput) ----

Result<storage::CreateProjectInput> read_create_project_input(const nlohmann::json& value);
Result<RenameInput> read_rename_input(const nlohmann::json& value);
Result<storage::AddSeasonInput> read_add_season_input(const nlohmann::json& value);
Result<storage::AddEpisodeInput> read_add_episode_input(const nlohmann::json& value);
Result<MoveEpisodeInput> read_move_episode_input(const nlohmann::json& value);
Result<EpisodeInput> read_episode_input(const nlohmann::json& value);
Result<CreateDraftInput> read_create_draft_input(const nlohmann::json& value);
Result<RenameDraftInput> read_rename_draft_input(const nlohmann::json& value);
Result<DraftInput> read_draft_input(const nlohmann::json& value);

// ---- Bodies ----

Result<nlohmann::ordered_json> project_open(state::AppState& state, const std::string& project_id);
// The same answer as ready text: the body the table runs for project_open.
CommandResult project_open_text(state::AppState& state, const std::string& project_id);
Result<nlohmann::ordered_json> project_close_command(state::AppState& state, const std::string& project_id);
Result<nlohmann::ordered_json> project_create(state::AppState& state, const storage::CreateProjectInput& input);
Result<nlohmann::ordered_json> project_rename(state::AppState& state, const RenameInput& input);
Result<nlohmann::ordered_json> project_add_season(state::AppState& state, const storage::AddSeasonInput& input);
Result<nlohmann::ordered_json> project_add_episode(state::AppState& state, const storage::AddEpisodeInput& input);
Result<nlohmann::ordered_json> project_move_episode(state::AppState& state, const MoveEpisodeInput& input);
Result<nlohmann::ordered_json> project_trash_episode(state::AppState& state, const EpisodeInput& input);
Result<nlohmann::ordered_json> project_restore_episode(state::AppState& state, const EpisodeInput& input);
Result<nlohmann::ordered_json> project_delete_episode(state::AppState& state, const EpisodeInput& input);
Result<nlohmann::ordered_json> project_create_draft(state::AppState& state, const CreateDraftInput& input);
Result<nlohmann::ordered_json> project_rename_draft(state::AppState& state, const RenameDraftInput& input);
Result<nlohmann::ordered_json> project_promote_draft(state::AppState& state, const DraftInput& input);
Result<nlohmann::ordered_json> project_delete_draft(state::AppState& state, const DraftInput& input);

// Enters the fourteen project commands in the dispatcher's table (all run on the blocking pool).
void register_project_commands(CommandTable& table);

}  // namespace qh::commands
