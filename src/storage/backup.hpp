// Backups of SQLite files before a change that cannot be undone. `backup_database` writes a
// compacted, consistent copy with VACUUM INTO under the temporary name
// "<stem>-v<version>-<time>.bak.partial" (created exclusively and locked with flock while it is
// written), syncs it and renames it, never over another file, to "<stem>-v<version>-<time>.bak"
// in the backups folder. The time is `now_ms`, or the next free millisecond after it when
// another backup (of another process, at the same moment) has that name. It then keeps the ten
// complete backups of that stem with the greatest times. A backup is complete when it has its
// final name, is not empty and has no "-journal" beside it; others neither count nor are
// pruned. Names that are not backups of the stem are never touched. A failure anywhere
// (including the pruning) fails the call, and the caller must then not make its change.
//
// Threads: the caller holds the connection exclusively (its lock), with no transaction open.
// Backups of one file are made one at a time through its connection; other processes may back
// up and prune the same file's backups at the same time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "lib/clock.hpp"
#include "lib/result.hpp"
#include "storage/connection.hpp"

namespace qh::storage {

inline constexpr std::size_t backups_kept_per_stem = 10;
// Milliseconds tried from `now_ms` on before a taken name fails the backup.
inline constexpr std::int64_t backup_name_attempts = 1000;
inline constexpr const char* backup_path_not_utf8 = "Backup-Pfad ist kein gültiges UTF-8.";

// The file-system work of a backup, so that tests can make single operations fail.
class BackupFileSystem {
public:
    virtual ~BackupFileSystem() = default;
    // Creates the folder and missing parents; an existing folder is fine.
    virtual std::error_code create_directories(const std::filesystem::path& dir) = 0;
    // The folder's entry names in listing order; entries that cannot be read are left out.
    virtual std::error_code list_directory(const std::filesystem::path& dir, std::vector<std::string>& names) = 0;
    // Deletes one file (never a folder).
    virtual std::error_code remove_file(const std::filesystem::path& file) = 0;
    // Renames a file; fails when `to` exists.
    virtual std::error_code rename_file(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
};

// The real file system.
BackupFileSystem& system_backup_file_system();

Result<std::filesystem::path> backup_database(Connection& conn, const std::filesystem::path& file_path,
                                              const std::filesystem::path& backups_dir, std::int64_t version,
                                              std::int64_t now_ms);
Result<std::filesystem::path> backup_database(Connection& conn, const std::filesystem::path& file_path,
                                              const std::filesystem::path& backups_dir, std::int64_t version,
                                              std::int64_t now_ms, BackupFileSystem& fs);

inline constexpr std::string_view backup_partial_suffix = ".partial";

// Removes what broken backups left in `backups_dir` (a process killed while writing one):
// temporary copies that no live process holds, with their journals, and from older versions
// empty backups and backups beside their own "-journal". Failures are only logged.
void remove_broken_backups(const std::filesystem::path& backups_dir);

// The file name without its last extension ("library.db" -> "library"; ".x" and "x" stay),
// invalid UTF-8 replaced by U+FFFD; "database" when the path names no file.
std::string backup_stem(const std::filesystem::path& file_path);

// The time of a backup of `stem` named `file_name` ("<stem>-v<i64>-<i64>.bak"), or nothing
// when the name is not of that form.
std::optional<std::int64_t> backup_time(std::string_view file_name, std::string_view stem);

}  // namespace qh::storage
