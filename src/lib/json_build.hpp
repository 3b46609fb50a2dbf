// Building large replies without waste. An ordered object keeps its members in a vector of
// pairs with a const key, which grows by copying every member (nested arrays included), and
// `object[key] = value` first looks for the key among the members: replies of many records
// take room up front and append members that the caller writes once each.
#pragma once

#include <cstddef>
#include <utility>

#include <nlohmann/json.hpp>

namespace qh {

inline nlohmann::ordered_json reserved_object(std::size_t members) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object.get_ref<nlohmann::ordered_json::object_t&>().reserve(members);
    return object;
}

inline nlohmann::ordered_json reserved_array(std::size_t elements) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    array.get_ref<nlohmann::ordered_json::array_t&>().reserve(elements);
    return array;
}

// Appends `key` with `value` to `object`; the key must not be there yet.
template <typename Value>
void add_member(nlohmann::ordered_json& object, const char* key, Value&& value) {
    object.get_ref<nlohmann::ordered_json::object_t&>().emplace_back(key, std::forward<Value>(value));
}

}  // namespace qh
