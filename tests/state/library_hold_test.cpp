// The desktop program's hold on its library folder, between real processes: a second program
// is told in German and gets no hold, the command-line tool's start (no hold) works beside it,
// and the hold ends with its holder even when it is killed.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "state/app_state.hpp"
#include "state/setup.hpp"
#include "support/at_once.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

using namespace qh;
namespace fs = std::filesystem;

namespace {

state::SetupContext context_in(const fs::path& dir) {
    state::SetupContext context;
    context.local_data_dir = [dir] { return std::optional<fs::path>(dir / "data"); };
    context.start_fallback = [] {};
    return context;
}

// In another process: the hold's outcome, "" when it was had.
std::string hold_elsewhere(const fs::path& dir) {
    return test::run_at_once(1, [&](int) -> std::string {
        ManagedState managed;
        auto held = state::hold_library(managed, context_in(dir));
        if (!held.ok()) return "kind " + std::to_string(static_cast<int>(held.error().kind())) + ": " + display_app_error(held.error());
        return managed.get<state::LibraryHold>() ? "" : "no hold";
    })[0];
}

}  // namespace

TEST(LibraryHold, ASecondProgramIsRefusedUntilTheHolderDies) {
    test::TempDir dir;
    const fs::path library = dir / "library";
    test::ScopedEnv variable(state::library_dir_variable, library.c_str());

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t holder = ::fork();
    if (holder == 0) {
        ManagedState managed;
        bool held = state::hold_library(managed, context_in(dir.path())).ok() && managed.get<state::LibraryHold>();
        char answer = held ? 'y' : 'n';
        (void)!::write(ready[1], &answer, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(answer, 'y');
    EXPECT_TRUE(fs::exists(library / "library.lock"));

    const std::string conflict = std::to_string(static_cast<int>(ErrorKind::Conflict));
    EXPECT_EQ(hold_elsewhere(dir.path()), "kind " + conflict + ": Die Bibliothek wird schon von einem anderen Quillhaven-Fenster verwendet.");
    // The command-line tool and the dev host start without a hold, beside the program.
    auto shared = test::run_at_once(1, [&](int) -> std::string {
        ManagedState managed;
        auto setup = state::app_setup(managed, context_in(dir.path()));
        return setup.ok() ? "" : display_app_error(setup.error());
    });
    EXPECT_EQ(shared[0], "");

    ::kill(holder, SIGKILL);
    int status = 0;
    ::waitpid(holder, &status, 0);
    EXPECT_EQ(hold_elsewhere(dir.path()), "") << "a killed holder holds nothing";
}

TEST(LibraryHold, AFolderThatCannotBeHeldLeavesTheStartToTheSetupHook) {
    test::TempDir dir;
    test::write_file(dir / "datei", "kein Ordner");
    test::ScopedEnv variable(state::library_dir_variable, (dir / "datei").c_str());
    ManagedState managed;
    EXPECT_TRUE(state::hold_library(managed, context_in(dir.path())).ok());
    EXPECT_EQ(managed.get<state::LibraryHold>(), nullptr);
    EXPECT_EQ(test::read_file(dir / "datei"), "kein Ordner");
}
