/*
 * Keeps a library index of projects, one row each with title, file name, times, owner and
 * statistics as JSON, in step with the project databases. A refresh reads the project through its
 * own connection, takes the totals from a full count or, after a document save, from the stored
 * row plus that save's difference, and then writes the row. The row is read and written under two
 * separate takings of the library lock. Errors travel up as results until the public refresh,
 * record and follow calls, which turn them into a logged warning, so the caller's own work goes
 * on.
 */
#include "storage/library.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include <nlohmann/json.hpp>

#include "lib/json_depth.hpp"
#include "lib/json_write.hpp"
#include "lib/log.hpp"
#include "lib/utf8.hpp"
#include "storage/record_scan.hpp"

namespace qh::storage {

namespace {

// Counts stop here instead of wrapping. A stored total with this value may stand for a larger sum,
// which is why followed_stats refuses to subtract from it.
constexpr std::uint32_t count_max = 4294967295u;
constexpr const char* state_log_target = "app_lib::state";

// Adds in 64 bits, where two 32-bit values cannot overflow, and then clamps: 4294967290 + 10 gives
// 4294967295, not 4.
std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) {
    std::uint64_t sum = static_cast<std::uint64_t>(a) + b;
    return sum > count_max ? count_max : static_cast<std::uint32_t>(sum);
}

// Thrown by the readers below when a JSON value has the wrong type or range.
// deserialize_project_stats catches it, so it must not be thrown on paths outside that function's
// try block.
struct StatsFault {};

// The parser stores non-negative whole numbers as unsigned and negative ones as signed, so both
// forms are checked. 3.0 counts as a floating-point number and is refused, as are -1 and
// 4294967296.
std::uint32_t read_count(const nlohmann::json& v) {
    if (v.is_number_unsigned()) {
        auto n = v.get<std::uint64_t>();
        if (n <= count_max) return static_cast<std::uint32_t>(n);
    } else if (v.is_number_integer()) {
        auto n = v.get<std::int64_t>();
        if (n >= 0 && n <= static_cast<std::int64_t>(count_max)) return static_cast<std::uint32_t>(n);
    }
    throw StatsFault {};
}

// Takes whole and fractional numbers alike. A negative one is no fault here but becomes 0, unlike
// in read_count.
double read_number(const nlohmann::json& v) {
    if (!v.is_number()) throw StatsFault {};
    return sanitize_page_estimate(v.get<double>());
}

// Null means "no value" and is accepted; a number, object or other type is a fault that discards
// the whole statistics.
std::optional<std::string> read_optional_text(const nlohmann::json& v) {
    if (v.is_null()) return std::nullopt;
    if (!v.is_string()) throw StatsFault {};
    return v.get<std::string>();
}

}  // namespace

// Makes the value finite and not negative, which JSON needs because it has no NaN or infinity. The
// order of the tests matters: negative infinity is caught as negative and becomes 0, while
// positive infinity becomes the largest double.
double sanitize_page_estimate(double value) {
    if (std::isnan(value) || value < 0.0) return 0.0;
    if (std::isinf(value)) return std::numeric_limits<double>::max();
    return value;
}

// SQLite reads a negative cache_size as KiB and a positive one as a number of pages, hence the
// minus sign.
VoidResult configure_library_connection(Connection& index) {
    return index.exec("PRAGMA cache_size = -" + std::to_string(library_cache_kib));
}

// Accepts a single path component only: "a.x" passes, while "", "..", "dir/a.x" and "dir\a.x" are
// refused. Both separators are refused on every platform, and a NUL is refused because it would
// cut the name short in C interfaces.
bool is_plain_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == '\0') return false;
    return is_valid_utf8(name);
}

