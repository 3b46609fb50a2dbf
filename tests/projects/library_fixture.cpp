/*
 * Gives the command tests a temporary library and direct SQL access to its files. Project queries
 * open a second connection for each call, so they see what is stored in the file and not what the
 * application holds in memory. Library queries go through the application's own index connection,
 * under its lock.
 */
#include <gtest/gtest.h>

#include "projects/library_fixture.hpp"

#include "commands/project.hpp"
#include "storage/migrations.hpp"

namespace qh::test {

// dir is declared before state, so the folder exists when the state is built on it and outlives
// the state on destruction.
TestLibrary::TestLibrary() : dir("qh-projects"), state(make_library_state(dir.path(), "0.0.0-test")) {}

nlohmann::ordered_json TestLibrary::create_film(const std::string& title) { return test::create_film(*state, title); }

nlohmann::ordered_json TestLibrary::create_series(const std::vector<int>& episodes_per_season, const std::string& kind) {
    return test::create_series(*state, episodes_per_season, kind);
}

std::filesystem::path TestLibrary::file_of(const std::string& project_id) const {
    return state->paths.projects_dir / (project_id + ".quillhaven");
}

namespace {
// Opens for writing as well, since exec uses it too. Without the create flag a wrong project id
// throws instead of leaving an empty database behind.
storage::Connection open_read(const std::filesystem::path& file) {
    auto conn = storage::open_connection(file.string(), storage::open_read_write | storage::open_no_mutex);
    if (!conn.ok()) throw std::runtime_error(conn.error().message());
    return std::move(conn).value();
}

// Turns each row into one line: 1 and NULL become "1|NULL". A failing step marks the test as
// failed and returns the rows read so far.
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
    // The guard lives until the function returns, so it must not be called while the test itself
    // holds the library lock.
    auto lib = state::lock_library(*state);
    auto r = all_rows(**lib, sql);
    return r.empty() ? std::string("<none>") : r.front();
}

}  // namespace qh::test
