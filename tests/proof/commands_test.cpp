// The six proof commands against the service stand-in over loopback HTTP: the order of the
// checks, the limits, the requests byte for byte, and the answer to every kind of status.
#include <functional>

#include <gtest/gtest.h>

#include "account/login.hpp"
#include "commands/proof.hpp"
#include "lib/error.hpp"
#include "server/reply.hpp"
#include "support/service_command_test.hpp"
#include "support/log_capture.hpp"

namespace qh {
namespace {

using nlohmann::json;
using Call = std::function<Result<nlohmann::ordered_json>(state::AppState&)>;

// The constants from here on are built from one another, and globals of one file are initialised
// from top to bottom: hash64 must stay before stamp_reply, and stamp_reply before the proof
// bodies.
const std::string hash64(64, 'a');
// Its members already stand in the order the commands write them, so the same text serves as the
// service's reply and as the expected answer.
const std::string stamp_reply =
    R"({"id":"s1","projectId":"p1","documentId":"d1","hash":")" + hash64 +
    R"(","words":3,"characters":12,"receivedAt":"2026-05-01T10:00:00.000Z"})";
const std::string proof_reply = R"({"id":"pr1","projectId":"p1","documentId":"d1","url":"https://x.invalid/p/pr1","title":"Nacht","createdAt":"2026-05-02T08:00:00Z","stamps":[)" +
                                stamp_reply + "]}";
// proof_reply has no author; the answer writes the member all the same, as null, between title and
// createdAt.
const std::string proof_answer = R"({"id":"pr1","projectId":"p1","documentId":"d1","url":"https://x.invalid/p/pr1","title":"Nacht","author":null,"createdAt":"2026-05-02T08:00:00Z","stamps":[)" +
                                 stamp_reply + "]}";
const std::string list_reply = R"({"proofs":[{"id":"pr1","projectId":"p1","documentId":"d1","url":"u","createdAt":"c","stampCount":1,"extra":true}]})";
// Differs from list_reply in three ways: the array is no longer wrapped in an object, the absent
// title and author appear as null, and the unknown member is dropped.
const std::string list_answer = R"([{"id":"pr1","projectId":"p1","documentId":"d1","url":"u","title":null,"author":null,"createdAt":"c","stampCount":1}])";

// The defaults form a valid stamp. A test passes the value it wants to break and, because the
// arguments are positional, the ones before it.
commands::StampInput stamp_input(std::string project = "p1", std::string document = "d1", std::string hash = hash64,
                                 std::uint64_t words = 3, std::uint64_t characters = 12) {
    return {std::move(project), std::move(document), std::move(hash), words, characters};
}

// The title comes first here, though it is the third member of ProofInput, because it is what the
// tests vary most often. The final false is showName; std::nullopt means that no title was given.
commands::ProofInput proof_input(std::optional<std::string> title = "Nacht", std::string project = "p1",
                                 std::string document = "d1") {
    return {std::move(project), std::move(document), std::move(title), false};
}

// One row of the status test: how to call the command, which request it must make, and what it
// must answer to a valid reply.
struct Command {
    std::string name;
    std::string method;
    std::string path;  // as the stand-in logs it, without the query
    Call call;
    // Success is a list for each command, not the whole 2xx range: a 2xx status that is not in it
    // is refused as an unexpected answer.
    std::vector<int> success;
    std::string reply;   // a valid success body
    std::string answer;  // the answer to it
};

