// Writing records as JSON for the structure writers (the project file's structure, the cloud
// structure, the cloud overview), as compact text with `JsonWriter` or as a tree built without
// waste (lib/json_build.hpp): an object is its members named and given in one call, a list of
// records one array member; absent optional values are null. Pure; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/json_build.hpp"
#include "lib/json_write.hpp"

namespace qh::storage {

inline void write_json_value(JsonWriter& w, std::string_view v) { w.string(v); }
inline void write_json_value(JsonWriter& w, const std::string& v) { w.string(v); }
inline void write_json_value(JsonWriter& w, bool v) { w.boolean(v); }
inline void write_json_value(JsonWriter& w, std::int64_t v) { w.integer(v); }
inline void write_json_value(JsonWriter& w, std::uint32_t v) { w.unsigned_integer(v); }
inline void write_json_value(JsonWriter& w, std::uint64_t v) { w.unsigned_integer(v); }

template <typename T>
void write_json_value(JsonWriter& w, const std::optional<T>& v) {
    if (v) write_json_value(w, *v);
    else w.null();
}

// The members `name, value, name, value, …` in their order, into the open object.
inline void write_json_members(JsonWriter&) {}

template <typename Value, typename... Rest>
void write_json_members(JsonWriter& w, std::string_view name, const Value& value, const Rest&... rest) {
    w.key(name);
    write_json_value(w, value);
    write_json_members(w, rest...);
}

// The member `name`: an array of one object per item, whose members `members(w, item)` writes.
template <typename T, typename Members>
void write_json_list(JsonWriter& w, PlainName name, const std::vector<T>& items, Members members) {
    w.name(name);
    w.begin_array();
    for (const T& item : items) {
        w.begin_object();
        members(w, item);
        w.end_object();
    }
    w.end_array();
}

// ---- The same as a tree ----

inline void add_json_members(nlohmann::ordered_json&) {}

// The members `key, value, …` appended to `object` in their order (values moved in when given so).
template <typename Value, typename... Rest>
void add_json_members(nlohmann::ordered_json& object, const char* key, Value&& value, Rest&&... rest) {
    add_member(object, key, std::forward<Value>(value));
    add_json_members(object, std::forward<Rest>(rest)...);
}

// An object of the members `key, value, …`, its room taken up front.
template <typename... Members>
nlohmann::ordered_json json_object(Members&&... members) {
    nlohmann::ordered_json object = reserved_object(sizeof...(Members) / 2);
    add_json_members(object, std::forward<Members>(members)...);
    return object;
}

// An array of `make(item)` per item, its room taken up front.
template <typename T, typename Make>
nlohmann::ordered_json json_list(std::vector<T>& items, Make make) {
    nlohmann::ordered_json out = reserved_array(items.size());
    for (T& item : items) out.push_back(make(item));
    return out;
}

}  // namespace qh::storage
