/*
 * Builds a former library in a temporary folder, runs the take-over into a new library folder and
 * compares both sides on disk. The fixture holds the two sets of paths and a one-entry table of
 * former programs, and `adopt` passes them to the storage layer with a chosen time. That time
 * names the staging folder, where the copies are gathered before they become the new library.
 * Tests therefore look at four places: the old folder, the new one, the staging folder and the
 * marker of a postponed take-over. Many of them take a snapshot before and after to show that the
 * old files keep their bytes.
 */
#include <map>

#include <gtest/gtest.h>

#include "platform/running_program.hpp"
#include "state/fixtures.hpp"
#include "state/log_capture.hpp"
#include "storage/legacy.hpp"
#include "storage/library.hpp"
#include "support/temp_dir.hpp"

using namespace qh;
using namespace qh::test;
namespace fs = std::filesystem;

namespace {

// Every file below `root` with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    // Keyed by the path relative to the root, so comparing two snapshots finds added, missing and
    // changed files. Empty folders do not show up.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) files[fs::relative(e.path(), root).string()] = read_file(e.path());
    return files;
}

// The members are initialised from top to bottom and build on each other: the paths need `dir`,
// and `app` needs `probe_name`. A new member has to come after those it uses.
class Legacy : public ::testing::Test {
protected:
    TempDir dir;
    fs::path local = dir / "data/net.quillhaven.desktop";
    state::LibraryPaths fresh = state::library_paths(local / "library");
    state::LibraryPaths old = state::library_paths(dir / "data/com.tarnwright.desktop/library");
    // A program name no other test runs, so parallel tests cannot postpone each other.
    std::string probe_name = "QhNoSuchProgram" + std::to_string(getpid()) + ".exe";
    // The former data folder, the former file extension and the program whose running would
    // postpone the take-over.
    storage::LegacyApp app {"com.tarnwright.desktop", "tarnwright", probe_name};

    void SetUp() override {
        // Only the old folders and the parent of the new library are made. The new library folder
        // itself does not exist yet, and several tests check that it stays that way.
        fs::create_directories(old.projects_dir);
        fs::create_directories(old.backups_dir);
        fs::create_directories(local);
    }

    void old_project(const std::string& stem, const std::string& id) {
        // The title is the file's stem, so the projects can be told apart.
        make_project_file(old.projects_dir / (stem + ".tarnwright"), {.id = id, .title = stem});
    }

    void old_index(const std::vector<std::pair<std::string, std::string>>& rows) {
        // The file names go into the index unchecked, and no matching file is needed, so tests can
        // add rows that point anywhere.
        storage::Connection c = make_library_index(old.database_file);
        for (const auto& [id, file] : rows)
            ASSERT_TRUE(c.exec("INSERT INTO projects (id, title, kind, file_name, created_at, updated_at) VALUES (" +
                               storage::sql_text_literal(id) + ", 't', 'feature', " + storage::sql_text_literal(file) + ", 1, 2)").ok());
    }

    Result<storage::AdoptionOutcome> adopt(std::int64_t now = 1700000000000) {
        // A fixed time makes the name of the staging folder predictable: with 42 it is
        // library.adopting-42.
        return storage::adopt_legacy_library(fresh, local, "quillhaven", now, std::span<const storage::LegacyApp>(&app, 1));
    }

    std::vector<std::string> names(const fs::path& folder) {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
        // A folder is listed in no particular order. The sort goes by bytes, so capitals come
        // first: B, a, c.
        std::sort(out.begin(), out.end());
        return out;
    }
};

}  // namespace