// Writes the members in one fixed order, with null for a missing id or title. Both branches must
// keep the same names and order, so a new member has to be added to each of them and to the two
// forms read by deserialize_project_stats.
void write_project_stats(JsonWriter& w, const ProjectStats& stats) {
    auto valid = [](const std::optional<std::string>& text) { return !text || is_valid_utf8(*text); };
    if (!valid(stats.last_edited_document_id) || !valid(stats.last_edited_document_title)) {
        // Never written so by this program; the library's dump replaces the broken bytes.
        nlohmann::ordered_json j;
        j["documentCount"] = stats.document_count;
        j["sceneCount"] = stats.scene_count;
        j["wordCount"] = stats.word_count;
        j["pageEstimate"] = sanitize_page_estimate(stats.page_estimate);
        j["lastEditedDocumentId"] = stats.last_edited_document_id ? nlohmann::ordered_json(*stats.last_edited_document_id) : nullptr;
        j["lastEditedDocumentTitle"] = stats.last_edited_document_title ? nlohmann::ordered_json(*stats.last_edited_document_title) : nullptr;
        // The replace handler puts U+FFFD in place of invalid bytes; the default handler would
        // throw on them.
        w.raw(j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
        return;
    }
    auto optional_text = [](JsonWriter& w, std::string_view name, const std::optional<std::string>& text) {
        w.key(name);
        if (text) w.string(*text);
        else w.null();
    };
    w.begin_object();
    w.member("documentCount", stats.document_count);
    w.member("sceneCount", stats.scene_count);
    w.member("wordCount", stats.word_count);
    w.member("pageEstimate", sanitize_page_estimate(stats.page_estimate));
    optional_text(w, "lastEditedDocumentId", stats.last_edited_document_id);
    optional_text(w, "lastEditedDocumentTitle", stats.last_edited_document_title);
    w.end_object();
}

std::string serialize_project_stats(const ProjectStats& stats) {
    std::string out;
    out.reserve(160);
    JsonWriter w(out);
    write_project_stats(w, stats);
    return out;
}

// Tries the scanner for text in the expected form first and falls back to the general parser.
// Statistics are all or nothing: too deep nesting, broken JSON, a duplicate key or one bad value
// gives default statistics, not an error and not a partly filled result.
ProjectStats deserialize_project_stats(std::string_view text) {
    if (auto written = scan_project_stats(text)) return std::move(*written);
    if (json_too_deep(text)) return {};
    bool duplicate = false;
    std::set<std::string> top_keys;
    auto watch = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        // The parser would silently keep one of two equal keys, so the callback notes them itself.
        // Depth 1 limits this to keys of the outermost object: {"wordCount":1,"wordCount":2} is a
        // duplicate, while equal keys in nested objects are not looked at.
        if (event == nlohmann::json::parse_event_t::key && depth == 1 && !top_keys.insert(parsed.get<std::string>()).second)
            duplicate = true;
        return true;
    };
    try {
        nlohmann::json value = nlohmann::json::parse(text.begin(), text.end(), watch);
        if (duplicate) return {};
        ProjectStats stats;
        if (value.is_object()) {
            for (auto& [key, member] : value.items()) {
                // Unknown keys are skipped and missing ones keep their defaults.
                if (key == "documentCount") stats.document_count = read_count(member);
                else if (key == "sceneCount") stats.scene_count = read_count(member);
                else if (key == "wordCount") stats.word_count = read_count(member);
                else if (key == "pageEstimate") stats.page_estimate = read_number(member);
                else if (key == "lastEditedDocumentId") stats.last_edited_document_id = read_optional_text(member);
                else if (key == "lastEditedDocumentTitle") stats.last_edited_document_title = read_optional_text(member);
            }
        } else if (value.is_array()) {
            // The array form goes by position, in the same order as the named members. A shorter
            // array leaves the rest at their defaults, so [2,5] sets documents and scenes only;
            // more than six elements are refused.
            if (value.size() > 6) return {};
            const auto n = value.size();
            if (n > 0) stats.document_count = read_count(value[0]);
            if (n > 1) stats.scene_count = read_count(value[1]);
            if (n > 2) stats.word_count = read_count(value[2]);
            if (n > 3) stats.page_estimate = read_number(value[3]);
            if (n > 4) stats.last_edited_document_id = read_optional_text(value[4]);
            if (n > 5) stats.last_edited_document_title = read_optional_text(value[5]);
        } else {
            return {};
        }
        return stats;
    } catch (const StatsFault&) {
        return {};
    } catch (const nlohmann::json::exception&) {
        return {};
    }
}

