/*
 * Turns five commands into HTTP requests to the team service and the service's replies into the
 * JSON the commands answer. Field tables describe each record once, and the shared reader and
 * writer work from them, so member names and order live in one place. A command takes a client
 * from the session, runs its checks, builds a request and passes it on with its call rules; the
 * first failure ends it through QH_TRY. Sending a PDF takes two requests, because the upload path
 * needs the id that the first one returns.
 */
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
#include "server/records.hpp"
#include "server/reply.hpp"
#include "state/app_state.hpp"
#include "storage/ydoc_limits.hpp"

namespace qh::commands {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The name arrays are indexed by enum value: `SendoutKind::Revision` is 2 and picks "revision".
// Their order must therefore follow the enums in server.hpp, since swapping two entries still
// compiles but puts the wrong word on the wire. The field tables below use the same arrays.
constexpr std::array<std::string_view, 4> kind_names {"approval", "callsheet", "revision", "coverage"};
constexpr std::array<std::string_view, 5> status_names {"open", "approved", "rejected", "confirmed", "reviewed"};
constexpr std::array<std::string_view, 3> verdict_names {"pass", "consider", "recommend"};

constexpr std::string_view sendouts_path = "/api/sendouts";
constexpr std::string_view pdf_content_type = "application/pdf";
constexpr std::string_view pdf_signature = "%PDF-";

// The numbers are the HTTP statuses each call accepts as success. Creating may answer 200 or 201,
// while withdrawing and notifying may also answer 204, which carries no body.
const server::CallRules creating_sendout {{200, 201}, std::nullopt, server::StatusWording::SendOut};
const server::CallRules uploading_sendout {{200}, std::nullopt, server::StatusWording::SendOut};
const server::CallRules listing_sendouts {{200}, std::nullopt, server::StatusWording::SendOut};
const server::CallRules withdrawing_sendout {{200, 204}, std::nullopt, server::StatusWording::SendOut};
const server::CallRules listing_members {{200}};
const server::CallRules notifying {{200, 204}};

AppError refusal(std::string text) { return AppError::invalid_input(std::move(text)); }

// Absent or null is none; written as null.
Result<std::optional<std::uint8_t>> read_score(const json* value, std::string_view name) {
    // A null pointer is how an absent score arrives here; the tests further down look only at a
    // value that is present.
    if (!value) return std::optional<std::uint8_t>();
    const std::string suffix = ", expected u8 for `" + std::string(name) + "`";
    if (value->is_number_unsigned() || value->is_number_integer()) {
        // The two number forms are compared in their own type, because converting first could
        // wrap: -1 must fail here and not become 255 in the cast below. 0 and 255 pass, 256 and -1
        // do not.
        bool in_range = value->is_number_unsigned() ? value->get<std::uint64_t>() <= 255
                                                    : value->get<std::int64_t>() >= 0 && value->get<std::int64_t>() <= 255;
        // An integer outside the range is an "invalid value", while anything that is not an
        // integer, such as 7.5 or "7", drops to the "invalid type" refusal below.
        if (!in_range) return server::value_refusal(*value, "invalid value: " + json_kind_text(*value) + suffix);
        // The range check makes this cast lossless; a signed value that got here is not negative,
        // so reading it as unsigned gives the same number.
        return std::optional<std::uint8_t>(static_cast<std::uint8_t>(value->get<std::uint64_t>()));
    }
    return server::value_refusal(*value, "invalid type: " + json_kind_text(*value) + suffix);
}

ordered_json score_json(const std::optional<std::uint8_t>& score) { return score ? ordered_json(*score) : ordered_json(nullptr); }

// ---- Field tables, in declared order ----

using RecipientIn = server::Members<SendoutRecipientInput>;
// Tables and name arrays are passed to other tables as template arguments by address. They must
// stay at namespace scope and be defined before the table that refers to them.
constexpr std::array recipient_input_members {RecipientIn::text<&SendoutRecipientInput::email>("email"),
                                              RecipientIn::text<&SendoutRecipientInput::name>("name")};
constexpr server::Record<SendoutRecipientInput> recipient_input {"SendoutRecipientInput", recipient_input_members};

using In = server::Members<SendoutInput>;
// Order counts here, since the input may also arrive as an array in field order: `kind` is then
// element 0 and `pdf` element 6. A member inserted in the middle shifts the ones after it for such
// callers.
constexpr std::array sendout_input_members {
    In::variant<&SendoutInput::kind, &kind_names>("kind"), In::optional_text<&SendoutInput::project_id>("projectId"),
    In::text<&SendoutInput::title>("title"), In::text<&SendoutInput::message>("message"),
    In::text<&SendoutInput::document_name>("documentName"),
    In::records<&SendoutInput::recipients, &recipient_input>("recipients"), In::text<&SendoutInput::pdf>("pdf"),
    In::optional_text<&SendoutInput::language>("language")};
constexpr server::Record<SendoutInput> sendout_input {"SendoutInput", sendout_input_members};

using Mention = server::Members<MentionInput>;
constexpr std::array mention_input_members {
    Mention::text<&MentionInput::project_id>("projectId"), Mention::text<&MentionInput::document_id>("documentId"),
    Mention::text<&MentionInput::comment_id>("commentId"), Mention::texts<&MentionInput::user_ids>("userIds"),
    Mention::optional_text<&MentionInput::language>("language")};
constexpr server::Record<MentionInput> mention_input {"MentionInput", mention_input_members};

using Scores = server::Members<CoverageScores>;
// An optional small integer has its own reader and writer here, given as a pair. The member name
// in each entry is also what appears in the refusal text.
constexpr std::array score_members {Scores::custom<&CoverageScores::premise, read_score, score_json>("premise", false),
                                    Scores::custom<&CoverageScores::characters, read_score, score_json>("characters", false),
                                    Scores::custom<&CoverageScores::structure, read_score, score_json>("structure", false),
                                    Scores::custom<&CoverageScores::dialogue, read_score, score_json>("dialogue", false),
                                    Scores::custom<&CoverageScores::originality, read_score, score_json>("originality", false)};
constexpr server::Record<CoverageScores> scores_record {"CoverageScores", score_members};

using Cover = server::Members<Coverage>;
constexpr std::array coverage_members {
    Cover::text<&Coverage::logline>("logline"), Cover::text<&Coverage::synopsis>("synopsis"),
    Cover::record<&Coverage::scores, &scores_record>("scores"),
    Cover::variant<&Coverage::verdict, &verdict_names>("verdict"), Cover::text<&Coverage::strengths>("strengths"),
    Cover::text<&Coverage::weaknesses>("weaknesses"), Cover::text<&Coverage::comment>("comment")};
constexpr server::Record<Coverage> coverage_record {"Coverage", coverage_members};

using Recipient = server::Members<SendoutRecipient>;
constexpr std::array recipient_members {
    Recipient::text<&SendoutRecipient::email>("email"), Recipient::text<&SendoutRecipient::name>("name"),
    Recipient::variant<&SendoutRecipient::status, &status_names>("status"),
    Recipient::text<&SendoutRecipient::note>("note"), Recipient::optional_text<&SendoutRecipient::answered_at>("answeredAt"),
    Recipient::optional_record<&SendoutRecipient::coverage, &coverage_record>("coverage")};
constexpr server::Record<SendoutRecipient> recipient_record {"SendoutRecipient", recipient_members};

using Send = server::Members<Sendout>;
// This table both reads the service's reply and writes the command's answer, so renaming a member
// here changes both sides at once.
constexpr std::array sendout_members {
    Send::text<&Sendout::id>("id"), Send::variant<&Sendout::kind, &kind_names>("kind"),
    Send::optional_text<&Sendout::project_id>("projectId"), Send::text<&Sendout::title>("title"),
    Send::text<&Sendout::created_at>("createdAt"), Send::text<&Sendout::expires_at>("expiresAt"),
    Send::flag<&Sendout::withdrawn>("withdrawn"), Send::records<&Sendout::recipients, &recipient_record>("recipients")};
constexpr server::Record<Sendout> sendout_record {"Sendout", sendout_members};

using Teammate = server::Members<TeamMember>;
constexpr std::array member_members {Teammate::text<&TeamMember::id>("id"), Teammate::text<&TeamMember::name>("name")};
constexpr server::Record<TeamMember> member_record {"TeamMember", member_members};

// Holds the one member needed from the reply to the create request; the full record comes with the
// reply to the upload.
struct Created {
    std::string id;
};
constexpr std::array created_members {server::Members<Created>::text<&Created::id>("id")};
constexpr server::Record<Created> created_record {"Created", created_members};

Result<std::string> read_created(const json& value) { return QH_TRY(server::read_record(value, created_record)).id; }

// The checks of a send-out's own fields after the sign-in, in their order.
VoidResult check_sendout_fields(const SendoutInput& input) {
    // The order decides which message the user sees when several fields are wrong: recipients,
    // then title and message, then the document name, then the project id.
    QH_TRY(server::check_mail_recipients<SendoutRecipientInput>(input.recipients, recipients_count_text));
    QH_TRY(server::check_mail_text(input.title, input.message));
    // Counts characters, not bytes, of the trimmed name: 200 umlauts pass although they take 400
    // bytes, and a name of spaces alone counts 0 and is refused. The request carries the same
    // trimmed form.
    std::size_t name_length = utf8_length(trim_white_space(input.document_name));
    if (name_length == 0 || name_length > document_name_max_chars)
        return refusal(std::string(invalid_document_name_text));
    if (input.project_id) QH_TRY(server::check_service_id(*input.project_id));
    return {};
}

}  // namespace

