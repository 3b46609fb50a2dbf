// The structure commands end to end on real project files: their check order and messages,
// the answered structure, and the rows they leave.
#include <gtest/gtest.h>

#include "commands/project.hpp"
#include "projects/library_fixture.hpp"

using namespace qh;
using nlohmann::json;
using nlohmann::ordered_json;
using test::expect_ok;
using test::new_document;

namespace {

// Relies on `ordered_json` keeping insertion order; plain `json` sorts its keys, which would hide
// a wrong order.
std::vector<std::string> keys_of(const ordered_json& o) {
    std::vector<std::string> out;
    for (auto it = o.begin(); it != o.end(); ++it) out.push_back(it.key());
    return out;
}

// Keeps the order of the answer, so comparing the list checks the sequence of the episodes as well
// as their presence.
std::vector<std::string> episode_ids(const ordered_json& season) {
    std::vector<std::string> out;
    for (auto& e : season["episodes"]) out.push_back(e["id"]);
    return out;
}

// Gives each test its own library with one series: episodes a, b and c in season s1, and d alone
// in s2. `trash` and `restore` expect success and return the new structure, while `try_trash` and
// `move` return the bare result so that a test can look at a refusal.
class SeriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        structure = lib.create_series({3, 1});
        pid = structure["id"];
        s1 = structure["seasons"][0]["id"];
        s2 = structure["seasons"][1]["id"];
        a = structure["seasons"][0]["episodes"][0]["id"];
        b = structure["seasons"][0]["episodes"][1]["id"];
        c = structure["seasons"][0]["episodes"][2]["id"];
        d = structure["seasons"][1]["episodes"][0]["id"];
    }
    ordered_json trash(const std::string& id) { return expect_ok(commands::project_trash_episode(*lib.state, {pid, id})); }
    Result<ordered_json> try_trash(const std::string& id) { return commands::project_trash_episode(*lib.state, {pid, id}); }
    ordered_json restore(const std::string& id) { return expect_ok(commands::project_restore_episode(*lib.state, {pid, id})); }
    Result<ordered_json> move(const std::string& id, const std::string& season, std::uint32_t index) {
        return commands::project_move_episode(*lib.state, {pid, id, season, index});
    }
    // Reads the file and not the answered structure, so it works for a trashed episode too. Once
    // the episode is deleted for good its row is gone, so tests that need the document id later
    // fetch it first.
    std::string doc_of(const std::string& episode) {
        return lib.query(pid, "SELECT document_id FROM episodes WHERE id = '" + episode + "'");
    }

    test::TestLibrary lib;
    // The answer from SetUp. Later commands return their own structure and leave this one as it
    // was.
    ordered_json structure;
    std::string pid, s1, s2, a, b, c, d;
};

}  // namespace

TEST_F(SeriesTest, StructureKeysFollowTheStructureOrderAndDraftsOnlyWhenPresent) {
    EXPECT_EQ(keys_of(structure), (std::vector<std::string> {"id", "title", "kind", "logline", "createdAt", "updatedAt",
                                                             "primaryDocumentId", "documents", "seasons", "trash",
                                                             "cloudOwnerId"}));
    EXPECT_EQ(keys_of(structure["documents"][0]),
              (std::vector<std::string> {"id", "kind", "title", "revision", "updatedAt", "summary"}));
    EXPECT_EQ(keys_of(structure["documents"][0]["summary"]),
              (std::vector<std::string> {"sceneCount", "wordCount", "pageEstimate", "characterCount"}));
    EXPECT_EQ(keys_of(structure["seasons"][0]), (std::vector<std::string> {"id", "number", "title", "episodes"}));
    EXPECT_EQ(keys_of(structure["seasons"][0]["episodes"][0]),
              (std::vector<std::string> {"id", "number", "title", "documentId"}));
    EXPECT_EQ(structure["cloudOwnerId"], nullptr);
    // One document for each episode: 3 in the first season and 1 in the second.
    EXPECT_EQ(structure["documents"].size(), 4u);

    // Trash and draft entries have to exist before their keys can be read, hence one trashed
    // episode and one draft.
    trash(b);
    auto drafted = expect_ok(commands::project_create_draft(
        *lib.state, {pid, doc_of(a), "Zweitfassung", "Entwurf 1", *storage::deserialize_new_document(new_document("draft")), "AQID"}));
    // The `drafts` key is absent from the first list above; once there is a draft it comes after
    // all the others.
    auto k = keys_of(drafted);
    EXPECT_EQ(k.back(), "drafts");
    EXPECT_EQ(keys_of(drafted["trash"][0]), (std::vector<std::string> {"id", "seasonId", "title", "documentId", "trashedAt"}));
    EXPECT_EQ(keys_of(drafted["drafts"][0]), (std::vector<std::string> {"documentId", "anchorId", "name", "title",
                                                                        "createdAt", "revision", "updatedAt", "summary"}));
    // The compact text is what the command answers; it parses back to the same object.
    EXPECT_EQ(ordered_json::parse(drafted.dump()), drafted);
}

