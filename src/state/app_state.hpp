// The shared state of the back end, built once by the setup hook and shared by reference with
// every command: the library's storage state (folders, library index, open projects and their
// locks; see storage/library_state.hpp, whose lock order holds here) plus the program version
// and whether the take-over of a former library waits for a later start, and whether the
// library's disk was full at the start.
#pragma once

#include <string>

#include "lib/named_lock.hpp"
#include "storage/connection.hpp"
#include "storage/library_state.hpp"

namespace qh::state {

using qh::NamedLock;
using storage::library_lock_broken;
using storage::library_paths;
using storage::LibraryPaths;
using storage::lock_broken_suffix;
using storage::lock_library;
using storage::lock_project;
using storage::lock_project_list;
using storage::OpenProjects;
using storage::project_list_lock_broken;
using storage::project_lock_broken;
using storage::ProjectHandle;

inline constexpr const char* sign_in_lock_broken = "Anmeldezustand nicht verfügbar";
inline constexpr const char* pending_update_lock_broken = "Updatezustand nicht verfügbar";

struct AppState : storage::LibraryState {
    AppState(LibraryPaths p, std::string v, storage::Connection index, bool legacy_pending, bool disk_full = false)
        : LibraryState(std::move(p), std::move(index)), version(std::move(v)),
          legacy_library_pending(legacy_pending), disk_full_at_start(disk_full) {}

    const std::string version;
    const bool legacy_library_pending;
    // The library index was opened without space for its shared index (see open_connection).
    const bool disk_full_at_start;
};

}  // namespace qh::state
