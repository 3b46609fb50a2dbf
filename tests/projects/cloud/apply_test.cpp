/*
 * Tests how a project structure from the cloud is written into a project file. The first group
 * calls apply_cloud_structure inside a transaction of its own and compares rows and the count of
 * changes; the second goes through apply_structure_in_file, which also checks the request, makes a
 * backup before deletions and undoes a failed apply. Inputs are built as JSON and read by the real
 * deserializers. Most results are read with sqlite_cli by path instead of over the test's
 * connection, so they show what was committed.
 */
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "projects/cloud/cloud_file.hpp"
#include "storage/backup.hpp"
#include "storage/project/cloud/apply.hpp"
#include "storage/sqlite_cli.hpp"
#include "support/log_capture.hpp"

using namespace qh;
using namespace qh::storage::cloud;
using nlohmann::ordered_json;
using test::doc_id;
using test::episode_id;
using test::season_id;

namespace {

// One fixed time for the applies and backups. The fixture rows carry small times such as 10 and
// 20, so a row that was stamped stands out.
constexpr std::int64_t now = 1'800'000'000'000;
// Log targets are part of what is checked: skipped drafts are reported under their own target,
// documents, seasons and episodes under this one.
constexpr const char* cloud_target = "app_lib::storage::project::cloud";
constexpr const char* drafts_target = "app_lib::storage::project::drafts";

// Goes through text because the deserializer takes the library's default json type, not
// ordered_json. A structure that cannot be read throws, so a mistake in a test's input ends that
// test instead of looking like a refusal.
CloudStructure structure_of(const ordered_json& value) {
    auto s = deserialize_cloud_structure_value(nlohmann::json::parse(value.dump()));
    if (!s.ok()) throw std::runtime_error(s.error().message());
    return std::move(s).value();
}

std::vector<IncomingDocument> incoming_of(const ordered_json& value) {
    auto list = deserialize_incoming_documents_value(nlohmann::json::parse(value.dump()));
    if (!list.ok()) throw std::runtime_error(list.error().message());
    return std::move(list).value();
}

// Applies inside a transaction and commits, as the command does; answers the count.
std::uint64_t apply(test::CloudFile& file, const CloudStructure& s, const std::vector<IncomingDocument>& documents = {}) {
    // Same order as the parameters need: the checked documents come first, as
    // apply_cloud_structure takes the map made from them and not the list.
    auto map = check_incoming_documents(documents);
    EXPECT_TRUE(map.ok()) << map.error().message();
    auto tx = storage::Transaction::begin(file.conn);
    EXPECT_TRUE(tx.ok());
    auto count = apply_cloud_structure(file.conn, s, *map, now);
    EXPECT_TRUE(count.ok()) << count.error().message();
    EXPECT_TRUE(tx->commit().ok());
    return count.ok() ? *count : 0;
}

ordered_json document_entry(const std::string& id, const std::string& title, bool deleted = false) {
    return {{"id", id}, {"title", title}, {"deleted", deleted}};
}

}  // namespace

