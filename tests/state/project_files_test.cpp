/*
 * Checks how a project is opened by its ID, kept in a cache and closed again, using real files in
 * a temporary library. An ID is checked first and then looked up among the open projects; on a
 * miss the library row, or else the ID itself, gives the file name, and the file is checked,
 * migrated if it is older, and cached. The tests lay out files, rows and broken locks and then
 * look at the error, the file and the number of cached handles. Some run openings, closings and
 * refreshes of the index side by side in several threads.
 */
#include <barrier>
#include <thread>

#include <gtest/gtest.h>

#include "state/fixtures.hpp"
#include "storage/library.hpp"
#include "storage/project_files.hpp"
#include "support/temp_dir.hpp"

using namespace qh;
using namespace qh::test;

namespace {

// Gives each test a library of its own, with helpers that put files and rows in place before an
// opening.
class OpenProject : public ::testing::Test {
protected:
    TempDir dir;
    // Lives inside dir and so has to be declared after it. Members are destroyed in reverse order,
    // which means the state goes before the folder object.
    std::shared_ptr<state::AppState> state = make_state(dir / "library");

    std::filesystem::path in_projects(const std::string& name) const { return state->paths.projects_dir / name; }
    // The name an opening falls back to when the library has no row for the ID.
    std::string default_name(const std::string& id) const { return id + ".quillhaven"; }

    // Inserts directly because library_upsert_project refuses names such as
    // "../escape.quillhaven", which one test needs. The index stays locked until the end of this
    // method, so a caller must not hold that lock. A failed ASSERT leaves only this method, not
    // the test.
    void add_row(const std::string& id, const std::string& file_name) {
        auto index = state::lock_library(*state);
        auto stmt = index.value()->prepare(
            "INSERT INTO projects (id, title, kind, file_name, created_at, updated_at) VALUES (?1, 't', 'short', ?2, 1, 1)");
        ASSERT_TRUE(stmt.value().bind(1, id).ok());
        ASSERT_TRUE(stmt.value().bind(2, file_name).ok());
        ASSERT_TRUE(stmt.value().run().ok());
    }

    // The guard is a temporary that lives until the return expression is done, so the size is read
    // under the lock.
    std::size_t cached_count() { return state::lock_project_list(*state).value()->size(); }

    // An opening that succeeds by mistake is recorded as a failure here and answered with a
    // made-up internal error, so the caller can go on comparing kinds and messages.
    AppError open_error(const std::string& id) {
        auto r = storage::open_project(*state, id, 5);
        EXPECT_FALSE(r.ok()) << id;
        return r.ok() ? AppError::internal("opened") : r.error();
    }

    // A project file one schema step behind the current one.
    void make_older_project_file(const std::filesystem::path& path, const std::string& id) {
        make_project_file(path, {.id = id});
        auto c = storage::open_connection(path.string(), storage::open_read_write | storage::open_no_mutex);
        // Table and version number are changed together, so that the file has the shape its number
        // claims and the migration to 7 finds the work it expects.
        ASSERT_TRUE(c.value().exec("DROP TABLE drafts; PRAGMA user_version = 6").ok());
    }
};

}  // namespace

TEST_F(OpenProject, OpensOnceAndThenAnswersFromTheCache) {
    make_project_file(in_projects(default_name(id_a)), {.id = id_a});
    auto first = storage::open_project(*state, id_a, 5);
    ASSERT_TRUE(first.ok()) << debug_app_error(first.error());
    EXPECT_EQ(first.value()->project_id, id_a);
    EXPECT_EQ(first.value()->file_name, default_name(id_a));
    // The WAL mode is stored in the file itself, so a separate connection sees that the opening
    // switched it on.
    EXPECT_EQ(query_text(in_projects(default_name(id_a)), "PRAGMA journal_mode"), "wal");

    // The cached handle needs neither the index nor the file any more.
    state->library_index.mark_broken();
    std::filesystem::remove(in_projects(default_name(id_a)));
    auto second = storage::open_project(*state, id_a, 5);
    ASSERT_TRUE(second.ok());
    // The addresses are compared, since a second handle with equal contents would mean a second
    // connection to the same file.
    EXPECT_EQ(second.value().get(), first.value().get());
}

// No file exists under the default name, so the opening can succeed only through the name in the
// row.
TEST_F(OpenProject, UsesTheFileNameOfTheLibraryRow) {
    make_project_file(in_projects("eigener Name.quillhaven"), {.id = id_a});
    add_row(id_a, "eigener Name.quillhaven");
    auto handle = storage::open_project(*state, id_a, 5);
    ASSERT_TRUE(handle.ok());
    EXPECT_EQ(handle.value()->file_name, "eigener Name.quillhaven");
}

