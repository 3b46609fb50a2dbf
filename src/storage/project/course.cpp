#include "storage/project/course.hpp"

#include "storage/backup.hpp"
#include "storage/library.hpp"
#include "storage/project_files.hpp"

namespace qh::storage {

void refresh_library(state::AppState& state, state::ProjectHandle& handle, Connection& conn,
                     std::optional<std::int64_t> last_opened_at) {
    refresh_library_entry(state, conn, handle.file_name, last_opened_at);
}

BackupWriter backup_writer(state::AppState& state, const state::ProjectHandle& handle, std::int64_t now) {
    return [&state, &handle, now](Connection& conn, std::int64_t version) {
        return backup_database(conn, handle.file_name, state.paths.backups_dir, version, now);
    };
}

Result<ProjectStructure> change_project(state::AppState& state, std::string_view project_id, std::int64_t now,
                                        const ProjectChange& change) {
    std::shared_ptr<state::ProjectHandle> handle = QH_TRY(open_project(state, project_id, now));
    auto conn = QH_TRY(state::lock_project(*handle));
    QH_TRY(change(*conn, *handle));
    ProjectStructure structure = QH_TRY(load_project_structure(*conn));
    refresh_library(state, *handle, *conn, std::nullopt);
    return structure;
}

Result<ProjectStructure> open_project_structure(state::AppState& state, std::string_view project_id, std::int64_t now) {
    std::shared_ptr<state::ProjectHandle> handle = QH_TRY(open_project(state, project_id, now));
    auto conn = QH_TRY(state::lock_project(*handle));
    ProjectStructure structure = QH_TRY(load_project_structure(*conn));
    record_project_opening(state, *conn, handle->file_name, now);
    return structure;
}

}  // namespace qh::storage
