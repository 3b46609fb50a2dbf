// The shape of one command call's answer, shared by the dispatcher and every transport
// (the desktop bridge, the dev host, the command-line tool).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace qh {

struct Reply {
    Reply() = default;
    Reply(bool ok, nlohmann::ordered_json value) : ok(ok), value(std::move(value)) {}
    // A successful answer given as its compact JSON text (see `text`).
    static Reply ready(std::string text) {
        Reply reply;
        reply.text = std::move(text);
        return reply;
    }

    // true: `value` is the command's result (null when it has none).
    // false: `value` is the error object {"code","message"} of a failed command,
    // or a JSON string with the framework's refusal text.
    bool ok {true};
    nlohmann::ordered_json value;
    // Set instead of `value` (which is then null) by answers of many records that are written
    // as compact JSON text directly: byte for byte the compact dump of the value they stand for.
    std::optional<std::string> text;
};

// The value as compact JSON text: `text`, or `value` dumped with broken UTF-8 replaced.
inline std::string reply_value_text(const Reply& reply) {
    if (reply.text) return *reply.text;
    return reply.value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The value as a tree: `value`, or `text` parsed.
inline nlohmann::ordered_json reply_value(const Reply& reply) {
    if (reply.text) return nlohmann::ordered_json::parse(*reply.text);
    return reply.value;
}

// Called exactly once per call, from any thread.
using Responder = std::function<void(Reply)>;

}  // namespace qh