// proof_stamp and proof_create also take 201, proof_withdraw also takes 204, and the three reading
// commands take 200 alone. The body "not read" is no JSON, so the answer null for proof_withdraw
// shows that its reply body is not parsed.
const std::vector<Command>& commands_under_test() {
    static const std::vector<Command> all = {
        {"proof_stamp", "POST", "/api/proof/stamps",
         [](state::AppState& s) { return commands::proof_stamp(s, stamp_input()); }, {200, 201}, stamp_reply, stamp_reply},
        {"proof_stamps", "GET", "/api/proof/stamps",
         [](state::AppState& s) { return commands::proof_stamps(s, "p1", "d1"); }, {200}, R"({"stamps":[)" + stamp_reply + "]}",
         "[" + stamp_reply + "]"},
        {"proof_create", "POST", "/api/proof/proofs",
         [](state::AppState& s) { return commands::proof_create(s, proof_input()); }, {200, 201}, proof_reply, proof_answer},
        {"proof_load", "GET", "/api/proof/proofs/pr1", [](state::AppState& s) { return commands::proof_load(s, "pr1"); },
         {200}, proof_reply, proof_answer},
        {"proof_withdraw", "DELETE", "/api/proof/proofs/pr1",
         [](state::AppState& s) { return commands::proof_withdraw(s, "pr1"); }, {200, 204}, "not read", "null"},
        {"proof_list", "GET", "/api/proof/proofs", [](state::AppState& s) { return commands::proof_list(s, "p1", "d1"); },
         {200}, list_reply, list_answer},
    };
    return all;
}

class ProofCommandsTest : public test::ServiceCommandTest {
protected:
    // The reset comes first so that the request log starts empty: the tests below call this before
    // each command and then expect exactly one logged request.
    void answer_with(const std::string& path, int status, const std::string& body) {
        service.control("reset");
        answer(path, status, body);
    }
};

using test::expect_error;

TEST_F(ProofCommandsTest, EveryStatusGetsItsAnswer) {
    // Status 429 is answered with a text of the proof commands' own, taken from their constant so
    // that the test follows a new wording; the other texts are written out here.
    const std::string rate = std::string(commands::proof_rate_limited_text);
    const std::string unavailable = "Der Quillhaven-Server ist gerade nicht erreichbar.";
    struct Refused {
        int status;
        std::string code;
        std::string message;
    };
    // 418 shows the fallback for a status without a text of its own: the kind is internal and the
    // number goes into the message, as for an unexpected 2xx. 500 and 503 share one kind and one
    // text.
    const std::vector<Refused> refused = {
        {400, "invalid_input", "Der Server hat die Angaben nicht angenommen."},
        {401, "unauthorized", "Die Anmeldung gilt nicht mehr. Bitte melde dich wieder an."},
        {403, "forbidden", "Das darf dein Konto nicht."},
        {404, "not_found", "Das gibt es auf dem Server nicht (mehr)."},
        {413, "too_large", "Die Daten sind zu groß für den Server."},
        {418, "internal", "Unerwartete Antwort des Servers (418)"},
        {429, "rate_limited", rate},
        {500, "unavailable", unavailable},
        {503, "unavailable", unavailable},
    };
    for (const auto& command : commands_under_test()) {
        SCOPED_TRACE(command.name);
        // Worked through for proof_load, which takes 200 alone: 200 gives the answer, while 201
        // and 204 end in "Unerwartete Antwort des Servers (201)" and "(204)", although the same
        // valid body was set for them.
        for (int status : {200, 201, 204}) {
            SCOPED_TRACE(status);
            answer_with(command.path, status, command.reply);
            auto result = command.call(*env.state);
            if (std::find(command.success.begin(), command.success.end(), status) != command.success.end()) {
                ASSERT_TRUE(result) << result.error().message();
                // Comparing the dumped text of an ordered_json also fixes the order of the
                // members, which a comparison of parsed values could miss.
                EXPECT_EQ(result->dump(), command.answer);
            } else {
                expect_error(result, "internal", "Unerwartete Antwort des Servers (" + std::to_string(status) + ")");
            }
            // Has to be an ASSERT, because the next line reads the first entry of the log.
            ASSERT_EQ(request_count(), 1u);
            EXPECT_EQ(service.requests()[0]["method"], command.method);
        }
        for (const auto& r : refused) {
            SCOPED_TRACE(r.status);
            // The refused replies carry the valid success body as well, so it is the status alone
            // that decides.
            answer_with(command.path, r.status, command.reply);
            // Must exist before the call, since it is to catch what the call logs.
            test::LogCapture log;
            expect_error(command.call(*env.state), r.code, r.message);
            // Compares two truth values, so it checks both directions: 500 and 503 must leave the
            // warning, and the statuses from 400 to 429 must not.
            EXPECT_EQ(log.has(LogLevel::Warn, "app_lib::server", "Server antwortet mit " + std::to_string(r.status)),
                      r.status >= 500);
            // One request even after 429, 500 or 503: the commands do not try again by themselves.
            EXPECT_EQ(request_count(), 1u);
        }
        {
            SCOPED_TRACE("closed port");
            // Holds only within this block; the next command in the loop has to reach the service
            // again.
            test::ScopedEnv closed("QUILLHAVEN_API", closed_base().c_str());
            test::LogCapture log;
            // The user reads the same text as for a 500, but the kind differs: without any reply
            // it is "network", with a 5xx status "unavailable".
            expect_error(command.call(*env.state), "network", unavailable);
            // No status came back here, so the warning is logged under the account's HTTP target
            // and not under app_lib::server as above.
            EXPECT_TRUE(log.has(LogLevel::Warn, "app_lib::account::http", "Kontoserver nicht erreichbar: "));
        }
    }
}

