// Saving and loading a screenplay: revision protocol, check order, automatic snapshots and
// the rollback of a failed save.
#include <gtest/gtest.h>

#include "commands/document.hpp"
#include "commands/snapshot.hpp"
#include "documents/project_fixture.hpp"

namespace qh {
namespace {

using Json = nlohmann::ordered_json;
using test::fixture_document_id;

constexpr std::int64_t minute = 60000;

// GoogleTest builds a new fixture object for each test, so a test starts with the document at
// revision 1 and the project's updated_at at 1; the base revisions and the "nothing changed"
// checks below rest on that.
class DocumentStore : public ::testing::Test {
protected:
    // With the default interval of 0 a save takes no automatic snapshot. The summary numbers come
    // back in the summary_json check; 1.125 is exact in binary, so its text has no rounding tail.
    commands::SaveDocumentInput input(std::int64_t base, const std::string& content, std::int64_t interval = 0) {
        commands::SaveDocumentInput in;
        in.project_id = test::fixture_project_id;
        in.document_id = fixture_document_id;
        in.base_revision = base;
        in.content_json = content;
        in.content_version = 1;
        in.summary = storage::DocumentSummary {3, 120, 1.125, 2};
        in.auto_snapshot_interval_ms = interval;
        return in;
    }
    Result<Json> save(const commands::SaveDocumentInput& in, std::int64_t now) {
        auto conn = state::lock_project(*project.handle);
        return commands::document_save_locked(**conn, in, now);
    }
    Result<Json> load() {
        auto conn = state::lock_project(*project.handle);
        return commands::document_load_locked(**conn, fixture_document_id);
    }
    std::int64_t snapshot_count() { return project.query_int("SELECT COUNT(*) FROM snapshots"); }
    // Writes the row past the commands, so that kind and age can be chosen freely. The content
    // x'00' is no gzip stream: such a row serves the interval check, not loading.
    void add_snapshot(const char* kind, std::int64_t created_at) {
        project.exec(std::string("INSERT INTO snapshots (id, document_id, kind, label, revision, content_version, "
                                 "content_gz, byte_size, created_at) VALUES (lower(hex(randomblob(16))), '") +
                     fixture_document_id + "', '" + kind + "', '', 1, 1, x'00', 0, " + std::to_string(created_at) + ")");
    }

    test::ProjectFixture project;
};

TEST_F(DocumentStore, ASaveRaisesTheRevisionByOneAndAStaleBaseConflicts) {
    auto first = save(input(1, R"({"a":1})"), 5000);
    ASSERT_TRUE(first.ok()) << debug_app_error(first.error());
    EXPECT_EQ(first->dump(), R"({"revision":2,"savedAt":5000,"snapshotCreated":false})");

    auto stale = save(input(1, R"({"a":"verloren"})"), 6000);
    ASSERT_FALSE(stale.ok());
    EXPECT_EQ(stale.error(), AppError::revision_conflict(1, 2));
    EXPECT_EQ(display_app_error(stale.error()),
              "Das Dokument wurde inzwischen an anderer Stelle gespeichert (erwartet Revision 1, gefunden 2).");

    // The text is still that of the first save and updatedAt is 5000, not 6000, so the refused
    // save left no trace. Comparing the dump also fixes the order of the keys, which ordered_json
    // keeps.
    auto loaded = load();
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded->dump(), std::string(R"({"id":")") + fixture_document_id +
                                  R"(","kind":"screenplay","title":"Pilot","revision":2,"contentJson":"{\"a\":1}",)"
                                  R"("contentVersion":1,"updatedAt":5000})");
    EXPECT_EQ(project.query_int("SELECT updated_at FROM project"), 5000);
    // SQLite compares the stored text itself and yields 1 when equal, so key order, spacing and
    // number format are all pinned.
    EXPECT_EQ(project.query_int(std::string("SELECT summary_json = '{\"sceneCount\":3,\"wordCount\":120,"
                                            "\"pageEstimate\":1.125,\"characterCount\":2}' FROM documents")),
              1);
}

TEST_F(DocumentStore, RefusalsComeInCheckOrderAndChangeNothing) {
    struct Case {
        const char* what;
        commands::SaveDocumentInput in;
        ErrorKind kind;
        std::string message;
    };
    // Version and content are both bad; getting the version message shows which of the two is
    // checked first.
    commands::SaveDocumentInput version_zero = input(1, "kein json");
    version_zero.content_version = 0;
    // Revision 5 would not match the fixture's document either, yet the answer must be NotFound
    // and not a conflict.
    commands::SaveDocumentInput missing = input(5, "{}");
    missing.document_id = "0190a5d2-7c1e-7b3a-9f00-00000000dead";
    const Case cases[] = {
        {"version before content", version_zero, ErrorKind::InvalidInput, "Ungültige Inhaltsversion."},
        {"content not JSON", input(1, "{nicht json"), ErrorKind::InvalidInput, ""},
        {"missing document before revision", missing, ErrorKind::NotFound,
         "Dokument 0190a5d2-7c1e-7b3a-9f00-00000000dead wurde nicht gefunden."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto result = save(c.in, 9000);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind(), c.kind);
        // An empty message marks the case whose text goes on after the colon with details that are
        // not pinned here.
        if (!c.message.empty()) EXPECT_EQ(result.error().message(), c.message);
        else EXPECT_TRUE(result.error().message().starts_with("Ungültiger Dokumentinhalt (kein JSON): "))
            << result.error().message();
    }
    EXPECT_EQ(project.query_int("SELECT revision FROM documents"), 1);
    EXPECT_EQ(project.query_int("SELECT updated_at FROM project"), 1);
}

