// Creating a project: the checks of the whole input, then a new project file built under a
// temporary name in the projects folder (journal mode DELETE, every row in one transaction),
// moved to its final name without replacing anything that appeared there meanwhile, the folder
// synced, then opened like any project, entered in the library index and kept open.
//
// Runs on any worker thread. No lock is held while the file is built (nobody knows the new id
// yet); "Bibliothek" is taken inside the library refresh and "Projektliste" last, never together.
// A failure while building removes the temporary file and its side files (a Warn line for each
// that stays; the next start's reconcile removes it).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "lib/result.hpp"
#include "storage/library_state.hpp"
#include "storage/connection.hpp"
#include "storage/project/structure.hpp"
#include "storage/project_rows.hpp"

namespace qh::storage {

inline constexpr const char* create_log_target = "app_lib::storage::project::create";

struct NewEpisode {
    std::uint32_t number {0};
    std::string title;
    std::string document_key;
};

struct NewSeason {
    std::uint32_t number {0};
    std::string title;
    std::vector<NewEpisode> episodes;
};

struct FilmStructure {
    std::string document_key;
};

struct SeriesStructure {
    std::vector<NewSeason> seasons;
};

using ProjectStructureInput = std::variant<FilmStructure, SeriesStructure>;

struct CreateProjectInput {
    std::string title;
    ProjectKind kind {ProjectKind::Feature};
    std::string logline;
    std::vector<NewDocument> documents;
    ProjectStructureInput structure;
    // The project's shared document as a Yjs update (an import's cast, catalogue and sketches),
    // stored in the same transaction as the rows, so the project never exists without it.
    std::optional<std::vector<std::uint8_t>> project_doc;
};

// Every check of the input, in order; the first failure is the answer. Touches nothing.
VoidResult validate_create_input(const CreateProjectInput& input);

// Writes the project row, the documents and the seasons with their episodes, inside the
// caller's transaction on the new file.
VoidResult insert_project_structure(Connection& conn, const std::string& project_id, const CreateProjectInput& input,
                                    std::int64_t now);

// The file-system operations of creation, replaceable so that tests can make them fail.
struct ProjectFileOps {
    // Whether anything is at the path (metadata readable, links followed).
    std::function<bool(const std::filesystem::path&)> exists;
    // Moves `from` to `to`; fails when `to` exists.
    std::function<VoidResult(const std::filesystem::path& from, const std::filesystem::path& to)> move_no_replace;
    // Makes a completed move in `dir` durable.
    std::function<VoidResult(const std::filesystem::path& dir)> sync_directory;
    std::function<std::error_code(const std::filesystem::path&)> remove;
    // Runs on the new file's connection just before the commit; by default nothing.
    std::function<VoidResult(Connection&)> before_commit;
};

const ProjectFileOps& system_project_file_ops();

// A new project file at `temp_path` (which the caller holds): journal mode DELETE, the
// application id, the current schema, then `fill` and `before_commit` in one transaction of
// `mode`; the connection is closed at the end. On failure the file stays for the caller to remove.
VoidResult build_project_file(const std::filesystem::path& temp_path, const std::filesystem::path& backups_dir,
                              std::int64_t now, Transaction::Mode mode, const ProjectFileOps& ops,
                              const std::function<VoidResult(Connection&)>& fill);

// Makes a finished move into the projects folder durable; a failure is only logged.
void sync_projects_folder(const std::filesystem::path& dir, const ProjectFileOps& ops);

// The final path with ".tmp-" and a new time-ordered id appended.
std::filesystem::path temp_project_file_path(const std::filesystem::path& final_path);

// Removes the temporary file and its "-journal", "-wal" and "-shm" files as far as possible.
void remove_temp_project_file(const std::filesystem::path& temp_path, const ProjectFileOps& ops);

// The body of project_create.
Result<ProjectStructure> create_project(LibraryState& state, const CreateProjectInput& input,
                                        const ProjectFileOps& ops = system_project_file_ops());

}  // namespace qh::storage