TEST(ApplyStructure, BuildsANewSeriesFromTheIncomingContent) {
    test::CloudFile file;
    // A leftover update under the name of a document about to be created. It must be gone
    // afterwards, or it would be added to the new state.
    file.exec("INSERT INTO ydoc_updates (doc_name, data, created_at) VALUES ('document:" + doc_id(1) + "', x'0909', 1)");
    ordered_json s = test::cloud_series_structure(1, 2, "  Serie  ");
    s["logline"] = " Zwei Folgen ";
    ordered_json documents = test::incoming_documents_for(s, "AQIDBA==");
    // Counts 6 changes: the project, two documents, one season and two episodes.
    EXPECT_EQ(apply(file, structure_of(s), incoming_of(documents)), 1u + 2 + 1 + 2);

    auto rows = test::sqlite_cli_json(file.path,
                                      "SELECT id, title, content_json, content_version, revision, summary_json, created_at, "
                                      "updated_at FROM documents ORDER BY id;");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["id"], doc_id(0));
    EXPECT_EQ(rows[1]["id"], doc_id(1));
    EXPECT_EQ(rows[1]["title"], "Folge 1.2");
    EXPECT_EQ(rows[1]["content_json"], documents[1]["contentJson"]);
    EXPECT_EQ(rows[1]["content_version"], 1);
    // A created document starts at revision 1, with its summary worked out from the incoming
    // content and both times set to now.
    EXPECT_EQ(rows[1]["revision"], 1);
    EXPECT_EQ(rows[1]["summary_json"], R"({"sceneCount":1,"wordCount":4,"pageEstimate":0.125,"characterCount":15})");
    EXPECT_EQ(rows[1]["created_at"], now);
    EXPECT_EQ(rows[1]["updated_at"], now);
    // The base64 text of the incoming state is stored as its four decoded bytes, under the name
    // "document:" plus the id.
    EXPECT_EQ(test::sqlite_cli(file.path, "SELECT doc_name, hex(state), updated_at FROM ydoc_state ORDER BY doc_name;"),
              "document:" + doc_id(0) + "|01020304|" + std::to_string(now) + "\ndocument:" + doc_id(1) + "|01020304|" +
                  std::to_string(now) + "\n");
    EXPECT_EQ(test::sqlite_cli(file.path, "SELECT count(*) FROM ydoc_updates;"), "0\n");
    // The blanks around title and logline were trimmed before storing.
    EXPECT_EQ(test::sqlite_cli(file.path, "SELECT title, logline FROM project;"), "Serie|Zwei Folgen\n");
    EXPECT_EQ(test::sqlite_cli(file.path, "SELECT id, number, title, position FROM seasons;"),
              season_id(0) + "|1|Staffel 1|0\n");
    // Numbers count from 1 and positions from 0; the last column is 1 because neither episode is
    // in the trash.
    EXPECT_EQ(test::sqlite_cli(file.path,
                               "SELECT id, season_id, number, document_id, position, trashed_at IS NULL FROM episodes ORDER BY id;"),
              episode_id(0) + "|" + season_id(0) + "|1|" + doc_id(0) + "|0|1\n" + episode_id(1) + "|" + season_id(0) +
                  "|2|" + doc_id(1) + "|1|1\n");

    // The same structure again changes nothing.
    EXPECT_EQ(apply(file, structure_of(s), incoming_of(documents)), 0u);
}

TEST(ApplyStructure, RenamesWithoutTouchingContentAndKeepsWhatItDoesNotList) {
    test::CloudFile file;
    file.document(doc_id(1), "Alt");
    file.document(doc_id(2), "Nur hier");
    file.exec("INSERT INTO ydoc_state (doc_name, state, updated_at) VALUES ('document:" + doc_id(1) + "', x'AA', 3)");
    ordered_json s = test::cloud_series_structure(0, 0);
    // Document 1 is held and gets renamed. Document 9 is neither held nor sent with content, so it
    // cannot be created.
    s["documents"] = {document_entry(doc_id(1), " Neu "), document_entry(doc_id(9), "Ohne Inhalt")};
    // Content for a held document and for an id the structure does not name is ignored.
    ordered_json documents = {test::incoming_document(doc_id(1), "AQ=="), test::incoming_document(doc_id(7), "AQ==")};
    // Only the rename counts.
    EXPECT_EQ(apply(file, structure_of(s), incoming_of(documents)), 1u);
    // The rename leaves content, revision 3 and time 20 alone. Document 2 stays although the
    // structure does not list it: absence is not a deletion.
    EXPECT_EQ(test::sqlite_cli(file.path, "SELECT id, title, content_json, revision, updated_at FROM documents ORDER BY id;"),
              doc_id(1) + "|Neu|{}|3|20\n" + doc_id(2) + "|Nur hier|{}|3|20\n");
    // The held state AA survives although a state for this document was sent along.
    EXPECT_EQ(test::sqlite_cli(file.path, "SELECT doc_name, hex(state), updated_at FROM ydoc_state;"),
              "document:" + doc_id(1) + "|AA|3\n");
}

