// The overview, the upload, the image synchronisation and the download against a loopback
// service: the answers read strictly and written back byte for byte, the requests that go out,
// and the rows the commands leave behind, checked with the sqlite3 shell.
#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cloud/cloud_fixture.hpp"
#include "cloud/frame.hpp"
#include "commands/asset.hpp"
#include "commands/cloud.hpp"
#include "lib/clock.hpp"
#include "storage/sqlite_cli.hpp"
#include "support/log_capture.hpp"

using namespace qh;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

using test::account_id;
using test::CloudCommands;

// Drives the cloud commands against a loopback server: a test sets the answer of a route, calls a
// command, then compares the result, the requests the server recorded and the rows in the project
// file and the library database. Larger tests are tables run in a loop over one fixture, so what a
// case leaves behind has to be reset before the next call. Answers are compared as text where key
// order matters. CloudAssets adds helpers for image rows and their uploaded_at marks.
std::string overview_with(const std::string& members) {
    return R"({"limit":3,"owned":1,"usedBytes":10,"quotaBytes":20,"projects":[)" + members + "]}";
}

// The service's answer to a registration of `id`.
std::string upper_case(std::string text) {
    // Goes through unsigned char because toupper() is undefined for negative values. Digits and
    // hyphens stay, so an id changes in its hex letters alone.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string registered(const std::string& id) { return R"({"id":")" + id + R"("})"; }

// Has the optional keys filled in and the role "write", so an answer that fell back on defaults
// would look different.
constexpr const char* project_entry =
    R"({"id":"p1","title":"T","createdAt":"2026-01-01T00:00:00.000Z","updatedAt":"u","teamId":"t1","teamName":"N","role":"write"})";

TEST_F(CloudCommands, OverviewIsReadStrictlyAndWrittenWithEveryKey) {
    // Expected text for the array form, where members are taken by position: the null in second
    // place comes out as "owned":null, and the inner array becomes a project with named keys.
    const std::string full =
        R"({"limit":3,"owned":null,"usedBytes":0,"quotaBytes":0,"projects":[{"id":"p1","title":"T","createdAt":"2026-01-01T00:00:00.000Z","updatedAt":"u","teamId":"t1","teamName":"N","role":"write"}],"teams":[]})";
    // Largest unsigned 64-bit value, accepted for usedBytes; one more is refused for quotaBytes.
    // limit is narrower: 4294967296 is too large there but a valid quotaBytes.
    const std::string u64_max = "18446744073709551615";
    struct Case {
        std::string name;
        std::string body;
        std::string answer;    // empty: refused as an unreadable answer
        // Left empty where the wording does not matter: find("") returns 0, so the check passes
        // for whatever text comes.
        std::string detail {};  // part of the refusal
    };
    // An absent role becomes "owner" and an unknown one such as "chef" passes through, yet a null
    // role is refused. Absent teams become an empty list, null teams are refused. 5.0 and 1e2 do
    // not count as integers. Missing keys are reported in the order of the fields, not of the
    // text: {"projects":[],"quotaBytes":1} lacks limit and usedBytes, and limit is the one named.
    const Case cases[] = {
        {"everything, unknown keys skipped",
         R"( {"x":{"y":[1]},"limit":3,"usedBytes":10,"quotaBytes":20,"teams":[{"id":"t","name":"N","role":"admin","z":1}],"projects":[)" +
             std::string(project_entry) + R"(,{"id":"","title":"","createdAt":"","updatedAt":"","teamId":null,"role":"chef"}]} )",
         R"({"limit":3,"owned":null,"usedBytes":10,"quotaBytes":20,"projects":[)"
         R"({"id":"p1","title":"T","createdAt":"2026-01-01T00:00:00.000Z","updatedAt":"u","teamId":"t1","teamName":"N","role":"write"},)"
         R"({"id":"","title":"","createdAt":"","updatedAt":"","teamId":null,"teamName":null,"role":"chef"}],"teams":[{"id":"t","name":"N","role":"admin"}]})"},
        {"owned 0, role absent, no teams",
         R"({"limit":0,"owned":0,"usedBytes":)" + u64_max + R"(,"quotaBytes":4294967296,"projects":[{"id":"a","title":"b","createdAt":"c","updatedAt":"d"}]})",
         R"({"limit":0,"owned":0,"usedBytes":)" + u64_max +
             R"(,"quotaBytes":4294967296,"projects":[{"id":"a","title":"b","createdAt":"c","updatedAt":"d","teamId":null,"teamName":null,"role":"owner"}],"teams":[]})"},
        {"as arrays", R"([3,null,0,0,[["p1","T","2026-01-01T00:00:00.000Z","u","t1","N","write"]],[]])", full},
        {"limit 5.0", R"({"limit":5.0,"usedBytes":0,"quotaBytes":0,"projects":[]})", "", "limit"},
        {"limit 1e2", R"({"limit":1e2,"usedBytes":0,"quotaBytes":0,"projects":[]})", "", "limit"},
        {"usedBytes -1", R"({"limit":1,"usedBytes":-1,"quotaBytes":0,"projects":[]})", "", "usedBytes"},
        {"limit 2^32", R"({"limit":4294967296,"usedBytes":0,"quotaBytes":0,"projects":[]})", "", "limit"},
        {"quotaBytes 2^64", R"({"limit":1,"usedBytes":0,"quotaBytes":18446744073709551616,"projects":[]})", "", "quotaBytes"},
        {"owned a text", R"({"limit":1,"owned":"1","usedBytes":0,"quotaBytes":0,"projects":[]})", "", "owned"},
        {"role null", overview_with(R"({"id":"a","title":"b","createdAt":"c","updatedAt":"d","role":null})"), "", "role"},
        {"teams null", R"({"limit":1,"usedBytes":0,"quotaBytes":0,"projects":[],"teams":null})", "", "teams"},
        {"team without role", R"({"limit":1,"usedBytes":0,"quotaBytes":0,"projects":[],"teams":[{"id":"t","name":"n"}]})", "",
         "missing field `role`"},
        {"first missing key of the overview", R"({"projects":[],"quotaBytes":1})", "", "missing field `limit`"},
        {"then usedBytes", R"({"limit":1,"projects":[]})", "", "missing field `usedBytes`"},
        {"first missing key of a project", overview_with(R"({"updatedAt":"d","title":"b"})"), "", "missing field `id`"},
        {"one project without updatedAt", overview_with(std::string(project_entry) + R"(,{"id":"a","title":"b","createdAt":"c"})"), "",
         "missing field `updatedAt`"},
        {"a title twice", overview_with(R"({"id":"a","title":"b","title":"c","createdAt":"c","updatedAt":"d"})"), "", ""},
        {"text after the object", overview_with("") + " x", "", ""},
        {"empty body", "", "", ""},
    };
    for (const auto& c : cases) {
        server.set("/api/projects", test::Route(200, c.body));
        auto r = commands::cloud_overview(*state);
        if (!c.answer.empty()) {
            ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().message();
            ASSERT_TRUE(r.ready_text().has_value()) << c.name;
            // Compared byte for byte, so key order and the explicit nulls are part of what the
            // command promises.
            EXPECT_EQ(*r.ready_text(), c.answer) << c.name;
            continue;
        }
        ASSERT_FALSE(r.ok()) << c.name;
        // An unreadable body under the right status is Internal, unlike a wrong status, which the
        // next test expects as Network.
        EXPECT_EQ(r.error().kind(), ErrorKind::Internal) << c.name;
        EXPECT_EQ(r.error().message().rfind("Antwort des Servers: ", 0), 0u) << c.name;
        EXPECT_NE(r.error().message().find(c.detail), std::string::npos) << c.name << ": " << r.error().message();
    }
    auto requests = server.received();
    // One request per case, so an unreadable answer is not asked for a second time.
    EXPECT_EQ(requests.size(), std::size(cases));
    for (const auto& request : requests) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.header("Authorization"), "Bearer tok-1");
    }
}