TEST_F(SeriesTest, LoaderToleratesAnOrphanEpisodeAndUnreadableSummaries) {
    // Foreign keys must be off before the second UPDATE, which points d at a season that doesn't
    // exist. The first UPDATE has no WHERE, so it spoils the summary of each document.
    lib.exec(pid, "UPDATE documents SET summary_json = 'kaputt'; PRAGMA foreign_keys = OFF; "
                  "UPDATE episodes SET season_id = 'gone' WHERE id = '" + d + "'");
    auto opened = expect_ok(commands::project_open(*lib.state, pid));
    // The orphan is left out of the answer and its former season stays with an empty list, instead
    // of the whole open failing.
    EXPECT_TRUE(opened["seasons"][1]["episodes"].empty());
    for (auto& doc : opened["documents"]) EXPECT_EQ(doc["summary"], ordered_json::parse(
        R"({"sceneCount":0,"wordCount":0,"pageEstimate":0.0,"characterCount":0})"));
}

TEST_F(SeriesTest, RenameChecksInOrderAndWritesTheTrimmedTitle) {
    const std::string unknown = "01890000-0000-7000-8000-000000000000";
    struct Case { std::string project; storage::RenameTarget target; std::string title; std::string message; };
    // Some cases carry two faults, so the message shows which check runs first: with
    // "kein-projekt" and "xyz" both wrong, the target's id is the one reported. The target kind
    // decides where the id is looked up, so an episode's id given as a season isn't found. An id
    // in braces passes the id check but matches no row.
    const Case cases[] = {
        {"kein-projekt", {storage::RenameTargetKind::Season, "xyz"}, "T", "Ungültige ID: xyz"},
        {pid, {storage::RenameTargetKind::Project, {}}, " \u00a0 ", "Der Projekttitel darf nicht leer sein."},
        {pid, {storage::RenameTargetKind::Season, s1}, std::string(201, 'x'), "Der Staffeltitel ist zu lang (höchstens 200 Zeichen)."},
        {pid, {storage::RenameTargetKind::Episode, a}, std::string(201, 'x'), "Der Episodentitel ist zu lang (höchstens 200 Zeichen)."},
        {pid, {storage::RenameTargetKind::Season, unknown}, "T", "Der Eintrag wurde nicht gefunden."},
        {pid, {storage::RenameTargetKind::Season, a}, "T", "Der Eintrag wurde nicht gefunden."},
        {pid, {storage::RenameTargetKind::Episode, s1}, "T", "Der Eintrag wurde nicht gefunden."},
        {pid, {storage::RenameTargetKind::Episode, "{" + a + "}"}, "T", "Der Eintrag wurde nicht gefunden."},
    };
    // Joins the titles of three tables into one string, so a single comparison shows that none of
    // the refused renames wrote anything there.
    std::string before = lib.query(pid, "SELECT group_concat(title) FROM (SELECT title FROM documents UNION ALL SELECT "
                                         "title FROM episodes UNION ALL SELECT title FROM seasons)");
    for (const auto& c : cases) {
        auto r = commands::project_rename(*lib.state, {c.project, c.target, c.title});
        ASSERT_FALSE(r.ok()) << c.message;
        EXPECT_EQ(r.error().message(), c.message);
    }
    EXPECT_EQ(lib.query(pid, "SELECT group_concat(title) FROM (SELECT title FROM documents UNION ALL SELECT title FROM "
                             "episodes UNION ALL SELECT title FROM seasons)"),
              before);

    // Surrounding white space goes before the title is written, and the episode's document takes
    // the same title in the same command.
    auto renamed = expect_ok(commands::project_rename(*lib.state, {pid, {storage::RenameTargetKind::Episode, a}, "  Pilot \t"}));
    EXPECT_EQ(renamed["seasons"][0]["episodes"][0]["title"], "Pilot");
    EXPECT_EQ(lib.query(pid, "SELECT title FROM documents WHERE id = '" + doc_of(a) + "'"), "Pilot");
    // A project rename takes its project from the first field; the target id isn't read, so a text
    // that is no id does no harm.
    auto project = expect_ok(commands::project_rename(*lib.state, {pid, {storage::RenameTargetKind::Project, "ignored"}, "Neu"}));
    EXPECT_EQ(project["title"], "Neu");
    // The library keeps its own copy of the project title, which has to follow the one in the
    // project file.
    EXPECT_EQ(lib.library_query("SELECT title FROM projects WHERE id = '" + pid + "'"), "Neu");
    // Blank is allowed for a season and stored as empty text, unlike the project title refused
    // above.
    auto blank_season = expect_ok(commands::project_rename(*lib.state, {pid, {storage::RenameTargetKind::Season, s1}, "   "}));
    EXPECT_EQ(blank_season["seasons"][0]["title"], "");
    // An episode in the trash can still be renamed, and the new title shows in its trash entry.
    trash(d);
    auto trashed = expect_ok(commands::project_rename(*lib.state, {pid, {storage::RenameTargetKind::Episode, d}, "Im Müll"}));
    EXPECT_EQ(trashed["trash"][0]["title"], "Im Müll");
}