TEST(ApplyStructure, DraftsSeasonsEpisodesAndThePrimaryDocument) {
    test::CloudFile file("feature");
    file.document(doc_id(1));
    file.document(doc_id(2));
    file.draft(doc_id(1), doc_id(1), "Haupt", 5);
    file.season(season_id(1), 1, 0);
    file.document(doc_id(3));
    // The last argument puts the episode in the trash, at time 1111.
    file.episode(episode_id(1), season_id(1), 1, doc_id(3), 0, 1111);
    ordered_json s = test::cloud_film_structure();
    s["primaryDocumentId"] = doc_id(1);
    s["documents"] = {document_entry(doc_id(1), "Drehbuch"), document_entry(doc_id(2), "Drehbuch"),
                      document_entry(doc_id(3), "Drehbuch")};
    // Season 1 exists and is updated, season 2 is new. The episode below refers to season 2, so
    // seasons have to be in place before episodes.
    s["seasons"] = {{{"id", season_id(1)}, {"number", 1}, {"title", " Eins "}, {"position", 0}},
                    {{"id", season_id(2)}, {"number", 2}, {"title", "Zwei"}, {"position", 1}}};
    // The trashed episode comes back out of the trash, moved to season 2.
    s["episodes"] = {{{"id", episode_id(1)}, {"seasonId", season_id(2)}, {"number", 1}, {"title", "Folge"},
                      {"documentId", doc_id(3)}, {"position", 0}}};
    // One new draft, one rename, and one for a document the file does not hold, which is left out.
    // The new draft stands before its anchor's own entry, so the list order must not matter.
    s["drafts"] = {{{"documentId", doc_id(2)}, {"anchorId", doc_id(1)}, {"name", "  Zweite Fassung "}},
                   {{"documentId", doc_id(1)}, {"anchorId", doc_id(1)}, {"name", "Hauptfassung"}},
                   {{"documentId", doc_id(9)}, {"anchorId", doc_id(1)}, {"name", "fehlt"}}};
    // Makes document 2 the main draft of anchor 1, which is why the primary slot ends on 2
    // although primaryDocumentId says 1.
    s["mainDrafts"] = {{{"anchorId", doc_id(1)}, {"documentId", doc_id(2)}}};
    // The primary slot stands on the anchor (own draft row) and follows the main draft.
    file.exec("UPDATE project SET primary_document_id = '" + doc_id(1) + "'");
    std::uint64_t count = apply(file, structure_of(s));
    // The renamed draft keeps its creation time 5; only the new one gets now.
    EXPECT_EQ(test::sqlite_cli(file.path, "SELECT document_id, anchor_id, name, created_at FROM drafts ORDER BY document_id;"),
              doc_id(1) + "|" + doc_id(1) + "|Hauptfassung|5\n" + doc_id(2) + "|" + doc_id(1) + "|Zweite Fassung|" +
                  std::to_string(now) + "\n");
    EXPECT_EQ(test::sqlite_cli(file.path, "SELECT id, number, title, position, updated_at FROM seasons ORDER BY id;"),
              season_id(1) + "|1|Eins|0|" + std::to_string(now) + "\n" + season_id(2) + "|2|Zwei|1|" + std::to_string(now) + "\n");
    EXPECT_EQ(test::sqlite_cli(file.path, "SELECT season_id, trashed_at IS NULL, document_id FROM episodes;"),
              season_id(2) + "|1|" + doc_id(3) + "\n");
    EXPECT_EQ(test::sqlite_cli(file.path, "SELECT primary_document_id FROM project;"), doc_id(2) + "\n");
    // project unchanged (title "Film" differs from "Serie"), two drafts, two seasons, one episode, the primary.
    EXPECT_EQ(count, 1u + 2 + 2 + 1 + 1);

    // A primary document the file does not hold leaves the slot as it is.
    s["primaryDocumentId"] = doc_id(8);
    // Removed so that the unknown primary document is the one thing left that could move the slot.
    // The count of 0 also shows that the rest of the structure was already applied in full.
    s.erase("mainDrafts");
    EXPECT_EQ(apply(file, structure_of(s)), 0u);
    EXPECT_EQ(file.text("SELECT primary_document_id FROM project"), doc_id(2));
}

