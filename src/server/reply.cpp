/*
 * Sends requests to the service, sorts the outcomes, and reads JSON replies into typed fields with
 * exact refusals. A reply is parsed strictly first, then split into fields by record_fields, and
 * each field goes through its own reader. A refusal remembers the offending JSON node in a
 * thread-local pointer; fault_position later walks the body beside the tree to turn that node into
 * a line and column. This works only on the same thread and while the tree is still alive.
 */
#include "server/reply.hpp"
#include "lib/json_kind.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <set>
#include <variant>

#include "account/profile.hpp"
#include "lib/ids.hpp"

namespace qh::server {
namespace {

std::string field_suffix(std::string_view name) { return " for `" + std::string(name) + "`"; }

// Not owned: it points into the caller's tree. Each new refusal replaces it, and it must be used
// or forgotten before that tree is destroyed.
thread_local const nlohmann::json* last_fault = nullptr;

// Where the values of a parsed text end: walks the text beside its parsed tree (members by
// name, elements in order) and notes the offset of the last byte of `target`, and of the closing
// quote of the first member name an object repeats.
class EndWalk {
public:
    EndWalk(std::string_view text, const nlohmann::json* target) : m_text(text), m_target(target) {}

    void run(const nlohmann::json& root) {
        std::size_t at = skip(0);
        value(at, &root);
    }

    // Offset of the last byte itself, not one past it; empty when the target was not met.
    std::optional<std::size_t> target_end;
    std::optional<std::size_t> repeated_name_end;

private:
    std::size_t skip(std::size_t at) const {
        while (at < m_text.size() && (m_text[at] == ' ' || m_text[at] == '\t' || m_text[at] == '\n' || m_text[at] == '\r')) ++at;
        return at;
    }

    // The decoded text of the string at `at` (its opening quote); `at` moves past its closing quote.
    std::string string_at(std::size_t& at) const {
        std::string out;
        ++at;
        while (at < m_text.size() && m_text[at] != '"') {
            char c = m_text[at++];
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            char e = at < m_text.size() ? m_text[at++] : '\0';
            switch (e) {
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                auto hex = [&](std::size_t from) { return static_cast<unsigned>(std::stoul(std::string(m_text.substr(from, 4)), nullptr, 16)); };
                unsigned code = hex(at);
                at += 4;
                if (code >= 0xD800 && code < 0xDC00 && m_text.substr(at, 2) == "\\u") {
                    code = 0x10000 + ((code - 0xD800) << 10) + (hex(at + 2) - 0xDC00);
                    at += 6;
                }
                // The code point is written as one to four UTF-8 bytes, the form in which the tree
                // holds its names.
                if (code < 0x80) {
                    out.push_back(static_cast<char>(code));
                } else if (code < 0x800) {
                    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
                    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
                } else if (code < 0x10000) {
                    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
                    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
                    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
                } else {
                    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
                    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
                    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
                    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
                }
                break;
            }
            // The quote, the backslash and the slash stand for themselves after a backslash.
            default: out.push_back(e);
            }
        }
        ++at;
        return out;
    }

    // Walks the value at `at` whose parsed form is `node` (none where the tree has no such
    // member); answers the offset just past it.
    std::size_t value(std::size_t at, const nlohmann::json* node) {
        if (at >= m_text.size()) return at;
        char c = m_text[at];
        std::size_t end = at;
        if (c == '{') {
            std::set<std::string> names;
            at = skip(at + 1);
            while (at < m_text.size() && m_text[at] != '}') {
                std::string name = string_at(at);
                // string_at has moved past the closing quote, so that quote is at - 1. Only the
                // first repetition is kept.
                if (!names.insert(name).second && !repeated_name_end) repeated_name_end = at - 1;
                // Passes blanks, the colon, and blanks again, to reach the member's value.
                at = skip(skip(at) + 1);
                // Stays null when the tree has no such member; the value is still walked, since
                // its end is needed to go on. A repeated name leads both times to the same child,
                // so the later occurrence sets target_end.
                const nlohmann::json* child = nullptr;
                if (node && node->is_object())
                    if (auto it = node->find(name); it != node->end()) child = &*it;
                at = skip(value(at, child));
                if (at < m_text.size() && m_text[at] == ',') at = skip(at + 1);
            }
            end = at + 1;
        } else if (c == '[') {
            std::size_t index = 0;
            at = skip(at + 1);
            while (at < m_text.size() && m_text[at] != ']') {
                // The index is checked against the tree's array, so elements beyond it are walked
                // without a node.
                const nlohmann::json* child = node && node->is_array() && index < node->size() ? &(*node)[index] : nullptr;
                at = skip(value(at, child));
                ++index;
                if (at < m_text.size() && m_text[at] == ',') at = skip(at + 1);
            }
            end = at + 1;
        } else if (c == '"') {
            // Only the move of `at` counts here; the decoded text is dropped.
            string_at(at);
            end = at;
        } else {
            while (end < m_text.size() && std::string_view("+-.0123456789Eaeflnrstu").find(m_text[end]) != std::string_view::npos) ++end;
        }
        // Nodes are compared by address, not by content, so two equal values are not confused. The
        // null test keeps a walk without a target from matching places that have no node.
        if (node && node == m_target) target_end = end - 1;
        return end;
    }

