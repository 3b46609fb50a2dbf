/*
 * Loads a project's seasons, episodes, trash, drafts and documents from SQLite into one structure,
 * turns that structure into JSON, and edits the rows behind it. Loading reads each table in
 * display order, hangs the episodes into their seasons, then filters the document list; the two
 * JSON functions write the same shape from the result, one as a tree and one as text. The editing
 * functions take an immediate transaction, check that their target exists, write, set the
 * project's updated_at and commit, so an early return leaves nothing committed. Episode numbers
 * follow positions: after a move, a trashing or a restore the season's rows are written again as
 * position 0, 1, 2 with number 1, 2, 3. The helpers that insert or renumber rows open no
 * transaction and rely on the caller's.
 */
#include "storage/project/structure.hpp"

#include <algorithm>
#include <unordered_set>

#include "lib/json_build.hpp"
#include "lib/json_write.hpp"
#include "storage/project/json_records.hpp"
#include "lib/log.hpp"
#include "lib/utf8.hpp"
#include "lib/uuid7.hpp"
#include "storage/library.hpp"
#include "storage/project/documents.hpp"
#include "storage/project/titles.hpp"

namespace qh::storage {

namespace {

constexpr const char* entry_not_found = "Der Eintrag wurde nicht gefunden.";
constexpr const char* episode_not_found = "Die Folge wurde nicht gefunden.";
constexpr const char* season_not_found = "Die Staffel wurde nicht gefunden.";
constexpr const char* episode_not_in_trash = "Die Folge liegt nicht im Papierkorb.";
constexpr const char* last_episode_refused = "Die letzte Folge eines Projekts kann nicht in den Papierkorb.";
constexpr const char* seasons_only_in_series = "Staffeln gibt es nur in Serien.";
// Goes to the log only, with the backup's path appended directly, hence the trailing colon and
// space.
constexpr const char* backup_before_episode_delete = "Backup vor endgültigem Löschen einer Folge angelegt: ";

// Rows are handed to read_structure_document_row, so the column list and that reader must change
// together. The rowid settles the order of documents with equal created_at.
constexpr const char* documents_sql =
    "SELECT id, kind, title, revision, updated_at, summary_json, rowid FROM documents ORDER BY created_at, rowid";

// Steps through the whole result and calls `read` once per row while the statement stands on it.
// No rows give an empty vector; the first failing step or read ends the loop and its error
// replaces the rows gathered so far.
template <typename T, typename Reader>
Result<std::vector<T>> collect(Connection& conn, const char* sql, Reader read) {
    Statement stmt = QH_TRY(conn.prepare(sql));
    std::vector<T> out;
    while (QH_TRY(stmt.step())) out.push_back(QH_TRY(read(stmt)));
    return out;
}

// Runs `sql` with its text parameters and answers whether the statement changed a row.
template <typename... Args>
Result<bool> run_counting(Connection& conn, const char* sql, const Args&... args) {
    Statement stmt = QH_TRY(conn.prepare(sql));
    // The fold below binds the arguments from left to right to ?1, ?2 and so on; the index is
    // raised before each bind because SQLite counts parameters from 1. After a failed bind the
    // remaining ones are skipped, so `bound` keeps the first error.
    int index = 0;
    VoidResult bound;
    ((bound.ok() ? (void)(bound = stmt.bind(++index, args)) : (void)0), ...);
    QH_TRY(std::move(bound));
    QH_TRY(stmt.run());
    // SQLite reports the rows of the latest write here, so this must directly follow the run. An
    // UPDATE counts the rows it matched even if the values stay the same: renaming something to
    // its present title still answers true.
    return conn.changes() > 0;
}

// For writes where matching no row is acceptable: that case counts as success, so a caller that
// needs the row to exist has to check it separately.
template <typename... Args>
VoidResult run(Connection& conn, const char* sql, const Args&... args) {
    QH_TRY(run_counting(conn, sql, args...));
    return {};
}

// The season of an episode, looked up with `sql` ("… WHERE id = ?1 AND trashed_at …").
Result<std::optional<std::string>> episode_season(Connection& conn, const char* sql, std::string_view episode_id) {
    Statement stmt = QH_TRY(conn.prepare(sql));
    QH_TRY(stmt.bind(1, episode_id));
    // A missing row is no error at this level. The callers turn the empty optional into their own
    // not-found answer, and the trashed_at condition in their `sql` decides which episodes count
    // as present.
    if (!QH_TRY(stmt.step())) return std::optional<std::string>();
    return std::optional<std::string>(QH_TRY(stmt.column_text(0)));
}

// True when the query yields at least one row; the row's values are not read.
Result<bool> row_exists(Connection& conn, const char* sql, std::string_view id) {
    Statement stmt = QH_TRY(conn.prepare(sql));
    QH_TRY(stmt.bind(1, id));
    return stmt.step();
}

// Expects the number in column 0 and the position in column 1. The slot queries are aggregates
// without GROUP BY, which give one row even over an empty table, so a missing row is treated as a
// database error.
Result<Slot> read_slot(Statement& stmt) {
    if (!QH_TRY(stmt.step())) return sqlite_error_to_app_error("Abfrage lieferte keine Zeile");
    Slot slot;
    slot.number = QH_TRY(read_u32_column(stmt, 0));
    slot.position = QH_TRY(stmt.column_int64(1));
    return slot;
}

// Trashed episodes count as references too, since the query does not look at trashed_at. SQLite
// answers the OR as 0 or 1.
Result<bool> is_referenced(Connection& conn, std::string_view document_id) {
    Statement stmt = QH_TRY(conn.prepare(
        "SELECT EXISTS (SELECT 1 FROM episodes WHERE document_id = ?1) OR EXISTS (SELECT 1 FROM project WHERE "
        "primary_document_id = ?1)"));
    QH_TRY(stmt.bind(1, document_id));
    if (!QH_TRY(stmt.step())) return false;
    return QH_TRY(stmt.column_int64(0)) != 0;
}

}  // namespace

// ---- Reading and writing the structure ----

Result<std::vector<DraftEntry>> list_drafts(Connection& conn) {
    // The inner join leaves out a draft whose document row is missing. The reader below takes the
    // columns by index, so a change to the SELECT list must be repeated there.
    return collect<DraftEntry>(
        conn,
        "SELECT d.document_id, d.anchor_id, d.name, d.created_at, doc.title, doc.revision, doc.updated_at, "
        "doc.summary_json FROM drafts d JOIN documents doc ON doc.id = d.document_id ORDER BY d.created_at, d.rowid",
        [](Statement& s) -> Result<DraftEntry> {
            DraftEntry e;
            e.document_id = QH_TRY(s.column_text(0));
            e.anchor_id = QH_TRY(s.column_text(1));
            e.name = QH_TRY(s.column_text(2));
            e.created_at = QH_TRY(s.column_int64(3));
            e.title = QH_TRY(s.column_text(4));
            e.revision = QH_TRY(s.column_int64(5));
            e.updated_at = QH_TRY(s.column_int64(6));
            // The summary is parsed while the statement still stands on this row, because the text
            // view is only good until the next step.
            e.summary = deserialize_document_summary(QH_TRY(s.column_text_view(7)));
            return e;
        });
}

namespace {

// Whether some documents stay out of the structure's list: the screenplays of trashed episodes,
// and side drafts (drafts no episode holds that are not the primary document).
Result<std::unordered_set<std::string_view>> hidden_documents(Connection& conn, const ProjectStructure& s,
                                                              const std::unordered_set<std::string_view>& episode_documents) {
    // The set holds views into the ids of s.trash and s.drafts, so neither list may change while
    // the result is in use.
    std::unordered_set<std::string_view> hidden;
    // Trashed screenplays are hidden without asking whether one is also the primary document; that
    // exception applies to drafts only.
    for (const TrashedEpisode& t : s.trash) hidden.insert(t.document_id);
    // Without drafts the primary document has no influence on the result, so its query is saved.
    if (s.drafts.empty()) return hidden;
    std::unordered_set<std::string> primary;
    Statement stmt = QH_TRY(conn.prepare("SELECT primary_document_id FROM project WHERE primary_document_id IS NOT NULL"));
    while (QH_TRY(stmt.step())) primary.insert(QH_TRY(stmt.column_text(0)));
    // Example: an episode holds document A, and A and B form a draft group. A is in
    // episode_documents and stays listed; B is neither there nor primary, so it is hidden here and
    // appears only under the drafts.
    for (const DraftEntry& d : s.drafts)
        if (!episode_documents.contains(d.document_id) && !primary.contains(d.document_id)) hidden.insert(d.document_id);
    return hidden;
}

}  // namespace

Result<ProjectStructure> load_project_structure(Connection& conn) {
    ProjectRow row = QH_TRY(read_project_row(conn));
    ProjectStructure s;
    s.id = std::move(row.id);
    s.title = std::move(row.title);
    s.kind = row.kind;
    s.logline = std::move(row.logline);
    s.created_at = row.created_at;
    s.updated_at = row.updated_at;
    s.primary_document_id = std::move(row.primary_document_id);
    // Seasons must be loaded before the episodes, which are sorted into them by id below.
    s.seasons = QH_TRY(collect<StructureSeason>(conn, "SELECT id, number, title FROM seasons ORDER BY position, rowid",
                                                read_season_row));
    // The screenplays of every episode, also of those left out below (their season is gone).
    std::vector<std::string> orphaned_documents;
    {
        Statement stmt = QH_TRY(conn.prepare(
            "SELECT season_id, id, number, title, document_id FROM episodes WHERE trashed_at IS NULL "
            "ORDER BY position, rowid"));
        // Episodes of all seasons arrive mixed but ordered by position, so appending each to its
        // season leaves every season's list in the right order without sorting.
        while (QH_TRY(stmt.step())) {
            std::string_view season_id = QH_TRY(stmt.column_text_view(0));
            // The season id is a view into the current row and is used up here, before the next
            // step.
            auto season = std::find_if(s.seasons.begin(), s.seasons.end(),
                                       [&](const StructureSeason& x) { return x.id == season_id; });
            StructureEpisode e;
            e.id = QH_TRY(stmt.column_text(1));
            e.number = QH_TRY(read_u32_column(stmt, 2));
            e.title = QH_TRY(stmt.column_text(3));
            e.document_id = QH_TRY(stmt.column_text(4));
            // An episode whose season row is missing stays out of the structure.
            if (season != s.seasons.end()) season->episodes.push_back(std::move(e));
            else orphaned_documents.push_back(std::move(e.document_id));
        }
    }
    s.trash = QH_TRY(collect<TrashedEpisode>(
        conn,
        "SELECT id, season_id, title, document_id, trashed_at FROM episodes WHERE trashed_at IS NOT NULL "
        "ORDER BY trashed_at DESC, rowid ASC",
        read_trash_row));
    s.cloud_owner_id = QH_TRY(read_cloud_owner(conn));
    s.drafts = QH_TRY(list_drafts(conn));
    s.documents = QH_TRY(collect<StructureDocument>(conn, documents_sql, read_structure_document_row));
    // With no trash and no drafts nothing can be hidden, so the document list stays as it was
    // read.
    if (!s.trash.empty() || !s.drafts.empty()) {
        // This set holds views into orphaned_documents, s.seasons and s.trash; all three stay
        // untouched until the filtering is done. Orphaned screenplays are included so that a draft
        // held by such an episode is not mistaken for a side draft.
        std::unordered_set<std::string_view> episode_documents(orphaned_documents.begin(), orphaned_documents.end());
        for (const StructureSeason& season : s.seasons)
            for (const StructureEpisode& e : season.episodes) episode_documents.insert(e.document_id);
        for (const TrashedEpisode& t : s.trash) episode_documents.insert(t.document_id);
        auto hidden = QH_TRY(hidden_documents(conn, s, episode_documents));
        // Erasing shifts the entries of s.documents, which is harmless to `hidden` because its
        // views point into the trash and the drafts instead.
        std::erase_if(s.documents, [&](const StructureDocument& d) { return hidden.contains(d.id); });
    }
    return s;
}

// Consumes the structure: its texts are moved into the tree, so the caller must not read them
// afterwards. Member names and order match serialize_project_structure, and a change to one
// belongs in the other as well.
nlohmann::ordered_json project_structure_json(ProjectStructure&& s) {
    using nlohmann::ordered_json;
    // An absent value becomes null, so the member is still written.
    auto optional_text = [](std::optional<std::string>& v) { return v ? ordered_json(std::move(*v)) : ordered_json(nullptr); };
    // Room for "drafts" too: a growing object copies the members it holds.
    ordered_json out = reserved_object(12);
    // Eleven members are added here and "drafts" may be the twelfth, which is the room reserved
    // above; a new member needs that number raised. The arguments may be evaluated in any order,
    // which is fine because each one touches a different field of `s`.
    add_json_members(
        out, "id", std::move(s.id), "title", std::move(s.title), "kind", std::string(project_kind_text(s.kind)), "logline",
        std::move(s.logline), "createdAt", s.created_at, "updatedAt", s.updated_at, "primaryDocumentId",
        optional_text(s.primary_document_id), "documents", json_list(s.documents, [](StructureDocument& d) {
            return json_object("id", std::move(d.id), "kind", std::string(document_kind_text(d.kind)), "title",
                               std::move(d.title), "revision", d.revision, "updatedAt", d.updated_at, "summary",
                               document_summary_json(d.summary));
        }),
        "seasons", json_list(s.seasons, [](StructureSeason& season) {
            return json_object("id", std::move(season.id), "number", season.number, "title", std::move(season.title),
                               "episodes", json_list(season.episodes, [](StructureEpisode& e) {
                                   return json_object("id", std::move(e.id), "number", e.number, "title", std::move(e.title),
                                                      "documentId", std::move(e.document_id));
                               }));
        }),
        "trash", json_list(s.trash, [](TrashedEpisode& t) {
            return json_object("id", std::move(t.id), "seasonId", std::move(t.season_id), "title", std::move(t.title),
                               "documentId", std::move(t.document_id), "trashedAt", t.trashed_at);
        }),
        "cloudOwnerId", optional_text(s.cloud_owner_id));
    // Unlike the other lists, which appear as empty arrays, "drafts" is left out altogether when
    // there are none. Readers must accept its absence.
    if (!s.drafts.empty())
        add_member(out, "drafts", json_list(s.drafts, [](DraftEntry& d) {
                       return json_object("documentId", std::move(d.document_id), "anchorId", std::move(d.anchor_id), "name",
                                          std::move(d.name), "title", std::move(d.title), "createdAt", d.created_at,
                                          "revision", d.revision, "updatedAt", d.updated_at, "summary",
                                          document_summary_json(d.summary));
                   }));
    return out;
}

// Leaves the structure intact and writes straight to text without building a tree first.
std::string serialize_project_structure(const ProjectStructure& s) {
    // Texts read from SQLite are checked UTF-8, as the writer expects.
    std::string out;
    // Only an estimate to avoid repeated growth; longer output still fits because the string
    // grows. Ten documents, two drafts, one trashed episode and two seasons reserve 512 + 2560 +
    // 320 + 128 + 192 = 3712 bytes.
    out.reserve(512 + 256 * s.documents.size() + 160 * s.drafts.size() + 128 * s.trash.size() + 96 * s.seasons.size());
    JsonWriter w(out);
    w.begin_object();
    write_json_members(w, "id", s.id, "title", s.title, "kind", project_kind_text(s.kind), "logline", s.logline, "createdAt",
                       s.created_at, "updatedAt", s.updated_at, "primaryDocumentId", s.primary_document_id);
    write_json_list(w, "documents", s.documents, [](JsonWriter& w, const StructureDocument& d) {
        write_json_members(w, "id", d.id, "kind", document_kind_text(d.kind), "title", d.title, "revision", d.revision,
                           "updatedAt", d.updated_at);
        // The summary has its own writer, so the name is set first and the value must follow at
        // once.
        w.name("summary");
        write_document_summary(w, d.summary);
    });
    write_json_list(w, "seasons", s.seasons, [](JsonWriter& w, const StructureSeason& season) {
        write_json_members(w, "id", season.id, "number", season.number, "title", season.title);
        write_json_list(w, "episodes", season.episodes, [](JsonWriter& w, const StructureEpisode& e) {
            write_json_members(w, "id", e.id, "number", e.number, "title", e.title, "documentId", e.document_id);
        });
    });
    write_json_list(w, "trash", s.trash, [](JsonWriter& w, const TrashedEpisode& t) {
        write_json_members(w, "id", t.id, "seasonId", t.season_id, "title", t.title, "documentId", t.document_id,
                           "trashedAt", t.trashed_at);
    });
    write_json_members(w, "cloudOwnerId", s.cloud_owner_id);
    if (!s.drafts.empty())
        write_json_list(w, "drafts", s.drafts, [](JsonWriter& w, const DraftEntry& d) {
            write_json_members(w, "documentId", d.document_id, "anchorId", d.anchor_id, "name", d.name, "title", d.title,
                               "createdAt", d.created_at, "revision", d.revision, "updatedAt", d.updated_at);
            w.name("summary");
            write_document_summary(w, d.summary);
        });
    w.end_object();
    return out;
}

// Called inside the caller's transaction, so the project's new time is committed together with the
// change it stands for.
VoidResult set_project_updated_at(Connection& conn, std::int64_t now) { return touch_project(conn, now); }

// ---- Renaming ----

VoidResult rename_in_file(Connection& conn, const RenameTarget& target, std::string_view title, std::int64_t now) {
    // Trimming comes before the check, so the limit and the test for emptiness apply to exactly
    // the text that is stored.
    std::string trimmed = trim_unicode_whitespace(title);
    auto tx = QH_TRY(Transaction::begin(conn, Transaction::Mode::Immediate));
    bool changed = false;
    switch (target.kind) {
    case RenameTargetKind::Project:
        // A project needs a title, whereas seasons and episodes below may have an empty one.
        QH_TRY(check_title(trimmed, project_title_label, title_limit, EmptyText::Refused));
        changed = QH_TRY(run_counting(conn, "UPDATE project SET title = ?1", trimmed));
        break;
    case RenameTargetKind::Season:
        QH_TRY(check_title(trimmed, season_title_label, title_limit, EmptyText::Allowed));
        changed = QH_TRY(run_counting(conn, "UPDATE seasons SET title = ?1, updated_at = ?2 WHERE id = ?3", trimmed,
                                      now, target.id));
        break;
    case RenameTargetKind::Episode:
        QH_TRY(check_title(trimmed, episode_title_label, title_limit, EmptyText::Allowed));
        // The screenplay takes the same title as its episode. For an unknown episode the subquery
        // is NULL and matches no document; the counted update that follows then finds nothing and
        // leads to the not-found answer.
        QH_TRY(run(conn, "UPDATE documents SET title = ?1 WHERE id = (SELECT document_id FROM episodes WHERE id = ?2)",
                   trimmed, target.id));
        changed = QH_TRY(run_counting(conn, "UPDATE episodes SET title = ?1, updated_at = ?2 WHERE id = ?3", trimmed,
                                      now, target.id));
        break;
    }
    // Returns ahead of the commit, so a rename without a target also leaves the project's
    // updated_at alone.
    if (!changed) return AppError::not_found(entry_not_found);
    QH_TRY(set_project_updated_at(conn, now));
    return tx.commit();
}

// ---- Adding ----

Result<std::string> read_project_kind(Connection& conn) {
    Statement stmt = QH_TRY(conn.prepare("SELECT kind FROM project"));
    if (!QH_TRY(stmt.step())) return sqlite_error_to_app_error("Abfrage lieferte keine Zeile");
    return stmt.column_text(0);
}

// Number and position are taken from their own maxima, and gaps are not filled: numbers 1, 2, 5 at
// positions 0, 1, 2 give number 6 at position 3. Without seasons the result is number 1 at
// position 0.
Result<Slot> next_season_slot(Connection& conn) {
    Statement stmt =
        QH_TRY(conn.prepare("SELECT COALESCE(MAX(number), 0) + 1, COALESCE(MAX(position), -1) + 1 FROM seasons"));
    return read_slot(stmt);
}

// Trashed episodes are ignored, so their former numbers can be given out again. An unknown season
// looks like an empty one and gives number 1 at position 0, so callers must make sure it exists.
Result<Slot> next_episode_slot(Connection& conn, std::string_view season_id) {
    Statement stmt = QH_TRY(conn.prepare(
        "SELECT COALESCE(MAX(number), 0) + 1, COALESCE(MAX(position), -1) + 1 FROM episodes WHERE season_id = ?1 AND "
        "trashed_at IS NULL"));
    QH_TRY(stmt.bind(1, season_id));
    return read_slot(stmt);
}

VoidResult insert_episode_with_document(Connection& conn, std::string_view season_id, Slot slot,
                                        std::string_view title, const NewDocument& document, std::int64_t now) {
    // The document comes first because the episode row stores its id. Both inserts need the
    // caller's transaction, or a failing second one would leave a document without an episode.
    std::string document_id = QH_TRY(insert_document_row(conn, document, now));
    std::string episode_id = new_uuid_v7_string();
    return run(conn,
               "INSERT INTO episodes (id, season_id, number, title, document_id, position, created_at, updated_at) "
               "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7)",
               episode_id, season_id, static_cast<std::int64_t>(slot.number), trim_unicode_whitespace(title),
               document_id, slot.position, now);
}

VoidResult add_season_in_file(Connection& conn, const AddSeasonInput& input, std::int64_t now) {
    // Input is checked before the transaction begins, so a refused title or document never takes
    // the write lock.
    QH_TRY(check_title(input.title, season_title_label, title_limit, EmptyText::Allowed));
    QH_TRY(check_title(input.episode_title, episode_title_label, title_limit, EmptyText::Allowed));
    QH_TRY(check_new_document(input.document));
    auto tx = QH_TRY(Transaction::begin(conn, Transaction::Mode::Immediate));
    std::string kind = QH_TRY(read_project_kind(conn));
    if (kind != "series" && kind != "miniseries") return invalid_input_error(seasons_only_in_series);
    Slot slot = QH_TRY(next_season_slot(conn));
    std::string season_id = new_uuid_v7_string();
    QH_TRY(run(conn,
               "INSERT INTO seasons (id, number, title, position, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, "
               "?5)",
               season_id, static_cast<std::int64_t>(slot.number), trim_unicode_whitespace(input.title), slot.position,
               now));
    // A new season has no episodes, so its first one gets number 1 at position 0 without a query,
    // just what next_episode_slot would answer. A season is thus never added empty.
    QH_TRY(insert_episode_with_document(conn, season_id, Slot {1, 0}, input.episode_title, input.document, now));
    QH_TRY(set_project_updated_at(conn, now));
    return tx.commit();
}

VoidResult add_episode_in_file(Connection& conn, const AddEpisodeInput& input, std::int64_t now) {
    QH_TRY(check_title(input.title, episode_title_label, title_limit, EmptyText::Allowed));
    QH_TRY(check_new_document(input.document));
    auto tx = QH_TRY(Transaction::begin(conn, Transaction::Mode::Immediate));
    // Checked up front because next_episode_slot cannot tell a missing season from an empty one.
    // The message quotes only the start of the id, which keeps it short whatever the caller sent.
    if (!QH_TRY(row_exists(conn, "SELECT 1 FROM seasons WHERE id = ?1", input.season_id)))
        return AppError::not_found("Staffel " + utf8_prefix(input.season_id, 64) + " wurde nicht gefunden.");
    Slot slot = QH_TRY(next_episode_slot(conn, input.season_id));
    QH_TRY(insert_episode_with_document(conn, input.season_id, slot, input.title, input.document, now));
    // When the caller supplies an update for the 'project' document, it is stored in the same
    // transaction, so the episode and this update are saved together or not at all.
    if (input.project_doc) {
        Statement stmt = QH_TRY(conn.prepare("INSERT INTO ydoc_updates (doc_name, data, created_at) VALUES ('project', ?1, ?2)"));
        QH_TRY(stmt.bind_blob(1, std::span<const std::uint8_t>(*input.project_doc)));
        QH_TRY(stmt.bind(2, now));
        QH_TRY(stmt.run());
    }
    QH_TRY(set_project_updated_at(conn, now));
    return tx.commit();
}

// ---- Order of a season ----

Result<std::vector<std::string>> season_episode_ids(Connection& conn, std::string_view season_id) {
    // Uses the same order as load_project_structure, so renumbering keeps the sequence the reader
    // shows.
    Statement stmt = QH_TRY(
        conn.prepare("SELECT id FROM episodes WHERE season_id = ?1 AND trashed_at IS NULL ORDER BY position, rowid"));
    QH_TRY(stmt.bind(1, season_id));
    std::vector<std::string> ids;
    while (QH_TRY(stmt.step())) ids.push_back(QH_TRY(stmt.column_text(0)));
    return ids;
}

// The index in `ids` becomes the position and the index plus one the number. Rows that already fit
// are skipped and keep their updated_at: once B is trashed from A, B, C, A stays at 0 and 1 while
// C goes from position 2, number 3 to position 1, number 2.
VoidResult write_episode_order(Connection& conn, const std::vector<std::string>& ids, std::int64_t now) {
    for (std::size_t i = 0; i < ids.size(); ++i)
        QH_TRY(run(conn,
                   "UPDATE episodes SET position = ?1, number = ?1 + 1, updated_at = ?2 WHERE id = ?3 AND (position "
                   "!= ?1 OR number != ?1 + 1)",
                   static_cast<std::int64_t>(i), now, ids[i]));
    return {};
}

// Closes gaps left by an episode that went away. It reads the table afresh, so the change that
// caused the gap must already be written.
VoidResult renumber_season(Connection& conn, std::string_view season_id, std::int64_t now) {
    auto ids = QH_TRY(season_episode_ids(conn, season_id));
    return write_episode_order(conn, ids, now);
}

VoidResult move_episode(Connection& conn, std::string_view episode_id, std::string_view season_id,
                        std::uint32_t index, std::int64_t now) {
    auto tx = QH_TRY(Transaction::begin(conn, Transaction::Mode::Immediate));
    auto former = QH_TRY(episode_season(conn, "SELECT season_id FROM episodes WHERE id = ?1 AND trashed_at IS NULL",
                                        episode_id));
    if (!former) return AppError::not_found(episode_not_found);
    if (!QH_TRY(row_exists(conn, "SELECT 1 FROM seasons WHERE id = ?1", season_id)))
        return AppError::not_found(season_not_found);
    auto ids = QH_TRY(season_episode_ids(conn, season_id));
    // Within one season the episode is taken out first, so `index` counts places among the others:
    // moving A to index 2 in A, B, C, D gives B, C, A, D. Coming from another season, nothing is
    // removed here.
    std::erase(ids, std::string(episode_id));
    // An index past the end means the last place.
    std::size_t place = std::min<std::size_t>(index, ids.size());
    ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(place), std::string(episode_id));
    // Must precede the renumbering of the former season, which would otherwise still find the
    // episode there and keep a place for it.
    QH_TRY(run(conn, "UPDATE episodes SET season_id = ?1, updated_at = ?2 WHERE id = ?3", season_id, now, episode_id));
    QH_TRY(write_episode_order(conn, ids, now));
    // For a move within one season the order has just been written, so only a different former
    // season needs its gap closed.
    if (*former != season_id) QH_TRY(renumber_season(conn, *former, now));
    QH_TRY(set_project_updated_at(conn, now));
    return tx.commit();
}

