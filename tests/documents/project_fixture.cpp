/*
 * Builds a real project database on disk and hands its first connection to a ProjectHandle, the
 * way the commands under test expect it. The SQL helpers open a fresh connection to the same file
 * for each call, so they work beside the handle without taking its lock, and tests can alter or
 * inspect rows behind its back.
 */
#include "documents/project_fixture.hpp"

#include <gtest/gtest.h>

#include "storage/connection.hpp"
#include "storage/migrations.hpp"

namespace qh::test {

namespace {

storage::Connection open_file(const std::filesystem::path& file) {
    auto conn = storage::open_connection(file.string(), storage::open_read_write | storage::open_create);
    EXPECT_TRUE(conn.ok()) << debug_app_error(conn.error());
    return std::move(*conn);
}

}  // namespace

ProjectFixture::ProjectFixture() : file(dir / "projekt.qhp") {
    storage::Connection conn = open_file(file);
    // The tables come from the real migrations, so this has to precede the first INSERT.
    auto migrated = storage::run_migrations(conn, storage::SchemaKind::Project, file, dir / "backups", 1);
    EXPECT_TRUE(migrated.ok()) << debug_app_error(migrated.error());
    EXPECT_TRUE(conn.exec(std::string("INSERT INTO project (id, title, kind, created_at, updated_at) VALUES ('") +
                          fixture_project_id + "', 'Projekt', 'feature', 1, 1)")
                    .ok());
    EXPECT_TRUE(storage::write_application_id(conn, storage::project_application_id).ok());
    EXPECT_TRUE(storage::set_journal_mode(conn, "WAL").ok());
    // Moves the connection away; add_document below therefore goes through the file, which by now
    // must be complete.
    handle = std::make_shared<state::ProjectHandle>(fixture_project_id, file.filename().string(), std::move(conn));
    add_document(fixture_document_id);
}

void ProjectFixture::add_document(const std::string& id, const std::string& content) {
    exec("INSERT INTO documents (id, kind, title, content_json, content_version, created_at, updated_at) VALUES (" +
         storage::sql_text_literal(id) + ", 'screenplay', 'Pilot', " + storage::sql_text_literal(content) + ", 1, 1, 1)");
}

void ProjectFixture::exec(const std::string& sql) {
    storage::Connection conn = open_file(file);
    auto done = conn.exec(sql);
    EXPECT_TRUE(done.ok()) << debug_app_error(done.error());
}

std::int64_t ProjectFixture::query_int(const std::string& sql) {
    storage::Connection conn = open_file(file);
    auto value = conn.query_int64(sql);
    EXPECT_TRUE(value.ok()) << debug_app_error(value.error());
    // -1 stands for a failed query, after the failure was reported.
    return value.ok() ? *value : -1;
}

}  // namespace qh::test
