/*
 * Asks recipients by mail about their availability over a period, lists a project's requests and
 * withdraws them through the service. The field tables tie struct members to JSON names, and one
 * table serves both reading and writing a record, so the two directions cannot drift apart. Each
 * command needs a session first; asking and listing then check their input before sending. Their
 * replies are read into structs and written out again for the page. Dates are compared as day
 * numbers, not as text.
 */
#include "commands/availability.hpp"

#include <array>

#include "account/http.hpp"
#include "commands/mod.hpp"
#include "commands/server.hpp"
#include "lib/clock.hpp"
#include "lib/json_kind.hpp"
#include "lib/utf8.hpp"
#include "server/email.hpp"
#include "server/records.hpp"
#include "server/reply.hpp"
#include "state/app_state.hpp"

namespace qh::commands {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Shared by all three commands: POST asks, GET lists, and withdrawing passes it on together with
// the id.
constexpr std::string_view availability_path = "/api/availability";

// Asking words 413 and 429 as every request that sends mail does.
const server::CallRules asking {{200, 201}, std::nullopt, server::StatusWording::SendOut};
const server::CallRules listing {{200}, std::nullopt, server::StatusWording::SendOut};
// A 204 has no body, which is enough for a withdrawal; listing accepts only 200 because it has a
// reply to read.
const server::CallRules withdrawing {{200, 204}, std::nullopt, server::StatusWording::SendOut};

AppError refusal(std::string_view text) { return AppError::invalid_input(std::string(text)); }

// Only the outer form is required to be an object. The entries stay raw JSON and are carried
// unread to days_json.
Result<json> read_days(const json* value, std::string_view) {
    if (!value->is_object())
        return server::value_refusal(*value, "invalid type: " + json_kind_text(*value) + ", expected a map for `days`");
    return *value;
}

ordered_json days_json(const json& days) {
    // json and ordered_json are different types, so each value is dumped to text and parsed again.
    // Keys that arrived as "b", "a" leave as "a", "b".
    ordered_json out = ordered_json::object();
    // The reader's object keeps its keys in ascending byte order, which for UTF-8 is the
    // order of the characters.
    for (const auto& [key, value] : days.items()) out[key] = ordered_json::parse(value.dump());
    return out;
}

// ---- Field tables, in declared order ----

using RecipientIn = server::Members<AvailabilityRecipientInput>;
// A field has to be added to the struct and to its table together; one that is missing here is
// neither read nor written through the record.
constexpr std::array recipient_input_members {RecipientIn::text<&AvailabilityRecipientInput::email>("email"),
                                              RecipientIn::text<&AvailabilityRecipientInput::name>("name"),
                                              RecipientIn::text<&AvailabilityRecipientInput::contact_id>("contactId")};
constexpr server::Record<AvailabilityRecipientInput> recipient_input {"AvailabilityRecipientInput", recipient_input_members};

using In = server::Members<AvailabilityInput>;
// recipient_input has to be defined above this table, because its address is a template argument
// here. The language is optional, while the other fields use the plain, non-optional kinds.
constexpr std::array input_members {
    In::text<&AvailabilityInput::project_id>("projectId"), In::text<&AvailabilityInput::title>("title"),
    In::text<&AvailabilityInput::message>("message"), In::text<&AvailabilityInput::first_day>("firstDay"),
    In::text<&AvailabilityInput::last_day>("lastDay"), In::texts<&AvailabilityInput::shooting_days>("shootingDays"),
    In::records<&AvailabilityInput::recipients, &recipient_input>("recipients"),
    In::optional_text<&AvailabilityInput::language>("language")};
constexpr server::Record<AvailabilityInput> input_record {"AvailabilityInput", input_members};

using Recipient = server::Members<AvailabilityRecipient>;
// The days are the one custom field: read_days and days_json are plugged in as a pair, so a change
// to what one keeps has to suit the other.
constexpr std::array recipient_members {
    Recipient::text<&AvailabilityRecipient::email>("email"), Recipient::text<&AvailabilityRecipient::name>("name"),
    Recipient::text<&AvailabilityRecipient::contact_id>("contactId"),
    Recipient::custom<&AvailabilityRecipient::days, read_days, days_json>("days"),
    Recipient::text<&AvailabilityRecipient::note>("note"),
    Recipient::optional_text<&AvailabilityRecipient::note_at>("noteAt"),
    Recipient::optional_text<&AvailabilityRecipient::answered_at>("answeredAt")};
constexpr server::Record<AvailabilityRecipient> recipient_record {"AvailabilityRecipient", recipient_members};

using Request = server::Members<AvailabilityRequest>;
constexpr std::array request_members {
    Request::text<&AvailabilityRequest::id>("id"), Request::text<&AvailabilityRequest::project_id>("projectId"),
    Request::text<&AvailabilityRequest::title>("title"), Request::text<&AvailabilityRequest::first_day>("firstDay"),
    Request::text<&AvailabilityRequest::last_day>("lastDay"),
    Request::texts<&AvailabilityRequest::shooting_days>("shootingDays"),
    Request::text<&AvailabilityRequest::created_at>("createdAt"),
    Request::text<&AvailabilityRequest::expires_at>("expiresAt"), Request::flag<&AvailabilityRequest::withdrawn>("withdrawn"),
    Request::records<&AvailabilityRequest::recipients, &recipient_record>("recipients")};
constexpr server::Record<AvailabilityRequest> request_record {"AvailabilityRequest", request_members};

}  // namespace

