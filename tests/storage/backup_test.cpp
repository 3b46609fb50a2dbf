// Backups: names, the copy itself, and the ten-newest retention per stem. File-system
// failures are injected through BackupFileSystem, never through permissions.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "storage/backup.hpp"
#include "storage/sqlite_cli.hpp"
#include "support/temp_dir.hpp"

using namespace qh;
namespace fs = std::filesystem;

namespace {

// With open_no_mutex SQLite does not serialise calls on a connection, so only one thread at a time
// may use it.
constexpr int create_flags = storage::open_read_write | storage::open_create | storage::open_no_mutex;
// Contains hyphens itself, so a backup name cannot be split at its first hyphen; the whole stem
// has to match before "-v".
const std::string stem = "0190c9b2-7d1e-7000-8000-0000000000bb";

// The real file system with hooks: a listing order of the test's choice and failing calls.
class ScriptedFileSystem final : public storage::BackupFileSystem {
public:
    // Reorders the names after the real listing. Left unset, the order is whatever the file system
    // returns.
    std::function<void(std::vector<std::string>&)> order_listing;
    std::error_code list_failure;
    // A bare file name without its folder, as remove_file compares only the last path component.
    std::string fail_removal_of;
    // Names in the order of removal. A removal made to fail returns before it is recorded.
    std::vector<std::string> removed;

    std::error_code create_directories(const fs::path& dir) override {
        return storage::system_backup_file_system().create_directories(dir);
    }
    std::error_code list_directory(const fs::path& dir, std::vector<std::string>& names) override {
        if (list_failure) return list_failure;
        auto ec = storage::system_backup_file_system().list_directory(dir, names);
        if (order_listing) order_listing(names);
        return ec;
    }
    std::error_code remove_file(const fs::path& file) override {
        if (file.filename() == fail_removal_of) return std::make_error_code(std::errc::device_or_resource_busy);
        removed.push_back(file.filename().string());
        return storage::system_backup_file_system().remove_file(file);
    }
    // Runs when the copy is written but does not have its final name yet, the moment at which the
    // kill test ends the process.
    std::function<void()> before_rename;
    std::error_code rename_file(const fs::path& from, const fs::path& to) override {
        if (before_rename) before_rename();
        return storage::system_backup_file_system().rename_file(from, to);
    }
};

// conn is declared last, so it closes before the folder with its source file goes.
struct Fixture {
    test::TempDir dir;
    fs::path source = dir / (stem + ".quillhaven");
    fs::path backups = dir / "backups";
    storage::Connection conn;

