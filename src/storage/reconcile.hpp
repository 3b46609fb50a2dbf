// Reconcile of the projects folder at start: deletes the program's own interrupted temporary
// files (`<file>.<ext>.tmp-<suffix>` and SQLite's side files of them, nothing else), rewrites
// the library row of every listed file that a row mark names, and registers every project
// file that the library index does not list. Never fails: problems are logged (target
// app_lib::storage::reconcile) and the file in question is passed over.
// Runs inside the setup hook on the main thread, before the state exists; takes no lock.
//
// Row marks: a change of a project file that its library row shows (the cloud link) is two
// writes in two databases, the file's and the index's. A `RowMark` made before the first and
// cleared after the second tells the next start, should the program end in between, that the
// row may be behind its file; the reconcile then rewrites the row from the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "lib/clock.hpp"
#include "lib/result.hpp"
#include "storage/connection.hpp"
#include "storage/held_file.hpp"

namespace qh::storage {

inline constexpr std::string_view row_mark_suffix = ".tmp-index";

// "<file_name>.tmp-index" beside the project file, held while its maker lives.
class RowMark {
public:
    // Makes the mark of `file_name` in `projects_dir` and flushes it with its folder; a mark an
    // earlier run left is made anew.
    RowMark(const std::filesystem::path& projects_dir, std::string_view file_name);
    RowMark(const RowMark&) = delete;
    RowMark& operator=(const RowMark&) = delete;

    // Set when the mark could not be made durable; the change must not start then.
    const std::error_code& error() const { return m_error; }
    // The row shows the file again: the mark goes. Without this call it stays for the next start.
    void clear();

private:
    std::filesystem::path m_path;
    std::optional<HeldFile> m_held;
    std::error_code m_error;
};

// True for "<stem>.<extension>.tmp-<suffix>" with a non-empty stem and suffix (the suffix may
// carry SQLite's "-wal", "-shm" or "-journal").
bool is_temporary_leftover(std::string_view file_name, std::string_view extension);

Result<bool> library_has_project_file(Connection& index, std::string_view file_name);

// Returns the number of project files registered.
std::uint32_t reconcile_projects_folder(Connection& index, const std::filesystem::path& projects_dir,
                                        const std::filesystem::path& backups_dir, std::string_view extension,
                                        std::int64_t now_ms);

}  // namespace qh::storage
