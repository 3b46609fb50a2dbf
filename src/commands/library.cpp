#include "commands/library.hpp"

#include <cmath>
#include <filesystem>
#include <optional>
#include <string_view>

#include "commands/mod.hpp"
#include "lib/json_build.hpp"
#include "lib/json_write.hpp"
#include "storage/library.hpp"
#include "storage/project_files.hpp"

namespace qh::commands {

namespace {

// One row of the listing as read; its texts point into the statement's current row.
struct ListedRow {
    std::string_view id;
    std::string_view title;
    storage::ProjectKind kind {storage::ProjectKind::Feature};
    bool missing {false};
    std::int64_t created_at {0};
    std::int64_t updated_at {0};
    std::optional<std::int64_t> last_opened_at;
    storage::ProjectStats stats;
    std::optional<std::string_view> cloud_owner_id;
};

constexpr std::size_t listed_row_bytes = 384;

// A regular file (also through a link) is there; anything else, or no answer, is missing.
bool file_missing(const std::filesystem::path& path) {
    std::error_code ec;
    auto status = std::filesystem::status(path, ec);
    return ec || !std::filesystem::is_regular_file(status);
}

// Steps the listing's query under "Bibliothek" and hands every row to `emit`, in order; first
// `expect` hears how many rows the projects folder suggests (its file count, else 0).
template <typename Expect, typename Emit>
VoidResult each_listed_row(state::AppState& state, Expect&& expect, Emit&& emit) {
    // One read of the folder answers for every row; without it, each file is looked at.
    const auto present = storage::present_project_files(state.paths.projects_dir);
    expect(present ? present->size() : 0);
    auto missing = [&](std::string_view file_name) {
        // A name that is not a plain file name of the projects folder never counts as present.
        if (present) return !present->contains(file_name) || !storage::is_plain_file_name(file_name);
        return !storage::is_plain_file_name(file_name) || file_missing(state.paths.projects_dir / file_name);
    };
    auto library = QH_TRY(state::lock_library(state));
    storage::Statement stmt = QH_TRY(library->prepare(std::string("SELECT ") + storage::library_project_columns +
                                                      " FROM projects ORDER BY COALESCE(last_opened_at, updated_at) "
                                                      "DESC, rowid DESC"));
    while (QH_TRY(stmt.step())) {
        ListedRow row;
        row.id = QH_TRY(stmt.column_text_view(0));
        row.title = QH_TRY(stmt.column_text_view(1));
        row.kind = QH_TRY(storage::read_project_kind_column(stmt, 2));
        row.missing = missing(QH_TRY(stmt.column_text_view(3)));
        row.created_at = QH_TRY(stmt.column_int64(4));
        row.updated_at = QH_TRY(stmt.column_int64(5));
        row.last_opened_at = QH_TRY(stmt.column_optional_int64(6));
        row.stats = storage::deserialize_project_stats(QH_TRY(stmt.column_text_view(7)));
        if (!stmt.is_null(8)) row.cloud_owner_id = QH_TRY(stmt.column_text_view(8));
        emit(row);
    }
    return {};
}

nlohmann::ordered_json stats_json(storage::ProjectStats&& s) {
    using nlohmann::ordered_json;
    auto optional_text = [](std::optional<std::string>& v) { return v ? ordered_json(std::move(*v)) : ordered_json(nullptr); };
    ordered_json out = reserved_object(6);
    add_member(out, "documentCount", s.document_count);
    add_member(out, "sceneCount", s.scene_count);
    add_member(out, "wordCount", s.word_count);
    add_member(out, "pageEstimate", storage::sanitize_page_estimate(s.page_estimate));
    add_member(out, "lastEditedDocumentId", optional_text(s.last_edited_document_id));
    add_member(out, "lastEditedDocumentTitle", optional_text(s.last_edited_document_title));
    return out;
}

}  // namespace

Result<nlohmann::ordered_json> library_list_projects(state::AppState& state) {
    using nlohmann::ordered_json;
    ordered_json out = ordered_json::array();
    auto expect = [&](std::size_t rows) { out.get_ref<ordered_json::array_t&>().reserve(rows); };
    QH_TRY(each_listed_row(state, expect, [&](ListedRow& row) {
        ordered_json entry = reserved_object(9);
        add_member(entry, "id", std::string(row.id));
        add_member(entry, "title", std::string(row.title));
        add_member(entry, "kind", std::string(storage::project_kind_text(row.kind)));
        add_member(entry, "createdAt", row.created_at);
        add_member(entry, "updatedAt", row.updated_at);
        add_member(entry, "lastOpenedAt", row.last_opened_at ? ordered_json(*row.last_opened_at) : nullptr);
        add_member(entry, "stats", stats_json(std::move(row.stats)));
        add_member(entry, "missing", row.missing);
        add_member(entry, "cloudOwnerId", row.cloud_owner_id ? ordered_json(std::string(*row.cloud_owner_id)) : nullptr);
        out.push_back(std::move(entry));
    }));
    return out;
}

CommandResult library_list_projects_text(state::AppState& state) {
    // About 330 bytes a project with its statistics; a longer title only grows the text once more.
    std::string out;
    auto expect = [&](std::size_t rows) { out.reserve(2 + rows * listed_row_bytes); };
    JsonWriter w(out);
    w.begin_array();
    QH_TRY(each_listed_row(state, expect, [&](const ListedRow& row) {
        w.begin_object();
        w.member("id", row.id);
        w.member("title", row.title);
        w.member("kind", storage::project_kind_text(row.kind));
        w.member("createdAt", row.created_at);
        w.member("updatedAt", row.updated_at);
        w.name("lastOpenedAt");
        if (row.last_opened_at) w.integer(*row.last_opened_at);
        else w.null();
        w.name("stats");
        storage::write_project_stats(w, row.stats);
        w.member("missing", row.missing);
        w.name("cloudOwnerId");
        if (row.cloud_owner_id) w.string(*row.cloud_owner_id);
        else w.null();
        w.end_object();
    }));
    w.end_array();
    return CommandResult::text(std::move(out));
}

void register_library_commands(CommandTable& table) {
    table.add("library_list_projects", CommandKind::Blocking, library_list_projects_text, arg::state());
}

}  // namespace qh::commands
