// The project file schema: its migration steps in order. Step n brings a file from schema
// version n - 1 to n; the target version is the number of steps. Constant data.
//
// Relations: project.primary_document_id -> documents (deferred, delete refused),
// episodes.season_id -> seasons (cascade), episodes.document_id -> documents (refused),
// snapshots.document_id and drafts.document_id -> documents (cascade). drafts.anchor_id and
// the doc_name columns refer to nothing. No triggers, no views.
#pragma once

#include <span>
#include <string_view>

namespace qh::storage {

std::span<const std::string_view> project_schema_steps();

// An index over every column of `documents` but the content, so that reading the structure,
// the summaries or a revision never walks a row's overflow pages. It is no migration step: the
// schema version stays 7, and a program that knows only the steps reads and writes such a
// file unchanged (SQLite keeps the index up to date for it). Created when missing, by any
// opening of the file.
inline constexpr std::string_view documents_outline_index =
    "CREATE INDEX IF NOT EXISTS documents_outline ON documents (id, kind, title, revision, created_at, updated_at, "
    "summary_json)";

}  // namespace qh::storage