    std::string_view m_text;
    const nlohmann::json* m_target;
};

// " at line L column C" of the byte at `offset`, as lines and columns count from 1.
std::string position_text(std::string_view text, std::size_t offset) {
    // Newlines before the offset are counted, so a newline at the offset itself still belongs to
    // the line it ends.
    std::size_t line = 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
    std::size_t newline = text.rfind('\n', offset == 0 ? 0 : offset - 1);
    std::size_t column = newline == std::string_view::npos || newline >= offset ? offset + 1 : offset - newline;
    return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

AppError refusal(const nlohmann::json& value, std::string text) { return value_refusal(value, std::move(text)); }

// A JSON integer from 0 to `max`; `type` names the range in a refusal.
Result<std::uint64_t> unsigned_field(const nlohmann::json& value, std::string_view name, std::uint64_t max,
                                     std::string_view type) {
    // The unsigned test comes first because values above the signed 64-bit range would not survive
    // the signed read; the second covers non-negative numbers stored as signed.
    bool non_negative = value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0);
    if (non_negative && value.get<std::uint64_t>() <= max) return value.get<std::uint64_t>();
    std::string expected = ", expected " + std::string(type) + field_suffix(name);
    // An integer out of range has the wrong value; anything else, a number such as 1.0 included,
    // has the wrong type.
    if (value.is_number_integer()) return refusal(value, "invalid value: " + json_kind_text(value) + expected);
    return refusal(value, "invalid type: " + json_kind_text(value) + expected);
}

}  // namespace

// `value` must be a node of the tree later given to fault_position: its address is kept, so a copy
// would not be found there.
AppError value_refusal(const nlohmann::json& value, std::string text) {
    last_fault = &value;
    return AppError::invalid_input(std::move(text));
}

// Drops a remembered refusal whose position is not wanted, so that it cannot be taken for the
// fault of a later body.
void forget_fault() { last_fault = nullptr; }

// `root` must be the very tree the refusal came from, and `body` the text it was parsed from. The
// remembered node is used up by the call, so a second call gives an empty text.
std::string fault_position(std::string_view body, const nlohmann::json& root) {
    if (!last_fault) return {};
    EndWalk walk(body, last_fault);
    walk.run(root);
    last_fault = nullptr;
    return walk.target_end ? position_text(body, *walk.target_end) : std::string();
}

// A transport failure is answered first, then the statuses the rules count as success, then 429
// with its own text, then the general status wording. A reply with a status outside the success
// list is thus never handed on.
Result<account::HttpResponse> exchange(const account::ApiClient& client, account::HttpRequest request,
                                       const nlohmann::ordered_json* body, const CallRules& rules) {
    account::HttpOutcome outcome =
        body ? account::send_json(client.agent, std::move(request), *body) : client.send(request);
    if (auto* failure = std::get_if<account::TransportFailure>(&outcome)) return account::account_error_text(*failure);
    auto& reply = std::get<account::HttpResponse>(outcome);
    if (std::find(rules.success.begin(), rules.success.end(), reply.status) != rules.success.end())
        return std::move(reply);
    // Without a text of its own in the rules, 429 is worded like the other statuses.
    if (reply.status == 429 && rules.rate_limited_text) return AppError::rate_limited(std::string(*rules.rate_limited_text));
    return status_error(reply.status, rules.wording);
}

account::HttpRequest mail_request(const account::ApiClient& client, std::string_view method, std::string_view path,
                                  const std::optional<std::string>& language) {
    auto request = client.request(std::string(method), std::string(path));
    // Only exactly "en" asks for English; no language or another one gives German.
    request.headers.emplace_back("Accept-Language", language && *language == "en" ? "en" : "de");
    return request;
}

Result<nlohmann::ordered_json> withdraw(const account::ApiClient& client, std::string_view path, const std::string& id,
                                        const CallRules& rules) {
    // The check comes before the id is joined to the path: it lets through only letters, digits,
    // "-" and "_", so a "/" or "?" cannot change which resource is addressed.
    QH_TRY(check_service_id(id));
    QH_TRY(exchange(client, client.request("DELETE", std::string(path) + "/" + id), nullptr, rules));
    // Success is JSON null; the reply's body is not read.
    return nlohmann::ordered_json(nullptr);
}

