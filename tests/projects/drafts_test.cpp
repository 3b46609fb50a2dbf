// The draft commands on real project files.
#include <algorithm>

#include <gtest/gtest.h>

#include "commands/project.hpp"
#include "projects/library_fixture.hpp"

using namespace qh;
using nlohmann::ordered_json;
using test::expect_ok;
using test::new_document;

namespace {

// Each test starts from a fresh library holding one film. The helpers fix the project and the
// document body, so a test names only what it varies.
class FilmDrafts : public ::testing::Test {
protected:
    // The two ids are read from the creation answer. main_doc is the film's primary document,
    // which has no row in drafts until a first draft is made from it.
    void SetUp() override {
        auto film = lib.create_film("Film");
        pid = film["id"];
        main_doc = film["primaryDocumentId"];
    }
    // Hands back the Result unopened, so a test can either unwrap it with expect_ok or read the
    // refusal. The default state is valid base64 for three bytes, which the first test reads back
    // from ydoc_state as hex 010203.
    Result<ordered_json> create(const std::string& source, const std::string& name, const std::string& source_name,
                                const std::string& state = "AQID") {
        return commands::project_create_draft(*lib.state, {pid, source, name, source_name, doc, state});
    }
    // Keeps the order of the answer, so comparing with a vector checks the order of the drafts as
    // well as their ids.
    std::vector<std::string> draft_ids(const ordered_json& s) {
        std::vector<std::string> out;
        for (auto& d : s["drafts"]) out.push_back(d["documentId"]);
        return out;
    }

    test::TestLibrary lib;
    std::string pid, main_doc;
    // The padded title is deliberate: the drafts list has to show it as "Fassung B", without the
    // outer spaces. Tests that need a broken document copy this one and leave it valid.
    storage::NewDocument doc = *storage::deserialize_new_document(new_document("draft", " Fassung B "));
};

}  // namespace

// One create call has to answer two drafts here, because the source was not yet registered and
// needs a row of its own. Both names are passed with outer spaces and come back trimmed.
TEST_F(FilmDrafts, FirstDraftRegistersTheSourceThenTheSideDraft) {
    auto s = expect_ok(create(main_doc, "  Zweitfassung ", " Entwurf 1 "));
    // Stops the test on a wrong count, since the lines below index into the array.
    ASSERT_EQ(s["drafts"].size(), 2u);
    EXPECT_EQ(s["drafts"][0]["documentId"], main_doc);
    // The source is its own anchor. Every later member of the group carries this same id,
    // whichever draft it was made from.
    EXPECT_EQ(s["drafts"][0]["anchorId"], main_doc);
    EXPECT_EQ(s["drafts"][0]["name"], "Entwurf 1");
    EXPECT_EQ(s["drafts"][1]["anchorId"], main_doc);
    EXPECT_EQ(s["drafts"][1]["name"], "Zweitfassung");
    EXPECT_EQ(s["drafts"][1]["title"], "Fassung B");
    // Both rows carry one creation time, so createdAt cannot tell them apart, yet the source still
    // has to come first.
    EXPECT_EQ(s["drafts"][0]["createdAt"], s["drafts"][1]["createdAt"]);
    EXPECT_EQ(s["documents"].size(), 1u);  // the side draft is only in drafts
    std::string side = s["drafts"][1]["documentId"];
    // The state is stored decoded, under the document id with the prefix "document:".
    EXPECT_EQ(lib.query(pid, "SELECT hex(state) FROM ydoc_state WHERE doc_name = 'document:" + side + "'"), "010203");
    // A second draft from the side draft joins the same group; sourceName is not looked at.
    auto s2 = expect_ok(create(side, "Dritte", ""));
    // Three and not four: the side draft is already registered, so no row is added for the source.
    // The empty source name, which the first call would have refused, passes for the same reason.
    EXPECT_EQ(s2["drafts"].size(), 3u);
    // The anchor is the group's, not the side draft the new one was made from.
    EXPECT_EQ(s2["drafts"][2]["anchorId"], main_doc);
}

