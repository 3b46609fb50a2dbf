// Test oracle: the sqlite3 command-line shell, run as its own process on real files, and the
// schema of the program's files written out independently from the code under test.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qh::test {

// Runs `sql` through `sqlite3 <db>` and returns its standard output; fails the test when the
// shell exits with an error.
std::string sqlite_cli(const std::filesystem::path& db, const std::string& sql);
// The same with `.mode json`: the rows of the last statement that returned rows.
nlohmann::json sqlite_cli_json(const std::filesystem::path& db, const std::string& sql);

// Everything that makes up a schema, as read by the shell: every object with its SQL (comments
// dropped, white space normalised), columns, indexes with their columns, and foreign keys.
nlohmann::json schema_fingerprint(const std::filesystem::path& db);

// SQL text with comments removed and white space normalised, so that equal definitions
// written with different layout compare equal.
std::string normalize_sql(const std::string& sql);

// Independent statements of the schema, one entry per version step (index 0 = step 1).
extern const std::vector<std::string> oracle_project_steps;
extern const std::vector<std::string> oracle_library_steps;
// The final schema in one piece, with the added columns written in place.
extern const std::string oracle_project_v7;
extern const std::string oracle_library_v2;

}  // namespace qh::test
