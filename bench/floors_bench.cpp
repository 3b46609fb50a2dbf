// The saved, opened and listed paths beside floors of bare SQLite doing the same work, each
// pair measured in one run and interleaved (subject, then floor, every iteration) so that the
// machine's load falls on both alike. Every case prints `floor_ms` and `ratio` (subject time
// over floor time) next to its own time, and `limit`, the ratio it is meant to stay within.
//   - document_save of a 300 KB screenplay in a series of 20, 200 and 2,000 episodes against a
//     bare transaction on a twin project file plus a bare update of the library row (the same
//     two durable commits);
//   - project_open (handle cached) of 200 episodes of 100 KB against the bare read of the same
//     rows from a twin file whose documents hold no content;
//   - library_list_projects of 1,000 and 10,000 projects against the bare read of the rows and
//     one read of the projects folder.
// The open and the listing are timed up to the answer's text (the envelope around it aside):
// `text:1` is the command's ready text, `text:0` the tree the same command can build, dumped,
// as the reply path dumps every other answer.
// Run: build/bench_floors
#include <dirent.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "bench_checks.hpp"
#include "commands/document.hpp"
#include "commands/library.hpp"
#include "commands/project.hpp"
#include "lib/clock.hpp"
#include "lib/log.hpp"
#include "lib/uuid7.hpp"
#include "storage/library.hpp"
#include "storage/migrations.hpp"

