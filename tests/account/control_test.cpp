// The account commands through the command table: the sign-in control, cancelling, and two
// sign-ins in a row.
#include <future>

#include <gtest/gtest.h>

#include "account_fixture.hpp"
#include "commands/account.hpp"
#include "commands/dispatcher.hpp"
#include "commands/mod.hpp"
#include "state/sign_in_control.hpp"

namespace qh {
namespace {

// Commands take their state from managed, so the constructor hands over all three shared objects
// before a test calls anything. The cast gives the host over as a HostServices pointer, while the
// fixture keeps its RecordingHost pointer to read what was recorded.
class AccountTableTest : public ::testing::Test {
protected:
    AccountTableTest() {
        commands::register_account_commands(table);
        managed.manage(env.state);
        managed.manage(control);
        managed.manage(std::static_pointer_cast<HostServices>(host));
    }
    // Calls `name` through the table and waits for its reply.
    std::future<Reply> call(const std::string& name) {
        // The callback shares ownership of the promise, so the promise outlives this function when
        // the reply comes later. Blocking happens only in the caller's get(), which lets a test
        // keep one sign-in running while it makes the next call.
        auto promise = std::make_shared<std::promise<Reply>>();
        auto future = promise->get_future();
        bool known = commands::dispatch_call(table, managed, name, nlohmann::json::object(),
                                   [promise](Reply reply) { promise->set_value(std::move(reply)); });
        EXPECT_TRUE(known) << name;
        return future;
    }

    // Must stay above env: members are initialised in declaration order, and env takes
    // service.base().
    test::FakeService service;
    test::AccountEnv env {std::make_shared<test::MemoryStore>(), service.base()};
    std::shared_ptr<test::RecordingHost> host = std::make_shared<test::RecordingHost>();
    std::shared_ptr<state::SignInControl> control = std::make_shared<state::SignInControl>();
    commands::CommandTable table;
    ManagedState managed;
};

TEST_F(AccountTableTest, ASecondSignInCancelsTheFirst) {
    auto first = call("account_sign_in");
    // Waiting for the address makes sure the first sign-in is under way; otherwise the second
    // might find nothing to cancel.
    std::string first_url = test::wait_for_sign_in_url(*host, 1);
    auto second = call("account_sign_in");
    // No browser answers the first address, so this reply can only come from the cancellation.
    Reply cancelled = first.get();
    EXPECT_FALSE(cancelled.ok);
    EXPECT_EQ(cancelled.value.dump(), R"({"code":"cancelled","message":"Die Anmeldung wurde abgebrochen."})");

    std::string second_url = test::wait_for_sign_in_url(*host, 2);
    // Port and state both differ, so a late browser callback meant for the first sign-in does not
    // fit the second.
    EXPECT_NE(test::query_member(second_url, "port"), test::query_member(first_url, "port"));
    EXPECT_NE(test::query_member(second_url, "state"), test::query_member(first_url, "state"));
    test::play_browser(second_url);
    Reply signed_in = second.get();
    ASSERT_TRUE(signed_in.ok) << signed_in.value.dump();
    EXPECT_EQ(signed_in.value.dump(), R"({"id":"user-1","name":"Alex Autorin","email":"alex@example.invalid"})");

    Reply status = call("account_status").get();
    EXPECT_EQ(status.value.dump(),
              R"({"user":{"id":"user-1","name":"Alex Autorin","email":"alex@example.invalid"},"expired":false})");
    EXPECT_TRUE(call("account_sign_out").get().ok);
    // After signing out the refresh reports no user and expired false: signing out is not the same
    // as an expired session.
    EXPECT_EQ(call("account_refresh").get().value.dump(), R"({"user":null,"expired":false})");
}

TEST_F(AccountTableTest, CancellingEndsAWaitingSignIn) {
    EXPECT_EQ(call("account_cancel_sign_in").get().value, nullptr);  // nothing running
    auto running = call("account_sign_in");
    test::wait_for_sign_in_url(*host);
    // Two replies are involved: the cancel command succeeds itself, and the sign-in it ended fails
    // with the code cancelled.
    Reply cancel = call("account_cancel_sign_in").get();
    EXPECT_TRUE(cancel.ok);
    Reply ended = running.get();
    EXPECT_FALSE(ended.ok);
    EXPECT_EQ(ended.value["code"], "cancelled");
}

TEST_F(AccountTableTest, ABrokenControlLockStartsNothing) {
    control->flag.mark_broken();
    Reply reply = call("account_sign_in").get();
    EXPECT_EQ(reply.value.dump(), R"({"code":"internal","message":"Interner Fehler: Anmeldezustand nicht verfügbar"})");
    EXPECT_EQ(call("account_cancel_sign_in").get().value["message"], "Interner Fehler: Anmeldezustand nicht verfügbar");
    // No event at the host means that the sign-in stopped before it asked for a browser.
    EXPECT_TRUE(host->events().empty());
}

}  // namespace
}  // namespace qh
