// The three commands of the agreed structure on real libraries: what they store, answer and
// refuse, and what they leave in the project file and the library index.
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/cloud_base.hpp"
#include "commands/project.hpp"
#include "lib/clock.hpp"
#include "projects/library_fixture.hpp"
#include "storage/project/cloud/structure.hpp"
#include "storage/sqlite_cli.hpp"
#include "support/cloud_structure_builder.hpp"

using namespace qh;
using namespace qh::storage::cloud;
using nlohmann::json;
using nlohmann::ordered_json;
using test::expect_ok;

namespace {

// The structure takes the same deserializer as a caller's input. Passing through json also sorts
// its keys by name, so any other key order in the stored text comes from the command. Input the
// deserializer refuses throws here, and is thus never mistaken for a refusal by the command.
CloudBaseInput base_input(const std::string& project_id, const ordered_json& structure) {
    auto input = deserialize_cloud_base_input(json {{"projectId", project_id}, {"structure", json::parse(structure.dump())}});
    if (!input.ok()) throw std::runtime_error(input.error().message());
    return std::move(input).value();
}

ApplyStructureInput apply_input(const std::string& project_id, const ordered_json& structure,
                                const ordered_json& documents = ordered_json::array()) {
    // This command's input is an array read by place: project id, structure, documents.
    auto input = deserialize_apply_structure_input(
        json::parse(ordered_json::array({project_id, structure, documents}).dump()));
    if (!input.ok()) throw std::runtime_error(input.error().message());
    return std::move(input).value();
}

// The answer of a text-answering command as the text the caller receives.
std::string answer_text(const commands::CommandResult& r) {
    // Errors become text with the prefix "error: ", so one string comparison covers success and
    // refusal alike.
    if (!r.ok()) return "error: " + r.error().message();
    return r.ready_text() ? *r.ready_text() : r.value().dump();
}

class CloudBaseTest : public ::testing::Test {
protected:
    // The series starts with a single episode. The link row makes it a cloud project; without it,
    // storing a base or applying a structure is refused.
    void SetUp() override {
        pid = lib.create_series({1})["id"];
        lib.exec(pid, "INSERT INTO cloud_link (id, owner_id, linked_at) VALUES (1, 'owner-1', 5)");
    }
    // The nullable time goes through coalesce because || with a NULL operand would turn the whole
    // row into NULL.
    std::string library_row() {
        return lib.library_query("SELECT title || '|' || updated_at || '|' || coalesce(last_opened_at, '') || '|' || stats_json "
                                 "FROM projects WHERE id = '" + pid + "'");
    }
    // Reads the column directly, without the command that parses and rewrites it.
    std::string stored() { return lib.query(pid, "SELECT structure_json FROM cloud_base WHERE id = 1"); }

    test::TestLibrary lib;
    std::string pid;
};

}  // namespace

TEST_F(CloudBaseTest, StoreCreatesOneRowAndReplacesIt) {
    // Taken before the first store, to show later that storing a base leaves the library index
    // alone.
    std::string row_before = library_row();
    // The spaces around the title must survive. The unknown key must vanish, and the missing
    // primaryDocumentId must come back as an explicit null.
    ordered_json s = test::cloud_series_structure(1, 1, "  Mit Leerraum  ");
    s["extra"] = {{"any", 1}};
    s.erase("primaryDocumentId");
    // The two clock readings bracket the call, so updated_at can be checked without a fixed clock.
    std::int64_t start = now_ms();
    EXPECT_EQ(expect_ok(commands::project_set_cloud_base(*lib.state, base_input(pid, s))), ordered_json(nullptr));
    std::int64_t end = now_ms();
    ordered_json written = s;
    written.erase("extra");
    written["primaryDocumentId"] = nullptr;
    // The comparison is on text, so the order of keys counts as well as their values: title,
    // logline, kind, primaryDocumentId, then the three lists.
    ordered_json ordered = {{"title", written["title"]}, {"logline", written["logline"]}, {"kind", "series"},
                            {"primaryDocumentId", nullptr}, {"documents", written["documents"]},
                            {"seasons", written["seasons"]}, {"episodes", written["episodes"]}};
    auto rows = test::sqlite_cli_json(lib.file_of(pid), "SELECT id, structure_json, updated_at FROM cloud_base;");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["id"], 1);
    EXPECT_EQ(rows[0]["structure_json"], ordered.dump());
    EXPECT_GE(rows[0]["updated_at"].get<std::int64_t>(), start);
    EXPECT_LE(rows[0]["updated_at"].get<std::int64_t>(), end);
    EXPECT_EQ(library_row(), row_before);

    ordered_json second = test::cloud_series_structure(2, 1, "Zweite");
    expect_ok(commands::project_set_cloud_base(*lib.state, base_input(pid, second)));
    // SQLite itself compares the texts. "1|1" means one row, whose text equals the second
    // structure, so the second store replaced the first.
    EXPECT_EQ(test::sqlite_cli(lib.file_of(pid), "SELECT count(*), structure_json = '" + second.dump() + "' FROM cloud_base;"), "1|1\n");
}

