// Held files and their cleaners: a cleaner removes only what nobody holds, and never a file
// whose holder is between creating and locking it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "storage/held_file.hpp"
#include "support/temp_dir.hpp"

namespace qh {
namespace {

namespace fs = std::filesystem;

enum class HeldCleanCase { Plain, Link, Fifo, Folder, Missing };

class HeldFileCleaning : public ::testing::Test {
protected:
    void TearDown() override { storage::set_held_file_create_hook({}); }
    test::TempDir dir;
};

// The cleaner comes in after the file is made and before it is locked: the holder ends up with
// a locked file under its name all the same, and the cleaner cannot take that one.
TEST_F(HeldFileCleaning, ACleanerBetweenCreatingAndLockingLeavesTheHolderItsFile) {
    const fs::path path = dir / "werdend.tmp";
    int calls = 0;
    bool removed_first = false;
    storage::set_held_file_create_hook([&](const fs::path& made) {
        if (calls++ == 0) removed_first = storage::remove_unheld(made);
    });
    storage::HeldFile held(path);
    ASSERT_FALSE(held.error()) << held.error().message();
    EXPECT_TRUE(removed_first) << "the seam should have let the cleaner in before the lock";
    EXPECT_EQ(calls, 2);
    ASSERT_TRUE(fs::exists(path));
    EXPECT_TRUE(storage::is_held(path));
    EXPECT_FALSE(storage::remove_unheld(path));
    ASSERT_EQ(::write(held.fd(), "x", 1), 1);
    EXPECT_EQ(test::read_file(path), "x") << "the descriptor is the file under the name";
}

TEST_F(HeldFileCleaning, RemovesOnlyUnheldRegularFiles) {
    const struct {
        const char* name;
        HeldCleanCase kind;
        bool removed;
    } cases[] = {
        {"rest.tmp", HeldCleanCase::Plain, true},
        {"link.tmp", HeldCleanCase::Link, false},
        {"fifo.tmp", HeldCleanCase::Fifo, false},
        {"ordner.tmp", HeldCleanCase::Folder, false},
        {"fehlt.tmp", HeldCleanCase::Missing, false},
    };
    test::write_file(dir / "ziel", "bleibt");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir / c.name;
        switch (c.kind) {
        case HeldCleanCase::Plain: test::write_file(path, "r"); break;
        case HeldCleanCase::Link: fs::create_symlink(dir / "ziel", path); break;
        case HeldCleanCase::Fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); break;
        case HeldCleanCase::Folder: fs::create_directory(path); break;
        case HeldCleanCase::Missing: break;
        }
        EXPECT_EQ(storage::remove_unheld(path), c.removed);
        std::error_code ec;
        EXPECT_EQ(fs::exists(fs::symlink_status(path, ec)), !c.removed && c.kind != HeldCleanCase::Missing);
    }
    EXPECT_EQ(test::read_file(dir / "ziel"), "bleibt");
}

// A holder in another process keeps its file until it ends; then the file is a leftover.
TEST_F(HeldFileCleaning, AnotherProcessHoldsItsFileUntilItEnds) {
    const fs::path path = dir / "fremd.tmp";
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    pid_t child = fork();
    if (child == 0) {
        storage::HeldFile held(path);
        char c = held.error() ? 'e' : 'h';
        (void)!::write(ready[1], &c, 1);
        (void)!::read(go[0], &c, 1);
        ::_exit(0);
    }
    char state = 0;
    ASSERT_EQ(::read(ready[0], &state, 1), 1);
    ASSERT_EQ(state, 'h');
    EXPECT_TRUE(storage::is_held(path));
    EXPECT_FALSE(storage::remove_unheld(path));
    EXPECT_TRUE(fs::exists(path));
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
    EXPECT_TRUE(storage::remove_unheld(path));
    EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace qh
