/*
 * Merges a project structure received from the cloud into an open project file.
 * `apply_structure_in_file` checks the input, backs the file up if the structure deletes something
 * it holds, and runs `apply_cloud_structure` in one transaction. That function drives the steps of
 * `Apply`, which share sets and maps of what the file holds and must run in a fixed order: rows
 * are written before others refer to them, deletions follow, renumbering ends it. The steps add up
 * changed rows, and a sum of zero leaves the project's time alone. `change_stamp`,
 * `documents_digest` and `repeats` let a caller recognise an apply it has already made.
 */
#include "storage/project/cloud/apply.hpp"

#include <unordered_map>
#include <vector>

#include <sodium.h>
#include <sqlite3.h>

#include "lib/ids.hpp"
#include "lib/log.hpp"
#include "lib/utf8.hpp"
#include "storage/project/cloud/groups.hpp"
#include "storage/project/cloud/sort.hpp"
#include "storage/project/documents.hpp"
#include "storage/project/drafts.hpp"
#include "storage/project/structure.hpp"
#include "storage/library.hpp"

namespace qh::storage::cloud {

namespace {

constexpr const char* skipped_suffix = " aus der Cloud übersprungen: ungültige Angaben";
constexpr const char* kept_live_prefix = "Drehbuch ";
constexpr const char* kept_live_suffix = " bleibt: die Struktur aus der Cloud führt es weiter";

// The id may be the very part that failed validation and so have any length or content; the log
// line takes only a prefix of it.
void warn_skipped(std::string_view target, std::string_view noun, std::string_view id) {
    log_warn(target, std::string(noun) + " " + utf8_prefix(id, 64) + skipped_suffix);
}

// The length is measured after trimming because the trimmed title is what gets stored. An empty
// title passes.
bool valid_item(std::string_view id, std::string_view title) {
    return is_canonical_uuid(id) && utf8_length(trim_white_space(title)) <= cloud_title_limit;
}

// Binds the values in order (?1, ?2, …), runs the statement and answers the rows it changed.
template <typename... Values>
Result<std::uint64_t> change(Connection& conn, std::string_view sql, const Values&... values) {
    Statement stmt = QH_TRY(conn.prepare(sql));
    int index = 0;
    std::optional<AppError> failure;
    // The fold below cannot return early, so the first failed bind is kept and the remaining
    // values are passed over; the statement then never runs half bound.
    auto bind = [&](const auto& value) {
        if (failure) return;
        VoidResult bound = stmt.bind(++index, value);
        if (!bound.ok()) failure = bound.release_error();
    };
    (bind(values), ...);
    if (failure) return std::move(*failure);
    QH_TRY(stmt.run());
    // An upsert whose WHERE clause finds nothing different changes no row and yields 0 here, which
    // is what lets the steps detect an apply without effect.
    return static_cast<std::uint64_t>(conn.changes());
}

// Empty when the file has no such episode; the callers need that apart from a failed query.
Result<std::optional<std::string>> episode_document(Connection& conn, std::string_view episode_id) {
    Statement stmt = QH_TRY(conn.prepare("SELECT document_id FROM episodes WHERE id = ?1"));
    QH_TRY(stmt.bind(1, episode_id));
    if (!QH_TRY(stmt.step())) return std::optional<std::string>();
    return std::optional<std::string>(QH_TRY(stmt.column_text(0)));
}

// An episode row as the file holds it, to skip upserts that would change nothing.
struct EpisodeRow {
    std::string season_id;
    std::int64_t number {0};
    std::string title;
    std::string document_id;
    std::int64_t position {0};
    std::optional<std::int64_t> trashed_at;
};

// The state of one apply. It holds references only, so the connection, the structure and the
// incoming map must outlive it. The maps mirror the tables and are updated along with each write,
// so later entries and later steps see what earlier ones did without querying again.
struct Apply {
    Apply(Connection& c, const CloudStructure& s, const IncomingContentMap& i, std::int64_t n)
        : conn(c), structure(s), incoming(i), now(n) {}

