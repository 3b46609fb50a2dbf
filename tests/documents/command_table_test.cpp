// The twelve commands through the command table: names and kinds, refusals of malformed
// arguments before the body runs, and whole calls on a real project file.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "commands/asset.hpp"
#include "commands/dispatcher.hpp"
#include "commands/document.hpp"
#include "commands/file.hpp"
#include "commands/mod.hpp"
#include "commands/snapshot.hpp"
#include "commands/ydoc.hpp"
#include "lib/clock.hpp"
#include "documents/project_fixture.hpp"
#include "documents/yjs_bytes.hpp"
#include "storage/library.hpp"
#include "storage/migrations.hpp"
#include "storage/ydoc_limits.hpp"
#include "support/library_builder.hpp"
#include "support/recording_host.hpp"

namespace qh {
namespace {

using CommandJson = nlohmann::json;

// Builds a command table of its own, apart from the process-wide one, and runs commands in the two
// steps of the dispatcher: prepare reads the arguments, and the call it returns runs the body.
class CommandTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        commands::register_document_commands(table);
        commands::register_snapshot_commands(table);
        commands::register_ydoc_commands(table);
        commands::register_asset_commands(table);
        commands::register_file_commands(table);

        state = test::make_library_state(project.dir / "bibliothek", "0.0.0-test");
        {
            // Puts the fixture's open handle into the list of projects, so the commands find it
            // under its id without a row in the library index. The inner block releases the list's
            // lock before any command runs.
            auto open = state::lock_project_list(*state);
            ASSERT_TRUE(open.ok());
            (**open)[test::fixture_project_id] = project.handle;
        }
        managed.manage(state);
        // The host goes in under the interface type HostServices, which is what the commands ask
        // for; the fixture keeps its own pointer to read what was shown.
        managed.manage<HostServices>(host);
    }

    // The refusal text, or the body's outcome when the arguments were read.
    std::variant<std::string, commands::CommandResult> call(const std::string& name, const CommandJson& args) {
        const commands::CommandEntry* entry = table.find(name);
        EXPECT_NE(entry, nullptr) << name;
        // Gives either the refusal text or a callable. No body has run at this point, which is
        // what lets the tests tell a refused argument from a failed command.
        auto prepared = entry->prepare(managed, args);
        if (auto* refusal = std::get_if<std::string>(&prepared)) return *refusal;
        return std::get<commands::PreparedCall>(prepared)();
    }
    nlohmann::ordered_json ok(const std::string& name, const CommandJson& args) {
        auto outcome = call(name, args);
        auto* result = std::get_if<commands::CommandResult>(&outcome);
        // The text after the check is evaluated only when the check fails, and then the outcome
        // does hold the string, so std::get cannot throw here.
        EXPECT_NE(result, nullptr) << name << ": " << std::get<std::string>(outcome);
        if (!result) return nullptr;
        EXPECT_TRUE(result->ok()) << name << ": " << debug_app_error(result->error());
        // A failed command gives a null value after the failure is recorded. Some commands also
        // answer null on success, so a caller cannot tell the two apart by the value alone.
        return result->ok() ? result->value() : nullptr;
    }

    test::ProjectFixture project;
    commands::CommandTable table;
    ManagedState managed;
    std::shared_ptr<state::AppState> state;
    std::shared_ptr<test::RecordingHost> host = std::make_shared<test::RecordingHost>();
    const std::string pid = test::fixture_project_id;
    const std::string did = test::fixture_document_id;
};

TEST_F(CommandTableTest, RegistersTheFifteenNamesWithTheirKinds) {
    // The names come back sorted, not in the order of registration, which starts with the document
    // commands.
    EXPECT_EQ(table.names(), (std::vector<std::string> {"asset_load", "asset_put", "document_keep_aside", "document_load", "document_save",
                                                         "file_open", "file_save", "snapshot_create", "snapshot_list",
                                                         "snapshot_load", "ydoc_append", "ydoc_compact", "ydoc_load", "ydoc_load_heads", "ydoc_load_many"}));
    for (const std::string& name : table.names()) {
        SCOPED_TRACE(name);
        // Commands that show a file dialog have a kind of their own; the prefix of the name is
        // enough to tell them here.
        EXPECT_EQ(table.find(name)->kind, name.starts_with("file_") ? commands::CommandKind::FileBlocking : commands::CommandKind::Blocking);
    }
}

