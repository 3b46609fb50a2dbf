// project_create: the input checks in their order, the file it builds, and what a failure at
// each file-system step leaves behind (failures injected through the file-system seam).
#include <gtest/gtest.h>

#include "commands/project.hpp"
#include "projects/library_fixture.hpp"
#include "storage/project/create.hpp"

using namespace qh;
using nlohmann::json;
using test::new_document;

namespace {

// Checks how a new project is read from JSON, validated and written to disk. The arguments pass
// through read_create_project_input, which refuses malformed shapes, and then
// validate_create_input, which answers with the first broken rule. After that the project is built
// in a file under a temporary name and moved to its final one. The input tests edit a valid film
// or assemble a series. The file-system tests replace members of a ProjectFileOps copy, then look
// at the returned error, the folder, the library table and the project list.
json film_input() {
    return {{"title", "Film"}, {"kind", "feature"}, {"logline", ""}, {"documents", {new_document("main")}},
            {"structure", {{"type", "film"}, {"documentKey", "main"}}}};
}

json series_input(json seasons, json documents) {
    return {{"title", "Serie"}, {"kind", "series"}, {"logline", ""}, {"documents", documents},
            {"structure", {{"type", "series"}, {"seasons", seasons}}}};
}

// The key must match the key of an entry in the documents list. It only links the two parts of the
// input; the stored episode refers to the document's real id.
json episode(int n, const std::string& key, const std::string& title = "") {
    return {{"number", n}, {"title", title}, {"documentKey", key}};
}

// Searches for the marker anywhere in the name, so side files that SQLite names by appending to
// the temporary name are found as well. The folder must exist, because this form of
// directory_iterator throws otherwise. Pushing a path into a vector of strings relies on a
// platform whose native path type is std::string, as on POSIX.
std::vector<std::string> temp_files(const std::filesystem::path& dir) {
    std::vector<std::string> out;
    for (auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().find(".tmp-") != std::string::npos) out.push_back(e.path().filename());
    return out;
}

}  // namespace

// Each case edits a fresh valid film. Several cases break two rules at once, and the message that
// comes back shows which check runs first.
TEST(CreateInput, ChecksRunInOrderAndTheFirstFailureAnswers) {
    const std::string long200(200, 'a'), long201(201, 'a');
    std::string umlauts;
    // In UTF-8 each ä takes two bytes, so this title has 200 characters but 400 bytes. It passes
    // only if the limit counts characters.
    for (int i = 0; i < 200; ++i) umlauts += "ä";
    // A null message means that the input must be accepted.
    struct Case { const char* name; std::function<void(json&)> edit; const char* message; };
    // Lengths are measured after trimming: two blanks, 200 letters and U+3000 make 203 characters,
    // yet the title passes. Document keys are taken literally instead: a single blank is a valid
    // key, and main and Main are two different keys, so that case fails for the document left out
    // of the structure and not for a repeated key. With the key haupt, main is unused too, but the
    // unknown key is reported first.
    const Case cases[] = {
        {"film passes", [](json&) {}, nullptr},
        {"200 umlauts pass", [&](json& j) { j["title"] = umlauts; }, nullptr},
        {"blank title before kind mismatch", [](json& j) { j["title"] = " \t "; j["kind"] = "series"; },
         "Der Projekttitel darf nicht leer sein."},
        {"title 201", [&](json& j) { j["title"] = "  " + long201; }, "Der Projekttitel ist zu lang (höchstens 200 Zeichen)."},
        {"title 200 with blanks", [&](json& j) { j["title"] = "  " + long200 + "\u3000"; }, nullptr},
        {"logline 2001", [](json& j) { j["logline"] = std::string(2001, 'x'); },
         "Die Logline ist zu lang (höchstens 2000 Zeichen)."},
        {"logline 2000", [](json& j) { j["logline"] = std::string(2000, 'x'); }, nullptr},
        {"film with series kind", [](json& j) { j["kind"] = "miniseries"; },
         "Projektart und Projektstruktur passen nicht zusammen."},
        {"no documents", [](json& j) { j["documents"] = json::array(); }, "Ein Projekt braucht mindestens ein Dokument."},
        {"empty key before bad content",
         [](json& j) { j["documents"] = {new_document("", "T", "not json")}; },
         "Dokumentschlüssel müssen eindeutig und nicht leer sein."},
        {"repeated key", [](json& j) { j["documents"] = {new_document("main"), new_document("main")}; },
         "Dokumentschlüssel müssen eindeutig und nicht leer sein."},
        {"version 0 before content", [](json& j) { j["documents"][0]["contentVersion"] = 0; j["documents"][0]["contentJson"] = "x"; },
         "Ungültige Inhaltsversion."},
        {"two documents, one named",
         [](json& j) { j["documents"] = {new_document("main"), new_document("Main")}; },
         "Jedes Dokument muss genau einmal in der Struktur vorkommen."},
        {"unknown key", [](json& j) { j["structure"]["documentKey"] = "haupt"; }, "Unbekannter Dokumentschlüssel: haupt"},
        {"blank key is a key", [](json& j) { j["documents"][0]["key"] = " "; j["structure"]["documentKey"] = " "; }, nullptr},
    };
    for (const auto& c : cases) {
        json input = film_input();
        c.edit(input);
        auto parsed = commands::read_create_project_input(input);
        // The reader has to accept every case, even those with a broken rule. This pins the rules
        // to validate_create_input and keeps the reader to shapes and types.
        ASSERT_TRUE(parsed.ok()) << c.name << ": " << parsed.error().message();
        auto result = storage::validate_create_input(*parsed);
        if (!c.message) {
            EXPECT_TRUE(result.ok()) << c.name << ": " << result.error().message();
        } else {
            ASSERT_FALSE(result.ok()) << c.name;
            // Compares the whole error, so the kind has to be invalid_input as well as the text
            // being right.
            EXPECT_EQ(result.error(), AppError::invalid_input(c.message)) << c.name;
        }
    }
}

