// The migration runner's guarantees: a newer file is refused untouched, a file at its target
// is not written, and a run that fails anywhere leaves the file at its old version.
#include <gtest/gtest.h>

#include "storage/migrations.hpp"
#include "storage/sqlite_cli.hpp"
#include "support/temp_dir.hpp"

using namespace qh;
using qh::test::read_file;
using qh::test::sqlite_cli;

namespace {

// Passed to the runner as the current time; it reappears in the name of the backup file.
constexpr std::int64_t migrated_at = 1765800000999;

// Sets the two header fields the runner's decisions are checked against. The version is written as
// given, so tests can also set values no migration would produce, such as -1.
std::string header_sql(std::int32_t application_id, std::int64_t version) {
    return "PRAGMA application_id = " + std::to_string(application_id) + "; PRAGMA user_version = " +
           std::to_string(version) + ";\n";
}

// Joins steps 1 to up_to; step n sits at index n - 1, and 0 gives an empty text.
std::string oracle_steps(const std::vector<std::string>& steps, int up_to) {
    std::string sql;
    for (int i = 0; i < up_to; ++i) sql += steps[static_cast<std::size_t>(i)];
    return sql;
}

// Leaves out open_create, so a wrong path fails instead of quietly giving a new empty database.
Result<storage::Connection> open_existing(const std::filesystem::path& file) {
    return storage::open_connection(file.string(), storage::open_read_write | storage::open_no_mutex);
}

}  // namespace

TEST(Migrations, NewerFileIsRefusedUntouched) {
    struct Case {
        storage::SchemaKind kind;
        std::int64_t version;
        const char* message;
    };
    // One above the target for each kind (8 against 7, 3 against 2), and the largest value a
    // signed 32-bit version field can hold.
    const Case cases[] = {
        {storage::SchemaKind::Project, 8, "Die Datei stammt aus einer neueren Programmversion (Schema 8, unterstützt bis 7)."},
        {storage::SchemaKind::Project, 2147483647,
         "Die Datei stammt aus einer neueren Programmversion (Schema 2147483647, unterstützt bis 7)."},
        {storage::SchemaKind::Library, 3, "Die Datei stammt aus einer neueren Programmversion (Schema 3, unterstützt bis 2)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        test::TempDir dir;
        auto file = dir / "f.db";
        // The table belongs to no known schema, as in a file from a later program. Every case gets
        // the project's application id, so what differs between them is the kind and the version.
        sqlite_cli(file, "CREATE TABLE future (x); INSERT INTO future VALUES (1);" +
                             header_sql(storage::project_application_id, c.version));
        const std::string before = read_file(file);
        {
            auto conn = open_existing(file);
            ASSERT_TRUE(conn.ok());
            auto result = storage::run_migrations(*conn, c.kind, file, dir / "backups", migrated_at);
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error().kind(), ErrorKind::UnsupportedVersion);
            EXPECT_EQ(result.error().message(), c.message);
            // Closed explicitly so that an error on closing is noticed, and before the bytes are
            // compared, so that anything written on closing would show up too.
            ASSERT_TRUE(conn->close().ok());
        }
        EXPECT_EQ(read_file(file), before);
        // The version is checked before the backup: not even the folder is made for a refused
        // file.
        EXPECT_FALSE(std::filesystem::exists(dir / "backups"));
    }
}

TEST(Migrations, FileAtTargetIsNotWritten) {
    for (storage::SchemaKind kind : {storage::SchemaKind::Library, storage::SchemaKind::Project}) {
        test::TempDir dir;
        auto file = dir / "f.db";
        {
            // The first run takes a new file from version 0 to its target; nothing existed before,
            // so this makes no backup either.
            auto conn = storage::open_connection(file.string(), storage::open_read_write | storage::open_create | storage::open_no_mutex);
            ASSERT_TRUE(storage::run_migrations(*conn, kind, file, dir / "backups", migrated_at).ok());
        }
        const std::string before = read_file(file);
        {
            auto conn = open_existing(file);
            // One millisecond later than the first run: if the second run stored its time anywhere
            // in the file, the bytes would differ.
            ASSERT_TRUE(storage::run_migrations(*conn, kind, file, dir / "backups", migrated_at + 1).ok());
            ASSERT_TRUE(conn->close().ok());
        }
        EXPECT_EQ(read_file(file), before);
        EXPECT_FALSE(std::filesystem::exists(dir / "backups"));
    }
}