TEST_F(OpenProject, FailureTexts) {
    // Not a UUID: refused before any lock is taken.
    state->open_projects.mark_broken();
    AppError bad_id = open_error("kein-uuid");
    EXPECT_EQ(bad_id.kind(), ErrorKind::InvalidInput);
    EXPECT_EQ(bad_id.message(), "Ungültige ID: kein-uuid");
    // A broken lock does not recover, so the rest of the test needs a new state, in a folder of
    // its own.
    state = make_state(dir / "library2");

    AppError no_file = open_error(id_a);
    EXPECT_EQ(no_file.kind(), ErrorKind::NotFound);
    EXPECT_EQ(no_file.message(), "Projektdatei nicht gefunden: " + default_name(id_a));

    // With a row present the message names the file of the row, not the default name.
    add_row(id_b, "weg.quillhaven");
    EXPECT_EQ(open_error(id_b).message(), "Projektdatei nicht gefunden: weg.quillhaven");

    // A library row that cannot be read.
    ASSERT_TRUE(state::lock_library(*state).value()->exec("UPDATE projects SET kind = 'film'").ok());
    AppError unreadable = open_error(id_b);
    EXPECT_EQ(unreadable.kind(), ErrorKind::Storage);
    EXPECT_TRUE(unreadable.message().ends_with("unbekannte Projektart: film")) << unreadable.message();
    ASSERT_TRUE(state::lock_library(*state).value()->exec("UPDATE projects SET kind = 'short'").ok());

    // A folder and a symbolic link that leads nowhere can both stand under a project's name, and
    // both count as no file.
    std::filesystem::create_directory(in_projects(default_name(id_c)));
    EXPECT_EQ(open_error(id_c).kind(), ErrorKind::NotFound);
    std::filesystem::remove(in_projects(default_name(id_c)));
    std::filesystem::create_symlink(dir / "nowhere", in_projects(default_name(id_c)));
    EXPECT_EQ(open_error(id_c).message(), "Projektdatei nicht gefunden: " + default_name(id_c));
    std::filesystem::remove(in_projects(default_name(id_c)));

    const std::string name = default_name(id_a);
    // To SQLite an empty file is an empty database, not a damaged one, so it takes a check of the
    // contents to refuse it. The plain text is no database at all, yet both must give the same
    // message.
    for (const std::string& bytes : {std::string(), std::string("kein SQLite, nur Text")}) {
        write_file(in_projects(name), bytes);
        AppError e = open_error(id_a);
        EXPECT_EQ(e.kind(), ErrorKind::InvalidProjectFile);
        EXPECT_EQ(e.message(), name + " ist keine gültige Projektdatei.");
        std::filesystem::remove(in_projects(name));
    }

    // A library index put into the projects folder.
    make_library_index(in_projects(name));
    EXPECT_EQ(open_error(id_a).message(), name + " ist keine gültige Projektdatei.");
    std::filesystem::remove(in_projects(name));

    make_project_file(in_projects(name), {.id = id_a});
    // The connection is a temporary and closes at the end of the statement, before the opening.
    // The tables are still right and only the project row is gone, which has a message of its own.
    ASSERT_TRUE(storage::open_connection(in_projects(name).string(), storage::open_read_write).value().exec("DELETE FROM project").ok());
    AppError empty = open_error(id_a);
    EXPECT_EQ(empty.kind(), ErrorKind::InvalidProjectFile);
    EXPECT_EQ(empty.message(), name + " enthält keine Projektdaten.");
    std::filesystem::remove(in_projects(name));
    // None of the failed openings may leave an entry, as a later call would be answered from it
    // without a new check.
    EXPECT_EQ(cached_count(), 0u);
}

TEST_F(OpenProject, FilesOfOtherProjectsOrNewerVersionsAreNotCached) {
    // The file carries the default name of one project and the ID of another; the ID inside the
    // file decides.
    make_project_file(in_projects(default_name(id_a)), {.id = id_b});
    AppError other = open_error(id_a);
    EXPECT_EQ(other.kind(), ErrorKind::InvalidProjectFile);
    EXPECT_EQ(other.message(), std::string("Die Datei gehört zu einem anderen Projekt (") + id_b + ").");
    EXPECT_EQ(cached_count(), 0u);
    // Put right, the next attempt checks the file again and succeeds.
    std::filesystem::remove(in_projects(default_name(id_a)));
    make_project_file(in_projects(default_name(id_a)), {.id = id_a});
    EXPECT_TRUE(storage::open_project(*state, id_a, 5).ok());

    make_project_file(in_projects(default_name(id_b)), {.id = id_b});
    // Version 8 is one above the current 7. Such a file is refused rather than opened with tables
    // this program does not know.
    ASSERT_TRUE(storage::open_connection(in_projects(default_name(id_b)).string(), storage::open_read_write)
                    .value().exec("PRAGMA user_version = 8").ok());
    AppError newer = open_error(id_b);
    EXPECT_EQ(newer.kind(), ErrorKind::UnsupportedVersion);
    // The one handle is that of id_a, opened just before; the refused file added none.
    EXPECT_EQ(cached_count(), 1u);
}