namespace {

using namespace qh;
using namespace qh::commands;
using namespace qh::state;
using namespace qh::storage;
using Clock = std::chrono::steady_clock;
using bench::must;

// A throwaway library in a temporary folder of its own. The constructor opens and prepares the
// index on a bare connection and then gives that connection to `AppState`, so the commands find a
// finished library. Each benchmark function builds one at its start, and because the benchmark
// library may call a function several times while it settles the iteration count, the whole setup
// can run more than once per case.
struct BenchLibrary {
    BenchLibrary() {
        // The sink drops every message, so logging neither mixes with the printed figures nor adds
        // output cost to the timed calls.
        set_log_sink([](LogLevel, std::string_view, std::string_view) {});
        // mkdtemp replaces the six X's in place, so the pattern has to be a writable string, and
        // `root` is taken from it after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "qh-floors-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        root = pattern;
        LibraryPaths paths = library_paths(root);
        // The listing case writes its files straight into this folder, and opening a stream for
        // writing does not create missing folders.
        std::filesystem::create_directories(paths.projects_dir);
        auto index = must(open_connection(paths.database_file.string(), open_read_write | open_create | open_no_mutex),
                          "library index");
        must(write_application_id(index, library_application_id), "application id");
        must(run_migrations(index, SchemaKind::Library, paths.database_file, paths.backups_dir, 1), "migration");
        // SQLite keeps WAL mode in the database file itself, so the floors' own connections to the
        // index, opened later, work in the same mode.
        must(set_journal_mode(index, "WAL"), "WAL");
        must(configure_library_connection(index), "cache");
        // The connection is moved away here; from now on the index is reached through
        // `lock_library`.
        state = std::make_unique<AppState>(paths, "bench", std::move(index), false);
    }
    ~BenchLibrary() {
        // The state goes first so that whatever it holds in the folder is let go before the files
        // are deleted. The `error_code` overload below reports a failed removal without throwing,
        // which a destructor must not do.
        state.reset();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::filesystem::path root;
    std::unique_ptr<AppState> state;
};

// Content JSON of about `bytes` bytes; `variant` changes one text, as an edit does.
std::string screenplay(std::size_t bytes, int variant = 0) {
    nlohmann::ordered_json elements = nlohmann::ordered_json::array();
    std::size_t size = 0;
    // `size` is an estimate: the bytes of each text plus 40 for the id, the type and the JSON
    // around them. The heading of element 0 has 23 bytes (the Ü takes two, the dash three) and so
    // counts as 63. The loop stops after the element that reaches `bytes`, which may overshoot by
    // part of one element, and `bytes` of 0 gives an empty list.
    for (int n = 0; size < bytes; ++n) {
        std::string text = n % 3 == 0 ? "INT. KÜCHE – NACHT " + std::to_string(n)
                                       : "Anna steht am Fenster und sieht hinaus auf die nasse Straße. Ein Wagen hält, "
                                         "die Scheinwerfer gehen aus.";
        // A nonzero variant touches the first heading alone, so two long texts differ by a single
        // byte near their start.
        if (n == 0 && variant) text += "!";
        // The length must be taken before the next statement moves `text` away.
        size += text.size() + 40;
        elements.push_back({{"id", "el" + std::to_string(n)}, {"type", n % 3 ? "action" : "sceneHeading"},
                            {"text", std::move(text)}});
    }
    return nlohmann::ordered_json {{"formatVersion", 1}, {"elements", elements}}.dump();
}

// All figures follow from the scene count: 150 scenes give 46,500 words and 120 pages.
// `BM_DocumentSave` repeats the same factors for the command's input, so a change here has to be
// made there too, or subject and floor write different summaries.
nlohmann::json summary_json(int scenes) {
    return {{"sceneCount", scenes}, {"wordCount", scenes * 310}, {"pageEstimate", scenes * 0.8}, {"characterCount", 6}};
}

// A series of `episodes` episodes in seasons of at most 100, each screenplay of `content`.
std::string create_series(AppState& state, int episodes, const std::string& content) {
    nlohmann::json docs = nlohmann::json::array(), seasons = nlohmann::json::array();
    // The season count is rounded up: 250 episodes give seasons of 100, 100 and 50. With 0
    // episodes there is no season at all, and `first_document` in the save case would have nothing
    // to pick.
    for (int s = 0; s * 100 < episodes; ++s) {
        nlohmann::json eps = nlohmann::json::array();
        for (int e = s * 100; e < episodes && e < (s + 1) * 100; ++e) {
            // The key ties a document to its episode within this one input. It uses the running
            // number over all seasons, so it stays unique although episode numbers restart: `e` =
            // 150 has key "e150" and becomes number 51 of season 2.
            std::string key = "e" + std::to_string(e);
            // The scene counts cycle from 10 to 16, so neighbouring documents do not carry
            // identical summaries.
            docs.push_back({{"key", key}, {"title", "Folge " + std::to_string(e + 1)}, {"contentJson", content},
                            {"contentVersion", 1}, {"summary", summary_json(10 + e % 7)}});
            eps.push_back({{"number", e - s * 100 + 1}, {"title", ""}, {"documentKey", key}});
        }
        seasons.push_back({{"number", s + 1}, {"title", ""}, {"episodes", eps}});
    }
    nlohmann::json input = {{"title", "Serie"}, {"kind", "series"}, {"logline", ""}, {"documents", docs},
                            {"structure", {{"type", "series"}, {"seasons", seasons}}}};
    // The JSON goes through the command's own input reader, so the series is created by the same
    // path as a `project_create` request and not by inserts that could drift from the schema.
    auto structure = must(project_create(state, must(read_create_project_input(input), "input")), "project_create");
    return structure["id"];
}

// Looks the name up in the index; callers append it to `projects_dir`. The statement is declared
// after the locked index, so it is destroyed first, while the lock is still held.
std::string file_of(AppState& state, const std::string& id) {
    auto index = must(lock_library(state), "lock");
    auto stmt = must(index->prepare("SELECT file_name FROM projects WHERE id = ?1"), "prepare");
    must(stmt.bind(1, id), "bind");
    if (!must(stmt.step(), "step")) throw std::runtime_error("no row");
    return must(stmt.column_text(0), "file name");
}

// A second connection beside the one in `AppState`, so a floor runs its SQL without the commands'
// code. The create flag is left out, which makes a wrong path fail instead of producing an empty
// database.
Connection raw_connection(const std::filesystem::path& file) {
    return must(open_connection(file.string(), open_read_write | open_no_mutex), "open");
}

// The answer's value as the page gets it (the envelope around it aside): the ready text as it
// is, a tree dumped.
std::string page_text(CommandResult&& answer) {
    // A failed command ends the case with its error, so the short time of a refusal never enters
    // the figures.
    if (!answer.ok()) throw std::runtime_error(debug_app_error(answer.error()));
    if (answer.ready_text()) return std::move(*answer.ready_text());
    // Dumped compactly, with invalid UTF-8 replaced; the default handler would throw on it.
    return answer->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Runs `subject` and `floor` once per iteration, times the subject as the case's time.
template <typename Subject, typename Floor>
void interleave(benchmark::State& bench, double limit, Subject subject, Floor floor) {
    // The sums serve the counters, while the benchmark library gets each subject time singly.
    double subject_s = 0.0, floor_s = 0.0;
    for (auto _ : bench) {
        auto t0 = Clock::now();
        subject();
        // One reading ends the subject's stretch and starts the floor's, so no time between them
        // goes uncounted.
        auto t1 = Clock::now();
        floor();
        auto t2 = Clock::now();
        double s = std::chrono::duration<double>(t1 - t0).count();
        subject_s += s;
        floor_s += std::chrono::duration<double>(t2 - t1).count();
        // This value counts as the iteration's time because the cases are registered with
        // `UseManualTime`; without that, the library would time the floor along with the subject.
        bench.SetIterationTime(s);
    }
    const double n = static_cast<double>(bench.iterations());
    // Means per iteration: 30 ms of subject and 20 ms of floor over 10 iterations give `floor_ms`
    // 2 and `ratio` 1.5. The ratio is taken from the sums, so a single slow iteration weighs by
    // its length.
    bench.counters["floor_ms"] = floor_s * 1e3 / n;
    bench.counters["ratio"] = floor_s > 0 ? subject_s / floor_s : 0.0;
    // The limit is reported beside the ratio; nothing here compares the two or fails the run.
    bench.counters["limit"] = limit;
}

// Two equal series live in the same library: the command saves into one, plain SQL writes into the
// other. They have separate project files but share the index file, where each updates its own
// row.
void BM_DocumentSave(benchmark::State& bench) {
    const int episodes = static_cast<int>(bench.range(0));
    BenchLibrary lib;
    AppState& state = *lib.state;
    const std::string small = screenplay(2'000);
    const std::string subject_id = create_series(state, episodes, small);
    const std::string floor_id = create_series(state, episodes, small);
    // Built before the timing. Alternating two versions means each save brings text that differs
    // from what is stored.
    const std::string contents[2] = {screenplay(300'000, 0), screenplay(300'000, 1)};
    const std::string summaries[2] = {summary_json(150).dump(), summary_json(151).dump()};

    auto first_document = [&](const std::string& id) {
        // Document ids are given at creation, so they are read back from the opened structure.
        // Both projects are thereby opened once before anything is timed.
        auto structure = must(project_open(state, id), "project_open");
        return structure["seasons"][0]["episodes"][0]["documentId"].get<std::string>();
    };
    SaveDocumentInput input;
    input.project_id = subject_id;
    input.document_id = first_document(subject_id);
    input.content_version = 1;
    // The first save builds on revision 1; after that each answer's revision becomes the base of
    // the next save, so the saves form one unbroken chain.
    input.base_revision = 1;
    const std::string floor_document = first_document(floor_id);

    Connection floor_file = raw_connection(state.paths.projects_dir / file_of(state, floor_id));
    Connection floor_index = raw_connection(state.paths.database_file);
    // The three statements are prepared once, outside the timing, so the floor pays for binding,
    // running and committing but not for parsing SQL.
    Statement save = must(floor_file.prepare("UPDATE documents SET content_json = ?1, summary_json = ?2, revision = "
                                             "revision + 1, updated_at = ?3 WHERE id = ?4"), "prepare");
    Statement touch = must(floor_file.prepare("UPDATE project SET updated_at = ?1"), "prepare");
    Statement row = must(floor_index.prepare("UPDATE projects SET updated_at = ?1, stats_json = ?2 WHERE id = ?3"),
                         "prepare");
    // Ready texts for the index row, one scene, 310 words and 0.8 pages apart, as the two
    // summaries are. They are written as they stand, with the same 200-document figures at every
    // series size.
    const std::string stats[2] = {
        R"({"documentCount":200,"sceneCount":2600,"wordCount":806000,"pageEstimate":2080.0,"lastEditedDocumentId":")" +
            floor_document + R"(","lastEditedDocumentTitle":"Folge 1"})",
        R"({"documentCount":200,"sceneCount":2601,"wordCount":806310,"pageEstimate":2080.8,"lastEditedDocumentId":")" +
            floor_document + R"(","lastEditedDocumentTitle":"Folge 1"})"};

    int turn = 0;
    interleave(
        bench, 1.5,
        [&] {
            // The flip comes first, so the opening save uses version 1. The floor runs afterwards
            // and reads the same `turn`, so within an iteration both sides write the same version.
            turn ^= 1;
            input.content_json = contents[turn];
            input.summary = {static_cast<std::uint32_t>(150 + turn), static_cast<std::uint32_t>((150 + turn) * 310),
                             (150 + turn) * 0.8, 6};
            auto answer = document_save(state, input);
            if (!answer.ok()) throw std::runtime_error(debug_app_error(answer.error()));
            input.base_revision = (*answer)["revision"].get<std::int64_t>();
        },
        [&] {
            const std::int64_t now = now_ms();
            // Puts the two updates of the project file into one commit. Deferred means that no
            // write lock is taken until the first UPDATE runs.
            must(floor_file.exec("BEGIN DEFERRED"), "begin");
            must(save.bind(1, contents[turn]), "bind");
            must(save.bind(2, summaries[turn]), "bind");
            must(save.bind(3, now), "bind");
            must(save.bind(4, floor_document), "bind");
            must(save.run(), "save");
            // SQLite refuses new bindings on a statement that has been stepped and not reset, so
            // each one is reset before its next turn.
            must(save.reset(), "reset");
            must(touch.bind(1, now), "bind");
            must(touch.run(), "touch");
            must(touch.reset(), "reset");
            must(floor_file.exec("COMMIT"), "commit");
            // No transaction is open on the index connection, so this update commits by itself. It
            // is the second of the two commits.
            must(row.bind(1, now), "bind");
            must(row.bind(2, stats[turn]), "bind");
            must(row.bind(3, floor_id), "bind");
            must(row.run(), "row");
            must(row.reset(), "reset");
        });
    bench.counters["episodes"] = episodes;
}
BENCHMARK(BM_DocumentSave)->ArgName("episodes")->Arg(20)->Arg(200)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond);

