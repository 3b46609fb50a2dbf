// The cloud commands against a loopback HTTP server: the refusal table of the request frame,
// the bytes that go out, and what the commands leave in the project file and the index.
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cloud/cloud_fixture.hpp"
#include "account/profile.hpp"
#include "account/session.hpp"
#include "cloud/frame.hpp"
#include "commands/cloud.hpp"
#include "storage/library_state.hpp"
#include "storage/project_files.hpp"
#include "storage/reconcile.hpp"
#include "storage/sqlite_cli.hpp"
#include "support/library_builder.hpp"
#include "support/log_capture.hpp"
#include "support/loopback_server.hpp"

using namespace qh;
using nlohmann::ordered_json;

namespace {

using test::CloudCommands;
using test::account_id;
using test::cloud_target;
using test::http_target;

// Builds a JSON error body of exactly size bytes, so a test can sit right on a size limit. The 2
// set aside are the closing quote and brace. For limit_reached the opening part is 32 bytes, so
// 10485760 gives 10485726 x's. The size must be at least the opening part plus 2, since the
// subtraction is unsigned and would wrap to a huge count.
std::string padded_error(const std::string& code, std::size_t size) {
    std::string body = R"({"error":")" + code + R"(","pad":")";
    body += std::string(size - body.size() - 2, 'x');
    return body + "\"}";
}

}  // namespace