TEST_F(SeriesTest, AddSeasonAndEpisodeTakeTheNextSlots) {
    auto doc = *storage::deserialize_new_document(new_document("episode", "  Neue Folge "));
    // Sets number and position apart and leaves gaps. The new season gets number 4 and position 6,
    // each one more than its own highest value; counting the two seasons would give 3 and 2.
    lib.exec(pid, "UPDATE seasons SET number = 3, position = 5 WHERE id = '" + s2 + "'");
    auto added = expect_ok(commands::project_add_season(*lib.state, {pid, " Staffel ", "", doc}));
    ASSERT_EQ(added["seasons"].size(), 3u);
    EXPECT_EQ(added["seasons"][2]["number"], 4);
    EXPECT_EQ(added["seasons"][2]["title"], "Staffel");
    std::string s3 = added["seasons"][2]["id"];
    EXPECT_EQ(lib.query(pid, "SELECT position FROM seasons WHERE id = '" + s3 + "'"), "6");
    // A new season comes with its first episode, built from the document passed along, so the
    // document count rises from 4 to 5.
    EXPECT_EQ(added["seasons"][2]["episodes"].size(), 1u);
    EXPECT_EQ(added["seasons"][2]["episodes"][0]["number"], 1);
    EXPECT_EQ(added["documents"].size(), 5u);
    // The document's own title is trimmed on the way in as well.
    EXPECT_EQ(added["documents"][4]["title"], "Neue Folge");

    trash(d);  // season 2 has only trashed episodes: the new one is number 1 at position 0
    // The row of d still belongs to season 2. If it counted, the new episode would become number 2
    // at position 1.
    auto episode = expect_ok(commands::project_add_episode(*lib.state, {pid, s2, "Ersatz", doc}));
    EXPECT_EQ(episode["seasons"][1]["episodes"][0]["number"], 1);
    EXPECT_EQ(lib.query(pid, "SELECT position FROM episodes WHERE title = 'Ersatz'"), "0");

    struct Case { std::function<Result<ordered_json>()> run; std::string message; };
    // Has the form of an id but belongs to nothing, so it passes the id check and reaches the
    // lookup. The message repeats it as given, with its capital A.
    const std::string unknown = "01890000-0000-7000-8000-00000000000A";
    // Several cases pair two faults to fix the order of checks: the season id comes before the
    // project, the season title before the episode title, and the episode title before the
    // document's content.
    const Case cases[] = {
        {[&] { return commands::project_add_episode(*lib.state, {"???", "nope", "", doc}); }, "Ungültige ID: nope"},
        {[&] { return commands::project_add_episode(*lib.state, {pid, unknown, "", doc}); }, "Staffel " + unknown + " wurde nicht gefunden."},
        {[&] { return commands::project_add_episode(*lib.state, {pid, s1, std::string(201, 'e'), doc}); },
         "Der Episodentitel ist zu lang (höchstens 200 Zeichen)."},
        {[&] { return commands::project_add_season(*lib.state, {pid, std::string(201, 's'), std::string(201, 'e'), doc}); },
         "Der Staffeltitel ist zu lang (höchstens 200 Zeichen)."},
        {[&] {
             // Works on a copy, because `doc` is captured by reference and shared with the other
             // cases.
             auto bad = doc;
             bad.content_json = "{";
             return commands::project_add_season(*lib.state, {pid, "", std::string(201, 'e'), bad});
         }, "Der Episodentitel ist zu lang (höchstens 200 Zeichen)."},
    };
    for (const auto& c : cases) {
        auto r = c.run();
        ASSERT_FALSE(r.ok()) << c.message;
        EXPECT_EQ(r.error().message(), c.message);
    }
}

