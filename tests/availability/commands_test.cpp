// The three availability commands against the service stand-in over loopback HTTP: every
// check in its order at its limits, the requests byte for byte (python3's json module writes
// the expected body), the answer to every status and reply, and the dispatcher's log line.
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <functional>

#include <gtest/gtest.h>

#include "account/http.hpp"
#include "commands/availability.hpp"
#include "commands/command_fixture.hpp"
#include "commands/server.hpp"
#include "lib/clock.hpp"
#include "lib/error.hpp"
#include "support/log_capture.hpp"
#include "support/service_command_test.hpp"

namespace qh {
namespace {

using nlohmann::json;
using Call = std::function<Result<nlohmann::ordered_json>(state::AppState&)>;
using Change = std::function<void(commands::AvailabilityInput&)>;

// Shared by two kinds of error: a 5xx answer gives it with the code "unavailable", a failed
// connection with "network".
const std::string unavailable = "Der Quillhaven-Server ist gerade nicht erreichbar.";
// The days stand out of order on purpose, 20 May before 12 May, so that the sorting in
// request_answer can be seen.
const std::string recipient_reply =
    R"({"email":"a@b.de","name":"A","contactId":"c0","days":{"2030-05-20":{"answer":"no","at":"t2"},"2030-05-12":{"answer":"yes","at":"t1"}},"note":"","noteAt":null,"answeredAt":"t2"})";
// Leaves the recipients list open, puts recipient_reply into it and closes it again.
const std::string request_reply =
    R"({"id":"r1","projectId":"p1","title":"Dreh","firstDay":"2030-05-12","lastDay":"2030-05-20","shootingDays":["2030-05-12"],"createdAt":"c","expiresAt":"e","withdrawn":false,"recipients":[)" +
    recipient_reply + "]}";
// What the commands make of request_reply: the same fields in the same order, with the days sorted
// by date. Tests compare it as dumped text, so key order counts.
const std::string request_answer =
    R"({"id":"r1","projectId":"p1","title":"Dreh","firstDay":"2030-05-12","lastDay":"2030-05-20","shootingDays":["2030-05-12"],"createdAt":"c","expiresAt":"e","withdrawn":false,"recipients":[{"email":"a@b.de","name":"A","contactId":"c0","days":{"2030-05-12":{"answer":"yes","at":"t1"},"2030-05-20":{"answer":"no","at":"t2"}},"note":"","noteAt":null,"answeredAt":"t2"}]})";

// Dereferences without a check, so it is meant for valid days, which the tests write themselves.
std::int64_t day(std::string_view text) { return *commands::parse_calendar_day(text); }

// Repeats a whole character that may take several bytes. 100 times an emoji of four bytes are 400
// bytes but 100 characters, which shows which of the two a limit counts.
std::string repeat(std::string_view unit, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += unit;
    return out;
}

std::vector<commands::AvailabilityRecipientInput> recipients(std::size_t count) {
    std::vector<commands::AvailabilityRecipientInput> out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back({"r" + std::to_string(i) + "@example.de", "R " + std::to_string(i), "c" + std::to_string(i)});
    return out;
}

// A valid request that the cases change in one or two places. The period from 12 to 20 May covers
// 9 days, and the shooting days lie on its first and last day, so both edges count as inside.
commands::AvailabilityInput ask_input() {
    commands::AvailabilityInput input;
    input.project_id = "p1";
    input.title = "Dreh";
    input.message = "";
    input.first_day = "2030-05-12";
    input.last_day = "2030-05-20";
    input.shooting_days = {"2030-05-12", "2030-05-20"};
    input.recipients = recipients(1);
    return input;
}

// Asking with the input changed by `change`, on `today`.
Call ask_with(Change change, std::string today = "2030-05-10") {
    // Captures by value, because the call is kept in a table and runs long after ask_with has
    // returned. Each run starts from a new ask_input, so a change does not carry over.
    return [change, today](state::AppState& s) {
        auto input = ask_input();
        change(input);
        // Calls the inner function that takes today as an argument, which keeps these cases
        // independent of the real clock. server_ask_availability is the variant without that
        // argument.
        return commands::ask_availability(s, std::move(input), day(today));
    };
}

// python3's json.dumps(value, indent=2, ensure_ascii=False) of each JSON text, in one run.
std::vector<std::string> python_indented(const std::vector<std::string>& texts) {
    test::TempDir dir("qh-python-json");
    // The texts travel as one JSON array in a file, so their quotes, line breaks and emoji need no
    // shell quoting.
    test::write_file(dir / "in.json", json(texts).dump());
    // The outputs are joined with a null character. It cannot occur inside them, because JSON
    // writes control characters as escapes.
    const std::string command =
        "python3 -c 'import json,sys; texts = json.load(open(sys.argv[1], encoding=\"utf-8\")); "
        "sys.stdout.write(\"\\0\".join(json.dumps(json.loads(t), indent=2, ensure_ascii=False) for t in texts))' '" +
        (dir / "in.json").string() + "'";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    // The empty result then fails the size check in the calling test.
    if (!pipe) return {};
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    // pclose waits for python3 and returns its wait status. A script that failed half-way is thus
    // reported instead of passing for short output.
    int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    std::vector<std::string> parts;
    std::size_t from = 0;
    // Cuts at each null character: for "a", null, "b" the loop stores "a" and moves from to 2. The
    // last text has no separator behind it and is added after the loop.
    for (std::size_t at; (at = out.find('\0', from)) != std::string::npos; from = at + 1) parts.push_back(out.substr(from, at - from));
    parts.push_back(out.substr(from));
    return parts;
}

using AvailabilityCommandsTest = test::ServiceCommandTest;
using test::expect_error;

// Valid days become day numbers counted from 1970-01-01, negative before it. The calendar reaches
// back to year 0, which is a leap year: its 29 February is 59 days after 1 January, -719528 + 59 =
// -719469. Being divisible by 400, 2000 has a 29 February, 1900 has none.
TEST(CalendarDay, ReadsExactlyTheDaysOfTheGregorianCalendar) {
    // The refused texts cover days that do not exist and days written differently: a missing
    // digit, a blank at either end, a sign, slashes or a full-width digit. The reader accepts the
    // exact form of ten ASCII characters and does not trim.
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
        {"1970-01-01", 0},
        {"1969-12-31", -1},
        {"2000-02-29", 11016},
        {"2024-02-29", 19782},
        {"2030-05-10", 22044},
        {"0000-01-01", -719528},
        {"0000-02-29", -719469},
        {"9999-12-31", 2932896},
        {"2025-02-29", std::nullopt},
        {"1900-02-29", std::nullopt},
        {"2030-04-31", std::nullopt},
        {"2030-13-01", std::nullopt},
        {"2030-00-10", std::nullopt},
        {"2030-05-00", std::nullopt},
        {"2030-5-10", std::nullopt},
        {"2030-05-1", std::nullopt},
        {" 2030-05-10", std::nullopt},
        {"2030-05-10 ", std::nullopt},
        {"+030-05-10", std::nullopt},
        {"2030/05/10", std::nullopt},
        {"２030-05-10", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(commands::parse_calendar_day(text), expected) << text;
    // Today is the whole UTC days of the clock; a clock before 1970 is day 0.
    EXPECT_EQ(commands::day_number_at(86'400'000LL * 22044 + 86'399'999), 22044);
    // Plain rounding down would give -1, the number parse_calendar_day gives for 1969-12-31. The
    // clock's day stops at 0 instead.
    EXPECT_EQ(commands::day_number_at(-1), 0);
}

TEST_F(AvailabilityCommandsTest, SignedOutComesFirstAndNothingIsSent) {
    // The fixture starts signed in, so the session has to go first.
    ASSERT_TRUE(account::delete_session());
    // Most of these inputs are also invalid, such as an empty recipient list or the id "a/b". The
    // answer is still the one for signing in, which shows that the session is looked up before the
    // input is checked.
    const std::vector<Call> calls = {
        ask_with([](auto& i) { i.recipients.clear(); }),
        ask_with([](auto& i) { i.first_day = "kaputt"; }),
        [](state::AppState& s) { return commands::server_ask_availability(s, ask_input()); },
        [](state::AppState& s) { return commands::server_availability_requests(s, "a/b"); },
        [](state::AppState& s) { return commands::server_withdraw_availability(s, ""); },
    };
    for (const auto& call : calls) expect_error(call(*env.state), "unauthorized", "Dafür musst du angemeldet sein.");
    // A store that cannot be read is an error of its own. It must not pass for being signed out.
    store->fail_with = "gesperrt";
    expect_error(commands::server_availability_requests(*env.state, "p1"), "internal",
                 "Anmeldeinformationsspeicher: gesperrt");
    EXPECT_EQ(request_count(), 0u);
}

TEST_F(AvailabilityCommandsTest, ChecksRefuseInTheirOrderBeforeAnythingIsSent) {
    // The expected texts are the constants of the command code, so the table tests which rule
    // answers first and at which limit, not how it is worded.
    const std::string count_text(commands::availability_recipients_text), email_text(commands::invalid_email_text),
        name_text(commands::name_too_long_text), title_text(commands::sendout_title_text),
        message_text(commands::message_too_long_text), format_text(commands::invalid_period_text),
        period_text(commands::period_rule_text), days_text(commands::shooting_day_outside_text);
    // Changes the first recipient's address alone. At the length limit, 250 letters plus the five
    // characters of "@b.de" make 255 and are refused, while 249 make 254 and pass.
    auto email = [](std::string address) { return [address](auto& i) { i.recipients[0].email = address; }; };
    // Stretches the period to 120 days, counting both ends: 20 days in May, 30 in June, 31 in
    // July, 31 in August and 8 in September. The same day is then entered count times, so the
    // limit applies to the entries, not to distinct days.
    auto days_inside = [](std::size_t count) {
        return [count](auto& i) {
            i.first_day = "2030-05-12";
            i.last_day = "2030-09-08";
            i.shooting_days.clear();
            for (std::size_t k = 0; k < count; ++k) i.shooting_days.push_back("2030-05-20");
        };
    };
    struct Case {
        std::string name;
        Call call;
        std::string message;  // empty: passes and is sent
    };
    // Cases named "x before y" break two rules at once and expect the text of the first. Together
    // they fix the order: count, address, name, contact id, project id, title, message, format of
    // the period, its rule, shooting days. The other cases stand on or just beyond a limit. The
    // text for a refused id repeats at most 64 characters of it, although ids of 200 are accepted.
    const std::vector<Case> cases = {
        {"1 recipient", ask_with([](auto&) {}), ""},
        {"50 recipients", ask_with([](auto& i) { i.recipients = recipients(50); }), ""},
        {"51 recipients", ask_with([](auto& i) { i.recipients = recipients(51); }), count_text},
        {"no recipient", ask_with([](auto& i) { i.recipients.clear(); }), count_text},
        {"the count before a bad address", ask_with([](auto& i) {
             // Both the count and the first address are wrong. The count is settled before any
             // address is looked at.
             i.recipients = recipients(51);
             i.recipients[0].email = "x";
         }),
         count_text},
        {"@ first", ask_with(email("@b.de")), email_text},
        {"nothing after @", ask_with(email("a@")), email_text},
        {"no dot after @", ask_with(email("a@bde")), email_text},
        {"a dot right after @", ask_with(email("a@.de")), email_text},
        {"a dot at the end", ask_with(email("a@b.de.")), email_text},
        {"a blank", ask_with(email("a b@c.de")), email_text},
        {"255 characters", ask_with(email(std::string(250, 'a') + "@b.de")), email_text},
        {"254 characters", ask_with(email(std::string(249, 'a') + "@b.de")), ""},
        {"a second @ before a good domain", ask_with(email("a@x@b.de")), ""},
        {"the last @ counts", ask_with(email("a@b.de@x")), email_text},
        {"the address before the name", ask_with([](auto& i) {
             // The faults sit in different recipients: the first has the long name, the second the
             // bad address. The address still wins, so the addresses of the whole list are checked
             // before the first name.
             i.recipients = recipients(2);
             i.recipients[0].name = std::string(101, 'n');
             i.recipients[1].email = "kaputt";
         }),
         email_text},
        {"a name of 100 emoji", ask_with([](auto& i) { i.recipients[0].name = repeat("😀", 100); }), ""},
        {"a name of 101 emoji", ask_with([](auto& i) { i.recipients[0].name = repeat("😀", 101); }), name_text},
        {"an empty name", ask_with([](auto& i) { i.recipients[0].name = ""; }), ""},
        {"an empty contact id", ask_with([](auto& i) { i.recipients[0].contact_id = ""; }), "Ungültige ID: "},
        {"a contact id with /", ask_with([](auto& i) { i.recipients[0].contact_id = "c/1"; }), "Ungültige ID: c/1"},
        {"a contact id with a blank", ask_with([](auto& i) { i.recipients[0].contact_id = "c 1"; }), "Ungültige ID: c 1"},
        {"a contact id of 300", ask_with([](auto& i) { i.recipients[0].contact_id = std::string(300, 'k'); }),
         "Ungültige ID: " + std::string(64, 'k')},
        {"a contact id of 200", ask_with([](auto& i) { i.recipients[0].contact_id = std::string(200, 'k'); }), ""},
        {"a name before a contact id", ask_with([](auto& i) {
             // Within one recipient the name is checked before the contact id, though the id here
             // is empty.
             i.recipients[0].contact_id = "";
             i.recipients[0].name = std::string(101, 'n');
         }),
         name_text},
        {"contact ids before the project id", ask_with([](auto& i) {
             // Both ids are bad, and the text quotes the contact id, which shows which one was
             // read first.
             i.recipients[0].contact_id = "c.1";
             i.project_id = "p/1";
         }),
         "Ungültige ID: c.1"},
        {"a project id of 300", ask_with([](auto& i) { i.project_id = std::string(300, 'p'); }),
         "Ungültige ID: " + std::string(64, 'p')},
        {"an empty project id", ask_with([](auto& i) { i.project_id = ""; }), "Ungültige ID: "},
        {"the project id before the title", ask_with([](auto& i) {
             i.project_id = "p 1";
             i.title = "";
         }),
         "Ungültige ID: p 1"},
        {"a title of blanks", ask_with([](auto& i) { i.title = " \u3000\t"; }), title_text},
        {"a title of 200 between blanks", ask_with([](auto& i) { i.title = "  " + repeat("ß", 200) + "\n "; }), ""},
        {"a title of 201", ask_with([](auto& i) { i.title = std::string(201, 't'); }), title_text},
        {"the title before the message", ask_with([](auto& i) {
             // 2001 characters are one over the message limit, but the blank title is reported.
             i.title = "";
             i.message = std::string(2001, 'm');
         }),
         title_text},
        {"a message of 2000 emoji", ask_with([](auto& i) { i.message = repeat("😀", 2000); }), ""},
        {"a message of 2001", ask_with([](auto& i) { i.message = std::string(2001, 'm'); }), message_text},
        {"the message before the period", ask_with([](auto& i) {
             i.message = std::string(2001, 'm');
             i.first_day = "";
         }),
         message_text},
        {"29 February 2024", ask_with([](auto& i) {
             // A leap day that exists. Today is moved to 20 February 2024, since against the
             // default of 10 May 2030 this period would be long over and refused for that.
             i.first_day = "2024-02-29";
             i.last_day = "2024-03-05";
             i.shooting_days = {"2024-02-29"};
         }, "2024-02-20"),
         ""},
        {"29 February 2025", ask_with([](auto& i) { i.first_day = "2025-02-29"; }, "2025-02-01"), format_text},
        {"a one-digit month", ask_with([](auto& i) { i.last_day = "2030-6-1"; }), format_text},
        {"an empty last day", ask_with([](auto& i) { i.last_day = ""; }), format_text},
        {"the format before the order", ask_with([](auto& i) {
             // The last day does not exist and, read as a date, would also lie before the first.
             // The format text wins, because the order can be judged only once both days are read.
             i.first_day = "2030-05-20";
             i.last_day = "2030-02-30";
         }),
         format_text},
        {"a period of 120 days", ask_with([](auto& i) { i.last_day = "2030-09-08"; }), ""},
        {"a period of 121 days", ask_with([](auto& i) { i.last_day = "2030-09-09"; }), period_text},
        {"a period of one day", ask_with([](auto& i) {
             // First and last day may be equal. The shooting days shrink along with the period, as
             // 20 May would now lie outside it.
             i.last_day = "2030-05-12";
             i.shooting_days = {"2030-05-12"};
         }),
         ""},
        {"a reversed period", ask_with([](auto& i) {
             // The first day is now 21 May and the last stays 20 May, a period reversed by the
             // smallest step.
             i.first_day = "2030-05-21";
             i.shooting_days.clear();
         }),
         period_text},
        {"ended yesterday", ask_with([](auto& i) {
             // Today is 10 May, so a period that ended on 9 May still passes. The next case ends
             // on 8 May and is refused: the last day may lie one day back, not two.
             i.first_day = "2030-05-01";
             i.last_day = "2030-05-09";
             i.shooting_days.clear();
         }),
         ""},
        {"ended two days ago", ask_with([](auto& i) {
             i.first_day = "2030-05-01";
             i.last_day = "2030-05-08";
             i.shooting_days.clear();
         }),
         period_text},
        {"the period before the shooting days", ask_with([](auto& i) {
             // 12 May to 9 September is 121 days, one too many. The shooting day is no date at
             // all, yet the period is reported.
             i.last_day = "2030-09-09";
             i.shooting_days = {"kein Tag"};
         }),
         period_text},
        {"no shooting day", ask_with([](auto& i) { i.shooting_days.clear(); }), ""},
        {"a shooting day after the period", ask_with([](auto& i) { i.shooting_days = {"2030-05-21"}; }), days_text},
        {"a shooting day before the period", ask_with([](auto& i) { i.shooting_days = {"2030-05-11"}; }), days_text},
        {"a shooting day that is no day", ask_with([](auto& i) { i.shooting_days = {"2030-05-12", "20.05.2030"}; }),
         days_text},
        {"120 shooting days", ask_with(days_inside(120)), ""},
        {"121 shooting days inside", ask_with(days_inside(121)), days_text},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.control("reset");
        // Comes after the reset, which would otherwise drop the prepared answer again. The reply
        // is the same for each case, so the accepted ones can share one expected result.
        answer("/api/availability", 201, request_reply, "POST");
        auto result = c.call(*env.state);
        if (c.message.empty()) {
            ASSERT_TRUE(result) << result.error().message();
            EXPECT_EQ(result->dump(), request_answer);
            // An accepted input leads to exactly one request, a refused one to none. This proves
            // that the checks run before anything is sent.
            EXPECT_EQ(request_count(), 1u);
        } else {
            expect_error(result, "invalid_input", c.message);
            EXPECT_EQ(request_count(), 0u);
        }
    }
}

TEST_F(AvailabilityCommandsTest, RequestsAsTheServiceReceivesThem) {
    struct Case {
        std::string name;
        Call call;
        // Query and path are separated by a blank that stays when the query is empty, so most
        // expected lines end in a blank.
        std::string line;  // "METHOD path query"
        std::string body;  // the JSON text of the body; empty: none
        std::string language;
    };
    // Of the texts only the title is trimmed. Message, names and addresses go out as typed, blanks
    // included, and the shooting days keep their order and their duplicate.
    const std::string full_body =
        R"({"projectId":"P_1-x","title":"Die \"Nacht\" 😀","message":"  zwei\nZeilen ","firstDay":"2030-05-12","lastDay":"2030-05-20","shootingDays":["2030-05-20","2030-05-12","2030-05-20"],"recipients":[{"email":"A@x@b.de","name":" Änne ","contactId":"c-1"},{"email":"z@y.de","name":"","contactId":"c_2"}]})";
    auto full = [](std::optional<std::string> language) {
        return ask_with([language](commands::AvailabilityInput& i) {
            i.project_id = "P_1-x";
            // Begins with a no-break space and ends with a plain blank. Both are gone in
            // full_body, so trimming goes by Unicode white space and not just ASCII.
            i.title = "\u00a0Die \"Nacht\" 😀 ";
            i.message = "  zwei\nZeilen ";
            i.shooting_days = {"2030-05-20", "2030-05-12", "2030-05-20"};
            i.recipients = {{"A@x@b.de", " Änne ", "c-1"}, {"z@y.de", "", "c_2"}};
            i.language = language;
        });
    };
    const std::string post = "POST /api/availability ";
    // Only the exact text "en" asks for English. "EN", "fr" and a missing language fall back to
    // "de". The language travels in the accept-language header and does not appear in the body.
    const std::vector<Case> cases = {
        {"in English", full("en"), post, full_body, "en"},
        {"EN", full("EN"), post, full_body, "de"},
        {"fr", full("fr"), post, full_body, "de"},
        {"null", full(std::nullopt), post, full_body, "de"},
        {"no shooting days", ask_with([](auto& i) { i.shooting_days.clear(); }), post,
         R"({"projectId":"p1","title":"Dreh","message":"","firstDay":"2030-05-12","lastDay":"2030-05-20","shootingDays":[],"recipients":[{"email":"r0@example.de","name":"R 0","contactId":"c0"}]})",
         "de"},
        {"list", [](state::AppState& s) { return commands::server_availability_requests(s, "P_1-x"); },
         "GET /api/availability ?projectId=P_1-x", "", ""},
        {"withdraw", [](state::AppState& s) { return commands::server_withdraw_availability(s, "R-1_x"); },
         "DELETE /api/availability/R-1_x ", "", ""},
    };
    // Collects the bodies in the order of the cases, so that python3 runs once for all of them.
    std::vector<std::string> bodies;
    for (const auto& c : cases)
        if (!c.body.empty()) bodies.push_back(c.body);
    const std::vector<std::string> expected = python_indented(bodies);
    // Must hold before the loop, which reads expected by index.
    ASSERT_EQ(expected.size(), bodies.size());
    // Moves on only for cases with a body, matching the way bodies was filled.
    std::size_t next_body = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No answer is prepared for the service, and the command's result is ignored below. This
        // test is about the request that went out.
        service.control("reset");
        (void)c.call(*env.state);
        auto log = service.requests();
        ASSERT_EQ(log.size(), 1u);
        const json& r = log[0];
        EXPECT_EQ(r["method"].get<std::string>() + " " + r["path"].get<std::string>() + " " + r["query"].get<std::string>(),
                  c.line);
        EXPECT_EQ(r["headers"].value("authorization", ""), "Bearer tok-1");
        EXPECT_EQ(r["headers"].value("user-agent", ""), "Quillhaven/0.6.0 (Linux)");
        // Requests without a body must not announce one, and they carry no language either.
        if (c.body.empty()) {
            EXPECT_EQ(r["body"], "");
            EXPECT_FALSE(r["headers"].contains("content-type"));
            EXPECT_FALSE(r["headers"].contains("accept-language"));
        } else {
            // Compares the raw text, so indent, key order and unescaped umlauts have to match
            // python3's output.
            EXPECT_EQ(r["body"], expected[next_body++]);
            EXPECT_EQ(r["headers"].value("content-type", ""), "application/json; charset=utf-8");
            EXPECT_EQ(r["headers"].value("accept-language", ""), c.language);
        }
    }
}

