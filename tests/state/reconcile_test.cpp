/*
 * Checks the run that brings the library index into line with the projects folder. It removes
 * leftover temporary files, registers project files that have no row, and rewrites rows that a
 * mark file points to; it returns the number of new registrations and tells the rest through the
 * log. Each test lays out the folder and the index, calls run, often twice to show that nothing is
 * done again, and then looks at files, rows and log. A mark is a file named like the project file
 * with ".tmp-index" added, and one held by a live process is left alone.
 */
#include <gtest/gtest.h>

#include "state/fixtures.hpp"
#include "state/log_capture.hpp"
#include "storage/library.hpp"
#include "storage/reconcile.hpp"
#include "support/temp_dir.hpp"

using namespace qh;
using namespace qh::test;

namespace {

// Works on a bare index connection and paths, without an application state, so no lock is
// involved.
class Reconcile : public ::testing::Test {
protected:
    TempDir dir;
    state::LibraryPaths paths = state::library_paths(dir / "library");
    storage::Connection index;

    // The folders come first, because the index file is created inside the library folder.
    void SetUp() override {
        std::filesystem::create_directories(paths.projects_dir);
        std::filesystem::create_directories(paths.backups_dir);
        index = make_library_index(paths.database_file);
    }
    // 77 is the time handed to the run. Registering a file is not opening it, so it must not turn
    // up as last_opened_at.
    std::uint32_t run() { return storage::reconcile_projects_folder(index, paths.projects_dir, paths.backups_dir, "quillhaven", 77); }
    std::filesystem::path p(const std::string& name) const { return paths.projects_dir / name; }
    std::int64_t rows() { return index.query_int64("SELECT COUNT(*) FROM projects").value(); }
};

}  // namespace

TEST_F(Reconcile, EmptyFolderDoesNothing) {
    LogCapture logs;
    EXPECT_EQ(run(), 0u);
    EXPECT_TRUE(logs.records().empty());
}

TEST_F(Reconcile, DeletesOnlyTheProgramsOwnTemporaryFiles) {
    // The pattern is a project file name, then ".tmp-" and an ending; the -wal and -journal files
    // that SQLite puts beside a database go with it.
    const std::vector<std::string> ours = {"a.quillhaven.tmp-1a2b", "a.quillhaven.tmp-1a2b-wal",
                                           "a.quillhaven.tmp-1a2b-journal"};
    // Each of these misses one part of the pattern: the project extension before ".tmp-", the
    // ending after the dash, the name before the extension, or its lower case. They may be the
    // user's own files, so their contents are compared as well.
    const std::vector<std::string> foreign = {"notes.tmp-1.txt", "backup.tmp-3", "a.quillhaven.tmp-",
                                              ".quillhaven.tmp-9", "a.QUILLHAVEN.tmp-1"};
    for (const auto& n : ours) write_file(p(n), "x");
    for (const auto& n : foreign) write_file(p(n), "user data");
    // The name fits but it is a folder. It has to stay, with a warning, and must not stop the run.
    std::filesystem::create_directory(p("b.quillhaven.tmp-2"));
    LogCapture logs;
    EXPECT_EQ(run(), 0u);
    for (const auto& n : ours) {
        EXPECT_FALSE(std::filesystem::exists(p(n))) << n;
        EXPECT_TRUE(logs.has(LogLevel::Info, "Unvollständige Projektdatei entfernt: " + n));
    }
    for (const auto& n : foreign) EXPECT_EQ(read_file(p(n)), "user data") << n;
    EXPECT_TRUE(std::filesystem::is_directory(p("b.quillhaven.tmp-2")));
    EXPECT_TRUE(logs.has(LogLevel::Warn, "b.quillhaven.tmp-2 konnte nicht entfernt werden: "));
    EXPECT_EQ(logs.records().front().target, "app_lib::storage::reconcile");

    LogCapture second;
    EXPECT_EQ(run(), 0u);
    // Only the removal message is ruled out, since the folder is still there for the run to meet
    // again.
    EXPECT_FALSE(second.has(LogLevel::Info, "Unvollständige"));
}

