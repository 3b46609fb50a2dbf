#include "commands/server.hpp"

#include <array>
#include <span>

#include "account/http.hpp"
#include "commands/file.hpp"
#include "commands/mod.hpp"
#include "lib/ids.hpp"
#include "lib/json_kind.hpp"
#include "lib/utf8.hpp"
#include "server/email.hpp"
#include "server/reply.hpp"
#include "state/app_state.hpp"
#include "storage/ydoc_limits.hpp"

namespace qh::commands {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using server::Field;

constexpr std::array<std::string_view, 4> kind_names {"approval", "callsheet", "revision", "coverage"};
constexpr std::array<std::string_view, 5> status_names {"open", "approved", "rejected", "confirmed", "reviewed"};
constexpr std::array<std::string_view, 3> verdict_names {"pass", "consider", "recommend"};
constexpr std::array<std::string_view, 5> score_names {"premise", "characters", "structure", "dialogue", "originality"};

constexpr std::array<Field, 8> sendout_input_fields {{{"kind"}, {"projectId", false}, {"title"}, {"message"},
                                                     {"documentName"}, {"recipients"}, {"pdf"}, {"language", false}}};
constexpr std::array<Field, 2> recipient_input_fields {{{"email"}, {"name"}}};
constexpr std::array<Field, 5> mention_input_fields {{{"projectId"}, {"documentId"}, {"commentId"}, {"userIds"},
                                                     {"language", false}}};
constexpr std::array<Field, 8> sendout_fields {{{"id"}, {"kind"}, {"projectId", false}, {"title"}, {"createdAt"},
                                               {"expiresAt"}, {"withdrawn"}, {"recipients"}}};
constexpr std::array<Field, 6> recipient_fields {{{"email"}, {"name"}, {"status"}, {"note"}, {"answeredAt", false},
                                                 {"coverage", false}}};
constexpr std::array<Field, 7> coverage_fields {{{"logline"}, {"synopsis"}, {"scores"}, {"verdict"}, {"strengths"},
                                                {"weaknesses"}, {"comment"}}};
constexpr std::array<Field, 5> score_fields {{{"premise", false}, {"characters", false}, {"structure", false},
                                             {"dialogue", false}, {"originality", false}}};
constexpr std::array<Field, 1> sendout_list_fields {{{"sendouts"}}};
constexpr std::array<Field, 1> member_list_fields {{{"members"}}};
constexpr std::array<Field, 2> member_fields {{{"id"}, {"name"}}};
constexpr std::array<Field, 1> created_fields {{{"id"}}};

constexpr std::string_view sendouts_path = "/api/sendouts";
constexpr std::string_view pdf_content_type = "application/pdf";
constexpr std::string_view pdf_signature = "%PDF-";

const server::CallRules creating_sendout {{200, 201}, std::nullopt, server::StatusWording::SendOut};
const server::CallRules uploading_sendout {{200}, std::nullopt, server::StatusWording::SendOut};
const server::CallRules listing_sendouts {{200}, std::nullopt, server::StatusWording::SendOut};
const server::CallRules withdrawing_sendout {{200, 204}, std::nullopt, server::StatusWording::SendOut};
const server::CallRules listing_members {{200}};
const server::CallRules notifying {{200, 204}};

AppError refusal(std::string text) { return AppError::invalid_input(std::move(text)); }

// A name out of `names` given as a JSON string; its index is the enumerator.
template <typename Enum, std::size_t N>
Result<Enum> read_variant(const json& value, const std::array<std::string_view, N>& names) {
    if (!value.is_string()) return server::value_refusal(value, "invalid type: " + json_kind_text(value) + ", expected variant identifier");
    const auto& name = value.get_ref<const std::string&>();
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == name) return static_cast<Enum>(i);
    std::string expected;
    for (std::size_t i = 0; i < N; ++i) expected += (i ? ", `" : "`") + std::string(names[i]) + "`";
    return server::value_refusal(value, "unknown variant `" + name + "`, expected one of " + expected);
}

