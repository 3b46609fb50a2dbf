// The download of a cloud project into a new file: what the file holds (read with the sqlite3
// shell), the library row, and the refusals, none of which leaves a temporary file or a row.
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cloud/cloud_fixture.hpp"
#include "commands/cloud_download.hpp"
#include "storage/sqlite_cli.hpp"
#include "support/cloud_structure_builder.hpp"
#include "support/full_disk.hpp"
#include "support/temp_dir.hpp"

using namespace qh;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// Runs cloud downloads and inspects what they leave with the sqlite3 shell instead of the storage
// code. input_for() builds a JSON input around a structure, and download() passes it through
// read_cloud_download_input() and on to download_cloud_project(). The small helpers then look at
// the places a download can touch: the final project file, temporary files beside it, and the row
// in the library database. Tests replace single file operations or lower the size budget to reach
// failures that would otherwise need huge data or exact timing.
class CloudDownload : public test::CloudCommands {
protected:
    const std::string id = test::cloud_id(0xa, 1);

    // The documents are derived from the same structure, so the input is complete by default and a
    // test breaks it by changing one part. Both states are base64 for three bytes: "AAEC" is 00 01
    // 02 and "AwQF" is 03 04 05, found again as hex in the finished file.
    static ordered_json input_for(const std::string& project_id, const ordered_json& structure) {
        return {{"projectId", project_id},
                {"structure", structure},
                {"documents", test::incoming_documents_for(structure)},
                {"ydocs", {{{"name", "project"}, {"state", "AAEC"}}, {{"name", "structure"}, {"state", "AwQF"}}}}};
    }
    Result<storage::ProjectStructure> download(const ordered_json& input, const storage::ProjectFileOps& ops = storage::system_project_file_ops(),
                                               std::uint64_t budget = storage::cloud::incoming_states_budget,
                                               std::size_t state_chars = 0) {
        // The round trip through text turns the tests' ordered_json into plain json for the
        // reader.
        auto read = commands::read_cloud_download_input(json::parse(input.dump()));
        if (!read.ok()) return std::move(read).error();
        // Zero leaves the input alone. Another count replaces the first state after the reader has
        // run, so the size limit is met in download_cloud_project() and a case holds a number
        // instead of some 89 million characters.
        if (state_chars) read->ydocs[0].state = std::string(state_chars, 'A');
        return commands::download_cloud_project(*state, *read, ops, budget);
    }
    std::filesystem::path final_path(const std::string& project_id) {
        return state->paths.projects_dir / (project_id + ".quillhaven");
    }
    // Looks for ".tmp-" anywhere in a name, directly in the projects folder and not below it. The
    // film made by SetUp() keeps that folder in place; without it directory_iterator would throw.
    int temp_files() {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(state->paths.projects_dir))
            if (entry.path().filename().string().find(".tmp-") != std::string::npos) ++n;
        return n;
    }
    // Returns the shell's output with its line end, hence the comparisons with "0\n" and "1\n".
    // The id goes into the SQL unescaped, so it must not contain a single quote.
    std::string library_rows(const std::string& project_id) {
        return test::sqlite_cli(state->paths.database_file, "SELECT count(*) FROM projects WHERE id = '" + project_id + "';");
    }
};

