/*
 * Builds project database files and reads single values from them. Setup problems throw, because
 * no test can go on without a file, while a failing query marks the test as failed and returns a
 * placeholder.
 */
#include "projects/fixture.hpp"

#include <gtest/gtest.h>

#include "storage/migrations.hpp"

namespace qh::test {

storage::Connection make_project_file(const std::filesystem::path& path) {
    auto conn = storage::open_connection(path.string(), storage::open_read_write | storage::open_create | storage::open_no_mutex);
    if (!conn.ok()) throw std::runtime_error(conn.error().message());
    // A new file gets its application id before the migrations create the schema.
    auto id = storage::write_application_id(*conn, storage::project_application_id);
    if (!id.ok()) throw std::runtime_error(id.error().message());
    auto schema = storage::run_migrations(*conn, storage::SchemaKind::Project, path, path.parent_path() / "backups", 1);
    if (!schema.ok()) throw std::runtime_error(schema.error().message());
    return std::move(conn).value();
}

std::string query_text(storage::Connection& conn, const std::string& sql) {
    auto stmt = conn.prepare(sql);
    if (!stmt.ok()) { ADD_FAILURE() << sql << ": " << stmt.error().message(); return {}; }
    auto row = stmt->step();
    if (!row.ok() || !*row) { ADD_FAILURE() << sql << ": no row"; return {}; }
    // Checked before the value is read, so SQL NULL comes back as the word "NULL".
    if (stmt->is_null(0)) return "NULL";
    auto text = stmt->column_text(0);
    // A column that cannot be read as text is tried as an integer.
    if (!text.ok()) { auto n = stmt->column_int64(0); return n.ok() ? std::to_string(*n) : std::string(); }
    return *text;
}

std::int64_t query_int(storage::Connection& conn, const std::string& sql) {
    auto value = conn.query_int64(sql);
    if (!value.ok()) { ADD_FAILURE() << sql << ": " << value.error().message(); return -1; }
    return *value;
}

}  // namespace qh::test
