// A failure at the last statement of every changing command (the project's updated_at, made to
// fail by a trigger) rolls the whole transaction back: the file holds exactly what it held
// before. The two deletions for good keep the backup they wrote, and its log line.
#include <gtest/gtest.h>

#include "commands/project.hpp"
#include "projects/library_fixture.hpp"

using namespace qh;
using nlohmann::ordered_json;
using test::expect_ok;
using test::new_document;

namespace {

// Writes each row of the listed tables as one line with the table's name in front, in rowid order,
// so two equal texts mean equal rows in equal order.
std::string dump(test::TestLibrary& lib, const std::string& pid) {
    std::string out;
    for (const char* table : {"project", "documents", "seasons", "episodes", "drafts", "ydoc_state", "ydoc_updates"})
        for (auto& row : lib.rows(pid, std::string("SELECT * FROM ") + table + " ORDER BY rowid"))
            out += std::string(table) + ":" + row + "\n";
    return out;
}

}  // namespace

// The set-up gives each command something it could succeed on: a trashed episode to restore or
// delete, and a side draft to rename, promote or delete. The trigger is then the only cause of
// failure.
TEST(Rollback, EveryChangingCommandLeavesTheFileAsItWas) {
    test::TestLibrary lib;
    auto series = lib.create_series({2, 1});
    std::string pid = series["id"];
    std::string s1 = series["seasons"][0]["id"], s2 = series["seasons"][1]["id"];
    std::string e1 = series["seasons"][0]["episodes"][0]["id"], e2 = series["seasons"][0]["episodes"][1]["id"];
    std::string e3 = series["seasons"][1]["episodes"][0]["id"];
    std::string doc1 = series["seasons"][0]["episodes"][0]["documentId"];
    auto doc = *storage::deserialize_new_document(new_document("x"));
    auto drafted = expect_ok(commands::project_create_draft(*lib.state, {pid, doc1, "B", "A", doc, "AQID"}));
    std::string side = drafted["drafts"][1]["documentId"];
    expect_ok(commands::project_trash_episode(*lib.state, {pid, e3}));

    struct Case { const char* name; std::function<Result<ordered_json>()> run; };
    // Building this table runs nothing: the lambdas hold references and are called in the loop,
    // once the trigger exists. Since each case must leave the file unchanged, "delete episode"
    // still finds e3 in the trash after "restore" has run.
    const Case cases[] = {
        {"rename project", [&] { return commands::project_rename(*lib.state, {pid, {storage::RenameTargetKind::Project, {}}, "Neu"}); }},
        {"rename episode", [&] { return commands::project_rename(*lib.state, {pid, {storage::RenameTargetKind::Episode, e1}, "Neu"}); }},
        {"add season", [&] { return commands::project_add_season(*lib.state, {pid, "S", "E", doc}); }},
        {"add episode", [&] { return commands::project_add_episode(*lib.state, {pid, s1, "E", doc}); }},
        {"move", [&] { return commands::project_move_episode(*lib.state, {pid, e1, s2, 0}); }},
        {"trash", [&] { return commands::project_trash_episode(*lib.state, {pid, e2}); }},
        {"restore", [&] { return commands::project_restore_episode(*lib.state, {pid, e3}); }},
        {"delete episode", [&] { return commands::project_delete_episode(*lib.state, {pid, e3}); }},
        {"create draft", [&] { return commands::project_create_draft(*lib.state, {pid, doc1, "C", "", doc, "AQID"}); }},
        {"rename draft", [&] { return commands::project_rename_draft(*lib.state, {pid, side, "Neu"}); }},
        {"promote draft", [&] { return commands::project_promote_draft(*lib.state, {pid, side}); }},
        {"delete draft", [&] { return commands::project_delete_draft(*lib.state, {pid, side}); }},
    };
    // Has to come after the set-up, whose commands touch updated_at as well. ABORT undoes only the
    // failing statement and leaves the transaction open, so the earlier changes vanish only if the
    // command rolls back itself.
    lib.exec(pid, "CREATE TRIGGER fail_touch BEFORE UPDATE OF updated_at ON project BEGIN "
                  "SELECT RAISE(ABORT, 'eingeschleust'); END");
    const std::string before = dump(lib, pid);
    for (const auto& c : cases) {
        // Made anew for each case, so the count below covers one command's lines.
        test::LogCapture logs;
        auto r = c.run();
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error(), AppError::storage("SQLite: eingeschleust")) << c.name;
        EXPECT_EQ(dump(lib, pid), before) << c.name;
        // `rfind` with position 0 is a starts-with test; it matches "delete episode" and "delete
        // draft".
        bool deletes = std::string(c.name).rfind("delete", 0) == 0;
        EXPECT_EQ(logs.starting_with("Backup vor ").size(), deletes ? 1u : 0u) << c.name;
    }
    // One backup file for each of the two deletions, kept although both were rolled back.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(lib.state->paths.backups_dir),
                            std::filesystem::directory_iterator()), 2);
    // The project's lock is not left held or broken: the next command goes through.
    lib.exec(pid, "DROP TRIGGER fail_touch");
    EXPECT_TRUE(commands::project_trash_episode(*lib.state, {pid, e2}).ok());
}