TEST_F(CloudBaseTest, RefusalsKeepTheFormerBase) {
    expect_ok(commands::project_set_cloud_base(*lib.state, base_input(pid, test::cloud_series_structure(1, 1))));
    std::string former = stored();
    // One more than 10000, the most the structure may hold here. The former base must survive the
    // refusal.
    ordered_json too_many = test::cloud_series_structure(1, 10001);
    auto r = commands::project_set_cloud_base(*lib.state, base_input(pid, too_many));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "Die Projektstruktur ist zu groß.");
    EXPECT_EQ(stored(), former);

    lib.exec(pid, "DELETE FROM cloud_link");
    // The same oversized structure now gets the message about the missing link, which shows that
    // the link is checked before the size.
    auto unlinked = commands::project_set_cloud_base(*lib.state, base_input(pid, too_many));
    ASSERT_FALSE(unlinked.ok());
    EXPECT_EQ(unlinked.error().kind(), ErrorKind::InvalidInput);
    EXPECT_EQ(unlinked.error().message(), "Das Projekt ist kein Cloud-Projekt.");
    EXPECT_EQ(stored(), former);

    // The structure is valid here, so the id alone causes the refusal.
    auto bad_id = commands::project_set_cloud_base(*lib.state, base_input("nicht-da", test::cloud_series_structure(1, 1)));
    ASSERT_FALSE(bad_id.ok());
    EXPECT_EQ(bad_id.error().message(), "Ungültige ID: nicht-da");
}

TEST_F(CloudBaseTest, ReadAnswersTheStoredTextOrNull) {
    // No base has been stored yet, and that is an answer of null rather than an error.
    EXPECT_EQ(answer_text(commands::project_cloud_base(*lib.state, pid)), "null");
    ordered_json s = test::cloud_series_structure(1, 2);
    const std::string written = s.dump();
    ordered_json too_many = test::cloud_series_structure(1, 1);
    too_many["documents"] = ordered_json::array();
    // The 10001 entries also share one id. Reading checks neither the limit nor repeated ids; the
    // limit applies when a base is stored.
    for (int i = 0; i < 10001; ++i) too_many["documents"].push_back({{"id", "d"}, {"title", ""}, {"deleted", false}});
    struct Case { std::string name; std::string stored; std::string answer; };
    // Text that parses is answered in the written form: unknown keys go, a missing
    // primaryDocumentId becomes null, and a kind given as {"short":null} becomes "short". Text
    // that does not parse as exactly one structure is answered with null. White space may follow
    // the structure, but no other character.
    const Case cases[] = {
        {"the written form", written, written},
        {"white space after it", written + " \n", written},
        {"unknown keys and defaults", R"({"x":[1],"title":" T ","logline":"","kind":{"short":null},"documents":[],"seasons":[],"episodes":[],"drafts":[]})",
         R"({"title":" T ","logline":"","kind":"short","primaryDocumentId":null,"documents":[],"seasons":[],"episodes":[]})"},
        {"over the limits, answered as stored", too_many.dump(), too_many.dump()},
        {"empty object", "{}", "null"},
        {"a trailing character", written + "x", "null"},
        {"a second value", written + "{}", "null"},
        {"an unknown kind", R"({"title":"T","logline":"","kind":"Series","documents":[],"seasons":[],"episodes":[]})", "null"},
        {"truncated", written.substr(0, written.size() - 3), "null"},
        {"a key twice", R"({"title":"T","title":"U","logline":"","kind":"series","documents":[],"seasons":[],"episodes":[]})", "null"},
        {"empty", "", "null"},
    };
    for (const auto& c : cases) {
        // The first case inserts the row and each later one overwrites it, since the table keeps
        // its base under id 1.
        lib.exec(pid, "INSERT INTO cloud_base (id, structure_json, updated_at) VALUES (1, " + storage::sql_text_literal(c.stored) +
                          ", 1) ON CONFLICT (id) DO UPDATE SET structure_json = excluded.structure_json");
        // Unreadable text must not leave a log record either: null is an ordinary answer for the
        // caller.
        test::LogCapture log;
        EXPECT_EQ(answer_text(commands::project_cloud_base(*lib.state, pid)), c.answer) << c.name;
        EXPECT_TRUE(log.records().empty()) << c.name;
    }
    // The read needs no cloud link.
    lib.exec(pid, "DELETE FROM cloud_link");
    // The row still holds the last case's text, which reads as null. A check of the link would
    // show up as text beginning with "error: ".
    EXPECT_EQ(answer_text(commands::project_cloud_base(*lib.state, pid)), "null");
}