TEST(ApplyStructure, InvalidItemsAreSkippedWithAWarning) {
    test::CloudFile file;
    // Longer than the 64 characters that the expected warning shows of it, so the message must be
    // clipped.
    const std::string long_id = std::string(70, 'i');
    const std::string long_title(201, 'x');
    const std::string upper = "0190A5D2-7C1E-7B3A-9F00-1234567890AB";
    file.document(doc_id(5));
    file.document(doc_id(6));
    file.season(season_id(1), 1, 0);
    file.episode(episode_id(5), season_id(1), 1, doc_id(5), 0);
    ordered_json s = test::cloud_series_structure(0, 0);
    // The titles of 201 and 200 characters lie on both sides of the limit. The last two entries
    // have empty titles, for which no warning is expected.
    s["documents"] = {document_entry(upper, "A"), document_entry(doc_id(1), long_title), document_entry(doc_id(2), std::string(200, 'y')),
                      document_entry(doc_id(5), ""), document_entry(doc_id(6), "")};
    s["seasons"] = {{{"id", long_id}, {"number", 1}, {"title", "S"}, {"position", 0}},
                    {{"id", season_id(2)}, {"number", 2}, {"title", long_title}, {"position", 1}}};
    s["episodes"] = {
        {{"id", "e"}, {"seasonId", season_id(1)}, {"number", 1}, {"title", "F"}, {"documentId", doc_id(5)}, {"position", 0}},
        // Its document already belongs to episode 5.
        {{"id", episode_id(6)}, {"seasonId", season_id(1)}, {"number", 2}, {"title", "F"}, {"documentId", doc_id(5)}, {"position", 1}},
        // Missing prerequisites: no such season, no such document. Silent.
        {{"id", episode_id(7)}, {"seasonId", season_id(9)}, {"number", 3}, {"title", "F"}, {"documentId", doc_id(6)}, {"position", 2}},
        {{"id", episode_id(8)}, {"seasonId", season_id(1)}, {"number", 4}, {"title", "F"}, {"documentId", doc_id(9)}, {"position", 3}},
    };
    // A bad anchor id and a bad document id each give a warning, while the third draft only lacks
    // its document and is passed over silently.
    s["drafts"] = {{{"documentId", doc_id(6)}, {"anchorId", "anker"}, {"name", "N"}},
                   {{"documentId", "entwurf"}, {"anchorId", doc_id(6)}, {"name", "N"}},
                   {{"documentId", doc_id(7)}, {"anchorId", doc_id(6)}, {"name", "fehlt"}}};
    test::LogCapture log;
    // Content is sent for document 2 alone. The two invalid documents are still reported, so their
    // entries are judged even when there is nothing to create them from.
    ordered_json documents = {test::incoming_document(doc_id(2))};
    apply(file, structure_of(s), incoming_of(documents));

    std::vector<std::pair<std::string, std::string>> warnings;
    for (const auto& r : log.records())
        if (r.level == LogLevel::Warn) warnings.emplace_back(r.target, r.message);
    const std::string skipped = " aus der Cloud übersprungen: ungültige Angaben";
    // The order is that of the apply: documents, drafts, seasons, episodes. A draft is named by
    // its document id even where the anchor is the invalid part.
    EXPECT_EQ(warnings, (std::vector<std::pair<std::string, std::string>> {
                            // Documents in byte-wise id order.
                            {cloud_target, "Drehbuch " + doc_id(1) + skipped},
                            {cloud_target, "Drehbuch " + upper + skipped},
                            {drafts_target, "Entwurf " + doc_id(6) + skipped},
                            {drafts_target, "Entwurf entwurf" + skipped},
                            {cloud_target, "Staffel " + std::string(64, 'i') + skipped},
                            {cloud_target, "Staffel " + season_id(2) + skipped},
                            {cloud_target, "Folge e" + skipped},
                            {cloud_target, "Folge " + episode_id(6) + skipped},
                        }));
    // A title of exactly 200 characters is taken.
    EXPECT_EQ(file.count("SELECT length(title) FROM documents WHERE id = '" + doc_id(2) + "'"), 200);
    // Only the episode from the setup remains, so none of the four incoming ones was written.
    EXPECT_EQ(file.count("SELECT count(*) FROM episodes"), 1);
    EXPECT_EQ(file.count("SELECT count(*) FROM drafts"), 0);
}