// Runs one command against a table of answers, so each row pins how status and body together
// become an error kind, a German message and at most one warning.
TEST_F(CloudCommands, RefusalsOfTheServiceMapToTheirKindsAndWords) {
    const std::string unreachable = "Der Quillhaven-Server ist gerade nicht erreichbar.";
    // An empty warn means the case must log no warning at all; otherwise exactly one is expected,
    // under warn_target and starting with warn. The target tells the two network failures apart: a
    // status that was received but is not accepted, and a connection that broke.
    struct Case {
        std::string name;
        test::Route route;
        std::string code;  // empty: success
        std::string message;
        std::string warn_target = {};
        std::string warn = {};
    };
    // The status picks the kind, and the body counts only for 403 and 413: quota_exceeded gives
    // quota_exceeded under 413 but conflict under 409, and limit_reached under 500 stays a network
    // error. Under 403 the code must match in exact case, in one object without a repeated key or
    // trailing text, though outer whitespace and further members are fine. A body of 10485760
    // bytes is still read, one byte more is not, and whatever cannot be read falls back to
    // forbidden.
    const Case cases[] = {
        {"204", test::Route(204), "", ""},
        {"200 is no success here", test::Route(200, "{}"), "network", unreachable, cloud_target, "Cloud antwortet mit 200"},
        {"302", test::Route(302), "network", unreachable, cloud_target, "Cloud antwortet mit 302"},
        {"400", test::Route(400, R"({"error":"x"})"), "invalid_input", "Der Server hat die Daten nicht angenommen."},
        {"401", test::Route(401), "unauthorized", "Die Anmeldung gilt nicht mehr. Bitte melde dich wieder an."},
        {"403 limit with a further member", test::Route(403, R"( {"error":"limit_reached","limit":3} )"), "limit_reached",
         "In deinem Konto sind schon so viele Cloud-Projekte, wie es haben kann."},
        {"403 limit in capitals", test::Route(403, R"({"error":"LIMIT_REACHED"})"), "forbidden", "Das darf deine Rolle in diesem Team nicht."},
        {"403 empty", test::Route(403), "forbidden", "Das darf deine Rolle in diesem Team nicht."},
        {"403 HTML", test::Route(403, "<html><body>limit_reached</body></html>"), "forbidden", "Das darf deine Rolle in diesem Team nicht."},
        {"403 code twice", test::Route(403, R"({"error":"limit_reached","error":"limit_reached"})"), "forbidden",
         "Das darf deine Rolle in diesem Team nicht."},
        {"403 text after the object", test::Route(403, R"({"error":"limit_reached"} x)"), "forbidden",
         "Das darf deine Rolle in diesem Team nicht."},
        {"403 limit at 10 MiB", test::Route(403, padded_error("limit_reached", 10485760)), "limit_reached",
         "In deinem Konto sind schon so viele Cloud-Projekte, wie es haben kann."},
        {"403 limit one byte over 10 MiB", test::Route(403, padded_error("limit_reached", 10485761)), "forbidden",
         "Das darf deine Rolle in diesem Team nicht."},
        {"404", test::Route(404, "nope"), "not_found", "Das Projekt ist nicht (mehr) in der Cloud."},
        {"409", test::Route(409, R"({"error":"quota_exceeded"})"), "conflict", "Das Projekt gehört zu einem anderen Konto."},
        {"413 quota", test::Route(413, R"({"error":"quota_exceeded"})"), "quota_exceeded", "Der Speicherplatz deines Kontos ist voll."},
        {"413 other", test::Route(413, R"({"error":"too_large"})"), "invalid_input", "Das Bild ist zu groß für die Cloud."},
        {"402", test::Route(402), "network", unreachable, cloud_target, "Cloud antwortet mit 402"},
        {"429", test::Route(429), "network", unreachable, cloud_target, "Cloud antwortet mit 429"},
        {"500", test::Route(500, R"({"error":"limit_reached"})"), "network", unreachable, cloud_target, "Cloud antwortet mit 500"},
        {"dropped connection", test::Route::dropped(), "network", unreachable, http_target, "Kontoserver nicht erreichbar: "},
    };
    for (const auto& c : cases) {
        server.set(team_path(), c.route);
        // The server counts across all cases, so only the difference belongs to this one. It must
        // be exactly 1, which also shows that neither a refusal nor a dropped connection is
        // retried.
        int before = server.total_requests();
        test::LogCapture log;
        auto r = commands::cloud_move_to_team(*state, pid, std::nullopt);
        EXPECT_EQ(server.total_requests() - before, 1) << c.name;
        if (c.code.empty()) {
            EXPECT_TRUE(r.ok()) << c.name << ": " << r.error().message();
            if (r.ok()) {
                EXPECT_EQ(*r, ordered_json(nullptr)) << c.name;
            }
        } else {
            // ASSERT rather than EXPECT, because the next lines read r.error(), which is there
            // only when the command failed.
            ASSERT_FALSE(r.ok()) << c.name;
            EXPECT_EQ(error_code(r.error().kind()), c.code) << c.name;
            EXPECT_EQ(r.error().message(), c.message) << c.name;
        }
        // Only warnings are collected, so records of other levels may appear without failing a
        // case.
        std::vector<std::pair<std::string, std::string>> warnings;
        for (const auto& record : log.records())
            if (record.level == LogLevel::Warn) warnings.emplace_back(record.target, record.message);
        if (c.warn.empty()) {
            EXPECT_TRUE(warnings.empty()) << c.name;
        } else {
            ASSERT_EQ(warnings.size(), 1u) << c.name;
            EXPECT_EQ(warnings[0].first, c.warn_target) << c.name;
            // rfind with position 0 can match only at the start, so this is a prefix test. It
            // leaves room for the text after "Kontoserver nicht erreichbar: ", which the table
            // does not fix.
            EXPECT_EQ(warnings[0].second.rfind(c.warn, 0), 0u) << c.name << ": " << warnings[0].second;
        }
    }
}

// The checks below go by position: requests 0 to 2 are the three moves in call order and request 3
// is the ticket.
TEST_F(CloudCommands, RequestsCarryTheTokenAndTheirBodies) {
    server.set(team_path(), test::Route(204));
    server.set("/api/sync/ticket", test::Route(200, R"({"ticket":"t-1"})"));
    ASSERT_TRUE(commands::cloud_move_to_team(*state, pid, std::nullopt).ok());
    ASSERT_TRUE(commands::cloud_move_to_team(*state, pid, std::string()).ok());
    ASSERT_TRUE(commands::cloud_move_to_team(*state, pid, std::string("team-7")).ok());
    ASSERT_TRUE(commands::cloud_ticket(*state).ok());
    auto requests = server.received();
    ASSERT_EQ(requests.size(), 4u);
    for (const auto& r : requests) EXPECT_EQ(r.header("Authorization"), "Bearer tok-1") << r.path;
    EXPECT_EQ(requests[0].method, "POST");
    // The exact bytes matter here, with an indent of two spaces. No team becomes null while an
    // empty string stays an empty string, so the two must not be folded into one on the way out.
    EXPECT_EQ(requests[0].body, "{\n  \"teamId\": null\n}");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(requests[1].body, "{\n  \"teamId\": \"\"\n}");
    EXPECT_EQ(requests[2].body, "{\n  \"teamId\": \"team-7\"\n}");
    EXPECT_EQ(requests[3].method, "POST");
    EXPECT_EQ(requests[3].path, "/api/sync/ticket");
    // The ticket is a POST without a body, and then no Content-Type may be sent either.
    EXPECT_EQ(requests[3].body, "");
    EXPECT_FALSE(requests[3].has_header("Content-Type"));
}