TEST_F(ProofCommandsTest, SignedOutComesFirstAndNothingIsSent) {
    ASSERT_TRUE(account::delete_session());
    // The calls carry malformed input on purpose, such as the id "a b", the hash "XYZ" or a title
    // of 300 characters. If the input were checked before the session, the kind would be
    // "invalid_input" and not "unauthorized".
    const std::vector<Call> calls = {
        [](state::AppState& s) { return commands::proof_stamp(s, stamp_input("a b", "c/d", "XYZ", 1'000'000'000)); },
        [](state::AppState& s) { return commands::proof_stamps(s, "", ""); },
        [](state::AppState& s) { return commands::proof_create(s, proof_input(std::string(300, 'x'), "a b")); },
        [](state::AppState& s) { return commands::proof_load(s, "../x"); },
        [](state::AppState& s) { return commands::proof_withdraw(s, ""); },
        [](state::AppState& s) { return commands::proof_list(s, "a.b", "d1"); },
    };
    for (const auto& call : calls) expect_error(call(*env.state), "unauthorized", "Dafür musst du angemeldet sein.");
    // A credential store that cannot be read is not the same as being signed out: the command
    // passes on the store's own message as an internal error.
    store->fail_with = "gesperrt";
    expect_error(commands::proof_load(*env.state, "pr1"), "internal", "Anmeldeinformationsspeicher: gesperrt");
    // Covers the six signed-out calls and the one with the failing store together, as the log is
    // not reset between them.
    EXPECT_EQ(request_count(), 0u);
}

TEST_F(ProofCommandsTest, ChecksRefuseBeforeAnythingIsSent) {
    const std::string a100(100, 'a'), a101(101, 'a'), a64(64, 'a');
    // ä takes two bytes in UTF-8. 50 of them are 100 bytes, within the limit for an id, and are
    // refused for the character itself. 60 of them are 120 bytes and still appear whole in the
    // message, so its cut at 64 counts characters, not bytes.
    std::string umlauts50, umlauts60, umlauts64;
    for (int i = 0; i < 50; ++i) umlauts50 += "ä";
    for (int i = 0; i < 60; ++i) umlauts60 += "ä";
    for (int i = 0; i < 64; ++i) umlauts64 += "ä";
    const std::string bad_stamp = std::string(commands::invalid_stamp_text);
    struct Case {
        std::string name;
        Call call;
        std::string message;  // empty: passes the checks and is sent
    };
    // Limits are tried from both sides: 100 and 101 for project and document ids, 200 and 201 for
    // proof ids and titles, 100,000,000 and 100,000,001 for the counts, and 63 and 65 around the
    // hash's fixed 64. Cases with several faults fix the order: project id, document id, then hash
    // or title. The NUL case passes its length of 3, because a plain literal would end at the NUL
    // and leave the valid id "a".
    const std::vector<Case> cases = {
        {"ids of 100 bytes", [&](state::AppState& s) { return commands::proof_stamp(s, stamp_input(a100, a100)); }, ""},
        {"project id of 101", [&](state::AppState& s) { return commands::proof_stamp(s, stamp_input(a101, a100)); },
         "Ungültige ID: " + a64},
        {"document id of 101", [&](state::AppState& s) { return commands::proof_list(s, a100, a101); }, "Ungültige ID: " + a64},
        {"50 ä", [&](state::AppState& s) { return commands::proof_stamps(s, umlauts50, "d1"); }, "Ungültige ID: " + umlauts50},
        {"60 ä", [&](state::AppState& s) { return commands::proof_stamps(s, umlauts60, "d1"); }, "Ungültige ID: " + umlauts60},
        {"empty document id", [&](state::AppState& s) { return commands::proof_list(s, "p1", ""); }, "Ungültige ID: "},
        {"both malformed: the project id", [&](state::AppState& s) { return commands::proof_list(s, "p 1", "d.1"); },
         "Ungültige ID: p 1"},
        {"ids before the hash",
         [&](state::AppState& s) { return commands::proof_stamp(s, stamp_input("p1", "d+1", "xyz", 1'000'000'000)); },
         "Ungültige ID: d+1"},
        {"a UUID", [&](state::AppState& s) { return commands::proof_list(s, "0190a3b4-5c6d-7e8f-9a0b-1c2d3e4f5a6b", "d1"); }, ""},
        {"hash of 63", [&](state::AppState& s) { return commands::proof_stamp(s, stamp_input("p1", "d1", std::string(63, 'f'))); },
         bad_stamp},
        {"hash of 65", [&](state::AppState& s) { return commands::proof_stamp(s, stamp_input("p1", "d1", std::string(65, 'f'))); },
         bad_stamp},
        {"hash in upper case",
         [&](state::AppState& s) { return commands::proof_stamp(s, stamp_input("p1", "d1", std::string(64, 'A'))); }, bad_stamp},
        {"hash of 64 digits",
         [&](state::AppState& s) { return commands::proof_stamp(s, stamp_input("p1", "d1", "0123456789abcdef" + std::string(48, '9'))); },
         ""},
        {"counts of 100,000,000",
         [&](state::AppState& s) { return commands::proof_stamp(s, stamp_input("p1", "d1", hash64, 100'000'000, 100'000'000)); }, ""},
        {"zero counts", [&](state::AppState& s) { return commands::proof_stamp(s, stamp_input("p1", "d1", hash64, 0, 0)); }, ""},
        {"words 100,000,001",
         [&](state::AppState& s) { return commands::proof_stamp(s, stamp_input("p1", "d1", hash64, 100'000'001, 0)); }, bad_stamp},
        {"characters 100,000,001",
         [&](state::AppState& s) { return commands::proof_stamp(s, stamp_input("p1", "d1", hash64, 0, 100'000'001)); }, bad_stamp},
        {"proof id of 200", [&](state::AppState& s) { return commands::proof_load(s, std::string(200, 'z')); }, ""},
        {"proof id of 150", [&](state::AppState& s) { return commands::proof_withdraw(s, std::string(150, 'z')); }, ""},
        {"proof id of 201", [&](state::AppState& s) { return commands::proof_load(s, std::string(201, 'z')); },
         "Ungültige ID: " + std::string(64, 'z')},
        {"proof id with a slash", [&](state::AppState& s) { return commands::proof_withdraw(s, "a/b"); }, "Ungültige ID: a/b"},
        {"proof id with a percent sign", [&](state::AppState& s) { return commands::proof_load(s, "a%2F"); }, "Ungültige ID: a%2F"},
        {"empty proof id", [&](state::AppState& s) { return commands::proof_withdraw(s, ""); }, "Ungültige ID: "},
        {"a parent folder as proof id", [&](state::AppState& s) { return commands::proof_load(s, "../x"); }, "Ungültige ID: ../x"},
        {"NUL in a proof id", [&](state::AppState& s) { return commands::proof_withdraw(s, std::string("a\0b", 3)); },
         "Ungültige ID: " + std::string("a\0b", 3)},
        {"a project id of 10,000 characters", [&](state::AppState& s) { return commands::proof_list(s, std::string(10000, 'p'), "d1"); },
         "Ungültige ID: " + std::string(64, 'p')},
        {"title of 200", [&](state::AppState& s) { return commands::proof_create(s, proof_input(std::string(200, 't'))); }, ""},
        {"title of 201", [&](state::AppState& s) { return commands::proof_create(s, proof_input(std::string(201, 't'))); },
         std::string(commands::proof_title_too_long_text)},
        {"ids before the title",
         [&](state::AppState& s) { return commands::proof_create(s, proof_input(std::string(201, 't'), "p1", "d 1")); },
         "Ungültige ID: d 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the reset the counts below would include the requests of earlier cases.
        service.control("reset");
        auto result = c.call(*env.state);
        if (c.message.empty()) {
            // Whatever the stand-in answers, the request went out.
            EXPECT_TRUE(result || result.error().kind() != ErrorKind::InvalidInput) << result.error().message();
            EXPECT_EQ(request_count(), 1u);
        } else {
            expect_error(result, "invalid_input", c.message);
            // The message alone would not show when the check ran; the empty log proves that it
            // came before the request.
            EXPECT_EQ(request_count(), 0u);
        }
    }
}

TEST_F(ProofCommandsTest, RequestsByteForByte) {
    // 200 ä are 400 bytes, so a title within the limit shows that characters are counted. With ten
    // blanks in front it has 210 characters and still passes: trimming comes before the length
    // check.
    std::string umlauts200;
    for (int i = 0; i < 200; ++i) umlauts200 += "ä";
    struct Case {
        std::string name;
        Call call;
        std::string method;
        std::string path;
        std::string query;
        std::string body;  // empty: no body and no content type
    };
    // The bodies are indented by two spaces and keep a fixed member order, so a change in how the
    // JSON is written fails here even if its content stays the same. A title of blanks only trims
    // to nothing and is sent as null, just like a missing one.
    const std::vector<Case> cases = {
        {"stamp", [](state::AppState& s) { return commands::proof_stamp(s, stamp_input("p-1", "d_1", hash64, 0, 100'000'000)); },
         "POST", "/api/proof/stamps", "",
         "{\n  \"projectId\": \"p-1\",\n  \"documentId\": \"d_1\",\n  \"hash\": \"" + hash64 +
             "\",\n  \"words\": 0,\n  \"characters\": 100000000\n}"},
        {"stamps", [](state::AppState& s) { return commands::proof_stamps(s, "p-1", "d_1"); }, "GET", "/api/proof/stamps",
         "?projectId=p-1&documentId=d_1", ""},
        {"create with a trimmed title",
         [](state::AppState& s) {
             return commands::proof_create(s, {"p1", "d1", " \n\u00a0Die \"Nacht\"\\ \t\u3000\n", true});
         },
         "POST", "/api/proof/proofs", "",
         "{\n  \"projectId\": \"p1\",\n  \"documentId\": \"d1\",\n  \"title\": \"Die \\\"Nacht\\\"\\\\\",\n  \"showName\": true\n}"},
        {"create with three blanks", [](state::AppState& s) { return commands::proof_create(s, proof_input("   ")); }, "POST",
         "/api/proof/proofs", "",
         "{\n  \"projectId\": \"p1\",\n  \"documentId\": \"d1\",\n  \"title\": null,\n  \"showName\": false\n}"},
        {"create without a title", [](state::AppState& s) { return commands::proof_create(s, proof_input(std::nullopt)); },
         "POST", "/api/proof/proofs", "",
         "{\n  \"projectId\": \"p1\",\n  \"documentId\": \"d1\",\n  \"title\": null,\n  \"showName\": false\n}"},
        {"create with 200 ä after ten blanks",
         [&](state::AppState& s) { return commands::proof_create(s, proof_input(std::string(10, ' ') + umlauts200)); }, "POST",
         "/api/proof/proofs", "",
         "{\n  \"projectId\": \"p1\",\n  \"documentId\": \"d1\",\n  \"title\": \"" + umlauts200 + "\",\n  \"showName\": false\n}"},
        {"load", [](state::AppState& s) { return commands::proof_load(s, "Pr-1_x"); }, "GET", "/api/proof/proofs/Pr-1_x", "", ""},
        {"withdraw", [](state::AppState& s) { return commands::proof_withdraw(s, "Pr-1_x"); }, "DELETE",
         "/api/proof/proofs/Pr-1_x", "", ""},
        {"list", [](state::AppState& s) { return commands::proof_list(s, "p1", "d1"); }, "GET", "/api/proof/proofs",
         "?projectId=p1&documentId=d1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.control("reset");
        (void)c.call(*env.state);
        auto log = service.requests();
        // Guards log[0] below and also shows that a command makes a single request.
        ASSERT_EQ(log.size(), 1u);
        const json& r = log[0];
        EXPECT_EQ(r["method"], c.method);
        EXPECT_EQ(r["path"], c.path);
        EXPECT_EQ(r["query"], c.query);
        EXPECT_EQ(r["body"], c.body);
        // Reading requests carry the session's token too, not only those that change something.
        EXPECT_EQ(r["headers"].value("authorization", ""), "Bearer tok-1");
        EXPECT_EQ(r["headers"].value("user-agent", ""), "Quillhaven/0.6.0 (Linux)");
        EXPECT_FALSE(r["headers"].contains("accept-language"));
        // An empty expected body stands for GET and DELETE here, which must not announce a content
        // type for a body they do not send.
        if (c.body.empty()) {
            EXPECT_FALSE(r["headers"].contains("content-type"));
        } else {
            EXPECT_EQ(r["headers"].value("content-type", ""), "application/json; charset=utf-8");
        }
    }
}

TEST_F(ProofCommandsTest, UnreadableRepliesAreInternal) {
    struct Case {
        std::string name;
        std::string path;
        Call call;
        std::string body;
        // True when the body must be read despite its odd form; false when it must end as an
        // internal error.
        bool ok;
    };
    const auto load = [](state::AppState& s) { return commands::proof_load(s, "pr1"); };
    const auto list = [](state::AppState& s) { return commands::proof_list(s, "p1", "d1"); };
    // Blanks after the JSON are allowed but count towards the size: proof_reply padded to exactly
    // the limit is read, and one more blank makes the same JSON too large. url is required, unlike
    // title and author. A list must come inside an object, though the command itself answers with
    // a bare array.
    const std::vector<Case> cases = {
        {"a line feed after the value", "/api/proof/proofs/pr1", load, proof_reply + "\n", true},
        {"text after the value", "/api/proof/proofs/pr1", load, proof_reply + "\nok", false},
        {"without url", "/api/proof/proofs/pr1", load, R"({"id":"a","projectId":"p","documentId":"d","createdAt":"c","stamps":[]})",
         false},
        {"10 MiB", "/api/proof/proofs/pr1", load, proof_reply + std::string(server::reply_size_limit - proof_reply.size(), ' '), true},
        {"10 MiB and one byte", "/api/proof/proofs/pr1", load, proof_reply + std::string(server::reply_size_limit - proof_reply.size() + 1, ' '),
         false},
        {"a bare array", "/api/proof/proofs", list, R"([{"id":"pr1"}])", false},
        {"proofs null", "/api/proof/proofs", list, R"({"proofs":null})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The status is 200 throughout, so a failure can only come from the body.
        answer_with(c.path, 200, c.body);
        auto result = c.call(*env.state);
        if (c.ok) {
            EXPECT_TRUE(result) << result.error().message();
        } else {
            // Stops before error() is read from a result that holds a value.
            ASSERT_FALSE(result);
            EXPECT_EQ(error_code(result.error().kind()), "internal");
            // Checks only the common start of the message; the details after it are covered by the
            // ProofRecords tests.
            EXPECT_TRUE(result.error().message().starts_with("Antwort des Servers: ")) << result.error().message();
        }
    }
}

}  // namespace
}  // namespace qh
