// The shape of one command call's answer, shared by the dispatcher and every transport
// (the desktop bridge, the dev host, the command-line tool).
#pragma once

#include <functional>

#include <nlohmann/json.hpp>

namespace qh {

struct Reply {
    // true: `value` is the command's result (null when it has none).
    // false: `value` is the error object {"code","message"} of a failed command,
    // or a JSON string with the framework's refusal text.
    bool ok {true};
    nlohmann::ordered_json value;
};

// Called exactly once per call, from any thread.
using Responder = std::function<void(Reply)>;

}  // namespace qh