// Steps `sql` to its end, touching every column of every row as a reader would.
void bare_read(Connection& conn, const char* sql) {
    Statement stmt = must(conn.prepare(sql), "prepare");
    // The rows are stepped through the raw handle, which keeps the cost of the wrapper's checks
    // and string copies out of the floor. Preparing the statement, however, is part of every call.
    sqlite3_stmt* s = stmt.handle();
    std::size_t bytes = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        for (int c = 0, n = sqlite3_column_count(s); c < n; ++c) {
            if (sqlite3_column_type(s, c) == SQLITE_INTEGER) bytes += static_cast<std::size_t>(sqlite3_column_int64(s, c) & 1);
            else if (sqlite3_column_text(s, c)) bytes += static_cast<std::size_t>(sqlite3_column_bytes(s, c));
        }
    }
    // Uses the sum, so the compiler cannot drop the column reads as dead work.
    benchmark::DoNotOptimize(bytes);
}

void BM_ProjectOpen(benchmark::State& bench) {
    const int episodes = static_cast<int>(bench.range(0));
    BenchLibrary lib;
    AppState& state = *lib.state;
    // At 200 episodes this series holds about 20 MB of content, while the floor's twin has the
    // same number of rows with empty element lists. Content that the open reads or steps over
    // therefore shows up in the ratio.
    const std::string subject_id = create_series(state, episodes, screenplay(100'000));
    const std::string floor_id = create_series(state, episodes, R"({"formatVersion":1,"elements":[]})");
    const bool text = bench.range(1) != 0;
    // The first open happens here, untimed, so each measured one finds the project already opened.
    must(project_open(state, subject_id), "project_open");
    Connection floor = raw_connection(state.paths.projects_dir / file_of(state, floor_id));
    interleave(
        bench, 2.0,
        [&] {
            // The wrapper gives both arms of the conditional one type. Either way the subject ends
            // with a finished string, so building the tree and dumping it are both inside the
            // measured time.
            std::string page = page_text(text ? project_open_text(state, subject_id) : CommandResult(project_open(state, subject_id)));
            benchmark::DoNotOptimize(page);
        },
        [&] {
            bare_read(floor, "SELECT id, title, kind, logline, primary_document_id, created_at, updated_at FROM project");
            bare_read(floor, "SELECT id, kind, title, revision, updated_at, summary_json FROM documents ORDER BY "
                             "created_at, rowid");
            bare_read(floor, "SELECT id, number, title FROM seasons ORDER BY position, rowid");
            // This read and the next split the table on `trashed_at`, so together they visit each
            // episode once, each part in its own order.
            bare_read(floor, "SELECT season_id, id, number, title, document_id FROM episodes WHERE trashed_at IS NULL "
                             "ORDER BY position, rowid");
            bare_read(floor, "SELECT id, season_id, title, document_id, trashed_at FROM episodes WHERE trashed_at IS NOT "
                             "NULL ORDER BY trashed_at DESC, rowid ASC");
            bare_read(floor, "SELECT owner_id FROM cloud_link WHERE id = 1");
            bare_read(floor, "SELECT d.document_id, d.anchor_id, d.name, d.created_at, doc.title, doc.revision, "
                             "doc.updated_at, doc.summary_json FROM drafts d JOIN documents doc ON doc.id = d.document_id "
                             "ORDER BY d.created_at, d.rowid");
        });
    bench.counters["episodes"] = episodes;
}
BENCHMARK(BM_ProjectOpen)->ArgNames({"episodes", "text"})->Args({200, 1})->Args({200, 0})->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LibraryList(benchmark::State& bench) {
    const int projects = static_cast<int>(bench.range(0));
    BenchLibrary lib;
    AppState& state = *lib.state;
    {
        // The block ends the statement and releases the index before the listing below is called.
        auto index = must(lock_library(state), "lock");
        // One transaction for all rows; otherwise each insert would be a commit of its own, up to
        // 10,000 of them.
        must(index->exec("BEGIN"), "begin");
        // `?4` appears twice, so a project's creation and update times are equal.
        Statement stmt = must(index->prepare(
            "INSERT INTO projects (id, title, kind, file_name, created_at, updated_at, last_opened_at, stats_json) "
            "VALUES (?1, ?2, 'feature', ?3, ?4, ?4, ?5, ?6)"), "prepare");
        for (int i = 0; i < projects; ++i) {
            std::string id = new_uuid_v7_string();
            // The file written under this name holds a single byte and is no database, so a
            // listing that tried to open the projects would not get through here.
            std::string file = id + ".quillhaven";
            // Every tenth file is missing, so both outcomes of the file test are measured.
            if (i % 10 != 0) std::ofstream(state.paths.projects_dir / file).put('x');
            must(stmt.bind(1, id), "bind");
            must(stmt.bind(2, "Projekt " + std::to_string(i)), "bind");
            must(stmt.bind(3, file), "bind");
            must(stmt.bind(4, static_cast<std::int64_t>(1'700'000'000'000 + i)), "bind");
            // 7919 shares no factor with 1,000 or 10,000, so the remainders are all different and
            // the times are scattered against the insertion order: with 1,000 projects, 1 gives
            // 919 and 2 gives 838. The sort thus has real work to do. The product is an `int` and
            // would overflow beyond some 271,000 projects.
            must(stmt.bind(5, static_cast<std::int64_t>(1'700'000'000'000 + (i * 7919) % projects)), "bind");
            must(stmt.bind(6, R"({"documentCount":3,"sceneCount":40,"wordCount":12000,"pageEstimate":95.5,)"
                              R"("lastEditedDocumentId":"0190a5d2-7c1e-7b3a-9f00-0000000000d1",)"
                              R"("lastEditedDocumentTitle":"Folge 3"})"), "bind");
            must(stmt.run(), "insert");
            must(stmt.reset(), "reset");
        }
        must(index->exec("COMMIT"), "commit");
    }
    Connection floor = raw_connection(state.paths.database_file);
    const std::string projects_dir = state.paths.projects_dir.string();
    const bool text = bench.range(1) != 0;
    // The answer of every variant holds one "missing" member a project.
    auto entries = [](const std::string& page) {
        int n = 0;
        for (std::size_t at = page.find("\"missing\":"); at != std::string::npos; at = page.find("\"missing\":", at + 1)) ++n;
        return n;
    };
    // One untimed listing proves that each project, missing or not, has its entry. A short answer
    // would otherwise pass for a fast one.
    if (auto first = library_list_projects_text(state); !first.ok() || entries(*first.ready_text()) != projects)
        throw std::runtime_error("listing");
    interleave(
        bench, 2.0,
        [&] {
            std::string page = page_text(text ? library_list_projects_text(state) : CommandResult(library_list_projects(state)));
            benchmark::DoNotOptimize(page);
        },
        [&] {
            // Sorted by an expression: the time of the last opening, or the update time where a
            // project was never opened, with the newer row first among equals.
            bare_read(floor, "SELECT id, title, kind, file_name, created_at, updated_at, last_opened_at, stats_json, "
                             "cloud_owner_id FROM projects ORDER BY COALESCE(last_opened_at, updated_at) DESC, rowid DESC");
            // A single pass over the folder takes the type from each directory entry, with no
            // separate file query per project.
            DIR* dir = opendir(projects_dir.c_str());
            std::size_t entries = 0;
            while (dirent* entry = readdir(dir)) entries += entry->d_type == DT_REG;
            closedir(dir);
            benchmark::DoNotOptimize(entries);
        });
    bench.counters["projects"] = projects;
}
BENCHMARK(BM_LibraryList)
    ->ArgNames({"projects", "text"})
    ->Args({1000, 1})
    ->Args({1000, 0})
    ->Args({10000, 1})
    ->Args({10000, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
