// Parallel drafts of a screenplay. The rows of `drafts` with one anchor_id form a group; its
// main draft is the member an episode (in its season or in the trash) or the project's primary
// document refers to, the earliest created when more than one does; the others are side drafts.
//
// Every function runs on the caller's connection while the caller holds the project's lock
// "Projekt"; the writing ones are one transaction each (BEGIN IMMEDIATE), ending with the
// project's updated_at. Ids are bound exactly as the caller sent them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/result.hpp"
#include "storage/connection.hpp"
#include "storage/project/structure.hpp"
#include "storage/project_rows.hpp"

namespace qh::storage {

inline constexpr const char* drafts_log_target = "app_lib::storage::project::drafts";

// Trimmed, 1 to 200 code points; answers the trimmed name.
Result<std::string> check_draft_name(std::string_view name);

struct NewDraft {
    std::string source_document_id;
    std::string name;         // checked and trimmed
    std::string source_name;  // as sent; checked only when the source joins a new group
    NewDocument document;     // checked
    std::string state;        // the decoded Yjs state bytes
};

// The source must exist ("Das Drehbuch wurde nicht gefunden."); a source without a group
// becomes its anchor under `source_name`; then the new document, its Yjs state and its row.
VoidResult create_draft_in_file(Connection& conn, const NewDraft& draft, std::int64_t now);
// `name` checked and trimmed; NotFound "Der Entwurf wurde nicht gefunden." without a row.
VoidResult rename_draft_in_file(Connection& conn, std::string_view document_id, std::string_view name,
                                std::int64_t now);
// Makes a side draft the one its episode or film refers to; the promoted document takes the
// former main draft's title. Promoting the main draft writes nothing.
VoidResult promote_draft_in_file(Connection& conn, std::string_view document_id, std::int64_t now);
// Outside a transaction, the document must be a side draft; then the backup is written and
// logged; then one transaction deletes the document with what hangs on it.
VoidResult delete_draft_in_file(Connection& conn, std::string_view document_id, std::int64_t now,
                                const BackupWriter& backup);

}  // namespace qh::storage