TEST_F(CloudCommands, OverviewAnswersOfTenMebibytesAreReadAndLongerOnesRefused) {
    const std::string head = R"({"limit":1,"usedBytes":0,"quotaBytes":0,"projects":[],"pad":")";
    // 10485760 is 10 * 1024 * 1024, the last size accepted; the second body is one byte longer.
    for (std::size_t size : {std::size_t {10485760}, std::size_t {10485761}}) {
        // The 2 taken off are the closing quote and brace. The padding sits in an unknown member,
        // so the body is valid JSON at both sizes and its length alone decides.
        std::string body = head + std::string(size - head.size() - 2, 'x') + "\"}";
        ASSERT_EQ(body.size(), size);
        server.set("/api/projects", test::Route(200, body));
        auto r = commands::cloud_overview(*state);
        EXPECT_EQ(r.ok(), size == 10485760) << size;
        if (!r.ok()) {
            EXPECT_EQ(r.error().kind(), ErrorKind::Internal);
        }
    }
    // The body is a readable overview, so the refusal comes from the status 201 alone.
    server.set("/api/projects", test::Route(201, overview_with("")));
    auto r = commands::cloud_overview(*state);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind(), ErrorKind::Network);
}

TEST_F(CloudCommands, UploadRegistersThenLinks) {
    // SetUp() has linked the film, and an upload of a linked project sends nothing.
    exec("DELETE FROM cloud_link");
    struct Case {
        std::string name;
        int status;
        std::optional<std::string> team;
        std::string body;   // the request's body
        std::string code;   // empty: linked
    };
    // The failures stand first, because the success at the end leaves the project linked for the
    // steps after the loop. The team takes three forms: nullopt leaves teamId out, an empty string
    // is sent as "", and a name is sent as it is.
    const Case cases[] = {
        {"refused at the limit", 403, std::nullopt, "{\n  \"id\": \"" + pid + "\",\n  \"title\": \"Film\"\n}", "limit_reached"},
        {"204 is no success", 204, std::string(), "{\n  \"id\": \"" + pid + "\",\n  \"teamId\": \"\",\n  \"title\": \"Film\"\n}",
         "network"},
        {"201", 201, std::string("team-7"),
         "{\n  \"id\": \"" + pid + "\",\n  \"teamId\": \"team-7\",\n  \"title\": \"Film\"\n}", ""},
    };
    for (const auto& c : cases) {
        server.set("/api/projects", test::Route(c.status, c.status == 403 ? R"({"error":"limit_reached"})" : registered(pid)));
        std::int64_t started = now_ms();
        auto r = commands::cloud_upload(*state, pid, c.team);
        // The newest request; those of earlier turns are still in the list.
        auto request = server.received().back();
        EXPECT_EQ(request.method, "POST") << c.name;
        EXPECT_EQ(request.path, "/api/projects") << c.name;
        EXPECT_EQ(request.body, c.body) << c.name;
        EXPECT_EQ(request.header("Content-Type"), "application/json; charset=utf-8") << c.name;
        if (!c.code.empty()) {
            ASSERT_FALSE(r.ok()) << c.name;
            EXPECT_EQ(error_code(r.error().kind()), c.code) << c.name;
            // A refused registration must leave no link, or the next upload would take the project
            // for registered and send nothing.
            EXPECT_EQ(test::sqlite_cli(file(), "SELECT count(*) FROM cloud_link;"), "0\n") << c.name;
            continue;
        }
        ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().message();
        EXPECT_NE(r.ready_text()->find("\"cloudOwnerId\":\"acc-1\""), std::string::npos);
        auto linked = test::sqlite_cli_json(file(), "SELECT owner_id, linked_at FROM cloud_link WHERE id = 1;");
        ASSERT_EQ(linked.size(), 1u);
        EXPECT_EQ(linked[0]["owner_id"], account_id);
        EXPECT_GE(linked[0]["linked_at"].get<std::int64_t>(), started);
        // The owner is recorded twice, in the project file and in the library row, and a
        // successful upload has to write both.
        EXPECT_EQ(test::sqlite_cli(state->paths.database_file, "SELECT cloud_owner_id FROM projects WHERE id = '" + pid + "';"),
                  std::string(account_id) + "\n");
    }
    // Linked now: nothing more is sent, the team is ignored; another owner is refused.
    int before = server.total_requests();
    auto again = commands::cloud_upload(*state, pid, std::string("other"));
    ASSERT_TRUE(again.ok()) << again.error().message();
    // Rewrites the owner in the project file alone. The library row still names acc-1 from the
    // upload above, so the refusal shows that the file's owner counts.
    link("acc-2");
    auto other = commands::cloud_upload(*state, pid, std::nullopt);
    ASSERT_FALSE(other.ok());
    EXPECT_EQ(other.error().message(), "Das Projekt ist mit einem anderen Konto verbunden.");
    EXPECT_EQ(server.total_requests(), before);
}

