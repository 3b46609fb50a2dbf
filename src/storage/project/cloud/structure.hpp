// The structure of a cloud project as the project file and the service agree on it, and the
// documents that travel with it: the records, their two readers (a parsed argument value, and
// the stored text of `cloud_base`), the compact writer, and the limits every incoming structure
// meets before it is stored or applied.
//
// Both readers stand on one field table per record: a record is an object (keys in any order,
// unknown keys skipped whatever they hold, the required members tested in declared order when
// the object ends) or an array of the members in declared order. An argument has been parsed by
// the transport before (a key given twice counts once, with its last value); the stored text is
// read member by member, so there a declared key given twice refuses the record.
// Pure; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/result.hpp"
#include "storage/project_rows.hpp"

namespace qh::storage::cloud {

inline constexpr const char* cloud_log_target = "app_lib::storage::project::cloud";

inline constexpr std::size_t cloud_list_limit = 10000;
inline constexpr std::size_t cloud_title_limit = 200;
inline constexpr std::size_t cloud_logline_limit = 2000;
// Arrays and objects nested deeper than this refuse a stored text.
inline constexpr std::size_t cloud_text_max_depth = 128;

inline constexpr std::string_view structure_too_large_text = "Die Projektstruktur ist zu groß.";
inline constexpr std::string_view cloud_title_invalid_text = "Der Projekttitel aus der Cloud ist ungültig.";
inline constexpr std::string_view cloud_logline_too_long_text = "Die Logline aus der Cloud ist zu lang.";
inline constexpr std::string_view not_cloud_project_text = "Das Projekt ist kein Cloud-Projekt.";
inline constexpr std::string_view cloud_kind_mismatch_text = "Die Projektart aus der Cloud passt nicht zum Projekt.";

struct CloudDocumentEntry {
    std::string id;
    std::string title;
    bool deleted {false};
    bool operator==(const CloudDocumentEntry&) const = default;
};

struct CloudSeason {
    std::string id;
    std::uint32_t number {0};
    std::string title;
    std::int64_t position {0};
    bool operator==(const CloudSeason&) const = default;
};

struct CloudEpisode {
    std::string id;
    std::string season_id;
    std::uint32_t number {0};
    std::string title;
    std::string document_id;
    std::int64_t position {0};
    std::optional<std::int64_t> trashed_at;
    bool deleted {false};
    bool operator==(const CloudEpisode&) const = default;
};

struct CloudDraft {
    std::string document_id;
    std::string anchor_id;
    std::string name;
    bool operator==(const CloudDraft&) const = default;
};

struct CloudMainDraft {
    std::string anchor_id;
    std::string document_id;
    bool operator==(const CloudMainDraft&) const = default;
};

struct CloudStructure {
    std::string title;
    std::string logline;
    ProjectKind kind {ProjectKind::Feature};
    std::optional<std::string> primary_document_id;
    std::vector<CloudDocumentEntry> documents;
    std::vector<CloudSeason> seasons;
    std::vector<CloudEpisode> episodes;
    std::vector<CloudDraft> drafts;
    std::vector<CloudMainDraft> main_drafts;
    bool operator==(const CloudStructure&) const = default;
};

// The content of one document sent with a structure; its forms are tested by
// `check_incoming_documents`, not by the reader.
struct IncomingDocument {
    std::string id;
    std::string state;  // standard padded base64 of the Yjs state
    std::string content_json;
    std::uint32_t content_version {0};
    DocumentSummary summary;
};

struct CloudBaseInput {
    std::string project_id;
    CloudStructure structure;
};

struct ApplyStructureInput {
    std::string project_id;
    CloudStructure structure;
    std::vector<IncomingDocument> documents;
};

// ---- Readers: a failure is InvalidInput with the reader's description ----

Result<CloudStructure> deserialize_cloud_structure_value(const nlohmann::json& value);
// The stored text: one value with white space around it, nested at most 128 deep, strings
// without lone surrogates, no declared key twice ("duplicate field `k`").
Result<CloudStructure> read_cloud_structure_text(std::string_view text);
// A JSON array of `IncomingDocument` records ("struct IncomingDocument", five members).
Result<std::vector<IncomingDocument>> deserialize_incoming_documents_value(const nlohmann::json& value);
// {projectId, structure} or the array of these two ("struct CloudBaseInput").
Result<CloudBaseInput> deserialize_cloud_base_input(const nlohmann::json& value);
// {projectId, structure, documents} or the array of these three ("struct ApplyStructureInput").
Result<ApplyStructureInput> deserialize_apply_structure_input(const nlohmann::json& value);

// ---- Writer ----

// Compact JSON, keys in declared order; `primaryDocumentId`, `trashedAt` and `deleted` always
// written, `drafts` and `mainDrafts` only when not empty, `kind` as its name.
std::string serialize_cloud_structure(const CloudStructure& structure);

// ---- Limits ----

// InvalidInput, in this order: a list over 10000 entries (drafts not counted), a trimmed title
// empty or over 200 characters, a trimmed logline over 2000, a present primary document id that
// is not canonical ("Ungültige ID: …"). Nothing is changed.
VoidResult check_cloud_structure(const CloudStructure& structure);

}  // namespace qh::storage::cloud