TEST_F(CloudDownload, BuildsALinkedFileWithTheAgreedStructure) {
    // Two seasons of two episodes give the 4 documents, 2 seasons and 4 episodes counted below.
    // The blanks around the title tell its two places apart: trimmed in the project row, untouched
    // in the structure kept in cloud_base.
    auto structure = test::cloud_series_structure(2, 2, "  Serie  ");
    std::int64_t before = now_ms();
    auto r = download(input_for(id, structure));
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(r->cloud_owner_id, std::optional<std::string>(test::account_id));

    auto path = final_path(id);
    EXPECT_EQ(test::sqlite_cli(path, "PRAGMA application_id; PRAGMA journal_mode;"), "1397771353\nwal\n");
    auto project = test::sqlite_cli_json(path, "SELECT id, title, kind, logline, created_at, updated_at FROM project;");
    ASSERT_EQ(project.size(), 1u);
    EXPECT_EQ(project[0]["id"], id);
    EXPECT_EQ(project[0]["title"], "Serie");
    EXPECT_EQ(project[0]["kind"], "series");
    // One clock reading serves the whole download, so this value from the file is what the link,
    // the states, the base and the library row are compared with. The test's own clock gives just
    // a lower bound.
    std::int64_t now = project[0]["created_at"];
    EXPECT_GE(now, before);
    EXPECT_EQ(project[0]["updated_at"], now);
    EXPECT_EQ(test::sqlite_cli(path, "SELECT owner_id, linked_at FROM cloud_link WHERE id = 1;"),
              std::string(test::account_id) + "|" + std::to_string(now) + "\n");
    // Nothing goes to ydoc_updates: the states arrive whole and land in ydoc_state, 4 for the
    // documents plus project and structure.
    EXPECT_EQ(test::sqlite_cli(path, "SELECT (SELECT count(*) FROM documents), (SELECT count(*) FROM seasons), "
                                     "(SELECT count(*) FROM episodes WHERE trashed_at IS NULL), (SELECT count(*) FROM ydoc_updates);"),
              "4|2|4|0\n");
    EXPECT_EQ(test::sqlite_cli(path, "SELECT doc_name, hex(state), updated_at = " + std::to_string(now) +
                                         " FROM ydoc_state WHERE doc_name IN ('project', 'structure') ORDER BY doc_name;"),
              "project|000102|1\nstructure|030405|1\n");
    EXPECT_EQ(test::sqlite_cli(path, "SELECT count(*) FROM ydoc_state WHERE doc_name LIKE 'document:%';"), "4\n");
    EXPECT_EQ(test::sqlite_cli(path, "SELECT json_extract(structure_json, '$.title'), updated_at FROM cloud_base WHERE id = 1;"),
              "  Serie  |" + std::to_string(now) + "\n");
    EXPECT_EQ(test::sqlite_cli(state->paths.database_file,
                               "SELECT file_name, cloud_owner_id, last_opened_at FROM projects WHERE id = '" + id + "';"),
              id + ".quillhaven|" + test::account_id + "|" + std::to_string(now) + "\n");
    EXPECT_EQ(temp_files(), 0);
    // Open in the back end: the open-projects map holds it.
    auto list = storage::lock_project_list(*state);
    ASSERT_TRUE(list.ok());
    EXPECT_TRUE((*list)->contains(id));
}

TEST_F(CloudDownload, RefusalsLeaveNeitherATemporaryFileNorALibraryRow) {
    auto film = test::cloud_film_structure();
    // Starts from a film that would download and applies one change, so a refusal can be put down
    // to that change. An empty project_id stands for the shared id.
    auto with = [&](std::function<void(ordered_json&)> change, const std::string& project_id = "") {
        ordered_json input = input_for(project_id.empty() ? id : project_id, film);
        change(input);
        return input;
    };
    std::string upper = id;
    // toupper() is undefined for negative values, hence the cast. The result differs from id in
    // its hex letters alone.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // One season with two episodes, both trashed below, leaves a series without a live episode.
    auto trashed = test::cloud_series_structure(1, 2);
    for (auto& episode : trashed["episodes"]) episode["trashedAt"] = 5;
    const std::string long_name(100, 'n');
    struct Case {
        std::string name;
        ordered_json input;
        std::string message;
        // Cases are filled by position, so one that sets listed_id or state_chars has to spell out
        // this default too.
        std::uint64_t budget = storage::cloud::incoming_states_budget;
        std::string listed_id = {};
        std::size_t state_chars = 0;  // a state of this many characters, set after reading
    };
    // The two long states pin the size limit from both sides. 89478487 characters pass it but fail
    // as base64, because dividing by 4 leaves 3 over; 89478488 divides evenly and holds valid
    // characters, so size is what refuses it. The name of 100 characters is expected back cut to
    // 64. A budget of 8 reaches the total limit with tiny states, while the message still names
    // the regular 1024 MB.
    const Case cases[] = {
        {"no UUID", with([](ordered_json&) {}, "../x"), "Ungültige ID: ../x", storage::cloud::incoming_states_budget, "../x"},
        {"upper case", with([](ordered_json&) {}, upper), "Ungültige ID: " + upper, storage::cloud::incoming_states_budget, upper},
        {"a state just within the size", with([](ordered_json&) {}), "Der Dokumentstand ist nicht gültig kodiert.", storage::cloud::incoming_states_budget, {}, 89478487},
        {"a state one character over", with([](ordered_json&) {}), "Der Dokumentstand ist zu groß (höchstens 64 MB).", storage::cloud::incoming_states_budget, {}, 89478488},
        {"an unknown name", with([](ordered_json& i) { i["ydocs"][1]["name"] = "Project"; }), "Unbekannter Dokumentname: Project"},
        {"a long name", with([&](ordered_json& i) { i["ydocs"][1]["name"] = long_name; }),
         "Unbekannter Dokumentname: " + long_name.substr(0, 64)},
        {"a channel name", with([&](ordered_json& i) { i["ydocs"][1]["name"] = "chat:" + id; }), "Unbekannter Dokumentname: chat:" + id},
        {"project twice", with([](ordered_json& i) { i["ydocs"][1]["name"] = "project"; }), "SQLite: "},
        {"a film without its screenplay", with([](ordered_json& i) { i["documents"] = ordered_json::array(); }),
         "Das Projekt ist noch nicht vollständig in der Cloud."},
        {"a series all in the trash", input_for(id, trashed), "Das Projekt ist noch nicht vollständig in der Cloud."},
        {"the states over the total", with([](ordered_json&) {}), "Die Dokumentstände sind zusammen zu groß (höchstens 1024 MB).", 8},
        {"an empty title", with([](ordered_json& i) { i["structure"]["title"] = " "; }), "Der Projekttitel aus der Cloud ist ungültig."},
    };
    for (const auto& c : cases) {
        auto r = download(c.input, storage::system_project_file_ops(), c.budget, c.state_chars);
        ASSERT_FALSE(r.ok()) << c.name;
        // Compared as a prefix, so "project twice" accepts whatever text SQLite adds after
        // "SQLite: ".
        EXPECT_EQ(r.error().message().rfind(c.message, 0), 0u) << c.name << ": " << r.error().message();
        EXPECT_EQ(temp_files(), 0) << c.name;
        EXPECT_FALSE(std::filesystem::exists(final_path(id))) << c.name;
        // A refused id such as "../x" is looked up under itself, since a row under it would not
        // show in a count for the shared id.
        EXPECT_EQ(library_rows(c.listed_id.empty() ? id : c.listed_id), "0\n") << c.name;
    }
}