TEST_F(CloudCommands, UploadLinksOnlyWhenTheAnswerNamesTheProject) {
    // The brackets are balanced, so the text is valid JSON and its depth of 70 is the reason for
    // the refusal.
    const std::string deep = std::string(70, '[') + std::string(70, ']');
    struct Case {
        std::string name;
        int status;
        std::string body;
        std::string detail;  // part of the refusal; empty: linked
    };
    // A success status is not enough: the body has to name this project exactly. The HTML page is
    // what a network's login page may send with 200. Two equal ids are refused although they
    // agree, and capitals make another id. The malformed body breaks off inside the string after a
    // correct id, so finding the id in the text would not do.
    const Case cases[] = {
        {"an unknown member beside the id", 201, R"( {"x":{"y":[1]},"id":")" + pid + R"("} )", ""},
        {"the array form", 200, R"([")" + pid + R"("])", ""},
        {"an HTML page", 200, "<html><body>Anmeldung im WLAN</body></html>", "Antwort des Servers: "},
        {"an empty body", 200, "", "Antwort des Servers: "},
        {"malformed JSON", 201, R"({"id":")" + pid, "Antwort des Servers: "},
        {"text after the object", 200, registered(pid) + " x", "Antwort des Servers: "},
        {"an empty object", 201, "{}", "missing field `id`"},
        {"null", 200, "null", "expected struct CloudRegistration"},
        {"the id a number", 200, R"({"id":7})", "expected a string for `id`"},
        {"the id twice", 200, R"({"id":")" + pid + R"(","id":")" + pid + R"("})", "Antwort des Servers: "},
        {"another project", 201, registered("0190a5d2-7c1e-7b3a-9f00-00000000beef"),
         "nennt ein anderes Projekt: 0190a5d2-7c1e-7b3a-9f00-00000000beef"},
        {"the id in capitals", 201, registered(upper_case(pid)), "nennt ein anderes Projekt: "},
        {"nested too deep", 200, R"({"id":")" + pid + R"(","x":)" + deep + "}", "Antwort des Servers: "},
        {"70 MB", 200, R"({"id":")" + pid + R"(","pad":")" + std::string(70'000'000, 'x') + R"("})", "10 MiB"},
    };
    for (const auto& c : cases) {
        // An accepted case links the project, after which the next upload would send nothing. Both
        // records of the owner are cleared, this one and the one in the library.
        exec("DELETE FROM cloud_link");
        {
            // The braces end the library lock before cloud_upload() runs, which has to write to
            // the same library.
            auto index = storage::lock_library(*state);
            ASSERT_TRUE(index.ok());
            ASSERT_TRUE((**index).exec("UPDATE projects SET cloud_owner_id = NULL").ok());
        }
        server.set("/api/projects", test::Route(c.status, c.body));
        auto r = commands::cloud_upload(*state, pid, std::nullopt);
        // Both records are read before the branch, so they are checked after a refusal as well as
        // after a success.
        const std::string owner = test::sqlite_cli(file(), "SELECT count(*) FROM cloud_link;");
        const std::string listed =
            test::sqlite_cli(state->paths.database_file, "SELECT cloud_owner_id IS NOT NULL FROM projects WHERE id = '" + pid + "';");
        if (c.detail.empty()) {
            ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().message();
            EXPECT_EQ(owner, "1\n") << c.name;
            EXPECT_EQ(listed, "1\n") << c.name;
            continue;
        }
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error().kind(), ErrorKind::Internal) << c.name;
        EXPECT_EQ(r.error().message().rfind("Antwort des Servers: ", 0), 0u) << c.name << ": " << r.error().message();
        EXPECT_NE(r.error().message().find(c.detail), std::string::npos) << c.name << ": " << r.error().message();
        // The message must not carry the body along; for the 70 MB answer that would be the whole
        // padding.
        EXPECT_LT(r.error().message().size(), 300u) << c.name;
        EXPECT_EQ(owner, "0\n") << c.name;
        EXPECT_EQ(listed, "0\n") << c.name;
    }
}

