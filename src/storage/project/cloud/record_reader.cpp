/*
 * Converts single JSON values into typed fields and words the refusals for values that do not fit.
 * Each reader tests the JSON type and, for integers, the range, and names the key in its message;
 * the optional readers turn null into none and pass anything else to the strict reader. The record
 * description answers where a key sits and how short an array may be, while the error builders
 * cover whole records and lists.
 */
#include "storage/project/cloud/record_reader.hpp"
#include "lib/json_kind.hpp"

#include <limits>

namespace qh::storage::cloud {

namespace {

AppError refusal(std::string text) { return AppError::invalid_input(std::move(text)); }

std::string for_key(std::string_view key) { return " for `" + std::string(key) + "`"; }

}  // namespace

// One past the last field that is not Defaulted, because array elements are matched by place. With
// fields required, defaulted, required, defaulted the answer is 3: the second cannot be left out
// while the third must be present.
std::size_t RecordSpec::least_array_length() const {
    std::size_t least = 0;
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].presence != Presence::Defaulted) least = i + 1;
    return least;
}

std::optional<std::size_t> RecordSpec::field_index(std::string_view key) const {
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].key == key) return i;
    return std::nullopt;
}

Result<std::string> read_text(const nlohmann::json& value, std::string_view key) {
    if (!value.is_string()) return refusal("invalid type: " + json_kind_text(value) + ", expected a string" + for_key(key));
    return value.get<std::string>();
}

Result<std::optional<std::string>> read_optional_text(const nlohmann::json& value, std::string_view key) {
    if (value.is_null()) return std::optional<std::string>();
    return std::optional<std::string>(QH_TRY(read_text(value, key)));
}

// Integers out of range are an invalid value, everything else an invalid type: 4294967296 and -1
// give the first, 1.0 and "1" the second.
Result<std::uint32_t> read_u32(const nlohmann::json& value, std::string_view key) {
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max())
        return static_cast<std::uint32_t>(value.get<std::uint64_t>());
    // The JSON library stores parsed non-negative integers as unsigned, but a value built in code
    // from a signed integer stays signed, so that form is accepted as well.
    if (value.is_number_integer() && !value.is_number_unsigned() && value.get<std::int64_t>() >= 0 &&
        value.get<std::int64_t>() <= std::int64_t {std::numeric_limits<std::uint32_t>::max()})
        return static_cast<std::uint32_t>(value.get<std::int64_t>());
    if (value.is_number_integer())
        return refusal("invalid value: " + json_kind_text(value) + ", expected u32" + for_key(key));
    return refusal("invalid type: " + json_kind_text(value) + ", expected u32" + for_key(key));
}

Result<std::uint64_t> read_u64(const nlohmann::json& value, std::string_view key) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    // The library counts unsigned values as integers too; those have returned above, so only
    // signed ones get here and a negative one falls through to the refusal.
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(value.get<std::int64_t>());
    std::string problem = value.is_number_integer() ? "invalid value: " : "invalid type: ";
    return refusal(problem + json_kind_text(value) + ", expected u64" + for_key(key));
}

Result<std::int64_t> read_i64(const nlohmann::json& value, std::string_view key) {
    // Unsigned values are tested first because converting them directly would wrap:
    // 9223372036854775808 would turn into a negative number instead of being refused.
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(value.get<std::uint64_t>());
        return refusal("invalid value: " + json_kind_text(value) + ", expected i64" + for_key(key));
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return refusal("invalid type: " + json_kind_text(value) + ", expected i64" + for_key(key));
}

Result<std::optional<std::int64_t>> read_optional_i64(const nlohmann::json& value, std::string_view key) {
    if (value.is_null()) return std::optional<std::int64_t>();
    return std::optional<std::int64_t>(QH_TRY(read_i64(value, key)));
}

Result<bool> read_bool(const nlohmann::json& value, std::string_view key) {
    if (!value.is_boolean()) return refusal("invalid type: " + json_kind_text(value) + ", expected a boolean" + for_key(key));
    return value.get<bool>();
}

AppError record_type_error(const nlohmann::json& value, const RecordSpec& spec) {
    return refusal("invalid type: " + json_kind_text(value) + ", expected struct " + std::string(spec.name));
}

AppError record_length_error(std::size_t length, const RecordSpec& spec) {
    // Too long and too short are worded differently. For a record of five fields, length 7 asks
    // for fewer elements, while length 2 names the struct with its full count of 5, not the least
    // length that would do.
    if (length > spec.fields.size())
        return refusal("invalid length " + std::to_string(length) + ", expected fewer elements in array");
    return refusal("invalid length " + std::to_string(length) + ", expected struct " + std::string(spec.name) + " with " +
                   std::to_string(spec.fields.size()) + " elements");
}

AppError missing_field_error(std::string_view key) { return refusal("missing field `" + std::string(key) + "`"); }

AppError list_type_error(const nlohmann::json& value, std::string_view key) {
    return refusal("invalid type: " + json_kind_text(value) + ", expected a sequence" + for_key(key));
}

}  // namespace qh::storage::cloud