// A copy is whole or refused: every screenplay the structure names must have come, or the file
// would lose it (and the episode it carries) on this device without a word.
TEST_F(CloudDownload, ACopyLackingAScreenplayItsStructureNamesIsRefused) {
    const std::string incomplete = "Das Projekt ist noch nicht vollständig in der Cloud.";
    const std::string undecodable = "Der Dokumentstand ist nicht gültig kodiert.";
    // A film with a second screenplay, so that one can be missing while the other is there.
    auto film_with_draft = test::cloud_film_structure();
    const std::string draft_id = test::cloud_id(test::cloud_document_tag, 7);
    film_with_draft["documents"].push_back({{"id", draft_id}, {"title", "Film, Fassung 2"}, {"deleted", false}});
    auto series = test::cloud_series_structure(1, 3);
    auto series_one_deleted = series;
    // Index 2 is the third of three, and its episode is marked along with it. The deleted pair is
    // neither demanded nor counted: 2|2 instead of 3|3.
    series_one_deleted["documents"][2]["deleted"] = true;
    series_one_deleted["episodes"][2]["deleted"] = true;
    auto series_unlisted = series;  // the third episode's screenplay is not even among the entries
    series_unlisted["documents"].erase(2);

    // Needs at least one document, since begin() + 1 must not pass the end. Of the three in the
    // series it keeps one.
    auto only_first = [](const ordered_json& structure) {
        ordered_json documents = test::incoming_documents_for(structure);
        documents.erase(documents.begin() + 1, documents.end());
        return documents;
    };
    auto one_unreadable = [](const ordered_json& structure) {
        ordered_json documents = test::incoming_documents_for(structure);
        // "@@@@" has a valid base64 length but no character of the alphabet. It sits in the last
        // document, so the readable ones before it must not be kept either.
        documents.back()["state"] = "@@@@";
        return documents;
    };
    struct Case {
        std::string name;
        ordered_json structure;
        ordered_json documents;
        std::string message;  // empty: downloaded
        std::string counts = {};  // documents|live episodes of the file
    };
    const Case cases[] = {
        {"film, complete", film_with_draft, test::incoming_documents_for(film_with_draft), "", "2|0\n"},
        {"film, its draft missing", film_with_draft, only_first(film_with_draft), incomplete},
        {"film, its draft unreadable", film_with_draft, one_unreadable(film_with_draft), undecodable},
        {"series, complete", series, test::incoming_documents_for(series), "", "3|3\n"},
        {"series, two of three episodes missing", series, only_first(series), incomplete},
        {"series, one episode unreadable", series, one_unreadable(series), undecodable},
        {"series, a deleted episode not sent", series_one_deleted, test::incoming_documents_for(series_one_deleted), "",
         "2|2\n"},
        {"series, an episode's screenplay unlisted", series_unlisted, test::incoming_documents_for(series_unlisted),
         incomplete},
    };
    std::uint32_t n = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ids run from 101 to 108, one per case, so a project downloaded by an earlier case cannot
        // turn the next one away as already on this device.
        const std::string project_id = test::cloud_id(0xa, ++n);
        ordered_json input = input_for(project_id, c.structure);
        input["documents"] = c.documents;
        auto r = download(input);
        EXPECT_EQ(temp_files(), 0);
        if (c.message.empty()) {
            ASSERT_TRUE(r.ok()) << r.error().message();
            EXPECT_EQ(test::sqlite_cli(final_path(project_id), "SELECT (SELECT count(*) FROM documents), "
                                                               "(SELECT count(*) FROM episodes WHERE trashed_at IS NULL);"),
                      c.counts);
            EXPECT_EQ(library_rows(project_id), "1\n");
            continue;
        }
        EXPECT_FALSE(std::filesystem::exists(final_path(project_id)));
        EXPECT_EQ(library_rows(project_id), "0\n");
        // A plain failure with continue, where an ASSERT would end the test, lets the remaining
        // cases run, and error() is read from a failed result alone.
        if (r.ok()) {
            ADD_FAILURE() << "downloaded";
            continue;
        }
        EXPECT_EQ(r.error().message(), c.message);
    }
}