// Several cases carry more than one bad argument, and the expected message shows which check comes
// first. Reordering the checks in the command therefore fails here even if each check still works.
TEST_F(FilmDrafts, CreateChecksInOrderAndStoresNothingOnRefusal) {
    // Well formed but belonging to no document, so it gets past the id check and fails at the
    // lookup.
    const std::string unknown = "01890000-0000-7000-8000-00000000000D";
    auto bad_doc = doc;
    bad_doc.content_version = 0;
    // The call is wrapped in a function so that it runs inside the loop, one case after the other,
    // and not while the table is built.
    struct Case { std::function<Result<ordered_json>()> run; std::string message; };
    // With "bad" and "quelle" both invalid, the source id is the one reported. A blank name wins
    // over version 0 and the state "!", and with a good name the version wins over the state. The
    // id in braces is answered as not found, not as invalid. The last case has a blank source
    // name, which counts because main_doc is not registered yet.
    const Case cases[] = {
        {[&] { return commands::project_create_draft(*lib.state, {"bad", "quelle", "n", "s", doc, "AQID"}); }, "Ungültige ID: quelle"},
        {[&] { return commands::project_create_draft(*lib.state, {pid, main_doc, " ", "s", bad_doc, "!"}); },
         "Der Name des Entwurfs darf nicht leer sein."},
        {[&] { return create(main_doc, std::string(201, 'n'), "s"); },
         "Der Name des Entwurfs ist zu lang (höchstens 200 Zeichen)."},
        {[&] { return commands::project_create_draft(*lib.state, {pid, main_doc, "n", "s", bad_doc, "!"}); }, "Ungültige Inhaltsversion."},
        {[&] { return create(main_doc, "n", "s", ""); }, "Der Dokumentstand ist leer."},
        {[&] { return create(main_doc, "n", "s", "not base64!"); }, "Der Dokumentstand ist nicht gültig kodiert."},
        {[&] { return create(unknown, "n", "s"); }, "Das Drehbuch wurde nicht gefunden."},
        {[&] { return create("{" + main_doc + "}", "n", "s"); }, "Das Drehbuch wurde nicht gefunden."},
        {[&] { return create(main_doc, "n", " \n "); }, "Der Name des Entwurfs darf nicht leer sein."},
    };
    for (const auto& c : cases) {
        auto r = c.run();
        // Must stop the test on success, because the next line reads the error.
        ASSERT_FALSE(r.ok()) << c.message;
        EXPECT_EQ(r.error().message(), c.message);
    }
    // Counted once after all the cases, so a single refusal that left a row behind would show. The
    // one document is the film's own, and it has no ydoc_state row.
    EXPECT_EQ(lib.query(pid, "SELECT COUNT(*) FROM drafts"), "0");
    EXPECT_EQ(lib.query(pid, "SELECT COUNT(*) FROM documents"), "1");
    EXPECT_EQ(lib.query(pid, "SELECT COUNT(*) FROM ydoc_state"), "0");
}

// A draft's name and its document's title are separate values: renaming trims and replaces the
// first and leaves "Fassung B" alone.
TEST_F(FilmDrafts, RenameChangesOnlyTheName) {
    auto s = expect_ok(create(main_doc, "Zweit", "Eins"));
    std::string side = s["drafts"][1]["documentId"];
    auto r = expect_ok(commands::project_rename_draft(*lib.state, {pid, side, "  Neu  "}));
    EXPECT_EQ(r["drafts"][1]["name"], "Neu");
    EXPECT_EQ(r["drafts"][1]["title"], "Fassung B");
    // Comparing the whole error checks its kind together with its text.
    EXPECT_EQ(commands::project_rename_draft(*lib.state, {pid, "01890000-0000-7000-8000-00000000000E", "x"}).error(),
              AppError::not_found("Der Entwurf wurde nicht gefunden."));
    EXPECT_EQ(commands::project_rename_draft(*lib.state, {pid, side, ""}).error().message(),
              "Der Name des Entwurfs darf nicht leer sein.");
}

// After promotion the film points at the side draft, which takes over the title "Film" in place of
// its own "Fassung B". The group keeps its members, their order and its anchor.
TEST_F(FilmDrafts, PromoteSwapsTheFilmsDocumentAndCopiesTheTitle) {
    auto s = expect_ok(create(main_doc, "Zweit", "Eins"));
    std::string side = s["drafts"][1]["documentId"];
    auto p = expect_ok(commands::project_promote_draft(*lib.state, {pid, side}));
    EXPECT_EQ(p["primaryDocumentId"], side);
    // The count stays at one because the two documents change places: the promoted one is listed
    // now, and the former main has become a side draft.
    EXPECT_EQ(p["documents"].size(), 1u);
    EXPECT_EQ(p["documents"][0]["id"], side);
    EXPECT_EQ(p["documents"][0]["title"], "Film");
    EXPECT_EQ(draft_ids(p), (std::vector<std::string> {main_doc, side}));
    // Promoting the main draft writes nothing, not even updated_at.
    std::string updated = lib.query(pid, "SELECT updated_at FROM project");
    // A marker value: if promoting the current main wrote a new time, the answer below would no
    // longer show 5.
    lib.exec(pid, "UPDATE project SET updated_at = 5");
    auto again = expect_ok(commands::project_promote_draft(*lib.state, {pid, side}));
    EXPECT_EQ(again["updatedAt"], 5);
    EXPECT_EQ(commands::project_promote_draft(*lib.state, {pid, "01890000-0000-7000-8000-00000000000F"}).error(),
              AppError::not_found("Der Entwurf wurde nicht gefunden."));
    // The demoted anchor can be deleted; the group holds together by its anchor id.
    auto deleted = expect_ok(commands::project_delete_draft(*lib.state, {pid, main_doc}));
    // Only the promoted draft is left, and its anchor id still names the document just deleted.
    // Code that follows anchorId must not expect to find a document behind it.
    EXPECT_EQ(draft_ids(deleted), (std::vector<std::string> {side}));
    EXPECT_EQ(deleted["drafts"][0]["anchorId"], main_doc);
}

