// The one builder of real libraries and projects for the C++ tests: a library folder with its
// projects/ folder and a migrated library index (backups/ appears with the first backup) and
// an AppState over it, and projects made through the real creation command.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "state/app_state.hpp"
#include "storage/connection.hpp"

namespace qh::test {

// A library index at `path` with application id "SPLB" and the current schema.
storage::Connection make_library_index(const std::filesystem::path& path);

// projects/ under `library_dir`, its library index, and an AppState over them.
std::shared_ptr<state::AppState> make_library_state(const std::filesystem::path& library_dir,
                                             const std::string& version = "0.6.0");

// A NewDocument input value with a summary of one scene, ten words and half a page.
nlohmann::json new_document(const std::string& key, const std::string& title = "Drehbuch",
                            const std::string& content = "{\"type\":\"doc\"}");

// A film ("feature") of one screenplay, or a series with `episodes_per_season[i]` episodes in
// season i (episode j of season i has the key and title "Folge s<i>e<j>"), made by
// project_create; the answer is the new project's structure (empty after a failed creation,
// which fails the test).
nlohmann::ordered_json create_film(state::AppState& state, const std::string& title = "Film");
nlohmann::ordered_json create_series(state::AppState& state, const std::vector<int>& episodes_per_season,
                                     const std::string& kind = "series");

}  // namespace qh::test
