// Both schemas against an oracle: files built by the sqlite3 shell from the column tables,
// at every older version, compared object by object with what run_migrations produces.
#include <gtest/gtest.h>

#include "lib/log.hpp"
#include "storage/migrations.hpp"
#include "storage/sqlite_cli.hpp"
#include "support/temp_dir.hpp"

using namespace qh;
using qh::test::schema_fingerprint;
using qh::test::sqlite_cli;
using qh::test::sqlite_cli_json;

namespace {

// Includes the create flag because build_fresh starts without a file; migrate_file leaves it out,
// as its file has to exist already.
constexpr int schema_flags = storage::open_read_write | storage::open_create | storage::open_no_mutex;
// Handed to run_migrations as the time and found again in the backup names, which the tests can
// therefore spell out in full.
constexpr std::int64_t created_at = 1765800000123;

// A new file migrated by the code under test, as a new project file is built.
void build_fresh(const std::filesystem::path& file, storage::SchemaKind kind, const std::filesystem::path& backups) {
    // A failed ASSERT leaves only this helper, not the test that called it; the caller goes on and
    // fails at its own comparisons.
    auto conn = storage::open_connection(file.string(), schema_flags);
    ASSERT_TRUE(conn.ok());
    // With the DELETE rollback journal, commits land in the main file and no WAL is kept beside
    // it.
    ASSERT_TRUE(storage::set_journal_mode(*conn, "DELETE").ok());
    auto migrated = storage::run_migrations(*conn, kind, file, backups, created_at);
    ASSERT_TRUE(migrated.ok()) << display_app_error(migrated.error());
}

// Hands the error back instead of asserting, so the calling test can stop itself and print the
// message.
VoidResult migrate_file(const std::filesystem::path& file, storage::SchemaKind kind, const std::filesystem::path& backups) {
    auto conn = storage::open_connection(file.string(), storage::open_read_write | storage::open_no_mutex);
    if (!conn.ok()) return conn.error();
    return storage::run_migrations(*conn, kind, file, backups, created_at);
}

// Oracle steps 1..version applied by the shell, with the header a real file would carry.
void build_old(const std::filesystem::path& file, const std::vector<std::string>& steps, int version,
               std::int32_t application_id, const std::string& rows) {
    // A version is the number of steps applied: version 3 runs steps[0] to steps[2]. The rows come
    // after them because they need those tables, and user_version is set explicitly since SQLite
    // leaves it at 0 whatever tables exist.
    std::string sql = "PRAGMA application_id = " + std::to_string(application_id) + ";\n";
    for (int i = 0; i < version; ++i) sql += steps[static_cast<std::size_t>(i)];
    sql += rows;
    sql += "PRAGMA user_version = " + std::to_string(version) + ";\n";
    sqlite_cli(file, sql);
}

// Rows that a file of each version can hold; every later version keeps them.
std::string project_rows(int version) {
    // Names only columns that exist since version 1 and leaves the episode title, revision and
    // summary_json to their defaults. The migration test reads those defaults back as an empty
    // title, 1 and {}.
    std::string sql =
        "INSERT INTO documents (id, kind, title, content_json, content_version, created_at, updated_at) "
        "VALUES ('d1', 'screenplay', 'Pilot', '{}', 3, 10, 20);\n"
        "INSERT INTO project (id, title, kind, primary_document_id, created_at, updated_at) "
        "VALUES ('p1', 'Serie', 'series', NULL, 1, 2);\n"
        "INSERT INTO seasons (id, number, position, created_at, updated_at) VALUES ('s1', 1, 0, 1, 1);\n"
        "INSERT INTO episodes (id, season_id, number, document_id, position, created_at, updated_at) "
        "VALUES ('e1', 's1', 1, 'd1', 0, 1, 1);\n";
    // The assets table comes with step 4. For an older file this insert would hit a missing table
    // and fail the shell run.
    if (version >= 4)
        sql += "INSERT INTO assets (id, mime, size, data, created_at) VALUES ('a1', 'image/png', 1, x'00', 5);\n";
    return sql;
}

// Gives the shell's plain list output: columns joined by | and a newline after each row, which is
// why the expected values end in \n.
std::string sql_value(const std::filesystem::path& db, const std::string& query) { return sqlite_cli(db, query); }

}  // namespace