std::string_view sendout_kind_name(SendoutKind kind) { return kind_names[static_cast<std::size_t>(kind)]; }
std::string_view recipient_status_name(RecipientStatus status) { return status_names[static_cast<std::size_t>(status)]; }
std::string_view coverage_verdict_name(CoverageVerdict verdict) { return verdict_names[static_cast<std::size_t>(verdict)]; }

Result<SendoutInput> read_sendout_input(const json& value) { return server::read_record(value, sendout_input); }
Result<MentionInput> read_mention_input(const json& value) { return server::read_record(value, mention_input); }
Result<Sendout> read_sendout(const json& value) { return server::read_record(value, sendout_record); }

Result<std::vector<Sendout>> read_sendout_list(const json& value) {
    return server::read_wrapped_list(value, "SendoutList", "sendouts", sendout_record);
}

Result<std::vector<TeamMember>> read_member_list(const json& value) {
    return server::read_wrapped_list(value, "MemberList", "members", member_record);
}

ordered_json sendout_json(const Sendout& sendout) { return server::record_json(sendout, sendout_record); }
ordered_json sendout_list_json(const std::vector<Sendout>& sendouts) { return server::list_json(sendouts, sendout_record); }
ordered_json member_list_json(const std::vector<TeamMember>& members) { return server::list_json(members, member_record); }

