// Opening, closing and listing projects.
#include <gtest/gtest.h>

#include "commands/library.hpp"
#include "commands/project.hpp"
#include "projects/library_fixture.hpp"

using namespace qh;
using nlohmann::ordered_json;
using test::expect_ok;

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
    EXPECT_EQ((*state::lock_project_list(*lib.state))->size(), 1u);

    EXPECT_EQ(expect_ok(commands::project_close_command(*lib.state, pid)), nullptr);
    EXPECT_TRUE((*state::lock_project_list(*lib.state))->empty());
    EXPECT_EQ(expect_ok(commands::project_close_command(*lib.state, pid)), nullptr);  // not open: no error
    EXPECT_EQ(commands::project_close_command(*lib.state, "abc").error(), AppError::invalid_input("Ungültige ID: abc"));
    EXPECT_EQ(commands::project_close_command(*lib.state, std::string(100, 'z')).error().message(),
              "Ungültige ID: " + std::string(64, 'z'));
}

TEST(Library, ListsMostRecentlyUsedFirstWithMissingFiles) {
    test::TestLibrary lib;
    std::string film = lib.create_film("Eins")["id"];
    std::string series = lib.create_series({1})["id"];
    std::string third = lib.create_film("Drei")["id"];
    {
        auto index = state::lock_library(*lib.state);
        ASSERT_TRUE((*index)->exec("UPDATE projects SET last_opened_at = NULL, updated_at = 100 WHERE id = '" + film + "';"
                                   "UPDATE projects SET last_opened_at = 50, updated_at = 500 WHERE id = '" + series + "';"
                                   "UPDATE projects SET last_opened_at = 100, stats_json = 'kaputt' WHERE id = '" + third + "'").ok());
    }
    std::filesystem::remove(lib.file_of(series));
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
    EXPECT_EQ(list[1]["lastOpenedAt"], nullptr);
    EXPECT_EQ(list[0]["stats"], ordered_json::parse(R"({"documentCount":0,"sceneCount":0,"wordCount":0,"pageEstimate":0.0,
        "lastEditedDocumentId":null,"lastEditedDocumentTitle":null})"));
    EXPECT_EQ(list[1]["stats"]["documentCount"], 1);
    std::vector<std::string> keys;
    for (auto it = list[1].begin(); it != list[1].end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string> {"id", "title", "kind", "createdAt", "updatedAt", "lastOpenedAt", "stats",
                                               "missing", "cloudOwnerId"}));
}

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
    EXPECT_EQ(expect_ok(commands::library_list_projects(*empty.state)), ordered_json::array());
}
