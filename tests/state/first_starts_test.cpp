// Four programs starting at the same moment on one empty library folder, as real processes:
// one of them marks and sets up the library index, the others find it set up, and none fails.
#include <gtest/gtest.h>

#include "state/app_state.hpp"
#include "state/fixtures.hpp"
#include "state/setup.hpp"
#include "support/at_once.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

using namespace qh;
namespace fs = std::filesystem;

TEST(FirstStarts, FourAtOnceOnOneEmptyLibraryAllSucceed) {
    // Whether the starts really collide depends on timing, so the race is tried many times.
    constexpr int rounds = 50;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // A new folder in each round, so that every round begins without an index.
        test::TempDir dir;
        const fs::path library = dir / "library";
        // Has to be set before the programs are started, since each of them finds the library
        // folder through this variable.
        test::ScopedEnv variable(state::library_dir_variable, library.c_str());
        // Each start reports a text, and an empty one means success.
        auto outcomes = test::run_at_once(4, [&](int) -> std::string {
            ManagedState managed;
            state::SetupContext context;
            context.local_data_dir = [&] { return std::optional<fs::path>(dir / "data"); };
            context.start_fallback = [] {};
            auto setup = state::app_setup(managed, context);
            if (!setup.ok()) return display_app_error(setup.error());
            // A setup that reports success without having registered the state also counts as a
            // failure.
            return managed.get<state::AppState>() ? "" : "no state";
        });
        for (std::size_t i = 0; i < outcomes.size(); ++i) EXPECT_EQ(outcomes[i], "") << "start " << i;

        const fs::path index = library / "library.db";
        EXPECT_EQ(test::pragma_int(index, "application_id"), 1397771330);
        EXPECT_EQ(test::pragma_int(index, "user_version"), 2);
        EXPECT_EQ(test::query_text(index, "PRAGMA journal_mode"), "wal");
        // The inner query sorts the names, so the joined text does not depend on the order in
        // which the tables were made.
        EXPECT_EQ(test::query_text(index, "SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master "
                                          "WHERE type = 'table' ORDER BY name)"),
                  "projects,settings");
        EXPECT_TRUE(fs::is_empty(library / "backups")) << "a new index is never backed up";
        // Stops after the first bad round, so that its messages are not buried under those of
        // later rounds.
        if (HasFailure()) break;
    }
}
