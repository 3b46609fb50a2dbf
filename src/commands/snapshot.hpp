// Snapshots: stored versions of one screenplay document, gzip-compressed, never changed after
// they are written (they go with their document: ON DELETE CASCADE). Commands `snapshot_create`,
// `snapshot_list` and `snapshot_load`, and the shared writer `insert_snapshot`, which the
// document save also uses inside its transaction for automatic snapshots.
// Every command opens the project and holds its "Projekt" lock for its whole body; none opens a
// transaction, touches the project's time stamp or refreshes the library index. A failed
// `snapshot_create` writes nothing; listing and loading change nothing.
// Bodies run on a blocking worker; any thread may call them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/result.hpp"
#include "state/app_state.hpp"
#include "storage/connection.hpp"

namespace qh::commands {

class CommandTable;

enum class SnapshotKind { Auto, Manual, BeforeRestore, BeforeMigration, Import };

// "auto", "manual", "before_restore", "before_migration", "import".
std::string_view snapshot_kind_text(SnapshotKind kind);
std::optional<SnapshotKind> snapshot_kind_from_text(std::string_view text);

inline constexpr std::size_t snapshot_label_max_chars = 200;
inline constexpr std::string_view snapshot_damaged_text = "Die gespeicherte Fassung ist beschädigt.";
inline constexpr std::string_view document_too_large_text = "Das Dokument ist zu groß.";

struct SnapshotInfo {
    std::string id;
    std::string document_id;
    SnapshotKind kind {SnapshotKind::Manual};
    std::string label;
    std::int64_t revision {0};
    std::int64_t created_at {0};
    std::int64_t byte_size {0};
};

// {id, documentId, kind, label, revision, createdAt, byteSize}, in this order.
nlohmann::ordered_json snapshot_info_json(const SnapshotInfo& info);

struct NewSnapshot {
    std::string_view document_id;
    SnapshotKind kind {SnapshotKind::Manual};
    std::string_view label;
    std::int64_t revision {0};
    std::uint32_t content_version {1};
    std::string_view content_json;
    std::int64_t created_at {0};
};

// Writes one row (content as one gzip member at level 6) and answers its description.
// Encoder failure: Storage "Dateisystem: …"; database failure: Storage "SQLite: …".
// The caller holds the project's lock and decides about the transaction.
Result<SnapshotInfo> insert_snapshot(storage::Connection& conn, const NewSnapshot& snapshot);

// One gzip member (RFC 1952) of `data` at DEFLATE level 6.
Result<std::string> gzip_compress(std::string_view data);
// Inflates the first gzip member of `gz`, producing at most `max_output` bytes: the output
// stops there when the member holds more (the caller sees a longer result than it expected).
// Bad header, corrupt data, CRC or size mismatch, truncated input: Storage "Dateisystem: …".
Result<std::string> gunzip_bounded(std::string_view gz, std::size_t max_output);

struct CreateSnapshotInput {
    std::string project_id;
    std::string document_id;
    SnapshotKind kind {SnapshotKind::Manual};
    std::string label;
};

// Reader of the "input" argument: all four fields required, `kind` one of the five texts.
Result<CreateSnapshotInput> read_create_snapshot_input(const nlohmann::json& value);

// The bodies, after the project is opened and locked (exposed for tests).
Result<SnapshotInfo> snapshot_create_locked(storage::Connection& conn, const CreateSnapshotInput& input, std::int64_t now);
Result<nlohmann::ordered_json> snapshot_list_locked(storage::Connection& conn, std::string_view document_id);
Result<nlohmann::ordered_json> snapshot_load_locked(storage::Connection& conn, std::string_view document_id,
                                                   std::string_view snapshot_id);

// The commands.
Result<nlohmann::ordered_json> snapshot_create(state::AppState& state, CreateSnapshotInput input);
Result<nlohmann::ordered_json> snapshot_list(state::AppState& state, std::string project_id, std::string document_id);
Result<nlohmann::ordered_json> snapshot_load(state::AppState& state, std::string project_id, std::string document_id,
                                             std::string snapshot_id);

void register_snapshot_commands(CommandTable& table);

}  // namespace qh::commands
