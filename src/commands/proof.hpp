// The proof commands: stamping a version's fingerprint on the service and listing the stamps
// (`proof_stamp`, `proof_stamps`), making, loading and withdrawing proof pages (`proof_create`,
// `proof_load`, `proof_withdraw`) and listing them (`proof_list`).
//
// Each body runs on the blocking pool and checks, in this order, the sign-in, its ids and its
// own fields before it sends exactly one request; nothing local is read or written besides the
// session, no lock is taken. 429 gets the proofs' own text, every other refused status
// status_error's general wording.
#pragma once

#include "commands/family.hpp"

namespace qh::commands {

inline constexpr std::string_view proof_rate_limited_text =
    "Für den Moment sind genug Zeitstempel oder Nachweise angelegt. Versuch es später noch einmal.";
inline constexpr std::string_view invalid_stamp_text = "Dieser Zeitstempel ist ungültig.";
inline constexpr std::string_view proof_title_too_long_text = "Der Titel ist zu lang.";
inline constexpr std::size_t proof_id_max_bytes = 100;
inline constexpr std::uint64_t stamp_count_limit = 100'000'000;
inline constexpr std::size_t proof_title_max_chars = 200;
inline constexpr std::size_t fingerprint_length = 64;

struct StampInput {
    std::string project_id;
    std::string document_id;
    std::string hash;
    std::uint64_t words {0};
    std::uint64_t characters {0};
};

struct ProofInput {
    std::string project_id;
    std::string document_id;
    std::optional<std::string> title;  // as given; trimmed by the command
    bool show_name {false};
};

// Objects by member name, or arrays of the values in field order; failures carry the
// argument reader's description.
Result<StampInput> read_stamp_input(const nlohmann::json& value);
Result<ProofInput> read_proof_input(const nlohmann::json& value);

// The project id, then the document id: each 1 to 100 bytes of A–Z, a–z, 0–9, "-" and "_";
// otherwise InvalidInput "Ungültige ID: " + the first 64 characters of the offending id.
VoidResult check_proof_ids(std::string_view project_id, std::string_view document_id);

Result<nlohmann::ordered_json> proof_stamp(state::AppState& state, StampInput input);
Result<nlohmann::ordered_json> proof_stamps(state::AppState& state, std::string project_id, std::string document_id);
Result<nlohmann::ordered_json> proof_create(state::AppState& state, ProofInput input);
Result<nlohmann::ordered_json> proof_load(state::AppState& state, std::string id);
Result<nlohmann::ordered_json> proof_withdraw(state::AppState& state, std::string id);
Result<nlohmann::ordered_json> proof_list(state::AppState& state, std::string project_id, std::string document_id);

void register_proof_commands(CommandTable& table);

}  // namespace qh::commands
