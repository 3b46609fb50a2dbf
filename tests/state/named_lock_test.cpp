/*
 * Checks that a named lock refuses its value for good once it is broken, that other locks go on
 * working, and that the library's paths are joined from fixed names.
 */
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "state/app_state.hpp"

using namespace qh;

TEST(NamedLock, AnExceptionWhileHeldBreaksTheLockForGood) {
    state::NamedLock<int> lock(state::project_lock_broken, 1);
    // The guard is destroyed while the exception unwinds, before the handler runs, and that breaks
    // the lock.
    try {
        auto guard = lock.lock();
        ASSERT_TRUE(guard.ok());
        throw std::runtime_error("boom");
    } catch (const std::runtime_error&) {
    }
    // Asked twice, because a refusal must not reset the broken state.
    for (int i = 0; i < 2; ++i) {
        auto again = lock.lock();
        ASSERT_FALSE(again.ok());
        EXPECT_EQ(display_app_error(again.error()), "Interner Fehler: Projekt ist nach einem früheren Fehler gesperrt.");
    }
}

TEST(NamedLock, NormalReleaseAndOtherLocksStayUsable) {
    state::NamedLock<int> broken(state::library_lock_broken, 0);
    state::NamedLock<int> fine(state::project_list_lock_broken, 0);
    broken.mark_broken();
    EXPECT_EQ(broken.lock().error().message(), "Bibliothek ist nach einem früheren Fehler gesperrt.");
    std::thread t([&] {
        // Both threads add 1000 without any protection but the lock, so a lost update would show
        // as less than 2000.
        for (int i = 0; i < 1000; ++i) {
            auto g = fine.lock();
            ++*g.value();
        }
    });
    for (int i = 0; i < 1000; ++i) {
        auto g = fine.lock();
        ++*g.value();
    }
    t.join();
    EXPECT_EQ(*fine.lock().value(), 2000);
}

TEST(LibraryPaths, JoinsTheFixedNames) {
    auto p = state::library_paths("/x/lib");
    EXPECT_EQ(p.projects_dir, "/x/lib/projects");
    EXPECT_EQ(p.backups_dir, "/x/lib/backups");
    EXPECT_EQ(p.database_file, "/x/lib/library.db");
    EXPECT_EQ(p.library_dir, "/x/lib");
}