TEST(ApplyStructure, DeletionsTakeTheirGroupButNeverALiveDocument) {
    test::CloudFile file;
    file.season(season_id(1), 1, 0);
    for (std::uint32_t n = 1; n <= 5; ++n) file.document(doc_id(n));
    // Episode 1's group: its anchor 1 and the drafts 2 and 3; episode 4 uses document 4.
    file.draft(doc_id(1), doc_id(1), "Haupt", 1);
    file.draft(doc_id(2), doc_id(1), "Zwei", 2);
    file.draft(doc_id(3), doc_id(1), "Drei", 3);
    file.episode(episode_id(1), season_id(1), 1, doc_id(1), 0);
    file.episode(episode_id(4), season_id(1), 2, doc_id(4), 1);
    // A state for draft 2, which is deleted only as part of its group; it must go together with
    // the document.
    file.exec("INSERT INTO ydoc_state (doc_name, state, updated_at) VALUES ('document:" + doc_id(2) + "', x'01', 1)");
    ordered_json s = test::cloud_series_structure(0, 0);
    s["seasons"] = {{{"id", season_id(1)}, {"number", 1}, {"title", "Staffel"}, {"position", 0}}};
    // Document 3 is listed as live, which protects it from the deletion of its group. Document 5
    // is deleted directly, and document 9 is not held, so its deletion does nothing.
    s["documents"] = {document_entry(doc_id(3), "Drehbuch"), document_entry(doc_id(5), "Drehbuch", true),
                      document_entry(doc_id(9), "fehlt", true)};
    s["episodes"] = {{{"id", episode_id(1)}, {"seasonId", season_id(1)}, {"number", 1}, {"title", "Folge"},
                      {"documentId", doc_id(1)}, {"position", 0}, {"deleted", true}},
                     {{"id", episode_id(9)}, {"seasonId", season_id(1)}, {"number", 9}, {"title", "Folge"},
                      {"documentId", doc_id(9)}, {"position", 9}, {"deleted", true}}};
    test::LogCapture log;
    std::uint64_t count = apply(file, structure_of(s));
    // Document 4 is not listed at all and stays, since only an entry marked as deleted removes
    // something.
    EXPECT_EQ(test::sqlite_cli(file.path, "SELECT id FROM documents ORDER BY id;"), doc_id(3) + "\n" + doc_id(4) + "\n");
    // Episode 4 keeps number 2 and position 1: the gap left by episode 1 is not closed.
    EXPECT_EQ(test::sqlite_cli(file.path, "SELECT id, number, position FROM episodes;"), episode_id(4) + "|2|1\n");
    EXPECT_EQ(test::sqlite_cli(file.path, "SELECT count(*) FROM ydoc_state;"), "0\n");
    // Draft 3 keeps its row although its anchor document is gone.
    EXPECT_EQ(test::sqlite_cli(file.path, "SELECT document_id FROM drafts;"), doc_id(3) + "\n");
    EXPECT_TRUE(log.has(LogLevel::Warn, cloud_target, "Drehbuch " + doc_id(3) + " bleibt: die Struktur aus der Cloud führt es weiter"));
    // Episode 1 and documents 1, 2 and 5 removed; nothing left collides.
    EXPECT_EQ(count, 1u + 3);
}

TEST(ApplyStructure, DocumentsAreCreatedInIdOrderTheFirstOfTwoEqualIds) {
    test::CloudFile file;
    ordered_json s = test::cloud_series_structure(0, 0);
    s["documents"] = {document_entry(doc_id(2), "Zwei"), document_entry(doc_id(1), "Eins"), document_entry(doc_id(1), "Noch eins")};
    ordered_json documents = {test::incoming_document(doc_id(1)), test::incoming_document(doc_id(2))};
    // Three changes for two documents: 1 and 2 are created, then the second entry for document 1
    // renames it from "Eins" to "Noch eins".
    EXPECT_EQ(apply(file, structure_of(s), incoming_of(documents)), 3u);
    // Ordering by rowid shows the order of creation, which is 1 before 2 although the structure
    // lists 2 first.
    EXPECT_EQ(test::sqlite_cli(file.path, "SELECT id, title FROM documents ORDER BY rowid;"),
              doc_id(1) + "|Noch eins\n" + doc_id(2) + "|Zwei\n");
}

namespace {

// The command's change on a linked file, with a backup writer that writes real backups into
// the test folder and counts its calls.
struct InFile {
    explicit InFile(const std::string& kind = "series") : file(kind) {}

