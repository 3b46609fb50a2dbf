#include "commands/library.hpp"

#include <cmath>
#include <filesystem>
#include <vector>

#include "commands/mod.hpp"
#include "storage/library.hpp"

namespace qh::commands {

namespace {

nlohmann::ordered_json stats_json(const storage::ProjectStats& s) {
    using nlohmann::ordered_json;
    auto optional_text = [](const std::optional<std::string>& v) { return v ? ordered_json(*v) : ordered_json(nullptr); };
    ordered_json out = ordered_json::object();
    out["documentCount"] = s.document_count;
    out["sceneCount"] = s.scene_count;
    out["wordCount"] = s.word_count;
    out["pageEstimate"] = storage::sanitize_page_estimate(s.page_estimate);
    out["lastEditedDocumentId"] = optional_text(s.last_edited_document_id);
    out["lastEditedDocumentTitle"] = optional_text(s.last_edited_document_title);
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
    auto library = QH_TRY(state::lock_library(state));
    std::vector<storage::LibraryProject> rows;
    {
        storage::Statement stmt = QH_TRY(library->prepare(std::string("SELECT ") + storage::library_project_columns +
                                                 " FROM projects ORDER BY COALESCE(last_opened_at, updated_at) DESC, "
                                                 "rowid DESC"));
        while (QH_TRY(stmt.step())) rows.push_back(QH_TRY(storage::library_project_from_row(stmt)));
    }
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& p : rows) {
        nlohmann::ordered_json entry = nlohmann::ordered_json::object();
        entry["id"] = p.id;
        entry["title"] = p.title;
        entry["kind"] = std::string(storage::project_kind_text(p.kind));
        entry["createdAt"] = p.created_at;
        entry["updatedAt"] = p.updated_at;
        entry["lastOpenedAt"] = p.last_opened_at ? nlohmann::ordered_json(*p.last_opened_at) : nullptr;
        entry["stats"] = stats_json(p.stats);
        // A name that is not a plain file name of the projects folder never counts as present.
        entry["missing"] = !storage::is_plain_file_name(p.file_name) || file_missing(state.paths.projects_dir / p.file_name);
        entry["cloudOwnerId"] = p.cloud_owner_id ? nlohmann::ordered_json(*p.cloud_owner_id) : nullptr;
        out.push_back(std::move(entry));
    }
    return out;
}

void register_library_commands(CommandTable& table) {
    table.add("library_list_projects", CommandKind::Blocking, library_list_projects, arg::state());
}

}  // namespace qh::commands
