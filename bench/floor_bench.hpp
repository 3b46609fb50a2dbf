// What the benchmarks that measure a command beside a bare-SQLite floor share: a throw-away
// library, result unwrapping, the interleaved timing and a bare reader of rows.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_checks.hpp"
#include "lib/log.hpp"
#include "state/app_state.hpp"
#include "storage/library.hpp"
#include "storage/migrations.hpp"

namespace qh::bench {

// A library in a fresh temporary folder, its index at the current schema in WAL; logging off.
struct BenchLibrary {
    BenchLibrary() {
        set_log_sink([](LogLevel, std::string_view, std::string_view) {});
        std::string pattern = (std::filesystem::temp_directory_path() / "qh-floors-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        root = pattern;
        state::LibraryPaths paths = state::library_paths(root);
        std::filesystem::create_directories(paths.projects_dir);
        auto index = must(storage::open_connection(paths.database_file.string(),
                                                   storage::open_read_write | storage::open_create | storage::open_no_mutex),
                          "library index");
        must(storage::write_application_id(index, storage::library_application_id), "application id");
        must(storage::run_migrations(index, storage::SchemaKind::Library, paths.database_file, paths.backups_dir, 1),
             "migration");
        must(storage::set_journal_mode(index, "WAL"), "WAL");
        must(storage::configure_library_connection(index), "cache");
        state = std::make_unique<state::AppState>(paths, "bench", std::move(index), false);
    }
    ~BenchLibrary() {
        state.reset();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    BenchLibrary(const BenchLibrary&) = delete;
    BenchLibrary& operator=(const BenchLibrary&) = delete;
    std::filesystem::path root;
    std::unique_ptr<state::AppState> state;
};

inline storage::Connection raw_connection(const std::filesystem::path& file) {
    return must(storage::open_connection(file.string(), storage::open_read_write | storage::open_no_mutex), "open");
}

// Runs `subject` and `floor` once per iteration and times the subject as the case's time;
// counters `floor_ms`, `ratio` (subject over floor) and `limit`. `prepare`, untimed, runs
// before both every iteration.
template <typename Prepare, typename Subject, typename Floor>
void interleave(benchmark::State& bench, double limit, Prepare prepare, Subject subject, Floor floor) {
    using Clock = std::chrono::steady_clock;
    double subject_s = 0.0, floor_s = 0.0;
    for (auto _ : bench) {
        prepare();
        auto t0 = Clock::now();
        subject();
        auto t1 = Clock::now();
        floor();
        auto t2 = Clock::now();
        double s = std::chrono::duration<double>(t1 - t0).count();
        subject_s += s;
        floor_s += std::chrono::duration<double>(t2 - t1).count();
        bench.SetIterationTime(s);
    }
    const double n = static_cast<double>(bench.iterations());
    bench.counters["floor_ms"] = floor_s * 1e3 / n;
    bench.counters["ratio"] = floor_s > 0 ? subject_s / floor_s : 0.0;
    bench.counters["limit"] = limit;
}

template <typename Subject, typename Floor>
void interleave(benchmark::State& bench, double limit, Subject subject, Floor floor) {
    interleave(bench, limit, [] {}, subject, floor);
}

// Steps `sql` to its end, touching every column of every row as a reader would.
inline void bare_read(storage::Connection& conn, const char* sql) {
    storage::Statement stmt = must(conn.prepare(sql), "prepare");
    sqlite3_stmt* s = stmt.handle();
    std::size_t bytes = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        for (int c = 0, n = sqlite3_column_count(s); c < n; ++c) {
            if (sqlite3_column_type(s, c) == SQLITE_INTEGER) bytes += static_cast<std::size_t>(sqlite3_column_int64(s, c) & 1);
            else if (sqlite3_column_text(s, c)) bytes += static_cast<std::size_t>(sqlite3_column_bytes(s, c));
        }
    }
    benchmark::DoNotOptimize(bytes);
}

}  // namespace qh::bench
