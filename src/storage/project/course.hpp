// The common course of every command that changes an open project: get the project's handle,
// take its lock "Projekt" and hold it to the end, let the change run (its own transaction),
// read the whole structure, refresh the project's library row while "Projekt" is still held,
// answer the structure. A failure of the change is the answer; a failure to read the structure
// after a committed change is the answer and skips the refresh; the refresh itself never fails.
//
// Locks: open_project takes and releases "Projektliste" and "Bibliothek" before "Projekt" is
// taken; the refresh takes "Bibliothek" inside "Projekt" (the permitted order).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "lib/result.hpp"
#include "storage/library.hpp"
#include "storage/library_state.hpp"
#include "storage/project/structure.hpp"

namespace qh::storage {

// The change, run under "Projekt" on the project's connection.
using ProjectChange = std::function<VoidResult(Connection& conn, ProjectHandle& handle)>;

Result<ProjectStructure> change_project(LibraryState& state, std::string_view project_id, std::int64_t now,
                                        const ProjectChange& change);

// Opens the project (or takes the open one), reads its structure under "Projekt" and records
// `now` as its last-opened time in the library index. The body of project_open.
Result<ProjectStructure> open_project_structure(LibraryState& state, std::string_view project_id, std::int64_t now);

// The project's library row as the structure read from its file shows it: the structure holds
// the documents the statistics count, so the row needs no second read.
LibraryProject library_entry_of(const ProjectStructure& structure, std::string_view file_name,
                                std::optional<std::int64_t> last_opened_at);

// Writes the backup of the handle's file into the library's backups folder, named with `now`.
BackupWriter backup_writer(LibraryState& state, const ProjectHandle& handle, std::int64_t now);

// Rewrites the project's library row from its file; failures are logged, never answered.
void refresh_library(LibraryState& state, ProjectHandle& handle, Connection& conn,
                     std::optional<std::int64_t> last_opened_at);

}  // namespace qh::storage
