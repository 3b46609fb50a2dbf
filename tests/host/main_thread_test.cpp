// Handing work to the main thread: on the thread running the loop at once, from other threads
// queued for it; once the loop has ended, work handed over from another thread waits for a
// loop and never runs on the thread that handed it over (it would run beside the main thread
// tearing the program down).
#include <atomic>
#include <thread>

#include <glib.h>
#include <gtest/gtest.h>

#include "main_thread.hpp"

namespace {

using qh::host::run_on_main;

// Runs the default context's loop on this thread until `until` holds, at most a minute.
template <typename Until>
bool run_loop_until(Until until) {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    auto deadline = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
    while (!until() && g_get_monotonic_time() < deadline) {
        g_idle_add(
            [](gpointer l) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(l));
                return G_SOURCE_REMOVE;
            },
            loop);
        g_main_loop_run(loop);
        g_usleep(1000);
    }
    g_main_loop_unref(loop);
    return until();
}

TEST(RunOnMain, OnTheLoopsThreadRunsAtOnceAndFromOthersOnTheLoopsThread) {
    std::thread::id ran_on;
    std::atomic<bool> ran {false};
    bool at_once = false;
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_idle_add(
        [](gpointer p) -> gboolean {
            bool* flag = static_cast<bool*>(p);
            run_on_main([flag] { *flag = true; });
            return G_SOURCE_REMOVE;
        },
        &at_once);
    std::thread other([&] {
        run_on_main([&] {
            ran_on = std::this_thread::get_id();
            ran = true;
            g_main_loop_quit(loop);
        });
    });
    g_main_loop_run(loop);
    other.join();
    g_main_loop_unref(loop);
    EXPECT_TRUE(at_once);
    EXPECT_TRUE(ran);
    EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST(RunOnMain, AfterTheLoopEndedWorkFromAnotherThreadWaitsForTheNextLoop) {
    // A loop ran here and ended: the context has no owner now.
    ASSERT_TRUE(run_loop_until([] { return true; }));
    std::atomic<bool> ran {false};
    std::thread::id ran_on;
    std::thread other([&] {
        run_on_main([&] {
            ran_on = std::this_thread::get_id();
            ran = true;
        });
    });
    other.join();
    EXPECT_FALSE(ran) << "ran on the thread that handed it over";
    ASSERT_TRUE(run_loop_until([&] { return ran.load(); }));
    EXPECT_EQ(ran_on, std::this_thread::get_id());
}

}  // namespace