// Covers the rules that need seasons and episodes: how keys are matched to documents, and the
// order in which titles are reported.
TEST(CreateInput, SeriesChecks) {
    json docs = {new_document("a"), new_document("b")};
    struct Case { json seasons; json documents; const char* message; };
    // The structure is walked in input order. In the fourth case x is unknown and a is used twice,
    // and x answers because it comes first. In the third and fifth cases b is never used, yet the
    // repeated key and the long title answer, so unused documents are looked for only after the
    // walk. The last case passes with two seasons numbered 3 and a first episode numbered 7:
    // numbers need be neither unique nor consecutive.
    const Case cases[] = {
        {json::array(), docs, "Jedes Dokument muss genau einmal in der Struktur vorkommen."},
        {{{{"number", 1}, {"title", ""}, {"episodes", json::array()}}}, docs,
         "Jedes Dokument muss genau einmal in der Struktur vorkommen."},
        {{{{"number", 1}, {"title", ""}, {"episodes", {episode(1, "a"), episode(2, "a")}}}}, docs,
         "Ein Dokument darf nur einmal in der Struktur vorkommen."},
        {{{{"number", 1}, {"title", ""}, {"episodes", {episode(1, "x"), episode(2, "a"), episode(3, "a")}}}}, docs,
         "Unbekannter Dokumentschlüssel: x"},
        // A season title is reported before the titles of its episodes, and the first season first.
        {{{{"number", 1}, {"title", std::string(201, 's')}, {"episodes", {episode(1, "a", std::string(201, 'e'))}}}},
         docs, "Der Staffeltitel ist zu lang (höchstens 200 Zeichen)."},
        {{{{"number", 1}, {"title", ""}, {"episodes", {episode(1, "a", std::string(201, 'e'))}}},
          {{"number", 2}, {"title", std::string(201, 's')}, {"episodes", {episode(1, "b")}}}},
         docs, "Der Episodentitel ist zu lang (höchstens 200 Zeichen)."},
        {{{{"number", 3}, {"title", " "}, {"episodes", {episode(7, "a")}}},
          {{"number", 3}, {"title", ""}, {"episodes", {episode(1, "b")}}}},
         docs, nullptr},
    };
    for (const auto& c : cases) {
        auto parsed = commands::read_create_project_input(series_input(c.seasons, c.documents));
        ASSERT_TRUE(parsed.ok()) << parsed.error().message();
        auto result = storage::validate_create_input(*parsed);
        if (!c.message) {
            EXPECT_TRUE(result.ok()) << result.error().message();
        } else {
            ASSERT_FALSE(result.ok()) << c.message;
            EXPECT_EQ(result.error().message(), c.message);
        }
    }
    // Keys and documents match here, so the kind is the only thing wrong. The kind short goes with
    // a film structure, not with seasons.
    auto short_series = series_input({{{"number", 1}, {"title", ""}, {"episodes", {episode(1, "a")}}}}, {new_document("a")});
    short_series["kind"] = "short";
    EXPECT_EQ(storage::validate_create_input(*commands::read_create_project_input(short_series)).error().message(),
              "Projektart und Projektstruktur passen nicht zusammen.");
}