Result<std::optional<std::uint8_t>> read_score(const json* value, std::string_view name) {
    if (!value) return std::optional<std::uint8_t>();
    const std::string suffix = ", expected u8 for `" + std::string(name) + "`";
    if (value->is_number_unsigned() || value->is_number_integer()) {
        bool in_range = value->is_number_unsigned() ? value->get<std::uint64_t>() <= 255
                                                    : value->get<std::int64_t>() >= 0 && value->get<std::int64_t>() <= 255;
        if (!in_range) return server::value_refusal(*value, "invalid value: " + json_kind_text(*value) + suffix);
        return std::optional<std::uint8_t>(static_cast<std::uint8_t>(value->get<std::uint64_t>()));
    }
    return server::value_refusal(*value, "invalid type: " + json_kind_text(*value) + suffix);
}

Result<std::string> read_text(const json& value) { return server::text_field(value, "userIds"); }

Result<SendoutRecipientInput> read_recipient_input(const json& value) {
    auto f = QH_TRY(server::record_fields(value, "SendoutRecipientInput", recipient_input_fields));
    SendoutRecipientInput recipient;
    recipient.email = QH_TRY(server::text_field(*f[0], "email"));
    recipient.name = QH_TRY(server::text_field(*f[1], "name"));
    return recipient;
}

Result<CoverageScores> read_scores(const json& value) {
    auto f = QH_TRY(server::record_fields(value, "CoverageScores", score_fields));
    CoverageScores scores;
    scores.premise = QH_TRY(read_score(f[0], score_names[0]));
    scores.characters = QH_TRY(read_score(f[1], score_names[1]));
    scores.structure = QH_TRY(read_score(f[2], score_names[2]));
    scores.dialogue = QH_TRY(read_score(f[3], score_names[3]));
    scores.originality = QH_TRY(read_score(f[4], score_names[4]));
    return scores;
}

Result<Coverage> read_coverage(const json& value) {
    auto f = QH_TRY(server::record_fields(value, "Coverage", coverage_fields));
    Coverage coverage;
    coverage.logline = QH_TRY(server::text_field(*f[0], "logline"));
    coverage.synopsis = QH_TRY(server::text_field(*f[1], "synopsis"));
    coverage.scores = QH_TRY(read_scores(*f[2]));
    coverage.verdict = QH_TRY(read_variant<CoverageVerdict>(*f[3], verdict_names));
    coverage.strengths = QH_TRY(server::text_field(*f[4], "strengths"));
    coverage.weaknesses = QH_TRY(server::text_field(*f[5], "weaknesses"));
    coverage.comment = QH_TRY(server::text_field(*f[6], "comment"));
    return coverage;
}

Result<SendoutRecipient> read_recipient(const json& value) {
    auto f = QH_TRY(server::record_fields(value, "SendoutRecipient", recipient_fields));
    SendoutRecipient recipient;
    recipient.email = QH_TRY(server::text_field(*f[0], "email"));
    recipient.name = QH_TRY(server::text_field(*f[1], "name"));
    recipient.status = QH_TRY(read_variant<RecipientStatus>(*f[2], status_names));
    recipient.note = QH_TRY(server::text_field(*f[3], "note"));
    recipient.answered_at = QH_TRY(server::optional_text_field(f[4], "answeredAt"));
    if (f[5]) recipient.coverage = QH_TRY(read_coverage(*f[5]));
    return recipient;
}

Result<TeamMember> read_member(const json& value) {
    auto f = QH_TRY(server::record_fields(value, "TeamMember", member_fields));
    TeamMember member;
    member.id = QH_TRY(server::text_field(*f[0], "id"));
    member.name = QH_TRY(server::text_field(*f[1], "name"));
    return member;
}

Result<std::string> read_created(const json& value) {
    auto f = QH_TRY(server::record_fields(value, "Created", created_fields));
    return server::text_field(*f[0], "id");
}

ordered_json scores_json(const CoverageScores& scores) {
    ordered_json out = ordered_json::object();
    const std::array<const std::optional<std::uint8_t>*, 5> values {&scores.premise, &scores.characters, &scores.structure,
                                                                    &scores.dialogue, &scores.originality};
    for (std::size_t i = 0; i < values.size(); ++i)
        out[std::string(score_names[i])] = *values[i] ? ordered_json(**values[i]) : ordered_json(nullptr);
    return out;
}

