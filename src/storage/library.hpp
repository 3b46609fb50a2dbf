// Rows of the library index (`library.db`, table `projects`) and the project statistics kept in
// them. A row is a cache of its project file: `refresh_library_entry` rewrites it from the file
// after every change, `follow_document_save` carries a save over without reading every
// document; neither writes a row that already shows what it would write, and neither fails
// its caller (they log at Warn, target app_lib::state).
// Threads: any; the caller owns the connections it passes (the library index under
// "Bibliothek", a project connection under its "Projekt" lock). `refresh_library_entry` takes
// "Bibliothek" itself, so it may be called while a "Projekt" lock is held, never while
// "Bibliothek" or "Projektliste" is held.
// `pageEstimate` is always finite and never negative once it passed through this module.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.hpp"
#include "storage/library_state.hpp"
#include "storage/connection.hpp"
#include "storage/project_rows.hpp"

namespace qh::storage {

// The nine columns of a library row in reading and writing order; the library listing selects
// the same list and maps it with `library_project_from_row`.
inline constexpr const char* library_project_columns =
    "id, title, kind, file_name, created_at, updated_at, last_opened_at, stats_json, cloud_owner_id";

inline constexpr const char* invalid_file_name_prefix = "Ungültiger Dateiname: ";
inline constexpr const char* unknown_project_kind_prefix = "unbekannte Projektart: ";
inline constexpr const char* library_refresh_failed_prefix = "Bibliotheksindex konnte nicht aktualisiert werden: ";

struct ProjectStats {
    std::uint32_t document_count {0};
    std::uint32_t scene_count {0};
    std::uint32_t word_count {0};
    double page_estimate {0.0};
    std::optional<std::string> last_edited_document_id;
    std::optional<std::string> last_edited_document_title;

    bool operator==(const ProjectStats&) const = default;
};

struct LibraryProject {
    std::string id;
    std::string title;
    ProjectKind kind {ProjectKind::Feature};
    std::string file_name;
    std::int64_t created_at {0};
    std::int64_t updated_at {0};
    std::optional<std::int64_t> last_opened_at;
    ProjectStats stats;
    std::optional<std::string> cloud_owner_id;
};

// The library index's page cache, in KiB. SQLite bounds a sort's memory by the same figure
// before it spills to temporary files: 16 MiB holds the index and sorts the listing in memory
// up to some 40,000 projects (about 400 bytes each); beyond that SQLite spills, as it does by
// default past 2 MiB.
inline constexpr std::int64_t library_cache_kib = 16 * 1024;

// Sets the library connection's cache (`library_cache_kib`); once, after it is opened.
VoidResult configure_library_connection(Connection& index);

// NaN, infinities and negative values become 0; the largest finite value stays.
double sanitize_page_estimate(double value);

// True for a name that can stand alone inside the projects folder: not empty, valid UTF-8, no
// "/", "\\" or NUL, and not "." or "..". Every file name read from an index passes this first.
bool is_plain_file_name(std::string_view name);

// Compact JSON, members in fixed order, absent last-edited members as null.
std::string serialize_project_stats(const ProjectStats& stats);
// The same object written as the next value of `w`.
void write_project_stats(JsonWriter& w, const ProjectStats& stats);
// Lenient: an object or an array of the six members; any fault gives the default statistics.
ProjectStats deserialize_project_stats(std::string_view text);

// One row of "SELECT <library_project_columns> …". An unknown kind fails the row with a
// Storage error ending in "unbekannte Projektart: <text>"; unreadable stats read as default.
Result<LibraryProject> library_project_from_row(const Statement& row);
Result<std::optional<LibraryProject>> library_get_project(Connection& index, std::string_view project_id);
// Inserts or updates by id; `last_opened_at` only replaces the stored time when given.
VoidResult library_upsert_project(Connection& index, const LibraryProject& project);

// Statistics of an open project file (the caller holds its connection exclusively).
Result<ProjectStats> document_summaries(Connection& project_conn);

// One counted document as the statistics add it up.
struct CountedDocument {
    std::string_view id;
    std::string_view title;
    std::int64_t updated_at {0};
    std::int64_t rowid {0};
    DocumentSummary summary;
};
// The statistics of these documents (the ones `document_summaries` counts), added up in its
// order: the last saved first, among equal times the one stored first.
ProjectStats add_up_documents(std::vector<CountedDocument> documents);
// Sets the project's `updated_at`; the caller maps a failure to its own error.
VoidResult touch_project(Connection& project_conn, std::int64_t time_ms);

// Rewrites the project's library row from its open file (`file_name` is the handle's).
// Best effort: failures are logged, never returned; true when the row shows the file. The
// caller holds the project's lock.
bool refresh_library_entry(LibraryState& state, Connection& project_conn, std::string_view file_name,
                           std::optional<std::int64_t> last_opened_at);
inline bool refresh_library_entry(LibraryState& state, Connection& project_conn, const ProjectHandle& handle,
                                  std::optional<std::int64_t> last_opened_at) {
    return refresh_library_entry(state, project_conn, handle.file_name, last_opened_at);
}

// The refresh of `refresh_library_entry` from a row the caller recounted from the open file
// (`entry`, no opening time: the stored one stays). Best effort like it.
void refresh_library_row(LibraryState& state, const LibraryProject& entry);

// The refresh of a project opened for the user: `entry` is the row recounted from the file
// with the opening time as `last_opened_at`; it is written unless the row shows all of it, and
// without waiting for the disk (the library index is a cache; a lost opening time or recount
// is repeated by the next opening). Best effort like `refresh_library_entry`.
void record_project_opening(LibraryState& state, const LibraryProject& entry);

// One committed save of a document, as the library row follows it.
struct DocumentSaved {
    std::string document_id;
    DocumentSummary before;  // the stored summary the save replaced, read leniently
    bool before_known {true};  // false: the stored summary was no text
    DocumentSummary after;
    std::int64_t updated_before {0};  // the document's updated_at before the save
    std::int64_t saved_at {0};        // its updated_at now, also the project's
};

// Refreshes the project's row after `saved`: the statistics move by the difference of the two
// summaries and the last edited document is decided between the saved one and the row's; the
// documents are recounted instead when the row cannot be followed (no row, another file name,
// a saturated or drifted sum, the clock gone back). Equal to a full refresh but for the last
// bits of the page sum. Best effort like `refresh_library_entry`.
void follow_document_save(LibraryState& state, Connection& project_conn, std::string_view file_name,
                          const DocumentSaved& saved);

}  // namespace qh::storage