TEST_F(SeriesTest, AddEpisodeLogsTheProjectDocumentUpdateWithTheEpisodeOrNotAtAll) {
    // Goes through the JSON reader and not straight to the command, so the Base64 text is decoded
    // on the way. The update is then logged under the name "project".
    json input = {{"projectId", pid}, {"seasonId", s1}, {"title", "Aus der Datei"}, {"document", new_document("episode")},
                  {"projectDoc", "AQID"}};  // the bytes 01 02 03
    auto read = commands::read_add_episode_input(input);
    ASSERT_TRUE(read.ok());
    expect_ok(commands::project_add_episode(*lib.state, *read));
    EXPECT_EQ(lib.rows(pid, "SELECT doc_name, hex(data) FROM ydoc_updates"), (std::vector<std::string> {"project|010203"}));
    EXPECT_EQ(lib.query(pid, "SELECT COUNT(*) FROM episodes WHERE title = 'Aus der Datei'"), "1");

    // An episode refused leaves no update behind.
    json unknown_season = input;
    unknown_season["seasonId"] = "01890000-0000-7000-8000-00000000000A";
    // Valid Base64 for the bytes 04 05 06, so only the unknown season can be the reason for the
    // refusal. The count of 1 below is the update from the first call.
    unknown_season["projectDoc"] = "BAUG";
    EXPECT_FALSE(commands::project_add_episode(*lib.state, *commands::read_add_episode_input(unknown_season)).ok());
    EXPECT_EQ(lib.query(pid, "SELECT COUNT(*) FROM ydoc_updates"), "1");

    // Each case changes only `projectDoc` in an input that was accepted above. The number 3 isn't
    // text, and "AQI" lacks the padding that would make it four characters.
    for (json bad : {json(3), json("AQI"), json("")}) {
        json x = input;
        x["projectDoc"] = bad;
        EXPECT_FALSE(commands::read_add_episode_input(x).ok()) << bad.dump();
    }
    // Leaving the member out is allowed and means there is no update to log, which differs from a
    // malformed one.
    json plain = input;
    plain.erase("projectDoc");
    EXPECT_FALSE(commands::read_add_episode_input(plain)->project_doc.has_value());
}

