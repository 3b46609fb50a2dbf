/*
 * Turns stored columns and JSON values into the typed records of a project, and document summaries
 * back into JSON. The row readers take a statement already stepped to a row and read by position,
 * so a query's column order has to match theirs. The JSON readers are templates, which puts `json`
 * and `ordered_json` through the same checks, and the first failure ends a read. Bad JSON input is
 * InvalidInput, while a bad stored kind or number goes through sqlite_error_to_app_error. A stored
 * summary is the exception: if unusable, it becomes a default one, so the document still loads.
 */
#include "storage/project_rows.hpp"
#include "lib/json_kind.hpp"

#include <cfloat>
#include <cmath>
#include <unordered_set>

#include "storage/record_scan.hpp"
#include "lib/json_build.hpp"
#include "lib/json_write.hpp"
#include "lib/json_depth.hpp"

namespace qh::storage {

namespace {

// A word's place is the number of its ProjectKind, cast in both directions. The order has to
// follow the enum, or stored words would silently be read as another kind.
constexpr std::string_view project_kind_words[] = {"feature", "short", "series", "miniseries"};
constexpr const char* unknown_project_kind = "unbekannte Projektart: ";
constexpr const char* unknown_document_kind = "unbekannte Dokumentart: ";
constexpr const char* project_data_missing = "Die Projektdaten fehlen.";

// The place of a key is the index set_summary_field switches on, and also the place of the value
// in the array form.
constexpr const char* summary_keys[] = {"sceneCount", "wordCount", "pageEstimate", "characterCount"};
// Same order as the switch in new_document_from; it also decides which missing field an error
// names first.
constexpr const char* new_document_fields[] = {"key", "title", "contentJson", "contentVersion", "summary"};

// Takes whole numbers from 0 to 4294967295. A float is refused as a wrong type even when it is
// whole, such as 3.0.
template <typename Json>
Result<std::uint32_t> read_u32_value(const Json& value, std::string_view field) {
    // Parsed non-negative integers are unsigned; values built in code may be signed.
    if (value.is_number_unsigned() || (value.is_number_integer() && value.template get<std::int64_t>() >= 0)) {
        // The sign is settled by now, so a signed value converts to 64 unsigned bits unchanged.
        // 4294967296 is refused here instead of being cut to 0.
        auto n = value.template get<std::uint64_t>();
        if (n <= 0xFFFFFFFFu) return static_cast<std::uint32_t>(n);
        return AppError::invalid_input("invalid value: integer `" + value.dump() + "`, expected u32 for `" +
                                       std::string(field) + "`");
    }
    // What is still an integer here is negative, such as -1: a wrong value, not a wrong type.
    if (value.is_number_integer())
        return AppError::invalid_input("invalid value: integer `" + value.dump() + "`, expected u32 for `" +
                                       std::string(field) + "`");
    return AppError::invalid_input("invalid type: " + json_kind_text(value) + ", expected u32 for `" +
                                   std::string(field) + "`");
}

// Integers are welcome too: 3 is read as 3.0.
template <typename Json>
Result<double> read_f64_value(const Json& value, std::string_view field) {
    if (!value.is_number())
        return AppError::invalid_input("invalid type: " + json_kind_text(value) + ", expected f64 for `" +
                                       std::string(field) + "`");
    double d = value.template get<double>();
    // A value built in code can hold NaN or infinity, for which JSON has no number.
    if (!std::isfinite(d))
        return AppError::invalid_input("invalid value: non-finite number, expected f64 for `" + std::string(field) + "`");
    return d;
}

template <typename Json>
Result<std::string> read_string_value(const Json& value, std::string_view field) {
    if (!value.is_string())
        return AppError::invalid_input("invalid type: " + json_kind_text(value) + ", expected a string for `" +
                                       std::string(field) + "`");
    return value.template get<std::string>();
}

// `index` has to be below 4: the default branch would put a larger one into character_count
// without complaint.
template <typename Json>
VoidResult set_summary_field(DocumentSummary& s, std::size_t index, const Json& value) {
    switch (index) {
    case 0: s.scene_count = QH_TRY(read_u32_value(value, summary_keys[0])); break;
    case 1: s.word_count = QH_TRY(read_u32_value(value, summary_keys[1])); break;
    case 2: s.page_estimate = QH_TRY(read_f64_value(value, summary_keys[2])); break;
    default: s.character_count = QH_TRY(read_u32_value(value, summary_keys[3])); break;
    }
    return {};
}

// Reads the object form or the array form, both of which may be incomplete: [3, 120] sets
// scene_count and word_count and leaves the other two at their defaults. Unknown keys of an object
// are ignored, whereas a fifth array element is an error.
template <typename Json>
Result<DocumentSummary> summary_from(const Json& value) {
    DocumentSummary s;
    if (value.is_array()) {
        if (value.size() > 4)
            return AppError::invalid_input("invalid length " + std::to_string(value.size()) +
                                           ", expected fewer elements in array");
        for (std::size_t i = 0; i < value.size(); ++i) QH_TRY(set_summary_field(s, i, value[i]));
        return s;
    }
    if (!value.is_object())
        return AppError::invalid_input("invalid type: " + json_kind_text(value) +
                                       ", expected struct DocumentSummary");
    for (std::size_t i = 0; i < 4; ++i) {
        auto it = value.find(summary_keys[i]);
        if (it != value.end()) QH_TRY(set_summary_field(s, i, *it));
    }
    return s;
}

// Stricter than summary_from: all five fields are required, as an object or as an array of exactly
// five in the order of new_document_fields. Unknown object keys are ignored.
template <typename Json>
Result<NewDocument> new_document_from(const Json& value) {
    NewDocument doc;
    auto set_field = [&doc](std::size_t index, const Json& v) -> VoidResult {
        switch (index) {
        case 0: doc.key = QH_TRY(read_string_value(v, "key")); break;
        case 1: doc.title = QH_TRY(read_string_value(v, "title")); break;
        case 2: doc.content_json = QH_TRY(read_string_value(v, "contentJson")); break;
        case 3: doc.content_version = QH_TRY(read_u32_value(v, "contentVersion")); break;
        // The summary must be there but may itself be partial, so an empty object gives the
        // default summary.
        default: doc.summary = QH_TRY(summary_from(v)); break;
        }
        return {};
    };
    if (value.is_array()) {
        if (value.size() < 5)
            return AppError::invalid_input("invalid length " + std::to_string(value.size()) +
                                           ", expected struct NewDocument with 5 elements");
        if (value.size() > 5)
            return AppError::invalid_input("invalid length " + std::to_string(value.size()) +
                                           ", expected fewer elements in array");
        for (std::size_t i = 0; i < 5; ++i) QH_TRY(set_field(i, value[i]));
        return doc;
    }
    if (!value.is_object())
        return AppError::invalid_input("invalid type: " + json_kind_text(value) +
                                       ", expected struct NewDocument");
    // Goes by the field list, not by the order in the input: if both `title` and `summary` are
    // missing, the error names `title`.
    for (std::size_t i = 0; i < 5; ++i) {
        auto it = value.find(new_document_fields[i]);
        if (it == value.end())
            return AppError::invalid_input(std::string("missing field `") + new_document_fields[i] + "`");
        QH_TRY(set_field(i, *it));
    }
    return doc;
}

}  // namespace

// ---- Kinds ----

std::string_view project_kind_text(ProjectKind kind) { return project_kind_words[static_cast<std::size_t>(kind)]; }

// Compares exactly, so "Series" with a capital is no kind. The callers decide what error that
// becomes.
std::optional<ProjectKind> project_kind_from_text(std::string_view text) {
    for (std::size_t i = 0; i < 4; ++i)
        if (project_kind_words[i] == text) return static_cast<ProjectKind>(i);
    return std::nullopt;
}

bool is_series_kind(ProjectKind kind) { return kind == ProjectKind::Series || kind == ProjectKind::Miniseries; }

// The view points into the current row, so it is compared, or copied into the message, before the
// statement can move on.
Result<ProjectKind> read_project_kind_column(const Statement& row, int column) {
    std::string_view text = QH_TRY(row.column_text_view(column));
    auto kind = project_kind_from_text(text);
    if (!kind) return sqlite_error_to_app_error(unknown_project_kind + std::string(text));
    return *kind;
}

// Accepts a plain word or an object whose one key is the word and whose value is null: "series"
// and {"series": null} mean the same. {"series": 1} is refused as a wrong type, an unfamiliar word
// as an unknown variant.
Result<ProjectKind> read_project_kind(const nlohmann::json& value) {
    constexpr const char* expected = "expected one of `feature`, `short`, `series`, `miniseries`";
    std::string word;
    if (value.is_string()) {
        word = value.get<std::string>();
    } else if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) {
        word = value.begin().key();
    } else {
        return AppError::invalid_input("invalid type: " + json_kind_text(value) + ", " + expected);
    }
    auto kind = project_kind_from_text(word);
    if (!kind) return AppError::invalid_input("unknown variant `" + word + "`, " + expected);
    return *kind;
}

