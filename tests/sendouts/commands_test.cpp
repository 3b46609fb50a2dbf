// The five team-service commands against the service stand-in over loopback HTTP: the order
// of the checks, the limits, the requests byte for byte, and the answer to every status.
#include <functional>

#include <gtest/gtest.h>

#include "commands/server.hpp"
#include "lib/error.hpp"
#include "storage/ydoc_limits.hpp"
#include "support/service_command_test.hpp"
#include "support/log_capture.hpp"

namespace qh {
namespace {

using nlohmann::json;
using Call = std::function<Result<nlohmann::ordered_json>(state::AppState&)>;

// Bytes above 0x7F in the second line make this more than ASCII text, so a step that treated the
// PDF as text could change it. It is 41 bytes long, the length the upload has to report further
// down.
const std::string pdf_bytes = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<<>>\nendobj\n%%EOF\n";
// The reply leaves out projectId and the recipient's answeredAt on purpose: the answer below has
// to show both as null. That pins optional keys being filled in rather than dropped or refused.
const std::string sendout_reply =
    R"({"id":"s1","kind":"approval","title":"T","createdAt":"c","expiresAt":"e","withdrawn":false,"recipients":[{"email":"a@b.de","name":"A","status":"open","note":""}]})";
// Compared with the dump of an ordered_json, so the order of the keys counts as much as their
// values.
const std::string sendout_answer =
    R"({"id":"s1","kind":"approval","projectId":null,"title":"T","createdAt":"c","expiresAt":"e","withdrawn":false,"recipients":[{"email":"a@b.de","name":"A","status":"open","note":"","answeredAt":null}]})";
// Shared by the 500 and 503 answers and by the closed port. The text is the same there, only the
// error code differs: unavailable against network.
const std::string unavailable = "Der Quillhaven-Server ist gerade nicht erreichbar.";

// Counts units, not bytes. "ä" takes two bytes in UTF-8, so repeat("ä", 100) is 200 bytes long and
// still has to pass the limit of 100 for a name. Limits counted in bytes would fail there.
std::string repeat(std::string_view unit, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += unit;
    return out;
}

commands::SendoutInput send_input(std::size_t recipients = 1) {
    commands::SendoutInput input;
    input.kind = commands::SendoutKind::Approval;
    input.title = "Fassung 3";
    input.message = "Bitte lesen.";
    input.document_name = "fassung-3.pdf";
    for (std::size_t i = 0; i < recipients; ++i)
        input.recipients.push_back({"r" + std::to_string(i) + "@example.de", "R " + std::to_string(i)});
    input.pdf = storage::encode_base64(std::string_view(pdf_bytes));
    return input;
}

// Positional initialisation: project, document and comment id, then the empty user ids and no
// language. A reordering of the fields of MentionInput would silently swap the ids here. User ids
// run from u0.
commands::MentionInput mention_input(std::size_t users = 1) {
    commands::MentionInput input {"p1", "d1", "c1", {}, std::nullopt};
    for (std::size_t i = 0; i < users; ++i) input.user_ids.push_back("u" + std::to_string(i));
    return input;
}

// Holds the change by copy and builds a fresh input on each run, since server_send takes the input
// by move. The same Call can therefore be run for many statuses, and no run sees what an earlier
// one left behind.
Call send_with(std::function<void(commands::SendoutInput&)> change) {
    return [change](state::AppState& s) {
        auto input = send_input();
        change(input);
        return commands::server_send(s, std::move(input));
    };
}

// The same for mentions: one valid user id, u0, unless the change replaces it.
Call mention_with(std::function<void(commands::MentionInput&)> change) {
    return [change](state::AppState& s) {
        auto input = mention_input();
        change(input);
        return commands::server_notify_mentions(s, std::move(input));
    };
}

using SendoutCommandsTest = test::ServiceCommandTest;
using test::expect_error;

// Six requests cover five commands, because server_send makes two: the create and the upload. Each
// one meets three success statuses, nine refusals and a closed port.
TEST_F(SendoutCommandsTest, EveryStatusGetsItsAnswer) {
    struct Request {
        std::string name;
        std::string path;  // the request the statuses answer
        Call call;
        std::vector<int> success;
        // Sent with the refusals too, so the error texts there have to come from the status and
        // not from the body.
        std::string reply;
        // Stays empty for the create, whose result is never compared with it.
        std::string answer;
        // True for the four send-out requests. They have their own words for 413 and 429, where
        // members and mentions get the general ones.
        bool send_out_words;
        std::size_t requests;  // made up to this one
        // Prepares what has to succeed ahead of the request under test. Only the upload needs it:
        // its create must first hand out the id s1, or the path with s1 would never be asked for.
        std::function<void(SendoutCommandsTest&)> before {};
    };
    const auto send = [](state::AppState& s) { return commands::server_send(s, send_input()); };
    // The replies "not read" are no JSON. Withdrawal and mentions must still answer null, which
    // shows that their success depends on the status alone.
    const std::vector<Request> requests = {
        {"create", "/api/sendouts", send, {200, 201}, R"({"id":"s1"})", "", true, 1},
        {"upload", "/api/sendouts/s1/document", send, {200}, sendout_reply, sendout_answer, true, 2,
         [](SendoutCommandsTest& t) { t.answer("/api/sendouts", 201, R"({"id":"s1"})", "POST"); }},
        {"list", "/api/sendouts", [](state::AppState& s) { return commands::server_sendouts(s, "p1"); }, {200},
         R"({"sendouts":[)" + sendout_reply + "]}", "[" + sendout_answer + "]", true, 1},
        {"withdraw", "/api/sendouts/s1", [](state::AppState& s) { return commands::server_withdraw(s, "s1"); }, {200, 204},
         "not read", "null", true, 1},
        {"members", "/api/teams/t1/members", [](state::AppState& s) { return commands::server_team_members(s, "t1"); },
         {200}, R"({"members":[{"id":"u1","name":"A"}]})", R"([{"id":"u1","name":"A"}])", false, 1},
        {"mentions", "/api/projects/p1/mentions",
         [](state::AppState& s) { return commands::server_notify_mentions(s, mention_input()); }, {200, 204}, "not read",
         "null", false, 1},
    };
    // An empty send_out means that the send-out requests use the general words as well.
    struct Refused {
        int status;
        std::string code;
        std::string general;
        std::string send_out;
    };
    // 418 stands for the statuses without words of their own: they become internal, with the
    // number in the text. 413 and 429 are the two rows where the wording depends on the command.
    const std::vector<Refused> refused = {
        {400, "invalid_input", "Der Server hat die Angaben nicht angenommen.", ""},
        {401, "unauthorized", "Die Anmeldung gilt nicht mehr. Bitte melde dich wieder an.", ""},
        {403, "forbidden", "Das darf dein Konto nicht.", ""},
        {404, "not_found", "Das gibt es auf dem Server nicht (mehr).", ""},
        {413, "too_large", "Die Daten sind zu groß für den Server.", "Das PDF ist zu groß für den Versand."},
        {418, "internal", "Unerwartete Antwort des Servers (418)", ""},
        {429, "rate_limited", "Zu viele Anfragen. Versuch es später noch einmal.",
         "Für den Moment sind genug Mails verschickt. Versuch es später noch einmal."},
        {500, "unavailable", unavailable, ""},
        {503, "unavailable", unavailable, ""},
    };
    for (const auto& r : requests) {
        SCOPED_TRACE(r.name);
        // Run before each status, because the request counts below are exact and must start from
        // zero. The extra step follows the reset so that the answer it sets is in place when the
        // call is made.
        auto prepare = [&] {
            service.control("reset");
            if (r.before) r.before(*this);
        };
        // A 2xx status is no success by itself; each request accepts only its own. Withdrawal
        // takes 200 and 204, so 201 must end as internal with "(201)" in the text.
        for (int status : {200, 201, 204}) {
            SCOPED_TRACE(status);
            prepare();
            answer(r.path, status, r.reply);
            auto result = r.call(*env.state);
            bool success = std::find(r.success.begin(), r.success.end(), status) != r.success.end();
            if (r.name == "create") {
                // The create request passes on to the upload, which the stand-in answers itself.
                EXPECT_EQ(request_count(), success ? 2u : 1u);
                if (!success) expect_error(result, "internal", "Unerwartete Antwort des Servers (" + std::to_string(status) + ")");
                continue;
            }
            if (success) {
                // ASSERT rather than EXPECT, as the next line dereferences the result.
                ASSERT_TRUE(result) << result.error().message();
                EXPECT_EQ(result->dump(), r.answer);
            } else {
                expect_error(result, "internal", "Unerwartete Antwort des Servers (" + std::to_string(status) + ")");
            }
            EXPECT_EQ(request_count(), r.requests);
        }
        for (const auto& refusal : refused) {
            SCOPED_TRACE(refusal.status);
            prepare();
            answer(r.path, refusal.status, r.reply);
            // A new capture for each status, set up before the call, so a warning logged for an
            // earlier status cannot satisfy the check below.
            test::LogCapture log;
            const std::string& words =
                r.send_out_words && !refusal.send_out.empty() ? refusal.send_out : refusal.general;
            expect_error(r.call(*env.state), refusal.code, words);
            // Checked in both directions: 500 and 503 must leave a warning with the status, and
            // the refusals from 400 to 429 must not.
            EXPECT_EQ(log.has(LogLevel::Warn, "app_lib::server", "Server antwortet mit " + std::to_string(refusal.status)),
                      refusal.status >= 500);
            // A failed create sends no upload, a failed upload no withdrawal.
            EXPECT_EQ(request_count(), r.requests);
        }
        {
            SCOPED_TRACE("closed port");
            test::ScopedEnv closed("QUILLHAVEN_API", closed_base().c_str());
            test::LogCapture log;
            expect_error(r.call(*env.state), "network", unavailable);
            EXPECT_TRUE(log.has(LogLevel::Warn, "app_lib::account::http", "Kontoserver nicht erreichbar: "));
        }
    }
}

// The session is checked ahead of the input. The calls in the list all carry input that would be
// refused as invalid_input when signed in, so getting unauthorized proves the order.
TEST_F(SendoutCommandsTest, SignedOutComesFirstAndNothingIsSent) {
    ASSERT_TRUE(account::delete_session());
    const std::vector<Call> calls = {
        send_with([](commands::SendoutInput& i) { i.recipients.clear(); }),
        send_with([](commands::SendoutInput& i) { i.pdf = "!"; }),
        [](state::AppState& s) { return commands::server_sendouts(s, "a.b"); },
        [](state::AppState& s) { return commands::server_withdraw(s, ""); },
        [](state::AppState& s) { return commands::server_team_members(s, "a/b"); },
        mention_with([](commands::MentionInput& i) { i.user_ids.clear(); }),
    };
    for (const auto& call : calls) expect_error(call(*env.state), "unauthorized", "Dafür musst du angemeldet sein.");
    // A credential store that cannot be read is not the same as being signed out: the error is
    // internal and carries the store's own text. The team id is valid here, so nothing else can be
    // the cause.
    store->fail_with = "gesperrt";
    expect_error(commands::server_team_members(*env.state, "t1"), "internal", "Anmeldeinformationsspeicher: gesperrt");
    // Counts over the whole test, the failing store included.
    EXPECT_EQ(request_count(), 0u);
}

// Both sides of each limit and the order of the checks. An input with two faults shows which check
// runs first by the message it gets.
TEST_F(SendoutCommandsTest, ChecksRefuseBeforeAnythingIsSent) {
    // An id in an error message is cut to 64 characters: the project id of 300 letters must come
    // back as 64. Short ids are quoted whole.
    const std::string a64(64, 'a');
    // Taken from the commands, so these cases follow a change of wording. The texts spelled out in
    // the table, such as those for ids and the PDF, are pinned instead.
    const std::string count_text(commands::recipients_count_text), email_text(commands::invalid_email_text),
        name_text(commands::name_too_long_text), title_text(commands::sendout_title_text),
        message_text(commands::message_too_long_text), file_text(commands::invalid_document_name_text),
        mentions_text(commands::invalid_mentions_text);
    struct Case {
        std::string name;
        Call call;
        std::string message;  // empty: passes the checks and is sent
        // One row overrides this: a PDF text one character over pdf_base64_max_chars is too_large,
        // not invalid_input.
        std::string code {"invalid_input"};
    };
    // Title limits apply after trimming: 200 letters between blanks pass, and a title of U+3000
    // and a tab counts as empty, so trimming covers more than ASCII blanks. "JVBER" has five
    // characters, which no base64 text can have, while "%PDF" decodes well but lacks the hyphen of
    // the header. The NUL case gives its length explicitly, because a plain literal would end
    // before the NUL.
    const std::vector<Case> cases = {
        {"1 recipient", send_with([](auto&) {}), ""},
        {"50 recipients", send_with([](auto& i) { i.recipients = send_input(50).recipients; }), ""},
        {"51 recipients", send_with([](auto& i) { i.recipients = send_input(51).recipients; }), count_text},
        {"no recipient", send_with([](auto& i) { i.recipients.clear(); }), count_text},
        {"an address with a blank before it", send_with([](auto& i) { i.recipients[0].email = " a@b.de"; }), email_text},
        {"every address before any name",
         send_with([](auto& i) {
             // The first recipient has a name that is too long, the second a bad address. The
             // address error must win, so all addresses are checked before the first name is. A
             // single loop checking both per recipient would report the name.
             i.recipients = send_input(2).recipients;
             i.recipients[0].name = std::string(101, 'n');
             i.recipients[1].email = "kaputt";
         }),
         email_text},
        {"a name of 100 ä", send_with([](auto& i) { i.recipients[0].name = repeat("ä", 100); }), ""},
        {"a name of 101 ä", send_with([](auto& i) { i.recipients[0].name = repeat("ä", 101); }), name_text},
        {"a name of 101 letters", send_with([](auto& i) { i.recipients[0].name = std::string(101, 'n'); }), name_text},
        {"an empty name", send_with([](auto& i) { i.recipients[0].name = ""; }), ""},
        {"a title of 200 between blanks", send_with([](auto& i) { i.title = "  " + std::string(200, 't') + "\n "; }), ""},
        {"a title of 201", send_with([](auto& i) { i.title = std::string(201, 't'); }), title_text},
        {"a title of blanks", send_with([](auto& i) { i.title = " \u3000\t"; }), title_text},
        {"a message of 2000", send_with([](auto& i) { i.message = repeat("ü", 2000); }), ""},
        {"a message of 2001", send_with([](auto& i) { i.message = std::string(2001, 'm'); }), message_text},
        {"a document name of blanks", send_with([](auto& i) { i.document_name = "   "; }), file_text},
        {"a document name with slashes", send_with([](auto& i) { i.document_name = "a/b:c.pdf"; }), ""},
        {"a document name of 201", send_with([](auto& i) { i.document_name = std::string(201, 'd'); }), file_text},
        {"a project id with a dot", send_with([](auto& i) { i.project_id = "p.1"; }), "Ungültige ID: p.1"},
        {"a project id of 300", send_with([](auto& i) { i.project_id = std::string(300, 'a'); }), "Ungültige ID: " + a64},
        {"a project id of 200", send_with([](auto& i) { i.project_id = std::string(200, 'a'); }), ""},
        {"the project id before the PDF", send_with([](auto& i) {
             // Two faults at once: the id is reported, so the PDF is not decoded for a call that
             // is going to be refused anyway.
             i.project_id = "p 1";
             i.pdf = "!";
         }),
         "Ungültige ID: p 1"},
        {"an unreadable PDF", send_with([](auto& i) { i.pdf = "JVBER"; }), "Das PDF ist nicht lesbar."},
        {"no PDF", send_with([](auto& i) { i.pdf = storage::encode_base64(std::string_view("%PDF")); }), "Das ist kein PDF."},
        {"an oversized PDF text", send_with([](auto& i) { i.pdf = std::string(commands::pdf_base64_max_chars + 1, 'A'); }),
         "Das PDF ist größer als 10 MB.", "too_large"},
        {"list id of 201", [](state::AppState& s) { return commands::server_sendouts(s, std::string(201, 'p')); },
         "Ungültige ID: " + std::string(64, 'p')},
        {"list id with ä", [](state::AppState& s) { return commands::server_sendouts(s, "pä"); }, "Ungültige ID: pä"},
        {"list id of 200", [](state::AppState& s) { return commands::server_sendouts(s, std::string(200, 'p')); }, ""},
        {"withdrawal id with a slash", [](state::AppState& s) { return commands::server_withdraw(s, "a/b"); },
         "Ungültige ID: a/b"},
        {"withdrawal id ../x", [](state::AppState& s) { return commands::server_withdraw(s, "../x"); }, "Ungültige ID: ../x"},
        {"empty team id", [](state::AppState& s) { return commands::server_team_members(s, ""); }, "Ungültige ID: "},
        {"team id with a blank", [](state::AppState& s) { return commands::server_team_members(s, "t 1"); },
         "Ungültige ID: t 1"},
        {"team id of 200", [](state::AppState& s) { return commands::server_team_members(s, std::string(200, 't')); }, ""},
        {"200 user ids", mention_with([](auto& i) { i.user_ids = mention_input(200).user_ids; }), ""},
        {"201 user ids", mention_with([](auto& i) { i.user_ids = mention_input(201).user_ids; }), mentions_text},
        {"no user id", mention_with([](auto& i) { i.user_ids.clear(); }), mentions_text},
        {"a comment id with a dot", mention_with([](auto& i) { i.comment_id = "c.1"; }), "Ungültige ID: c.1"},
        {"the project id before the comment id", mention_with([](auto& i) {
             // Both ids are bad; the project id is the one named.
             i.project_id = "p/1";
             i.comment_id = "c.1";
         }),
         "Ungültige ID: p/1"},
        {"ids before the count", mention_with([](auto& i) {
             // An empty id is quoted as nothing, so the message ends after the colon. It still
             // comes ahead of the complaint about the missing user ids.
             i.document_id = "";
             i.user_ids.clear();
         }),
         "Ungültige ID: "},
        {"the first bad user id", mention_with([](auto& i) { i.user_ids = {"u1", "u 2", "u.3"}; }), "Ungültige ID: u 2"},
        {"NUL in a user id", mention_with([](auto& i) { i.user_ids = {std::string("u\0", 2)}; }),
         "Ungültige ID: " + std::string("u\0", 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.control("reset");
        auto result = c.call(*env.state);
        if (c.message.empty()) {
            // Whatever the stand-in answers, the request went out.
            EXPECT_TRUE(result || result.error().kind() != ErrorKind::InvalidInput) << result.error().message();
            // At least one and not exactly one, because a send whose create succeeds goes on to
            // the upload.
            EXPECT_GE(request_count(), 1u);
        } else {
            // The count of 0 below matters as much as the message: a check made after the create
            // would leave a send-out without its PDF on the server.
            expect_error(result, c.code, c.message);
            EXPECT_EQ(request_count(), 0u);
        }
    }
}

// Pins method, path, query, headers and body, down to the indentation and the order of the keys in
// the JSON.
TEST_F(SendoutCommandsTest, RequestsByteForByte) {
    // The id must turn up in the path of the upload, and the extra key must not disturb the
    // reading.
    const std::string created = R"({"id":"abc","extra":1})";
    struct Case {
        std::string name;
        Call call;
        std::vector<std::string> lines;  // "METHOD path query" of each request
        std::string body;                 // of the first request; empty: none
        std::string language;             // its Accept-Language; empty: none
    };
    // Title and document name arrive trimmed, while the message and the names of the recipients
    // keep their blanks. The input below has blanks in all four, so trimming one field too many or
    // too few shows up here.
    const std::string send_body =
        "{\n  \"kind\": \"coverage\",\n  \"projectId\": \"p-1\",\n  \"title\": \"Die \\\"Nacht\\\"\",\n"
        "  \"message\": \"  zwei\\nZeilen \",\n  \"documentName\": \"nacht.pdf\",\n  \"recipients\": [\n"
        "    {\n      \"email\": \"a@b.de\",\n      \"name\": \" Ann \"\n    },\n"
        "    {\n      \"email\": \"z@y.de\",\n      \"name\": \"\"\n    }\n  ]\n}";
    // Only the exact text "en" is sent as English. "EN", "en-GB" and no language all become "de",
    // as does "fr" in the mention case.
    auto full_send = [](std::optional<std::string> language) {
        return send_with([language](commands::SendoutInput& i) {
            i.kind = commands::SendoutKind::Coverage;
            i.project_id = "p-1";
            // Starts with a no-break space, which has to be trimmed like an ordinary blank.
            i.title = "\u00a0Die \"Nacht\" ";
            i.message = "  zwei\nZeilen ";
            i.document_name = "  nacht.pdf\t";
            i.recipients = {{"a@b.de", " Ann "}, {"z@y.de", ""}};
            i.language = language;
        });
    };
    // Each line ends in a blank because the query after it is empty. The second path is built from
    // the id in the reply to the first request.
    const std::vector<std::string> sent = {"POST /api/sendouts ", "PUT /api/sendouts/abc/document "};
    // The list request names its kinds, with the commas between them escaped as %2C. A send
    // without a project writes projectId as null instead of leaving the key out.
    const std::vector<Case> cases = {
        {"send in English", full_send("en"), sent, send_body, "en"},
        {"send with EN", full_send("EN"), sent, send_body, "de"},
        {"send with en-GB", full_send("en-GB"), sent, send_body, "de"},
        {"send without language", full_send(std::nullopt), sent, send_body, "de"},
        {"send without project",
         send_with([](commands::SendoutInput& i) { i.recipients = {{"a@b.de", "A"}}; }), sent,
         "{\n  \"kind\": \"approval\",\n  \"projectId\": null,\n  \"title\": \"Fassung 3\",\n  \"message\": \"Bitte lesen.\",\n"
         "  \"documentName\": \"fassung-3.pdf\",\n  \"recipients\": [\n    {\n      \"email\": \"a@b.de\",\n      \"name\": \"A\"\n"
         "    }\n  ]\n}",
         "de"},
        {"list", [](state::AppState& s) { return commands::server_sendouts(s, "P_1-x"); },
         {"GET /api/sendouts ?projectId=P_1-x&kinds=approval%2Ccallsheet%2Crevision%2Ccoverage"}, "", ""},
        {"withdraw", [](state::AppState& s) { return commands::server_withdraw(s, "S-1_x"); }, {"DELETE /api/sendouts/S-1_x "},
         "", ""},
        {"members", [](state::AppState& s) { return commands::server_team_members(s, "T-1"); }, {"GET /api/teams/T-1/members "},
         "", ""},
        {"mention of two ids in English",
         mention_with([](commands::MentionInput& i) {
             // The same id twice stays twice in the body: the command neither removes duplicates
             // nor refuses them.
             i.user_ids = {"u1", "u1"};
             i.language = "en";
         }),
         {"POST /api/projects/p1/mentions "},
         "{\n  \"documentId\": \"d1\",\n  \"commentId\": \"c1\",\n  \"userIds\": [\n    \"u1\",\n    \"u1\"\n  ]\n}", "en"},
        {"mention in French", mention_with([](commands::MentionInput& i) { i.language = "fr"; }),
         {"POST /api/projects/p1/mentions "},
         "{\n  \"documentId\": \"d1\",\n  \"commentId\": \"c1\",\n  \"userIds\": [\n    \"u0\"\n  ]\n}", "de"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.control("reset");
        // Bound to POST, so the list case, a GET on the same path, does not get this reply. The
        // result of the call is dropped, as only the recorded requests are of interest.
        answer("/api/sendouts", 200, created, "POST");
        (void)c.call(*env.state);
        auto log = service.requests();
        // Must stop the test on a mismatch: the loop uses the index into the log for the expected
        // lines too.
        ASSERT_EQ(log.size(), c.lines.size());
        for (std::size_t i = 0; i < log.size(); ++i) {
            const json& r = log[i];
            EXPECT_EQ(r["method"].get<std::string>() + " " + r["path"].get<std::string>() + " " + r["query"].get<std::string>(),
                      c.lines[i]);
            // A missing header reads as empty text and fails the comparison, where indexing would
            // not give a clear message.
            EXPECT_EQ(r["headers"].value("authorization", ""), "Bearer tok-1");
            EXPECT_EQ(r["headers"].value("user-agent", ""), "Quillhaven/0.6.0 (Linux)");
            // Only a send gets here, as the other commands make one request. The Authorization and
            // User-Agent checks above apply to the upload as well.
            if (i > 0) {
                // The upload: the PDF bytes as they are, and no language.
                EXPECT_EQ(r["headers"].value("content-type", ""), "application/pdf");
                EXPECT_FALSE(r["headers"].contains("accept-language"));
                // Raw bytes, not the base64 text of the input: 41 bytes here, where the encoded
                // form would have 56 characters.
                EXPECT_EQ(r["bodyLength"], pdf_bytes.size());
                continue;
            }
            // GET and DELETE have no body and must not announce a content type either.
            if (c.body.empty()) {
                EXPECT_EQ(r["body"], "");
                EXPECT_FALSE(r["headers"].contains("content-type"));
            } else {
                EXPECT_EQ(r["body"], c.body);
                EXPECT_EQ(r["headers"].value("content-type", ""), "application/json; charset=utf-8");
            }
            if (c.language.empty()) {
                EXPECT_FALSE(r["headers"].contains("accept-language"));
            } else {
                EXPECT_EQ(r["headers"].value("accept-language", ""), c.language);
            }
        }
    }
}

// What the create may reply before the upload is made, then one PDF of the largest size allowed.
TEST_F(SendoutCommandsTest, CreatedRepliesAndTheLargestPdf) {
    struct Case {
        std::string name;
        std::string created;
        std::string message;  // empty: the upload follows
    };
    // The id goes into the path of the upload, so it is checked like one from the caller. As the
    // fault lies in the reply, the error is internal and not invalid_input. An array is read by
    // position: its first element is the id.
    const std::vector<Case> cases = {
        {"an extra key", R"({"id":"abc","extra":1})", ""},
        {"the array form", R"(["abc"])", ""},
        {"a slash in the id", R"({"id":"a/b"})", "Antwort des Servers: ungültige ID"},
        {"an empty id", R"({"id":""})", "Antwort des Servers: ungültige ID"},
        {"no id", R"({"ok":true})", "Antwort des Servers: json: missing field `id`"},
        {"not JSON", "<html>", "Antwort des Servers: json: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.control("reset");
        answer("/api/sendouts", 201, c.created, "POST");
        auto result = commands::server_send(*env.state, send_input());
        // Two requests are proof enough that the id was read. How the upload ends is left open.
        if (c.message.empty()) {
            EXPECT_EQ(request_count(), 2u);
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(error_code(result.error().kind()), "internal");
            // Compares the beginning only, since the parser may add details after it, as with the
            // bare "json: " expected for "<html>".
            EXPECT_TRUE(result.error().message().starts_with(c.message)) << result.error().message();
            EXPECT_EQ(request_count(), 1u);
        }
    }
    // 10 MiB travel as they are.
    service.control("reset");
    // Both replies are set, because the upload has to succeed here for the command to succeed.
    answer("/api/sendouts", 201, R"({"id":"big"})", "POST");
    answer("/api/sendouts/big/document", 200, sendout_reply, "PUT");
    std::string big(commands::pdf_max_bytes, '\x7f');
    // Five bytes replace five, so the size stays exactly at the limit. The limit for the base64
    // text must leave room for this: 10 MiB become 13,981,016 characters with padding.
    big.replace(0, 5, "%PDF-");
    auto input = send_input();
    input.pdf = storage::encode_base64(std::string_view(big));
    auto result = commands::server_send(*env.state, std::move(input));
    ASSERT_TRUE(result) << result.error().message();
    auto log = service.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1]["bodyLength"], commands::pdf_max_bytes);
}

// A reply that cannot be read is the server's fault: the error is internal, even though the status
// was 200.
TEST_F(SendoutCommandsTest, UnreadableListsAndMembersAreInternal) {
    struct Case {
        std::string name;
        std::string path;
        Call call;
        std::string body;
        std::string message;  // empty: read
    };
    const auto list = [](state::AppState& s) { return commands::server_sendouts(s, "p1"); };
    const auto members = [](state::AppState& s) { return commands::server_team_members(s, "t1"); };
    // An array is read by position here too, so "[]" lacks its first element and the message
    // speaks of length 0. One unknown status fails the whole list. In the size case the object has
    // 15 characters, and the blanks bring it to 10,485,761; trailing blanks are valid JSON, so
    // only the size can be the reason for the refusal.
    const std::vector<Case> cases = {
        {"a bare list", "/api/sendouts", list, "[]",
         "Antwort des Servers: json: invalid length 0, expected struct SendoutList with 1 element"},
        {"a further key", "/api/sendouts", list, R"({"sendouts":[],"next":"x"})", ""},
        {"a status expired", "/api/sendouts", list,
         R"({"sendouts":[{"id":"s1","kind":"approval","title":"T","createdAt":"c","expiresAt":"e","withdrawn":false,"recipients":[{"email":"a","name":"","status":"expired","note":""}]}]})",
         "Antwort des Servers: json: unknown variant `expired`"},
        {"10 MiB and one byte", "/api/sendouts", list, R"({"sendouts":[]})" + std::string(10'485'760 - 15 + 1, ' '),
         "Antwort des Servers: "},
        {"members missing", "/api/teams/t1/members", members, R"({"team":[]})",
         "Antwort des Servers: json: missing field `members`"},
        {"a member without id", "/api/teams/t1/members", members, R"({"members":[{"name":"A"}]})",
         "Antwort des Servers: json: missing field `id`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.control("reset");
        answer(c.path, 200, c.body);
        auto result = c.call(*env.state);
        if (c.message.empty()) {
            ASSERT_TRUE(result) << result.error().message();
            // The caller gets the inner array, without the object around it and without the
            // further key.
            EXPECT_EQ(result->dump(), "[]");
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(error_code(result.error().kind()), "internal");
            EXPECT_TRUE(result.error().message().starts_with(c.message)) << result.error().message();
        }
    }
}

TEST_F(SendoutCommandsTest, RoundTripsWithTheStandIn) {
    // tok-1 is the token the commands send, which makes Ana the caller. She owns both the team and
    // the project; Bea is a member. The tags in Bea's name are there to show that names come
    // through unescaped.
    service.control("seed", {{"accounts", {{{"id", "ana"}, {"name", "Ana"}, {"email", "ana@x.de"}, {"tokens", {"tok-1"}}},
                                           {{"id", "bea"}, {"name", "<b>Bea</b>"}, {"email", "bea@x.de"}}}},
                             {"teams", {{{"id", "crew"}, {"ownerId", "ana"}, {"members", {{"bea", "comment"}}}}}},
                             {"projects", {{{"id", "p1"}, {"ownerId", "ana"}, {"teamId", "crew"}}}}});
    auto input = send_input(2);
    input.project_id = "p1";
    auto sent = commands::server_send(*env.state, std::move(input));
    ASSERT_TRUE(sent) << sent.error().message();
    const std::string id = (*sent)["id"];
    auto pdf = service.fetch("sendout-pdf?id=" + id);
    // Both sides go through the same decoder, so the bytes are compared and not the way their
    // base64 is written.
    EXPECT_EQ(storage::decode_base64_strict(pdf["base64"].get<std::string>()),
              storage::decode_base64_strict(storage::encode_base64(std::string_view(pdf_bytes))));
    auto mails = service.fetch("mails");
    // One mail per recipient. The ASSERT guards the index in the next line.
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[1]["email"], "r1@example.de");

    // The note contains tags for the same reason as Bea's name: the list must return the text as
    // it was written, and making it fit for display is up to whoever shows it.
    service.control("sendout-answer", {{"id", id}, {"email", "r0@example.de"}, {"status", "approved"}, {"note", "<i>gut</i>"}});
    auto listed = commands::server_sendouts(*env.state, "p1");
    ASSERT_TRUE(listed) << listed.error().message();
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0]["recipients"][0]["status"], "approved");
    EXPECT_EQ((*listed)[0]["recipients"][0]["note"], "<i>gut</i>");
    // A withdrawn send-out stays in the list, marked as withdrawn. Withdrawing it a second time is
    // answered with not_found, so the command cannot be repeated without an error.
    ASSERT_TRUE(commands::server_withdraw(*env.state, id));
    EXPECT_EQ((*commands::server_sendouts(*env.state, "p1"))[0]["withdrawn"], true);
    expect_error(commands::server_withdraw(*env.state, id), "not_found", "Das gibt es auf dem Server nicht (mehr).");

    auto members = commands::server_team_members(*env.state, "crew");
    ASSERT_TRUE(members) << members.error().message();
    // The owner is listed along with the members, and the "comment" from the seed does not appear
    // in the answer.
    EXPECT_EQ(members->dump(), R"([{"id":"ana","name":"Ana"},{"id":"bea","name":"<b>Bea</b>"}])");
    expect_error(commands::server_team_members(*env.state, "nope"), "not_found", "Das gibt es auf dem Server nicht (mehr).");

    auto mention = mention_input();
    mention.user_ids = {"bea", "bea"};
    mention.language = "en";
    ASSERT_TRUE(commands::server_notify_mentions(*env.state, std::move(mention)));
    EXPECT_EQ(service.fetch("mentions"),
              json::parse(R"([{"accountId":"ana","projectId":"p1","documentId":"d1","commentId":"c1","userIds":["bea","bea"],"language":"en"}])"));
}

}  // namespace
}  // namespace qh
