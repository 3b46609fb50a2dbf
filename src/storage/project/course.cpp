/*
 * Opens a project, works on it under its lock and brings the library entry up to date before the
 * lock is released. change_project runs the caller's change, reloads the structure and refreshes
 * the entry through the connection; open_project_structure only reads, and builds the entry from
 * the structure it has just loaded.
 */
#include "storage/project/course.hpp"

#include "storage/backup.hpp"
#include "storage/library.hpp"
#include "storage/project_files.hpp"

namespace qh::storage {

void refresh_library(LibraryState& state, ProjectHandle& handle, Connection& conn,
                     std::optional<std::int64_t> last_opened_at) {
    refresh_library_entry(state, conn, handle.file_name, last_opened_at);
}

LibraryProject library_entry_of(const ProjectStructure& structure, std::string_view file_name,
                                std::optional<std::int64_t> last_opened_at) {
    std::vector<CountedDocument> counted;
    counted.reserve(structure.documents.size());
    // Copied, because `structure` is const and add_up_documents is handed a list of its own.
    for (const StructureDocument& d : structure.documents) counted.push_back({d.id, d.title, d.updated_at, d.rowid, d.summary});
    return LibraryProject {
        .id = structure.id,
        .title = structure.title,
        .kind = structure.kind,
        .file_name = std::string(file_name),
        .created_at = structure.created_at,
        .updated_at = structure.updated_at,
        .last_opened_at = last_opened_at,
        .stats = add_up_documents(std::move(counted)),
        .cloud_owner_id = structure.cloud_owner_id,
    };
}

BackupWriter backup_writer(LibraryState& state, const ProjectHandle& handle, std::int64_t now) {
    // `state` and `handle` are captured by reference, so the writer must not outlive either; `now`
    // is copied and stays the same for every call.
    return [&state, &handle, now](Connection& conn, std::int64_t version) {
        return backup_database(conn, handle.file_name, state.paths.backups_dir, version, now);
    };
}

Result<ProjectStructure> change_project(LibraryState& state, std::string_view project_id, std::int64_t now,
                                        const ProjectChange& change) {
    std::shared_ptr<ProjectHandle> handle = QH_TRY(open_project(state, project_id, now));
    auto conn = QH_TRY(lock_project(*handle));
    // No transaction is begun here, so a change that needs one begins its own. If it fails,
    // neither the reload nor the library refresh runs.
    QH_TRY(change(*conn, *handle));
    ProjectStructure structure = QH_TRY(load_project_structure(*conn));
    refresh_library(state, *handle, *conn, std::nullopt);
    return structure;
}

Result<ProjectStructure> open_project_structure(LibraryState& state, std::string_view project_id, std::int64_t now) {
    std::shared_ptr<ProjectHandle> handle = QH_TRY(open_project(state, project_id, now));
    auto conn = QH_TRY(lock_project(*handle));
    // Declared outside the block so that it outlives the read transaction, which ends before the
    // library is touched.
    ProjectStructure structure;
    {
        // One read transaction: one snapshot of the file, its locks taken once for every query.
        auto reading = QH_TRY(Transaction::begin(*conn, Transaction::Mode::Deferred));
        structure = QH_TRY(load_project_structure(*conn));
        QH_TRY(reading.commit());
    }
    record_project_opening(state, library_entry_of(structure, handle->file_name, now));
    return structure;
}

}  // namespace qh::storage