TEST_F(Reconcile, RegistersUnlistedFilesAndSkipsTheRest) {
    make_project_file(p("neu.quillhaven"), {.id = id_a, .title = "Neu", .kind = "miniseries",
                                            .documents = {{"d", "Eins", R"({"wordCount":12})", 3}},
                                            .cloud_owner = "acct-1"});
    // Listed under its name: neither opened nor changed (it is one schema step behind).
    make_project_file(p("bekannt.quillhaven"), {.id = id_b});
    ASSERT_TRUE(storage::open_connection(p("bekannt.quillhaven").string(), storage::open_read_write)
                    .value().exec("DROP TABLE drafts; PRAGMA user_version = 6").ok());
    storage::LibraryProject known {.id = id_b, .title = "Bekannt", .kind = storage::ProjectKind::Short, .file_name = "bekannt.quillhaven"};
    ASSERT_TRUE(storage::library_upsert_project(index, known).ok());
    // A row whose file is missing is kept; the run adds rows but does not take this one away.
    storage::LibraryProject gone {.id = id_c, .title = "Weg", .kind = storage::ProjectKind::Short, .file_name = "weg.quillhaven"};
    ASSERT_TRUE(storage::library_upsert_project(index, gone).ok());
    write_file(p("kaputt.quillhaven"), "kein SQLite");
    // The extension is compared with its case, so this valid project file is passed over, like the
    // -wal file below, which is no project file by its name.
    make_project_file(p("gross.QUILLHAVEN"), {.id = "01890a5d-ac96-774b-bcce-b302099a8000"});
    write_file(p("neu.quillhaven-wal"), "");

    LogCapture logs;
    // Just neu.quillhaven counts. The damaged file is logged and skipped without ending the run.
    EXPECT_EQ(run(), 1u);
    auto row = storage::library_get_project(index, id_a);
    ASSERT_TRUE(row.ok() && row.value().has_value());
    EXPECT_EQ(row.value()->file_name, "neu.quillhaven");
    EXPECT_EQ(row.value()->title, "Neu");
    EXPECT_EQ(row.value()->kind, storage::ProjectKind::Miniseries);
    EXPECT_EQ(row.value()->stats.word_count, 12u);
    EXPECT_EQ(row.value()->cloud_owner_id, "acct-1");
    EXPECT_FALSE(row.value()->last_opened_at.has_value());
    // Still version 6: an opening would have migrated the file, so a listed file is recognised by
    // its name alone.
    EXPECT_EQ(pragma_int(p("bekannt.quillhaven"), "user_version"), 6);
    EXPECT_TRUE(storage::library_get_project(index, id_c).value().has_value());
    EXPECT_TRUE(logs.has(LogLevel::Warn, "Projektdatei kaputt.quillhaven wurde nicht aufgenommen: "
                                         "kaputt.quillhaven ist keine gültige Projektdatei."));
    // The new row, the listed one and the one whose file is gone.
    EXPECT_EQ(rows(), 3);

    LogCapture again;
    EXPECT_EQ(run(), 0u);
    EXPECT_EQ(rows(), 3);
}

TEST_F(Reconcile, ACopyOfAKnownProjectIsSkipped) {
    make_project_file(p("original.quillhaven"), {.id = id_a});
    EXPECT_EQ(run(), 1u);
    // The copy carries the same project ID inside. Registering it would point the project's row at
    // the copy, so the first file listed keeps the row.
    std::filesystem::copy_file(p("original.quillhaven"), p("original (2).quillhaven"));
    LogCapture logs;
    EXPECT_EQ(run(), 0u);
    EXPECT_TRUE(logs.has(LogLevel::Warn, std::string("original (2).quillhaven enthält Projekt ") + id_a +
                                             " erneut (Kopie?) und wird übersprungen"));
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(storage::library_get_project(index, id_a).value()->file_name, "original.quillhaven");
}

// Registering reads the file like an opening does, so an older one is migrated on the way, and the
// backup has to be made here too.
TEST_F(Reconcile, AnOlderUnlistedFileIsMigratedWithABackup) {
    make_project_file(p("alt.quillhaven"), {.id = id_a});
    ASSERT_TRUE(storage::open_connection(p("alt.quillhaven").string(), storage::open_read_write)
                    .value().exec("DROP TABLE drafts; PRAGMA user_version = 6").ok());
    EXPECT_EQ(run(), 1u);
    EXPECT_EQ(pragma_int(p("alt.quillhaven"), "user_version"), 7);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(paths.backups_dir), {}), 1);
}

TEST_F(Reconcile, AMissingFolderIsLogged) {
    // Without the folder the run ends with a warning and 0; the caller gets no error to handle.
    std::filesystem::remove_all(paths.projects_dir);
    LogCapture logs;
    EXPECT_EQ(run(), 0u);
    EXPECT_TRUE(logs.has(LogLevel::Warn, "Projektordner konnte nicht gelesen werden: "));
}

