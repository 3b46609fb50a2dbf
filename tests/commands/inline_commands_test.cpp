// cloud_info and account_open_page: the collaboration address forms, the account page table
// and the browser hand-off. Neither writes a log record.
#include <cstdlib>

#include "command_fixture.hpp"
#include "state/sign_in_control.hpp"

namespace qh {
namespace {

using test::call_command;

// Checks the addresses that the cloud and account commands build from the service base address,
// and the replies they give. cloud_sync_url and account_page_address are called directly, while
// the commands run through call_command on a ManagedState holding a recording host, so an opened
// address is read back from host->opened(). QUILLHAVEN_API belongs to the whole process, so the
// tests that set it rely on TearDown to clear it. The cancel test needs no host and manages only a
// SignInControl.
class ServiceAddress : public ::testing::Test {
protected:
    void SetUp() override { managed.manage(std::static_pointer_cast<HostServices>(host)); }
    // Runs after a failed assertion too, so a changed address does not leak into later tests of
    // this process.
    void TearDown() override { unsetenv("QUILLHAVEN_API"); }
    std::shared_ptr<test::RecordingHost> host = std::make_shared<test::RecordingHost>();
    ManagedState managed;
};

TEST(CloudSyncUrl, Forms) {
    struct Case {
        std::string base;
        std::string sync;
    };
    const std::vector<Case> cases = {
        {"https://api.quillhaven.net", "wss://api.quillhaven.net/sync"},
        {"http://127.0.0.1:8787/", "ws://127.0.0.1:8787/sync"},
        {"http://127.0.0.1:8787///", "ws://127.0.0.1:8787/sync"},
        {"https://host.example/api/", "wss://host.example/api/sync"},
        {"api.example.org", "api.example.org/sync"},
        {"HTTPS://host.example", "HTTPS://host.example/sync"},  // the prefix is matched exactly
        {"ftp://host.example", "ftp://host.example/sync"},
    };
    for (const auto& c : cases) EXPECT_EQ(commands::cloud_sync_url(c.base), c.sync) << c.base;
}

TEST_F(ServiceAddress, CloudInfoFollowsQuillhavenApi) {
    test::LogCapture log;
    EXPECT_EQ(call_command(managed, "cloud_info").value.dump(), R"({"syncUrl":"wss://api.quillhaven.net/sync"})");
    // The same managed state answers with the new address, so the variable has to be read on each
    // call and not kept from the first.
    setenv("QUILLHAVEN_API", "http://127.0.0.1:8787/", 1);
    EXPECT_EQ(call_command(managed, "cloud_info").value.dump(), R"({"syncUrl":"ws://127.0.0.1:8787/sync"})");
    // A value of blanks counts as unset and gives the default address.
    setenv("QUILLHAVEN_API", "   ", 1);
    EXPECT_EQ(call_command(managed, "cloud_info").value.dump(), R"({"syncUrl":"wss://api.quillhaven.net/sync"})");
    EXPECT_TRUE(log.records().empty());
}

TEST_F(ServiceAddress, AccountPages) {
    setenv("QUILLHAVEN_API", "http://127.0.0.1:8787/", 1);
    test::LogCapture log;
    for (auto [page, path] : {std::pair {"sign-up", "/sign-up"}, {"teams", "/account/teams"}, {"account", "/account"}}) {
        Reply reply = call_command(managed, "account_open_page", {{"page", page}});
        EXPECT_TRUE(reply.ok);
        EXPECT_TRUE(reply.value.is_null());
        EXPECT_EQ(host->opened().back(), std::string("http://127.0.0.1:8787") + path);
    }
    // Taken after the three good pages, so the comparison below shows that no refused name reached
    // the host.
    std::size_t opened = host->opened().size();
    // Near misses: page names are matched exactly, without folding case or trimming slashes.
    for (const char* page : {"Teams", "", "account/", "/account", "sign_up"}) {
        Reply reply = call_command(managed, "account_open_page", {{"page", page}});
        EXPECT_EQ(reply.value.dump(),
                  R"({"code":"invalid_input","message":"Unbekannte Kontoseite: )" + std::string(page) + R"("})");
    }
    EXPECT_EQ(host->opened().size(), opened) << "nothing is opened for an unknown page";
    // A missing argument is answered with a plain string, not with a code and message object.
    EXPECT_EQ(call_command(managed, "account_open_page").value, "command account_open_page missing required key page");

    host->open_fails_with = "kein Standardprogramm";
    EXPECT_EQ(call_command(managed, "account_open_page", {{"page", "account"}}).value.dump(),
              R"({"code":"internal","message":"Interner Fehler: Browser: kein Standardprogramm"})");
    EXPECT_TRUE(log.records().empty());
}

TEST(AccountPageAddress, OnlyWebAddressesAreOpened) {
    EXPECT_EQ(commands::account_page_address("https://api.quillhaven.net", "teams").value(),
              "https://api.quillhaven.net/account/teams");
    auto other = commands::account_page_address("file:///home/user", "account");
    ASSERT_FALSE(other.ok());
    EXPECT_EQ(other.error().kind(), ErrorKind::Internal);
    // An address without a scheme is an error here, although cloud_sync_url accepts the same base.
    EXPECT_FALSE(commands::account_page_address("api.example.org", "account").ok());
}

}  // namespace
}  // namespace qh

namespace qh {
namespace {

using test::call_command;

TEST(CancelSignIn, SetsTheRunningFlagOnceAndAnswersNull) {
    ManagedState managed;
    auto control = std::make_shared<state::SignInControl>();
    managed.manage(control);
    test::LogCapture log;
    EXPECT_TRUE(call_command(managed, "account_cancel_sign_in").value.is_null()) << "no sign-in running";

    // The returned flag is shared with the control, so it can still be read after the command has
    // emptied the slot.
    state::CancelFlag flag = state::begin_sign_in(*control).value();
    Reply first = call_command(managed, "account_cancel_sign_in");
    EXPECT_TRUE(first.ok);
    EXPECT_TRUE(first.value.is_null());
    EXPECT_TRUE(flag->load());
    // The guard is a temporary that ends with this statement; kept longer, it would still hold the
    // lock when the next command needs it.
    EXPECT_FALSE(control->flag.lock().value()->has_value()) << "the flag was taken out";
    Reply second = call_command(managed, "account_cancel_sign_in");
    EXPECT_TRUE(second.ok);

    // Has to come last, since every later attempt to lock the slot fails.
    control->flag.mark_broken();
    EXPECT_EQ(call_command(managed, "account_cancel_sign_in").value.dump(),
              R"({"code":"internal","message":"Interner Fehler: Anmeldezustand nicht verfügbar"})");
    EXPECT_TRUE(log.records().empty());
    ManagedState empty;
    EXPECT_EQ(call_command(empty, "account_cancel_sign_in").value,
              "state not managed for field `control` on command `account_cancel_sign_in`. You must call `.manage()` "
              "before using this command");
}

}  // namespace
}  // namespace qh
