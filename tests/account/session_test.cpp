/*
 * Checks which entry of the credential store holds the session and how a stored token becomes a
 * client for requests. The text of SCREENPLAY_LIBRARY_DIR decides the entry, and through it the
 * token that loading and storing reach. require_session then joins the token with the service
 * address and the version. The tests that store tokens use a store in memory.
 */
#include <gtest/gtest.h>

#include "account/http.hpp"
#include "account/session.hpp"
#include "account_fixture.hpp"

namespace qh {
namespace {

TEST(SessionEntry, NamesOneEntryPerLibraryVariable) {
    struct Case {
        const char* value;
        std::string service;
    };
    // An unset and an empty variable share the plain name; other texts add twelve hex digits of a
    // hash. The literal with FF is split in two because b is a hex digit and would otherwise
    // become part of the escape.
    const std::vector<Case> cases = {
        {nullptr, "net.quillhaven.desktop"},
        {"", "net.quillhaven.desktop"},
        {"/srv/bibliothek", "net.quillhaven.desktop.58f401124206"},
        // The text as set, not the folder: another spelling is another entry.
        {"/srv/bibliothek/", "net.quillhaven.desktop.1cdc2b1b455f"},
        // Ill-formed bytes are hashed as U+FFFD.
        {"a\xFF" "b", "net.quillhaven.desktop.05087813392e"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        // The name is checked twice, from the text directly and through the environment variable.
        EXPECT_EQ(account::session_entry_for(c.value), (account::SessionEntry {c.service, "account-session"}));
        test::ScopedEnv env("SCREENPLAY_LIBRARY_DIR", c.value);
        EXPECT_EQ(account::session_entry().service, c.service);
    }
}

TEST(Session, TwoLibrariesKeepTwoSessions) {
    auto store = std::make_shared<test::MemoryStore>();
    test::AccountEnv env(store);
    ASSERT_TRUE(account::store_session_token("token-a"));
    {
        test::ScopedEnv other("SCREENPLAY_LIBRARY_DIR", "/other/library");
        EXPECT_EQ(account::load_session().value(), std::nullopt);
        ASSERT_TRUE(account::store_session_token("token-b"));
        EXPECT_EQ(account::load_session().value(), "token-b");
    }
    EXPECT_EQ(account::load_session().value(), "token-a");
    // Two items show that the second token was stored beside the first and did not overwrite it.
    EXPECT_EQ(store->items.size(), 2u);
}

TEST(RequireSession, NeedsAStoredSessionAndMakesNoRequest) {
    auto store = std::make_shared<test::MemoryStore>();
    // No service is started for this address, so the client must come about without contacting it.
    test::AccountEnv env(store, "http://127.0.0.1:9/p");
    auto none = account::require_session("1.2.3");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), AppError::unauthorized("Dafür musst du angemeldet sein."));

    ASSERT_TRUE(account::store_session_token("tok"));
    auto client = account::require_session("1.2.3");
    ASSERT_TRUE(client);
    EXPECT_EQ(client->base, "http://127.0.0.1:9/p");
    EXPECT_EQ(client->auth, "Bearer tok");
    EXPECT_EQ(client->agent.user_agent(), "Quillhaven/1.2.3 (Linux)");
    auto request = client->request("GET", "/api/desktop/me");
    // The path is appended to the base, so the prefix /p stays in the address.
    EXPECT_EQ(request.url, "http://127.0.0.1:9/p/api/desktop/me");

    // The token is still stored, but the store now fails. That has to surface as an internal error
    // with the store's own text, not as unauthorized, which would tell a signed-in user to sign in
    // again.
    store->fail_with = "Die Sitzung ist gesperrt";
    auto failed = account::require_session("1.2.3");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), AppError::internal("Anmeldeinformationsspeicher: Die Sitzung ist gesperrt"));
}

}  // namespace
}  // namespace qh
