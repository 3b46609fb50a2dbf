// Nesting bound for JSON from outside the process (command arguments, files, the service's
// answers, update manifests). The JSON library copies, compares, prints and destroys trees
// recursively, so a text nested some hundred thousand levels deep would exhaust the stack:
// every reader checks the text with `json_too_deep` before it builds a tree. The checks are
// iterative and pure; safe from any thread.
#pragma once

#include <cstddef>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace qh {

// Arrays and objects nested deeper than this are refused (the outermost counts as 1).
inline constexpr std::size_t json_max_depth = 64;
inline constexpr std::string_view json_too_deep_text = "Die Eingabe ist zu tief verschachtelt (höchstens 64 Ebenen).";

// True when the JSON text nests arrays and objects deeper than `limit`. Brackets inside
// strings do not count; the text need not be valid JSON (the parser judges that afterwards).
bool json_too_deep(std::string_view text, std::size_t limit = json_max_depth);

// Walks the characters of a JSON text that stand outside its strings: `visit(i)` for each of
// them in order, until one answers true (then true). Escapes inside strings are skipped whole.
template <typename Visit>
bool any_outside_json_strings(std::string_view text, Visit visit) {
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (visit(i)) {
            return true;
        }
    }
    return false;
}

// The same for a tree that is already built (a caller inside the process).
bool json_tree_too_deep(const nlohmann::json& value, std::size_t limit = json_max_depth);

}  // namespace qh
