// The commands of cloud projects that speak with the service: the collaboration ticket, the
// deletion of a screenplay's shared document, unlinking and removal, and the team move. Each
// body reads the session and (where a project is named) checks its link before it sends one
// request; ids go into addresses only in their canonical form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "account/http.hpp"
#include "commands/mod.hpp"
#include "state/app_state.hpp"
#include "storage/project/structure.hpp"

namespace qh::commands {

struct CloudDocumentInput {
    std::string project_id;
    std::string document_id;
};

// {projectId, documentId} or the array of these two ("struct CloudDocumentInput").
Result<CloudDocumentInput> read_cloud_document_input(const nlohmann::json& value);

inline constexpr std::string_view command_log_target = "app_lib::commands::cloud";
inline constexpr std::size_t wanted_images_limit = 5000;
inline constexpr std::string_view too_many_images_text = "Zu viele Bilder auf einmal.";
inline constexpr std::string_view old_project_id_text = "Dieses Projekt kann nicht in die Cloud (alte Projekt-ID).";
inline constexpr std::string_view cloud_image_invalid_text = "Das Bild aus der Cloud ist kein gültiges JPEG- oder PNG-Bild.";
// A downloaded body past the answer limit of 13 MiB.
inline constexpr std::string_view cloud_image_too_large_text = "Das Bild aus der Cloud ist zu groß (mehr als 13 MB).";
inline constexpr std::string_view cloud_image_wrong_id_text = "Das Bild aus der Cloud passt nicht zu seiner ID.";

struct SyncAssetsInput {
    std::string project_id;
    std::vector<std::string> wanted;
};

// {projectId, wanted} or the array of these two ("struct SyncAssetsInput"); `wanted` a list of texts.
Result<SyncAssetsInput> read_sync_assets_input(const nlohmann::json& value);

// The overview of the signed-in account, read strictly and written compactly.
CommandResult cloud_overview(state::AppState& state);

// The project's title from its file (the project's lock held only for the read).
Result<std::string> read_project_title(state::AppState& state, std::string_view project_id, std::int64_t now);
inline constexpr std::string_view registered_other_project_text = "nennt ein anderes Projekt: ";

// The service's answer to a registration, which must name the project: one JSON object of at
// most 10 MiB (or the array of its one value) whose "id" is the project id. Anything else,
// an HTML page of a proxy, an empty body, another id, is Internal "Antwort des Servers: " with
// what was wrong; the project then counts as not registered.
VoidResult check_registration(const account::HttpResponse& response, std::string_view project_id);
// Registers the project with the service: 200 or 201 with an answer that names the project.
VoidResult create_cloud_project(std::string_view version, std::string_view token, const std::string& project_id,
                                const std::string& title, const std::optional<std::string>& team_id);
// Writes the link row, refreshes the library row (no last-opened time) and reads the structure,
// all under the project's lock.
Result<storage::ProjectStructure> link_cloud_project(state::AppState& state, std::string_view project_id,
                                                     std::string_view owner_id, std::int64_t linked_at);
// Makes a project of this device a cloud project of the signed-in account; for one already
// linked to it, only its structure.
CommandResult cloud_upload(state::AppState& state, const std::string& project_id, const std::optional<std::string>& team_id);

// Sends every image not yet on the service, then fetches the wanted ones the file lacks.
Result<nlohmann::ordered_json> cloud_sync_assets(state::AppState& state, const SyncAssetsInput& input);

Result<nlohmann::ordered_json> cloud_ticket(state::AppState& state);
Result<nlohmann::ordered_json> cloud_delete_document(state::AppState& state, const CloudDocumentInput& input);
CommandResult cloud_unlink(state::AppState& state, const std::string& project_id);
CommandResult cloud_remove(state::AppState& state, const std::string& project_id);
Result<nlohmann::ordered_json> cloud_move_to_team(state::AppState& state, const std::string& project_id,
                                                  const std::optional<std::string>& team_id);

}  // namespace qh::commands
