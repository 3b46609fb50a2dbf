// In-process cost of one command call through the real dispatcher, from invoke_handler to the
// answer: app_info (task pool only) and settings_set (task pool, blocking pool, one SQLite
// write to a WAL library index in a temporary folder).
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "commands/dispatcher.hpp"
#include "storage/migrations.hpp"

namespace {

class Waiter {
public:
    void done() {
        std::lock_guard lock(m_mutex);
        m_done = true;
        m_cv.notify_one();
    }
    void wait() {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [this] { return m_done; });
        m_done = false;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done {false};
};

struct Library {
    Library() {
        char pattern[] = "/tmp/qh-bench-XXXXXX";
        dir = mkdtemp(pattern);
        auto paths = qh::state::library_paths(dir / "library");
        std::filesystem::create_directories(paths.backups_dir);
        auto conn = qh::storage::open_connection(paths.database_file.string(),
                                        qh::storage::open_read_write | qh::storage::open_create | qh::storage::open_no_mutex);
        if (!conn || !qh::storage::run_migrations(*conn, qh::storage::SchemaKind::Library, paths.database_file, paths.backups_dir, 1) ||
            !qh::storage::set_journal_mode(*conn, "WAL"))
            std::abort();
        managed.manage(std::make_shared<qh::state::AppState>(paths, QH_VERSION, std::move(conn).value(), false));
    }
    ~Library() { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
    qh::ManagedState managed;
};

void call(qh::ManagedState& managed, const std::string& name, const nlohmann::json& args, Waiter& waiter,
          benchmark::State& state) {
    bool ok = true;
    bool handled = qh::commands::invoke_handler(managed, name, args, [&](qh::Reply reply) {
        ok = reply.ok;
        waiter.done();
    });
    if (!handled) state.SkipWithError("command not handled");
    waiter.wait();
    if (!ok) state.SkipWithError("command failed");
}

void BM_app_info(benchmark::State& state) {
    Library library;
    Waiter waiter;
    const nlohmann::json args = nlohmann::json::object();
    for (auto _ : state) call(library.managed, "app_info", args, waiter, state);
}
BENCHMARK(BM_app_info)->UseRealTime();

void BM_settings_set(benchmark::State& state) {
    Library library;
    Waiter waiter;
    std::int64_t i = 0;
    for (auto _ : state) {
        nlohmann::json args = {{"key", "editor.zoom"}, {"value", {{"zoom", 1.25}, {"n", ++i}, {"panels", {240, 320}}}}};
        call(library.managed, "settings_set", args, waiter, state);
    }
}
BENCHMARK(BM_settings_set)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
