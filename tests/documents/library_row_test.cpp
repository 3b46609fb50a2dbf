// The library row follows saves and openings: after every save its statistics equal a full
// recount of the project file, and a save that changes nothing the row shows leaves it alone.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include "commands/document.hpp"
#include "commands/project.hpp"
#include "lib/clock.hpp"
#include "storage/library.hpp"
#include "storage/project_files.hpp"
#include "support/library_builder.hpp"
#include "support/temp_dir.hpp"

using namespace qh;
using namespace qh::commands;
using namespace qh::state;
using namespace qh::storage;
using namespace qh::test;

namespace {

// Uses non-fatal checks, so one failing case lists all fields that differ.
void expect_same_stats(const ProjectStats& stored, const ProjectStats& recount) {
    EXPECT_EQ(stored.document_count, recount.document_count);
    EXPECT_EQ(stored.scene_count, recount.scene_count);
    EXPECT_EQ(stored.word_count, recount.word_count);
    // Sums of doubles taken in another order may differ in the last bits.
    EXPECT_NEAR(stored.page_estimate, recount.page_estimate, 1e-9);
    EXPECT_EQ(stored.last_edited_document_id, recount.last_edited_document_id);
    EXPECT_EQ(stored.last_edited_document_title, recount.last_edited_document_title);
}

// Sets the library row beside the project file it summarises: stored() reads the row, recount()
// computes the same numbers from the documents, and save() changes a document at a time the test
// picks. Comparing the two after each step shows whether the incremental update stayed exact.
class LibraryRowFollows : public ::testing::Test {
protected:
    void SetUp() override {
        auto series = create_series(*state, {3});
        project = series["id"];
        for (const auto& e : series["seasons"][0]["episodes"]) documents.push_back(e["documentId"]);
        // The trashed episode's document stays in the file but must not count, which gives the
        // statistics something to leave out.
        ASSERT_TRUE(project_trash_episode(*state, {project, series["seasons"][0]["episodes"][2]["id"]}).ok());
        CreateDraftInput draft {project, documents[0], "B", "Entwurf 1", {}, "AAEC"};
        draft.document = *deserialize_new_document(new_document("draft", "Folge s1e1"));
        auto drafted = project_create_draft(*state, draft);
        ASSERT_TRUE(drafted.ok()) << debug_app_error(drafted.error());
        // Entry 0 of `drafts` is the one that existed before, entry 1 the new one. Its document
        // becomes documents[3], a second draft of the first episode that must not count either.
        documents.push_back((*drafted)["drafts"][1]["documentId"]);
    }

    ProjectStats stored() {
        auto index = lock_library(*state);
        auto row = library_get_project(**index, project);
        EXPECT_TRUE(row.ok() && row->has_value());
        // On failure empty statistics are returned, so the caller's comparison fails without
        // reading a missing row.
        return row.ok() && *row ? (*row)->stats : ProjectStats {};
    }

    ProjectStats recount() {
        auto handle = open_project(*state, project);
        auto conn = lock_project(**handle);
        auto stats = document_summaries(**conn);
        EXPECT_TRUE(stats.ok());
        return stats.ok() ? *stats : ProjectStats {};
    }

    // SQLite's counter of rows changed on this connection. It rises even when an UPDATE writes
    // equal values, so it reveals a needless rewrite that comparing the row could not.
    std::int64_t index_changes() {
        auto index = lock_library(*state);
        return sqlite3_total_changes64((*index)->handle());
    }

    // The save command's body with a chosen time: the locked save, then the row follows it.
    void save(const std::string& document_id, const std::string& content, const DocumentSummary& summary,
              std::int64_t at) {
        auto handle = open_project(*state, project);
        auto conn = lock_project(**handle);
        std::int64_t revision = 0;
        {
            // Fetches the current revision so the save is not turned down as outdated. The block
            // ends the statement before the save starts on the same connection.
            auto stmt = (**conn).prepare("SELECT revision FROM documents WHERE id = ?1");
            ASSERT_TRUE(stmt->bind(1, document_id).ok());
            ASSERT_TRUE(*stmt->step());
            revision = *stmt->column_int64(0);
        }
        SaveDocumentInput input {project, document_id, revision, content, 1, summary, 0};
        DocumentSaved saved;
        auto answer = document_save_locked(**conn, input, at, &saved);
        ASSERT_TRUE(answer.ok()) << debug_app_error(answer.error());
        // `saved` was filled by the locked save and carries what the row update needs. The project
        // stays locked in between, so no other save can slip in.
        follow_document_save(*state, **conn, (*handle)->file_name, saved);
    }

    // Declared before `state`, which is built from its path; members are destroyed in reverse, so
    // the state is gone before the folder is.
    TempDir dir;
    std::shared_ptr<AppState> state = make_library_state(dir / "library");
    std::string project;
    // The three episodes' documents (the third one's episode is in the trash), then a side draft.
    std::vector<std::string> documents;
};

}  // namespace