TEST_F(AvailabilityCommandsTest, EveryStatusGetsItsAnswer) {
    struct Request {
        std::string name;
        std::string method;
        std::string path;
        Call call;
        // The statuses this command takes as success. Another 2xx status is an error for it.
        std::vector<int> success;
        std::string reply;
        std::string answer;
    };
    // A new request may be answered with 200 or 201, a list with 200 alone, a withdrawal with 200
    // or 204. The withdrawal's reply is no JSON on purpose: the command gives null without reading
    // it.
    const std::vector<Request> requests = {
        {"ask", "POST", "/api/availability", ask_with([](auto&) {}), {200, 201}, request_reply, request_answer},
        {"list", "GET", "/api/availability",
         [](state::AppState& s) { return commands::server_availability_requests(s, "p1"); }, {200},
         R"({"requests":[)" + request_reply + "]}", "[" + request_answer + "]"},
        {"withdraw", "DELETE", "/api/availability/r1",
         [](state::AppState& s) { return commands::server_withdraw_availability(s, "r1"); }, {200, 204}, "not read",
         "null"},
    };
    struct Refused {
        int status;
        std::string code;
        std::string message;
    };
    // These hold for all three commands. Listing and withdrawing therefore use the send-out
    // wording for 413 and 429 as well. A status without a text of its own, here 418, is internal
    // and names its number.
    const std::vector<Refused> refused = {
        {400, "invalid_input", "Der Server hat die Angaben nicht angenommen."},
        {401, "unauthorized", "Die Anmeldung gilt nicht mehr. Bitte melde dich wieder an."},
        {403, "forbidden", "Das darf dein Konto nicht."},
        {404, "not_found", "Das gibt es auf dem Server nicht (mehr)."},
        {413, "too_large", "Das PDF ist zu groß für den Versand."},
        {418, "internal", "Unerwartete Antwort des Servers (418)"},
        {429, "rate_limited", "Für den Moment sind genug Mails verschickt. Versuch es später noch einmal."},
        {500, "unavailable", unavailable},
        {503, "unavailable", unavailable},
    };
    for (const auto& r : requests) {
        SCOPED_TRACE(r.name);
        // Tries the same three statuses on each command, so a 204 to asking, for example, must
        // come out as an unexpected answer although it is a success in HTTP.
        for (int status : {200, 201, 204}) {
            SCOPED_TRACE(status);
            service.control("reset");
            answer(r.path, status, r.reply, r.method);
            auto result = r.call(*env.state);
            if (std::find(r.success.begin(), r.success.end(), status) != r.success.end()) {
                ASSERT_TRUE(result) << result.error().message();
                EXPECT_EQ(result->dump(), r.answer);
            } else {
                expect_error(result, "internal", "Unerwartete Antwort des Servers (" + std::to_string(status) + ")");
            }
        }
        for (const auto& refusal : refused) {
            SCOPED_TRACE(refusal.status);
            service.control("reset");
            answer(r.path, refusal.status, r.reply, r.method);
            test::LogCapture log;
            expect_error(r.call(*env.state), refusal.code, refusal.message);
            // Compares in both directions: 500 and 503 must leave the warning, and the statuses
            // below 500 must not.
            EXPECT_EQ(log.has(LogLevel::Warn, "app_lib::server", "Server antwortet mit " + std::to_string(refusal.status)),
                      refusal.status >= 500);
            // One request even after 429 or 503: the commands do not retry by themselves.
            EXPECT_EQ(request_count(), 1u);
        }
        {
            SCOPED_TRACE("closed port");
            // Points the commands at a port where nobody listens. The variable gets its old value
            // back at the end of the block, so the next part reaches the service again.
            test::ScopedEnv closed("QUILLHAVEN_API", closed_base().c_str());
            test::LogCapture log;
            expect_error(r.call(*env.state), "network", unavailable);
            EXPECT_TRUE(log.has(LogLevel::Warn, "app_lib::account::http", "Kontoserver nicht erreichbar: "));
        }
        {
            SCOPED_TRACE("connection closed without an answer");
            service.control("reset");
            // Here the connection is made and then closed without a status. For the user this is
            // the same network error as the refused connection above.
            service.control("fail", {{"path", r.path}, {"method", r.method}, {"drop", true}});
            test::LogCapture log;
            expect_error(r.call(*env.state), "network", unavailable);
            EXPECT_TRUE(log.has(LogLevel::Warn, "app_lib::account::http", "Kontoserver nicht erreichbar: "));
        }
    }
}