TEST_F(DocumentStore, AutomaticSnapshotsFollowTheInterval) {
    struct Step {
        std::int64_t now;
        std::int64_t interval;
        bool snapshot;
    };
    // Only auto and manual snapshots count; a before_restore one does not.
    add_snapshot("before_restore", 100 * minute);
    // The steps build on each other through the snapshots they leave. After the one at minute 100
    // the next is due at 110, that is at 6600000 and not yet at 6599999. After the one at minute
    // 300, a save at 250 sees an age of minus 50 minutes, which is below the interval.
    const Step steps[] = {
        {100 * minute, 10 * minute, true},        // none yet: due at once
        {110 * minute - 1, 10 * minute, false},   // one millisecond early
        {110 * minute, 10 * minute, true},        // exactly the interval
        {200 * minute, 0, false},                 // switched off
        {300 * minute, -5, false},                // negative: switched off
        {300 * minute, 10 * minute, true},
        {250 * minute, 10 * minute, false},       // clock set back: paused
    };
    // Serves as the base of the next save and as its content, so a snapshot's text tells which
    // save wrote it.
    std::int64_t revision = 1;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.now);
        std::int64_t before = snapshot_count();
        auto result = save(input(revision, "{\"r\":" + std::to_string(revision) + "}", s.interval), s.now);
        ASSERT_TRUE(result.ok()) << debug_app_error(result.error());
        ++revision;
        EXPECT_EQ((*result)["snapshotCreated"], s.snapshot);
        EXPECT_EQ(snapshot_count(), before + (s.snapshot ? 1 : 0));
    }
    // The snapshot written by a save: kind auto, empty label, the new revision, created at savedAt.
    auto conn = state::lock_project(*project.handle);
    auto list = commands::snapshot_list_locked(**conn, fixture_document_id);
    ASSERT_TRUE(list.ok());
    const Json& newest = (*list)[0];
    EXPECT_EQ(newest["kind"], "auto");
    EXPECT_EQ(newest["label"], "");
    // The last snapshot came from the sixth step: it saved on base 6, which made revision 7, while
    // its text holds the base, hence the 6 below. The seventh step raised the revision without a
    // snapshot.
    EXPECT_EQ(newest["revision"], 7);
    EXPECT_EQ(newest["createdAt"], 300 * minute);
    auto content = commands::snapshot_load_locked(**conn, fixture_document_id, newest["id"].get<std::string>());
    ASSERT_TRUE(content.ok());
    EXPECT_EQ((*content)["contentJson"], "{\"r\":6}");
}

TEST_F(DocumentStore, AManualSnapshotCountsForTheInterval) {
    // Five of the ten minutes have passed at the save, so nothing is due. If manual snapshots were
    // ignored, there would be no earlier one and the save would take one at once.
    add_snapshot("manual", 100 * minute);
    auto result = save(input(1, "{}", 10 * minute), 105 * minute);
    ASSERT_TRUE(result.ok());
    EXPECT_FALSE((*result)["snapshotCreated"].get<bool>());
}

// A failing snapshot insert rolls back the document, the project's time stamp and the revision.
TEST_F(DocumentStore, AFailedSnapshotRollsTheWholeSaveBack) {
    // RAISE(ABORT) undoes just the failing statement and leaves an open transaction open. What the
    // save wrote before it goes away only if the save itself rolls back.
    project.exec("CREATE TRIGGER no_snapshots BEFORE INSERT ON snapshots BEGIN SELECT RAISE(ABORT, 'voll'); END");
    // No snapshot exists yet, so with a positive interval one is due at once and the insert
    // reaches the trigger.
    auto result = save(input(1, R"({"neu":true})", minute), 10 * minute);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), AppError::storage("SQLite: voll"));
    auto loaded = load();
    EXPECT_EQ((*loaded)["revision"], 1);
    EXPECT_EQ((*loaded)["contentJson"], test::fixture_content);
    EXPECT_EQ(project.query_int("SELECT updated_at FROM project"), 1);
    // The connection is usable again afterwards.
    project.exec("DROP TRIGGER no_snapshots");
    // Base 1 is right again because the failed save did not raise the revision, and a snapshot is
    // still due, so the same path runs without the trigger.
    EXPECT_TRUE(save(input(1, "{}", minute), 11 * minute).ok());
}

