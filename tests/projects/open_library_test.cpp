// Opening, closing and listing projects.
#include <map>

#include <gtest/gtest.h>

#include "commands/library.hpp"
#include "commands/project.hpp"
#include "projects/library_fixture.hpp"
#include "storage/connection.hpp"

using namespace qh;
using nlohmann::ordered_json;
using test::expect_ok;

// Creating a project already leaves it open, so both later opens have to answer the same structure
// as the creation and the list of open projects stays at one entry.
TEST(OpenClose, OpeningAgainReusesTheConnectionAndMovesLastOpened) {
    test::TestLibrary lib;
    auto created = lib.create_film();
    std::string pid = created["id"];
    lib.exec(pid, "UPDATE project SET updated_at = updated_at");  // a second connection is fine in WAL
    auto first = expect_ok(commands::project_open(*lib.state, pid));
    auto second = expect_ok(commands::project_open(*lib.state, pid));
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, created);
    EXPECT_GE(std::stoll(lib.library_query("SELECT last_opened_at FROM projects")), created["createdAt"].get<std::int64_t>());
    // The guard is a temporary, so the lock is released at the end of the statement and the close
    // command below can take it.
    EXPECT_EQ((*state::lock_project_list(*lib.state))->size(), 1u);

    EXPECT_EQ(expect_ok(commands::project_close_command(*lib.state, pid)), nullptr);
    EXPECT_TRUE((*state::lock_project_list(*lib.state))->empty());
    EXPECT_EQ(expect_ok(commands::project_close_command(*lib.state, pid)), nullptr);  // not open: no error
    // An id that cannot be parsed is an error, unlike a valid one that is not open.
    EXPECT_EQ(commands::project_close_command(*lib.state, "abc").error(), AppError::invalid_input("Ungültige ID: abc"));
    // The message repeats at most 64 characters of a bad id, here 64 of 100.
    EXPECT_EQ(commands::project_close_command(*lib.state, std::string(100, 'z')).error().message(),
              "Ungültige ID: " + std::string(64, 'z'));
}

// The rows are edited by hand to give known sort times, one broken statistics value and two kinds
// of missing file.
TEST(Library, ListsMostRecentlyUsedFirstWithMissingFiles) {
    test::TestLibrary lib;
    std::string film = lib.create_film("Eins")["id"];
    std::string series = lib.create_series({1})["id"];
    std::string third = lib.create_film("Drei")["id"];
    {
        // The block ends the index lock before the listing, which reads the same index.
        auto index = state::lock_library(*lib.state);
        // The sort time is last_opened_at, or updated_at where that is NULL. The film gets 100
        // from updated_at, the third project 100 from last_opened_at, and the series 50, its
        // updated_at of 500 being ignored.
        ASSERT_TRUE((*index)->exec("UPDATE projects SET last_opened_at = NULL, updated_at = 100 WHERE id = '" + film + "';"
                                   "UPDATE projects SET last_opened_at = 50, updated_at = 500 WHERE id = '" + series + "';"
                                   "UPDATE projects SET last_opened_at = 100, stats_json = 'kaputt' WHERE id = '" + third + "'").ok());
    }
    std::filesystem::remove(lib.file_of(series));
    // A folder with a project file's name. The third project is pointed at it below and still has
    // to count as missing.
    std::filesystem::create_directory(lib.state->paths.projects_dir / "folder.quillhaven");
    {
        auto index = state::lock_library(*lib.state);
        ASSERT_TRUE((*index)->exec("UPDATE projects SET file_name = 'folder.quillhaven' WHERE id = '" + third + "'").ok());
    }
    auto list = expect_ok(commands::library_list_projects(*lib.state));
    ASSERT_EQ(list.size(), 3u);
    // Equal sort times (100): the row inserted later first.
    EXPECT_EQ(list[0]["id"], third);
    EXPECT_EQ(list[1]["id"], film);
    EXPECT_EQ(list[2]["id"], series);
    EXPECT_EQ(list[0]["missing"], true);
    EXPECT_EQ(list[1]["missing"], false);
    EXPECT_EQ(list[2]["missing"], true);
    // The fallback to updated_at is for sorting only; the entry itself still says null.
    EXPECT_EQ(list[1]["lastOpenedAt"], nullptr);
    // Statistics that are not valid JSON are replaced by zeros and nulls, so one damaged row does
    // not spoil the listing.
    EXPECT_EQ(list[0]["stats"], ordered_json::parse(R"({"documentCount":0,"sceneCount":0,"wordCount":0,"pageEstimate":0.0,
        "lastEditedDocumentId":null,"lastEditedDocumentTitle":null})"));
    EXPECT_EQ(list[1]["stats"]["documentCount"], 1);
    // ordered_json keeps insertion order, so this fixes the sequence of the keys as well as their
    // names.
    std::vector<std::string> keys;
    for (auto it = list[1].begin(); it != list[1].end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string> {"id", "title", "kind", "createdAt", "updatedAt", "lastOpenedAt", "stats",
                                               "missing", "cloudOwnerId"}));
}