// Stops at the first refusal, in the order recipients, contact ids, project id, mail text, period,
// shooting days, so input with several mistakes reports just one. The parameter `today` is a day
// number like those parse_calendar_day gives.
VoidResult check_availability_input(const AvailabilityInput& input, std::int64_t today) {
    QH_TRY(server::check_mail_recipients<AvailabilityRecipientInput>(input.recipients, availability_recipients_text));
    for (const auto& recipient : input.recipients) QH_TRY(server::check_service_id(recipient.contact_id));
    QH_TRY(server::check_service_id(input.project_id));
    QH_TRY(server::check_mail_text(input.title, input.message));
    const auto first = parse_calendar_day(input.first_day), last = parse_calendar_day(input.last_day);
    // Text that is no calendar day leaves its optional empty, and this return is what allows the
    // dereferencing below.
    if (!first || !last) return refusal(invalid_period_text);
    // Both ends count, hence the plus one: day 100 to day 100 is one day, 100 to 109 is ten. The
    // end may lie one day back: with today at 200, a period ending on 199 passes and one ending on
    // 198 is refused.
    if (*last < *first || *last - *first + 1 > max_period_days || *last < today - 1) return refusal(period_rule_text);
    if (input.shooting_days.size() > max_shooting_days) return refusal(shooting_day_outside_text);
    // The bounds are inclusive: in a period from 100 to 104 both 100 and 104 pass, and 105 is
    // refused. Text that is no day gets the same wording, and an empty list passes.
    for (const auto& text : input.shooting_days) {
        const auto day = parse_calendar_day(text);
        if (!day || *day < *first || *day > *last) return refusal(shooting_day_outside_text);
    }
    return {};
}

Result<AvailabilityInput> read_availability_input(const json& value) { return server::read_record(value, input_record); }

Result<AvailabilityRequest> read_availability_request(const json& value) {
    return server::read_record(value, request_record);
}

// The service wraps the list in an object under `requests`; server_availability_requests hands on
// the list alone.
Result<std::vector<AvailabilityRequest>> read_request_list(const json& value) {
    return server::read_wrapped_list(value, "RequestList", "requests", request_record);
}

ordered_json availability_request_json(const AvailabilityRequest& request) {
    return server::record_json(request, request_record);
}

// Built by hand instead of through input_record because the body differs from the input: the title
// is trimmed, and the language is left out, since ask_availability gives it to mail_request.
ordered_json availability_body(const AvailabilityInput& input) {
    ordered_json body = ordered_json::object();
    body["projectId"] = input.project_id;
    body["title"] = std::string(trim_white_space(input.title));
    body["message"] = input.message;
    body["firstDay"] = input.first_day;
    body["lastDay"] = input.last_day;
    body["shootingDays"] = input.shooting_days;
    body["recipients"] = server::list_json(input.recipients, recipient_input);
    return body;
}

// Taking the day as a parameter lets the period rule run against any day; the command passes the
// current one. The session comes before the input check, so a signed-out caller gets that error
// even if the input is wrong too.
Result<ordered_json> ask_availability(state::AppState& state, AvailabilityInput input, std::int64_t today) {
    auto client = QH_TRY(account::require_session(state.version));
    QH_TRY(check_availability_input(input, today));
    const ordered_json body = availability_body(input);
    auto request = server::mail_request(client, "POST", availability_path, input.language);
    // The body is passed by address and has to live until the call returns. The reply goes through
    // the struct, so the page receives just the fields of request_record, in its order.
    return availability_request_json(
        QH_TRY(server::call<AvailabilityRequest>(client, std::move(request), &body, asking, read_availability_request)));
}

Result<ordered_json> server_ask_availability(state::AppState& state, AvailabilityInput input) {
    return ask_availability(state, std::move(input), day_number_at(now_ms()));
}

Result<ordered_json> server_availability_requests(state::AppState& state, std::string project_id) {
    auto client = QH_TRY(account::require_session(state.version));
    QH_TRY(server::check_service_id(project_id));
    // The outer braces are for std::array, the next for the array inside it, and the innermost for
    // the one parameter.
    const std::array<account::QueryParameter, 1> query {{{"projectId", project_id}}};
    // The null pointer stands for no body, as this is a GET; the project id travels in the query.
    auto requests = QH_TRY(server::call<std::vector<AvailabilityRequest>>(
        client, client.request("GET", availability_path, query), nullptr, listing, read_request_list));
    return server::list_json(requests, request_record);
}

Result<ordered_json> server_withdraw_availability(state::AppState& state, std::string id) {
    auto client = QH_TRY(account::require_session(state.version));
    return server::withdraw(client, availability_path, id, withdrawing);
}

void register_availability_commands(CommandTable& table) {
    // The reader turns the argument into the struct before the command body runs, so malformed
    // input is refused before the session is looked at.
    table.add("server_ask_availability", CommandKind::Blocking, server_ask_availability, arg::state(),
              arg::input<AvailabilityInput>("input", as_arg_reader(read_availability_input)));
    table.add("server_availability_requests", CommandKind::Blocking, server_availability_requests, arg::state(),
              arg::string("projectId"));
    table.add("server_withdraw_availability", CommandKind::Blocking, server_withdraw_availability, arg::state(),
              arg::string("id"));
}

}  // namespace qh::commands