// Blank titles are allowed for seasons and episodes, so the project's kind is the only thing wrong
// here. The counts show that neither a document nor a season was left behind.
TEST(AddSeason, FilmRefusesSeasonsAndKeepsItsFile) {
    test::TestLibrary lib;
    std::string pid = lib.create_film()["id"];
    auto r = commands::project_add_season(*lib.state, {pid, "", "", *storage::deserialize_new_document(new_document("episode"))});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), AppError::invalid_input("Staffeln gibt es nur in Serien."));
    EXPECT_EQ(lib.query(pid, "SELECT COUNT(*) FROM documents"), "1");
    EXPECT_EQ(lib.query(pid, "SELECT COUNT(*) FROM seasons"), "0");
}

TEST_F(SeriesTest, MoveFollowsTheWorkedExample) {
    std::int64_t before = std::stoll(lib.query(pid, "SELECT updated_at FROM episodes WHERE id = '" + a + "'"));
    // From a, b, c, taking c out and putting it at index 0 gives c, a, b. Positions count from 0
    // and numbers from 1, and both are rewritten without gaps.
    auto moved = expect_ok(move(c, s1, 0));
    EXPECT_EQ(episode_ids(moved["seasons"][0]), (std::vector<std::string> {c, a, b}));
    EXPECT_EQ(lib.rows(pid, "SELECT number, position FROM episodes WHERE season_id = '" + s1 + "' ORDER BY position"),
              (std::vector<std::string> {"1|0", "2|1", "3|2"}));
    // Across seasons, with an index beyond the end: only the moved row and the former season's
    // shifted rows change; D keeps its updated_at.
    lib.exec(pid, "UPDATE episodes SET updated_at = 1");
    // Index 7 is past the end of a season holding only d, so a lands behind it as number 2. In the
    // former season c stays at position 0 and keeps the marker, while b moves up from position 2
    // to 1 and gets a new time.
    auto across = expect_ok(move(a, s2, 7));
    EXPECT_EQ(episode_ids(across["seasons"][1]), (std::vector<std::string> {d, a}));
    EXPECT_EQ(episode_ids(across["seasons"][0]), (std::vector<std::string> {c, b}));
    EXPECT_EQ(lib.query(pid, "SELECT updated_at FROM episodes WHERE id = '" + d + "'"), "1");
    EXPECT_EQ(lib.query(pid, "SELECT updated_at FROM episodes WHERE id = '" + c + "'"), "1");
    EXPECT_NE(lib.query(pid, "SELECT updated_at FROM episodes WHERE id = '" + b + "'"), "1");
    EXPECT_GE(std::stoll(lib.query(pid, "SELECT updated_at FROM episodes WHERE id = '" + a + "'")), before);
    EXPECT_EQ(lib.rows(pid, "SELECT number FROM episodes WHERE season_id = '" + s2 + "' ORDER BY position"),
              (std::vector<std::string> {"1", "2"}));

    const std::string unknown = "01890000-0000-7000-8000-00000000000B";
    struct Case { std::string episode, season; std::string message; };
    // The order is episode id, season id, episode lookup, season lookup. With both ids unknown,
    // the episode is therefore the one reported.
    const Case cases[] = {
        {"x", "y", "Ungültige ID: x"},
        {a, "y", "Ungültige ID: y"},
        {unknown, unknown, "Die Folge wurde nicht gefunden."},
        {a, unknown, "Die Staffel wurde nicht gefunden."},
    };
    for (const auto& cs : cases) {
        auto r = move(cs.episode, cs.season, 0);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().message(), cs.message);
    }
    // An episode in the trash counts as not found for a move, though its row still exists.
    trash(b);
    EXPECT_EQ(move(b, s1, 0).error().message(), "Die Folge wurde nicht gefunden.");
}

