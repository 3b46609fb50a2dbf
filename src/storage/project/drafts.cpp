/*
 * Creates, renames, promotes and deletes drafts inside one project file. A drafts row ties a
 * document to its group through anchor_id, but no column marks the main draft: it is the member
 * that an episode or the project's primary_document_id refers to. Promotion therefore moves those
 * references, and deletion refuses a member that holds one. Each operation does its writes in one
 * immediate transaction and, where it changes something, sets the project's updated_at before the
 * commit.
 */
#include "storage/project/drafts.hpp"

#include "lib/log.hpp"
#include "lib/utf8.hpp"
#include "storage/project/documents.hpp"
#include "storage/project/titles.hpp"

namespace qh::storage {

namespace {

constexpr const char* draft_name_empty = "Der Name des Entwurfs darf nicht leer sein.";
constexpr const char* draft_name_too_long = "Der Name des Entwurfs ist zu lang (höchstens 200 Zeichen).";
constexpr std::size_t draft_name_limit = 200;
constexpr const char* source_not_found = "Das Drehbuch wurde nicht gefunden.";
constexpr const char* draft_not_found = "Der Entwurf wurde nicht gefunden.";
constexpr const char* draft_without_screenplay = "Der Entwurf gehört zu keinem Drehbuch mehr.";
constexpr const char* draft_of_several_screenplays =
    "Der Entwurf kann nicht zum Hauptentwurf werden, weil seine Gruppe zu mehreren Drehbüchern gehört.";
constexpr const char* main_draft_not_deletable = "Der Hauptentwurf kann nicht gelöscht werden.";
constexpr const char* backup_before_draft_delete = "Backup vor dem Löschen eines Entwurfs angelegt: ";

// The group's members that an episode or the project refers to, oldest first. The rowid breaks
// ties, which do occur: when a group is founded, the source and its first draft get the same
// created_at.
constexpr const char* anchored_members_sql =
    "SELECT d.document_id FROM drafts d WHERE d.anchor_id = ?1 AND (EXISTS (SELECT 1 FROM episodes e WHERE "
    "e.document_id = d.document_id) OR EXISTS (SELECT 1 FROM project p WHERE p.primary_document_id = d.document_id)) "
    "ORDER BY d.created_at, d.rowid";

VoidResult insert_draft_row(Connection& conn, std::string_view document_id, std::string_view anchor_id,
                            std::string_view name, std::int64_t now) {
    Statement stmt =
        QH_TRY(conn.prepare("INSERT INTO drafts (document_id, anchor_id, name, created_at) VALUES (?1, ?2, ?3, ?4)"));
    QH_TRY(stmt.bind(1, document_id));
    QH_TRY(stmt.bind(2, anchor_id));
    QH_TRY(stmt.bind(3, name));
    QH_TRY(stmt.bind(4, now));
    return stmt.run();
}

// Only whether a first row exists matters; its columns are not read.
Result<bool> exists_with(Connection& conn, const char* sql, std::string_view id) {
    Statement stmt = QH_TRY(conn.prepare(sql));
    QH_TRY(stmt.bind(1, id));
    return stmt.step();
}

}  // namespace

// Length is measured after trimming and in characters, not bytes: 200 times "ä" passes although it
// takes 400 bytes in UTF-8. The trimmed text is the result, so callers should store that and not
// their own input.
Result<std::string> check_draft_name(std::string_view name) {
    std::string trimmed = trim_unicode_whitespace(name);
    if (trimmed.empty()) return AppError::invalid_input(draft_name_empty);
    if (utf8_length(trimmed) > draft_name_limit) return AppError::invalid_input(draft_name_too_long);
    return trimmed;
}

VoidResult create_draft_in_file(Connection& conn, const NewDraft& draft, std::int64_t now) {
    // Immediate mode takes SQLite's write lock at once, so no other connection can change the
    // source or its group between the reads and the inserts below.
    auto tx = QH_TRY(Transaction::begin(conn, Transaction::Mode::Immediate));
    if (!QH_TRY(document_exists(conn, draft.source_document_id))) return AppError::not_found(source_not_found);
    std::optional<std::string> anchor = QH_TRY(read_draft_anchor(conn, draft.source_document_id));
    // The first draft of a document founds the group, with the source as its own anchor. From
    // source A and new draft B come the rows (A, A) and (B, A). A later draft C made from B reads
    // the anchor A and becomes (C, A), so groups stay flat.
    if (!anchor) {
        // Checked and used only when the group is founded; for a source that already has a group,
        // source_name is ignored.
        std::string source_name = QH_TRY(check_draft_name(draft.source_name));
        QH_TRY(insert_draft_row(conn, draft.source_document_id, draft.source_document_id, source_name, now));
        anchor = draft.source_document_id;
    }
    // The document row comes first because its new id names both the Yjs state and the drafts row.
    std::string id = QH_TRY(insert_document_row(conn, draft.document, now));
    {
        Statement stmt = QH_TRY(conn.prepare("INSERT INTO ydoc_state (doc_name, state, updated_at) VALUES (?1, ?2, ?3)"));
        QH_TRY(stmt.bind(1, ydoc_document_prefix + id));
        QH_TRY(stmt.bind_blob(2, std::string_view(draft.state)));
        QH_TRY(stmt.bind(3, now));
        QH_TRY(stmt.run());
    }
    // draft.name is stored as given, neither trimmed nor checked here, unlike the source's name
    // above.
    QH_TRY(insert_draft_row(conn, id, *anchor, draft.name, now));
    QH_TRY(set_project_updated_at(conn, now));
    return tx.commit();
}

VoidResult rename_draft_in_file(Connection& conn, std::string_view document_id, std::string_view name,
                                std::int64_t now) {
    // Checked before the transaction begins, so a bad name never takes the write lock.
    std::string trimmed = QH_TRY(check_draft_name(name));
    auto tx = QH_TRY(Transaction::begin(conn, Transaction::Mode::Immediate));
    Statement stmt = QH_TRY(conn.prepare("UPDATE drafts SET name = ?1 WHERE document_id = ?2"));
    QH_TRY(stmt.bind(1, trimmed));
    QH_TRY(stmt.bind(2, document_id));
    QH_TRY(stmt.run());
    // SQLite counts the rows an UPDATE matched, even when the value stays the same. Zero therefore
    // means that no such draft exists, and renaming a draft to its present name succeeds.
    if (conn.changes() == 0) return AppError::not_found(draft_not_found);
    QH_TRY(set_project_updated_at(conn, now));
    return tx.commit();
}

VoidResult promote_draft_in_file(Connection& conn, std::string_view document_id, std::int64_t now) {
    auto tx = QH_TRY(Transaction::begin(conn, Transaction::Mode::Immediate));
    std::optional<std::string> anchor = QH_TRY(read_draft_anchor(conn, document_id));
    if (!anchor) return AppError::not_found(draft_not_found);
    std::vector<std::string> anchored;
    {
        Statement stmt = QH_TRY(conn.prepare(anchored_members_sql));
        QH_TRY(stmt.bind(1, *anchor));
        while (QH_TRY(stmt.step())) anchored.push_back(QH_TRY(stmt.column_text(0)));
    }
    // The group exists, but neither an episode nor the project refers to any member, so there is
    // no reference that could be moved.
    if (anchored.empty()) return invalid_input_error(draft_without_screenplay);
    const std::string& main = anchored.front();
    // Already the main draft: nothing is written and updated_at stays as it was. This test comes
    // before the refusal below, so the oldest referred member passes even in a group that has
    // several.
    if (main == document_id) return tx.commit();
    // With two members referred to, rewriting the main draft's references would give one
    // document to two episodes (episodes.document_id is unique).
    if (anchored.size() > 1) return invalid_input_error(draft_of_several_screenplays);
    {
        // This update and the next both run without asking whether the project is a film or a
        // series; the one that finds no reference to the old main draft changes nothing.
        Statement stmt = QH_TRY(conn.prepare("UPDATE episodes SET document_id = ?1, updated_at = ?2 WHERE document_id = ?3"));
        QH_TRY(stmt.bind(1, document_id));
        QH_TRY(stmt.bind(2, now));
        QH_TRY(stmt.bind(3, main));
        QH_TRY(stmt.run());
    }
    {
        Statement stmt = QH_TRY(conn.prepare("UPDATE project SET primary_document_id = ?1 WHERE primary_document_id = ?2"));
        QH_TRY(stmt.bind(1, document_id));
        QH_TRY(stmt.bind(2, main));
        QH_TRY(stmt.run());
    }
    {
        // The title goes with the role: the promoted document takes over the old main draft's
        // title, while the old one keeps its own.
        Statement stmt = QH_TRY(
            conn.prepare("UPDATE documents SET title = (SELECT title FROM documents WHERE id = ?2) WHERE id = ?1"));
        QH_TRY(stmt.bind(1, document_id));
        QH_TRY(stmt.bind(2, main));
        QH_TRY(stmt.run());
    }
    QH_TRY(set_project_updated_at(conn, now));
    return tx.commit();
}

VoidResult delete_draft_in_file(Connection& conn, std::string_view document_id, std::int64_t now,
                                const BackupWriter& backup) {
    // A side draft has a drafts row, but no episode and no primary_document_id refers to it. The
    // IS NOT NULL filter matters: in SQL, NOT IN over a list containing NULL is never true, so
    // without it no draft of a series, whose primary document is NULL, would count as a side
    // draft.
    bool side = QH_TRY(exists_with(
        conn,
        "SELECT 1 FROM (SELECT document_id FROM drafts WHERE document_id NOT IN (SELECT document_id FROM episodes) AND "
        "document_id NOT IN (SELECT primary_document_id FROM project WHERE primary_document_id IS NOT NULL)) WHERE "
        "document_id = ?1",
        document_id));
    if (!side) {
        // Tells the two reasons apart: a draft that is still referred to, or no draft at all.
        if (QH_TRY(exists_with(conn, "SELECT 1 FROM drafts WHERE document_id = ?1", document_id)))
            return invalid_input_error(main_draft_not_deletable);
        return AppError::not_found(draft_not_found);
    }
    std::int64_t version = QH_TRY(read_user_version(conn));
    // Made before the transaction begins, so the backup still contains the draft. If it fails, the
    // function returns here and nothing is deleted.
    std::filesystem::path backup_path = QH_TRY(backup(conn, version));
    log_info(drafts_log_target, backup_before_draft_delete + backup_path.string());

    auto tx = QH_TRY(Transaction::begin(conn, Transaction::Mode::Immediate));
    QH_TRY(delete_document(conn, document_id));
    QH_TRY(set_project_updated_at(conn, now));
    return tx.commit();
}

}  // namespace qh::storage
