#include "storage/schema_project.hpp"

#include <array>

namespace qh::storage {

namespace {

// Version 1: the project, its screenplay documents, seasons, episodes and snapshots.
constexpr std::string_view step_1 = R"sql(
CREATE TABLE project (
    id TEXT PRIMARY KEY NOT NULL,
    title TEXT NOT NULL,
    kind TEXT NOT NULL CHECK (kind IN ('feature', 'short', 'series', 'miniseries')),
    logline TEXT NOT NULL DEFAULT '',
    primary_document_id TEXT REFERENCES documents (id) DEFERRABLE INITIALLY DEFERRED,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
);
CREATE TABLE documents (
    id TEXT PRIMARY KEY NOT NULL,
    kind TEXT NOT NULL CHECK (kind IN ('screenplay')),
    title TEXT NOT NULL,
    content_json TEXT NOT NULL,
    content_version INTEGER NOT NULL,
    revision INTEGER NOT NULL DEFAULT 1,
    summary_json TEXT NOT NULL DEFAULT '{}',
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
);
CREATE TABLE seasons (
    id TEXT PRIMARY KEY NOT NULL,
    number INTEGER NOT NULL,
    title TEXT NOT NULL DEFAULT '',
    position INTEGER NOT NULL,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
);
CREATE TABLE episodes (
    id TEXT PRIMARY KEY NOT NULL,
    season_id TEXT NOT NULL REFERENCES seasons (id) ON DELETE CASCADE,
    number INTEGER NOT NULL,
    title TEXT NOT NULL DEFAULT '',
    document_id TEXT NOT NULL UNIQUE REFERENCES documents (id),
    position INTEGER NOT NULL,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
);
CREATE INDEX episodes_by_season ON episodes (season_id, position);
CREATE TABLE snapshots (
    id TEXT PRIMARY KEY NOT NULL,
    document_id TEXT NOT NULL REFERENCES documents (id) ON DELETE CASCADE,
    kind TEXT NOT NULL CHECK (kind IN ('auto', 'manual', 'before_restore', 'before_migration', 'import')),
    label TEXT NOT NULL DEFAULT '',
    revision INTEGER NOT NULL,
    content_version INTEGER NOT NULL,
    content_gz BLOB NOT NULL,
    byte_size INTEGER NOT NULL,
    created_at INTEGER NOT NULL
);
CREATE INDEX snapshots_by_document ON snapshots (document_id, created_at);
)sql";

// Version 2: collaborative document state. The merged state per document name, and the
// updates appended since the last compaction; AUTOINCREMENT never hands out a seq twice.
constexpr std::string_view step_2 = R"sql(
CREATE TABLE ydoc_state (
    doc_name TEXT PRIMARY KEY NOT NULL,
    state BLOB NOT NULL,
    updated_at INTEGER NOT NULL
);
CREATE TABLE ydoc_updates (
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    doc_name TEXT NOT NULL,
    data BLOB NOT NULL,
    created_at INTEGER NOT NULL
);
CREATE INDEX ydoc_updates_by_doc ON ydoc_updates (doc_name, seq);
)sql";

// Version 3: episodes can go to the trash; NULL means the episode is part of its season.
constexpr std::string_view step_3 = R"sql(
ALTER TABLE episodes ADD COLUMN trashed_at INTEGER;
)sql";

// Version 4: the project's images, keyed by the SHA-256 of their bytes.
constexpr std::string_view step_4 = R"sql(
CREATE TABLE assets (
    id TEXT PRIMARY KEY NOT NULL,
    mime TEXT NOT NULL,
    size INTEGER NOT NULL,
    data BLOB NOT NULL,
    created_at INTEGER NOT NULL
);
)sql";

// Version 5: the link to the online service (at most one row), and when each image was uploaded.
constexpr std::string_view step_5 = R"sql(
CREATE TABLE cloud_link (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    owner_id TEXT NOT NULL,
    linked_at INTEGER NOT NULL
);
ALTER TABLE assets ADD COLUMN uploaded_at INTEGER;
)sql";

// Version 6: the structure last agreed with the service (at most one row).
constexpr std::string_view step_6 = R"sql(
CREATE TABLE cloud_base (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    structure_json TEXT NOT NULL,
    updated_at INTEGER NOT NULL
);
)sql";

// Version 7: parallel drafts, grouped by the anchor document (no foreign key on the anchor).
constexpr std::string_view step_7 = R"sql(
CREATE TABLE drafts (
    document_id TEXT PRIMARY KEY NOT NULL REFERENCES documents (id) ON DELETE CASCADE,
    anchor_id TEXT NOT NULL,
    name TEXT NOT NULL,
    created_at INTEGER NOT NULL
);
CREATE INDEX drafts_by_anchor ON drafts (anchor_id);
)sql";

constexpr std::array<std::string_view, 7> steps {step_1, step_2, step_3, step_4, step_5, step_6, step_7};

}  // namespace

std::span<const std::string_view> project_schema_steps() { return steps; }

}  // namespace qh::storage
