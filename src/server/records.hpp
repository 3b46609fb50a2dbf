// One table per record of the team-service commands: each member named once, with how it is
// read (server/reply.hpp's record rules and field readers) and how it is written into the
// compact answer (in table order). Readers of command arguments and of service replies stand on
// the same tables. Pure; safe from any thread.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/result.hpp"
#include "server/reply.hpp"

namespace qh::server {

template <typename R>
struct Member {
    std::string_view name;
    bool required {true};
    // Sets the member from its value (null for an absent optional one).
    VoidResult (*read)(R& record, const nlohmann::json* value, std::string_view name);
    // Adds the member to the answer object; may leave it out.
    void (*write)(const R& record, nlohmann::ordered_json& out, std::string_view name);
};

template <typename R>
struct Record {
    std::string_view type_name;
    std::span<const Member<R>> members;
};

// The record read by its table: record_fields' form rules first, then each member in order.
template <typename R>
Result<R> read_record(const nlohmann::json& value, const Record<R>& record) {
    std::vector<Field> fields;
    fields.reserve(record.members.size());
    for (const auto& member : record.members) fields.push_back({member.name, member.required});
    auto f = QH_TRY(record_fields(value, record.type_name, fields));
    R out {};
    for (std::size_t i = 0; i < record.members.size(); ++i) QH_TRY(record.members[i].read(out, f[i], record.members[i].name));
    return out;
}

// A compact object of the members in table order.
template <typename R>
nlohmann::ordered_json record_json(const R& value, const Record<R>& record) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto& member : record.members) member.write(value, out, member.name);
    return out;
}

template <typename T, typename Write>
nlohmann::ordered_json list_json(const std::vector<T>& items, Write write) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& item : items) out.push_back(write(item));
    return out;
}

template <typename T>
nlohmann::ordered_json list_json(const std::vector<T>& items, const Record<T>& record) {
    return list_json(items, [&](const T& item) { return record_json(item, record); });
}

// The list inside a one-member wrapper record ({"requests": [...]}, or its one-element array).
template <typename T>
Result<std::vector<T>> read_wrapped_list(const nlohmann::json& value, std::string_view type_name,
                                         std::string_view list_name, const Record<T>& element) {
    const std::array<Field, 1> fields {{{list_name}}};
    auto f = QH_TRY(record_fields(value, type_name, fields));
    return list_field<T>(*f[0], list_name, [&](const nlohmann::json& item) { return read_record(item, element); });
}

// A name out of `names` given as a JSON string; its index is the enumerator.
Result<std::size_t> read_variant_index(const nlohmann::json& value, std::span<const std::string_view> names);

// The member makers of the records of type R: `Members<R>::text<&R::title>("title")`.
template <typename R>
struct Members {
    using json = nlohmann::json;
    using ordered_json = nlohmann::ordered_json;

    // A required member read by `Read(value, name)` and written as it is.
    template <auto M, auto Read>
    static constexpr Member<R> plain(std::string_view name) {
        return {name, true,
                [](R& r, const json* v, std::string_view n) -> VoidResult {
                    r.*M = QH_TRY(Read(*v, n));
                    return {};
                },
                [](const R& r, ordered_json& out, std::string_view n) { out[std::string(n)] = r.*M; }};
    }

    template <auto M>
    static constexpr Member<R> text(std::string_view name) { return plain<M, text_field>(name); }
    template <auto M>
    static constexpr Member<R> count(std::string_view name) { return plain<M, count_field>(name); }
    template <auto M>
    static constexpr Member<R> flag(std::string_view name) { return plain<M, flag_field>(name); }

    // Absent or null is none; written as null.
    template <auto M>
    static constexpr Member<R> optional_text(std::string_view name) {
        return custom<M, optional_text_field, optional_text_json>(name, false);
    }

    // A list of texts; a fault in an element names the list.
    template <auto M>
    static constexpr Member<R> texts(std::string_view name) {
        return {name, true,
                [](R& r, const json* v, std::string_view n) -> VoidResult {
                    r.*M = QH_TRY(list_field<std::string>(*v, n, [&](const json& item) { return text_field(item, n); }));
                    return {};
                },
                [](const R& r, ordered_json& out, std::string_view n) { out[std::string(n)] = r.*M; }};
    }

    // A list of records of the table `*E`.
    template <auto M, auto E>
    static constexpr Member<R> records(std::string_view name) {
        return {name, true,
                [](R& r, const json* v, std::string_view n) -> VoidResult {
                    using T = typename std::remove_cvref_t<decltype(r.*M)>::value_type;
                    r.*M = QH_TRY(list_field<T>(*v, n, [](const json& item) { return read_record(item, *E); }));
                    return {};
                },
                [](const R& r, ordered_json& out, std::string_view n) { out[std::string(n)] = list_json(r.*M, *E); }};
    }

    // A record of the table `*E`, absent or null for none; left out of the answer when none.
    template <auto M, auto E>
    static constexpr Member<R> optional_record(std::string_view name) {
        return {name, false,
                [](R& r, const json* v, std::string_view) -> VoidResult {
                    if (v) r.*M = QH_TRY(read_record(*v, *E));
                    return {};
                },
                [](const R& r, ordered_json& out, std::string_view n) {
                    if (r.*M) out[std::string(n)] = record_json(*(r.*M), *E);
                }};
    }

    // A record of the table `*E`.
    template <auto M, auto E>
    static constexpr Member<R> record(std::string_view name) {
        return {name, true,
                [](R& r, const json* v, std::string_view) -> VoidResult {
                    r.*M = QH_TRY(read_record(*v, *E));
                    return {};
                },
                [](const R& r, ordered_json& out, std::string_view n) { out[std::string(n)] = record_json(r.*M, *E); }};
    }

    // An enumerator named by `*Names` (its index), written as its name.
    template <auto M, auto Names>
    static constexpr Member<R> variant(std::string_view name) {
        return {name, true,
                [](R& r, const json* v, std::string_view) -> VoidResult {
                    using E = std::remove_cvref_t<decltype(r.*M)>;
                    r.*M = static_cast<E>(QH_TRY(read_variant_index(*v, *Names)));
                    return {};
                },
                [](const R& r, ordered_json& out, std::string_view n) {
                    out[std::string(n)] = (*Names)[static_cast<std::size_t>(r.*M)];
                }};
    }

    // A member of its own form: `Read(value or null, name)` gives it, `Write(member)` its answer.
    template <auto M, auto Read, auto Write>
    static constexpr Member<R> custom(std::string_view name, bool required = true) {
        return {name, required,
                [](R& r, const json* v, std::string_view n) -> VoidResult {
                    r.*M = QH_TRY(Read(v, n));
                    return {};
                },
                [](const R& r, ordered_json& out, std::string_view n) { out[std::string(n)] = Write(r.*M); }};
    }
};

}  // namespace qh::server
