// The document store's costs, measured in one run on one machine:
//   - `document_save` of a 150-page screenplay (about 300 KB of content JSON), without and with
//     an automatic snapshot, against a bare SQLite transaction writing the same bytes to the
//     same row on the same kind of connection;
//   - `ydoc_append` of 1,000 small Yjs updates (real typing updates of the yjs package).
// Every case runs on a real project file in a temporary folder. Run: build/bench_documents
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include <nlohmann/json.hpp>

#include "commands/document.hpp"
#include "screenplay_content.hpp"
#include "commands/ydoc.hpp"
#include "storage/connection.hpp"
#include "storage/migrations.hpp"
#include "storage/ydoc_limits.hpp"

namespace {

namespace fs = std::filesystem;
using namespace qh;

constexpr const char* project_id = "0190a5d2-7c1e-7b3a-9f00-1234567890ab";
constexpr const char* document_id = "0190a5d2-7c1e-7b3a-9f00-0000000000d1";

void check(const VoidResult& r) {
    if (!r.ok()) {
        std::fprintf(stderr, "bench set-up failed: %s\n", debug_app_error(r.error()).c_str());
        std::abort();
    }
}

// The 150-page screenplay; `variant` alternates the bytes so that every save really writes.
std::string long_screenplay(int variant = 0) { return qh::bench::screenplay_content(150, variant); }

class ProjectFile {
public:
    ProjectFile() {
        char pattern[] = "/tmp/qh-bench-XXXXXX";
        m_dir = ::mkdtemp(pattern);
        m_file = m_dir / "projekt.qhp";
        auto conn = storage::open_connection(m_file.string(), storage::open_read_write | storage::open_create);
        check(conn.ok() ? VoidResult {} : VoidResult(conn.error()));
        check(storage::run_migrations(*conn, storage::SchemaKind::Project, m_file, m_dir / "backups", 1));
        check(storage::set_journal_mode(*conn, "WAL"));
        check(conn->exec(std::string("INSERT INTO project (id, title, kind, created_at, updated_at) VALUES ('") +
                         project_id + "', 'Bench', 'feature', 1, 1)"));
        check(conn->exec(std::string("INSERT INTO documents (id, kind, title, content_json, content_version, "
                                     "created_at, updated_at) VALUES ('") +
                         document_id + "', 'screenplay', 'Pilot', '{}', 1, 1, 1)"));
        m_handle = std::make_shared<state::ProjectHandle>(project_id, "projekt.qhp", std::move(*conn));
    }
    ~ProjectFile() {
        m_handle.reset();
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    state::ProjectHandle& handle() { return *m_handle; }

private:
    fs::path m_dir;
    fs::path m_file;
    std::shared_ptr<state::ProjectHandle> m_handle;
};

void BM_DocumentSave(benchmark::State& state) {
    const bool with_snapshot = state.range(0) != 0;
    ProjectFile project;
    const std::string contents[2] = {long_screenplay(0), long_screenplay(1)};
    const std::string& content = contents[0];
    commands::SaveDocumentInput input;
    input.project_id = project_id;
    input.document_id = document_id;
    input.content_json = content;
    input.content_version = 1;
    input.summary = {150, 30000, 150.0, 2};
    // An interval of 1 ms makes every save take an automatic snapshot.
    input.auto_snapshot_interval_ms = with_snapshot ? 1 : 0;
    input.base_revision = 1;
    std::int64_t now = 1000;
    int turn = 0;
    for (auto _ : state) {
        input.content_json = contents[turn ^= 1];
        auto conn = state::lock_project(project.handle());
        auto result = commands::document_save_locked(**conn, input, now += 10);
        if (!result.ok()) {
            state.SkipWithError(debug_app_error(result.error()).c_str());
            break;
        }
        input.base_revision = (*result)["revision"].get<std::int64_t>();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content.size()));
    state.counters["content_bytes"] = static_cast<double>(content.size());
}
BENCHMARK(BM_DocumentSave)->ArgName("snapshot")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The floor: one transaction that writes the same bytes to the same row.
void BM_BareSqliteTransaction(benchmark::State& state) {
    ProjectFile project;
    const std::string contents[2] = {long_screenplay(0), long_screenplay(1)};
    const std::string& content = contents[0];
    auto conn = state::lock_project(project.handle());
    auto stmt = (*conn)->prepare("UPDATE documents SET content_json = ?1 WHERE id = ?2");
    int turn = 0;
    for (auto _ : state) {
        check((*conn)->exec("BEGIN DEFERRED"));
        check(stmt->bind(1, contents[turn ^= 1]));
        check(stmt->bind(2, document_id));
        check(stmt->run());
        check(stmt->reset());
        check((*conn)->exec("COMMIT"));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content.size()));
}
BENCHMARK(BM_BareSqliteTransaction)->Unit(benchmark::kMillisecond);

std::vector<std::string> typing_updates_base64() {
    std::ifstream in(fs::path(QH_SOURCE_DIR) / "testing" / "yjs-fixtures" / "data" / "typing-1000.bin", std::ios::binary);
    std::string stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> updates;
    for (std::size_t at = 0; at + 4 <= stream.size();) {
        std::uint32_t len = 0;
        for (int i = 3; i >= 0; --i) len = (len << 8) | static_cast<unsigned char>(stream[at + i]);
        updates.push_back(storage::encode_base64(std::string_view(stream).substr(at + 4, len)));
        at += 4 + len;
    }
    return updates;
}

// One iteration appends all 1,000 updates, each as its own command body (own autocommit).
void BM_YdocAppend1000(benchmark::State& state) {
    ProjectFile project;
    const std::vector<std::string> updates = typing_updates_base64();
    if (updates.size() != 1000) {
        state.SkipWithError("typing-1000.bin missing");
        return;
    }
    const std::string name = std::string("document:") + document_id;
    for (auto _ : state) {
        for (const std::string& update : updates) {
            auto conn = state::lock_project(project.handle());
            auto result = commands::ydoc_append_locked(project.handle(), **conn, {project_id, name, update}, 1000);
            if (!result.ok()) {
                state.SkipWithError(debug_app_error(result.error()).c_str());
                return;
            }
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * updates.size()));
}
BENCHMARK(BM_YdocAppend1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