// The argument is ignored because one word covers the enum so far. A further kind needs a change
// here and in read_document_kind_column together.
std::string_view document_kind_text(DocumentKind) { return "screenplay"; }

Result<DocumentKind> read_document_kind_column(const Statement& row, int column) {
    std::string_view text = QH_TRY(row.column_text_view(column));
    if (text != "screenplay") return sqlite_error_to_app_error(unknown_document_kind + std::string(text));
    return DocumentKind::Screenplay;
}

// Reads all 64 bits before narrowing; a direct cast would turn -1 into 4294967295 and 4294967296
// into 0.
Result<std::uint32_t> read_u32_column(const Statement& row, int column) {
    std::int64_t value = QH_TRY(row.column_int64(column));
    if (value < 0 || value > 0xFFFFFFFFll)
        return sqlite_error_to_app_error("Wert " + std::to_string(value) + " in Spalte " + std::to_string(column) +
                                         " liegt außerhalb des Bereichs von u32");
    return static_cast<std::uint32_t>(value);
}

// ---- DocumentSummary ----

nlohmann::ordered_json document_summary_json(const DocumentSummary& s) {
    nlohmann::ordered_json out = reserved_object(4);
    add_member(out, "sceneCount", s.scene_count);
    add_member(out, "wordCount", s.word_count);
    // nlohmann writes NaN and infinity as null, which read_f64_value refuses, so the whole summary
    // would be lost on reading it back.
    add_member(out, "pageEstimate", std::isfinite(s.page_estimate) ? s.page_estimate : 0.0);
    add_member(out, "characterCount", s.character_count);
    return out;
}