    Connection& conn;
    const CloudStructure& structure;
    const IncomingContentMap& incoming;
    std::int64_t now;
    // Changed rows over all steps; the caller decides by it whether the project's `updated_at`
    // moves.
    std::uint64_t count {0};
    // Ids present in `documents`, including those this apply inserts. Drafts, episodes and the
    // primary document may only point at members of this set.
    std::unordered_set<std::string> local_documents;
    std::unordered_map<std::string, std::string> local_titles;  // document → its title in the file
    // Filled by `read_episode_map`, after `seasons` has written, so it includes seasons that are
    // new in this structure.
    std::unordered_set<std::string> local_seasons;
    std::unordered_map<std::string, EpisodeRow> local_episodes;
    // The reverse of `local_episodes`, kept so that a document is not given to two episodes.
    std::unordered_map<std::string, std::string> document_episodes;  // document → the episode naming it
    DraftGroupIndex groups;

    // The WHERE clause compares with the trimmed values, so surrounding white space alone does not
    // count as a change.
    VoidResult project() {
        count += QH_TRY(change(conn, "UPDATE project SET title = ?1, logline = ?2 WHERE title != ?1 OR logline != ?2",
                               trim_white_space(structure.title), trim_white_space(structure.logline)));
        return {};
    }

    // Known documents only get a new title; their content is left alone here. Unknown ones are
    // inserted if their content came along. Must run before `drafts`, `episodes` and
    // `primary_document`, which skip whatever is not in `local_documents`.
    VoidResult documents() {
        std::vector<const CloudDocumentEntry*> live;
        for (const CloudDocumentEntry& d : structure.documents)
            if (!d.deleted) live.push_back(&d);
        // Sorting by id makes the insertion order independent of the order in which the cloud
        // lists the documents.
        sort_records_by_string_key(live, [](const CloudDocumentEntry* d) -> const std::string& { return d->id; });
        for (const CloudDocumentEntry* d : live) {
            if (!valid_item(d->id, d->title)) {
                warn_skipped(cloud_log_target, "Drehbuch", d->id);
                continue;
            }
            std::string_view title = trim_white_space(d->title);
            if (local_documents.contains(d->id)) {
                // A reference into the map, so that the assignment after the UPDATE also updates
                // the mirror; an id listed twice is then compared with the title just written.
                std::string& held = local_titles[d->id];
                if (held == title) continue;
                count += QH_TRY(change(conn, "UPDATE documents SET title = ?1 WHERE id = ?2 AND title != ?1", title, d->id));
                held = title;
                continue;
            }
            auto content = incoming.find(d->id);
            // Without content there is nothing to insert. The document stays out of
            // `local_documents`, and entries that refer to it are passed over as well.
            if (content == incoming.end()) continue;
            const IncomingDocument& source = *content->second.document;
            // The result is not added to `count`: the document row, its state and the removed
            // updates together count as one, added at the end of the loop body.
            QH_TRY(change(conn,
                          "INSERT INTO documents (id, kind, title, content_json, content_version, revision, summary_json, "
                          "created_at, updated_at) VALUES (?1, 'screenplay', ?2, ?3, ?4, 1, ?5, ?6, ?6)",
                          d->id, title, source.content_json, static_cast<std::int64_t>(source.content_version),
                          serialize_document_summary(source.summary), now));
            std::string doc_name = ydoc_document_prefix + d->id;
            // Prepared by hand because the state must be bound as a blob, which `change` does not
            // do. The conflict clause replaces a state left under the same name.
            Statement state = QH_TRY(conn.prepare(
                "INSERT INTO ydoc_state (doc_name, state, updated_at) VALUES (?1, ?2, ?3) ON CONFLICT (doc_name) "
                "DO UPDATE SET state = excluded.state, updated_at = excluded.updated_at"));
            QH_TRY(state.bind(1, doc_name));
            QH_TRY(state.bind_blob(2, std::span<const std::uint8_t>(content->second.state)));
            QH_TRY(state.bind(3, now));
            QH_TRY(state.run());
            // Leftover updates under the name would be merged into the new state when it loads.
            QH_TRY(change(conn, "DELETE FROM ydoc_updates WHERE doc_name = ?1", doc_name));
            // From here on the document counts as held, so a second entry with this id takes the
            // title branch instead of violating the primary key.
            local_documents.insert(d->id);
            local_titles[d->id] = title;
            count += 1;
        }
        return {};
    }