TEST_F(LibraryRowFollows, StatisticsAfterEachSaveEqualAFullRecount) {
    const std::string text_a = R"({"type":"doc","n":1})", text_b = R"({"type":"doc","n":2})";
    struct Case {
        const char* what;
        int document;
        // A reference, valid because both texts are declared before the table and outlive it.
        const std::string& content;
        DocumentSummary summary;
        std::int64_t after;  // ms after the project was made
        bool rewritten;
        int last_edited;  // index into documents
    };
    // The rows build on each other, so their order matters. After the fourth, document 0 stands at
    // 5500 and document 1 at 6000; saving document 1 at 4000 hands the lead back to 0. In the
    // saturating row 4294967295 meets the 1 of document 1 and passes the 32-bit limit. The next
    // row must give 10 + 1 = 11; subtracting from the clamped sum would give 10. At equal times,
    // 10000, the earlier leader stays.
    const Case cases[] = {
        {"content change", 0, text_a, {5, 900, 4.1, 3}, 5000, true, 0},
        {"summary-only change", 1, text_b, {7, 1200, 6.3, 9}, 6000, true, 1},
        {"no-op: same content, summary and time", 1, text_b, {7, 1200, 6.3, 9}, 6000, false, 1},
        {"a save older than the last edited one", 0, text_b, {2, 100, 0.7, 1}, 5500, true, 1},
        {"the last edited one saved with the clock behind", 1, text_a, {1, 1, 0.1, 1}, 4000, true, 0},
        {"a document of a trashed episode", 2, text_a, {50, 5000, 40.0, 1}, 7000, true, 0},
        {"a side draft", 3, text_b, {60, 6000, 50.0, 1}, 8000, true, 0},
        {"a sum that saturates", 0, text_a, {1, 4294967295u, 1.0, 1}, 9000, true, 0},
        {"back below saturation", 0, text_b, {1, 10, 1.0, 1}, 10000, true, 0},
        {"the same millisecond as the last edited one", 1, text_b, {3, 30, 0.3, 1}, 10000, true, 0},
        {"a negative page estimate", 1, text_a, {3, 30, -2.5, 1}, 11000, true, 1},
    };
    // A minute ahead of the clock, so even the smallest offset lies after the times set while the
    // project was made.
    const std::int64_t made = now_ms() + 60'000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::int64_t before = index_changes();
        save(documents[static_cast<std::size_t>(c.document)], c.content, c.summary, made + c.after);
        // Saves to the trashed episode and the side draft also rewrite the row, though neither
        // takes over as last edited; only the repeated save leaves it alone.
        EXPECT_EQ(index_changes() > before, c.rewritten);
        const ProjectStats row = stored();
        expect_same_stats(row, recount());
        EXPECT_EQ(row.last_edited_document_id, documents[static_cast<std::size_t>(c.last_edited)]);
    }
}

TEST_F(LibraryRowFollows, OpeningAndTheSaveCommandKeepTheRowExact) {
    // Each call takes the library lock and drops it on return, so the commands that follow can
    // take it themselves.
    auto index_exec = [&](const std::string& sql) {
        auto index = lock_library(*state);
        ASSERT_TRUE((*index)->exec(sql).ok());
    };
    // A row that drifted from its file (written by hand here) is recounted on the next opening.
    index_exec("UPDATE projects SET stats_json = '{\"documentCount\":9,\"sceneCount\":1}', last_opened_at = NULL");
    auto opened = project_open(*state, project);
    ASSERT_TRUE(opened.ok());
    expect_same_stats(stored(), recount());
    // Three episodes less the trashed one; the side draft adds nothing.
    EXPECT_EQ(stored().document_count, 2u);
    {
        auto index = lock_library(*state);
        auto row = library_get_project(**index, project);
        ASSERT_TRUE(row.ok() && *row);
        // The hand-written update set this to NULL, so a value here comes from the opening.
        EXPECT_TRUE((*row)->last_opened_at.has_value());
    }

    // Expects revision 1 because this document has not been saved since it was made. Unlike the
    // fixture's save(), the real command finds its own time and locks.
    SaveDocumentInput input {project, documents[1], 1, R"({"type":"doc"})", 1, {4, 44, 4.5, 4}, 0};
    auto saved = document_save(*state, input);
    ASSERT_TRUE(saved.ok()) << debug_app_error(saved.error());
    const ProjectStats row = stored();
    expect_same_stats(row, recount());
    // 4 from this save plus 1 from the other counted document.
    EXPECT_EQ(row.scene_count, 5u);
    EXPECT_EQ(row.last_edited_document_id, documents[1]);
    EXPECT_EQ(row.last_edited_document_title, "Folge s1e2");
}
