/*
 * Two depth checks that stop at the first container beyond the limit: one counts brackets in the
 * raw text, the other walks a built tree with its own stack on the heap, so neither recurses.
 */
#include "lib/json_depth.hpp"

#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace qh {

bool json_too_deep(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    return any_outside_json_strings(text, [&](std::size_t i) {
        char c = text[i];
        if (c == '[' || c == '{') return ++depth > limit;
        // A closing bracket at depth 0 is ignored: the text may be invalid, and the unsigned
        // counter would wrap round.
        if ((c == ']' || c == '}') && depth > 0) --depth;
        return false;
    });
}

bool json_tree_too_deep(const nlohmann::json& value, std::size_t limit) {
    // Containers still to visit, each with its own depth.
    std::vector<std::pair<const nlohmann::json*, std::size_t>> open;
    if (value.is_structured()) open.emplace_back(&value, 1);
    while (!open.empty()) {
        auto [node, depth] = open.back();
        open.pop_back();
        if (depth > limit) return true;
        for (const auto& child : *node)
            if (child.is_structured()) open.emplace_back(&child, depth + 1);
    }
    return false;
}

}  // namespace qh
