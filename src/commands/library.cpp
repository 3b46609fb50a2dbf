#include "commands/library.hpp"

#include <cmath>
#include <filesystem>
#include <string_view>

#include "commands/mod.hpp"
#include "lib/json_build.hpp"
#include "storage/library.hpp"
#include "storage/project_files.hpp"

namespace qh::commands {

namespace {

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

// A regular file (also through a link) is there; anything else, or no answer, is missing.
bool file_missing(const std::filesystem::path& path) {
    std::error_code ec;
    auto status = std::filesystem::status(path, ec);
    return ec || !std::filesystem::is_regular_file(status);
}

}  // namespace

Result<nlohmann::ordered_json> library_list_projects(state::AppState& state) {
    using nlohmann::ordered_json;
    // One read of the folder answers for every row; without it, each file is looked at.
    const auto present = storage::present_project_files(state.paths.projects_dir);
    auto missing = [&](std::string_view file_name) {
        // A name that is not a plain file name of the projects folder never counts as present.
        if (present) return !present->contains(file_name) || !storage::is_plain_file_name(file_name);
        return !storage::is_plain_file_name(file_name) || file_missing(state.paths.projects_dir / file_name);
    };
    auto library = QH_TRY(state::lock_library(state));
    storage::Statement stmt = QH_TRY(library->prepare(std::string("SELECT ") + storage::library_project_columns +
                                                      " FROM projects ORDER BY COALESCE(last_opened_at, updated_at) "
                                                      "DESC, rowid DESC"));
    // Each row goes into the answer as it is read, in the columns' order (library_project_from_row's).
    ordered_json out = ordered_json::array();
    while (QH_TRY(stmt.step())) {
        ordered_json entry = reserved_object(9);
        add_member(entry, "id", QH_TRY(stmt.column_text(0)));
        add_member(entry, "title", QH_TRY(stmt.column_text(1)));
        add_member(entry, "kind", std::string(storage::project_kind_text(QH_TRY(storage::read_project_kind_column(stmt, 2)))));
        const bool gone = missing(QH_TRY(stmt.column_text_view(3)));
        add_member(entry, "createdAt", QH_TRY(stmt.column_int64(4)));
        add_member(entry, "updatedAt", QH_TRY(stmt.column_int64(5)));
        auto last_opened_at = QH_TRY(stmt.column_optional_int64(6));
        add_member(entry, "lastOpenedAt", last_opened_at ? ordered_json(*last_opened_at) : nullptr);
        add_member(entry, "stats", stats_json(storage::deserialize_project_stats(QH_TRY(stmt.column_text_view(7)))));
        add_member(entry, "missing", gone);
        auto owner = QH_TRY(stmt.column_optional_text(8));
        add_member(entry, "cloudOwnerId", owner ? ordered_json(std::move(*owner)) : nullptr);
        out.push_back(std::move(entry));
    }
    return out;
}

void register_library_commands(CommandTable& table) {
    table.add("library_list_projects", CommandKind::Blocking, library_list_projects, arg::state());
}

}  // namespace qh::commands
