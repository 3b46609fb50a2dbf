// Reconcile of the projects folder at start: deletes the program's own interrupted temporary
// files (`<file>.<ext>.tmp-<suffix>` and SQLite's side files of them, nothing else) and
// registers every project file that the library index does not list. Never fails: problems
// are logged (target app_lib::storage::reconcile) and the file in question is passed over.
// Runs inside the setup hook on the main thread, before the state exists; takes no lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "lib/clock.hpp"
#include "lib/result.hpp"
#include "storage/connection.hpp"

namespace qh::storage {

// True for "<stem>.<extension>.tmp-<suffix>" with a non-empty stem and suffix (the suffix may
// carry SQLite's "-wal", "-shm" or "-journal").
bool is_temporary_leftover(std::string_view file_name, std::string_view extension);

Result<bool> library_has_project_file(Connection& index, std::string_view file_name);

// Returns the number of project files registered.
std::uint32_t reconcile_projects_folder(Connection& index, const std::filesystem::path& projects_dir,
                                        const std::filesystem::path& backups_dir, std::string_view extension,
                                        std::int64_t now_ms);

}  // namespace qh::storage
