// The account commands against the fake service, after a real sign-in through it.
#include <future>

#include <gtest/gtest.h>

#include "account_fixture.hpp"
#include "commands/account.hpp"

namespace qh {
namespace {

const account::AccountUser alex {"user-1", "Alex Autorin", "alex@example.invalid"};

// Gives each test its own fake service, in-memory credential store and library environment.
// Members are built in the order they are declared, and `env` must come after `service` and
// `store` because its initializer uses both. The test keeps its own pointer to the store, so it
// can read, empty or break it between commands.
class AccountCommandsTest : public ::testing::Test {
protected:
    // The sign-in waits for the browser's callback, so it runs on a second thread while this one
    // plays the browser. Counting `sign_ins` makes a second call wait for the second address event
    // instead of taking the first again. A failed ASSERT leaves only this helper, not the test
    // that called it.
    void sign_in() {
        std::atomic<bool> cancel {false};
        auto running = std::async(std::launch::async, [&] { return commands::run_sign_in(*env.state, &host, cancel); });
        test::play_browser(test::wait_for_sign_in_url(host, ++sign_ins));
        auto result = running.get();
        ASSERT_TRUE(result) << debug_app_error(result.error());
    }
    std::size_t requests_to(const std::string& path) {
        std::size_t n = 0;
        // The comparison yields 0 or 1, so the sum is the number of requests with exactly this
        // path.
        for (auto& r : service.requests()) n += r["path"] == path;
        return n;
    }
    // The listener is bound only to learn a free port and goes away on return. The tests use the
    // resulting address as a service that cannot be reached.
    std::string closed_base() {
        auto spare = account::bind_callback_listener();
        return "http://127.0.0.1:" + std::to_string(spare->port);
    }