TEST_F(CloudCommands, AnOldProjectIdNeverGoesToTheService) {
    // exec() opens the project by pid, so the id in the file is changed while the library still
    // lists the project under the old one.
    exec("DELETE FROM cloud_link; UPDATE project SET id = upper(id)");
    // Closed so that the upload opens the file afresh under the upper-case id and does not meet a
    // handle that was opened before the change.
    ASSERT_TRUE(storage::project_close(*state, pid).ok());
    {
        auto index = storage::lock_library(*state);
        ASSERT_TRUE(index.ok());
        ASSERT_TRUE((**index).exec("UPDATE projects SET id = upper(id)").ok());
    }
    std::string upper = pid;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A request would get a success status, so the count of 0 below shows that the id is judged on
    // the device and not by the service.
    server.set("/api/projects", test::Route(201));
    auto r = commands::cloud_upload(*state, upper, std::nullopt);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "Dieses Projekt kann nicht in die Cloud (alte Projekt-ID).");
    EXPECT_EQ(server.total_requests(), 0);
}

TEST_F(CloudCommands, EveryCommandAcceptsOnlyItsOwnSuccessStatuses) {
    const std::string document = "0190a5d2-7c1e-7b3a-9f00-0000000000d1";
    // 64 hex digits, the form an image id needs for its row to be sent at all.
    const std::string image(64, 'a');
    const std::string overview = R"({"limit":1,"usedBytes":0,"quotaBytes":0,"projects":[]})";
    struct Command {
        std::string name;
        std::string path;
        std::vector<int> successes;
        std::string body;  // of a success
        // Brings the project into a state in which the call has exactly one request to make.
        std::function<void()> prepare;
        std::function<bool()> call;  // true on success
    };
    auto relink = [&] { link(account_id); };
    // 404 is a success for the two deletions, where it means that the thing is already gone, but
    // not for an image or a move. The registration is the one command that also takes 201.
    const Command commands_[] = {
        {"cloud_overview", "/api/projects", {200}, overview, [] {}, [&] { return commands::cloud_overview(*state).ok(); }},
        {"cloud_upload", "/api/projects", {200, 201}, registered(pid), [&] { exec("DELETE FROM cloud_link"); },
         [&] { return commands::cloud_upload(*state, pid, std::nullopt).ok(); }},
        {"cloud_ticket", "/api/sync/ticket", {200}, R"({"ticket":"t"})", [] {}, [&] { return commands::cloud_ticket(*state).ok(); }},
        {"cloud_sync_assets", "/api/projects/" + pid + "/assets/" + image, {204}, "",
         [&] {
             // A fresh unsent row for each turn: a success sets uploaded_at, and a marked row
             // would leave nothing to send. The wanted list in the call is empty, so no download
             // adds a request.
             exec("DELETE FROM assets; INSERT INTO assets (id, mime, size, data, created_at, uploaded_at) VALUES ('" + image +
                  "', 'image/png', 1, x'00', 1, NULL)");
         },
         [&] { return commands::cloud_sync_assets(*state, {pid, {}}).ok(); }},
        {"cloud_delete_document", "/api/projects/" + pid + "/docs/document:" + document, {204, 404}, "", [] {},
         [&] { return commands::cloud_delete_document(*state, {pid, document}).ok(); }},
        {"cloud_remove", "/api/projects/" + pid, {204, 404}, "", relink, [&] { return commands::cloud_remove(*state, pid).ok(); }},
        {"cloud_move_to_team", "/api/projects/" + pid + "/team", {204}, "", [] {},
         [&] { return commands::cloud_move_to_team(*state, pid, std::nullopt).ok(); }},
    };
    for (const auto& command : commands_) {
        for (int status : {200, 201, 204, 302, 404, 500}) {
            // An earlier turn may have left the project without its link. prepare() comes second
            // so that the upload's own step can delete the link again.
            relink();
            command.prepare();
            server.set(command.path, test::Route(status, command.body));
            int before = server.total_requests();
            bool success = command.call();
            bool expected = std::find(command.successes.begin(), command.successes.end(), status) != command.successes.end();
            EXPECT_EQ(success, expected) << command.name << " " << status;
            // One request whatever the status: nothing is repeated after a 302 or 500, and a
            // command that failed without asking the service would be caught here.
            EXPECT_EQ(server.total_requests() - before, 1) << command.name << " " << status;
        }
    }
}