// An empty code marks success, so an empty answer can be a real result: an empty ticket is
// accepted and returned as it is. A 200 whose body cannot be used is internal, whereas 201 is a
// network error even with a good ticket in it. The oversized body has 10485760 letters plus 13
// bytes of JSON around them.
TEST_F(CloudCommands, TicketAnswersItsTextOrAnUnreadableAnswer) {
    struct Case { std::string name; test::Route route; std::string answer; std::string code; };
    const Case cases[] = {
        {"a ticket", test::Route(200, R"({"x":[1],"ticket":"abc"})"), "abc", ""},
        {"an empty ticket", test::Route(200, R"({"ticket":""})"), "", ""},
        {"a number", test::Route(200, R"({"ticket":1})"), "", "internal"},
        {"twice", test::Route(200, R"({"ticket":"a","ticket":"b"})"), "", "internal"},
        {"text after it", test::Route(200, R"({"ticket":"a"}!)"), "", "internal"},
        {"missing", test::Route(200, R"({})"), "", "internal"},
        {"over 10 MiB", test::Route(200, R"({"ticket":")" + std::string(10485760, 'a') + R"("})"), "", "internal"},
        {"201", test::Route(201, R"({"ticket":"abc"})"), "", "network"},
    };
    for (const auto& c : cases) {
        server.set("/api/sync/ticket", c.route);
        auto r = commands::cloud_ticket(*state);
        if (c.code.empty()) {
            ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().message();
            EXPECT_EQ(*r, ordered_json(c.answer)) << c.name;
        } else {
            ASSERT_FALSE(r.ok()) << c.name;
            EXPECT_EQ(error_code(r.error().kind()), c.code) << c.name;
            if (c.code == "internal") {
                EXPECT_EQ(r.error().message().rfind("Antwort des Servers: ", 0), 0u) << c.name;
            }
        }
    }
}

// Each state must be refused locally, with the request count unchanged. The expected words also
// fix the order of the checks, since a request is only worth making for a signed-in user whose
// account owns the link.
TEST_F(CloudCommands, SignInAndLinkAreCheckedBeforeAnyRequest) {
    server.set(team_path(), test::Route(204));
    const std::string signed_out = "Für die Cloud musst du angemeldet sein.";
    struct Case { std::string name; std::function<void()> setup; std::string code; std::string message; };
    // The setups capture by reference and run later, so env and state are read as they stand after
    // the SetUp call in the loop, not as they were when the table was built.
    const Case cases[] = {
        {"no account file", [&] { std::filesystem::remove(env->library.path() / "account.json"); }, "unauthorized", signed_out},
        {"text after the account file",
         [&] { test::write_file(env->library.path() / "account.json", R"({"id":"acc-1","name":"n","email":"e"} x)"); },
         "unauthorized", signed_out},
        {"no token", [&] { ASSERT_TRUE(account::delete_session().ok()); }, "unauthorized", signed_out},
        {"not linked", [&] { exec("DELETE FROM cloud_link"); }, "invalid_input", "Das Projekt ist kein Cloud-Projekt."},
        {"another account", [&] { link("ACC-1"); }, "conflict", "Das Projekt ist mit einem anderen Konto verbunden."},
    };
    for (const auto& c : cases) {
        // The fixture is set up again for every case because the setups destroy what later ones
        // need: without an account file or token, the last two cases would end as unauthorized
        // instead of reaching the link checks.
        SetUp();
        c.setup();
        int before = server.total_requests();
        // Both commands have already run when the loop body starts. The document id is in
        // capitals, a form check_address_id refuses, yet the account's or link's message is
        // expected, so those checks must come before the id check.
        for (auto r : {commands::cloud_move_to_team(*state, pid, std::nullopt),
                       commands::cloud_delete_document(*state, {pid, "0190A5D2-7C1E-7B3A-9F00-1234567890AB"})}) {
            ASSERT_FALSE(r.ok()) << c.name;
            EXPECT_EQ(error_code(r.error().kind()), c.code) << c.name;
            EXPECT_EQ(r.error().message(), c.message) << c.name;
        }
        EXPECT_EQ(server.total_requests(), before) << c.name;
    }
}