// Appends to a writer that may already be inside a larger object. Keys, order and the replacement
// of non-finite estimates have to stay equal to document_summary_json, since both forms must give
// the same text.
void write_document_summary(JsonWriter& w, const DocumentSummary& s) {
    w.begin_object();
    w.member("sceneCount", s.scene_count);
    w.member("wordCount", s.word_count);
    w.member("pageEstimate", std::isfinite(s.page_estimate) ? s.page_estimate : 0.0);
    w.member("characterCount", s.character_count);
    w.end_object();
}

std::string serialize_document_summary(const DocumentSummary& s) {
    std::string out;
    // Keys and punctuation take 62 bytes, which leaves 34 for the four numbers before the string
    // has to grow.
    out.reserve(96);
    JsonWriter w(out);
    write_document_summary(w, s);
    return out;
}

// Never reports an error: text that is too deep, malformed, repeats a key or holds a wrong field
// gives the default summary. When the scan yields a result, the full parse is skipped.
DocumentSummary deserialize_document_summary(std::string_view text) {
    if (auto written = scan_document_summary(text)) return *written;
    // Has to come before the parse, so that a deeply nested text is not built into a tree first.
    if (json_too_deep(text)) return {};
    // nlohmann keeps the last of two equal keys; a stored summary with a repeated key of its
    // own object is refused, so the top-level keys are collected while parsing.
    std::unordered_set<std::string> keys;
    bool repeated = false;
    auto callback = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        // Depth 1 means the keys of the outermost object. {"wordCount":1,"wordCount":2} is caught,
        // while a repetition inside a nested value is let through.
        if (event == nlohmann::json::parse_event_t::key && depth == 1 && parsed.is_string())
            if (!keys.insert(parsed.get<std::string>()).second) repeated = true;
        // The callback only watches; returning false would make the parser drop the value.
        return true;
    };
    // Without exceptions a syntax error comes back as a discarded value. `repeated` is final only
    // once this call has returned.
    nlohmann::json value = nlohmann::json::parse(text.begin(), text.end(), callback, /*allow_exceptions=*/false);
    if (value.is_discarded() || repeated) return {};
    auto summary = summary_from(value);
    // One wrong field discards the whole summary, including the fields already read.
    if (!summary.ok()) return {};
    return summary.value();
}