ordered_json coverage_json(const Coverage& coverage) {
    ordered_json out = ordered_json::object();
    out["logline"] = coverage.logline;
    out["synopsis"] = coverage.synopsis;
    out["scores"] = scores_json(coverage.scores);
    out["verdict"] = coverage_verdict_name(coverage.verdict);
    out["strengths"] = coverage.strengths;
    out["weaknesses"] = coverage.weaknesses;
    out["comment"] = coverage.comment;
    return out;
}

ordered_json recipient_json(const SendoutRecipient& recipient) {
    ordered_json out = ordered_json::object();
    out["email"] = recipient.email;
    out["name"] = recipient.name;
    out["status"] = recipient_status_name(recipient.status);
    out["note"] = recipient.note;
    out["answeredAt"] = server::optional_text_json(recipient.answered_at);
    if (recipient.coverage) out["coverage"] = coverage_json(*recipient.coverage);
    return out;
}

// The checks of a send-out's own fields after the sign-in, in their order.
VoidResult check_sendout_fields(const SendoutInput& input) {
    if (input.recipients.empty() || input.recipients.size() > max_recipients)
        return refusal(std::string(recipients_count_text));
    for (const auto& recipient : input.recipients)
        if (!server::is_plausible_email(recipient.email)) return refusal(std::string(invalid_email_text));
    for (const auto& recipient : input.recipients)
        if (utf8_length(recipient.name) > recipient_name_max_chars) return refusal(std::string(name_too_long_text));
    std::size_t title_length = utf8_length(trim_white_space(input.title));
    if (title_length == 0 || title_length > sendout_title_max_chars) return refusal(std::string(sendout_title_text));
    if (utf8_length(input.message) > sendout_message_max_chars) return refusal(std::string(message_too_long_text));
    std::size_t name_length = utf8_length(trim_white_space(input.document_name));
    if (name_length == 0 || name_length > document_name_max_chars)
        return refusal(std::string(invalid_document_name_text));
    if (input.project_id) QH_TRY(server::check_service_id(*input.project_id));
    return {};
}

}  // namespace

std::string mail_language(const std::optional<std::string>& language) {
    return language && *language == "en" ? "en" : "de";
}

std::string_view sendout_kind_name(SendoutKind kind) { return kind_names[static_cast<std::size_t>(kind)]; }
std::string_view recipient_status_name(RecipientStatus status) { return status_names[static_cast<std::size_t>(status)]; }
std::string_view coverage_verdict_name(CoverageVerdict verdict) { return verdict_names[static_cast<std::size_t>(verdict)]; }

Result<SendoutInput> read_sendout_input(const json& value) {
    auto f = QH_TRY(server::record_fields(value, "SendoutInput", sendout_input_fields));
    SendoutInput input;
    input.kind = QH_TRY(read_variant<SendoutKind>(*f[0], kind_names));
    input.project_id = QH_TRY(server::optional_text_field(f[1], "projectId"));
    input.title = QH_TRY(server::text_field(*f[2], "title"));
    input.message = QH_TRY(server::text_field(*f[3], "message"));
    input.document_name = QH_TRY(server::text_field(*f[4], "documentName"));
    input.recipients = QH_TRY(server::list_field<SendoutRecipientInput>(*f[5], "recipients", read_recipient_input));
    input.pdf = QH_TRY(server::text_field(*f[6], "pdf"));
    input.language = QH_TRY(server::optional_text_field(f[7], "language"));
    return input;
}

Result<MentionInput> read_mention_input(const json& value) {
    auto f = QH_TRY(server::record_fields(value, "MentionInput", mention_input_fields));
    MentionInput input;
    input.project_id = QH_TRY(server::text_field(*f[0], "projectId"));
    input.document_id = QH_TRY(server::text_field(*f[1], "documentId"));
    input.comment_id = QH_TRY(server::text_field(*f[2], "commentId"));
    input.user_ids = QH_TRY(server::list_field<std::string>(*f[3], "userIds", read_text));
    input.language = QH_TRY(server::optional_text_field(f[4], "language"));
    return input;
}

