#include "documents/project_fixture.hpp"

#include <gtest/gtest.h>

#include "storage/connection.hpp"

namespace qh::test {

namespace {

constexpr const char* schema = R"(
CREATE TABLE project (id TEXT PRIMARY KEY NOT NULL, title TEXT NOT NULL DEFAULT '', created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL);
CREATE TABLE documents (id TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL CHECK (kind IN ('screenplay')),
  title TEXT NOT NULL DEFAULT '', content_json TEXT NOT NULL, content_version INTEGER NOT NULL,
  revision INTEGER NOT NULL DEFAULT 1, summary_json TEXT NOT NULL DEFAULT '{}', created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL);
CREATE TABLE snapshots (id TEXT PRIMARY KEY NOT NULL,
  document_id TEXT NOT NULL REFERENCES documents (id) ON DELETE CASCADE,
  kind TEXT NOT NULL CHECK (kind IN ('auto', 'manual', 'before_restore', 'before_migration', 'import')),
  label TEXT NOT NULL DEFAULT '', revision INTEGER NOT NULL, content_version INTEGER NOT NULL,
  content_gz BLOB NOT NULL, byte_size INTEGER NOT NULL, created_at INTEGER NOT NULL);
CREATE INDEX snapshots_by_document ON snapshots (document_id, created_at);
CREATE TABLE ydoc_state (doc_name TEXT PRIMARY KEY NOT NULL, state BLOB NOT NULL, updated_at INTEGER NOT NULL);
CREATE TABLE ydoc_updates (seq INTEGER PRIMARY KEY AUTOINCREMENT, doc_name TEXT NOT NULL, data BLOB NOT NULL,
  created_at INTEGER NOT NULL);
CREATE INDEX ydoc_updates_by_doc ON ydoc_updates (doc_name, seq);
CREATE TABLE assets (id TEXT PRIMARY KEY NOT NULL, mime TEXT NOT NULL, size INTEGER NOT NULL, data BLOB NOT NULL,
  created_at INTEGER NOT NULL, uploaded_at INTEGER);
)";

Connection open_file(const std::filesystem::path& file) {
    auto conn = open_connection(file.string(), open_read_write | open_create);
    EXPECT_TRUE(conn.ok()) << debug_app_error(conn.error());
    return std::move(*conn);
}

}  // namespace

ProjectFixture::ProjectFixture() : file(dir / "projekt.qhp") {
    Connection conn = open_file(file);
    auto created = conn.exec(schema);
    EXPECT_TRUE(created.ok()) << debug_app_error(created.error());
    EXPECT_TRUE(conn.exec(std::string("INSERT INTO project (id, title, created_at, updated_at) VALUES ('") +
                          fixture_project_id + "', 'Projekt', 1, 1)")
                    .ok());
    EXPECT_TRUE(set_journal_mode(conn, "WAL").ok());
    handle = std::make_shared<ProjectHandle>(fixture_project_id, file.filename().string(), std::move(conn));
    add_document(fixture_document_id);
}

void ProjectFixture::add_document(const std::string& id, const std::string& content) {
    exec("INSERT INTO documents (id, kind, title, content_json, content_version, created_at, updated_at) VALUES (" +
         sql_text_literal(id) + ", 'screenplay', 'Pilot', " + sql_text_literal(content) + ", 1, 1, 1)");
}

void ProjectFixture::exec(const std::string& sql) {
    Connection conn = open_file(file);
    auto done = conn.exec(sql);
    EXPECT_TRUE(done.ok()) << debug_app_error(done.error());
}

std::int64_t ProjectFixture::query_int(const std::string& sql) {
    Connection conn = open_file(file);
    auto value = conn.query_int64(sql);
    EXPECT_TRUE(value.ok()) << debug_app_error(value.error());
    return value.ok() ? *value : -1;
}

}  // namespace qh::test