// Covers the reader alone: two alternative spellings it accepts, then shapes and numbers it must
// refuse before any validation happens.
TEST(CreateInput, ReaderRefusesMalformedArguments) {
    auto refused = [](json input) { return !commands::read_create_project_input(input).ok(); };
    json j = film_input();
    EXPECT_FALSE(refused(j));
    // An enum value may also be written as an object with the variant as its only key and null as
    // its value.
    json named = j; named["kind"] = {{"feature", nullptr}};
    EXPECT_FALSE(refused(named));
    // A structured argument may also be an array without field names. The position then decides
    // the meaning, so the order title, kind, logline, documents, structure is part of the
    // interface.
    json array_form = json::array({j["title"], j["kind"], j["logline"], j["documents"], j["structure"]});
    EXPECT_FALSE(refused(array_form));
    // Variant names are case-sensitive, and logline must be present and a string even though it
    // may be empty. Season numbers must fit an unsigned 32-bit integer: 4294967296 is 2^32, one
    // more than the largest value, 4294967295.
    for (auto edit : std::vector<std::function<void(json&)>> {
             [](json& x) { x["kind"] = "Feature"; }, [](json& x) { x["structure"]["type"] = "Film"; },
             [](json& x) { x.erase("logline"); }, [](json& x) { x["logline"] = nullptr; },
             [](json& x) { x["structure"] = {{"type", "series"}, {"seasons", {{{"number", -1}, {"title", ""}, {"episodes", json::array()}}}}}; },
             [](json& x) { x["structure"] = {{"type", "series"}, {"seasons", {{{"number", 4294967296}, {"title", ""}, {"episodes", json::array()}}}}}; },
             [](json& x) { x["structure"] = {{"type", "series"}, {"seasons", {{{"number", 1.5}, {"title", ""}, {"episodes", json::array()}}}}}; },
         }) {
        json x = film_input();
        edit(x);
        EXPECT_TRUE(refused(x)) << x.dump();
    }
}

