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

}  // namespace qh::storage
