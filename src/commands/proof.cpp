/*
 * Carries the proof commands to the web service and turns its replies into JSON for the caller. A
 * command obtains a client from the session, validates its input, builds a request and passes it
 * to server::call with the accepted statuses and a reader from proof_records. The typed reply is
 * then written back out as JSON by the matching function there. Query strings are built from ids
 * as they stand, so the id check must come before the request is built.
 */
#include "commands/proof.hpp"

#include <algorithm>
#include <array>

#include "account/http.hpp"
#include "commands/file.hpp"
#include "commands/mod.hpp"
#include "commands/proof_records.hpp"
#include "lib/ids.hpp"
#include "lib/utf8.hpp"
#include "server/records.hpp"
#include "state/app_state.hpp"

namespace qh::commands {
namespace {

using nlohmann::ordered_json;
using StampIn = server::Members<StampInput>;
// Used in both directions: read_stamp_input reads the arguments by it and proof_stamp writes the
// request body by it. Renaming a member here therefore changes the command's interface and the
// service request together.
constexpr std::array stamp_input_members {
    StampIn::text<&StampInput::project_id>("projectId"), StampIn::text<&StampInput::document_id>("documentId"),
    StampIn::text<&StampInput::hash>("hash"), StampIn::count<&StampInput::words>("words"),
    StampIn::count<&StampInput::characters>("characters")};
constexpr server::Record<StampInput> stamp_input {"StampInput", stamp_input_members};

using ProofIn = server::Members<ProofInput>;
// Used for reading only. proof_create writes its body by hand, because the title may change
// between reading and sending.
constexpr std::array proof_input_members {
    ProofIn::text<&ProofInput::project_id>("projectId"), ProofIn::text<&ProofInput::document_id>("documentId"),
    ProofIn::optional_text<&ProofInput::title>("title"), ProofIn::flag<&ProofInput::show_name>("showName")};
constexpr server::Record<ProofInput> proof_input {"ProofInput", proof_input_members};

constexpr std::string_view stamps_path = "/api/proof/stamps";
// Also the base for a single page: proof_load appends a slash and the id.
constexpr std::string_view proofs_path = "/api/proof/proofs";

// The list holds the statuses that count as success, so creation may answer 200 or 201. The second
// value is the text for a rate limit.
const server::CallRules creating {{200, 201}, proof_rate_limited_text};
const server::CallRules reading {{200}, proof_rate_limited_text};
// Withdrawing also accepts 204, the status for success without a body.
const server::CallRules deleting {{200, 204}, proof_rate_limited_text};

// Accepts exactly 64 lowercase hex digits. The length test also rules out the empty string, for
// which all_of would be true; a single "A" among the 64 characters is enough to fail.
bool is_fingerprint(std::string_view hash) {
    return hash.size() == fingerprint_length &&
           std::all_of(hash.begin(), hash.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Joins the ids without percent-encoding, so callers must run check_proof_ids first; its alphabet
// has no character with a meaning in a query. The ids "p1" and "d2" give
// "?projectId=p1&documentId=d2".
std::string script_query(std::string_view project_id, std::string_view document_id) {
    return "?projectId=" + std::string(project_id) + "&documentId=" + std::string(document_id);
}

}  // namespace

Result<StampInput> read_stamp_input(const nlohmann::json& value) { return server::read_record(value, stamp_input); }
Result<ProofInput> read_proof_input(const nlohmann::json& value) { return server::read_record(value, proof_input); }

VoidResult check_proof_ids(std::string_view project_id, std::string_view document_id) {
    if (!server::is_service_id(project_id, proof_id_max_bytes)) return invalid_id_error(project_id);
    if (!server::is_service_id(document_id, proof_id_max_bytes)) return invalid_id_error(document_id);
    return {};
}

Result<ordered_json> proof_stamp(state::AppState& state, StampInput input) {
    auto client = QH_TRY(account::require_session(state.version));
    QH_TRY(check_proof_ids(input.project_id, input.document_id));
    // Both count limits are inclusive: 100,000,000 passes and 100,000,001 is refused. A bad
    // fingerprint and a count that is too high share one message.
    if (!is_fingerprint(input.hash) || input.words > stamp_count_limit || input.characters > stamp_count_limit)
        return AppError::invalid_input(std::string(invalid_stamp_text));
    const ordered_json body = server::record_json(input, stamp_input);
    return proof_stamp_json(
        QH_TRY(server::call<ProofStamp>(client, client.request("POST", stamps_path), &body, creating, read_proof_stamp)));
}

Result<ordered_json> proof_stamps(state::AppState& state, std::string project_id, std::string document_id) {
    auto client = QH_TRY(account::require_session(state.version));
    QH_TRY(check_proof_ids(project_id, document_id));
    auto request = client.request("GET", std::string(stamps_path) + script_query(project_id, document_id));
    return stamp_list_json(
        QH_TRY(server::call<std::vector<ProofStamp>>(client, std::move(request), nullptr, reading, read_stamp_list)));
}

Result<ordered_json> proof_create(state::AppState& state, ProofInput input) {
    auto client = QH_TRY(account::require_session(state.version));
    QH_TRY(check_proof_ids(input.project_id, input.document_id));
    // Stays empty if no title was given or if only white space was, so both cases reach the
    // service as null.
    std::optional<std::string> title;
    if (input.title) {
        // This is a view into input.title, so the text is copied into title before it is sent.
        std::string_view trimmed = trim_white_space(*input.title);
        // The length is measured after trimming and in characters, not bytes: 200 times "ä" takes
        // 400 bytes and still passes, and surrounding spaces do not count.
        if (utf8_length(trimmed) > proof_title_max_chars) return AppError::invalid_input(std::string(proof_title_too_long_text));
        if (!trimmed.empty()) title = std::string(trimmed);
    }
    ordered_json body = ordered_json::object();
    body["projectId"] = input.project_id;
    body["documentId"] = input.document_id;
    // The key is sent even without a title, with an explicit null.
    body["title"] = title ? ordered_json(*title) : ordered_json(nullptr);
    body["showName"] = input.show_name;
    return proof_json(QH_TRY(server::call<Proof>(client, client.request("POST", proofs_path), &body, creating, read_proof)));
}

Result<ordered_json> proof_load(state::AppState& state, std::string id) {
    auto client = QH_TRY(account::require_session(state.version));
    // The id becomes a path segment in the next step, so it is checked before the request is
    // built.
    QH_TRY(server::check_service_id(id));
    auto request = client.request("GET", std::string(proofs_path) + "/" + id);
    return proof_json(QH_TRY(server::call<Proof>(client, std::move(request), nullptr, reading, read_proof)));
}

Result<ordered_json> proof_withdraw(state::AppState& state, std::string id) {
    auto client = QH_TRY(account::require_session(state.version));
    // The id goes to server::withdraw separately from the base path, so no address is put together
    // here.
    return server::withdraw(client, proofs_path, id, deleting);
}

Result<ordered_json> proof_list(state::AppState& state, std::string project_id, std::string document_id) {
    auto client = QH_TRY(account::require_session(state.version));
    QH_TRY(check_proof_ids(project_id, document_id));
    auto request = client.request("GET", std::string(proofs_path) + script_query(project_id, document_id));
    return proof_list_json(
        QH_TRY(server::call<std::vector<ProofSummary>>(client, std::move(request), nullptr, reading, read_proof_list)));
}

// The two string arguments of the listing commands have the same type, so swapping projectId and
// documentId here would still compile but send them the wrong way round.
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
