/*
 * Runs state::app_setup against a temporary folder tree and checks what a start leaves behind: the
 * library folder, its SQLite index, the log lines, the count of fallback calls and the AppState
 * placed in a ManagedState. The fixture builds a context that points back into itself, and a test
 * changes just the field it is about. Files are planted before the start that should react to
 * them, since the take-over, the index check and the clean-up all show as effects of a start. A
 * second start in the same folders gets a ManagedState of its own or follows one whose state is
 * already gone.
 */
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/running_program.hpp"
#include "state/fixtures.hpp"
#include "state/log_capture.hpp"
#include "state/setup.hpp"
#include "storage/exchange.hpp"
#include "storage/library.hpp"
#include "support/full_disk.hpp"
#include "support/temp_dir.hpp"
#include "support/scoped_env.hpp"

using namespace qh;
using namespace qh::test;
namespace fs = std::filesystem;

namespace {

// Reads the file through a separate sqlite3 process, so a check does not lean on the code under
// test. Path and statement are each put in single quotes for the shell, so neither may contain
// one. Trailing newlines are cut, which lets a single value compare directly, as with "wal".
std::string sqlite_cli(const fs::path& file, const std::string& sql) {
    std::string command = "sqlite3 '" + file.string() + "' '" + sql + "'";
    std::array<char, 256> buffer {};
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "<no sqlite3>";
    while (fgets(buffer.data(), buffer.size(), pipe)) out += buffer.data();
    // Waits for the child to end, so its hold on the database is gone before the test goes on.
    pclose(pipe);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// The order of the members matters. The paths are built from dir, and app takes probe_name, so
// those come first; destruction runs the other way, so managed lets go of the state before dir
// goes.
class Setup : public ::testing::Test {
protected:
    TempDir dir;
    fs::path local = dir / "data/net.quillhaven.desktop";
    state::LibraryPaths fresh = state::library_paths(local / "library");
    state::LibraryPaths old = state::library_paths(dir / "data/com.tarnwright.desktop/library");
    // The process id makes it very unlikely that a running program has this name, so the former
    // application counts as ended and a take-over is not postponed.
    std::string probe_name = "QhNoSuchProgram" + std::to_string(getpid()) + ".exe";
    storage::LegacyApp app {"com.tarnwright.desktop", "tarnwright", probe_name};
    ManagedState managed;
    // Counts over the whole test, across several starts.
    int fallbacks = 0;
    LogCapture logs;

    // Gives a new context on each call, so a test can change its copy without affecting a later
    // start. The lambdas capture the fixture, so a context must not outlive it.
    state::SetupContext context() {
        state::SetupContext c;
        c.version = "0.6.0";
        c.local_data_dir = [this] { return std::optional<fs::path>(local); };
        c.start_fallback = [this] { ++fallbacks; };
        // The span refers to the member app and does not copy it.
        c.legacy_apps = std::span<const storage::LegacyApp>(&app, 1);
        return c;
    }

    // The expectation does not stop the test, so after a failed start the result can be null.
    // Callers that go on to use the state assert that it is not.
    std::shared_ptr<state::AppState> run_ok(const state::SetupContext& c) {
        auto failed = state::app_setup(managed, c);
        EXPECT_TRUE(failed.ok()) << (failed.ok() ? "" : display_app_error(failed.error()));
        return managed.get<state::AppState>();
    }
    std::shared_ptr<state::AppState> run_ok() { return run_ok(context()); }

    // Also checks that a failed start has no side effects: no AppState is stored and the fallback
    // is not started. Both checks look at state shared by the whole test, so this must be called
    // before any run_ok.
    AppError run_failing() {
        auto failed = state::app_setup(managed, context());
        EXPECT_FALSE(failed.ok());
        EXPECT_EQ(managed.get<state::AppState>(), nullptr);
        EXPECT_EQ(fallbacks, 0);
        // A start that wrongly succeeds has no error to hand out, so the caller gets a substitute
        // whose text matches none of the expected messages.
        return failed.ok() ? AppError::internal("started") : failed.error();
    }

    // Creates a project file but no index, so whatever a take-over registers must have been read
    // from the project file itself.
    void former_library_with_project() {
        fs::create_directories(old.projects_dir);
        make_project_file(old.projects_dir / "alt.tarnwright", {.id = id_a, .title = "Alt"});
    }
};

}  // namespace

TEST_F(Setup, FirstStartCreatesTheLibrary) {
    auto state = run_ok();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->paths.library_dir, local / "library");
    EXPECT_EQ(state->version, "0.6.0");
    EXPECT_FALSE(state->legacy_library_pending);
    EXPECT_TRUE(fs::is_directory(fresh.projects_dir));
    EXPECT_TRUE(fs::is_directory(fresh.backups_dir));
    EXPECT_EQ(sqlite_cli(fresh.database_file, "PRAGMA application_id"), std::to_string(0x53504C42));
    // WAL mode is stored in the database file, which is why another process can see it.
    EXPECT_EQ(sqlite_cli(fresh.database_file, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(sqlite_cli(fresh.database_file, "PRAGMA user_version"), "2");
    EXPECT_EQ(fallbacks, 1);
    EXPECT_TRUE(logs.has(LogLevel::Info, "Quillhaven 0.6.0 startet"));
    // context() leaves config_identifier at its default, which must not count as a deviation.
    EXPECT_FALSE(logs.has(LogLevel::Warn, "Bundle-Identifier"));
    {
        // The lock on the index ends with this block, before the second start below opens the same
        // file.
        auto index = state::lock_library(*state);
        ASSERT_TRUE(index.ok());
        EXPECT_EQ(index.value()->query_int64("SELECT COUNT(*) FROM projects").value(), 0);
    }

    // A second start opens the same index.
    ManagedState again;
    ASSERT_TRUE(state::app_setup(again, context()).ok());
    EXPECT_EQ(again.get<state::AppState>()->paths.database_file, fresh.database_file);
}

TEST_F(Setup, TheStartRemovesTheLeftoversOfABrokenBackup) {
    // The first start creates the backups folder that the two files are planted in; the second one
    // does the clean-up.
    ASSERT_NE(run_ok(), nullptr);
    const fs::path partial = fresh.backups_dir / "library-v1-5.bak.partial";
    const fs::path complete = fresh.backups_dir / "library-v1-4.bak";
    test::write_file(partial, "half a copy");
    test::write_file(complete, "a copy");
    ManagedState again;
    ASSERT_TRUE(state::app_setup(again, context()).ok());
    EXPECT_FALSE(fs::exists(partial));
    // Stays although its content is no database: the clean-up does not check what a backup
    // contains.
    EXPECT_TRUE(fs::exists(complete));
}

TEST_F(Setup, TheDefaultLocalDataFolderFollowsXdgDataHome) {
    test::ScopedEnv data("XDG_DATA_HOME", (dir / "xdg").c_str());
    state::SetupContext c = context();
    // Without this hook app_setup has to find the folder itself. The expected path is
    // XDG_DATA_HOME, then the identifier, then "library".
    c.local_data_dir = nullptr;
    c.config_identifier = "net.quillhaven.desktop";
    auto state = run_ok(c);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->paths.library_dir, dir / "xdg/net.quillhaven.desktop/library");
    EXPECT_TRUE(fs::exists(dir / "xdg/net.quillhaven.desktop/library/library.db"));
}

TEST_F(Setup, ADifferentConfigurationIdentifierOnlyWarns) {
    state::SetupContext c = context();
    c.config_identifier = "net.quillhaven.beta";
    ASSERT_NE(run_ok(c), nullptr);
    EXPECT_TRUE(logs.has(LogLevel::Warn, "Bundle-Identifier net.quillhaven.beta weicht von branding.json "
                                         "(net.quillhaven.desktop) ab"));
}

TEST_F(Setup, LibraryFolderFromTheEnvironment) {
    // The former library is there for all three cases, so an empty projects folder means the
    // take-over was skipped, not that there was nothing to take.
    former_library_with_project();
    {
        test::ScopedEnv var("SCREENPLAY_LIBRARY_DIR", (dir / "eigen").c_str());
        auto state = run_ok();
        EXPECT_EQ(state->paths.library_dir, dir / "eigen");
        EXPECT_TRUE(fs::exists(dir / "eigen/library.db"));
        EXPECT_TRUE(fs::is_empty(dir / "eigen/projects"));  // no take-over under the variable
        EXPECT_FALSE(fs::exists(fresh.library_dir));
    }
    {
        // Empty: the default folder, and still no take-over.
        test::ScopedEnv var("SCREENPLAY_LIBRARY_DIR", "");
        // The fixture's managed already holds the state of the first case, so this start needs one
        // of its own.
        ManagedState m;
        ASSERT_TRUE(state::app_setup(m, context()).ok());
        EXPECT_EQ(m.get<state::AppState>()->paths.library_dir, fresh.library_dir);
        EXPECT_TRUE(fs::is_empty(fresh.projects_dir));
        EXPECT_FALSE(fs::exists(old.library_dir / "UEBERNOMMEN.txt"));
    }
    {
        // Relative: taken as it is and resolved against the current folder.
        const fs::path before = fs::current_path();
        fs::create_directories(dir / "cwd");
        fs::current_path(dir / "cwd");
        test::ScopedEnv var("SCREENPLAY_LIBRARY_DIR", "rel/bib");
        ManagedState m;
        auto failed = state::app_setup(m, context());
        // Restored before the assertion, because a failing ASSERT returns at once and would leave
        // the whole test process in the temporary folder.
        fs::current_path(before);
        ASSERT_TRUE(failed.ok());
        // The state keeps the relative path as given. The files are therefore checked through dir
        // / "cwd", now that the current folder is the old one again.
        EXPECT_EQ(m.get<state::AppState>()->paths.library_dir, fs::path("rel/bib"));
        EXPECT_TRUE(fs::exists(dir / "cwd/rel/bib/library.db"));
        EXPECT_TRUE(fs::is_directory(dir / "cwd/rel/bib/backups"));
    }
}

TEST_F(Setup, ForeignLibraryIndexesAreRefused) {
    // Makes dir / "lib" the library folder, so a file planted at db is what the start finds as its
    // index.
    test::ScopedEnv var("SCREENPLAY_LIBRARY_DIR", (dir / "lib").c_str());
    const fs::path db = dir / "lib/library.db";
    fs::create_directories(dir / "lib");
    const std::string refusal = "Speicherfehler: " + db.string() + " ist keine Bibliotheksdatei dieser Anwendung.";

    // A project file is a valid SQLite database, so opening it works and the refusal has to come
    // from the application id.
    make_project_file(db, {.id = id_a});  // another application id
    AppError other = run_failing();
    EXPECT_EQ(other.kind(), ErrorKind::Storage);
    EXPECT_EQ(display_app_error(other), refusal);
    fs::remove(db);

    {
        // The connection closes at the end of the block, before the start opens the file.
        auto c = storage::open_connection(db.string(), storage::open_read_write | storage::open_create);
        // An id of 0 is also what a new database has. The table is what makes this file foreign,
        // in contrast to the empty file in the last case.
        ASSERT_TRUE(c.value().exec("CREATE TABLE t (x)").ok());  // content, id 0
    }
    EXPECT_EQ(display_app_error(run_failing()), refusal);
    // The refused file must not have been stamped with the application's own id on the way.
    EXPECT_EQ(sqlite_cli(db, "PRAGMA application_id"), "0");
    fs::remove(db);

    // These bytes have no SQLite header, so SQLite itself rejects the file and its message is
    // passed on in place of the refusal text.
    write_file(db, std::string(4096, 'x'));
    AppError junk = run_failing();
    EXPECT_EQ(junk.kind(), ErrorKind::Storage);
    EXPECT_EQ(display_app_error(junk), "Speicherfehler: SQLite: file is not a database");
    fs::remove(db);

    write_file(db, "");  // empty file: initialised like a new one
    ASSERT_NE(run_ok(), nullptr);
    EXPECT_EQ(sqlite_cli(db, "PRAGMA application_id"), std::to_string(0x53504C42));
}

TEST_F(Setup, FailuresBeforeTheIndex) {
    {
        state::SetupContext c = context();
        // An empty optional means that no data folder could be determined; the start has to report
        // that and not pick some other place.
        c.local_data_dir = [] { return std::optional<fs::path>(); };
        auto failed = state::app_setup(managed, c);
        ASSERT_FALSE(failed.ok());
        EXPECT_EQ(failed.error().message(), "Der lokale Datenordner der Anwendung ist nicht bestimmbar.");
    }
    write_file(dir / "datei", "");
    // The library folder is a regular file here, so nothing can be created below it. The expected
    // text takes its last part from the error code, which keeps it independent of the system's
    // wording.
    test::ScopedEnv var("SCREENPLAY_LIBRARY_DIR", (dir / "datei").c_str());
    AppError blocked = run_failing();
    EXPECT_EQ(display_app_error(blocked),
              "Speicherfehler: Dateisystem: " + std::make_error_code(std::errc::not_a_directory).message());
}

TEST_F(Setup, TakesOverAndRegistersTheCopiedFiles) {
    former_library_with_project();
    auto state = run_ok();
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(logs.has(LogLevel::Info, "Bibliothek übernommen aus " + old.library_dir.string()));
    EXPECT_TRUE(logs.has(LogLevel::Info, "1 Projektdatei(en) in die Bibliothek aufgenommen"));
    auto index = state::lock_library(*state);
    auto row = storage::library_get_project(*index.value(), id_a);
    ASSERT_TRUE(row.ok() && row.value().has_value());
    // The copy keeps the stem "alt" and gets the new extension. The title "Alt" can only come from
    // the file, as the former library has no index.
    EXPECT_EQ(row.value()->file_name, "alt.quillhaven");
    EXPECT_EQ(row.value()->title, "Alt");
}

// The desktop program holds the new library folder before the take-over replaces it: the lock
// file moves with it and stays held.
TEST_F(Setup, TheHoldOnTheLibraryLastsThroughATakeOver) {
    former_library_with_project();
    // Uses the same managed as the start below, so the hold is already in place when app_setup
    // replaces the folder.
    ASSERT_TRUE(state::hold_library(managed, context()).ok());
    ASSERT_NE(managed.get<state::LibraryHold>(), nullptr);
    const fs::path lock = fresh.library_dir / "library.lock";
    // Asked by path, before and after. A lock belongs to the opened file, so if the take-over left
    // a different file under this name, the later check would find it not held.
    ASSERT_TRUE(storage::is_held(lock));
    auto state = run_ok();
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(logs.has(LogLevel::Info, "Bibliothek übernommen aus " + old.library_dir.string()));
    EXPECT_TRUE(fs::exists(fresh.projects_dir / "alt.quillhaven"));
    EXPECT_TRUE(storage::is_held(lock)) << "the lock file in the adopted library is still ours";
    EXPECT_EQ(managed.get<state::LibraryHold>()->lock->path(), lock);
}

TEST_F(Setup, AFailedTakeOverIsLoggedAndTheStartGoesOn) {
    former_library_with_project();
    // Puts plain text where the former index should be, which makes the take-over give up.
    write_file(old.database_file, "kein SQLite");
    auto state = run_ok();
    ASSERT_NE(state, nullptr);
    // Failed is not postponed: pending is reserved for a former program that is still running.
    EXPECT_FALSE(state->legacy_library_pending);
    EXPECT_TRUE(logs.has(LogLevel::Error, "Alte Bibliothek nicht übernommen: " + old.database_file.string() +
                                              " ist keine gültige Datei dieser Anwendung."));
    // The project file itself was intact, yet it is not copied either: the take-over happens as a
    // whole or not at all.
    EXPECT_TRUE(fs::is_empty(fresh.projects_dir));
}

TEST_F(Setup, APostponedTakeOverHappensAtTheNextStartOnceTheFormerProgramEnded) {
    former_library_with_project();
    state::SetupContext c = context();
    // Replaces the fixture's made-up program name, which nothing running would match.
    c.legacy_apps = qh::storage::legacy_apps;  // the real name, run for real below
    TempDir bin;
    // Stays in scope to the end of the test. A program of this name run by another test during the
    // last start would postpone the take-over again.
    ProgramNameLock only_us("TarnWright");
    {
        RunningProgram former(bin.path(), "TarnWright");
        // Declared after former, so the state is gone before the program ends. When the block
        // closes, the next start meets neither an open index nor a running former program.
        ManagedState first;
        ASSERT_TRUE(state::app_setup(first, c).ok());
        auto state = first.get<state::AppState>();
        ASSERT_NE(state, nullptr);
        EXPECT_TRUE(state->legacy_library_pending);
        EXPECT_TRUE(logs.has(LogLevel::Warn, "Alte App läuft noch; Übernahme beim nächsten Start"));
        EXPECT_TRUE(fs::exists(fresh.database_file));
        EXPECT_TRUE(fs::is_empty(fresh.projects_dir));
    }
    // Meanwhile the user signed in: the account file lives in the library folder.
    write_file(fresh.library_dir / "account.json", "{\"id\":\"u1\"}");
    // The first process has ended (its state is gone); the next start takes over.
    auto state = run_ok(c);
    ASSERT_NE(state, nullptr);
    EXPECT_FALSE(state->legacy_library_pending);
    EXPECT_TRUE(fs::exists(fresh.projects_dir / "alt.quillhaven"));
    // The take-over replaces the library folder, so a file written there in the meantime has to be
    // carried over with its content.
    EXPECT_EQ(read_file(fresh.library_dir / "account.json"), "{\"id\":\"u1\"}");
    EXPECT_TRUE(logs.has(LogLevel::Info, "Bibliothek übernommen aus "));
    auto index = state::lock_library(*state);
    EXPECT_TRUE(storage::library_get_project(*index.value(), id_a).value().has_value());
}

TEST(ProgramVersion, Formatting) {
    EXPECT_EQ(state::format_program_version(0, 6, 0), "0.6.0");
    EXPECT_EQ(state::format_program_version(1, 2, 3, "beta.1"), "1.2.3-beta.1");
    EXPECT_EQ(state::format_program_version(1, 2, 3, "rc", "20261215"), "1.2.3-rc+20261215");
    // An empty pre-release part drops its hyphen as well, so the build part follows the numbers
    // directly.
    EXPECT_EQ(state::format_program_version(1, 2, 3, "", "b7"), "1.2.3+b7");
}

// A disk without space (support/full_disk): a library that needs nothing migrated opens
// without a byte written, its projects are read, and every write says the disk is full; a
// library that cannot be made or migrated fails with the disk-full text.
TEST_F(Setup, AFullDiskOpensALibraryThatNeedsNothing) {
    const std::string disk_full =
        "Speicherfehler: Der Speicherplatz auf diesem Gerät ist voll. Gib Platz frei und versuch es dann noch einmal.";
    struct Case {
        const char* what;
        bool made_before;     // a start with space made the library
        bool left_wal_index;  // the last program was killed: its -wal and -shm stayed
        bool opens;
    };
    const Case cases[] = {
        {"a library closed cleanly", true, false, true},
        {"a library whose program was killed", true, true, true},
        {"no library yet", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root;
        test::ScopedEnv var("SCREENPLAY_LIBRARY_DIR", (root / "lib").c_str());
        const state::LibraryPaths paths = state::library_paths(root / "lib");
        // Lives outside the if block, so a state kept for the second case stays open until the end
        // of the round.
        std::optional<ManagedState> killed;
        if (c.made_before) {
            {
                // Closed again before the project file is added, so the start after it is the one
                // that finds and registers the file.
                ManagedState first;
                ASSERT_TRUE(state::app_setup(first, context()).ok());
            }
            make_project_file(paths.projects_dir / "a.quillhaven", {.id = id_a, .title = "Volle Platte"});
            // This start registers the file; kept, it stands for a program still running.
            killed.emplace();
            ASSERT_TRUE(state::app_setup(*killed, context()).ok());
            // Closing the last connection makes SQLite write the WAL back and delete the -wal and
            // -shm files. Without the reset both stay, which is the second case.
            if (!c.left_wal_index) killed.reset();
        }
        // Confirms that the preparation produced the case the table describes before the disk is
        // filled.
        ASSERT_EQ(fs::exists(paths.database_file.string() + "-shm"), c.left_wal_index);
        const std::string before = c.made_before ? read_file(paths.database_file) : "";
        // Declared after killed and before m: m opens and closes on the full disk, while killed
        // closes only when there is space again.
        FullDisk disk;
        ManagedState m;
        auto started = state::app_setup(m, context());
        if (!c.opens) {
            ASSERT_FALSE(started.ok());
            EXPECT_EQ(display_app_error(started.error()), disk_full);
            continue;
        }
        ASSERT_TRUE(started.ok()) << display_app_error(started.error());
        auto state = m.get<state::AppState>();
        ASSERT_NE(state, nullptr);
        // A connection beside a running program shares its index and needs no space for it.
        EXPECT_EQ(state->disk_full_at_start, !c.left_wal_index);
        auto index = state::lock_library(*state);
        ASSERT_TRUE(index.ok());
        EXPECT_EQ(index.value()->query_int64("SELECT COUNT(*) FROM projects").value(), 1);
        auto wrote = index.value()->exec("CREATE TABLE scratch (x)");
        ASSERT_FALSE(wrote.ok());
        EXPECT_EQ(display_app_error(wrote.error()), disk_full);
        // The failed statement must leave nothing behind, not even an entry in the schema as this
        // connection sees it.
        EXPECT_EQ(index.value()->query_int64("SELECT COUNT(*) FROM sqlite_master WHERE name = 'scratch'").value(), 0);
        // Compares the main file byte for byte with its content before the disk was full.
        EXPECT_EQ(read_file(paths.database_file), before);
    }
}

// An export killed in the last run left its temporary file in the user's folder: the start
// removes it there, and only it.
TEST_F(Setup, TheStartClearsTheLastExportFolder) {
    const fs::path folder = dir / "Exporte";
    fs::create_directories(folder);
    const fs::path leftover = folder / ".quillhaven-export-0190c9b2-7d1e-7000-8000-00000000d15c.tmp";
    test::write_file(leftover, std::string(4096, 'x'));
    test::write_file(folder / "Pilot.pdf", "fertig");
    ASSERT_NE(run_ok(), nullptr);
    EXPECT_TRUE(fs::exists(leftover)) << "no export recorded yet";
    // The record is kept under the local data folder, not in the library. Only with it does a
    // start know which folder to clear, which is why the leftover survived the first one.
    storage::record_export_folder(local, folder);
    ManagedState again;
    ASSERT_TRUE(state::app_setup(again, context()).ok());
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_EQ(test::read_file(folder / "Pilot.pdf"), "fertig");
}