TEST_F(CloudCommands, DocumentDeletionAcceptsGoneDocuments) {
    const std::string document = "0190a5d2-7c1e-7b3a-9f00-0000000000d1";
    const std::string path = "/api/projects/" + pid + "/docs/document:" + document;
    // A 404 counts as success here, unlike in the move command, because a document that is already
    // gone is what the deletion wanted. A 200 is still refused, as only the expected status will
    // do.
    for (int status : {204, 404}) {
        server.set(path, test::Route(status));
        auto r = commands::cloud_delete_document(*state, {pid, document});
        EXPECT_TRUE(r.ok()) << status;
    }
    server.set(path, test::Route(200));
    auto r = commands::cloud_delete_document(*state, {pid, document});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind(), ErrorKind::Network);
    auto requests = server.received();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "DELETE");
    EXPECT_EQ(requests[0].path, path);

    int before = server.total_requests();
    // Bad ids are refused before a request is made, and the message quotes at most 64 characters:
    // the id in braces has 38 and appears whole, the 70 x's are cut to 64.
    for (const std::string& bad : {std::string("{" + document + "}"), std::string(70, 'x')}) {
        auto refused = commands::cloud_delete_document(*state, {pid, bad});
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().message(), "Ungültige ID: " + bad.substr(0, 64));
    }
    EXPECT_EQ(server.total_requests(), before);
}

TEST_F(CloudCommands, RemoveUnlinksAfterTheServiceLetGo) {
    std::string remove_path = "/api/projects/" + pid;
    // Puts back everything a successful removal clears, so each round starts linked. The asset row
    // survives a removal with its upload mark gone, hence OR REPLACE, which sets uploaded_at to 9
    // again. The value 4242 is a marker to show later that the library row was updated and not
    // rebuilt.
    auto seed = [&] {
        link(account_id);
        exec("INSERT INTO cloud_base (id, structure_json, updated_at) VALUES (1, '{}', 1) ON CONFLICT DO NOTHING");
        exec("INSERT OR REPLACE INTO assets (id, mime, size, data, created_at, uploaded_at) VALUES ('a', 'image/png', 1, x'00', 1, 9)");
        auto index = state::lock_library(*state);
        ASSERT_TRUE(index.ok());
        ASSERT_TRUE((**index).exec("UPDATE projects SET last_opened_at = 4242").ok());
    };
    for (int status : {204, 404}) {
        seed();
        server.set(remove_path, test::Route(status));
        auto r = commands::cloud_remove(*state, pid);
        ASSERT_TRUE(r.ok()) << status << ": " << r.error().message();
        ASSERT_TRUE(r.ready_text().has_value());
        EXPECT_NE(r.ready_text()->find("\"cloudOwnerId\":null"), std::string::npos);
        // The columns are links, bases, assets marked as uploaded, and assets in all. The final 1
        // matters most: removing the project from the cloud must leave the local image in place.
        EXPECT_EQ(test::sqlite_cli(file(), "SELECT (SELECT count(*) FROM cloud_link), (SELECT count(*) FROM cloud_base), "
                                           "(SELECT count(*) FROM assets WHERE uploaded_at IS NOT NULL), (SELECT count(*) FROM assets);"),
                  "0|0|0|1\n")
            << status;
        // The library is a database of its own, so its row is checked separately: the owner is
        // NULL and last_opened_at is still 4242.
        EXPECT_EQ(test::sqlite_cli(state->paths.database_file,
                                   "SELECT cloud_owner_id IS NULL, last_opened_at FROM projects WHERE id = '" + pid + "';"),
                  "1|4242\n");
    }
    // When the service fails, the link must stay, or the project would remain in the cloud with
    // nothing local pointing to it. The last request shows that the deletion was really tried.
    seed();
    server.set(remove_path, test::Route(500));
    EXPECT_FALSE(commands::cloud_remove(*state, pid).ok());
    EXPECT_EQ(test::sqlite_cli(file(), "SELECT owner_id FROM cloud_link;"), std::string(account_id) + "\n");
    EXPECT_EQ(server.received().back().method, "DELETE");
}