// A step that fails halfway takes the whole run back: no object of the run remains and the
// version stays. The failure is provoked by an object that is in the way of a later statement.
TEST(Migrations, FailingStepRollsBackTheWholeRun) {
    struct Case {
        const char* what;
        storage::SchemaKind kind;
        int version;
        std::string in_the_way;
        const char* message;
        bool backed_up;
    };
    // Each object collides with a different point of a run. From version 4, step 5 succeeds and
    // step 6 fails, and both must be undone; from version 2, steps 3 to 6 are undone along with
    // step 7. A table can block an index because SQLite keeps both in one namespace. Only the run
    // from version 0 has no backup.
    const Case cases[] = {
        {"empty project file, last table of step 1 exists", storage::SchemaKind::Project, 0, "CREATE TABLE snapshots (x);",
         "Migration: Schritt 1 fehlgeschlagen: SQLite: table snapshots already exists", false},
        {"version 4, step 6 collides after step 5 ran", storage::SchemaKind::Project, 4, "CREATE TABLE cloud_base (x);",
         "Migration: Schritt 6 fehlgeschlagen: SQLite: table cloud_base already exists", true},
        {"version 2, index of step 7 collides", storage::SchemaKind::Project, 2, "CREATE TABLE drafts_by_anchor (x);",
         "Migration: Schritt 7 fehlgeschlagen: SQLite: there is already a table named drafts_by_anchor", true},
        {"library index at version 1 already has the new column", storage::SchemaKind::Library, 1,
         "ALTER TABLE projects ADD COLUMN cloud_owner_id TEXT;",
         "Migration: Schritt 2 fehlgeschlagen: SQLite: duplicate column name: cloud_owner_id", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        auto file = dir / "0190c9b2-7d1e-7000-8000-0000000000aa.quillhaven";
        const auto& steps = c.kind == storage::SchemaKind::Library ? test::oracle_library_steps : test::oracle_project_steps;
        // The object in the way is created after the steps of the old version, so these run
        // without a collision and just the later ones meet it.
        sqlite_cli(file, oracle_steps(steps, c.version) + c.in_the_way + header_sql(storage::project_application_id, c.version));
        // Taken with the blocking object in place, so an equal fingerprint afterwards means that
        // the run neither left objects of its own nor removed that one.
        const auto schema_before = test::schema_fingerprint(file);

        {
            auto conn = open_existing(file);
            ASSERT_TRUE(conn.ok());
            auto result = storage::run_migrations(*conn, c.kind, file, dir / "backups", migrated_at);
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error().kind(), ErrorKind::Storage);
            EXPECT_EQ(result.error().message(), c.message);
            EXPECT_FALSE(conn->in_transaction());
            // Read on the same connection that failed: the rollback must be complete when
            // run_migrations returns, not just once the connection closes.
            EXPECT_EQ(storage::read_user_version(*conn).value(), c.version);
        }
        EXPECT_EQ(test::schema_fingerprint(file), schema_before);
        EXPECT_EQ(sqlite_cli(file, "PRAGMA user_version;"), std::to_string(c.version) + "\n");
        // The name is built from the file's stem, the version before the run and the time passed
        // in: from version 4 it ends in "-v4-1765800000999.bak".
        auto backup = dir / "backups" /
                      ("0190c9b2-7d1e-7000-8000-0000000000aa-v" + std::to_string(c.version) + "-" +
                       std::to_string(migrated_at) + ".bak");
        EXPECT_EQ(std::filesystem::exists(backup), c.backed_up) << "the backup stays beside a failed run";
    }
}

TEST(Migrations, FailedBackupStopsTheMigration) {
    test::TempDir dir;
    auto file = dir / "library.db";
    sqlite_cli(file, test::oracle_library_steps[0] + header_sql(storage::library_application_id, 1));
    // A regular file where the parent folder should be, so the backup folder cannot be created
    // below it.
    test::write_file(dir / "not-a-folder", "x");
    const std::string before = read_file(file);
    {
        auto conn = open_existing(file);
        auto result = storage::run_migrations(*conn, storage::SchemaKind::Library, file, dir / "not-a-folder" / "backups", migrated_at);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind(), ErrorKind::Storage);
        // The prefix tells a file system error from one raised by SQLite or by a migration step.
        EXPECT_EQ(result.error().message().rfind("Dateisystem: ", 0), 0u) << result.error().message();
        ASSERT_TRUE(conn->close().ok());
    }
    // Version 1 was due for step 2; unchanged bytes show that no step runs once the backup has
    // failed.
    EXPECT_EQ(read_file(file), before);
}

TEST(Migrations, NegativeVersionIsRefused) {
    test::TempDir dir;
    auto file = dir / "p.quillhaven";
    // SQLite keeps the version as a signed number, so -1 can be stored and read back.
    sqlite_cli(file, header_sql(storage::project_application_id, -1));
    auto conn = open_existing(file);
    auto result = storage::run_migrations(*conn, storage::SchemaKind::Project, file, dir / "backups", migrated_at);
    ASSERT_FALSE(result.ok());
    // Not UnsupportedVersion: a negative version does not count as a newer file.
    EXPECT_EQ(result.error().kind(), ErrorKind::Storage);
    EXPECT_EQ(result.error().message().rfind("Migration: ", 0), 0u) << result.error().message();
    EXPECT_EQ(storage::read_user_version(*conn).value(), -1);
    // An empty schema table shows that -1 was not treated like 0, which would have run the steps
    // from the first one on.
    EXPECT_EQ(conn->query_int64("SELECT count(*) FROM sqlite_master").value(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "backups"));
}
