#include "commands/proof.hpp"

#include <algorithm>
#include <array>

#include "account/http.hpp"
#include "commands/file.hpp"
#include "commands/mod.hpp"
#include "commands/proof_records.hpp"
#include "lib/ids.hpp"
#include "lib/utf8.hpp"
#include "server/reply.hpp"
#include "state/app_state.hpp"

namespace qh::commands {
namespace {

using nlohmann::ordered_json;
using server::Field;

constexpr std::array<Field, 5> stamp_input_fields {{{"projectId"}, {"documentId"}, {"hash"}, {"words"}, {"characters"}}};
constexpr std::array<Field, 4> proof_input_fields {{{"projectId"}, {"documentId"}, {"title", false}, {"showName"}}};

constexpr std::string_view stamps_path = "/api/proof/stamps";
constexpr std::string_view proofs_path = "/api/proof/proofs";

const server::CallRules creating {{200, 201}, proof_rate_limited_text};
const server::CallRules reading {{200}, proof_rate_limited_text};
const server::CallRules deleting {{200, 204}, proof_rate_limited_text};

bool is_fingerprint(std::string_view hash) {
    return hash.size() == fingerprint_length &&
           std::all_of(hash.begin(), hash.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string script_query(std::string_view project_id, std::string_view document_id) {
    return "?projectId=" + std::string(project_id) + "&documentId=" + std::string(document_id);
}

}  // namespace

Result<StampInput> read_stamp_input(const nlohmann::json& value) {
    auto f = QH_TRY(server::record_fields(value, "StampInput", stamp_input_fields));
    StampInput input;
    input.project_id = QH_TRY(server::text_field(*f[0], "projectId"));
    input.document_id = QH_TRY(server::text_field(*f[1], "documentId"));
    input.hash = QH_TRY(server::text_field(*f[2], "hash"));
    input.words = QH_TRY(server::count_field(*f[3], "words"));
    input.characters = QH_TRY(server::count_field(*f[4], "characters"));
    return input;
}

Result<ProofInput> read_proof_input(const nlohmann::json& value) {
    auto f = QH_TRY(server::record_fields(value, "ProofInput", proof_input_fields));
    ProofInput input;
    input.project_id = QH_TRY(server::text_field(*f[0], "projectId"));
    input.document_id = QH_TRY(server::text_field(*f[1], "documentId"));
    input.title = QH_TRY(server::optional_text_field(f[2], "title"));
    input.show_name = QH_TRY(server::flag_field(*f[3], "showName"));
    return input;
}

VoidResult check_proof_ids(std::string_view project_id, std::string_view document_id) {
    if (!server::is_service_id(project_id, proof_id_max_bytes)) return invalid_id_error(project_id);
    if (!server::is_service_id(document_id, proof_id_max_bytes)) return invalid_id_error(document_id);
    return {};
}

Result<ordered_json> proof_stamp(state::AppState& state, StampInput input) {
    auto client = QH_TRY(account::require_session(state.version));
    QH_TRY(check_proof_ids(input.project_id, input.document_id));
    if (!is_fingerprint(input.hash) || input.words > stamp_count_limit || input.characters > stamp_count_limit)
        return AppError::invalid_input(std::string(invalid_stamp_text));
    ordered_json body = ordered_json::object();
    body["projectId"] = input.project_id;
    body["documentId"] = input.document_id;
    body["hash"] = input.hash;
    body["words"] = input.words;
    body["characters"] = input.characters;
    auto reply = QH_TRY(server::exchange(client, client.request("POST", stamps_path), &body, creating));
    return proof_stamp_json(QH_TRY(server::read_reply_record<ProofStamp>(reply.body, read_proof_stamp)));
}

Result<ordered_json> proof_stamps(state::AppState& state, std::string project_id, std::string document_id) {
    auto client = QH_TRY(account::require_session(state.version));
    QH_TRY(check_proof_ids(project_id, document_id));
    auto request = client.request("GET", std::string(stamps_path) + script_query(project_id, document_id));
    auto reply = QH_TRY(server::exchange(client, std::move(request), nullptr, reading));
    return stamp_list_json(QH_TRY(server::read_reply_record<std::vector<ProofStamp>>(reply.body, read_stamp_list)));
}

Result<ordered_json> proof_create(state::AppState& state, ProofInput input) {
    auto client = QH_TRY(account::require_session(state.version));
    QH_TRY(check_proof_ids(input.project_id, input.document_id));
    std::optional<std::string> title;
    if (input.title) {
        std::string_view trimmed = trim_white_space(*input.title);
        if (utf8_length(trimmed) > proof_title_max_chars) return AppError::invalid_input(std::string(proof_title_too_long_text));
        if (!trimmed.empty()) title = std::string(trimmed);
    }
    ordered_json body = ordered_json::object();
    body["projectId"] = input.project_id;
    body["documentId"] = input.document_id;
    body["title"] = title ? ordered_json(*title) : ordered_json(nullptr);
    body["showName"] = input.show_name;
    auto reply = QH_TRY(server::exchange(client, client.request("POST", proofs_path), &body, creating));
    return proof_json(QH_TRY(server::read_reply_record<Proof>(reply.body, read_proof)));
}

Result<ordered_json> proof_load(state::AppState& state, std::string id) {
    auto client = QH_TRY(account::require_session(state.version));
    QH_TRY(server::check_service_id(id));
    auto request = client.request("GET", std::string(proofs_path) + "/" + id);
    auto reply = QH_TRY(server::exchange(client, std::move(request), nullptr, reading));
    return proof_json(QH_TRY(server::read_reply_record<Proof>(reply.body, read_proof)));
}

Result<ordered_json> proof_withdraw(state::AppState& state, std::string id) {
    auto client = QH_TRY(account::require_session(state.version));
    QH_TRY(server::check_service_id(id));
    auto request = client.request("DELETE", std::string(proofs_path) + "/" + id);
    QH_TRY(server::exchange(client, std::move(request), nullptr, deleting));
    return ordered_json(nullptr);
}

Result<ordered_json> proof_list(state::AppState& state, std::string project_id, std::string document_id) {
    auto client = QH_TRY(account::require_session(state.version));
    QH_TRY(check_proof_ids(project_id, document_id));
    auto request = client.request("GET", std::string(proofs_path) + script_query(project_id, document_id));
    auto reply = QH_TRY(server::exchange(client, std::move(request), nullptr, reading));
    return proof_list_json(QH_TRY(server::read_reply_record<std::vector<ProofSummary>>(reply.body, read_proof_list)));
}

void register_proof_commands(CommandTable& table) {
    table.add("proof_stamp", CommandKind::Blocking, proof_stamp, arg::state(),
              arg::input<StampInput>("input", as_arg_reader(read_stamp_input)));
    table.add("proof_stamps", CommandKind::Blocking, proof_stamps, arg::state(), arg::string("projectId"),
              arg::string("documentId"));
    table.add("proof_create", CommandKind::Blocking, proof_create, arg::state(),
              arg::input<ProofInput>("input", as_arg_reader(read_proof_input)));
    table.add("proof_load", CommandKind::Blocking, proof_load, arg::state(), arg::string("id"));
    table.add("proof_withdraw", CommandKind::Blocking, proof_withdraw, arg::state(), arg::string("id"));
    table.add("proof_list", CommandKind::Blocking, proof_list, arg::state(), arg::string("projectId"),
              arg::string("documentId"));
}

}  // namespace qh::commands