Result<std::string> decode_sendout_pdf(std::string_view base64) {
    // The limit is 10,485,760 bytes in groups of three, rounded up to 3,495,254 groups of four
    // characters, which gives 13,981,016.
    if (base64.size() > pdf_base64_max_chars) return AppError::too_large(std::string(pdf_too_large_text));
    std::optional<storage::Bytes> bytes = storage::decode_base64_strict(base64);
    if (!bytes) return refusal(std::string(pdf_unreadable_text));
    // Still needed after the length check: a text of exactly the maximum length without padding
    // decodes to 10,485,762 bytes, two over the limit.
    if (bytes->size() > pdf_max_bytes) return AppError::too_large(std::string(pdf_too_large_text));
    std::string pdf(bytes->begin(), bytes->end());
    // Only the first five bytes are compared, not the structure of the document. A result of zero
    // bytes passes both size checks and is refused here.
    if (!pdf.starts_with(pdf_signature)) return refusal(std::string(not_a_pdf_text));
    return pdf;
}

Result<ordered_json> server_send(state::AppState& state, SendoutInput input) {
    auto client = QH_TRY(account::require_session(state.version));
    QH_TRY(check_sendout_fields(input));
    // Decoding comes before the first request, so an unusable PDF never leads to a send-out being
    // created at the service.
    std::string pdf = QH_TRY(decode_sendout_pdf(input.pdf));
    // Clearing alone keeps the buffer; shrinking asks for it to be released, so that up to 14 MB
    // of base64 need not stay in memory beside the decoded PDF during both calls.
    input.pdf.clear();
    input.pdf.shrink_to_fit();

    ordered_json body = ordered_json::object();
    body["kind"] = sendout_kind_name(input.kind);
    body["projectId"] = server::optional_text_json(input.project_id);
    // Title and document name go out trimmed, the message exactly as it was entered.
    body["title"] = std::string(trim_white_space(input.title));
    body["message"] = input.message;
    body["documentName"] = std::string(trim_white_space(input.document_name));
    body["recipients"] = server::list_json(input.recipients, recipient_input);
    auto create = server::mail_request(client, "POST", sendouts_path, input.language);
    std::string id = QH_TRY(server::call<std::string>(client, std::move(create), &body, creating_sendout, read_created));
    // The id becomes part of the upload path, so its form and length are checked first. The
    // send-out already exists at the service by now; a failure here or in the upload is returned
    // without a withdraw request.
    if (!server::is_service_id(id, server::service_id_max_bytes))
        return account::unreadable_answer(invalid_reply_id_text);

    auto upload = client.request("PUT", std::string(sendouts_path) + "/" + id + "/document");
    upload.headers.emplace_back("Content-Type", pdf_content_type);
    // The PDF travels as the raw request body, which is why the call below passes no JSON body.
    // `pdf` is moved from and must not be used afterwards.
    upload.body = std::move(pdf);
    return sendout_json(QH_TRY(server::call<Sendout>(client, std::move(upload), nullptr, uploading_sendout, read_sendout)));
}