TEST_F(OpenProject, AnIndexFileNameThatIsNoPlainNameIsRefused) {
    // A project file outside the projects folder that a crafted row points at.
    make_project_file(state->paths.library_dir / "escape.quillhaven", {.id = id_a});
    add_row(id_a, "../escape.quillhaven");
    AppError e = open_error(id_a);
    EXPECT_EQ(e.kind(), ErrorKind::InvalidProjectFile);
    EXPECT_EQ(e.message(), std::string("Der Bibliothekseintrag des Projekts ") + id_a + " nennt keinen gültigen Dateinamen.");
    // Opening a project file switches it to WAL, so the mode "delete" shows that the file outside
    // the folder was left alone.
    EXPECT_EQ(query_text(state->paths.library_dir / "escape.quillhaven", "PRAGMA journal_mode"), "delete");
}

TEST_F(OpenProject, AnOlderFileIsMigratedAfterABackup) {
    make_older_project_file(in_projects(default_name(id_a)), id_a);
    auto handle = storage::open_project(*state, id_a, 1234);
    ASSERT_TRUE(handle.ok()) << debug_app_error(handle.error());
    // Another connection reads version 7 from the file, so the migration was really written, and
    // the folder holds the one backup made for it.
    EXPECT_EQ(pragma_int(in_projects(default_name(id_a)), "user_version"), 7);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(state->paths.backups_dir), {}), 1);
}

// Without a common lock around the first opening, several threads could find version 6 and each
// make a backup, migrate and cache a handle of its own.
TEST_F(OpenProject, ConcurrentFirstOpeningsMigrateOnce) {
    make_older_project_file(in_projects(default_name(id_a)), id_a);
    constexpr int threads = 8;
    // Holds every thread back until all eight have arrived, so that their openings overlap as much
    // as possible.
    std::barrier start(threads);
    // Filled with an error beforehand, so a slot that was never written fails the check. Each
    // thread writes its own element only and the results are read after the joins, so the vector
    // needs no lock.
    std::vector<Result<std::shared_ptr<state::ProjectHandle>>> results(threads, AppError::internal("not run"));
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i)
        pool.emplace_back([&, i] {
            start.arrive_and_wait();
            results[i] = storage::open_project(*state, id_a, 1234);
        });
    for (auto& t : pool) t.join();
    for (const auto& r : results) {
        ASSERT_TRUE(r.ok()) << debug_app_error(r.error());
        EXPECT_EQ(r.value().get(), results[0].value().get());
    }
    // One backup stands for one migration; the shared handle alone would not show that.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(state->paths.backups_dir), {}), 1);
}

TEST_F(OpenProject, BrokenLocks) {
    make_project_file(in_projects(default_name(id_a)), {.id = id_a});
    make_project_file(in_projects(default_name(id_b)), {.id = id_b});
    auto a = storage::open_project(*state, id_a, 5);
    auto b = storage::open_project(*state, id_b, 5);
    ASSERT_TRUE(a.ok() && b.ok());
    // Breaks the connection of one project; the other must stay usable, as each handle has its own
    // lock.
    a.value()->connection.mark_broken();
    auto locked_a = state::lock_project(*a.value());
    ASSERT_FALSE(locked_a.ok());
    EXPECT_EQ(display_app_error(locked_a.error()), "Interner Fehler: Projekt ist nach einem früheren Fehler gesperrt.");
    EXPECT_TRUE(state::lock_project(*b.value()).ok());

    state->library_index.mark_broken();
    // id_c is not cached, so its opening gets as far as the broken index. The two cached projects
    // would not need it.
    EXPECT_EQ(open_error(id_c).message(), "Bibliothek ist nach einem früheren Fehler gesperrt.");
    state->open_projects.mark_broken();
    // Even a cached project can't be reached without the list. The index is broken too, yet the
    // message is that of the list, which shows that the list is asked first.
    AppError list = open_error(id_a);
    EXPECT_EQ(list.kind(), ErrorKind::Internal);
    EXPECT_EQ(list.message(), "Projektliste ist nach einem früheren Fehler gesperrt.");
    auto close = storage::project_close(*state, id_a);
    ASSERT_FALSE(close.ok());
    EXPECT_EQ(close.error().message(), "Projektliste ist nach einem früheren Fehler gesperrt.");
}

