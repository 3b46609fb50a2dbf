// What every cloud command shares: the signed-in account it acts for, the check that a project
// is linked to that account, the requests to the service (one agent per command call, the
// bearer header, an answer limit per request) and the mapping of refusals to the user's words.
// Everything runs inside a command body on the blocking pool; nothing is kept between calls.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "account/http.hpp"
#include "account/profile.hpp"
#include "lib/result.hpp"
#include "state/app_state.hpp"
#include "storage/project/structure.hpp"

namespace qh::cloud {

inline constexpr std::string_view cloud_log_target = "app_lib::cloud";

// Answer limits: JSON answers and refusal bodies, and image bodies.
inline constexpr std::size_t json_answer_limit = 10 * 1024 * 1024;
inline constexpr std::size_t image_answer_limit = 13 * 1024 * 1024;

inline constexpr std::string_view cloud_signed_out_text = "Für die Cloud musst du angemeldet sein.";
inline constexpr std::string_view other_account_text = "Das Projekt ist mit einem anderen Konto verbunden.";
inline constexpr std::string_view cloud_status_log_prefix = "Cloud antwortet mit ";

inline constexpr std::string_view cloud_400_text = "Der Server hat die Daten nicht angenommen.";
inline constexpr std::string_view cloud_401_text = "Die Anmeldung gilt nicht mehr. Bitte melde dich wieder an.";
inline constexpr std::string_view cloud_limit_text = "In deinem Konto sind schon so viele Cloud-Projekte, wie es haben kann.";
inline constexpr std::string_view cloud_403_text = "Das darf deine Rolle in diesem Team nicht.";
inline constexpr std::string_view cloud_404_text = "Das Projekt ist nicht (mehr) in der Cloud.";
inline constexpr std::string_view cloud_409_text = "Das Projekt gehört zu einem anderen Konto.";
inline constexpr std::string_view cloud_quota_text = "Der Speicherplatz deines Kontos ist voll.";
inline constexpr std::string_view cloud_413_text = "Das Bild ist zu groß für die Cloud.";

struct CloudSession {
    std::string token;
    account::AccountUser account;
};

// The stored token and the cached profile, both read anew. Without either: Unauthorized
// "Für die Cloud musst du angemeldet sein."; a credential store failure passes unchanged.
Result<CloudSession> require_cloud_session(const state::AppState& state);

// Forgets the project's link on this device: one transaction removes the link row and the
// agreed structure and clears every image's upload mark; then the library row is refreshed
// (its last-opened time kept) and the structure read back.
Result<storage::ProjectStructure> unlink_cloud_project(state::AppState& state, std::string_view project_id, std::int64_t now);

// The project's cloud owner, read under its lock (released before returning).
Result<std::optional<std::string>> read_cloud_link(state::AppState& state, std::string_view project_id, std::int64_t now);
// The project must be linked ("Das Projekt ist kein Cloud-Projekt.") to exactly this account
// (Conflict "Das Projekt ist mit einem anderen Konto verbunden.").
VoidResult check_cloud_link(state::AppState& state, std::string_view project_id, std::string_view account_id);

// The service client of one command call: base address, agent and bearer header.
account::ApiClient cloud_client(std::string_view version, std::string_view token);
account::ApiClient cloud_client(const state::AppState& state, const CloudSession& session);
// A request of the client with the JSON answer limit.
account::HttpRequest cloud_request(const account::ApiClient& client, std::string method, std::string_view path);

// The project id as it goes into an address: only the canonical form, else InvalidInput
// "Ungültige ID: " + its first 64 characters (and no request goes out).
VoidResult check_address_id(std::string_view id);

// Sends once; a request that got no answer is logged and answered as Network.
Result<account::HttpResponse> send_cloud(const account::ApiClient& client, const account::HttpRequest& request);
// The same with a JSON body, members in the order given.
Result<account::HttpResponse> send_cloud_json(const account::ApiClient& client, account::HttpRequest request,
                                              const nlohmann::ordered_json& body);

// The "error" code of a refusal body: an object read strictly (no member twice, nothing but
// white space after it) whose "error" is a text. None for anything else, also for a body
// that ran over the answer limit.
std::optional<std::string> read_error_code(const account::HttpResponse& response);

// The error for a status the command does not accept: the table of the cloud requests, with
// the Warn line "Cloud antwortet mit <status>" for every status it does not name.
AppError cloud_status_error(std::uint16_t status, const account::HttpResponse& response);

// The JSON of a success answer; a body over the limit or one that is no JSON text is
// Internal "Antwort des Servers: " with the reader's description.
Result<nlohmann::json> read_json_answer(const account::HttpResponse& response);

}  // namespace qh::cloud
