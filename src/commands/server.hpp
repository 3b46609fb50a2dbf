// The team-service commands: sending a PDF out by mail (`server_send`), listing and withdrawing
// a project's send-outs (`server_sendouts`, `server_withdraw`), the members of a team
// (`server_team_members`) and the mail to members mentioned in a comment
// (`server_notify_mentions`), with the records the service reports them in.
//
// Each body runs on the blocking pool and checks, in this order, the sign-in, its ids and its
// own fields before it sends anything; nothing local is read or written besides the session,
// no lock is taken. The send-out requests word 413 and 429 as send-out failures, the members
// and mention requests with status_error's general words.
#pragma once

#include "commands/family.hpp"
#include "server/email.hpp"

namespace qh::commands {

inline constexpr std::string_view recipients_count_text = "Bitte 1 bis 50 Empfänger.";
// The mail checks every command that mails people shares.
using server::invalid_email_text;
using server::message_too_long_text;
using server::name_too_long_text;
using server::sendout_title_text;
inline constexpr std::string_view invalid_document_name_text = "Ungültiger Dateiname.";
inline constexpr std::string_view pdf_too_large_text = "Das PDF ist größer als 10 MB.";
inline constexpr std::string_view pdf_unreadable_text = "Das PDF ist nicht lesbar.";
inline constexpr std::string_view not_a_pdf_text = "Das ist kein PDF.";
inline constexpr std::string_view invalid_reply_id_text = "ungültige ID";
inline constexpr std::string_view invalid_mentions_text = "Ungültige Erwähnungen.";

inline constexpr std::size_t document_name_max_chars = 200;
inline constexpr std::size_t pdf_max_bytes = 10'485'760;
inline constexpr std::size_t pdf_base64_max_chars = 13'981'016;  // the padded base64 length of 10 MiB
inline constexpr std::size_t max_mentioned_users = 200;
// The list query names every kind, in wire order.
inline constexpr std::string_view all_sendout_kinds = "approval,callsheet,revision,coverage";

enum class SendoutKind { Approval, Callsheet, Revision, Coverage };
enum class RecipientStatus { Open, Approved, Rejected, Confirmed, Reviewed };
enum class CoverageVerdict { Pass, Consider, Recommend };

std::string_view sendout_kind_name(SendoutKind kind);
std::string_view recipient_status_name(RecipientStatus status);
std::string_view coverage_verdict_name(CoverageVerdict verdict);

struct SendoutRecipientInput {
    std::string email;
    std::string name;
};

struct SendoutInput {
    SendoutKind kind {SendoutKind::Approval};
    std::optional<std::string> project_id;
    std::string title;
    std::string message;
    std::string document_name;
    std::vector<SendoutRecipientInput> recipients;
    std::string pdf;  // standard padded base64
    std::optional<std::string> language;
};

struct MentionInput {
    std::string project_id;
    std::string document_id;
    std::string comment_id;
    std::vector<std::string> user_ids;
    std::optional<std::string> language;
};

struct CoverageScores {
    std::optional<std::uint8_t> premise;
    std::optional<std::uint8_t> characters;
    std::optional<std::uint8_t> structure;
    std::optional<std::uint8_t> dialogue;
    std::optional<std::uint8_t> originality;
    bool operator==(const CoverageScores&) const = default;
};

struct Coverage {
    std::string logline;
    std::string synopsis;
    CoverageScores scores;
    CoverageVerdict verdict {CoverageVerdict::Pass};
    std::string strengths;
    std::string weaknesses;
    std::string comment;
    bool operator==(const Coverage&) const = default;
};

struct SendoutRecipient {
    std::string email;
    std::string name;
    RecipientStatus status {RecipientStatus::Open};
    std::string note;
    std::optional<std::string> answered_at;
    std::optional<Coverage> coverage;
    bool operator==(const SendoutRecipient&) const = default;
};

struct Sendout {
    std::string id;
    SendoutKind kind {SendoutKind::Approval};
    std::optional<std::string> project_id;
    std::string title;
    std::string created_at;
    std::string expires_at;
    bool withdrawn {false};
    std::vector<SendoutRecipient> recipients;
    bool operator==(const Sendout&) const = default;
};

struct TeamMember {
    std::string id;
    std::string name;
    bool operator==(const TeamMember&) const = default;
};

// Objects by member name, or arrays of the values in field order; failures carry the
// reader's description ("unknown variant `newsletter`, expected one of …" for a kind).
Result<SendoutInput> read_sendout_input(const nlohmann::json& value);
Result<MentionInput> read_mention_input(const nlohmann::json& value);

// Records as the service reports them; each fails with the reader's description.
Result<Sendout> read_sendout(const nlohmann::json& value);
// {"sendouts": [...]}: the list inside.
Result<std::vector<Sendout>> read_sendout_list(const nlohmann::json& value);
// {"members": [...]}: the list inside.
Result<std::vector<TeamMember>> read_member_list(const nlohmann::json& value);

// Compact objects in declaration order: absent `projectId` and `answeredAt` as null, an
// absent `coverage` left out, every score key written.
nlohmann::ordered_json sendout_json(const Sendout& sendout);
nlohmann::ordered_json sendout_list_json(const std::vector<Sendout>& sendouts);
nlohmann::ordered_json member_list_json(const std::vector<TeamMember>& members);

// The PDF of a send-out: the base64 length first (an oversized text is never decoded), then
// strict decoding, the size and the "%PDF-" signature.
Result<std::string> decode_sendout_pdf(std::string_view base64);

Result<nlohmann::ordered_json> server_send(state::AppState& state, SendoutInput input);
Result<nlohmann::ordered_json> server_sendouts(state::AppState& state, std::string project_id);
Result<nlohmann::ordered_json> server_withdraw(state::AppState& state, std::string id);
Result<nlohmann::ordered_json> server_team_members(state::AppState& state, std::string team_id);
Result<nlohmann::ordered_json> server_notify_mentions(state::AppState& state, MentionInput input);

void register_server_commands(CommandTable& table);

}  // namespace qh::commands
