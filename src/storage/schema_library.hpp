// The library index schema: its migration steps in order. Step n brings a file from
// schema version n - 1 to n; the target version is the number of steps. Constant data.
#pragma once

#include <span>
#include <string_view>

namespace qh::storage {

std::span<const std::string_view> library_schema_steps();

}  // namespace qh::storage