// A missing or malformed argument is answered with the framework's text; the body never runs.
TEST_F(CommandTableTest, MalformedArgumentsAreRefusedBeforeTheBody) {
    // A complete, valid save. Each case below spoils one field of it, so the refusal can come only
    // from that field.
    const CommandJson save_input = {{"projectId", pid},      {"documentId", did},
                             {"baseRevision", 1},     {"contentJson", "{}"},
                             {"contentVersion", 1},   {"summary", {{"sceneCount", 0}, {"wordCount", 0}, {"pageEstimate", 0}, {"characterCount", 0}}},
                             {"autoSnapshotIntervalMs", 0}};
    // The object is taken by value, so every case starts from an unspoiled copy of save_input.
    auto with = [](CommandJson object, const char* key, CommandJson value) {
        object[key] = std::move(value);
        return object;
    };
    // Top-level arguments and fields inside input are refused in different words: "missing
    // required key documentId" against "missing field `update`". The name lists are tried with 0
    // and 17 entries, just outside the range of 1 to 16.
    const struct {
        const char* name;
        CommandJson args;
        const char* contains;
    } cases[] = {
        {"document_load", {{"projectId", pid}}, "missing required key documentId"},
        {"document_load", {{"projectId", pid}, {"documentId", 7}}, "invalid args `documentId`"},
        {"document_save", {{"input", with(save_input, "baseRevision", 1.5)}}, "baseRevision"},
        {"document_save", {{"input", with(save_input, "contentVersion", -1)}}, "contentVersion"},
        {"snapshot_create", {{"input", {{"projectId", pid}, {"documentId", did}, {"kind", "weekly"}, {"label", ""}}}},
         "unknown variant `weekly`"},
        {"snapshot_load", {{"projectId", pid}, {"documentId", did}}, "missing required key snapshotId"},
        {"ydoc_load", {{"projectId", pid}}, "missing required key docName"},
        {"ydoc_load_many", {{"projectId", pid}}, "missing required key docNames"},
        {"ydoc_load_many", {{"projectId", pid}, {"docNames", "project"}}, "docNames"},
        {"ydoc_load_many", {{"projectId", pid}, {"docNames", CommandJson::array()}}, "an array of 1 to 16 document names"},
        {"ydoc_load_many", {{"projectId", pid}, {"docNames", {"project", 7}}}, "docNames"},
        {"ydoc_load_many", {{"projectId", pid}, {"docNames", std::vector<std::string>(17, "project")}}, "an array of 1 to 16"},
        {"ydoc_load_heads", {{"projectId", pid}, {"docNames", CommandJson::array()}}, "an array of 1 to 16 document names"},
        {"ydoc_compact", {{"input", {{"projectId", pid}, {"docName", "project"}, {"state", "YQ=="}, {"throughSeq", 1.5}}}},
         "throughSeq"},
        {"ydoc_append", {{"input", {{"projectId", pid}, {"docName", "project"}}}}, "missing field `update`"},
        {"asset_put", {{"input", {{"projectId", pid}, {"mime", "image/png"}}}}, "missing field `data`"},
        {"asset_load", {{"projectId", pid}}, "missing required key assetId"},
        {"file_open", {{"input", {{"title", "Import"}}}}, "missing field `filters`"},
        {"file_save", CommandJson::object(), "missing required key input"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto outcome = call(c.name, c.args);
        ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
        EXPECT_NE(std::get<std::string>(outcome).find(c.contains), std::string::npos) << std::get<std::string>(outcome);
    }
    // Both checks look for traces of a body that ran all the same: a dialog shown by the file
    // commands, or a document moved on from revision 1.
    EXPECT_TRUE(host->shown.empty());
    EXPECT_EQ(project.query_int("SELECT revision FROM documents"), 1);
}

TEST_F(CommandTableTest, ASaveLoadAndSnapshotRoundTrip) {
    const std::string content = R"({"formatVersion":1,"meta":{"title":"Pilot"},"elements":[]})";
    auto saved = ok("document_save",
                    {{"input",
                      {{"projectId", pid},
                       {"documentId", did},
                       {"baseRevision", 1},
                       {"contentJson", content},
                       {"contentVersion", 1},
                       {"summary", {{"sceneCount", 2}, {"wordCount", 10}, {"pageEstimate", 0.25}, {"characterCount", 1}}},
                       {"autoSnapshotIntervalMs", 600000}}}});
    // The save names revision 1 as its base and makes revision 2. The document has no version yet,
    // so the interval of 600,000 ms does not hold back an automatic one.
    EXPECT_EQ(saved["revision"], 2);
    EXPECT_EQ(saved["snapshotCreated"], true);
    auto loaded = ok("document_load", {{"projectId", pid}, {"documentId", did}});
    EXPECT_EQ(loaded["contentJson"], content);
    // The save and the later load must agree on one time stamp, so the reply of a save can stand
    // in for a reload.
    EXPECT_EQ(loaded["updatedAt"], saved["savedAt"]);

    auto created = ok("snapshot_create",
                      {{"input", {{"projectId", pid}, {"documentId", did}, {"kind", "manual"}, {"label", " Festgehalten "}}}});
    auto listed = ok("snapshot_list", {{"projectId", pid}, {"documentId", did}});
    // One version came from the save and one from snapshot_create. The newest is first, and its
    // entry equals what snapshot_create answered, with the spaces around the label removed.
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0], created);
    EXPECT_EQ(listed[0]["label"], "Festgehalten");
    auto version = ok("snapshot_load", {{"projectId", pid}, {"documentId", did}, {"snapshotId", created["id"]}});
    EXPECT_EQ(version["contentJson"], content);
    EXPECT_EQ(version["info"]["byteSize"], content.size());
}