// The column numbers follow the order in library_project_columns, so the two must change together.
// A failing column fails the whole row, except for unusable statistics text, which only yields
// default statistics.
Result<LibraryProject> library_project_from_row(const Statement& row) {
    LibraryProject p;
    p.id = QH_TRY(row.column_text(0));
    p.title = QH_TRY(row.column_text(1));
    p.kind = QH_TRY(read_project_kind_column(row, 2));
    p.file_name = QH_TRY(row.column_text(3));
    p.created_at = QH_TRY(row.column_int64(4));
    p.updated_at = QH_TRY(row.column_int64(5));
    p.last_opened_at = QH_TRY(row.column_optional_int64(6));
    p.stats = deserialize_project_stats(QH_TRY(row.column_text_view(7)));
    p.cloud_owner_id = QH_TRY(row.column_optional_text(8));
    return p;
}

// An unknown id is a success with an empty optional; an error means that the query or the reading
// of the row failed.
Result<std::optional<LibraryProject>> library_get_project(Connection& index, std::string_view project_id) {
    Statement stmt = QH_TRY(index.prepare(std::string("SELECT ") + library_project_columns + " FROM projects WHERE id = ?1"));
    QH_TRY(stmt.bind(1, project_id));
    if (!QH_TRY(stmt.step())) return std::optional<LibraryProject>();
    return std::optional<LibraryProject>(QH_TRY(library_project_from_row(stmt)));
}

// The file name is checked before anything is written, so a refused entry leaves the index as it
// was. On an existing id every column is replaced, but a null opening time keeps the stored one:
// stored 500 and entry null leaves 500, while entry 400 replaces it. A null owner does clear the
// stored owner.
VoidResult library_upsert_project(Connection& index, const LibraryProject& p) {
    if (!is_plain_file_name(p.file_name)) return AppError::invalid_input(invalid_file_name_prefix + p.file_name);
    std::string stats = serialize_project_stats(p.stats);
    Statement stmt = QH_TRY(index.prepare(
        "INSERT INTO projects (id, title, kind, file_name, created_at, updated_at, last_opened_at, stats_json, "
        "cloud_owner_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) ON CONFLICT (id) DO UPDATE SET title = "
        "excluded.title, kind = excluded.kind, file_name = excluded.file_name, created_at = excluded.created_at, "
        "updated_at = excluded.updated_at, last_opened_at = COALESCE(excluded.last_opened_at, "
        "projects.last_opened_at), stats_json = excluded.stats_json, cloud_owner_id = excluded.cloud_owner_id"));
    QH_TRY(stmt.bind(1, p.id));
    QH_TRY(stmt.bind(2, p.title));
    QH_TRY(stmt.bind(3, project_kind_text(p.kind)));
    QH_TRY(stmt.bind(4, p.file_name));
    QH_TRY(stmt.bind(5, p.created_at));
    QH_TRY(stmt.bind(6, p.updated_at));
    QH_TRY(stmt.bind(7, p.last_opened_at));
    QH_TRY(stmt.bind(8, stats));
    QH_TRY(stmt.bind(9, p.cloud_owner_id));
    return stmt.run();
}

