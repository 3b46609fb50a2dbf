#include "server/reply.hpp"
#include "lib/json_kind.hpp"

#include <algorithm>
#include <variant>

#include "account/profile.hpp"
#include "lib/ids.hpp"

namespace qh::server {
namespace {

AppError refusal(std::string text) { return AppError::invalid_input(std::move(text)); }

std::string field_suffix(std::string_view name) { return " for `" + std::string(name) + "`"; }

}  // namespace

Result<account::HttpResponse> exchange(const account::ApiClient& client, account::HttpRequest request,
                                       const nlohmann::ordered_json* body, const CallRules& rules) {
    account::HttpOutcome outcome =
        body ? account::send_json(client.agent, std::move(request), *body) : client.send(request);
    if (auto* failure = std::get_if<account::TransportFailure>(&outcome)) return account::account_error_text(*failure);
    auto& reply = std::get<account::HttpResponse>(outcome);
    if (std::find(rules.success.begin(), rules.success.end(), reply.status) != rules.success.end())
        return std::move(reply);
    if (reply.status == 429 && rules.rate_limited_text) return AppError::rate_limited(std::string(*rules.rate_limited_text));
    return status_error(reply.status, rules.wording);
}

Result<nlohmann::json> read_reply(std::string_view body) {
    if (body.size() > reply_size_limit)
        return account::unreadable_answer("Antwort zu groß (mehr als " + std::to_string(reply_size_limit) + " Bytes)");
    auto value = account::parse_strict_json(body);
    if (!value) return account::unreadable_answer("json: " + value.error().message());
    return std::move(value).value();
}

Result<std::vector<const nlohmann::json*>> record_fields(const nlohmann::json& value, std::string_view type_name,
                                                         std::span<const Field> fields) {
    std::vector<const nlohmann::json*> out;
    out.reserve(fields.size());
    if (value.is_array()) {
        if (value.size() < fields.size())
            return refusal("invalid length " + std::to_string(value.size()) + ", expected struct " +
                           std::string(type_name) + " with " + std::to_string(fields.size()) +
                           (fields.size() == 1 ? " element" : " elements"));
        if (value.size() > fields.size())
            return refusal("invalid length " + std::to_string(value.size()) + ", expected fewer elements in array");
        for (std::size_t i = 0; i < fields.size(); ++i)
            out.push_back(!fields[i].required && value[i].is_null() ? nullptr : &value[i]);
        return out;
    }
    if (!value.is_object())
        return refusal("invalid type: " + json_kind_text(value) + ", expected struct " + std::string(type_name));
    for (const Field& field : fields) {
        auto it = value.find(field.name);
        if (it == value.end() || (!field.required && it->is_null())) {
            if (field.required) return refusal("missing field `" + std::string(field.name) + "`");
            out.push_back(nullptr);
        } else {
            out.push_back(&*it);
        }
    }
    return out;
}

Result<std::string> text_field(const nlohmann::json& value, std::string_view name) {
    if (!value.is_string()) return refusal("invalid type: " + json_kind_text(value) + ", expected a string" + field_suffix(name));
    return value.get<std::string>();
}

Result<std::optional<std::string>> optional_text_field(const nlohmann::json* value, std::string_view name) {
    if (!value || value->is_null()) return std::optional<std::string>();
    return std::optional<std::string>(QH_TRY(text_field(*value, name)));
}

Result<std::uint64_t> count_field(const nlohmann::json& value, std::string_view name) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer()) {
        if (value.get<std::int64_t>() >= 0) return value.get<std::uint64_t>();
        return refusal("invalid value: " + json_kind_text(value) + ", expected u64" + field_suffix(name));
    }
    return refusal("invalid type: " + json_kind_text(value) + ", expected u64" + field_suffix(name));
}

Result<bool> flag_field(const nlohmann::json& value, std::string_view name) {
    if (!value.is_boolean()) return refusal("invalid type: " + json_kind_text(value) + ", expected a boolean" + field_suffix(name));
    return value.get<bool>();
}

bool is_id_byte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool is_service_id(std::string_view id, std::size_t max_bytes) {
    return !id.empty() && id.size() <= max_bytes && std::all_of(id.begin(), id.end(), is_id_byte);
}

VoidResult check_service_id(std::string_view id) {
    if (is_service_id(id, service_id_max_bytes)) return {};
    return invalid_id_error(id);
}

}  // namespace qh::server
