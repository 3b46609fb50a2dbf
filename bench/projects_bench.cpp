// project_open of a series with 10 seasons of 20 episodes (warm: the handle is kept; cold:
// closed before every open, so the file is opened, checked and switched to WAL again), and
// library_list_projects over 1,000 projects.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "commands/library.hpp"
#include "commands/project.hpp"
#include "lib/log.hpp"
#include "lib/uuid7.hpp"
#include "storage/migrations.hpp"

namespace {

using namespace qh;

// A library in a temporary directory of its own, with a migrated index and the application state
// over it. Each benchmark function builds one, so no projects carry over from another benchmark.
struct BenchLibrary {
    BenchLibrary() {
        // mkdtemp replaces the six X in place, so the pattern has to be a writable string;
        // afterwards it holds the real path.
        std::string pattern = (std::filesystem::temp_directory_path() / "qh-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        root = pattern;
        state::LibraryPaths paths = state::library_paths(root);
        std::filesystem::create_directories(paths.projects_dir);
        auto index = storage::open_connection(paths.database_file.string(), storage::open_read_write | storage::open_create | storage::open_no_mutex);
        // The order of the tests matters: *index may be used only once ok() has held.
        if (!index.ok() || !storage::run_migrations(*index, storage::SchemaKind::Library, paths.database_file, paths.backups_dir, 1).ok())
            throw std::runtime_error("library index");
        state = std::make_unique<state::AppState>(paths, "bench", std::move(index).value(), false);
    }
    ~BenchLibrary() {
        // The state goes first, so that the index connection moved into it is gone before its
        // files are removed. The error_code overload keeps a failed removal from throwing out of
        // the destructor.
        state.reset();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::filesystem::path root;
    std::unique_ptr<state::AppState> state;
};

// One entry of the create input, with an empty text but filled summary figures. `key` is what an
// episode's documentKey refers to.
nlohmann::json document(const std::string& key) {
    return {{"key", key}, {"title", "Folge " + key}, {"contentJson", R"({"type":"doc","content":[]})"},
            {"contentVersion", 1},
            {"summary", {{"sceneCount", 12}, {"wordCount", 4000}, {"pageEstimate", 31.5}, {"characterCount", 9}}}};
}

// Creates the series through the program's own command and returns its id. Ten seasons of 20 give
// 200 documents, keyed s1e1 to s10e20; each key stands both in the document and in its episode,
// which is how the two are joined. A failed create throws, so no benchmark runs on a missing
// project.
std::string create_series(state::AppState& state, int seasons, int episodes) {
    nlohmann::json docs = nlohmann::json::array(), season_list = nlohmann::json::array();
    for (int s = 1; s <= seasons; ++s) {
        nlohmann::json eps = nlohmann::json::array();
        for (int e = 1; e <= episodes; ++e) {
            std::string key = "s" + std::to_string(s) + "e" + std::to_string(e);
            docs.push_back(document(key));
            eps.push_back({{"number", e}, {"title", "Folge " + key}, {"documentKey", key}});
        }
        season_list.push_back({{"number", s}, {"title", ""}, {"episodes", eps}});
    }
    nlohmann::json input = {{"title", "Serie"}, {"kind", "series"}, {"logline", ""}, {"documents", docs},
                            {"structure", {{"type", "series"}, {"seasons", season_list}}}};
    auto structure = commands::project_create(state, *commands::read_create_project_input(input));
    if (!structure.ok()) throw std::runtime_error(structure.error().message());
    return (*structure)["id"];
}

// Puts an empty sink in place of the log's, so that writing log lines is not part of the measured
// time.
void quiet_log() {
    set_log_sink([](LogLevel, std::string_view, std::string_view) {});
}

void BM_ProjectOpenWarm(benchmark::State& bench) {
    quiet_log();
    BenchLibrary lib;
    std::string id = create_series(*lib.state, 10, 20);
    for (auto _ : bench) {
        auto answer = commands::project_open(*lib.state, id);
        if (!answer.ok()) bench.SkipWithError(answer.error().message().c_str());
        benchmark::DoNotOptimize(answer);
    }
}
BENCHMARK(BM_ProjectOpenWarm)->Unit(benchmark::kMillisecond);

void BM_ProjectOpenCold(benchmark::State& bench) {
    quiet_log();
    BenchLibrary lib;
    std::string id = create_series(*lib.state, 10, 20);
    for (auto _ : bench) {
        // Closing is kept out of the time; just the open that follows is measured.
        bench.PauseTiming();
        (void)commands::project_close_command(*lib.state, id);
        bench.ResumeTiming();
        auto answer = commands::project_open(*lib.state, id);
        if (!answer.ok()) bench.SkipWithError(answer.error().message().c_str());
        benchmark::DoNotOptimize(answer);
    }
}
BENCHMARK(BM_ProjectOpenCold)->Unit(benchmark::kMillisecond);

void BM_LibraryList1000(benchmark::State& bench) {
    quiet_log();
    BenchLibrary lib;
    {
        // The index lock is held for the filling alone and goes at the end of the block, before
        // the timed listing. One transaction around the 1,000 inserts spares a commit per row.
        auto index = state::lock_library(*lib.state);
        (void)(*index)->exec("BEGIN");
        for (int i = 0; i < 1000; ++i) {
            std::string id = new_uuid_v7_string();
            std::string file = id + ".quillhaven";
            // Every tenth file is missing, so both outcomes of the file test are measured.
            if (i % 10 != 0) std::ofstream(lib.state->paths.projects_dir / file).put('x');
            // ?4 fills both created_at and updated_at. last_opened_at gets the offset (i * 7919) %
            // 1000, that is 0, 919, 838 and so on: 7919 and 1000 share no factor, so the 1,000
            // offsets are all different and do not follow the order of insertion.
            auto stmt = (*index)->prepare(
                "INSERT INTO projects (id, title, kind, file_name, created_at, updated_at, last_opened_at, stats_json) "
                "VALUES (?1, ?2, 'feature', ?3, ?4, ?4, ?5, ?6)");
            (void)stmt->bind(1, id);
            (void)stmt->bind(2, "Projekt " + std::to_string(i));
            (void)stmt->bind(3, file);
            (void)stmt->bind(4, static_cast<std::int64_t>(1'700'000'000'000 + i));
            (void)stmt->bind(5, static_cast<std::int64_t>(1'700'000'000'000 + (i * 7919) % 1000));
            (void)stmt->bind(6, R"({"documentCount":3,"sceneCount":40,"wordCount":12000,"pageEstimate":95.5,"lastEditedDocumentId":"x","lastEditedDocumentTitle":"Titel"})");
            (void)stmt->run();
        }
        (void)(*index)->exec("COMMIT");
    }
    for (auto _ : bench) {
        auto list = commands::library_list_projects(*lib.state);
        // The 100 projects whose file is missing have to be listed too, so any other count is an
        // error.
        if (!list.ok() || list->size() != 1000) bench.SkipWithError("listing");
        benchmark::DoNotOptimize(list);
    }
}
BENCHMARK(BM_LibraryList1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
