// The agreed structure of a cloud project: the one row of `cloud_base` (id 1) holding the
// structure in its written form, and when it was stored. The caller has the connection to
// itself (under the project's lock, or on a file it is building).
#pragma once

#include <cstdint>
#include <optional>

#include "lib/result.hpp"
#include "storage/connection.hpp"
#include "storage/project/cloud/structure.hpp"

namespace qh::storage::cloud {

// Creates the row or replaces both of its columns with the written structure and `updated_at`.
VoidResult write_cloud_base(Connection& conn, const CloudStructure& structure, std::int64_t updated_at);

// The stored structure; none when there is no row, and none for a stored text that cannot be
// read (reported nowhere: it counts as no agreed structure). A stored value that is not text
// is a Storage failure.
Result<std::optional<CloudStructure>> read_cloud_base(Connection& conn);

}  // namespace qh::storage::cloud
