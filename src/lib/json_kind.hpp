// How a refusal names the kind of a JSON value it did not expect: "null", "boolean `true`",
// "integer `5`", "floating point `1.5`", "string \"x\"", "sequence" or "map".
#pragma once

#include <string>

namespace qh {

template <typename Json>
std::string json_kind_text(const Json& value) {
    if (value.is_null()) return "null";
    if (value.is_boolean()) return "boolean `" + value.dump() + "`";
    if (value.is_number_float()) return "floating point `" + value.dump() + "`";
    if (value.is_number()) return "integer `" + value.dump() + "`";
    if (value.is_string()) return "string " + value.dump();
    if (value.is_array()) return "sequence";
    return "map";
}

}  // namespace qh
