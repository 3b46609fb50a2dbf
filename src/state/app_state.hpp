// The shared state of the back end, built once by the setup hook and shared by reference with
// every command. Lock order: a project's "Projekt" lock may be held while "Bibliothek" is taken,
// never the other way round; "Projektliste" is held only for a lookup, insertion or removal and
// never together with "Bibliothek" or a "Projekt" lock. No lock is taken twice by one thread.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>

#include "state/named_lock.hpp"
#include "storage/connection.hpp"

namespace qh::state {

inline constexpr const char* lock_broken_suffix = " ist nach einem früheren Fehler gesperrt.";
inline const std::string library_lock_broken = std::string("Bibliothek") + lock_broken_suffix;
inline const std::string project_list_lock_broken = std::string("Projektliste") + lock_broken_suffix;
inline const std::string project_lock_broken = std::string("Projekt") + lock_broken_suffix;
inline constexpr const char* sign_in_lock_broken = "Anmeldezustand nicht verfügbar";
inline constexpr const char* pending_update_lock_broken = "Updatezustand nicht verfügbar";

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
    ProjectHandle(std::string id, std::string name, storage::Connection conn)
        : project_id(std::move(id)), file_name(std::move(name)),
          connection(project_lock_broken, std::move(conn)) {}
    const std::string project_id;
    const std::string file_name;
    NamedLock<storage::Connection> connection;
};

using OpenProjects = std::unordered_map<std::string, std::shared_ptr<ProjectHandle>>;

struct AppState {
    AppState(LibraryPaths p, std::string v, storage::Connection index, bool legacy_pending)
        : paths(std::move(p)), version(std::move(v)), library_index(library_lock_broken, std::move(index)),
          open_projects(project_list_lock_broken), legacy_library_pending(legacy_pending) {}

    const LibraryPaths paths;
    const std::string version;
    NamedLock<storage::Connection> library_index;  // "Bibliothek"
    NamedLock<OpenProjects> open_projects;  // "Projektliste"
    const bool legacy_library_pending;
};

inline auto lock_library(AppState& state) { return state.library_index.lock(); }
inline auto lock_project_list(AppState& state) { return state.open_projects.lock(); }
inline auto lock_project(ProjectHandle& handle) { return handle.connection.lock(); }

}  // namespace qh::state