    // Adds missing draft rows and renames existing ones. Drafts that the structure no longer lists
    // are not removed here.
    VoidResult drafts() {
        std::vector<const CloudDraft*> drafts;
        for (const CloudDraft& d : structure.drafts) drafts.push_back(&d);
        sort_records_by_string_key(drafts, [](const CloudDraft* d) -> const std::string& { return d->document_id; });
        for (const CloudDraft* d : drafts) {
            if (!is_canonical_uuid(d->document_id) || !is_canonical_uuid(d->anchor_id)) {
                warn_skipped(drafts_log_target, "Entwurf", d->document_id);
                continue;
            }
            // A draft of a document the file does not hold is passed over without a warning: its
            // content may simply not have come along.
            if (!local_documents.contains(d->document_id)) continue;
            std::string_view name = trim_white_space(d->name);
            // Too long a name is dropped, not the draft: the row still ties the document to its
            // anchor.
            if (utf8_length(name) > cloud_title_limit) name = {};
            // On conflict only the name is taken over; the stored `anchor_id` and `created_at`
            // stay as they are.
            count += QH_TRY(change(conn,
                                   "INSERT INTO drafts (document_id, anchor_id, name, created_at) VALUES (?1, ?2, ?3, ?4) "
                                   "ON CONFLICT (document_id) DO UPDATE SET name = excluded.name "
                                   "WHERE drafts.name != excluded.name",
                                   d->document_id, d->anchor_id, name, now));
        }
        return {};
    }

    // Upserts by id. `updated_at` is left out of the comparison: it takes the current time and
    // would otherwise make every season look changed on every apply. An existing season keeps its
    // `created_at`.
    VoidResult seasons() {
        for (const CloudSeason& s : structure.seasons) {
            if (!valid_item(s.id, s.title)) {
                warn_skipped(cloud_log_target, "Staffel", s.id);
                continue;
            }
            count += QH_TRY(change(conn,
                                   "INSERT INTO seasons (id, number, title, position, created_at, updated_at) "
                                   "VALUES (?1, ?2, ?3, ?4, ?5, ?5) ON CONFLICT (id) DO UPDATE SET "
                                   "number = excluded.number, title = excluded.title, position = excluded.position, "
                                   "updated_at = excluded.updated_at WHERE seasons.number != excluded.number OR "
                                   "seasons.title != excluded.title OR seasons.position != excluded.position",
                                   s.id, static_cast<std::int64_t>(s.number), trim_white_space(s.title), s.position, now));
        }
        return {};
    }

    // Loads seasons and episodes as they stand after `seasons` has run. Called earlier, it would
    // miss newly added seasons, and `episodes` would pass over their episodes.
    VoidResult read_episode_map() {
        local_seasons = QH_TRY(query_text_set(conn, "SELECT id FROM seasons"));
        Statement stmt = QH_TRY(
            conn.prepare("SELECT id, season_id, number, title, document_id, position, trashed_at FROM episodes"));
        while (QH_TRY(stmt.step())) {
            EpisodeRow row {QH_TRY(stmt.column_text(1)), QH_TRY(stmt.column_int64(2)),
                            QH_TRY(stmt.column_text(3)), QH_TRY(stmt.column_text(4)),
                            QH_TRY(stmt.column_int64(5)), QH_TRY(stmt.column_optional_int64(6))};
            std::string id = QH_TRY(stmt.column_text(0));
            // Must come before the next line, which moves both `id` and `row` away.
            document_episodes[row.document_id] = id;
            local_episodes.insert_or_assign(std::move(id), std::move(row));
        }
        return {};
    }