std::string png(std::size_t size, char fill = 'p') {
    // The eight bytes of the PNG signature, which is as much of a PNG as these tests need. size
    // must be at least 8, or resize() cuts into it. Another size or fill gives other bytes and so
    // another image id.
    std::string bytes = "\x89PNG\r\n\x1a\n";
    bytes.resize(size, fill);
    return bytes;
}

// An image's id is the SHA-256 of its bytes in hex, 64 characters. A test can therefore name a
// download beforehand, or serve bytes that do not belong to an id.
std::string image_id(const std::string& bytes) { return commands::sha256_hex(commands::sha256(bytes)); }

// Pairs of target and message in the order they were logged, on which the checks by index rely.
std::vector<std::pair<std::string, std::string>> warnings(const test::LogCapture& log) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& record : log.records())
        if (record.level == LogLevel::Warn) out.emplace_back(record.target, record.message);
    return out;
}

// Puts image rows into the film by plain SQL, which lets a test store malformed ids and types, and
// reads their marks back after a synchronisation.
class CloudAssets : public CloudCommands {
protected:
    std::string asset_path(const std::string& id) { return "/api/projects/" + pid + "/assets/" + id; }
    // The two bytes 01 02 are not what the id is a hash of, and the upload tests show that such a
    // row is sent all the same. uploaded_at NULL means still to be sent.
    void add_row(const std::string& id, const std::string& mime, std::int64_t created_at) {
        exec("INSERT INTO assets (id, mime, size, data, created_at, uploaded_at) VALUES ('" + id + "', '" + mime +
             "', 2, x'0102', " + std::to_string(created_at) + ", NULL)");
    }
    // Gives a line per row with the first character of the id and 1 or 0, such as "a|1\nb|0\n".
    // The rows of a test therefore need ids that start differently.
    std::string marks() {
        return test::sqlite_cli(file(), "SELECT substr(id, 1, 1), uploaded_at IS NOT NULL FROM assets ORDER BY id;");
    }
    Result<ordered_json> sync(std::vector<std::string> wanted = {}) {
        return commands::cloud_sync_assets(*state, {pid, std::move(wanted)});
    }
};

