#include "commands/availability.hpp"

#include <array>
#include <chrono>

#include "account/http.hpp"
#include "commands/mod.hpp"
#include "commands/server.hpp"
#include "lib/clock.hpp"
#include "lib/json_kind.hpp"
#include "lib/utf8.hpp"
#include "server/email.hpp"
#include "server/reply.hpp"
#include "state/app_state.hpp"

namespace qh::commands {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using server::Field;

constexpr std::array<Field, 8> input_fields {{{"projectId"}, {"title"}, {"message"}, {"firstDay"}, {"lastDay"},
                                             {"shootingDays"}, {"recipients"}, {"language", false}}};
constexpr std::array<Field, 3> recipient_input_fields {{{"email"}, {"name"}, {"contactId"}}};
constexpr std::array<Field, 10> request_fields {{{"id"}, {"projectId"}, {"title"}, {"firstDay"}, {"lastDay"},
                                                {"shootingDays"}, {"createdAt"}, {"expiresAt"}, {"withdrawn"},
                                                {"recipients"}}};
constexpr std::array<Field, 7> recipient_fields {{{"email"}, {"name"}, {"contactId"}, {"days"}, {"note"},
                                                 {"noteAt", false}, {"answeredAt", false}}};
constexpr std::array<Field, 1> request_list_fields {{{"requests"}}};

constexpr std::string_view availability_path = "/api/availability";
constexpr std::int64_t ms_per_day = 86'400'000;

// Asking words 413 and 429 as every request that sends mail does.
const server::CallRules asking {{200, 201}, std::nullopt, server::StatusWording::SendOut};
const server::CallRules listing {{200}, std::nullopt, server::StatusWording::SendOut};
const server::CallRules withdrawing {{200, 204}, std::nullopt, server::StatusWording::SendOut};

AppError refusal(std::string_view text) { return AppError::invalid_input(std::string(text)); }

Result<std::string> read_day_text(const json& value) { return server::text_field(value, "shootingDays"); }

Result<AvailabilityRecipientInput> read_recipient_input(const json& value) {
    auto f = QH_TRY(server::record_fields(value, "AvailabilityRecipientInput", recipient_input_fields));
    AvailabilityRecipientInput recipient;
    recipient.email = QH_TRY(server::text_field(*f[0], "email"));
    recipient.name = QH_TRY(server::text_field(*f[1], "name"));
    recipient.contact_id = QH_TRY(server::text_field(*f[2], "contactId"));
    return recipient;
}

Result<json> read_days(const json& value) {
    if (!value.is_object())
        return server::value_refusal(value, "invalid type: " + json_kind_text(value) + ", expected a map for `days`");
    return value;
}

Result<AvailabilityRecipient> read_recipient(const json& value) {
    auto f = QH_TRY(server::record_fields(value, "AvailabilityRecipient", recipient_fields));
    AvailabilityRecipient recipient;
    recipient.email = QH_TRY(server::text_field(*f[0], "email"));
    recipient.name = QH_TRY(server::text_field(*f[1], "name"));
    recipient.contact_id = QH_TRY(server::text_field(*f[2], "contactId"));
    recipient.days = QH_TRY(read_days(*f[3]));
    recipient.note = QH_TRY(server::text_field(*f[4], "note"));
    recipient.note_at = QH_TRY(server::optional_text_field(f[5], "noteAt"));
    recipient.answered_at = QH_TRY(server::optional_text_field(f[6], "answeredAt"));
    return recipient;
}

ordered_json recipient_json(const AvailabilityRecipient& recipient) {
    ordered_json days = ordered_json::object();
    // The reader's object keeps its keys in ascending byte order, which for UTF-8 is the
    // order of the characters.
    for (const auto& [key, value] : recipient.days.items()) days[key] = ordered_json::parse(value.dump());
    ordered_json out = ordered_json::object();
    out["email"] = recipient.email;
    out["name"] = recipient.name;
    out["contactId"] = recipient.contact_id;
    out["days"] = std::move(days);
    out["note"] = recipient.note;
    out["noteAt"] = server::optional_text_json(recipient.note_at);
    out["answeredAt"] = server::optional_text_json(recipient.answered_at);
    return out;
}

}  // namespace

