// The name table, the length rule, argument refusals, the kinds and the crash path of the
// wrapper convention, against the real dispatcher.
#include <barrier>
#include <set>
#include <thread>

#include "command_fixture.hpp"
#include "commands/mod.hpp"

namespace qh {
namespace {

using test::call_command;
using test::LogCapture;

// The program's command table, written out independently of the dispatcher's copy.
const std::set<std::string> expected_names = {
    "app_info", "settings_get_all", "settings_set", "update_check", "update_install", "update_open_download",
    "library_list_projects", "project_add_episode", "project_add_season", "project_close", "project_create",
    "project_create_draft", "project_delete_draft", "project_delete_episode", "project_move_episode",
    "project_open", "project_promote_draft", "project_rename", "project_rename_draft", "project_restore_episode",
    "project_trash_episode", "file_open", "file_save", "document_keep_aside", "document_load", "document_save", "snapshot_create",
    "snapshot_list", "snapshot_load", "ydoc_append", "ydoc_compact", "ydoc_load", "ydoc_load_heads", "ydoc_load_many", "asset_load", "asset_put",
    "account_cancel_sign_in", "account_open_page", "account_refresh", "account_sign_in", "account_sign_out",
    "account_status", "cloud_delete_document", "cloud_download", "cloud_info", "cloud_move_to_team",
    "cloud_overview", "cloud_remove", "cloud_sync_assets", "cloud_ticket", "cloud_unlink", "cloud_upload",
    "project_apply_structure", "project_cloud_base", "project_set_cloud_base", "proof_create", "proof_list",
    "proof_load", "proof_stamp", "proof_stamps", "proof_withdraw", "server_notify_mentions", "server_send",
    "server_sendouts", "server_team_members", "server_withdraw", "server_ask_availability",
    "server_availability_requests", "server_withdraw_availability",
};

TEST(CommandNames, TableIsExactlyTheProgramsSixtyEightNames) {
    // A set merges repeated names, so this count proves that the list above holds 69 distinct ones
    // before it is used as the yardstick.
    ASSERT_EQ(expected_names.size(), 69u);
    std::set<std::string> table(commands::command_names().begin(), commands::command_names().end());
    EXPECT_EQ(table, expected_names);
    // The set built above sorts its own copy, so the order has to be checked on the dispatcher's
    // own sequence.
    EXPECT_TRUE(std::is_sorted(commands::command_names().begin(), commands::command_names().end()));
    for (const auto& name : expected_names) {
        EXPECT_TRUE(commands::is_command_name(name)) << name;
        // The names here run from 8 characters (app_info) to 28 (server_availability_requests),
        // and both length limits must enclose that range, or a real command would fall outside the
        // length rule.
        EXPECT_GE(name.size(), commands::shortest_command_name);
        EXPECT_LE(name.size(), commands::longest_command_name);
    }
}

TEST(CommandNames, RegisteredCommandsAreInTheTable) {
    for (const auto& name : commands::command_table().names()) EXPECT_TRUE(expected_names.count(name)) << name;
}

TEST(CommandNames, EveryFamilyIsRegisteredOnce) {
    // Kept in one variable so that begin and end below come from the same container, even if
    // names() builds a new one per call.
    auto registered = commands::command_table().names();
    // Equality is stricter than the subset check in the test above: a table name without a
    // registered command fails here too.
    EXPECT_EQ(std::set<std::string>(registered.begin(), registered.end()), expected_names);
    // The streamed front() is evaluated only when the expectation fails, which means the list has
    // an element, so it is not called on an empty list.
    EXPECT_TRUE(commands::command_table().replaced_names().empty())
        << "registered twice: " << commands::command_table().replaced_names().front();
}

TEST(CommandNames, NearMissesAreNotRecognised) {
    // Recognition has to be exact: no case folding, no trimming, no prefix match in either
    // direction, and no tolerance for a missing underscore or a namespace in front.
    for (std::string name : {"App_info", "app_info ", " app_info", "appinfo", "APP_INFO", "app_inf", "",
                             "server_availability_requestss", "plugin:app_info"}) {
        EXPECT_FALSE(commands::is_command_name(name)) << '"' << name << '"';
    }
    // The explicit length 13 keeps the zero byte after the 12 letters. Built from the literal
    // alone, the string would end at that byte and equal the real name settings_set.
    EXPECT_FALSE(commands::is_command_name(std::string("settings_set\0", 13)));
    // 29 is one more than the longest listed name and 7, below, one less than the shortest, so
    // these two sit just outside the length range.
    EXPECT_FALSE(commands::is_command_name(std::string(29, 'a')));
    EXPECT_FALSE(commands::is_command_name(std::string(7, 'a')));
}

TEST(Dispatch, UnknownNamesAreNotHandledAndNotLogged) {
    ManagedState managed;
    LogCapture log;
    // The element type is spelled out because the list mixes literals with a std::string, from
    // which no common type could be deduced.
    for (const std::string& name : std::vector<std::string> {"App_info", "app_info ", "appinfo", std::string(29, 'x')}) {
        bool called = false;
        // A false return and an untouched callback belong together: call_command writes the
        // not-found answer itself on false, so a callback that also ran would mean two answers for
        // one call.
        EXPECT_FALSE(commands::invoke_handler(managed, name, nlohmann::json::object(), [&](Reply) { called = true; }));
        EXPECT_FALSE(called);
        EXPECT_EQ(commands::command_not_found_text(name), "Command " + name + " not found");
    }
    EXPECT_TRUE(log.records().empty());
}

// Being in the name table is not enough. With no body registered under it, even a valid name must
// return false and leave the callback alone, just like an unknown one.
TEST(Dispatch, ATableNameWithoutARegisteredBodyAnswersAsUnknown) {
    commands::CommandTable empty;
    ManagedState managed;
    bool called = false;
    EXPECT_FALSE(commands::dispatch_call(empty, managed, "proof_load", nlohmann::json::object(), [&](Reply) { called = true; }));
    EXPECT_FALSE(called);
}

TEST(Dispatch, RegisteringANameOutsideTheTableNeverMakesItCallable) {
    commands::CommandTable table;
    // The name has 13 characters, well inside the length range, so it is its absence from the name
    // table that has to stop the call, not the length rule.
    table.add("not_a_command", commands::CommandKind::Task, []() -> commands::CommandResult { return nlohmann::ordered_json(1); });
    ManagedState managed;
    EXPECT_FALSE(commands::dispatch_call(table, managed, "not_a_command", {}, [](Reply) {}));
}

// ---- argument readers ----------------------------------------------------------------------

struct Control {
    // The tests manage a Control holding 7, so a 7 in a reply shows that the managed object
    // reached the body and not a default-made one.
    int value {0};
};

struct Point {
    std::int64_t x;
};

commands::ArgRead<Point> read_point(const nlohmann::json& v) {
    // The order of the checks matters: operator[] on a const JSON object has undefined behaviour
    // for a missing key, so contains must come first. The text given to fail ends up behind the
    // framework's own "invalid args" prefix.
    if (!v.is_object() || !v.contains("x") || !v["x"].is_number_integer())
        return commands::ArgRead<Point>::fail("Feld x fehlt oder ist keine Zahl");
    return Point {v["x"].get<std::int64_t>()};
}

// One command per spec kind, all under real table names (the table is private to the test).
commands::CommandTable argument_table() {
    commands::CommandTable t;
    // The four required scalar kinds. Arguments are read in the order of the specs, so id is the
    // first one that can be refused.
    t.add("proof_load", commands::CommandKind::Task,
          [](std::string id, std::int64_t n, double x, bool flag) -> commands::CommandResult {
              return nlohmann::ordered_json {{"id", id}, {"n", n}, {"x", x}, {"flag", flag}};
          },
          commands::arg::string("id"), commands::arg::i64("n"), commands::arg::number("x"), commands::arg::boolean("flag"));
    // State and control come before value, so a call lacking all three is refused for the state
    // first. The refusal test supplies them one after another to walk through this order.
    t.add("proof_list", commands::CommandKind::Blocking,
          [](state::AppState&, Control& c, nlohmann::json value) -> commands::CommandResult {
              return nlohmann::ordered_json {{"control", c.value}, {"value", nlohmann::ordered_json(value)}};
          },
          commands::arg::state(), commands::arg::managed<Control>("control"), commands::arg::any("value"));
    t.add("proof_stamps", commands::CommandKind::Inline,
          [](std::optional<std::string> team, std::optional<std::int64_t> n, std::optional<nlohmann::json> any,
             std::optional<bool> flag) -> commands::CommandResult {
              nlohmann::ordered_json out = nlohmann::ordered_json::object();
              out["team"] = team ? nlohmann::ordered_json(*team) : nlohmann::ordered_json("<none>");
              out["n"] = n ? nlohmann::ordered_json(*n) : nlohmann::ordered_json("<none>");
              out["any"] = any ? nlohmann::ordered_json(*any) : nlohmann::ordered_json("<none>");
              out["flag"] = flag ? nlohmann::ordered_json(*flag) : nlohmann::ordered_json("<none>");
              return out;
          },
          commands::arg::optional_string("teamId"), commands::arg::optional_i64("n"), commands::arg::optional_any("any"),
          commands::arg::optional_boolean("flag"));
    // The reader turns the JSON under input into a Point before the body runs, so the body never
    // sees an input that read_point refused.
    t.add("proof_create", commands::CommandKind::Blocking,
          [](Point p) -> commands::CommandResult { return nlohmann::ordered_json(p.x); },
          commands::arg::input<Point>("input", read_point));
    return t;
}

// Uses EXPECT because ASSERT needs a void function. A reply that is not a string gives an empty
// text, so the caller's comparison fails with a message instead of get throwing.
std::string refusal(const Reply& reply) {
    EXPECT_FALSE(reply.ok);
    EXPECT_TRUE(reply.value.is_string()) << reply.value.dump();
    return reply.value.is_string() ? reply.value.get<std::string>() : std::string();
}

TEST(Arguments, RefusalTextsOfTheFramework) {
    commands::CommandTable table = argument_table();
    // Left empty until all cases in the table below have run, because the proof_list case there
    // expects the state to be missing. The library is built here but handed over later.
    ManagedState managed;
    test::LibraryFixture library;
    LogCapture log;
    const nlohmann::json good = {{"id", "a"}, {"n", 1}, {"x", 1.5}, {"flag", true}};
    // Both helpers change one key in a copy of the valid arguments, so a refusal can be traced to
    // that key and the cases do not affect each other.
    auto with = [&](const char* key, nlohmann::json value) {
        nlohmann::json args = good;
        args[key] = std::move(value);
        return args;
    };
    auto without = [&](const char* key) {
        nlohmann::json args = good;
        args.erase(key);
        return args;
    };
    struct Case {
        const char* name;
        nlohmann::json args;
        std::string text;
    };
    // Arguments that are JSON null count as an object without keys, so the first required key is
    // reported missing. 9223372036854775808 is one above the largest signed 64-bit value and must
    // be refused, not wrapped to a negative number.
    const std::vector<Case> cases = {
        {"proof_load", without("id"), "command proof_load missing required key id"},
        {"proof_load", without("flag"), "command proof_load missing required key flag"},
        {"proof_load", nlohmann::json(), "command proof_load missing required key id"},
        {"proof_load", with("id", 5),
         "invalid args `id` for command `proof_load`: type must be string, but is number"},
        {"proof_load", with("id", nullptr), "invalid args `id` for command `proof_load`: type must be string, but is null"},
        {"proof_load", with("n", 1.5), "invalid args `n` for command `proof_load`: number must be an integer, but is 1.5"},
        {"proof_load", with("n", "1"), "invalid args `n` for command `proof_load`: type must be number, but is string"},
        {"proof_load", with("n", 9223372036854775808ull),
         "invalid args `n` for command `proof_load`: number out of range for a 64-bit integer: 9223372036854775808"},
        {"proof_load", with("x", true), "invalid args `x` for command `proof_load`: type must be number, but is boolean"},
        {"proof_load", with("flag", 1), "invalid args `flag` for command `proof_load`: type must be boolean, but is number"},
        // The first failing argument is the one named, even when later ones fail too.
        {"proof_load", nlohmann::json {{"id", 1}}, "invalid args `id` for command `proof_load`: type must be string, but is number"},
        {"proof_list", nlohmann::json::object(),
         "state not managed for field `state` on command `proof_list`. You must call `.manage()` before using this command"},
        {"proof_create", nlohmann::json::object(), "command proof_create missing required key input"},
        {"proof_create", nlohmann::json {{"input", {{"y", 1}}}},
         "invalid args `input` for command `proof_create`: Feld x fehlt oder ist keine Zahl"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(call_command(table, managed, c.name, c.args)), c.text) << c.name << c.args;

    // With the state in place, reading gets one step further and stops at control, although value
    // is supplied.
    managed.manage(library.state);
    EXPECT_EQ(refusal(call_command(table, managed, "proof_list", {{"value", 1}})),
              "state not managed for field `control` on command `proof_list`. You must call `.manage()` before "
              "using this command");
    managed.manage(std::make_shared<Control>(Control {7}));
    // Now both managed objects resolve, and the missing value is what remains to be refused.
    EXPECT_EQ(refusal(call_command(table, managed, "proof_list", nlohmann::json::object())),
              "command proof_list missing required key value");
    EXPECT_TRUE(log.records().empty()) << "refusals are never logged";
}

TEST(Arguments, ValuesReachTheBody) {
    commands::CommandTable table = argument_table();
    ManagedState managed;
    test::LibraryFixture library;
    managed.manage(library.state);
    managed.manage(std::make_shared<Control>(Control {7}));

    // The smallest 64-bit value is written as a subtraction because 9223372036854775808 does not
    // fit a signed literal. The integer 2 given for x arrives as a double, which is why the reply
    // shows 2.0.
    Reply typed = call_command(table, managed, "proof_load", {{"id", "ä"}, {"n", -9223372036854775807LL - 1}, {"x", 2}, {"flag", false}});
    ASSERT_TRUE(typed.ok);
    EXPECT_EQ(typed.value.dump(), R"({"id":"ä","n":-9223372036854775808,"x":2.0,"flag":false})");

    // null is a value for "any"; absence is not.
    Reply null_value = call_command(table, managed, "proof_list", {{"value", nullptr}});
    ASSERT_TRUE(null_value.ok);
    EXPECT_EQ(null_value.value.dump(), R"({"control":7,"value":null})");

    Reply absent = call_command(table, managed, "proof_stamps", nlohmann::json::object());
    ASSERT_TRUE(absent.ok);
    EXPECT_EQ(absent.value.dump(), R"({"team":"<none>","n":"<none>","any":"<none>","flag":"<none>"})");
    Reply nulls = call_command(table, managed, "proof_stamps", {{"teamId", nullptr}, {"n", nullptr}, {"any", nullptr}, {"flag", nullptr}});
    ASSERT_TRUE(nulls.ok);
    EXPECT_EQ(nulls.value.dump(), R"({"team":"<none>","n":"<none>","any":null,"flag":"<none>"})");
    Reply present = call_command(table, managed, "proof_stamps", {{"teamId", "t"}, {"n", 3}, {"any", {1}}, {"flag", true}});
    ASSERT_TRUE(present.ok);
    EXPECT_EQ(present.value.dump(), R"({"team":"t","n":3,"any":[1],"flag":true})");
    // Optional covers a missing or null argument only. A value of the wrong type is still refused
    // and not treated as absent.
    EXPECT_EQ(refusal(call_command(table, managed, "proof_stamps", {{"teamId", 3}})),
              "invalid args `teamId` for command `proof_stamps`: type must be string, but is number");

    Reply input = call_command(table, managed, "proof_create", {{"input", {{"x", 42}}}});
    ASSERT_TRUE(input.ok);
    EXPECT_EQ(input.value, 42);
}

TEST(Arguments, ProjectIdsReachEveryCommandInTheirCanonicalForm) {
    commands::CommandTable table;
    // The body echoes its argument, so the reply shows the id as the dispatcher handed it over.
    // This command covers a projectId at the top level, the next one a projectId inside the input
    // object.
    table.add("proof_stamps", commands::CommandKind::Inline,
              [](std::string project_id) -> commands::CommandResult { return nlohmann::ordered_json(project_id); },
              commands::arg::string("projectId"));
    table.add("proof_stamp", commands::CommandKind::Inline,
              [](nlohmann::json input) -> commands::CommandResult { return nlohmann::ordered_json(input); },
              commands::arg::any("input"));
    ManagedState managed;
    const std::string id = "0190a5d2-7c1e-7b3a-9f00-1234567890ab";
    // Upper case, braces and missing hyphens must all turn into the one lower-case hyphenated
    // form. The last spelling is already canonical and must pass unchanged.
    for (const char* given : {"0190A5D2-7C1E-7B3A-9F00-1234567890AB", "{0190a5d2-7c1e-7b3a-9f00-1234567890ab}",
                              "0190a5d27c1e7b3a9f001234567890ab", "0190a5d2-7c1e-7b3a-9f00-1234567890ab"}) {
        Reply top = call_command(table, managed, "proof_stamps", {{"projectId", given}});
        ASSERT_TRUE(top.ok) << given;
        EXPECT_EQ(top.value, id) << given;
        Reply input = call_command(table, managed, "proof_stamp", {{"input", {{"projectId", given}, {"documentId", "D"}}}});
        ASSERT_TRUE(input.ok) << given;
        // The documentId D keeps its capital, so the rewriting is tied to the projectId key. The
        // keys come out alphabetically because the body's parameter is a plain nlohmann::json,
        // which sorts them.
        EXPECT_EQ(input.value.dump(), R"({"documentId":"D","projectId":")" + id + R"("})") << given;
    }
    // Texts that are no UUID are left to the command's own checks.
    for (const char* given : {"p-1_service", "", "0190A5D2-7C1E-7B3A-9F00-1234567890AG"})
        EXPECT_EQ(call_command(table, managed, "proof_stamps", {{"projectId", given}}).value, given);
}

TEST(Arguments, LaterArgumentsAreNotReadAfterAFailure) {
    std::atomic<int> reads {0};
    commands::CommandTable table;
    // The counting reader belongs to the second spec, so its count tells whether reading went on
    // after the first spec had failed.
    table.add("proof_withdraw", commands::CommandKind::Task, [](std::string, Point) -> commands::CommandResult { return nlohmann::ordered_json(nullptr); },
              commands::arg::string("id"),
              commands::arg::input<Point>("input", [&](const nlohmann::json& v) { ++reads; return read_point(v); }));
    ManagedState managed;
    // The input is valid but id is missing. The returned text is not needed here; refusal still
    // checks that the call was turned down with a string.
    refusal(call_command(table, managed, "proof_withdraw", {{"input", {{"x", 1}}}}));
    EXPECT_EQ(reads.load(), 0);
    EXPECT_TRUE(call_command(table, managed, "proof_withdraw", {{"id", "a"}, {"input", {{"x", 1}}}}).ok);
    // The complete call adds exactly one read, so an argument is not read twice on the way to the
    // body.
    EXPECT_EQ(reads.load(), 1);
}

// ---- kinds, logging and crashes --------------------------------------------------------------

commands::CommandResult failing_body() { return AppError::conflict("Schon vergeben."); }

TEST(Wrapper, FailuresAreLoggedOnlyByTheBlockingKindsWithTheirTargets) {
    commands::CommandTable table;
    // The same failing body runs under four kinds, so any difference in the log comes from the
    // kind alone.
    table.add("proof_load", commands::CommandKind::Blocking, failing_body);
    table.add("file_open", commands::CommandKind::FileBlocking, failing_body);
    table.add("proof_list", commands::CommandKind::Task, failing_body);
    table.add("cloud_info", commands::CommandKind::Inline, failing_body);
    ManagedState managed;
    for (const char* name : {"proof_load", "file_open", "proof_list", "cloud_info"}) {
        // Created anew in each round, so a record from one command cannot be counted for the next.
        LogCapture log;
        Reply reply = call_command(table, managed, name);
        EXPECT_FALSE(reply.ok);
        // An error from a body is an object with code and message, unlike the plain strings used
        // for argument refusals. It looks the same for all four kinds; only the logging differs.
        EXPECT_EQ(reply.value.dump(), R"({"code":"conflict","message":"Schon vergeben."})");
        // The log is read as soon as the answer is in, so the wrapper has to write its record
        // before it answers. The other order would make this test fail now and then.
        auto records = log.records();
        std::string n = name;
        if (n == "proof_load" || n == "file_open") {
            ASSERT_EQ(records.size(), 1u) << name;
            EXPECT_EQ(records[0].level, LogLevel::Error);
            // FileBlocking logs under its own target, so file failures can be told apart from
            // those of other blocking commands.
            EXPECT_EQ(records[0].target, n == "file_open" ? "app_lib::commands::file" : "app_lib::commands");
            EXPECT_EQ(records[0].message, "[conflict] Schon vergeben.");
        } else {
            EXPECT_TRUE(records.empty()) << name;
        }
    }
}

TEST(Wrapper, SuccessWithoutAValueAnswersNull) {
    commands::CommandTable table;
    table.add("proof_load", commands::CommandKind::Blocking, []() -> commands::CommandResult { return nlohmann::ordered_json(nullptr); });
    ManagedState managed;
    Reply reply = call_command(table, managed, "proof_load");
    EXPECT_TRUE(reply.ok);
    // A success without a value still carries an explicit null, with ok set to true.
    EXPECT_TRUE(reply.value.is_null());
}

TEST(Wrapper, InlineCommandsAnswerBeforeTheHandlerReturns) {
    commands::CommandTable table;
    std::thread::id body_thread;
    table.add("cloud_info", commands::CommandKind::Inline, [&]() -> commands::CommandResult {
        body_thread = std::this_thread::get_id();
        return nlohmann::ordered_json(1);
    });
    ManagedState managed;
    bool answered = false;
    // Calls dispatch_call directly because call_command waits for the answer and would hide one
    // that arrives late. The plain bool needs no lock, since an inline answer is given on this
    // thread before the call returns.
    EXPECT_TRUE(commands::dispatch_call(table, managed, "cloud_info", {}, [&](Reply r) { answered = r.ok; }));
    EXPECT_TRUE(answered);
    EXPECT_EQ(body_thread, std::this_thread::get_id());
}

TEST(Wrapper, ACrashingBodyAnswersInternalBreaksItsLockAndLaterCallsStillWork) {
    test::LibraryFixture library;
    ManagedState managed;
    managed.manage(library.state);
    commands::CommandTable table;
    table.add("proof_load", commands::CommandKind::Blocking, [](state::AppState& state) -> commands::CommandResult {
        // QH_TRY returns a failed lock as the command's error. The first call gets the lock and
        // goes on to the throw; the last call in this test leaves here.
        auto guard = QH_TRY(state::lock_library(state));
        (void)guard;
        // Thrown while guard is still alive, so unwinding releases the lock during an exception.
        // That is what marks the library index as broken.
        throw std::runtime_error("Index außerhalb des Bereichs");
    }, commands::arg::state());
    // A crash without any lock, on the Task kind, to show that the conversion to an internal error
    // is not tied to Blocking.
    table.add("proof_list", commands::CommandKind::Task,
              []() -> commands::CommandResult { throw std::logic_error("kaputt"); });
    table.add("proof_stamps", commands::CommandKind::Blocking, []() -> commands::CommandResult { return nlohmann::ordered_json("ok"); });

    LogCapture log;
    Reply reply = call_command(table, managed, "proof_load");
    ASSERT_FALSE(reply.ok);
    EXPECT_EQ(reply.value["code"], "internal");
    EXPECT_EQ(reply.value["message"], "Interner Fehler: Hintergrundaufgabe abgebrochen: Index außerhalb des Bereichs");
    auto records = log.records();
    // One crash leaves two records in a fixed order: first the crash itself under app_lib, then
    // the ordinary failure record of a Blocking command, which carries the error's code in
    // brackets.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].target, "app_lib");
    EXPECT_EQ(records[0].message, "Absturz: Index außerhalb des Bereichs");
    EXPECT_EQ(records[1].target, "app_lib::commands");
    EXPECT_EQ(records[1].message.rfind("[internal] Interner Fehler: Hintergrundaufgabe abgebrochen: ", 0), 0u);
    // The broken mark stays on the shared state after the call has ended, so it affects later
    // callers of lock_library.
    EXPECT_TRUE(library.state->library_index.is_broken());

    Reply task = call_command(table, managed, "proof_list");
    EXPECT_EQ(task.value["message"], "Interner Fehler: Hintergrundaufgabe abgebrochen: kaputt");
    // A command that takes no lock still succeeds on the blocking pool, so the crash cost neither
    // the pool nor the dispatcher.
    Reply later = call_command(table, managed, "proof_stamps");
    EXPECT_TRUE(later.ok);
    EXPECT_EQ(later.value, "ok");
    Reply after_break = call_command(table, managed, "proof_load");
    // The message names the locked library and not an aborted task, so the body was stopped at the
    // lock and did not reach its throw again.
    EXPECT_EQ(after_break.value["message"], "Interner Fehler: Bibliothek ist nach einem früheren Fehler gesperrt.");
}

TEST(BlockingPool, RunsAtMostTheCapAtOnceAndQueuesTheRest) {
    // 20 jobs more than the pool may run at once, so some must queue while every slot is taken.
    constexpr std::size_t jobs = commands::blocking_pool_cap + 20;
    std::mutex m;
    std::condition_variable cv;
    std::size_t running = 0, peak = 0, finished = 0;
    bool release = false;
    for (std::size_t i = 0; i < jobs; ++i) {
        // The jobs refer to this function's locals, so the test has to see all of them finish
        // before it returns.
        commands::run_blocking(
            [&]() -> commands::CommandResult {
                std::unique_lock lock(m);
                ++running;
                peak = std::max(peak, running);
                cv.notify_all();
                // Waiting gives up m but keeps the pool's slot. Further jobs can therefore enter
                // and be counted until the pool is full, and no slot frees up before release is
                // set.
                cv.wait(lock, [&] { return release; });
                --running;
                return nlohmann::ordered_json(nullptr);
            },
            [&](commands::CommandResult) {
                std::lock_guard lock(m);
                ++finished;
                // Notifying with m held means the test cannot see the final count, return and
                // destroy cv while this call is still using it.
                cv.notify_all();
            });
    }
    std::unique_lock lock(m);
    // Waits for the pool to fill; the limit only keeps a broken pool from hanging the run.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return running == commands::blocking_pool_cap; }));
    EXPECT_EQ(peak, commands::blocking_pool_cap);
    // The running jobs are all held and the other 20 have not started, so no completion can have
    // been reported yet.
    EXPECT_EQ(finished, 0u);
    release = true;
    cv.notify_all();
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return finished == jobs; }));
    // Checked again after the queued jobs have run: freed slots were refilled without ever going
    // over the cap.
    EXPECT_EQ(peak, commands::blocking_pool_cap);
}

