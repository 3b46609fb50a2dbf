// The field tables behind the readers of the cloud records, and the reader of one record from a
// parsed value. A record is a JSON object (keys in any order, keys that are no field skipped
// whatever they hold) or a JSON array of its members in declared order. In an object a required
// member that did not occur refuses the record with "missing field `k`" (the first one in
// declared order, after the members that did occur were read); a nullable one reads as none and
// a defaulted one takes its default. In an array every member up to the last one without a
// default must be present ("invalid length N, expected struct X with M elements"), and more
// values than members are refused. Every refusal is InvalidInput with the description.
// Pure; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/json_kind.hpp"
#include "lib/result.hpp"
#include "storage/project_rows.hpp"

namespace qh::storage::cloud {

enum class Presence {
    Required,   // absent refuses the record
    Nullable,   // absent or null is none; the array form must still hold it
    Defaulted,  // absent takes the default; null is refused; the array form may leave it off
};

struct RecordSpec;

struct FieldSpec {
    std::string_view key;
    Presence presence {Presence::Required};
    const RecordSpec* elements {nullptr};  // a list whose elements are records of this table
    bool kind {false};                     // a project kind (a name, or {name: null})
};

struct RecordSpec {
    std::string_view name;
    std::span<const FieldSpec> fields;
    // Values the array form must hold: every member up to the last one without a default.
    std::size_t least_array_length() const;
    // The index of `key` among the fields, or none.
    std::optional<std::size_t> field_index(std::string_view key) const;
};

Result<std::string> read_text(const nlohmann::json& value, std::string_view key);
// null is none.
Result<std::optional<std::string>> read_optional_text(const nlohmann::json& value, std::string_view key);
// A JSON integer from 0 to 4294967295 (no fraction, no exponent).
Result<std::uint32_t> read_u32(const nlohmann::json& value, std::string_view key);
// A JSON integer from 0 to 2^64 − 1 (no fraction, no exponent).
Result<std::uint64_t> read_u64(const nlohmann::json& value, std::string_view key);
// A JSON integer within signed 64 bits (no fraction, no exponent).
Result<std::int64_t> read_i64(const nlohmann::json& value, std::string_view key);
// null is none.
Result<std::optional<std::int64_t>> read_optional_i64(const nlohmann::json& value, std::string_view key);
Result<bool> read_bool(const nlohmann::json& value, std::string_view key);

// Sets member `index` of the record from `value`.
template <typename R>
using FieldSetter = VoidResult (*)(R& record, std::size_t index, const nlohmann::json& value);

AppError record_type_error(const nlohmann::json& value, const RecordSpec& spec);
AppError record_length_error(std::size_t length, const RecordSpec& spec);
AppError missing_field_error(std::string_view key);
AppError list_type_error(const nlohmann::json& value, std::string_view key);

template <typename R>
Result<R> read_record(const nlohmann::json& value, const RecordSpec& spec, FieldSetter<R> set) {
    R record {};
    if (value.is_array()) {
        if (value.size() < spec.least_array_length() || value.size() > spec.fields.size())
            return record_length_error(value.size(), spec);
        for (std::size_t i = 0; i < value.size(); ++i) QH_TRY(set(record, i, value[i]));
        return record;
    }
    if (!value.is_object()) return record_type_error(value, spec);
    std::optional<std::string_view> missing;
    for (std::size_t i = 0; i < spec.fields.size(); ++i) {
        const FieldSpec& field = spec.fields[i];
        auto it = value.find(field.key);
        if (it != value.end()) {
            QH_TRY(set(record, i, *it));
        } else if (field.presence == Presence::Required && !missing) {
            missing = field.key;
        }
    }
    if (missing) return missing_field_error(*missing);
    return record;
}

// A JSON array whose elements are each one record.
template <typename R>
Result<std::vector<R>> read_record_list(const nlohmann::json& value, std::string_view key, const RecordSpec& spec,
                                        FieldSetter<R> set) {
    if (!value.is_array()) return list_type_error(value, key);
    std::vector<R> out;
    out.reserve(value.size());
    for (const auto& element : value) out.push_back(QH_TRY(read_record<R>(element, spec, set)));
    return out;
}

}  // namespace qh::storage::cloud
