// project_apply_structure on a linked series of 10 seasons × 20 episodes beside floors of bare
// SQLite doing the same work, interleaved as in floors_bench (`floor_ms`, `ratio`, `limit`):
//   - the first apply, bringing a file of one local episode to the full structure with 200 new
//     screenplays (content and Yjs state of about 20 KB each), against the same rows inserted
//     in one bare transaction plus the bare update of the library row;
//   - a re-apply that changes nothing, against reading the same rows in one bare transaction:
//     `incoming:0` without documents (limit 2), `incoming:1` with all 200 sent again, which are
//     decoded and checked in full before anything is written (no limit, printed as 0);
//   - reading the command's argument from its JSON (no floor);
//   - an apply that deletes one episode and its screenplay, so that it writes a backup first;
//     `backup_ms` is the backup alone (no limit).
// Every subject case is timed from the read argument to the answer's text.
// Run: build/bench_structure_apply
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "floor_bench.hpp"
#include "commands/cloud_base.hpp"
#include "commands/project.hpp"
#include "lib/clock.hpp"
#include "storage/project/course.hpp"
#include "storage/project/documents.hpp"
#include "storage/project_files.hpp"
#include "storage/ydoc_limits.hpp"
#include "support/cloud_structure_builder.hpp"

namespace {

using namespace qh;
using namespace qh::bench;
using nlohmann::json;
using nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

// Together 200 episodes. The stats text in the floor of BM_FirstApply repeats that number and has
// to change along with these two.
constexpr int seasons = 10;
constexpr int episodes_per_season = 20;

// A screenplay's content JSON of about `bytes` bytes.
std::string content_json(std::size_t bytes, int n) {
    ordered_json blocks = ordered_json::array();
    // A block counts as its text plus 60 bytes, an estimate for the JSON around it, and the loop
    // stops at the first block that reaches `bytes`. A round of one heading and three actions
    // comes to about 500, so 20,000 bytes take about 160 blocks.
    for (std::size_t size = 0; size < bytes;) {
        // Blocks 0, 4, 8 and so on are headings. The type below tests the same size again before
        // push_back has added the block, so type and text agree.
        std::string text = blocks.size() % 4 == 0
                               ? "INT. KÜCHE – NACHT " + std::to_string(n)
                               : "Anna steht am Fenster und sieht hinaus auf die nasse Straße. Ein Wagen hält.";
        size += text.size() + 60;
        blocks.push_back({{"type", blocks.size() % 4 ? "action" : "sceneHeading"},
                          {"content", {{{"type", "text"}, {"text", std::move(text)}}}}});
    }
    return ordered_json {{"type", "doc"}, {"content", blocks}}.dump();
}

// Bytes that compress as badly as a Yjs state does.
std::string state_bytes(std::size_t size, std::uint32_t seed) {
    std::string out(size, '\0');
    for (char& c : out) {
        // A linear congruential generator modulo 2^32, by unsigned wrap-around, so a seed gives
        // the same bytes on every run. The top byte is taken because the low bits of such a
        // generator repeat after short periods, the lowest one after two steps, and would compress
        // too well. Seed 0 gives 60 as its first byte.
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    return out;
}

// The incoming structure and its documents, built once per benchmark and then only read. Entry i
// of `documents`, of `states` and of the structure's own "documents" list is the same screenplay;
// the floor of BM_FirstApply relies on this when it walks all three by one index.
struct Fixture {
    ordered_json structure = test::cloud_series_structure(seasons, episodes_per_season);
    ordered_json documents = ordered_json::array();
    std::vector<std::string> states;  // decoded, in the order of `documents`

    Fixture() {
        int n = 0;
        for (const auto& d : structure["documents"]) {
            // n seeds the state and also stands in the headings, so the documents differ in both.
            // It moves on in the content_json call below, after its last use for this document.
            states.push_back(state_bytes(20'000, static_cast<std::uint32_t>(n)));
            ordered_json doc = test::incoming_document(d["id"].get<std::string>(), storage::encode_base64(states.back()));
            doc["contentJson"] = content_json(20'000, n++);
            documents.push_back(std::move(doc));
        }
    }
    json argument(const std::string& project_id, bool with_documents) const {
        // Dumping and parsing turns the ordered JSON into the plain json type that read_input
        // takes.
        return json::parse(ordered_json {{"projectId", project_id}, {"structure", structure},
                                         {"documents", with_documents ? documents : ordered_json::array()}}
                               .dump());
    }
};

storage::cloud::ApplyStructureInput read_input(const json& argument) {
    return must(storage::cloud::deserialize_apply_structure_input(argument), "argument");
}

// A linked series of one local episode the structure does not name, as a project just linked.
std::string linked_series(state::AppState& state) {
    // The key "e" joins the one document to the one episode below.
    json document = {{"key", "e"}, {"title", "Folge"}, {"contentJson", R"({"type":"doc","content":[]})"},
                     {"contentVersion", 1},
                     {"summary", {{"sceneCount", 0}, {"wordCount", 0}, {"pageEstimate", 0}, {"characterCount", 0}}}};
    // The extra braces make `episodes` an array that holds one object; with one pair fewer, the
    // fields themselves would become its value.
    json season = {{"number", 1}, {"title", ""}, {"episodes", {{{"number", 1}, {"title", "Folge"}, {"documentKey", "e"}}}}};
    json input = {{"title", "Neu"}, {"kind", "series"}, {"logline", ""}, {"documents", {document}},
                  {"structure", {{"type", "series"}, {"seasons", {season}}}}};
    auto created = must(commands::project_create(state, must(commands::read_create_project_input(input), "input")),
                        "project_create");
    std::string id = created["id"];
    // The link is written straight into the project's file, through a connection local to this
    // function. Its row has id 1, the one that the floor of BM_Reapply reads back.
    auto conn = raw_connection(state.paths.projects_dir / (id + ".quillhaven"));
    must(conn.exec("INSERT INTO cloud_link (id, owner_id, linked_at) VALUES (1, 'owner-1', 5)"), "link");
    return id;
}

// Throws on an error, because the time of a refused apply would say nothing about the work.
// Handing the answer's text to DoNotOptimize keeps the compiler from dropping it as unused.
void apply(state::AppState& state, const storage::cloud::ApplyStructureInput& input) {
    auto answer = commands::project_apply_structure(state, input);
    if (!answer.ok()) throw std::runtime_error(debug_app_error(answer.error()));
    benchmark::DoNotOptimize(answer.ready_text());
}

std::filesystem::path file_of(state::AppState& state, const std::string& id) {
    return state.paths.projects_dir / (id + ".quillhaven");
}

// The first lambda prepares what the other two use through shared variables: subject_id and input
// for the command, floor_id and floor_file for the bare statements.
void BM_FirstApply(benchmark::State& bench) {
    BenchLibrary lib;
    state::AppState& state = *lib.state;
    const Fixture fixture;
    const std::int64_t sizes = static_cast<std::int64_t>(fixture.documents.dump().size());

    std::string subject_id, floor_id;
    storage::cloud::ApplyStructureInput input;
    // Empty until the first preparation. Each emplace then replaces the connection with one to the
    // next floor file, so opening it is not part of the floor's statements.
    std::optional<storage::Connection> floor_file;
    storage::Connection floor_index = raw_connection(state.paths.database_file);
    const auto& s = fixture.structure;
    interleave(
        bench, 2.0,
        [&] {
            // Two new series, because a file that already holds the structure no longer gives a
            // first apply, and the floor would insert the same ids a second time.
            subject_id = linked_series(state);
            floor_id = linked_series(state);
            input = read_input(fixture.argument(subject_id, true));
            floor_file.emplace(raw_connection(file_of(state, floor_id)));
        },
        [&] { apply(state, input); },
        [&] {
            storage::Connection& conn = *floor_file;
            const std::int64_t now = now_ms();
            // BEGIN IMMEDIATE takes the write lock at once instead of at the first write.
            // Everything up to COMMIT is one transaction, so the floor pays for a single commit in
            // the project file.
            must(conn.exec("BEGIN IMMEDIATE"), "begin");
            auto project = must(conn.prepare("UPDATE project SET title = ?1, logline = ?2"), "prepare");
            must(project.bind(1, s["title"].get<std::string>()), "bind");
            must(project.bind(2, s["logline"].get<std::string>()), "bind");
            must(project.run(), "project");
            // Prepared once and reset after each run, like the other inserts below, so the floor
            // compiles each INSERT a single time for all its rows.
            auto document = must(conn.prepare("INSERT INTO documents (id, kind, title, content_json, content_version, "
                                              "revision, summary_json, created_at, updated_at) VALUES (?1, 'screenplay', "
                                              "?2, ?3, 1, 1, ?4, ?5, ?5)"),
                                 "prepare");
            auto ydoc = must(conn.prepare("INSERT INTO ydoc_state (doc_name, state, updated_at) VALUES (?1, ?2, ?3)"),
                             "prepare");
            for (std::size_t i = 0; i < fixture.documents.size(); ++i) {
                const auto& d = fixture.documents[i];
                const std::string id = d["id"];
                must(document.bind(1, id), "bind");
                must(document.bind(2, s["documents"][i]["title"].get<std::string>()), "bind");
                must(document.bind(3, d["contentJson"].get<std::string>()), "bind");
                must(document.bind(4, d["summary"].dump()), "bind");
                must(document.bind(5, now), "bind");
                must(document.run(), "document");
                must(document.reset(), "reset");
                must(ydoc.bind(1, storage::ydoc_document_prefix + id), "bind");
                // These are the decoded bytes, not the base64 text that the command's argument
                // carries, so the floor spends no time on decoding.
                const std::string& bytes = fixture.states[i];
                must(ydoc.bind_blob(2, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())),
                     "bind");
                must(ydoc.bind(3, now), "bind");
                must(ydoc.run(), "ydoc");
                must(ydoc.reset(), "reset");
            }
            auto season = must(conn.prepare("INSERT INTO seasons (id, number, title, position, created_at, updated_at) "
                                            "VALUES (?1, ?2, ?3, ?4, ?5, ?5)"),
                               "prepare");
            for (const auto& row : s["seasons"]) {
                must(season.bind(1, row["id"].get<std::string>()), "bind");
                must(season.bind(2, row["number"].get<std::int64_t>()), "bind");
                must(season.bind(3, row["title"].get<std::string>()), "bind");
                must(season.bind(4, row["position"].get<std::int64_t>()), "bind");
                must(season.bind(5, now), "bind");
                must(season.run(), "season");
                must(season.reset(), "reset");
            }
            // Episodes come last: each row names a season and a document, and by now both are in
            // the file.
            auto episode = must(conn.prepare("INSERT INTO episodes (id, season_id, number, title, document_id, position, "
                                             "trashed_at, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, NULL, "
                                             "?7, ?7)"),
                                "prepare");
            for (const auto& row : s["episodes"]) {
                must(episode.bind(1, row["id"].get<std::string>()), "bind");
                must(episode.bind(2, row["seasonId"].get<std::string>()), "bind");
                must(episode.bind(3, row["number"].get<std::int64_t>()), "bind");
                must(episode.bind(4, row["title"].get<std::string>()), "bind");
                must(episode.bind(5, row["documentId"].get<std::string>()), "bind");
                must(episode.bind(6, row["position"].get<std::int64_t>()), "bind");
                must(episode.bind(7, now), "bind");
                must(episode.run(), "episode");
                must(episode.reset(), "reset");
            }
            auto touch = must(conn.prepare("UPDATE project SET updated_at = ?1"), "prepare");
            must(touch.bind(1, now), "bind");
            must(touch.run(), "touch");
            must(conn.exec("COMMIT"), "commit");
            // The library index is another database file, so this update is outside the
            // transaction above and commits by itself.
            auto row = must(floor_index.prepare("UPDATE projects SET updated_at = ?1, stats_json = ?2 WHERE id = ?3"),
                            "prepare");
            must(row.bind(1, now), "bind");
            // Fixed text instead of sums over the documents, so the floor only stores it. The
            // figures come to 1 scene, 4 words and 0.125 pages for each of the 200 documents.
            must(row.bind(2, R"({"documentCount":200,"sceneCount":200,"wordCount":800,"pageEstimate":25.0,)"
                             R"("lastEditedDocumentId":null,"lastEditedDocumentTitle":null})"),
                 "bind");
            must(row.bind(3, floor_id), "bind");
            must(row.run(), "row");
        });
    bench.counters["documents_bytes"] = static_cast<double>(sizes);
}
// With manual time the benchmark reports the time that is set for each iteration, not that of the
// whole loop body, which here also prepares two projects and runs the floor.
BENCHMARK(BM_FirstApply)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Reapply(benchmark::State& bench) {
    BenchLibrary lib;
    state::AppState& state = *lib.state;
    const Fixture fixture;
    const bool with_documents = bench.range(0) != 0;
    const std::string id = linked_series(state);
    // This untimed first apply brings the file to the full structure, so the timed calls find
    // nothing to change. `twin` gets the same, so that the floor reads equal rows from a file of
    // its own.
    apply(state, read_input(fixture.argument(id, true)));
    const std::string twin = linked_series(state);
    apply(state, read_input(fixture.argument(twin, true)));
    const auto input = read_input(fixture.argument(id, with_documents));
    storage::Connection floor = raw_connection(file_of(state, twin));
    interleave(
        bench, with_documents ? 0.0 : 2.0, [&] { apply(state, input); },
        [&] {
            // The transaction is immediate although the floor only reads, so its time includes
            // taking and releasing the write lock.
            must(floor.exec("BEGIN IMMEDIATE"), "begin");
            // These reads fetch ids, names, positions and the like, but neither the content nor
            // the Yjs states, which take about 40 KB per screenplay.
            bare_read(floor, "SELECT title, logline, kind, primary_document_id FROM project");
            bare_read(floor, "SELECT id, title FROM documents");
            bare_read(floor, "SELECT document_id, anchor_id, name FROM drafts");
            bare_read(floor, "SELECT id, number, title, position FROM seasons");
            bare_read(floor, "SELECT id, season_id, number, title, document_id, position, trashed_at FROM episodes");
            bare_read(floor, "SELECT owner_id FROM cloud_link WHERE id = 1");
            must(floor.exec("COMMIT"), "commit");
        });
}
BENCHMARK(BM_Reapply)->ArgName("incoming")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ReadArgument(benchmark::State& bench) {
    const Fixture fixture;
    // No project with this id is needed, as the id is only read from the JSON. The argument is
    // built and parsed before the loop, so the time covers the conversion into the input type and
    // not the parsing of text.
    const json argument = fixture.argument(test::cloud_id(0xabc, 1), bench.range(0) != 0);
    for (auto _ : bench) benchmark::DoNotOptimize(read_input(argument));
}
BENCHMARK(BM_ReadArgument)->ArgName("incoming")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_DeletingApply(benchmark::State& bench) {
    BenchLibrary lib;
    state::AppState& state = *lib.state;
    const Fixture fixture;
    ordered_json deleting = fixture.structure;
    // The flags are set on a copy; the fixture stays whole for the first apply of each iteration.
    deleting["episodes"][0]["deleted"] = true;
    deleting["documents"][0]["deleted"] = true;
    double backup_s = 0.0;
    for (auto _ : bench) {
        // A deletion can happen only once per file, so each iteration makes a new series and fills
        // it before the timed part.
        const std::string id = linked_series(state);
        apply(state, read_input(fixture.argument(id, true)));
        const auto input =
            read_input(json {{"projectId", id}, {"structure", json::parse(deleting.dump())}, {"documents", json::array()}});
        {
            // Handle and lock live only in this block and are gone before the timed apply.
            // Opening, locking and reading the version come before t0, so backup_s counts the
            // backup alone.
            auto handle = must(storage::open_project(state, id), "open");
            auto conn = must(storage::lock_project(*handle), "lock");
            const std::int64_t version = must(storage::read_user_version(*conn), "version");
            auto t0 = Clock::now();
            must(storage::backup_writer(state, *handle, now_ms())(*conn, version), "backup");
            backup_s += std::chrono::duration<double>(Clock::now() - t0).count();
        }
        auto t0 = Clock::now();
        apply(state, input);
        // Only the deleting apply becomes the iteration's time; the creation, the first apply and
        // the separate backup are left out.
        bench.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    // The mean per iteration, from seconds to milliseconds: 0.5 s over 10 iterations give 50.
    bench.counters["backup_ms"] = backup_s * 1e3 / static_cast<double>(bench.iterations());
}
BENCHMARK(BM_DeletingApply)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
