/*
 * Derives the backup, project and index paths from one root directory, so that they move together
 * with it.
 */
#include "storage/library_state.hpp"

namespace qh::storage {

LibraryPaths library_paths(const std::filesystem::path& library_dir) {
    return LibraryPaths {
        .library_dir = library_dir,
        .projects_dir = library_dir / "projects",
        .backups_dir = library_dir / "backups",
        .database_file = library_dir / "library.db",
    };
}

}  // namespace qh::storage
