// Test fixtures of the project tests: a project file at the current schema with a few rows,
// and small readers of what a file holds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "storage/connection.hpp"

namespace qh::test {

// Opens (creating) a project file at `path` with the current project schema, application id
// and foreign keys on; the file is empty of rows.
storage::Connection make_project_file(const std::filesystem::path& path);

// One text or integer of the first row of `sql`; fails the test when there is none.
std::string query_text(storage::Connection& conn, const std::string& sql);
std::int64_t query_int(storage::Connection& conn, const std::string& sql);

}  // namespace qh::test