TEST_F(Legacy, TakesOverTheFormerLibraryAndLeavesItUnchanged) {
    old_project("a", id_a);
    old_project("B", id_b);
    old_project("c", id_c);
    old_index({{id_a, "a.tarnwright"}, {id_b, "B.tarnwright"}, {id_c, "c.tarnwright"}});
    write_file(old.backups_dir / "library-v1.db", "backup bytes");
    // A folder among the backups is not carried over: below, only the backup file is found on the
    // new side.
    fs::create_directory(old.backups_dir / "sub");
    const auto before = snapshot(old.library_dir);

    auto outcome = adopt();
    ASSERT_TRUE(outcome.ok()) << debug_app_error(outcome.error());
    EXPECT_EQ(outcome.value().kind, storage::AdoptionKind::Adopted);
    EXPECT_EQ(outcome.value().old_library_dir, old.library_dir);

    // The files keep their stems and get the new extension. The index rows must change with them,
    // as the query further down checks.
    EXPECT_EQ(names(fresh.projects_dir), (std::vector<std::string> {"B.quillhaven", "a.quillhaven", "c.quillhaven"}));
    EXPECT_EQ(names(fresh.backups_dir), (std::vector<std::string> {"library-v1.db"}));
    EXPECT_EQ(read_file(fresh.backups_dir / "library-v1.db"), "backup bytes");
    EXPECT_EQ(pragma_int(fresh.projects_dir / "B.quillhaven", "application_id"), storage::project_application_id);
    EXPECT_EQ(query_text(fresh.projects_dir / "B.quillhaven", "SELECT id FROM project"), id_b);
    EXPECT_EQ(query_text(fresh.database_file, "SELECT group_concat(file_name, ',') FROM (SELECT file_name FROM projects ORDER BY file_name)"),
              "B.quillhaven,a.quillhaven,c.quillhaven");
    EXPECT_FALSE(fs::exists(dir / "data/net.quillhaven.desktop/library.adopting-1700000000000"));

    auto after = snapshot(old.library_dir);
    EXPECT_EQ(read_file(old.library_dir / "UEBERNOMMEN.txt"),
              "Diese Bibliothek wurde übernommen nach:\n" + fresh.library_dir.string() +
                  "\n\nDie Dateien hier sind unverändert und können gelöscht werden, sobald alles geprüft ist.\n");
    // The note is the only file that may be added to the old library, so it is taken out before
    // the comparison.
    after.erase("UEBERNOMMEN.txt");
    EXPECT_EQ(after, before);  // byte for byte, and no side files appeared

    // A later start finds the index and does nothing.
    EXPECT_EQ(adopt().value().kind, storage::AdoptionKind::NotNeeded);
}

TEST_F(Legacy, ContentOnlyInTheFormerWriteAheadLogIsCopiedAndTheLogStaysUntouched) {
    // A former program that ended without a checkpoint left its last change in the -wal file.
    TempDir work;
    make_project_file(work / "w.tarnwright", {.id = id_a, .title = "alt"});
    auto conn = storage::open_connection((work / "w.tarnwright").string(), storage::open_read_write | storage::open_no_mutex);
    ASSERT_TRUE(storage::set_journal_mode(conn.value(), "WAL").ok());
    // Without automatic checkpoints the new title stays in the -wal file, while the main file
    // still says "alt". `conn` also has to stay open during the copying, because closing the last
    // connection would write the log back and remove it.
    ASSERT_TRUE(conn.value().exec("PRAGMA wal_autocheckpoint = 0; UPDATE project SET title = 'neu'").ok());
    fs::copy_file(work / "w.tarnwright", old.projects_dir / "w.tarnwright");
    fs::copy_file(work / "w.tarnwright-wal", old.projects_dir / "w.tarnwright-wal");
    const auto before = snapshot(old.library_dir);

    ASSERT_EQ(adopt().value().kind, storage::AdoptionKind::Adopted);
    // Only a copy that took the log into account can give "neu".
    EXPECT_EQ(query_text(fresh.projects_dir / "w.quillhaven", "SELECT title FROM project"), "neu");
    auto after = snapshot(old.library_dir);
    after.erase("UEBERNOMMEN.txt");
    EXPECT_EQ(after, before);
    // SQLite makes a -shm file next to a database in WAL mode when it opens it, so its absence
    // shows that the old file was not opened in place.
    EXPECT_FALSE(fs::exists(old.projects_dir / "w.tarnwright-shm"));
    EXPECT_FALSE(fs::exists(fresh.database_file));  // no former index: the setup hook makes one
}

TEST_F(Legacy, ForeignProjectFilesAreSkippedInSortedOrder) {
    // Written in the order c, a, B, while the warnings must come as B, a, c, d.
    for (const std::string stem : {"c", "a", "B"}) write_file(old.projects_dir / (stem + ".tarnwright"), "kein SQLite");
    make_library_index(old.projects_dir / "d.tarnwright");  // an index, not a project file
    old_project("e", id_a);
    // A name that is only a dot and a word has no extension for std::filesystem. The file is
    // passed over without a warning, which is why four are counted below and not five.
    write_file(old.projects_dir / ".tarnwright", "only an extension");
    LogCapture logs;
    // Files that cannot be used are left out one by one and do not stop the take-over of the rest.
    ASSERT_EQ(adopt().value().kind, storage::AdoptionKind::Adopted);
    EXPECT_EQ(names(fresh.projects_dir), (std::vector<std::string> {"e.quillhaven"}));
    std::vector<std::string> skipped;
    for (const auto& r : logs.records())
        if (r.level == LogLevel::Warn && r.message.starts_with("Nicht übernommen: ")) skipped.push_back(r.message);
    ASSERT_EQ(skipped.size(), 4u);
    const std::string p = old.projects_dir.string() + "/";
    EXPECT_EQ(skipped[0], "Nicht übernommen: " + p + "B.tarnwright (" + p + "B.tarnwright ist keine gültige Datei dieser Anwendung.)");
    EXPECT_NE(skipped[1].find("/a.tarnwright ("), std::string::npos);
    EXPECT_NE(skipped[2].find("/c.tarnwright ("), std::string::npos);
    EXPECT_NE(skipped[3].find("/d.tarnwright ("), std::string::npos);
}