Result<Sendout> read_sendout(const json& value) {
    auto f = QH_TRY(server::record_fields(value, "Sendout", sendout_fields));
    Sendout sendout;
    sendout.id = QH_TRY(server::text_field(*f[0], "id"));
    sendout.kind = QH_TRY(read_variant<SendoutKind>(*f[1], kind_names));
    sendout.project_id = QH_TRY(server::optional_text_field(f[2], "projectId"));
    sendout.title = QH_TRY(server::text_field(*f[3], "title"));
    sendout.created_at = QH_TRY(server::text_field(*f[4], "createdAt"));
    sendout.expires_at = QH_TRY(server::text_field(*f[5], "expiresAt"));
    sendout.withdrawn = QH_TRY(server::flag_field(*f[6], "withdrawn"));
    sendout.recipients = QH_TRY(server::list_field<SendoutRecipient>(*f[7], "recipients", read_recipient));
    return sendout;
}

Result<std::vector<Sendout>> read_sendout_list(const json& value) {
    auto f = QH_TRY(server::record_fields(value, "SendoutList", sendout_list_fields));
    return server::list_field<Sendout>(*f[0], "sendouts", read_sendout);
}

Result<std::vector<TeamMember>> read_member_list(const json& value) {
    auto f = QH_TRY(server::record_fields(value, "MemberList", member_list_fields));
    return server::list_field<TeamMember>(*f[0], "members", read_member);
}

ordered_json sendout_json(const Sendout& sendout) {
    ordered_json out = ordered_json::object();
    out["id"] = sendout.id;
    out["kind"] = sendout_kind_name(sendout.kind);
    out["projectId"] = server::optional_text_json(sendout.project_id);
    out["title"] = sendout.title;
    out["createdAt"] = sendout.created_at;
    out["expiresAt"] = sendout.expires_at;
    out["withdrawn"] = sendout.withdrawn;
    ordered_json recipients = ordered_json::array();
    for (const auto& recipient : sendout.recipients) recipients.push_back(recipient_json(recipient));
    out["recipients"] = std::move(recipients);
    return out;
}

ordered_json sendout_list_json(const std::vector<Sendout>& sendouts) {
    ordered_json out = ordered_json::array();
    for (const auto& sendout : sendouts) out.push_back(sendout_json(sendout));
    return out;
}

ordered_json member_list_json(const std::vector<TeamMember>& members) {
    ordered_json out = ordered_json::array();
    for (const auto& member : members) out.push_back(ordered_json {{"id", member.id}, {"name", member.name}});
    return out;
}

Result<std::string> decode_sendout_pdf(std::string_view base64) {
    if (base64.size() > pdf_base64_max_chars) return AppError::too_large(std::string(pdf_too_large_text));
    std::optional<storage::Bytes> bytes = storage::decode_base64_strict(base64);
    if (!bytes) return refusal(std::string(pdf_unreadable_text));
    if (bytes->size() > pdf_max_bytes) return AppError::too_large(std::string(pdf_too_large_text));
    std::string pdf(bytes->begin(), bytes->end());
    if (!pdf.starts_with(pdf_signature)) return refusal(std::string(not_a_pdf_text));
    return pdf;
}

Result<ordered_json> server_send(state::AppState& state, SendoutInput input) {
    auto client = QH_TRY(account::require_session(state.version));
    QH_TRY(check_sendout_fields(input));
    std::string pdf = QH_TRY(decode_sendout_pdf(input.pdf));
    input.pdf.clear();
    input.pdf.shrink_to_fit();

    ordered_json body = ordered_json::object();
    body["kind"] = sendout_kind_name(input.kind);
    body["projectId"] = server::optional_text_json(input.project_id);
    body["title"] = std::string(trim_white_space(input.title));
    body["message"] = input.message;
    body["documentName"] = std::string(trim_white_space(input.document_name));
    ordered_json recipients = ordered_json::array();
    for (const auto& recipient : input.recipients)
        recipients.push_back(ordered_json {{"email", recipient.email}, {"name", recipient.name}});
    body["recipients"] = std::move(recipients);
    auto create = client.request("POST", sendouts_path);
    create.headers.emplace_back("Accept-Language", mail_language(input.language));
    auto created = QH_TRY(server::exchange(client, std::move(create), &body, creating_sendout));
    std::string id = QH_TRY(server::read_reply_record<std::string>(created.body, read_created));
    if (!server::is_service_id(id, server::service_id_max_bytes))
        return account::unreadable_answer(invalid_reply_id_text);

    auto upload = client.request("PUT", std::string(sendouts_path) + "/" + id + "/document");
    upload.headers.emplace_back("Content-Type", pdf_content_type);
    upload.body = std::move(pdf);
    auto uploaded = QH_TRY(server::exchange(client, std::move(upload), nullptr, uploading_sendout));
    return sendout_json(QH_TRY(server::read_reply_record<Sendout>(uploaded.body, read_sendout)));
}

