// Schema migrations of the library index (target version 2) and of project files (target 7).
// `run_migrations` reads PRAGMA user_version and
// - refuses a file of a newer schema with UnsupportedVersion, touching nothing;
// - does nothing for a file at the target;
// - backs up a file at version 1 or more before changing it (no backup for an empty file);
// - takes the write lock (BEGIN IMMEDIATE, waiting out the busy timeout), reads the version
//   again, and runs every pending step and the new user_version in that one transaction, so
//   that the file is afterwards either at its old version or at the target. Another process
//   that migrated the file meanwhile is simply found: the file is at its target, done.
// Threads: the caller holds the connection exclusively, with no transaction open; other
// processes may open the same file at the same time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "lib/clock.hpp"
#include "lib/result.hpp"
#include "storage/connection.hpp"

namespace qh::storage {

enum class SchemaKind {
    Library,
    Project,
    LibraryIndex = Library,
    ProjectFile = Project,
};

inline constexpr const char* migrations_log_target = "app_lib::storage::migrations";

// The steps of a kind; the target version is their number.
std::span<const std::string_view> schema_steps(SchemaKind kind);
std::int64_t schema_target_version(SchemaKind kind);

// `file_path` and `now_ms` only name the backup; `backups_dir` is the library's backups folder.
VoidResult run_migrations(Connection& conn, SchemaKind kind, const std::filesystem::path& file_path,
                          const std::filesystem::path& backups_dir, std::int64_t now_ms);

}  // namespace qh::storage
