// The project and library commands through the dispatcher: the wire form of answers, errors and
// refusals, and a whole working session on a film and a series, checked in the file.
#include <future>

#include <gtest/gtest.h>

#include "commands/dispatcher.hpp"
#include "commands/library.hpp"
#include "commands/project.hpp"
#include "projects/library_fixture.hpp"

using namespace qh;
using nlohmann::json;
using nlohmann::ordered_json;
using test::new_document;

namespace {

// Runs the project and library commands by name through the dispatcher, as a client would, and
// checks the replies and the resulting files. SetUp fills the command table and shares the
// library's state with the managed state. The helper call sends one command and waits for its
// reply, and ok adds the demand that it succeeds and returns the value. The tests cover
// registration, the form of errors, and a long session in which each step uses ids returned by
// earlier ones.
class Dispatch : public ::testing::Test {
protected:
    void SetUp() override {
        commands::register_project_commands(table);
        commands::register_library_commands(table);
        // The TestLibrary keeps ownership of the state, so this pointer gets a deleter that does
        // nothing. An ordinary one would free the state a second time.
        shared = std::shared_ptr<state::AppState>(lib.state.get(), [](state::AppState*) {});
        managed.manage<state::AppState>(shared);
    }
    // Turns the callback into a plain return value, whether the reply comes at once or from
    // another thread. A command must reply exactly once, since a second set_value would throw.
    Reply call(const std::string& name, json args) {
        std::promise<Reply> done;
        auto future = done.get_future();
        bool handled = commands::dispatch_call(table, managed, name, std::move(args),
                                     [&done](Reply r) { done.set_value(std::move(r)); });
        EXPECT_TRUE(handled) << name;
        return future.get();
    }
    ordered_json ok(const std::string& name, json args) {
        Reply r = call(name, std::move(args));
        // An ASSERT cannot be used here because it returns without a value, which GoogleTest
        // allows only in void functions.
        EXPECT_TRUE(r.ok) << name << ": " << r.value.dump();
        return reply_value(r);
    }

    // Members are destroyed in reverse order, so the library declared first outlives the pointers
    // to its state below.
    test::TestLibrary lib;
    commands::CommandTable table;
    ManagedState managed;
    std::shared_ptr<state::AppState> shared;
};

json film(const std::string& title) {
    return {{"title", title}, {"kind", "short"}, {"logline", "Kurz"}, {"documents", {new_document("main", title)}},
            {"structure", {{"type", "film"}, {"documentKey", "main"}}}};
}

}  // namespace

// Looks only for these names being present; an additional command would not fail the test.
TEST_F(Dispatch, AllFifteenCommandsAreRegistered) {
    for (const char* name : {"project_open", "project_close", "library_list_projects", "project_create", "project_rename",
                             "project_add_season", "project_add_episode", "project_move_episode",
                             "project_trash_episode", "project_restore_episode", "project_delete_episode",
                             "project_create_draft", "project_rename_draft", "project_promote_draft",
                             "project_delete_draft"})
        EXPECT_NE(table.find(name), nullptr) << name;
}

// Errors have two forms on the wire. Arguments that cannot be read give a plain string, while a
// command that fails gives an object with code and message. A blank title can be read and fails
// later, so it gives the object; the kind Short cannot be read and gives the string.
TEST_F(Dispatch, ErrorsAndRefusalsOnTheWire) {
    Reply blank = call("project_create", {{"input", film("  ")}});
    EXPECT_FALSE(blank.ok);
    EXPECT_EQ(blank.value, ordered_json::parse(R"({"code":"invalid_input","message":"Der Projekttitel darf nicht leer sein."})"));
    json bad_kind = film("T");
    bad_kind["kind"] = "Short";
    Reply refused = call("project_create", {{"input", bad_kind}});
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.value.is_string());
    Reply missing = call("project_open", json::object());
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.value.is_string());
    // The text abc is a readable string, so it gets past the argument reader and fails as an id,
    // in the object form. The next call uses a well-formed id that no project has.
    Reply close = call("project_close", {{"projectId", "abc"}});
    EXPECT_EQ(close.value, ordered_json::parse(R"({"code":"invalid_input","message":"Ungültige ID: abc"})"));
    Reply not_found = call("project_open", {{"projectId", "01890000-0000-7000-8000-000000000001"}});
    EXPECT_FALSE(not_found.ok);
    EXPECT_EQ(not_found.value["code"], "not_found");
}

