// Reading the service's replies and making one checked request, for every command that talks
// to the service through `ApiClient` (proofs, the team service).
//
// A reply is read whole as one strict JSON value (a member name given twice in one object is
// refused, only white space may follow the value) of at most `reply_size_limit` bytes, and then
// as a record: an object whose members are matched by name, or an array of the record's values
// in field order. Every reading failure becomes Internal "Antwort des Servers: " + the reader's
// description. The record helpers fail with InvalidInput carrying the bare description, so the
// same helpers read structured command arguments too.
//
// Pure functions apart from the request; safe from any thread.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "account/http.hpp"
#include "lib/json_kind.hpp"
#include "lib/result.hpp"
#include "server/status.hpp"

namespace qh::server {

inline constexpr std::size_t reply_size_limit = 10'485'760;
inline constexpr std::size_t service_id_max_bytes = 200;

// ---- one request ----

struct CallRules {
    std::initializer_list<std::uint16_t> success;
    // The answer to 429 when the request has a text of its own; otherwise status_error's.
    std::optional<std::string_view> rate_limited_text {};
    // The words of 413 and 429 when the request has no text of its own.
    StatusWording wording {StatusWording::General};
};

// Sends `request` once (with `body` as indented JSON when given): a transport failure is
// account_error_text's Network, a success status hands back the reply, 429 the request's own
// text, every other status status_error's.
Result<account::HttpResponse> exchange(const account::ApiClient& client, account::HttpRequest request,
                                       const nlohmann::ordered_json* body, const CallRules& rules);

// A request for `path` that sends a mail: "Accept-Language" "en" for exactly "en", else "de".
account::HttpRequest mail_request(const account::ApiClient& client, std::string_view method, std::string_view path,
                                  const std::optional<std::string>& language);

// Withdrawing what the service keeps under `path`/`id`: the id check (check_service_id), then
// DELETE; answers null.
Result<nlohmann::ordered_json> withdraw(const account::ApiClient& client, std::string_view path, const std::string& id,
                                        const CallRules& rules);

// ---- reading replies ----

// The body as one JSON value.
Result<nlohmann::json> read_reply(std::string_view body);

// ---- where a reading fault lies ----

// A refusal of `value`: InvalidInput with the text, `value` remembered on this thread as the
// value the last fault was found in, so that a reply's reader can say where it stands.
AppError value_refusal(const nlohmann::json& value, std::string text);
// Forgets the value of the last fault on this thread.
void forget_fault();
// " at line L column C" of the last character of the value of the last fault on this thread,
// as it stands in `body` (whose parsed form is `root`); empty when there is none.
std::string fault_position(std::string_view body, const nlohmann::json& root);

// The body read as one record by `read`; a fault names its place in the body.
template <typename T, typename Reader>
Result<T> read_reply_record(std::string_view body, Reader read) {
    auto value = QH_TRY(read_reply(body));
    forget_fault();
    Result<T> record = read(value);
    if (!record) return account::unreadable_answer("json: " + record.error().message() + fault_position(body, value));
    return record;
}

// `request` sent by exchange, and its reply read as one record by `read`.
template <typename T, typename Reader>
Result<T> call(const account::ApiClient& client, account::HttpRequest request, const nlohmann::ordered_json* body,
               const CallRules& rules, Reader read) {
    auto reply = QH_TRY(exchange(client, std::move(request), body, rules));
    return read_reply_record<T>(reply.body, read);
}

// ---- record helpers ----

struct Field {
    std::string_view name;
    bool required {true};
};

// The members of a record, one pointer per field (null for an absent optional field or a null
// optional value in either form): from an object by name (unknown members skipped, the first
// missing required field refused with "missing field `name`"), or from an array of exactly
// one value per field ("invalid length n, expected struct T with k elements" for fewer,
// "…, expected fewer elements in array" for more). Anything else: "invalid type: …, expected struct T".
Result<std::vector<const nlohmann::json*>> record_fields(const nlohmann::json& value, std::string_view type_name,
                                                         std::span<const Field> fields);

Result<std::string> text_field(const nlohmann::json& value, std::string_view name);
// Absent or null: nothing.
Result<std::optional<std::string>> optional_text_field(const nlohmann::json* value, std::string_view name);
// A JSON integer from 0 to 2^64 − 1: a negative one is an invalid value, a fraction, an
// exponent or anything else an invalid type.
Result<std::uint64_t> count_field(const nlohmann::json& value, std::string_view name);
// The same from 0 to 2^32 − 1 ("expected u32"; a larger integer is an invalid value).
Result<std::uint32_t> u32_field(const nlohmann::json& value, std::string_view name);
Result<bool> flag_field(const nlohmann::json& value, std::string_view name);

template <typename T, typename Reader>
Result<std::vector<T>> list_field(const nlohmann::json& value, std::string_view name, Reader read) {
    if (!value.is_array())
        return value_refusal(value, "invalid type: " + json_kind_text(value) + ", expected a sequence for `" +
                                        std::string(name) + "`");
    std::vector<T> out;
    out.reserve(value.size());
    for (const auto& element : value) out.push_back(QH_TRY(read(element)));
    return out;
}

// ---- writing answers ----

// The text, or null when absent.
inline nlohmann::ordered_json optional_text_json(const std::optional<std::string>& text) {
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

// ---- ids the service issued ----

// True for the letters A–Z and a–z, the digits, "-" and "_".
bool is_id_byte(char c);
// 1 to `max_bytes` bytes, each an id byte.
bool is_service_id(std::string_view id, std::size_t max_bytes);
// InvalidInput "Ungültige ID: " + its first 64 characters unless `is_service_id(id, 200)`.
VoidResult check_service_id(std::string_view id);

}  // namespace qh::server
