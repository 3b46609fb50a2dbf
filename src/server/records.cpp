/*
 * Maps a JSON string to its position in a list of names, which the record tables cast to an
 * enumerator; the order of the names must therefore match the enumeration.
 */
#include "server/records.hpp"

#include "lib/json_kind.hpp"

namespace qh::server {

Result<std::size_t> read_variant_index(const nlohmann::json& value, std::span<const std::string_view> names) {
    if (!value.is_string())
        return value_refusal(value, "invalid type: " + json_kind_text(value) + ", expected variant identifier");
    const auto& name = value.get_ref<const std::string&>();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return i;
    std::string expected;
    // Two names a and b are listed as "`a`, `b`".
    for (std::size_t i = 0; i < names.size(); ++i) expected += (i ? ", `" : "`") + std::string(names[i]) + "`";
    return value_refusal(value, "unknown variant `" + name + "`, expected one of " + expected);
}

}  // namespace qh::server