Result<nlohmann::json> read_reply(std::string_view body) {
    // The size is tested before parsing, so an oversized body costs no tree.
    if (body.size() > reply_size_limit)
        return account::unreadable_answer("Antwort zu groß (mehr als " + std::to_string(reply_size_limit) + " Bytes)");
    auto value = account::parse_strict_json(body);
    if (!value) {
        std::string message = value.error().message();
        // Depends on the beginning of the strict parser's message; with another wording the
        // position would be missing from the text.
        if (message.starts_with("duplicate field")) {
            // Parsed once more without the check, to find the name given twice.
            EndWalk walk(body, nullptr);
            // Exceptions are switched off for this second parse. The walk has no target here and
            // reads the names from the text, so it does not depend on what the tree holds.
            walk.run(nlohmann::json::parse(body, nullptr, false));
            if (walk.repeated_name_end) message += position_text(body, *walk.repeated_name_end);
        }
        return account::unreadable_answer("json: " + message);
    }
    return std::move(value).value();
}

// Gives one pointer per entry of `fields`, in the same order, with null for an optional member
// that is absent or null. The pointers lead into `value`, which must outlive them. A record may
// come as an object, read by name, or as an array, read by position.
Result<std::vector<const nlohmann::json*>> record_fields(const nlohmann::json& value, std::string_view type_name,
                                                         std::span<const Field> fields) {
    std::vector<const nlohmann::json*> out;
    out.reserve(fields.size());
    if (value.is_array()) {
        // In array form the length must match exactly, so optional members need a place too,
        // filled with null.
        if (value.size() < fields.size())
            return refusal(value, "invalid length " + std::to_string(value.size()) + ", expected struct " +
                           std::string(type_name) + " with " + std::to_string(fields.size()) +
                           (fields.size() == 1 ? " element" : " elements"));
        if (value.size() > fields.size())
            return refusal(value, "invalid length " + std::to_string(value.size()) + ", expected fewer elements in array");
        // A null in a required place is passed on as it is, for the field's reader to refuse.
        for (std::size_t i = 0; i < fields.size(); ++i)
            out.push_back(!fields[i].required && value[i].is_null() ? nullptr : &value[i]);
        return out;
    }
    if (!value.is_object())
        return refusal(value, "invalid type: " + json_kind_text(value) + ", expected struct " + std::string(type_name));
    // The table's order decides which missing member is reported first. Members of the object that
    // the table does not name are ignored.
    for (const Field& field : fields) {
        auto it = value.find(field.name);
        if (it == value.end() || (!field.required && it->is_null())) {
            if (field.required) return refusal(value, "missing field `" + std::string(field.name) + "`");
            out.push_back(nullptr);
        } else {
            out.push_back(&*it);
        }
    }
    return out;
}

Result<std::string> text_field(const nlohmann::json& value, std::string_view name) {
    if (!value.is_string()) return refusal(value, "invalid type: " + json_kind_text(value) + ", expected a string" + field_suffix(name));
    return value.get<std::string>();
}

// Takes a pointer because record_fields answers null for an absent member; only a present value of
// another type is an error.
Result<std::optional<std::string>> optional_text_field(const nlohmann::json* value, std::string_view name) {
    if (!value || value->is_null()) return std::optional<std::string>();
    return std::optional<std::string>(QH_TRY(text_field(*value, name)));
}

Result<std::uint64_t> count_field(const nlohmann::json& value, std::string_view name) {
    // With the largest 64-bit value as limit, the range test turns away only negative integers
    // here.
    return unsigned_field(value, name, std::numeric_limits<std::uint64_t>::max(), "u64");
}

Result<std::uint32_t> u32_field(const nlohmann::json& value, std::string_view name) {
    // The limit was checked before the cast, so no bits are lost.
    return static_cast<std::uint32_t>(QH_TRY(unsigned_field(value, name, std::numeric_limits<std::uint32_t>::max(), "u32")));
}

Result<bool> flag_field(const nlohmann::json& value, std::string_view name) {
    // Only true and false pass; 0, 1 and "true" are refused.
    if (!value.is_boolean()) return refusal(value, "invalid type: " + json_kind_text(value) + ", expected a boolean" + field_suffix(name));
    return value.get<bool>();
}

bool is_id_byte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool is_service_id(std::string_view id, std::size_t max_bytes) {
    // The test for empty is needed because all_of is true for an empty text.
    return !id.empty() && id.size() <= max_bytes && std::all_of(id.begin(), id.end(), is_id_byte);
}

VoidResult check_service_id(std::string_view id) {
    if (is_service_id(id, service_id_max_bytes)) return {};
    return invalid_id_error(id);
}

}  // namespace qh::server