// The oracle creates the version 7 tables in one go, so agreement shows that running every
// migration on an empty file ends in the same schema as writing it down directly.
TEST(ProjectSchema, FreshFileMatchesTheColumnTables) {
    test::TempDir dir;
    build_fresh(dir / "fresh.quillhaven", storage::SchemaKind::ProjectFile, dir / "backups");
    sqlite_cli(dir / "oracle.db", test::oracle_project_v7);

    EXPECT_EQ(schema_fingerprint(dir / "fresh.quillhaven"), schema_fingerprint(dir / "oracle.db"));
    EXPECT_EQ(sql_value(dir / "fresh.quillhaven", "PRAGMA user_version;"), "7\n");
    // The fingerprint would already show a trigger or view that the oracle lacks; this query also
    // keeps them out of a schema changed on both sides.
    EXPECT_EQ(sql_value(dir / "fresh.quillhaven", "SELECT count(*) FROM sqlite_master WHERE type IN ('trigger', 'view');"), "0\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "backups")) << "an empty file is never backed up";
}

TEST(LibrarySchema, FreshIndexMatchesTheColumnTables) {
    test::TempDir dir;
    build_fresh(dir / "library.db", storage::SchemaKind::LibraryIndex, dir / "backups");
    sqlite_cli(dir / "oracle.db", test::oracle_library_v2);

    EXPECT_EQ(schema_fingerprint(dir / "library.db"), schema_fingerprint(dir / "oracle.db"));
    EXPECT_EQ(sql_value(dir / "library.db", "PRAGMA user_version;"), "2\n");
    // ADD COLUMN appends, so cloud_owner_id has to come last, after the eight columns of version
    // 1.
    auto columns = sqlite_cli_json(dir / "library.db", "SELECT name FROM pragma_table_info('projects');");
    // Stops here on a wrong count, since back() needs a non-empty array.
    ASSERT_EQ(columns.size(), 9u);
    EXPECT_EQ(columns.back()["name"], "cloud_owner_id");
    EXPECT_FALSE(std::filesystem::exists(dir / "backups"));
}

// Each older project file reaches the same schema as a fresh one, keeps its rows, gets NULL in
// the added columns, and leaves a backup that is a valid file of its old version.
TEST(ProjectSchema, EveryOlderVersionMigratesToTheFreshSchema) {
    test::TempDir dir;
    build_fresh(dir / "fresh.quillhaven", storage::SchemaKind::ProjectFile, dir / "unused");
    // Taken once and used as the target for all six old versions.
    const auto fresh = schema_fingerprint(dir / "fresh.quillhaven");

    // 7 is the current version, so 6 is the newest one that still has something to migrate.
    for (int version = 1; version <= 6; ++version) {
        SCOPED_TRACE("from version " + std::to_string(version));
        // The id is also the stem of the file name and returns in the name of the backup; its last
        // digit is the version.
        const std::string id = "0190c9b2-7d1e-7000-8000-00000000000" + std::to_string(version);
        auto file = dir / (id + ".quillhaven");
        auto backups = dir / ("backups" + std::to_string(version));
        build_old(file, test::oracle_project_steps, version, storage::project_application_id, project_rows(version));
        // Has to be taken before the migration, which changes the file in place. The backup is
        // compared with it below.
        const auto old_schema = schema_fingerprint(file);

        auto migrated = migrate_file(file, storage::SchemaKind::ProjectFile, backups);
        ASSERT_TRUE(migrated.ok()) << display_app_error(migrated.error());
        EXPECT_EQ(schema_fingerprint(file), fresh);
        EXPECT_EQ(sql_value(file, "PRAGMA user_version;"), "7\n");
        // Written as a literal although build_old uses the constant, so a changed application id
        // is noticed here.
        EXPECT_EQ(sql_value(file, "PRAGMA application_id;"), "1397771353\n");
        // Reads as id e1, an empty title, and 1 for trashed_at being NULL.
        EXPECT_EQ(sql_value(file, "SELECT id, title, trashed_at IS NULL FROM episodes;"), "e1||1\n");
        EXPECT_EQ(sql_value(file, "SELECT title, revision, summary_json FROM documents;"), "Pilot|1|{}\n");
        // Older files got no asset row. Version 4 gains uploaded_at through the migration while 5
        // and 6 already have it, and the row holds NULL there in all three cases.
        if (version >= 4) {
            EXPECT_EQ(sql_value(file, "SELECT id, uploaded_at IS NULL FROM assets;"), "a1|1\n");
        }

        // For version 3 the name ends in 0003-v3-1765800000123.bak: the file's stem, the version
        // it came from, and the time passed in.
        auto backup = backups / (id + "-v" + std::to_string(version) + "-" + std::to_string(created_at) + ".bak");
        // Checked first because the sqlite3 shell opens a missing path as a new, empty database,
        // and the queries below would then report misleading values.
        ASSERT_TRUE(std::filesystem::exists(backup));
        EXPECT_EQ(sql_value(backup, "PRAGMA user_version; PRAGMA application_id; PRAGMA integrity_check;"),
                  std::to_string(version) + "\n1397771353\nok\n");
        EXPECT_EQ(schema_fingerprint(backup), old_schema);
        EXPECT_EQ(sql_value(backup, "SELECT id FROM episodes;"), "e1\n");
    }
}

TEST(LibrarySchema, VersionOneIndexIsBackedUpAndMigrated) {
    test::TempDir dir;
    build_fresh(dir / "fresh.db", storage::SchemaKind::LibraryIndex, dir / "unused");
    auto file = dir / "library.db";
    // Only the first library step is applied, so projects still lacks cloud_owner_id. The settings
    // row is inserted by position: key, value_json, updated_at.
    build_old(file, test::oracle_library_steps, 1, storage::library_application_id,
              "INSERT INTO projects (id, title, kind, file_name, created_at, updated_at) "
              "VALUES ('p1', 'Film', 'feature', 'p1.quillhaven', 1, 2);\n"
              "INSERT INTO settings VALUES ('ui.language', '\"de\"', 3);\n");

    // Declared before the sink that captures it by reference; it has to outlive the time the sink
    // is installed.
    std::vector<std::string> lines;
    set_log_sink([&](LogLevel level, std::string_view target, std::string_view message) {
        // Messages of another level or target are dropped, so the count of one below speaks of the
        // migration's own lines alone.
        if (level == LogLevel::Info && target == "app_lib::storage::migrations") lines.emplace_back(message);
    });
    auto migrated = migrate_file(file, storage::SchemaKind::LibraryIndex, dir / "backups");
    // Replaced before the first ASSERT can return from the test; a sink left behind would write
    // into the destroyed vector.
    set_log_sink({});
    ASSERT_TRUE(migrated.ok()) << display_app_error(migrated.error());

    auto backup = dir / "backups" / ("library-v1-" + std::to_string(created_at) + ".bak");
    // One backup, one line; the ASSERT also protects lines[0].
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Backup vor Migration von Schema 1 angelegt: " + backup.string());
    // The backup still says version 1 and holds the one project row.
    EXPECT_EQ(sql_value(backup, "PRAGMA user_version; PRAGMA application_id; SELECT count(*) FROM projects;"),
              "1\n1397771330\n1\n");
    EXPECT_EQ(schema_fingerprint(file), schema_fingerprint(dir / "fresh.db"));
    // Two statements give two lines: the project with a NULL owner and the default stats_json,
    // then the settings key.
    EXPECT_EQ(sql_value(file, "SELECT id, cloud_owner_id IS NULL, stats_json FROM projects; SELECT key FROM settings;"),
              "p1|1|{}\nui.language\n");
}

// The behaviours the constraints promise, run with foreign keys on as every connection has them.
TEST(ProjectSchema, ConstraintsAndRelationsHold) {
    test::TempDir dir;
    auto file = dir / "p.quillhaven";
    build_fresh(file, storage::SchemaKind::ProjectFile, dir / "backups");
    auto conn = storage::open_connection(file.string(), storage::open_read_write | storage::open_no_mutex);
    ASSERT_TRUE(conn.ok());
    auto& c = *conn;
    auto count = [&](const std::string& sql) { return c.query_int64(sql).value(); };
    // Ends at VALUES; the cases below append one or more row tuples to it.
    const std::string doc = "INSERT INTO documents (id, kind, title, content_json, content_version, created_at, "
                            "updated_at) VALUES ";

    struct Case {
        const char* what;
        std::string sql;
        bool accepted;
    };
    // The cases run in this order on one connection and build on each other. The transaction that
    // adds p1 and d1 has to precede the later ones: without a project row the UPDATE to 'nope'
    // would change nothing and commit, and without d1 the snapshot and the episode would be
    // refused for a missing document, not for the rule being tested.
    const std::vector<Case> cases = {
        {"one cloud link", "INSERT INTO cloud_link VALUES (1, 'owner', 5)", true},
        {"a second cloud link id", "INSERT INTO cloud_link VALUES (2, 'owner', 5)", false},
        {"a second cloud base id", "INSERT INTO cloud_base VALUES (2, '{}', 5)", false},
        {"unknown project kind", "INSERT INTO project (id, title, kind, created_at, updated_at) VALUES ('x', 't', 'film', 1, 1)", false},
        {"unknown document kind", doc + "('dx', 'outline', 't', '{}', 1, 1, 1)", false},
        {"primary document inserted later in the transaction",
         "BEGIN; INSERT INTO project (id, title, kind, primary_document_id, created_at, updated_at) "
         "VALUES ('p1', 'Film', 'feature', 'd1', 1, 1); " + doc + "('d1', 'screenplay', 'Film', '{}', 1, 1, 1); COMMIT", true},
        {"unknown snapshot kind", "INSERT INTO snapshots (id, document_id, kind, revision, content_version, content_gz, byte_size, created_at) VALUES ('n', 'd1', 'daily', 1, 1, x'00', 1, 1)", false},
        {"primary document missing at commit",
         "BEGIN; UPDATE project SET primary_document_id = 'nope'; COMMIT", false},
        {"episode of a missing season",
         "INSERT INTO episodes (id, season_id, number, document_id, position, created_at, updated_at) VALUES ('e0', 'none', 1, 'd1', 0, 1, 1)", false},
    };
    for (const auto& test_case : cases) {
        auto result = c.exec(test_case.sql);
        // A COMMIT refused by a deferred foreign key leaves the transaction open in SQLite.
        // Without the rollback, the next cases would run inside it.
        if (!result.ok() && c.in_transaction()) {
            ASSERT_TRUE(c.exec("ROLLBACK").ok());
        }
        EXPECT_EQ(result.ok(), test_case.accepted) << test_case.what;
    }
    // Still 'd1', so the refused change to 'nope' was rolled back.
    EXPECT_EQ(count("SELECT count(*) FROM project WHERE primary_document_id = 'd1'"), 1);

    // A season takes its episodes with it; a document that an episode refers to stays.
    ASSERT_TRUE(c.exec(doc + "('d2', 'screenplay', 'E1', '{}', 1, 1, 1), ('d3', 'screenplay', 'E2', '{}', 1, 1, 1);"
                       "INSERT INTO seasons (id, number, position, created_at, updated_at) VALUES ('s1', 1, 0, 1, 1);"
                       "INSERT INTO episodes (id, season_id, number, document_id, position, created_at, updated_at) "
                       "VALUES ('e1', 's1', 1, 'd2', 0, 1, 1);").ok());
    // episodes.document_id has no ON DELETE action, so SQLite refuses to remove a document that is
    // still referenced.
    EXPECT_FALSE(c.exec("DELETE FROM documents WHERE id = 'd2'").ok());
    EXPECT_FALSE(c.exec("INSERT INTO episodes (id, season_id, number, document_id, position, created_at, updated_at) "
                        "VALUES ('e2', 's1', 2, 'd2', 1, 1, 1)").ok()) << "a document belongs to one episode";
    ASSERT_TRUE(c.exec("DELETE FROM seasons WHERE id = 's1'").ok());
    EXPECT_EQ(count("SELECT count(*) FROM episodes"), 0);
    // The cascade runs from season to episode only; the episode points to the document, not the
    // other way round.
    EXPECT_EQ(count("SELECT count(*) FROM documents WHERE id = 'd2'"), 1);

    // Deleting a document takes its snapshots and draft row, never the Yjs rows.
    ASSERT_TRUE(c.exec("INSERT INTO snapshots (id, document_id, kind, revision, content_version, content_gz, byte_size, "
                       "created_at) VALUES ('n1', 'd3', 'manual', 1, 1, x'00', 1, 1);"
                       "INSERT INTO drafts VALUES ('d3', 'd2', 'Fassung B', 1);"
                       "INSERT INTO ydoc_state VALUES ('document:d3', x'01', 1);"
                       "INSERT INTO ydoc_updates (doc_name, data, created_at) VALUES ('document:d3', x'02', 1);").ok());
    // No episode refers to d3, so nothing holds it back. The draft goes through its document_id;
    // its anchor_id 'd2' is plain text without a foreign key.
    ASSERT_TRUE(c.exec("DELETE FROM documents WHERE id = 'd3'").ok());
    EXPECT_EQ(count("SELECT count(*) FROM snapshots"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM drafts"), 0);
    // doc_name is text with no reference to documents, so one state row and one update row remain.
    EXPECT_EQ(count("SELECT count(*) FROM ydoc_state") + count("SELECT count(*) FROM ydoc_updates"), 2);

    // Update numbers are never given twice, even after the newest rows were deleted.
    ASSERT_TRUE(c.exec("INSERT INTO ydoc_updates (doc_name, data, created_at) VALUES ('project', x'03', 2);").ok());
    // The two inserts got 1 and 2, so this is 2. AUTOINCREMENT remembers that number in
    // sqlite_sequence and the row added after the delete gets 3; a plain INTEGER PRIMARY KEY would
    // start again at 1 in the emptied table.
    std::int64_t highest = count("SELECT max(seq) FROM ydoc_updates");
    ASSERT_TRUE(c.exec("DELETE FROM ydoc_updates;"
                       "INSERT INTO ydoc_updates (doc_name, data, created_at) VALUES ('project', x'04', 3);").ok());
    EXPECT_GT(count("SELECT seq FROM ydoc_updates"), highest);
}