// ---- Trash ----

VoidResult trash_episode_in_file(Connection& conn, std::string_view episode_id, std::int64_t now) {
    auto tx = QH_TRY(Transaction::begin(conn, Transaction::Mode::Immediate));
    auto season = QH_TRY(episode_season(conn, "SELECT season_id FROM episodes WHERE id = ?1 AND trashed_at IS NULL",
                                        episode_id));
    if (!season) return AppError::not_found(episode_not_found);
    // Counts over all seasons, so a season may lose its last episode as long as another season
    // still has one.
    if (QH_TRY(conn.query_int64("SELECT COUNT(*) FROM episodes WHERE trashed_at IS NULL")) < 2)
        return invalid_input_error(last_episode_refused);
    // The row keeps its season_id, which is how a restore finds the way back. Marking comes before
    // renumbering, so the trashed episode no longer takes up a place.
    QH_TRY(run(conn, "UPDATE episodes SET trashed_at = ?1, updated_at = ?1 WHERE id = ?2", now, episode_id));
    QH_TRY(renumber_season(conn, *season, now));
    QH_TRY(set_project_updated_at(conn, now));
    return tx.commit();
}

VoidResult restore_episode_in_file(Connection& conn, std::string_view episode_id, std::int64_t now) {
    auto tx = QH_TRY(Transaction::begin(conn, Transaction::Mode::Immediate));
    auto season = QH_TRY(episode_season(
        conn, "SELECT season_id FROM episodes WHERE id = ?1 AND trashed_at IS NOT NULL", episode_id));
    if (!season) return AppError::not_found(episode_not_found);
    // The episode returns at the end of its season, not at its old place, since the others have
    // moved up or been rearranged meanwhile.
    Statement next = QH_TRY(conn.prepare(
        "SELECT COALESCE(MAX(position), -1) + 1 FROM episodes WHERE season_id = ?1 AND trashed_at IS NULL"));
    QH_TRY(next.bind(1, *season));
    if (!QH_TRY(next.step())) return sqlite_error_to_app_error("Abfrage lieferte keine Zeile");
    std::int64_t position = QH_TRY(next.column_int64(0));
    QH_TRY(run(conn, "UPDATE episodes SET trashed_at = NULL, position = ?1, updated_at = ?2 WHERE id = ?3", position,
               now, episode_id));
    // Derives the number from the new position: with two episodes at positions 0 and 1, the
    // restored one gets position 2 above and number 3 here.
    QH_TRY(renumber_season(conn, *season, now));
    QH_TRY(set_project_updated_at(conn, now));
    return tx.commit();
}