// Fixes the exact wording of refusals, so a change to the reader's messages has to be made here
// too.
TEST(CreateInput, RefusalsNameTheFieldAndWhatWasExpected) {
    const std::string kinds = "expected one of `feature`, `short`, `series`, `miniseries`";
    auto season_number = [](json number) {
        // Captures the number by value because the returned lambda runs after season_number has
        // ended, when a reference to its parameter would dangle.
        return [number](json& x) {
            x["structure"] = {{"type", "series"}, {"seasons", {{{"number", number}, {"title", ""}, {"episodes", json::array()}}}}};
        };
    };
    struct Case { std::function<void(json&)> edit; std::string message; };
    // The messages separate a wrong type from a wrong value: 1.5 is an invalid type for a u32,
    // while -1 is an integer out of range and so an invalid value. The array form of the whole
    // input takes exactly five elements. Four are too few, and a sixth is refused even when it is
    // null, so projectDoc can be given only in the object form.
    const std::vector<Case> cases {
        {[](json& x) { x["kind"] = "Feature"; }, "unknown variant `Feature`, " + kinds},
        {[](json& x) { x["kind"] = 5; }, "invalid type: integer `5`, " + kinds},
        {[](json& x) { x["structure"]["type"] = "Film"; }, "unknown variant `Film`, expected `film` or `series`"},
        {[](json& x) { x["structure"] = "film"; }, R"(invalid type: string "film", expected internally tagged enum ProjectStructureInput)"},
        {[](json& x) { x["structure"] = json::object(); }, "missing field `type`"},
        {[](json& x) { x["structure"].erase("documentKey"); }, "missing field `documentKey`"},
        {[](json& x) { x.erase("logline"); }, "missing field `logline`"},
        {[](json& x) { x["logline"] = nullptr; }, "invalid type: null, expected a string for `logline`"},
        {[](json& x) { x["documents"] = "main"; }, R"(invalid type: string "main", expected a sequence for `documents`)"},
        {season_number(-1), "invalid value: integer `-1`, expected u32 for `number`"},
        {season_number(4294967296), "invalid value: integer `4294967296`, expected u32 for `number`"},
        {season_number(1.5), "invalid type: floating point `1.5`, expected u32 for `number`"},
        {[](json& x) { x["structure"] = {{"type", "series"}, {"seasons", {{1, ""}}}}; },
         "invalid length 2, expected struct NewSeason with 3 elements"},
        {[](json& x) { x["projectDoc"] = 5; }, "invalid type: integer `5`, expected a string for `projectDoc`"},
        {[](json& x) { x = "Film"; }, R"(invalid type: string "Film", expected struct CreateProjectInput)"},
        {[](json& x) { x = json::array({x["title"], x["kind"], x["logline"], x["documents"]}); },
         "invalid length 4, expected struct CreateProjectInput with 5 elements"},
        {[](json& x) { x = json::array({x["title"], x["kind"], x["logline"], x["documents"], x["structure"], nullptr}); },
         "invalid length 6, expected fewer elements in array"},
    };
    for (const auto& c : cases) {
        json x = film_input();
        c.edit(x);
        auto read = commands::read_create_project_input(x);
        ASSERT_FALSE(read.ok()) << x.dump();
        EXPECT_EQ(read.error().message(), c.message) << x.dump();
        EXPECT_EQ(read.error().kind(), AppError::invalid_input("").kind());
    }
}