    // Opens no transaction, unlike the helper apply above: apply_structure_in_file has to begin,
    // commit and roll back by itself. The applied result is dropped, as these tests look at the
    // file.
    Result<void> run(const ordered_json& structure, const ordered_json& documents = ordered_json::array()) {
        CloudStructure s = structure_of(structure);
        std::vector<IncomingDocument> incoming = incoming_of(documents);
        storage::BackupWriter backup = [this](storage::Connection& conn, std::int64_t version) {
            // Counted before the write, so a backup that fails would still show as a call.
            ++backups;
            return storage::backup_database(conn, file.path, file.dir / "backups", version, now);
        };
        Result<AppliedStructure> applied = apply_structure_in_file(file.conn, s, incoming, now, backup, budget);
        if (!applied.ok()) return applied.release_error();
        return {};
    }
    // The whole database as SQL text, schema included. Equal dumps before and after a call mean
    // that nothing in the file changed.
    std::string dump() { return test::sqlite_cli(file.path, ".dump"); }

    test::CloudFile file;
    int backups {0};
    // Starts at the normal limit; one test lowers it to reach the refusal with a few bytes.
    std::uint64_t budget {incoming_states_budget};
};

// The smallest structure that calls for a backup, provided the file holds document 1.
ordered_json deleting_structure() {
    ordered_json s = test::cloud_series_structure(0, 0);
    s["documents"] = {document_entry(doc_id(1), "weg", true)};
    return s;
}

}  // namespace

TEST(ApplyStructureInFile, RefusalsComeBeforeAnyBackup) {
    ordered_json too_big = deleting_structure();
    too_big["episodes"] = ordered_json::array();
    // Episodes are written here as arrays of values in field order, a form the deserializer takes
    // as well as objects.
    for (int i = 0; i < 10001; ++i) too_big["episodes"].push_back({episode_id(i), season_id(0), 1, "F", doc_id(i), 0, nullptr});
    ordered_json feature = deleting_structure();
    feature["kind"] = "feature";
    ordered_json bad_document = {test::incoming_document(doc_id(2))};
    bad_document[0]["contentVersion"] = 0;
    struct Case { std::string name; bool linked; ordered_json structure; ordered_json documents; std::string message; };
    // The cases fix the order of the checks by carrying a second fault that is tested later: the
    // unlinked file also gets the oversized structure, and the wrong kind comes with an invalid
    // document. The message tells which check answered first.
    const Case cases[] = {
        {"not linked, whatever the structure", false, too_big, ordered_json::array(), "Das Projekt ist kein Cloud-Projekt."},
        {"too large", true, too_big, ordered_json::array(), "Die Projektstruktur ist zu groß."},
        {"another kind", true, feature, bad_document, "Die Projektart aus der Cloud passt nicht zum Projekt."},
        {"an invalid incoming document", true, deleting_structure(), bad_document, "Ungültige Inhaltsversion."},
    };
    for (const auto& c : cases) {
        InFile in;
        // Document 1 must be held. Otherwise the structure would delete nothing, and zero backups
        // would prove nothing about the order.
        in.file.document(doc_id(1));
        if (c.linked) in.file.link();
        std::string before = in.dump();
        auto r = in.run(c.structure, c.documents);
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error().kind(), ErrorKind::InvalidInput) << c.name;
        EXPECT_EQ(r.error().message(), c.message) << c.name;
        EXPECT_EQ(in.backups, 0) << c.name;
        EXPECT_EQ(in.dump(), before) << c.name;
    }
}

TEST(ApplyStructureInFile, BackupOnlyWhenSomethingHeldIsDeleted) {
    for (bool holds : {false, true}) {
        InFile in;
        in.file.link();
        if (holds) in.file.document(doc_id(1));
        test::LogCapture log;
        auto r = in.run(deleting_structure());
        ASSERT_TRUE(r.ok()) << r.error().message();
        // A deletion of something the file does not hold needs no backup.
        EXPECT_EQ(in.backups, holds ? 1 : 0);
        auto info = log.starting_with("Backup vor dem Löschen aus der Cloud angelegt: ");
        ASSERT_EQ(info.size(), holds ? 1u : 0u);
        if (holds) {
            EXPECT_EQ(info[0].target, cloud_target);
            // The message ends with the path of the backup, so cutting off the fixed beginning
            // gives the file to open.
            std::filesystem::path path = info[0].message.substr(std::string("Backup vor dem Löschen aus der Cloud angelegt: ").size());
            EXPECT_EQ(path.parent_path(), in.file.dir / "backups");
            // The backup still holds the document the apply deleted.
            EXPECT_EQ(test::sqlite_cli(path, "SELECT id FROM documents;"), doc_id(1) + "\n");
            EXPECT_EQ(test::sqlite_cli(in.file.path, "SELECT count(*) FROM documents;"), "0\n");
            // The project's time moves to now because something was deleted; in the other branch
            // it keeps its earlier value 10.
            EXPECT_EQ(in.file.count("SELECT updated_at FROM project"), now);
        } else {
            // Not even the folder is created when no backup is needed.
            EXPECT_FALSE(std::filesystem::exists(in.file.dir / "backups"));
            EXPECT_EQ(in.file.count("SELECT updated_at FROM project"), 10);
        }
    }
}