TEST_F(CloudAssets, UploadsGoInStoredOrderAndEndOrMarkAsTheServiceAnswers) {
    const std::string a(64, 'a'), b(64, 'b'), c(64, 'c');
    struct Case {
        std::string name;
        std::vector<test::Route> answers;  // for b, c and a
        std::string result;                // empty: the call fails
        std::string marks;
        int puts;
        std::string warning {};
    };
    const test::Route ok(204);
    // A 413 has two meanings. quota_exceeded stops the run after one request and leaves the marks
    // open; too_large is final for that image, which is marked and logged but not counted while
    // the run goes on, so 3 requests give uploaded 2. A 403 ends the run with an ordinary result.
    // If the connection drops at the third image the call fails, but b and c keep the marks they
    // got from their own answers.
    const Case cases[] = {
        {"all taken", {ok, ok, ok}, R"({"uploaded":3,"downloaded":[],"missing":[],"quotaExceeded":false})", "a|1\nb|1\nc|1\n", 3},
        {"quota at the first", {test::Route(413, R"({"error":"quota_exceeded"})"), ok, ok},
         R"({"uploaded":0,"downloaded":[],"missing":[],"quotaExceeded":true})", "a|0\nb|0\nc|0\n", 1},
        {"no right", {test::Route(403, R"({"error":"forbidden"})"), ok, ok},
         R"({"uploaded":0,"downloaded":[],"missing":[],"quotaExceeded":false})", "a|0\nb|0\nc|0\n", 1},
        {"refused for good", {test::Route(413, R"({"error":"too_large"})"), ok, ok},
         R"({"uploaded":2,"downloaded":[],"missing":[],"quotaExceeded":false})", "a|1\nb|1\nc|1\n", 3,
         "Bild bbbbbbbbbbbb bleibt auf diesem Gerät: Das Bild ist zu groß für die Cloud."},
        {"unreachable at the third", {ok, ok, test::Route::dropped()}, "", "a|0\nb|1\nc|1\n", 3},
        {"200 is no success", {test::Route(200), ok, ok}, "", "a|0\nb|0\nc|0\n", 1},
    };
    for (const auto& cs : cases) {
        exec("DELETE FROM assets");
        // a has the latest created_at, so it is sent last although it is inserted first and its id
        // sorts first. b and c share the value 1 and go in that order.
        add_row(a, "image/png", 3);
        add_row(b, "image/jpeg", 1);
        add_row(c, "image/png", 1);
        server.set(asset_path(b), cs.answers[0]);
        server.set(asset_path(c), cs.answers[1]);
        server.set(asset_path(a), cs.answers[2]);
        // The list of requests grows over the whole test, so those of this turn start at this
        // index.
        std::size_t before = server.received().size();
        test::LogCapture log;
        auto r = sync();
        if (cs.result.empty()) {
            EXPECT_FALSE(r.ok()) << cs.name;
        } else {
            ASSERT_TRUE(r.ok()) << cs.name << ": " << r.error().message();
            EXPECT_EQ(r->dump(), cs.result) << cs.name;
        }
        EXPECT_EQ(marks(), cs.marks) << cs.name;
        auto requests = server.received();
        ASSERT_EQ(requests.size() - before, static_cast<std::size_t>(cs.puts)) << cs.name;
        const std::string order[] = {b, c, a};
        for (int i = 0; i < cs.puts; ++i) {
            const auto& request = requests[before + i];
            EXPECT_EQ(request.method, "PUT") << cs.name;
            EXPECT_EQ(request.path, asset_path(order[i])) << cs.name;
            // b is the one JPEG and goes first, hence the other type at index 0.
            EXPECT_EQ(request.header("Content-Type"), i == 0 ? "image/jpeg" : "image/png") << cs.name;
            EXPECT_EQ(request.header("Authorization"), "Bearer tok-1") << cs.name;
            EXPECT_EQ(request.body, "\x01\x02") << cs.name;
        }
        if (!cs.warning.empty()) {
            auto lines = warnings(log);
            ASSERT_EQ(lines.size(), 1u) << cs.name;
            EXPECT_EQ(lines[0], std::make_pair(std::string(commands::command_log_target), cs.warning)) << cs.name;
        }
    }
}