// Compares the answer with the file on disk, the library table and the project list, which must
// all agree on the new project.
TEST(CreateProject, FilmFileHoldsItsRowsAndIsListedAndOpen) {
    test::TestLibrary lib;
    auto answer = lib.create_film("  Mein Film  ");
    std::string id = answer["id"];
    EXPECT_EQ(answer["title"], "Mein Film");
    EXPECT_EQ(answer["primaryDocumentId"], answer["documents"][0]["id"]);
    EXPECT_EQ(answer["seasons"], json::array());
    EXPECT_FALSE(answer.contains("drafts"));
    EXPECT_EQ(lib.query(id, "PRAGMA application_id"), "1397771353");
    EXPECT_EQ(lib.query(id, "PRAGMA user_version"), "7");
    // The file is built in journal mode DELETE, so the change to WAL has to happen before the
    // project is handed out. SQLite stores WAL mode in the file, so later connections find it
    // there.
    EXPECT_EQ(lib.query(id, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(lib.query(id, "SELECT COUNT(*) FROM documents"), "1");
    EXPECT_EQ(lib.query(id, "SELECT primary_document_id FROM project"), answer["primaryDocumentId"]);
    EXPECT_TRUE(temp_files(lib.state->paths.projects_dir).empty());
    std::string created = std::to_string(answer["createdAt"].get<std::int64_t>());
    // Creating a project counts as opening it: both times come from the same clock reading and
    // must be equal, not just close.
    EXPECT_EQ(lib.library_query("SELECT last_opened_at FROM projects WHERE id = '" + id + "'"), created);
    auto list = state::lock_project_list(*lib.state);
    // The project is in the list straight after creation, without a project_open call.
    EXPECT_EQ((*list)->count(id), 1u);
}

// Follows projectDoc from its base64 text to the stored bytes, and checks that leaving it out
// stores nothing.
TEST(CreateProject, TheProjectDocumentIsStoredWithTheRows) {
    test::TestLibrary lib;
    json with_doc = film_input();
    with_doc["projectDoc"] = "AQID";  // the bytes 01 02 03
    auto input = commands::read_create_project_input(with_doc);
    ASSERT_TRUE(input.ok());
    auto answer = test::expect_ok(commands::project_create(*lib.state, *input));
    std::string id = answer["id"];
    EXPECT_EQ(lib.rows(id, "SELECT doc_name, hex(state) FROM ydoc_state"), (std::vector<std::string> {"project|010203"}));
    // The document is stored as one complete state, so no separate update rows may exist beside
    // it.
    EXPECT_EQ(lib.query(id, "SELECT COUNT(*) FROM ydoc_updates"), "0");

    auto plain = test::expect_ok(commands::project_create(*lib.state, *commands::read_create_project_input(film_input())));
    EXPECT_EQ(lib.query(plain["id"].get<std::string>(), "SELECT COUNT(*) FROM ydoc_state"), "0");

    // AQI has three characters, while padded base64 comes in groups of four. The reader must
    // refuse it rather than guess the missing padding.
    for (json bad : {json(3), json("AQI"), json("")}) {
        json x = film_input();
        x["projectDoc"] = bad;
        EXPECT_FALSE(commands::read_create_project_input(x).ok()) << bad.dump();
    }
    // An explicit null means the same as a missing projectDoc. This differs from logline, where
    // null is refused.
    json null_doc = film_input();
    null_doc["projectDoc"] = nullptr;
    EXPECT_FALSE(commands::read_create_project_input(null_doc)->project_doc.has_value());
}

// The input repeats season number 3 and starts with episode 7, so any renumbering or sorting by
// number would show in the rows.
TEST(CreateProject, SeriesKeepsNumbersAndOrdersByInput) {
    test::TestLibrary lib;
    json docs = {new_document("a"), new_document("b"), new_document("c"), new_document("d"), new_document("e")};
    json seasons = {{{"number", 3}, {"title", " Eins "}, {"episodes", {episode(7, "a", " Pilot "), episode(1, "b")}}},
                    {{"number", 3}, {"title", ""}, {"episodes", {episode(1, "c"), episode(2, "d"), episode(3, "e")}}}};
    auto input = commands::read_create_project_input(series_input(seasons, docs));
    ASSERT_TRUE(input.ok());
    auto answer = test::expect_ok(commands::project_create(*lib.state, *input));
    std::string id = answer["id"];
    EXPECT_EQ(answer["primaryDocumentId"], nullptr);
    EXPECT_EQ(lib.rows(id, "SELECT number, title, position FROM seasons ORDER BY position"),
              (std::vector<std::string> {"3|Eins|0", "3||1"}));
    // Positions start again at 0 in each season and follow the input: episode 7 comes before
    // episode 1 because it was given first. Titles are stored trimmed, so the blanks around Pilot
    // are gone.
    EXPECT_EQ(lib.rows(id, "SELECT e.number, e.title, e.position FROM episodes e JOIN seasons s ON s.id = e.season_id "
                           "ORDER BY s.position, e.position"),
              (std::vector<std::string> {"7|Pilot|0", "1||1", "1||0", "2||1", "3||2"}));
    // One project, five documents, two seasons and five episodes give 13 rows, which must share a
    // single created_at and a single updated_at. Reading the clock separately for each row could
    // break this.
    EXPECT_EQ(lib.query(id, "SELECT COUNT(DISTINCT created_at) || '|' || COUNT(DISTINCT updated_at) FROM (SELECT "
                            "created_at, updated_at FROM documents UNION ALL SELECT created_at, updated_at FROM seasons "
                            "UNION ALL SELECT created_at, updated_at FROM episodes UNION ALL SELECT created_at, "
                            "updated_at FROM project)"),
              "1|1");
    // The first episode names key a, which belongs to the first document given. The lowest rowid
    // is the first document inserted, so this shows that the key was replaced by the right id.
    EXPECT_EQ(answer["seasons"][0]["episodes"][0]["documentId"], lib.query(id, "SELECT id FROM documents ORDER BY rowid LIMIT 1"));
}

namespace {

// One injected failure: rig alters the file operations before the call, and the other fields say
// which error must come back. Only the start of the message is fixed, since the rest holds a file
// name or a system text.
struct SeamCase {
    const char* name;
    std::function<void(storage::ProjectFileOps&, int& removals)> rig;
    ErrorKind kind;
    std::string message_start;
};

}  // namespace

// Whichever step fails, the caller must get that step's error, and neither a temporary file, a
// library row nor a list entry may remain.
TEST(CreateProject, FailuresWhileBuildingLeaveNoTemporaryFile) {
    auto film = *commands::read_create_project_input(film_input());
    const SeamCase cases[] = {
        {"name taken", [](storage::ProjectFileOps& ops, int&) { ops.exists = [](const std::filesystem::path&) { return true; }; },
         ErrorKind::Internal, "Projektdatei "},
        {"insert fails", [](storage::ProjectFileOps& ops, int&) {
             // Runs on the project's connection before the commit. A season with nothing but an id
             // is rejected by SQLite, so the build fails with its rows written but not committed.
             ops.before_commit = [](storage::Connection& c) { return c.exec("INSERT INTO seasons (id) VALUES ('x')"); };
         }, ErrorKind::Storage, "SQLite: "},
        {"move fails", [](storage::ProjectFileOps& ops, int&) {
             ops.move_no_replace = [](const std::filesystem::path&, const std::filesystem::path&) -> VoidResult {
                 return filesystem_error_to_app_error(std::make_error_code(std::errc::io_error));
             };
         }, ErrorKind::Storage, "Dateisystem: "},
        {"a file appears at the final name", [](storage::ProjectFileOps& ops, int&) {
             // Puts a file at the target just before the real move, after the check for an
             // existing name has already passed. Only a move that itself refuses to replace can
             // protect that file.
             ops.move_no_replace = [](const std::filesystem::path& from, const std::filesystem::path& to) {
                 test::write_file(to, "someone else's");
                 return storage::system_project_file_ops().move_no_replace(from, to);
             };
         }, ErrorKind::Storage, "Dateisystem: "},
    };
    for (const auto& c : cases) {
        // Each case gets its own library, so the empty table and list below cannot be affected by
        // an earlier case.
        test::TestLibrary lib;
        storage::ProjectFileOps ops = storage::system_project_file_ops();
        int removals = 0;
        c.rig(ops, removals);
        auto result = storage::create_project(*lib.state, film, ops);
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.error().kind(), c.kind) << c.name;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(result.error().message().rfind(c.message_start, 0), 0u) << c.name << ": " << result.error().message();
        EXPECT_TRUE(temp_files(lib.state->paths.projects_dir).empty()) << c.name;
        EXPECT_EQ(lib.library_query("SELECT COUNT(*) FROM projects"), "0") << c.name;
        EXPECT_TRUE((*state::lock_project_list(*lib.state))->empty()) << c.name;
        if (std::string(c.name) == "a file appears at the final name") {
            // The other file was not replaced.
            for (auto& e : std::filesystem::directory_iterator(lib.state->paths.projects_dir))
                EXPECT_EQ(test::read_file(e.path()), "someone else's");
        }
    }
}

// A renamed file is sure to survive a power loss only once its folder has been synced, so the sync
// has to follow the move.
TEST(CreateProject, TheFolderIsSyncedAfterTheFileIsInPlace) {
    test::TestLibrary lib;
    storage::ProjectFileOps ops = storage::system_project_file_ops();
    std::vector<std::string> synced;
    ops.sync_directory = [&](const std::filesystem::path& dir) -> VoidResult {
        // Counts the project files during the call itself, so the record shows what the folder
        // held at that moment. The single expected entry ending in 1 also proves that the sync ran
        // just once.
        std::size_t projects = 0;
        for (auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().extension() == ".quillhaven") ++projects;
        synced.push_back(dir.string() + "|" + std::to_string(projects));
        return {};
    };
    ASSERT_TRUE(storage::create_project(*lib.state, *commands::read_create_project_input(film_input()), ops).ok());
    EXPECT_EQ(synced, (std::vector<std::string> {lib.state->paths.projects_dir.string() + "|1"}));
}

TEST(CreateProject, ExistingFinalNameIsReportedWithTheName) {
    test::TestLibrary lib;
    storage::ProjectFileOps ops = storage::system_project_file_ops();
    // Claims that only the final name is taken, although no such file exists. The folder must
    // therefore be completely empty afterwards.
    ops.exists = [](const std::filesystem::path& p) { return p.extension() == ".quillhaven"; };
    auto result = storage::create_project(*lib.state, *commands::read_create_project_input(film_input()), ops);
    ASSERT_FALSE(result.ok());
    const std::string& m = result.error().message();
    EXPECT_EQ(m.substr(m.size() - 19), " existiert bereits.");
    // The name is a 36-character id plus the 11 characters of .quillhaven, so the whole message
    // has 13 + 36 + 11 + 19 = 79 characters. A full path in place of the bare name would make it
    // longer.
    EXPECT_EQ(m.size(), std::string("Projektdatei ").size() + 36 + 11 + 19);
    EXPECT_TRUE(std::filesystem::is_empty(lib.state->paths.projects_dir));
}

// Two things fail here, the move and then the clean-up. The caller learns of the first, and the
// second goes only to the log.
TEST(CreateProject, TemporaryFileThatCannotBeRemovedIsLoggedOnce) {
    test::TestLibrary lib;
    test::LogCapture logs;
    storage::ProjectFileOps ops = storage::system_project_file_ops();
    ops.move_no_replace = [](const std::filesystem::path&, const std::filesystem::path&) -> VoidResult {
        return filesystem_error_to_app_error(std::make_error_code(std::errc::io_error));
    };
    ops.remove = [](const std::filesystem::path&) { return std::make_error_code(std::errc::device_or_resource_busy); };
    auto result = storage::create_project(*lib.state, *commands::read_create_project_input(film_input()), ops);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message().rfind("Dateisystem: ", 0), 0u);  // the step's failure, not the clean-up's
    auto warns = logs.starting_with("Temporäre Datei ");
    ASSERT_EQ(warns.size(), 1u);  // the journal mode DELETE leaves no side files
    EXPECT_EQ(warns[0].level, LogLevel::Warn);
    EXPECT_EQ(warns[0].target, "app_lib::storage::project::create");
    EXPECT_NE(warns[0].message.find(".tmp-"), std::string::npos);
    EXPECT_NE(warns[0].message.find(" konnte nicht entfernt werden: "), std::string::npos);
    // The replaced remove deletes nothing, so the temporary file is still there, as the warning
    // says.
    EXPECT_EQ(temp_files(lib.state->paths.projects_dir).size(), 1u);
}

// A missing folder is an error to report. Recreating it silently would hide that the existing
// projects are gone.
TEST(CreateProject, MissingProjectsFolderFailsWithoutMakingIt) {
    test::TestLibrary lib;
    test::LogCapture logs;
    std::filesystem::remove_all(lib.state->paths.projects_dir);
    auto result = commands::project_create(*lib.state, *commands::read_create_project_input(film_input()));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind(), ErrorKind::Storage);
    EXPECT_FALSE(std::filesystem::exists(lib.state->paths.projects_dir));
    // No temporary file could be made, so there is nothing to clean up and no warning may appear.
    EXPECT_TRUE(logs.starting_with("Temporäre Datei ").empty());
}