// Row marks: the row of a marked listed file is rewritten from the file and the mark goes; a
// copy's mark leaves the project's row alone; a mark held by a live process stays.
TEST_F(Reconcile, AMarkedRowIsRewrittenFromItsFile) {
    make_project_file(p("wolke.quillhaven"), {.id = id_a, .title = "Wolke", .cloud_owner = "acct-1"});
    make_project_file(p("lokal.quillhaven"), {.id = id_b, .title = "Lokal"});
    // Both projects get their rows first, so that the marks below meet listed files. The copy is
    // made afterwards and stays unlisted.
    EXPECT_EQ(run(), 2u);
    make_project_file(p("kopie.quillhaven"), {.id = id_b, .title = "Kopie", .cloud_owner = "acct-9"});
    // Makes every row differ from its file, so that a rewrite can be seen. The opening time 55 is
    // set in the index alone and has to survive the rewrite.
    ASSERT_TRUE(index.exec("UPDATE projects SET cloud_owner_id = NULL, title = 'alt', last_opened_at = 55").ok());
    // One mark for a listed file, one for an unlisted copy and one without a project file. All
    // three must go, though only the first leads to a rewrite.
    for (const char* mark : {"wolke.quillhaven.tmp-index", "kopie.quillhaven.tmp-index", "weg.quillhaven.tmp-index"})
        write_file(p(mark), "");
    {
        // Stands for another program that is in the middle of its work on this row. The hold ends
        // with the block, while the file stays for the last run to find.
        storage::HeldFile live(p("lokal.quillhaven.tmp-index"));
        ASSERT_FALSE(live.error());
        LogCapture logs;
        EXPECT_EQ(run(), 0u);
        EXPECT_TRUE(logs.has(LogLevel::Info, "Bibliothekseintrag nach Unterbrechung abgeglichen: wolke.quillhaven"));
        EXPECT_TRUE(std::filesystem::exists(p("lokal.quillhaven.tmp-index")));
    }
    auto wolke = storage::library_get_project(index, id_a).value();
    ASSERT_TRUE(wolke.has_value());
    EXPECT_EQ(wolke->cloud_owner_id, "acct-1");
    EXPECT_EQ(wolke->title, "Wolke");
    EXPECT_EQ(wolke->last_opened_at, 55);
    auto lokal = storage::library_get_project(index, id_b).value();
    ASSERT_TRUE(lokal.has_value());
    EXPECT_EQ(lokal->file_name, "lokal.quillhaven");
    EXPECT_EQ(lokal->title, "alt") << "neither the copy's mark nor a held one rewrote it";
    EXPECT_EQ(lokal->cloud_owner_id, std::nullopt);
    for (const char* gone : {"wolke.quillhaven.tmp-index", "kopie.quillhaven.tmp-index", "weg.quillhaven.tmp-index"})
        EXPECT_FALSE(std::filesystem::exists(p(gone))) << gone;

    // Once its holder is gone, the mark is taken up like any other.
    EXPECT_EQ(run(), 0u);
    EXPECT_EQ(storage::library_get_project(index, id_b).value()->title, "Lokal");
    EXPECT_FALSE(std::filesystem::exists(p("lokal.quillhaven.tmp-index")));
}

TEST_F(Reconcile, AMarkOfAnUnlistedFileLeavesItsRegistrationToTheWalk) {
    make_project_file(p("neu.quillhaven"), {.id = id_a, .title = "Neu", .cloud_owner = "acct-1"});
    write_file(p("neu.quillhaven.tmp-index"), "");
    // The mark finds no row to rewrite, so the file is registered once, as new, and counted once.
    EXPECT_EQ(run(), 1u);
    EXPECT_EQ(storage::library_get_project(index, id_a).value()->cloud_owner_id, "acct-1");
    EXPECT_EQ(rows(), 1);
    EXPECT_FALSE(std::filesystem::exists(p("neu.quillhaven.tmp-index")));
}

TEST_F(Reconcile, AMarkIsMadeAnewAndGoesWhenCleared) {
    // A leftover mark must not keep a new one from being made; it is taken over and emptied.
    write_file(p("a.quillhaven.tmp-index"), "left by a run that ended early");
    storage::RowMark mark(paths.projects_dir, "a.quillhaven");
    ASSERT_FALSE(mark.error()) << mark.error().message();
    EXPECT_EQ(read_file(p("a.quillhaven.tmp-index")), "");
    // The mark is held as long as its RowMark has it, which is how a run tells it from one left by
    // an ended process.
    EXPECT_TRUE(storage::is_held(p("a.quillhaven.tmp-index")));
    mark.clear();
    EXPECT_FALSE(std::filesystem::exists(p("a.quillhaven.tmp-index")));

    // A mark that can't be made, here for want of the folder, reports it through error and does
    // not throw.
    storage::RowMark nowhere(dir / "kein-ordner", "a.quillhaven");
    EXPECT_TRUE(nowhere.error());
}