std::optional<std::int64_t> parse_calendar_day(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    auto digits = [&](std::size_t from, std::size_t count) -> std::optional<unsigned> {
        unsigned value = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            if (text[i] < '0' || text[i] > '9') return std::nullopt;
            value = value * 10 + static_cast<unsigned>(text[i] - '0');
        }
        return value;
    };
    auto year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
    if (!year || !month || !day) return std::nullopt;
    const std::chrono::year_month_day date {std::chrono::year(static_cast<int>(*year)), std::chrono::month(*month),
                                            std::chrono::day(*day)};
    if (!date.ok()) return std::nullopt;
    return std::chrono::sys_days(date).time_since_epoch().count();
}

std::int64_t day_number_at(std::int64_t ms) { return ms < 0 ? 0 : ms / ms_per_day; }

VoidResult check_availability_input(const AvailabilityInput& input, std::int64_t today) {
    if (input.recipients.empty() || input.recipients.size() > max_recipients)
        return refusal(availability_recipients_text);
    for (const auto& recipient : input.recipients)
        if (!server::is_plausible_email(recipient.email)) return refusal(invalid_email_text);
    for (const auto& recipient : input.recipients)
        if (utf8_length(recipient.name) > recipient_name_max_chars) return refusal(name_too_long_text);
    for (const auto& recipient : input.recipients) QH_TRY(server::check_service_id(recipient.contact_id));
    QH_TRY(server::check_service_id(input.project_id));
    const std::size_t title_length = utf8_length(trim_white_space(input.title));
    if (title_length == 0 || title_length > sendout_title_max_chars) return refusal(sendout_title_text);
    if (utf8_length(input.message) > sendout_message_max_chars) return refusal(message_too_long_text);
    const auto first = parse_calendar_day(input.first_day), last = parse_calendar_day(input.last_day);
    if (!first || !last) return refusal(invalid_period_text);
    if (*last < *first || *last - *first + 1 > max_period_days || *last < today - 1) return refusal(period_rule_text);
    if (input.shooting_days.size() > max_shooting_days) return refusal(shooting_day_outside_text);
    for (const auto& text : input.shooting_days) {
        const auto day = parse_calendar_day(text);
        if (!day || *day < *first || *day > *last) return refusal(shooting_day_outside_text);
    }
    return {};
}

Result<AvailabilityInput> read_availability_input(const json& value) {
    auto f = QH_TRY(server::record_fields(value, "AvailabilityInput", input_fields));
    AvailabilityInput input;
    input.project_id = QH_TRY(server::text_field(*f[0], "projectId"));
    input.title = QH_TRY(server::text_field(*f[1], "title"));
    input.message = QH_TRY(server::text_field(*f[2], "message"));
    input.first_day = QH_TRY(server::text_field(*f[3], "firstDay"));
    input.last_day = QH_TRY(server::text_field(*f[4], "lastDay"));
    input.shooting_days = QH_TRY(server::list_field<std::string>(*f[5], "shootingDays", read_day_text));
    input.recipients =
        QH_TRY(server::list_field<AvailabilityRecipientInput>(*f[6], "recipients", read_recipient_input));
    input.language = QH_TRY(server::optional_text_field(f[7], "language"));
    return input;
}

Result<AvailabilityRequest> read_availability_request(const json& value) {
    auto f = QH_TRY(server::record_fields(value, "AvailabilityRequest", request_fields));
    AvailabilityRequest request;
    request.id = QH_TRY(server::text_field(*f[0], "id"));
    request.project_id = QH_TRY(server::text_field(*f[1], "projectId"));
    request.title = QH_TRY(server::text_field(*f[2], "title"));
    request.first_day = QH_TRY(server::text_field(*f[3], "firstDay"));
    request.last_day = QH_TRY(server::text_field(*f[4], "lastDay"));
    request.shooting_days = QH_TRY(server::list_field<std::string>(*f[5], "shootingDays", read_day_text));
    request.created_at = QH_TRY(server::text_field(*f[6], "createdAt"));
    request.expires_at = QH_TRY(server::text_field(*f[7], "expiresAt"));
    request.withdrawn = QH_TRY(server::flag_field(*f[8], "withdrawn"));
    request.recipients = QH_TRY(server::list_field<AvailabilityRecipient>(*f[9], "recipients", read_recipient));
    return request;
}