class ApplyCommandTest : public CloudBaseTest {
protected:
    // The project's own series as the service would send it, with one season and episode more.
    ordered_json grown_structure() {
        // Starting from the project as it is read keeps the ids and titles of the existing rows,
        // so an apply has only the added season, episode and document to write.
        ordered_json project = json::parse(answer_text(commands::project_open_text(*lib.state, pid)));
        ordered_json s = test::cloud_series_structure(0, 0, project["title"]);
        for (auto& d : project["documents"]) s["documents"].push_back({{"id", d["id"]}, {"title", d["title"]}, {"deleted", false}});
        // The opened project lists its seasons and episodes in order but this code takes no
        // positions from it, so they are counted here: seasons across the project, episodes from 0
        // again in each season.
        std::int64_t position = 0;
        for (auto& season : project["seasons"]) {
            s["seasons"].push_back({{"id", season["id"]}, {"number", season["number"]}, {"title", season["title"]}, {"position", position++}});
            std::int64_t e = 0;
            for (auto& episode : season["episodes"])
                s["episodes"].push_back({{"id", episode["id"]}, {"seasonId", season["id"]}, {"number", episode["number"]},
                                         {"title", episode["title"]}, {"documentId", episode["documentId"]}, {"position", e++}});
        }
        // After the loop position equals the number of existing seasons, which is the next free
        // place: 1 for a series with one season. The number 2 is fixed and fits only such a
        // series.
        s["seasons"].push_back({{"id", test::cloud_id(0x5, 7)}, {"number", 2}, {"title", "Neu"}, {"position", position}});
        s["documents"].push_back({{"id", test::cloud_id(0xd, 7)}, {"title", "Neue Folge"}, {"deleted", false}});
        s["episodes"].push_back({{"id", test::cloud_id(0xe, 7)}, {"seasonId", test::cloud_id(0x5, 7)}, {"number", 1},
                                 {"title", "Neue Folge"}, {"documentId", test::cloud_id(0xd, 7)}, {"position", 0}});
        return s;
    }
    // The braces build an array with one element, not a copy of the document. Only the added
    // document needs content, as the project's own is already in the file.
    ordered_json incoming() { return {test::incoming_document(test::cloud_id(0xd, 7))}; }
};

