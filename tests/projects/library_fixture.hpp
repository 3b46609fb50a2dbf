// A library folder for the command tests: projects and backups folders, a library index, the
// application state over them, and a log sink that keeps every record.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "lib/log.hpp"
#include "lib/result.hpp"
#include "state/app_state.hpp"
#include "support/library_builder.hpp"
#include "support/temp_dir.hpp"
#include "support/log_capture.hpp"

namespace qh::test {

class TestLibrary {
public:
    TestLibrary();
    TempDir dir;
    std::shared_ptr<state::AppState> state;

    // A film ("feature") or a series with `episodes_per_season[i]` episodes in season i.
    nlohmann::ordered_json create_film(const std::string& title = "Film");
    nlohmann::ordered_json create_series(const std::vector<int>& episodes_per_season, const std::string& kind = "series");

    std::filesystem::path file_of(const std::string& project_id) const;
    // First column of the first row of `sql` on the project file, as text ("NULL" for NULL).
    std::string query(const std::string& project_id, const std::string& sql) const;
    // Every row of `sql`, columns joined by "|".
    std::vector<std::string> rows(const std::string& project_id, const std::string& sql) const;
    void exec(const std::string& project_id, const std::string& sql) const;
    std::string library_query(const std::string& sql);
};

// Fails the test with the error's text when `result` is an error; answers the value.
template <typename T>
T expect_ok(Result<T> result) {
    if (!result.ok()) {
        ADD_FAILURE() << debug_app_error(result.error());
        return T {};
    }
    return std::move(result).value();
}

}  // namespace qh::test