TEST_F(SeriesTest, TrashRestoreAndDeleteFollowTheWorkedExample) {
    // Trashing takes b out of the season's list but leaves its own number and position in the row.
    // Its document leaves the answered list too, which drops from 4 to 3.
    auto t = trash(b);
    EXPECT_EQ(episode_ids(t["seasons"][0]), (std::vector<std::string> {a, c}));
    EXPECT_EQ(lib.query(pid, "SELECT number || '|' || position FROM episodes WHERE id = '" + b + "'"), "2|1");
    EXPECT_EQ(t["documents"].size(), 3u);
    // A restored episode doesn't return to its old place but goes to the end of its season. Its
    // number 3 follows a as 1 and c as 2.
    auto r = restore(b);
    EXPECT_EQ(episode_ids(r["seasons"][0]), (std::vector<std::string> {a, c, b}));
    EXPECT_EQ(r["seasons"][0]["episodes"][2]["number"], 3);
    EXPECT_EQ(r["documents"].size(), 4u);
    // A season may lose its last episode; the limit checked further down applies to the project as
    // a whole.
    auto td = trash(d);
    EXPECT_TRUE(td["seasons"][1]["episodes"].empty());
    trash(a);
    trash(c);
    // With d, a and c in the trash, b is the only episode left in either season, so it must stay.
    auto last = try_trash(b);
    ASSERT_FALSE(last.ok());
    EXPECT_EQ(last.error(), AppError::invalid_input("Die letzte Folge eines Projekts kann nicht in den Papierkorb."));
    // An episode already in the trash is reported as not found, and so is restoring one that isn't
    // in the trash.
    EXPECT_EQ(try_trash(a).error(), AppError::not_found("Die Folge wurde nicht gefunden."));
    EXPECT_EQ(commands::project_restore_episode(*lib.state, {pid, b}).error(), AppError::not_found("Die Folge wurde nicht gefunden."));

    test::LogCapture logs;
    // Read now, because the deletion below removes the row that holds it.
    std::string d_doc = doc_of(d);
    auto deleted = expect_ok(commands::project_delete_episode(*lib.state, {pid, d}));
    std::vector<std::string> trash_ids;
    for (auto& e : deleted["trash"]) trash_ids.push_back(e["id"]);
    // The latest to be trashed comes first: c went in after a.
    EXPECT_EQ(trash_ids, (std::vector<std::string> {c, a}));
    EXPECT_EQ(lib.query(pid, "SELECT COUNT(*) FROM documents WHERE id = '" + d_doc + "'"), "0");
    EXPECT_EQ(deleted["seasons"].size(), 2u);  // the season stays
    auto info = logs.starting_with("Backup vor endgültigem Löschen einer Folge angelegt: ");
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].level, LogLevel::Info);
    EXPECT_EQ(info[0].target, "app_lib::storage::project::structure");
    // The message ends with the backup's path, so cutting off the fixed beginning leaves the path
    // to check.
    std::filesystem::path backup = info[0].message.substr(std::string("Backup vor endgültigem Löschen einer Folge angelegt: ").size());
    EXPECT_EQ(backup.parent_path(), lib.state->paths.backups_dir);
    // The time in the file name equals the `updatedAt` the command answers, which ties the backup
    // to this very change.
    EXPECT_EQ(backup.filename().string(), pid + "-v7-" + std::to_string(deleted["updatedAt"].get<std::int64_t>()) + ".bak");
    // The backup still holds the deleted episode.
    auto copy = storage::open_connection(backup.string(), storage::open_read_write | storage::open_no_mutex);
    ASSERT_TRUE(copy.ok());
    EXPECT_EQ(*copy->query_int64("SELECT COUNT(*) FROM episodes WHERE id = '" + d + "'"), 1);
}

TEST_F(SeriesTest, DeleteOutsideTheTrashWritesNoBackup) {
    // An episode still in its season and an id that doesn't exist get the same answer.
    for (const std::string& id : {a, std::string("01890000-0000-7000-8000-00000000000C")}) {
        auto r = commands::project_delete_episode(*lib.state, {pid, id});
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), AppError::not_found("Die Folge liegt nicht im Papierkorb."));
    }
    // Not even the folder exists, so the trash check comes before the first step of the backup.
    EXPECT_FALSE(std::filesystem::exists(lib.state->paths.backups_dir));
    // Both ids are malformed, and the episode's is reported, so it's checked before the project.
    EXPECT_EQ(commands::project_delete_episode(*lib.state, {"nope", "x"}).error().message(), "Ungültige ID: x");
}

