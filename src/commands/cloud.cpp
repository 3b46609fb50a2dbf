#include "commands/cloud.hpp"

#include "cloud/frame.hpp"
#include "lib/clock.hpp"
#include "lib/ids.hpp"
#include "storage/project/cloud/record_reader.hpp"

namespace qh::commands {

namespace {

namespace reader = storage::cloud;

constexpr reader::FieldSpec document_input_fields[] = {{"projectId"}, {"documentId"}};
constexpr reader::RecordSpec document_input_spec {"CloudDocumentInput", document_input_fields};

VoidResult set_document_input(CloudDocumentInput& r, std::size_t i, const nlohmann::json& v) {
    if (i == 0) r.project_id = QH_TRY(reader::read_text(v, document_input_fields[0].key));
    else r.document_id = QH_TRY(reader::read_text(v, document_input_fields[1].key));
    return {};
}

bool accepted(std::uint16_t status, std::initializer_list<std::uint16_t> statuses) {
    for (std::uint16_t s : statuses)
        if (s == status) return true;
    return false;
}

// One request on a project the signed-in account owns, with its accepted statuses.
VoidResult project_request(state::AppState& state, const std::string& project_id, const std::string& method,
                           const std::string& path_after_id, std::initializer_list<std::uint16_t> statuses,
                           const std::optional<nlohmann::ordered_json>& body = std::nullopt) {
    cloud::CloudSession session = QH_TRY(cloud::require_cloud_session(state));
    QH_TRY(cloud::check_cloud_link(state, project_id, session.account.id));
    QH_TRY(cloud::check_address_id(project_id));
    account::ApiClient client = cloud::cloud_client(state, session);
    account::HttpRequest request = cloud::cloud_request(client, method, "/api/projects/" + project_id + path_after_id);
    account::HttpResponse response =
        body ? QH_TRY(cloud::send_cloud_json(client, std::move(request), *body)) : QH_TRY(cloud::send_cloud(client, request));
    if (!accepted(response.status, statuses)) return cloud::cloud_status_error(response.status, response);
    return {};
}

}  // namespace

Result<CloudDocumentInput> read_cloud_document_input(const nlohmann::json& value) {
    return reader::read_record<CloudDocumentInput>(value, document_input_spec, set_document_input);
}

Result<nlohmann::ordered_json> cloud_ticket(state::AppState& state) {
    cloud::CloudSession session = QH_TRY(cloud::require_cloud_session(state));
    account::ApiClient client = cloud::cloud_client(state, session);
    account::HttpResponse response = QH_TRY(cloud::send_cloud(client, cloud::cloud_request(client, "POST", "/api/sync/ticket")));
    if (response.status != 200) return cloud::cloud_status_error(response.status, response);
    nlohmann::json answer = QH_TRY(cloud::read_json_answer(response));
    if (!answer.is_object()) return account::unreadable_answer("invalid type: expected struct TicketResponse");
    auto ticket = answer.find("ticket");
    if (ticket == answer.end()) return account::unreadable_answer("missing field `ticket`");
    if (!ticket->is_string()) return account::unreadable_answer("invalid type: expected a string for `ticket`");
    return nlohmann::ordered_json(ticket->get<std::string>());
}

Result<nlohmann::ordered_json> cloud_delete_document(state::AppState& state, const CloudDocumentInput& input) {
    cloud::CloudSession session = QH_TRY(cloud::require_cloud_session(state));
    QH_TRY(cloud::check_cloud_link(state, input.project_id, session.account.id));
    if (!is_canonical_uuid(input.document_id)) return invalid_id_error(input.document_id);
    QH_TRY(cloud::check_address_id(input.project_id));
    account::ApiClient client = cloud::cloud_client(state, session);
    account::HttpResponse response = QH_TRY(cloud::send_cloud(
        client, cloud::cloud_request(client, "DELETE", "/api/projects/" + input.project_id + "/docs/document:" + input.document_id)));
    if (!accepted(response.status, {204, 404})) return cloud::cloud_status_error(response.status, response);
    return nlohmann::ordered_json(nullptr);
}

CommandResult cloud_unlink(state::AppState& state, const std::string& project_id) {
    storage::ProjectStructure structure = QH_TRY(cloud::unlink_cloud_project(state, project_id, now_ms()));
    return CommandResult::text(storage::serialize_project_structure(structure));
}

CommandResult cloud_remove(state::AppState& state, const std::string& project_id) {
    QH_TRY(project_request(state, project_id, "DELETE", "", {204, 404}));
    storage::ProjectStructure structure = QH_TRY(cloud::unlink_cloud_project(state, project_id, now_ms()));
    return CommandResult::text(storage::serialize_project_structure(structure));
}

Result<nlohmann::ordered_json> cloud_move_to_team(state::AppState& state, const std::string& project_id,
                                                  const std::optional<std::string>& team_id) {
    nlohmann::ordered_json body = {{"teamId", team_id ? nlohmann::ordered_json(*team_id) : nlohmann::ordered_json(nullptr)}};
    QH_TRY(project_request(state, project_id, "POST", "/team", {204}, body));
    return nlohmann::ordered_json(nullptr);
}

void register_cloud_commands(CommandTable& table) {
    using K = CommandKind;
    table.add("cloud_ticket", K::Blocking, cloud_ticket, arg::state());
    table.add("cloud_delete_document", K::Blocking, cloud_delete_document, arg::state(),
              arg::input<CloudDocumentInput>("input", as_arg_reader(read_cloud_document_input)));
    table.add("cloud_unlink", K::Blocking, cloud_unlink, arg::state(), arg::string("projectId"));
    table.add("cloud_remove", K::Blocking, cloud_remove, arg::state(), arg::string("projectId"));
    table.add("cloud_move_to_team", K::Blocking, cloud_move_to_team, arg::state(), arg::string("projectId"),
              arg::optional_string("teamId"));
}

}  // namespace qh::commands
