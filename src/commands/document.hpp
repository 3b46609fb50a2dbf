// The document store: `document_load` and `document_save` of one screenplay row in the project
// file's table `documents`, and `document_keep_aside`, a copy of the project file as it is before
// the page writes a damaged script anew. The content JSON is opaque text that must merely be valid JSON.
// Every save names the revision it is based on: a save on another revision is refused with
// RevisionConflict {expected, actual} and writes nothing; a successful save raises the revision
// by exactly one and, in the same transaction, stores the summary, touches the project and may
// write an automatic snapshot. Any failure inside the transaction rolls all of it back.
// Locks: the commands hold the project's "Projekt" lock for their whole body; the save takes
// "Bibliothek" (inside `follow_document_save`) after the commit while it still holds
// "Projekt", the permitted order. Bodies run on a blocking worker; any thread may call them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/result.hpp"
#include "state/app_state.hpp"
#include "storage/connection.hpp"
#include "storage/library.hpp"
#include "storage/project/documents.hpp"
#include "storage/project_rows.hpp"

namespace qh::commands {

class CommandTable;

using storage::invalid_content_version_text;

struct SaveDocumentInput {
    std::string project_id;
    std::string document_id;
    std::int64_t base_revision {0};
    std::string content_json;
    std::uint32_t content_version {0};
    storage::DocumentSummary summary;
    std::int64_t auto_snapshot_interval_ms {0};
};

// Reader of the "input" argument: all seven fields required; a missing or mistyped one fails
// with the refusal's description as the message.
Result<SaveDocumentInput> read_save_document_input(const nlohmann::json& value);

// Whether an automatic snapshot is due at `now`: never for an interval of 0 or less (no query
// runs); otherwise when the document has no auto or manual snapshot, or the newest is at least
// `interval` old.
Result<bool> auto_snapshot_due(storage::Connection& conn, std::string_view document_id, std::int64_t interval, std::int64_t now);

// The bodies after the project is opened and locked (exposed for tests). The save's result is
// {revision, savedAt, snapshotCreated}; the library refresh is the caller's, from what a
// committed save leaves in `saved` when given.
Result<nlohmann::ordered_json> document_load_locked(storage::Connection& conn, std::string_view document_id);
Result<nlohmann::ordered_json> document_save_locked(storage::Connection& conn, const SaveDocumentInput& input, std::int64_t now,
                                                    storage::DocumentSaved* saved = nullptr);

// {id, kind, title, revision, contentJson, contentVersion, updatedAt}.
Result<nlohmann::ordered_json> document_load(state::AppState& state, std::string project_id, std::string document_id);

// The folder below the backups where `document_keep_aside` puts its copies: the pruning of a
// file's backups keeps ten per folder, so later backups of other kinds never remove these.
inline constexpr std::string_view kept_aside_folder = "kept-aside";

// Keeps the project file as it is, damaged parts and all, as a backup in `kept_aside_folder`,
// before the page writes a script anew whose stored copies it found damaged. Refused for an
// unknown document, and, like any backup, on a full disk. {file}: the copy's name below the
// backups folder.
Result<nlohmann::ordered_json> document_keep_aside_locked(storage::Connection& conn, std::string_view file_name,
                                                          const std::filesystem::path& backups_dir,
                                                          std::string_view document_id, std::int64_t now);
Result<nlohmann::ordered_json> document_keep_aside(state::AppState& state, std::string project_id, std::string document_id);
Result<nlohmann::ordered_json> document_save(state::AppState& state, SaveDocumentInput input);

void register_document_commands(CommandTable& table);

}  // namespace qh::commands
