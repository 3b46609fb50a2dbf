// The Yjs document store: each collaborative document of a project is kept as opaque bytes in
// the project file, one merged state (`ydoc_state`) plus the updates appended since the last
// compaction (`ydoc_updates`, `seq` increasing over the whole file and never reused). The back
// end never decodes the bytes.
//   `ydoc_load`    the state (or null), the remaining updates in `seq` order and the last `seq`
//   `ydoc_load_many` the same for a few documents of one project in one call (a script and its
//                  comments), in the order asked; one unknown name refuses the whole call
//   `ydoc_load_heads` for a few documents of one project, what the sync compares with the
//                  service without the bytes (storage/ydoc_scan.hpp): the state vector, the
//                  deletions and the image ids of a document stored as one state without a log
//                  (or not at all); null for one with a log or a state that does not scan
//   `ydoc_append`  one update, answering its `seq`
//   `ydoc_compact` replaces the state and drops the log up to `throughSeq` in one transaction,
//                  so the state and the log never disagree
// Each command opens the project and holds its "Projekt" lock for its whole body; payload and
// name are checked (in that order) before anything is written. Any thread may call them (they
// run on the blocking pool).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/result.hpp"
#include "state/app_state.hpp"
#include "storage/connection.hpp"

namespace qh::commands {

class CommandTable;

inline constexpr std::string_view invalid_seq_text = "Ungültige Sequenznummer.";

struct AppendYUpdateInput {
    std::string project_id;
    std::string doc_name;
    std::string update;
};

struct CompactYDocInput {
    std::string project_id;
    std::string doc_name;
    std::string state;
    std::int64_t through_seq {0};
};

// The most documents one `ydoc_load_many` reads.
inline constexpr std::size_t ydoc_load_many_limit = 16;

// Readers of the "input" arguments: every field required; `throughSeq` a JSON integer.
Result<AppendYUpdateInput> read_append_update_input(const nlohmann::json& value);
Result<CompactYDocInput> read_compact_input(const nlohmann::json& value);
// `docNames`: an array of 1 to `ydoc_load_many_limit` texts.
Result<std::vector<std::string>> read_doc_names(const nlohmann::json& value);

// The bodies after the project is opened and locked (exposed for tests).
Result<nlohmann::ordered_json> ydoc_load_locked(const state::ProjectHandle& handle, storage::Connection& conn, std::string_view doc_name);
// {vector: [[client, clock], …], deletions, imageIds} or null.
Result<nlohmann::ordered_json> ydoc_head_locked(const state::ProjectHandle& handle, storage::Connection& conn, std::string_view doc_name);
Result<nlohmann::ordered_json> ydoc_append_locked(const state::ProjectHandle& handle, storage::Connection& conn,
                                                 const AppendYUpdateInput& input, std::int64_t now);
Result<nlohmann::ordered_json> ydoc_compact_locked(const state::ProjectHandle& handle, storage::Connection& conn,
                                                  const CompactYDocInput& input, std::int64_t now);

// {state, updates, lastSeq}, [{state, updates, lastSeq}, …], {seq} and null.
Result<nlohmann::ordered_json> ydoc_load(state::AppState& state, std::string project_id, std::string doc_name);
Result<nlohmann::ordered_json> ydoc_load_many(state::AppState& state, std::string project_id, std::vector<std::string> doc_names);
Result<nlohmann::ordered_json> ydoc_load_heads(state::AppState& state, std::string project_id, std::vector<std::string> doc_names);
Result<nlohmann::ordered_json> ydoc_append(state::AppState& state, AppendYUpdateInput input);
Result<nlohmann::ordered_json> ydoc_compact(state::AppState& state, CompactYDocInput input);

void register_ydoc_commands(CommandTable& table);

}  // namespace qh::commands
