// The commands of cloud projects that speak with the service: the collaboration ticket, the
// deletion of a screenplay's shared document, unlinking and removal, and the team move. Each
// body reads the session and (where a project is named) checks its link before it sends one
// request; ids go into addresses only in their canonical form.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/mod.hpp"
#include "state/app_state.hpp"

namespace qh::commands {

struct CloudDocumentInput {
    std::string project_id;
    std::string document_id;
};

// {projectId, documentId} or the array of these two ("struct CloudDocumentInput").
Result<CloudDocumentInput> read_cloud_document_input(const nlohmann::json& value);

Result<nlohmann::ordered_json> cloud_ticket(state::AppState& state);
Result<nlohmann::ordered_json> cloud_delete_document(state::AppState& state, const CloudDocumentInput& input);
CommandResult cloud_unlink(state::AppState& state, const std::string& project_id);
CommandResult cloud_remove(state::AppState& state, const std::string& project_id);
Result<nlohmann::ordered_json> cloud_move_to_team(state::AppState& state, const std::string& project_id,
                                                  const std::optional<std::string>& team_id);

}  // namespace qh::commands