    Fixture() {
        conn = storage::open_connection(source.string(), create_flags).value();
        // The id, the version and the two rows are what the copy test reads back from the backup.
        EXPECT_TRUE(conn.exec("PRAGMA application_id = 1397771353; PRAGMA user_version = 5;"
                              "CREATE TABLE t (x); INSERT INTO t VALUES ('eins'), ('zwei');").ok());
        fs::create_directories(backups);
    }
    // The content is no database but also not empty. That matters because a zero-byte file is
    // treated as a broken backup, while retention does not look at what a non-empty one contains.
    void plant(const std::string& name) { test::write_file(backups / name, "not a database"); }
    // For example, name(5, 200) gives the stem followed by "-v5-200.bak".
    std::string name(std::int64_t version, std::int64_t time) const {
        return stem + "-v" + std::to_string(version) + "-" + std::to_string(time) + ".bak";
    }
    // Sorted, because directory_iterator returns entries in no particular order.
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(backups)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace

TEST(Backup, StemIsTheFileNameWithoutItsLastExtension) {
    // A leading dot does not start an extension, a trailing slash or "/." is ignored, and a byte
    // that is not UTF-8 becomes the replacement character EF BF BD. Paths without a usable name
    // fall back to "database".
    const std::pair<fs::path, std::string> cases[] = {
        {"/lib/projects/" + stem + ".quillhaven", stem},
        {"library.db", "library"},
        {"archive.tar.gz", "archive.tar"},
        {"noext", "noext"},
        {".hidden", ".hidden"},
        {"trailing.", "trailing"},
        {"dir/name.db/", "name"},
        {"dir/name.db/.", "name"},
        {"bad\xff.db", "bad\xEF\xBF\xBD"},
        {"", "database"},
        {"/", "database"},
        {"dir/..", "database"},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(storage::backup_stem(path), expected) << path;
}

TEST(Backup, OnlyExactBackupNamesOfTheStemCarryATime) {
    // The version may be negative, the time may not: in "s-v-1-5.bak" the version is -1 and the
    // time 5, while "s-v1--5.bak" would need the time -5 and is refused. One plus sign is accepted
    // before either number. Values must fit 64 bits, so INT64_MAX passes and one more does not;
    // stem and extension are case-sensitive.
    const std::pair<std::string, std::optional<std::int64_t>> cases[] = {
        {"s-v1-5.bak", 5},
        {"s-v-1-5.bak", 5},
        {"s-v+1-+5.bak", 5},
        {"s-v1-9223372036854775807.bak", INT64_MAX},
        {"s-v-9223372036854775808-0.bak", 0},
        {"s-v1-x.bak", std::nullopt},
        {"s-v1-5.bak.old", std::nullopt},
        {"s-v1-5extra.bak", std::nullopt},
        {"s-v1-9223372036854775808.bak", std::nullopt},
        {"s-v1--5.bak", std::nullopt},
        {"s-v1-.bak", std::nullopt},
        {"s-v-5.bak", std::nullopt},
        {"s-1-5.bak", std::nullopt},
        {"sx-v1-5.bak", std::nullopt},
        {"S-v1-5.bak", std::nullopt},
        {"s-v1-5.BAK", std::nullopt},
        {"s-v1-+-5.bak", std::nullopt},
    };
    for (const auto& [name, time] : cases) EXPECT_EQ(storage::backup_time(name, "s"), time) << name;
}

TEST(Backup, WritesAValidCopyUnderItsName) {
    Fixture f;
    auto nested = f.dir / "library" / "backups";  // missing parents are created
    auto made = storage::backup_database(f.conn, f.source, nested, 5, 1765800000042);
    ASSERT_TRUE(made.ok()) << display_app_error(made.error());
    EXPECT_EQ(*made, nested / f.name(5, 1765800000042));
    // Each result is printed on its own line: the id and version from the source, "ok" from the
    // integrity check, then the rows.
    EXPECT_EQ(test::sqlite_cli(*made, "PRAGMA application_id; PRAGMA user_version; PRAGMA integrity_check;"
                                       "SELECT group_concat(x) FROM t;"),
              "1397771353\n5\nok\neins,zwei\n");

    // Without a source path the stem falls back to "database".
    auto unnamed = storage::backup_database(f.conn, "", f.backups, 5, 7);
    ASSERT_TRUE(unnamed.ok());
    EXPECT_EQ(*unnamed, f.backups / "database-v5-7.bak");
}

TEST(Backup, KeepsTheTenNewestOfTheStemAndNothingElse) {
    Fixture f;
    for (int t = 100; t < 110; ++t) f.plant(f.name(4, t));
    // Twelve backups of another stem, more than the limit of ten. All must stay, since each stem
    // is counted by itself.
    for (int t = 1; t <= 12; ++t) f.plant("library-v1-" + std::to_string(t) + ".bak");
    // Close to real backup names, but each has a wrong stem, extension or number, so none is
    // counted or removed.
    const std::vector<std::string> foreign = {
        stem + "-v1-x.bak", stem + "-v1-5.bak.old", stem + "-v1-5extra.bak", stem + "x-v1-5.bak",
        stem + "-v1-99999999999999999999.bak", stem + ".quillhaven", "notes.txt"};
    for (const auto& name : foreign) f.plant(name);
    const auto before = f.listing();

    auto made = storage::backup_database(f.conn, f.source, f.backups, 5, 200);
    ASSERT_TRUE(made.ok()) << display_app_error(made.error());

    auto expected = before;
    // Ten planted plus the new one make eleven, so the oldest, time 100, goes. The differing
    // versions 4 and 5 do not split the count.
    expected.erase(std::find(expected.begin(), expected.end(), f.name(4, 100)));
    expected.push_back(f.name(5, 200));
    EXPECT_EQ(f.listing(), sorted(expected));
}

// When the cut falls between equal times, the backup listed first stays.
TEST(Backup, EqualTimesKeepTheListingOrder) {
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "reversed listing" : "sorted listing");
        Fixture f;
        for (int t = 100; t < 108; ++t) f.plant(f.name(4, t));
        // Times 100 to 107 and the new 200 fill nine places, so only one is left for these two of
        // time 50.
        f.plant(f.name(1, 50));
        f.plant(f.name(2, 50));
        ScriptedFileSystem scripted;
        scripted.order_listing = [&](std::vector<std::string>& names) {
            std::sort(names.begin(), names.end());
            if (reversed) std::reverse(names.begin(), names.end());
        };
        ASSERT_TRUE(storage::backup_database(f.conn, f.source, f.backups, 5, 200, scripted).ok());
        // In the sorted listing version 1 comes first and stays; reversed, version 2 does.
        const std::string dropped = reversed ? f.name(1, 50) : f.name(2, 50);
        EXPECT_EQ(scripted.removed, std::vector<std::string> {dropped});
        EXPECT_FALSE(fs::exists(f.backups / dropped));
        EXPECT_TRUE(fs::exists(f.backups / (reversed ? f.name(2, 50) : f.name(1, 50))));
    }
}

// Another backup of the same file in the same millisecond (another program opening it at the
// same moment) takes the next free millisecond: a finished backup or a copy still being written
// holds its name. Pruning then counts the new one like any other.
TEST(Backup, ATakenMillisecondMovesTheBackupToTheNextFreeOne) {
    Fixture f;
    for (int t = 1; t <= 9; ++t) f.plant(f.name(5, t));
    auto first = storage::backup_database(f.conn, f.source, f.backups, 5, 300);
    ASSERT_TRUE(first.ok()) << debug_app_error(first.error());
    EXPECT_EQ(first->filename(), f.name(5, 300));
    // A copy of millisecond 301 is being written by someone else.
    test::write_file(f.backups / (f.name(5, 301) + ".partial"), "");

    // Asks for 300 again. A finished backup holds 300 and the .partial file holds 301, so the copy
    // lands on 302.
    auto second = storage::backup_database(f.conn, f.source, f.backups, 5, 300);
    ASSERT_TRUE(second.ok()) << debug_app_error(second.error());
    EXPECT_EQ(second->filename(), f.name(5, 302));
    EXPECT_EQ(test::sqlite_cli(*second, "SELECT group_concat(x) FROM t;"), "eins,zwei\n");
    EXPECT_EQ(test::read_file(f.backups / (f.name(5, 301) + ".partial")), "") << "the other copy is left alone";
    auto names = f.listing();
    // Nine planted plus 300 and 302 make eleven; pruning removes the one of millisecond 1. The
    // .partial file does not end in .bak and is left out.
    EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.ends_with(".bak"); }), 10);
    EXPECT_FALSE(fs::exists(f.backups / f.name(5, 1))) << "the oldest went";
}

