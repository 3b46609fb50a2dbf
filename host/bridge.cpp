/*
 * Carries a page call from its JSON text to a handler and the answer back as text. handle joins
 * two halves: check parses the message and compares the key, then route picks the plugins or the
 * command handler by the name's prefix. Whoever calls route directly must have verified the key,
 * because route does not look at it. route uses the handlers and the observer without a lock, so
 * the observer has to be set before calls arrive.
 */
#include "bridge.hpp"

#include <array>

#include <sys/random.h>

#include "lib/ascii.hpp"
#include "lib/error.hpp"
#include "lib/json_depth.hpp"
#include "quick_json.hpp"

namespace qh::host {

std::optional<Envelope> parse_envelope(std::string_view message) {
    // Arguments nested too deep are dropped while parsing (the parser itself is iterative);
    // the envelope's own members still arrive, so the key is checked before the refusal.
    bool too_deep = json_too_deep(message, json_max_depth + 1);
    auto drop_nested = [too_deep](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        using Event = nlohmann::json::parse_event_t;
        // The outermost object has depth 0 and is kept; from depth 1 on objects and arrays are
        // dropped, while strings such as cmd and key remain.
        return !(too_deep && depth >= 1 && (event == Event::object_start || event == Event::array_start));
    };
    nlohmann::json doc;
    // If the quick reader gives nothing, the library parser decides. Its false argument turns a
    // syntax error into a discarded value instead of an exception.
    if (too_deep) doc = nlohmann::json::parse(message, drop_nested, false);
    else if (std::optional<nlohmann::json> quick = read_json_quickly(message)) doc = std::move(*quick);
    else doc = nlohmann::json::parse(message, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    auto cmd = doc.find("cmd");
    auto key = doc.find("key");
    if (cmd == doc.end() || !cmd->is_string() || key == doc.end() || !key->is_string()) return std::nullopt;
    Envelope envelope;
    envelope.cmd = cmd->get<std::string>();
    envelope.key = key->get<std::string>();
    auto args = doc.find("args");
    // This test must come before the one for missing args: the parser has dropped them, and the
    // call would otherwise run with empty arguments.
    if (too_deep) {
        envelope.args = nlohmann::json::object();
        envelope.args_too_deep = true;
    } else if (args == doc.end() || args->is_null()) envelope.args = nlohmann::json::object();
    else if (args->is_object()) envelope.args = std::move(*args);
    else return std::nullopt;
    return envelope;
}

// {"ok":…,"data"|"error":…}, written around the value's ready text or its own dump.
std::string shape_reply(const Reply& reply) {
    std::string out = reply.ok ? "{\"ok\":true,\"data\":" : "{\"ok\":false,\"error\":";
    if (reply.text) {
        out.reserve(out.size() + reply.text->size() + 1);
        out += *reply.text;
    } else {
        // Invalid UTF-8 in a value becomes U+FFFD; the default handler would throw instead of
        // producing a reply.
        out += reply.value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    }
    out += '}';
    return out;
}

// For "7 abc", a line feed and the envelope, this gives id 7, key abc and envelope_at 6. The key
// is a view into the message, which must outlive the result.
std::optional<MessageHead> parse_message_head(std::string_view message) {
    // The head is short: a number of up to 16 digits, a space and the key.
    constexpr std::size_t head_limit = 16 + 1 + 64 + 1;
    std::size_t end = message.substr(0, head_limit).find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view head = message.substr(0, end);
    std::size_t space = head.find(' ');
    // At most 16 digits keep the id below 10^16, so it cannot overflow before the check against
    // 2^53, up to which JavaScript numbers are exact.
    if (space == 0 || space == std::string_view::npos || space > 16) return std::nullopt;
    MessageHead out;
    for (char c : head.substr(0, space)) {
        if (c < '0' || c > '9') return std::nullopt;
        out.id = out.id * 10 + std::uint64_t(c - '0');
    }
    if (out.id >= (std::uint64_t(1) << 53)) return std::nullopt;
    out.key = head.substr(space + 1);
    out.envelope_at = end + 1;
    return out;
}

std::string reply_script(std::uint64_t id, const std::string& reply_text) {
    // Dumping the text as a JSON string yields a quoted and escaped script literal, so quotes
    // inside the reply cannot end it early.
    std::string text = nlohmann::json(reply_text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string script;
    script.reserve(text.size() + 80);
    script += "window.__QUILLHAVEN_REPLY__&&window.__QUILLHAVEN_REPLY__(";
    script += std::to_string(id);
    script += ',';
    script += text;
    script += ')';
    return script;
}

Reply refusal(std::string text) { return Reply {false, nlohmann::ordered_json(std::move(text))}; }

Bridge::Bridge(std::string invoke_key, CommandHandler commands, PluginHandler& plugins)
    : m_key(std::move(invoke_key)), m_commands(std::move(commands)), m_plugins(plugins) {}

std::variant<Envelope, std::string> Bridge::check(std::string_view message) const {
    std::optional<Envelope> envelope = parse_envelope(message);
    if (!envelope) return shape_reply(refusal(std::string(invalid_message_refusal)));
    if (!same_key(envelope->key, m_key)) return shape_reply(refusal(std::string(invalid_key_refusal)));
    if (envelope->args_too_deep)
        return shape_reply(Reply {false, serialize_app_error(invalid_input_error(json_too_deep_text))});
    return std::move(*envelope);
}

void Bridge::handle(std::string_view message, const CallOrigin& origin, std::function<void(std::string)> reply) {
    std::variant<Envelope, std::string> checked = check(message);
    if (auto* refused = std::get_if<std::string>(&checked)) {
        reply(std::move(*refused));
        return;
    }
    Envelope& envelope = std::get<Envelope>(checked);
    route(envelope.cmd, std::move(envelope.args), origin,
          [reply = std::move(reply)](Reply r) { reply(shape_reply(r)); });
}

void Bridge::route(const std::string& name, nlohmann::json args, const CallOrigin& origin, Responder respond) {
    // With an observer set, each answer passes it first, refusals included, before the reply is
    // moved on. Name and observer are captured by value because a handler may answer after route
    // has returned.
    Responder answer = respond;
    if (m_observer)
        answer = [observer = m_observer, name, respond](Reply r) {
            observer(name, r);
            respond(std::move(r));
        };
    constexpr std::string_view prefix = "plugin:";
    if (name.starts_with(prefix)) {
        AclDecision decision = check_plugin_command(name, origin);
        if (!decision.allowed) {
            answer(refusal(acl_refusal(name)));
            return;
        }
        // For plugin:window|show the bar is at 13, so the group is the 6 characters from 7,
        // window, and the command is show.
        std::size_t bar = name.find('|');
        std::string group = name.substr(prefix.size(), bar - prefix.size());
        std::string command = name.substr(bar + 1);
        m_plugins.call_plugin(group, command, args, decision, std::move(answer));
        return;
    }
    // The program's own commands answer the app origin's top frame only.
    if (!origin.local) {
        answer(refusal(acl_refusal(name)));
        return;
    }
    // A handler that returns false has not responded, so this is the call's single answer. An
    // empty handler ends here too.
    if (!m_commands || !m_commands(name, std::move(args), answer)) answer(refusal(not_found_refusal(name)));
}

// Writes each 4 bytes, read big-endian, as 5 base-85 digits filled in from the right: 0, 0, 0, 86
// is 1 * 85 + 1 and gives 00011. Bytes after the last full group are left out.
std::string z85_encode(const unsigned char* data, std::size_t size) {
    static constexpr char alphabet[] =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
    std::string out;
    for (std::size_t i = 0; i + 4 <= size; i += 4) {
        std::uint32_t value = (std::uint32_t(data[i]) << 24) | (std::uint32_t(data[i + 1]) << 16) |
                              (std::uint32_t(data[i + 2]) << 8) | std::uint32_t(data[i + 3]);
        char chunk[5];
        for (int k = 4; k >= 0; --k) {
            chunk[k] = alphabet[value % 85];
            value /= 85;
        }
        out.append(chunk, 5);
    }
    return out;
}

namespace {

std::array<unsigned char, 16> random_key_bytes() {
    std::array<unsigned char, 16> bytes {};
    std::size_t got = 0;
    // getrandom may return fewer bytes than asked, or -1 when interrupted. Only a positive count
    // advances, so the loop ends with all 16 bytes filled.
    while (got < bytes.size()) {
        ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n > 0) got += static_cast<std::size_t>(n);
    }
    return bytes;
}

}  // namespace

std::string make_invoke_key() {
    std::array<unsigned char, 16> bytes = random_key_bytes();
    return z85_encode(bytes.data(), bytes.size());
}

std::string make_hex_invoke_key() {
    std::string out;
    for (unsigned char b : random_key_bytes()) {
        out += lower_hex_digits[b >> 4];
        out += lower_hex_digits[b & 15];
    }
    return out;
}

bool same_key(std::string_view presented, std::string_view expected) {
    if (presented.size() != expected.size()) return false;
    // Collects differing bits without an early exit. A set bit stays set: a against c gives 0x61 ^
    // 0x63 = 2, and later equal bytes cannot clear it.
    unsigned char difference = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>(presented[i] ^ expected[i]);
    return difference == 0;
}

}  // namespace qh::host
