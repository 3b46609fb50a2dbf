// Two programs opening one project file at the same moment, as real processes: of the two
// openers of an older file only one migrates, the other finds the file migrated, and neither
// fails; their backups never take each other's names.
#include <gtest/gtest.h>

#include "lib/clock.hpp"
#include "storage/project_files.hpp"
#include "storage/sqlite_cli.hpp"
#include "support/at_once.hpp"
#include "support/temp_dir.hpp"

using namespace qh;
namespace fs = std::filesystem;

namespace {

constexpr const char* project_id = "0190c9b2-7d1e-7000-8000-00000000c0de";

// A project file at schema 6, written by the shell from the independent schema steps.
void make_v6_project(const fs::path& file, bool wal) {
    std::string sql;
    for (int i = 0; i < 6; ++i) sql += test::oracle_project_steps[static_cast<std::size_t>(i)];
    sql += "INSERT INTO project (id, title, kind, created_at, updated_at) VALUES ('" + std::string(project_id) +
           "', 'Zwei Türen', 'feature', 10, 20);";
    sql += "PRAGMA application_id = 1397771353; PRAGMA user_version = 6;";
    if (wal) sql += "PRAGMA journal_mode = WAL;";
    test::sqlite_cli(file, sql);
}

}  // namespace

TEST(TwoOpeners, OneMigratesTheOtherFindsItMigrated) {
    constexpr int rounds = 50;
    for (int round = 0; round < rounds; ++round) {
        // Files that were opened before are in WAL mode; files from elsewhere may not be.
        const bool wal = round % 2 == 0;
        SCOPED_TRACE("round " + std::to_string(round) + (wal ? " (WAL)" : " (rollback journal)"));
        test::TempDir dir;
        const fs::path file = dir / (std::string(project_id) + ".quillhaven");
        const fs::path backups = dir / "backups";
        make_v6_project(file, wal);
        // The same millisecond for both: their backups compete for one name.
        const std::int64_t now = now_ms();

        auto outcomes = test::run_at_once(2, [&](int) -> std::string {
            auto handle = storage::open_project_file(file, backups, now);
            if (!handle.ok()) return display_app_error(handle.error());
            if (handle.value()->project_id != project_id) return "opened project " + handle.value()->project_id;
            return {};
        });
        for (std::size_t i = 0; i < outcomes.size(); ++i) EXPECT_EQ(outcomes[i], "") << "opener " << i;

        // One run of the shell reads the file and every backup beside it (attached).
        std::string sql = "PRAGMA user_version; PRAGMA integrity_check; PRAGMA journal_mode; "
                          "SELECT count(*) FROM sqlite_master WHERE name = 'drafts'; SELECT title FROM project;";
        std::string expected = "7\nok\nwal\n1\nZwei Türen\n";
        int copies = 0;
        for (const auto& entry : fs::directory_iterator(backups)) {
            const std::string name = entry.path().filename().string();
            ASSERT_TRUE(name.starts_with(std::string(project_id) + "-v6-") && name.ends_with(".bak")) << name;
            // One backup per opener that found schema 6, each a whole copy of schema 6.
            const std::string schema = "b" + std::to_string(copies++);
            sql += "ATTACH '" + entry.path().string() + "' AS " + schema + "; PRAGMA " + schema + ".user_version; SELECT title FROM " +
                   schema + ".project;";
            expected += "6\nZwei Türen\n";
        }
        EXPECT_EQ(test::sqlite_cli(file, sql), expected);
        EXPECT_GE(copies, 1);
        EXPECT_LE(copies, 2);
        if (HasFailure()) break;
    }
}
