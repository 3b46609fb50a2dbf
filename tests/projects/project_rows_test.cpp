/*
 * Turns JSON texts and table rows of a project file into typed values and back, and checks both
 * the values and the refusals. The first tests hand literals to plain conversion functions: stored
 * summary text falls back to zeros when it is bad, while the same mistakes in input come back as
 * errors. The fixture tests work on a real project file in a temporary folder, insert rows with
 * raw SQL and read them over the same connection. Where a reader takes a statement, the test steps
 * it first, because the reader works on the statement's current row.
 */
#include <cfloat>
#include <cmath>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "projects/fixture.hpp"
#include "storage/project_rows.hpp"
#include "support/temp_dir.hpp"

using namespace qh;
using nlohmann::json;

// One bad member zeroes the whole summary, not just itself: `sceneCount` given twice yields
// neither 1 nor 2 but all zeros. Absent members stay 0, unknown ones are skipped, and an array
// fills the fields by position, so `[3, 120]` means sceneCount 3 and wordCount 120.
TEST(DocumentSummary, StoredTextIsReadLenientlyAllZerosWhenUnreadable) {
    const storage::DocumentSummary zero {};
    struct Case { const char* text; storage::DocumentSummary expected; };
    // 4294967296 is 2^32, one more than an unsigned 32-bit count can hold, and 1e400 lies beyond
    // the range of a double. The caller can't tell `{}` from unreadable text, as both answer zero.
    const Case cases[] = {
        {R"({"sceneCount":3,"wordCount":120,"pageEstimate":1.5,"characterCount":4})", {3, 120, 1.5, 4}},
        {R"( {"characterCount":4,"other":[1,{"x":2}],"sceneCount":3} )", {3, 0, 0.0, 4}},
        {"[3, 120]", {3, 120, 0.0, 0}},
        {"[12, 3400, 17.5]", {12, 3400, 17.5, 0}},
        {"{}", zero},
        {"[]", zero},
        {"not json", zero},
        {"", zero},
        {R"({"sceneCount":1,"sceneCount":2})", zero},
        {R"({"wordCount":-1})", zero},
        {R"({"sceneCount":1.5})", zero},
        {R"({"sceneCount":4294967296})", zero},
        {R"({"sceneCount":1} x)", zero},
        {"[1,2,3,4,5]", zero},
        {R"({"pageEstimate":1e400})", zero},
        {R"("text")", zero},
    };
    for (const auto& c : cases) EXPECT_EQ(storage::deserialize_document_summary(c.text), c.expected) << c.text;
}

// Objects and arrays with absent fields are accepted here too, but a wrong value is an
// InvalidInput error instead of a silent zero.
TEST(DocumentSummary, InputValueIsReadStrictly) {
    EXPECT_EQ(*storage::document_summary_from_value(json::parse("[12, 3400, 17.5]")), (storage::DocumentSummary {12, 3400, 17.5, 0}));
    EXPECT_EQ(*storage::document_summary_from_value(json::parse(R"({"sceneCount":2})")), (storage::DocumentSummary {2, 0, 0, 0}));
    // The whole number 3 is good enough for the floating-point estimate, while 1.5 for a count is
    // refused below.
    EXPECT_EQ(*storage::document_summary_from_value(json::parse(R"({"pageEstimate":3})")), (storage::DocumentSummary {0, 0, 3.0, 0}));
    for (const char* bad : {"[1,2,3,4,5]", R"({"sceneCount":"1"})", R"({"wordCount":-2})", R"({"sceneCount":1.5})",
                            "null", "7", R"({"characterCount":4294967296})"}) {
        // All of these texts are valid JSON, so `parse` succeeds and the refusal comes from the
        // summary reader itself.
        auto r = storage::document_summary_from_value(json::parse(bad));
        ASSERT_FALSE(r.ok()) << bad;
        EXPECT_EQ(r.error().kind(), ErrorKind::InvalidInput) << bad;
    }
}

// Comparing raw text pins the member order, the lack of spaces and the number format at once.
TEST(DocumentSummary, WrittenCompactInFieldOrder) {
    EXPECT_EQ(storage::serialize_document_summary({1, 2, 2.5, 4}),
              R"({"sceneCount":1,"wordCount":2,"pageEstimate":2.5,"characterCount":4})");
    // A non-finite estimate never reaches JSON (it would be written as null).
    auto text = storage::serialize_document_summary({0, 0, INFINITY, 0});
    EXPECT_EQ(json::parse(text)["pageEstimate"], 0.0);
}

// Plain addition of DBL_MAX to itself gives infinity, so the sum is held at the largest finite
// value of the same sign.
TEST(DocumentSummary, PageSumsStayFinite) {
    EXPECT_EQ(storage::add_page_estimates(DBL_MAX, DBL_MAX), DBL_MAX);
    EXPECT_EQ(storage::add_page_estimates(-DBL_MAX, -DBL_MAX), -DBL_MAX);
    // NaN counts as 0, which leaves 2.0. Plain addition would give NaN, which equals nothing.
    EXPECT_EQ(storage::add_page_estimates(NAN, 2.0), 2.0);
    EXPECT_EQ(storage::add_page_estimates(1.5, 2.0), 3.5);
}

