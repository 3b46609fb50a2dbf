/*
 * Keeps each named document as one state blob plus a log of later updates. `ydoc_append` adds to
 * the log; `ydoc_compact` replaces the blob and drops the log entries it covers; loading returns
 * both parts, which the caller has to combine. `ydoc_load_heads` answers a short summary instead,
 * where the blob alone describes the document. The public commands open and lock the project and
 * leave the SQL to the `_locked` functions, which check the document name before they touch the
 * tables.
 */
#include "commands/ydoc.hpp"

#include "commands/file.hpp"
#include "commands/mod.hpp"
#include "lib/clock.hpp"
#include "storage/project_files.hpp"
#include "storage/ydoc_limits.hpp"
#include "storage/ydoc_scan.hpp"

namespace qh::commands {

// The update stays text here; `ydoc_append_locked` turns it into bytes and applies the size limit.
Result<AppendYUpdateInput> read_append_update_input(const nlohmann::json& value) {
    if (!value.is_object()) return input_wrong_type("input", "struct AppendYUpdateInput");
    AppendYUpdateInput input;
    input.project_id = QH_TRY(input_text(value, "projectId"));
    input.doc_name = QH_TRY(input_text(value, "docName"));
    input.update = QH_TRY(input_text(value, "update"));
    return input;
}

// A negative `throughSeq` passes this reader and is rejected in `ydoc_compact_locked`.
Result<CompactYDocInput> read_compact_input(const nlohmann::json& value) {
    if (!value.is_object()) return input_wrong_type("input", "struct CompactYDocInput");
    CompactYDocInput input;
    input.project_id = QH_TRY(input_text(value, "projectId"));
    input.doc_name = QH_TRY(input_text(value, "docName"));
    input.state = QH_TRY(input_text(value, "state"));
    input.through_seq = QH_TRY(input_i64(value, "throughSeq"));
    return input;
}

// One bad element rejects the whole list, with the same message as an empty or overlong array.
// Duplicates are kept, so results still match the names by position. The upper limit bounds how
// many documents one call reads under the project lock.
Result<std::vector<std::string>> read_doc_names(const nlohmann::json& value) {
    const std::string expected = "an array of 1 to " + std::to_string(ydoc_load_many_limit) + " document names";
    if (!value.is_array() || value.empty() || value.size() > ydoc_load_many_limit) return input_wrong_type("docNames", expected);
    std::vector<std::string> names;
    names.reserve(value.size());
    for (const auto& name : value) {
        if (!name.is_string()) return input_wrong_type("docNames", expected);
        names.push_back(name.get<std::string>());
    }
    return names;
}

// State and log are read by separate queries. The caller's project lock keeps a compaction through
// the same lock from slipping in between, which could otherwise pair the old state with a log
// already shortened.
Result<nlohmann::ordered_json> ydoc_load_locked(const state::ProjectHandle& handle, storage::Connection& conn, std::string_view doc_name) {
    QH_TRY(storage::check_ydoc_name(handle, conn, doc_name));
    nlohmann::ordered_json out;
    {
        storage::Statement stmt = QH_TRY(conn.prepare("SELECT state FROM ydoc_state WHERE doc_name = ?1"));
        QH_TRY(stmt.bind(1, doc_name));
        if (QH_TRY(stmt.step())) {
            out["state"] = storage::encode_base64(QH_TRY(storage::read_blob_column(stmt, 0)));
        } else {
            // Null means that no compacted state exists yet; the document may still have logged
            // updates.
            out["state"] = nullptr;
        }
    }
    storage::Statement stmt = QH_TRY(conn.prepare("SELECT seq, data FROM ydoc_updates WHERE doc_name = ?1 ORDER BY seq"));
    QH_TRY(stmt.bind(1, doc_name));
    nlohmann::ordered_json updates = nlohmann::ordered_json::array();
    // Stays 0 when the log is empty, even if a compacted state exists.
    std::int64_t last_seq = 0;
    while (QH_TRY(stmt.step())) {
        // Rows arrive in ascending order, so the last one read holds the highest number: a log
        // with 4 and 7 answers 7. Handed back as `throughSeq`, it names exactly the updates this
        // caller has seen.
        last_seq = QH_TRY(stmt.column_int64(0));
        updates.push_back(storage::encode_base64(QH_TRY(storage::read_blob_column(stmt, 1))));
    }
    out["updates"] = std::move(updates);
    out["lastSeq"] = last_seq;
    return out;
}

// Null does not mean an empty document. It says that no summary can be given, either because
// updates are still in the log or because the stored state could not be scanned, so the caller has
// to load the document in full.
Result<nlohmann::ordered_json> ydoc_head_locked(const state::ProjectHandle& handle, storage::Connection& conn, std::string_view doc_name) {
    QH_TRY(storage::check_ydoc_name(handle, conn, doc_name));
    {
        // With even one logged update the state blob is out of date, and a summary of it would
        // miss that change. `LIMIT 1` suffices because only existence matters.
        storage::Statement logged = QH_TRY(conn.prepare("SELECT 1 FROM ydoc_updates WHERE doc_name = ?1 LIMIT 1"));
        QH_TRY(logged.bind(1, doc_name));
        if (QH_TRY(logged.step())) return nlohmann::ordered_json(nullptr);
    }
    storage::Statement stmt = QH_TRY(conn.prepare("SELECT state FROM ydoc_state WHERE doc_name = ?1"));
    QH_TRY(stmt.bind(1, doc_name));
    // Nothing stored reads as the update that holds nothing.
    std::string state = QH_TRY(stmt.step()) ? QH_TRY(storage::read_blob_column(stmt, 0)) : std::string("\0\0", 2);
    // Pointer and length are passed together because zero bytes are data here: for a document
    // without a state row, the scan gets two zero bytes, not an empty input.
    auto head = storage::scan_y_update(std::span(reinterpret_cast<const std::uint8_t*>(state.data()), state.size()));
    if (!head) return nlohmann::ordered_json(nullptr);
    nlohmann::ordered_json vector = nlohmann::ordered_json::array();
    // Each entry becomes a two-element array, client first and clock second.
    for (const auto& [client, clock] : head->vector) vector.push_back({client, clock});
    nlohmann::ordered_json out;
    out["vector"] = std::move(vector);
    out["deletions"] = storage::encode_base64(head->deletions);
    out["imageIds"] = head->image_ids;
    return out;
}

// Payload and name are both checked before the INSERT, so a refused update leaves no row.
Result<nlohmann::ordered_json> ydoc_append_locked(const state::ProjectHandle& handle, storage::Connection& conn,
                                                 const AppendYUpdateInput& input, std::int64_t now) {
    storage::Bytes update = QH_TRY(storage::check_payload_size(input.update, storage::ydoc_update_limit, storage::ydoc_update_subject));
    QH_TRY(storage::check_ydoc_name(handle, conn, input.doc_name));
    storage::Statement stmt = QH_TRY(conn.prepare("INSERT INTO ydoc_updates (doc_name, data, created_at) VALUES (?1, ?2, ?3)"));
    QH_TRY(stmt.bind(1, input.doc_name));
    QH_TRY(stmt.bind_blob(2, std::span<const std::uint8_t>(update)));
    QH_TRY(stmt.bind(3, now));
    QH_TRY(stmt.run());
    nlohmann::ordered_json out;
    // The row id is answered as `seq`, which requires the `seq` column to be an alias of it.
    // Numbers then run across the whole table, so one document's log can have gaps, such as 4 and
    // 6 when 5 went to another document. The lock keeps another append from changing the value in
    // between.
    out["seq"] = conn.last_insert_rowid();
    return out;
}

// The caller vouches that `state` already contains each update up to `through_seq`; nothing here
// compares the two. The checks come before the transaction, so bad input does not open one.
Result<nlohmann::ordered_json> ydoc_compact_locked(const state::ProjectHandle& handle, storage::Connection& conn,
                                                  const CompactYDocInput& input, std::int64_t now) {
    if (input.through_seq < 0) return AppError::invalid_input(std::string(invalid_seq_text));
    storage::Bytes state = QH_TRY(storage::check_payload_size(input.state, storage::ydoc_state_limit, storage::ydoc_state_subject));
    QH_TRY(storage::check_ydoc_name(handle, conn, input.doc_name));

    // Replacing the state and deleting the log entries must take effect together: a deletion
    // without the new state would lose those updates.
    storage::Transaction tx = QH_TRY(storage::Transaction::begin(conn, storage::Transaction::Mode::Immediate));
    {
        // Keeps one row per document: the first compaction inserts it, later ones overwrite state
        // and time.
        storage::Statement upsert = QH_TRY(conn.prepare(
            "INSERT INTO ydoc_state (doc_name, state, updated_at) VALUES (?1, ?2, ?3) ON CONFLICT (doc_name) DO UPDATE "
            "SET state = excluded.state, updated_at = excluded.updated_at"));
        QH_TRY(upsert.bind(1, input.doc_name));
        QH_TRY(upsert.bind_blob(2, std::span<const std::uint8_t>(state)));
        QH_TRY(upsert.bind(3, now));
        QH_TRY(upsert.run());
        // Updates appended after the caller loaded the document survive. With entries 4, 7 and 9
        // and a `through_seq` of 7, entry 9 stays in the log for the next load.
        storage::Statement drop = QH_TRY(conn.prepare("DELETE FROM ydoc_updates WHERE doc_name = ?1 AND seq <= ?2"));
        QH_TRY(drop.bind(1, input.doc_name));
        QH_TRY(drop.bind(2, input.through_seq));
        QH_TRY(drop.run());
    }
    // Both statements are out of scope by now, so none is still open on the connection at the
    // commit.
    QH_TRY(tx.commit());
    return nlohmann::ordered_json(nullptr);
}

Result<nlohmann::ordered_json> ydoc_load(state::AppState& state, std::string project_id, std::string doc_name) {
    auto handle = QH_TRY(storage::open_project(state, project_id, now_ms()));
    auto conn = QH_TRY(state::lock_project(*handle));
    return ydoc_load_locked(*handle, *conn, doc_name);
}

// One lock spans the whole batch, so a writer using that lock cannot change a document between two
// reads. Results follow the order of the names, and the first failure discards the whole reply.
Result<nlohmann::ordered_json> ydoc_load_many(state::AppState& state, std::string project_id, std::vector<std::string> doc_names) {
    auto handle = QH_TRY(storage::open_project(state, project_id, now_ms()));
    auto conn = QH_TRY(state::lock_project(*handle));
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const std::string& doc_name : doc_names) out.push_back(QH_TRY(ydoc_load_locked(*handle, *conn, doc_name)));
    return out;
}