    // Brings live episodes to the state of the structure. Deleted ones are left to
    // `deleted_episodes`; a trashed episode is still live here and only carries its `trashed_at`
    // along.
    VoidResult episodes() {
        for (const CloudEpisode& e : structure.episodes) {
            if (e.deleted) continue;
            if (!valid_item(e.id, e.title)) {
                warn_skipped(cloud_log_target, "Folge", e.id);
                continue;
            }
            auto held = local_episodes.find(e.id);
            // Stays empty for an episode the file does not have yet, which also switches off the
            // document change further down.
            std::optional<std::string> current;
            if (held != local_episodes.end()) current = held->second.document_id;
            // The document to point at is decided from the draft groups, the document named by the
            // cloud and the one the episode has now, so it can differ from `e.document_id`.
            std::string target =
                QH_TRY(resolve_group_document(groups, conn, e.document_id, current, local_documents));
            // Either reference may be absent, for instance when a document came without content or
            // a season was skipped as invalid. The episode is then left as it is, or not created.
            if (!local_documents.contains(target) || !local_seasons.contains(e.season_id)) continue;
            // A document belongs to one episode at most, and the one already holding it wins. If
            // episode A holds document D and the cloud lists a new episode B with D, B is skipped
            // and A keeps D.
            if (auto owner = document_episodes.find(target); owner != document_episodes.end() && owner->second != e.id) {
                warn_skipped(cloud_log_target, "Folge", e.id);
                continue;
            }
            EpisodeRow row {e.season_id, static_cast<std::int64_t>(e.number), std::string(trim_white_space(e.title)),
                            target,      e.position,                          e.trashed_at};
            // The document is deliberately not compared: the upsert does not write `document_id`
            // on conflict, and a change of it has its own UPDATE below.
            const bool unchanged = held != local_episodes.end() && held->second.season_id == row.season_id &&
                                   held->second.number == row.number && held->second.title == row.title &&
                                   held->second.position == row.position && held->second.trashed_at == row.trashed_at;
            if (!unchanged) {
                // For a new episode this also stores the document. `IS NOT` in the last condition
                // treats NULL as a value, so trashing and restoring both register as changes,
                // which `!=` would miss.
                count += QH_TRY(change(
                    conn,
                    "INSERT INTO episodes (id, season_id, number, title, document_id, position, trashed_at, created_at, "
                    "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8) ON CONFLICT (id) DO UPDATE SET "
                    "season_id = excluded.season_id, number = excluded.number, title = excluded.title, "
                    "position = excluded.position, trashed_at = excluded.trashed_at, updated_at = excluded.updated_at "
                    "WHERE episodes.season_id != excluded.season_id OR episodes.number != excluded.number OR "
                    "episodes.title != excluded.title OR episodes.position != excluded.position OR "
                    "episodes.trashed_at IS NOT excluded.trashed_at",
                    e.id, e.season_id, static_cast<std::int64_t>(e.number), trim_white_space(e.title), target, e.position,
                    e.trashed_at, now));
            }
            // Only for an episode that was already there. If its title and its document both
            // change, the upsert and this UPDATE each count, so one episode adds 2.
            if (current && *current != target) {
                count += QH_TRY(change(conn, "UPDATE episodes SET document_id = ?1, updated_at = ?2 WHERE id = ?3",
                                       target, now, e.id));
                // Frees the old document for entries further down the list. If A moves from D1 to
                // D2, a later B may take D1; without this line B would be skipped as a conflict.
                document_episodes.erase(*current);
            }
            document_episodes[target] = e.id;
            // A second entry with the same id is thereby compared with what was just written, not
            // with the state before the apply.
            local_episodes.insert_or_assign(e.id, std::move(row));
        }
        return {};
    }

    // A structure that names no primary document leaves the stored one alone. The same holds if
    // the resolved document is not in the file.
    VoidResult primary_document() {
        if (!structure.primary_document_id) return {};
        std::optional<std::string> current = QH_TRY(read_primary_document_id(conn));
        std::string target =
            QH_TRY(resolve_group_document(groups, conn, *structure.primary_document_id, current, local_documents));
        // `IS NOT` also matches a stored NULL, so a project without a primary document gets one;
        // with `!=` that row would never be updated.
        if (local_documents.contains(target))
            count += QH_TRY(
                change(conn, "UPDATE project SET primary_document_id = ?1 WHERE primary_document_id IS NOT ?1", target));
        return {};
    }

    // A draft group goes with its deleted episode, except members the structure still lists as
    // live documents: dropping those would delete them for every member at the next sync.
    VoidResult deleted_episodes() {
        // Collected without `valid_item`: a live entry whose title is invalid is skipped by
        // `documents`, but its document must still not be dropped here.
        std::unordered_set<std::string> live;
        for (const CloudDocumentEntry& d : structure.documents)
            if (!d.deleted) live.insert(d.id);
        for (const CloudEpisode& e : structure.episodes) {
            if (!e.deleted) continue;
            std::optional<std::string> document = QH_TRY(episode_document(conn, e.id));
            // The episode is already gone, so applying the same deletion again adds nothing to
            // `count`.
            if (!document) continue;
            // The group hangs off the document named by the episode row, so both are looked up
            // before the DELETE removes that row.
            std::vector<std::string> group = QH_TRY(draft_group_documents(conn, *document));
            count += QH_TRY(change(conn, "DELETE FROM episodes WHERE id = ?1", e.id));
            for (const std::string& member : group) {
                if (live.contains(member)) {
                    log_warn(cloud_log_target, kept_live_prefix + utf8_prefix(member, 64) + kept_live_suffix);
                    continue;
                }
                count += QH_TRY(remove_dropped_document(conn, member));
            }
        }
        return {};
    }

