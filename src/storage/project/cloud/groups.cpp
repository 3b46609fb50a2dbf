/*
 * Decides which document a slot points to, deletes dropped documents and repairs clashing order
 * values. The index built from a structure's drafts is pure memory and feeds the slot decision,
 * which asks the database only when the wanted document differs from the current one and is held
 * locally. Removal refuses a document that a slot still refers to, so slots have to be moved off
 * it first. Renumbering reads seasons and episodes into memory, then issues single-row updates and
 * adds up their change counts.
 */
#include "storage/project/cloud/groups.hpp"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "storage/project/cloud/sort.hpp"
#include "storage/project/documents.hpp"
#include "storage/project_rows.hpp"

namespace qh::storage::cloud {

namespace {

// Whether the query yields at least one row; later rows are never fetched. `second` is bound only
// when given, so it must be passed exactly when the SQL has a ?2.
Result<bool> any_row(Connection& conn, std::string_view sql, std::string_view first,
                     std::optional<std::string_view> second = std::nullopt) {
    Statement stmt = QH_TRY(conn.prepare(sql));
    QH_TRY(stmt.bind(1, first));
    if (second) QH_TRY(stmt.bind(2, *second));
    return stmt.step();
}

// One row of seasons or of a season's live episodes, in the order of the renumbering.
struct Placed {
    std::string id;
    std::int64_t position {0};
    std::uint32_t number {0};
};

// Drains the statement before returning, so the updates that follow work from a fixed list and
// cannot disturb the query they came from. A number outside the 32-bit range fails here.
Result<std::vector<Placed>> read_placed(Statement& stmt) {
    std::vector<Placed> out;
    while (QH_TRY(stmt.step()))
        out.push_back({QH_TRY(stmt.column_text(0)), QH_TRY(stmt.column_int64(1)), QH_TRY(read_u32_column(stmt, 2))});
    return out;
}

// Takes a pointer to member, so positions and numbers share one check; both are widened to 64 bits
// for the set. Gaps are no collision: 0, 4, 9 passes, 0, 4, 4 does not.
template <typename Member>
bool collide(const std::vector<Placed>& rows, Member member) {
    std::unordered_set<std::int64_t> seen;
    for (const Placed& row : rows)
        if (!seen.insert(static_cast<std::int64_t>(row.*member)).second) return true;
    return false;
}

// Runs an update with ?1 = value, ?2 = now, ?3 = id; answers the rows it changed.
Result<std::uint64_t> update_row(Connection& conn, std::string_view sql, std::int64_t value, std::int64_t now,
                                 std::string_view id) {
    Statement stmt = QH_TRY(conn.prepare(sql));
    QH_TRY(stmt.bind(1, value));
    QH_TRY(stmt.bind(2, now));
    QH_TRY(stmt.bind(3, id));
    QH_TRY(stmt.run());
    // Has to be read directly after the run, before another statement replaces the count. It is 0
    // when the WHERE clause excludes a row that already has the value.
    return static_cast<std::uint64_t>(conn.changes());
}

}  // namespace

DraftGroupIndex build_draft_group_index(const CloudStructure& structure) {
    DraftGroupIndex index;
    for (const CloudDocumentEntry& d : structure.documents)
        if (d.deleted) index.deleted_documents.insert(d.id);
    for (const CloudDraft& d : structure.drafts) index.anchor_groups[d.anchor_id].push_back(d.document_id);
    // Sorting makes the fallback to the first undeleted member independent of the order in which
    // the structure lists its drafts.
    for (auto& [anchor, members] : index.anchor_groups)
        if (members.size() > 1) sort_records_by_string_key(members);
    for (const CloudMainDraft& m : structure.main_drafts) index.main_drafts[m.anchor_id] = m.document_id;
    return index;
}

// Picks a candidate from the structure alone, then tests it against the file. With anchor A
// deleted, members B (deleted) and C, and no usable main draft, the candidate is C. A slot now on
// A moves to C only if C passes the three tests at the end; otherwise it stays on A.
Result<std::string> resolve_group_document(const DraftGroupIndex& index, Connection& conn, std::string_view anchor,
                                           const std::optional<std::string>& current,
                                           const std::unordered_set<std::string>& local_documents) {
    static const std::vector<std::string> no_members;
    const std::string anchor_text(anchor);
    auto group_it = index.anchor_groups.find(anchor_text);
    const std::vector<std::string>& group = group_it == index.anchor_groups.end() ? no_members : group_it->second;
    auto deleted = [&](const std::string& id) { return index.deleted_documents.contains(id); };

    const std::string* main = nullptr;
    if (auto it = index.main_drafts.find(anchor_text); it != index.main_drafts.end()) {
        const std::string& m = it->second;
        // A main draft counts only if it is the anchor itself or a listed member of its group; any
        // other entry is treated as if there were none.
        if (m == anchor_text || std::find(group.begin(), group.end(), m) != group.end()) main = &m;
    }
    // The anchor stays the candidate when it is not deleted and no usable main draft exists, and
    // also when the whole group is deleted.
    std::string candidate = anchor_text;
    if (main && !deleted(*main)) {
        candidate = *main;
    } else if (deleted(anchor_text)) {
        for (const std::string& member : group)
            if (!deleted(member)) {
                candidate = member;
                break;
            }
    }

    // A new slot takes the candidate untested, even one the file does not hold.
    if (!current || candidate == *current) return current ? *current : candidate;
    if (!local_documents.contains(candidate)) return *current;
    // Group membership is read from the file's own draft rows, not from the index, so both
    // documents need a draft row there with the same anchor.
    bool same_group = QH_TRY(any_row(conn,
                                     "SELECT 1 FROM drafts x JOIN drafts y ON x.anchor_id = y.anchor_id "
                                     "WHERE x.document_id = ?1 AND y.document_id = ?2",
                                     *current, candidate));
    // Trashed episodes count too, as the query does not filter them; this keeps two episodes from
    // sharing one document.
    bool in_use = QH_TRY(any_row(conn, "SELECT 1 FROM episodes WHERE document_id = ?1", candidate));
    if (in_use) return *current;
    return same_group ? candidate : *current;
}

Result<std::uint64_t> remove_dropped_document(Connection& conn, std::string_view document_id) {
    if (QH_TRY(any_row(conn,
                       "SELECT 1 FROM episodes WHERE document_id = ?1 "
                       "UNION ALL SELECT 1 FROM project WHERE primary_document_id = ?1",
                       document_id)))
        return std::uint64_t {0};
    // Its last statement deletes the documents row, so `changes` counts that row alone.
    QH_TRY(delete_document(conn, document_id));
    return static_cast<std::uint64_t>(conn.changes());
}

// Works on rows in position order with the id as tie-break, so equal positions are resolved the
// same way on every run.
Result<std::uint64_t> renumber_structure(Connection& conn, std::int64_t now) {
    std::uint64_t count = 0;
    Statement season_query = QH_TRY(conn.prepare("SELECT id, position, number FROM seasons ORDER BY position, id"));
    std::vector<Placed> seasons = QH_TRY(read_placed(season_query));

    // One clash rewrites the whole sequence: 0, 2, 2, 5 becomes 0, 1, 2, 3. The rows already at
    // their index are left alone and not counted.
    if (collide(seasons, &Placed::position))
        for (std::size_t i = 0; i < seasons.size(); ++i)
            count += QH_TRY(update_row(conn,
                                       "UPDATE seasons SET position = ?1, updated_at = ?2 WHERE id = ?3 AND position != ?1",
                                       static_cast<std::int64_t>(i), now, seasons[i].id));

    // 64 bits: a number past the 32-bit range is refused, never wrapped.
    std::uint64_t max = 0;
    for (const Placed& s : seasons) max = std::max<std::uint64_t>(max, s.number);
    std::unordered_set<std::uint64_t> taken;
    // The first season holding a number keeps it, and each later duplicate gets the next one above
    // the maximum: 1, 2, 2, 5, 5 becomes 1, 2, 6, 5, 7. Starting above the maximum means a new
    // number cannot clash with a season further down the list.
    for (const Placed& s : seasons) {
        if (taken.insert(s.number).second) continue;
        ++max;
        if (max > std::numeric_limits<std::uint32_t>::max())
            return AppError::invalid_input(std::string(structure_too_large_text));
        taken.insert(max);
        count += QH_TRY(update_row(conn, "UPDATE seasons SET number = ?1, updated_at = ?2 WHERE id = ?3",
                                   static_cast<std::int64_t>(max), now, s.id));
    }

    for (const Placed& s : seasons) {
        Statement episode_query = QH_TRY(conn.prepare(
            "SELECT id, position, number FROM episodes WHERE season_id = ?1 AND trashed_at IS NULL ORDER BY position, id"));
        QH_TRY(episode_query.bind(1, s.id));
        std::vector<Placed> episodes = QH_TRY(read_placed(episode_query));
        // Both checks are made before any update, and each repair runs only for its own kind of
        // clash.
        bool positions = collide(episodes, &Placed::position);
        bool numbers = collide(episodes, &Placed::number);
        for (std::size_t i = 0; i < episodes.size(); ++i) {
            auto index = static_cast<std::int64_t>(i);
            if (positions)
                count += QH_TRY(update_row(
                    conn, "UPDATE episodes SET position = ?1, updated_at = ?2 WHERE id = ?3 AND position != ?1", index,
                    now, episodes[i].id));
            // Episodes are numbered afresh from their order, unlike seasons: 3, 3, 7 becomes 1, 2,
            // 3.
            if (numbers)
                count += QH_TRY(update_row(
                    conn, "UPDATE episodes SET number = ?1 + 1, updated_at = ?2 WHERE id = ?3 AND number != ?1 + 1",
                    index, now, episodes[i].id));
        }
    }
    // Counts updates, so a row given both a new position and a new number adds two.
    return count;
}

}  // namespace qh::storage::cloud