// Unlike deserialize_document_summary, these hand the error to the caller.
Result<DocumentSummary> document_summary_from_value(const nlohmann::json& value) { return summary_from(value); }
Result<DocumentSummary> document_summary_from_value(const nlohmann::ordered_json& value) { return summary_from(value); }

// Adds so that a running total stays a finite number: NaN counts as 0, and one unusable estimate
// does not spoil the sum.
double add_page_estimates(double a, double b) {
    if (std::isnan(a)) a = 0.0;
    if (std::isnan(b)) b = 0.0;
    double sum = a + b;
    if (std::isnan(sum)) return 0.0;  // +max + -max cannot happen after clamping, but stay safe
    // Overflow saturates: DBL_MAX + DBL_MAX is infinity and comes back as DBL_MAX.
    if (sum > DBL_MAX) return DBL_MAX;
    if (sum < -DBL_MAX) return -DBL_MAX;
    return sum;
}

// ---- NewDocument ----

Result<NewDocument> deserialize_new_document(const nlohmann::json& value) { return new_document_from(value); }
Result<NewDocument> deserialize_new_document(const nlohmann::ordered_json& value) { return new_document_from(value); }

// ---- Rows ----

Result<ProjectRow> read_project_row(Connection& conn) {
    // The column numbers below follow this list; a column inserted in the middle shifts those
    // after it.
    Statement stmt = QH_TRY(conn.prepare(
        "SELECT id, title, kind, logline, primary_document_id, created_at, updated_at FROM project LIMIT 1"));
    // No row means a file without project data, which is an error and not an empty project.
    if (!QH_TRY(stmt.step())) return AppError::invalid_project_file(project_data_missing);
    ProjectRow row;
    row.id = QH_TRY(stmt.column_text(0));
    row.title = QH_TRY(stmt.column_text(1));
    row.kind = QH_TRY(read_project_kind_column(stmt, 2));
    row.logline = QH_TRY(stmt.column_text(3));
    row.primary_document_id = QH_TRY(stmt.column_optional_text(4));
    row.created_at = QH_TRY(stmt.column_int64(5));
    row.updated_at = QH_TRY(stmt.column_int64(6));
    return row;
}

// An empty optional says that the project has no link row; a failing query stays an error, so the
// two cannot be confused.
Result<std::optional<std::string>> read_cloud_owner(Connection& conn) {
    Statement stmt = QH_TRY(conn.prepare("SELECT owner_id FROM cloud_link WHERE id = 1"));
    if (!QH_TRY(stmt.step())) return std::optional<std::string>();
    return std::optional<std::string>(QH_TRY(stmt.column_text(0)));
}

// Expects id, kind, title, revision, updated_at and summary in this order, with the rowid as an
// optional seventh column. An unknown kind fails the row, a damaged summary does not.
Result<StructureDocument> read_structure_document_row(const Statement& row) {
    StructureDocument doc;
    doc.id = QH_TRY(row.column_text(0));
    doc.kind = QH_TRY(read_document_kind_column(row, 1));
    doc.title = QH_TRY(row.column_text(2));
    doc.revision = QH_TRY(row.column_int64(3));
    doc.updated_at = QH_TRY(row.column_int64(4));
    doc.summary = deserialize_document_summary(QH_TRY(row.column_text_view(5)));
    // Queries that do not select the rowid leave the field at its default.
    if (row.column_count() > 6) doc.rowid = QH_TRY(row.column_int64(6));
    return doc;
}

// Expects id, number and title. The number passes the u32 range check, so a negative one fails the
// row.
Result<StructureSeason> read_season_row(const Statement& row) {
    StructureSeason season;
    season.id = QH_TRY(row.column_text(0));
    season.number = QH_TRY(read_u32_column(row, 1));
    season.title = QH_TRY(row.column_text(2));
    return season;
}

// Expects id, season, title, document and time of trashing. Picking the trashed episodes is up to
// the query; nothing here checks it.
Result<TrashedEpisode> read_trash_row(const Statement& row) {
    TrashedEpisode episode;
    episode.id = QH_TRY(row.column_text(0));
    episode.season_id = QH_TRY(row.column_text(1));
    episode.title = QH_TRY(row.column_text(2));
    episode.document_id = QH_TRY(row.column_text(3));
    episode.trashed_at = QH_TRY(row.column_int64(4));
    return episode;
}

}  // namespace qh::storage
