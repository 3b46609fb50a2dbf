// The screenplay rows of a project file: the checks every new document passes, the writing of
// its row, the deletion of a document with everything that hangs on it, and two lookups of the
// draft commands. All run on the caller's connection, inside the caller's transaction where
// they write, while the caller holds the project's "Projekt" lock; none takes a lock or opens a
// transaction of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lib/result.hpp"
#include "storage/connection.hpp"
#include "storage/project_rows.hpp"

namespace qh::storage {

inline constexpr std::string_view invalid_content_version_text = "Ungültige Inhaltsversion.";

inline constexpr const char* ydoc_document_prefix = "document:";
inline constexpr const char* ydoc_comments_prefix = "comments:";

// One JSON value with only spaces, tabs, line feeds and carriage returns around it, nested at
// most 128 deep. Otherwise InvalidInput "Ungültiger Dokumentinhalt (kein JSON): " + the fault.
VoidResult parse_content_json(std::string_view text);

// Title (label "Der Dokumenttitel", 200, empty allowed), then content version 0 refused with
// "Ungültige Inhaltsversion.", then the content JSON. Writes nothing.
VoidResult check_new_document(const NewDocument& document);

// Inserts a row for a checked document (new id, trimmed title, revision 1, created_at and
// updated_at `now`) and answers the new id.
Result<std::string> insert_document_row(Connection& conn, const NewDocument& document, std::int64_t now);

// Whether the project file holds a document with exactly this id.
Result<bool> document_exists(Connection& conn, std::string_view document_id);
// The anchor of the document's draft group; none when the document belongs to no group.
Result<std::optional<std::string>> read_draft_anchor(Connection& conn, std::string_view document_id);

// Deletes the document's snapshots, the Yjs state and updates of "document:<id>" and
// "comments:<id>", its drafts row and its row. An episode that still refers to it makes the
// last statement fail (the caller removes the episode first).
VoidResult delete_document(Connection& conn, std::string_view document_id);

}  // namespace qh::storage