TEST_F(SeriesTest, DeleteTakesTheWholeDraftGroupButLeavesMembersOthersReferTo) {
    // A's screenplay gets two side drafts; then (as the cloud structure may) episode D is made
    // to show one of them. Deleting A for good takes A's screenplay and the other side draft,
    // and leaves the member D still refers to.
    std::string a_doc = doc_of(a);
    auto doc = *storage::deserialize_new_document(new_document("draft"));
    // The first draft turns the document into a group of two, with the new draft at index 1. The
    // second draft joins the same group, so it's found at index 2.
    auto one = expect_ok(commands::project_create_draft(*lib.state, {pid, a_doc, "Zwei", "Eins", doc, "AQID"}));
    auto two = expect_ok(commands::project_create_draft(*lib.state, {pid, a_doc, "Drei", "", doc, "AQID"}));
    std::string side1 = one["drafts"][1]["documentId"], side2 = two["drafts"][2]["documentId"];
    std::string d_doc = doc_of(d);
    // Points d at the side draft before deleting d's old document, so that no episode refers to it
    // when it goes. Of the two added updates, the comments of side2 should disappear with it,
    // while the name ending in "x" only begins like side2's and must survive a match on whole
    // names.
    lib.exec(pid, "UPDATE episodes SET document_id = '" + side1 + "' WHERE id = '" + d + "';"
                  "DELETE FROM documents WHERE id = '" + d_doc + "';"
                  "INSERT INTO ydoc_updates (doc_name, data, created_at) VALUES ('comments:" + side2 + "', x'00', 1),"
                  " ('document:" + side2 + "x', x'00', 1)");
    trash(a);
    auto deleted = expect_ok(commands::project_delete_episode(*lib.state, {pid, a}));
    EXPECT_EQ(lib.rows(pid, "SELECT id FROM documents WHERE id IN ('" + a_doc + "', '" + side1 + "', '" + side2 + "')"),
              (std::vector<std::string> {side1}));
    // Reads both tables at once. What remains is the content of the kept draft and the look-alike
    // name; nothing is left for a's document or for side2.
    EXPECT_EQ(lib.rows(pid, "SELECT doc_name FROM ydoc_state UNION ALL SELECT doc_name FROM ydoc_updates ORDER BY 1"),
              (std::vector<std::string> {"document:" + side1, "document:" + side2 + "x"}));
    EXPECT_EQ(deleted["seasons"][1]["episodes"][0]["documentId"], side1);
}

TEST_F(SeriesTest, FailedBackupDeletesNothing) {
    trash(d);
    // A plain file at this path keeps the backup folder from being created, so the command fails
    // before it reaches the deletion.
    test::write_file(lib.state->paths.backups_dir, "a file where the backups folder belongs");
    auto r = commands::project_delete_episode(*lib.state, {pid, d});
    ASSERT_FALSE(r.ok());
    // Only the beginning is compared, since the rest of the message is the detail of the failure.
    EXPECT_EQ(r.error().message().rfind("Dateisystem: ", 0), 0u) << r.error().message();
    EXPECT_EQ(lib.query(pid, "SELECT COUNT(*) FROM episodes WHERE id = '" + d + "'"), "1");
}

TEST_F(SeriesTest, BrokenProjectLockAnswersInternalAndTouchesNothing) {
    // The locked list is a temporary that ends with this statement, while `handle` is a copy that
    // stays. The command below therefore runs without the test holding the list.
    auto handle = (*state::lock_project_list(*lib.state))->at(pid);
    handle->connection.mark_broken();
    auto r = commands::project_trash_episode(*lib.state, {pid, a});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), AppError::internal("Projekt ist nach einem früheren Fehler gesperrt."));
    // The test's own query still reads the file, so it can confirm that no episode was marked as
    // trashed.
    EXPECT_EQ(lib.query(pid, "SELECT COUNT(*) FROM episodes WHERE trashed_at IS NOT NULL"), "0");
    // Unparseable ids are answered before the project is looked at.
    EXPECT_EQ(commands::project_trash_episode(*lib.state, {pid, "kaputt"}).error().message(), "Ungültige ID: kaputt");
}