    test::FakeService service;
    std::shared_ptr<test::MemoryStore> store = std::make_shared<test::MemoryStore>();
    test::AccountEnv env {store, service.base()};
    test::RecordingHost host;
    std::size_t sign_ins = 0;
};

TEST_F(AccountCommandsTest, StatusAnswersFromLocalData) {
    EXPECT_EQ(commands::account_status(*env.state).value().dump(), R"({"user":null,"expired":false})");
    sign_in();
    EXPECT_EQ(commands::account_status(*env.state).value().dump(),
              R"({"user":{"id":"user-1","name":"Alex Autorin","email":"alex@example.invalid"},"expired":false})");
    // A session without a readable profile has no user; a profile without a session neither.
    test::write_file(env.library / "account.json", "{}");
    // The session is still in the store here; the unreadable profile alone takes the user away.
    // The lines below turn this round, with a good profile and an empty store.
    EXPECT_EQ(commands::account_status_of(*env.state).value(), account::AccountStatus {});
    ASSERT_TRUE(account::write_account_file(env.library.path(), alex));
    store->items.clear();
    EXPECT_EQ(commands::account_status_of(*env.state).value(), account::AccountStatus {});
    // Holds even for the calls made while a session existed: the status never asked the service.
    EXPECT_EQ(requests_to("/api/desktop/me"), 0u);
}

TEST_F(AccountCommandsTest, StatusLogsAStoreFailureAndAnswersNoUser) {
    sign_in();
    // Set after the sign-in, so the profile is on disk and the answer without a user comes from
    // the failed look-up alone.
    store->fail_with = "kein Zugriff";
    test::LogCapture log;
    EXPECT_EQ(commands::account_status_of(*env.state).value(), account::AccountStatus {});
    EXPECT_TRUE(log.has(LogLevel::Error, "app_lib::commands::account",
                        "[internal] Interner Fehler: Anmeldeinformationsspeicher: kein Zugriff"));
}

TEST_F(AccountCommandsTest, RefreshFollowsTheServicesAnswer) {
    sign_in();
    // The file as the sign-in left it, for comparison after each case.
    const std::string written = test::read_file(env.library / "account.json");
    struct Case {
        std::string name;
        nlohmann::json rule;  // null: the fake's own answer
        bool expired;  // the cached profile is answered in every case
        LogLevel level;
        std::string line;  // empty: no log line
    };
    // Only the 401 marks the session as expired. Other statuses and unreadable bodies say nothing
    // certain about the session, so they leave it valid and log a warning. In the last row a
    // parser that keeps the later of two equal names would see a null user, so the repetition
    // itself has to be refused.
    const std::vector<Case> cases = {
        {"fine", nullptr, false, LogLevel::Info, ""},
        {"expired", {{"status", 401}, {"body", "{}"}}, true, LogLevel::Info, ""},
        {"outage", {{"status", 500}, {"body", ""}}, false,
         LogLevel::Warn, "Kontoserver antwortet mit 500"},
        {"not found", {{"status", 404}, {"body", ""}}, false,
         LogLevel::Warn, "Kontoserver antwortet mit 404"},
        {"not JSON", {{"status", 200}, {"body", "<html>"}}, false,
         LogLevel::Warn, "Antwort des Kontoservers nicht lesbar: "},
        {"no user", {{"status", 200}, {"body", R"({"profile":{}})"}}, false,
         LogLevel::Warn, "Antwort des Kontoservers nicht lesbar: missing field `user`"},
        {"user twice", {{"status", 200}, {"body", R"({"user":{"id":"a","name":"b","email":"c"},"user":null})"}},
         false, LogLevel::Warn, "Antwort des Kontoservers nicht lesbar: duplicate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The number of requests so far is also the index of the next one, so `[before]` below is
        // the first request the refresh makes. The control call in between does not appear in that
        // list.
        std::size_t before = service.requests().size();
        if (!c.rule.is_null()) {
            nlohmann::json rule = c.rule;
            rule["path"] = "/api/desktop/me";
            // Asked for one request only, so that a case does not leak into the next.
            rule["times"] = 1;
            service.control("fail", rule);
        }
        test::LogCapture log;
        EXPECT_EQ(commands::account_refresh_of(*env.state).value(), (account::AccountStatus {alex, c.expired}));
        if (!c.line.empty()) EXPECT_TRUE(log.has(c.level, "app_lib::account::http", c.line));
        else EXPECT_TRUE(log.records().empty());
        auto me = service.requests()[before];
        EXPECT_EQ(me["path"], "/api/desktop/me");
        // The store's single item holds the session token as its value, and the request must carry
        // exactly that.
        EXPECT_EQ(me["headers"]["authorization"], "Bearer " + store->items.begin()->second);
        // Nothing is deleted or rewritten on any of these answers.
        EXPECT_EQ(store->items.size(), 1u);
        EXPECT_EQ(test::read_file(env.library / "account.json"), written);
    }
    // The status after an expired refresh does not know about it.
    EXPECT_EQ(commands::account_status_of(*env.state).value(), (account::AccountStatus {alex, false}));
}

TEST_F(AccountCommandsTest, RefreshRewritesTheProfileWithTheServicesName) {
    sign_in();
    // The id stays the same while name and mail address change, as for a user who edited the
    // account.
    service.control("user", {{"id", "user-1"}, {"name", "Alex Neu"}, {"email", "neu@example.invalid"}});
    EXPECT_EQ(commands::account_refresh(*env.state).value().dump(),
              R"({"user":{"id":"user-1","name":"Alex Neu","email":"neu@example.invalid"},"expired":false})");
    // Read back from disk, since the answer alone would not show that the cached profile was
    // replaced.
    EXPECT_EQ(account::read_account_file(env.library.path()), (account::AccountUser {"user-1", "Alex Neu", "neu@example.invalid"}));
}

TEST_F(AccountCommandsTest, RefreshOfflineAnswersTheCachedProfile) {
    sign_in();
    // The base address is read from the environment on every call, so the change takes effect
    // after the sign-in without a new state.
    setenv("QUILLHAVEN_API", closed_base().c_str(), 1);
    test::LogCapture log;
    // An unreachable service proves nothing about the session, so it is not reported as expired,
    // and the log line is information rather than a warning.
    EXPECT_EQ(commands::account_refresh_of(*env.state).value(), (account::AccountStatus {alex, false}));
    EXPECT_TRUE(log.has(LogLevel::Info, "app_lib::account::http", "Konto nicht geprüft, offline: "));
}

TEST_F(AccountCommandsTest, RefreshWithoutSessionAsksNothing) {
    ASSERT_TRUE(account::write_account_file(env.library.path(), alex));
    // The profile written above is ignored: without a session in the store there is no user to
    // answer and no token to ask with.
    EXPECT_EQ(commands::account_refresh_of(*env.state).value(), account::AccountStatus {});
    EXPECT_EQ(service.requests().size(), 0u);
    // Here the refresh differs from the status, which logs a store failure and answers no user:
    // the refresh hands the error to its caller.
    store->fail_with = "gesperrt";
    EXPECT_EQ(commands::account_refresh_of(*env.state).error(), AppError::internal("Anmeldeinformationsspeicher: gesperrt"));
}

TEST_F(AccountCommandsTest, SignOutEndsTheSessionHereAndOnTheService) {
    sign_in();
    // Copied before the sign-out empties the store, because the checks below still need the old
    // token.
    std::string token = store->items.begin()->second;
    EXPECT_TRUE(commands::account_sign_out(*env.state).value().is_null());
    EXPECT_TRUE(store->items.empty());
    EXPECT_FALSE(std::filesystem::exists(env.library / "account.json"));
    // The sign-out is the last request made so far; the direct request further down comes after
    // this look.
    auto sign_out = service.requests().back();
    EXPECT_EQ(sign_out["path"], "/api/desktop/sign-out");
    EXPECT_EQ(sign_out["method"], "POST");
    EXPECT_EQ(sign_out["headers"]["authorization"], "Bearer " + token);
    EXPECT_EQ(sign_out["body"], "");
    // The service forgot the token.
    account::HttpRequest me;
    me.url = service.base() + "/api/desktop/me";
    me.headers.emplace_back("Authorization", "Bearer " + token);
    EXPECT_EQ(std::get<account::HttpResponse>(account::new_agent("1").send(me)).status, 401);
}

TEST_F(AccountCommandsTest, SignOutOfflineStillClearsThisDevice) {
    sign_in();
    setenv("QUILLHAVEN_API", closed_base().c_str(), 1);
    test::LogCapture log;
    // Still a success: the device's own session and profile are removed although the service could
    // not be told.
    EXPECT_TRUE(commands::account_sign_out(*env.state));
    EXPECT_TRUE(store->items.empty());
    EXPECT_FALSE(std::filesystem::exists(env.library / "account.json"));
    EXPECT_TRUE(log.has(LogLevel::Info, "app_lib::account::http",
                        "Abmeldung nur auf diesem Gerät, Server nicht erreichbar: "));
}

TEST_F(AccountCommandsTest, SignOutWithoutSessionClearsALeftoverProfile) {
    ASSERT_TRUE(account::write_account_file(env.library.path(), alex));
    // With no token there is nothing to end on the service, but the profile file must go all the
    // same.
    EXPECT_TRUE(commands::account_sign_out(*env.state));
    EXPECT_FALSE(std::filesystem::exists(env.library / "account.json"));
    EXPECT_EQ(service.requests().size(), 0u);
}

TEST_F(AccountCommandsTest, SignOutKeepsEverythingWhenTheStoreFails) {
    sign_in();
    store->fail_with = "gesperrt";
    // The store failure stops the sign-out before it touches anything else. Profile and service
    // session both remain, so the device is not left half signed out and the user can try again.
    EXPECT_EQ(commands::account_sign_out(*env.state).error(), AppError::internal("Anmeldeinformationsspeicher: gesperrt"));
    EXPECT_TRUE(std::filesystem::exists(env.library / "account.json"));
    EXPECT_EQ(requests_to("/api/desktop/sign-out"), 0u);
}

}  // namespace
}  // namespace qh