TEST_F(Legacy, AForeignFormerIndexFailsAndRemovesTheStagingFolder) {
    old_project("a", id_a);
    // Unlike a foreign project file, which is skipped, a foreign index makes the whole take-over
    // fail.
    make_project_file(old.database_file, {.id = id_b});  // a project file under the index's name
    auto outcome = adopt(42);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().kind(), ErrorKind::InvalidProjectFile);
    EXPECT_EQ(outcome.error().message(), old.database_file.string() + " ist keine gültige Datei dieser Anwendung.");
    // A failure while copying leaves neither the staging folder nor a new library behind.
    EXPECT_FALSE(fs::exists(local / "library.adopting-42"));
    EXPECT_FALSE(fs::exists(fresh.library_dir));
}

TEST_F(Legacy, RowsWithUnsafeFileNamesAreNotTakenOver) {
    old_project("a", id_a);
    // One row climbs out of the folder with "..", the other has a backslash in its name. Both are
    // dropped with a warning that names their id, while the good row is kept.
    old_index({{id_a, "a.tarnwright"}, {id_b, "../../escape.tarnwright"}, {id_c, "sub\\x.tarnwright"}});
    LogCapture logs;
    ASSERT_EQ(adopt().value().kind, storage::AdoptionKind::Adopted);
    EXPECT_EQ(query_text(fresh.database_file, "SELECT group_concat(id || '=' || file_name) FROM projects"),
              std::string(id_a) + "=a.quillhaven");
    EXPECT_TRUE(logs.has(LogLevel::Warn, std::string("Nicht übernommen: Bibliothekseintrag ") + id_b));
    EXPECT_TRUE(logs.has(LogLevel::Warn, std::string("Nicht übernommen: Bibliothekseintrag ") + id_c));
}

TEST_F(Legacy, ANonEmptyNewLibraryStopsOrRefusesTheTakeOver) {
    old_project("a", id_a);
    fs::create_directories(fresh.projects_dir);
    // Any entry in the new projects folder is enough to stop the take-over, even an empty file
    // without the right extension.
    write_file(fresh.projects_dir / "x", "");
    EXPECT_EQ(adopt().value().kind, storage::AdoptionKind::NotNeeded);
    fs::remove(fresh.projects_dir / "x");

    // Something else in the library folder: the copy is made, then the move is refused.
    fs::create_directories(fresh.backups_dir);
    write_file(fresh.library_dir / "account.json", "{}");
    auto outcome = adopt(77);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().message(),
              fresh.library_dir.string() + " ist nicht leer; die alte Bibliothek wird nicht übernommen.");
    // Here the staging folder stays, with the finished copies in it, unlike after the failed copy
    // in the test above.
    EXPECT_TRUE(fs::exists(local / "library.adopting-77/projects/a.quillhaven"));
    EXPECT_FALSE(fs::exists(fresh.projects_dir));  // the empty folders were cleared
    EXPECT_TRUE(fs::exists(fresh.library_dir / "account.json"));
}

TEST_F(Legacy, NothingToTakeOver) {
    EXPECT_EQ(adopt().value().kind, storage::AdoptionKind::NotNeeded);
    // The old projects folder is no longer empty, but without a file that has the former extension
    // there is still nothing to take over.
    write_file(old.projects_dir / "notiz.txt", "x");
    EXPECT_EQ(adopt().value().kind, storage::AdoptionKind::NotNeeded);
    EXPECT_FALSE(fs::exists(fresh.library_dir));
}