// Counts every document except those whose episode is trashed and those that are only drafts,
// meaning that they have a draft row, no episode and are not the primary document. The inner IS
// NOT NULL is needed because NOT IN over a set containing NULL is never true, which would let all
// such drafts be counted.
Result<ProjectStats> document_summaries(Connection& project_conn) {
    Statement stmt = QH_TRY(project_conn.prepare(
        "SELECT id, title, summary_json, updated_at, rowid FROM documents WHERE id NOT IN (SELECT document_id FROM "
        "episodes WHERE trashed_at IS NOT NULL) AND id NOT IN (SELECT document_id FROM drafts WHERE document_id NOT IN "
        "(SELECT document_id FROM episodes) AND document_id NOT IN (SELECT primary_document_id FROM project WHERE "
        "primary_document_id IS NOT NULL))"));
    std::vector<std::string> texts;  // ids and titles, kept for the views below
    std::vector<CountedDocument> documents;
    while (QH_TRY(stmt.step())) {
        CountedDocument d;
        d.summary = deserialize_document_summary(QH_TRY(stmt.column_text(2)));
        d.updated_at = QH_TRY(stmt.column_int64(3));
        d.rowid = QH_TRY(stmt.column_int64(4));
        documents.push_back(d);
        texts.push_back(QH_TRY(stmt.column_text(0)));
        texts.push_back(QH_TRY(stmt.column_text(1)));
    }
    // The views are set only after the loop above has ended. Growing the vector moves its strings,
    // and a short string keeps its characters inside the object, so a view taken earlier could
    // dangle.
    for (std::size_t i = 0; i < documents.size(); ++i) {
        documents[i].id = texts[2 * i];
        documents[i].title = texts[2 * i + 1];
    }
    return add_up_documents(std::move(documents));
}

// Sorts by latest save first and, at equal times, by lower rowid, so the front element is the last
// edited document. followed_stats repeats this tie rule and must agree with it. Without documents
// the last edited id and title stay unset.
ProjectStats add_up_documents(std::vector<CountedDocument> documents) {
    std::sort(documents.begin(), documents.end(), [](const CountedDocument& a, const CountedDocument& b) {
        return a.updated_at != b.updated_at ? a.updated_at > b.updated_at : a.rowid < b.rowid;
    });
    ProjectStats stats;
    double pages = 0.0;
    for (const CountedDocument& d : documents) {
        stats.document_count = saturating_add(stats.document_count, 1);
        stats.scene_count = saturating_add(stats.scene_count, d.summary.scene_count);
        stats.word_count = saturating_add(stats.word_count, d.summary.word_count);
        // Each summand is cleaned before it is added, so one NaN cannot spoil the total, and the
        // sum is cleaned again because two huge finite values can add up to infinity.
        pages = sanitize_page_estimate(pages + sanitize_page_estimate(d.summary.page_estimate));
    }
    if (!documents.empty()) {
        // Copies the text, since the entries only view strings owned by the caller.
        stats.last_edited_document_id = std::string(documents.front().id);
        stats.last_edited_document_title = std::string(documents.front().title);
    }
    stats.page_estimate = pages;
    return stats;
}

// There is no WHERE clause: the time is set on whatever the project table holds.
VoidResult touch_project(Connection& project_conn, std::int64_t time_ms) {
    Statement stmt = QH_TRY(project_conn.prepare("UPDATE project SET updated_at = ?1"));
    QH_TRY(stmt.bind(1, time_ms));
    return stmt.run();
}