// The agent's time limit ends a request that never answers (shortened here: the agent's own
// limit is the HTTP client's test).
TEST_F(AvailabilityCommandsTest, ARequestThatNeverAnswersIsANetworkFailureThatTookTooLong) {
    // The service takes the request and stays silent, so nothing but the client's own limit can
    // end the call.
    service.control("fail", {{"path", "/api/availability"}, {"hang", true}});
    test::LogCapture log;
    account::set_agent_time_limit(std::chrono::milliseconds(300));
    auto result = commands::server_availability_requests(*env.state, "p1");
    // The limit applies to the whole process, so it is lifted before the checks and cannot shorten
    // the requests of later tests.
    account::set_agent_time_limit(std::nullopt);
    // The code is "network" as with a refused connection, but the text speaks of waiting too long.
    // The log line begins the same way for both.
    expect_error(result, "network", "Der Quillhaven-Server hat zu lange nicht geantwortet.");
    EXPECT_TRUE(log.has(LogLevel::Warn, "app_lib::account::http", "Kontoserver nicht erreichbar: "));
}

TEST_F(AvailabilityCommandsTest, RepliesAreReadStrictlyAndHandedOnInOneForm) {
    // Lacks noteAt and answeredAt, has an unknown key, and its days hold a number, a null and an
    // object with an additional member. The reader has to accept all of this.
    const std::string recipient_without_instants =
        R"({"email":"a@b.de","name":"A","contactId":"c0","days":{"x":7,"2030-05-20":{"answer":"no","at":"t2","via":"link"},"2030-05-12":null},"note":"n","extra":[1]})";
    // Ends inside the open recipients list. The cases that use it append one recipient and close
    // both with "]}".
    const std::string request_with =
        R"({"extra":true,"id":"r1","projectId":"p1","title":"Dreh","firstDay":"2030-05-12","lastDay":"2030-05-20","shootingDays":[],"createdAt":"c","expiresAt":"e","withdrawn":true,"recipients":[)";
    // Wraps one request in the object that the list command expects from the service.
    auto list_of = [](const std::string& request) { return R"({"requests":[)" + request + "]}"; };
    struct Case {
        std::string name;
        std::string body;
        std::string answer;   // empty: unreadable
        // Compared as a prefix, because what follows, such as a position, belongs to the JSON
        // reader.
        std::string message;  // the start of the error text
    };
    // Missing instants come out as null, unknown keys of a request or recipient are dropped, and
    // day values pass through whole, with the days sorted by key. For the size case, the object
    // has 15 characters and is padded with blanks to 10 * 1024 * 1024 + 1 bytes. Blanks after the
    // value are allowed, as the second case shows, so that one fails through its size alone.
    const std::vector<Case> cases = {
        {"an empty list", R"({"requests":[]})", "[]", ""},
        {"white space after the value", "{\"requests\":[]} \n\t", "[]", ""},
        {"missing instants, unknown keys and any day values",
         list_of(request_with + recipient_without_instants + "]}"),
         R"([{"id":"r1","projectId":"p1","title":"Dreh","firstDay":"2030-05-12","lastDay":"2030-05-20","shootingDays":[],"createdAt":"c","expiresAt":"e","withdrawn":true,"recipients":[{"email":"a@b.de","name":"A","contactId":"c0","days":{"2030-05-12":null,"2030-05-20":{"answer":"no","at":"t2","via":"link"},"x":7},"note":"n","noteAt":null,"answeredAt":null}]}])",
         ""},
        {"malformed", R"({"requests":[)", "", "Antwort des Servers: json: "},
        {"trailing text", R"({"requests":[]} x)", "", "Antwort des Servers: json: "},
        {"a key given twice", R"({"requests":[],"requests":[]})", "", "Antwort des Servers: json: "},
        {"a recipient without contactId",
         list_of(request_with + R"({"email":"a","name":"","days":{},"note":""}]})"), "",
         "Antwort des Servers: json: missing field `contactId`"},
        {"a note that is null", list_of(request_with + R"({"email":"a","name":"","contactId":"c","days":{},"note":null}]})"),
         "", "Antwort des Servers: json: invalid type: null"},
        {"days that are a list", list_of(request_with + R"({"email":"a","name":"","contactId":"c","days":[],"note":""}]})"),
         "", "Antwort des Servers: json: invalid type: sequence"},
        {"withdrawn as text",
         list_of(R"({"id":"r1","projectId":"p1","title":"T","firstDay":"a","lastDay":"b","shootingDays":[],"createdAt":"c","expiresAt":"e","withdrawn":"no","recipients":[]})"),
         "", "Antwort des Servers: json: invalid type: string"},
        {"a bare list", "[]", "", "Antwort des Servers: json: invalid length 0"},
        {"no requests key", R"({"items":[]})", "", "Antwort des Servers: json: missing field `requests`"},
        {"over 10 MiB", R"({"requests":[]})" + std::string(10'485'760 - 15 + 1, ' '), "", "Antwort des Servers: "},
        {"empty", "", "", "Antwort des Servers: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.control("reset");
        answer("/api/availability", 200, c.body, "GET");
        auto result = commands::server_availability_requests(*env.state, "p1");
        if (!c.answer.empty()) {
            ASSERT_TRUE(result) << result.error().message();
            EXPECT_EQ(result->dump(), c.answer);
        } else {
            ASSERT_FALSE(result) << result->dump();
            EXPECT_EQ(error_code(result.error().kind()), "internal");
            EXPECT_TRUE(result.error().message().starts_with(c.message)) << result.error().message();
        }
    }
    // Asking reads its reply the same way; the request exists on the service all the same.
    service.control("reset");
    // A 201 alone is not enough. The text behind the object makes the reply unreadable, and the
    // caller gets an error instead of a half-trusted result.
    answer("/api/availability", 201, request_reply + " x", "POST");
    auto asked = ask_with([](auto&) {})(*env.state);
    ASSERT_FALSE(asked);
    EXPECT_TRUE(asked.error().message().starts_with("Antwort des Servers: json: ")) << asked.error().message();
}

TEST_F(AvailabilityCommandsTest, RoundTripsWithTheStandInThroughTheDispatcher) {
    using std::chrono::days, std::chrono::sys_days, std::chrono::year_month_day;
    // The stand-in checks the period against its own clock.
    auto day_text = [](std::int64_t offset) {
        // Adds the offset to today's UTC day number and turns the sum back into a date. Day 22044,
        // for instance, is printed as 2030-05-10, in the form that parse_calendar_day accepts.
        const year_month_day date {sys_days(days(commands::day_number_at(now_ms()) + offset))};
        char text[32];
        std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
        return std::string(text);
    };
    // Makes the session's token "tok-1" known to the service as that of an account. This test uses
    // the service's own logic instead of prepared answers, so the token has to belong to someone.
    service.control("seed", {{"accounts", {{{"id", "ana"}, {"name", "Ana"}, {"email", "ana@x.de"}, {"tokens", {"tok-1"}}}}}});
    ManagedState managed;
    // The dispatcher takes the state from here, so the calls below pass only a command name and
    // JSON arguments.
    managed.manage(env.state);
    // The period runs from two to nine days ahead with the shooting day on the third, so it stays
    // valid if midnight passes during the test. The recipient's unknown key must not hinder the
    // argument reader.
    const json input = {{"projectId", "p1"}, {"title", " Dreh "}, {"message", ""}, {"firstDay", day_text(2)},
                        {"lastDay", day_text(9)}, {"shootingDays", {day_text(3)}},
                        {"recipients", {{{"email", "a@b.de"}, {"name", "A"}, {"contactId", "c0"}, {"unknown", 1}}}},
                        {"language", "en"}};
    Reply asked = test::call_command(managed, "server_ask_availability", {{"input", input}});
    ASSERT_TRUE(asked.ok) << asked.value.dump();
    const std::string id = asked.value["id"];
    EXPECT_EQ(asked.value["title"], "Dreh");
    // Before anyone has answered, days is an empty object, and both instants are present as null
    // rather than missing.
    EXPECT_EQ(asked.value["recipients"][0].dump(),
              R"({"email":"a@b.de","name":"A","contactId":"c0","days":{},"note":"","noteAt":null,"answeredAt":null})");

    // Plays the recipient's answer on the service. It comes before the withdrawal, so that the
    // list below can show that the answer survives it.
    service.control("availability-answer", {{"id", id}, {"email", "a@b.de"}, {"days", {{day_text(3), "no"}}},
                                            {"note", "<b>spät</b>"}, {"at", "2030-01-01T08:00:00Z"}});
    Reply withdrawn = test::call_command(managed, "server_withdraw_availability", {{"id", id}});
    ASSERT_TRUE(withdrawn.ok) << withdrawn.value.dump();
    EXPECT_TRUE(withdrawn.value.is_null());
    Reply listed = test::call_command(managed, "server_availability_requests", {{"projectId", "p1"}});
    ASSERT_TRUE(listed.ok) << listed.value.dump();
    // A withdrawn request stays in the list and is marked there instead of disappearing.
    ASSERT_EQ(listed.value.size(), 1u);
    EXPECT_EQ(listed.value[0]["withdrawn"], true);
    // The day is put together at run time, because the period moves with the clock. The value
    // keeps the object form with answer and instant.
    EXPECT_EQ(listed.value[0]["recipients"][0]["days"].dump(),
              R"({")" + day_text(3) + R"(":{"answer":"no","at":"2030-01-01T08:00:00Z"}})");
    // The markup comes back unchanged. Escaping is left to whoever displays the note.
    EXPECT_EQ(listed.value[0]["recipients"][0]["note"], "<b>spät</b>");

    // Every failure is answered as its error object and logged with its wire code.
    struct Failure {
        std::string command;
        json args;
        // Code in brackets and then the message. The same text is compared with the reply and
        // looked for in the log.
        std::string line;
    };
    json no_one = input;
    no_one["recipients"] = json::array();
    // The first case withdraws the same request a second time: the service answers 404 although
    // the request is still listed. The other two are refused by the command's own checks.
    const std::vector<Failure> failures = {
        {"server_withdraw_availability", {{"id", id}}, "[not_found] Das gibt es auf dem Server nicht (mehr)."},
        {"server_ask_availability", {{"input", no_one}}, "[invalid_input] Bitte 1 bis 50 Personen."},
        {"server_availability_requests", {{"projectId", "a/b"}}, "[invalid_input] Ungültige ID: a/b"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.command);
        // A new capture for each failure, so that a line logged for an earlier one cannot satisfy
        // the check.
        test::LogCapture log;
        Reply reply = test::call_command(managed, f.command, f.args);
        ASSERT_FALSE(reply.ok);
        EXPECT_EQ("[" + reply.value["code"].get<std::string>() + "] " + reply.value["message"].get<std::string>(), f.line);
        EXPECT_TRUE(log.has(LogLevel::Error, "app_lib::commands", f.line));
    }
    // The argument reader refuses a missing field with its plain text before the body runs.
    json no_contact = input;
    // A missing field is treated differently from an empty one: an empty contactId reaches the
    // checks and gives "Ungültige ID: ", a missing one stops at the argument reader.
    no_contact["recipients"][0].erase("contactId");
    // This test does not reset the service after seeding it, so the count has to be compared with
    // its earlier value and not with 0.
    const std::size_t before = request_count();
    Reply refused = test::call_command(managed, "server_ask_availability", {{"input", no_contact}});
    ASSERT_FALSE(refused.ok);
    // This refusal is a bare string, not the object with code and message that a failing command
    // gives. A caller has to be ready for both forms.
    ASSERT_TRUE(refused.value.is_string()) << refused.value.dump();
    EXPECT_NE(refused.value.get<std::string>().find("contactId"), std::string::npos) << refused.value.dump();
    EXPECT_EQ(request_count(), before);
}

}  // namespace
}  // namespace qh
