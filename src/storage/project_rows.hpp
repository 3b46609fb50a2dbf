// The small readers shared by everything that looks into an open project file, and the two
// records that travel between the user interface and the project files: `DocumentSummary`
// (stored in documents.summary_json) and `NewDocument` (a document a command is to create).
// Every function here runs on the connection the caller passes and takes no lock: the caller
// holds the project's "Projekt" lock (or owns the connection outright). Nothing here writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/result.hpp"
#include "storage/connection.hpp"

namespace qh {
class JsonWriter;
}

namespace qh::storage {

// ---- Kinds ----

enum class ProjectKind { Feature, Short, Series, Miniseries };

// "feature", "short", "series", "miniseries".
std::string_view project_kind_text(ProjectKind kind);
// Exactly the four words (byte for byte); anything else is none.
std::optional<ProjectKind> project_kind_from_text(std::string_view text);
bool is_series_kind(ProjectKind kind);
// A `kind` column: another word fails with Storage "SQLite: unbekannte Projektart: <word>".
Result<ProjectKind> read_project_kind_column(const Statement& row, int column);
// A kind given as JSON: one of the four words exactly, or an object whose only key is one of
// them with the value null; anything else is refused (InvalidInput, "expected one of …").
Result<ProjectKind> read_project_kind(const nlohmann::json& value);

enum class DocumentKind { Screenplay };

std::string_view document_kind_text(DocumentKind kind);
// A documents.kind column: only "screenplay"; another text fails with Storage
// "SQLite: unbekannte Dokumentart: <text>", NULL or a non-text value with the type error.
Result<DocumentKind> read_document_kind_column(const Statement& row, int column);

// An INTEGER column read as unsigned 32-bit; a value outside 0…4294967295 fails (Storage).
Result<std::uint32_t> read_u32_column(const Statement& row, int column);

// ---- DocumentSummary ----

struct DocumentSummary {
    std::uint32_t scene_count {0};
    std::uint32_t word_count {0};
    double page_estimate {0.0};
    std::uint32_t character_count {0};
    bool operator==(const DocumentSummary&) const = default;
};

// {"sceneCount","wordCount","pageEstimate","characterCount"} in this order.
nlohmann::ordered_json document_summary_json(const DocumentSummary& summary);
// The same object as compact text: what documents.summary_json stores.
std::string serialize_document_summary(const DocumentSummary& summary);
// The same object written as the next value of `w`.
void write_document_summary(JsonWriter& w, const DocumentSummary& summary);
// Lenient reader of a stored summary_json: an object (keys in any order, others skipped, a
// repeated key refused) or an array of up to four numbers; anything unreadable, including a
// non-finite page estimate, gives all zeros. Never fails.
DocumentSummary deserialize_document_summary(std::string_view text);
// Strict reader of a summary inside command input (an already parsed value): the same shapes;
// a failure is InvalidInput with the reader's description. A non-finite page estimate is refused.
Result<DocumentSummary> document_summary_from_value(const nlohmann::json& value);
Result<DocumentSummary> document_summary_from_value(const nlohmann::ordered_json& value);
// a + b, held within the finite range of double (the sums of page estimates never become
// infinite or NaN; a NaN operand counts as 0).
double add_page_estimates(double a, double b);

// ---- NewDocument ----

struct NewDocument {
    std::string key;
    std::string title;
    std::string content_json;
    std::uint32_t content_version {0};
    DocumentSummary summary;
};

// An object with the five members (others ignored) or an array of exactly five values in the
// order key, title, contentJson, contentVersion, summary. A failure is InvalidInput with the
// reader's description ("missing field `summary`", …).
Result<NewDocument> deserialize_new_document(const nlohmann::json& value);
Result<NewDocument> deserialize_new_document(const nlohmann::ordered_json& value);

// ---- Rows of a project file ----

struct ProjectRow {
    std::string id;
    std::string title;
    ProjectKind kind {ProjectKind::Feature};
    std::string logline;
    std::optional<std::string> primary_document_id;
    std::int64_t created_at {0};
    std::int64_t updated_at {0};
};

// The project table's one row. No row: InvalidProjectFile "Die Projektdaten fehlen.".
Result<ProjectRow> read_project_row(Connection& conn);
// cloud_link's owner_id (row id 1), none when the project is not linked.
Result<std::optional<std::string>> read_cloud_owner(Connection& conn);

// Elements of the project structure, built by the row readers below and by the structure loader.
struct StructureDocument {
    std::string id;
    DocumentKind kind {DocumentKind::Screenplay};
    std::string title;
    std::int64_t revision {0};
    std::int64_t updated_at {0};
    DocumentSummary summary;
    std::int64_t rowid {0};  // the order in which the documents were stored; not answered
};

struct StructureEpisode {
    std::string id;
    std::uint32_t number {0};
    std::string title;
    std::string document_id;
};

struct StructureSeason {
    std::string id;
    std::uint32_t number {0};
    std::string title;
    std::vector<StructureEpisode> episodes;
};

struct TrashedEpisode {
    std::string id;
    std::string season_id;
    std::string title;
    std::string document_id;
    std::int64_t trashed_at {0};
};

struct DraftEntry {
    std::string document_id;
    std::string anchor_id;
    std::string name;
    std::string title;
    std::int64_t created_at {0};
    std::int64_t revision {0};
    std::int64_t updated_at {0};
    DocumentSummary summary;
};

// Row of "SELECT id, kind, title, revision, updated_at, summary_json[, rowid] FROM documents …".
Result<StructureDocument> read_structure_document_row(const Statement& row);
// Row of "SELECT id, number, title FROM seasons …"; the season starts without episodes.
Result<StructureSeason> read_season_row(const Statement& row);
// Row of "SELECT id, season_id, title, document_id, trashed_at FROM episodes …".
Result<TrashedEpisode> read_trash_row(const Statement& row);

}  // namespace qh::storage