// A prune that fails fails the backup: the new copy exists, the deletions before the failing
// one are done, the rest remain.
TEST(Backup, FailingPruneFailsTheBackup) {
    Fixture f;
    for (int t = 1; t <= 12; ++t) f.plant(f.name(4, t));
    ScriptedFileSystem scripted;
    scripted.fail_removal_of = f.name(4, 2);
    auto made = storage::backup_database(f.conn, f.source, f.backups, 5, 200, scripted);
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error().kind(), ErrorKind::Storage);
    EXPECT_EQ(made.error().message(), "Dateisystem: " + std::make_error_code(std::errc::device_or_resource_busy).message());
    // Twelve planted plus the new one are three too many. They are removed from the newer to the
    // older: 3 goes, 2 fails, and 1 is not reached.
    EXPECT_EQ(scripted.removed, std::vector<std::string> {f.name(4, 3)});
    EXPECT_TRUE(fs::exists(f.backups / f.name(5, 200)));
    EXPECT_TRUE(fs::exists(f.backups / f.name(4, 2)));
    EXPECT_TRUE(fs::exists(f.backups / f.name(4, 1)));
}

TEST(Backup, UnlistableFolderFailsAfterTheCopy) {
    Fixture f;
    for (int t = 1; t <= 12; ++t) f.plant(f.name(4, t));
    ScriptedFileSystem scripted;
    scripted.list_failure = std::make_error_code(std::errc::io_error);
    auto made = storage::backup_database(f.conn, f.source, f.backups, 5, 200, scripted);
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error().message(), "Dateisystem: " + std::make_error_code(std::errc::io_error).message());
    // All twelve and the new copy: without a listing nothing can be pruned.
    EXPECT_EQ(f.listing().size(), 13u);
}

TEST(Backup, NoCopyWhenTheFolderCannotBeMadeOrNamed) {
    Fixture f;
    test::write_file(f.dir / "plain-file", "x");
    // The parent is a regular file, so the folder cannot be created. Only the start of the message
    // is compared, as the rest is the system's text.
    auto blocked = storage::backup_database(f.conn, f.source, f.dir / "plain-file" / "backups", 5, 1);
    ASSERT_FALSE(blocked.ok());
    EXPECT_EQ(blocked.error().message().rfind("Dateisystem: ", 0), 0u) << blocked.error().message();

    // The byte 0xff never occurs in UTF-8. The folder itself is still created, but the copy is
    // refused before any file appears in it.
    auto bad_name = f.dir / "b\xff";
    auto not_utf8 = storage::backup_database(f.conn, f.source, bad_name, 5, 1);
    ASSERT_FALSE(not_utf8.ok());
    EXPECT_EQ(not_utf8.error().kind(), ErrorKind::Storage);
    EXPECT_EQ(not_utf8.error().message(), "Backup-Pfad ist kein gültiges UTF-8.");
    EXPECT_TRUE(fs::is_empty(bad_name));
}