// The program's end: calls of every kind, most still queued behind the busy pools, and one that
// queues more work, finish before the state they read goes (the sanitizer build sees a call
// that reads it afterwards).
TEST(FinishWork, WaitsForEveryQueuedAndRunningCallBeforeTheStateGoes) {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    std::size_t bodies = 0, answers = 0;
    // Holds every gated call until open is set, then reads the managed Control. That read is the
    // access that must not happen after the state is gone.
    auto gated = [&](Control& c) -> commands::CommandResult {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return open; });
        ++bodies;
        return nlohmann::ordered_json(c.value);
    };
    commands::CommandTable table;
    table.add("proof_load", commands::CommandKind::Task, gated, commands::arg::managed<Control>("control"));
    table.add("proof_list", commands::CommandKind::Network, gated, commands::arg::managed<Control>("control"));
    table.add("proof_stamps", commands::CommandKind::Blocking, gated, commands::arg::managed<Control>("control"));
    // This body is not gated: it queues a network job, answers at once and leaves the counting to
    // that job. finish_work must therefore also wait for work that was added by other work.
    table.add("proof_create", commands::CommandKind::Task, [&]() -> commands::CommandResult {
        commands::run_network([&] {
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return open; });
            ++bodies;
        });
        return nlohmann::ordered_json(nullptr);
    });
    constexpr std::size_t per_kind = 20;
    {
        // Owned by this block, so the state is destroyed at its end, right after finish_work has
        // reported that nothing is left.
        auto managed = std::make_unique<ManagedState>();
        managed->manage(std::make_shared<Control>(Control {7}));
        auto count = [&](Reply reply) {
            EXPECT_TRUE(reply.ok) << reply.value.dump();
            std::lock_guard lock(m);
            ++answers;
        };
        for (std::size_t i = 0; i < per_kind; ++i)
            for (const char* name : {"proof_load", "proof_list", "proof_stamps", "proof_create"})
                ASSERT_TRUE(commands::dispatch_call(table, *managed, name, {}, count));
        // Held work is not done: the wait gives up after its budget.
        EXPECT_FALSE(commands::finish_work(std::chrono::milliseconds(100)));
        {
            // The inner block frees m before finish_work is called. With m still held, the bodies
            // could not wake up and the wait would run into its limit.
            std::lock_guard lock(m);
            open = true;
        }
        cv.notify_all();
        ASSERT_TRUE(commands::finish_work(std::chrono::seconds(60)));
        std::lock_guard lock(m);
        // 4 times 20 is 80: 60 gated bodies plus the 20 network jobs queued by proof_create.
        EXPECT_EQ(bodies, 4 * per_kind);
        // Every one of the 80 calls has answered as well, so finish_work covers the callbacks and
        // not just the bodies.
        EXPECT_EQ(answers, 4 * per_kind);
    }
    // With nothing pending, even a budget of zero succeeds, so the result depends on the work left
    // and not on time having passed.
    EXPECT_TRUE(commands::finish_work(std::chrono::milliseconds(0)));
}