Result<std::vector<AvailabilityRequest>> read_request_list(const json& value) {
    auto f = QH_TRY(server::record_fields(value, "RequestList", request_list_fields));
    return server::list_field<AvailabilityRequest>(*f[0], "requests", read_availability_request);
}

ordered_json availability_request_json(const AvailabilityRequest& request) {
    ordered_json out = ordered_json::object();
    out["id"] = request.id;
    out["projectId"] = request.project_id;
    out["title"] = request.title;
    out["firstDay"] = request.first_day;
    out["lastDay"] = request.last_day;
    out["shootingDays"] = request.shooting_days;
    out["createdAt"] = request.created_at;
    out["expiresAt"] = request.expires_at;
    out["withdrawn"] = request.withdrawn;
    ordered_json recipients = ordered_json::array();
    for (const auto& recipient : request.recipients) recipients.push_back(recipient_json(recipient));
    out["recipients"] = std::move(recipients);
    return out;
}

ordered_json availability_body(const AvailabilityInput& input) {
    ordered_json body = ordered_json::object();
    body["projectId"] = input.project_id;
    body["title"] = std::string(trim_white_space(input.title));
    body["message"] = input.message;
    body["firstDay"] = input.first_day;
    body["lastDay"] = input.last_day;
    body["shootingDays"] = input.shooting_days;
    ordered_json recipients = ordered_json::array();
    for (const auto& recipient : input.recipients)
        recipients.push_back(
            ordered_json {{"email", recipient.email}, {"name", recipient.name}, {"contactId", recipient.contact_id}});
    body["recipients"] = std::move(recipients);
    return body;
}

Result<ordered_json> ask_availability(state::AppState& state, AvailabilityInput input, std::int64_t today) {
    auto client = QH_TRY(account::require_session(state.version));
    QH_TRY(check_availability_input(input, today));
    const ordered_json body = availability_body(input);
    auto request = client.request("POST", availability_path);
    request.headers.emplace_back("Accept-Language", mail_language(input.language));
    auto reply = QH_TRY(server::exchange(client, std::move(request), &body, asking));
    return availability_request_json(
        QH_TRY(server::read_reply_record<AvailabilityRequest>(reply.body, read_availability_request)));
}

Result<ordered_json> server_ask_availability(state::AppState& state, AvailabilityInput input) {
    return ask_availability(state, std::move(input), day_number_at(now_ms()));
}

Result<ordered_json> server_availability_requests(state::AppState& state, std::string project_id) {
    auto client = QH_TRY(account::require_session(state.version));
    QH_TRY(server::check_service_id(project_id));
    const std::array<account::QueryParameter, 1> query {{{"projectId", project_id}}};
    auto reply = QH_TRY(server::exchange(client, client.request("GET", availability_path, query), nullptr, listing));
    auto requests = QH_TRY(server::read_reply_record<std::vector<AvailabilityRequest>>(reply.body, read_request_list));
    ordered_json out = ordered_json::array();
    for (const auto& request : requests) out.push_back(availability_request_json(request));
    return out;
}

Result<ordered_json> server_withdraw_availability(state::AppState& state, std::string id) {
    auto client = QH_TRY(account::require_session(state.version));
    QH_TRY(server::check_service_id(id));
    auto request = client.request("DELETE", std::string(availability_path) + "/" + id);
    QH_TRY(server::exchange(client, std::move(request), nullptr, withdrawing));
    return ordered_json(nullptr);
}

void register_availability_commands(CommandTable& table) {
    table.add("server_ask_availability", CommandKind::Blocking, server_ask_availability, arg::state(),
              arg::input<AvailabilityInput>("input", as_arg_reader(read_availability_input)));
    table.add("server_availability_requests", CommandKind::Blocking, server_availability_requests, arg::state(),
              arg::string("projectId"));
    table.add("server_withdraw_availability", CommandKind::Blocking, server_withdraw_availability, arg::state(),
              arg::string("id"));
}

}  // namespace qh::commands