TEST_F(ApplyCommandTest, AppliesAnswersTheStructureAndRefreshesTheLibrary) {
    ordered_json s = grown_structure();
    std::string answer = answer_text(commands::project_apply_structure(*lib.state, apply_input(pid, s, incoming())));
    // rfind with position 0 matches at the start only, so a title containing "error" would do no
    // harm.
    ASSERT_EQ(answer.rfind("error", 0), std::string::npos) << answer;
    // The answer is the structure as project_open reads it.
    EXPECT_EQ(answer, answer_text(commands::project_open_text(*lib.state, pid)));
    ordered_json structure = json::parse(answer);
    ASSERT_EQ(structure["seasons"].size(), 2u);
    EXPECT_EQ(structure["seasons"][1]["episodes"][0]["documentId"], test::cloud_id(0xd, 7));
    // The file and the library index must carry the same time after an apply; stats_json must
    // count both documents, the old and the new.
    std::int64_t updated = std::stoll(lib.query(pid, "SELECT updated_at FROM project"));
    EXPECT_EQ(lib.library_query("SELECT updated_at FROM projects WHERE id = '" + pid + "'"), std::to_string(updated));
    EXPECT_NE(lib.library_query("SELECT stats_json FROM projects WHERE id = '" + pid + "'").find("\"documentCount\":2"), std::string::npos);

    // Again: nothing changes, the project keeps its time, and the library row is still refreshed.
    lib.library_query("UPDATE projects SET title = 'veraltet' WHERE id = '" + pid + "'");
    // The title spoiled in the index shows that the row is written again even though the file is
    // not: the title is repaired while updated_at in the file stays the same.
    std::string again = answer_text(commands::project_apply_structure(*lib.state, apply_input(pid, s, incoming())));
    EXPECT_EQ(again, answer);
    EXPECT_EQ(std::stoll(lib.query(pid, "SELECT updated_at FROM project")), updated);
    EXPECT_EQ(lib.library_query("SELECT title FROM projects WHERE id = '" + pid + "'"), s["title"].get<std::string>());
    // Nothing was deleted, so there is no backup. The directory may be absent altogether, and
    // is_empty is asked only if it exists.
    EXPECT_FALSE(std::filesystem::exists(lib.state->paths.backups_dir) &&
                 !std::filesystem::is_empty(lib.state->paths.backups_dir));
}

