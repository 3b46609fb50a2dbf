// The availability commands: asking cast and crew by mail on which days of a period they can
// work (`server_ask_availability`), listing a project's requests with the answers that came
// back (`server_availability_requests`) and withdrawing one (`server_withdraw_availability`).
//
// Each body checks the sign-in first, then its input in a fixed order, and makes one request
// through `ApiClient`; nothing local is read or written besides the session, no lock is taken.
// The asking checks depend on today's day number, which only the command itself reads from the
// clock, so the checks can be run for any day.
#pragma once

#include "commands/family.hpp"
#include "server/dates.hpp"

namespace qh::commands {

inline constexpr std::string_view availability_recipients_text = "Bitte 1 bis 50 Personen.";
inline constexpr std::string_view invalid_period_text = "Ungültiger Zeitraum.";
inline constexpr std::string_view period_rule_text = "Bitte einen Zeitraum von höchstens 120 Tagen, der noch kommt.";
inline constexpr std::string_view shooting_day_outside_text = "Ein Drehtag liegt außerhalb des Zeitraums.";

inline constexpr std::int64_t max_period_days = 120;
inline constexpr std::size_t max_shooting_days = 120;

struct AvailabilityRecipientInput {
    std::string email;
    std::string name;
    std::string contact_id;
};

struct AvailabilityInput {
    std::string project_id;
    std::string title;
    std::string message;
    std::string first_day;
    std::string last_day;
    std::vector<std::string> shooting_days;
    std::vector<AvailabilityRecipientInput> recipients;
    std::optional<std::string> language;
};

struct AvailabilityRecipient {
    std::string email;
    std::string name;
    std::string contact_id;
    nlohmann::json days;  // an object; its values as the service sent them
    std::string note;
    std::optional<std::string> note_at;
    std::optional<std::string> answered_at;
};

struct AvailabilityRequest {
    std::string id;
    std::string project_id;
    std::string title;
    std::string first_day;
    std::string last_day;
    std::vector<std::string> shooting_days;
    std::string created_at;
    std::string expires_at;
    bool withdrawn {false};
    std::vector<AvailabilityRecipient> recipients;
};

// The days of a period as the service writes them (server/dates.hpp).
using server::day_number_at;
using server::parse_calendar_day;

// The command's own field checks after the sign-in, in their order, with `today` as a day number.
VoidResult check_availability_input(const AvailabilityInput& input, std::int64_t today);

// Objects by member name, or arrays of the values in field order.
Result<AvailabilityInput> read_availability_input(const nlohmann::json& value);
Result<AvailabilityRequest> read_availability_request(const nlohmann::json& value);
// {"requests": [...]}: the list inside.
Result<std::vector<AvailabilityRequest>> read_request_list(const nlohmann::json& value);

// Compact objects with every key in declaration order, absent instants as null and the keys of
// `days` in ascending order.
nlohmann::ordered_json availability_request_json(const AvailabilityRequest& request);

// The body of the asking request, in its key order.
nlohmann::ordered_json availability_body(const AvailabilityInput& input);

// Asking with `today` given, for the tests; the command reads it from the clock.
Result<nlohmann::ordered_json> ask_availability(state::AppState& state, AvailabilityInput input, std::int64_t today);

Result<nlohmann::ordered_json> server_ask_availability(state::AppState& state, AvailabilityInput input);
Result<nlohmann::ordered_json> server_availability_requests(state::AppState& state, std::string project_id);
Result<nlohmann::ordered_json> server_withdraw_availability(state::AppState& state, std::string id);

void register_availability_commands(CommandTable& table);

}  // namespace qh::commands