Result<ordered_json> server_sendouts(state::AppState& state, std::string project_id) {
    auto client = QH_TRY(account::require_session(state.version));
    QH_TRY(server::check_service_id(project_id));
    const std::array<account::QueryParameter, 2> query {{{"projectId", project_id}, {"kinds", all_sendout_kinds}}};
    auto reply = QH_TRY(server::exchange(client, client.request("GET", sendouts_path, query), nullptr, listing_sendouts));
    return sendout_list_json(QH_TRY(server::read_reply_record<std::vector<Sendout>>(reply.body, read_sendout_list)));
}

Result<ordered_json> server_withdraw(state::AppState& state, std::string id) {
    auto client = QH_TRY(account::require_session(state.version));
    QH_TRY(server::check_service_id(id));
    auto request = client.request("DELETE", std::string(sendouts_path) + "/" + id);
    QH_TRY(server::exchange(client, std::move(request), nullptr, withdrawing_sendout));
    return ordered_json(nullptr);
}

Result<ordered_json> server_team_members(state::AppState& state, std::string team_id) {
    auto client = QH_TRY(account::require_session(state.version));
    QH_TRY(server::check_service_id(team_id));
    auto request = client.request("GET", "/api/teams/" + team_id + "/members");
    auto reply = QH_TRY(server::exchange(client, std::move(request), nullptr, listing_members));
    return member_list_json(QH_TRY(server::read_reply_record<std::vector<TeamMember>>(reply.body, read_member_list)));
}

Result<ordered_json> server_notify_mentions(state::AppState& state, MentionInput input) {
    auto client = QH_TRY(account::require_session(state.version));
    QH_TRY(server::check_service_id(input.project_id));
    QH_TRY(server::check_service_id(input.document_id));
    QH_TRY(server::check_service_id(input.comment_id));
    if (input.user_ids.empty() || input.user_ids.size() > max_mentioned_users)
        return refusal(std::string(invalid_mentions_text));
    for (const auto& user_id : input.user_ids) QH_TRY(server::check_service_id(user_id));

    ordered_json body = ordered_json::object();
    body["documentId"] = input.document_id;
    body["commentId"] = input.comment_id;
    body["userIds"] = input.user_ids;
    auto request = client.request("POST", "/api/projects/" + input.project_id + "/mentions");
    request.headers.emplace_back("Accept-Language", mail_language(input.language));
    QH_TRY(server::exchange(client, std::move(request), &body, notifying));
    return ordered_json(nullptr);
}

void register_server_commands(CommandTable& table) {
    table.add("server_send", CommandKind::Blocking, server_send, arg::state(),
              arg::input<SendoutInput>("input", as_arg_reader(read_sendout_input)));
    table.add("server_sendouts", CommandKind::Blocking, server_sendouts, arg::state(), arg::string("projectId"));
    table.add("server_withdraw", CommandKind::Blocking, server_withdraw, arg::state(), arg::string("id"));
    table.add("server_team_members", CommandKind::Blocking, server_team_members, arg::state(), arg::string("teamId"));
    table.add("server_notify_mentions", CommandKind::Blocking, server_notify_mentions, arg::state(),
              arg::input<MentionInput>("input", as_arg_reader(read_mention_input)));
}

}  // namespace qh::commands