// This thread holds a project's lock while it asks for the index, and the other one opens and
// closes a project meanwhile. If the two took their locks in orders that cross, each could wait
// for the other and the test would hang.
TEST_F(OpenProject, RefreshUnderAProjectLockWhileAnotherProjectOpens) {
    make_project_file(in_projects(default_name(id_a)), {.id = id_a});
    make_project_file(in_projects(default_name(id_b)), {.id = id_b});
    auto a = storage::open_project(*state, id_a, 5);
    ASSERT_TRUE(a.ok());
    std::thread opener([&] {
        for (int i = 0; i < 50; ++i) {
            EXPECT_TRUE(storage::open_project(*state, id_b, 5).ok());
            EXPECT_TRUE(storage::project_close(*state, id_b).ok());
        }
    });
    for (int i = 0; i < 50; ++i) {
        auto conn = state::lock_project(*a.value());
        ASSERT_TRUE(conn.ok());
        // Runs while conn still holds the project lock, which is the situation under test. The
        // counter serves as the opening time, so the last of the 50 rounds leaves 49 in the row.
        storage::refresh_library_entry(*state, *conn.value(), *a.value(), i);
    }
    opener.join();
    auto index = state::lock_library(*state);
    EXPECT_EQ(storage::library_get_project(*index.value(), id_a).value()->last_opened_at, 49);
}

TEST_F(OpenProject, CloseDropsTheCacheButNotTheHoldersHandle) {
    make_project_file(in_projects(default_name(id_a)), {.id = id_a});
    auto held = storage::open_project(*state, id_a, 5);
    ASSERT_TRUE(held.ok());
    EXPECT_TRUE(storage::project_close(*state, id_b).ok());  // not open: no error
    EXPECT_EQ(storage::project_close(*state, "x").error().message(), "Ungültige ID: x");
    ASSERT_TRUE(storage::project_close(*state, id_a).ok());
    EXPECT_EQ(cached_count(), 0u);
    // The cache and the holder share the handle, so dropping it from the cache must not close the
    // connection under someone still using it.
    auto conn = state::lock_project(*held.value());
    ASSERT_TRUE(conn.ok());
    EXPECT_EQ(conn.value()->query_int64("SELECT COUNT(*) FROM project").value(), 1);
    auto reopened = storage::open_project(*state, id_a, 5);
    ASSERT_TRUE(reopened.ok());
    // The old handle is still held, so its address can't have been used again, and a different
    // address proves a new handle.
    EXPECT_NE(reopened.value().get(), held.value().get());
}

// A file made by the schema steps alone gets the index beside them on its first opening; the
// schema version stays, the file is sound, and the reads of the structure and the summaries
// are answered from the index without the content.
TEST_F(OpenProject, OpeningAddsTheIndexThatKeepsTheContentOutOfStructureReads) {
    const auto file = in_projects(default_name(id_a));
    make_project_file(file, {.id = id_a, .documents = {{.id = "d1", .title = "Pilot"}}});
    // The count is cast to text because query_text is used to read it.
    const std::string has_index = "SELECT CAST(count(*) AS TEXT) FROM sqlite_master WHERE name = 'documents_outline'";
    EXPECT_EQ(query_text(file, has_index), "0");
    auto opened = storage::open_project(*state, id_a, 5);
    ASSERT_TRUE(opened.ok()) << debug_app_error(opened.error());
    EXPECT_EQ(query_text(file, has_index), "1");
    EXPECT_EQ(pragma_int(file, "user_version"), 7);
    EXPECT_EQ(query_text(file, "PRAGMA integrity_check"), "ok");

    auto conn = state::lock_project(**opened);
    const char* reads[] = {
        "SELECT id, kind, title, revision, updated_at, summary_json FROM documents WHERE id NOT IN (SELECT document_id "
        "FROM episodes WHERE trashed_at IS NOT NULL) ORDER BY created_at, rowid",
        "SELECT id, title, summary_json FROM documents ORDER BY updated_at DESC, rowid ASC",
    };
    for (const char* sql : reads) {
        SCOPED_TRACE(sql);
        auto plan = (*conn)->prepare(std::string("EXPLAIN QUERY PLAN ") + sql);
        ASSERT_TRUE(plan.ok());
        // Collects the fourth column of each plan row, which is SQLite's description of the step.
        std::string steps;
        while (*plan->step()) steps += *plan->column_text(3) + "\n";
        // SQLite says COVERING INDEX when every column a query needs comes from the index. Adding
        // a column to one of these queries that the index lacks would send it back to the table,
        // and this check would fail.
        EXPECT_NE(steps.find("COVERING INDEX documents_outline"), std::string::npos) << steps;
    }
}
