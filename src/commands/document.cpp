/*
 * Loads and saves a project's documents and copies the project database aside. The outer functions
 * check the document id, open the project and take its lock; the *_locked ones do the database
 * work on the connection they are given. A save is guarded by a revision: the caller sends the one
 * it loaded, and a different stored one ends in a conflict instead of an overwrite. Document,
 * project time and a due automatic snapshot are committed together, and the library follows after
 * that.
 */
#include "commands/document.hpp"

#include <limits>

#include "commands/file.hpp"
#include "commands/snapshot.hpp"
#include "lib/clock.hpp"
#include "lib/ids.hpp"
#include "storage/backup.hpp"
#include "storage/library.hpp"
#include "storage/project/documents.hpp"
#include "storage/project_files.hpp"

namespace qh::commands {

namespace {

std::string document_not_found(std::string_view id) { return "Dokument " + std::string(id) + " wurde nicht gefunden."; }

}  // namespace

// Fields are read one after another, so the first missing or ill-typed one gives the error and
// nothing partial is returned.
Result<SaveDocumentInput> read_save_document_input(const nlohmann::json& value) {
    if (!value.is_object()) return input_wrong_type("input", "struct SaveDocumentInput");
    SaveDocumentInput input;
    input.project_id = QH_TRY(input_text(value, "projectId"));
    input.document_id = QH_TRY(input_text(value, "documentId"));
    input.base_revision = QH_TRY(input_i64(value, "baseRevision"));
    input.content_json = QH_TRY(input_text(value, "contentJson"));
    input.content_version = QH_TRY(input_u32(value, "contentVersion"));
    input.summary = QH_TRY(storage::document_summary_from_value(*QH_TRY(input_field(value, "summary"))));
    input.auto_snapshot_interval_ms = QH_TRY(input_i64(value, "autoSnapshotIntervalMs"));
    return input;
}

// Manual snapshots count too, so one made by hand puts off the next automatic one. With an
// interval of 600000 and the newest at 1000000, a save at 1600000 is due (age 600000), one at
// 1599999 is not.
Result<bool> auto_snapshot_due(storage::Connection& conn, std::string_view document_id, std::int64_t interval, std::int64_t now) {
    // Zero or less turns automatic snapshots off.
    if (interval <= 0) return false;
    storage::Statement stmt = QH_TRY(conn.prepare(
        "SELECT MAX(created_at) FROM snapshots WHERE document_id = ?1 AND kind IN ('auto', 'manual')"));
    QH_TRY(stmt.bind(1, document_id));
    // An aggregate without GROUP BY gives one row even when nothing matches; the empty case shows
    // as NULL below and makes a snapshot due.
    QH_TRY(stmt.step());
    std::optional<std::int64_t> newest = QH_TRY(stmt.column_optional_int64(0));
    if (!newest) return true;
    std::int64_t age = 0;
    // A difference beyond the 64-bit range can only be a very old snapshot.
    if (__builtin_sub_overflow(now, *newest, &age)) return true;
    // A newest snapshot dated after `now` gives a negative age and is not due.
    return age >= interval;
}

Result<nlohmann::ordered_json> document_load_locked(storage::Connection& conn, std::string_view document_id) {
    storage::Statement stmt = QH_TRY(conn.prepare(
        "SELECT id, kind, title, revision, content_json, content_version, updated_at FROM documents WHERE id = ?1"));
    QH_TRY(stmt.bind(1, document_id));
    if (!QH_TRY(stmt.step())) return AppError::not_found(document_not_found(document_id));
    nlohmann::ordered_json out;
    out["id"] = QH_TRY(stmt.column_text(0));
    out["kind"] = storage::document_kind_text(QH_TRY(storage::read_document_kind_column(stmt, 1)));
    out["title"] = QH_TRY(stmt.column_text(2));
    // The value a later save has to send back as baseRevision.
    out["revision"] = QH_TRY(stmt.column_int64(3));
    out["contentJson"] = QH_TRY(stmt.column_text(4));
    out["contentVersion"] = QH_TRY(storage::read_u32_column(stmt, 5));
    out["updatedAt"] = QH_TRY(stmt.column_int64(6));
    return out;
}

// `saved` may be null; otherwise it is filled only on success, with the summary and time from
// before the save beside the new ones.
Result<nlohmann::ordered_json> document_save_locked(storage::Connection& conn, const SaveDocumentInput& input, std::int64_t now,
                                                    storage::DocumentSaved* saved) {
    if (input.content_version == 0) return AppError::invalid_input(std::string(invalid_content_version_text));
    // Parsed only to refuse unreadable content before the write lock is taken; the text is stored
    // as it came.
    QH_TRY(storage::parse_content_json(input.content_json));
    std::string summary = storage::serialize_document_summary(input.summary);

    // Immediate: the revision is read under the write lock, so a save that loses against another
    // process sees the newer revision instead of a locked database.
    storage::Transaction tx = QH_TRY(storage::Transaction::begin(conn, storage::Transaction::Mode::Immediate));
    std::int64_t stored = 0;
    storage::DocumentSaved change;
    {
        storage::Statement stmt =
            QH_TRY(conn.prepare("SELECT revision, summary_json, updated_at FROM documents WHERE id = ?1"));
        QH_TRY(stmt.bind(1, input.document_id));
        if (!QH_TRY(stmt.step())) return AppError::not_found(document_not_found(input.document_id));
        stored = QH_TRY(stmt.column_int64(0));
        if (saved) {
            // A summary that is no text leaves the row to a recount (which reports it).
            auto before = stmt.column_text(1);
            change.before_known = before.ok();
            if (before.ok()) change.before = storage::deserialize_document_summary(*before);
            change.updated_before = QH_TRY(stmt.column_int64(2));
        }
    }
    // With base 7 and stored 8, another save came in between: the caller gets both numbers, and no
    // row has been changed yet.
    if (stored != input.base_revision) return AppError::revision_conflict(input.base_revision, stored);
    // Adding one to the largest value would overflow, so the save stops here.
    if (stored == std::numeric_limits<std::int64_t>::max())
        return sqlite_error_to_app_error("Revision " + std::to_string(stored) + " kann nicht erhöht werden");
    const std::int64_t revision = stored + 1;
    {
        storage::Statement stmt = QH_TRY(conn.prepare(
            "UPDATE documents SET content_json = ?1, content_version = ?2, summary_json = ?3, revision = ?4, "
            "updated_at = ?5 WHERE id = ?6"));
        QH_TRY(stmt.bind(1, input.content_json));
        QH_TRY(stmt.bind(2, static_cast<std::int64_t>(input.content_version)));
        QH_TRY(stmt.bind(3, summary));
        QH_TRY(stmt.bind(4, revision));
        QH_TRY(stmt.bind(5, now));
        QH_TRY(stmt.bind(6, input.document_id));
        QH_TRY(stmt.run());
    }
    // In the same transaction as the document, so neither the project's time nor the content is
    // stored without the other.
    QH_TRY(storage::touch_project(conn, now));
    const bool due = QH_TRY(auto_snapshot_due(conn, input.document_id, input.auto_snapshot_interval_ms, now));
    if (due) {
        // Holds the content and revision of this save, not of the one it replaces.
        NewSnapshot snapshot;
        snapshot.document_id = input.document_id;
        snapshot.kind = SnapshotKind::Auto;
        snapshot.label = "";
        snapshot.revision = revision;
        snapshot.content_version = input.content_version;
        snapshot.content_json = input.content_json;
        snapshot.created_at = now;
        QH_TRY(insert_snapshot(conn, snapshot));
    }
    QH_TRY(tx.commit());
    // After the commit, so a failed commit leaves the caller's record untouched.
    if (saved) {
        change.document_id = input.document_id;
        change.after = input.summary;
        change.saved_at = now;
        *saved = std::move(change);
    }

    nlohmann::ordered_json out;
    out["revision"] = revision;
    out["savedAt"] = now;
    out["snapshotCreated"] = due;
    return out;
}

Result<nlohmann::ordered_json> document_load(state::AppState& state, std::string project_id, std::string document_id) {
    // Checked before the project is opened, so a malformed document id costs no file access.
    QH_TRY(check_id(document_id));
    auto handle = QH_TRY(storage::open_project(state, project_id, now_ms()));
    auto conn = QH_TRY(state::lock_project(*handle));
    return document_load_locked(*conn, document_id);
}

Result<nlohmann::ordered_json> document_save(state::AppState& state, SaveDocumentInput input) {
    QH_TRY(check_id(input.document_id));
    auto handle = QH_TRY(storage::open_project(state, input.project_id, now_ms()));
    auto conn = QH_TRY(state::lock_project(*handle));
    // Read under the lock, as for versions: an automatic version is dated in the order it is made.
    const std::int64_t now = now_ms();
    storage::DocumentSaved saved;
    nlohmann::ordered_json result = QH_TRY(document_save_locked(*conn, input, now, &saved));
    // Reached only when the save was committed, and still under the project lock, so the library
    // follows saves through this handle in their order.
    storage::follow_document_save(state, *conn, handle->file_name, saved);
    return result;
}

Result<nlohmann::ordered_json> document_keep_aside_locked(storage::Connection& conn, std::string_view file_name,
                                                          const std::filesystem::path& backups_dir,
                                                          std::string_view document_id, std::int64_t now) {
    {
        // Only proves that the document exists; the copy below takes the whole project database.
        storage::Statement stmt = QH_TRY(conn.prepare("SELECT 1 FROM documents WHERE id = ?1"));
        QH_TRY(stmt.bind(1, document_id));
        if (!QH_TRY(stmt.step())) return AppError::not_found(document_not_found(document_id));
    }
    const std::int64_t version = QH_TRY(storage::read_user_version(conn));
    const std::filesystem::path copy =
        QH_TRY(storage::backup_database(conn, std::filesystem::path(file_name), backups_dir / kept_aside_folder, version, now));
    nlohmann::ordered_json out;
    // Relative to the backups folder, with a forward slash on each platform.
    out["file"] = std::string(kept_aside_folder) + "/" + copy.filename().string();
    return out;
}

Result<nlohmann::ordered_json> document_keep_aside(state::AppState& state, std::string project_id, std::string document_id) {
    QH_TRY(check_id(document_id));
    auto handle = QH_TRY(storage::open_project(state, project_id, now_ms()));
    // Held through the copy, so saves through this handle wait until it is done.
    auto conn = QH_TRY(state::lock_project(*handle));
    return document_keep_aside_locked(*conn, handle->file_name, state.paths.backups_dir, document_id, now_ms());
}

// The argument readers stand in the order of the functions' parameters. Blocking moves the bodies
// off the calling thread, since they wait for a lock and work on files.
void register_document_commands(CommandTable& table) {
    table.add("document_load", CommandKind::Blocking, document_load, arg::state(), arg::string("projectId"),
              arg::string("documentId"));
    table.add("document_save", CommandKind::Blocking, document_save, arg::state(),
              arg::input<SaveDocumentInput>("input", as_arg_reader(read_save_document_input)));
    table.add("document_keep_aside", CommandKind::Blocking, document_keep_aside, arg::state(), arg::string("projectId"),
              arg::string("documentId"));
}

}  // namespace qh::commands