// An apply that changed nothing is remembered, and its repeat answered from memory: a repeat
// after the file, the structure or the documents changed is applied in full again.
TEST_F(ApplyCommandTest, ARepeatAfterAnyChangeIsAppliedAgain) {
    // Read before the first apply, while the file holds a single episode and the query needs no
    // condition.
    const std::string own_episode = lib.query(pid, "SELECT id FROM episodes");
    const std::string new_episode = test::cloud_id(0xe, 7);
    const std::string later_episode = test::cloud_id(0xe, 8);
    ordered_json s = grown_structure();
    // The first applies of this structure lack the content of document 8. They succeed all the
    // same, and the episode is expected only after the apply that brings the document.
    ordered_json later = s;  // one episode more, whose screenplay comes only with the second apply
    later["documents"].push_back({{"id", test::cloud_id(0xd, 8)}, {"title", "Spätere Folge"}, {"deleted", false}});
    later["episodes"].push_back({{"id", later_episode}, {"seasonId", test::cloud_id(0x5, 7)}, {"number", 2},
                                 {"title", "Spätere Folge"}, {"documentId", test::cloud_id(0xd, 8)}, {"position", 1}});
    ordered_json renamed = s;
    renamed["seasons"].back()["title"] = "Umbenannt";
    ordered_json both = incoming();
    both.push_back(test::incoming_document(test::cloud_id(0xd, 8)));
    // Each case makes a repeat that differs in one respect from the apply before it. Were the
    // remembered answer used by mistake, the change would stay visible in the file and expected
    // would not match.
    struct Case {
        std::string name;
        ordered_json structure;                  // applied twice before the change
        std::function<void()> change;            // between the repeats
        ordered_json next_structure, next_documents;
        std::string sql, expected;               // what the file holds after the next apply
    };
    // The four cases cover a write through the open project, a write by another connection, a
    // changed structure and changed documents. The lambdas refer to locals of the test, so they
    // must run before it ends.
    const Case cases[] = {
        {"written through the open project", s,
         [&] {
             // The structure still lists this episode as live, so the next apply must bring it
             // back: the own one and the added one make 2.
             auto trashed = commands::project_trash_episode(*lib.state, {pid, own_episode});
             ASSERT_TRUE(trashed.ok()) << trashed.error().message();
         },
         s, incoming(), "SELECT count(*) FROM episodes WHERE trashed_at IS NULL", "2"},
        {"written by another connection", s,
         [&] { lib.exec(pid, "UPDATE seasons SET title = 'Lokal' WHERE id = '" + test::cloud_id(0x5, 7) + "'"); }, s,
         incoming(), "SELECT title FROM seasons WHERE id = '" + test::cloud_id(0x5, 7) + "'", "Neu"},
        {"another structure", s, [] {}, renamed, incoming(),
         "SELECT title FROM seasons WHERE id = '" + test::cloud_id(0x5, 7) + "'", "Umbenannt"},
        {"a screenplay that came only now", later, [] {}, later, both,
         "SELECT count(*) FROM episodes WHERE id = '" + later_episode + "'", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first round may still write. The second finds nothing to change, and so leaves an
        // apply that can be remembered before the change comes.
        for (int i = 0; i < 2; ++i)
            ASSERT_EQ(answer_text(commands::project_apply_structure(*lib.state, apply_input(pid, c.structure, incoming()))).rfind("error", 0),
                      std::string::npos);
        c.change();
        std::string answer =
            answer_text(commands::project_apply_structure(*lib.state, apply_input(pid, c.next_structure, c.next_documents)));
        // The file is asked as well as the answer, because an answer from memory could look right
        // while the file still held the change.
        EXPECT_EQ(lib.query(pid, c.sql), c.expected);
        EXPECT_EQ(answer, answer_text(commands::project_open_text(*lib.state, pid)));
        // Back to the first structure for the next case.
        ASSERT_EQ(answer_text(commands::project_apply_structure(*lib.state, apply_input(pid, s, incoming()))).rfind("error", 0),
                  std::string::npos);
    }
    // Episode 8 came with the last case and is missing from the structure applied after it, yet it
    // stays live beside the other two. Missing from the structure does not mean deleted; that
    // takes the deleted flag.
    EXPECT_EQ(lib.query(pid, "SELECT count(*) FROM episodes WHERE trashed_at IS NULL"), "3");
}

TEST_F(ApplyCommandTest, ADeletingApplyIsBackedUpFirst) {
    ordered_json s = grown_structure();
    // The project's own episode is deleted in the cloud.
    s["episodes"][0]["deleted"] = true;
    // The capture must begin before the apply, since the path of the backup is taken from the log
    // message.
    test::LogCapture log;
    auto r = commands::project_apply_structure(*lib.state, apply_input(pid, s, incoming()));
    ASSERT_TRUE(r.ok()) << r.error().message();
    auto info = log.starting_with("Backup vor dem Löschen aus der Cloud angelegt: ");
    ASSERT_EQ(info.size(), 1u);
    // What follows the fixed words of the message is the path itself.
    std::filesystem::path backup = info[0].message.substr(std::string("Backup vor dem Löschen aus der Cloud angelegt: ").size());
    EXPECT_EQ(backup.parent_path(), lib.state->paths.backups_dir);
    // One episode in the backup means it was made before the apply added its own: after the
    // addition there would be two.
    EXPECT_EQ(test::sqlite_cli(backup, "SELECT count(*) FROM episodes;"), "1\n");
    // The query does not filter on trashed_at, so the deleted episode's row is gone, not merely
    // trashed.
    EXPECT_EQ(test::sqlite_cli(lib.file_of(pid), "SELECT id FROM episodes;"), test::cloud_id(0xe, 7) + "\n");
}

TEST_F(ApplyCommandTest, KindMismatchAndUnlinkedAreRefusedBeforeAnyBackup) {
    ordered_json other_kind = grown_structure();
    // The project is a series. The deleted flag matters too: in a structure that was accepted it
    // would lead to a backup, so an empty directory at the end shows that the refusal came first.
    other_kind["kind"] = "miniseries";
    other_kind["episodes"][0]["deleted"] = true;
    auto r = commands::project_apply_structure(*lib.state, apply_input(pid, other_kind));
    EXPECT_EQ(answer_text(r), "error: Die Projektart aus der Cloud passt nicht zum Projekt.");
    lib.exec(pid, "DELETE FROM cloud_link");
    // Opening the project needs no link, so the structure can still be built after the link is
    // gone.
    ordered_json s = grown_structure();
    s["episodes"][0]["deleted"] = true;
    EXPECT_EQ(answer_text(commands::project_apply_structure(*lib.state, apply_input(pid, s))),
              "error: Das Projekt ist kein Cloud-Projekt.");
    EXPECT_FALSE(std::filesystem::exists(lib.state->paths.backups_dir) &&
                 !std::filesystem::is_empty(lib.state->paths.backups_dir));
    // Neither the deletion nor the added episode reached the file.
    EXPECT_EQ(lib.query(pid, "SELECT count(*) FROM episodes"), "1");
}
