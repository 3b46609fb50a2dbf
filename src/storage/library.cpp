#include "storage/library.hpp"

#include <cmath>
#include <limits>
#include <set>

#include <nlohmann/json.hpp>

#include "lib/log.hpp"
#include "lib/utf8.hpp"

namespace qh::storage {

namespace {

constexpr std::uint32_t count_max = 4294967295u;
constexpr const char* log_target = "app_lib::state";

std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) {
    std::uint64_t sum = static_cast<std::uint64_t>(a) + b;
    return sum > count_max ? count_max : static_cast<std::uint32_t>(sum);
}

struct StatsFault {};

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

double read_number(const nlohmann::json& v) {
    if (!v.is_number()) throw StatsFault {};
    return sanitize_page_estimate(v.get<double>());
}

std::optional<std::string> read_optional_text(const nlohmann::json& v) {
    if (v.is_null()) return std::nullopt;
    if (!v.is_string()) throw StatsFault {};
    return v.get<std::string>();
}

}  // namespace

double sanitize_page_estimate(double value) {
    if (std::isnan(value) || value < 0.0) return 0.0;
    if (std::isinf(value)) return std::numeric_limits<double>::max();
    return value;
}

bool is_plain_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return false;
    return is_valid_utf8(name);
}

std::string serialize_project_stats(const ProjectStats& stats) {
    nlohmann::ordered_json j;
    j["documentCount"] = stats.document_count;
    j["sceneCount"] = stats.scene_count;
    j["wordCount"] = stats.word_count;
    j["pageEstimate"] = sanitize_page_estimate(stats.page_estimate);
    j["lastEditedDocumentId"] = stats.last_edited_document_id ? nlohmann::ordered_json(*stats.last_edited_document_id) : nullptr;
    j["lastEditedDocumentTitle"] = stats.last_edited_document_title ? nlohmann::ordered_json(*stats.last_edited_document_title) : nullptr;
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

ProjectStats deserialize_project_stats(std::string_view text) {
    bool duplicate = false;
    std::set<std::string> top_keys;
    auto watch = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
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
                if (key == "documentCount") stats.document_count = read_count(member);
                else if (key == "sceneCount") stats.scene_count = read_count(member);
                else if (key == "wordCount") stats.word_count = read_count(member);
                else if (key == "pageEstimate") stats.page_estimate = read_number(member);
                else if (key == "lastEditedDocumentId") stats.last_edited_document_id = read_optional_text(member);
                else if (key == "lastEditedDocumentTitle") stats.last_edited_document_title = read_optional_text(member);
            }
        } else if (value.is_array()) {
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

Result<LibraryProject> library_project_from_row(const Statement& row) {
    LibraryProject p;
    p.id = QH_TRY(row.column_text(0));
    p.title = QH_TRY(row.column_text(1));
    p.kind = QH_TRY(read_project_kind_column(row, 2));
    p.file_name = QH_TRY(row.column_text(3));
    p.created_at = QH_TRY(row.column_int64(4));
    p.updated_at = QH_TRY(row.column_int64(5));
    p.last_opened_at = QH_TRY(row.column_optional_int64(6));
    p.stats = deserialize_project_stats(QH_TRY(row.column_text(7)));
    p.cloud_owner_id = QH_TRY(row.column_optional_text(8));
    return p;
}

Result<std::optional<LibraryProject>> library_get_project(Connection& index, std::string_view project_id) {
    Statement stmt = QH_TRY(index.prepare(std::string("SELECT ") + library_project_columns + " FROM projects WHERE id = ?1"));
    QH_TRY(stmt.bind(1, project_id));
    if (!QH_TRY(stmt.step())) return std::optional<LibraryProject>();
    return std::optional<LibraryProject>(QH_TRY(library_project_from_row(stmt)));
}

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

Result<ProjectStats> document_summaries(Connection& project_conn) {
    Statement stmt = QH_TRY(project_conn.prepare(
        "SELECT id, title, summary_json FROM documents WHERE id NOT IN (SELECT document_id FROM episodes WHERE "
        "trashed_at IS NOT NULL) AND id NOT IN (SELECT document_id FROM drafts WHERE document_id NOT IN (SELECT "
        "document_id FROM episodes) AND document_id NOT IN (SELECT primary_document_id FROM project WHERE "
        "primary_document_id IS NOT NULL)) ORDER BY updated_at DESC, rowid ASC"));
    ProjectStats stats;
    bool first = true;
    double pages = 0.0;
    while (QH_TRY(stmt.step())) {
        DocumentSummary summary = deserialize_document_summary(QH_TRY(stmt.column_text(2)));
        stats.document_count = saturating_add(stats.document_count, 1);
        stats.scene_count = saturating_add(stats.scene_count, summary.scene_count);
        stats.word_count = saturating_add(stats.word_count, summary.word_count);
        pages = sanitize_page_estimate(pages + sanitize_page_estimate(summary.page_estimate));
        if (first) {
            stats.last_edited_document_id = QH_TRY(stmt.column_text(0));
            stats.last_edited_document_title = QH_TRY(stmt.column_text(1));
            first = false;
        }
    }
    stats.page_estimate = pages;
    return stats;
}

VoidResult touch_project(Connection& project_conn, std::int64_t time_ms) {
    Statement stmt = QH_TRY(project_conn.prepare("UPDATE project SET updated_at = ?1"));
    QH_TRY(stmt.bind(1, time_ms));
    return stmt.run();
}

namespace {

VoidResult refresh_or_fail(state::AppState& state, Connection& project_conn, std::string_view file_name,
                           std::optional<std::int64_t> last_opened_at) {
    ProjectRow row = QH_TRY(read_project_row(project_conn));
    ProjectStats stats = QH_TRY(document_summaries(project_conn));
    std::optional<std::string> owner = QH_TRY(read_cloud_owner(project_conn));
    LibraryProject entry {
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
    auto index = QH_TRY(state::lock_library(state));
    return library_upsert_project(*index, entry);
}

}  // namespace

void refresh_library_entry(state::AppState& state, Connection& project_conn, std::string_view file_name,
                           std::optional<std::int64_t> last_opened_at) {
    auto result = refresh_or_fail(state, project_conn, file_name, last_opened_at);
    if (!result.ok()) log_warn(log_target, library_refresh_failed_prefix + display_app_error(result.error()));
}

}  // namespace qh::storage