namespace {

// Page sums up to here stay exact enough when a save's difference is carried over; beyond,
// the small summands would vanish in the big ones, and the row is recounted.
constexpr double followed_pages_limit = 1e9;

// Flushed writes under the connection's standing synchronous setting; Cache lowers it for one
// write, so a power loss may undo that commit.
enum class Durability { Flushed, Cache };

// Passing no opening time does not clear the stored one, because the upsert keeps it.
LibraryProject entry_of(const ProjectRow& row, std::string_view file_name, std::optional<std::int64_t> last_opened_at,
                        ProjectStats stats, std::optional<std::string> owner) {
    return LibraryProject {
        .id = row.id,
        .title = row.title,
        .kind = row.kind,
        .file_name = std::string(file_name),
        .created_at = row.created_at,
        .updated_at = row.updated_at,
        .last_opened_at = last_opened_at,
        .stats = std::move(stats),
        .cloud_owner_id = std::move(owner),
    };
}

// Whether the stored row shows everything `entry` would write but the opening time.
bool shows_but_opening(const LibraryProject& stored, const LibraryProject& entry) {
    return stored.id == entry.id && stored.title == entry.title && stored.kind == entry.kind &&
           stored.file_name == entry.file_name && stored.created_at == entry.created_at &&
           stored.updated_at == entry.updated_at && stored.stats == entry.stats &&
           stored.cloud_owner_id == entry.cloud_owner_id;
}

// Whether the stored row already shows everything `entry` would write.
bool shows(const LibraryProject& stored, const LibraryProject& entry) {
    // An entry without an opening time would not change the stored one, so a difference there does
    // not call for a write.
    return shows_but_opening(stored, entry) && (!entry.last_opened_at || stored.last_opened_at == entry.last_opened_at);
}

// The project's stored row; an unreadable one counts as none (the write replaces it).
Result<std::optional<LibraryProject>> stored_row(LibraryState& state, std::string_view project_id) {
    // The lock ends with this function, and write_row takes it again. Failing to get the lock is
    // still returned as an error; only a failed read of the row is treated as none.
    auto index = QH_TRY(lock_library(state));
    auto row = library_get_project(*index, project_id);
    if (!row.ok()) return std::optional<LibraryProject>();
    return std::move(row).value();
}

// Runs one prepared statement text (cached by the connection).
VoidResult run_once(Connection& index, std::string_view sql) {
    Statement stmt = QH_TRY(index.prepare(sql));
    return stmt.run();
}

// The write of a row that differs from `stored` only in its opening time.
VoidResult write_opening_time(Connection& index, const LibraryProject& entry) {
    Statement stmt = QH_TRY(index.prepare("UPDATE projects SET last_opened_at = ?1 WHERE id = ?2"));
    QH_TRY(stmt.bind(1, entry.last_opened_at));
    QH_TRY(stmt.bind(2, entry.id));
    return stmt.run();
}

// Does nothing if the stored row already shows the entry, which spares a commit on repeated
// refreshes. `stored` must come from the same project id as `entry`.
VoidResult write_row(LibraryState& state, const LibraryProject& entry, const std::optional<LibraryProject>& stored,
                     Durability durability) {
    if (stored && shows(*stored, entry)) return {};
    auto index = QH_TRY(lock_library(state));
    if (durability == Durability::Flushed) return library_upsert_project(*index, entry);
    const bool only_opened = stored && entry.last_opened_at && shows_but_opening(*stored, entry);
    // In WAL mode, NORMAL commits without a flush; the file stays consistent either way.
    QH_TRY(run_once(*index, "PRAGMA synchronous = NORMAL"));
    // The result is held instead of returned at once, so that FULL is set again even after a
    // failed write. Otherwise later writes on this shared connection would also go without a
    // flush.
    VoidResult written = only_opened ? write_opening_time(*index, entry) : library_upsert_project(*index, entry);
    VoidResult restored = run_once(*index, "PRAGMA synchronous = FULL");
    // The write's error goes first; a failure to restore the setting is reported only when the
    // write succeeded.
    if (!written.ok()) return written;
    return restored;
}

// The full recount. Everything is read from the project before the library lock is taken, so a
// slow count does not hold up other users of the index.
VoidResult refresh_or_fail(LibraryState& state, Connection& project_conn, std::string_view file_name,
                           std::optional<std::int64_t> last_opened_at) {
    ProjectRow row = QH_TRY(read_project_row(project_conn));
    ProjectStats stats = QH_TRY(document_summaries(project_conn));
    std::optional<std::string> owner = QH_TRY(read_cloud_owner(project_conn));
    LibraryProject entry = entry_of(row, file_name, last_opened_at, std::move(stats), std::move(owner));
    auto stored = QH_TRY(stored_row(state, entry.id));
    return write_row(state, entry, stored, Durability::Flushed);
}

// What the statistics need of one document: its order among the saves and whether it counts
// (the filter of `document_summaries` for one id).
struct DocumentPlace {
    // Decides between documents saved at the same time: the lower rowid counts as the later
    // edited.
    std::int64_t rowid {0};
    std::int64_t updated_at {0};
    std::string title;
    bool counted {false};
};

// Its condition is the filter of document_summaries rewritten for one id; a change to one must be
// made in the other, or followed totals drift from recounted ones. A missing document gives an
// empty optional, while one that is filtered out gives a place with `counted` false.
Result<std::optional<DocumentPlace>> document_place(Connection& conn, std::string_view document_id) {
    Statement stmt = QH_TRY(conn.prepare(
        "SELECT rowid, updated_at, title, NOT EXISTS (SELECT 1 FROM episodes WHERE document_id = ?1 AND trashed_at IS "
        "NOT NULL) AND NOT (EXISTS (SELECT 1 FROM drafts WHERE document_id = ?1) AND NOT EXISTS (SELECT 1 FROM "
        "episodes WHERE document_id = ?1) AND NOT EXISTS (SELECT 1 FROM project WHERE primary_document_id = ?1)) "
        "FROM documents WHERE id = ?1"));
    QH_TRY(stmt.bind(1, document_id));
    if (!QH_TRY(stmt.step())) return std::optional<DocumentPlace>();
    DocumentPlace place;
    place.rowid = QH_TRY(stmt.column_int64(0));
    place.updated_at = QH_TRY(stmt.column_int64(1));
    place.title = QH_TRY(stmt.column_text(2));
    place.counted = QH_TRY(stmt.column_int64(3)) != 0;
    return std::optional<DocumentPlace>(std::move(place));
}

// The statistics after `saved`, from the row's statistics before it; none where only a
// recount can tell.
Result<std::optional<ProjectStats>> followed_stats(Connection& conn, const ProjectStats& was, const DocumentSaved& saved) {
    using Followed = std::optional<ProjectStats>;
    // Cleaned the same way as when the total was summed, so exactly the amount that was added is
    // taken out again.
    const double pages_before = sanitize_page_estimate(saved.before.page_estimate);
    const double pages_after = sanitize_page_estimate(saved.after.page_estimate);
    // These cases lack a usable starting point: the earlier summary is unknown, the row shows no
    // documents or no last edited one, or a count has hit its ceiling. The negated comparison also
    // sends a NaN page total to the recount.
    if (!saved.before_known || was.document_count == 0 || !was.last_edited_document_id || was.scene_count == count_max ||
        was.word_count == count_max || !(was.page_estimate < followed_pages_limit) ||
        pages_before >= followed_pages_limit || pages_after >= followed_pages_limit)
        return Followed();
    auto place = QH_TRY(document_place(conn, saved.document_id));
    if (!place) return Followed();
    // A trashed or draft-only document was never part of the totals, so its save leaves them
    // unchanged.
    if (!place->counted) return Followed(was);
    // If the row holds less than this document alone contributed, it is out of step, and the
    // unsigned subtraction below would wrap. For pages a tiny relative margin is allowed, since
    // repeated adding and subtracting leaves rounding errors.
    if (was.scene_count < saved.before.scene_count || was.word_count < saved.before.word_count ||
        was.page_estimate < pages_before * (1 - 1e-12))
        return Followed();

    ProjectStats next = was;
    // Takes the old share out before adding the new one: 1000 words in total, with a document
    // going from 200 to 250, gives 800 + 250 = 1050.
    next.scene_count = saturating_add(was.scene_count - saved.before.scene_count, saved.after.scene_count);
    next.word_count = saturating_add(was.word_count - saved.before.word_count, saved.after.word_count);
    // Skipped when the estimate did not change, because subtracting and adding the same double can
    // alter the last digits and make an equal row look different.
    if (pages_after != pages_before)
        next.page_estimate = sanitize_page_estimate(was.page_estimate - pages_before + pages_after);
    if (*was.last_edited_document_id == saved.document_id) {
        // With the clock gone back, another document may now be the last edited one.
        if (saved.saved_at < saved.updated_before) return Followed();
        // The title is taken from the project anew, as it may have changed with the save.
        next.last_edited_document_title = place->title;
        return Followed(std::move(next));
    }
    // If the former last edited document is gone or no longer counted, the row's totals may still
    // include it, so only a recount helps.
    auto last = QH_TRY(document_place(conn, *was.last_edited_document_id));
    if (!last || !last->counted) return Followed();
    // For example, a save at 700 while the last edited document stands at 900 leaves that document
    // in place; a save at 900 wins only with the lower rowid.
    const bool saved_is_last = saved.saved_at > last->updated_at ||
                               (saved.saved_at == last->updated_at && place->rowid < last->rowid);
    next.last_edited_document_id = saved_is_last ? saved.document_id : *was.last_edited_document_id;
    next.last_edited_document_title = saved_is_last ? place->title : last->title;
    return Followed(std::move(next));
}

// Follows the save where it can and recounts otherwise. Title, times and owner are read fresh in
// both cases; only the statistics build on the stored row.
VoidResult follow_or_fail(LibraryState& state, Connection& project_conn, std::string_view file_name,
                          const DocumentSaved& saved) {
    ProjectRow row = QH_TRY(read_project_row(project_conn));
    std::optional<std::string> owner = QH_TRY(read_cloud_owner(project_conn));
    auto stored = QH_TRY(stored_row(state, row.id));
    std::optional<ProjectStats> stats;
    // A row that names another file may describe a different copy of the project, so its totals
    // are not used as a base.
    if (stored && stored->file_name == file_name) stats = QH_TRY(followed_stats(project_conn, stored->stats, saved));
    if (!stats) stats = QH_TRY(document_summaries(project_conn));
    LibraryProject entry = entry_of(row, file_name, std::nullopt, std::move(*stats), std::move(owner));
    return write_row(state, entry, stored, Durability::Flushed);
}

// Ends the error's way here: it is logged as a warning, and the caller learns only whether the
// update worked.
bool log_failure(const VoidResult& result) {
    if (!result.ok()) log_warn(state_log_target, library_refresh_failed_prefix + display_app_error(result.error()));
    return result.ok();
}

}  // namespace