// The steps depend on their order. The series ends with A deleted and B, C and D in the second
// season, and the film ends with its draft as the only document.
TEST_F(Dispatch, AWorkingSessionOnAFilmAndASeries) {
    auto short_film = ok("project_create", {{"input", film("Kurzfilm")}});
    std::string fid = short_film["id"];
    json docs = {new_document("s1e1"), new_document("s1e2")};
    json series_input = {{"title", "Serie"}, {"kind", "miniseries"}, {"logline", ""}, {"documents", docs},
                         {"structure", {{"type", "series"}, {"seasons", {{{"number", 1}, {"title", "Eins"}, {"episodes", {
                             {{"number", 1}, {"title", "A"}, {"documentKey", "s1e1"}},
                             {{"number", 2}, {"title", "B"}, {"documentKey", "s1e2"}}}}}}}}}};
    auto series = ok("project_create", {{"input", series_input}});
    std::string sid = series["id"];
    std::string s1 = series["seasons"][0]["id"];
    auto with_s2 = ok("project_add_season", {{"input", {{"projectId", sid}, {"title", "Zwei"}, {"episodeTitle", "C"},
                                                        {"document", new_document("episode")}}}});
    std::string s2 = with_s2["seasons"][1]["id"];
    // The array form of a structured argument.
    auto with_d = ok("project_add_episode", {{"input", json::array({sid, s2, "D", new_document("episode")})}});
    std::string a = with_d["seasons"][0]["episodes"][0]["id"];
    std::string b = with_d["seasons"][0]["episodes"][1]["id"];
    // Index 0 puts B in front of C and D, which changes the second season to B, C, D.
    auto moved = ok("project_move_episode", {{"input", {{"projectId", sid}, {"episodeId", b}, {"seasonId", s2}, {"index", 0}}}});
    EXPECT_EQ(moved["seasons"][1]["episodes"][0]["id"], b);
    ok("project_trash_episode", {{"input", {{"projectId", sid}, {"episodeId", a}}}});
    ok("project_restore_episode", {{"input", {{"projectId", sid}, {"episodeId", a}}}});
    // Trashed again after the restore, so that the delete below acts on an episode in the trash.
    ok("project_trash_episode", {{"input", {{"projectId", sid}, {"episodeId", a}}}});
    auto deleted = ok("project_delete_episode", {{"input", {{"projectId", sid}, {"episodeId", a}}}});
    EXPECT_TRUE(deleted["trash"].empty());
    ok("project_rename", {{"input", {{"projectId", sid}, {"target", {{"kind", "season"}, {"id", s1}}}, {"title", "Erste"}}}});

    std::string main_doc = short_film["primaryDocumentId"];
    auto drafted = ok("project_create_draft", {{"input", {{"projectId", fid}, {"sourceDocumentId", main_doc}, {"name", "B"},
                                                          {"sourceName", "Entwurf 1"}, {"document", new_document("draft")},
                                                          {"state", "AAEC"}}}});
    std::string side = drafted["drafts"][1]["documentId"];
    ok("project_rename_draft", {{"input", {{"projectId", fid}, {"documentId", side}, {"name", "Zweite"}}}});
    // Promotion makes the new draft the primary document, so the delete that follows removes the
    // former primary and leaves one draft.
    auto promoted = ok("project_promote_draft", {{"input", {{"projectId", fid}, {"documentId", side}}}});
    EXPECT_EQ(promoted["primaryDocumentId"], side);
    auto dropped = ok("project_delete_draft", {{"input", {{"projectId", fid}, {"documentId", main_doc}}}});
    EXPECT_EQ(dropped["drafts"].size(), 1u);

    auto list = ok("library_list_projects", json::object());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(ok("project_close", {{"projectId", sid}}), nullptr);
    // Reading the new season title after a close and reopen shows that the rename was saved.
    auto reopened = ok("project_open", {{"projectId", sid}});
    EXPECT_EQ(reopened["seasons"][0]["title"], "Erste");

    // The files as a separate reader sees them.
    EXPECT_EQ(lib.rows(sid, "SELECT s.number, e.number, e.title FROM episodes e JOIN seasons s ON s.id = e.season_id "
                            "WHERE e.trashed_at IS NULL ORDER BY s.position, e.position"),
              (std::vector<std::string> {"2|1|B", "2|2|C", "2|3|D"}));
    // Two documents came with the series and one each with C and D. Deleting A removed its
    // document too, which leaves three.
    EXPECT_EQ(lib.query(sid, "SELECT COUNT(*) FROM documents"), "3");
    EXPECT_EQ(lib.query(fid, "SELECT primary_document_id FROM project"), side);
    EXPECT_EQ(lib.query(fid, "SELECT COUNT(*) FROM documents"), "1");
    EXPECT_EQ(lib.query(fid, "PRAGMA foreign_key_check"), "<none>");
    EXPECT_EQ(lib.query(sid, "PRAGMA integrity_check"), "ok");
}