// Unlike damaged statistics, a kind the program does not know is an error for the whole call, with
// no partial list.
TEST(Library, AnUnknownKindFailsTheWholeListing) {
    test::TestLibrary lib;
    lib.create_film();
    {
        auto index = state::lock_library(*lib.state);
        ASSERT_TRUE((*index)->exec("UPDATE projects SET kind = 'musical'").ok());
    }
    auto list = commands::library_list_projects(*lib.state);
    ASSERT_FALSE(list.ok());
    EXPECT_EQ(list.error(), AppError::storage("SQLite: unbekannte Projektart: musical"));
    test::TestLibrary empty;
    // A library without projects answers an empty array, not null.
    EXPECT_EQ(expect_ok(commands::library_list_projects(*empty.state)), ordered_json::array());
}

// The listing reads the projects folder once; what counts as present is a regular file there,
// also through a link.
TEST(Library, FilesAreCheckedByOneReadOfTheFolder) {
    test::TestLibrary lib;
    const auto& folder = lib.state->paths.projects_dir;
    // Lies outside the projects folder and is reached in two ways below: through a link inside the
    // folder, which counts, and through a "../" name, which does not.
    test::write_file(lib.dir / "outside.quillhaven", "x");
    std::filesystem::create_directory(folder / "ordner.quillhaven");
    std::filesystem::create_symlink(lib.dir / "outside.quillhaven", folder / "link.quillhaven");
    // The target is never created, so the link is an entry of the folder with no file behind it.
    std::filesystem::create_symlink(lib.dir / "gone.quillhaven", folder / "dangling.quillhaven");
    std::filesystem::create_symlink(folder / "ordner.quillhaven", folder / "to-folder.quillhaven");
    test::write_file(folder / "plain.quillhaven", "x");
    struct Case {
        const char* file_name;
        bool missing;
    };
    // Only the exact name of an entry counts. "PLAIN.quillhaven" is missing next to
    // "plain.quillhaven", even on a file system that ignores case. A link is judged by its target:
    // a file is present, a folder or nothing is missing.
    const Case cases[] = {
        {"plain.quillhaven", false},     {"link.quillhaven", false},     {"absent.quillhaven", true},
        {"ordner.quillhaven", true},     {"dangling.quillhaven", true},  {"to-folder.quillhaven", true},
        {"../outside.quillhaven", true}, {"PLAIN.quillhaven", true},
    };
    {
        auto index = state::lock_library(*lib.state);
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            // Written by hand: the row writer refuses a name with a folder part.
            const std::string name = storage::sql_text_literal(cases[i].file_name);
            // The index completes the last digit of the id, so the table can hold at most ten
            // cases. The file name is also stored as the title, which lets the results be looked
            // up by it.
            ASSERT_TRUE((*index)->exec("INSERT INTO projects (id, title, kind, file_name, created_at, updated_at) VALUES "
                                       "('0190c9b2-7d1e-7000-8000-00000000010" + std::to_string(i) + "', " + name +
                                       ", 'feature', " + name + ", 1, 1)").ok());
        }
    }
    // Runs a fresh listing on each call, so the second use sees the folder removed.
    auto missing_by_title = [&] {
        std::map<std::string, bool> out;
        for (const auto& entry : expect_ok(commands::library_list_projects(*lib.state)))
            out[entry["title"]] = entry["missing"];
        return out;
    };
    auto listed = missing_by_title();
    // at() throws for a title that is not there, so a row dropped from the listing fails the test
    // too.
    for (const auto& c : cases) EXPECT_EQ(listed.at(c.file_name), c.missing) << c.file_name;

    // Without a projects folder every file is missing and the listing still answers.
    std::filesystem::remove_all(folder);
    for (const auto& [title, missing] : missing_by_title()) EXPECT_TRUE(missing) << title;
}
