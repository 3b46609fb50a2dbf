// The download of a cloud project beside a floor of bare SQLite writing the same rows, measured
// in one run and interleaved (subject, then floor, every iteration) so that the machine's load
// falls on both alike:
//   - cloud_download of a series of 10 seasons × 20 episodes, each screenplay about 30 pages of
//     content JSON with the real Yjs state of a 30-page screenplay, against the same rows
//     written with prepared statements in one bare transaction into a new file with the same
//     journal and synchronous settings; it prints `floor_ms`, `ratio` and `limit`;
//   - the reading of the command's input argument, alone.
// Run: build/bench_cloud
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "account/profile.hpp"
#include "account/session.hpp"
#include "commands/cloud_download.hpp"
#include "lib/log.hpp"
#include "bench_checks.hpp"
#include "screenplay_content.hpp"
#include "storage/connection.hpp"
#include "storage/migrations.hpp"
#include "storage/project_files.hpp"
#include "storage/ydoc_limits.hpp"
#include "support/cloud_structure_builder.hpp"
#include "support/fake_service.hpp"
#include "support/library_builder.hpp"

namespace {

using namespace qh;
using Clock = std::chrono::steady_clock;
using bench::must;

std::string fixture_state() {
    std::ifstream in(std::filesystem::path(QH_SOURCE_DIR) / "testing" / "yjs-fixtures" / "data" / "screenplay-30-pages.bin",
                     std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) throw std::runtime_error("the 30-page Yjs fixture is missing");
    return storage::encode_base64(bytes);
}

// The command's argument: the series, its screenplays and the two project-wide states.
nlohmann::json download_argument() {
    const std::string state = fixture_state();
    const std::string content = bench::screenplay_content(30);
    nlohmann::ordered_json structure = test::cloud_series_structure(10, 20);
    nlohmann::ordered_json documents = test::incoming_documents_for(structure, state);
    for (auto& document : documents) {
        document["contentJson"] = content;
        document["summary"] = {{"sceneCount", 30}, {"wordCount", 9000}, {"pageEstimate", 30.0}, {"characterCount", 2}};
    }
    nlohmann::ordered_json input = {{"projectId", test::cloud_id(0xb, 0)},
                                    {"structure", structure},
                                    {"documents", documents},
                                    {"ydocs", {{{"name", "project"}, {"state", state}}, {{"name", "structure"}, {"state", state}}}}};
    return nlohmann::json::parse(input.dump());
}

struct BenchLibrary {
    BenchLibrary() {
        set_log_sink([](LogLevel, std::string_view, std::string_view) {});
        std::string pattern = (std::filesystem::temp_directory_path() / "qh-cloud-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        root = pattern;
        account::set_credential_store(store);
        setenv("SCREENPLAY_LIBRARY_DIR", (root / "library").c_str(), 1);
        state = test::make_library_state(root / "library");
        must(account::store_session_token("bench-token"), "session");
        must(account::write_account_file(state->paths.library_dir, {"acc-bench", "Bench", "bench@example.invalid"}), "account");
    }
    ~BenchLibrary() {
        state.reset();
        account::set_credential_store(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::filesystem::path root;
    std::shared_ptr<test::MemoryStore> store = std::make_shared<test::MemoryStore>();
    std::shared_ptr<state::AppState> state;
};

// The rows of the copy, with prepared statements, inside the caller's transaction.
void write_floor_rows(storage::Connection& conn, const commands::CloudDownloadInput& input,
                      const std::vector<storage::Bytes>& states, const std::string& base_text) {
    using storage::Statement;
    const std::int64_t now = 1;
    auto run = [](Statement& stmt) {
        must(stmt.run(), "insert");
        must(stmt.reset(), "reset");
    };
    Statement project = must(conn.prepare("INSERT INTO project (id, title, kind, logline, primary_document_id, created_at, "
                                          "updated_at) VALUES (?1, ?2, 'series', '', NULL, ?3, ?3)"), "prepare");
    must(project.bind(1, input.project_id), "bind");
    must(project.bind(2, input.structure.title), "bind");
    must(project.bind(3, now), "bind");
    run(project);
    must(conn.exec("INSERT INTO cloud_link (id, owner_id, linked_at) VALUES (1, 'acc-bench', 1)"), "link");
    Statement document = must(conn.prepare("INSERT INTO documents (id, kind, title, content_json, content_version, revision, "
                                           "summary_json, created_at, updated_at) VALUES (?1, 'screenplay', ?2, ?3, 1, 1, ?4, ?5, ?5)"),
                              "prepare");
    Statement ydoc = must(conn.prepare("INSERT INTO ydoc_state (doc_name, state, updated_at) VALUES (?1, ?2, ?3)"), "prepare");
    for (std::size_t i = 0; i < input.documents.size(); ++i) {
        const auto& d = input.documents[i];
        must(document.bind(1, d.id), "bind");
        must(document.bind(2, input.structure.documents[i].title), "bind");
        must(document.bind(3, d.content_json), "bind");
        must(document.bind(4, storage::serialize_document_summary(d.summary)), "bind");
        must(document.bind(5, now), "bind");
        run(document);
        must(ydoc.bind(1, "document:" + d.id), "bind");
        must(ydoc.bind_blob(2, std::span<const std::uint8_t>(states[i])), "bind");
        must(ydoc.bind(3, now), "bind");
        run(ydoc);
    }
    for (const char* name : {"project", "structure"}) {
        must(ydoc.bind(1, name), "bind");
        must(ydoc.bind_blob(2, std::span<const std::uint8_t>(states[0])), "bind");
        must(ydoc.bind(3, now), "bind");
        run(ydoc);
    }
    Statement season = must(conn.prepare("INSERT INTO seasons (id, number, title, position, created_at, updated_at) VALUES "
                                         "(?1, ?2, ?3, ?4, ?5, ?5)"), "prepare");
    for (const auto& s : input.structure.seasons) {
        must(season.bind(1, s.id), "bind");
        must(season.bind(2, static_cast<std::int64_t>(s.number)), "bind");
        must(season.bind(3, s.title), "bind");
        must(season.bind(4, s.position), "bind");
        must(season.bind(5, now), "bind");
        run(season);
    }
    Statement episode = must(conn.prepare("INSERT INTO episodes (id, season_id, number, title, document_id, position, "
                                          "trashed_at, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, NULL, ?7, ?7)"),
                             "prepare");
    for (const auto& e : input.structure.episodes) {
        must(episode.bind(1, e.id), "bind");
        must(episode.bind(2, e.season_id), "bind");
        must(episode.bind(3, static_cast<std::int64_t>(e.number)), "bind");
        must(episode.bind(4, e.title), "bind");
        must(episode.bind(5, e.document_id), "bind");
        must(episode.bind(6, e.position), "bind");
        must(episode.bind(7, now), "bind");
        run(episode);
    }
    Statement base = must(conn.prepare("INSERT INTO cloud_base (id, structure_json, updated_at) VALUES (1, ?1, ?2)"), "prepare");
    must(base.bind(1, base_text), "bind");
    must(base.bind(2, now), "bind");
    run(base);
}

// A new file with the download's journal and synchronous settings and the current schema, and
// the same rows as the download writes in one transaction.
void write_floor(const std::filesystem::path& file, const commands::CloudDownloadInput& input,
                 const std::vector<storage::Bytes>& states, const std::string& base_text) {
    storage::Connection conn = must(storage::open_connection(file.string(), storage::open_read_write | storage::open_create |
                                                                                 storage::open_no_mutex), "open");
    must(storage::set_journal_mode(conn, "DELETE"), "journal");
    must(storage::run_migrations(conn, storage::SchemaKind::Project, file, file.parent_path(), 1), "schema");
    must(conn.exec("BEGIN"), "begin");
    write_floor_rows(conn, input, states, base_text);
    must(conn.exec("COMMIT"), "commit");
    must(conn.close(), "close");
}

void BM_CloudDownload(benchmark::State& bench) {
    BenchLibrary lib;
    const commands::CloudDownloadInput input = must(commands::read_cloud_download_input(download_argument()), "input");
    std::vector<storage::Bytes> states;
    for (const auto& d : input.documents) states.push_back(*storage::decode_base64_strict(d.state));
    const std::string base_text = storage::cloud::serialize_cloud_structure(input.structure);

    double subject_s = 0.0, floor_s = 0.0;
    std::uint32_t turn = 0;
    for (auto _ : bench) {
        commands::CloudDownloadInput copy = input;
        copy.project_id = test::cloud_id(0xb, ++turn);
        const std::filesystem::path floor_file = lib.root / ("floor-" + std::to_string(turn) + ".db");
        auto t0 = Clock::now();
        must(commands::download_cloud_project(*lib.state, copy), "cloud_download");
        auto t1 = Clock::now();
        write_floor(floor_file, input, states, base_text);
        auto t2 = Clock::now();
        double s = std::chrono::duration<double>(t1 - t0).count();
        subject_s += s;
        floor_s += std::chrono::duration<double>(t2 - t1).count();
        bench.SetIterationTime(s);
        bench.PauseTiming();
        must(storage::project_close(*lib.state, copy.project_id), "close");
        bench.ResumeTiming();
    }
    const double n = static_cast<double>(bench.iterations());
    bench.counters["floor_ms"] = floor_s * 1e3 / n;
    bench.counters["ratio"] = floor_s > 0 ? subject_s / floor_s : 0.0;
    bench.counters["limit"] = 2.0;
}
BENCHMARK(BM_CloudDownload)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_ReadDownloadInput(benchmark::State& bench) {
    const nlohmann::json argument = download_argument();
    for (auto _ : bench) benchmark::DoNotOptimize(must(commands::read_cloud_download_input(argument), "input"));
}
BENCHMARK(BM_ReadDownloadInput)->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace

BENCHMARK_MAIN();
