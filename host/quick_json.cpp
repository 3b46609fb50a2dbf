#include "quick_json.hpp"

#include <algorithm>

#include <simdjson.h>

#include "lib/json_depth.hpp"

namespace qh::host {

namespace {

// True when an integer "-0" stands outside the strings: simdjson reads it as 0, the JSON
// library as a signed integer.
bool has_negative_zero(std::string_view text) {
    return any_outside_json_strings(text, [&](std::size_t i) {
        if (text[i] != '-' || i + 1 >= text.size() || text[i + 1] != '0') return false;
        char after = i + 2 < text.size() ? text[i + 2] : ' ';
        return after != '.' && after != 'e' && after != 'E';
    });
}

nlohmann::json tree_of(simdjson::dom::element element, bool& zero) {
    switch (element.type()) {
    case simdjson::dom::element_type::OBJECT: {
        nlohmann::json object = nlohmann::json::object();
        for (auto [key, value] : simdjson::dom::object(element)) object[std::string(key)] = tree_of(value, zero);
        return object;
    }
    case simdjson::dom::element_type::ARRAY: {
        nlohmann::json array = nlohmann::json::array();
        for (simdjson::dom::element value : simdjson::dom::array(element)) array.push_back(tree_of(value, zero));
        return array;
    }
    case simdjson::dom::element_type::STRING: return std::string(std::string_view(element));
    case simdjson::dom::element_type::INT64: {
        // The JSON library reads integers without a sign as unsigned.
        std::int64_t n = int64_t(element);
        if (n == 0) zero = true;
        if (n >= 0) return static_cast<std::uint64_t>(n);
        return n;
    }
    case simdjson::dom::element_type::UINT64: return uint64_t(element);
    case simdjson::dom::element_type::DOUBLE: return double(element);
    case simdjson::dom::element_type::BOOL: return bool(element);
    case simdjson::dom::element_type::NULL_VALUE: return nullptr;
    }
    return nullptr;
}

}  // namespace

std::optional<nlohmann::json> read_json_quickly(std::string_view text) {
    // Compact JSON holds no control characters at all; a text that does goes the strict way.
    if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        return std::nullopt;
    thread_local simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(text.data(), text.size()).get(root) != simdjson::SUCCESS) return std::nullopt;
    bool zero = false;
    nlohmann::json tree = tree_of(root, zero);
    if (zero && has_negative_zero(text)) return std::nullopt;
    return tree;
}

}  // namespace qh::host