// The reply has one element per name, in order; a document without a usable summary gives null at
// its position and does not fail the batch.
Result<nlohmann::ordered_json> ydoc_load_heads(state::AppState& state, std::string project_id, std::vector<std::string> doc_names) {
    auto handle = QH_TRY(storage::open_project(state, project_id, now_ms()));
    auto conn = QH_TRY(state::lock_project(*handle));
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const std::string& doc_name : doc_names) out.push_back(QH_TRY(ydoc_head_locked(*handle, *conn, doc_name)));
    return out;
}

// The time is read before waiting for the lock, so `created_at` may run against the order of
// insertion. Loading sorts by `seq` and does not depend on it.
Result<nlohmann::ordered_json> ydoc_append(state::AppState& state, AppendYUpdateInput input) {
    std::int64_t now = now_ms();
    auto handle = QH_TRY(storage::open_project(state, input.project_id, now));
    auto conn = QH_TRY(state::lock_project(*handle));
    return ydoc_append_locked(*handle, *conn, input, now);
}

Result<nlohmann::ordered_json> ydoc_compact(state::AppState& state, CompactYDocInput input) {
    std::int64_t now = now_ms();
    auto handle = QH_TRY(storage::open_project(state, input.project_id, now));
    auto conn = QH_TRY(state::lock_project(*handle));
    return ydoc_compact_locked(*handle, *conn, input, now);
}

// Both batch commands share `read_doc_names` and so accept the same lists. As in the other tables,
// the descriptors follow the parameter order of each function.
void register_ydoc_commands(CommandTable& table) {
    table.add("ydoc_load", CommandKind::Blocking, ydoc_load, arg::state(), arg::string("projectId"),
              arg::string("docName"));
    table.add("ydoc_load_many", CommandKind::Blocking, ydoc_load_many, arg::state(), arg::string("projectId"),
              arg::input<std::vector<std::string>>("docNames", as_arg_reader(read_doc_names)));
    table.add("ydoc_load_heads", CommandKind::Blocking, ydoc_load_heads, arg::state(), arg::string("projectId"),
              arg::input<std::vector<std::string>>("docNames", as_arg_reader(read_doc_names)));
    table.add("ydoc_append", CommandKind::Blocking, ydoc_append, arg::state(),
              arg::input<AppendYUpdateInput>("input", as_arg_reader(read_append_update_input)));
    table.add("ydoc_compact", CommandKind::Blocking, ydoc_compact, arg::state(),
              arg::input<CompactYDocInput>("input", as_arg_reader(read_compact_input)));
}

}  // namespace qh::commands