    // A document may already have gone with its episode and be listed as deleted as well, so
    // `remove_dropped_document` can be called twice for one id within an apply.
    VoidResult deleted_documents() {
        for (const CloudDocumentEntry& d : structure.documents)
            if (d.deleted) count += QH_TRY(remove_dropped_document(conn, d.id));
        return {};
    }
};

}  // namespace

// Reads the first column only. Duplicates collapse, the row order is lost, and a query without
// rows gives an empty set.
Result<std::unordered_set<std::string>> query_text_set(Connection& conn, std::string_view sql) {
    Statement stmt = QH_TRY(conn.prepare(sql));
    std::unordered_set<std::string> out;
    while (QH_TRY(stmt.step())) out.insert(QH_TRY(stmt.column_text(0)));
    return out;
}

// Two kinds of absence are kept apart: no project row at all is an error, while a NULL in the
// column gives an empty optional.
Result<std::optional<std::string>> read_primary_document_id(Connection& conn) {
    Statement stmt = QH_TRY(conn.prepare("SELECT primary_document_id FROM project LIMIT 1"));
    if (!QH_TRY(stmt.step())) return sqlite_error_to_app_error("Abfrage lieferte keine Zeile");
    return stmt.column_optional_text(0);
}

// Tells whether the file already holds the live documents and episodes the structure names.
// Entries that fail `valid_item` are ignored, because an apply skips them too and the answer could
// otherwise never become true.
Result<bool> holds_named_screenplays(Connection& conn, const CloudStructure& structure) {
    std::unordered_set<std::string> documents = QH_TRY(query_text_set(conn, "SELECT id FROM documents"));
    for (const CloudDocumentEntry& d : structure.documents)
        if (!d.deleted && valid_item(d.id, d.title) && !documents.contains(d.id)) return false;
    std::unordered_set<std::string> episodes = QH_TRY(query_text_set(conn, "SELECT id FROM episodes"));
    // An unknown episode only counts as missing if its document is unknown too. With document D in
    // the file, a new episode naming D does not make the answer false.
    for (const CloudEpisode& e : structure.episodes)
        if (!e.deleted && valid_item(e.id, e.title) && !episodes.contains(e.id) && !documents.contains(e.document_id))
            return false;
    return true;
}

// Opens no transaction itself. A failing step returns at once and leaves the writes of earlier
// steps in place, so the caller must hold a transaction that rolls back.
Result<std::uint64_t> apply_cloud_structure(Connection& conn, const CloudStructure& structure,
                                            const IncomingContentMap& incoming, std::int64_t now) {
    Apply apply(conn, structure, incoming, now);
    QH_TRY(apply.project());
    {
        // The block ends the life of the reading statement before the steps start writing to the
        // same table.
        Statement stmt = QH_TRY(conn.prepare("SELECT id, title FROM documents"));
        while (QH_TRY(stmt.step())) {
            std::string id = QH_TRY(stmt.column_text(0));
            // The id serves as key here before the next line moves it into the set; swapping the
            // two would file the title under a moved-from string.
            apply.local_titles[id] = QH_TRY(stmt.column_text(1));
            apply.local_documents.insert(std::move(id));
        }
    }
    QH_TRY(apply.documents());
    QH_TRY(apply.drafts());
    // Built from the structure alone, and needed by `episodes` and `primary_document` to resolve
    // their documents.
    apply.groups = build_draft_group_index(structure);
    QH_TRY(apply.seasons());
    QH_TRY(apply.read_episode_map());
    QH_TRY(apply.episodes());
    QH_TRY(apply.primary_document());
    // The deletions wait until the remaining episodes and the project row have received their new
    // references.
    QH_TRY(apply.deleted_episodes());
    QH_TRY(apply.deleted_documents());
    // Rows moved by the renumbering count as changes too, so it can make the sum non-zero on its
    // own.
    apply.count += QH_TRY(renumber_structure(conn, now));
    return apply.count;
}

// Every check that can refuse the structure comes before the backup and the first write, so a
// refused call leaves neither a backup nor a change behind.
Result<AppliedStructure> apply_structure_in_file(Connection& conn, const CloudStructure& structure,
                                                 const std::vector<IncomingDocument>& documents, std::int64_t now,
                                                 const BackupWriter& backup, std::uint64_t budget) {
    if (!QH_TRY(read_cloud_owner(conn))) return AppError::invalid_input(std::string(not_cloud_project_text));
    QH_TRY(check_cloud_structure(structure));
    ProjectRow project = QH_TRY(read_project_row(conn));
    if (project.kind != structure.kind) return AppError::invalid_input(std::string(cloud_kind_mismatch_text));
    IncomingContentMap incoming = QH_TRY(check_incoming_documents(documents, budget));
    AppliedStructure applied;
    // The backup is made only when the structure deletes something the file holds. It comes before
    // the transaction because SQLite cannot run a VACUUM INTO inside one. If it fails, the
    // function returns with the file unchanged.
    if (QH_TRY(structure_deletes_existing(conn, structure))) {
        std::int64_t version = QH_TRY(read_user_version(conn));
        std::filesystem::path path = QH_TRY(backup(conn, version));
        log_info(cloud_log_target, std::string(backup_before_cloud_delete_prefix) + path.string());
        applied.backed_up = true;
    }
    // Immediate mode takes the write lock now instead of at the first write. An early return below
    // rolls everything back as `tx` goes out of scope.
    auto tx = QH_TRY(Transaction::begin(conn, Transaction::Mode::Immediate));
    applied.changed_rows = QH_TRY(apply_cloud_structure(conn, structure, incoming, now));
    // Within the same transaction, so the new time and the changes it stands for are committed
    // together.
    if (applied.changed_rows > 0) QH_TRY(touch_project(conn, now));
    QH_TRY(tx.commit());
    return applied;
}

// Two counters are needed: SQLite's total counts rows changed through this connection, while
// `data_version` moves only when another connection commits. Both are relative to the connection,
// so stamps can be compared only if they were taken on the same one.
Result<ChangeStamp> change_stamp(Connection& conn) {
    ChangeStamp stamp;
    stamp.own_changes = sqlite3_total_changes64(conn.handle());
    stamp.data_version = QH_TRY(conn.query_int64("PRAGMA data_version"));
    return stamp;
}

// A fingerprint of the incoming documents that spares keeping their full texts. Numbers are hashed
// in the machine's own byte layout, so a digest is meant for comparison on the same machine. The
// order of the list matters.
DocumentsDigest documents_digest(const std::vector<IncomingDocument>& documents) {
    // Idempotent; picks the fastest implementation once.
    static const bool initialised = sodium_init() >= 0;
    (void)initialised;
    crypto_generichash_state hash;
    crypto_generichash_init(&hash, nullptr, 0, std::tuple_size_v<DocumentsDigest>);
    auto feed = [&](const void* data, std::size_t size) {
        crypto_generichash_update(&hash, static_cast<const unsigned char*>(data), size);
    };
    // Every text with its length before it, so that no two lists feed the same bytes.
    auto text = [&](const std::string& value) {
        // The texts "ab" and "c" feed 2, ab, 1, c, while "a" and "bc" feed 1, a, 2, bc; without
        // the lengths both would feed abc.
        const std::uint64_t size = value.size();
        feed(&size, sizeof size);
        feed(value.data(), value.size());
    };
    const std::uint64_t count = documents.size();
    feed(&count, sizeof count);
    for (const IncomingDocument& d : documents) {
        text(d.id);
        text(d.state);
        text(d.content_json);
        // Four values of one type lie in the array without padding, so the bytes hashed below are
        // all defined; hashing a whole struct would not guarantee that.
        const std::uint32_t numbers[] = {d.content_version, d.summary.scene_count, d.summary.word_count,
                                         d.summary.character_count};
        feed(numbers, sizeof numbers);
        feed(&d.summary.page_estimate, sizeof d.summary.page_estimate);
    }
    DocumentsDigest digest {};
    crypto_generichash_final(&hash, digest.data(), digest.size());
    return digest;
}

// True when neither the file nor the input has changed since `memo` was taken. A needless false
// only costs a full apply, for example after a write that was rolled back but still counted.
Result<bool> repeats(const ApplyMemo& memo, Connection& conn, const CloudStructure& structure,
                     const std::vector<IncomingDocument>& documents) {
    // The stamp is the cheapest test and comes first; the digest, which has to read every text, is
    // computed only when all else matches.
    if (QH_TRY(change_stamp(conn)) != memo.stamp || structure != memo.structure) return false;
    return documents_digest(documents) == memo.documents;
}

}  // namespace qh::storage::cloud