TEST_F(FilmDrafts, DeleteBacksUpSideDraftsAndRefusesTheMain) {
    test::LogCapture logs;
    // Before any draft exists the film's document has no row in drafts, so the answer is "not
    // found". The refusal for a main draft can only be reached once the create call below has
    // registered it.
    EXPECT_EQ(commands::project_delete_draft(*lib.state, {pid, main_doc}).error(),
              AppError::not_found("Der Entwurf wurde nicht gefunden."));
    auto s = expect_ok(create(main_doc, "Zweit", "Eins"));
    std::string side = s["drafts"][1]["documentId"];
    EXPECT_EQ(commands::project_delete_draft(*lib.state, {pid, main_doc}).error(),
              AppError::invalid_input("Der Hauptentwurf kann nicht gelöscht werden."));
    // Neither refusal may leave a backup, so the folder does not even exist yet. This has to be
    // checked before the successful delete, which creates it.
    EXPECT_FALSE(std::filesystem::exists(lib.state->paths.backups_dir));

    auto d = expect_ok(commands::project_delete_draft(*lib.state, {pid, side}));
    EXPECT_EQ(draft_ids(d), (std::vector<std::string> {main_doc}));  // a group of one lives on
    // The side draft's stored state goes with it. The source never had one, so the table ends up
    // empty.
    EXPECT_EQ(lib.query(pid, "SELECT COUNT(*) FROM ydoc_state"), "0");
    auto info = logs.starting_with("Backup vor dem Löschen eines Entwurfs angelegt: ");
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].target, "app_lib::storage::project::drafts");
    // A default-constructed directory_iterator is the end marker, so the distance is the number of
    // entries in the folder: one backup for one delete.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(lib.state->paths.backups_dir),
                            std::filesystem::directory_iterator()), 1);
}

// In a series an episode holds the screenplay, so promotion has to change the episode's document
// id. That must also work while the episode is in the trash, or restoring it would bring back the
// wrong draft.
TEST(SeriesDrafts, PromoteRewritesATrashedEpisodeAndRefusesAGroupOfTwoScreenplays) {
    test::TestLibrary lib;
    // One season with two episodes. The first gets the drafts, the second supplies the conflicting
    // screenplay later.
    auto series = lib.create_series({2});
    std::string pid = series["id"];
    std::string e1 = series["seasons"][0]["episodes"][0]["id"], e2 = series["seasons"][0]["episodes"][1]["id"];
    std::string doc1 = series["seasons"][0]["episodes"][0]["documentId"];
    std::string doc2 = series["seasons"][0]["episodes"][1]["documentId"];
    auto doc = *storage::deserialize_new_document(new_document("draft"));
    auto s = expect_ok(commands::project_create_draft(*lib.state, {pid, doc1, "B", "A", doc, "AQID"}));
    std::string side = s["drafts"][1]["documentId"];
    expect_ok(commands::project_trash_episode(*lib.state, {pid, e1}));
    auto p = expect_ok(commands::project_promote_draft(*lib.state, {pid, side}));
    // The trash entry names the promoted draft, although the episode was trashed before the
    // promotion.
    EXPECT_EQ(p["trash"][0]["documentId"], side);

    // Episode 2's screenplay joins the same group (as a cloud structure may write it): two
    // members are referred to, and promoting the referred one that is not main is refused
    // clearly instead of breaking the one-document-per-episode rule.
    lib.exec(pid, "INSERT INTO drafts VALUES ('" + doc2 + "', '" + doc1 + "', 'C', 99999999999999)");
    auto refused = commands::project_promote_draft(*lib.state, {pid, doc2});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind(), ErrorKind::InvalidInput);
    // The refusal leaves episode 2 with its own screenplay.
    EXPECT_EQ(lib.query(pid, "SELECT document_id FROM episodes WHERE id = '" + e2 + "'"), doc2);
    // Main promoted onto itself is still a no-op.
    EXPECT_TRUE(commands::project_promote_draft(*lib.state, {pid, side}).ok());
    // A group whose members nobody refers to any more.
    const std::string lone = "01890000-0000-7000-8000-000000000011";
    // The document and its draft row exist, but no episode holds it and its anchor "gone" matches
    // no document, so there is nothing to promote it into.
    lib.exec(pid, "INSERT INTO documents (id, kind, title, content_json, content_version, created_at, updated_at) VALUES "
                  "('" + lone + "', 'screenplay', 'L', '{}', 1, 1, 1); INSERT INTO drafts VALUES ('" + lone +
                  "', 'gone', 'L', 1)");
    EXPECT_EQ(commands::project_promote_draft(*lib.state, {pid, "01890000-0000-7000-8000-000000000011"}).error(),
              AppError::invalid_input("Der Entwurf gehört zu keinem Drehbuch mehr."));
}