TEST_F(CloudDownload, AFullDiskSaysSoAndLeavesNothingHalfMade) {
    const std::string full_text =
        "Speicherfehler: Der Speicherplatz auf diesem Gerät ist voll. Gib Platz frei und versuch es dann noch einmal.";
    auto input = input_for(id, test::cloud_film_structure());
    struct Case {
        std::string name;
        bool full_at_start;  // else the disk fills up as the content is committed
    };
    for (const Case& c : {Case {"full from the start", true}, Case {"full at the commit", false}}) {
        SCOPED_TRACE(c.name);
        // Lives for one turn of the loop, so the space is back before the next case and before the
        // last download below.
        test::FullDisk disk(c.full_at_start);
        storage::ProjectFileOps ops = storage::system_project_file_ops();
        // Called once the content is written but not yet committed, which makes the second case
        // fail at the commit itself. In the first case the disk is full already and the call
        // changes nothing.
        ops.before_commit = [&](storage::Connection&) -> VoidResult {
            disk.set_full(true);
            return {};
        };
        auto r = download(input, ops);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().kind(), ErrorKind::Storage);
        EXPECT_EQ(display_app_error(r.error()), full_text);
        // Shows that the simulated disk really turned writes away and the error did not come from
        // elsewhere.
        EXPECT_GT(disk.refused(), 0);
        EXPECT_EQ(temp_files(), 0);
        EXPECT_FALSE(std::filesystem::exists(final_path(id)));
        EXPECT_EQ(library_rows(id), "0\n");
    }
    // With space again the same download goes through.
    auto r = download(input);
    // The id is the same throughout, so a file left by one of the failed turns would now be
    // refused as already on this device.
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(library_rows(id), "1\n");
}

TEST_F(CloudDownload, AProjectAlreadyHereIsNeverReplaced) {
    const std::string already = "Das Projekt ist schon auf diesem Gerät.";
    auto input = input_for(id, test::cloud_film_structure());
    ASSERT_TRUE(download(input).ok());
    // By its row and file.
    auto again = download(input);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().message(), already);

    // A row whose file is gone does not block; the row is written anew.
    ASSERT_TRUE(storage::project_close(*state, id).ok());
    // The project is closed first because a finished download leaves it in the open-projects map.
    // "-wal" and "-shm" belong to the old database and would otherwise lie beside the new file;
    // remove() just returns false where one does not exist.
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(final_path(id).string() + suffix);
    ASSERT_TRUE(download(input).ok());
    ASSERT_TRUE(storage::project_close(*state, id).ok());

    // By a file or a folder under the name, without a row.
    for (bool folder : {false, true}) {
        const std::string other = test::cloud_id(0xa, folder ? 3 : 2);
        if (folder) std::filesystem::create_directory(final_path(other));
        else test::write_file(final_path(other), "fremd");
        auto r = download(input_for(other, test::cloud_film_structure()));
        ASSERT_FALSE(r.ok()) << folder;
        EXPECT_EQ(r.error().message(), already);
        EXPECT_EQ(library_rows(other), "0\n");
    }

    // A file that appears between the check and the move stays as it is.
    const std::string raced = test::cloud_id(0xa, 4);
    storage::ProjectFileOps ops = storage::system_project_file_ops();
    // Copied before the member is replaced: the new function reaches the original through this
    // copy, while through ops it would call itself.
    auto move = ops.move_no_replace;
    ops.move_no_replace = [&](const std::filesystem::path& from, const std::filesystem::path& to) {
        // Writing the target right before the real move puts the foreign file after the command's
        // own check, a moment that could not be hit reliably from outside.
        test::write_file(to, "zuerst da");
        return move(from, to);
    };
    auto r = download(input_for(raced, test::cloud_film_structure()), ops);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), already);
    EXPECT_EQ(test::read_file(final_path(raced)), "zuerst da");
    EXPECT_EQ(temp_files(), 0);
    EXPECT_EQ(library_rows(raced), "0\n");
}

}  // namespace