TEST_F(CloudAssets, RowsThatAreNoStoredImageNeverLeaveTheDevice) {
    // The first id is malformed. The other two ids are well formed, but their types are not
    // written plainly: one has a parameter, the other is in capitals.
    add_row("d../../x", "image/png", 1);
    add_row(std::string(64, 'e'), "image/png; charset=x", 2);
    add_row(std::string(64, 'f'), "IMAGE/PNG", 3);
    test::LogCapture log;
    auto r = sync();
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(r->dump(), R"({"uploaded":0,"downloaded":[],"missing":[],"quotaExceeded":false})");
    EXPECT_EQ(server.total_requests(), 0);
    // Marked although nothing was sent: a refusal on the device settles the row as an upload does,
    // while the answer still reports uploaded 0.
    EXPECT_EQ(marks(), "d|1\ne|1\nf|1\n");
    auto lines = warnings(log);
    ASSERT_EQ(lines.size(), 3u);
    // Warnings shorten an id to 12 characters; this one has 8 and appears whole.
    EXPECT_EQ(lines[0].second, "Bild d../../x bleibt auf diesem Gerät: Ungültige Bild-ID: d../../x");
    EXPECT_EQ(lines[1].second, "Bild eeeeeeeeeeee bleibt auf diesem Gerät: Nur JPEG- und PNG-Bilder werden gespeichert.");
}

