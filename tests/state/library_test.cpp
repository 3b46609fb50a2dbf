/*
 * Checks how a project's statistics are written as JSON and read back, how rows of the library
 * index are stored, how a project file's document summaries are added up, and how a refresh
 * carries all of this into the index. The parts form a chain: document_summaries sums up the
 * documents of a project file, the sums go into the index row as JSON text, and
 * deserialize_project_stats reads such text without ever reporting an error. The row tests use an
 * index in a temporary folder, the summary tests a real project file, and the last test a whole
 * application state.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "state/fixtures.hpp"
#include "lib/utf8.hpp"
#include "state/log_capture.hpp"
#include "storage/library.hpp"
#include "support/temp_dir.hpp"

using namespace qh;
using namespace qh::test;

namespace {

// Leaves last_opened_at and cloud_owner_id unset, so that a test sets the optional field it is
// about. The file name is not checked here, which lets the refusal test pass bad names through.
storage::LibraryProject sample_row(const std::string& id, const std::string& file) {
    storage::LibraryProject p;
    p.id = id;
    p.title = "Titel";
    p.kind = storage::ProjectKind::Series;
    p.file_name = file;
    p.created_at = 1;
    p.updated_at = 2;
    p.stats.document_count = 3;
    p.stats.page_estimate = 1.5;
    return p;
}

}  // namespace

// The whole text is compared, so the order of the keys, the form 0.0 and the null for a missing
// last document are fixed as well as the values.
TEST(ProjectStatsJson, EmptyProjectIsWrittenExactly) {
    EXPECT_EQ(storage::serialize_project_stats({}),
              R"({"documentCount":0,"sceneCount":0,"wordCount":0,"pageEstimate":0.0,"lastEditedDocumentId":null,"lastEditedDocumentTitle":null})");
    // 0.1 has no exact binary form and the title holds a quote, so the round trip only gives an
    // equal value if enough digits are written and the quote is escaped.
    storage::ProjectStats s {.document_count = 2, .scene_count = 4, .word_count = 9, .page_estimate = 0.1,
                    .last_edited_document_id = "d", .last_edited_document_title = "T\"x"};
    EXPECT_EQ(storage::deserialize_project_stats(storage::serialize_project_stats(s)), s);
}

// Reading is all or nothing: one bad known field discards the good ones too and gives the default
// statistics, with no error for the caller to handle. The page estimate is the exception, as a
// negative one is corrected by itself.
TEST(ProjectStatsJson, LenientReadingTable) {
    storage::ProjectStats full {.document_count = 1, .scene_count = 2, .word_count = 3, .page_estimate = 4.5,
                       .last_edited_document_id = "a", .last_edited_document_title = "b"};
    // What remains when just the first field is given: the others keep their defaults.
    storage::ProjectStats partial {.document_count = 7};
    struct Case { const char* text; storage::ProjectStats expected; };
    // 4294967296 is one above the largest 32-bit count and 1.0 is no integer, so both are
    // rejected. A known key given twice is rejected even with equal values, while repeated keys
    // inside the unknown "other" do no harm. An array fills the fields in their order: [7] sets
    // the document count alone, six elements set everything, and a seventh spoils the whole text.
    const Case cases[] = {
        {"[]", {}},
        {R"({"documentCount":-1})", {}},
        {R"({"documentCount":4294967296})", {}},
        {R"({"documentCount":1.0})", {}},
        {R"({"documentCount":7,"documentCount":7})", {}},
        {R"({"documentCount":7} x)", {}},
        {"[1,2,3,4.5,\"a\",\"b\",null]", {}},
        {"not json", {}},
        {"\"text\"", {}},
        {R"({"lastEditedDocumentId":5})", {}},
        {R"({"documentCount":7,"other":{"documentCount":1,"documentCount":2}})", partial},
        {R"( {"documentCount":7} )", partial},
        {"[7]", partial},
        {"[1,2,3,4.5,\"a\",\"b\"]", full},
        {R"({"lastEditedDocumentTitle":"b","pageEstimate":4.5,"wordCount":3,"sceneCount":2,"documentCount":1,"lastEditedDocumentId":"a"})", full},
        // A negative or overflowing page estimate never survives reading.
        {R"({"documentCount":7,"pageEstimate":-2.5})", partial},
    };
    // The text is printed with a failure because all cases share this one check.
    for (const auto& c : cases) EXPECT_EQ(storage::deserialize_project_stats(c.text), c.expected) << c.text;
}

// The limit is applied both by sanitize_page_estimate and by the writer itself, so a struct filled
// in directly cannot bring a bad number into the stored text.
TEST(ProjectStatsJson, PageEstimateStaysFiniteAndNonNegative) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double bad : {nan, -inf, -1.0}) {
        EXPECT_EQ(storage::sanitize_page_estimate(bad), 0.0);
        EXPECT_NE(storage::serialize_project_stats({.page_estimate = bad}).find("\"pageEstimate\":0.0"), std::string::npos);
    }
    // Positive infinity has to become some finite number; which one is left open here. JSON has no
    // infinity, and a null in its place would not be a number when the row is read again.
    EXPECT_TRUE(std::isfinite(storage::sanitize_page_estimate(inf)));
    const std::string text = storage::serialize_project_stats({.page_estimate = inf});
    EXPECT_EQ(text.find("\"pageEstimate\":null"), std::string::npos) << text;
}

TEST(LibraryRows, UpsertReadAndLastOpenedKeeping) {
    TempDir dir;
    storage::Connection index = make_library_index(dir / "library.db");
    auto row = sample_row(id_a, "a.quillhaven");
    row.last_opened_at = 50;
    row.cloud_owner_id = "owner";
    ASSERT_TRUE(storage::library_upsert_project(index, row).ok());
    // An upsert without an opening time must keep the stored one: the title changes to "Neu" while
    // 50 stays. Only a row that brings its own time replaces it, as the 90 further down does.
    row.last_opened_at.reset();
    row.title = "Neu";
    ASSERT_TRUE(storage::library_upsert_project(index, row).ok());
    auto got = storage::library_get_project(index, id_a);
    ASSERT_TRUE(got.ok());
    ASSERT_TRUE(got.value().has_value());
    EXPECT_EQ(got.value()->title, "Neu");
    EXPECT_EQ(got.value()->kind, storage::ProjectKind::Series);
    EXPECT_EQ(got.value()->last_opened_at, 50);
    EXPECT_EQ(got.value()->cloud_owner_id, "owner");
    EXPECT_EQ(got.value()->stats.document_count, 3u);
    row.last_opened_at = 90;
    ASSERT_TRUE(storage::library_upsert_project(index, row).ok());
    EXPECT_EQ(storage::library_get_project(index, id_a).value()->last_opened_at, 90);
    // An unknown ID is a successful read without a value, so callers have to check both the result
    // and the optional inside it.
    EXPECT_FALSE(storage::library_get_project(index, id_b).value().has_value());

    // Another project under the same file name violates the unique file name.
    auto clash = storage::library_upsert_project(index, sample_row(id_b, "a.quillhaven"));
    ASSERT_FALSE(clash.ok());
    EXPECT_EQ(clash.error().kind(), ErrorKind::Storage);
}

TEST(LibraryRows, InvalidFileNamesAreRefused) {
    TempDir dir;
    storage::Connection index = make_library_index(dir / "library.db");
    // The name with the zero byte needs its explicit length 3, since a string made from the plain
    // literal would end at "a". The last name starts with a byte that can't occur in UTF-8.
    for (std::string bad : {std::string(""), std::string("a/b.quillhaven"), std::string("a\\b.quillhaven"),
                            std::string("."), std::string(".."), std::string("a\0b", 3), std::string("\xff.q")}) {
        auto r = storage::library_upsert_project(index, sample_row(id_a, bad));
        ASSERT_FALSE(r.ok()) << bad;
        EXPECT_EQ(r.error().kind(), ErrorKind::InvalidInput);
        // A byte that is no character is left out of the message, which stays text.
        EXPECT_EQ(r.error().message(), "Ungültiger Dateiname: " + utf8_whole_characters(bad));
    }
    // The check comes before the write, so none of the refused names leaves a row behind.
    EXPECT_EQ(index.query_int64("SELECT COUNT(*) FROM projects").value(), 0);
}

TEST(LibraryRows, UnknownKindAndBadStatsInStoredRows) {
    TempDir dir;
    storage::Connection index = make_library_index(dir / "library.db");
    // Written as raw SQL because library_upsert_project takes the kind as an enum value and the
    // statistics as a struct, and so could not produce these rows.
    ASSERT_TRUE(index.exec("INSERT INTO projects (id, title, kind, file_name, created_at, updated_at, stats_json) "
                           "VALUES ('" + std::string(id_a) + "', 't', 'film', 'a.q', 1, 2, '{}'), "
                           "('" + std::string(id_b) + "', 't', 'short', 'b.q', 1, 2, "
                           "'{\"documentCount\":2,\"pageEstimate\":-7}')").ok());
    // An unknown kind fails the whole read, while the bad page estimate in the other row costs
    // just that one number and keeps the document count of 2.
    auto film = storage::library_get_project(index, id_a);
    ASSERT_FALSE(film.ok());
    EXPECT_EQ(film.error().kind(), ErrorKind::Storage);
    const std::string& m = film.error().message();
    // Only the start and the end of the message are compared, which leaves the wording between
    // them open.
    EXPECT_EQ(m.substr(0, 8), "SQLite: ");
    EXPECT_EQ(m.substr(m.size() - std::string("unbekannte Projektart: film").size()), "unbekannte Projektart: film");

    auto bad_pages = storage::library_get_project(index, id_b);
    ASSERT_TRUE(bad_pages.ok());
    EXPECT_EQ(bad_pages.value()->stats.document_count, 2u);
    EXPECT_EQ(bad_pages.value()->stats.page_estimate, 0.0);
}

// Runs document_summaries on a real project file, so that its queries meet the real tables.
class DocumentSummaries : public ::testing::Test {
protected:
    TempDir dir;
    // Built from dir, so it has to be declared after it: members are initialised in the order of
    // their declaration.
    std::filesystem::path file = dir / "p.quillhaven";

    // Makes the file, applies extra_sql for states that FixtureProject is not used to describe,
    // such as seasons, drafts or a blob in a text column, and then sums up. The path is the same
    // each time, so a test that calls this twice removes the file in between.
    Result<storage::ProjectStats> stats_of(const FixtureProject& p, const std::string& extra_sql = "") {
        make_project_file(file, p);
        auto conn = storage::open_connection(file.string(), storage::open_read_write | storage::open_no_mutex);
        if (!extra_sql.empty()) {
            EXPECT_TRUE(conn.value().exec(extra_sql).ok()) << extra_sql;
        }
        return storage::document_summaries(conn.value());
    }
};

TEST_F(DocumentSummaries, EmptyProjectAndLenientSummaries) {
    auto empty = stats_of({.id = id_a});
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(storage::serialize_project_stats(empty.value()), storage::serialize_project_stats({}));
    std::filesystem::remove(file);

    // A document whose summary can't be read still counts as a document but adds nothing to the
    // sums: three documents, with the scenes, words and pages coming from d3 alone. The unknown
    // key characterCount does not spoil the rest of its summary.
    auto s = stats_of({.id = id_a,
                       .documents = {{"d1", "Eins", "{}", 5},
                                     {"d2", "Zwei", "kaputt", 5},
                                     {"d3", "Drei", R"({"sceneCount":2,"wordCount":10,"pageEstimate":1.5,"characterCount":99})", 3}}});
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(s.value().document_count, 3u);
    EXPECT_EQ(s.value().scene_count, 2u);
    EXPECT_EQ(s.value().word_count, 10u);
    EXPECT_EQ(s.value().page_estimate, 1.5);
    // d1 and d2 share the latest time; d1 was stored first.
    EXPECT_EQ(s.value().last_edited_document_id, "d1");
    EXPECT_EQ(s.value().last_edited_document_title, "Eins");
}

// The word counts are powers of ten, so the sum shows which documents went in: 101 is "main" with
// 1 and "ep" with 100. "side" is a draft anchored to "main" without being the primary document,
// and the episode of "trash" has a trashed_at. Both were edited later than "ep", at 9 and 8
// against 2, so they must be left out of the search for the last edited document as well.
TEST_F(DocumentSummaries, TrashedEpisodesAndParallelDraftsAreNotCounted) {
    auto s = stats_of({.id = id_a,
                       .documents = {{"main", "Film", R"({"wordCount":1})", 1},
                                     {"side", "Fassung B", R"({"wordCount":10})", 9},
                                     {"ep", "Folge", R"({"wordCount":100})", 2},
                                     {"trash", "Weg", R"({"wordCount":1000})", 8}}},
                      "UPDATE project SET primary_document_id = 'main';"
                      "INSERT INTO seasons (id, number, position, created_at, updated_at) VALUES ('s', 1, 0, 1, 1);"
                      "INSERT INTO episodes (id, season_id, number, document_id, position, created_at, updated_at) "
                      "VALUES ('e1', 's', 1, 'ep', 0, 1, 1);"
                      "INSERT INTO episodes (id, season_id, number, document_id, position, created_at, updated_at, "
                      "trashed_at) VALUES ('e2', 's', 2, 'trash', 1, 1, 1, 5);"
                      "INSERT INTO drafts (document_id, anchor_id, name, created_at) VALUES "
                      "('main', 'main', 'A', 1), ('side', 'main', 'B', 2), ('ep', 'ep', 'A', 1);");
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(s.value().document_count, 2u);
    EXPECT_EQ(s.value().word_count, 101u);
    EXPECT_EQ(s.value().last_edited_document_id, "ep");
}

// 4294967295 + 5 would wrap round to 4 in 32 bits and has to stay at the maximum. Two estimates of
// 1e308 add up to more than a double can hold. The negative third one must count as nothing: taken
// off the largest double it would leave about 0.8e308, which the check for more than 1e308 would
// catch.
TEST_F(DocumentSummaries, CountsSaturateAndPagesStayFinite) {
    auto s = stats_of({.id = id_a,
                       .documents = {{"a", "A", R"({"wordCount":4294967295,"pageEstimate":1e308})", 1},
                                     {"b", "B", R"({"wordCount":5,"pageEstimate":1e308})", 2},
                                     {"c", "C", R"({"pageEstimate":-1e308})", 3}}});
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(s.value().word_count, 4294967295u);
    EXPECT_TRUE(std::isfinite(s.value().page_estimate));
    EXPECT_GT(s.value().page_estimate, 1e308);
    // Written and read back it is still a number, so the listing keeps reading the row.
    EXPECT_EQ(storage::deserialize_project_stats(storage::serialize_project_stats(s.value())).page_estimate, s.value().page_estimate);
}

TEST_F(DocumentSummaries, ASummaryThatIsNoTextIsAStorageError) {
    // x'00' is a blob, not text. Unlike text that is no JSON, which counts as an empty summary, a
    // value of the wrong type fails the whole sum.
    auto s = stats_of({.id = id_a, .documents = {{"a", "A"}}}, "UPDATE documents SET summary_json = x'00'");
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().kind(), ErrorKind::Storage);
}

// refresh_library_entry returns nothing, so the stored row and the log are the only places where
// its outcome can be seen.
TEST(RefreshLibraryEntry, WritesTheRowAndOnlyLogsFailures) {
    TempDir dir;
    auto state = make_state(dir / "library");
    auto file = state->paths.projects_dir / "x.quillhaven";
    make_project_file(file, {.id = id_a, .title = "Serie", .kind = "series",
                             .documents = {{"d", "Pilot", R"({"sceneCount":3})", 4}}, .cloud_owner = "acct"});
    auto conn = storage::open_connection(file.string(), storage::open_read_write | storage::open_no_mutex);
    ASSERT_TRUE(conn.ok());
    storage::refresh_library_entry(*state, conn.value(), "x.quillhaven", 77);
    // The second refresh carries no opening time and must leave the 77 of the first in the row.
    storage::refresh_library_entry(*state, conn.value(), "x.quillhaven", std::nullopt);
    {
        // The guard lives in its own block because refresh_library_entry takes the index lock
        // itself; still held here, it would stand in the way of the later call.
        auto index = state::lock_library(*state);
        auto row = storage::library_get_project(*index.value(), id_a);
        ASSERT_TRUE(row.ok() && row.value().has_value());
        EXPECT_EQ(row.value()->title, "Serie");
        EXPECT_EQ(row.value()->kind, storage::ProjectKind::Series);
        EXPECT_EQ(row.value()->last_opened_at, 77);
        EXPECT_EQ(row.value()->cloud_owner_id, "acct");
        EXPECT_EQ(row.value()->stats.scene_count, 3u);
        EXPECT_EQ(row.value()->stats.last_edited_document_title, "Pilot");
        EXPECT_EQ(row.value()->created_at, 10);
    }
    ASSERT_TRUE(storage::touch_project(conn.value(), 999).ok());
    EXPECT_EQ(conn.value().query_int64("SELECT updated_at FROM project").value(), 999);

    LogCapture logs;
    // With its lock broken the index can't be reached, which makes the next refresh fail at its
    // first step there.
    state->library_index.mark_broken();
    storage::refresh_library_entry(*state, conn.value(), "x.quillhaven", 1);
    EXPECT_TRUE(logs.has(LogLevel::Warn, "Bibliotheksindex konnte nicht aktualisiert werden: Interner Fehler: "
                                         "Bibliothek ist nach einem früheren Fehler gesperrt."));
    // One failure gives exactly one record, so the caller's log is not filled with follow-up
    // messages.
    ASSERT_EQ(logs.records().size(), 1u);
    EXPECT_EQ(logs.records()[0].target, "app_lib::state");
}
