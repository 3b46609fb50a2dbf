// A project file for the document tests: a real SQLite file migrated to the project schema, one
// project row and one screenplay document, opened as a ProjectHandle.
#pragma once

#include <memory>
#include <string>

#include "state/app_state.hpp"
#include "support/temp_dir.hpp"

namespace qh::test {

inline constexpr const char* fixture_project_id = "0190a5d2-7c1e-7b3a-9f00-1234567890ab";
inline constexpr const char* fixture_document_id = "0190a5d2-7c1e-7b3a-9f00-0000000000d1";
inline constexpr const char* fixture_content = R"({"formatVersion":1,"meta":{},"elements":[]})";

struct ProjectFixture {
    ProjectFixture();
    // Adds another screenplay document with `id` (revision 1).
    void add_document(const std::string& id, const std::string& content = fixture_content);
    // Runs SQL on the project file through a second connection (as another program would).
    void exec(const std::string& sql);
    // One integer from a query on a second connection.
    std::int64_t query_int(const std::string& sql);

    TempDir dir;
    std::filesystem::path file;
    std::shared_ptr<state::ProjectHandle> handle;
};

}  // namespace qh::test
