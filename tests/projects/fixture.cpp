#include "projects/fixture.hpp"

#include <gtest/gtest.h>

namespace qh::test {

namespace {

// The project file schema as the migrations leave it (version 7).
constexpr const char* project_schema = R"sql(
CREATE TABLE project (
  id TEXT PRIMARY KEY NOT NULL, title TEXT NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('feature', 'short', 'series', 'miniseries')),
  logline TEXT NOT NULL DEFAULT '',
  primary_document_id TEXT REFERENCES documents (id) DEFERRABLE INITIALLY DEFERRED,
  created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL);
CREATE TABLE documents (
  id TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL CHECK (kind IN ('screenplay')), title TEXT NOT NULL,
  content_json TEXT NOT NULL, content_version INTEGER NOT NULL, revision INTEGER NOT NULL DEFAULT 1,
  summary_json TEXT NOT NULL DEFAULT '{}', created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL);
CREATE TABLE seasons (
  id TEXT PRIMARY KEY NOT NULL, number INTEGER NOT NULL, title TEXT NOT NULL DEFAULT '',
  position INTEGER NOT NULL, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL);
CREATE TABLE episodes (
  id TEXT PRIMARY KEY NOT NULL, season_id TEXT NOT NULL REFERENCES seasons (id) ON DELETE CASCADE,
  number INTEGER NOT NULL, title TEXT NOT NULL DEFAULT '',
  document_id TEXT NOT NULL UNIQUE REFERENCES documents (id), position INTEGER NOT NULL,
  created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, trashed_at INTEGER);
CREATE INDEX episodes_by_season ON episodes (season_id, position);
CREATE TABLE snapshots (
  id TEXT PRIMARY KEY NOT NULL, document_id TEXT NOT NULL REFERENCES documents (id) ON DELETE CASCADE,
  kind TEXT NOT NULL, label TEXT NOT NULL DEFAULT '', revision INTEGER NOT NULL,
  content_version INTEGER NOT NULL, content_gz BLOB NOT NULL, byte_size INTEGER NOT NULL,
  created_at INTEGER NOT NULL);
CREATE TABLE ydoc_state (doc_name TEXT PRIMARY KEY NOT NULL, state BLOB NOT NULL, updated_at INTEGER NOT NULL);
CREATE TABLE ydoc_updates (seq INTEGER PRIMARY KEY AUTOINCREMENT, doc_name TEXT NOT NULL, data BLOB NOT NULL,
  created_at INTEGER NOT NULL);
CREATE TABLE cloud_link (id INTEGER PRIMARY KEY CHECK (id = 1), owner_id TEXT NOT NULL);
CREATE TABLE drafts (
  document_id TEXT PRIMARY KEY NOT NULL REFERENCES documents (id) ON DELETE CASCADE,
  anchor_id TEXT NOT NULL, name TEXT NOT NULL, created_at INTEGER NOT NULL);
CREATE INDEX drafts_by_anchor ON drafts (anchor_id);
PRAGMA user_version = 7;
)sql";

}  // namespace

Connection make_project_file(const std::filesystem::path& path) {
    auto conn = open_connection(path.string(), open_read_write | open_create | open_no_mutex);
    if (!conn.ok()) throw std::runtime_error(conn.error().message());
    auto id = write_application_id(*conn, project_application_id);
    if (!id.ok()) throw std::runtime_error(id.error().message());
    auto schema = conn->exec(project_schema);
    if (!schema.ok()) throw std::runtime_error(schema.error().message());
    return std::move(conn).value();
}

std::string query_text(Connection& conn, const std::string& sql) {
    auto stmt = conn.prepare(sql);
    if (!stmt.ok()) { ADD_FAILURE() << sql << ": " << stmt.error().message(); return {}; }
    auto row = stmt->step();
    if (!row.ok() || !*row) { ADD_FAILURE() << sql << ": no row"; return {}; }
    if (stmt->is_null(0)) return "NULL";
    auto text = stmt->column_text(0);
    if (!text.ok()) { auto n = stmt->column_int64(0); return n.ok() ? std::to_string(*n) : std::string(); }
    return *text;
}

std::int64_t query_int(Connection& conn, const std::string& sql) {
    auto value = conn.query_int64(sql);
    if (!value.ok()) { ADD_FAILURE() << sql << ": " << value.error().message(); return -1; }
    return *value;
}

}  // namespace qh::test
