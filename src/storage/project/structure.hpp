// The structure of a project file: reading the whole `ProjectStructure` and writing it as the
// JSON answer of every structure command, and the structure changes themselves — renaming,
// adding seasons and episodes, moving episodes, the episode trash — each one transaction
// (BEGIN IMMEDIATE) that ends by setting the project's updated_at.
//
// Every function runs on the caller's connection while the caller holds the project's lock
// "Projekt"; none takes a lock. A failure inside a transaction rolls it back and leaves the file
// as it was. Ids are bound exactly as the caller sent them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/result.hpp"
#include "storage/connection.hpp"
#include "storage/project_rows.hpp"

namespace qh::storage {

inline constexpr const char* structure_log_target = "app_lib::storage::project::structure";

struct ProjectStructure {
    std::string id;
    std::string title;
    ProjectKind kind {ProjectKind::Feature};
    std::string logline;
    std::int64_t created_at {0};
    std::int64_t updated_at {0};
    std::optional<std::string> primary_document_id;
    std::vector<StructureDocument> documents;
    std::vector<StructureSeason> seasons;
    std::vector<TrashedEpisode> trash;
    std::optional<std::string> cloud_owner_id;
    std::vector<DraftEntry> drafts;
};

// Reads the whole structure anew; nothing of it is cached.
Result<ProjectStructure> load_project_structure(Connection& conn);
// Every row of `drafts` joined with its document, by created_at, then rowid.
Result<std::vector<DraftEntry>> list_drafts(Connection& conn);
// The answer object, keys in the structure's order; "drafts" only when there is one. The texts
// are moved out of `structure`.
nlohmann::ordered_json project_structure_json(ProjectStructure&& structure);
// The same object as compact text, written directly: byte for byte the tree's compact dump.
std::string serialize_project_structure(const ProjectStructure& structure);

// "UPDATE project SET updated_at = ?1", inside the caller's transaction.
VoidResult set_project_updated_at(Connection& conn, std::int64_t now);

// ---- Renaming ----

enum class RenameTargetKind { Project, Season, Episode };
struct RenameTarget {
    RenameTargetKind kind {RenameTargetKind::Project};
    std::string id;  // empty for the project
};

// The target's title check, then its updates in one transaction. NotFound "Der Eintrag wurde
// nicht gefunden." when the last statement matches no row. The caller has checked the id.
VoidResult rename_in_file(Connection& conn, const RenameTarget& target, std::string_view title, std::int64_t now);

// ---- Adding ----

struct AddSeasonInput {
    std::string project_id;
    std::string title;
    std::string episode_title;
    NewDocument document;
};

struct AddEpisodeInput {
    std::string project_id;
    std::string season_id;
    std::string title;
    NewDocument document;
    // An update of the project's shared document (what an imported file brought beside its
    // scripts), logged in the same transaction as the episode.
    std::optional<std::vector<std::uint8_t>> project_doc {};
};

struct Slot {
    std::uint32_t number {1};
    std::int64_t position {0};
};

Result<std::string> read_project_kind(Connection& conn);
Result<Slot> next_season_slot(Connection& conn);
Result<Slot> next_episode_slot(Connection& conn, std::string_view season_id);
// The document first, then the episode row (trimmed title), in the caller's transaction.
VoidResult insert_episode_with_document(Connection& conn, std::string_view season_id, Slot slot,
                                        std::string_view title, const NewDocument& document, std::int64_t now);

// The title and document checks, then the season with its first episode in one transaction.
VoidResult add_season_in_file(Connection& conn, const AddSeasonInput& input, std::int64_t now);
// The title and document checks, then the episode at the end of its season.
VoidResult add_episode_in_file(Connection& conn, const AddEpisodeInput& input, std::int64_t now);

// ---- Order of a season ----

Result<std::vector<std::string>> season_episode_ids(Connection& conn, std::string_view season_id);
// Positions 0… and numbers 1… in list order; rows that already fit keep their updated_at.
VoidResult write_episode_order(Connection& conn, const std::vector<std::string>& ids, std::int64_t now);
VoidResult renumber_season(Connection& conn, std::string_view season_id, std::int64_t now);

// Moves an episode that is not in the trash to `index` (clamped) of the target season.
VoidResult move_episode(Connection& conn, std::string_view episode_id, std::string_view season_id,
                        std::uint32_t index, std::int64_t now);

// ---- Trash ----

// Writes a backup copy of the project file before a deletion for good; answers its path.
// Called with the connection outside any transaction and the file's schema version.
using BackupWriter = std::function<Result<std::filesystem::path>(Connection& conn, std::int64_t schema_version)>;

VoidResult trash_episode_in_file(Connection& conn, std::string_view episode_id, std::int64_t now);
VoidResult restore_episode_in_file(Connection& conn, std::string_view episode_id, std::int64_t now);
// Outside a transaction: the episode must be in the trash (NotFound "Die Folge liegt nicht im
// Papierkorb."), then the backup is written and logged, then one transaction deletes the
// episode, its screenplay and the members of its draft group that nothing else refers to.
VoidResult delete_episode_in_file(Connection& conn, std::string_view episode_id, std::int64_t now,
                                  const BackupWriter& backup);

// The documents of `document_id`'s draft group by created_at, rowid; `document_id` first when
// it is not a member (a screenplay without drafts yields itself alone).
Result<std::vector<std::string>> draft_group_documents(Connection& conn, std::string_view document_id);

}  // namespace qh::storage