// A process killed after its copy is written but before the rename leaves only the temporary
// copy: it neither counts nor is pruned, and the next start removes it.
TEST(Backup, AKilledBackupLeavesNoBackupAndIsRemovedAtTheNextStart) {
    Fixture f;
    for (int t = 100; t < 110; ++t) f.plant(f.name(4, t));
    pid_t child = fork();
    if (child == 0) {
        // The child opens its own connection, because a SQLite connection must not be used across
        // a fork.
        auto conn = storage::open_connection(f.source.string(), create_flags);
        ScriptedFileSystem killed;
        // SIGKILL cannot be caught, so no destructor or clean-up code runs and the temporary copy
        // stays as it is.
        killed.before_rename = [] { ::raise(SIGKILL); };
        (void)storage::backup_database(*conn, f.source, f.backups, 5, 150, killed);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child that got past the backup call would leave through _exit and be noticed here.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    const std::string partial = f.name(5, 150) + ".partial";
    ASSERT_TRUE(fs::exists(f.backups / partial));
    EXPECT_FALSE(fs::exists(f.backups / f.name(5, 150)));

    // Eleven complete backups: the oldest goes, the temporary copy is not counted.
    ASSERT_TRUE(storage::backup_database(f.conn, f.source, f.backups, 5, 200).ok());
    EXPECT_FALSE(fs::exists(f.backups / f.name(4, 100)));
    EXPECT_TRUE(fs::exists(f.backups / partial));

    storage::remove_broken_backups(f.backups);
    std::vector<std::string> expected;
    for (int t = 101; t < 110; ++t) expected.push_back(f.name(4, t));
    expected.push_back(f.name(5, 200));
    EXPECT_EQ(f.listing(), sorted(expected));
}

// Broken leftovers go, complete backups and other names stay; a temporary copy that a live
// process holds stays until its lock is released.
TEST(Backup, TheStartRemovesOnlyBrokenLeftovers) {
    Fixture f;
    // Names that resemble leftovers but do not match their pattern, plus one complete backup.
    const std::vector<std::string> kept = {f.name(4, 1), stem + "-v4-2.bak.old", "notes.txt", "x.partial-notes"};
    for (const auto& name : kept) f.plant(name);
    test::write_file(f.backups / f.name(4, 3), "");  // empty: written by an older version
    f.plant(f.name(4, 4));
    f.plant(f.name(4, 4) + "-journal");  // a copy under the final name that never finished
    f.plant(f.name(4, 5) + ".partial-journal");  // a journal without its copy
    f.plant(f.name(4, 6) + ".partial");
    f.plant(f.name(4, 6) + ".partial-journal");
    f.plant(f.name(4, 7) + ".partial");
    int held = ::open((f.backups / (f.name(4, 7) + ".partial")).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // A flock belongs to this opening of the file, so it also blocks another opening in the same
    // process; no second process is needed to play the live writer.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    storage::remove_broken_backups(f.backups);
    auto expected = kept;
    expected.push_back(f.name(4, 7) + ".partial");
    EXPECT_EQ(f.listing(), sorted(expected));

    ::close(held);
    // Closing the descriptor released the lock, so the copy kept by the first call now counts as
    // broken.
    storage::remove_broken_backups(f.backups);
    EXPECT_EQ(f.listing(), sorted(kept));
}

// Empty and unfinished backups from older versions are not counted: ten complete ones stay.
TEST(Backup, OnlyCompleteBackupsCountAndArePruned) {
    Fixture f;
    for (int t = 100; t < 110; ++t) f.plant(f.name(4, t));
    // Empty files with newer times. If they and the unfinished 113 counted, fifteen backups would
    // be found and 100 to 104 would go.
    for (int t = 110; t < 113; ++t) test::write_file(f.backups / f.name(4, t), "");
    f.plant(f.name(4, 113));
    // The journal beside it marks backup 113 as unfinished.
    f.plant(f.name(4, 113) + "-journal");
    ASSERT_TRUE(storage::backup_database(f.conn, f.source, f.backups, 5, 200).ok());
    // The ten complete ones and the new 200 make eleven, so only 100 goes. The empty and
    // unfinished files stay too: pruning skips them and leaves them to the clean-up at the start.
    for (int t = 100; t < 114; ++t) EXPECT_EQ(fs::exists(f.backups / f.name(4, t)), t != 100) << t;
}