TEST_F(CloudAssets, DownloadsAreCheckedBeforeTheyAreStored) {
    const std::string good = png(100);
    // 12582912 is 12 * 1024 * 1024, the largest image that is stored, and the next has one byte
    // more. 13631489 is 13 * 1024 * 1024 + 1 and breaks the separate limit on the response body,
    // which has its own message.
    const std::string at_limit = png(12582912, 'q');
    const std::string over = png(12582913, 'r');
    const std::string body_over = png(13631489, 's');
    const std::string jpeg_label = png(50, 'j');
    const std::string with_parameter = png(51);
    const std::string in_capitals = png(52);
    const std::string held = png(53);
    const std::string gone(64, '0');
    const std::string other_id(64, '1');
    // The type is set by hand because it is judged as well: it must fit the bytes and be written
    // without a parameter or capitals.
    auto route = [](const std::string& bytes, const std::string& type) {
        test::Route r(200, bytes);
        r.content_type = type;
        return r;
    };
    server.set(asset_path(image_id(good)), route(good, "image/png"));
    server.set(asset_path(image_id(at_limit)), route(at_limit, "image/png"));
    server.set(asset_path(image_id(over)), route(over, "image/png"));
    server.set(asset_path(image_id(body_over)), route(body_over, "image/png"));
    server.set(asset_path(image_id(jpeg_label)), route(jpeg_label, "image/jpeg"));
    server.set(asset_path(image_id(with_parameter)), route(with_parameter, "image/png; charset=x"));
    server.set(asset_path(image_id(in_capitals)), route(in_capitals, "IMAGE/PNG"));
    server.set(asset_path(gone), test::Route(404));
    // Serves a good PNG under an id that is not its hash, so the comparison of the two is what has
    // to refuse it.
    server.set(asset_path(other_id), route(good, "image/png"));
    // An image the file already has. Its uploaded_at of 1 is the tag by which the query below
    // leaves it out.
    exec("INSERT INTO assets (id, mime, size, data, created_at, uploaded_at) VALUES ('" + image_id(held) +
         "', 'image/png', 53, x'00', 1, 1)");

    std::string upper = image_id(good);
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // Of these 13 entries four cause no request: the upper-case id, the one cut to 63 characters,
    // the repeated one and the image already held. That leaves the 9 requests counted below.
    const std::vector<std::string> wanted = {image_id(good), upper, image_id(good).substr(1), image_id(good),
                                             gone, other_id, image_id(at_limit), image_id(over), image_id(body_over),
                                             image_id(jpeg_label), image_id(with_parameter), image_id(in_capitals),
                                             image_id(held)};
    test::LogCapture log;
    auto r = sync(wanted);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ((*r)["uploaded"], 0);
    EXPECT_EQ((*r)["downloaded"], ordered_json({image_id(good), image_id(at_limit)}));
    // A refused download is reported as missing just like the 404. The two malformed ids and the
    // held image appear in neither list.
    EXPECT_EQ((*r)["missing"], ordered_json({gone, other_id, image_id(over), image_id(body_over), image_id(jpeg_label),
                                             image_id(with_parameter), image_id(in_capitals)}));
    // One request per distinct well-formed id the file lacks.
    EXPECT_EQ(server.total_requests(), 9);
    // A downloaded image is stored with uploaded_at equal to created_at, so it counts as uploaded
    // from the start. created_at > 1000 tells a real clock value from the small numbers the tests
    // insert.
    EXPECT_EQ(test::sqlite_cli(file(), "SELECT id = '" + image_id(good) + "', mime, size, uploaded_at = created_at, "
                                       "created_at > 1000 FROM assets WHERE uploaded_at != 1 ORDER BY size;"),
              "1|image/png|100|1|1\n0|image/png|12582912|1|1\n");
    EXPECT_EQ(test::sqlite_cli(file(), "SELECT hex(data) = '" + [&] {
                  std::string hex;
                  // High half first: the byte 0x89 becomes "89". ch is unsigned, since a negative
                  // value would index outside the digits.
                  for (unsigned char ch : good) hex += "0123456789ABCDEF"[ch >> 4], hex += "0123456789ABCDEF"[ch & 15];
                  return hex;
              }() + "' FROM assets WHERE size = 100;"),
              "1\n");
    auto lines = warnings(log);
    // Six warnings for seven missing images, because the 404 is not logged. They follow the wanted
    // order, so the first three belong to other_id, over and body_over.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0].first, commands::command_log_target);
    EXPECT_EQ(lines[0].second, "Bild " + other_id.substr(0, 12) + " aus der Cloud abgelehnt: Das Bild aus der Cloud passt nicht zu seiner ID.");
    EXPECT_EQ(lines[2].second, "Bild " + image_id(body_over).substr(0, 12) +
                                   " aus der Cloud abgelehnt: Das Bild aus der Cloud ist zu groß (mehr als 13 MB).");
    EXPECT_EQ(lines[1].second, "Bild " + image_id(over).substr(0, 12) +
                                   " aus der Cloud abgelehnt: Das Bild aus der Cloud ist kein gültiges JPEG- oder PNG-Bild.");
}

TEST_F(CloudAssets, TheWantedListIsBoundedAndAFailureKeepsWhatWasStored) {
    add_row(std::string(64, 'a'), "image/png", 1);
    // One more than the 5000 allowed. The list is judged before the uploads begin, as the open
    // mark on a and the count of 0 requests show.
    std::vector<std::string> wanted(5001, "x");
    auto refused = sync(wanted);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), "Zu viele Bilder auf einmal.");
    EXPECT_EQ(server.total_requests(), 0);
    EXPECT_EQ(marks(), "a|0\n");

    const std::string first = png(40);
    test::Route stored(200, first);
    stored.content_type = "image/png";
    server.set(asset_path(image_id(first)), stored);
    server.set(asset_path(std::string(64, 'a')), test::Route(204));
    server.set(asset_path(std::string(64, '2')), test::Route(401));
    // The last 4998 entries stay "x", which is no well-formed id: they count towards the limit but
    // cause no request.
    wanted.resize(5000);
    wanted[0] = image_id(first);
    wanted[1] = std::string(64, '2');
    auto failed = sync(wanted);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().kind(), ErrorKind::Unauthorized);
    // The upload of a, the image that is stored, and the 401 that ends the run.
    EXPECT_EQ(server.total_requests(), 3);
    // Two rows, both marked, one of them the downloaded image: what was finished before the 401
    // stays although the call as a whole fails.
    EXPECT_EQ(test::sqlite_cli(file(), "SELECT count(*), count(uploaded_at), count(*) FILTER (WHERE id = '" + image_id(first) +
                                           "') FROM assets;"),
              "2|2|1\n");
}

}  // namespace
