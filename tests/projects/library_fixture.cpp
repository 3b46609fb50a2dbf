#include <gtest/gtest.h>

#include "projects/library_fixture.hpp"

#include "commands/project.hpp"
#include "storage/migrations.hpp"

namespace qh::test {

TestLibrary::TestLibrary() : dir("qh-projects") {
    state::LibraryPaths paths = state::library_paths(dir.path());
    std::filesystem::create_directories(paths.projects_dir);
    auto index = storage::open_connection(paths.database_file.string(), storage::open_read_write | storage::open_create | storage::open_no_mutex);
    if (!index.ok()) throw std::runtime_error(index.error().message());
    auto migrated = storage::run_migrations(*index, storage::SchemaKind::Library, paths.database_file, paths.backups_dir, 1);
    if (!migrated.ok()) throw std::runtime_error(migrated.error().message());
    state = std::make_unique<state::AppState>(paths, "0.0.0-test", std::move(index).value(), false);
}

nlohmann::json new_document(const std::string& key, const std::string& title, const std::string& content) {
    return {{"key", key}, {"title", title}, {"contentJson", content}, {"contentVersion", 1},
            {"summary", {{"sceneCount", 1}, {"wordCount", 10}, {"pageEstimate", 0.5}, {"characterCount", 2}}}};
}

nlohmann::ordered_json TestLibrary::create_film(const std::string& title) {
    nlohmann::json input = {{"title", title}, {"kind", "feature"}, {"logline", ""},
                            {"documents", {new_document("main", title)}},
                            {"structure", {{"type", "film"}, {"documentKey", "main"}}}};
    auto parsed = commands::read_create_project_input(input);
    if (!parsed.ok()) { ADD_FAILURE() << parsed.error().message(); return {}; }
    return expect_ok(commands::project_create(*state, *parsed));
}

nlohmann::ordered_json TestLibrary::create_series(const std::vector<int>& episodes_per_season, const std::string& kind) {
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
    nlohmann::json input = {{"title", "Serie"}, {"kind", kind}, {"logline", "Eine Serie"}, {"documents", documents},
                            {"structure", {{"type", "series"}, {"seasons", seasons}}}};
    auto parsed = commands::read_create_project_input(input);
    if (!parsed.ok()) { ADD_FAILURE() << parsed.error().message(); return {}; }
    return expect_ok(commands::project_create(*state, *parsed));
}

std::filesystem::path TestLibrary::file_of(const std::string& project_id) const {
    return state->paths.projects_dir / (project_id + ".quillhaven");
}

namespace {
storage::Connection open_read(const std::filesystem::path& file) {
    auto conn = storage::open_connection(file.string(), storage::open_read_write | storage::open_no_mutex);
    if (!conn.ok()) throw std::runtime_error(conn.error().message());
    return std::move(conn).value();
}

std::vector<std::string> all_rows(storage::Connection& conn, const std::string& sql) {
    std::vector<std::string> out;
    auto stmt = conn.prepare(sql);
    if (!stmt.ok()) { ADD_FAILURE() << sql << ": " << stmt.error().message(); return out; }
    for (;;) {
        auto row = stmt->step();
        if (!row.ok()) { ADD_FAILURE() << row.error().message(); break; }
        if (!*row) break;
        std::string line;
        for (int c = 0; c < stmt->column_count(); ++c) {
            if (c) line += "|";
            if (stmt->is_null(c)) { line += "NULL"; continue; }
            auto text = stmt->column_text(c);
            if (text.ok()) { line += *text; continue; }
            auto n = stmt->column_int64(c);
            line += n.ok() ? std::to_string(*n) : std::string("?");
        }
        out.push_back(line);
    }
    return out;
}
}  // namespace

std::string TestLibrary::query(const std::string& project_id, const std::string& sql) const {
    storage::Connection conn = open_read(file_of(project_id));
    auto r = all_rows(conn, sql);
    return r.empty() ? std::string("<none>") : r.front();
}

std::vector<std::string> TestLibrary::rows(const std::string& project_id, const std::string& sql) const {
    storage::Connection conn = open_read(file_of(project_id));
    return all_rows(conn, sql);
}

void TestLibrary::exec(const std::string& project_id, const std::string& sql) const {
    storage::Connection conn = open_read(file_of(project_id));
    auto r = conn.exec(sql);
    if (!r.ok()) ADD_FAILURE() << sql << ": " << r.error().message();
}

std::string TestLibrary::library_query(const std::string& sql) {
    auto lib = state::lock_library(*state);
    auto r = all_rows(**lib, sql);
    return r.empty() ? std::string("<none>") : r.front();
}

}  // namespace qh::test