// Returns false when the entry could not be updated; the reason is only in the log.
bool refresh_library_entry(LibraryState& state, Connection& project_conn, std::string_view file_name,
                           std::optional<std::int64_t> last_opened_at) {
    return log_failure(refresh_or_fail(state, project_conn, file_name, last_opened_at));
}

// For callers that already have the complete entry; no project database is opened or counted. The
// entry's statistics are written as given.
void refresh_library_row(LibraryState& state, const LibraryProject& entry) {
    auto refreshed = [&]() -> VoidResult {
        auto stored = QH_TRY(stored_row(state, entry.id));
        return write_row(state, entry, stored, Durability::Flushed);
    };
    log_failure(refreshed());
}

// Uses the cheaper Cache write. If nothing but the opening time differs, just that column is
// updated; otherwise the whole row is written, still without the flush.
void record_project_opening(LibraryState& state, const LibraryProject& entry) {
    auto recorded = [&]() -> VoidResult {
        auto stored = QH_TRY(stored_row(state, entry.id));
        return write_row(state, entry, stored, Durability::Cache);
    };
    log_failure(recorded());
}

// To be called after the save is in the project database, since the document's title, place and
// filter state are read back from there.
void follow_document_save(LibraryState& state, Connection& project_conn, std::string_view file_name,
                          const DocumentSaved& saved) {
    log_failure(follow_or_fail(state, project_conn, file_name, saved));
}

}  // namespace qh::storage
