// The storage's share of the back end's shared state: the library's folders, the library index
// and the cache of open project files, each behind its lock, and the handle of one open file.
// The application state (`LibraryState`) is built on it; the storage operations take only
// this part. Lock order: a project's "Projekt" lock may be held while "Bibliothek" is taken,
// never the other way round; "Projektliste" is held only for a lookup, insertion or removal and
// never together with "Bibliothek" or a "Projekt" lock. No lock is taken twice by one thread.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>

#include "lib/named_lock.hpp"
#include "storage/connection.hpp"

namespace qh::storage {

namespace cloud {
struct ApplyMemo;
}

inline constexpr const char* lock_broken_suffix = " ist nach einem früheren Fehler gesperrt.";
inline const std::string library_lock_broken = std::string("Bibliothek") + lock_broken_suffix;
inline const std::string project_list_lock_broken = std::string("Projektliste") + lock_broken_suffix;
inline const std::string project_lock_broken = std::string("Projekt") + lock_broken_suffix;

struct LibraryPaths {
    std::filesystem::path library_dir;
    std::filesystem::path projects_dir;   // library_dir / "projects"
    std::filesystem::path backups_dir;    // library_dir / "backups"
    std::filesystem::path database_file;  // library_dir / "library.db"
};

// Joins the fixed names onto `library_dir`; touches no disk.
LibraryPaths library_paths(const std::filesystem::path& library_dir);

// One open project file. `project_id` and `file_name` never change; the connection is used
// only under the handle's "Projekt" lock and closes when the last reference goes.
struct ProjectHandle {
    ProjectHandle(std::string id, std::string name, Connection conn)
        : project_id(std::move(id)), file_name(std::move(name)), connection(project_lock_broken, std::move(conn)) {}
    const std::string project_id;
    const std::string file_name;
    NamedLock<Connection> connection;
    // What the last cloud structure apply that changed nothing left for the next one; read and
    // replaced only under the "Projekt" lock.
    std::shared_ptr<const cloud::ApplyMemo> apply_memo;
};

using OpenProjects = std::unordered_map<std::string, std::shared_ptr<ProjectHandle>>;

struct LibraryState {
    LibraryState(LibraryPaths p, Connection index)
        : paths(std::move(p)), library_index(library_lock_broken, std::move(index)),
          open_projects(project_list_lock_broken) {}

    const LibraryPaths paths;
    NamedLock<Connection> library_index;    // "Bibliothek"
    NamedLock<OpenProjects> open_projects;  // "Projektliste"
};

inline auto lock_library(LibraryState& state) { return state.library_index.lock(); }
inline auto lock_project_list(LibraryState& state) { return state.open_projects.lock(); }
inline auto lock_project(ProjectHandle& handle) { return handle.connection.lock(); }

}  // namespace qh::storage