// A version or a save kept waiting for the project's lock is dated when it gets the lock, so
// versions are dated in the order they are made (the time stamps pick new versions by date).
TEST_F(CommandTableTest, VersionsWaitingForTheLockAreDatedWhenTheyGetIt) {
    const std::string content = R"({"formatVersion":1,"meta":{},"elements":[]})";
    // Both cases run on the same project file. The manual version comes first and leaves the
    // revision at 1, so the save after it still has the right base.
    const struct {
        const char* name;
        CommandJson args;
        const char* time_key;
    } cases[] = {
        {"snapshot_create", {{"input", {{"projectId", pid}, {"documentId", did}, {"kind", "manual"}, {"label", ""}}}}, "createdAt"},
        {"document_save",
         {{"input",
           {{"projectId", pid},
            {"documentId", did},
            {"baseRevision", 1},
            {"contentJson", content},
            {"contentVersion", 1},
            {"summary", {{"sceneCount", 0}, {"wordCount", 0}, {"pageEstimate", 0}, {"characterCount", 0}}},
            {"autoSnapshotIntervalMs", 600000}}}},
         "savedAt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::int64_t released = 0;
        nlohmann::ordered_json reply;
        {
            // An optional, so that the lock can be released in the middle of the block while the
            // waiting thread is still to be joined.
            std::optional held(state::lock_project(*project.handle));
            ASSERT_TRUE(held->ok());
            std::thread waiting([&] { reply = ok(c.name, c.args); });
            // Gives the thread time to reach the lock. A command that read the clock before
            // locking would then carry a time about 40 ms too early. If the thread starts late,
            // the test still passes but shows less.
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            // Read while the lock is still held, so a time taken after getting the lock cannot be
            // smaller.
            released = now_ms();
            held.reset();  // unlocks
            // The lock must be gone before the join, or both sides would wait for each other. Only
            // after the join may reply be read, since the thread writes it.
            waiting.join();
        }
        ASSERT_FALSE(reply.is_null());
        EXPECT_GE(reply[c.time_key].get<std::int64_t>(), released);
    }
}

TEST_F(CommandTableTest, YjsAndImagesRoundTrip) {
    const std::string name = "document:" + did;
    auto first = ok("ydoc_append", {{"input", {{"projectId", pid}, {"docName", name}, {"update", storage::encode_base64(test::yjs_fixture("update-1.bin"))}}}});
    auto second = ok("ydoc_append", {{"input", {{"projectId", pid}, {"docName", name}, {"update", storage::encode_base64(test::yjs_fixture("update-2.bin"))}}}});
    EXPECT_GT(second["seq"].get<std::int64_t>(), first["seq"].get<std::int64_t>());
    EXPECT_TRUE(ok("ydoc_compact", {{"input", {{"projectId", pid}, {"docName", name}, {"state", storage::encode_base64(test::yjs_fixture("state.bin"))}, {"throughSeq", second["seq"]}}}}).is_null());
    auto loaded = ok("ydoc_load", {{"projectId", pid}, {"docName", name}});
    // The state replaces both updates, as throughSeq names the second one. With no updates left,
    // lastSeq is 0 and not the number of the last update merged.
    EXPECT_EQ(loaded.dump(), nlohmann::ordered_json({{"state", storage::encode_base64(test::yjs_fixture("state.bin"))},
                                                     {"updates", nlohmann::ordered_json::array()},
                                                     {"lastSeq", 0}})
                                 .dump());

    // Several documents in one call, each as its own load answers it; one unknown name refuses them all.
    const std::string comments = "comments:" + did;
    ok("ydoc_append", {{"input", {{"projectId", pid}, {"docName", comments}, {"update", storage::encode_base64(test::yjs_fixture("update-3.bin"))}}}});
    auto many = ok("ydoc_load_many", {{"projectId", pid}, {"docNames", {comments, name, "project", comments}}});
    // The answers follow the order of the request, and a name given twice is answered twice.
    // "project" has had no update in this test and is still answered, not refused.
    EXPECT_EQ(many.dump(), nlohmann::ordered_json::array({ok("ydoc_load", {{"projectId", pid}, {"docName", comments}}), loaded,
                                                          ok("ydoc_load", {{"projectId", pid}, {"docName", "project"}}),
                                                          ok("ydoc_load", {{"projectId", pid}, {"docName", comments}})})
                               .dump());
    EXPECT_EQ(many[0]["updates"].size(), 1u);
    auto refused = call("ydoc_load_many", {{"projectId", pid}, {"docNames", {name, "kaputt"}}});
    // A wrong document name is found by the body, so the refusal is a command result and not an
    // argument text. One bad name among good ones gives the same error as loading it alone, and no
    // partial answer.
    auto& refusal = std::get<commands::CommandResult>(refused);
    ASSERT_FALSE(refusal.ok());
    EXPECT_EQ(refusal.error(), std::get<commands::CommandResult>(call("ydoc_load", {{"projectId", pid}, {"docName", "kaputt"}})).error());

    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "pixel";
    auto put = ok("asset_put", {{"input", {{"projectId", pid}, {"mime", "image/png"}, {"data", storage::encode_base64(png)}}}});
    // The command answers the digest of the decoded bytes, so the id can be computed here without
    // asking the store.
    EXPECT_EQ(put["id"], commands::sha256_hex(commands::sha256(png)));
    auto image = ok("asset_load", {{"projectId", pid}, {"assetId", put["id"]}});
    EXPECT_EQ(image["data"], storage::encode_base64(png));
}

TEST_F(CommandTableTest, BodiesCheckTheDocumentIdBeforeOpeningTheProject) {
    // The project id is well-formed but not in the list, and the document id is malformed. The
    // error names the document id, which shows that it is checked before the project is looked up.
    const std::string unknown_project = "0190a5d2-7c1e-7b3a-9f00-00000000beef";
    auto outcome = call("document_load", {{"projectId", unknown_project}, {"documentId", "kaputt"}});
    auto& result = std::get<commands::CommandResult>(outcome);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), AppError::invalid_input("Ungültige ID: kaputt"));
    // The file commands reach the dialog through the managed host.
    auto opened = ok("file_open", {{"input", {{"title", "Import"}, {"filters", {{{"name", "Text"}, {"extensions", {"txt"}}}}}}}});
    // Null is a successful answer here, since ok would have recorded an error. The one entry in
    // shown proves that the dialog was reached.
    EXPECT_TRUE(opened.is_null());
    EXPECT_EQ(host->shown.size(), 1u);
}