TEST_F(CloudCommands, UnlinkIsOneTransaction) {
    exec("INSERT INTO cloud_base (id, structure_json, updated_at) VALUES (1, '{}', 1)");
    exec("INSERT INTO assets (id, mime, size, data, created_at, uploaded_at) VALUES ('a', 'image/png', 1, x'00', 1, 9)");
    // The trigger makes clearing the upload marks fail, which stops the unlink partway. The link,
    // the base and the mark of 9 must then all still be there, whichever statement ran first.
    exec("CREATE TRIGGER no_unmark BEFORE UPDATE ON assets BEGIN SELECT RAISE(ABORT, 'nein'); END");
    auto failed = commands::cloud_unlink(*state, pid);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message(), "SQLite: nein");
    EXPECT_EQ(test::sqlite_cli(file(), "SELECT (SELECT count(*) FROM cloud_link), (SELECT count(*) FROM cloud_base), "
                                       "(SELECT uploaded_at FROM assets);"),
              "1|1|9\n");
    exec("DROP TRIGGER no_unmark");
    // Signed out and offline, it still unlinks.
    ASSERT_TRUE(account::delete_session().ok());
    auto r = commands::cloud_unlink(*state, pid);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(test::sqlite_cli(file(), "SELECT (SELECT count(*) FROM cloud_link), (SELECT count(*) FROM cloud_base), "
                                       "(SELECT uploaded_at IS NULL FROM assets);"),
              "0|0|1\n");
    // Neither the failed nor the successful unlink may contact the server, which is why it works
    // without a session.
    EXPECT_EQ(server.total_requests(), 0);
}

