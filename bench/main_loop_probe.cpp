// A main-loop probe for the desktop benchmarks, loaded with LD_PRELOAD into a program and the web
// processes it starts: a high-priority 1 ms tick on the default main context, and every stretch
// of 20 ms or more in which the loop did not run is appended to the file QH_BENCH_LOOP_LOG names,
// as "<pid> <process name> <end of the stretch, ms since the epoch> <length in ms>". Without the
// variable it does nothing.
#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Plain data only: the constructor may run before this file's C++ objects are built.
const char* g_log = nullptr;
char g_name[64] = "";
gint64 g_last = 0;

gboolean tick(gpointer) {
    gint64 now = g_get_monotonic_time();
    gint64 gap = now - g_last;
    g_last = now;
    if (gap >= 20000) {
        if (std::FILE* f = std::fopen(g_log, "a")) {
            std::fprintf(f, "%d %s %lld %.1f\n", static_cast<int>(getpid()), g_name,
                         static_cast<long long>(g_get_real_time() / 1000), static_cast<double>(gap) / 1000.0);
            std::fclose(f);
        }
    }
    return G_SOURCE_CONTINUE;
}

__attribute__((constructor)) void start_probe() {
    g_log = std::getenv("QH_BENCH_LOOP_LOG");
    if (!g_log || !*g_log) return;
    if (std::FILE* comm = std::fopen("/proc/self/comm", "r")) {
        if (std::fgets(g_name, sizeof g_name, comm)) g_name[std::strcspn(g_name, "\n")] = '\0';
        std::fclose(comm);
    }
    g_last = g_get_monotonic_time();
    g_timeout_add_full(G_PRIORITY_HIGH, 1, tick, nullptr, nullptr);
}

}  // namespace
