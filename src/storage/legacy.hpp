// Take-over of the former product's library. At start, while the new library is empty, the
// former library is copied database by database into a staging folder beside the new library
// folder ("library.adopting-<now_ms>"), every copy is verified, the copied index's file names
// get the current extension, and the staging folder is renamed into place. The former library
// is only read: its files stay byte for byte as they were (each database is read from a
// private scratch copy); only the notice file "UEBERNOMMEN.txt" is added to it.
// A take-over postponed because the former program runs is remembered in a marker file beside
// the library folder; a later start takes over once the program is gone, treating the library
// made meanwhile as empty while it holds no project.
// Runs inside the setup hook on the main thread; takes no lock. Log target
// app_lib::storage::legacy.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "lib/clock.hpp"
#include "lib/result.hpp"
#include "storage/connection.hpp"
#include "storage/library_state.hpp"

namespace qh::storage {

struct LegacyApp {
    std::string_view folder_name;
    std::string_view file_extension;
    std::string_view executable_name;
};

inline constexpr LegacyApp legacy_apps[] = {{"com.tarnwright.desktop", "tarnwright", "TarnWright.exe"}};

inline constexpr const char* notice_file_name = "UEBERNOMMEN.txt";
inline constexpr const char* staging_prefix = "library.adopting-";
// Beside the library folder while a postponed take-over is still due.
inline constexpr const char* pending_marker_name = "library.adopt-pending";
// Inside the library folder: the desktop program that uses the library holds it (LockFile). A
// take-over carries it into the new library folder.
inline constexpr const char* library_lock_name = "library.lock";

enum class AdoptionKind { NotNeeded, Postponed, Adopted };

struct AdoptionOutcome {
    AdoptionKind kind {AdoptionKind::NotNeeded};
    std::filesystem::path old_library_dir;  // set for Adopted
};

Result<AdoptionOutcome> adopt_legacy_library(const LibraryPaths& new_paths, const std::filesystem::path& local_data_dir,
                                             std::string_view extension, std::int64_t now_ms);
// The same over another table of former products (tests use names no other test runs).
Result<AdoptionOutcome> adopt_legacy_library(const LibraryPaths& new_paths, const std::filesystem::path& local_data_dir,
                                             std::string_view extension, std::int64_t now_ms,
                                             std::span<const LegacyApp> apps);

// Copies the database `source` (with its journal, read from a scratch copy) to `target` with
// VACUUM INTO and verifies the copy (quick check and application id).
VoidResult copy_database(const std::filesystem::path& source, const std::filesystem::path& target,
                         std::uint32_t expected_application_id);
// The first line of PRAGMA quick_check.
Result<std::string> quick_check(Connection& conn);

}  // namespace qh::storage