TEST(ProcessCommandTable, HoldsTheThirteenCommands) {
    // Looks at the table the process itself uses, which has to be filled without the fixture's
    // register calls. Each name is looked up by itself, so further entries do not disturb the
    // test.
    for (const char* name : {"document_load", "document_save", "snapshot_create", "snapshot_list", "snapshot_load",
                             "ydoc_load", "ydoc_load_many", "ydoc_load_heads", "ydoc_append", "ydoc_compact", "asset_put", "asset_load"}) {
        ASSERT_NE(commands::command_table().find(name), nullptr) << name;
        EXPECT_EQ(commands::command_table().find(name)->kind, commands::CommandKind::Blocking) << name;
    }
    for (const char* name : {"file_open", "file_save"}) {
        ASSERT_NE(commands::command_table().find(name), nullptr) << name;
        EXPECT_EQ(commands::command_table().find(name)->kind, commands::CommandKind::FileBlocking) << name;
    }
}

// The whole road of a save: the project is opened from its file through the library index,
// and the index row is refreshed from the saved summary.
TEST(DocumentSaveThroughTheLibrary, OpensTheFileAndRefreshesTheIndexRow) {
    test::ProjectFixture project;
    // The project folder is the fixture's own directory, so the bare file name in the index row
    // leads to the fixture's project file.
    state::LibraryPaths paths {project.dir.path(), project.dir.path(), project.dir / "backups", project.dir / "library.db"};
    auto index = test::make_library_index(paths.database_file);
    storage::LibraryProject row;
    row.id = test::fixture_project_id;
    row.title = "Projekt";
    row.file_name = project.file.filename().string();
    row.created_at = 1;
    row.updated_at = 1;
    // The row has to be in before the index is moved into the state below. It is the only way to
    // the file, as no handle is put into the project list here.
    ASSERT_TRUE(storage::library_upsert_project(index, row).ok());
    auto state = std::make_shared<state::AppState>(paths, "0.0.0-test", std::move(index), false);

    commands::SaveDocumentInput input;
    input.project_id = test::fixture_project_id;
    input.document_id = test::fixture_document_id;
    input.base_revision = 1;
    input.content_json = "{}";
    input.content_version = 1;
    // Four different numbers, so that mixed-up fields would show: 4 scenes and 321 words are
    // looked up in the index row afterwards.
    input.summary = {4, 321, 2.5, 3};
    auto saved = commands::document_save(*state, input);
    ASSERT_TRUE(saved.ok()) << debug_app_error(saved.error());

    auto conn = state::lock_library(*state);
    ASSERT_TRUE(conn.ok());
    auto stored = storage::library_get_project(**conn, test::fixture_project_id);
    ASSERT_TRUE(stored.ok() && stored->has_value());
    EXPECT_EQ((*stored)->stats.word_count, 321u);
    EXPECT_EQ((*stored)->stats.scene_count, 4u);
    // The row started with updated_at 1. It takes over the time the save answered, so the library
    // list and the document agree on when the project last changed.
    EXPECT_EQ((*stored)->updated_at, (*saved)["savedAt"].get<std::int64_t>());

    // A second save on the stale base is refused through the same road.
    auto stale = commands::document_save(*state, input);
    ASSERT_FALSE(stale.ok());
    // The input still names revision 1 as its base, but the first save moved the document to 2.
    // The error carries both numbers, the base sent first and the current one second.
    EXPECT_EQ(stale.error(), AppError::revision_conflict(1, 2));
}

}  // namespace
}  // namespace qh