Result<std::vector<std::string>> draft_group_documents(Connection& conn, std::string_view document_id) {
    Statement stmt = QH_TRY(conn.prepare(
        "SELECT document_id FROM drafts WHERE anchor_id = (SELECT anchor_id FROM drafts WHERE document_id = ?1) "
        "ORDER BY created_at, rowid"));
    QH_TRY(stmt.bind(1, document_id));
    std::vector<std::string> ids;
    while (QH_TRY(stmt.step())) ids.push_back(QH_TRY(stmt.column_text(0)));
    // A document without a row in `drafts` matches nothing in the query, since its anchor is NULL,
    // and is then added as a group of one. Callers can therefore rely on the document itself being
    // in the list.
    if (std::find(ids.begin(), ids.end(), document_id) == ids.end()) ids.insert(ids.begin(), std::string(document_id));
    return ids;
}

VoidResult delete_episode_in_file(Connection& conn, std::string_view episode_id, std::int64_t now,
                                  const BackupWriter& backup) {
    std::string document_id;
    {
        // The block ends this statement before the backup runs on the same connection; the id is
        // copied out for use further down.
        Statement stmt =
            QH_TRY(conn.prepare("SELECT document_id FROM episodes WHERE id = ?1 AND trashed_at IS NOT NULL"));
        QH_TRY(stmt.bind(1, episode_id));
        if (!QH_TRY(stmt.step())) return AppError::not_found(episode_not_in_trash);
        document_id = QH_TRY(stmt.column_text(0));
    }
    std::int64_t version = QH_TRY(read_user_version(conn));
    // The backup comes before the transaction that deletes. If it fails, the function returns here
    // with the project unchanged.
    std::filesystem::path backup_path = QH_TRY(backup(conn, version));
    log_info(structure_log_target, backup_before_episode_delete + backup_path.string());

    auto tx = QH_TRY(Transaction::begin(conn, Transaction::Mode::Immediate));
    // The group is looked up through the document's own draft row, so this has to happen before
    // the deletions.
    auto group = QH_TRY(draft_group_documents(conn, document_id));
    // The episode row goes first, so it no longer points at the screenplay when that is deleted
    // below.
    QH_TRY(run(conn, "DELETE FROM episodes WHERE id = ?1", episode_id));
    // Example: the group holds A from this episode, side draft B, and C belonging to another
    // episode. A and B are deleted and C stays.
    for (const auto& member : group) {
        // A group may hold the screenplay of another episode or the primary document (written
        // by the cloud structure); those members stay with whatever still refers to them.
        if (member != document_id && QH_TRY(is_referenced(conn, member))) continue;
        QH_TRY(delete_document(conn, member));
    }
    QH_TRY(set_project_updated_at(conn, now));
    return tx.commit();
}

}  // namespace qh::storage
