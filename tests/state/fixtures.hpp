// Small builders of real SQLite files for the state tests: project files at the current
// schema (or an older one) and a ready AppState over a temporary library (built by
// support/library_builder).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "state/app_state.hpp"
#include "support/library_builder.hpp"
#include "storage/connection.hpp"

namespace qh::test {

struct FixtureDocument {
    std::string id;
    std::string title;
    std::string summary_json {"{}"};
    std::int64_t updated_at {1000};
};

struct FixtureProject {
    std::string id;
    std::string title {"Film"};
    std::string kind {"feature"};
    std::vector<FixtureDocument> documents;
    std::optional<std::string> cloud_owner;
};

// A project file with application id "SPLY", the current schema and one project row.
void make_project_file(const std::filesystem::path& path, const FixtureProject& project);
std::int64_t pragma_int(const std::filesystem::path& file, const std::string& pragma);
std::string query_text(const std::filesystem::path& file, const std::string& sql);

// A library folder with projects/, backups/ and library.db, and an AppState over it.
std::shared_ptr<state::AppState> make_state(const std::filesystem::path& library_dir);

inline constexpr const char* id_a = "01890a5d-ac96-774b-bcce-b302099a8057";
inline constexpr const char* id_b = "01890a5d-ac96-774b-bcce-b302099a8058";
inline constexpr const char* id_c = "01890a5d-ac96-774b-bcce-b302099a8059";

}  // namespace qh::test