Result<ordered_json> server_sendouts(state::AppState& state, std::string project_id) {
    auto client = QH_TRY(account::require_session(state.version));
    QH_TRY(server::check_service_id(project_id));
    // The kinds come from a separate constant, not from the enum. A new kind must be added there
    // too, or this query will not ask for it.
    const std::array<account::QueryParameter, 2> query {{{"projectId", project_id}, {"kinds", all_sendout_kinds}}};
    return sendout_list_json(QH_TRY(server::call<std::vector<Sendout>>(
        client, client.request("GET", sendouts_path, query), nullptr, listing_sendouts, read_sendout_list)));
}

Result<ordered_json> server_withdraw(state::AppState& state, std::string id) {
    auto client = QH_TRY(account::require_session(state.version));
    return server::withdraw(client, sendouts_path, id, withdrawing_sendout);
}

Result<ordered_json> server_team_members(state::AppState& state, std::string team_id) {
    auto client = QH_TRY(account::require_session(state.version));
    // Must precede building the request, since the id is placed into the path as it is: "t1" gives
    // "/api/teams/t1/members".
    QH_TRY(server::check_service_id(team_id));
    auto request = client.request("GET", "/api/teams/" + team_id + "/members");
    return member_list_json(QH_TRY(
        server::call<std::vector<TeamMember>>(client, std::move(request), nullptr, listing_members, read_member_list)));
}

Result<ordered_json> server_notify_mentions(state::AppState& state, MentionInput input) {
    auto client = QH_TRY(account::require_session(state.version));
    QH_TRY(server::check_service_id(input.project_id));
    QH_TRY(server::check_service_id(input.document_id));
    QH_TRY(server::check_service_id(input.comment_id));
    // The count is checked before the loop, so at most 200 ids are examined. One bad id refuses
    // the whole request, and no mail is asked for.
    if (input.user_ids.empty() || input.user_ids.size() > max_mentioned_users)
        return refusal(std::string(invalid_mentions_text));
    for (const auto& user_id : input.user_ids) QH_TRY(server::check_service_id(user_id));

    ordered_json body = ordered_json::object();
    body["documentId"] = input.document_id;
    body["commentId"] = input.comment_id;
    body["userIds"] = input.user_ids;
    auto request = server::mail_request(client, "POST", "/api/projects/" + input.project_id + "/mentions", input.language);
    // Uses `exchange` rather than `call` because no record is read from the reply; success is
    // answered as null.
    QH_TRY(server::exchange(client, std::move(request), &body, notifying));
    return ordered_json(nullptr);
}

// The argument readers stand in the order of each function's parameters, and their names are the
// keys callers must send. Changing a parameter means changing its entry here as well.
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
