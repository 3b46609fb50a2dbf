// Tests against a real Secret Service. They run through run-keyring.sh (a private D-Bus
// session with an unlocked gnome-keyring), which sets QH_KEYRING=1; the NoSecretService tests
// run there too, without any bus (QH_NO_BUS=1). Elsewhere they are skipped.
#include <cstdio>
#include <future>

#include <gtest/gtest.h>

#include "account_fixture.hpp"
#include "commands/account.hpp"

namespace qh {
namespace {

// Only the presence of the variable counts; QH_KEYRING=0 would switch these tests on as well.
bool keyring_run() { return std::getenv("QH_KEYRING") != nullptr; }
bool no_bus_run() { return std::getenv("QH_NO_BUS") != nullptr; }

// What `secret-tool` sees for the entry: the item as other programs find it.
std::string secret_tool_lookup(const account::SessionEntry& entry) {
    // The lookup uses the two attributes service and account, so it finds the item only if the
    // store has written it under exactly these. The tests take an empty result to mean that there
    // is no such item.
    std::string command = "secret-tool lookup service '" + entry.service + "' account '" + entry.user + "'";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
    return out;
}

// GTEST_SKIP in SetUp keeps the test body from running, so without the variable no test of this
// fixture touches the user's own keyring.
class Keyring : public ::testing::Test {
protected:
    void SetUp() override {
        if (!keyring_run()) GTEST_SKIP() << "runs under tests/account/run-keyring.sh";
    }
};

TEST_F(Keyring, KeepsTheTokenByteExactPerLibrary) {
    auto store = account::make_secret_service_store();
    test::AccountEnv env(store);
    // Computed while the outer library is in force, so the lookups with entry keep pointing at its
    // item, also after the inner scope below.
    account::SessionEntry entry = account::session_entry();
    // A missing item is a successful read without a value, not an error.
    EXPECT_EQ(store->read(entry).value(), std::nullopt);
    EXPECT_TRUE(store->remove(entry));  // nothing there: still fine

    // The token is 4108 bytes long: 7 before the run of x, 4096 in it and 5 after. It mixes
    // two-byte and four-byte UTF-8 sequences, so a change of encoding or a cut at 4096 bytes would
    // show.
    std::string token = "t\xC3\xA4ken-" + std::string(4096, 'x') + "-\xF0\x9F\x94\x91";
    ASSERT_TRUE(account::store_session_token(token));
    EXPECT_EQ(account::load_session().value(), token);
    EXPECT_EQ(secret_tool_lookup(entry), token);
    ASSERT_TRUE(account::store_session_token("second"));  // replaces, does not add
    EXPECT_EQ(account::load_session().value(), "second");

    {
        // The variable is read again on each call, so within this scope the same functions work on
        // another entry. The delete at its end must remove only that one.
        test::ScopedEnv other("SCREENPLAY_LIBRARY_DIR", "/another/library");
        EXPECT_EQ(account::load_session().value(), std::nullopt);
        ASSERT_TRUE(account::store_session_token("other"));
        EXPECT_EQ(secret_tool_lookup(account::session_entry()), "other");
        ASSERT_TRUE(account::delete_session());
    }
    // The outer library's token has survived both the store and the delete made for the other
    // library.
    EXPECT_EQ(account::load_session().value(), "second");
    ASSERT_TRUE(account::delete_session());
    EXPECT_EQ(account::load_session().value(), std::nullopt);
    EXPECT_EQ(secret_tool_lookup(entry), "");
}

TEST_F(Keyring, ASignInSurvivesARestartAndSignOutClearsIt) {
    test::FakeService service;
    test::AccountEnv env(account::make_secret_service_store(), service.base());
    test::RecordingHost host;
    // Declared before the future, so it is still alive when the sign-in thread ends; the future's
    // destructor waits for that thread.
    std::atomic<bool> cancel {false};
    // run_sign_in waits for the browser, which this thread plays, so it needs a thread of its own.
    // Without launch::async it might be deferred until get(), and the wait for the address would
    // come first.
    auto running = std::async(std::launch::async, [&] { return commands::run_sign_in(*env.state, &host, cancel); });
    test::play_browser(test::wait_for_sign_in_url(host));
    auto signed_in = running.get();
    ASSERT_TRUE(signed_in) << debug_app_error(signed_in.error());
    std::string token = secret_tool_lookup(account::session_entry());
    // Searching a file for an empty text finds it at position 0, so the file check below needs a
    // real token.
    ASSERT_FALSE(token.empty());

    // A restart: a new store connection and a new application state over the same library.
    account::set_credential_store(account::make_secret_service_store());
    auto restarted = test::make_app_state(env.library.path());
    const std::string expected =
        R"({"user":{"id":"user-1","name":"Alex Autorin","email":"alex@example.invalid"},"expired":false})";
    EXPECT_EQ(commands::account_status(*restarted).value().dump(), expected);
    EXPECT_EQ(commands::account_refresh(*restarted).value().dump(), expected);

    // The token never reaches a file.
    for (auto& file : std::filesystem::recursive_directory_iterator(env.library.path()))
        if (file.is_regular_file()) {
            EXPECT_EQ(test::read_file(file.path()).find(token), std::string::npos);
        }

    ASSERT_TRUE(commands::account_sign_out(*restarted));
    EXPECT_EQ(secret_tool_lookup(account::session_entry()), "");
    // Once more a new store connection and a new state: the sign-out has to hold in what was
    // stored, not only in the objects that carried it out.
    account::set_credential_store(account::make_secret_service_store());
    EXPECT_EQ(commands::account_status(*test::make_app_state(env.library.path())).value().dump(),
              R"({"user":null,"expired":false})");
}

TEST(NoSecretService, FailsWithTheStoresPrefixAndWritesNoFile) {
    if (!no_bus_run()) GTEST_SKIP() << "runs under tests/account/run-keyring.sh without a bus";
    test::AccountEnv env(account::make_secret_service_store());
    auto loaded = account::load_session();
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind(), ErrorKind::Internal);
    // The prefix tells the reader of the message that the credential store failed. Loading and
    // storing both have to add it.
    EXPECT_TRUE(loaded.error().message().starts_with("Anmeldeinformationsspeicher: ")) << loaded.error().message();
    auto stored = account::store_session_token("secret-token-value");
    ASSERT_FALSE(stored);
    EXPECT_TRUE(stored.error().message().starts_with("Anmeldeinformationsspeicher: "));
    // The home folder is searched as well as the library, so a token written to some fallback file
    // there would be noticed. HOME has to be set for this, since a path cannot be built from a
    // null pointer.
    for (const auto& root : {std::filesystem::path(std::getenv("HOME")), env.library.path()})
        for (auto& file : std::filesystem::recursive_directory_iterator(root))
            if (file.is_regular_file()) {
                EXPECT_EQ(test::read_file(file.path()).find("secret-token-value"), std::string::npos) << file.path();
            }
}

}  // namespace
}  // namespace qh