// A program that ends between the file's link and the library row (killed, or the index
// refusing the write): the next start's reconcile brings the row to the file's link.
TEST_F(CloudCommands, TheRowFollowsTheLinkAfterAnEndBetweenTheTwoWrites) {
    struct Case {
        std::string name;
        std::function<bool()> change;  // true when the command succeeded
        std::string owner_after;       // the row's cloud owner once mended ("" for none)
    };
    // The order of the cases matters: the upload leaves the file linked, and the unlink then
    // starts from that link.
    const Case cases[] = {
        {"upload",
         [&] {
             exec("DELETE FROM cloud_link");
             server.set("/api/projects", test::Route(201, R"({"id":")" + pid + R"("})"));
             return commands::cloud_upload(*state, pid, std::nullopt).ok();
         },
         account_id},
        {"unlink", [&] { return commands::cloud_unlink(*state, pid).ok(); }, ""},
    };
    // The mark is a file in the projects folder, named after the project file. It is expected
    // after the row's write failed and must be gone once the row is mended.
    const std::string mark_name = file().filename().string() + ".tmp-index";
    auto index_exec = [&](const std::string& sql) {
        auto index = state::lock_library(*state);
        ASSERT_TRUE(index.ok());
        ASSERT_TRUE((**index).exec(sql).ok()) << sql;
    };
    auto row_owner = [&] {
        return test::sqlite_cli(state->paths.database_file, "SELECT coalesce(cloud_owner_id, '') FROM projects WHERE id = '" + pid + "';");
    };
    // The inner SELECT yields NULL when the table has no row, so coalesce turns a missing link
    // into an empty string that compares directly with owner_after.
    auto file_owner = [&] { return test::sqlite_cli(file(), "SELECT coalesce((SELECT owner_id FROM cloud_link), '');"); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The row as it was before the change.
        index_exec("UPDATE projects SET cloud_owner_id = " + std::string(c.owner_after.empty() ? "'acc-1'" : "NULL"));
        // Created after the row was prepared, since it refuses every later UPDATE on projects. The
        // command still has to report success, because the project file already holds the change.
        index_exec("CREATE TRIGGER row_refused BEFORE UPDATE ON projects BEGIN SELECT RAISE(ABORT, 'voll'); END");
        {
            test::LogCapture log;
            ASSERT_TRUE(c.change());
        }
        EXPECT_EQ(file_owner(), c.owner_after + "\n");
        EXPECT_NE(row_owner(), c.owner_after + "\n") << "the row missed the change";
        EXPECT_TRUE(std::filesystem::exists(state->paths.projects_dir / mark_name));
        // The trigger has to go before the reconcile, whose own update of the row would otherwise
        // be refused as well.
        index_exec("DROP TRIGGER row_refused");

        // The next start.
        {
            auto index = state::lock_library(*state);
            ASSERT_TRUE(index.ok());
            storage::reconcile_projects_folder(**index, state->paths.projects_dir, state->paths.backups_dir, "quillhaven", 9);
        }
        EXPECT_EQ(row_owner(), c.owner_after + "\n");
        // The file's owner is read again to show the direction of the repair: the row was changed
        // to fit the file, and not the file to fit the row.
        EXPECT_EQ(file_owner(), c.owner_after + "\n");
        EXPECT_FALSE(std::filesystem::exists(state->paths.projects_dir / mark_name));
    }
    // Without a refusal both writes land and no mark is left.
    server.set("/api/projects", test::Route(201, R"({"id":")" + pid + R"("})"));
    ASSERT_TRUE(commands::cloud_upload(*state, pid, std::nullopt).ok());
    EXPECT_EQ(row_owner(), std::string(account_id) + "\n");
    EXPECT_FALSE(std::filesystem::exists(state->paths.projects_dir / mark_name));
}

TEST(CloudAddressIds, OnlyCanonicalIdsGoIntoAddresses) {
    EXPECT_TRUE(cloud::check_address_id("0190a5d2-7c1e-7b3a-9f00-1234567890ab").ok());
    // Capitals are refused even though the same id in lower case passes, and "../x" would change
    // the path of an address. The 80 letters show the cut to 64 characters in the message.
    for (const std::string& id : {std::string("0190A5D2-7C1E-7B3A-9F00-1234567890AB"), std::string("../x"), std::string(80, 'a')}) {
        auto r = cloud::check_address_id(id);
        ASSERT_FALSE(r.ok()) << id;
        EXPECT_EQ(r.error().message(), "Ungültige ID: " + id.substr(0, 64));
    }
}

TEST_F(CloudCommands, AHangingServiceEndsAtTheAgentsTimeLimit) {
    auto gate = std::make_shared<test::Gate>();
    // The answer is tied to the gate, which opens only after the command has returned, so the 300
    // ms limit has to end the call.
    server.set(team_path(), test::Route(200, "{}", true, 8192, gate));
    account::set_agent_time_limit(std::chrono::milliseconds(300));
    test::LogCapture log;
    auto r = commands::cloud_move_to_team(*state, pid, std::nullopt);
    // The limit is reset and the gate opened before the first ASSERT, because a failing ASSERT
    // leaves the test at once and would carry the short limit into later tests and keep the server
    // waiting.
    account::set_agent_time_limit(std::nullopt);
    gate->open();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind(), ErrorKind::Network);
    EXPECT_EQ(r.error().message(), "Der Quillhaven-Server hat zu lange nicht geantwortet.");
    // Exactly one record of any level is allowed. A timeout logs like a dropped connection, under
    // http_target, but the user reads a message of its own.
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].target, http_target);
    EXPECT_EQ(log.records()[0].message.rfind("Kontoserver nicht erreichbar: ", 0), 0u);
}