TEST(ApplyStructureInFile, AFailedApplyLeavesTheFileAndKeepsTheBackup) {
    struct Case { std::string name; std::function<void(test::CloudFile&)> setup; ordered_json structure; ErrorKind kind; std::string message; };
    ordered_json episode_structure = deleting_structure();
    // Season 1 is new and the episode needs it, so the season has been inserted by the time the
    // episode insert fails. The unchanged dump therefore proves a rollback and not just an early
    // stop.
    episode_structure["seasons"] = {{season_id(1), 1, "S", 0}};
    episode_structure["documents"].push_back(document_entry(doc_id(2), "Neu"));
    episode_structure["episodes"] = {{episode_id(1), season_id(1), 1, "F", doc_id(2), 0, nullptr}};
    ordered_json wrapping = deleting_structure();
    // The setup gives the file's season 1 the same number, 4294967295, the largest that fits in 32
    // bits. The two seasons collide, and no higher number is left to move to.
    wrapping["seasons"] = {{season_id(2), 4294967295u, "S", 1}};
    const Case cases[] = {
        {"a trigger in the episode insert",
         [](test::CloudFile& f) {
             // The episode's document is already held, so no incoming content is needed for the
             // insert to be reached.
             f.document(doc_id(2));
             f.exec("CREATE TRIGGER no_episodes BEFORE INSERT ON episodes BEGIN SELECT RAISE(ABORT, 'keine Folgen'); END");
         },
         episode_structure, ErrorKind::Storage, "SQLite: keine Folgen"},
        {"a season number past 32 bits", [](test::CloudFile& f) { f.season(season_id(1), 4294967295u, 0); }, wrapping,
         ErrorKind::InvalidInput, "Die Projektstruktur ist zu groß."},
    };
    for (const auto& c : cases) {
        InFile in;
        in.file.link();
        in.file.document(doc_id(1));
        c.setup(in.file);
        // Taken after the setup, so the trigger or the extra season is in both dumps.
        std::string before = in.dump();
        auto r = in.run(c.structure);
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error().kind(), c.kind) << c.name;
        EXPECT_EQ(r.error().message(), c.message) << c.name;
        // The backup is written before the failure and is not taken back with the transaction.
        EXPECT_EQ(in.backups, 1) << c.name;
        EXPECT_EQ(in.dump(), before) << c.name;
        std::size_t backups = 0;
        // Looks at the folder as well as the call counter, and counts files ending in .bak only.
        for (const auto& entry : std::filesystem::directory_iterator(in.file.dir / "backups"))
            backups += entry.path().extension() == ".bak";
        EXPECT_EQ(backups, 1u) << c.name;
    }
}

TEST(ApplyStructureInFile, TheBudgetOfIncomingStatesIsAParameter) {
    InFile in;
    in.file.link();
    // The state sent below is eight base64 characters without padding, which is 6 bytes. A budget
    // of 5 refuses it and 6 accepts it, so decoded bytes are counted and the limit itself is still
    // allowed.
    in.budget = 5;
    ordered_json s = test::cloud_series_structure(0, 0);
    s["documents"] = {document_entry(doc_id(1), "A")};
    auto r = in.run(s, ordered_json::array({test::incoming_document(doc_id(1), "AAECAwQF")}));
    ASSERT_FALSE(r.ok());
    // The message names the normal limit whatever budget was passed in.
    EXPECT_EQ(r.error().message(), "Die Dokumentstände sind zusammen zu groß (höchstens 1024 MB).");
    in.budget = 6;
    ASSERT_TRUE(in.run(s, ordered_json::array({test::incoming_document(doc_id(1), "AAECAwQF")})).ok());
    EXPECT_EQ(in.file.count("SELECT count(*) FROM documents"), 1);
}
