#include "commands/library.hpp"

#include <cmath>
#include <filesystem>
#include <vector>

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
    auto library = QH_TRY(state::lock_library(state));
    std::vector<storage::LibraryProject> rows;
    {
        storage::Statement stmt = QH_TRY(library->prepare(std::string("SELECT ") + storage::library_project_columns +
                                                 " FROM projects ORDER BY COALESCE(last_opened_at, updated_at) DESC, "
                                                 "rowid DESC"));
        while (QH_TRY(stmt.step())) rows.push_back(QH_TRY(storage::library_project_from_row(stmt)));
    }
    // One read of the folder answers for every row; without it, each file is looked at.
    const auto present = storage::present_project_files(state.paths.projects_dir);
    auto missing = [&](const std::string& file_name) {
        // A name that is not a plain file name of the projects folder never counts as present.
        if (!storage::is_plain_file_name(file_name)) return true;
        return present ? !present->contains(file_name) : file_missing(state.paths.projects_dir / file_name);
    };
    nlohmann::ordered_json out = reserved_array(rows.size());
    for (auto& p : rows) {
        nlohmann::ordered_json entry = reserved_object(9);
        const bool gone = missing(p.file_name);
        add_member(entry, "id", std::move(p.id));
        add_member(entry, "title", std::move(p.title));
        add_member(entry, "kind", std::string(storage::project_kind_text(p.kind)));
        add_member(entry, "createdAt", p.created_at);
        add_member(entry, "updatedAt", p.updated_at);
        add_member(entry, "lastOpenedAt", p.last_opened_at ? nlohmann::ordered_json(*p.last_opened_at) : nullptr);
        add_member(entry, "stats", stats_json(std::move(p.stats)));
        add_member(entry, "missing", gone);
        add_member(entry, "cloudOwnerId",
                   p.cloud_owner_id ? nlohmann::ordered_json(std::move(*p.cloud_owner_id)) : nullptr);
        out.push_back(std::move(entry));
    }
    return out;
}

void register_library_commands(CommandTable& table) {
    table.add("library_list_projects", CommandKind::Blocking, library_list_projects, arg::state());
}

}  // namespace qh::commands
