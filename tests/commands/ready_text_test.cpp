// The answers written as ready text (the project's structure, the library listing) against
// the compact dump of the tree the same command builds, over libraries whose texts and numbers
// reach every escape and number form; and the replies the dispatcher makes of them.
#include <cctype>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "command_fixture.hpp"
#include "commands/library.hpp"
#include "commands/project.hpp"
#include "storage/connection.hpp"

namespace qh {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Compares two ways to the same answer: project_open and library_list_projects build a tree, their
// _text forms write the JSON directly, and both must agree byte for byte. Each entry of text_cases
// fills a fresh library through fixtures and raw SQL, and ReadyText compares the answers over it.
// A second test proves that the cases really produce the escapes and number forms, and a third
// follows the text through the dispatcher. The reference dump has no indentation, leaves non-ASCII
// characters as they are and replaces invalid UTF-8 instead of throwing.
std::string dumped(const ordered_json& value) {
    return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// Looks the file name up in the library index, so the id has to be listed there. The library lock
// is held only until the return, which leaves callers free to take it again.
std::filesystem::path project_file(state::AppState& state, const std::string& id) {
    auto index = state::lock_library(state);
    EXPECT_TRUE(index.ok());
    // Declared after the index guard and therefore destroyed before it, while the lock is still
    // held.
    auto stmt = (*index)->prepare("SELECT file_name FROM projects WHERE id = ?1");
    EXPECT_TRUE(stmt.ok());
    EXPECT_TRUE(stmt->bind(1, id).ok());
    auto row = stmt->step();
    EXPECT_TRUE(row.ok() && *row) << id;
    return state.paths.projects_dir / stmt->column_text(0).value();
}

// Runs `sql` on the project's file through a connection of its own, as another writer would.
void in_project(state::AppState& state, const std::string& id, const std::string& sql) {
    auto conn = storage::open_connection(project_file(state, id).string(), storage::open_read_write | storage::open_no_mutex);
    ASSERT_TRUE(conn.ok());
    auto done = conn->exec(sql);
    // A failed ASSERT leaves only this helper, not the test that called it; ReadyText looks for
    // such failures once the case is built.
    ASSERT_TRUE(done.ok()) << debug_app_error(done.error()) << "\n" << sql;
}

// Takes the library lock itself, so it must not be called while the caller holds it.
void in_library(state::AppState& state, const std::string& sql) {
    auto index = state::lock_library(state);
    ASSERT_TRUE(index.ok());
    auto done = (*index)->exec(sql);
    ASSERT_TRUE(done.ok()) << debug_app_error(done.error()) << "\n" << sql;
}

// Adds the quotes but does not double any inside, which is enough for ids and not for free text.
std::string sql_text(const std::string& id) { return "'" + id + "'"; }

// SQL text for characters 1…31 and 127 with letters between, as a stored title may hold them.
const std::string every_control_sql = [] {
    std::string sql = "'<'";
    // For c = 1 this appends " || char(1) || 'x'". The finished expression yields 65 characters:
    // '<', 31 pairs, character 127 and '>'.
    for (int c = 1; c < 32; ++c) sql += " || char(" + std::to_string(c) + ") || 'x'";
    return sql + " || char(127) || '>'";
}();

struct TextCase {
    const char* name;
    // Fills the library; answers the project to open, if any.
    std::function<std::optional<std::string>(state::AppState&)> make;
};

// Titles are changed by SQL because it can store texts and numbers that the commands' own input
// might not let through. Project files feed the opened project and the index feeds the listing, so
// a case that is to reach both answers changes both.
const std::vector<TextCase> text_cases {
    {"an empty library", [](state::AppState&) -> std::optional<std::string> { return std::nullopt; }},
    {"a film: no seasons, no trash, no drafts",
     [](state::AppState& s) -> std::optional<std::string> { return test::create_film(s, "Film")["id"].get<std::string>(); }},
    {"German, CJK, emoji, quotes and backslashes",
     [](state::AppState& s) -> std::optional<std::string> {
         std::string id = test::create_series(s, {2, 1})["id"];
         // The single quotes inside the raw string belong to the SQL literal; the double quotes
         // and backslashes are data that the writer has to escape, while the slash in </script>
         // stays bare.
         const std::string title = R"('Über "Nacht" – 夜 😀 C:\Pfad\ </script>')";
         in_project(s, id, "UPDATE project SET title = " + title + ", logline = 'Sie sagt: \"Nein.\"'");
         in_project(s, id, "UPDATE seasons SET title = 'Staffel \\ ' || number");
         in_project(s, id, "UPDATE episodes SET title = 'Folge « ' || number || ' » /'");
         in_project(s, id, "UPDATE documents SET title = 'Ça va? ' || title");
         in_library(s, "UPDATE projects SET title = " + title);
         return id;
     }},
    {"every control character in titles and loglines",
     [](state::AppState& s) -> std::optional<std::string> {
         std::string id = test::create_series(s, {1})["id"];
         in_project(s, id, "UPDATE project SET title = " + every_control_sql + ", logline = " + every_control_sql);
         in_project(s, id, "UPDATE documents SET title = " + every_control_sql);
         // Character 127 is written as it is, but the line feed becomes \n, so this short title
         // needs both treatments.
         in_project(s, id, "UPDATE episodes SET title = char(0x7f) || char(10)");
         in_library(s, "UPDATE projects SET title = " + every_control_sql + ", cloud_owner_id = " + every_control_sql);
         return id;
     }},
    {"trash, drafts, a cloud owner and a second project",
     [](state::AppState& s) -> std::optional<std::string> {
         ordered_json series = test::create_series(s, {3});
         std::string id = series["id"];
         // The trashed episode is a different one from the episode whose document serves as the
         // draft's source, so both stay usable.
         std::string episode = series["seasons"][0]["episodes"][1]["id"];
         std::string document = series["seasons"][0]["episodes"][0]["documentId"];
         EXPECT_TRUE(commands::project_trash_episode(s, {id, episode}).ok());
         // Goes through the command's own input reader, so the draft is built from JSON just as in
         // a real call.
         auto draft = commands::read_create_draft_input(
             json {{"projectId", id}, {"sourceDocumentId", document}, {"name", "Zweite \"Fassung\""},
                   {"sourceName", "Erste"}, {"document", test::new_document("draft", "Entwurf")}, {"state", "AAEC"}});
         EXPECT_TRUE(draft.ok());
         EXPECT_TRUE(commands::project_create_draft(s, *draft).ok());
         in_project(s, id, "INSERT INTO cloud_link (id, owner_id, linked_at) VALUES (1, 'owner \"7\"', 1700000000000)");
         test::create_film(s, "Zweiter Film");
         // The owner is stored in the project's file and again in the index, and each of the two
         // answers is to show it.
         in_library(s, "UPDATE projects SET cloud_owner_id = 'owner \"7\"' WHERE id = " + sql_text(id));
         return id;
     }},
    {"numbers at their edges and statistics as stored",
     [](state::AppState& s) -> std::optional<std::string> {
         std::string id = test::create_series(s, {2})["id"];
         // 9007199254740993 is 2^53 + 1, which a double cannot hold: a writer that went through
         // one would print ...992. 0.30000000000000004 needs all 17 digits to survive.
         in_project(s, id,
                    "UPDATE documents SET revision = 9007199254740993, updated_at = -1, summary_json = "
                    "'{\"sceneCount\":4294967295,\"wordCount\":0,\"pageEstimate\":0.30000000000000004,"
                    "\"characterCount\":7}'");
         in_project(s, id, "UPDATE project SET created_at = 0, updated_at = 9223372036854775807");
         // Rows the open does not rewrite: opening `id` records its time and statistics anew.
         std::string gone = test::create_film(s, "Verschwunden")["id"];
         std::string broken = test::create_film(s, "Kaputt")["id"];
         std::string listed = test::create_film(s, "Liste")["id"];
         // The index row stays behind without its file, which is what makes the listing report the
         // project as missing.
         std::filesystem::remove(project_file(s, gone));
         // The doubled backslashes leave JSON escapes in the stored text, so the title has to be
         // decoded when read and escaped again when written. 1e300 comes out as 1e+300.
         in_library(s, "UPDATE projects SET stats_json = '{\"documentCount\":2,\"pageEstimate\":1e300,"
                       "\"lastEditedDocumentId\":null,\"lastEditedDocumentTitle\":\"Tab\\there \\u00fc \\\"q\\\"\"}', "
                       "last_opened_at = NULL WHERE id = " + sql_text(gone));
         // Statistics that are no JSON at all; the next row holds valid JSON that is an array and
         // not an object. Both answers have to treat such rows alike.
         in_library(s, "UPDATE projects SET stats_json = 'kaputt', last_opened_at = -5 WHERE id = " + sql_text(broken));
         in_library(s, "UPDATE projects SET stats_json = '[1,2,3,0.1]', updated_at = 0 WHERE id = " + sql_text(listed));
         return id;
     }},
};

// GoogleTest finds this by argument type; without it a failing case would be printed as raw bytes.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class ReadyText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ReadyText, IsTheCompactDumpOfTheTreeOfTheSameAnswer) {
    test::LibraryFixture lib;
    state::AppState& s = *lib.state;
    std::optional<std::string> id = GetParam().make(s);
    // Stops here if a helper's ASSERT failed, since the library would then not hold what the case
    // promises.
    if (::testing::Test::HasFatalFailure()) return;

    if (id) {
        auto tree = commands::project_open(s, *id);
        ASSERT_TRUE(tree.ok()) << debug_app_error(tree.error());
        auto text = commands::project_open_text(s, *id);
        ASSERT_TRUE(text.ok()) << debug_app_error(text.error());
        ASSERT_TRUE(text.ready_text().has_value());
        // The tree stays null when the answer is carried as text, so no caller gets the content
        // twice.
        EXPECT_TRUE(text->is_null());
        EXPECT_EQ(*text.ready_text(), dumped(*tree));
    }

    // Both listings are read after the project was opened and with nothing in between, so the
    // recorded opening time is the same in each.
    auto tree = commands::library_list_projects(s);
    ASSERT_TRUE(tree.ok()) << debug_app_error(tree.error());
    auto text = commands::library_list_projects_text(s);
    ASSERT_TRUE(text.ok()) << debug_app_error(text.error());
    ASSERT_TRUE(text.ready_text().has_value());
    EXPECT_EQ(*text.ready_text(), dumped(*tree));
}

// Test names may hold only letters, digits and underscores and must differ from each other: "an
// empty library" becomes "an_empty_library".
INSTANTIATE_TEST_SUITE_P(Libraries, ReadyText, ::testing::ValuesIn(text_cases),
                         [](const auto& info) {
                             std::string name;
                             for (char c : std::string(info.param.name))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// The texts the table above compares hold what the fixtures put in: a check that the cases
// reach the escapes and forms they are named for.
TEST(ReadyTextCases, ReachEveryEscapeAndForm) {
    // Collects the output of all cases. Without this check a fixture that silently stored nothing
    // would still pass the comparison, as both sides would lack the text alike.
    std::string all;
    for (const TextCase& c : text_cases) {
        test::LibraryFixture one;
        std::optional<std::string> id = c.make(*one.state);
        if (id) all += *commands::project_open_text(*one.state, *id).ready_text();
        // Copied into a string because the result it comes from is a temporary.
        const std::string listed = *commands::library_list_projects_text(*one.state).ready_text();
        if (!id) {
            EXPECT_EQ(listed, "[]") << c.name;
        }
        all += listed;
    }
    for (const char* piece : {"\\u0001", "\\u001f", "\\b", "\\f", "\\n", "\\r", "\\t", "\\\"", "\\\\", "\x7f", "夜",
                              "😀", "\"seasons\":[]", "\"trash\":[]", "\"drafts\":[{", "\"trash\":[{",
                              "\"missing\":true", "\"missing\":false", "\"lastOpenedAt\":null", "9007199254740993",
                              "0.30000000000000004", "4294967295", "1e+300", "\"cloudOwnerId\":\"owner \\\"7\\\"\""})
        EXPECT_NE(all.find(piece), std::string::npos) << piece;
}

// Through the dispatcher: the two heavy answers arrive as ready text with a null tree; every
// other answer, and their failures, keep the tree.
TEST(ReadyTextReplies, OnlyTheHeavyAnswersCarryText) {
    test::LibraryFixture lib;
    commands::CommandTable table;
    commands::register_project_commands(table);
    commands::register_library_commands(table);
    ManagedState managed;
    managed.manage(lib.state);
    std::string id = test::create_film(*lib.state, "Film \"A\"")["id"];

    Reply opened = test::call_command(table, managed, "project_open", {{"projectId", id}});
    ASSERT_TRUE(opened.ok);
    ASSERT_TRUE(opened.text.has_value());
    EXPECT_TRUE(opened.value.is_null());
    // The value is null, so the title can only come from parsing the text.
    EXPECT_EQ(reply_value(opened)["title"], "Film \"A\"");
    EXPECT_EQ(reply_value_text(opened), *opened.text);

    Reply listed = test::call_command(table, managed, "library_list_projects");
    ASSERT_TRUE(listed.ok);
    ASSERT_TRUE(listed.text.has_value());
    EXPECT_EQ(*listed.text, dumped(*commands::library_list_projects(*lib.state)));

    Reply closed = test::call_command(table, managed, "project_close", {{"projectId", id}});
    EXPECT_TRUE(closed.ok);
    EXPECT_FALSE(closed.text.has_value());
    // A reply without text falls back to dumping its tree, and a null tree gives "null".
    EXPECT_EQ(reply_value_text(closed), "null");

    // A well-formed id that is not in the library: the command runs and fails, so the error is an
    // object with a code.
    Reply unknown = test::call_command(table, managed, "project_open", {{"projectId", "01890000-0000-7000-8000-000000000001"}});
    EXPECT_FALSE(unknown.ok);
    EXPECT_FALSE(unknown.text.has_value());
    EXPECT_EQ(unknown.value["code"], "not_found");

    // Without projectId the call is refused with a plain string instead.
    Reply refused = test::call_command(table, managed, "project_open");
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.text.has_value());
    EXPECT_TRUE(refused.value.is_string());
}

}  // namespace
}  // namespace qh