TEST_F(DocumentStore, LoadRefusesAnUnknownKindAndAnOutOfRangeVersion) {
    project.exec("DROP TABLE snapshots");
    project.exec("PRAGMA ignore_check_constraints = 1");
    // CREATE TABLE AS copies columns and rows but no CHECK or key constraints, so the renamed
    // table accepts the bad values set below.
    project.exec("CREATE TABLE d2 AS SELECT * FROM documents");
    project.exec("DROP TABLE documents");
    project.exec("ALTER TABLE d2 RENAME TO documents");
    // 4294967296 is 2^32, one more than 32 unsigned bits can hold. SQLite integers have 64 bits,
    // so the value is stored intact and the load has to refuse it.
    project.exec("UPDATE documents SET content_version = 4294967296");
    auto result = load();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind(), ErrorKind::Storage);
    // The version goes back to 1 so that the kind is the only thing left to refuse.
    project.exec("UPDATE documents SET content_version = 1, kind = 'roman'");
    result = load();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), AppError::storage("SQLite: unbekannte Dokumentart: roman"));
}

// A damaged copy of a script is kept as it is before the page writes the script anew: the cut
// content text and the bad row of the log are in the copy byte for byte, in a folder whose
// copies no other backup's pruning takes, and a second copy never replaces the first.
TEST_F(DocumentStore, KeepingAsideCopiesTheDamagedBytesAsTheyAre) {
    // Cut off inside a key, so it does not parse. A save would refuse it, hence the direct UPDATE.
    const std::string cut = R"({"formatVersion":1,"meta":{},"elem)";
    project.exec("UPDATE documents SET content_json = '" + cut + "' WHERE id = '" + fixture_document_id + "'");
    // The bytes include a zero and 0xff, which a copy made by way of C strings or UTF-8 text would
    // cut or change.
    project.exec(std::string("INSERT INTO ydoc_updates (doc_name, data, created_at) VALUES ('document:") +
                 fixture_document_id + "', x'00ff017a', 1)");
    const std::filesystem::path backups = project.dir / "backups";
    auto keep = [&](std::int64_t now, std::string_view id) {
        auto conn = state::lock_project(*project.handle);
        return commands::document_keep_aside_locked(**conn, project.handle->file_name, backups, id, now);
    };
    auto first = keep(5000, fixture_document_id);
    ASSERT_TRUE(first.ok()) << debug_app_error(first.error());
    // Same document and same time as the first copy, so the time alone cannot tell the two files
    // apart.
    auto second = keep(5000, fixture_document_id);
    ASSERT_TRUE(second.ok()) << debug_app_error(second.error());
    const std::string name = (*first)["file"].get<std::string>();
    EXPECT_TRUE(name.starts_with(std::string(commands::kept_aside_folder) + "/")) << name;
    EXPECT_NE(name, (*second)["file"].get<std::string>());

    auto copy = storage::open_connection((backups / name).string(), storage::open_read_write | storage::open_no_mutex);
    ASSERT_TRUE(copy.ok());
    auto text = copy->prepare("SELECT content_json FROM documents WHERE id = ?1");
    ASSERT_TRUE(text.ok());
    ASSERT_TRUE(text->bind(1, std::string_view(fixture_document_id)).ok());
    ASSERT_TRUE(*text->step());
    EXPECT_EQ(*text->column_text(0), cut);
    // hex() writes capital letters, so the blob given as 00ff017a is compared as 00FF017A.
    EXPECT_EQ(*copy->query_int64("SELECT COUNT(*) FROM ydoc_updates WHERE hex(data) = '00FF017A'"), 1);

    auto unknown = keep(6000, "0190a5d2-7c1e-7b3a-9f00-0000000000ff");
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error().kind(), ErrorKind::NotFound);
}

TEST(SaveDocumentInputReader, RequiresAllSevenFieldsWithTheirTypes) {
    const Json good = {{"projectId", "p"},
                       {"documentId", "d"},
                       {"baseRevision", 4},
                       {"contentJson", "{}"},
                       {"contentVersion", 1},
                       {"summary", {{"sceneCount", 1}, {"wordCount", 2}, {"pageEstimate", 0.5}, {"characterCount", 1}}},
                       {"autoSnapshotIntervalMs", 600000}};
    auto read = commands::read_save_document_input(nlohmann::json::parse(good.dump()));
    ASSERT_TRUE(read.ok()) << debug_app_error(read.error());
    EXPECT_EQ(read->base_revision, 4);
    EXPECT_EQ(read->auto_snapshot_interval_ms, 600000);

    // Covers missing fields, a fraction, a number given as text, a negative version, one just
    // above 32 bits and a string where an object belongs.
    const struct {
        const char* key;
        Json value;  // null: remove the key
    } bad[] = {
        {"projectId", nullptr}, {"baseRevision", 1.5}, {"baseRevision", "4"},       {"contentVersion", -1},
        {"contentVersion", 4294967296LL}, {"summary", "x"}, {"autoSnapshotIntervalMs", nullptr},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.key);
        // A new copy per round keeps one field wrong at a time, so a refusal can only come from
        // that field.
        Json changed = good;
        if (b.value.is_null()) changed.erase(b.key);
        else changed[b.key] = b.value;
        EXPECT_FALSE(commands::read_save_document_input(nlohmann::json::parse(changed.dump())).ok());
    }
}

}  // namespace
}  // namespace qh
