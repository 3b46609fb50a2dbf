// A disk without space (the file layer of support/full_disk refuses every write that needs
// new space): opening, backing up and migrating answer with the disk-full error, never that the
// file is broken, and leave the file as it was; with space again the same file migrates.
#include <gtest/gtest.h>

#include "storage/backup.hpp"
#include "storage/migrations.hpp"
#include "storage/project_files.hpp"
#include "storage/sqlite_cli.hpp"
#include "support/full_disk.hpp"
#include "support/temp_dir.hpp"

using namespace qh;
namespace fs = std::filesystem;

namespace {

constexpr const char* project_id = "0190c9b2-7d1e-7000-8000-00000000d15c";
constexpr std::int64_t now = 1765800000123;
const std::string disk_full_text =
    "Speicherfehler: Der Speicherplatz auf diesem Gerät ist voll. Gib Platz frei und versuch es dann noch einmal.";

// Joins the first steps in order, so version 4 gives steps 1 to 4 and version 0 gives no SQL at
// all. The version must not exceed the number of steps.
std::string steps_up_to(const std::vector<std::string>& steps, int version) {
    std::string sql;
    for (int i = 0; i < version; ++i) sql += steps[static_cast<std::size_t>(i)];
    return sql;
}

// Builds the file with plain SQL through sqlite_cli, not with the migration runner, so the
// starting state does not depend on the code under test. The version in the header must match the
// steps that were run, since the runner goes by it.
void make_project(const fs::path& file, int version, bool wal) {
    std::string sql = steps_up_to(test::oracle_project_steps, version);
    sql += "INSERT INTO project (id, title, kind, created_at, updated_at) VALUES ('" + std::string(project_id) +
           "', 'Volle Platte', 'short', 10, 20);";
    sql += "PRAGMA application_id = 1397771353; PRAGMA user_version = " + std::to_string(version) + ";";
    // The WAL mode is recorded in the database file itself, so the connection opened later by the
    // test finds it there.
    if (wal) sql += "PRAGMA journal_mode = WAL;";
    test::sqlite_cli(file, sql);
}

// A folder that does not exist gives an empty list, not an exception, so "no backup" holds whether
// or not the folder was made.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        names.push_back(it->path().filename().string());
    return names;
}

}  // namespace

TEST(FullDisk, OpeningAnOlderProjectSaysTheDiskIsFull) {
    struct Case {
        const char* what;
        bool wal;  // a file opened before: its WAL index must be made anew
    };
    for (const Case& c : {Case {"WAL file, no index yet", true}, Case {"rollback journal file", false}}) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const fs::path file = dir / (std::string(project_id) + ".quillhaven");
        const fs::path backups = dir / "backups";
        // Version 6 is one below the target 7, so opening has to migrate and therefore has to
        // write.
        make_project(file, 6, c.wal);
        const std::string before = test::read_file(file);
        {
            // The disk is full just for this block; after it the same file is opened with space
            // available.
            test::FullDisk disk;
            auto opened = storage::open_project_file(file, backups, now);
            ASSERT_FALSE(opened.ok());
            EXPECT_EQ(opened.error().kind(), ErrorKind::Storage);
            EXPECT_EQ(display_app_error(opened.error()), disk_full_text);
            // Shows that a write really was refused, so the error above cannot come from some
            // other cause.
            EXPECT_GT(disk.refused(), 0);
        }
        // The file and its WAL are compared before sqlite_cli opens the database again, since that
        // could itself change what lies on disk.
        EXPECT_EQ(test::read_file(file), before);
        EXPECT_EQ(test::read_file(file.string() + "-wal"), "");
        EXPECT_EQ(names_in(backups), std::vector<std::string>()) << "no copy, no leftover";
        EXPECT_EQ(test::sqlite_cli(file, "PRAGMA user_version; PRAGMA integrity_check;"), "6\nok\n");

        auto with_space = storage::open_project_file(file, backups, now);
        ASSERT_TRUE(with_space.ok()) << debug_app_error(with_space.error());
        EXPECT_EQ(with_space.value()->project_id, project_id);
        // The version is read through the project's own connection, which has to be locked for
        // that; the result holds a pointer, hence the double dereference.
        auto conn = storage::lock_project(*with_space.value());
        ASSERT_TRUE(conn.ok());
        EXPECT_EQ(storage::read_user_version(**conn).value(), 7);
    }
}

// The runner itself: the backup before a migration, and a migration that needs no backup.
TEST(FullDisk, BackupAndMigrationSayTheDiskIsFull) {
    struct Case {
        const char* what;
        storage::SchemaKind kind;
        int version;
        const char* file_name;
    };
    // The first two files hold a schema already and are backed up before any step, so the backup
    // is what runs out of space. At version 0 there is nothing to back up, and the first write to
    // fail belongs to the migration.
    const Case cases[] = {
        {"library index at schema 1: its backup", storage::SchemaKind::Library, 1, "library.db"},
        {"project at schema 4: its backup", storage::SchemaKind::Project, 4, "p.quillhaven"},
        {"new project file: the migration itself", storage::SchemaKind::Project, 0, "p.quillhaven"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const fs::path file = dir / c.file_name;
        const fs::path backups = dir / "backups";
        const auto& steps = c.kind == storage::SchemaKind::Library ? test::oracle_library_steps : test::oracle_project_steps;
        const std::int32_t id = c.kind == storage::SchemaKind::Library ? 1397771330 : 1397771353;
        test::sqlite_cli(file, steps_up_to(steps, c.version) + "PRAGMA application_id = " + std::to_string(id) +
                                   "; PRAGMA user_version = " + std::to_string(c.version) + ";");
        const std::string before = test::read_file(file);
        {
            // Declared before the connection and so destroyed after it: the connection also closes
            // while the disk is full. Opening it must still succeed, because the error is expected
            // from run_migrations.
            test::FullDisk disk;
            auto conn = storage::open_connection(file.string(), storage::open_read_write | storage::open_no_mutex);
            ASSERT_TRUE(conn.ok());
            auto migrated = storage::run_migrations(*conn, c.kind, file, backups, now);
            ASSERT_FALSE(migrated.ok());
            EXPECT_EQ(migrated.error().kind(), ErrorKind::Storage);
            EXPECT_EQ(display_app_error(migrated.error()), disk_full_text);
            // A transaction left open here would keep its lock and swallow whatever the caller
            // runs next.
            EXPECT_FALSE(conn->in_transaction());
        }
        EXPECT_EQ(test::read_file(file), before);
        EXPECT_EQ(names_in(backups), std::vector<std::string>());
        EXPECT_EQ(test::sqlite_cli(file, "PRAGMA user_version; PRAGMA integrity_check;"),
                  std::to_string(c.version) + "\nok\n");

        // A fresh connection with space again: the failed run must have left nothing behind that
        // hinders a second one.
        auto conn = storage::open_connection(file.string(), storage::open_read_write | storage::open_no_mutex);
        ASSERT_TRUE(storage::run_migrations(*conn, c.kind, file, backups, now).ok());
        EXPECT_EQ(storage::read_user_version(*conn).value(), storage::schema_target_version(c.kind));
    }
}