TEST_F(Legacy, PostponedWhileTheFormerProgramRunsAndDoneAtALaterStart) {
    old_project("a", id_a);
    old_index({{id_a, "a.tarnwright"}});
    TempDir bin;
    // The program name is a real one here and not the fixture's own, so the lock keeps tests that
    // use the same name from running at the same time and postponing each other.
    ProgramNameLock only_us("TarnWright");
    // Leaves out the last argument, so the built-in table of former programs is used instead of
    // the fixture's entry.
    auto default_table = [&](std::int64_t now) { return storage::adopt_legacy_library(fresh, local, "quillhaven", now); };
    const fs::path marker = local / "library.adopt-pending";
    {
        // Lives until the end of the block, so the former program counts as running for both calls
        // inside it.
        RunningProgram former(bin.path(), "TarnWright");
        auto outcome = default_table(1);
        ASSERT_TRUE(outcome.ok());
        EXPECT_EQ(outcome.value().kind, storage::AdoptionKind::Postponed);
        EXPECT_FALSE(fs::exists(fresh.library_dir));
        EXPECT_FALSE(fs::exists(local / "library.adopting-1"));
        EXPECT_TRUE(fs::exists(marker));

        // The start goes on and makes an empty library meanwhile.
        fs::create_directories(fresh.projects_dir);
        fs::create_directories(fresh.backups_dir);
        make_library_index(fresh.database_file);
        // An index exists now, which would otherwise mean there is nothing to do. The marker keeps
        // the take-over pending.
        EXPECT_EQ(default_table(2).value().kind, storage::AdoptionKind::Postponed);
    }
    auto later = default_table(3);
    ASSERT_TRUE(later.ok()) << debug_app_error(later.error());
    // The empty library made in the meantime gives way to the old one, and the marker goes with
    // it.
    EXPECT_EQ(later.value().kind, storage::AdoptionKind::Adopted);
    EXPECT_EQ(query_text(fresh.database_file, "SELECT file_name FROM projects"), "a.quillhaven");
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(default_table(4).value().kind, storage::AdoptionKind::NotNeeded);
}

TEST_F(Legacy, APendingTakeOverEndsOnceTheNewLibraryHoldsAProject) {
    old_project("a", id_a);
    // Puts the marker there by hand, as if an earlier start had been postponed.
    write_file(local / "library.adopt-pending", "");
    fs::create_directories(fresh.projects_dir);
    storage::Connection index = make_library_index(fresh.database_file);
    storage::LibraryProject mine {.id = id_b, .title = "Meins", .kind = storage::ProjectKind::Short, .file_name = "m.quillhaven"};
    ASSERT_TRUE(storage::library_upsert_project(index, mine).ok());
    // A project of the user's own must not be replaced, so the pending take-over is given up for
    // good and its marker removed.
    EXPECT_EQ(adopt().value().kind, storage::AdoptionKind::NotNeeded);
    EXPECT_FALSE(fs::exists(local / "library.adopt-pending"));
    EXPECT_EQ(query_text(fresh.database_file, "SELECT id FROM projects"), id_b);
}

TEST(CopyDatabase, RefusesWrongIdsAndNamesTheCheck) {
    TempDir dir;
    make_project_file(dir / "p.db", {.id = id_a});
    // The file is a sound project database, but the id asked for is that of an index.
    auto wrong = storage::copy_database(dir / "p.db", dir / "copy.db", static_cast<std::uint32_t>(storage::library_application_id));
    ASSERT_FALSE(wrong.ok());
    EXPECT_EQ(wrong.error().kind(), ErrorKind::InvalidProjectFile);
    EXPECT_FALSE(fs::exists(dir / "copy.db"));
    // Neither the target nor the helper file beside it may be left after a refusal.
    EXPECT_FALSE(fs::exists(dir / "copy.db.quelle"));
    // A missing source gives the same message as a file of the wrong kind.
    auto missing = storage::copy_database(dir / "none.db", dir / "copy.db", 1);
    EXPECT_EQ(missing.error().message(), (dir / "none.db").string() + " ist keine gültige Datei dieser Anwendung.");
    // The byte 0xFF never occurs in UTF-8, and such a target path is refused with a message of its
    // own.
    auto bad_target = storage::copy_database(dir / "p.db", dir / "\xff.db", static_cast<std::uint32_t>(storage::project_application_id));
    EXPECT_EQ(bad_target.error().message(), "Zielpfad ist kein gültiges UTF-8.");
    ASSERT_TRUE(storage::copy_database(dir / "p.db", dir / "ok.db", static_cast<std::uint32_t>(storage::project_application_id)).ok());
    auto conn = storage::open_connection((dir / "ok.db").string(), storage::open_read_write);
    // SQLite's own check answers with the single text "ok" when it finds no damage in the copy.
    EXPECT_EQ(storage::quick_check(conn.value()).value(), "ok");
}
