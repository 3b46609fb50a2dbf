/*
 * Sets up library indexes on disk and fills them with projects through the application's own input
 * reader and creation command. The film and series builders only assemble input JSON, and one
 * shared helper parses it and creates the project. A failed index set-up throws, while a failed
 * creation is recorded as a test failure and returns a null JSON value.
 */
#include "support/library_builder.hpp"

#include <stdexcept>

#include <gtest/gtest.h>

#include "commands/project.hpp"
#include "storage/migrations.hpp"

namespace qh::test {

using namespace qh::storage;
using state::AppState;

namespace {

void must(const VoidResult& r) {
    if (!r.ok()) throw std::runtime_error(debug_app_error(r.error()));
}

// ADD_FAILURE does not stop the test, so a caller may go on with the null value returned here.
nlohmann::ordered_json create(AppState& state, const nlohmann::json& input) {
    auto parsed = commands::read_create_project_input(input);
    if (!parsed.ok()) {
        ADD_FAILURE() << parsed.error().message();
        return {};
    }
    auto created = commands::project_create(state, *parsed);
    if (!created.ok()) {
        ADD_FAILURE() << debug_app_error(created.error());
        return {};
    }
    return std::move(created).value();
}

}  // namespace

Connection make_library_index(const std::filesystem::path& path) {
    auto opened = open_connection(path.string(), open_read_write | open_create | open_no_mutex);
    if (!opened.ok()) throw std::runtime_error(debug_app_error(opened.error()));
    Connection conn = std::move(opened).value();
    must(write_application_id(conn, library_application_id));
    must(run_migrations(conn, SchemaKind::Library, path, path.parent_path() / "backups", 1));
    return conn;
}

std::shared_ptr<AppState> make_library_state(const std::filesystem::path& library_dir, const std::string& version) {
    state::LibraryPaths paths = state::library_paths(library_dir);
    // Comes before the index is opened, because make_library_index does not itself create the
    // folder for its path.
    std::filesystem::create_directories(paths.projects_dir);
    return std::make_shared<AppState>(paths, version, make_library_index(paths.database_file), false);
}

nlohmann::json new_document(const std::string& key, const std::string& title, const std::string& content) {
    return {{"key", key}, {"title", title}, {"contentJson", content}, {"contentVersion", 1},
            {"summary", {{"sceneCount", 1}, {"wordCount", 10}, {"pageEstimate", 0.5}, {"characterCount", 2}}}};
}

// The braces around the single document make an array of one, since its element is an object and
// not a name and value pair.
nlohmann::ordered_json create_film(AppState& state, const std::string& title) {
    return create(state, {{"title", title}, {"kind", "feature"}, {"logline", ""},
                          {"documents", {new_document("main", title)}},
                          {"structure", {{"type", "film"}, {"documentKey", "main"}}}});
}

// Documents form one flat list and episodes point into it by key: {2, 1} gives s1e1, s1e2 and
// s2e1. A count of 0 gives a season with an empty episode list.
nlohmann::ordered_json create_series(AppState& state, const std::vector<int>& episodes_per_season,
                                     const std::string& kind) {
    // An explicit array, because a default JSON value would stay null if nothing were added.
    nlohmann::json documents = nlohmann::json::array();
    nlohmann::json seasons = nlohmann::json::array();
    for (std::size_t s = 0; s < episodes_per_season.size(); ++s) {
        nlohmann::json episodes = nlohmann::json::array();
        for (int e = 0; e < episodes_per_season[s]; ++e) {
            std::string key = "s" + std::to_string(s + 1) + "e" + std::to_string(e + 1);
            documents.push_back(new_document(key, "Folge " + key));
            episodes.push_back({{"number", e + 1}, {"title", "Folge " + key}, {"documentKey", key}});
        }
        seasons.push_back({{"number", s + 1}, {"title", ""}, {"episodes", episodes}});
    }
    return create(state, {{"title", "Serie"}, {"kind", kind}, {"logline", "Eine Serie"}, {"documents", documents},
                          {"structure", {{"type", "series"}, {"seasons", seasons}}}});
}

}  // namespace qh::test