// The structure lists every document but the screenplays of trashed episodes and the side
// drafts (drafts no episode holds, unless primary): the same rows as this rule in SQL.
TEST(SeriesDrafts, TheListedDocumentsLeaveOutTrashedEpisodesAndSideDraftsOnly) {
    test::TestLibrary lib;
    auto series = lib.create_series({3});
    std::string pid = series["id"];
    // Reads one field of an episode in the first season; i counts from zero.
    auto episode = [&](int i, const char* key) -> std::string { return series["seasons"][0]["episodes"][i][key]; };
    auto doc = *storage::deserialize_new_document(new_document("draft"));
    auto first = expect_ok(commands::project_create_draft(*lib.state, {pid, episode(0, "documentId"), "B", "A", doc, "AQID"}));
    auto second = expect_ok(commands::project_create_draft(*lib.state, {pid, episode(1, "documentId"), "B", "A", doc, "AQID"}));
    // Relies on a new draft being appended last in the answer.
    const std::string side_of_second = second["drafts"].back()["documentId"];
    expect_ok(commands::project_trash_episode(*lib.state, {pid, episode(2, "id")}));
    // An episode whose season row is gone, its screenplay also registered as a draft; a side
    // draft that is the primary document.
    const std::string orphan = "01890000-0000-7000-8000-000000000021";
    lib.exec(pid, "PRAGMA foreign_keys = OFF; INSERT INTO documents (id, kind, title, content_json, content_version, "
                  "created_at, updated_at) VALUES ('" + orphan + "', 'screenplay', 'O', '{}', 1, 5, 5); INSERT INTO episodes (id, season_id, number, title, "
                      "document_id, position, created_at, updated_at) VALUES ('01890000-0000-7000-8000-000000000022', "
                      "'gone', 1, 'O', '" + orphan + "', 9, 5, 5); INSERT INTO drafts VALUES ('" + orphan + "', '" + orphan +
                      "', 'O', 5); UPDATE project SET primary_document_id = '" + side_of_second + "'");

    // The rows above were written through another connection, so the answer has to reflect the
    // file as it is now.
    auto opened = expect_ok(commands::project_open(*lib.state, pid));
    std::vector<std::string> listed;
    for (const auto& d : opened["documents"]) listed.push_back(d["id"]);
    // The IS NOT NULL matters: in SQL, NOT IN over a set containing NULL is never true. With a
    // project that has no primary document, the inner query would then find no side drafts, and
    // all of them would count as listed.
    const auto expected = lib.rows(
        pid,
        "SELECT id FROM documents WHERE id NOT IN (SELECT document_id FROM episodes WHERE trashed_at IS NOT NULL) AND id "
        "NOT IN (SELECT document_id FROM drafts WHERE document_id NOT IN (SELECT document_id FROM episodes) AND "
        "document_id NOT IN (SELECT primary_document_id FROM project WHERE primary_document_id IS NOT NULL)) ORDER BY "
        "created_at, rowid");
    // Compares the order too: creation time first, then rowid for equal times.
    EXPECT_EQ(listed, expected);
    // Two live screenplays, the orphan's and the primary side draft; not the trashed one nor the first side draft.
    ASSERT_EQ(listed.size(), 4u);
    // Six documents exist: three episode screenplays, two side drafts and the orphan. The trashed
    // screenplay and the first side draft drop out, which leaves four.
    EXPECT_EQ(std::count(listed.begin(), listed.end(), side_of_second), 1);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), orphan), 1);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), episode(2, "documentId")), 0);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), first["drafts"].back()["documentId"].get<std::string>()), 0);
}