TEST(NewDocumentReader, ObjectAndArrayFormsAndRefusals) {
    // Array elements are read as key, title, content text, content version and summary, in that
    // order.
    auto doc = storage::deserialize_new_document(json::parse(
        R"(["main", "Titel", "{}", 1, {"sceneCount": 2}])"));
    ASSERT_TRUE(doc.ok()) << doc.error().message();
    EXPECT_EQ(doc->key, "main");
    EXPECT_EQ(doc->content_version, 1u);
    EXPECT_EQ(doc->summary, (storage::DocumentSummary {2, 0, 0, 0}));

    // The object form takes its members in any order, ignores `extra`, and accepts a summary in
    // array form, even a short one.
    auto obj = storage::deserialize_new_document(json::parse(
        R"({"summary":[1], "contentVersion":3, "contentJson":"[]", "title":"T", "key":"k", "extra":true})"));
    ASSERT_TRUE(obj.ok());
    EXPECT_EQ(obj->title, "T");

    struct Case { const char* text; const char* message_part; };
    // With several fields absent, the first in field order is named: `{"title":"t"}` also lacks
    // `summary`, yet `key` is reported. Too few and too many elements have different messages.
    const Case refused[] = {
        {R"({"key":"k","title":"t","contentJson":"{}","contentVersion":1})", "missing field `summary`"},
        {R"({"title":"t"})", "missing field `key`"},
        {R"(["k","t","{}",1])", "struct NewDocument with 5 elements"},
        {R"(["k","t","{}",1,{},6])", "fewer elements in array"},
        {R"("k")", "struct NewDocument"},
        {R"(["k","t","{}",-1,{}])", "u32"},
        {R"(["k",5,"{}",1,{}])", "title"},
    };
    for (const auto& c : refused) {
        auto r = storage::deserialize_new_document(json::parse(c.text));
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_NE(r.error().message().find(c.message_part), std::string::npos) << r.error().message();
    }
}

class ProjectRowsFile : public ::testing::Test {
protected:
    test::TempDir dir;
    // Needs `dir` declared before it: members are built in that order and destroyed in reverse, so
    // the connection is closed before the folder object goes away.
    storage::Connection conn = test::make_project_file(dir / "p.quillhaven");
};

// A new project file has its tables but no project row, and reading that is an error rather than
// an empty answer.
TEST_F(ProjectRowsFile, ProjectRowMissingIsInvalidProjectFile) {
    auto row = storage::read_project_row(conn);
    ASSERT_FALSE(row.ok());
    EXPECT_EQ(row.error(), AppError::invalid_project_file("Die Projektdaten fehlen."));
}

TEST_F(ProjectRowsFile, ProjectRowAndCloudOwnerAreRead) {
    ASSERT_TRUE(conn.exec("INSERT INTO project VALUES ('p1', 'Titel', 'series', 'L', NULL, 5, 6)").ok());
    auto row = storage::read_project_row(conn);
    ASSERT_TRUE(row.ok());
    EXPECT_EQ(row->kind, storage::ProjectKind::Series);
    EXPECT_FALSE(row->primary_document_id.has_value());
    EXPECT_EQ(row->updated_at, 6);
    // The outer `*` unwraps the result, the optional inside it is the answer: no link row is a
    // success without an owner.
    EXPECT_EQ(*storage::read_cloud_owner(conn), std::nullopt);
    ASSERT_TRUE(conn.exec("INSERT INTO cloud_link (id, owner_id, linked_at) VALUES (1, 'acc', 1)").ok());
    EXPECT_EQ(*storage::read_cloud_owner(conn), std::optional<std::string>("acc"));
}

TEST_F(ProjectRowsFile, UnknownKindsAreConversionErrors) {
    // The CHECK constraint guards the file; a foreign writer may still have left other words.
    ASSERT_TRUE(conn.exec("PRAGMA ignore_check_constraints = ON;"
                          "INSERT INTO project VALUES ('p1', 'T', 'Feature', '', NULL, 1, 1);"
                          "INSERT INTO documents (id, kind, title, content_json, content_version, created_at, updated_at)"
                          " VALUES ('d1', 'note', 'T', '{}', 1, 1, 1);").ok());
    auto row = storage::read_project_row(conn);
    ASSERT_FALSE(row.ok());
    EXPECT_EQ(row.error(), AppError::storage("SQLite: unbekannte Projektart: Feature"));

    auto stmt = conn.prepare("SELECT id, kind, title, revision, updated_at, summary_json FROM documents");
    // The `&&` keeps a failed prepare from being stepped, and a true step means there is a row to
    // read.
    ASSERT_TRUE(stmt.ok() && *stmt->step());
    auto doc = storage::read_structure_document_row(*stmt);
    ASSERT_FALSE(doc.ok());
    EXPECT_EQ(doc.error(), AppError::storage("SQLite: unbekannte Dokumentart: note"));
}

TEST_F(ProjectRowsFile, SeasonNumberOutsideU32FailsTheRow) {
    // SQLite integers are signed, so -1 is stored without complaint. The reader has to refuse it
    // rather than wrap it to 4294967295.
    ASSERT_TRUE(conn.exec("INSERT INTO seasons VALUES ('s1', -1, '', 0, 1, 1)").ok());
    auto stmt = conn.prepare("SELECT id, number, title FROM seasons");
    ASSERT_TRUE(stmt.ok() && *stmt->step());
    auto season = storage::read_season_row(*stmt);
    ASSERT_FALSE(season.ok());
    EXPECT_EQ(season.error().kind(), ErrorKind::Storage);
}