TEST(Wrapper, CallsRunConcurrentlyAndAnswerInCompletionOrder) {
    // The first call waits until the second has finished: both must be in flight at once.
    std::barrier<> both_started(2);
    std::promise<void> second_done;
    auto second_future = second_done.get_future().share();
    commands::CommandTable table;
    // The barrier lets neither body go on until both have arrived, so this can end only if the two
    // calls run at the same time. After that the first body waits for an answer to be recorded.
    table.add("proof_load", commands::CommandKind::Blocking, [&]() -> commands::CommandResult {
        both_started.arrive_and_wait();
        second_future.wait();
        return nlohmann::ordered_json("first");
    });
    table.add("proof_list", commands::CommandKind::Blocking, [&]() -> commands::CommandResult {
        both_started.arrive_and_wait();
        return nlohmann::ordered_json("second");
    });
    ManagedState managed;
    std::mutex m;
    std::vector<std::string> order;
    std::promise<void> all;
    auto record = [&](Reply r) {
        std::lock_guard lock(m);
        order.push_back(r.value.get<std::string>());
        // The first recorded answer releases the body of proof_load. As that body cannot return
        // earlier, the first answer has to be the one from proof_list.
        if (order.size() == 1) second_done.set_value();
        if (order.size() == 2) all.set_value();
    };
    commands::dispatch_call(table, managed, "proof_load", {}, record);
    commands::dispatch_call(table, managed, "proof_list", {}, record);
    // dispatch_call does not wait for these bodies, so the test waits here for the second answer.
    // After that nothing writes to order, and it can be read without m.
    all.get_future().wait();
    // Dispatched first but answered last: answers follow completion, and a slow call does not hold
    // back a later one.
    EXPECT_EQ(order, (std::vector<std::string> {"second", "first"}));
}

}  // namespace
}  // namespace qh
